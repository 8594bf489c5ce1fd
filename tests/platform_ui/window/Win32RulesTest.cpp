// Probes of the messages Win32 sends and the answers its default handling
// gives, each against the Win32 figure.

#include "platform/paint/Gdi.h"
#include "platform/window/Application.h"
#include "platform/window/NonClient.h"
#include "platform/window/Wnd.h"
#include "platform/window/WndDc.h"
#include "tests/platform_ui/RecordingWnd.h"
#include "tests/support/ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace win32rules_tests
{
using wndtest::CreateChild;
using wndtest::CreateTopLevel;
using wndtest::CRecordingWnd;
using wndtest::Event;

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kGreen = RGB(0, 255, 0);
constexpr COLORREF kYellow = RGB(255, 255, 0);

// Answers WM_MOUSEACTIVATE with `m_answer` (0: the default handling).
class CActivatingWnd : public CRecordingWnd
{
public:
    using CRecordingWnd::CRecordingWnd;
    LRESULT m_answer = 0;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_MOUSEACTIVATE && m_answer != 0)
        {
            // Returning here bypasses the base class, so the event is logged by hand; otherwise
            // Last and the shared log would miss the question.
            m_events.push_back({m_name, message, wParam, lParam});
            if (m_sharedLog != nullptr)
                m_sharedLog->push_back({m_name, message, wParam, lParam});
            return m_answer;
        }
        return CRecordingWnd::WindowProc(message, wParam, lParam);
    }
};

// Turns a log into short "who:what" strings in the order of the events, keeping only the wanted
// messages. WM_ACTIVATE for "top" with WA_CLICKACTIVE in wParam becomes "top:clickactive". A
// message listed twice in `wanted` would be reported twice.
std::vector<std::string> Trace(const std::vector<Event>& log, const std::vector<UINT>& wanted)
{
    std::vector<std::string> out;
    for (const Event& e : log)
    {
        for (UINT m : wanted)
        {
            if (e.message != m)
                continue;
            std::string name = e.who + ":";
            switch (m)
            {
            case WM_MOUSEACTIVATE:
                name += "mouseactivate";
                break;
            case WM_ACTIVATE:
                // Only the low word holds the activation state; the high word tells whether the
                // window is minimized.
                name += LOWORD(e.wParam) == WA_CLICKACTIVE ? "clickactive"
                        : LOWORD(e.wParam) == WA_INACTIVE  ? "inactive"
                                                           : "active";
                break;
            case WM_SETFOCUS:
                name += "setfocus";
                break;
            case WM_SETCURSOR:
                name += "setcursor";
                break;
            case WM_LBUTTONDOWN:
                name += "lbuttondown";
                break;
            default:
                // A message without a name here shows up as its number, so a failed comparison can
                // still be read.
                name += std::to_string(m);
            }
            out.push_back(name);
        }
    }
    return out;
}

class MouseActivation : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(CreateTopLevel(m_top, CRect(300, 100, 500, 250)));
        ASSERT_TRUE(CreateChild(m_child, m_top, 1, CRect(10, 10, 110, 110)));
        ASSERT_TRUE(CreateTopLevel(m_other, CRect(10, 100, 200, 250)));
        // The other window is made active so that a press on m_child finds its top-level window
        // inactive. The wait covers both windows, because one must have gained the activation and
        // the other must not hold it.
        uitest::ActivateWindow(&m_other);
        ASSERT_TRUE(uitest::PumpUntil([&] { return ActiveIs(m_other) && !ActiveIs(m_top); }));
        uitest::Pump(20);
        // Drops the events of the setup, so a trace starts with the test's own click.
        m_log.clear();
    }
    // Releases the button even when a failed assertion ended the test between press and release,
    // so the next test does not start with it held.
    void TearDown() override { uitest::SendMouseUp(&m_child, MK_LBUTTON, CPoint(5, 5)); }
    static bool ActiveIs(CRecordingWnd& w)
    {
        // Goes by the last WM_ACTIVATE recorded; a window that never got one counts as inactive.
        const Event* e = w.Last(WM_ACTIVATE);
        return e != nullptr && LOWORD(e->wParam) != WA_INACTIVE;
    }
    // Declared before the windows, which keep its address: members are destroyed in reverse order,
    // so the log outlives them.
    std::vector<Event> m_log;
    CActivatingWnd m_top{"top", &m_log}, m_child{"child", &m_log}, m_other{"other", &m_log};
};

