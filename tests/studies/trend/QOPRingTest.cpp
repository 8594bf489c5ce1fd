// Zone Rings: a zone's levels from a small consolidation and breakout, its
// touches, shading and hiding as later bars test it, the outcome of touched
// zones, ticks on the last bar, the intraday forming bar before and after
// the session start, resumed equals full, the record, the dialog, and the
// rings painted after the chart's menu added the study.
#include "studies/trend/QOPRing.h"

#include "chart/TimeScalePane.h"
#include "core/data/DataSet.h"
#include "core/util/DateTime.h"
#include "studies/framework/StudyFactory.h"
#include "studies/trend/DlgPropQOPRing.h"
#include "tests/chart/ModalDialogTest.h"
#include "tests/studies/KernelTestSupport.h"
#include "tests/studies/PriceFakes.h"
#include "tests/studies/QOscTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace ringtest
{
using studytest::PriceBar;

PriceBar Bar(double open, double high, double low, double close)
{
    PriceBar b;
    b.open = open;
    b.high = high;
    b.low = low;
    b.close = close;
    return b;
}

// Two indecision bars after a seed bar, then a bullish breakout at bar 3;
// later bars reach its inner edge (5), near body (6), far body (7) and break
// it (8).
std::vector<PriceBar> BreakoutBars()
{
    return {Bar(10, 10.5, 9.5, 10.2),     Bar(10.2, 10.6, 9.8, 10.4),   Bar(10.4, 10.7, 10.1, 10.3),
            Bar(10.3, 12.0, 10.25, 11.9), Bar(11.9, 12.3, 11.6, 12.1),  Bar(12.1, 12.2, 10.65, 11.0),
            Bar(11.0, 11.3, 10.35, 10.8), Bar(10.8, 11.5, 10.15, 11.2), Bar(11.2, 11.4, 9.4, 9.6)};
}

// The study on a price fake without a chart, with a true-range period short
// enough for the small series.
std::unique_ptr<CQOPRing> MakeStudy(studytest::FakePrice& price)
{
    std::unique_ptr<CStudy> made = CreateStudy(study_ids::kZoneRings, &price, nullptr, 2);
    auto study = std::unique_ptr<CQOPRing>(dynamic_cast<CQOPRing*>(made.release()));
    study->atrPeriod = 2;
    return study;
}

double Cents(double x)
{
    return std::round(x * 100) / 100;
}

// Runs of small indecision bars, every fifth bar a wide one whose direction
// follows a slow wave: many zones, touched and broken as the wave turns.
std::vector<PriceBar> ZoneBars(int count)
{
    std::vector<PriceBar> bars;
    double close = 50;
    for (int i = 0; i < count; ++i)
    {
        PriceBar b;
        b.open = Cents(close + 0.02 * std::sin(i * 1.7));
        const double side = std::sin(i / 11.0) >= 0 ? 1.0 : -1.0;
        const double move =
            i % 5 == 4 ? side * (2.0 + std::fabs(std::sin(i * 0.9))) : 0.15 * std::sin(i * 2.3);
        b.close = Cents(b.open + move);
        b.high = Cents(std::max(b.open, b.close) + 0.3 + 0.1 * std::fabs(std::cos(i * 1.3)));
        b.low = Cents(std::min(b.open, b.close) - 0.3 - 0.1 * std::fabs(std::sin(i * 0.7)));
        close = b.close;
        bars.push_back(b);
    }
    return bars;
}

std::vector<CFakeFeed::Bar> FeedBars(const std::vector<PriceBar>& bars)
{
    std::vector<CFakeFeed::Bar> out = chart_test::DailyBars(static_cast<int>(bars.size()));
    for (size_t i = 0; i < bars.size(); ++i)
    {
        out[i].open = bars[i].open;
        out[i].high = bars[i].high;
        out[i].low = bars[i].low;
        out[i].close = bars[i].close;
    }
    return out;
}

void ExpectSameZone(const RingZone& a, const RingZone& b, size_t k)
{
    EXPECT_EQ(a.indecision, b.indecision) << k;
    EXPECT_EQ(a.continuation, b.continuation) << k;
    EXPECT_EQ(a.gap, b.gap) << k;
    EXPECT_EQ(a.direction, b.direction) << k;
    EXPECT_EQ(a.signal, b.signal) << k;
    EXPECT_EQ(a.start, b.start) << k;
    EXPECT_EQ(a.outer, b.outer) << k;
    EXPECT_EQ(a.inner, b.inner) << k;
    EXPECT_EQ(a.nearBody, b.nearBody) << k;
    EXPECT_EQ(a.farBody, b.farBody) << k;
    EXPECT_EQ(a.innerTouch, b.innerTouch) << k;
    EXPECT_EQ(a.nearTouch, b.nearTouch) << k;
    EXPECT_EQ(a.farTouch, b.farTouch) << k;
    EXPECT_EQ(a.breakBar, b.breakBar) << k;
    EXPECT_NEAR(a.target, b.target, 1e-9) << k;
    EXPECT_NEAR(a.excursion, b.excursion, 1e-9) << k;
}

std::int32_t g_now = 0;
std::int32_t TestClock()
{
    return g_now;
}
} // namespace ringtest

