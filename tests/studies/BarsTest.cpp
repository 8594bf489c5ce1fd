// The chart's price study: its outputs from a data set, incremental and full
// calculation, bar replay, scaling, the Data Window, export columns, the
// inputs it offers and what it draws for each chart type.
#include "studies/framework/Bars.h"

#include "chart/ChartInfo.h"
#include "core/data/DataSet.h"
#include "core/util/DateTime.h"
#include "platform/system/Event.h"
#include "tests/fakes/FakeFeed.h"
#include "tests/studies/BarDrawingTestSupport.h"
#include "tests/studies/StudyFakes.h"
#include "ui/theme/DrawUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <thread>
#include <vector>

namespace
{
using bartest::BarImage;
using bartest::FixedTimeAxis;
using studytest::FakeStudy;
using Bar = CFakeFeed::Bar;

// Midnight of 2 January 2024 in local time, moved on by whole days of fixed length. The tests use
// i as the bar's index, so Day(39) is the time of bar 39 in a history that starts at Day(0).
std::int32_t Day(int i)
{
    return MakeLocalTime(2024, 1, 2, 0, 0, 0) + i * SECONDS_PER_DAY;
}

// n bars of an uneven walk between about 30 and 70.
std::vector<Bar> Walk(int n)
{
    // Each bar opens at the close of the one before. Bar 0 has sin(0) = 0, so it opens and closes
    // at 50, with a high of 52 and a low of 48.5. Volume and open interest rise by one a bar, so a
    // value taken from the wrong bar shows up in a comparison.
    std::vector<Bar> bars;
    double price = 50;
    for (int i = 0; i < n; ++i)
    {
        const double open = price;
        price += std::sin(i * 1.7) * 4;
        bars.push_back({Day(i), open, std::max(open, price) + 2, std::min(open, price) - 1.5, price,
                        1000.0 + i, 50.0 + i});
    }
    return bars;
}

// Installs itself as the data feed for as long as it lives, so the chart's symbol load reaches the
// fake history. The destructor takes the pointer out again, so that no later test finds a dead
// feed.
class FeedHolder : public CFakeFeed
{
public:
    FeedHolder() { SetDataFeed(this); }
    ~FeedHolder() override { SetDataFeed(nullptr); }
};

class BarsTest : public testing::Test
{
protected:
    // The history must be in the feed before the symbol is loaded, and the feed must be idle
    // before the data set is read, because the feed delivers on worker threads. The study is bound
    // by hand, and binding already calculates it: tests read its outputs straight after Load.
    void Load(std::vector<Bar> history)
    {
        feed.SetHistory("IBM", std::move(history));
        ASSERT_TRUE(chart.LoadSymbol("IBM", 0, 0, 0));
        ASSERT_TRUE(feed.WaitIdle());
        ASSERT_NE(chart.GetDataSet(), nullptr);
        bars.OnDataSetBound(chart.GetDataSet());
    }
    // Every output of `other` equals the same output of `bars`, count included.
    void ExpectSameOutputs(const CBars& other) const
    {
        // Compared first, so that a study which stopped at another bar fails here with one clear
        // message. The values below are compared exactly, without a tolerance: resuming must give
        // the very same doubles as a calculation from bar 0.
        ASSERT_EQ(other.GetLastComputed(), bars.GetLastComputed());
        for (size_t k = 0; k < bars.outputs.size(); ++k)
        {
            const CField& a = *bars.outputs[k];
            const CField& b = *other.outputs[k];
            ASSERT_EQ(a.count(), b.count()) << a.Name();
            for (int i = 0; i < a.count(); ++i)
                ASSERT_EQ(a.value(i), b.value(i)) << a.Name() << " bar " << i;
        }
    }

