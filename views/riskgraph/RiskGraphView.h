#pragma once
// The risk graph view: the profit and loss and the greeks of one or more
// option spreads on one underlying. It owns the chart state, the feed
// subscriptions for the underlying, its option chain and the legs' quotes,
// the caches that feed threads hand over, and the one recompute timer.
//
// Feed threads only record (under the feed state's lock) and start the timer;
// everything else here runs on the UI thread. A quote's own lock is taken
// before the feed state's lock, and no subscription set's lock is taken while
// the feed state's lock is held.

#include "chart/BaseChartWnd.h"
#include "core/data/FeedSubscriptionSet.h"
#include "core/data/LockOrder.h"
#include "dataservice/lookback/HistoricalVolatilityLoader.h"
#include "options/headers/DlgSymbolHeader.h"
#include "options/pricing/OptionSpreadCalculatedNonsense.h"
#include "studies/framework/StudyHost.h"
#include "views/riskgraph/RiskGraphCurves.h"
#include "views/riskgraph/RiskGraphDialogSignals.h"
#include "views/riskgraph/RiskGraphFeedState.h"
#include "views/riskgraph/RiskGraphInfo.h"
#include "views/riskgraph/RiskGraphPricing.h"
#include "views/riskgraph/RiskGraphStrikeRange.h"
#include "views/spreadselect/CancelSpinlock.h"

#include <boost/signals2/connection.hpp>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class CCmdUI;
class COptionTable;
class CDropTarget;
class SpreadWnd;
struct RiskGraphChildren;
class IDataFeed;
class IVTracker;
class LinkPayload;

// What a link may carry to a risk graph besides the symbol (a kind-2 payload's object).
struct RiskGraphLinkSpread
{
    std::optional<StrategyType> strategyType;
    std::optional<OptionSpread> spread;
};

// Binds one leg to a freshly loaded chain (the leg selector rows do this): the
// leg as the chain offers it, or nothing when the chain has no such contract.
using LegChainBinder = std::function<std::optional<OptionSpread::Leg>(
    const OptionSpread::Leg& leg, const COptionTable& chain, const std::string& chainName)>;

class RiskGraphView : public CBaseChartWnd, public RiskGraphDialogSignals, public IStudyApplyView
{
public:
    static constexpr int kViewKind = 4;
    static constexpr UINT_PTR kRecomputeTimerId = 1;
    static constexpr UINT kQuoteRefreshMessage = 0x8003;
    static constexpr UINT kVolatilityHeaderMessage = 0x8069;
    static constexpr int kDefaultIntervalCommand = 10001;

    // The process-wide feed and valuation worker.
    explicit RiskGraphView(int linkChannel);
    // Given ones (tests); either may be null.
    RiskGraphView(int linkChannel, IDataFeed* feed, IVTracker* valuations);
    ~RiskGraphView() override;

    // The four getters of the signals hub, bound to this view.
    std::function<void(RiskGraphPlotLinesData&, bool)> GetSetPlotLines() override;
    std::function<double()> GetSpreadImpliedVolatility() override;
    std::function<bool(std::vector<double>&)> GetLegVolatilities() override;
    std::function<double(unsigned)> GetLegVolatility() override;

    // CBaseChartWnd.
    void DrawPane(CDC* dc) override;
    void LoadSettings(CFlexiStore& store, int loadSymbol) override;
    void SaveSettings(CFlexiStore& store) override;
    // A symbol from a link or another view: the primary spread becomes a Long Call first.
    void SetSymbol(const std::string& symbol, int channel, int interval, int leg, int force) override;
    // Opened by the user: the main frame's default symbol, as a Long Call on it.
    void AfterOpening(int force) override;
    void SetLinkChannel(int channel) override;
    int GetLinkChannel() const override { return m_chart.m_linkChannel; }

    // Makes the spread the primary spread on the symbol.
    void SetSpreads(const std::string& symbol, const OptionSpread& spread, bool recompute);
    // Loads the underlying; `leg` is not read. A symbol refused by the channel
    // test loads nothing.
    void SetSymbol(const std::string& symbol, int channel, int interval, const OptionSpread::Leg* leg,
                   bool force);
    // A symbol typed into the header or received by link.
    void ChangeSymbol(const std::string& text);
    int OnLinkPayload(const LinkPayload& payload);
    // A symbol dropped on the view: upper case, up to its first tab, loaded as if typed.
    bool OnDropSymbol(const std::string& text);

