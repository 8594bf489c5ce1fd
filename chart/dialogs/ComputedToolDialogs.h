/*
 * Declares a plain settings struct and a dialog class for each tool, joined by the dialog's public
 * m_settings. The struct has to be filled before the dialog runs, because the first exchange shows
 * it, and it holds the user's values after OK. The ids in each class name controls of the template
 * kTemplateId, so they must change together with it. The colour combos are members because they
 * have to live as long as the windows they are bound to.
 */
#pragma once
// The property dialogs of the drawing tools computed from prices: the
// regression line, the two magic-lines tools, the speed bumps, the supply
// and demand zone and the curve. Each edits a copy of its tool's settings:
// the tool fills the copy, runs the dialog and takes the copy back on OK.

#include "chart/ColorComboBox.h"
#include "ui/controls/ThemedDialog.h"

#include <array>

// Ranges the dialogs hold their numbers to.
namespace computed_dialog
{
// The thickness limits apply to typed values and spins alike, so the two cannot drift apart.
constexpr int kMinThickness = 1;
constexpr int kMaxThickness = 100;
// Upper bound of both deviation multipliers; the lower bound, 0, stands at the checks.
constexpr double kMaxDeviations = 10.0;
constexpr int kMinAtrPeriod = 1;
constexpr int kMaxAtrPeriod = 500;
// Percentages may go far beyond 100: the zone's targets start at 300 and 400.
constexpr double kMaxPercent = 10000.0;
// The typed length is checked against these only while the lines are limited; the default length
// of 100 lies inside.
constexpr int kMinLimitBars = 20;
constexpr int kMaxLimitBars = 1000;
} // namespace computed_dialog

// One line of the regression tool. Switches in these structs are int rather than bool because
// DDX_Check exchanges an int.
struct RegressionRowSettings
{
    int show = 1;
    // Colours start at 0, which is black as a COLORREF, until the tool fills them in.
    COLORREF positiveColor = 0;
    // For the end line the exchange overwrites this with positiveColor.
    COLORREF negativeColor = 0;
    int thickness = 1;
};

// The order of `rows` is also that of CDlgPropRegressionLine::kRowIds, as one index runs over
// both.
struct RegressionLineSettings
{
    // Upper channel, regression line, lower channel, end line.
    std::array<RegressionRowSettings, 4> rows{};
    // Index in the source list, from 0 "Open" to 6 "Auto H-L"; 3 is "Close".
    int source = 3;
    // The two sides are set independently, each from 0 to 10.
    double upperMultiplier = 2.0;
    double lowerMultiplier = 2.0;
};

// A level has no number of its own: its position in MagicLinesSettings::levels picks its controls.
struct MagicLevelSettings
{
    int show = 1;
    COLORREF color = 0;
    int showPrice = 1;
};

struct MagicLinesSettings
{
    // The list covers 5 to -5. A value beyond it shows at the nearer end and takes that end's
    // value on OK.
    int exponent = -1; // "Range:" shows index 5 - exponent
    int autoScale = 1;
    std::array<MagicLevelSettings, 6> levels{};
    int oneAbove = 0;
    int oneBelow = 0;
    COLORREF anchorColor = 0;
    int thickness = 1;
};

// Fan and anchor have separate thicknesses, each held to 1 to 100.
struct MagicLinesBSettings
{
    COLORREF resistanceColor = 0;
    COLORREF supportColor = 0;
    int fanThickness = 1;
    COLORREF anchorColor = 0;
    int anchorThickness = 1;
    // Must keep to the order of the mode list, whose index it is.
    int mode = 0; // 0 "Normal", 1 "Extended", 2 "Hybrid"
};

struct SpeedBumpsSettings
{
    COLORREF resistanceColor = 0;
    int resistanceThickness = 2;
    COLORREF supportColor = 0;
    int supportThickness = 2;
    COLORREF anchorColor = 0;
    int anchorThickness = 1;
};

