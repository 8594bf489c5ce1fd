#pragma once
// The "Trade Profile" window: for one symbol, how the recent trades of the stock itself
// (Stock tab) or of one option contract on it (Option tab) break down by day and trade type.
// The symbol header picks the symbol, two push-like radio buttons the tab, a criteria strip
// per tab its criteria, and a chart panel per tab draws the tab's store.
//
// Feed callbacks run on feed threads: they only record pending bits under the pending lock
// and post one 0x8003 per burst; the UI thread does the rest in a fixed order.

#include "chart/BaseChartWnd.h"
#include "core/data/FeedSubscriptionSet.h"
#include "core/data/OptionDescriptor.h"
#include "core/data/OptionTable.h"
#include "core/data/TimeSales.h"
#include "options/lists/OptionListIndexed.h"
#include "ui/controls/Button.h"
#include "views/profiles/TradeProfileCriteria.h"
#include "views/profiles/TradeProfileCriteriaPanel.h"
#include "views/profiles/TradeProfileModel.h"
#include "views/profiles/TradeProfilePanel.h"
#include "views/profiles/TradeProfileRegistry.h"

#include <boost/signals2/connection.hpp>

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

class IDataFeed;
class LinkPayload;
class DlgSymbolHeader;
class CDropTarget;

class TradeProfileView : public CBaseChartWnd, public TradeProfileRegistry
{
public:
    static constexpr int kViewKind = 23;
    static constexpr UINT kDataReadyMessage = 0x8003;
    static constexpr int kMinTrackWidth = 280;
    static constexpr int kMinTrackHeight = 500;
    static constexpr int kDailyBars = 15;
    static constexpr UINT kStockButtonId = 1579;
    static constexpr UINT kOptionButtonId = 1580;
    static constexpr int kTagSymbol = 102;
    static constexpr int kTagLinkChannel = 357;

    enum PendingBits : std::int32_t
    {
        kQuoteChanged = 0x01,
        kOptionListCopied = 0x02,
        kFirstLastPrice = 0x04,
        kTradesRecorded = 0x08,
        kDailyBarsLoaded = 0x40,
    };

    using OptionSet = std::map<std::int32_t, std::set<OptionDescriptor>>;
    using PrintPosition = std::list<TimeSalesPrint>::const_iterator;
    using TradeEntryMap = std::map<CTimeSales*, PrintPosition>;

    // The feed defaults to the process-wide one.
    explicit TradeProfileView(int linkChannel, IDataFeed* feed = nullptr);
    ~TradeProfileView() override;

    // Window-base operations.
    void DrawPane(CDC* dc) override;
    void LoadSettings(CFlexiStore& store, int setSymbol) override;
    void SaveSettings(CFlexiStore& store) override;
    void SetSymbol(const std::string& symbol, int channel, int, int, int force) override;
    void AfterOpening(int how) override;
    void SetLinkChannel(int) override {}
    int GetLinkChannel() const override { return -1; }

    // Registry functions.
    SymbolEnteredFunction SymbolEnteredFn() override;
    StockCriteriaFunction StockCriteriaFn() override;
    OptionCriteriaFunction OptionCriteriaFn() override;
    LoadButtonFunction BusyFn() override;

    void SetSymbolText(const std::string& text);
    int OnLinkPayload(const LinkPayload& payload);
    bool EnableCriteria(bool busy);
    void OnStockCriteria(const TradeProfileStockCriteria& criteria);
    void OnOptionCriteria(const TradeProfileOptionCriteria& criteria);
    void OnDropText(const std::string& text);
    // BN_CLICKED of either tab button.
    void OnTabCommand();

    // UI-thread steps of the data path.
    void OnDataReady();
    void RebuildOptionSet();
    void SubscribeStockTrades();
    void SubscribeOptionTrades();
    void FeedStockTrades();
    void FeedOptionTrades();

    // Feed callbacks (the user word is the view).
    static void DataSetCallback(CBN_type code, CDataSet* set, FeedUserWord user);
    static void QuoteCallback(CSN_type code, CSnapshot* handle, FeedUserWord user);
    static void OptionListCallback(CON_type code, COptionList* list, FeedUserWord user);
    static void TimeSalesCallback(CSN_type code, CTimeSales* entry, FeedUserWord user);
    void OnOptionList(COptionList* list);

