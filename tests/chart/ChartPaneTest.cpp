// Work from other threads reaches the chart window as pending bits: a burst
// of events and queued studies posts one message, handled once in order.
#include "chart/ChartPane.h"
#include "chart/TimeScalePane.h"
#include "tests/chart/ChartTestSupport.h"
#include "tests/support/ui/SymbolChangeSupport.h"
#include "tests/support/ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace
{
using chart_test::DailyBars;
using chart_test::InstalledFeed;

// Counts how often pending work is handled and still runs the base class for it, but only records
// the studies handed over for refresh.
class CountingPane : public CChartPane
{
public:
    CountingPane() : CChartPane(kLinkChannelAll, 1) {}

    int handled = 0;
    std::vector<CStudy*> repainted;
    std::vector<CStudy*> recalculated;

protected:
    void OnDataPending() override
    {
        ++handled;
        CChartPane::OnDataPending();
    }
    // Does not call the base class: the studies in these tests are made-up addresses that must not
    // be followed.
    void OnSegmentRefresh(const std::vector<CStudy*>& repaint, const std::vector<CStudy*>& recalc) override
    {
        repainted.insert(repainted.end(), repaint.begin(), repaint.end());
        recalculated.insert(recalculated.end(), recalc.begin(), recalc.end());
    }
};

// Gives distinct non-null values to compare, such as 0x1000 for 1 and 0x2000 for 2. There is no
// object behind them.
CStudy* FakeStudy(int n)
{
    return reinterpret_cast<CStudy*>(static_cast<std::uintptr_t>(0x1000 * n));
}

class ChartPaneTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Pending work is announced by a posted message, which needs a real window; the window is
        // never shown.
        ASSERT_TRUE(pane.CreateEx(0, nullptr, "", WS_POPUP, CRect(0, 0, 400, 300), nullptr, 0));
    }
    // Lets every posted message arrive, then a little longer for strays.
    void Settle(int expectedHandled)
    {
        ASSERT_TRUE(uitest::PumpUntil([&] { return pane.handled >= expectedHandled; }));
        uitest::Pump(30);
    }

    // Declared before the pane, so the feed is still there while the pane is destroyed.
    InstalledFeed feed;
    CountingPane pane;
};

TEST_F(ChartPaneTest, ABurstFromAWorkerThreadPostsOnce)
{
    std::thread worker(
        [this]
        {
            CChartInfo& chart = pane.GetChartInfo();
            for (int i = 0; i < 200; ++i)
            {
                // Each event is delivered with the chart locked.
                chart.Lock();
                pane.OnDataEvent(i % 2 == 0 ? CBN_LAST_BAR_CHANGED : CBN_BAR_APPENDED, nullptr);
                chart.Unlock();
            }
            // Study 1 is queued twice in a row but must be recalculated once, so the list comes
            // out as 1, 2.
            chart.QueueSegmentRefresh2(FakeStudy(1));
            chart.QueueSegmentRefresh2(FakeStudy(1));
            chart.QueueSegmentRefresh2(FakeStudy(2));
            chart.QueueSegmentRefresh(FakeStudy(3));
        });
    // This thread pumps no messages until the worker is done, so the whole burst gathers before
    // any of it is handled.
    worker.join();
    // 200 events and four queued studies shrink to four bits: one for each event code and one for
    // each study queue.
    EXPECT_EQ(pane.GetPending(), CChartPane::kPendingLastBarChanged | CChartPane::kPendingBarAppended |
                                     CChartPane::kPendingRecalcStudies | CChartPane::kPendingRepaintStudies);

    Settle(1);
    EXPECT_EQ(pane.handled, 1);
    EXPECT_EQ(pane.GetPending(), 0);
    EXPECT_EQ(pane.recalculated, (std::vector<CStudy*>{FakeStudy(1), FakeStudy(2)}));
    EXPECT_EQ(pane.repainted, std::vector<CStudy*>{FakeStudy(3)});

    // Once handled, the next event posts again.
    pane.GetChartInfo().QueueSegmentRefresh2(FakeStudy(1));
    Settle(2);
    EXPECT_EQ(pane.handled, 2);
    // The recorded list keeps growing: two studies from the burst and one now. A queue not emptied
    // after the first handling would give more.
    EXPECT_EQ(pane.recalculated.size(), 3u);
}

