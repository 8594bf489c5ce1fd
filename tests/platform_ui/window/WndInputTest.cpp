/*
 * Sends simulated mouse, keyboard and wheel input to real windows and checks which messages
 * arrive, where, and with what parameters. The fixture puts two sibling children in one top-level
 * window, and the tests compare the messages each window has recorded. Several tests rest on the
 * positions set there, as expected coordinates are worked out from them. Capture, focus and cursor
 * outlive a single message, so the order of the steps within a test matters.
 */
#include "platform/window/Wnd.h"

#include "tests/platform_ui/RecordingWnd.h"
#include "tests/support/ui/UiTestSupport.h"

#include <gtest/gtest.h>

namespace wndinput_tests
{
using wndtest::CreateChild;
using wndtest::CreateTopLevel;
using wndtest::CRecordingWnd;

// Window m_top sits at (100,100) on the screen, m_a at (10,10) and m_b at (150,10) inside it. A
// point in a child becomes a screen point by adding both offsets.
class WndInput : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(CreateTopLevel(m_top, CRect(100, 100, 400, 300)));
        ASSERT_TRUE(CreateChild(m_a, m_top, 1, CRect(10, 10, 110, 110)));
        ASSERT_TRUE(CreateChild(m_b, m_top, 2, CRect(150, 10, 250, 110)));
    }
    // Capture is not tied to one test, so it is given up here even when a test stopped early.
    void TearDown() override { ::ReleaseCapture(); }

    // The top window is declared first and so destructed last, after its children.
    CRecordingWnd m_top{"top"}, m_a{"a"}, m_b{"b"};
};

TEST_F(WndInput, CaptureRoutesMouseToTheCaptureWindow)
{
    EXPECT_EQ(m_a.SetCapture(), nullptr);
    EXPECT_EQ(CWnd::GetCapture(), &m_a);
    EXPECT_EQ(::GetCapture(), m_a.GetSafeHwnd());
    uitest::SendMouseMove(&m_b, CPoint(5, 6));
    EXPECT_EQ(m_b.Count(WM_MOUSEMOVE), 0);
    ASSERT_EQ(m_a.Count(WM_MOUSEMOVE), 1);
    // b's (5,6) is a's (145,6): the children are 140 pixels apart.
    EXPECT_EQ(m_a.Last(WM_MOUSEMOVE)->lParam, MAKELPARAM(145, 6));

    // SetCapture returns the window that had the capture before, and that window is told of its
    // loss with WM_CAPTURECHANGED.
    EXPECT_EQ(m_b.SetCapture(), &m_a);
    EXPECT_EQ(m_a.Count(WM_CAPTURECHANGED), 1);
    EXPECT_TRUE(::ReleaseCapture());
    EXPECT_EQ(m_b.Count(WM_CAPTURECHANGED), 1);
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
    // The same move that went to m_a before now reaches m_b, as nobody holds the capture.
    uitest::SendMouseMove(&m_b, CPoint(5, 6));
    EXPECT_EQ(m_b.Count(WM_MOUSEMOVE), 1);
}

TEST_F(WndInput, OneMouseLeavePerTrackRequest)
{
    TRACKMOUSEEVENT tme;
    tme.dwFlags = TME_LEAVE;
    tme.hwndTrack = m_a.GetSafeHwnd();
    uitest::SendMouseMove(&m_a, CPoint(5, 5));
    ASSERT_TRUE(::TrackMouseEvent(&tme));
    ASSERT_TRUE(::TrackMouseEvent(&tme)); // asking twice still gives one
    uitest::SendMouseLeave(&m_a);
    // The first leave used up the request, so this one must not add a message.
    uitest::SendMouseLeave(&m_a);
    uitest::Pump(50);
    EXPECT_EQ(m_a.Count(WM_MOUSELEAVE), 1);

    // Re-armed by the code, it fires again.
    uitest::SendMouseMove(&m_a, CPoint(6, 6));
    ::TrackMouseEvent(&tme);
    uitest::SendMouseLeave(&m_a);
    // The count goes on from the first part of the test, hence 2.
    ASSERT_TRUE(uitest::PumpUntil([&] { return m_a.Count(WM_MOUSELEAVE) == 2; }));

    // Requested while the mouse is elsewhere: due at once.
    ::TrackMouseEvent(&tme);
    ASSERT_TRUE(uitest::PumpUntil([&] { return m_a.Count(WM_MOUSELEAVE) == 3; }));
    // The message that was due at once spent the request, so a real leave afterwards adds nothing.
    uitest::SendMouseLeave(&m_a);
    uitest::Pump(50);
    EXPECT_EQ(m_a.Count(WM_MOUSELEAVE), 3);
}

