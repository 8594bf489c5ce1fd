#pragma once
// The strategy builder's engine. Given an underlying, a target price and a target date it
// generates simple option strategies, values each at the target, ranks them by the P&L at the
// target over the maximum risk, keeps the best of each type and shows them in its result grid
// and, one at a time, in the risk graph of the view that owns it.
//
// Threads: feed, valuation and header callbacks only set bits of the pending word (and store the
// header values and valuations) under m_lock and post 0x800A to the view when no bit was
// pending; the view's handler calls ProcessUpdates, and everything else runs on the UI thread.

#include "core/data/FeedSubscriptionSet.h"
#include "core/data/LockOrder.h"
#include "core/util/BitArray.h"
#include "core/util/BitFlags.h"
#include "core/util/BoostSignal.h"
#include "dataservice/lookback/HistoricalVolatilityLoader.h"
#include "options/headers/DlgSymbolHeader.h"
#include "options/pricing/OptionSpreadCalculatedNonsense.h"
#include "options/spread/OptionSpread.h"
#include "platform/system/CriticalSection.h"
#include "ui/table/GridCtrl.h"
#include "views/spreadselect/CancelSpinlock.h"
#include "views/spreadselect/StrategyRanking.h"
#include "views/spreadselect/StrategySelectForm.h"

#include <boost/signals2/connection.hpp>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class CDataSet;
class COptionList;
class CSnapshot;
class IDataFeed;
class IVTracker;
class LinkPayload;
class RiskGraphView;

using ResultSortKey = GridSortKey;

// Bits of the engine's pending word.
namespace strategyselect_pending
{
constexpr std::uint32_t kUnderlyingQuote = 1;
constexpr std::uint32_t kOptionChain = 2;
constexpr std::uint32_t kLegQuote = 4;
constexpr std::uint32_t kValuation = 8;
constexpr std::uint32_t kHeader = 16;
constexpr std::uint32_t kDailyData = 32;
} // namespace strategyselect_pending

// Bits of the engine's progress word for the current symbol.
namespace strategyselect_progress
{
constexpr std::uint32_t kQuoteRequested = 1;
constexpr std::uint32_t kQuoteLoaded = 2;
constexpr std::uint32_t kChainRequested = 4;
constexpr std::uint32_t kChainLoaded = 8;
constexpr std::uint32_t kDailyRequested = 16;
constexpr std::uint32_t kDailyLoaded = 32;
constexpr std::uint32_t kHeaderReceived = 64;
} // namespace strategyselect_progress

class StrategySelectInfo
{
public:
    static constexpr UINT kUpdateMessage = WM_APP + 10; // 0x800A
    static constexpr int kColumnCount = 27;
    static constexpr const char* kNoResults = "No Results Found";
    static constexpr const char* kNoOptionChain = "No Option Chain";

    // A leg's option value per unit at the target price and date.
    struct SymbolToLegProfitWithoutCost
    {
        std::string symbol;
        double value = 0.0;
    };
    using LegValueMap = std::map<std::string, std::shared_ptr<SymbolToLegProfitWithoutCost>>;

    struct LegQuoteEntry
    {
        std::string symbol;
        CSnapshot* handle = nullptr;
        std::int32_t spreadIndex = 0;
        std::int32_t legIndex = 0;
    };

    // The process-wide feed and valuation service.
    explicit StrategySelectInfo(RiskGraphView* view);
    // Given ones (tests); either may be null.
    StrategySelectInfo(RiskGraphView* view, IDataFeed* feed, IVTracker* valuations);
    ~StrategySelectInfo();
    StrategySelectInfo(const StrategySelectInfo&) = delete;
    StrategySelectInfo& operator=(const StrategySelectInfo&) = delete;

    // ---- Called by the view ----
    void LoadSettings(CFlexiStore& store);
    void SaveSettings(CFlexiStore& store);
    // Starts over for m_symbol.
    void LoadSymbol();
    void SetSymbol(const char* symbol, int channel, bool force);
    void SetLinkChannel(int channel);
    void SetTarget(double price, std::int32_t date);
    // The view's handler of 0x800A.
    void ProcessUpdates();
    // The view's WM_DESTROY.
    void Unsubscribe();
    void SetupGridColumns();
    void OnGridClick(int row);
    void OnGridRightClick(int row);
    void ApplyColors();

    // ---- Called by the form ----
    void SetResultCount(int count);
    void SetMoneyness(int moneyness);
    void SetMaxRiskEnabled(bool enabled);
    void SetMaxRisk(double risk);
    void SetHideLosers(bool hide);
    void SetExpirationMode(int mode);
    void SetPnlVolatilitySource(int source);
    void SetMinStrikeRange(int index);
    void SetTargetDateMode(int mode);
    void SetVolatilitySource(int source);
    void SetHideRiskGraph(bool hide);
    void ClearTargetDate();
    void PickTargetDate(int x, int y);
    // "Go" and Enter; "Update".
    void GoWithCurrentPrice();
    void Regenerate();

