/*
 * Defines the fixed label and code lists of the filter panel and the lookups from a code back to
 * its row or label. The arrays are private to this file; others reach them through the spans
 * below, which carry each array's length. Codes are independent of row positions, so a selection
 * must be translated through the table and not stored as an index.
 */
#include "views/tradeseeker/TradeSeekerChoices.h"

namespace
{
// The sign carries the direction, as in the trend strength table below; the mood gauge
// confirmation uses 1 and 2 instead.
const TradeSeekerChoice kRotationDirection[] = {{"Up", 1}, {"Down", -1}};
const TradeSeekerChoice kTrendStrength[] = {{"Strong Up", 3}, {"Strong Down", -3}};
const TradeSeekerChoice kEarningsMoveBase[] = {{"Close", 1}, {"Max Range", 2}};
const TradeSeekerChoice kMoodGaugeConfirmation[] = {{"Confirmed Up", 1}, {"Confirmed Down", 2}};
const TradeSeekerChoice kRotationDays[] = {{"1", 1}, {"2", 2}, {"3", 3}, {"4", 4}, {"5", 5},
                                           {"6", 6}, {"7", 7}, {"8", 8}, {"9", 9}, {"10", 10}};
// Here 0 means no restriction, and calls and puts are opposite signs.
const TradeSeekerChoice kCallPut[] = {{"Both", 0}, {"Calls", 1}, {"Puts", -1}};
// The last two rows share code 3. A lookup of 3 stops at index 3, so "Out of The Money" is the row
// shown for either choice.
const TradeSeekerChoice kMoneyness[] = {{"All", 0},
                                        {"At The Money", 1},
                                        {"In The Money", 2},
                                        {"Out of The Money", 3},
                                        {"At or Out of The Money", 3}};
// Rows run by length of interval but the codes do not: Weekly is 2, while 2 Day is 3 and 3 Day is
// 4. The mood gauge interval table gives the same four labels other codes, so the two cannot stand
// in for each other.
const TradeSeekerChoice kSignalInterval[] = {{"Daily", 1}, {"2 Day", 3}, {"3 Day", 4}, {"Weekly", 2}};
// The code is the number of bars named in the label, with 0 for the current one, so it differs
// from the row index: 3 bars is row 2.
const TradeSeekerChoice kSignalWindow[] = {
    {"Current Bar", 0}, {"Previous Bar", 1}, {"Within the Last 3 Bars", 3}, {"Within the Last 5 Bars", 5}};
// Listed from the longest term to the shortest, which makes the codes fall from 4 to 1; Dynamic
// closes the list with 5.
const TradeSeekerChoice kWaveTerm[] = {{"Long Term (40 to 55 bars)", 4},
                                       {"Medium Term (30 to 35 bars)", 3},
                                       {"Short Term (15 to 20 bars)", 2},
                                       {"Ultra Short Term (5 to 8 bars)", 1},
                                       {"Dynamic (3 to 5 bars)", 5}};
// Strongest first, so the row is 4 less the code: code 0 is row 4 and code -1 is row 5.
const TradeSeekerChoice kStrengthLevel[] = {
    {"QSL Above (4)", 4},   {"QSL Above (3)", 3},    {"QSL Above (2)", 2},
    {"QSL Above (1)", 1},   {"QSL Neutral Zone", 0}, {"QSL Below (-1)", -1},
    {"QSL Below (-2)", -2}, {"QSL Below (-3)", -3},  {"QSL Below (-4)", -4}};
// Specific Dates keeps code 8 though it is shown last, after codes 9 and 10. Sorting the rows by
// code would change the list the user sees.
const TradeSeekerChoice kEarningsDateRange[] = {{"Today Before Open", 1},    {"Today After Close", 2},
                                                {"Tomorrow Before Open", 3}, {"Tomorrow After Close", 4},
                                                {"Next 3 Days", 5},          {"Next 5 Days", 6},
                                                {"Next 10 Days", 7},         {"Next 15 Days", 9},
                                                {"Next 30 Days", 10},        {"Specific Dates", 8}};
// Codes go on from 11, so no code here also occurs in the table of coming earnings dates, and
// Specific Dates has a code of its own in each.
const TradeSeekerChoice kPreviousEarningsDateRange[] = {
    {"Yesterday", 11},           {"Within Last 3 Days", 12},  {"Within Last 5 Days", 13},
    {"Within Last 10 Days", 14}, {"Within Last 15 Days", 15}, {"Within Last 30 Days", 16},
    {"Specific Dates", 17}};
const TradeSeekerChoice kEarningsLookback[] = {
    {"Last Quarter", 1}, {"Last 4 Quarters AVG", 2}, {"Last 8 Quarters AVG", 3}, {"Last 12 Quarters AVG", 4}};
const TradeSeekerChoice kDaysAfterEarnings[] = {{"1", 1}, {"2", 2}, {"3", 3}, {"5", 5}, {"10", 10}};
// Single steps up to 10, then steps of five. This list starts at 0 and the maximum list at 1, so
// the same code sits one row later here: 15 is row 11 here and row 10 there.
const TradeSeekerChoice kMinMovePercent[] = {{"0", 0},   {"1", 1},   {"2", 2},   {"3", 3},  {"4", 4},
                                             {"5", 5},   {"6", 6},   {"7", 7},   {"8", 8},  {"9", 9},
                                             {"10", 10}, {"15", 15}, {"20", 20}, {"25", 25}};
const TradeSeekerChoice kMaxMovePercent[] = {{"1", 1},   {"2", 2},   {"3", 3},  {"4", 4}, {"5", 5},
                                             {"6", 6},   {"7", 7},   {"8", 8},  {"9", 9}, {"10", 10},
                                             {"15", 15}, {"20", 20}, {"25", 25}};
const TradeSeekerChoice kPriceRangeLookback[] = {
    {"30 Days", 30}, {"60 Days", 60}, {"90 Days", 90}, {"180 Days", 180}, {"250 Days", 250}};
// Weekly is 1 but comes last, so code 1 is found at row 3.
const TradeSeekerChoice kMoodGaugeInterval[] = {{"Daily", 0}, {"2 Day", 2}, {"3 Day", 3}, {"Weekly", 1}};
const TradeSeekerChoice kMoodGaugeStage[] = {{"Early", 1}, {"Sensible", 2}, {"Hopeful", 3}, {"Late", 4}};
// Code 0 stands for values set by hand; the other rows carry preset ids, which run without a gap
// from 4246 to 4257.
const TradeSeekerChoice kStockPreset[] = {
    {"Custom Values", 0},
    {"Default Values", 4246},
    {"Lo IV Calls, 90 Days", 4247},
    {"Lo IV Puts, 90 Days", 4248},
    {"Hi IV Calls, 90 Days", 4249},
    {"Hi IV Puts, 90 Days", 4250},
    {"Lo IV Calls, 90 Days, Stk Rot Up in 3 Days", 4251},
    {"Lo IV Puts, 90 Days, Stk Rot Dn in 3 Days", 4252},
    {"Lo IV Calls, 90 Days, Stk + Grp Rot Up in 3 Days", 4253},
    {"Lo IV Puts, 90 Days, Stk + Grp Rot Dn in 3 Days", 4254},
    {"Lo IV Calls, 90 Days, Stk Rot Up in 3 Days, Stk L Trend Str Up", 4255},
    {"Lo IV Puts, 90 Days, Stk Rot Dn in 3 Days, Stk L Trend Str Dn", 4256},
    {"Lo IV Calls, 90 Days, Stk + Grp M Trend Str Up", 4257}};
// The last label names the limits that TradeSeekerOptionFilter::ApplyAtmCallPreset sets: 1 to 30
// days, with probability and implied volatility from 0.45.
const TradeSeekerChoice kOptionPreset[] = {
    {"Custom Values", 0}, {"Default Values", 4357}, {"ATM Call Exp 1-30, Prob>45 IV>45", 4358}};
// The HV rows are ordered by their number, not by code: HV 20 is 5 and HV 45 is 4.
const TradeSeekerChoice kVolatilityRangeType[] = {{"CIV Calls", 1}, {"CIV Puts", 2}, {"CIV Mean", 3},
                                                  {"HV 20", 5},     {"HV 45", 4},    {"HV 60", 6},
                                                  {"HV 90", 7},     {"HV 180", 8}};
const TradeSeekerChoice kVolatilityRangeCompare[] = {{"Less Than", -1}, {"More Than", 1}};
const TradeSeekerChoice kVolatilityRangeLookback[] = {
    {"20", 20}, {"45", 45}, {"60", 60}, {"90", 90}, {"180", 180}};
} // namespace

