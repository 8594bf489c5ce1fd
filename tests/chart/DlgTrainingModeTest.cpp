// The bar replay control: its buttons, ticks and speeds alone against a
// recording step callback, and wired to a chart on the fake feed as the
// chart pane wires it.
#include "chart/dialogs/DlgTrainingMode.h"
#include "chart/ChartInfo.h"
#include "core/util/PrivateFonts.h"
#include "platform/base/UiThread.h"
#include "platform/controls/Controls.h"
#include "tests/chart/ChartTestSupport.h"
#include "tests/support/ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace dlgtrainingmodetest
{
namespace
{
using chart_test::DailyBars;
using chart_test::InstalledFeed;

// Tests send clicks, ticks and speed changes as messages and look at the steps the control
// reports, so none of them waits for a real timer.
class TrainingModeTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureGuiApplication();
        GetPrivateFonts().Load();
        // The parent is itself visible because IsWindowVisible is true for a child window only
        // when its parents are visible too.
        ASSERT_TRUE(
            parent.CreateEx(0, nullptr, "", WS_POPUP | WS_VISIBLE, CRect(0, 0, 400, 300), nullptr, 0));
    }
    void TearDown() override { parent.DestroyWindow(); }

    static void Click(CDlgTrainingMode& control, int id)
    {
        uitest::SendClick(control.GetDlgItem(id), MK_LBUTTON, CPoint(3, 3));
    }
    // Delivers a tick at once, whether or not a timer is running, which also lets a test imitate a
    // late tick after a pause.
    static void Tick(CDlgTrainingMode& control)
    {
        control.SendMessage(WM_TIMER, CDlgTrainingMode::kPlayTimerId);
    }
    // CB_SETCURSEL changes the selection without notifying the parent, so the CBN_SELCHANGE a
    // user's choice would cause is sent by hand.
    static void ChooseSpeed(CDlgTrainingMode& control, int index)
    {
        CWnd* combo = control.GetDlgItem(CDlgTrainingMode::kSpeedId);
        combo->SendMessage(CB_SETCURSEL, static_cast<WPARAM>(index));
        control.SendMessage(WM_COMMAND, MAKEWPARAM(CDlgTrainingMode::kSpeedId, CBN_SELCHANGE),
                            reinterpret_cast<LPARAM>(combo->GetSafeHwnd()));
    }

    CWnd parent;
    // What the step callback received, in order: 1 for forward, -1 for rewind and 0 for stop.
    std::vector<int> steps;
};

