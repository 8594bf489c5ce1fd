// Every number field of the chart's dialogs and of the drawing tools' property
// dialogs with extreme texts, typed one field at a time: OK takes a value in
// the field's range or says why it refuses, and no text that reads as
// infinite, as no number or as a number no field can hold reaches a value the
// chart or its tools keep.
#include "chart/ChartInfo.h"
#include "chart/dialogs/ChartDialogs.h"
#include "chart/dialogs/ComputedToolDialogs.h"
#include "chart/dialogs/DlgCalcDate.h"
#include "chart/dialogs/DlgRectangleEllipse.h"
#include "chart/dialogs/LineToolDialogs.h"
#include "tests/chart/TypedNumberEdits.h"

#include <gtest/gtest.h>

#include <memory>

namespace chartdialognumberedits_test
{
using typed_numbers::As;
using typed_numbers::DialogCase;
using typed_numbers::Finite;

// Both ends of the range are allowed. The checks are not fatal, so one bad field does not hide the
// others of the same dialog.
void ExpectWithin(int value, int low, int high, const char* what)
{
    EXPECT_GE(value, low) << what;
    EXPECT_LE(value, high) << what;
}

// Finiteness is tested on its own so that an infinite value or a NaN is reported as such. A NaN
// would also fail both comparisons, since every ordered comparison with it is false.
void ExpectWithin(double value, double low, double high, const char* what)
{
    EXPECT_TRUE(Finite({value})) << what;
    EXPECT_GE(value, low) << what;
    EXPECT_LE(value, high) << what;
}

// A limited tool's length is checked; an extending one keeps what it had.
void ExpectLimit(int limited, int length, int low, int high)
{
    // With any value other than 1 this checks nothing. The dialogs that have a limit therefore
    // start with it set to 1, or their length would go unexamined.
    if (limited == 1)
        ExpectWithin(length, low, high, "limit in bars");
}

// Each row holds a name, a function that builds the dialog with its starting settings, and a check
// of the values the dialog keeps. To cover another dialog, add a row whose check names each number
// it stores; a field left out of the check is typed into but not judged.
const DialogCase kDialogs[] = {
    {"chart format", [](CWnd* parent) { return std::make_unique<CDlgChartColors>(nullptr, parent); },
     [](CDialog& d)
     {
         // As gives back the concrete dialog type, so the row must name the same class in its
         // factory and in its check.
         const ChartFormat& f = As<CDlgChartColors>(d).m_format;
         // Zero is a valid offset, while the number of bars to load has a least value of its own.
         ExpectWithin(f.rightOffset, 0, CChartInfo::kMaxRightOffset, "right offset");
         ExpectWithin(f.barsToLoad, CChartInfo::kMinBarsToLoad, CChartInfo::kMaxBarsToLoad, "bars to load");
         // A size outside the chart's range is ignored when the format is applied.
         EXPECT_TRUE(Finite({f.fontSize}));
     }},
    {"regression line", [](CWnd* parent) { return std::make_unique<CDlgPropRegressionLine>(parent); },
     [](CDialog& d)
     {
         const RegressionLineSettings& s = As<CDlgPropRegressionLine>(d).m_settings;
         // Each row of the regression dialog has its own thickness, so the whole array is checked
         // and not just the first row.
         for (const RegressionRowSettings& row : s.rows)
             ExpectWithin(row.thickness, computed_dialog::kMinThickness, computed_dialog::kMaxThickness,
                          "thickness");
         // The low bound must be written 0.0: an int 0 beside floating-point arguments would leave
         // the two ExpectWithin overloads ambiguous and the call would not compile.
         ExpectWithin(s.upperMultiplier, 0.0, computed_dialog::kMaxDeviations, "upper deviations");
         ExpectWithin(s.lowerMultiplier, 0.0, computed_dialog::kMaxDeviations, "lower deviations");
     }},
    {"magic lines", [](CWnd* parent) { return std::make_unique<CDlgMagicLines>(parent); },
     [](CDialog& d)
     {
         // Thickness is the one number this dialog is checked for.
         const MagicLinesSettings& s = As<CDlgMagicLines>(d).m_settings;
         ExpectWithin(s.thickness, computed_dialog::kMinThickness, computed_dialog::kMaxThickness,
                      "thickness");
     }},
    {"magic lines fan", [](CWnd* parent) { return std::make_unique<CDlgPropQMB>(parent); },
     [](CDialog& d)
     {
         // The fan and the anchor store separate thicknesses with the same limits, and the texts
         // tell which of them failed.
         const MagicLinesBSettings& s = As<CDlgPropQMB>(d).m_settings;
         ExpectWithin(s.fanThickness, computed_dialog::kMinThickness, computed_dialog::kMaxThickness, "fan");
         ExpectWithin(s.anchorThickness, computed_dialog::kMinThickness, computed_dialog::kMaxThickness,
                      "anchor");
     }},
    {"speed bumps", [](CWnd* parent) { return std::make_unique<CDlgPropQSB>(parent); },
     [](CDialog& d)
     {
         const SpeedBumpsSettings& s = As<CDlgPropQSB>(d).m_settings;
         // The three thicknesses share one label, so a failure shows the bad value but not which
         // line it belongs to.
         for (const int thickness : {s.resistanceThickness, s.supportThickness, s.anchorThickness})
             ExpectWithin(thickness, computed_dialog::kMinThickness, computed_dialog::kMaxThickness,
                          "thickness");
     }},
    {"supply and demand zone",
     [](CWnd* parent)
     {
         auto dialog = std::make_unique<CDlgOTALine>(parent);
         // Without the limit switched on, ExpectLimit would skip the bar count. Both targets are
         // on as well, so the zone starts with all its optional parts in use.
         dialog->m_settings.limit = 1;
         dialog->m_settings.target1Shown = 1;
         dialog->m_settings.target2Shown = 1;
         return dialog;
     },
     [](CDialog& d)
     {
         const ZoneSettings& s = As<CDlgOTALine>(d).m_settings;
         // The ATR period is a whole number and uses the int overload, while the height and the
         // targets are percentages and use the one that also rejects infinities.
         ExpectWithin(s.atrPeriod, computed_dialog::kMinAtrPeriod, computed_dialog::kMaxAtrPeriod, "ATR");
         ExpectWithin(s.heightPercent, 0.0, computed_dialog::kMaxPercent, "height");
         ExpectWithin(s.target1Percent, 0.0, computed_dialog::kMaxPercent, "target 1");
         ExpectWithin(s.target2Percent, 0.0, computed_dialog::kMaxPercent, "target 2");
         ExpectWithin(s.thickness, computed_dialog::kMinThickness, computed_dialog::kMaxThickness,
                      "thickness");
         // The flag is read back from the dialog, so the length is judged only if the limit is
         // still on afterwards.
         ExpectLimit(s.limit, s.limitLength, computed_dialog::kMinLimitBars, computed_dialog::kMaxLimitBars);
     }},
    {"curve",
     [](CWnd* parent)
     {
         auto dialog = std::make_unique<CDlgOTACurve>(parent);
         // As for the zone, the limit is on from the start so that its length gets checked.
         dialog->m_settings.limit = 1;
         return dialog;
     },
     [](CDialog& d)
     {
         const CurveSettings& s = As<CDlgOTACurve>(d).m_settings;
         ExpectWithin(s.thickness, computed_dialog::kMinThickness, computed_dialog::kMaxThickness,
                      "thickness");
         ExpectLimit(s.limit, s.limitLength, computed_dialog::kMinLimitBars, computed_dialog::kMaxLimitBars);
     }},
    {"rectangle", [](CWnd* parent) { return std::make_unique<CDlgRectangleEllipse>(parent, "Rectangle"); },
     [](CDialog& d)
     {
         // The least thickness is a literal 1 here, while the greatest comes from the dialog class
         // itself.
         ExpectWithin(As<CDlgRectangleEllipse>(d).m_settings.thickness, 1,
                      CDlgRectangleEllipse::kMaxThickness, "thickness");
     }},
    {"chart text",
     [](CWnd* parent)
     {
         auto dialog = std::make_unique<CDlgChartAddText>(parent);
         // The dialog starts with one line of text in place; the check looks at the size alone.
         dialog->m_settings.lines = {"note"};
         return dialog;
     },
     [](CDialog& d)
     {
         ExpectWithin(As<CDlgChartAddText>(d).m_settings.size, line_dialog::kMinTextSize,
                      line_dialog::kMaxTextSize, "size");
     }},
    {"fibonacci lines",
     [](CWnd* parent)
     {
         auto dialog = std::make_unique<CDlgFibLine>(parent, "");
         // Here the switch is called extent, and 1 is the value for which ExpectLimit looks at the
         // bar count. The count starts from a definite 100.
         dialog->m_settings.extent = 1;
         dialog->m_settings.limitBars = 100;
         return dialog;
     },
     [](CDialog& d)
     {
         const FibLineSettings& s = As<CDlgFibLine>(d).m_settings;
         ExpectWithin(s.anchorThickness, line_dialog::kMinThickness, line_dialog::kMaxThickness, "anchor");
         ExpectWithin(s.lineThickness, line_dialog::kMinThickness, line_dialog::kMaxThickness, "levels");
         // Level percentages may be negative, so the range is symmetric around zero, and each
         // level of the list is checked.
         for (const FibLevelSetting& level : s.levels)
             ExpectWithin(level.percent, -line_dialog::kMaxLevelPercent, line_dialog::kMaxLevelPercent,
                          "percent");
         ExpectLimit(s.extent, s.limitBars, line_dialog::kMinLimitBars, line_dialog::kMaxLimitBars);
     }},
    {"straight line", [](CWnd* parent) { return std::make_unique<CDlgLineStudyType>(true, parent); },
     [](CDialog& d)
     {
         // The upper bound for a typed thickness here is kMaxTypedLineThickness and not the
         // kMaxThickness of the other line dialogs, so the two must not be swapped.
         ExpectWithin(As<CDlgLineStudyType>(d).m_settings.thickness, line_dialog::kMinThickness,
                      line_dialog::kMaxTypedLineThickness, "thickness");
     }},
    {"profit line",
     [](CWnd* parent)
     {
         auto dialog = std::make_unique<CDlgProfitLine>(parent, "");
         // The same start as the fibonacci dialog: extent 1 brings the bar count under the check.
         dialog->m_settings.extent = 1;
         dialog->m_settings.limitBars = 100;
         return dialog;
     },
     [](CDialog& d)
     {
         const ProfitLineSettings& s = As<CDlgProfitLine>(d).m_settings;
         // A quantity starts at 1, so zero and negative numbers count as failures here.
         ExpectWithin(s.quantity, 1, line_dialog::kMaxQuantity, "quantity");
         ExpectWithin(s.lineThickness, line_dialog::kMinThickness, line_dialog::kMaxThickness, "line");
         ExpectWithin(s.anchorThickness, line_dialog::kMinThickness, line_dialog::kMaxThickness, "anchor");
         ExpectLimit(s.extent, s.limitBars, line_dialog::kMinLimitBars, line_dialog::kMaxLimitBars);
     }},
    {"target date",
     [](CWnd* parent) { return std::make_unique<CDlgCalcDate>(nullptr, nullptr, 100.0, parent); },
     [](CDialog& d) { EXPECT_TRUE(Finite({As<CDlgCalcDate>(d).m_targetPrice})); }},
};

// Adds nothing of its own: the typing and checking come from TypedNumberTest, and the class only
// gives the suite its name.
class ChartDialogNumberEdits : public typed_numbers::TypedNumberTest
{
};

TEST_F(ChartDialogNumberEdits, ExtremeTextsAreTakenWithinRangeOrRefused)
{
    // One test walks all the dialogs, and std::size passes the full number of texts, so a text
    // added to the shared table is tried on each dialog without a change here.
    for (const DialogCase& c : kDialogs)
        TypeExtremeTexts(c, std::size(typed_numbers::kTexts));
}
} // namespace chartdialognumberedits_test
