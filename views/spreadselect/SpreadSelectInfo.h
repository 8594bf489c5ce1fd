#pragma once
// Spread select's engine: from a symbol to the candidate spreads of the
// chosen strategy types, with live quotes and valuations of every leg, the
// ideal strike zones, the figures the grid shows, both filter verdicts and
// the grid's cell texts and order. The window (SpreadSelectView) is thin: it
// hosts this engine, forwards its messages and paints.
//
// Threads: feed threads run the four feed callbacks, the valuation worker
// OnValuation, the data service StoreVolatilityInfo. They only record under
// the engine lock, set pending bits and post 0x8003 (0x8069 for the
// volatility header) when no bit was pending; everything else runs on the UI
// thread. Lock order: the engine lock, then a quote's lock, or a
// subscription set's lock. Quote and valuation changes reach the screen at
// most every 2 s (a one-shot timer); a loaded leg quote repaints at once.
//
// Figures are not cached: every cell and every sort comparison computes them
// from the current quotes and valuations.

#include "core/data/FeedSubscriptionSet.h"
#include "core/data/LockOrder.h"
#include "core/data/OptionSpreadCalculatedNonsense.h"
#include "core/util/BoostSignal.h"
#include "dataservice/lookback/HistoricalVolatilityLoader.h"
#include "options/headers/DlgSymbolHeader.h"
#include "options/lists/OptionListIndexed.h"
#include "options/spread/OptionSpread.h"
#include "platform/system/CriticalSection.h"
#include "views/spreadselect/CancelSpinlock.h"
#include "views/spreadselect/SpreadSelectSettings.h"
#include "views/spreadselect/StrikesExpirationsState.h"

#include <cfloat>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class CDataSet;
class CGridCell;
class CGridCtrl;
class COptionList;
class CSnapshot;
class IDataFeed;
class IVTracker;

// What the view and its two header dialogs tell each other.
class SpreadSelect2DialogSignals
{
public:
    virtual ~SpreadSelect2DialogSignals() = default;

    HeaderSymbolSignal symbolSignal;
    HeaderQuoteSignal quoteSignal; // the underlying, and whether this is its first quote
    boost::signals2::signal<void(std::shared_ptr<const OptionListIndexed>)> chainSignal;
    boost::signals2::signal<void(const CBitArray&)> strategyTypesSignal;
    boost::signals2::signal<void()> settingsLoadedSignal;
    boost::signals2::signal<void(const SymbolVolatilityInfo&)> volatilitySignal;

    virtual void BindStrategyTypesHandler(std::function<void(const CBitArray&)>& member) = 0;
    virtual void BindCriteriaHandler(std::function<void(CStrikeExpirationsChangedInfo&)>& member) = 0;
    virtual void BindSymbolHandler(std::function<void(std::string&)>& member) = 0;
    virtual void BindEnabledPredicate(std::function<bool()>& member) = 0;
};

// What the engine asks of its window.
class SpreadSelectHost
{
public:
    virtual ~SpreadSelectHost() = default;
    // Any thread.
    virtual void PostToView(UINT message) = 0;
    // UI thread.
    virtual void RepaintGrid() = 0;
    virtual void StartRepaintTimer() = 0;
    virtual void SetThrobber(bool running) = 0;
    virtual void SetTitle(const std::string& text) = 0;
    virtual void ShowTargetPrice() = 0;
};

// The services of the engine; tests install fakes.
struct SpreadSelectServices
{
    using VolatilityConnector = std::function<boost::signals2::connection(
        const std::string& symbol, std::function<void(const SymbolVolatilityInfo&)> slot)>;
    using ValuationAdder = std::function<void(
        const std::string& underlying, const OptionDescriptor& option,
        std::function<void(const std::string&, const OptionSpreadCalculatedNonsense&)> callback,
        FeedUserWord owner)>;

    IDataFeed* feed = nullptr;                     // null: the process-wide feed
    ValuationAdder addValuation;                   // empty: the process-wide valuation worker
    std::function<void(FeedUserWord)> removeOwner; // with addValuation
    VolatilityConnector connectVolatility;         // empty: the feed's per-symbol signal
    std::function<double()> interestRatePercent;   // empty: the feed's three-month rate
    std::function<std::int32_t()> today;           // empty: TodayLocal
};

// The ideal strike zones of one expiration from the last price, the days to
// it on the daily axis, volatility and drift (fractions): a third of the
// one-standard-deviation move out, half a third wide, on each side.
StrikeZoneLevels MakeStrikeZones(double last, double days, double sigma, double mu);

// Every candidate of the types over widths w, 2w, ... up to the maximum
// range: the first pass with every type at width w, later ones with only the
// width-dependent types, each new candidate kept unless its legs equal one
// already listed. Only a width above 0 is repeated, no further than the
// chain's strikes reach and at most kMaxStrikeRangeChoices times.
std::vector<OptionSpread> GenerateCandidates(const CBitArray& types, const OptionListIndexed& chain,
                                             const std::vector<std::int32_t>& expirations,
                                             double startingStrike, int numberOfStrikes, double minimumRange,
                                             double maximumRange, int direction);