// A click in an inactive window: WM_MOUSEACTIVATE to the clicked window, passed
// up its parents, then the activation it asked for, then the cursor and the click.
TEST_F(MouseActivation, ClickActivatesAsTheWindowsAnswer)
{
    const std::vector<UINT> traced = {WM_MOUSEACTIVATE, WM_ACTIVATE, WM_SETFOCUS, WM_SETCURSOR,
                                      WM_LBUTTONDOWN};
    // An answer of 0 from the child passes the question to its parent, while an answer of its own
    // ends it there, as in the last case. The NOACTIVATE answers take the activation and focus
    // steps out of the trace, and the EAT answers take out the cursor and the click.
    struct Case
    {
        const char* name;
        LRESULT childAnswer;
        LRESULT topAnswer;
        std::vector<std::string> expected;
    } const cases[] = {
        {"default",
         0,
         0,
         {"child:mouseactivate", "top:mouseactivate", "other:inactive", "top:clickactive", "top:setfocus",
          "child:setcursor", "top:setcursor", "child:lbuttondown"}},
        {"parent answers MA_NOACTIVATE",
         0,
         MA_NOACTIVATE,
         {"child:mouseactivate", "top:mouseactivate", "child:setcursor", "top:setcursor",
          "child:lbuttondown"}},
        {"parent answers MA_ACTIVATEANDEAT",
         0,
         MA_ACTIVATEANDEAT,
         {"child:mouseactivate", "top:mouseactivate", "other:inactive", "top:clickactive", "top:setfocus"}},
        {"child answers MA_NOACTIVATEANDEAT", MA_NOACTIVATEANDEAT, 0, {"child:mouseactivate"}},
    };
    int x = 5;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_child.m_answer = c.childAnswer;
        m_top.m_answer = c.topAnswer;
        m_log.clear();
        x += 10; // apart, so no press makes a double click
        uitest::SendMouseDown(&m_child, MK_LBUTTON, CPoint(x, 5));
        EXPECT_EQ(Trace(m_log, traced), c.expected);
        const Event* asked = m_child.Last(WM_MOUSEACTIVATE);
        ASSERT_NE(asked, nullptr);
        // wParam names the top-level window that would be activated, not the child that was
        // clicked; lParam joins the hit code and the mouse message.
        EXPECT_EQ(asked->wParam, reinterpret_cast<WPARAM>(m_top.GetSafeHwnd()));
        EXPECT_EQ(asked->lParam, MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN));
        uitest::SendMouseUp(&m_child, MK_LBUTTON, CPoint(x, 5));
        // Back to the starting point for the next case.
        uitest::ActivateWindow(&m_other);
        ASSERT_TRUE(uitest::PumpUntil([&] { return ActiveIs(m_other) && !ActiveIs(m_top); }));
        uitest::Pump(20);
    }
}

TEST_F(MouseActivation, ClicksInTheActiveWindowStillAskButActivateNothing)
{
    // This first click activates the window. The log is cleared after it, so only the second click
    // is traced.
    uitest::SendMouseDown(&m_child, MK_LBUTTON, CPoint(5, 5));
    uitest::SendMouseUp(&m_child, MK_LBUTTON, CPoint(5, 5));
    m_child.SetFocus();
    m_log.clear();
    // Far enough from (5, 5) not to count as a double click. WM_ACTIVATE and WM_SETFOCUS are
    // traced as well, so either of them would break the comparison.
    uitest::SendMouseDown(&m_child, MK_LBUTTON, CPoint(40, 40));
    EXPECT_EQ(Trace(m_log, {WM_MOUSEACTIVATE, WM_ACTIVATE, WM_SETFOCUS, WM_LBUTTONDOWN}),
              (std::vector<std::string>{"child:mouseactivate", "top:mouseactivate", "child:lbuttondown"}));
    // Activation leaves the focus where it already was inside the window.
    EXPECT_EQ(CWnd::GetFocus(), &m_child);
}

