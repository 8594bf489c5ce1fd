// The parabolic stop and reverse: stops against a hand-checked table of its
// rules (first trend, acceleration, reversal to the ended trend's extreme),
// resumed and reset calculations, colours of legend, row and badge, and its
// record without an input.
#include "studies/classic/Parabolic.h"

#include "chart/ChartInfo.h"
#include "studies/classic/DlgPropParabolic.h"
#include "studies/framework/StudyFactory.h"
#include "tests/chart/ModalDialogTest.h"
#include "tests/studies/PriceFieldsRoot.h"
#include "tests/studies/StudyFakes.h"

#include <gtest/gtest.h>

using studytest::PriceFieldsRoot;

namespace
{
std::vector<studytest::PriceBar> TableBars()
{
    // high, low; opens and closes do not matter.
    const double hl[][2] = {{10, 8},   {11, 9},    {12, 10}, {11.5, 10.5}, {11, 10},
                            {10.5, 9}, {12.5, 10}, {13, 11}, {14, 12}};
    std::vector<studytest::PriceBar> bars;
    // The pairs hold high first, but PriceBar starts with open, high, low, close: the open takes
    // the low and the close takes the high.
    for (const auto& b : hl)
        bars.push_back({b[1], b[0], b[1], b[0]});
    return bars;
}
} // namespace

TEST(Parabolic, FollowsTheTrendRulesBarByBar)
{
    PriceFieldsRoot root(TableBars());
    CParabolic sar(&root, nullptr, 2);
    // The study is not calculated directly; the root's run has to reach it, so sar is built first.
    root.Calculate();
    // Highs rise to 12, bar 3 makes a lower high: a falling trend whose stop
    // is the highest high. Each new low raises the acceleration by 0.02; bar 6
    // reaches above the stop and reverses to the lowest low, 9.
    const double stop4 = 12 + 0.02 * (10.5 - 12);
    // stop4 is 11.97, drawn from bar 3's low of 10.5. Bar 4's low of 10 then raises the rate to
    // 0.04, giving stop5 = 11.8912. A stop thus rests on the bars before its own.
    const double stop5 = stop4 + 0.04 * (10 - stop4);
    // After the reversal the rate starts again at 0.02 and the extreme is bar 6's high: 9 + 0.07 =
    // 9.07. Bar 7's high of 13 lifts the rate to 0.04, so stop8 = 9.07 + 0.1572 = 9.2272.
    const double stop7 = 9 + 0.02 * (12.5 - 9);
    const double stop8 = stop7 + 0.04 * (13 - stop7);
    const std::vector<double> expected = {NO_VALUE, NO_VALUE, NO_VALUE, 12, stop4, stop5, 9, stop7, stop8};
    studytest::ExpectSeriesNear(*sar.outputs[0], expected, "PAR");
}

TEST(Parabolic, AResumedOrResetCalculationEqualsAFullOne)
{
    const auto bars = studytest::WavyBars(60);
    PriceFieldsRoot full(bars);
    CParabolic whole(&full, nullptr, 2);
    full.Calculate();
    const std::vector<double> expected = studytest::FieldValues(*whole.outputs[0]);
    // Without this, two series made up of NO_VALUE alone would also match.
    ASSERT_GT(std::count_if(expected.begin(), expected.end(), [](double v) { return v != NO_VALUE; }), 40);

    PriceFieldsRoot growing({});
    CParabolic resumed(&growing, nullptr, 3);
    // Starts at 1 because back() needs a bar. Each length is calculated twice, first with a
    // distorted last bar and then with the true one, so the second run must drop any trend,
    // extreme or reversal the first took from that bar.
    for (size_t n = 1; n <= bars.size(); ++n)
    {
        growing.bars.assign(bars.begin(), bars.begin() + static_cast<long>(n));
        growing.bars.back().high += 20; // a tick that would reverse a falling trend
        growing.bars.back().low -= 20;
        growing.Calculate();
        growing.bars.back() = bars[n - 1];
        growing.Calculate();
    }
    studytest::ExpectSeriesNear(*resumed.outputs[0], expected, "resumed");

    resumed.Reset();
    resumed.Calculate();
    studytest::ExpectSeriesNear(*resumed.outputs[0], expected, "after a reset");
}

TEST(Parabolic, ComputesNothingWithoutLowsOrBars)
{
    studytest::FakeRoot closesOnly(std::vector<double>(30, 5.0));
    CParabolic withoutLows(&closesOnly, nullptr, 2);
    withoutLows.input.outputIndex = 0;
    closesOnly.Calculate();
    EXPECT_FALSE(withoutLows.IsComputed());

    PriceFieldsRoot empty({});
    CParabolic none(&empty, nullptr, 3);
    // Called directly because a root without bars skips EndCalculate, so running the root would
    // not test how the study itself handles an empty source.
    none.Calculate();
    EXPECT_FALSE(none.IsComputed());
}

