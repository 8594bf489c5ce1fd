/*
 * Runs the modal wait dialog and checks how it can end: by a worker's Finish, whose code and text
 * reach the caller, or by the user's cancel where that is allowed. The callback given to the
 * constructor is where each test acts, while Run is in progress.
 */
#include "broker/DlgMsgThrobber.h"

#include "platform/base/ControlMessages.h"
#include "platform/base/UiThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

TEST(DlgMsgThrobber, AWorkersMessageShowsAndItsFinishEndsTheDialogWithTheResultText)
{
    EnsureGuiApplication();
    std::thread worker;
    std::atomic<bool> seen{false};
    std::string shown;
    // Starts at the value the test does not expect, so a callback that never ran would show.
    bool cancelShown = true;
    CDlgMsgThrobber dialog(
        [&](IWaitDialog& wait)
        {
            auto& self = static_cast<CDlgMsgThrobber&>(wait);
            cancelShown = self.GetDlgItem(IDCANCEL)->IsWindowVisible() != FALSE;
            worker = std::thread(
                [&]
                {
                    wait.SetMessage("Getting Symbols for NYSE");
                    // Runs after the message's own post, in posting order.
                    PostToUiThread(
                        [&]
                        {
                            self.GetDlgItemText(IDC_THROBBER_MESSAGE, shown);
                            seen = true;
                        });
                    // Finish ends the dialog, so the worker holds it back until the UI thread has
                    // read the message control.
                    while (!seen)
                        std::this_thread::yield();
                    wait.Finish(IDOK, std::string("the-result"));
                });
        },
        nullptr, false);
    EXPECT_EQ(dialog.Run(), IDOK);
    // The worker uses the dialog and these locals by reference, so it has to end before they go
    // out of scope.
    worker.join();
    EXPECT_EQ(shown, "Getting Symbols for NYSE");
    EXPECT_EQ(dialog.GetMessage(), "the-result");
    EXPECT_FALSE(cancelShown);
}

// Esc, Enter and closing the window arrive as these; only a cancelable wait gives way.
TEST(DlgMsgThrobber, OnlyACancelableWaitEndsByCancelAndNeverByEnter)
{
    EnsureGuiApplication();
    for (const bool cancelable : {false, true})
    {
        SCOPED_TRACE(cancelable);
        bool cancelShown = !cancelable;
        CDlgMsgThrobber dialog(
            [&](IWaitDialog& wait)
            {
                auto& self = static_cast<CDlgMsgThrobber&>(wait);
                cancelShown = self.GetDlgItem(IDCANCEL)->IsWindowVisible() != FALSE;
                // SendMessage returns only after the message is handled, so ContinueModal below
                // already sees the outcome of all three.
                self.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
                self.SendMessage(WM_CLOSE);
                self.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
                // IDRETRY comes from nowhere else here: getting it from Run proves that Enter,
                // close and cancel all left the wait running.
                if (self.ContinueModal())
                    wait.Finish(IDRETRY);
            },
            nullptr, cancelable);
        EXPECT_EQ(dialog.Run(), cancelable ? IDCANCEL : IDRETRY);
        EXPECT_EQ(cancelShown, cancelable);
    }
}