TEST(ChartPaneWithoutWindow, QueuesNoRecalculation)
{
    CountingPane pane;
    // Without a window nobody would handle the message, so no bit is set. A bit left behind could
    // keep later work from being posted.
    pane.GetChartInfo().QueueSegmentRefresh2(FakeStudy(1));
    EXPECT_EQ(pane.GetPending(), 0);
}

TEST_F(ChartPaneTest, ALoadedDataSetReachesTheWindowThroughOneMessage)
{
    feed.SetHistory("IBM", DailyBars(50));
    CChartInfo& chart = pane.GetChartInfo();
    CTimeScalePane timeScale(&chart);
    ASSERT_TRUE(timeScale.Create(nullptr, "", WS_CHILD, CRect(0, 260, 400, 300), &pane, 2));
    chart.timeScalePane = &timeScale;
    int loaded = 0;
    chart.dataLoaded.connect([&] { ++loaded; });

    ASSERT_TRUE(chart.LoadSymbol("IBM", 0, 0, 0));
    ASSERT_TRUE(feed.WaitIdle());
    Settle(1);
    EXPECT_EQ(pane.handled, 1);
    EXPECT_EQ(loaded, 1);
    // The last index is that of the final bar plus the free space on the right: with 50 bars and
    // an offset of 5 it is 50 + 5 - 1 = 54.
    EXPECT_EQ(timeScale.GetLastVisibleIndex(), 50 + chart.rightOffset - 1);
    // The time scale is a local that ends before the pane does, so the chart's pointer to it is
    // cleared first.
    chart.timeScalePane = nullptr;
}

TEST_F(ChartPaneTest, TheOldSymbolsUnhandledLoadNeitherEndsTheWaitNorAnnouncesTheNewSymbol)
{
    feed.SetHistory("IBM", DailyBars(50));
    feed.SetHistory("MSFT", DailyBars(60));
    CChartInfo& chart = pane.GetChartInfo();
    int loaded = 0;
    // Scoped because the slot refers to a local counter, while the pane and its signal live on
    // until the fixture ends.
    boost::signals2::scoped_connection counting = chart.dataLoaded.connect([&] { ++loaded; });
    uitest::SymbolChangeScenario scenario;
    scenario.start = [&]
    {
        ASSERT_TRUE(pane.SetSymbol("IBM", 0, 0, 0, 1));
        // IBM's history is in; the window has not yet handled it when the user moves on.
        ASSERT_TRUE(feed.WaitIdle());
        // Waiting for the feed pumps no messages, so IBM's loaded bit is set but not yet handled,
        // which is the state this test needs.
        ASSERT_NE(pane.GetPending() & CChartPane::kPendingLoaded, 0);
        // Holds back MSFT's answer until ReleaseAnswers, so any load seen before that can only be
        // IBM's.
        feed.SetAnswerDelay(600000);
        loaded = 0;
    };
    scenario.change = [&]
    {
        ASSERT_TRUE(pane.SetSymbol("MSFT", 0, 0, 0, 1));
        // Gives the message posted for IBM time to arrive after the chart has moved to MSFT.
        uitest::Pump(50);
        EXPECT_TRUE(pane.IsWaitingForData()) << "IBM's load ended the wait for MSFT";
        EXPECT_EQ(loaded, 0) << "IBM's load announced as MSFT's";
    };
    scenario.steps = {{"MSFT's history", [&] { feed.ReleaseAnswers(); }}};
    scenario.ready = [&] { return !pane.IsWaitingForData() && loaded > 0; };
    scenario.check = [&]
    {
        EXPECT_EQ(chart.symbol, "MSFT");
        EXPECT_EQ(chart.GetBarCount(), 60);
        // Exactly one announcement, the one for MSFT; IBM's must not be added to it later.
        EXPECT_EQ(loaded, 1);
    };
    uitest::RunSymbolChangeInEveryOrder(scenario);
    ASSERT_TRUE(feed.WaitIdle());
}
} // namespace