    // The timer's work: the pending bits, one group at a time in priority order.
    void ProcessPending();
    // 0 when the levels cannot be computed, 2 when they were unset before, else 1.
    int ComputeProbabilityLevels();
    // 0x8003: the header hears the underlying's quote, the price badges follow, the panes repaint.
    void OnQuoteRefresh();
    // 0x8069: the volatility header arrived.
    void OnVolatilityHeader();
    // A valuation of a leg option (the valuation worker's thread): recorded, and bit 0x400.
    void OnValuation(const std::string& optionSymbol, const OptionSpreadCalculatedNonsense& record);

    // Window children (null before the window exists).
    RiskGraphChildren& GetChildren();
    bool HasChildren() const { return m_children != nullptr; }
    // Places every child for a client size.
    virtual void Layout(int cx, int cy);
    // Places the button holder at `area` (view coordinates) and the panes inside it.
    void LayoutPlotArea(CRect area);
    void ApplyButtonColors();
    // 0 single spread, 1 compare spreads, 2 repair spread.
    void SetMode(int mode);
    // The greek pane: shown with a quantity, the quantity chosen, shown or hidden.
    void ShowGreek(int greek);
    void SelectGreek(int greek);
    void ToggleGreekPane();
    bool HitDivider(CPoint point) const;
    // After a page was read: the link, the compare rows, the first line's date, the interval
    // command, then (with loadSymbol) the symbol and the spreads, and the sections.
    void RestoreState(bool loadSymbol, bool recompute, bool publish);
    // Windows and buttons follow the section flags (with sync), then the layout and a repaint.
    void ApplySections(bool sync);

    // The spread tables' editor: opened over a table, its result taken; one at a time, and
    // the view's controls are disabled while it is open.
    void EditSpread(SpreadWnd* table, OptionSpreadData spread);
    void OnSpreadEdited(const OptionSpreadData& spread, bool ok);
    void EnableControls(bool enable);
    // A new spread of a strategy type on the current chain (without legs when none can be
    // built); the view's spreads are not changed.
    OptionSpreadData MakeSpreadOfType(int type);
    // The primary spread (a new Long Call without one), with a free colour when asked.
    OptionSpreadData CopyPrimarySpread(bool newColour);

    // The compare panel's spreads follow the primary one; nothing when they are the same.
    void OnCompareCriteria(const RiskGraphCommon::CompareCriteria& criteria);
    // The strike-zone flags (and boxes) from the active one-option spreads.
    void UpdateStrikeZoneChecks();
    // The spread tables' lookups per leg: the option's valuation, and its probabilities in percent.
    bool GetValuation(CSnapshot* handle, OptionSpreadCalculatedNonsense& out) const;
    bool GetLegProbabilities(CSnapshot* handle, const OptionSpread::Leg& leg, double& inTheMoney,
                             double& beyondBreakEven) const;

    // Commands the panes and buttons share.
    void OnPaneZoom(bool zoomIn);
    // 10001 daily, 10002 weekly, 10003 monthly, 10004-10009 1 to 60 minutes.
    void OnInterval(UINT command);
    int GetIntervalCommand() const { return m_intervalCommand; }
    // The chart's data window and the plot's data window shown or hidden by the data-window option.
    void ShowDataWindows();
    // The chart's data window at the cursor bar (with `clear` its columns start over), then the
    // plot's data window at the last cursor price.
    void RefreshDataWindow(bool clear);
    // Another chart (or this one) marked a time: the cursor goes to its bar.
    void OnCursorTime(std::int32_t time);
    // 14000 to 14999: the drawing tool every chart uses next.
    void OnDrawingTool(UINT command);
    // The cross hairs or the data window on or off; with `broadcast` every other chart follows.
    void ToggleCrossHairs(bool broadcast);
    void ToggleDataWindow(bool broadcast);
    // Another chart's Ctrl toggle (kind 0 cross hairs, 1 data window).
    void OnCrossHairsBroadcast(int kind, bool on);
    void OnZoomIn();
    void OnZoomOut();
    void OnReset();
    // A study of the chart menu with its property dialog; the dialog's "Apply" and OK place it in the bar
    // pane.
    void AddStudy(int command);
    void ApplyStudy(CStudy* study) override;
    void RemoveAllStudies();
    // The chart menu's study, drawing-tool and auto-scale commands; false for another id.
    bool OnStudyCommand(UINT id);
    // The probability settings dialog; OK stores the update delay, and a changed record.
    void OnSettings();
    void ApplySettings(const RiskGraphProbabilityCriteria& criteria, std::int32_t updateDelay);
    // "Show Chart": the underlying's chart beside the plot, or the plain price axis under it.
    void OnShowChart();
    // 32771 to 32776: the chart's bar style.
    void OnBarStyle(UINT command);

