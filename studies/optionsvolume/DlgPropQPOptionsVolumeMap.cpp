#include "studies/optionsvolume/DlgPropQPOptionsVolumeMap.h"

#include "platform/dialogs/DataExchange.h"
#include "ui/controls/ThemedDialog.h"

BOOL CDlgPropQPOptionsVolumeMap::OnInitDialog()
{
    FillCombos();
    FillCombo(4050,
              {"Price Volume", "Contract Volume", "Open Interest", "Volume Profile 5", "Volume Profile 3"});
    FillCombo(2113, {"8", "9", "10", "11", "12", "14", "16", "18", "21", "24", "36", "48", "60", "72"});
    const BOOL result = COptionsVolumeDialog::OnInitDialog();
    // The skip-day spins stop at 60 while typing accepts up to 90.
    const int spins[][3] = {{1068, 1, 24}, {1075, 1, 12}, {2089, 1, 60}, {2092, 1, 60},
                            {1069, 1, 15}, {1077, 1, 10}, {1194, 0, 100}};
    for (const auto& spin : spins)
        SetSpinRange(this, spin[0], spin[1], spin[2]);
    return result;
}

void CDlgPropQPOptionsVolumeMap::DoDataExchange(CDataExchange* dx)
{
    COptionsVolumeDialog::DoDataExchange(dx);
    DDX_CBIndex(dx, 4050, model);
    DDX_CBIndex(dx, kStrikeCountComboId, strikeCount);
    ExchangeChecks(dx, {{1574, &skipMonthly},
                        {2142, &useWeeklies},
                        {1575, &skipWeekly},
                        {1021, &expirationsOnActualDate},
                        {1020, &expirationBackground},
                        {1714, &displayLabels},
                        {1038, &historicVolume}});
    DDX_Radio(dx, 2150, labelKind);
    DDX_Radio(dx, 2153, historicDisplay);
    DDX_DoubleText(dx, 2113, fontSize);
    ExchangeRangedInts(dx, {{1067, &monthsOut, 1, 24},
                            {2090, &monthlySkipDays, 1, 90},
                            {1074, &weeksOut, 1, 12},
                            {2091, &weeklySkipDays, 1, 90},
                            {1972, &widthFactor, 1, 15},
                            {1076, &historicHeightFactor, 1, 10},
                            {1193, &futureBars, 0, 100}});
    ExchangeColors(dx, {{1085, &volumeCallColor},
                        {1086, &volumePutColor},
                        {1089, &oiCallColor},
                        {1090, &oiPutColor},
                        {1091, &altCallColor},
                        {1092, &altPutColor},
                        {1087, &currentColor},
                        {1088, &historicColor}});
}