    // The order of these three matters. The feed is built first and destroyed last, so it is
    // installed during the whole life of the chart and of the study that points to the chart.
    FeedHolder feed;
    CChartInfo chart{kLinkChannelAll, 1, {}, 1};
    CBars bars{&chart, 0};
};

TEST_F(BarsTest, OutputsFromTheDataSet)
{
    // The DBL_MIN open interest of the last bar marks a missing value; the output is expected to
    // hold NO_VALUE there.
    Load({{Day(0), 10, 12, 8, 10, 100, 5},
          {Day(1), 11, 15, 10, 14, 200, 6},
          {Day(2), 14, 14, 9, 9, 300, DBL_MIN}});
    const std::vector<std::string> names = {
        "Open",   "High",    "Low",    "Close",  "(H + L) / 2", "(H + L + C) / 3",
        "Volume", "OpenInt", "HAOpen", "HAHigh", "HALow",       "HAClose"};
    ASSERT_EQ(bars.outputs.size(), names.size());
    for (size_t k = 0; k < names.size(); ++k)
        EXPECT_EQ(bars.outputs[k]->Name(), names[k]);
    EXPECT_EQ(bars.GetPrimaryOutputIndex(), CBars::kClose);
    EXPECT_EQ(bars.GetLastComputed(), 2);

    struct Row
    {
        int output;
        double bar0, bar1, bar2;
    };
    // The Heikin-Ashi rows are the ones that carry over from bar to bar. Bar 0 opens at its own
    // open, 10. Bar 1 closes at (11 + 15 + 10 + 14) / 4 = 12.5 and opens at the middle of bar 0's
    // Heikin-Ashi body, (10 + 10) / 2 = 10. Bar 2 opens at (10 + 12.5) / 2 = 11.25 and closes at
    // (14 + 14 + 9 + 9) / 4 = 11.5.
    const Row table[] = {
        {CBars::kOpen, 10, 11, 14},       {CBars::kHigh, 12, 15, 14},
        {CBars::kLow, 8, 10, 9},          {CBars::kClose, 10, 14, 9},
        {CBars::kMedian, 10, 12.5, 11.5}, {CBars::kTypical, 10, 13, 32.0 / 3},
        {CBars::kVolume, 100, 200, 300},  {CBars::kOpenInt, 5, 6, NO_VALUE},
        {CBars::kHAOpen, 10, 10, 11.25},  {CBars::kHAHigh, 12, 15, 14},
        {CBars::kHALow, 8, 10, 9},        {CBars::kHAClose, 10, 12.5, 11.5},
    };
    for (const Row& row : table)
    {
        const CField& out = *bars.outputs[static_cast<size_t>(row.output)];
        EXPECT_EQ(out.count(), 3) << out.Name();
        EXPECT_DOUBLE_EQ(out.value(0), row.bar0) << out.Name();
        EXPECT_DOUBLE_EQ(out.value(1), row.bar1) << out.Name();
        EXPECT_DOUBLE_EQ(out.value(2), row.bar2) << out.Name();
    }
}

TEST_F(BarsTest, IncrementalCalculationEqualsAFullOne)
{
    std::vector<Bar> history = Walk(40);
    Load(history);
    std::vector<FakeStudy::Calc> log;
    // Reads the price study and writes each of its calculations to the log, including the bar it
    // started from. That start is how the tests tell a resumed calculation from a full one.
    FakeStudy dependent(&bars, 1, "A", &log);
    bars.Calculate();

    // A tick changes the last bar, then two new bars arrive.
    Bar last = history.back();
    // Works on a copy, so history.back() still holds the close from before the tick for the check
    // at the end.
    last.close += 3;
    last.high += 3;
    // One at a time: the feed's workers would otherwise apply them in any order.
    for (const Bar& bar :
         {last, Bar{Day(40), 60, 64, 58, 63, 5000, 90}, Bar{Day(41), 63, 66, 55, 57, 5100, 91}})
    {
        // A bar with the time of the last one replaces it, while a later time adds a bar. Three
        // pushes therefore turn 40 bars into 42.
        feed.PushBar("IBM", bar);
        ASSERT_TRUE(feed.WaitIdle());
    }
    ASSERT_EQ(chart.GetDataSet()->GetCount(), 42);
    // Drops the entries of the first calculation, so the log holds just the catch-up. One update
    // covers all three pushes and must make one calculation.
    log.clear();
    bars.OnDataUpdated(chart.GetDataSet());
    ASSERT_EQ(log.size(), 1u);
    // Bar 39 was the last one computed, and it is computed again because a tick may have changed
    // it. Starting at 40 would keep its old close.
    EXPECT_EQ(log[0].from, 39); // the dependent resumed too
    EXPECT_EQ(dependent.outputs[0]->value(41), 57);

    CBars full(&chart, 2);
    full.OnDataSetBound(chart.GetDataSet());
    ExpectSameOutputs(full);
    // The comparison above would also pass if both studies had missed the tick, so the changed
    // close is checked by itself.
    EXPECT_DOUBLE_EQ(bars.outputs[CBars::kClose]->value(39), history.back().close + 3);
}

TEST_F(BarsTest, BarReplayHidesTrailingBarsAndRestartsWhenSteppingBack)
{
    Load(Walk(30));
    std::vector<FakeStudy::Calc> log;
    FakeStudy dependent(&bars, 1, "A", &log);
    bars.Calculate();

    // 30 bars less 10 hidden leaves 20, with 19 as the last index. The outputs must shrink too, or
    // the hidden bars would still be readable through them.
    chart.ReplayHideBars(10);
    bars.OnChartEvent(kReplayEventFewer);
    EXPECT_EQ(bars.GetLastComputed(), 19);
    for (const auto& out : bars.outputs)
        EXPECT_EQ(out->count(), 20) << out->Name();
    EXPECT_EQ(dependent.outputs[0]->count(), 20);

    // Revealing bars resumes; hiding one more than computed starts over.
    chart.ReplayRevealBars(3);
    // Three revealed bars make 23 visible, so the last index is 22 and the dependent resumes from
    // bar 19, the last one it had.
    log.clear();
    bars.OnChartEvent(kReplayEventMore);
    EXPECT_EQ(bars.GetLastComputed(), 22);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().from, 19);

