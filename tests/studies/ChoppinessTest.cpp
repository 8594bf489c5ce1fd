// The choppiness study: its values against a plain calculation at once and
// bar by bar, too few bars, the title that names the output, the bands in the
// range by display type, its record with double bands and its dialog.
#include "studies/classic/Choppiness.h"

#include "chart/ChartInfo.h"
#include "studies/classic/DlgPropChop.h"
#include "studies/framework/StudyDefaults.h"
#include "studies/framework/StudyFactory.h"
#include "tests/chart/ModalDialogTest.h"
#include "tests/studies/OscillatorTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

using osctest::PriceRoot;

namespace choptest
{
// Over the last n bars, each bar's range widened to the previous close:
// log(sum of those ranges / (highest - lowest)) in base n, x 100. Bar 0 has
// no previous close, so the first value stands at bar n.
std::vector<double> PlainChoppiness(const std::vector<double>& h, const std::vector<double>& l,
                                    const std::vector<double>& c, int n)
{
    // Bars before index n keep NO_VALUE, and with n bars or fewer the loop does not run, so the
    // whole series stays empty.
    std::vector<double> out(c.size(), NO_VALUE);
    for (size_t i = static_cast<size_t>(n); i < c.size(); ++i)
    {
        double sum = 0;
        double highest = -DBL_MAX;
        double lowest = DBL_MAX;
        // The window holds exactly n bars. For n = 6 and i = 6 it runs from 1 to 6, so c[k - 1]
        // starts at bar 0 and the unsigned index never goes below zero.
        for (size_t k = i + 1 - static_cast<size_t>(n); k <= i; ++k)
        {
            const double trueHigh = std::max(h[k], c[k - 1]);
            const double trueLow = std::min(l[k], c[k - 1]);
            sum += trueHigh - trueLow;
            highest = std::max(highest, trueHigh);
            lowest = std::min(lowest, trueLow);
        }
        // With n = 6, ranges that add up to 6 times the spread give log 6 / log 6 x 100 = 100, and
        // a sum equal to the spread gives 0. The spread must not be zero and n must be above 1.
        out[i] = std::log(sum / (highest - lowest)) / std::log(static_cast<double>(n)) * 100;
    }
    return out;
}
} // namespace choptest

// One study calculates all bars in one go, the other is recalculated as each bar arrives, and both
// must match the plain result.
TEST(Choppiness, MatchesThePlainCalculationAtOnceAndBarByBar)
{
    const std::vector<double> h = osctest::Highs();
    const std::vector<double> l = osctest::Lows();
    const std::vector<double> c = osctest::Closes();
    const std::vector<double> expected = choptest::PlainChoppiness(h, l, c, 6);

    PriceRoot root;
    CChoppiness whole(&root, nullptr, 2);
    whole.length = 6;
    root.Calculate();
    osctest::ExpectSeries(*whole.outputs[CChoppiness::kChoppiness], expected);

    PriceRoot growing;
    CChoppiness resumed(&growing, nullptr, 3);
    resumed.length = 6;
    for (size_t n = 1; n <= c.size(); ++n)
    {
        growing.Keep(n);
        growing.lows.back() -= 30; // a tick far off, then the bar's final low
        // This pass works with a low that is 30 too deep. The next one, for the same bar, must
        // replace its result entirely; anything carried over from the false low would show up in
        // the later values.
        growing.Calculate();
        growing.lows.back() = l[n - 1];
        growing.Calculate();
    }
    osctest::ExpectSeries(*resumed.outputs[CChoppiness::kChoppiness], expected);
}

// The default length is 14, so 13 bars compute nothing and 14 are just enough.
TEST(Choppiness, ShowsNothingWithFewerBarsThanItsLengthAndNamesItsOutputByTheTitle)
{
    PriceRoot root;
    root.Keep(13);
    // Made by command id, which also checks that the factory knows the study. The smart pointer
    // keeps ownership, and the cast pointer is only a view of it.
    std::unique_ptr<CStudy> made = CreateStudy(study_ids::kChoppiness, &root, nullptr, 3);
    auto* study = dynamic_cast<CChoppiness*>(made.get());
    ASSERT_NE(study, nullptr);
    EXPECT_EQ(study->numberFormat, 0);
    EXPECT_EQ(study->inheritsFormat, 0);
    EXPECT_FALSE(study->overlay);
    root.Calculate();
    EXPECT_FALSE(study->IsComputed());
    EXPECT_EQ(study->outputs[0]->count(), 0);

    root.Keep(14);
    root.Calculate();
    // Index 13 is the last of 14 bars. The study counts as computed that far, although in the
    // plain calculation a length of 14 gives its first value at index 14.
    EXPECT_EQ(study->GetLastComputed(), 13);
    std::string title;
    study->GetTitle(title);
    EXPECT_EQ(title, "Choppiness(14)");
    // The output's name carries the length just as the title does, while the default file name
    // leaves it out, so one name serves every length.
    EXPECT_EQ(study->outputs[0]->Name(), "Choppiness(14)");
    EXPECT_EQ(study->GetDefaultFileName(), "Choppiness");
    const std::vector<StudyDefaultsEntry>& shipped = GetShippedStudyDefaults();
    EXPECT_TRUE(
        std::any_of(shipped.begin(), shipped.end(), [](const auto& e) { return e.name == "Choppiness"; }));
    // Only the index is offered as an input.
    StudyInputChoices choices;
    study->ListOutputs(choices);
    EXPECT_EQ(choices.size(), 1u);
}

