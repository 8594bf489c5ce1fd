/*
 * Tests the download of the setup program, from the percentage arithmetic to the files left on
 * disk, against the fixture's local service. One test calls OpenWithShell once for each kind of
 * outcome; another runs the dialog modally and closes it from a poll posted to the UI thread while
 * the transfer is still going. The hooks installed for each test append to the opened and messages
 * lists, which the tests read to see what the user would have been shown. Those lists last for a
 * whole test, so a loop over cases has to clear them itself.
 */
#include "dataservice/WebDownload.h"

#include "DataServiceFixture.h"
#include "platform/base/ControlMessages.h"
#include "platform/base/UiThread.h"
#include "platform/dialogs/MessageBox.h"
#include "platform/system/Shell.h"
#include "tests/support/ui/UiTestSupport.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace webdownload_test
{
// The fake service serves the setup program; the shell and the message boxes
// only record what they were asked to do.
class WebDownloadTest : public DataServiceFixture
{
protected:
    void SetUp() override
    {
        DataServiceFixture::SetUp();
        EnsureGuiApplication();
        // The hooks capture this, so they may stay installed only while the fixture lives; the
        // previous ones are kept for TearDown to put back.
        previousOpener = SetUrlOpener(
            [this](const std::string& url)
            {
                opened.push_back(url);
                return true;
            });
        previousBox = SetMessageBoxHook(
            [this](CWnd*, const std::string& text, const std::string&, UINT)
            {
                messages.push_back(text);
                // Answering at once keeps a failed download from waiting for a click.
                return IDOK;
            });
    }
    void TearDown() override
    {
        SetUrlOpener(previousOpener);
        SetMessageBoxHook(previousBox);
        DataServiceFixture::TearDown();
    }

    std::string Url(const std::string& path, int port = 0) const
    {
        // Port 0 stands for the service's own port; the unreachable case passes one that refuses
        // connections.
        return "https://127.0.0.1:" + std::to_string(port != 0 ? port : service.Port()) + path;
    }
    std::string Target() const { return folder + "/WebSetup.exe"; }

    UrlOpener previousOpener;
    MessageBoxHook previousBox;
    std::vector<std::string> opened;
    std::vector<std::string> messages;
};

// Runs `action` on the dialog once its progress bar has moved (the slow file's
// first half has arrived).
void WhenProgressShows(CDlgWebDownload& dialog, std::function<void(CDlgWebDownload&)> action)
{
    // The function holds a shared pointer to itself, which keeps it alive between posts after
    // WhenProgressShows has returned.
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [&dialog, action, poll]
    {
        // The first post is made before DoModal, so the window may not exist yet when the poll
        // runs.
        if (dialog.GetSafeHwnd() != nullptr &&
            dialog.SendDlgItemMessage(IDC_DOWNLOAD_PROGRESS, PBM_GETPOS) > 0)
        {
            action(dialog);
            *poll = nullptr; // ends the cycle that holds it
            return;
        }
        // Posting again rather than looping here lets the dialog handle its own messages between
        // two looks at the bar.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        PostToUiThread(*poll);
    };
    PostToUiThread(*poll);
}
} // namespace webdownload_test

using webdownload_test::WebDownloadTest;

TEST(DownloadPercentage, OnlyAKnownTotalGivesAPercentage)
{
    EXPECT_EQ(DownloadPercentage(500, 0), -1);
    EXPECT_EQ(DownloadPercentage(0, 1000), 0);
    // 99.9 percent is cut to 99, not rounded to 100, which would call a file complete with a byte
    // missing.
    EXPECT_EQ(DownloadPercentage(999, 1000), 99);
    EXPECT_EQ(DownloadPercentage(1000, 1000), 100);
    // Both counts are past 32 bits: 3 * 2^40 of 4 * 2^40 must still come out as 75.
    EXPECT_EQ(DownloadPercentage(std::uint64_t(3) << 40, std::uint64_t(4) << 40), 75);
}