    // Now 22 bars are visible while 23 are computed. Values past the end cannot be resumed from,
    // so the calculation starts again at bar 0.
    chart.ReplayHideBars(1);
    log.clear();
    bars.OnChartEvent(kReplayEventFewer);
    EXPECT_EQ(bars.GetLastComputed(), 21);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().from, 0);

    // The replayed state equals a study computed fresh on the same view.
    CBars fresh(&chart, 2);
    fresh.OnDataSetBound(chart.GetDataSet());
    ExpectSameOutputs(fresh);
}

// A dependent whose reset checks, from another thread, that the chart's set is free: a reset
// may give back feed subscriptions, and the feed takes its registry lock before a set's, so no
// dependent is reset under the set's lock.
class SetLockProbe : public FakeStudy
{
public:
    SetLockProbe(CStudy* source, const CDataSet* probed) : FakeStudy(source, 1, "Probe"), set(probed) {}
    ~SetLockProbe() override
    {
        // A taker may still be waiting for the lock after its wait below timed out. Joining lets
        // it finish, and destroying a std::thread that is still joinable would end the program.
        for (std::thread& taker : takers)
            taker.join();
    }
    void Reset() override
    {
        FakeStudy::Reset();
        ++resets;
        // Shared with the thread, because after a timeout Reset returns while the thread may still
        // have to signal the event.
        auto taken = std::make_shared<CEvent>(false, true);
        // The attempt has to come from another thread: with a lock that can be entered again by
        // its owner, the resetting thread would get in even while holding it. The set is captured
        // by value, so the thread never touches this object.
        takers.emplace_back(
            [probed = set, taken]
            {
                probed->Lock();
                probed->Unlock();
                taken->SetEvent();
            });
        // The time limit turns a held lock into a counted failure. Waiting without end would hang
        // the test, since the lock could not be released until Reset returns.
        if (taken->Wait(20000) != WAIT_OBJECT_0)
            ++resetsUnderTheLock;
    }