    const std::string& GetSymbol() const { return m_symbol; }
    // The channel the view links on; the frame title is told none (GetLinkChannel).
    int GetOwnLinkChannel() const { return m_linkChannel; }
    const TradeProfileStockCriteria& GetStockCriteria() const { return m_stockCriteria; }
    const TradeProfileOptionCriteria& GetOptionCriteria() const { return m_optionCriteria; }
    bool IsOptionTab() const { return m_optionTab; }
    const OptionSet& GetOptionSet() const { return m_optionSet; }
    TradeEntryMap GetTradeEntries() const;
    const std::shared_ptr<TradeProfileStockModel>& GetStockModel() const { return m_stockModel; }
    const std::shared_ptr<TradeProfileOptionModel>& GetOptionModel() const { return m_optionModel; }
    TradeProfileStockPanel& GetStockPanel() { return m_stockPanel; }
    TradeProfileOptionPanel& GetOptionPanel() { return m_optionPanel; }
    TradeProfileStockCriteriaPanel& GetStockCriteriaPanel() { return m_stockCriteriaPanel; }
    TradeProfileOptionCriteriaPanel& GetOptionCriteriaPanel() { return m_optionCriteriaPanel; }
    CMXRadioButton& GetStockButton() { return m_stockButton; }
    CMXRadioButton& GetOptionButton() { return m_optionButton; }
    DlgSymbolHeader* GetHeader() const { return m_header.get(); }
    const CRect& GetBandRect() const { return m_band; }
    int GetPostedCount() const;
    int subscribeCount = 0;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    int OnCreate(LPCREATESTRUCT cs) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnDestroy() override;
    void OnGetMinMaxInfo(MINMAXINFO* info) override;
    CBrush* OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void SetPending(std::int32_t bits);
    void PublishOnOwnChannel();
    void ConnectLink();
    void SetTitle();
    void ShowTabPanels();
    bool NoDataAwaited() const;
    void SettleOptionContract();
    // Subscribes one entry per key, newest day first into the store.
    void SubscribeTrades(TradeProfileModelBase& store, int days, const std::set<std::string>& symbols);
    void FeedTrades(TradeProfileModelBase& store);

    IDataFeed* m_feed;
    std::unique_ptr<DlgSymbolHeader> m_header;
    std::unique_ptr<CDropTarget> m_dropTarget;
    // The option selector follows these: reset on a symbol change, quotes of the underlying.
    OptionSelector::ResetSignal m_selectorReset;
    OptionSelector::QuoteSignal m_selectorQuote;
    boost::signals2::scoped_connection m_selectorResetForward;
    boost::signals2::scoped_connection m_selectorQuoteForward;
    TradeProfileOptionCriteriaPanel m_optionCriteriaPanel;
    TradeProfileStockCriteriaPanel m_stockCriteriaPanel;
    TradeProfileStockPanel m_stockPanel;
    TradeProfileOptionPanel m_optionPanel;
    boost::signals2::scoped_connection m_linkConnection;
    CSize m_headerSize;
    CRect m_band;
    std::string m_symbol;
    TradeProfileStockCriteria m_stockCriteria;
    TradeProfileOptionCriteria m_optionCriteria;
    bool m_optionTab = true;
    int m_linkChannel;

    mutable std::mutex m_pendingLock;
    std::int32_t m_pending = 0;
    int m_posted = 0;
    bool m_waitingOptionList = false;
    bool m_waitingLastPrice = false;
    bool m_waitingDailyBars = false;
    COptionList* m_optionList = nullptr;
    COptionTable m_optionTable;
    std::shared_ptr<const OptionListIndexed> m_indexed;
    CSnapshot* m_quote = nullptr;
    CDataSet* m_dataSet = nullptr;
    OptionSet m_optionSet;
    TradeEntryMap m_tradeEntries;
    FeedSubscriptionSet m_subscriptions;
    FeedSubscriptionSet m_tradeSubscriptions;
    std::shared_ptr<TradeProfileStockModel> m_stockModel;
    std::shared_ptr<TradeProfileOptionModel> m_optionModel;
    CMXRadioButton m_stockButton;
    CMXRadioButton m_optionButton;
};