TEST(Choppiness, TheBandsWidenTheRangeOnlyWhereTheyAreDrawn)
{
    PriceRoot root;
    CChoppiness study(&root, nullptr, 2);
    study.length = 6;
    study.upperBand = 99.0;
    study.lowerBand = 1.0;
    root.Calculate();
    double high = -DBL_MAX;
    double low = DBL_MAX;
    // The limits start inverted, at -DBL_MAX and DBL_MAX, so the first value replaces both.
    SeriesExtendMinMax(*study.outputs[0], 0, 39, low, high);
    // The cases below can only tell the display types apart if both bands lie outside the values,
    // so this is made certain first.
    ASSERT_LT(high, 99.0);
    ASSERT_GT(low, 1.0);
    struct Case
    {
        int displayType;
        double high;
        double low;
    };
    // Shading alone does not widen the range. Only the two types that draw the bands reach 99 and
    // 1.
    const Case cases[] = {
        {oscillator_display::kLine, high, low},
        {oscillator_display::kLineWithBands, 99.0, 1.0},
        {oscillator_display::kLineWithBandsAndShading, 99.0, 1.0},
        {oscillator_display::kLineWithShading, high, low},
    };
    for (const Case& c : cases)
    {
        study.displayType = c.displayType;
        // The requested range runs to 60, past the last bar at 39, and must give the same limits
        // as the bars that exist.
        study.GetValueRange(0, 60);
        EXPECT_EQ(study.rangeHigh, c.high) << c.displayType;
        EXPECT_EQ(study.rangeLow, c.low) << c.displayType;
    }
    // Still two badges after four range calls, so they are set anew each time and do not pile up.
    // The second one shows the last bar's value.
    ASSERT_EQ(study.valueScale.usedBadges, 2);
    EXPECT_EQ(study.valueScale.GetBadge(1)->value, study.outputs[0]->value(39));

    DataWindowRows rows;
    // Bar 39 is the last one and bar 40 lies past it, so the two calls together give a single row.
    study.FillDataWindow(39, rows);
    study.FillDataWindow(40, rows);
    ASSERT_EQ(rows.GetCount(), 1);
    EXPECT_STREQ(rows.GetRow(0).name, "Choppiness(6)");
}

TEST(Choppiness, RecordRoundTripsByteForByteWithItsBandsAsDoubles)
{
    // Neither study has a source or a chart, since the record depends only on the study's own
    // settings. Those are changed from their defaults so that a lost one is noticed.
    CChoppiness saved(nullptr, nullptr, 4);
    saved.length = 21;
    saved.displayType = oscillator_display::kLineWithShading;
    saved.upperBand = 70.25;
    // 70.25 and 30.5 are exact in binary, so they can be compared without a tolerance.
    saved.lowerBand = 30.5;
    saved.upperColor = RGB(1, 2, 3);
    saved.lowerColor = RGB(4, 5, 6);
    saved.pen.width = 5;
    CChoppiness loaded(nullptr, nullptr, -1);
    osctest::ExpectRoundTrip(saved, loaded);
    EXPECT_EQ(loaded.length, 21);
    EXPECT_EQ(loaded.displayType, oscillator_display::kLineWithShading);
    EXPECT_EQ(loaded.upperBand, 70.25);
    EXPECT_EQ(loaded.lowerBand, 30.5);
    EXPECT_EQ(loaded.upperColor, RGB(1, 2, 3));
    EXPECT_EQ(loaded.lowerColor, RGB(4, 5, 6));
    EXPECT_EQ(loaded.pen.width, 5);
}

class DlgPropChopTest : public chart_test::ModalDialogTest
{
};

TEST_F(DlgPropChopTest, TakesTheBandsAsTypedAndRefusesLengthsOutOfRange)
{
    CDlgPropChop dialog(&parent);
    std::string shownUpper;
    const int result = RunShown(dialog,
                                [&]
                                {
                                    // Read before anything is typed, so this is the upper band
                                    // that the dialog shows by default.
                                    dialog.GetDlgItemText(CDlgPropChop::kUpperId, shownUpper);
                                    dialog.SetDlgItemText(CDlgPropChop::kLowerId, "12.5");
                                    dialog.SetDlgItemText(CDlgPropChop::kLengthId, "1000");
                                    // The list index is the display type's own value, so the list
                                    // must keep the order of the constants. CB_SETCURSEL sends no
                                    // change notification, so the choice has to be read from the
                                    // control itself.
                                    dialog.GetDlgItem(CDlgPropChop::kDisplayTypeId)
                                        ->SendMessage(CB_SETCURSEL, oscillator_display::kLineWithShading, 0);
                                    Click(dialog, IDOK);
                                });
    ASSERT_EQ(result, IDOK);
    EXPECT_EQ(shownUpper, "61.8");
    EXPECT_EQ(dialog.lowerBand, 12.5);
    EXPECT_EQ(dialog.length, 1000);
    EXPECT_EQ(dialog.displayType, oscillator_display::kLineWithShading);

    // Both values lie just outside the range. As 1000 was accepted above, 1001 fixes the upper
    // limit exactly.
    for (const char* length : {"0", "1001"})
    {
        CDlgPropChop refused(&parent);
        int ignored = 0;
        EXPECT_TRUE(OkStaysOpen(refused, {{CDlgPropChop::kLengthId, length}}, ignored)) << length;
    }
}