// limitLength counts only while `limit` is 1, but it is exchanged in both states, so the number is
// still there when the user limits the lines again.
struct ZoneSettings
{
    int placement = 0; // 0 "One Click", 1 "Click and Drag"
    // In the range 1 to 500.
    int atrPeriod = 5;
    double heightPercent = 100.0;
    COLORREF color = 0;
    int thickness = 1;
    int limit = 0; // 0 "Extend Lines", 1 "Limit Lines to"
    int limitLength = 100;
    int showPrice = 1;
    int failureTest = 0; // 0 "High/Low Break", 1 "Close Break"
    int shading = 1;
    COLORREF zoneColor = 0;
    COLORREF supplyColor = 0;
    COLORREF demandColor = 0;
    int target1Shown = 0;
    // Kept and checked even while target1Shown is 0; the same holds for the second target.
    double target1Percent = 300.0;
    COLORREF target1Color = 0;
    int target2Shown = 0;
    double target2Percent = 400.0;
    COLORREF target2Color = 0;
};

struct CurveSettings
{
    COLORREF color = 0;
    int thickness = 1;
    // Coded as in ZoneSettings: 0 extends the lines, 1 limits them to limitLength bars.
    int limit = 0;
    int limitLength = 100;
    int showPrice = 1;
    int shading = 1;
    COLORREF highColor = 0;
    COLORREF equilibriumColor = 0;
    COLORREF lowColor = 0;
};

class CDlgPropRegressionLine : public CMXThemedChromeDialog
{
public:
    static constexpr UINT kTemplateId = 4403;
    // Per row (upper channel, regression line, lower channel, end line):
    // check box, positive colour, negative colour, thickness, spin. The end
    // line has one colour (its negative id repeats the positive one).
    static constexpr std::array<std::array<int, 5>, 4> kRowIds = {{{1919, 1915, 1916, 1917, 1918},
                                                                   {1914, 1910, 1911, 1912, 1913},
                                                                   {1924, 1920, 1921, 1922, 1923},
                                                                   {1926, 1927, 1927, 1928, 1929}}};
    static constexpr int kUpperDeviationsId = 1810;
    static constexpr int kLowerDeviationsId = 1811;
    static constexpr int kSourceId = 1925;

    explicit CDlgPropRegressionLine(CWnd* parent);

    RegressionLineSettings m_settings;

    BOOL OnInitDialog() override;

protected:
    void DoDataExchange(CDataExchange* dx) override;

private:
    // Two combos for each of the first three rows and one for the end line, 3 * 2 + 1 = 7, handed
    // out in row order.
    std::array<CColorComboBox, 7> m_colors;
};

class CDlgMagicLines : public CMXThemedChromeDialog
{
public:
    static constexpr UINT kTemplateId = 4428;
    static constexpr int kRangeId = 2170;
    static constexpr int kAutoId = 2142;
    // The three tables go by level: entry k of each belongs to levels[k]. Level 2, for example,
    // has the check box 1041, the colour 1127 and the price box 1043.
    static constexpr std::array<int, 6> kShowIds = {1035, 1038, 1041, 1044, 1054, 1058};
    static constexpr std::array<int, 6> kColorIds = {1125, 1126, 1127, 1128, 1129, 1130};
    static constexpr std::array<int, 6> kPriceIds = {1037, 1040, 1043, 1052, 1056, 1060};
    static constexpr int kOneAboveId = 4608;
    static constexpr int kOneBelowId = 4609;
    static constexpr int kAnchorColorId = 1046;
    static constexpr int kThicknessId = 1047;

    explicit CDlgMagicLines(CWnd* parent);

    MagicLinesSettings m_settings;

    BOOL OnInitDialog() override;

protected:
    void DoDataExchange(CDataExchange* dx) override;

private:
    std::array<CColorComboBox, 6> m_levelColors;
    CColorComboBox m_anchorColor;
};

class CDlgPropQMB : public CMXThemedChromeDialog
{
public:
    static constexpr UINT kTemplateId = 4493;
    // Ids need to be unique only within one template: 1126 is the resistance colour here and a
    // level's colour in CDlgMagicLines.
    static constexpr int kResistanceId = 1126;
    static constexpr int kSupportId = 1127;
    static constexpr int kFanThicknessId = 1917;
    static constexpr int kAnchorColorId = 1125;
    static constexpr int kAnchorThicknessId = 1047;
    static constexpr int kModeId = 4523;

