// Non-client area: client rectangle from WM_NCCALCSIZE, hit-test routing,
// moving and sizing frameless windows, placement and metrics.

#include "platform/window/NonClient.h"
#include "platform/window/Application.h"
#include "tests/platform_ui/RecordingWnd.h"
#include "tests/support/ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
using wndtest::CRecordingWnd;

// A frame of `border` pixels on every side and a caption band of 20 pixels
// (hit-tested, not reserved); the bottom-right 8x8 corner sizes.
class CFrameWnd : public CRecordingWnd
{
public:
    // Read only while WM_NCCALCSIZE is handled, so a new value has no effect until the frame is
    // calculated again.
    int border = 0;
    CSize minTrack{200, 150};

protected:
    void OnNcCalcSize(BOOL, NCCALCSIZE_PARAMS* params) override
    {
        // The rectangle comes in as the window and goes out as the client area, both in screen
        // coordinates. With a border of 3, (100, 100, 400, 300) becomes (103, 103, 397, 297),
        // which is 294 by 194.
        CRect& r = params->rgrc[0];
        r.left += border;
        r.top += border;
        r.right -= border;
        r.bottom -= border;
    }
    LRESULT OnNcHitTest(CPoint point) override
    {
        CRect window;
        GetWindowRect(&window);
        // The order decides where the zones overlap: the left strip is tested before the caption,
        // so the first 8 pixels of the caption band size the window instead of moving it.
        if (point.x >= window.right - 8 && point.y >= window.bottom - 8)
            return HTBOTTOMRIGHT;
        if (point.x < window.left + 8)
            return HTLEFT;
        if (point.y < window.top + 20)
            return HTCAPTION;
        return CRecordingWnd::OnNcHitTest(point);
    }
    void OnGetMinMaxInfo(MINMAXINFO* info) override
    {
        // Sizing asks for this limit, so a drag cannot make the window smaller than minTrack.
        info->ptMinTrackSize = CPoint(minTrack.cx, minTrack.cy);
    }
};

class NonClientTest : public ::testing::Test
{
protected:
    void SetUp() override { EnsureGuiApplication(); }
};

TEST_F(NonClientTest, NcCalcSizeShrinksTheClientAreaAndFrameChangedRunsItAgain)
{
    CFrameWnd wnd;
    wnd.border = 3;
    ASSERT_TRUE(wndtest::CreateTopLevel(wnd, CRect(100, 100, 400, 300)));
    CRect client;
    wnd.GetClientRect(&client);
    EXPECT_EQ(client, CRect(0, 0, 294, 194));
    CPoint origin(0, 0);
    wnd.ClientToScreen(&origin);
    EXPECT_EQ(origin, CPoint(103, 103));

    wnd.border = 10;
    wnd.Clear();
    // SWP_NOMOVE and SWP_NOSIZE make the zeros count for nothing; SWP_FRAMECHANGED alone causes
    // the new calculation.
    wnd.SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_FRAMECHANGED);
    wnd.GetClientRect(&client);
    EXPECT_EQ(client, CRect(0, 0, 280, 180));
    ASSERT_NE(wnd.Last(WM_SIZE), nullptr);
    // WM_SIZE reports the client size, so it is sent although the window keeps its size: 300 - 2 *
    // 10 = 280 and 200 - 2 * 10 = 180.
    EXPECT_EQ(wnd.Last(WM_SIZE)->lParam, MAKELPARAM(280, 180));
    CRect window;
    wnd.GetWindowRect(&window);
    EXPECT_EQ(window, CRect(100, 100, 400, 300)) << "the window itself keeps its place";
    // The frame is painted from the message loop, so the test has to pump for it.
    ASSERT_TRUE(uitest::PumpUntil([&] { return wnd.Count(WM_NCPAINT) > 0; }));
}

TEST_F(NonClientTest, MouseOverTheFrameGetsNonClientMessages)
{
    CFrameWnd wnd;
    wnd.border = 5;
    ASSERT_TRUE(wndtest::CreateTopLevel(wnd, CRect(100, 100, 400, 300)));
    // The helpers take points relative to the window's top-left here.
    uitest::SendMouseMove(&wnd, CPoint(100, 150));
    ASSERT_NE(wnd.Last(WM_MOUSEMOVE), nullptr);
    // The 5-pixel border is taken off the window point: (100, 150) becomes (95, 145).
    EXPECT_EQ(wnd.Last(WM_MOUSEMOVE)->lParam, MAKELPARAM(95, 145)) << "client coordinates";
    uitest::SendMouseMove(&wnd, CPoint(150, 2));
    ASSERT_NE(wnd.Last(WM_NCMOUSEMOVE), nullptr);
    EXPECT_EQ(wnd.Last(WM_NCMOUSEMOVE)->wParam, static_cast<WPARAM>(HTCAPTION));
    // The window's corner at (100, 100) is added to (150, 2). That point lies inside the 20-pixel
    // caption band and clear of the left strip.
    EXPECT_EQ(wnd.Last(WM_NCMOUSEMOVE)->lParam, MAKELPARAM(250, 102)) << "screen coordinates";
}

TEST_F(NonClientTest, CaptionDragMovesAFramelessWindow)
{
    CFrameWnd wnd;
    ASSERT_TRUE(wndtest::CreateTopLevel(wnd, CRect(100, 100, 400, 300)));
    // x = 50 is past the left strip and y = 5 is inside the caption band, so the press hits
    // HTCAPTION and starts a move.
    uitest::SendMouseDown(&wnd, MK_LBUTTON, CPoint(50, 5));
    EXPECT_EQ(wnd.Count(WM_ENTERSIZEMOVE), 1);
    // The mouse goes 30 right and 20 down, and the window's corner goes with it from (100, 100) to
    // (130, 120).
    uitest::SendMouseMove(&wnd, CPoint(80, 25), MK_LBUTTON);
    uitest::SendMouseUp(&wnd, MK_LBUTTON, CPoint(50, 5)); // the window has followed the mouse
    CRect window;
    wnd.GetWindowRect(&window);
    EXPECT_EQ(window, CRect(130, 120, 430, 320));
    EXPECT_EQ(wnd.Count(WM_EXITSIZEMOVE), 1);
    EXPECT_EQ(wnd.Count(WM_LBUTTONDOWN), 0) << "the press went to the non-client area";
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
}