// Moves from one window onto another end the tracked window's hover, whether
// the new one is its child, its parent or its sibling.
TEST(MouseLeave, MovingOntoAnotherWindowLeavesTheTrackedOne)
{
    CRecordingWnd top, parent, child, sibling;
    ASSERT_TRUE(CreateTopLevel(top, CRect(100, 100, 400, 300)));
    // The child starts at (20, 20) inside the parent, so the points (2, 2) and (3, 3) used below
    // lie on the parent itself.
    ASSERT_TRUE(CreateChild(parent, top, 1, CRect(10, 10, 150, 150)));
    ASSERT_TRUE(CreateChild(child, parent, 2, CRect(20, 20, 80, 80)));
    ASSERT_TRUE(CreateChild(sibling, top, 3, CRect(160, 10, 260, 150)));
    struct Case
    {
        const char* name;
        CRecordingWnd* from;
        CRecordingWnd* to;
        int leaves; // WM_MOUSELEAVE to `from`
    } const cases[] = {
        {"parent onto its child", &parent, &child, 1},
        {"child onto its parent", &child, &parent, 1},
        {"onto a sibling", &parent, &sibling, 1},
        {"within the window", &parent, &parent, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The mouse has to be over the window before tracking is armed, since Win32 answers at
        // once with WM_MOUSELEAVE when it is elsewhere.
        uitest::SendMouseMove(c.from, CPoint(2, 2));
        TRACKMOUSEEVENT tme;
        tme.dwFlags = TME_LEAVE;
        tme.hwndTrack = c.from->GetSafeHwnd();
        ASSERT_TRUE(::TrackMouseEvent(&tme));
        // Cleared after arming, so a leave counted below comes from the next move.
        c.from->Clear();
        uitest::SendMouseMove(c.to, CPoint(3, 3));
        // Gives a leave message time to arrive, which matters most for the case that expects none.
        uitest::Pump(30);
        EXPECT_EQ(c.from->Count(WM_MOUSELEAVE), c.leaves);
        // Leave what is left armed: the next case starts clean.
        tme.dwFlags = TME_LEAVE | TME_CANCEL;
        ::TrackMouseEvent(&tme);
    }
}

// Answers WM_NCHITTEST with `m_hit` everywhere.
class CHitWnd : public CRecordingWnd
{
public:
    int m_hit = HTCLIENT;

protected:
    LRESULT OnNcHitTest(CPoint) override { return m_hit; }
};

// Before a button press the window is asked for the cursor (hit code and the
// press in lParam); the default shows the sizing arrows over the borders.
TEST(SetCursor, BeforeAPressWithTheCursorOfTheHitCode)
{
    CRecordingWnd top;
    ASSERT_TRUE(CreateTopLevel(top, CRect(100, 100, 300, 250)));
    // A class cursor other than the arrow tells the two defaults apart: HTCLIENT shows the class's
    // I-beam, HTCAPTION the plain arrow.
    ASSERT_TRUE(RegisterWindowClass("IBeamClass", 0, LoadCursor(nullptr, IDC_IBEAM)));
    CHitWnd wnd;
    ASSERT_TRUE(CreateChild(wnd, top, 1, CRect(10, 10, 110, 110), WS_VISIBLE, "IBeamClass"));
    struct Case
    {
        int hit;
        UINT cursor;
    } const cases[] = {
        {HTLEFT, IDC_SIZEWE},       {HTRIGHT, IDC_SIZEWE},        {HTTOP, IDC_SIZENS},
        {HTBOTTOM, IDC_SIZENS},     {HTTOPLEFT, IDC_SIZENWSE},    {HTBOTTOMRIGHT, IDC_SIZENWSE},
        {HTTOPRIGHT, IDC_SIZENESW}, {HTBOTTOMLEFT, IDC_SIZENESW}, {HTCAPTION, IDC_ARROW},
        {HTCLIENT, IDC_IBEAM},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.hit);
        // The cursor is reset after this, so a shape left by the case before cannot pass for this
        // one; HTLEFT and HTRIGHT, for example, expect the same arrows.
        wnd.m_hit = c.hit;
        ::SetCursor(nullptr);
        wnd.Clear();
        uitest::SendMouseDown(&wnd, MK_LBUTTON, CPoint(5, 5));
        // Outside the client area the press arrives as WM_NCLBUTTONDOWN, yet WM_SETCURSOR still
        // names WM_LBUTTONDOWN in its high word.
        const UINT press = c.hit == HTCLIENT ? WM_LBUTTONDOWN : WM_NCLBUTTONDOWN;
        ASSERT_NE(wnd.Last(press), nullptr);
        // Keeps only the two messages of interest, so a second WM_SETCURSOR or one after the press
        // fails the comparison.
        std::vector<UINT> order;
        for (const Event& e : wnd.m_events)
            if (e.message == WM_SETCURSOR || e.message == press)
                order.push_back(e.message);
        EXPECT_EQ(order, (std::vector<UINT>{WM_SETCURSOR, press}));
        EXPECT_EQ(wnd.Last(WM_SETCURSOR)->lParam, MAKELPARAM(c.hit, WM_LBUTTONDOWN));
        EXPECT_EQ(::GetCursor(), LoadCursor(nullptr, c.cursor));
        uitest::SendMouseUp(&wnd, MK_LBUTTON, CPoint(5, 5));
    }
}

