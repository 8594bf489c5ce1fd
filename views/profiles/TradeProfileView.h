#pragma once
// The "Trade Profile" window: for one symbol, how the recent trades of the stock itself
// (Stock tab) or of one option contract on it (Option tab) break down by day and trade type.
// The symbol header picks the symbol, two push-like radio buttons the tab, a criteria strip
// per tab its criteria, and a chart panel per tab draws the tab's store.
//
// Feed callbacks run on feed threads: they only record pending bits under the pending lock
// and post one 0x8003 per burst; the UI thread does the rest in a fixed order.

#include "core/data/OptionDescriptor.h"
#include "ui/controls/Button.h"
#include "views/profiles/ProfileFeedView.h"
#include "views/profiles/TradeProfileCriteria.h"
#include "views/profiles/TradeProfileCriteriaPanel.h"
#include "views/profiles/TradeProfileModel.h"
#include "views/profiles/TradeProfilePanel.h"
#include "views/profiles/TradeProfileRegistry.h"

#include <boost/signals2/connection.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>

class IDataFeed;

class TradeProfileView : public ProfileFeedView, public TradeProfileRegistry
{
public:
    static constexpr int kViewKind = 23;
    static constexpr UINT kStockButtonId = 1579;
    static constexpr UINT kOptionButtonId = 1580;

    using OptionSet = std::map<std::int32_t, std::set<OptionDescriptor>>;

    // The feed defaults to the process-wide one.
    explicit TradeProfileView(int linkChannel, IDataFeed* feed = nullptr);
    ~TradeProfileView() override;

    // Window-base operations.
    void LoadSettings(CFlexiStore& store, int setSymbol) override;
    void SetSymbol(const std::string& symbol, int channel, int, int, int force) override;
    void SetLinkChannel(int) override {}
    int GetLinkChannel() const override { return -1; }

    // Registry functions.
    SymbolEnteredFunction SymbolEnteredFn() override;
    StockCriteriaFunction StockCriteriaFn() override;
    OptionCriteriaFunction OptionCriteriaFn() override;
    LoadButtonFunction BusyFn() override;

    void SetSymbolText(const std::string& text) override;
    bool EnableCriteria(bool busy);
    void OnStockCriteria(const TradeProfileStockCriteria& criteria);
    void OnOptionCriteria(const TradeProfileOptionCriteria& criteria);
    // BN_CLICKED of either tab button.
    void OnTabCommand();

    // UI-thread steps of the data path.
    void OnDataReady() override;
    void RebuildOptionSet();
    void SubscribeStockTrades();
    void SubscribeOptionTrades();
    void FeedStockTrades();
    void FeedOptionTrades();

    // The channel the view links on; the frame title is told none (GetLinkChannel).
    int GetOwnLinkChannel() const { return m_linkChannel; }
    const TradeProfileStockCriteria& GetStockCriteria() const { return m_stockCriteria; }
    const TradeProfileOptionCriteria& GetOptionCriteria() const { return m_optionCriteria; }
    bool IsOptionTab() const { return m_optionTab; }
    const OptionSet& GetOptionSet() const { return m_optionSet; }
    const std::shared_ptr<TradeProfileStockModel>& GetStockModel() const { return m_stockModel; }
    const std::shared_ptr<TradeProfileOptionModel>& GetOptionModel() const { return m_optionModel; }
    TradeProfileStockPanel& GetStockPanel() { return m_stockPanel; }
    TradeProfileOptionPanel& GetOptionPanel() { return m_optionPanel; }
    TradeProfileStockCriteriaPanel& GetStockCriteriaPanel() { return m_stockCriteriaPanel; }
    TradeProfileOptionCriteriaPanel& GetOptionCriteriaPanel() { return m_optionCriteriaPanel; }
    CMXRadioButton& GetStockButton() { return m_stockButton; }
    CMXRadioButton& GetOptionButton() { return m_optionButton; }
    int subscribeCount = 0;

protected:
    int OnCreate(LPCREATESTRUCT cs) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnDestroy() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void ShowTabPanels();
    bool NoDataAwaited() const;
    void SettleOptionContract();
    // Subscribes one entry per key, newest day first into the store.
    void SubscribeTrades(TradeProfileModelBase& store, int days, const std::set<std::string>& symbols);
    void FeedTrades(TradeProfileModelBase& store);

    // The option selector follows these: reset on a symbol change, quotes of the underlying.
    OptionSelector::ResetSignal m_selectorReset;
    OptionSelector::QuoteSignal m_selectorQuote;
    boost::signals2::scoped_connection m_selectorResetForward;
    boost::signals2::scoped_connection m_selectorQuoteForward;
    TradeProfileOptionCriteriaPanel m_optionCriteriaPanel;
    TradeProfileStockCriteriaPanel m_stockCriteriaPanel;
    TradeProfileStockPanel m_stockPanel;
    TradeProfileOptionPanel m_optionPanel;
    TradeProfileStockCriteria m_stockCriteria;
    TradeProfileOptionCriteria m_optionCriteria;
    bool m_optionTab = true;
    OptionSet m_optionSet;
    std::shared_ptr<TradeProfileStockModel> m_stockModel;
    std::shared_ptr<TradeProfileOptionModel> m_optionModel;
    CMXRadioButton m_stockButton;
    CMXRadioButton m_optionButton;
};