TEST_F(NonClientTest, BorderDragSizesWithinTheMinimumTrackSize)
{
    CFrameWnd wnd;
    ASSERT_TRUE(wndtest::CreateTopLevel(wnd, CRect(100, 100, 400, 300)));
    // In a 300 by 200 window the sizing corner starts at (292, 192), so this press takes hold of
    // it. The move by (50, 20) then carries the right and bottom edges to 450 and 320.
    uitest::SendMouseDown(&wnd, MK_LBUTTON, CPoint(296, 196));
    uitest::SendMouseMove(&wnd, CPoint(346, 216), MK_LBUTTON);
    CRect window;
    wnd.GetWindowRect(&window);
    EXPECT_EQ(window, CRect(100, 100, 450, 320));
    EXPECT_NE(wnd.Last(WM_SIZING), nullptr);
    // Far to the upper left: the size stops at the minimum track size.
    uitest::SendMouseMove(&wnd, CPoint(-300, -300), MK_LBUTTON);
    wnd.GetWindowRect(&window);
    // The top-left corner stays put, so the minimum of 200 by 150 leaves the right edge at 300 and
    // the bottom at 250.
    EXPECT_EQ(window, CRect(100, 100, 300, 250));
    uitest::SendMouseUp(&wnd, MK_LBUTTON, CPoint(0, 0));
    EXPECT_EQ(wnd.Count(WM_EXITSIZEMOVE), 1);

    // The left border moves the left edge and keeps the right one.
    uitest::SendMouseDown(&wnd, MK_LBUTTON, CPoint(2, 100));
    // 20 pixels to the left of the press: the left edge goes from 100 to 80 while the right one
    // stays at 300.
    uitest::SendMouseMove(&wnd, CPoint(-18, 100), MK_LBUTTON);
    uitest::SendMouseUp(&wnd, MK_LBUTTON, CPoint(2, 100));
    wnd.GetWindowRect(&window);
    EXPECT_EQ(window, CRect(80, 100, 300, 250));
}

TEST_F(NonClientTest, PlacementRoundTripsInItsStoredByteForm)
{
    CRecordingWnd wnd;
    ASSERT_TRUE(wndtest::CreateTopLevel(wnd, CRect(100, 100, 400, 300)));
    WINDOWPLACEMENT placement;
    ASSERT_TRUE(wnd.GetWindowPlacement(&placement));
    // WINDOWPLACEMENT must be exactly 44 bytes, since the copy back below reads sizeof(stored)
    // bytes from this array.
    unsigned char bytes[44];
    std::memcpy(bytes, &placement, sizeof(bytes));
    std::uint32_t length = 0;
    std::memcpy(&length, bytes, 4);
    EXPECT_EQ(length, 44u);
    std::int32_t normalLeft = 0;
    // Three 4-byte fields and two 8-byte points come before the normal rectangle: 12 + 16 = 28.
    std::memcpy(&normalLeft, bytes + 28, 4);
    const CRect work = GetWorkAreaOf(wnd.GetSafeHwnd());
    EXPECT_EQ(normalLeft, 100 - work.left) << "normal rectangle in work-area coordinates at offset 28";

    WINDOWPLACEMENT stored;
    std::memcpy(&stored, bytes, sizeof(stored));
    // Shifted so that the second window must take its place from the stored bytes: 100 + 25 = 125
    // and 100 + 10 = 110.
    stored.rcNormalPosition.OffsetRect(25, 10);
    CRecordingWnd other;
    ASSERT_TRUE(wndtest::CreateTopLevel(other, CRect(0, 0, 50, 50), WS_POPUP));
    ASSERT_TRUE(other.SetWindowPlacement(&stored));
    CRect window;
    other.GetWindowRect(&window);
    EXPECT_EQ(window, CRect(125, 110, 425, 310));
    // The second window was created without WS_VISIBLE, so it is the placement's show command that
    // shows it.
    EXPECT_TRUE(other.IsWindowVisible());

    stored.length = 40;
    EXPECT_FALSE(other.SetWindowPlacement(&stored)) << "a blob of another size is refused";
}

TEST_F(NonClientTest, MetricsAndMonitorWorkArea)
{
    EXPECT_GT(GetSystemMetrics(SM_CXVSCROLL), 0);
    EXPECT_EQ(GetSystemMetrics(SM_CXBORDER), 1);
    EXPECT_EQ(GetSystemMetrics(SM_CXEDGE), 2);
    EXPECT_GT(GetSystemMetrics(SM_CXSCREEN), 0);
    // An unknown index answers 0 and is not an error.
    EXPECT_EQ(GetSystemMetrics(9999), 0);
    CRecordingWnd wnd;
    ASSERT_TRUE(wndtest::CreateTopLevel(wnd));
    MONITORINFO info;
    ASSERT_TRUE(GetMonitorInfo(MonitorFromWindow(wnd.GetSafeHwnd(), MONITOR_DEFAULTTONEAREST), &info));
    EXPECT_FALSE(info.rcWork.IsRectEmpty());
    EXPECT_TRUE(info.rcMonitor.PtInRect(info.rcWork.TopLeft()));
}
} // namespace