// Eats the wheel in PreTranslateMessage when asked.
class CWheelFilterWnd : public CRecordingWnd
{
public:
    bool m_eatWheel = false;
    int m_seen = 0;
    // TRUE stops the message before it is dispatched. The wheel is counted before that choice, so
    // m_seen is the same whether it is eaten or not.
    BOOL PreTranslateMessage(MSG* msg) override
    {
        if (msg->message != WM_MOUSEWHEEL)
            return FALSE;
        ++m_seen;
        return m_eatWheel ? TRUE : FALSE;
    }
};

TEST(MouseWheel, IsOfferedToPreTranslateMessageUpTheParents)
{
    CWheelFilterWnd top;
    CRecordingWnd focus;
    ASSERT_TRUE(CreateTopLevel(top, CRect(100, 100, 300, 250)));
    ASSERT_TRUE(CreateChild(focus, top, 1, CRect(10, 10, 110, 110)));
    // The wheel goes to the focused child while the filter sits in its parent, so a count of 1
    // shows that the message was offered up the chain, and only once.
    focus.SetFocus();
    for (bool eat : {false, true})
    {
        SCOPED_TRACE(eat);
        top.m_eatWheel = eat;
        top.m_seen = 0;
        focus.Clear();
        uitest::SendMouseWheel(&focus, WHEEL_DELTA, CPoint(5, 5));
        EXPECT_EQ(top.m_seen, 1);
        EXPECT_EQ(focus.Count(WM_MOUSEWHEEL), eat ? 0 : 1);
    }
}

// Records GetUpdateRect before and after BeginPaint.
class CUpdateRectWnd : public CRecordingWnd
{
public:
    // Both flags start as the opposite of what the test expects, so it fails if OnPaint never
    // runs.
    BOOL m_before = FALSE;
    BOOL m_after = TRUE;
    CRect m_beforeRect;

protected:
    void OnPaint() override
    {
        // Has to come before the CPaintDC, whose constructor calls BeginPaint and so empties the
        // update region.
        m_before = GetUpdateRect(&m_beforeRect);
        CPaintDC dc(this);
        m_after = GetUpdateRect(nullptr);
    }
};

