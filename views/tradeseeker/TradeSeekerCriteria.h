#pragma once
// What one trade-seeker scan asks for: the catalogued scans, the stock, option,
// trend-signal, earnings and fund filters, the result order asked of the
// server and an optional symbol list. A plain value: the filter panel edits a
// copy, the view keeps the current one and every scan request copies it.
//
// Open upper limits are +infinity and open lower limits 0 (-infinity for
// deltas); the query leaves such limits out.

#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <vector>

inline constexpr double TRADESEEKER_NO_LIMIT = std::numeric_limits<double>::infinity();

struct TradeSeekerSortKey
{
    std::string key; // a result field key
    bool ascending = true;

    bool operator==(const TradeSeekerSortKey& other) const = default;
};

// Price, volume and result-size block.
struct TradeSeekerPriceFilter
{
    double minPrice = 5.0;
    double maxPrice = TRADESEEKER_NO_LIMIT;
    double minAverageVolume = 300000;
    double minAtr = 0.0;
    double maxAtr = TRADESEEKER_NO_LIMIT;
    int etfSelection = 0; // 0 "Stocks", 1 "Stocks+ETFs", 2 "ETFs"
    int numberOfRows = 500;
    int minValue = 0;       // 0: the call/put average filter is off
    int callPutAverage = 0; // 0 call front month, 1 put front month, 2 call next, 3 put next
};

struct TradeSeekerStockFilter
{
    bool volatilityRangeOn = false;
    int volatilityRangeType = 3;
    int volatilityRangeCompare = 1; // 1 more than, -1 less than
    int volatilityRangeValue = 80;  // -1: not set
    int volatilityRangeLookback = 60;
    bool stockRotationStrengthOn = false;
    bool stockRotationOn = false;
    int stockRotationDirection = 1;
    int stockRotationDays = 3;
    bool stockMediumStrengthOn = false;
    int stockMediumStrength = 3;
    bool stockLongStrengthOn = false;
    int stockLongStrength = 3;
    bool groupRotationStrengthOn = false;
    bool groupRotationOn = false;
    int groupRotationDirection = 1;
    int groupRotationDays = 3;
    bool groupMediumStrengthOn = false;
    int groupMediumStrength = 3;
    bool groupLongStrengthOn = false;
    int groupLongStrength = 3;
    int minTotalCallPriceVolume = 5000;
    int minTotalPutPriceVolume = 5000;
    int stockPresetId = 4246;
    bool priceRangeOn = false;
    int priceRangeMinPercent = 20;
    int priceRangeMaxPercent = 30;
    int priceRangeLookback = 30;
    bool moodGaugeOn = false;
    int moodGaugeInterval[2] = {0, 1};
    bool moodGaugeConfirmationOn[2] = {true, false};
    int moodGaugeConfirmation[2] = {1, 1};
    bool moodGaugeStageOn[2] = {true, false};
    int moodGaugeStage[2] = {2, 2};
    bool moodGaugeNearEma[2] = {false, false};

    // The defaults of the volatility range, the rotation and strength fields,
    // the price-volume minimums and the preset id; price range and Mood Gauge
    // are the user's and stay.
    void Reset();
};

// Sub-filter bits: which option range pairs the scan applies.
enum : int
{
    OPTION_SUBFILTER_PRICE = 0x1,
    OPTION_SUBFILTER_IV = 0x2,
    OPTION_SUBFILTER_DELTA = 0x4,
    OPTION_SUBFILTER_PROBABILITY = 0x8,
    OPTION_SUBFILTER_DAYS = 0x10,
    OPTION_SUBFILTER_AVERAGE_VOLUME = 0x20,
    OPTION_SUBFILTER_OPEN_INTEREST = 0x40,
    OPTION_SUBFILTER_AVERAGE_OPEN_INTEREST = 0x80,
};

struct TradeSeekerOptionFilter
{
    double minOptionPrice = 1.25;
    double maxOptionPrice = 5.0;
    double minAverageOptionVolume = 250;
    double minOpenInterest = 100;
    double minAverageOpenInterest = 0.0;
    int callsPuts = 0; // 0 both, 1 calls, -1 puts
    int moneyness = 0; // 0 all, 1 at, 2 in, 3 out of the money
    double minDaysToExpiry = 30;
    double maxDaysToExpiry = 150;
    double minProbability = 0.3;
    double maxProbability = 0.7;
    double minImpliedVolatility = 0.2;
    double maxImpliedVolatility = 0.75;
    double minDelta = -0.85;
    double maxDelta = 0.85;
    bool optionFilterOn = false;
    int optionPresetId = 4357;
    int subFilterMask = 0x361; // 0x100 and 0x200 are carried and change no query
    double minMoneynessRatio = 1.04;
    double maxMoneynessRatio = 1.06; // +infinity or 0: no limit
    bool ignoreWeeklyOptions = false;