// The second click of a pair becomes WM_LBUTTONDBLCLK only in a class with CS_DBLCLKS; otherwise
// it is a second WM_LBUTTONDOWN. The class CreateChild uses by default behaves like one with that
// style.
TEST_F(WndInput, DoubleClicksOnlyForClassesThatAskForThem)
{
    ASSERT_TRUE(RegisterWindowClass("PlainClicks", 0));
    ASSERT_TRUE(RegisterWindowClass("DoubleClicks", CS_DBLCLKS));
    CRecordingWnd plain, dbl, byDefault;
    ASSERT_TRUE(CreateChild(plain, m_top, 3, CRect(0, 150, 40, 190), WS_VISIBLE, "PlainClicks"));
    ASSERT_TRUE(CreateChild(dbl, m_top, 4, CRect(50, 150, 90, 190), WS_VISIBLE, "DoubleClicks"));
    ASSERT_TRUE(CreateChild(byDefault, m_top, 5, CRect(100, 150, 140, 190)));

    uitest::SendDoubleClick(&plain, MK_LBUTTON, CPoint(3, 3));
    uitest::SendDoubleClick(&dbl, MK_LBUTTON, CPoint(3, 3));
    uitest::SendDoubleClick(&byDefault, MK_RBUTTON, CPoint(3, 3));
    uitest::Pump(10);
    EXPECT_EQ(plain.InputMessages(),
              (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDOWN, WM_LBUTTONUP}));
    EXPECT_EQ(dbl.InputMessages(),
              (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP}));
    EXPECT_EQ(byDefault.InputMessages(),
              (std::vector<UINT>{WM_RBUTTONDOWN, WM_RBUTTONUP, WM_RBUTTONDBLCLK, WM_RBUTTONUP}));
    // A click on another window in between is no double click.
    dbl.Clear();
    // Both clicks on dbl use the same button and point, so only the click on plain keeps them
    // apart.
    uitest::SendClick(&dbl, MK_LBUTTON, CPoint(3, 3));
    uitest::SendClick(&plain, MK_LBUTTON, CPoint(3, 3));
    uitest::SendClick(&dbl, MK_LBUTTON, CPoint(3, 3));
    EXPECT_EQ(dbl.Count(WM_LBUTTONDBLCLK), 0);
}

// Records GetKeyState as seen inside the handlers.
class CKeyStateWnd : public CRecordingWnd
{
public:
    bool m_ctrlInKeyDown = false, m_shiftInKeyDown = false, m_shiftInButton = false, m_leftInButton = false;
    // The flags that came with the button message, to be compared with what GetKeyState says in
    // the same handler.
    UINT m_buttonFlags = 0;

protected:
    void OnKeyDown(UINT, UINT, UINT) override
    {
        // GetKeyState sets the high bit of its SHORT for a key that is down, which makes the value
        // negative.
        m_ctrlInKeyDown = GetKeyState(VK_CONTROL) < 0;
        m_shiftInKeyDown = GetKeyState(VK_SHIFT) < 0;
    }
    void OnLButtonDown(UINT flags, CPoint) override
    {
        m_buttonFlags = flags;
        m_shiftInButton = GetKeyState(VK_SHIFT) < 0;
        m_leftInButton = GetKeyState(VK_LBUTTON) < 0;
    }
};