    const CDataSet* set;
    std::vector<std::thread> takers;
    int resets = 0;
    int resetsUnderTheLock = 0;
};

TEST_F(BarsTest, ASetThatShrankResetsTheDependentsWithoutItsLock)
{
    Load(Walk(30));
    SetLockProbe dependent(&bars, chart.GetDataSet());
    bars.Calculate();
    ASSERT_EQ(bars.GetLastComputed(), 29);
    // Counted from here, since setting up and the first calculation may already have reset the
    // dependent.
    const int before = dependent.resets;
    // Fewer bars than computed, without the replay's event: the calculation starts over.
    chart.ReplayHideBars(10);
    // Called directly and not through OnChartEvent, so Calculate itself has to notice that 20 bars
    // are left where 30 were computed.
    bars.Calculate();
    EXPECT_EQ(bars.GetLastComputed(), 19);
    EXPECT_GT(dependent.resets, before);
    EXPECT_EQ(dependent.resetsUnderTheLock, 0);
    EXPECT_EQ(dependent.outputs[0]->count(), 20) << "the dependent calculated again after its reset";
}

TEST_F(BarsTest, ValueRangeOverVisibleBarsWithCloseBadge)
{
    // Nothing computed: 0..1, nothing drawn.
    bars.GetValueRange(0, 10);
    // With no data the range still has a height of 1, so scaling by it never divides by zero.
    EXPECT_EQ(bars.rangeHigh, 1);
    EXPECT_EQ(bars.rangeLow, 0);
    BarImage image;
    FixedTimeAxis axis;
    bars.Draw(&image.dc, CRect(0, 0, 60, 100), image.valueAxis, &axis);
    EXPECT_FALSE(image.AnyPainted(0, 0, 60, 100));

    Load({{Day(0), 10, 12, 8, 10, 1, 1},
          {Day(1), 11, 30, 10, 14, 1, 1},
          {Day(2), 14, DBL_MIN, 9, 9, 1, 1},
          {Day(3), 9, 11, 2, 7, 1, 1}});
    // Makes the chart use its own colour table, which the next line sets. The badge colour can
    // then be checked whatever the theme is.
    chart.followTheme = false;
    chart.GetOwnColors().ohlcBars = RGB(20, 20, 20);

    // Bars 2 and 3 are in view. The only valid high is 11, and the lower of the lows 9 and 2 is 2.
    bars.GetValueRange(2, 50); // past the last bar: capped, missing high ignored
    EXPECT_EQ(bars.rangeHigh, 11);
    EXPECT_EQ(bars.rangeLow, 2);
    // The study's badge sits at index 1, so two are in use. It shows 7, the last close, in the bar
    // colour, with white text on that dark fill.
    ASSERT_EQ(bars.valueScale.usedBadges, 2);
    const ValueScaleBadge* badge = bars.valueScale.GetBadge(1);
    EXPECT_EQ(badge->value, 7);
    EXPECT_EQ(badge->fillColor, RGB(20, 20, 20));
    EXPECT_EQ(badge->textColor, RGB(255, 255, 255));

    // The highs 12 and 30 and the lows 8 and 10 give 8 to 30.
    bars.GetValueRange(0, 1);
    EXPECT_EQ(bars.rangeHigh, 30);
    EXPECT_EQ(bars.rangeLow, 8);
    EXPECT_EQ(bars.valueScale.usedBadges, 2); // the badge replaced, not added

    // A view right of every computed bar keeps the last range.
    bars.GetValueRange(10, 20);
    EXPECT_EQ(bars.rangeHigh, 30);

    bars.badgeFlag = 0;
    // Puts the count back by hand, so that a badge added in spite of the cleared flag would show
    // as 2.
    bars.valueScale.usedBadges = 1;
    bars.GetValueRange(0, 3);
    EXPECT_EQ(bars.valueScale.usedBadges, 1);
}

