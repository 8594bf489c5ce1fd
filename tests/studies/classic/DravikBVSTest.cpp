// The Dravik bullish vertical spreads: the targets of a broken swing high
// and swing low, the early-break and breakout windows, setups that stop
// qualifying, the most recent setups, the lines in pixels, its record,
// factory entry and the dialog's count check.
#include "studies/classic/DravikBVS.h"

#include "chart/ChartInfo.h"
#include "studies/classic/DlgPropDravikBVS.h"
#include "studies/framework/StudyFactory.h"
#include "tests/chart/ModalDialogTest.h"
#include "tests/studies/BarDrawingTestSupport.h"
#include "tests/studies/OscillatorTestSupport.h"
#include "tests/studies/PriceFakes.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <string>
#include <vector>

using studytest::FakePrice;
using studytest::PriceBar;

namespace dravictest
{
// Open and close both sit halfway between high and low, so the fixtures differ only in their
// ranges. Bar(110, 105) opens and closes at 107.5.
PriceBar Bar(double high, double low)
{
    PriceBar b;
    b.open = b.close = (high + low) / 2;
    b.high = high;
    b.low = low;
    return b;
}

// A swing high of 110 at bar 10, the lowest low 100 at bar 11 and the
// breakout at bar 14; the bars rise on to bar 20.
std::vector<PriceBar> BrokenHigh()
{
    // The highs climb from 100 to 109, so bar 10 with 110 is the highest so far. Bars 11 to 13
    // stay below it and bar 14 with 111 is the first to exceed it, four bars after the swing.
    // There are 21 bars in all.
    std::vector<PriceBar> bars;
    for (int i = 0; i < 10; ++i)
        bars.push_back(Bar(100 + i, 98 + i));
    for (const auto& [h, l] :
         {std::pair{110.0, 105.0}, {106.0, 100.0}, {104.0, 101.0}, {108.0, 103.0}, {111.0, 106.0}})
        bars.push_back(Bar(h, l));
    for (int i = 15; i <= 20; ++i)
        bars.push_back(Bar(112 + i - 15, 108 + i - 15));
    return bars;
}

// The same mirrored: a swing low of 100 at bar 10, broken at bar 14 below
// the highest high 110.
std::vector<PriceBar> BrokenLow()
{
    // Each price is reflected about 105 as 210 - price, which swaps the roles of high and low. Bar
    // 10 goes from 110/105 to 105/100, and bar 14 from 111/106 to 104/99, the first low under 100.
    std::vector<PriceBar> bars = BrokenHigh();
    for (PriceBar& b : bars)
        b = Bar(210 - b.low, 210 - b.high);
    return bars;
}

// Small windows and the weak swings, so that short fixtures hold setups.
void UseShortWindows(CDravikBVS& study)
{
    // To be called before the source calculates, since these settings decide which swings count as
    // setups. The break four bars after the swing fits between the 3 and the 10.
    study.useAllPivots = 1;
    study.minBars = 3;
    study.maxBars = 10;
}

// Lists, in ascending order, the bars that carry a setup. A setup is stored at the bar of its
// swing, not at the breakout, and a bar without one holds NO_VALUE.
std::vector<int> SetupBars(const CDravikBVS& study)
{
    std::vector<int> bars;
    const CField& zone = *study.outputs[CDravikBVS::kTargetBar];
    for (int i = 0; i < zone.count(); ++i)
        if (zone.value(i) != NO_VALUE)
            bars.push_back(i);
    return bars;
}
} // namespace dravictest

using dravictest::SetupBars;