TEST(QOPRing, FindsTheZoneOfABreakoutAfterIndecisionBars)
{
    const std::vector<studytest::PriceBar> all = ringtest::BreakoutBars();
    studytest::FakePrice price({all.begin(), all.begin() + 4});
    auto study = ringtest::MakeStudy(price);
    price.Calculate();
    const std::vector<RingZone>& zones = study->GetZones();
    ASSERT_EQ(zones.size(), 4u);
    EXPECT_TRUE(zones[1].indecision);
    EXPECT_TRUE(zones[2].indecision);
    EXPECT_EQ(zones[2].signal, 0) << "indecision without a wide range gives no direction";
    const RingZone& zone = zones[3];
    EXPECT_FALSE(zone.indecision);
    EXPECT_EQ(zone.signal, 1);
    EXPECT_EQ(zone.start, 1);
    EXPECT_FALSE(zone.continuation);
    EXPECT_EQ(zone.outer, 9.5) << "the lowest low from the bar before the consolidation";
    EXPECT_EQ(zone.inner, 10.7);
    EXPECT_EQ(zone.nearBody, 10.4);
    EXPECT_EQ(zone.farBody, 10.2);
    EXPECT_EQ(zone.close, 11.9);
    EXPECT_TRUE(IsRingZoneShown(zone, true));
    EXPECT_EQ(study->GetSuccessPercent(), NO_VALUE) << "no zone decided";
}

TEST(QOPRing, LaterBarsTestTheZoneUntilItBreaks)
{
    struct Row
    {
        size_t bars;
        int inner, nearTouch, farTouch, breakBar;
        int alpha;
        bool shownHidingHit, shownKeepingHit;
    };
    const Row rows[] = {
        {5, 0, 0, 0, 0, 127, true, true}, {6, 5, 0, 0, 0, 63, true, true},   {7, 5, 6, 0, 0, 31, false, true},
        {8, 5, 6, 7, 0, 15, false, true}, {9, 5, 6, 7, 8, 15, false, false},
    };
    const std::vector<studytest::PriceBar> all = ringtest::BreakoutBars();
    studytest::FakePrice price({all.begin(), all.begin() + 4});
    auto study = ringtest::MakeStudy(price);
    price.Calculate();
    for (const Row& row : rows)
    {
        price.bars.assign(all.begin(), all.begin() + static_cast<long>(row.bars));
        price.Calculate();
        const RingZone& zone = study->GetZones()[3];
        EXPECT_EQ(zone.innerTouch, row.inner) << row.bars;
        EXPECT_EQ(zone.nearTouch, row.nearTouch) << row.bars;
        EXPECT_EQ(zone.farTouch, row.farTouch) << row.bars;
        EXPECT_EQ(zone.breakBar, row.breakBar) << row.bars;
        EXPECT_EQ(RingZoneAlpha(zone), row.alpha) << row.bars;
        EXPECT_EQ(IsRingZoneShown(zone, true), row.shownHidingHit) << row.bars;
        EXPECT_EQ(IsRingZoneShown(zone, false), row.shownKeepingHit) << row.bars;
    }
    // Broken after rising 0.8 above the inner edge: short of the bearish
    // zone of bar 5, whose inner edge lies 0.9 above.
    const RingZone& zone = study->GetZones()[3];
    EXPECT_NEAR(zone.excursion, 0.8 / 1.2, 1e-9);
    EXPECT_NEAR(zone.target, 0.9 / 1.2, 1e-9);
    EXPECT_EQ(study->GetSuccessPercent(), 0.0);
}