    // Timer steps.
    void ProcessLegQuotes(bool reprice);
    void RebindSpreadsToChain();
    // 0 for a cost that is not finite or unchanged prices, 1 for a spread priced
    // for the first time, 2 for changed prices.
    int OnSpreadPrices(const OptionSpreadData& entry, bool reprice);
    StrikeRange GetStrikeRange(const OptionSpread& spread);
    void RequestVolatilityHeader();
    void StartUpdateTimer() { m_feed.StartUpdateTimer(); }
    // Folds the samplers' new points into the shown curves and refits the vertical ranges.
    void CollectCurves() { m_curves->CollectCurves(); }
    void UpdateCurveRanges() { m_curves->UpdateCurveRanges(); }
    RiskGraphCurves& GetCurves() { return *m_curves; }
    void SetRangeResetPending() { m_rangeResetPending = true; }
    // The profit badge of each active spread and the underlying price's badge, after any value
    // still being typed into the plot lines panel was taken.
    void RefreshScales();
    // The plot lines panel is rebuilt from the lines in force, takes fresh volatilities and
    // hands its lines back to the view.
    void RefreshPlotLinesPanel();

    // For the strategy builder.
    void SetAllPlotLines(std::int32_t date, RiskGraphPlotLineData::VolatilityType type, double volatility);
    void SetPlotLines(RiskGraphPlotLinesData& lines, bool skipRecompute);
    // While no spread has a leg (an empty strategy builder, a risk graph between symbols) the
    // price axes show `price`, ten percent either side, rather than the placeholder span; the
    // first spread's strikes set the range again. Nothing for a missing or unusable price.
    void ShowPriceWithoutSpreads(double price);
    static constexpr double kPriceSpanWithoutSpreads = 0.1;
    // Drops the spreads' legs, the underlying and every subscription without asking the feed
    // for anything.
    void ClearSymbol();
    // The frame's title follows the view's state.
    void RefreshTitle() { UpdateTitle(); }

    // The quote handle of a leg key: the underlying's for the underlying, else the leg option's.
    CSnapshot* GetLegQuote(const SpreadSignals::SpreadSnapshotCriteria& key) const;
    // The first palette colour no spread uses (any first colour when there is none); 0 when all are used.
    COLORREF NextSpreadColor() const;
    // Replaces the legs' quote handles (the spread application does this).
    void SetLegQuotes(RiskGraphFeedState::LegQuoteMap quotes);

    void SetLegChainBinder(LegChainBinder binder) { m_legBinder = std::move(binder); }

    RiskGraphInfo& GetChart() { return m_chart; }
    const RiskGraphInfo& GetChart() const { return m_chart; }
    RiskGraphFeedState& GetFeedState() { return m_feed; }
    const RiskGraphPricing& GetPricing() const { return m_pricing; }
    CSnapshot* GetUnderlyingQuote() const { return m_underlyingQuote.load(); }
    CDataSet* GetDataSet() const { return m_dataSet; }
    CDataSet* GetDailyDataSet() const { return m_dailyDataSet; }
    bool IsDataLoading() const { return m_dataLoading.load(); }
    bool IsFirstQuotePending() const { return m_firstQuotePending.load(); }
    bool IsSymbolFromOutside() const { return m_symbolFromOutside; }
    bool IsRangeResetPending() const { return m_rangeResetPending; }
    const SymbolHeaderResponse& GetVolatilityHeader() const { return m_volInfo; }
    // The latest volatility-header reply, taken (UI thread).
    std::optional<SymbolHeaderResponse> TakeVolatilityReply();
    const FeedSubscriptionSet& GetQuoteSubscriptions() const { return m_quoteSubs; }
    const FeedSubscriptionSet& GetDataSetSubscriptions() const { return m_dataSetSubs; }
    const FeedSubscriptionSet& GetDailySubscriptions() const { return m_dailySubs; }
    FeedSubscriptionSet& GetLegSubscriptions() { return m_legSubs; }

