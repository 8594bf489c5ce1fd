/*
 * Tests a box that shows the last cells of a quote and flashes those that change. Push sends a
 * quote through a fake feed, waits until the feed is idle and then pumps messages, because a flash
 * is recorded in the feed's callback while its timer starts on the UI thread. Flash deadlines are
 * measured on a clock the tests move by hand, while the fade timer itself runs in real time, so a
 * test moves the clock and then pumps. Colours are checked by counting pixels in a printed image
 * of the window.
 */
#include "ControlTestSupport.h"

#include "tests/fakes/FakeFeed.h"
#include "ui/controls/SnapshotWnd.h"

#include <atomic>
#include <cstdlib>
#include <thread>

using namespace ui_tests;

TEST(SnapshotWndLayoutTest, NarrowBoxStartsAtLastAndWideOneEndsAtVolume)
{
    struct Case
    {
        int visible;
        int first;
    };
    // Rows: Open, High, Low, Last, Net, Net %, Vol.
    const Case cases[] = {{1, 3}, {3, 3}, {4, 3}, {5, 2}, {6, 1}, {7, 0}, {9, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(CSnapshotWnd::FirstVisibleRow(7, std::min(c.visible, 7)), c.first) << c.visible << " cells";
}

namespace snapshot_tests
{
class SnapshotWndTest : public ControlTest
{
protected:
    void SetUp() override
    {
        ControlTest::SetUp();
        previousFeed = GetDataFeed();
        // The feed in use is global and this one is a member of the fixture, so TearDown has to
        // put the earlier one back before the fixture goes.
        SetDataFeed(&feed);
        // The clock is read inside the quote callback, which can run on another thread; this is
        // why now is atomic.
        wnd.SetClock([this] { return now.load(); });
        // A width beyond any need gives the size of all seven cells, from which the height is
        // taken.
        const CSize size = wnd.CalcSize(100000);
        cell = wnd.GetLabelWidth() + wnd.GetValueWidth();
        ASSERT_GT(cell, 0);
        ASSERT_EQ(size.cx, 7 * cell);
        // Four cells wide, so the box shows rows 3 to 6 and visible cell 0 is Last.
        ASSERT_TRUE(
            wnd.Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 4 * cell, size.cy), &parent, 5));
    }
    void TearDown() override
    {
        // The window goes first, while the feed it was used with is still installed.
        wnd.DestroyWindow();
        SetDataFeed(previousFeed);
    }

    void Push(double last, double netChange, std::int32_t time)
    {
        CFakeFeed::Quote quote;
        quote.last = last;
        quote.netChange = netChange;
        quote.time = time;
        feed.PushQuote("IBM", quote);
        ASSERT_TRUE(feed.WaitIdle());
        uitest::Pump(10);
    }

    // Loads the quote: the first update only tells the window it is there.
    void Load()
    {
        wnd.SetSymbol("IBM");
        ASSERT_TRUE(feed.WaitIdle());
        Push(10.0, -0.5, 100);
        ASSERT_EQ(wnd.GetQuote()->GetState(), SNAPSHOT_LOADED);
    }

    // Takes a row among all seven, shown or not: 1 is High and 3 is Last. ValuePixels instead
    // counts visible cells, where Last is 0.
    std::uint64_t Deadline(int row) const { return wnd.GetRows()[static_cast<size_t>(row)]->flashDeadline; }

    // Pixels within `tolerance` per channel of `color` in the value part of
    // visible cell `index` (smoothed text rarely reaches its exact colour).
    int ValuePixels(int index, COLORREF color, int tolerance = 0)
    {
        const uitest::WindowImage image = Image(wnd);
        CRect client;
        wnd.GetClientRect(&client);
        int n = 0;
        // Skips the outer pixel rows, the label and the cell's last column, so that only the value
        // and its background are counted.
        for (int y = 1; y < client.bottom - 1; ++y)
            for (int x = index * cell + wnd.GetLabelWidth(); x < (index + 1) * cell - 1; ++x)
            {
                const COLORREF pixel = image.Pixel(x, y);
                // The channel values are promoted to int before the subtraction, so a difference
                // may be negative and abs gives its size.
                n += std::abs(GetRValue(pixel) - GetRValue(color)) <= tolerance &&
                             std::abs(GetGValue(pixel) - GetGValue(color)) <= tolerance &&
                             std::abs(GetBValue(pixel) - GetBValue(color)) <= tolerance
                         ? 1
                         : 0;
            }
        return n;
    }

    CFakeFeed feed;
    IDataFeed* previousFeed = nullptr;
    std::atomic<std::uint64_t> now{1000000};
    // Declared after the feed and the clock, so it is destroyed before both.
    CSnapshotWnd wnd;
    int cell = 0;
};
} // namespace snapshot_tests
using namespace snapshot_tests;