// A complete file is kept and only its folder is shown; anything else leaves no
// file, and a failure says why. Nothing is ever handed to the shell to run.
TEST_F(WebDownloadTest, OnlyACompleteFileIsKeptAndItsFolderShown)
{
    const std::string setup(300000, 'S');
    service.ServeFile("/download/whole", setup, FakeFileMode::Whole);
    service.ServeFile("/download/nolength", setup, FakeFileMode::NoLength);
    service.ServeFile("/download/cut", setup, FakeFileMode::CutShort);
    struct Case
    {
        const char* name;
        std::string url;
        UpdateDownloadResult result;
    };
    const Case cases[] = {
        {"whole", Url("/download/whole"), UpdateDownloadResult::Saved},
        {"without a length", Url("/download/nolength"), UpdateDownloadResult::Saved},
        {"cut short", Url("/download/cut"), UpdateDownloadResult::Failed},
        {"not on the server", Url("/download/missing"), UpdateDownloadResult::Failed},
        {"unreachable", Url("/download/whole", FakeDataService::RefusingPort()),
         UpdateDownloadResult::Failed},
        {"not secure", "http://127.0.0.1:" + std::to_string(service.Port()) + "/download/whole",
         UpdateDownloadResult::Failed},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The saved cases leave a file behind, which would make the cut short case after them look
        // saved too.
        std::filesystem::remove(Target());
        opened.clear();
        messages.clear();
        EXPECT_EQ(OpenWithShell(c.url, Target()), c.result);
        const bool saved = c.result == UpdateDownloadResult::Saved;
        EXPECT_EQ(std::filesystem::exists(Target()), saved);
        EXPECT_FALSE(std::filesystem::exists(Target() + ".part"));
        if (saved)
        {
            EXPECT_EQ(std::filesystem::file_size(Target()), setup.size());
            // An ASSERT, because the next lines index the list.
            ASSERT_EQ(opened.size(), 1u);
            // rfind from position 0 can match only at the start, so this is a prefix test.
            EXPECT_EQ(opened[0].rfind("file:///", 0), 0u) << opened[0];
            EXPECT_EQ(opened[0].find("WebSetup"), std::string::npos) << "the folder, never the program";
            EXPECT_TRUE(messages.empty());
        }
        else
        {
            EXPECT_TRUE(opened.empty());
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0].rfind("The update could not be downloaded: ", 0), 0u) << messages[0];
        }
    }
}

// Every way of closing the dialog stops the running download first and keeps
// nothing; the slow file's pause would otherwise hold the task for seconds.
TEST_F(WebDownloadTest, EveryCloseDuringTheDownloadStopsItFirst)
{
    service.ServeFile("/download/slow", std::string(200000, 'L'), FakeFileMode::Slow);
    struct Case
    {
        const char* name;
        std::function<void(CDlgWebDownload&)> close;
    };
    const Case cases[] = {
        {"Cancel button", [](CDlgWebDownload& dialog)
         { dialog.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_DOWNLOAD_CANCEL, BN_CLICKED), 0); }},
        {"Escape",
         [](CDlgWebDownload& dialog) { uitest::SendKey(dialog.GetDlgItem(IDC_DOWNLOAD_CANCEL), VK_ESCAPE); }},
        {"close box", [](CDlgWebDownload& dialog) { dialog.SendMessage(WM_CLOSE); }},
        {"Enter is ignored, then Escape",
         [](CDlgWebDownload& dialog)
         {
             // If Enter did end the dialog, ContinueModal is false, no Escape follows, and the
             // check for IDCANCEL below fails on the IDOK result.
             dialog.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
             if (dialog.ContinueModal())
                 uitest::SendKey(dialog.GetDlgItem(IDC_DOWNLOAD_CANCEL), VK_ESCAPE);
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto started = std::chrono::steady_clock::now();
        int result = 0;
        // The outcome is copied out of the inner block, so the checks on files and time run after
        // the dialog has been destroyed.
        UrlDownloadOutcome outcome;
        {
            CDlgWebDownload dialog(Url("/download/slow"), Target(), nullptr);
            webdownload_test::WhenProgressShows(dialog, c.close);
            result = dialog.DoModal();
            outcome = dialog.GetOutcome();
        }
        EXPECT_EQ(result, IDCANCEL);
        EXPECT_EQ(outcome.result, UrlDownloadResult::Aborted);
        EXPECT_FALSE(std::filesystem::exists(Target()));
        EXPECT_FALSE(std::filesystem::exists(Target() + ".part"));
        // The time covers the dialog's destruction as well, so a close that waited out the
        // service's pause would fail here.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(service.slowPauseMs));
    }
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(messages.empty());
}
