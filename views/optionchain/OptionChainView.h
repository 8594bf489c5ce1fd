#pragma once
// The option chain view: one underlying's options as a table, one group row
// per expiration and one row per strike with the call's values left of the
// strike and the put's right of it, live from the feed or as of a past day.
// From the top: the symbol header, the auto-hide spread panel, the selection
// bar and the table.
//
// The window is thin; OptionChainInfo, which it embeds, holds the logic. Feed,
// lookback and valuation callbacks run on worker threads: they record under
// the controller lock, set pending bits and post 0x8003 only when no bit was
// pending, so one message covers a burst. Lock order: a quote record's lock,
// then the controller lock; the UI thread never reads a quote while it holds
// the controller lock. Only options of visible rows hold quote subscriptions
// and valuations.

#include "chart/BaseChartWnd.h"
#include "core/data/FeedSubscriptionSet.h"
#include "core/data/LockOrder.h"
#include "core/util/BoostSignal.h"
#include "dataservice/lookback/HistoricalVolatilityLoader.h"
#include "dataservice/lookback/LookbackManager.h"
#include "options/headers/DlgSymbolHeader.h"
#include "platform/system/CriticalSection.h"
#include "ui/table/TableCtrl.h"
#include "views/optionchain/OptionChainData.h"

#include <boost/signals2/connection.hpp>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class CAutoHideSpreadWnd;
class CDropTarget;
class COptionList;
class COptionTable;
class CSnapshot;
class DlgOptionSelection;
class IDataFeed;
class IVTracker;
class LinkPayload;
class OptionChainView;
class OptionListIndexed;
class OptionSpread;

// What the controller tells its header and selection bar.
class OptionChainDialogSignals
{
public:
    virtual ~OptionChainDialogSignals() = default;

    boost::signals2::signal<void(const OptionChainCriteria&)> criteriaSignal;
    boost::signals2::signal<void(SymbolHeaderResponse&)> volatilitySignal; // never raised by the chain
    boost::signals2::signal<void(CSnapshot*, bool)> underlyingQuoteSignal;
    boost::signals2::signal<void(COptionList*, long, std::shared_ptr<OptionListIndexed>)> chainLoadedSignal;
    boost::signals2::signal<void(const std::string&)> symbolSignal;

    virtual void BindSymbolHandler(std::function<void(std::string&)>& member) = 0;
    virtual void BindLoadButtonHandler(std::function<bool(bool)>& member) = 0;
    virtual void BindCriteriaHandler(std::function<void(const OptionChainCriteria&)>& member) = 0;
};

// The services of a chain; tests install fakes.
struct OptionChainServices
{
    using VolatilityRequester = std::function<std::shared_ptr<void>(
        const SymbolHeaderRequest& request, HistoricalVolatilityLoader::Completion completion,
        HistoricalVolatilityLoader::MessageFunction error)>;
    using ValueSubscriber = std::function<void(const std::string& underlying, const std::string& optionSymbol,
                                               OptionValueCallback callback, FeedUserWord user, int asOfDate)>;

    IDataFeed* feed = nullptr;
    ValueSubscriber subscribeValue;               // empty: no valuations
    std::function<void(FeedUserWord)> releaseValues;
    VolatilityRequester requestVolatility;        // empty: no volatility record
    std::string userName;                         // of the data service, part of the request key
    IVTracker* spreadValuations = nullptr;        // the spread panel's; null: the process-wide one
    std::function<double()> interestRatePercent;  // empty: the process-wide three-month rate
};

class OptionChainInfo : public OptionChainDialogSignals
{
public:
    static constexpr UINT kPendingMessage = 0x8003;
    static constexpr UINT_PTR kVolatilityTimer = 1;
    static constexpr UINT_PTR kFlashTimer = 2;
    static constexpr UINT_PTR kResubscribeTimer = 3;
    static constexpr UINT kVolatilityPeriodMs = 1800000;
    static constexpr UINT kFlashPeriodMs = 125;
    static constexpr UINT kResubscribeDelayMs = 250;
    static constexpr std::uint64_t kHighlightMs = 2000;
    static constexpr UINT kTableId = 1;
    static constexpr UINT kSpreadPanelId = 2;
    static constexpr UINT kContextMenuId = 350;

    // Page record tags.
    static constexpr std::int32_t kTagSymbol = 102;
    static constexpr std::int32_t kTagLinkChannel = 357;
    static constexpr std::int32_t kTagOldChannelA = 105;
    static constexpr std::int32_t kTagOldChannelB = 311;