TEST(DravikBVS, TargetsExtendTheSwingRange)
{
    struct Case
    {
        const char* name;
        std::vector<PriceBar> bars;
        int strongTrend;
        double target1;
        double target2;
    };
    // The swing range is 10. Above the high of 110 the targets add 0.25 and 0.38 of it, giving
    // 112.5 and 113.8; with a strong trend they add 0.38 and 0.62, giving 113.8 and 116.2. For the
    // swing low the same parts are subtracted from 100, giving 97.5 and 96.2.
    const Case cases[] = {
        {"swing high", dravictest::BrokenHigh(), 0, 112.5, 113.8},
        {"swing high, strong trend", dravictest::BrokenHigh(), 1, 113.8, 116.2},
        {"swing low", dravictest::BrokenLow(), 0, 97.5, 96.2},
    };
    for (const Case& c : cases)
    {
        FakePrice price(c.bars);
        CDravikBVS study(&price, nullptr, 2);
        dravictest::UseShortWindows(study);
        study.strongTrend = c.strongTrend;
        price.Calculate();
        ASSERT_EQ(SetupBars(study), std::vector<int>{10}) << c.name;
        // The breakout at bar 14 gives 9, which is a bar index and lies before the swing's own bar
        // 10.
        EXPECT_EQ(study.outputs[CDravikBVS::kTargetBar]->value(10), 9) << c.name << ": the breakout bar - 5";
        EXPECT_NEAR(study.outputs[CDravikBVS::kTarget1]->value(10), c.target1, 1e-9) << c.name;
        EXPECT_NEAR(study.outputs[CDravikBVS::kTarget2]->value(10), c.target2, 1e-9) << c.name;
    }
}

TEST(DravikBVS, TheSwingMustHoldThenBreakWithinItsWindows)
{
    std::vector<PriceBar> lowWithoutNewest = dravictest::BrokenLow();
    // Bars 15 to 20 also have lows under 100 and would break the swing by themselves, so they are
    // cut off. Bar 14 is then the newest and the only candidate.
    lowWithoutNewest.resize(15);
    lowWithoutNewest[14].low = NO_VALUE; // the newest low is still missing
    struct Case
    {
        const char* name;
        std::vector<PriceBar> bars;
        int minBars;
        int maxBars;
        std::vector<int> setups;
    };
    // The break comes four bars after the swing: a minimum of 5 makes it too early and a maximum
    // of 3 ends the window before it. A maximum of 1000 reaches far beyond the 21 bars and has to
    // stop at the last one.
    const Case cases[] = {
        {"broken at bar 14", dravictest::BrokenHigh(), 3, 10, {10}},
        {"broken before min bars", dravictest::BrokenHigh(), 5, 10, {}},
        {"not broken within max bars", dravictest::BrokenHigh(), 3, 3, {}},
        {"the breakout window reaching past the data", dravictest::BrokenHigh(), 3, 1000, {10}},
        {"a missing newest low is no breakdown", lowWithoutNewest, 3, 10, {}},
    };
    for (const Case& c : cases)
    {
        FakePrice price(c.bars);
        CDravikBVS study(&price, nullptr, 2);
        dravictest::UseShortWindows(study);
        study.minBars = c.minBars;
        study.maxBars = c.maxBars;
        price.Calculate();
        EXPECT_EQ(SetupBars(study), c.setups) << c.name;
    }
}

TEST(DravikBVS, ASwingThatNoLongerQualifiesLosesItsSetup)
{
    FakePrice price(dravictest::BrokenHigh());
    CDravikBVS study(&price, nullptr, 2);
    dravictest::UseShortWindows(study);
    price.Calculate();
    // Confirms that there is a setup to lose before the data changes.
    ASSERT_EQ(SetupBars(study), std::vector<int>{10});
    // A higher high right after bar 10 takes its swing away.
    price.bars[11].high = 115;
    // The same study calculates again over its old outputs, so the values at bar 10 have to be
    // cleared actively; merely not writing them would leave the old targets standing. Only bar 10
    // is checked, as bar 11 may now be a swing itself.
    price.Calculate();
    EXPECT_EQ(study.outputs[CDravikBVS::kTargetBar]->value(10), NO_VALUE);
    EXPECT_EQ(study.outputs[CDravikBVS::kTarget1]->value(10), NO_VALUE);
}