TEST_F(SnapshotWndTest, BoxHoldsWholeCellsUpToTheRowCount)
{
    EXPECT_EQ(wnd.CalcSize(cell - 1).cx, 0);
    EXPECT_EQ(wnd.CalcSize(cell).cx, cell);
    EXPECT_EQ(wnd.CalcSize(4 * cell + cell / 2).cx, 4 * cell);
}

TEST_F(SnapshotWndTest, ChangedCellFlashesForThreeSecondsThenTheTimerStops)
{
    Load();
    for (int row = 0; row < 7; ++row)
        EXPECT_EQ(Deadline(row), 0u) << "loading flashes nothing, row " << row;

    Push(10.5, -0.5, 101); // only the last price changes
    for (int row = 0; row < 7; ++row)
        EXPECT_EQ(Deadline(row), row == 3 ? 1000000u + 3000 : 0u) << "row " << row;
    // The deadline is already recorded, but the timer starts only when the posted message is
    // served.
    ASSERT_TRUE(uitest::PumpUntil([&] { return wnd.IsFadeTimerRunning(); }));
    const COLORREF flash = GetColorScheme().snapshotFlash;
    EXPECT_GT(ValuePixels(0, flash), 0) << "the flash starts at the full flash colour";

    // One millisecond short of the deadline. Pumping gives the real timer time to tick, and the
    // flash must survive that.
    now += 2999;
    uitest::Pump(60);
    EXPECT_TRUE(wnd.IsFadeTimerRunning());
    EXPECT_EQ(Deadline(3), 1000000u + 3000);

    // The deadline itself already counts as over: at exactly 3000 the flash is cleared to 0 and
    // the timer stops.
    now += 1;
    ASSERT_TRUE(uitest::PumpUntil([&] { return !wnd.IsFadeTimerRunning(); }));
    EXPECT_EQ(Deadline(3), 0u);
    EXPECT_EQ(ValuePixels(0, flash), 0);
}

TEST_F(SnapshotWndTest, NewSymbolEndsTheFlashAtOnce)
{
    Load();
    Push(11.0, -0.5, 101);
    ASSERT_TRUE(uitest::PumpUntil([&] { return wnd.IsFadeTimerRunning(); }));
    // Nothing is pumped before the checks, so SetSymbol itself has to stop the timer and clear the
    // deadlines.
    wnd.SetSymbol("MSFT");
    EXPECT_FALSE(wnd.IsFadeTimerRunning());
    EXPECT_EQ(Deadline(3), 0u);
}

// The feed thread only records the deadline and posts: the timer starts once
// the UI thread serves the post.
TEST_F(SnapshotWndTest, FeedThreadCallbackOnlyRecordsAndPosts)
{
    // A record built by the test, so the callback can be called directly from a thread under the
    // test's control.
    CSnapshotCache record("XYZ");
    CSnapshot* handle = record.AddHandle();
    record.Lock();
    record.changed.SetBit(SSX_HIGH);
    record.Unlock();
    std::thread feedThread(
        [&]
        {
            record.Lock();
            // The window travels as the callback's user word. The High bit is already set here, so
            // only the CSN_LOADED code keeps the row from flashing.
            CSnapshotWnd::OnQuote(CSN_LOADED, handle, reinterpret_cast<FeedUserWord>(&wnd));
            record.Unlock();
        });
    feedThread.join();
    EXPECT_EQ(Deadline(1), 0u) << "only updates flash";

    feedThread = std::thread(
        [&]
        {
            record.Lock();
            CSnapshotWnd::OnQuote(CSN_UPDATED, handle, reinterpret_cast<FeedUserWord>(&wnd));
            record.Unlock();
        });
    feedThread.join();
    EXPECT_EQ(Deadline(1), 1000000u + 3000);
    // No messages were pumped since the callback, so its post is still waiting and the timer
    // cannot be running yet.
    EXPECT_FALSE(wnd.IsFadeTimerRunning());
    EXPECT_TRUE(uitest::PumpUntil([&] { return wnd.IsFadeTimerRunning(); }));
}

TEST_F(SnapshotWndTest, NetChangeTakesTheColourOfItsSign)
{
    Load(); // net change -0.5; the box shows Last, Net, Net %, Vol
    const CMXColorScheme& scheme = GetColorScheme();
    EXPECT_GT(ValuePixels(1, scheme.snapshotDown), 0);
    EXPECT_EQ(ValuePixels(1, scheme.snapshotUp), 0);

    Push(10.0, 0.0, 101);
    now += 3000; // past the flash of the change
    ASSERT_TRUE(uitest::PumpUntil([&] { return !wnd.IsFadeTimerRunning(); }));
    EXPECT_EQ(ValuePixels(1, scheme.snapshotDown), 0);
    // A zero change takes the plain text colour. The tolerance of 24 accepts smoothed glyph edges,
    // which rarely hit the exact colour.
    EXPECT_GT(ValuePixels(1, scheme.text, 24), 0);
}
