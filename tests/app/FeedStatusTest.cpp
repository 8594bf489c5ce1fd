// The feed's status reports reach the user on the UI thread: passing
// conditions as one message box each, a fatal one as the session-ended
// message, after which the frame closes as the user would close it.
#include "app/DlgSessionEnded.h"
#include "tests/app/AppFixture.h"
#include "tests/support/ui/UiTestSupport.h"

#include "core/util/DateTime.h"
#include "platform/base/UiThread.h"
#include "platform/dialogs/MessageBox.h"
#include "platform/dialogs/PrintDialog.h"
#include "platform/window/ModalLoops.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <thread>

using apptest::AppUnderTest;

namespace
{
class FeedStatusTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureGuiApplication();
        ASSERT_TRUE(test.app->InitInstance());
        frame = test.services->frame;
        previousHook = SetMessageBoxHook(
            [this](CWnd*, const std::string& text, const std::string&, UINT)
            {
                boxes.push_back(text);
                return IDOK;
            });
    }
    void TearDown() override { SetMessageBoxHook(previousHook); }

    // Reports from a worker thread, as the feed does, and lets the UI thread
    // handle what was posted.
    void ReportFromFeed(int code, const char* text)
    {
        std::thread([this, code, text] { test.app->OnFeedStatus(code, text); }).join();
        uitest::Pump(50);
    }

    // Two reports of a fatal condition from the feed's thread: one message,
    // then the frame closes as the user would close it.
    void ExpectSessionEnded(int code, const char* text, const std::string& message)
    {
        test.services->log.clear();
        apptest::ShownDialog shown;
        apptest::AnswerNextDialog(shown, DlgSessionEnded::kMessageId, IDOK);
        std::thread(
            [&]
            {
                test.app->OnFeedStatus(code, text);
                test.app->OnFeedStatus(code, text);
            })
            .join();
        uitest::PumpUntil([&] { return frame->HasSessionEnded() && shown.shown; }, 5000);
        uitest::Pump(50);
        ASSERT_TRUE(shown.shown);
        EXPECT_EQ(shown.text, message);
        EXPECT_EQ(shown.caption, "Korvane for Tavro Group Is Shutting Down");
        EXPECT_TRUE(boxes.empty()); // the fatal text is not shown as a status box too
        apptest::Log seen;
        for (const std::string& line : test.services->log)
        {
            if (line.rfind("SavePage", 0) == 0 || line == "StopAll")
                seen.push_back(line);
        }
        EXPECT_EQ(seen, (apptest::Log{"SavePage " + test.app->GetUserFolder() + "/Default.kvp", "StopAll"}));
    }

    AppUnderTest test;
    apptest::FakeMainFrame* frame = nullptr;
    MessageBoxHook previousHook;
    std::vector<std::string> boxes;
};

TEST_F(FeedStatusTest, PassingConditionsShowTheirTextOncePerReport)
{
    ReportFromFeed(10, "Too many requests.");
    EXPECT_EQ(boxes, std::vector<std::string>{"Too many requests."});
    // The box was closed: the same text shows again.
    ReportFromFeed(10, "Too many requests.");
    EXPECT_EQ(boxes.size(), 2u);

    // Two reports of one text before the first is shown give one box.
    boxes.clear();
    std::thread(
        [this]
        {
            test.app->OnFeedStatus(4, "Stream restarted.");
            test.app->OnFeedStatus(4, "Stream restarted.");
        })
        .join();
    uitest::Pump(50);
    EXPECT_EQ(boxes, std::vector<std::string>{"Stream restarted."});

    boxes.clear();
    ReportFromFeed(11, nullptr);
    EXPECT_EQ(boxes, std::vector<std::string>{kDataLimitText});
    ReportFromFeed(4, nullptr); // nothing to show
    ReportFromFeed(7, "unknown code");
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_NE(frame->GetSafeHwnd(), nullptr);
}

TEST_F(FeedStatusTest, AllConnectedStampsTheTimeAndAnyOtherReportOfAllClearsIt)
{
    EXPECT_EQ(test.app->GetLastAllConnectedTime(), 0);
    const std::int32_t before = NowLocal();
    ReportFromFeed(2, "All");
    EXPECT_GE(test.app->GetLastAllConnectedTime(), before);
    ReportFromFeed(2, "Prices");
    EXPECT_GE(test.app->GetLastAllConnectedTime(), before);
    ReportFromFeed(4, "All");
    EXPECT_EQ(test.app->GetLastAllConnectedTime(), 0);
}