TEST(QOPRing, ScoresTouchedZonesByTheirTargets)
{
    constexpr double U = RingZone::kUndecided;
    struct Case
    {
        const char* what;
        int signal;
        double inner, outer;
        int breakBar;
        // The opposing zone at bar 2 (signal 0: none) and its break.
        int otherSignal;
        double otherInner;
        int otherBreak;
        std::vector<double> prices; // highs of a bullish zone, lows of a bearish one, bars 0..6
        double excursion, target, percent;
    };
    const Case cases[] = {
        {"broken on the touching bar", 1, 10, 9, 3, 0, 0, 0, {10, 10, 10, 10, 12, 12, 12}, -1, U, 0},
        {"reaches the opposing zone",
         1,
         10,
         9,
         6,
         -1,
         11,
         0,
         {10, 10, 10, 10, 10.5, 11.5, 10.2},
         1.5,
         1,
         100},
        {"falls short of it", 1, 10, 9, 6, -1, 11, 0, {10, 10, 10, 10, 10.5, 10.8, 10.2}, 0.8, 1, 0},
        {"an opposing zone broken earlier is passed over",
         1,
         10,
         9,
         6,
         -1,
         11,
         2,
         {10, 10, 10, 10, 10.5, 10.8, 10.2},
         0.8,
         U,
         100},
        {"never back above the inner edge", 1, 10, 9, 6, 0, 0, 0, {10, 10, 10, 10, 9.8, 9.9, 9.7}, -1, U, 0},
        {"inner equals outer", 1, 10, 10, 6, -1, 11, 0, {10, 10, 10, 10, 10.5, 11.5, 10.2}, U, U, NO_VALUE},
        {"not broken yet", 1, 10, 9, 0, 0, 0, 0, {10, 10, 10, 10, 10.5, 11.5, 10.2}, U, U, NO_VALUE},
        {"bearish reaches the opposing zone",
         -1,
         10,
         11,
         6,
         1,
         9,
         0,
         {10, 10, 10, 10, 9.5, 8.6, 9.8},
         1.4,
         1,
         100},
    };
    for (const Case& c : cases)
    {
        std::vector<RingZone> zones(7);
        RingZone& zone = zones[1];
        zone.signal = c.signal;
        zone.inner = c.inner;
        zone.outer = c.outer;
        zone.innerTouch = 3;
        zone.breakBar = c.breakBar;
        zones[2].signal = c.otherSignal;
        zones[2].inner = c.otherInner;
        zones[2].breakBar = c.otherBreak;
        const auto prices = kerneltest::MakeSeries(c.prices);
        const double percent = ScoreRingOutcomes(*prices, *prices, zones);
        EXPECT_NEAR(zone.excursion, c.excursion, 1e-9) << c.what;
        EXPECT_NEAR(zone.target, c.target, 1e-9) << c.what;
        if (c.percent == NO_VALUE)
            EXPECT_EQ(percent, NO_VALUE) << c.what;
        else
            EXPECT_NEAR(percent, c.percent, 1e-9) << c.what;
    }
}

TEST(QOPRing, SearchesOnlyWhenABarIsAppended)
{
    std::vector<studytest::PriceBar> bars = ringtest::BreakoutBars();
    studytest::FakePrice price({bars.begin(), bars.begin() + 4});
    auto study = ringtest::MakeStudy(price);
    study->atrPeriod = 5;
    price.Calculate();
    EXPECT_FALSE(study->IsComputed()) << "fewer bars than the true-range period";
    EXPECT_TRUE(study->GetZones().empty());
    study->atrPeriod = 2;
    price.Calculate();
    ASSERT_EQ(study->GetZones()[3].signal, 1);

    // A tick turns the last bar into an indecision bar: no new search.
    price.bars[3].open = 11.8;
    price.Calculate();
    EXPECT_EQ(study->GetZones()[3].signal, 1);
    // The next bar brings the search of the changed bar again.
    price.bars.push_back(bars[4]);
    price.Calculate();
    EXPECT_EQ(study->GetZones()[3].signal, 0);
}