    // The option defaults; the min average open interest is left as it is.
    void Reset();
    void ClearSubFilters() { subFilterMask = 0x300; }
    // The "ATM Call Exp 1-30, Prob>45 IV>45" preset (command 4358).
    void ApplyAtmCallPreset();

    // The preset slot files (1..5) in the user folder. Neither reports
    // anything: a slot that cannot be written leaves no file, one that cannot
    // be read changes nothing.
    static std::string PresetPath(int slot);
    void SavePreset(int slot) const;
    void LoadPreset(int slot);
};

struct TradeSeekerSignalScans
{
    bool ewtpOn = false;
    bool qslOn = false;
    bool qslCrossReferenceOn = false;
    int ewtpInterval = 1;
    int qslInterval = 1;
    int qslCrossReferenceInterval = 3;
    int ewtpDirection = 1;
    int ewtpSignalWindow = 0;
    int ewtpTerm = 3;
    int qslLevel = 1;
    int qslCrossReferenceLevel = 1;
};

struct TradeSeekerEarningsFilter
{
    bool earningsOn = false;
    bool advancedEarningsOn = false;
    bool previousEarningsOn = false;
    bool previousPositive = true;
    bool previousNegative = true;
    bool include = true;
    // The panel sets it whenever it switches the previous-earnings filter on,
    // the only time a query sends it; it starts like `include`.
    bool previousInclude = true;
    int dateRange = 5;
    int previousDateRange = 12;
    int lookback = 1;
    int base = 1;
    int daysAfter = 5;
    int minMovePercent = 2;
    int maxMovePercent = 10;
    std::int32_t startDate = -1; // local seconds; -1 none; used with date range 8
    std::int32_t endDate = -1;
    std::int32_t previousStartDate = -1; // used with previous date range 17
    std::int32_t previousEndDate = -1;
};

class TradeSeekerCriteria
{
public:
    // Which part of a value changed or is taken over.
    enum modifyflags_t : int
    {
        MODIFY_FILTERS = 1,
        MODIFY_SORT = 2,
        MODIFY_ALL = 3,
    };

    static constexpr int SCAN_SLOTS = 6;

    // Header.
    bool numberingFlag = false; // scan numbers are catalogue numbers, not legacy ids
    int scanNumbers[SCAN_SLOTS] = {0, 0, 0, 0, 0, 0};
    std::string exchange = "All US";
    int groupSectorId = 0;

    TradeSeekerPriceFilter price;
    TradeSeekerStockFilter stock;
    TradeSeekerOptionFilter option;
    std::string scanSlotTexts[SCAN_SLOTS]; // copied only; no comparison, query or file
    TradeSeekerSignalScans signals;
    TradeSeekerEarningsFilter earnings;

    // Funds and list.
    bool etfScan = false;
    int fundDirection = 0;
    std::string fundCategory = "All";
    std::string fundFamily = "All";
    std::vector<TradeSeekerSortKey> sortKeys;
    bool useScanList = false;
    std::set<std::string> scanList;

    // Takes over part of another value: MODIFY_ALL everything, bit 1 everything
    // but the sort keys, else bit 2 only the sort keys.
    void Apply(const TradeSeekerCriteria& other, int flags);

    // Whether a delivered result still belongs to these criteria: compares the
    // fields that change what the server returns (see the .cpp).
    bool operator==(const TradeSeekerCriteria& other) const;

    static bool IsOptionScanNumber(int scanNumber) { return scanNumber >= 2000000; }
    // The first or second scan is an option scan; slots three to six are not looked at.
    bool IsOptionScan() const;
    bool IsMoneyPercentScan() const;
    bool IsPriceVolumeScan() const;

    bool IsOptionSubFilterOn(int bit) const { return (option.subFilterMask & bit) != 0; }
    bool HasMaxMoneyPercent() const;
    void SetOptionFilterOn(bool on) { option.optionFilterOn = on; }
};