TEST_F(FeedStatusTest, AFatalTransportFailureShowsTheFeedsTextOnceAndClosesTheFrameAsTheUserWould)
{
    ExpectSessionEnded(3, "The streaming connection could not be started.",
                       "The streaming connection could not be started. Please restart the application or try "
                       "again later.");
}

TEST_F(FeedStatusTest, AFatalServerErrorShowsTheNetworkMessage)
{
    ExpectSessionEnded(
        9, "Server error.",
        "A network error has occurred and the server could not be reached. The application must "
        "now close. Please restart the application or try again later.");
}

// A session that ends while a dialog's loop runs (the dialog then returns into a view) closes the
// frame only once that loop has returned.
TEST_F(FeedStatusTest, ASessionEndedInsideADialogsLoopClosesOnceTheLoopHasReturned)
{
    test.services->log.clear();
    const auto stopped = [this]
    {
        const apptest::Log& log = test.services->log;
        return std::find(log.begin(), log.end(), "StopAll") != log.end();
    };
    CWnd dialog;
    ASSERT_TRUE(dialog.CreateEx(0, nullptr, "dialog", WS_POPUP | WS_VISIBLE, CRect(0, 0, 120, 80), frame, 0));
    apptest::ShownDialog shown;
    apptest::AnswerNextDialog(shown, DlgSessionEnded::kMessageId, IDOK);
    std::thread([this] { test.app->OnFeedStatus(9, "Server error."); }).join();

    // Back in the dialog's loop after the session-ended box was answered: nothing closed yet.
    bool closedInsideTheLoop = true;
    bool watched = false;
    std::function<void()> watch = [&]
    {
        if (GetModalLoopDepth() == 0) // the close ended the dialog's loop
        {
            watched = true;
            return;
        }
        if (!shown.shown || GetModalLoopDepth() != 1)
        {
            PostToUiThread(watch);
            return;
        }
        watched = true;
        closedInsideTheLoop = stopped() || frame->GetSafeHwnd() == nullptr;
        dialog.EndModalLoop(IDOK);
    };
    PostToUiThread(watch);
    dialog.RunModalLoop();
    ASSERT_TRUE(uitest::PumpUntil([&] { return watched; }, 5000));
    EXPECT_TRUE(frame->HasSessionEnded());
    EXPECT_FALSE(closedInsideTheLoop);
    dialog.DestroyWindow();
    EXPECT_TRUE(uitest::PumpUntil(stopped, 5000)) << "the frame closes after the loop";
}

// The print dialog runs a loop of its own: a session that ends while it shows closes the frame
// only once the print is done, so the view printing is still there when the dialog returns.
TEST_F(FeedStatusTest, ASessionEndedWhilePrintShowsClosesTheFrameOncePrintingIsDone)
{
    frame->makeViews = true;
    frame->SendMessage(WM_COMMAND, 34435); // a chart
    CMDIChildWnd* child = frame->NextChildFrame(nullptr);
    ASSERT_NE(child, nullptr);
    CWnd* view = dynamic_cast<CBaseFrame*>(child)->GetView();
    ASSERT_NE(view, nullptr);
    test.services->log.clear();
    const auto stopped = [this]
    {
        const apptest::Log& log = test.services->log;
        return std::find(log.begin(), log.end(), "StopAll") != log.end();
    };
    const std::string path = test.folder.path + "/printed.pdf";
    bool closedWhileShown = true;
    const PrintDialogHook previous = SetPrintDialogHook(
        [&](DWORD, PrintDestination* destination)
        {
            // The session ends while the dialog shows; its box is answered in the dialog's loop.
            apptest::ShownDialog shown;
            apptest::AnswerNextDialog(shown, DlgSessionEnded::kMessageId, IDOK);
            std::thread([this] { test.app->OnFeedStatus(9, "Server error."); }).join();
            uitest::PumpUntil([&] { return frame->HasSessionEnded() && shown.shown; }, 5000);
            uitest::Pump(50);
            closedWhileShown = stopped() || frame->GetSafeHwnd() == nullptr;
            destination->outputFile = path;
            return IDOK;
        });
    view->SendMessage(WM_COMMAND, ID_VIEW_PRINT);
    SetPrintDialogHook(previous);
    EXPECT_TRUE(frame->HasSessionEnded());
    EXPECT_FALSE(closedWhileShown);
    EXPECT_TRUE(std::ifstream(path).good()) << "the view printed";
    EXPECT_TRUE(uitest::PumpUntil(stopped, 5000)) << "the frame closes after the dialog";
}

TEST(SessionEndedMessage, AFatalReportWithoutTextStillSaysWhatFailed)
{
    EXPECT_EQ(SessionEndedMessage(5, ""),
              "The connection to the broker has failed. Please restart the application or try again later.");
}
} // namespace