// The leg's bid/ask mid from a quote (its lock held): both -> the mid, one ->
// that one, neither -> the last. A quote not loaded gives 0; a loaded one
// without any of them DBL_MIN.
double LegMidPrice(const CSnapshot& quote);

// The grid's columns.
enum SpreadColumnKind
{
    kColType = 0,
    kColLong,
    kColShort,
    kColMonth,
    kColStrike,
    kColCallPut,
    kColLast,
    kColBid,
    kColAsk,
    kColVolume,
    kColOpenInterest,
    kColIV,
    kColDelta,
    kColGamma,
    kColVega,
    kColTheta,
    kColProbITM,
    kColProbBreakeven,
    kColBreakevenUp,
    kColBreakevenDown,
    kColMaxRisk,
    kColMaxProfit,
    kColCreditDebit,
    kColRoiMax,
    kColRoiExpiration,
    kColRoiTarget,
    kColProfitExpiration,
    kColProfitTarget,
    kColFilter,
    kColSpreadFilter,
};

class SpreadSelectInfo
{
public:
    static constexpr UINT kPendingMessage = 0x8003;
    static constexpr UINT kVolatilityMessage = 0x8069;
    static constexpr UINT_PTR kRepaintTimer = 1;
    static constexpr UINT kRepaintDelayMs = 2000;

    enum PendingBits : int
    {
        PendingChain = 0x01,
        PendingFirstQuote = 0x02,
        PendingQuote = 0x04,
        PendingLegLoaded = 0x08,
        PendingLegQuote = 0x10,
        PendingValuation = 0x20,
        PendingCriteria = 0x40,
        PendingDailyData = 0x80,
    };

    // The width-dependent types that later, wider passes generate again.
    static const std::vector<StrategyType> kWidthTypes;

    // setupColumns: the window's column set-up, run when the settings show or hide columns.
    SpreadSelectInfo(SpreadSelectHost& host, SpreadSelect2DialogSignals& hub, int linkChannel,
                     SpreadSelectServices services = {}, std::function<void()> setupColumns = {});
    ~SpreadSelectInfo();
    SpreadSelectInfo(const SpreadSelectInfo&) = delete;
    SpreadSelectInfo& operator=(const SpreadSelectInfo&) = delete;

    SpreadSelectSettings criteria;
    // Set by the view's open-with-target entry; cleared by the first rebuild
    // attempt that follows (see RebuildCandidates).
    bool targetPriceKept = false;

    // The grid the rows go to; may be null (tests of the figures).
    void SetGrid(CGridCtrl* grid) { m_grid = grid; }

    // ---- Pipeline (UI thread unless marked) ----
    void SetSymbol(const std::string& symbol, int channel, bool force);
    void OnCriteriaChanged(const CStrikeExpirationsChangedInfo& info);
    void OnStrategyTypesChanged(const CBitArray& types);
    // Any thread.
    void SetPending(int bits);
    void OnPending();
    void OnVolatilityInfoReady();
    void OnRepaintTimer();
    void RebuildCandidates();
    // Bars from the last daily bar to each expiration's; read under the set's lock alone.
    std::map<std::int32_t, int> BarsToExpirations() const;
    void ComputeStrikeZones(const std::map<std::int32_t, int>& barsToExpiration);
    void RequestVolatilityInfo();
    // Stops every feed, worker and volatility callback; nothing is called afterwards.
    void Shutdown();

    // Worker threads.
    static void OnOptionListThunk(CON_type code, COptionList* list, FeedUserWord user);
    static void OnUnderlyingQuoteThunk(CSN_type code, CSnapshot* handle, FeedUserWord user);
    static void OnLegQuoteThunk(CSN_type code, CSnapshot* handle, FeedUserWord user);
    static void OnDailyDataThunk(CBN_type code, CDataSet* set, FeedUserWord user);
    void OnOptionList(COptionList* list);
    void OnUnderlyingQuote(CSnapshot* handle);
    void OnLegQuote(CSN_type code);
    void OnDailyData(CBN_type code, CDataSet* set);
    void OnValuation(const std::string& legSymbol, const OptionSpreadCalculatedNonsense& values);
    void StoreVolatilityInfo(const SymbolVolatilityInfo& info);