TEST_F(BarsTest, DataWindowRowsFollowTheChartType)
{
    Load({{Day(0), 10, 12, 8, 10, 1, 1}, {Day(1), 11, 15, 10, 14, 1, 1}});
    chart.followTheme = false;
    chart.GetOwnColors().ohlcBars = RGB(1, 2, 3);
    chart.chartType = ID_CHART_CANDLES;
    DataWindowRows rows;
    bars.FillDataWindow(1, rows);
    ASSERT_EQ(rows.GetCount(), 4);
    EXPECT_EQ(rows.barTime, Day(1));
    EXPECT_STREQ(rows.GetRow(0).name, "O");
    EXPECT_EQ(rows.GetRow(0).value, 11);
    EXPECT_STREQ(rows.GetRow(3).name, "C");
    EXPECT_EQ(rows.GetRow(3).value, 14);
    EXPECT_EQ(rows.GetRow(3).colour, static_cast<int>(RGB(1, 2, 3)));
    EXPECT_EQ(rows.GetRow(3).decimals, chart.GetDataSet()->GetDecimals());

    // Emptied before each fill, so the counts below belong to one chart type alone.
    rows.Reset();
    chart.chartType = ID_CHART_HEIKIN_ASHI;
    bars.FillDataWindow(1, rows);
    // The Heikin-Ashi chart gives eight rows where candles give four. The last one is the
    // Heikin-Ashi close, (11 + 15 + 10 + 14) / 4 = 12.5.
    ASSERT_EQ(rows.GetCount(), 8);
    EXPECT_STREQ(rows.GetRow(7).name, "HA-C");
    EXPECT_EQ(rows.GetRow(7).value, 12.5);

    rows.Reset();
    bars.dataWindowFlag = 0;
    bars.FillDataWindow(1, rows);
    EXPECT_EQ(rows.GetCount(), 0);
}

TEST_F(BarsTest, InputsExportAndTitle)
{
    Load({{Day(0), 10, 12, 8, 10, 100, 5}, {Day(1), 11, 15, 10, 14, 200, 6}});
    StudyInputChoices all;
    bars.ListOutputs(all);
    ASSERT_EQ(all.size(), 12u);
    EXPECT_EQ(all[0].name, "Price - Open");
    EXPECT_EQ(all[6].name, "Price - Volume");
    StudyInputChoices forOverlay;
    bars.ListOutputs(forOverlay, true);
    // Asking for overlay inputs leaves out the volume, so 12 choices become 11.
    ASSERT_EQ(forOverlay.size(), 11u);
    for (const StudyInputChoice& c : forOverlay)
        EXPECT_NE(c.outputIndex, CBars::kVolume);

    std::vector<std::string> headers;
    EXPECT_EQ(bars.GetExportHeaders(headers), 7);
    EXPECT_EQ(headers,
              (std::vector<std::string>{"Open", "High", "Low", "Close", "HA Up/Down", "HAHigh", "HALow"}));
    std::vector<double> values;
    EXPECT_EQ(bars.GetExportValues(0, values), 7);
    // Bar 0's Heikin-Ashi close equals its open: counted as up.
    EXPECT_EQ(values, (std::vector<double>{10, 12, 8, 10, 1, 12, 8}));

    std::string title;
    bars.GetTitle(title);
    // A search from the back that may start no later than position 0 matches only at the start, so
    // this checks that the title begins with the symbol.
    EXPECT_EQ(title.rfind("IBM", 0), 0u);
    EXPECT_EQ(bars.EditProperties(nullptr, {}, false), kStudyDialogOk);
}