    // ---- The search ----
    void Go(double price);
    void GenerateCandidates(double price);
    void SubscribeLegs(const std::vector<OptionSpread>& spreads, bool requestValuations);
    void OnLegQuotes();
    std::vector<OptionSpread> RankStrategies();
    void ComputeLegValueAtTarget(const OptionSpread::Leg& leg, double volatility, LegValueMap& values);
    static double ProfitAtTarget(const OptionSpread& spread, const LegValueMap& values);
    void ResolveLegPrice(OptionSpread::Leg& leg) const;
    void ResolveLegPrices(OptionSpread& spread) const;
    // P&L at the target over the maximum risk; NaN when the risk is 0 or unknown.
    double ReturnOnRisk(const OptionSpread& spread) const;
    static bool LegsPriced(const OptionSpread& spread);

    // ---- The grid ----
    void FillResultGrid(int dataRow, int column, CGridCell& cell);
    bool OnSortColumn(int column, bool additive);
    void SortResultRows();
    bool CompareRows(const OptionSpread& a, const OptionSpread& b,
                     const std::vector<ResultSortKey>& keys) const;
    bool CompareLegs(const OptionSpread::Leg& a, const OptionSpread::Leg& b, int column,
                     bool ascending) const;
    // What a row sorts by under each key, read once (quotes included).
    struct RowSortValues
    {
        struct Key
        {
            std::string text;
            double number = 0.0;
            std::vector<double> legs;
        };
        bool present = false;
        std::vector<Key> keys;
    };
    RowSortValues SortValuesOf(const OptionSpread& row, const std::vector<ResultSortKey>& keys) const;
    static bool CompareSortValues(const RowSortValues& a, const RowSortValues& b,
                                  const std::vector<ResultSortKey>& keys);
    double LegSortValue(const OptionSpread::Leg& leg, int column) const;
    void SortLegsBy(OptionSpread& result, int column, bool ascending) const;
    // The text of a cell as the grid shows it (for the clipboard and tests).
    std::string GetCellText(int displayRow, int column);
    // The items of a result's context menu, in order (0 a separator).
    static std::vector<UINT> ResultMenuItems(bool tradingAllowed, StrategyType type);
    void RunResultCommand(UINT command, const OptionSpread& result);

    // ---- Feed callbacks (worker threads) ----
    static void OnUnderlyingQuote(CSN_type code, CSnapshot* handle, FeedUserWord engine);
    static void OnOptionChain(CON_type code, COptionList* list, FeedUserWord engine);
    static void OnLegQuote(CSN_type code, CSnapshot* handle, FeedUserWord engine);
    static void OnDataSet(CBN_type code, CDataSet* set, FeedUserWord engine);
    // generation: the load that asked for the header; a reply to an earlier load is dropped.
    void OnSymbolHeaderResponse(const SymbolHeaderResponse& response, std::uint32_t generation);
    void OnValuation(const std::string& symbol, const OptionSpreadCalculatedNonsense& valuation);
    int OnLinkMessage(const LinkPayload& payload);
    void OnSymbolEntered(std::string& text);

    CSnapshot* FindLegSnapshot(const std::string& symbol) const;
    void ResolvePnlVolatility();
    void BuildStrikeRangeChoices();

    // ---- State for the view and tests ----
    DlgSymbolHeader& GetHeader() { return m_header; }
    CStrategySelectForm& GetForm() { return m_form; }
    CGridCtrl& GetGrid() { return m_grid; }
    const std::string& GetSymbol() const { return m_symbol; }
    int GetLinkChannel() const { return m_linkChannel; }
    double GetSplitterFraction() const { return m_splitterFraction; }
    void SetSplitterFraction(double fraction) { m_splitterFraction = fraction; }
    bool GetHideRiskGraph() const { return m_hideRiskGraph != 0; }
    std::uint32_t GetProgress() const;
    std::uint32_t GetPendingBits() const;
    bool IsBusy() const { return m_busy; }
    int GetReadyCount() const { return m_readyCount; }
    const std::vector<OptionSpread>& GetResults() const { return m_results; }
    const std::vector<OptionSpread>& GetCandidates() const { return m_candidates; }
    const std::vector<std::int32_t>& GetSearchExpirations() const { return m_searchExpirations; }
    const std::vector<double>& GetStrikeRangeChoices() const { return m_strikeRangeChoices; }
    const LegValueMap& GetLegValues() const { return m_legValues; }
    const CBitArray& GetStrategyTypes() const { return m_strategyTypes; }
    bool IsRankPending() const { return m_rankPending; }
    FeedSubscriptionSet& GetLegSubscriptions() { return m_legSubscriptions; }