TEST(QOPRing, IntradayLeavesTheFormingBarOutOnceTheSessionRuns)
{
    const std::int32_t early = MakeLocalTime(2024, 3, 4, 8, 0, 0);
    const std::int32_t running = MakeLocalTime(2024, 3, 4, 10, 0, 0);
    struct Case
    {
        const char* what;
        int interval;
        std::int32_t bound, calculated;
        int signalOnLastBar;
        bool beforeSession;
    };
    const Case cases[] = {
        {"opened before the session: the last bar is searched", 5, early, early, 1, true},
        {"the session began since", 5, early, running, 0, false},
        {"opened during the session", 5, running, running, 0, false},
        {"a daily chart searches its last bar", 0, running, running, 1, false},
    };
    const std::vector<studytest::PriceBar> all = ringtest::BreakoutBars();
    for (const Case& c : cases)
    {
        CDataSet set("ZR", c.interval, false, 0, 0);
        set.SetSession(HmsToSeconds(9, 30, 0), HmsToSeconds(16, 0, 0));
        studytest::FakePrice price({all.begin(), all.begin() + 4});
        auto study = ringtest::MakeStudy(price);
        study->clock = &ringtest::TestClock;
        ringtest::g_now = c.bound;
        study->OnDataSetBound(&set);
        ringtest::g_now = c.calculated;
        price.Calculate();
        EXPECT_EQ(study->GetZones()[3].signal, c.signalOnLastBar) << c.what;
        EXPECT_EQ(study->IsBeforeSession(), c.beforeSession) << c.what;
        // Once the next bar forms, the breakout bar is complete and searched.
        price.bars.push_back(all[4]);
        price.Calculate();
        EXPECT_EQ(study->GetZones()[3].signal, 1) << c.what;
    }
}

TEST(QOPRing, ResumedBarByBarEqualsOneFullCalculation)
{
    const std::vector<studytest::PriceBar> bars = ringtest::ZoneBars(301);
    studytest::FakePrice whole(bars);
    auto full = ringtest::MakeStudy(whole);
    full->atrPeriod = 13;
    whole.Calculate();
    int zones = 0;
    int broken = 0;
    for (const RingZone& zone : full->GetZones())
    {
        zones += zone.signal != 0;
        broken += zone.breakBar != 0;
    }
    EXPECT_GT(zones, 20);
    EXPECT_GT(broken, 5);
    EXPECT_NE(full->GetSuccessPercent(), NO_VALUE);

    // Each new bar first opens elsewhere; it settles after its first search,
    // and the next bar's search takes it again.
    studytest::FakePrice growing;
    auto resumed = ringtest::MakeStudy(growing);
    resumed->atrPeriod = 13;
    for (size_t n = 1; n < bars.size(); ++n)
    {
        growing.bars.assign(bars.begin(), bars.begin() + static_cast<long>(n));
        studytest::PriceBar& forming = growing.bars.back();
        forming.open = forming.close;
        growing.Calculate();
        forming = bars[n - 1];
        growing.Calculate();
    }
    growing.bars = bars;
    growing.Calculate();
    ASSERT_EQ(resumed->GetZones().size(), full->GetZones().size());
    for (size_t k = 0; k < bars.size(); ++k)
        ringtest::ExpectSameZone(resumed->GetZones()[k], full->GetZones()[k], k);
    EXPECT_EQ(resumed->GetSuccessPercent(), full->GetSuccessPercent());
    osctest::ExpectSeries(*resumed->outputs[0], qosctest::Values(*full->outputs[0]), 1e-9);
}