TEST(DravikBVS, OnlyTheMostRecentSetupsRemain)
{
    // Four cycles, each with a swing high broken three bars after its dip.
    std::vector<PriceBar> bars;
    // In the first cycle the high of 111 at bar 4 is followed by a low of 100 at bar 6 and
    // exceeded by 113 at bar 8. Each cycle lies 20 higher, which puts the swings at bars 4, 14, 24
    // and 34, and no dip is undercut later, so no setups arise from swing lows.
    const double offsets[] = {0, 2, 4, 6, 10, 3, 1, 5, 12, 14};
    for (int cycle = 0; cycle < 4; ++cycle)
        for (double offset : offsets)
        {
            const double mid = 100 + 20 * cycle + offset;
            bars.push_back(dravictest::Bar(mid + 1, mid - 1));
        }
    struct Case
    {
        int onlyRecent;
        int recentCount;
        std::vector<int> setups;
    };
    // With onlyRecent off the count has no effect. With it on, the latest setups are kept and the
    // oldest dropped first; a count of 5 exceeds the four there are and keeps them all.
    const Case cases[] = {
        {0, 3, {4, 14, 24, 34}},
        {1, 3, {14, 24, 34}},
        {1, 5, {4, 14, 24, 34}},
        {1, 1, {34}},
    };
    for (const Case& c : cases)
    {
        FakePrice price(bars);
        CDravikBVS study(&price, nullptr, 2);
        dravictest::UseShortWindows(study);
        study.onlyRecent = c.onlyRecent;
        study.recentCount = c.recentCount;
        price.Calculate();
        EXPECT_EQ(SetupBars(study), c.setups) << c.onlyRecent << "/" << c.recentCount;
    }
}

TEST(DravikBVS, DrawsTheSwingLevelTheLegAndTheTargetsInItsPen)
{
    for (const bool bullish : {true, false})
    {
        FakePrice price(bullish ? dravictest::BrokenHigh() : dravictest::BrokenLow());
        CDravikBVS study(&price, nullptr, 2);
        dravictest::UseShortWindows(study);
        study.upPen.color = static_cast<std::int32_t>(RGB(0, 0, 200));
        study.downPen.color = static_cast<std::int32_t>(RGB(200, 0, 0));
        price.Calculate();
        bartest::BarImage image(220);
        // Both ranges hold the swing level and the two targets: 110, 112.5 and 113.8 for the swing
        // high, 100, 97.5 and 96.2 for the swing low.
        study.valueScale.SetRange(bullish ? 120 : 110, bullish ? 100 : 90); // 5 rows per unit
        image.valueAxis.AddScale(&study.valueScale);
        bartest::FixedTimeAxis axis;
        axis.originX = 5;
        axis.spacing = 10;
        axis.first = 0;
        axis.last = 20;
        // A broken swing high is drawn in the up pen and a broken swing low in the down pen. The
        // two colours differ so that a mix-up shows.
        const COLORREF pen = bullish ? RGB(0, 0, 200) : RGB(200, 0, 0);
        const COLORREF other = bullish ? RGB(200, 0, 0) : RGB(0, 0, 200);
        // Converts with the axis and scale that are handed to Draw, so the expected rows follow
        // the same rounding; the scale must have its range before this is used.
        const auto y = [&](double v) { return image.valueAxis.ValueToY(study.valueScale, v); };
        const double swing = bullish ? 110 : 100;
        const double t1 = study.outputs[CDravikBVS::kTarget1]->value(10);
        const double t2 = study.outputs[CDravikBVS::kTarget2]->value(10);
        // Bar 9 is the stored target bar, the breakout at 14 less 5.
        const int zoneX = axis.IndexToX(9);

        study.Draw(&image.dc, CRect(0, 0, 220, 100), image.valueAxis, &axis);
        EXPECT_EQ(image.At(axis.IndexToX(15), y(swing)), pen) << bullish << ": the swing level";
        EXPECT_EQ(image.At(axis.IndexToX(18), y(t1)), pen) << bullish << ": target 1 runs on past the data";
        EXPECT_EQ(image.At(axis.IndexToX(18), y(t2)), pen) << bullish << ": target 2";
        // Sampled halfway between the two target rows, where only the upright line joining them
        // can leave ink.
        EXPECT_EQ(image.At(zoneX, (y(t1) + y(t2)) / 2), pen) << bullish << ": the zone";
        // Scans the whole drawing area, since a stray line in the wrong pen could appear anywhere.
        int otherPixels = 0;
        for (int x = 0; x < 220; ++x)
            for (int row = 0; row < 100; ++row)
                otherPixels += image.At(x, row) == other ? 1 : 0;
        EXPECT_EQ(otherPixels, 0) << bullish;

        image.Clear();
        // Hiding the targets needs no new calculation, only another Draw. In the column of bar 15
        // the swing level must then be the single inked row and all other rows plain paper.
        study.showTarget1 = study.showTarget2 = 0;
        study.Draw(&image.dc, CRect(0, 0, 220, 100), image.valueAxis, &axis);
        EXPECT_EQ(image.At(axis.IndexToX(15), y(swing)), pen) << bullish;
        for (int row = 0; row < 100; ++row)
            EXPECT_EQ(image.At(axis.IndexToX(15), row), row == y(swing) ? pen : bartest::BarImage::kPaper)
                << bullish << " row " << row;

        // The image is wiped first, or the level drawn before would still be there and hide a
        // switch that has no effect. Turning off this direction must remove the swing level too.
        image.Clear();
        (bullish ? study.showUps : study.showDowns) = 0;
        study.Draw(&image.dc, CRect(0, 0, 220, 100), image.valueAxis, &axis);
        EXPECT_EQ(image.At(axis.IndexToX(15), y(swing)), bartest::BarImage::kPaper) << bullish;
    }
}

