#pragma once
// The constant choice lists of the trade seeker's filter panel: each row a
// label shown and the code the criteria store. Order matters: a list shows
// its rows in order, and showing a code selects the first row with it.

#include <cstddef>
#include <span>

struct TradeSeekerChoice
{
    const char* label;
    int code;
};

using ChoiceTable = std::span<const TradeSeekerChoice>;

extern const ChoiceTable RotationDirectionChoices;
extern const ChoiceTable TrendStrengthChoices;
extern const ChoiceTable EarningsMoveBaseChoices;
extern const ChoiceTable MoodGaugeConfirmationChoices;
extern const ChoiceTable RotationDaysChoices;
extern const ChoiceTable CallPutChoices;
extern const ChoiceTable MoneynessChoices;
extern const ChoiceTable SignalIntervalChoices;
extern const ChoiceTable SignalWindowChoices;
extern const ChoiceTable WaveTermChoices;
extern const ChoiceTable StrengthLevelChoices;
extern const ChoiceTable EarningsDateRangeChoices;
extern const ChoiceTable PreviousEarningsDateRangeChoices;
extern const ChoiceTable EarningsLookbackChoices;
extern const ChoiceTable DaysAfterEarningsChoices;
extern const ChoiceTable MinMovePercentChoices;
extern const ChoiceTable MaxMovePercentChoices;
extern const ChoiceTable PriceRangeLookbackChoices;
extern const ChoiceTable MoodGaugeIntervalChoices;
extern const ChoiceTable MoodGaugeStageChoices;
extern const ChoiceTable StockPresetChoices;
extern const ChoiceTable OptionPresetChoices;
extern const ChoiceTable VolatilityRangeTypeChoices;
extern const ChoiceTable VolatilityRangeCompareChoices;
extern const ChoiceTable VolatilityRangeLookbackChoices;

// The row a code shows: the first with that code, -1 when none has it.
int FindChoiceIndex(ChoiceTable table, int code);
// The label of a code; null when no row has it.
const char* ChoiceLabel(ChoiceTable table, int code);

// Fixed items of three lists, stored by index.
extern const char* const EtfSelectionItems[3];
extern const char* const CallPutAverageItems[4];
extern const char* const ExportTargetItems[4];