    // ---- Figures (UI thread) ----
    CSnapshot* FindLegQuote(const std::string& legSymbol) const;
    bool ResolveLegPrices(OptionSpread& spread) const;
    double LegCost(const OptionSpread::Leg& leg, const CSnapshot* handle) const;
    double LegValueAt(const OptionSpread::Leg& leg, std::int32_t date, double underlying) const;
    double ProfitAtTarget(OptionSpread& spread, bool atTargetDate) const;
    double LegProbITM(const OptionSpread::Leg& leg) const;
    double LegProbBreakeven(const OptionSpread::Leg& leg, const CSnapshot* handle) const;
    OptionSpread* GetSpread(int dataRow);
    // The leg's valuation through its quote, or null.
    std::shared_ptr<const OptionSpreadCalculatedNonsense> FindValuation(const OptionSpread::Leg& leg) const;
    int DaysToExpiration(std::int32_t expiration) const;

    // ---- Filters (UI thread): 1 pass, 0 fail, -1 not applicable ----
    int ApplyStrategyFilters(OptionSpread& spread) const;
    int EvaluateFilters(OptionSpread& spread) const;

    // ---- Grid (UI thread) ----
    // The columns for the current hide flag, each `measure`d by its probe
    // (the text width in the grid's font); the grid gets them when set.
    void SetupColumns(const std::function<int(const std::string&)>& measure, int lineHeight);
    const std::vector<SpreadSelectColumn>& GetColumns() const { return criteria.columns; }
    void GetCellText(int row, int column, CGridCell& cell);
    void SortRows();
    bool IsSortableColumn(int column, bool additive);
    // Whether data row a goes before data row b under the keys.
    bool CompareRows(int rowA, int rowB, const std::vector<GridSortKey>& keys);
    bool CompareLegs(const OptionSpread::Leg& a, const OptionSpread::Leg& b, int kind, bool ascending) const;
    // height of a data row of a spread with `legs` legs for cell height h and margin m.
    static int RowHeight(int legs, int cellHeight, int margin);

    // ---- State for the view and tests ----
    std::vector<OptionSpread>& GetCandidates() { return m_candidates; }
    bool IsChainPending() const;
    bool HasOptionList() const;
    double GetLastPrice() const { return m_lastPrice; }
    void SetLastPrice(double last) { m_lastPrice = last; }
    double GetValuationVolatility() const;
    double GetInterestRate() const { return m_interestRate; }
    SymbolVolatilityInfo GetVolatilityInfo() const;
    void SetVolatilityInfo(const SymbolVolatilityInfo& info);
    int GetPendingBits() const;
    // Leg quotes and valuations put in place directly (tests of the figures).
    void AddLegQuote(const std::string& legSymbol, CSnapshot* handle);
    void SetValuation(CSnapshot* handle, const OptionSpreadCalculatedNonsense& values);
    void SetCandidates(std::vector<OptionSpread> candidates) { m_candidates = std::move(candidates); }
    int GetLegSubscriptionCount() const { return m_legSubscriptions.GetCount(); }
    std::int32_t Today() const;
    FeedUserWord OwnerWord() const { return reinterpret_cast<FeedUserWord>(this); }

private:
    IDataFeed* Feed() const;
    bool PostIfFirst(int bits);
    void AddValuation(const OptionSpread::Leg& leg);
    void RemoveValuations();
    double FilterCost(const OptionSpread& spread) const;
    // The figure a credit/debit or filter key sorts by.
    double RowKeyFigure(int kind, OptionSpread& spread) const;
    bool CompareRowsWith(int rowA, int rowB, const std::vector<GridSortKey>& keys,
                         const std::function<double(std::size_t key, int row)>& figure);
    // The cell of one column for a candidate; answers its number of lines.
    int CellsOfLegs(int kind, OptionSpread& spread, CGridCell& cell);

    SpreadSelectHost& m_host;
    SpreadSelect2DialogSignals& m_hub;
    SpreadSelectServices m_services;
    CGridCtrl* m_grid = nullptr;

    mutable lockorder::OrderedLock m_lock{lockorder::RANK_LEAF, 0, "the spread selector's lock"};
    int m_pending = 0;
    COptionList* m_optionList = nullptr;
    bool m_chainPending = false;
    CSnapshot* m_underlying = nullptr;
    bool m_firstQuotePending = false;
    CDataSet* m_dailyData = nullptr;
    bool m_dailyDataPending = false;
    bool m_timerRunning = false;
    std::shared_ptr<const OptionListIndexed> m_indexedChain;
    std::vector<OptionSpread> m_candidates;
    std::map<std::string, CSnapshot*> m_legQuotes;
    std::unordered_map<const CSnapshot*, std::shared_ptr<const OptionSpreadCalculatedNonsense>> m_valuations;
    FeedSubscriptionSet m_underlyingSubscriptions;
    FeedSubscriptionSet m_legSubscriptions;
    double m_lastPrice = DBL_MIN;
    double m_valuationVolatility = DBL_MIN;
    double m_interestRate = 0.0;
    SymbolVolatilityInfo m_volatility;
    cancel_spinlock m_volatilityToken;
    bool m_shutDown = false;
};