TEST_F(TrainingModeTest, StartsPausedAtOneSecondWithTheSpeedsInSeconds)
{
    CDlgTrainingMode control([this](int step) { steps.push_back(step); });
    ASSERT_TRUE(control.Create(&parent));
    EXPECT_FALSE(control.IsWindowVisible());
    EXPECT_FALSE(control.IsPlaying());
    // The play button shows 'H' while paused and 'I' while playing.
    EXPECT_EQ(control.GetPlayButton().GetGlyph(), 'H');

    CWnd* combo = control.GetDlgItem(CDlgTrainingMode::kSpeedId);
    std::vector<std::string> texts;
    for (int i = 0; i < static_cast<int>(combo->SendMessage(CB_GETCOUNT)); ++i)
    {
        // CB_GETLBTEXT copies the text and its terminator without a length limit, so the buffer
        // must be larger than the longest entry.
        char text[16] = {};
        combo->SendMessage(CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
        texts.emplace_back(text);
    }
    EXPECT_EQ(texts, (std::vector<std::string>{".5", "1", "3", "5", "8", "10"}));
    // Index 1 is the entry "1", one second, which matches the 1000 ms interval a play starts with.
    EXPECT_EQ(combo->SendMessage(CB_GETCURSEL), 1);
}

TEST_F(TrainingModeTest, ButtonsStopAPlayThenStep)
{
    struct Case
    {
        int buttonId;
        int step;
    };
    // Stop is reported as a step of 0, so the callback's owner can tell it from a movement.
    const Case cases[] = {
        {CDlgTrainingMode::kRewindId, -1},
        {CDlgTrainingMode::kForwardId, 1},
        {CDlgTrainingMode::kStopId, 0},
    };
    for (const Case& c : cases)
    {
        steps.clear();
        CDlgTrainingMode control([this](int step) { steps.push_back(step); });
        ASSERT_TRUE(control.Create(&parent));
        Click(control, CDlgTrainingMode::kPlayId);
        ASSERT_TRUE(control.IsPlaying());
        Click(control, c.buttonId);
        EXPECT_FALSE(control.IsPlaying()) << c.buttonId;
        EXPECT_EQ(control.GetPlayButton().GetGlyph(), 'H') << c.buttonId;
        // Exactly one step: starting the play reports nothing by itself, and stopping it because
        // of another button adds no extra step.
        EXPECT_EQ(steps, std::vector<int>{c.step}) << c.buttonId;
    }
}

TEST_F(TrainingModeTest, PlayTicksForwardAndPauseStopsTheTicks)
{
    CDlgTrainingMode control([this](int step) { steps.push_back(step); });
    ASSERT_TRUE(control.Create(&parent));

    Click(control, CDlgTrainingMode::kPlayId);
    EXPECT_TRUE(control.IsPlaying());
    EXPECT_EQ(control.GetPlayButton().GetGlyph(), 'I');
    EXPECT_EQ(control.GetPlayInterval(), 1000u);
    Tick(control);
    Tick(control);
    EXPECT_EQ(steps, (std::vector<int>{1, 1}));

    // The same button toggles, so the second click pauses.
    Click(control, CDlgTrainingMode::kPlayId);
    EXPECT_FALSE(control.IsPlaying());
    EXPECT_EQ(control.GetPlayButton().GetGlyph(), 'H');
    Tick(control); // a tick already queued when the play paused
    EXPECT_EQ(steps.size(), 2u);
}

TEST_F(TrainingModeTest, ASpeedChangeKeepsAPlayRunningAndAPauseStill)
{
    struct Case
    {
        bool playing;
        int speedIndex;
        UINT interval; // of the running play afterwards; 0 paused
    };
    // Index 0 is ".5" and gives 500 ms, index 5 is "10" and gives 10000 ms. While paused the
    // interval reads 0, though the chosen index is kept.
    const Case cases[] = {{true, 0, 500}, {true, 5, 10000}, {false, 3, 0}, {false, 0, 0}};
    for (const Case& c : cases)
    {
        CDlgTrainingMode control([this](int step) { steps.push_back(step); });
        ASSERT_TRUE(control.Create(&parent));
        if (c.playing)
            Click(control, CDlgTrainingMode::kPlayId);
        // Done while the play is running or paused as the case says; the new speed must neither
        // start nor stop it.
        ChooseSpeed(control, c.speedIndex);
        EXPECT_EQ(control.IsPlaying(), c.playing) << c.speedIndex;
        EXPECT_EQ(control.GetSpeedIndex(), c.speedIndex);
        EXPECT_EQ(control.GetPlayInterval(), c.interval) << c.speedIndex;
        EXPECT_EQ(control.GetPlayButton().GetGlyph(), c.playing ? 'I' : 'H');
        // A later play starts at the chosen speed.
        if (!c.playing)
        {
            Click(control, CDlgTrainingMode::kPlayId);
            EXPECT_EQ(control.GetPlayInterval(), CDlgTrainingMode::kSpeedIntervalsMs[c.speedIndex]);
        }
    }
    // Steps come from ticks, so starting a play or changing its speed reports none.
    EXPECT_TRUE(steps.empty());
}

TEST_F(TrainingModeTest, EscapeAndEnterLeaveTheControlAsItIs)
{
    CDlgTrainingMode control([this](int step) { steps.push_back(step); });
    ASSERT_TRUE(control.Create(&parent));
    control.ShowControl(true);
    Click(control, CDlgTrainingMode::kPlayId);
    uitest::SendKey(control.GetDlgItem(CDlgTrainingMode::kSpeedId), VK_ESCAPE);
    // Escape and Enter reach a dialog as these two commands, whose usual effect is to close it.
    // Here the window must survive and the play go on.
    control.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED));
    control.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED));
    ASSERT_NE(control.GetSafeHwnd(), nullptr);
    EXPECT_TRUE(control.IsWindowVisible());
    EXPECT_TRUE(control.IsPlaying());
    EXPECT_TRUE(steps.empty());

    // Hiding the control (replay ended) stops its play.
    control.ShowControl(false);
    EXPECT_FALSE(control.IsWindowVisible());
    EXPECT_FALSE(control.IsPlaying());
}

// The control wired to a replaying chart: the chart shows and hides it.
class ReplayChartTest : public TrainingModeTest
{
protected:
    // The history must be in place before the symbol is loaded, and the feed idle before the bars
    // are counted. The codes are cleared last, so tests see only events caused by replay. An
    // ASSERT here leaves only this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE.
    void Load(const std::string& symbol, int barCount)
    {
        feed.SetHistory(symbol, DailyBars(barCount));
        ASSERT_TRUE(chart.LoadSymbol(symbol, 0, 0, 0));
        ASSERT_TRUE(feed.WaitIdle());
        ASSERT_EQ(chart.GetBarCount(), barCount);
        ASSERT_TRUE(control.Create(&parent));
        chart.replayControlCallback = [this](bool show) { control.ShowControl(show); };
        std::lock_guard guard(mutex);
        codes.clear();
    }
    // Returns a copy made under the lock, since the chart's callback appends to the same vector.
    std::vector<int> Codes()
    {
        std::lock_guard guard(mutex);
        return codes;
    }

