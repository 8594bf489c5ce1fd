/*
 * Runs profile cells against a fake feed and checks the value, run length, start index and data
 * set they end up with, then checks the gauge by reading back single pixels. SetSymbol starts a
 * cell's load, and WaitIdle has to return before the computed results are read, because the feed
 * delivers on its own schedule. The drawing tests paint into a bitmap in a memory DC, so they need
 * no window. The last test replaces cells while a second thread keeps pushing bars to them.
 */
#include "views/profiles/QVProfileCell.h"

#include "core/data/DataSet.h"
#include "core/util/DisplayFormat.h"
#include "platform/base/UiThread.h"
#include "platform/paint/Dc.h"
#include "tests/fakes/FakeFeed.h"
#include "ui/controls/ControlFonts.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cfloat>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

namespace qvcelltest
{
// Integer division drops the part of a day, so 1700000000 becomes 19675 * 86400 = 1699920000, the
// start of a UTC day. Bar i is then stamped exactly i days later.
constexpr std::int32_t kFirstDay = 1700000000 / 86400 * 86400;

// Daily bars whose closes follow `close(i)`.
template <class Close> std::vector<CFakeFeed::Bar> Bars(int count, Close close)
{
    std::vector<CFakeFeed::Bar> bars;
    for (int i = 0; i < count; ++i)
    {
        CFakeFeed::Bar bar;
        bar.time = kFirstDay + i * 86400;
        bar.close = close(i);
        bar.open = bar.high = bar.low = bar.close;
        bar.volume = 1000;
        bars.push_back(bar);
    }
    return bars;
}

// Swings between 90 and 110, with a full cycle about every 57 bars (2 * pi * 9).
double Wave(int i)
{
    return 100.0 + 10.0 * std::sin(i / 9.0);
}
} // namespace qvcelltest

TEST(QVProfileCell, ComputesOnlyWithTheBarsItsPeriodsNeed)
{
    using namespace qvcelltest;
    // Declared ahead of the cells that take its address, so it is destroyed after them. The other
    // cell tests keep the same order.
    CFakeFeed feed;
    feed.SetHistory("AAA", Bars(133, Wave));
    std::atomic<int> redraws{0};
    CQVProfileCell daily(
        1000, 5, 35, [&] { ++redraws; }, &feed);
    CQVProfileCell minor(
        2000, 5, 17, [&] { ++redraws; }, &feed);
    // The two limits differ by 18, just as the last periods do (35 - 17). The history of 133 bars
    // lies between them: one bar short for the daily cell, 17 more than the minor one needs.
    EXPECT_EQ(daily.GetMinimumBars(), 134);
    EXPECT_EQ(minor.GetMinimumBars(), 116);
    daily.SetSymbol("AAA");
    minor.SetSymbol("AAA");
    ASSERT_TRUE(feed.WaitIdle());
    // With one bar too few nothing is computed: the start index stays 0 and the value stays at
    // DBL_MIN, the mark for no value.
    EXPECT_EQ(daily.GetStartIndex(), 0);
    EXPECT_EQ(daily.GetValue(), DBL_MIN);
    // 132 is the index of the last of the 133 bars.
    EXPECT_EQ(minor.GetStartIndex(), 132);
    EXPECT_NE(minor.GetValue(), DBL_MIN);
    // Both cells count into the same variable, so 1 means that only one of them asked for a
    // redraw.
    EXPECT_EQ(redraws.load(), 1);
}