    // Criteria, as the form and the search share them.
    std::array<double, 8> m_volatilities{}; // percent: HV 5, 20, 45, 60, 90, an unused one, CIV call, CIV put
    double m_probabilityVolatility = 0.0;
    std::int32_t m_hideRiskGraph = 0;
    double m_targetPrice = 0.0;
    bool m_maxRiskEnabled = false;
    double m_maxRisk = 2000.0;
    bool m_hideLosers = false;
    std::int32_t m_pickedDate = -1;
    std::int32_t m_targetDate = -1;
    double m_minStrikeRange = 2.5;
    double m_splitterFraction = 0.6;
    std::int32_t m_resultCount = 3;
    std::int32_t m_moneyness = 1;
    std::int32_t m_targetDateMode = 1;
    std::int32_t m_volatilitySource = 0;
    std::int32_t m_hvLength = 45;
    double m_customVolatility = 100.0;
    std::int32_t m_expirationMode = 1;
    std::int32_t m_pnlSource = 0;
    std::int32_t m_pnlSourceResolved = 6;
    double m_pnlVolatility = 100.0;

    boost::signals2::signal<void(std::string&)> m_symbolChanged;
    boost::signals2::signal<void(CSnapshot*, bool)> m_underlyingQuoteChanged;

private:
    void SetPending(std::uint32_t bit);
    // m_lock held: sets the bit and answers whether the view needs a post.
    bool MarkPendingLocked(std::uint32_t bit);
    void PostUpdate();
    void ConnectSymbolHeader();
    void StartBusy();
    void StopBusy();
    // The grid's header row alone, or with the message row.
    void ShowHeaderRowOnly();
    void ShowMessageRow();
    void InvalidateGrid();
    void EnableUpdate(bool enable);
    double ReadUnderlyingLast() const;
    void WithdrawValuations();
    void ReleaseUnderlyingHandles(CSnapshot* quote, COptionList* list, CDataSet* daily);
    void ShowResultInRiskGraph(const OptionSpread& result);
    void OnReady();
    // The data of the symbol cannot become complete: the busy indicator stops and the grid
    // shows its message row.
    void OnLoadFailed();
    bool ResultAt(int dataRow, OptionSpread& out) const;
    // The legs' quote values of a result, one per leg: DBL_MIN where missing.
    double LegQuoteValue(const OptionSpread::Leg& leg, int field) const;
    std::string FormatValue(double value, int code) const;
    void FillLegColumn(const OptionSpread& result, int column, CGridCell& cell);
    void FillSpreadColumn(OptionSpread result, int column, CGridCell& cell);
    double CreditDebitSum(const OptionSpread& spread) const;
    bool LegValuation(const OptionSpread::Leg& leg, OptionSpreadCalculatedNonsense& out) const;

    cancel_spinlock m_token;
    std::array<std::string, 6> m_headerTexts;
    std::int32_t m_headerInt = -1;
    std::string m_symbol;
    std::vector<double> m_strikeRangeChoices;
    bool m_targetGiven = false;
    std::vector<ResultSortKey> m_sortKeys;
    std::vector<std::int32_t> m_searchExpirations;
    CBitArray m_strategyTypes;
    std::int32_t m_linkChannel = -1;
    boost::signals2::scoped_connection m_linkConnection;
    RiskGraphView* m_view;
    IDataFeed* m_feed;
    IVTracker* m_valuationService;
    CBitFlags m_pending;
    CBitFlags m_progress;
    // Counts the loads; the header slot carries the one it was connected for.
    std::uint32_t m_loadGeneration = 0;
    mutable lockorder::OrderedLock m_lock{lockorder::RANK_VIEW, 0, "the strategy builder's lock"};
    CSnapshot* m_underlyingQuote = nullptr;
    COptionList* m_optionList = nullptr;
    CDataSet* m_dailyDataSet = nullptr;
    std::unordered_map<CSnapshot*, std::shared_ptr<OptionSpreadCalculatedNonsense>> m_valuations;
    std::vector<OptionSpread> m_candidates;
    std::vector<OptionSpread> m_results;
    FeedSubscriptionSet m_legSubscriptions;
    std::vector<LegQuoteEntry> m_legQuotes; // written on the UI thread under m_lock
    bool m_rankPending = false;
    std::function<void(const std::string&, const OptionSpreadCalculatedNonsense&)> m_valuationCallback;
    std::map<std::int32_t, COLORREF> m_typeColors;
    std::map<std::int32_t, std::int32_t> m_typePositions;
    LegValueMap m_legValues;
    bool m_busy = false;
    int m_readyCount = 0;
    HeaderSymbolSignal m_headerSymbol;
    HeaderQuoteSignal m_headerQuote;
    DlgSymbolHeader m_header;
    CStrategySelectForm m_form;
    CGridCtrl m_grid;
};