// Constants at namespace scope are local to their file by default; the extern declarations in the
// header are what let other files link to these. The spans only point into the arrays above, which
// live as long as the program.
const ChoiceTable RotationDirectionChoices = kRotationDirection;
const ChoiceTable TrendStrengthChoices = kTrendStrength;
const ChoiceTable EarningsMoveBaseChoices = kEarningsMoveBase;
const ChoiceTable MoodGaugeConfirmationChoices = kMoodGaugeConfirmation;
const ChoiceTable RotationDaysChoices = kRotationDays;
const ChoiceTable CallPutChoices = kCallPut;
const ChoiceTable MoneynessChoices = kMoneyness;
const ChoiceTable SignalIntervalChoices = kSignalInterval;
const ChoiceTable SignalWindowChoices = kSignalWindow;
const ChoiceTable WaveTermChoices = kWaveTerm;
const ChoiceTable StrengthLevelChoices = kStrengthLevel;
const ChoiceTable EarningsDateRangeChoices = kEarningsDateRange;
const ChoiceTable PreviousEarningsDateRangeChoices = kPreviousEarningsDateRange;
const ChoiceTable EarningsLookbackChoices = kEarningsLookback;
const ChoiceTable DaysAfterEarningsChoices = kDaysAfterEarnings;
const ChoiceTable MinMovePercentChoices = kMinMovePercent;
const ChoiceTable MaxMovePercentChoices = kMaxMovePercent;
const ChoiceTable PriceRangeLookbackChoices = kPriceRangeLookback;
const ChoiceTable MoodGaugeIntervalChoices = kMoodGaugeInterval;
const ChoiceTable MoodGaugeStageChoices = kMoodGaugeStage;
const ChoiceTable StockPresetChoices = kStockPreset;
const ChoiceTable OptionPresetChoices = kOptionPreset;
const ChoiceTable VolatilityRangeTypeChoices = kVolatilityRangeType;
const ChoiceTable VolatilityRangeCompareChoices = kVolatilityRangeCompare;
const ChoiceTable VolatilityRangeLookbackChoices = kVolatilityRangeLookback;

// These three lists have no codes: the position itself is what gets stored, so reordering or
// inserting items would change the meaning of stored values. The lengths are repeated in the
// header and must agree.
const char* const EtfSelectionItems[3] = {"Stocks", "Stocks+ETFs", "ETFs"};
const char* const CallPutAverageItems[4] = {"Call Front Month", "Put Front Month", "Call Next Month",
                                            "Put Next Month"};
const char* const ExportTargetItems[4] = {"To Scan List", "To Spreadsheet File", "To Text File",
                                          "To List File"};

int FindChoiceIndex(ChoiceTable table, int code)
{
    for (std::size_t i = 0; i < table.size(); ++i)
    {
        // The first match wins, which decides the row when two rows share a code.
        if (table[i].code == code)
            return static_cast<int>(i);
    }
    return -1;
}

const char* ChoiceLabel(ChoiceTable table, int code)
{
    int index = FindChoiceIndex(table, code);
    // The test must precede the indexing, since -1 would turn into a huge unsigned index. The
    // label is a string literal, so the caller need not copy or free it.
    return index < 0 ? nullptr : table[index].label;
}