TEST(QVProfileCell, IntervalsAboveNinetyMinutesAskForAllSessions)
{
    using namespace qvcelltest;
    CFakeFeed feed;
    struct Case
    {
        int column;
        int interval;
        bool allSessions;
    };
    // 90 is the edge case, as the rule starts above it. From 1000 up the column is an id rather
    // than minutes: 1000 and 2000 both give interval 0, and 1001 and 1102 give 1000 minus the id,
    // so -1 and -102.
    const Case cases[] = {{90, 90, false},  {145, 145, true},  {1000, 0, false},
                          {2000, 0, false}, {1001, -1, false}, {1102, -102, false}};
    for (const Case& c : cases)
    {
        CQVProfileCell cell(
            c.column, 5, 35, [] {}, &feed);
        cell.SetSymbol("BBB");
        // The data set is there as soon as SetSymbol returns, so it can be checked without waiting
        // for the feed.
        ASSERT_NE(cell.GetDataSet(), nullptr) << c.column;
        EXPECT_EQ(cell.GetDataSet()->GetInterval(), c.interval) << c.column;
        EXPECT_EQ(cell.GetDataSet()->IsIntradaySession(), c.allSessions) << c.column;
    }
    // Each cell is gone by the end of its pass, possibly with its request still open, so the feed
    // gets time to finish before it is destroyed.
    ASSERT_TRUE(feed.WaitIdle());
}

TEST(QVProfileCell, TheRunLengthCountsBarsSinceTheLevelChangedSign)
{
    using namespace qvcelltest;
    CFakeFeed feed;
    // Rising for long, then falling for the last bars: the level turns negative near the end.
    feed.SetHistory("UPDN", Bars(200, [](int i) { return i < 190 ? 100.0 + i : 290.0 - 6.0 * (i - 190); }));
    // Rising throughout: the sign never changed.
    feed.SetHistory("UP", Bars(200, [](int i) { return 100.0 + i + (i % 3); }));
    // The closes peak at 290 on bar 190 and then lose 6 a bar, down to 236 on bar 199. That is why
    // the run length is expected between 1 and 10.
    CQVProfileCell turning(
        1000, 5, 35, [] {}, &feed);
    CQVProfileCell steady(
        1000, 5, 35, [] {}, &feed);
    turning.SetSymbol("UPDN");
    steady.SetSymbol("UP");
    ASSERT_TRUE(feed.WaitIdle());
    EXPECT_LT(turning.GetValue(), 0.0);
    EXPECT_GT(turning.GetRunLength(), 0);
    EXPECT_LE(turning.GetRunLength(), 10);
    EXPECT_GT(steady.GetValue(), 0.0);
    // 0 goes with a sign that never changed in the loaded bars. It is not a sign of a missing
    // value, as the line above shows.
    EXPECT_EQ(steady.GetRunLength(), 0);
}

TEST(QVProfileCell, AFailedOrRefusedSymbolLeavesTheCellEmpty)
{
    CFakeFeed feed;
    feed.SetHistoryFails("FAIL");
    CQVProfileCell failed(
        1000, 5, 35, [] {}, &feed);
    failed.SetSymbol("FAIL");
    CQVProfileCell refused(
        1000, 5, 35, [] {}, &feed);
    // An empty symbol is turned away before a data set is made, while the failed symbol is judged
    // by its start index still being 0.
    refused.SetSymbol("");
    ASSERT_TRUE(feed.WaitIdle());
    EXPECT_EQ(failed.GetStartIndex(), 0);
    EXPECT_EQ(refused.GetDataSet(), nullptr);
}