TEST(Paint, GetUpdateRectInsideWmPaintAnswersUntilBeginPaint)
{
    CUpdateRectWnd w;
    ASSERT_TRUE(CreateTopLevel(w, CRect(0, 0, 100, 80)));
    // Gets the first full paint out of the way; otherwise the update rectangle would cover more
    // than the area invalidated below.
    uitest::PrintWindowToImage(&w);
    uitest::Pump(50);
    const CRect dirty(10, 20, 30, 40);
    w.InvalidateRect(&dirty);
    // Sends WM_PAINT directly, so the recorded values can be checked without pumping.
    w.UpdateWindow();
    EXPECT_TRUE(w.m_before);
    EXPECT_EQ(w.m_beforeRect, dirty);
    EXPECT_FALSE(w.m_after);
}

class CCountingPaintWnd : public CRecordingWnd
{
public:
    int m_paints = 0;

protected:
    void OnPaint() override
    {
        // Needed although nothing is drawn: BeginPaint validates the window, and without it
        // WM_PAINT would keep coming.
        CPaintDC dc(this);
        ++m_paints;
    }
};

// Invalidating a parent repaints the children under the area unless the parent clips them.
TEST(Paint, InvalidateOfAParentReachesItsChildrenUnlessItClipsThem)
{
    struct Case
    {
        // The child covers (40, 10) to (100, 70). The area ending at x = 20 misses it, while (50,
        // 20, 60, 30) lies inside it and costs one paint.
        DWORD parentStyle;
        CRect area; // null rectangle: the whole parent
        int childPaints;
    } const cases[] = {
        {0, CRect(), 1},
        {0, CRect(0, 0, 20, 20), 0}, // not over the child
        {0, CRect(50, 20, 60, 30), 1},
        {WS_CLIPCHILDREN, CRect(), 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.parentStyle);
        CCountingPaintWnd top, child;
        ASSERT_TRUE(CreateTopLevel(top, CRect(0, 0, 120, 90), WS_POPUP | WS_VISIBLE | c.parentStyle));
        ASSERT_TRUE(CreateChild(child, top, 1, CRect(40, 10, 100, 70)));
        uitest::PrintWindowToImage(&top);
        uitest::Pump(30);
        // Paints from creation and the first print are taken off, so only the invalidation counts.
        const int before = child.m_paints;
        // A null pointer means the whole client area, whereas passing the null rectangle itself
        // would name an empty one.
        top.InvalidateRect(c.area.IsRectNull() ? nullptr : &c.area);
        uitest::PrintWindowToImage(&top);
        uitest::Pump(30);
        EXPECT_EQ(child.m_paints - before, c.childPaints);
    }
}

// What was posted before PostQuitMessage is delivered before the loop ends.
class CQuittingApp : public CWinApp
{
public:
    CRecordingWnd m_wnd;
    BOOL InitInstance() override
    {
        if (!CreateTopLevel(m_wnd, CRect(0, 0, 20, 20), WS_POPUP))
            return FALSE;
        for (int i = 0; i < 3; ++i)
            m_wnd.PostMessage(WM_APP + 1, static_cast<WPARAM>(i));
        // Called while the three messages are still waiting; its argument becomes the exit code
        // that AfxWinMain returns.
        PostQuitMessage(7);
        return TRUE;
    }
};

TEST(Quit, PostQuitMessageComesAfterWhatWasPostedBeforeIt)
{
    // AfxWinMain takes no argument and finds the application through the CWinApp object, so one
    // must exist before the call.
    CQuittingApp app;
    EXPECT_EQ(AfxWinMain(), 7);
    EXPECT_EQ(app.m_wnd.Count(WM_APP + 1), 3);
    app.m_wnd.DestroyWindow();
}