    enum PendingBits : int
    {
        PendingPass = 1,
        PendingChainLoaded = 2,
        PendingNoChain = 4,
        PendingUnderlying = 8,
        PendingOptionQuotes = 16,
        PendingCriteria = 32,
        PendingGreeks = 64,
        // A row's first quote or valuation: painted at once rather than at the next flash tick.
        PendingFirstValues = 128,
    };

    OptionChainInfo(OptionChainView& view, int linkChannel, OptionChainServices services);
    ~OptionChainInfo() override;

    // OptionChainDialogSignals.
    void BindSymbolHandler(std::function<void(std::string&)>& member) override;
    void BindLoadButtonHandler(std::function<bool(bool)>& member) override;
    void BindCriteriaHandler(std::function<void(const OptionChainCriteria&)>& member) override;

    void CreateChildren();
    void Layout();
    void OnDestroy();
    void OnTimer(UINT_PTR id);

    void SetSymbol(const std::string& symbol, int sourceChannel, bool force);
    void SetSymbolAndDate(const std::string& symbol, int asOfDate);
    void SetLinkChannel(int channel);
    void Reload();
    void OnPendingWork();
    void Save(CFlexiStore& store);
    void Load(CFlexiStore& store);

    void OnSymbolEntered(std::string& text);
    void OnCriteriaChanged(const OptionChainCriteria& criteria);
    int OnLinkMessage(const LinkPayload& payload);

    void SelectExpirations();
    void BuildTable();
    void ClearData();
    void RebuildSymbolIndex();
    void UpdateProbabilities();
    void UpdateVisibleSubscriptions();

    // Table callbacks and commands.
    void OnTableRightClick(CPoint point, int column, int row, bool header);
    void OnTableCellClick(CPoint point, int column, int row);
    void OnTableScroll(int what);
    void OnRowExpanded(int row);
    void CloseExpiration(int row);
    void OnBidAskClick(COptionChainStrikeData* data, int field);
    // The option under a right click: the call's for columns 0 to 12, the put's for 14 to 26.
    COptionChainStrikeData* OptionAt(int column, int row) const;
    // The context menu for a chain that is live or not, on a feed that trades or not.
    static HMENU MakeContextMenu(bool trading, bool live);
    void ShowContextMenu(CPoint point, COptionChainStrikeData* data);
    void RunCommand(UINT command, const COptionChainStrikeData& data);

    // Feed and worker callbacks.
    static void OnOptionListEventThunk(CON_type code, COptionList* list, FeedUserWord user);
    static void OnUnderlyingQuoteThunk(CSN_type code, CSnapshot* handle, FeedUserWord user);
    static void OnOptionQuoteThunk(CSN_type code, CSnapshot* handle, FeedUserWord user);
    void OnOptionListEvent(CON_type code, COptionList* list);
    void OnUnderlyingQuote(CSnapshot* handle);
    void OnOptionQuote(CSN_type code, CSnapshot* handle);
    void OnGreeks(const std::string& optionSymbol, const OptionSpreadCalculatedNonsense& values);
    void OnVolatilityReply(const SymbolHeaderRequest& request, const SymbolHeaderResponse& record);

    // State for the view and tests.
    const std::string& GetSymbol() const { return symbol; }
    const OptionChainCriteria& GetCriteria() const { return criteria; }
    int GetLinkChannel() const { return linkChannel; }
    CMXTableCtrl& GetTable() { return table; }
    DlgSymbolHeader* GetHeader() const { return header.get(); }
    DlgOptionSelection* GetSelectionStrip() const { return selectionStrip.get(); }
    CAutoHideSpreadWnd* GetSpreadPanel() const { return spreadPanel.get(); }
    const std::map<std::int32_t, std::unique_ptr<OptionChainExpiration>>& GetGroups() const { return byExpiry; }
    COptionChainStrikeData* FindOption(const std::string& optionSymbol) const;
    int GetPendingBits() const;
    double GetUnderlyingPrice() const;
    bool IsWaiting() const;
    int GetResubscribeCount() const { return resubscribeCount; }
    int GetSubscribedOptionCount() const { return optionSubscriptions.GetCount(); }
    int GetPostCount() const { return postCount; }
    SymbolHeaderResponse GetVolatility() const;
    void SetSubscriptionsHeld(bool held) { subscriptionsHeld = held; }

private:
    void CreateSpreadPanel();
    void ConnectSelectionStrip();
    void SetPending(int bits);
    bool AddPendingLocked(int bits);
    void Post();
    void PublishOnOwnChannel(const std::string& text);
    void ConnectLink();
    void EmitCriteria();
    void RequestVolatility();
    void SubscribeOption(COptionChainStrikeData& data, FeedSubscriptionSet& previous);
    void ReleaseValuations();
    // Applies valuations handed over by the valuation worker; true when a row got its first.
    bool ApplyPendingGreeks();
    // Recomputes the break-evens of the options whose own prices changed.
    void ApplyPendingBreakEvens();
    void ShowNotice(const std::string& text);
    void RepaintTable();
    double InterestRate() const;
    std::int32_t ReferenceDate() const;

