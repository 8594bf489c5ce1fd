/*
 * Ties the settings of the computed drawing tools to their dialog controls. The dialogs follow one
 * course: lists, where there are any, are filled before the base OnInitDialog, whose first
 * exchange selects in them, and spin ranges are set after it. DoDataExchange then carries the
 * settings in both directions with one sequence of calls. Small helpers join a number with its
 * range check and a colour combo with its colour, and take their limits from computed_dialog, as
 * the spins do.
 */
#include "chart/dialogs/ComputedToolDialogs.h"

#include "platform/controls/Controls.h"
#include "platform/dialogs/DataExchange.h"

#include <algorithm>

namespace
{
namespace cd = computed_dialog;

// The setting holds the list index, so the order gives the numbers their meaning: the default 3 is
// "Close". An item inserted in the middle would shift the meaning of the numbers after it.
constexpr const char* kSources[] = {"Open", "High", "Low", "Close", "H+L / 2", "H+L+C / 3", "Auto H-L"};
// Runs from exponent 5 down to -5, so the index is 5 - exponent: "Normal" at index 5 is exponent
// 0, and the default exponent -1 gives index 6, "Expand A".
constexpr const char* kRanges[] = {"Reduce E", "Reduce D", "Reduce C", "Reduce B", "Reduce A", "Normal",
                                   "Expand A", "Expand B", "Expand C", "Expand D", "Expand E"};
constexpr const char* kModes[] = {"Normal", "Extended", "Hybrid"};
constexpr const char* kFailureTests[] = {"High/Low Break", "Close Break"};

// Template controls are plain windows until the themed dialog takes them
// over, so lists are filled and spins set through messages.
template <size_t N> void FillChoices(CWnd* dialog, int id, const char* const (&items)[N])
{
    // N is deduced from the array, so a list grows with its table. A control the dialog lacks is
    // skipped.
    if (CWnd* combo = dialog->GetDlgItem(id))
        for (const char* item : items)
            combo->SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
}

// UDM_SETRANGE32 takes the lower bound in wParam and the upper one in lParam.
void SetSpin(CWnd* dialog, int spinId, int lower, int upper)
{
    if (CWnd* spin = dialog->GetDlgItem(spinId))
        spin->SendMessage(UDM_SETRANGE32, static_cast<WPARAM>(lower), upper);
}

// Exchanges a line thickness and checks it at once, while its control is still the one exchanged
// last. 1 and 100 pass; 0 and 101 do not.
void DDX_Width(CDataExchange* dx, int id, int& value)
{
    DDX_Text(dx, id, value);
    DDV_MinMaxInt(dx, value, cd::kMinThickness, cd::kMaxThickness);
}

// Binds the combo object to the control first, so that the colour is exchanged with a combo
// already in place.
void DDX_Color(CDataExchange* dx, int id, CColorComboBox& combo, COLORREF& color)
{
    DDX_ColorCombo(dx, id, combo);
    DDX_ColorComboValue(dx, id, color);
}

// "Extend Lines" or "Limit Lines to N bars"; the length is checked only when
// the lines are limited.
void DDX_Limit(CDataExchange* dx, int& limit, int& length)
{
    // The radio group goes first so that, when saving, `limit` already holds the user's new choice
    // when it decides on the check. A length of 5 is accepted with "Extend Lines" but refused with
    // "Limit Lines to", which needs 20 to 1000.
    DDX_Radio(dx, 1573, limit);
    DDX_Text(dx, 1265, length);
    if (limit == 1)
        DDV_MinMaxInt(dx, length, cd::kMinLimitBars, cd::kMaxLimitBars);
}
} // namespace

// ---------------------------------------------------------------------------
// Linear regression

CDlgPropRegressionLine::CDlgPropRegressionLine(CWnd* parent)
    : CMXThemedChromeDialog(kTemplateId, parent, true)
{
}

BOOL CDlgPropRegressionLine::OnInitDialog()
{
    FillChoices(this, kSourceId, kSources);
    const BOOL result = CMXThemedChromeDialog::OnInitDialog();
    // Entry 4 of a row is its spin: 1918, 1913, 1923 and 1929.
    for (const auto& row : kRowIds)
        SetSpin(this, row[4], cd::kMinThickness, cd::kMaxThickness);
    return result;
}

// One running index hands out the colour combos over the four rows. The first three rows take two
// each and the end line one, so indices 0 to 6 fill m_colors exactly. A further row, or a second
// colour for the end line, needs a larger array.
void CDlgPropRegressionLine::DoDataExchange(CDataExchange* dx)
{
    CMXThemedChromeDialog::DoDataExchange(dx);
    size_t combo = 0;
    for (size_t r = 0; r < kRowIds.size(); ++r)
    {
        RegressionRowSettings& row = m_settings.rows[r];
        DDX_Check(dx, kRowIds[r][0], row.show);
        DDX_Color(dx, kRowIds[r][1], m_colors[combo++], row.positiveColor);
        // Equal ids mark a row with a single colour. Its control is bound to one combo only, and
        // the negative colour follows the positive one, also while loading, so a different stored
        // negative colour is replaced.
        if (kRowIds[r][2] != kRowIds[r][1])
            DDX_Color(dx, kRowIds[r][2], m_colors[combo++], row.negativeColor);
        else
            row.negativeColor = row.positiveColor;
        DDX_Width(dx, kRowIds[r][3], row.thickness);
    }
    DDX_Text(dx, kUpperDeviationsId, m_settings.upperMultiplier);
    DDV_MinMaxDouble(dx, m_settings.upperMultiplier, 0.0, cd::kMaxDeviations);
    DDX_Text(dx, kLowerDeviationsId, m_settings.lowerMultiplier);
    DDV_MinMaxDouble(dx, m_settings.lowerMultiplier, 0.0, cd::kMaxDeviations);
    DDX_CBIndex(dx, kSourceId, m_settings.source);
}