// A frame 3 pixels wide (yellow), a red client area.
class CFramedWnd : public CRecordingWnd
{
protected:
    // Takes 3 pixels off each side, so a 100 by 80 window gets a client area of 94 by 74 that
    // starts at (3, 3).
    void OnNcCalcSize(BOOL, NCCALCSIZE_PARAMS* params) override { params->rgrc[0].DeflateRect(3, 3); }
    void OnNcPaint() override
    {
        CWindowDC dc(this);
        CRect r;
        GetWindowRect(&r);
        // Covers the client area too. The print case with PRF_NONCLIENT alone expects white at (5,
        // 70), so printing has to keep this fill out of the client area.
        dc.FillSolidRect(0, 0, r.Width(), r.Height(), kYellow);
    }
    void OnPaint() override
    {
        CPaintDC dc(this);
        CRect client;
        GetClientRect(&client);
        dc.FillSolidRect(&client, kRed);
    }
};

class CFilledWnd : public CRecordingWnd
{
public:
    explicit CFilledWnd(COLORREF color) : m_color(color) {}

protected:
    void OnPaint() override
    {
        CPaintDC dc(this);
        CRect client;
        GetClientRect(&client);
        dc.FillSolidRect(&client, m_color);
    }
    COLORREF m_color;
};

// Paints grey on screen but green when printed.
class CPrintsItselfWnd : public CFilledWnd
{
public:
    CPrintsItselfWnd() : CFilledWnd(RGB(128, 128, 128)) {}
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message != WM_PRINTCLIENT)
            return CFilledWnd::WindowProc(message, wParam, lParam);
        CRect client;
        GetClientRect(&client);
        // wParam carries a pointer to a CDC here. The fill uses client coordinates, so the DC's
        // origin must already be at this window's client corner.
        reinterpret_cast<CDC*>(wParam)->FillSolidRect(&client, kGreen);
        return 1;
    }
};

// WM_PRINT by default draws the frame, the client area and the children, each
// where it shows, into the DC given (origin at the window's corner).
TEST(Print, DefaultWmPrintDrawsFrameClientAndChildren)
{
    CFramedWnd top;
    CFilledWnd blue(kBlue);
    CPrintsItselfWnd printed;
    ASSERT_TRUE(CreateTopLevel(top, CRect(50, 50, 150, 130)));
    ASSERT_TRUE(CreateChild(blue, top, 1, CRect(10, 10, 40, 40)));
    ASSERT_TRUE(CreateChild(printed, top, 2, CRect(50, 10, 80, 40)));
    struct Case
    {
        DWORD flags;
        // The 3-pixel frame shifts the children: blue covers (13, 13) to (43, 43) and the
        // self-printing one (53, 13) to (83, 43), which puts (20, 20) and (60, 20) inside them.
        // Without PRF_CHILDREN both points show the parent's red.
        std::vector<std::pair<CPoint, COLORREF>> pixels; // window coordinates
    } const cases[] = {
        {PRF_NONCLIENT | PRF_CLIENT | PRF_ERASEBKGND | PRF_CHILDREN,
         {{{1, 1}, kYellow}, {{5, 70}, kRed}, {{20, 20}, kBlue}, {{60, 20}, kGreen}, {{99, 79}, kYellow}}},
        {PRF_CLIENT, {{{1, 1}, kWhite}, {{5, 70}, kRed}, {{20, 20}, kRed}, {{60, 20}, kRed}}},
        {PRF_NONCLIENT, {{{1, 1}, kYellow}, {{5, 70}, kWhite}, {{20, 20}, kWhite}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.flags);
        CDC dc;
        dc.CreateCompatibleDC(nullptr);
        CBitmap bitmap;
        bitmap.CreateCompatibleBitmap(&dc, 100, 80);
        dc.SelectObject(&bitmap);
        // A white ground, a colour none of the windows paints, marks the pixels that a case must
        // leave alone.
        dc.FillSolidRect(0, 0, 100, 80, kWhite);
        // Passes the address of the CDC, and the flags choose which parts are drawn.
        top.SendMessage(WM_PRINT, reinterpret_cast<WPARAM>(&dc), static_cast<LPARAM>(c.flags));
        for (const auto& [point, color] : c.pixels)
            EXPECT_EQ(dc.GetPixel(point), color) << point.x << "," << point.y;
    }
}
} // namespace win32rules_tests