    OptionChainView& view;
    OptionChainServices services;
    std::string symbol;
    OptionChainCriteria criteria;
    OptionChainCriteria requestedCriteria;
    CMXTableCtrl table;
    std::unique_ptr<DlgSymbolHeader> header;
    HeaderSymbolSignal headerSymbolSignal;
    HeaderQuoteSignal headerQuoteSignal;
    std::unique_ptr<CAutoHideSpreadWnd> spreadPanel;
    int headerHeight = 0;
    std::unique_ptr<DlgOptionSelection> selectionStrip;
    int stripHeight = 0;
    int pending = 0;
    bool timersRunning = false;
    bool resubscribePending = false;
    bool quotesChanged = false;
    // Valuation results by option symbol, waiting for the UI thread, which alone writes the
    // strike data that painting reads.
    std::map<std::string, OptionSpreadCalculatedNonsense> pendingGreeks;
    // Options whose bid, ask or last changed since the UI thread last recomputed their
    // break-even.
    std::set<std::string> pendingBreakEvens;
    SymbolHeaderResponse volatility;
    SymbolHeaderRequest requestedVolatility;
    std::shared_ptr<void> volatilityRequest;
    std::shared_ptr<COptionTable> chainTable;
    COptionList* chain = nullptr;
    bool waitingForChain = false;
    std::shared_ptr<OptionListIndexed> indexedChain;
    CSnapshot* underlyingQuote = nullptr;
    bool waitingForPrice = false;
    double underlyingPrice;
    mutable lockorder::OrderedLock lock{lockorder::RANK_VIEW, 0, "the option chain's controller lock"};
    bool useDefaultExpirations = true;
    bool resetStrikesToAtm = true;
    FeedSubscriptionSet chainSubscriptions;
    FeedSubscriptionSet optionSubscriptions;
    std::map<std::string, COptionChainStrikeData*> bySymbol;
    std::map<std::int32_t, std::unique_ptr<OptionChainExpiration>> byExpiry;
    int linkChannel;
    boost::signals2::scoped_connection linkConnection;
    std::vector<boost::signals2::scoped_connection> connections;
    bool subscriptionsHeld = false;
    int resubscribeCount = 0;
    std::atomic<int> postCount{0};
};

class OptionChainView : public CBaseChartWnd
{
public:
    static constexpr int kViewKind = 6;

    // The services of views made by kind; empty restores the process-wide ones.
    static void SetServicesSource(std::function<OptionChainServices()> source);
    static OptionChainServices DefaultServices();

    explicit OptionChainView(int linkChannel);
    OptionChainView(int linkChannel, OptionChainServices services);
    ~OptionChainView() override;

    void DrawPane(CDC* dc) override;
    void LoadSettings(CFlexiStore& store, int flag) override;
    void SaveSettings(CFlexiStore& store) override;
    void SetSymbol(const std::string& symbol, int channel, int interval, int parameter, int force) override;
    void AfterOpening(int force) override;
    void SetLinkChannel(int channel) override;
    int GetLinkChannel() const override { return info.GetLinkChannel(); }
    // Used by the main frame for a chain of a symbol as of a day (-1 live).
    void SetSymbolAndDate(const std::string& symbol, int asOfDate);
    // While held, resizing does not resubscribe; releasing with `update` resubscribes once.
    void HoldSubscriptions(bool held, bool update);
    // A dropped text: upper case, cut at its first tab.
    void OnDroppedText(const std::string& text);

    OptionChainInfo& GetInfo() { return info; }

protected:
    int OnCreate(LPCREATESTRUCT cs) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnDestroy() override;
    void OnTimer(UINT_PTR id) override;
    void OnGetMinMaxInfo(MINMAXINFO* info) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    OptionChainInfo info;
    std::unique_ptr<CDropTarget> dropTarget;
};
