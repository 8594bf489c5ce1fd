/*
 * Runs an application object through AfxWinMain from start to exit, ending it by closing its main
 * window while a modal loop runs inside the main loop.
 */
#include "platform/window/Application.h"

#include "platform/window/Wnd.h"
#include "tests/platform_ui/RecordingWnd.h"
#include "tests/support/ui/UiTestSupport.h"

#include <gtest/gtest.h>

namespace winapp_tests
{
class CClosingApp : public CWinApp
{
public:
    wndtest::CRecordingWnd* m_frame = nullptr;
    BOOL InitInstance() override
    {
        m_frame = new wndtest::CRecordingWnd;
        // Nothing in this class deletes the frame; it deletes itself when it is destroyed.
        m_frame->m_selfDelete = true;
        if (!wndtest::CreateTopLevel(*m_frame, CRect(0, 0, 50, 50)))
            return FALSE;
        m_pMainWnd = m_frame;
        // Closed from inside a modal loop: the quit must end both loops.
        PostToUiThread(
            [this]
            {
                // PostMessage only queues the close, so WM_CLOSE is handled once RunModalLoop is
                // already running.
                m_frame->PostMessage(WM_CLOSE);
                m_modalResult = m_frame->RunModalLoop();
            });
        return TRUE;
    }
    // Starts at 0, so the -1 expected later can only have come from RunModalLoop.
    int m_modalResult = 0;
};

TEST(WinApp, ClosingTheMainWindowEndsRunWithExitCodeZero)
{
    CClosingApp app;
    EXPECT_EQ(AfxGetApp(), &app);
    EXPECT_EQ(AfxWinMain(), 0);
    EXPECT_EQ(AfxGetMainWnd(), nullptr);
    EXPECT_EQ(app.m_modalResult, -1);

    // Event loops run normally afterwards.
    wndtest::CRecordingWnd w;
    ASSERT_TRUE(wndtest::CreateTopLevel(w, CRect(0, 0, 10, 10), WS_POPUP));
    w.PostMessage(WM_APP + 1);
    PostToUiThread([&w] { w.EndModalLoop(5); });
    EXPECT_EQ(w.RunModalLoop(), 5);
}
} // namespace winapp_tests