    // Feed callbacks (worker threads); the user word is the view.
    static void OnUnderlyingQuoteThunk(CSN_type code, CSnapshot* handle, FeedUserWord user);
    static void OnChartDataThunk(CBN_type code, CDataSet* set, FeedUserWord user);
    static void OnDailyDataThunk(CBN_type code, CDataSet* set, FeedUserWord user);
    static void OnLegQuoteThunk(CSN_type code, CSnapshot* handle, FeedUserWord user);
    static void OnOptionListThunk(CON_type code, COptionList* list, FeedUserWord user);

protected:
    // Steps the curve, spread-application and spread-refresh code takes over;
    // here they keep the chart state consistent and do no more.
    // Rebuilds the curves (keeping sampled points, reusing unchanged curves) and
    // refits the price range when a reset is pending.
    virtual void Recalculate(bool keepSamples, bool reuseUnchanged);
    virtual void ApplyPrimarySpread(const OptionSpreadData& entry);
    virtual void ApplySpreads();
    // After a new symbol or chain: spreads without legs get legs of their type on the chain.
    virtual void RefreshSpreads();
    // The primary spread becomes a spread of the type on the current chain.
    virtual void SelectStrategyType(StrategyType type);
    virtual void UpdateTitle();
    // Repaints the panes; with `update` at once.
    virtual void InvalidatePanes(bool update);

    std::uint8_t& LayoutFlag(int index) { return m_layoutFlags[index]; }
    // The chart area alone, for a view that brings its own header and side panels: the children,
    // the drop target, the chart connections, the holder with its buttons, the spread table
    // (empty, under the derived view's windows), the panes and the plot-lines panel (shown), then
    // the buttons' colours. The toolbar row, the sections and the mode panels are not made.
    void CreateChartArea();

    void OnTimer(UINT_PTR id) override;
    int OnCreate(LPCREATESTRUCT cs) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnDestroy() override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    // The main frame's menus and tool bar reach the view here, as do their command updates.
    BOOL OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo) override;
    // The zoom buttons' tips.
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnGetMinMaxInfo(MINMAXINFO* info) override;
    CBrush* OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) override;

