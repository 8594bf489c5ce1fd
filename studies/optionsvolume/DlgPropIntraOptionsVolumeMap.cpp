/*
 * Edits the settings of the intraday options volume map, with the dialog itself inheriting the
 * settings block it edits. Opening fills the lists, runs the shared base start-up and then limits
 * the spins. After that, DoDataExchange is the one path between controls and fields, in both
 * directions, so a new field needs its control id there. Lists exchanged by index give their order
 * a meaning, so reordering the strings would change what a stored number selects.
 */
#include "studies/optionsvolume/DlgPropIntraOptionsVolumeMap.h"

#include "platform/dialogs/DataExchange.h"
#include "studies/framework/StudyValueRanges.h"
#include "ui/controls/ThemedDialog.h"

namespace dlgpropintraoptionsvolumemap_ranges
{
// The gamma that fills a line's full width; the map's height in percent of the plot.
constexpr StudyValueRange kGammaScaleRange{0.0001, 1000000.0};
constexpr StudyValueRange kHeightPercentRange{5.0, 100.0};
} // namespace dlgpropintraoptionsvolumemap_ranges

BOOL CDlgPropIntraOptionsVolumeMap::OnInitDialog()
{
    // The lists are filled before the first exchange.
    FillCombos();
    // The position in this list is the value of model: "Price Volume" is 0, "Open Interest" is 2
    // and "Gamma" is 5. New models belong at the end.
    FillCombo(kModelComboId, {"Price Volume", "Contract Volume", "Open Interest", "CV/OI", "CV/Buy", "Gamma",
                              "Gamma Net Dual", "Gamma Net Single", "Gamma Buy Net"});
    // The size is exchanged as text, not by index, so the order here carries no meaning and the
    // accepted range is 4 to 96, wider than the list.
    FillCombo(kFontSizeId,
              {"8", "9", "10", "11", "12", "14", "16", "18", "21", "24", "36", "48", "60", "72"});
    FillCombo(kPositionId, {"Bottom", "Top"});
    FillCombo(kBuySellId, {"Buy Volume", "Sell Volume"});
    const BOOL result = COptionsVolumeDialog::OnInitDialog();
    // Same limits as the range checks in DoDataExchange. The spin limits its own steps, the check
    // there covers typed numbers, so change both together.
    SetSpinRange(this, kWidthSpinId, 1, 24);
    SetSpinRange(this, kOffsetSpinId, 0, 100);
    return result;
}

void CDlgPropIntraOptionsVolumeMap::DoDataExchange(CDataExchange* dx)
{
    COptionsVolumeDialog::DoDataExchange(dx);
    DDX_CBIndex(dx, kStrikeCountComboId, strikeCount);
    DDX_CBIndex(dx, kModelComboId, model);
    DDX_CBIndex(dx, kPositionId, position);
    DDX_CBIndex(dx, kBuySellId, buySellMode);
    ExchangeChecks(dx, {{kAutoReadjustId, &autoReadjust},
                        {1020, &expirationBackground},
                        {1714, &displayLabels},
                        {1038, &historicVolume},
                        {1969, &displayRatio},
                        {1039, &accumulated},
                        {1040, &showDifference},
                        {2141, &excitedVolume}});
    // The id is that of the group's first radio button, and the field receives the zero-based
    // position of the checked one.
    DDX_Radio(dx, kLabelKindId, labelKind);
    DDX_Radio(dx, kRatioKindId, ratioKind);
    DDX_DoubleText(dx, kFontSizeId, fontSize);
    // A range check follows the exchange of its own field directly, because a failed check returns
    // the focus to the control exchanged last.
    DDV_MinMaxDouble(dx, fontSize, 4, 96); // points, as the study files hold them
    DDX_Text(dx, kWidthFactorId, widthFactor);
    DDV_MinMaxInt(dx, widthFactor, 1, 24);
    DDX_Text(dx, kOffsetId, offsetChart);
    DDV_MinMaxInt(dx, offsetChart, 0, 100);
    DDX_Text(dx, kHeightFactorId, heightFactor, dlgpropintraoptionsvolumemap_ranges::kHeightPercentRange);
    DDX_Text(dx, kBasisId, basisFactor, kFractionRange);
    DDX_Text(dx, kMaxGammaId, maxGamma, dlgpropintraoptionsvolumemap_ranges::kGammaScaleRange);
    ExchangeColors(dx, {{1085, &volumeCallColor},
                        {1086, &volumePutColor},
                        {1091, &oiCallColor},
                        {1092, &oiPutColor},
                        {1087, &currentColor},
                        {1097, &historicColor},
                        {1089, &cumulativeCallColor},
                        {1090, &cumulativePutColor},
                        {1095, &forwardCallColor},
                        {1096, &forwardPutColor},
                        {1093, &pvCallColor},
                        {1094, &pvPutColor},
                        {1088, &ratioColor},
                        {1098, &buyCallColor},
                        {1099, &buyPutColor},
                        {1100, &sellCallColor},
                        {1101, &sellPutColor}});
}