// ---------------------------------------------------------------------------
// Magic lines

CDlgMagicLines::CDlgMagicLines(CWnd* parent) : CMXThemedChromeDialog(kTemplateId, parent, true) {}

BOOL CDlgMagicLines::OnInitDialog()
{
    FillChoices(this, kRangeId, kRanges);
    const BOOL result = CMXThemedChromeDialog::OnInitDialog();
    SetSpin(this, 1048, cd::kMinThickness, cd::kMaxThickness);
    return result;
}

void CDlgMagicLines::DoDataExchange(CDataExchange* dx)
{
    CMXThemedChromeDialog::DoDataExchange(dx);
    // The list holds exponents 5 down to -5; a stored exponent beyond them shows at the nearer end.
    int range = 5 - std::clamp(m_settings.exponent, -5, 5);
    DDX_CBIndex(dx, kRangeId, range);
    // Turns the index back into an exponent: 0 gives 5 and 10 gives -5. Without a selection the
    // index is -1 and the stored exponent stays. Loading does not write the exponent, so a stored
    // 8 shows at index 0 and becomes 5 only when saved.
    if (dx->m_bSaveAndValidate && range >= 0)
        m_settings.exponent = 5 - range;
    DDX_Check(dx, kAutoId, m_settings.autoScale);
    // Level k uses entry k of the three id tables and of m_levelColors, so these must be at least
    // as long as `levels`.
    for (size_t k = 0; k < m_settings.levels.size(); ++k)
    {
        MagicLevelSettings& level = m_settings.levels[k];
        DDX_Check(dx, kShowIds[k], level.show);
        DDX_Color(dx, kColorIds[k], m_levelColors[k], level.color);
        DDX_Check(dx, kPriceIds[k], level.showPrice);
    }
    DDX_Check(dx, kOneAboveId, m_settings.oneAbove);
    DDX_Check(dx, kOneBelowId, m_settings.oneBelow);
    DDX_Color(dx, kAnchorColorId, m_anchorColor, m_settings.anchorColor);
    DDX_Width(dx, kThicknessId, m_settings.thickness);
}

// ---------------------------------------------------------------------------
// Magic lines B

CDlgPropQMB::CDlgPropQMB(CWnd* parent) : CMXThemedChromeDialog(kTemplateId, parent, true) {}

BOOL CDlgPropQMB::OnInitDialog()
{
    FillChoices(this, kModeId, kModes);
    const BOOL result = CMXThemedChromeDialog::OnInitDialog();
    // Both spins get the limits that DDX_Width checks for the two thickness boxes.
    SetSpin(this, 1918, cd::kMinThickness, cd::kMaxThickness);
    SetSpin(this, 1048, cd::kMinThickness, cd::kMaxThickness);
    return result;
}

void CDlgPropQMB::DoDataExchange(CDataExchange* dx)
{
    CMXThemedChromeDialog::DoDataExchange(dx);
    DDX_Color(dx, kResistanceId, m_resistance, m_settings.resistanceColor);
    DDX_Color(dx, kSupportId, m_support, m_settings.supportColor);
    DDX_Width(dx, kFanThicknessId, m_settings.fanThickness);
    DDX_Color(dx, kAnchorColorId, m_anchor, m_settings.anchorColor);
    DDX_Width(dx, kAnchorThicknessId, m_settings.anchorThickness);
    // Stores the list position, so the order of kModes defines the numbers 0 to 2.
    DDX_CBIndex(dx, kModeId, m_settings.mode);
}

// ---------------------------------------------------------------------------
// Speed bumps

CDlgPropQSB::CDlgPropQSB(CWnd* parent) : CMXThemedChromeDialog(kTemplateId, parent, true) {}

BOOL CDlgPropQSB::OnInitDialog()
{
    // There is no list to fill here, so the base call can come first.
    const BOOL result = CMXThemedChromeDialog::OnInitDialog();
    for (int spin : {1918, 1923, 1048})
        SetSpin(this, spin, cd::kMinThickness, cd::kMaxThickness);
    return result;
}