TEST(DravikBVS, RangeRecordAndFactory)
{
    FakePrice price(dravictest::BrokenHigh());
    std::unique_ptr<CStudy> made = CreateStudy(study_ids::kDravikBVS, &price, nullptr, 2);
    auto* study = dynamic_cast<CDravikBVS*>(made.get());
    ASSERT_NE(study, nullptr);
    EXPECT_TRUE(study->overlay);
    EXPECT_EQ(study->GetDefaultFileName(), "DravikBullishVerticalSpreads");
    dravictest::UseShortWindows(*study);
    price.Calculate();
    // The range spans just the targets, 112.5 to 113.8; the swing level of 110 isn't part of it.
    study->GetValueRange(0, 20);
    EXPECT_NEAR(study->rangeHigh, 113.8, 1e-9);
    EXPECT_NEAR(study->rangeLow, 112.5, 1e-9);

    // Neither study has a source: saving and loading deal with settings alone and need no
    // calculated data.
    CDravikBVS saved(nullptr, nullptr, 3);
    saved.minBars = 8;
    saved.maxBars = 40;
    saved.recentCount = 7;
    saved.onlyRecent = 1;
    saved.strongTrend = 1;
    saved.downPen.width = 3;
    saved.upPen.color = static_cast<std::int32_t>(RGB(1, 2, 3));
    CDravikBVS loaded(nullptr, nullptr, -1);
    osctest::ExpectRoundTrip(saved, loaded);
    EXPECT_EQ(loaded.minBars, 8);
    EXPECT_EQ(loaded.maxBars, 40);
    EXPECT_EQ(loaded.recentCount, 7);
    EXPECT_EQ(loaded.onlyRecent, 1);
    EXPECT_EQ(loaded.strongTrend, 1);
    EXPECT_EQ(loaded.downPen.width, 3);
    EXPECT_EQ(loaded.upPen.color, static_cast<std::int32_t>(RGB(1, 2, 3)));
}

// Gives the tests a parent window and the helpers for running a modal dialog.
class DlgPropDravikBVSTest : public chart_test::ModalDialogTest
{
};

TEST_F(DlgPropDravikBVSTest, CountsOutsideTheSpinsAreRefused)
{
    CDlgPropDravikBVS dialog(&parent);
    const int result = RunShown(dialog,
                                [&]
                                {
                                    // A count of 1 is accepted, so together with the refused 0
                                    // below it marks the lower bound.
                                    dialog.SetDlgItemText(CDlgPropDravikBVS::kMinBarsId, "1");
                                    dialog.CheckDlgButton(CDlgPropDravikBVS::kUseAllPivotsId, BST_CHECKED);
                                    Click(dialog, IDOK);
                                });
    ASSERT_EQ(result, IDOK);
    EXPECT_EQ(dialog.minBars, 1);
    EXPECT_EQ(dialog.useAllPivots, 1);
    EXPECT_EQ(dialog.GetDlgItem(IDC_STUDY_APPLY), nullptr) << "no Apply button";

    // Each of the three count fields is tried with both values, in a new dialog every time, so a
    // refusal can only come from the one field that was changed.
    for (const int id :
         {CDlgPropDravikBVS::kMinBarsId, CDlgPropDravikBVS::kMaxBarsId, CDlgPropDravikBVS::kRecentId})
        for (const char* count : {"0", "1001"})
        {
            CDlgPropDravikBVS refused(&parent);
            int ignored = 0;
            EXPECT_TRUE(OkStaysOpen(refused, {{id, count}}, ignored)) << id << " " << count;
        }
}