    explicit CDlgPropQMB(CWnd* parent);

    MagicLinesBSettings m_settings;

    BOOL OnInitDialog() override;

protected:
    void DoDataExchange(CDataExchange* dx) override;

private:
    CColorComboBox m_resistance;
    CColorComboBox m_support;
    CColorComboBox m_anchor;
};

// Shares its colour ids with CDlgPropQMB, but gives resistance and support a thickness each and
// has no mode list.
class CDlgPropQSB : public CMXThemedChromeDialog
{
public:
    static constexpr UINT kTemplateId = 4491;
    static constexpr int kResistanceId = 1126;
    static constexpr int kResistanceThicknessId = 1917;
    static constexpr int kSupportId = 1127;
    static constexpr int kSupportThicknessId = 1922;
    static constexpr int kAnchorColorId = 1125;
    static constexpr int kAnchorThicknessId = 1047;

    explicit CDlgPropQSB(CWnd* parent);

    SpeedBumpsSettings m_settings;

    BOOL OnInitDialog() override;

protected:
    void DoDataExchange(CDataExchange* dx) override;

private:
    CColorComboBox m_resistance;
    CColorComboBox m_support;
    CColorComboBox m_anchor;
};

class CDlgOTALine : public CMXThemedChromeDialog
{
public:
    static constexpr UINT kTemplateId = 4481;
    // First button of the placement group, from which the position is counted. The curve dialog's
    // template has the same number without any conflict, since control and template ids are
    // separate.
    static constexpr int kOneClickId = 4484;
    static constexpr int kAtrId = 1904;
    static constexpr int kPercentId = 1611;
    static constexpr int kColorId = 1046;
    static constexpr int kThicknessId = 1047;
    // DDX_Limit addresses this control and kLimitId by their numbers, 1573 and 1265, so a change
    // here must be made there too.
    static constexpr int kExtendId = 1573;
    static constexpr int kLimitId = 1265;
    static constexpr int kShowPriceId = 1037;
    static constexpr int kFailureTestId = 4050;
    static constexpr int kShadingId = 1968;
    static constexpr int kZoneColorId = 1125;
    static constexpr int kSupplyColorId = 1126;
    static constexpr int kDemandColorId = 1127;
    static constexpr int kTarget1Id = 1035;
    static constexpr int kTarget1PercentId = 1656;
    static constexpr int kTarget1ColorId = 1128;
    static constexpr int kTarget2Id = 1038;
    static constexpr int kTarget2PercentId = 1657;
    static constexpr int kTarget2ColorId = 1129;

    explicit CDlgOTALine(CWnd* parent);

    ZoneSettings m_settings;

    BOOL OnInitDialog() override;

protected:
    void DoDataExchange(CDataExchange* dx) override;

private:
    // In order: line, zone, supply, demand, target 1, target 2.
    std::array<CColorComboBox, 6> m_colors;
};

class CDlgOTACurve : public CMXThemedChromeDialog
{
public:
    static constexpr UINT kTemplateId = 4484;
    static constexpr int kColorId = 1046;
    static constexpr int kThicknessId = 1047;
    // Tied to the numbers in DDX_Limit, together with kLimitId, as in CDlgOTALine.
    static constexpr int kExtendId = 1573;
    static constexpr int kLimitId = 1265;
    static constexpr int kShowPriceId = 1037;
    static constexpr int kShadingId = 1968;
    static constexpr int kHighColorId = 1125;
    static constexpr int kEquilibriumColorId = 1126;
    static constexpr int kLowColorId = 1127;

    explicit CDlgOTACurve(CWnd* parent);

    CurveSettings m_settings;

    BOOL OnInitDialog() override;

protected:
    void DoDataExchange(CDataExchange* dx) override;

private:
    // In order: line, high, equilibrium, low.
    std::array<CColorComboBox, 4> m_colors;
};