// Resistance, support and anchor each have a colour and a thickness of their own, and every
// thickness must lie in 1 to 100.
void CDlgPropQSB::DoDataExchange(CDataExchange* dx)
{
    CMXThemedChromeDialog::DoDataExchange(dx);
    DDX_Color(dx, kResistanceId, m_resistance, m_settings.resistanceColor);
    DDX_Width(dx, kResistanceThicknessId, m_settings.resistanceThickness);
    DDX_Color(dx, kSupportId, m_support, m_settings.supportColor);
    DDX_Width(dx, kSupportThicknessId, m_settings.supportThickness);
    DDX_Color(dx, kAnchorColorId, m_anchor, m_settings.anchorColor);
    DDX_Width(dx, kAnchorThicknessId, m_settings.anchorThickness);
}

// ---------------------------------------------------------------------------
// Supply and demand zone

CDlgOTALine::CDlgOTALine(CWnd* parent) : CMXThemedChromeDialog(kTemplateId, parent, true) {}

BOOL CDlgOTALine::OnInitDialog()
{
    FillChoices(this, kFailureTestId, kFailureTests);
    const BOOL result = CMXThemedChromeDialog::OnInitDialog();
    SetSpin(this, 1905, cd::kMinAtrPeriod, cd::kMaxAtrPeriod);
    SetSpin(this, 1048, cd::kMinThickness, cd::kMaxThickness);
    // The spin keeps the range 20 to 1000 in both states of the limit choice; only the check in
    // DDX_Limit depends on it.
    SetSpin(this, 1267, cd::kMinLimitBars, cd::kMaxLimitBars);
    return result;
}

// Each index of m_colors belongs to one colour control: 0 line, 1 zone, 2 supply, 3 demand, 4 and
// 5 the targets. A new colour needs an index of its own, since one combo object stands for one
// window.
void CDlgOTALine::DoDataExchange(CDataExchange* dx)
{
    CMXThemedChromeDialog::DoDataExchange(dx);
    ZoneSettings& s = m_settings;
    // The radio group is read as a position counted from its first button, kOneClickId.
    DDX_Radio(dx, kOneClickId, s.placement);
    DDX_Text(dx, kAtrId, s.atrPeriod);
    DDV_MinMaxInt(dx, s.atrPeriod, cd::kMinAtrPeriod, cd::kMaxAtrPeriod);
    DDX_Text(dx, kPercentId, s.heightPercent);
    DDV_MinMaxDouble(dx, s.heightPercent, 0.0, cd::kMaxPercent);
    DDX_Color(dx, kColorId, m_colors[0], s.color);
    DDX_Width(dx, kThicknessId, s.thickness);
    DDX_Limit(dx, s.limit, s.limitLength);
    DDX_Check(dx, kShowPriceId, s.showPrice);
    DDX_CBIndex(dx, kFailureTestId, s.failureTest);
    DDX_Check(dx, kShadingId, s.shading);
    DDX_Color(dx, kZoneColorId, m_colors[1], s.zoneColor);
    DDX_Color(dx, kSupplyColorId, m_colors[2], s.supplyColor);
    DDX_Color(dx, kDemandColorId, m_colors[3], s.demandColor);
    DDX_Check(dx, kTarget1Id, s.target1Shown);
    // The percentage is exchanged and checked whether or not the target is shown, so a target
    // switched off must still hold 0 to 10000.
    DDX_Text(dx, kTarget1PercentId, s.target1Percent);
    DDV_MinMaxDouble(dx, s.target1Percent, 0.0, cd::kMaxPercent);
    DDX_Color(dx, kTarget1ColorId, m_colors[4], s.target1Color);
    DDX_Check(dx, kTarget2Id, s.target2Shown);
    DDX_Text(dx, kTarget2PercentId, s.target2Percent);
    DDV_MinMaxDouble(dx, s.target2Percent, 0.0, cd::kMaxPercent);
    DDX_Color(dx, kTarget2ColorId, m_colors[5], s.target2Color);
}

// ---------------------------------------------------------------------------
// Curve

CDlgOTACurve::CDlgOTACurve(CWnd* parent) : CMXThemedChromeDialog(kTemplateId, parent, true) {}

BOOL CDlgOTACurve::OnInitDialog()
{
    const BOOL result = CMXThemedChromeDialog::OnInitDialog();
    SetSpin(this, 1048, cd::kMinThickness, cd::kMaxThickness);
    SetSpin(this, 1267, cd::kMinLimitBars, cd::kMaxLimitBars);
    return result;
}

void CDlgOTACurve::DoDataExchange(CDataExchange* dx)
{
    CMXThemedChromeDialog::DoDataExchange(dx);
    CurveSettings& s = m_settings;
    DDX_Color(dx, kColorId, m_colors[0], s.color);
    DDX_Width(dx, kThicknessId, s.thickness);
    // The limit controls have the same ids as in the zone dialog, which is why DDX_Limit can serve
    // both.
    DDX_Limit(dx, s.limit, s.limitLength);
    DDX_Check(dx, kShowPriceId, s.showPrice);
    DDX_Check(dx, kShadingId, s.shading);
    // Combo 0 is the line colour; 1 to 3 go from the high zone through equilibrium to the low one.
    DDX_Color(dx, kHighColorId, m_colors[1], s.highColor);
    DDX_Color(dx, kEquilibriumColorId, m_colors[2], s.equilibriumColor);
    DDX_Color(dx, kLowColorId, m_colors[3], s.lowColor);
}