    // Members are destroyed in reverse order, so the mutex and codes must be declared before the
    // chart whose callback uses them.
    InstalledFeed feed;
    std::mutex mutex;
    std::vector<int> codes;
    CChartInfo chart{kLinkChannelAll, 1,
                     [this](int code, CDataSet*)
                     {
                         std::lock_guard guard(mutex);
                         codes.push_back(code);
                     },
                     1};
    // Control and chart form a loop: a button or tick steps the chart, and the chart shows or
    // hides the control through replayControlCallback.
    CDlgTrainingMode control{[this](int step) { chart.StepTrainingMode(step); }};
};

TEST_F(ReplayChartTest, RewindHidesAtMostAllButTheFirstBar)
{
    struct Case
    {
        const char* symbol;
        int bars;
        int rewinds;
        int hidden;
        bool shown;
    };
    // The first bar always stays, so at most bars - 1 can be hidden: 150 rewinds on 100 bars stop
    // at 99. With a single bar nothing can be hidden and replay never turns on.
    const Case cases[] = {
        {"A", 1, 1, 0, false}, {"B", 1, 3, 0, false}, {"C", 100, 1, 1, true}, {"D", 100, 150, 99, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.bars << " bars, " << c.rewinds << " rewinds");
        ASSERT_NO_FATAL_FAILURE(Load(c.symbol, c.bars));
        // The window is newly created in each pass, so its visibility is first matched to the
        // chart's replay state.
        control.ShowControl(chart.IsReplayOn());
        for (int i = 0; i < c.rewinds; ++i)
            Click(control, CDlgTrainingMode::kRewindId);
        EXPECT_EQ(chart.GetHiddenBars(), c.hidden);
        EXPECT_EQ(chart.GetBarCount(), c.bars - c.hidden);
        EXPECT_EQ(chart.IsReplayOn(), c.shown);
        EXPECT_EQ(control.IsWindowVisible() != FALSE, c.shown);
        // Rewinds past the limit still raise an event: 100 bars with 150 rewinds give 150 codes,
        // although only 99 bars were hidden.
        EXPECT_EQ(Codes(), std::vector<int>(c.shown ? c.rewinds : 0, kReplayEventFewer));
        // Ends replay so that the next case loads into a chart without hidden bars.
        Click(control, CDlgTrainingMode::kStopId);
        EXPECT_FALSE(chart.IsReplayOn());
        // Load creates the window again on the same control object, so the old one has to go
        // first.
        control.DestroyWindow();
    }
}

TEST_F(ReplayChartTest, ForwardAtTheLastHiddenBarEndsReplay)
{
    ASSERT_NO_FATAL_FAILURE(Load("IBM", 100));
    // Forward with replay off does nothing.
    Click(control, CDlgTrainingMode::kForwardId);
    EXPECT_FALSE(chart.IsReplayOn());
    EXPECT_TRUE(Codes().empty());

    // Two rewinds hide two bars. The forward click leaves one hidden, which the tick below then
    // reveals.
    Click(control, CDlgTrainingMode::kRewindId);
    Click(control, CDlgTrainingMode::kRewindId);
    ASSERT_TRUE(control.IsWindowVisible());
    Click(control, CDlgTrainingMode::kForwardId);
    EXPECT_EQ(chart.GetHiddenBars(), 1);
    EXPECT_TRUE(control.IsWindowVisible());

    // A play reveals the last hidden bar at its tick and stops with replay.
    Click(control, CDlgTrainingMode::kPlayId);
    // The tick steps the chart forward, which ends replay and hides the control from within its
    // own tick; hiding it stops the play.
    Tick(control);
    EXPECT_FALSE(chart.IsReplayOn());
    EXPECT_EQ(chart.GetBarCount(), 100);
    EXPECT_FALSE(control.IsWindowVisible());
    EXPECT_FALSE(control.IsPlaying());
    // The step that ends replay is reported as kReplayEventFewer, not kReplayEventMore, even
    // though it reveals a bar.
    EXPECT_EQ(Codes(),
              (std::vector<int>{kReplayEventFewer, kReplayEventFewer, kReplayEventMore, kReplayEventFewer}));
}
} // namespace
} // namespace dlgtrainingmodetest