TEST_F(BarsTest, DrawsTheChartTypeInTheChartsColours)
{
    // Bar 0 at x 10 rises 40 -> 60 over 20..80; bar 1 at x 30 falls.
    Load({{Day(0), 40, 80, 20, 60, 1, 1}, {Day(1), 60, 80, 20, 40, 1, 1}});
    chart.followTheme = false;
    ChartColorTable& colours = chart.GetOwnColors();
    colours.ohlcBars = RGB(0, 0, 0);
    colours.upBars = RGB(0, 160, 0);
    colours.downBars = RGB(200, 0, 0);
    colours.candleOutline = RGB(0, 0, 255);
    colours.candleOutlineOn = 1;
    colours.closeLine = RGB(128, 0, 128);
    colours.area = RGB(250, 200, 0);
    // The same colour as the area, so a fill that runs from one to the other has one colour at
    // every row and a single pixel can be checked.
    colours.chartBackground = RGB(250, 200, 0);
    colours.chartGradientOn = 0;
    chart.barWidth = 3;
    // The picture is 100 pixels high and the scale runs from 100 to 0, so a price p lies at row
    // 100 - p: the close of 60 is at row 40.
    bars.valueScale.SetRange(100, 0);

    struct Case
    {
        int chartType;
        int x, y;
        COLORREF expected;
    };
    // Row 30 is price 70, on the stem of both bars but outside their bodies. Row 25 at x 10 is the
    // candle's wick, drawn in the outline colour. The pixel at 9, 45 lies in the body of a plain
    // candle, rows 40 to 60, but above the Heikin-Ashi one, so it tells the two apart.
    const Case cases[] = {
        {ID_CHART_OHLC, 10, 30, RGB(0, 0, 0)},
        {ID_CHART_COLOR_OHLC, 10, 30, RGB(0, 160, 0)},
        {ID_CHART_COLOR_OHLC, 30, 30, RGB(200, 0, 0)},
        {ID_CHART_CANDLES, 10, 50, RGB(0, 160, 0)},
        {ID_CHART_CANDLES, 10, 25, RGB(0, 0, 255)},
        // Bar 0's Heikin-Ashi candle is 40 -> 50: its body ends at row 50.
        {ID_CHART_HEIKIN_ASHI, 10, 55, RGB(0, 160, 0)},
        {ID_CHART_HEIKIN_ASHI, 9, 45, BarImage::kPaper},
        // The close from row 40 at x 10 to row 60 at x 30.
        {ID_CHART_LINE, 20, 50, RGB(128, 0, 128)},
        {ID_CHART_LINE, 10, 60, BarImage::kPaper},
    };
    FixedTimeAxis axis;
    axis.last = 1;
    BarImage image;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "chart type " << c.chartType << " at " << c.x << "," << c.y);
        chart.chartType = c.chartType;
        // The image is shared by all cases, so paint from the case before would spoil both the
        // empty background check and the paper pixels.
        image.Clear();
        bars.DrawBackground(&image.dc, CRect(0, 0, 60, 100), image.valueAxis, &axis);
        EXPECT_FALSE(image.AnyPainted(0, 0, 60, 100)); // only the area chart has a background
        bars.Draw(&image.dc, CRect(0, 0, 60, 100), image.valueAxis, &axis);
        EXPECT_EQ(image.At(c.x, c.y), c.expected);
    }

    chart.chartType = ID_CHART_AREA;
    image.Clear();
    bars.DrawBackground(&image.dc, CRect(0, 0, 60, 100), image.valueAxis, &axis);
    // At x 20 the close line passes through row 50. Row 90 is below it and filled, row 20 is above
    // it and stays paper.
    EXPECT_EQ(image.At(20, 90), RGB(250, 200, 0));
    EXPECT_EQ(image.At(20, 20), BarImage::kPaper);
    bars.Draw(&image.dc, CRect(0, 0, 60, 100), image.valueAxis, &axis);
    // Draw puts the close line over the area already painted by DrawBackground.
    EXPECT_EQ(image.At(20, 50), RGB(128, 0, 128));
}
} // namespace
