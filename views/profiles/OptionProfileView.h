#pragma once
// The "Option Profile" window: for one underlying, the large trades of the option contracts
// around the money for one expiration, day by day over the last few trading days, calls on
// the left and puts on the right. The symbol header picks the underlying, the criteria strip
// the criteria, and the summary panel draws the model this view keeps current.
//
// Feed callbacks run on feed threads: they only record pending bits under the pending lock
// and post one 0x8003 per burst; the UI thread does the rest in a fixed order.

#include "chart/BaseChartWnd.h"
#include "core/data/FeedSubscriptionSet.h"
#include "core/data/OptionTable.h"
#include "core/data/TimeSales.h"
#include "options/lists/OptionListIndexed.h"
#include "views/profiles/DlgOptionProfileCriteria.h"
#include "views/profiles/OptionProfileCriteria.h"
#include "views/profiles/OptionProfileModel.h"
#include "views/profiles/OptionProfileRegistry.h"
#include "views/profiles/OptionProfileSummaryPanel.h"

#include <boost/signals2/connection.hpp>

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>

class IDataFeed;
class LinkPayload;
class DlgSymbolHeader;
class CDropTarget;

class OptionProfileView : public CBaseChartWnd, public OptionProfileRegistry
{
public:
    static constexpr int kViewKind = 21;
    static constexpr UINT kDataReadyMessage = 0x8003;
    static constexpr int kMinTrackWidth = 280;
    static constexpr int kMinTrackHeight = 500;
    static constexpr int kDailyBars = 15;
    // Tags of the page record.
    static constexpr int kTagSymbol = 102;
    static constexpr int kTagLinkChannel = 357;

    // Work for the UI thread.
    enum PendingBits : std::int32_t
    {
        kQuoteChanged = 0x01,
        kOptionListCopied = 0x02,
        kFirstLastPrice = 0x04,
        kTradesRecorded = 0x08,
        kDailyBarsLoaded = 0x40,
    };

    using AtTheMoneyMap = OptionProfileModel::AtTheMoneyMap;
    using WatchMap = std::map<std::int32_t, std::set<OptionDescriptor>>;
    using PrintPosition = std::list<TimeSalesPrint>::const_iterator;
    using TradeEntryMap = std::map<CTimeSales*, PrintPosition>;

    // The feed defaults to the process-wide one.
    explicit OptionProfileView(int linkChannel, IDataFeed* feed = nullptr);
    ~OptionProfileView() override;

    // Window-base operations.
    void DrawPane(CDC* dc) override;
    void LoadSettings(CFlexiStore& store, int setSymbol) override;
    void SaveSettings(CFlexiStore& store) override;
    void SetSymbol(const std::string& symbol, int channel, int, int, int force) override;
    void AfterOpening(int how) override;
    void SetLinkChannel(int channel) override;
    int GetLinkChannel() const override { return m_linkChannel; }

    // Registry functions.
    SymbolEnteredFunction SymbolEnteredFn() override;
    CriteriaFunction CriteriaFn() override;
    LoadButtonFunction BusyFn() override;

    void SetSymbolText(const std::string& text);
    int OnLinkPayload(const LinkPayload& payload);
    bool EnableCriteria(bool busy);
    void OnCriteria(const OptionProfileCriteria& criteria);
    // A dropped text: upper-cased, cut at the first tab.
    void OnDropText(const std::string& text);

    // UI-thread steps of the data path.
    void OnDataReady();
    bool RefreshExpirations();
    void UpdateAtmStrikes();
    void RebuildWatchList();
    void RebuildModel();
    void FeedTrades();

    // Feed callbacks (the user word is the view).
    static void DataSetCallback(CBN_type code, CDataSet* set, FeedUserWord user);
    static void QuoteCallback(CSN_type code, CSnapshot* handle, FeedUserWord user);
    static void OptionListCallback(CON_type code, COptionList* list, FeedUserWord user);
    static void TimeSalesCallback(CSN_type code, CTimeSales* entry, FeedUserWord user);
    void OnOptionList(COptionList* list);

    const std::string& GetSymbol() const { return m_symbol; }
    const OptionProfileCriteria& GetCriteria() const { return m_criteria; }
    const std::shared_ptr<OptionProfileModel>& GetModel() const { return m_model; }
    const AtTheMoneyMap& GetAtTheMoney() const { return m_atTheMoney; }
    const WatchMap& GetWatchMap() const { return m_watch; }
    TradeEntryMap GetTradeEntries() const;
    OptionProfileSummaryPanel& GetPanel() { return m_panel; }
    DlgOptionProfileCriteria& GetCriteriaStrip() { return m_strip; }
    DlgSymbolHeader* GetHeader() const { return m_header.get(); }
    const CRect& GetBandRect() const { return m_band; }
    // How many 0x8003 messages were posted; tests check one per burst.
    int GetPostedCount() const;
    // Counts of the UI-thread steps run, for tests of what a change rebuilds.
    int rebuildModelCount = 0;
    int feedTradesCount = 0;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    int OnCreate(LPCREATESTRUCT cs) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnDestroy() override;
    void OnGetMinMaxInfo(MINMAXINFO* info) override;
    CBrush* OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) override;

private:
    void SetPending(std::int32_t bits);
    void PublishOnOwnChannel();
    void ConnectLink();
    void SetTitle();

    IDataFeed* m_feed;
    std::unique_ptr<DlgSymbolHeader> m_header;
    std::unique_ptr<CDropTarget> m_dropTarget;
    DlgOptionProfileCriteria m_strip;
    OptionProfileSummaryPanel m_panel;
    boost::signals2::scoped_connection m_linkConnection;
    CSize m_headerSize;
    CSize m_stripSize;
    CRect m_band;
    std::string m_symbol;
    OptionProfileCriteria m_criteria;
    int m_linkChannel;

    // Data path; the pending lock guards what the feed callbacks touch.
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
    TradeEntryMap m_tradeEntries;
    FeedSubscriptionSet m_subscriptions;
    FeedSubscriptionSet m_tradeSubscriptions;
    AtTheMoneyMap m_atTheMoney;
    WatchMap m_watch;
    std::shared_ptr<OptionProfileModel> m_model;
};