TEST(QslGauge, BandAndLevelBlocksFollowTheValue)
{
    EnsureGuiApplication();
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CBitmap bitmap;
    // A height of 102 gives ten rows of 10 pixels inside a one-pixel margin: four level rows, a
    // band two rows high from y 41 to 60, and four more level rows.
    bitmap.CreateCompatibleBitmap(&dc, 40, 102);
    // A new memory DC holds only a 1 x 1 monochrome bitmap, so colours can be read back only once
    // this one is selected.
    dc.SelectObject(&bitmap);
    const COLORREF green = RGB(37, 153, 37);
    const COLORREF red = RGB(153, 38, 38);
    const COLORREF none = RGB(255, 255, 255);
    const COLORREF l1 = RGB(102, 153, 255), l2 = RGB(127, 51, 204), l3 = RGB(255, 102, 0),
                   l4 = RGB(128, 128, 0);
    struct Case
    {
        double value;
        COLORREF band;
        COLORREF above[4]; // levels 1..4 above the band (y 31, 21, 11, 1)
        COLORREF below[4]; // levels 1..4 below it (y 61, 71, 81, 91)
    };
    // The whole part of the magnitude sets the number of blocks: 2.5 lights two above the band,
    // -4.2 four below it, 0.5 none. Zero takes the red band, so green needs a value above zero.
    const Case cases[] = {
        {2.5, green, {l1, l2, none, none}, {none, none, none, none}},
        {-4.2, red, {none, none, none, none}, {l1, l2, l3, l4}},
        {0.5, green, {none, none, none, none}, {none, none, none, none}},
        {0.0, red, {none, none, none, none}, {none, none, none, none}},
    };
    for (const Case& c : cases)
    {
        // White is also what an unlit block must read as, so without this fill the blocks of the
        // previous case would still count as lit.
        dc.FillSolidRect(0, 0, 40, 102, none);
        DrawQslGauge(&dc, CRect(0, 0, 40, 102), c.value);
        EXPECT_EQ(dc.GetPixel(20, 45), c.band) << c.value;
        // Level 1 lies next to the band on both sides, so the rows above run backwards: k = 0
        // samples y 36 and k = 3 samples y 6, against 66 and 96 below.
        for (int k = 0; k < 4; ++k)
        {
            EXPECT_EQ(dc.GetPixel(20, 1 + (3 - k) * 10 + 5), c.above[k]) << c.value << " above " << k + 1;
            EXPECT_EQ(dc.GetPixel(20, 61 + k * 10 + 5), c.below[k]) << c.value << " below " << k + 1;
        }
    }
}