TEST_F(WndInput, KeyStateIsThatOfTheMessageBeingHandled)
{
    CKeyStateWnd w;
    ASSERT_TRUE(CreateChild(w, m_top, 9, CRect(0, 0, 50, 50)));

    uitest::SendKeyDown(&w, 'A', MK_CONTROL);
    EXPECT_TRUE(w.m_ctrlInKeyDown);
    EXPECT_FALSE(w.m_shiftInKeyDown);
    ASSERT_NE(w.Last(WM_CHAR), nullptr);
    // The character is the control code: 'A' is 65, and 65 & 31 gives 1.
    EXPECT_EQ(w.Last(WM_CHAR)->wParam, 1u); // Ctrl+A
    uitest::SendKeyUp(&w, 'A', MK_CONTROL);
    EXPECT_EQ(w.Last(WM_KEYUP)->wParam, static_cast<WPARAM>('A'));
    // Bit 31 of lParam is the transition state, which is set when a key is released.
    EXPECT_TRUE(w.Last(WM_KEYUP)->lParam & (1u << 31));

    uitest::SendKeyDown(&w, 'B', MK_SHIFT);
    // Ctrl from the first key press must not linger: each message brings its own modifier state.
    EXPECT_FALSE(w.m_ctrlInKeyDown);
    EXPECT_TRUE(w.m_shiftInKeyDown);
    EXPECT_EQ(w.Last(WM_CHAR)->wParam, static_cast<WPARAM>('B'));
    uitest::SendKeyDown(&w, 'B');
    EXPECT_FALSE(w.m_shiftInKeyDown);
    // Without Shift the same key gives the lower-case character.
    EXPECT_EQ(w.Last(WM_CHAR)->wParam, static_cast<WPARAM>('b'));

    uitest::SendMouseDown(&w, MK_LBUTTON, CPoint(3, 3), MK_SHIFT);
    EXPECT_EQ(w.m_buttonFlags, MK_LBUTTON | MK_SHIFT);
    EXPECT_TRUE(w.m_shiftInButton);
    EXPECT_TRUE(w.m_leftInButton);
    uitest::SendMouseUp(&w, MK_LBUTTON, CPoint(3, 3));
    // Outside the handlers the button and Shift are up again; a value of 0 or more means the high
    // bit is clear.
    EXPECT_GE(GetKeyState(VK_LBUTTON), 0);
    EXPECT_GE(GetKeyState(VK_SHIFT), 0);
}

TEST_F(WndInput, AltKeysAreSystemKeysAndTextArrivesAsCharacters)
{
    // With Alt held the press arrives as WM_SYSKEYDOWN and WM_SYSCHAR in place of the plain key
    // message.
    uitest::SendKeyDown(&m_a, 'F', uitest::kAltKey);
    EXPECT_EQ(m_a.Count(WM_SYSKEYDOWN), 1);
    EXPECT_EQ(m_a.Count(WM_SYSCHAR), 1);
    EXPECT_EQ(m_a.Count(WM_KEYDOWN), 0);
    uitest::SendKeyUp(&m_a, 'F', uitest::kAltKey);
    m_a.Clear();
    uitest::SendKey(&m_a, VK_LEFT);
    uitest::SendKey(&m_a, VK_DELETE);
    // Arrow and delete keys give no WM_CHAR, so nothing stands between each press and its release.
    EXPECT_EQ(m_a.InputMessages(), (std::vector<UINT>{WM_KEYDOWN, WM_KEYUP, WM_KEYDOWN, WM_KEYUP}));
    EXPECT_EQ(m_a.m_events.front().wParam, VK_LEFT);
    m_a.Clear();
    uitest::SendText(&m_a, "\xC3\xA9"); // e acute
    ASSERT_EQ(m_a.Count(WM_CHAR), 1);
    // The two UTF-8 bytes arrive as one character with code point 0xE9.
    EXPECT_EQ(m_a.Last(WM_CHAR)->wParam, 0xE9u);
}