private:
    // The view's commands; false for an id it does not serve.
    bool RunCommand(UINT id);
    // Enable and check state of a command; false for one without an update rule.
    bool UpdateCommand(UINT id, CCmdUI& ui) const;
    void OnFormat();
    // The profit badge of each active spread and the underlying price's badge.
    void SetScaleBadges();
    // The data windows refreshed under the chart's data lock while the data-window option is on.
    void RefreshShownDataWindow(bool clear);
    // Window creation, step by step.
    void ConnectChartSignals();
    void CreateHeader();
    void CreateToolbarRow();
    void CreateChartButtons();
    void CreateSections();
    void CreateSpreadTable(const CRect& rect);
    void CreatePlotLinesPanel(const char* text, DWORD style);
    void CreateSectionButtons();
    void ShowInitialSections();
    void CreatePanes();
    void CreateChartPanes();
    // The chart mode's parts shown or hidden by the chart-shown flag.
    void ShowChartParts();
    void RefreshChartAfterStudies();
    // The symbol, plot lines, spreads and criteria for every listener.
    void AnnounceInitialState();
    // The steps the primary spread's and all spreads' application share.
    void ApplyCommon(bool primaryOnly);
    void UpdateSectionButtons();
    void ShowModePanels();
    // The sections' windows by their flags: each section's panel or its summary.
    void ShowSections();
    // An open spread editor is pulled back inside a client area that shrank.
    void KeepEditorInside(int cx, int cy);
    // The spread table changed its number of legs: the sections below it move.
    void RelayoutForSpreadTable();
    // A section flag or the side panel's detail changed: windows, buttons and layout follow.
    void ApplySectionToggle();
    void ApplyPanelDetail();
    void RelayoutAndRepaint();
    // Bit 0x20: stock legs take the underlying's multiplier, spreads with stock legs are priced again.
    void ProcessUnderlyingChange(bool first);
    void OnChartDataLoaded();
    void OnChartDataUpdated();
    void ResetTimeSpacing();
    // Without a spread that has a leg, the price axes centre on the underlying's price.
    void CentreOnUnderlyingPrice();
    // The plot and axis panes repaint.
    void InvalidateChartWindows();
    void OnUnderlyingQuote(int code, CSnapshot* handle);
    void OnChartData(int code, CDataSet* set);
    void OnDailyData(int code, CDataSet* set);
    // The leg's quote handle by its key.
    CSnapshot* FindLegQuote(const OptionSpread::Leg& leg) const;
    std::optional<double> FindLegVolatility(const OptionSpread::Leg& leg) const;
    // Withdraws this view's valuation requests for the options of the old legs.
    void WithdrawValuations(const RiskGraphFeedState::LegQuoteMap& legs);
    void PublishOnOwnChannel(const std::string& text);
    // generation: the request the reply answers; one a later request replaced is dropped.
    void OnVolatilityReply(const SymbolHeaderResponse& reply, std::uint32_t generation);
    // A new request or none: a reply not yet taken belongs to the request before.
    std::uint32_t RenewVolatilityGeneration();
    void ReleaseDataSetReference(CDataSet* set);
    // The legs of the first candidate of a strategy type at the nearest of five strike offsets.
    bool BuildSpreadOfType(StrategyType type, OptionSpread& out) const;
    // Pending bit 0x20 when the underlying's quote is loaded, then an immediate repaint.
    void StartRecomputeAfterChange();
    // The earliest option expiration over spreads that have an option leg; -1 for none.
    static std::int32_t FirstLineDateOf(const std::vector<OptionSpreadData>& spreads);

    IDataFeed* m_feedSource;
    IVTracker* m_valuationWorker;

    std::vector<boost::signals2::scoped_connection> m_connections;
    FeedSubscriptionSet m_quoteSubs;
    FeedSubscriptionSet m_dailySubs;
    FeedSubscriptionSet m_legSubs;
    FeedSubscriptionSet m_dataSetSubs;
    boost::signals2::signal<void(const RiskGraphProbabilityCriteria&)> m_criteriaChanged;
    HeaderQuoteSignal m_headerQuote;
    HeaderSymbolSignal m_headerSymbol;

    RiskGraphInfo m_chart;
    COptionList* m_optionList = nullptr;
    std::atomic<CSnapshot*> m_underlyingQuote{nullptr};
    CDataSet* m_dataSet = nullptr;
    CDataSet* m_dailyDataSet = nullptr;
    std::atomic<bool> m_firstQuotePending{false};
    std::map<std::string, OptionSpreadCalculatedNonsense> m_valuations; // under the feed state's lock
    std::vector<int> m_rebuiltSpreadIndices;
    bool m_symbolFromOutside = false;
    RiskGraphFeedState m_feed;
    int m_intervalCommand = kDefaultIntervalCommand;
    std::atomic<bool> m_dataLoading{false};
    cancel_spinlock m_volRequest;
    SymbolHeaderResponse m_volInfo;
    lockorder::OrderedLock m_volReplyLock{lockorder::RANK_LEAF, 0, "the risk graph's volatility reply"};
    std::optional<SymbolHeaderResponse> m_volReply; // the latest reply, until the UI thread takes it
    std::uint32_t m_volGeneration = 0;              // under m_volReplyLock
    bool m_rangeResetPending = true;
    std::array<std::uint8_t, 4> m_layoutFlags{0, 0, 1, 1};
    std::atomic<bool> m_posted{false};
    // Set while Layout runs: a child's own relayout request is then already being answered.
    bool m_inLayout = false;
    boost::signals2::scoped_connection m_linkConnection;

    RiskGraphPricing m_pricing;
    LegChainBinder m_legBinder;
    std::unique_ptr<RiskGraphChildren> m_children;
    std::unique_ptr<CDropTarget> m_dropTarget;
    // Last, so that its samplers stop before anything they wake is gone.
    std::unique_ptr<RiskGraphCurves> m_curves;
};