TEST(QOPRing, RecordRoundTrip)
{
    studytest::FakePrice price;
    auto saved = ringtest::MakeStudy(price);
    saved->calibration = 0.25;
    saved->atrPeriod = 20;
    saved->showStats = 1;
    saved->hideHit = 0;
    saved->offset = 40;
    CQOPRing loaded(nullptr, nullptr, -1);
    osctest::ExpectRoundTrip(*saved, loaded);
    EXPECT_EQ(loaded.calibration, 0.25);
    EXPECT_EQ(loaded.atrPeriod, 20);
    EXPECT_EQ(loaded.showStats, 1);
    EXPECT_EQ(loaded.hideHit, 0);
    EXPECT_EQ(loaded.GetFutureBarsNeeded(), 40);
    EXPECT_EQ(loaded.input.outputIndex, 3) << "the bar study's close";
    EXPECT_EQ(loaded.GetDefaultFileName(), "ZoneRings");

    // Outside bytes cannot ask for more empty slots than the dialog allows.
    saved->offset = 5000;
    CQOPRing clamped(nullptr, nullptr, -1);
    osctest::LoadOldRecord(*saved, *saved, clamped);
    EXPECT_EQ(clamped.offset, CQOPRingProperties::kMaxOffset);
}

class DlgPropQOPRingTest : public chart_test::ModalDialogTest
{
};

TEST_F(DlgPropQOPRingTest, TakesTheSettingsAndPaintsRingsAfterTheMenu)
{
    {
        CDlgPropQOPRing dialog(&parent);
        int result = 0;
        EXPECT_TRUE(OkStaysOpen(dialog, {{CDlgPropQOPRing::kOffsetId, "150"}}, result));
    }
    CDlgPropQOPRing dialog(&parent);
    const int result = RunShown(dialog,
                                [&]
                                {
                                    dialog.SetDlgItemText(CDlgPropQOPRing::kCalibrationId, "0.25");
                                    dialog.CheckDlgButton(CDlgPropQOPRing::kHideHitId, BST_UNCHECKED);
                                    dialog.CheckDlgButton(CDlgPropQOPRing::kShowStatsId, BST_CHECKED);
                                    Click(dialog, IDOK);
                                });
    ASSERT_EQ(result, IDOK);
    EXPECT_EQ(dialog.calibration, 0.25);
    EXPECT_EQ(dialog.hideHit, 0);
    EXPECT_EQ(dialog.showStats, 1);

    const std::vector<CFakeFeed::Bar> bars = ringtest::FeedBars(ringtest::ZoneBars(260));
    chart_test::InstalledFeed feed;
    qosctest::RoadChart chart;
    ASSERT_TRUE(qosctest::OpenAndAddFromMenu<CDlgPropQOPRing>(chart, feed, bars, study_ids::kZoneRings));
    const auto ringPixels = [](qosctest::RoadChart& shown)
    {
        return qosctest::CountPixels(shown.GetPane(0), kRingBullColor) +
               qosctest::CountPixels(shown.GetPane(0), kRingBearColor);
    };
    // The same bars without the study: candles in the zone colours.
    qosctest::RoadChart plain;
    ASSERT_TRUE(plain.Open(feed, bars));
    const long candles = ringPixels(plain);
    ASSERT_EQ(chart.GetPaneCount(), 1) << "an overlay on the price pane";
    CQOPRing* rings = qosctest::FindPaneStudy<CQOPRing>(chart, 0);
    ASSERT_NE(rings, nullptr);
    EXPECT_EQ(rings->GetLastComputed(), 259);
    EXPECT_GT(ringPixels(chart), candles + 100) << "rings and outlines in the zone colours";
    EXPECT_EQ(qosctest::CountPixels(chart.GetPane(0), kRingStatsColor), 0) << "statistic off by default";
    // A new offset makes room right of the last bar for the labels and the statistic.
    CQOPRingProperties edited = *rings;
    edited.offset = 30;
    edited.showStats = 1;
    rings->ApplyProperties(edited);
    EXPECT_EQ(rings->chart->timeScalePane->GetLastVisibleIndex(), 259 + 30);
    EXPECT_GT(qosctest::CountPixels(chart.GetPane(0), kRingStatsColor), 5);
}