TEST_F(WndInput, WheelGoesToTheFocusWindowWithScreenCoordinatesAndBubbles)
{
    EXPECT_EQ(m_a.SetFocus(), nullptr);
    EXPECT_EQ(CWnd::GetFocus(), &m_a);
    EXPECT_EQ(m_a.Count(WM_SETFOCUS), 1);
    EXPECT_EQ(m_b.SetFocus(), &m_a);
    EXPECT_EQ(m_a.Count(WM_KILLFOCUS), 1);
    // In both focus messages wParam names the other window: the one gaining focus for
    // WM_KILLFOCUS, the one losing it for WM_SETFOCUS.
    EXPECT_EQ(m_a.Last(WM_KILLFOCUS)->wParam, reinterpret_cast<WPARAM>(m_b.GetSafeHwnd()));
    EXPECT_EQ(m_b.Last(WM_SETFOCUS)->wParam, reinterpret_cast<WPARAM>(m_a.GetSafeHwnd()));

    // Aimed at a point in m_a while m_b has the focus, so the two possible receivers can be told
    // apart.
    uitest::SendMouseWheel(&m_a, -WHEEL_DELTA, CPoint(5, 5));
    EXPECT_EQ(m_a.Count(WM_MOUSEWHEEL), 0);
    ASSERT_EQ(m_b.Count(WM_MOUSEWHEEL), 1);
    const auto* e = m_b.Last(WM_MOUSEWHEEL);
    EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(e->wParam), -WHEEL_DELTA);
    // Counted on both axes: 100 for the top window, 10 for m_a and 5 for the point make 115.
    EXPECT_EQ(e->lParam, MAKELPARAM(115, 115)); // screen point of a's (5,5)
    EXPECT_EQ(m_top.Count(WM_MOUSEWHEEL), 1);   // unhandled: passed to the parent
}

TEST_F(WndInput, RightButtonUpAsksForAContextMenuThatBubbles)
{
    uitest::SendClick(&m_b, MK_RBUTTON, CPoint(4, 5));
    ASSERT_EQ(m_b.Count(WM_CONTEXTMENU), 1);
    // Also in screen coordinates: 100 + 150 + 4 = 254 and 100 + 10 + 5 = 115.
    EXPECT_EQ(m_b.Last(WM_CONTEXTMENU)->lParam, MAKELPARAM(254, 115));
    ASSERT_EQ(m_top.Count(WM_CONTEXTMENU), 1);
    // The parent still learns from wParam which child was clicked.
    EXPECT_EQ(m_top.Last(WM_CONTEXTMENU)->wParam, reinterpret_cast<WPARAM>(m_b.GetSafeHwnd()));
}

TEST_F(WndInput, SetCursorAsksParentFirstAndSetsTheClassCursor)
{
    uitest::SendMouseMove(&m_a, CPoint(1, 1));
    ASSERT_EQ(m_a.Count(WM_SETCURSOR), 1);
    EXPECT_EQ(m_top.Count(WM_SETCURSOR), 1);
    // The parent was asked and did not claim the message, so the window's class cursor was set.
    EXPECT_EQ(::GetCursor(), LoadCursor(nullptr, IDC_ARROW));
    ::SetCursor(LoadCursor(nullptr, IDC_SIZEWE));
    EXPECT_EQ(::GetCursor(), LoadCursor(nullptr, IDC_SIZEWE));
    EXPECT_EQ(LoadCursor(nullptr, 12345), nullptr);
}

// Destroys and deletes itself inside its own click handler.
class CSelfDestroyingWnd : public CRecordingWnd
{
protected:
    void OnLButtonDown(UINT, CPoint) override { DestroyWindow(); }
};

TEST_F(WndInput, WindowMayDestroyItselfInsideAHandler)
{
    auto* w = new CSelfDestroyingWnd;
    w->m_selfDelete = true;
    ASSERT_TRUE(CreateChild(*w, m_top, 7, CRect(0, 0, 20, 20)));
    // Taken before the click, because w must not be used once its handler has destroyed it.
    const HWND h = w->GetSafeHwnd();
    uitest::SendMouseDown(w, MK_LBUTTON, CPoint(2, 2));
    EXPECT_FALSE(::IsWindow(h));
    uitest::Pump(20); // the widget goes later; nothing may touch the deleted window
    EXPECT_EQ(m_top.GetDlgItem(7), nullptr);
}
} // namespace wndinput_tests