TEST(Parabolic, LegendAndRowAreBlackWhileTheBadgeTakesTheMarkerColour)
{
    PriceFieldsRoot root(TableBars());
    std::unique_ptr<CStudy> made = CreateStudy(study_ids::kParabolic, &root, nullptr, 4);
    auto* sar = dynamic_cast<CParabolic*>(made.get());
    ASSERT_NE(sar, nullptr);
    EXPECT_TRUE(sar->overlay);
    EXPECT_EQ(sar->GetDefaultFileName(), "ParabolicSAR");
    std::string title;
    sar->GetTitle(title);
    EXPECT_EQ(title, "Parabolic SAR(0.02,0.2,0.02)");
    EXPECT_EQ(sar->outputs[0]->Name(), "PAR(0.02,0.2,0.02)");
    EXPECT_EQ(sar->GetColor(), RGB(0, 0, 0));
    root.Calculate();

    // The range covers the stops only: bar highs reach 14 and lows 8, yet 12 and 9 are expected,
    // with no margin. Positions past bar 8 must not count.
    sar->GetValueRange(0, 20);
    EXPECT_DOUBLE_EQ(sar->rangeHigh, 12);
    EXPECT_DOUBLE_EQ(sar->rangeLow, 9);
    ASSERT_EQ(sar->valueScale.usedBadges, 2);
    EXPECT_DOUBLE_EQ(sar->valueScale.GetBadge(1)->value, sar->outputs[0]->value(8));
    EXPECT_EQ(sar->valueScale.GetBadge(1)->fillColor, RGB(153, 153, 38));

    DataWindowRows rows;
    // Bar 8 is the last; bar 9 lies one past it and must add no row, hence the count of 1.
    sar->FillDataWindow(8, rows);
    sar->FillDataWindow(9, rows);
    ASSERT_EQ(rows.GetCount(), 1);
    EXPECT_EQ(static_cast<COLORREF>(rows.GetRow(0).colour), RGB(0, 0, 0));
}

TEST(Parabolic, RecordKeepsNoInputAndRoundTrips)
{
    studytest::TempFolder folder;
    PriceFieldsRoot root(TableBars(), 7);
    CParabolic saved(&root, nullptr, 12);
    // These differ from the 0.02, 0.2 and 0.02 that a new study shows in its title, so a value
    // that Load misses is noticed.
    saved.start = 0.03;
    saved.maximum = 0.25;
    saved.increment = 0.01;
    saved.pen.markerSize = 9;
    studytest::SaveStudyFile(saved, folder.File("first.kvs"));

    // Loaded into a study made on the chart's bars: that source stays.
    PriceFieldsRoot other(TableBars(), 3);
    CParabolic loaded(&other, nullptr, -1);
    ASSERT_TRUE(studytest::LoadStudyFile(loaded, folder.File("first.kvs")));
    EXPECT_DOUBLE_EQ(loaded.start, 0.03);
    EXPECT_DOUBLE_EQ(loaded.maximum, 0.25);
    EXPECT_DOUBLE_EQ(loaded.increment, 0.01);
    EXPECT_EQ(loaded.pen.markerSize, 9);
    // The two roots carry ids 7 and 3, so a source taken from the record could not pass for the
    // one given at construction.
    EXPECT_EQ(loaded.input.source, &other);
    EXPECT_EQ(loaded.input.outputIndex, 1);
    EXPECT_EQ(loaded.outputs[0]->Name(), "PAR(0.03,0.25,0.01)");
    studytest::SaveStudyFile(loaded, folder.File("second.kvs"));
    EXPECT_EQ(studytest::ReadFileBytes(folder.File("first.kvs")),
              studytest::ReadFileBytes(folder.File("second.kvs")));
}

class DlgPropParabolicTest : public chart_test::ModalDialogTest
{
};

TEST_F(DlgPropParabolicTest, TakesTheThreeAccelerations)
{
    CDlgPropParabolic dialog(&parent);
    // The lambda acts while the dialog is open. The checks afterwards read members, not controls,
    // so OK must have copied the texts into them; three different numbers expose swapped controls.
    const int result = RunShown(dialog,
                                [&]
                                {
                                    dialog.SetDlgItemText(CDlgPropParabolic::kStartId, "0.01");
                                    dialog.SetDlgItemText(CDlgPropParabolic::kMaxId, "0.3");
                                    dialog.SetDlgItemText(CDlgPropParabolic::kIncrementId, "0.015");
                                    Click(dialog, IDOK);
                                });
    ASSERT_EQ(result, IDOK);
    EXPECT_DOUBLE_EQ(dialog.start, 0.01);
    EXPECT_DOUBLE_EQ(dialog.maximum, 0.3);
    EXPECT_DOUBLE_EQ(dialog.increment, 0.015);
}