// A fresh signal's glyph in a cell of the table's usual size (56 x 82): the value keeps the
// band to itself, and the glyph shows in the half the level blocks leave free.
TEST(QVProfileCell, TheSignalGlyphLeavesTheValueAndTheLevelBlocksUncovered)
{
    using namespace qvcelltest;
    EnsureGuiApplication();
    CFakeFeed feed;
    // Steadily up or down: the level never changed sign, so the glyph shows.
    feed.SetHistory("UP", Bars(200, [](int i) { return 100.0 + i + (i % 3); }));
    feed.SetHistory("DOWN", Bars(200, [](int i) { return 400.0 - i - (i % 3); }));
    constexpr int kWidth = 56, kHeight = 82;
    const CRect cellRect(0, 0, kWidth, kHeight);
    // Repeats the gauge's layout: u = 80 / 10 = 8 puts the band at y 33 to 48. If the gauge's rows
    // change, this must follow, or the pixels below are sorted into the wrong parts.
    const int u = (kHeight - 2) / 10;
    const CRect band(1, 1 + 4 * u, kWidth - 1, 1 + 6 * u);
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CBitmap bitmap;
    bitmap.CreateCompatibleBitmap(&dc, kWidth, kHeight);
    dc.SelectObject(&bitmap);
    dc.SelectObject(SharedUiFont());
    for (const char* symbol : {"UP", "DOWN"})
    {
        CQVProfileCell cell(
            1000, 5, 35, [] {}, &feed);
        cell.SetSymbol(symbol);
        ASSERT_TRUE(feed.WaitIdle());
        const double value = cell.GetValue();
        ASSERT_NE(value, DBL_MIN) << symbol;
        // An older signal would show no glyph, and the count of glyph pixels would then fail for a
        // reason that has nothing to do with its place.
        ASSERT_LE(cell.GetRunLength(), CQVProfileCell::kFreshSignalBars) << symbol;
        // The gauge with the value alone, then the whole cell: what differs is the glyph.
        std::string text;
        FormatPrice(text, value, 4);
        std::vector<COLORREF> valueOnly;
        dc.FillSolidRect(&cellRect, RGB(0, 0, 0));
        DrawQslGauge(&dc, cellRect, value);
        dc.SetTextColor(RGB(255, 255, 255));
        CRect textRect = band;
        dc.DrawText(text, &textRect, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                valueOnly.push_back(dc.GetPixel(x, y));
        // Both pictures have to start from the same black ground, or leftovers of the first would
        // hide or fake differences.
        dc.FillSolidRect(&cellRect, RGB(0, 0, 0));
        cell.Draw(&dc, cellRect);
        int inBand = 0, glyphFree = 0, glyphOnBlocks = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
            {
                if (dc.GetPixel(x, y) == valueOnly[static_cast<std::size_t>(y * kWidth + x)])
                    continue;
                // A positive value has its blocks above the band, so the free half is below it,
                // and a negative value turns this round. For UP, y 60 compares true with true and
                // is free, while y 10 compares false with true and lies on the blocks.
                if (y >= band.top && y < band.bottom)
                    ++inBand;
                else if ((y >= band.bottom) == (value > 0))
                    ++glyphFree;
                else
                    ++glyphOnBlocks;
            }
        EXPECT_EQ(inBand, 0) << symbol << ": the band shows the value " << text << " alone";
        EXPECT_GT(glyphFree, 0) << symbol << ": the glyph shows beside the band";
        EXPECT_EQ(glyphOnBlocks, 0) << symbol << ": nothing over the level blocks";
    }
}

// Cells deleted while the feed delivers bars to them: a callback that already found its cell
// keeps the cell's state alive until it returns.
TEST(QVProfileCell, CellsDeletedWhileTheirCallbacksRunStayValidUntilTheyReturn)
{
    using namespace qvcelltest;
    CFakeFeed feed(4);
    feed.SetHistory("LIVE", Bars(200, Wave));
    std::atomic<int> redraws{0};
    std::vector<std::unique_ptr<CQVProfileCell>> cells;
    for (int i = 0; i < 8; ++i)
    {
        cells.push_back(std::make_unique<CQVProfileCell>(
            1000, 5, 35 - i, [&] { ++redraws; }, &feed));
        cells.back()->SetSymbol("LIVE");
    }
    ASSERT_TRUE(feed.WaitIdle());
    std::atomic<bool> stop{false};
    std::thread pusher(
        [&]
        {
            int i = 0;
            while (!stop.load())
            {
                CFakeFeed::Bar bar;
                // Each push reuses the time of bar 199, the last one in the history, while its
                // close cycles from 100 to 106.
                bar.time = kFirstDay + 199 * 86400;
                bar.close = bar.open = bar.high = bar.low = 100.0 + (i++ % 7);
                bar.volume = 10;
                feed.PushBar("LIVE", bar);
                // The feed writes pushed bars one after another: a few in hand keep it
                // busy without a backlog it would take long to work off.
                while (feed.QueuedBars() > 16 && !stop.load())
                    std::this_thread::yield();
            }
        });
    for (int round = 0; round < 200; ++round)
    {
        const std::size_t victim = static_cast<std::size_t>(round) % cells.size();
        // The new cell is built first, then the assignment deletes the old one while the pusher is
        // still sending bars to the same symbol. With 200 rounds over 8 cells, each slot is
        // replaced 25 times.
        cells[victim] = std::make_unique<CQVProfileCell>(
            1000, 5, 30, [&] { ++redraws; }, &feed);
        cells[victim]->SetSymbol("LIVE");
    }
    // The order matters: the flag also ends the pusher's inner wait loop, the join makes sure no
    // further bar is pushed, and only then can WaitIdle settle for good. A thread left unjoined
    // would terminate the process in its destructor.
    stop = true;
    pusher.join();
    ASSERT_TRUE(feed.WaitIdle());
    cells.clear();
    EXPECT_GT(redraws.load(), 0);
}
