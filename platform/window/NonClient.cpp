// The non-client area: message dispatch and default handling, moving and
// sizing frameless windows with the mouse, placement, metrics and monitors.

#include "platform/window/NonClient.h"

#include "platform/paint/Fonts.h"
#include "platform/window/Application.h"
#include "platform/window/Wnd.h"
#include "platform/window/detail/MenuHooks.h"
#include "platform/window/detail/WndWidget.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace nc_detail
{
namespace
{
// QRect::right() is left + width - 1, while a CRect's right edge lies just outside, so the edges
// are built from width and height: left 0 and width 1920 give right 1920, not 1919.
CRect FromQRect(const QRect& r)
{
    return CRect(r.left(), r.top(), r.left() + r.width(), r.top() + r.height());
}

// A screen that contains the point wins whatever the flags say; they only choose the answer for a
// point outside every screen: null, the nearest screen or the primary one.
QScreen* ScreenAt(QPoint p, DWORD flags)
{
    if (QScreen* s = QGuiApplication::screenAt(p))
        return s;
    if (flags == MONITOR_DEFAULTTONULL)
        return nullptr;
    if (flags == MONITOR_DEFAULTTONEAREST)
    {
        QScreen* best = nullptr;
        long long bestDistance = -1;
        for (QScreen* s : QGuiApplication::screens())
        {
            const QRect g = s->geometry();
            // The distance along an axis is 0 while the point lies within the screen's span. For a
            // span of 0 to 1919 and x = 2000 it is 81. Comparing squares spares the root, and a
            // tie keeps the screen listed first.
            const long long dx = std::max({g.left() - p.x(), 0, p.x() - g.right()});
            const long long dy = std::max({g.top() - p.y(), 0, p.y() - g.bottom()});
            const long long d = dx * dx + dy * dy;
            if (bestDistance < 0 || d < bestDistance)
            {
                best = s;
                bestDistance = d;
            }
        }
        if (best != nullptr)
            return best;
    }
    return QGuiApplication::primaryScreen();
}

// A handle is the screen's place in the list plus one, so the first screen gives 1 and null stays
// free for "no monitor". It names a screen only while the list keeps its order.
HMONITOR ToHandle(QScreen* screen)
{
    if (screen == nullptr)
        return nullptr;
    const auto screens = QGuiApplication::screens();
    const auto index = screens.indexOf(screen);
    return index < 0 ? nullptr : reinterpret_cast<HMONITOR>(static_cast<std::uintptr_t>(index + 1));
}

// A null handle becomes index -1 and fails the range test, as does a number beyond the present
// list, so both give null.
QScreen* FromHandle(HMONITOR monitor)
{
    const auto index = static_cast<qsizetype>(reinterpret_cast<std::uintptr_t>(monitor)) - 1;
    const auto screens = QGuiApplication::screens();
    return index >= 0 && index < screens.size() ? screens[index] : nullptr;
}

// Rounds to the nearest pixel, halves away from zero: 17 at a scale of 1.5 is 25.5 and gives 26.
int Scaled(int pixelsAt96)
{
    return static_cast<int>(std::lround(pixelsAt96 * GetDpiScale()));
}

// A move (HTCAPTION) or a size from a border, driven by the mouse until the button is released.
struct SizeMove
{
    // Null means that no drag runs. A handle is kept rather than a pointer, so that a window
    // destroyed during the drag is noticed when it is looked up.
    HWND wnd = nullptr;
    int hit = 0;
    // The pointer's screen position at the start. Together with startRect it is the fixed base for
    // each step, so clamping or a handler's change in one step does not add up in the next.
    QPoint start;
    CRect startRect;
    MINMAXINFO limits;
};

// One state serves the whole program, so at most one window is dragged at a time. Assigning a
// fresh SizeMove ends the drag.
SizeMove& State()
{
    static SizeMove state;
    return state;
}

bool IsSizingHit(int hit)
{
    return hit >= HTLEFT && hit <= HTBOTTOMRIGHT;
}

// The limits a window gets if it does not answer WM_GETMINMAXINFO: the work area when maximized,
// and the system's track sizes for dragging.
MINMAXINFO DefaultMinMax(HWND wnd)
{
    const CRect work = GetWorkAreaOf(wnd);
    MINMAXINFO info;
    info.ptMaxSize = CPoint(work.Width(), work.Height());
    info.ptMaxPosition = CPoint(work.left, work.top);
    info.ptMinTrackSize = CPoint(GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK));
    info.ptMaxTrackSize = CPoint(GetSystemMetrics(SM_CXMAXTRACK), GetSystemMetrics(SM_CYMAXTRACK));
    return info;
}

// Starts a drag for a top-level window; the call does nothing for a child or while another drag
// runs. From then on SizeMoveInput feeds the mouse to TrackTo until the left button is released.
void BeginSizeMove(CWnd& wnd, int hit)
{
    SizeMove& s = State();
    if (s.wnd != nullptr || (wnd.GetStyle() & WS_CHILD))
        return;
    const HWND handle = wnd.GetSafeHwnd();
    const DWORD pos = GetMessagePos();
    s.wnd = handle;
    s.hit = hit;
    // The position is packed as two signed 16-bit halves. The GET_ macros keep the sign, which
    // screens left of or above the primary one need.
    s.start = QPoint(GET_X_LPARAM(static_cast<LPARAM>(pos)), GET_Y_LPARAM(static_cast<LPARAM>(pos)));
    wnd.GetWindowRect(&s.startRect);
    s.limits = DefaultMinMax(handle);
    // The state already names the window here, so a handler that tries to start another drag is
    // turned away by the test at the top.
    wnd.SendMessage(WM_ENTERSIZEMOVE);
    // The handler may have destroyed the window. The lookup compares addresses without touching
    // the object, and the state is cleared so that a later drag can start.
    if (CWnd::FromHandle(handle) != &wnd)
    {
        s = SizeMove();
        return;
    }
    // The message carries the address of the limits in the shared state, so whatever the handler
    // writes there is what SizedRect reads at each step.
    wnd.SendMessage(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&s.limits));
    wnd.SetCapture();
}

// Moves the dragged edges by `delta`, keeping the size within the track limits.
CRect SizedRect(const SizeMove& s, QPoint delta)
{
    CRect r = s.startRect;
    const int hit = s.hit;
    const bool left = hit == HTLEFT || hit == HTTOPLEFT || hit == HTBOTTOMLEFT;
    const bool right = hit == HTRIGHT || hit == HTTOPRIGHT || hit == HTBOTTOMRIGHT;
    const bool top = hit == HTTOP || hit == HTTOPLEFT || hit == HTTOPRIGHT;
    const bool bottom = hit == HTBOTTOM || hit == HTBOTTOMLEFT || hit == HTBOTTOMRIGHT;
    // The lower limit wins if the two contradict each other: with low 136 and high 100 the result
    // is 136.
    const auto clampSize = [](int size, int low, int high)
    { return std::max(low, std::min(size, std::max(low, high))); };
    if (left || right)
    {
        // Dragging the left edge to the right shrinks the window, hence the minus sign. With width
        // 400 and delta 30 the width is 370; with delta 300 it would be 100 and is held at a
        // minimum of, say, 136. The left edge is then set from the right one, so the opposite edge
        // stays put even at a limit.
        const int width = clampSize(r.Width() + (right ? delta.x() : -delta.x()), s.limits.ptMinTrackSize.x,
                                    s.limits.ptMaxTrackSize.x);
        if (left)
            r.left = r.right - width;
        else
            r.right = r.left + width;
    }
    if (top || bottom)
    {
        const int height = clampSize(r.Height() + (bottom ? delta.y() : -delta.y()),
                                     s.limits.ptMinTrackSize.y, s.limits.ptMaxTrackSize.y);
        if (top)
            r.top = r.bottom - height;
        else
            r.bottom = r.top + height;
    }
    return r;
}

// Places the window for one pointer position. The handler of WM_MOVING or WM_SIZING gets the
// proposed rectangle by address and may change it, so the window is set from the rectangle only
// after the message returns.
void TrackTo(CWnd& wnd, QPoint global)
{
    SizeMove& s = State();
    const QPoint delta = global - s.start;
    if (s.hit == HTCAPTION)
    {
        CRect r = s.startRect;
        r.OffsetRect(delta.x(), delta.y());
        wnd.SendMessage(WM_MOVING, 0, reinterpret_cast<LPARAM>(&r));
        // The handler may also have destroyed the window or ended the drag, so the window is
        // looked up again before it is moved.
        if (CWnd::FromHandle(s.wnd) == &wnd)
            wnd.SetWindowPos(nullptr, r.left, r.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        return;
    }
    CRect r = SizedRect(s, delta);
    // The HT and WMSZ codes list the edges in the same order, so a shift converts them: HTLEFT
    // (10) becomes WMSZ_LEFT (1) and HTBOTTOMRIGHT (17) becomes WMSZ_BOTTOMRIGHT (8).
    wnd.SendMessage(WM_SIZING, static_cast<WPARAM>(s.hit - HTLEFT + WMSZ_LEFT), reinterpret_cast<LPARAM>(&r));
    if (CWnd::FromHandle(s.wnd) == &wnd)
        wnd.SetWindowPos(nullptr, r.left, r.top, r.Width(), r.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
}

void EndSizeMove()
{
    SizeMove& s = State();
    const HWND handle = s.wnd;
    // Cleared before the capture is released and the message is sent, so handlers that run during
    // either find no drag in progress and may start a new one. The handle was copied first because
    // this wipes it.
    s = SizeMove();
    CWnd* wnd = CWnd::FromHandle(handle);
    if (wnd == nullptr)
        return;
    if (CWnd::GetCapture() == wnd)
        ReleaseCapture();
    // Looked up a second time because releasing the capture can run code that destroys the window.
    if (CWnd* w = CWnd::FromHandle(handle))
        w->SendMessage(WM_EXITSIZEMOVE);
}

// Gives the command for a caption button, or 0 for any other hit code, which the caller takes as
// nothing to do.
UINT SysCommandFor(CWnd& wnd, int hit)
{
    switch (hit)
    {
    case HTCLOSE:
        return SC_CLOSE;
    case HTMINBUTTON:
        return SC_MINIMIZE;
    case HTMAXBUTTON:
        return wnd.IsZoomed() ? SC_RESTORE : SC_MAXIMIZE;
    default:
        return 0;
    }
}

CPoint PointOf(LPARAM lParam)
{
    return CPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
}
} // namespace
} // namespace nc_detail

namespace wnd_detail
{
// Offers mouse input to the running drag; true means the drag took it and it must go no further.
// If the window has vanished, the drag is dropped and the input takes its normal way.
bool SizeMoveInput(UINT message, QPoint global)
{
    nc_detail::SizeMove& s = nc_detail::State();
    if (s.wnd == nullptr)
        return false;
    CWnd* wnd = LookupWnd(s.wnd);
    if (wnd == nullptr)
    {
        s = nc_detail::SizeMove();
        return false;
    }
    if (message == WM_MOUSEMOVE)
        nc_detail::TrackTo(*wnd, global);
    else if (message == WM_LBUTTONUP)
    {
        // The release position is applied first, so the window ends where the button was let go
        // even without a last move. EndSizeMove looks the window up itself, as this step may have
        // destroyed it.
        nc_detail::TrackTo(*wnd, global);
        nc_detail::EndSizeMove();
    }
    return true; // other buttons are swallowed while the drag lasts
}

int HitTest(CWnd& wnd, QPoint global)
{
    // While a window holds the capture, all mouse input counts as client input and WM_NCHITTEST is
    // not sent.
    if (LookupWnd(Ui().capture) != nullptr)
        return HTCLIENT;
    const auto hit = static_cast<int>(Dispatch(&wnd, WM_NCHITTEST, 0, MAKELPARAM(global.x(), global.y())));
    return hit == HTTRANSPARENT ? HTCLIENT : hit;
}

// Turns a client mouse message into its non-client twin. WM_LBUTTONDOWN (0x0201) less the distance
// 0x0160 gives WM_NCLBUTTONDOWN (0x00A1). The hit code travels in wParam, and the point stays in
// screen coordinates.
void DispatchNonClient(CWnd& wnd, UINT clientMessage, int hit, QPoint global)
{
    // WM_NCMOUSEMOVE .. WM_NCMBUTTONDBLCLK mirror WM_MOUSEMOVE .. WM_MBUTTONDBLCLK.
    const UINT message = clientMessage - (WM_MOUSEMOVE - WM_NCMOUSEMOVE);
    Dispatch(&wnd, message, static_cast<WPARAM>(hit), MAKELPARAM(global.x(), global.y()));
}
} // namespace wnd_detail

// ---------------------------------------------------------------------------
// Dispatch and default handling.

namespace window_detail
{
namespace
{
std::atomic<const MenuHooks*> g_menuHooks{nullptr};
} // namespace

// Until a table is installed an empty one stands in, so callers always get a reference. Single
// entries can still be null and must be tested before each call.
const MenuHooks& GetMenuHooks()
{
    static const MenuHooks none;
    const MenuHooks* hooks = g_menuHooks.load();
    return hooks != nullptr ? *hooks : none;
}

void InstallMenuHooks(const MenuHooks& hooks)
{
    // Only the address is kept, so the table must live as long as windows may use it; a local or
    // temporary one would leave a dangling pointer.
    g_menuHooks.store(&hooks);
}
} // namespace window_detail

namespace
{
CMenu* MenuOf(WPARAM handle)
{
    const window_detail::MenuHooks& menus = window_detail::GetMenuHooks();
    return menus.fromHandle != nullptr ? menus.fromHandle(reinterpret_cast<HMENU>(handle)) : nullptr;
}
} // namespace

// Unpacks a frame message and calls its handler. TRUE means the message belonged here. *result is
// written only for messages whose answer matters; for the others it keeps what the caller put in.
BOOL CWnd::OnFrameMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    const CPoint point = nc_detail::PointOf(lParam);
    const auto hit = static_cast<UINT>(wParam);
    switch (message)
    {
    case WM_NCCALCSIZE:
        OnNcCalcSize(static_cast<BOOL>(wParam), reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam));
        return TRUE;
    case WM_NCHITTEST:
        *result = OnNcHitTest(point);
        return TRUE;
    case WM_NCPAINT:
        OnNcPaint();
        return TRUE;
    case WM_NCACTIVATE:
        *result = OnNcActivate(static_cast<BOOL>(wParam));
        return TRUE;
    case WM_ACTIVATE:
        OnActivate(LOWORD(wParam), FromHandle(reinterpret_cast<HWND>(lParam)), HIWORD(wParam));
        return TRUE;
    case WM_NCMOUSEMOVE:
        OnNcMouseMove(hit, point);
        return TRUE;
    case WM_NCLBUTTONDOWN:
        OnNcLButtonDown(hit, point);
        return TRUE;
    case WM_NCLBUTTONUP:
        OnNcLButtonUp(hit, point);
        return TRUE;
    case WM_NCLBUTTONDBLCLK:
        OnNcLButtonDblClk(hit, point);
        return TRUE;
    case WM_GETMINMAXINFO:
        OnGetMinMaxInfo(reinterpret_cast<MINMAXINFO*>(lParam));
        return TRUE;
    case WM_ENTERSIZEMOVE:
        OnEnterSizeMove();
        return TRUE;
    case WM_EXITSIZEMOVE:
        OnExitSizeMove();
        return TRUE;
    case WM_MOVING:
        // The handler has no return value and answers by changing the rectangle in place, so the
        // result is always TRUE.
        OnMoving(static_cast<UINT>(wParam), reinterpret_cast<CRect*>(lParam));
        *result = TRUE;
        return TRUE;
    case WM_SIZING:
        OnSizing(static_cast<UINT>(wParam), reinterpret_cast<CRect*>(lParam));
        *result = TRUE;
        return TRUE;
    case WM_SYSCOMMAND:
        OnSysCommand(static_cast<UINT>(wParam), lParam);
        return TRUE;
    case WM_INITMENU:
        OnInitMenu(MenuOf(wParam));
        return TRUE;
    case WM_INITMENUPOPUP:
        OnInitMenuPopup(MenuOf(wParam), LOWORD(static_cast<WPARAM>(lParam)),
                        HIWORD(static_cast<WPARAM>(lParam)));
        return TRUE;
    default:
        return FALSE;
    }
}

// Default actions are chained through messages: a press on the caption becomes WM_SYSCOMMAND with
// SC_MOVE, and that starts the drag. A window can therefore step in at either stage. FALSE means
// there is no default here.
BOOL CWnd::DefFrameProc(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    const int hit = static_cast<int>(wParam);
    const bool topLevel = !(GetStyle() & WS_CHILD);
    const window_detail::MenuHooks& menus = window_detail::GetMenuHooks();
    // The menu bar is asked first and can take any message, including those handled below.
    if (menus.defMenuBarProc != nullptr && menus.defMenuBarProc(*this, message, wParam, lParam, result))
        return TRUE;
    switch (message)
    {
    case WM_NCHITTEST:
    {
        CRect window;
        GetWindowRect(&window);
        CRect client;
        GetClientRect(&client);
        ClientToScreen(&client);
        // The default knows no caption, sizing edges or buttons: a point in the window but outside
        // the client area is just HTBORDER. A window that wants to be dragged or sized must answer
        // WM_NCHITTEST with those codes itself.
        const CPoint p = nc_detail::PointOf(lParam);
        *result = client.PtInRect(p) ? HTCLIENT : window.PtInRect(p) ? HTBORDER : HTNOWHERE;
        return TRUE;
    }
    case WM_NCACTIVATE:
        // The frame shows the new state.
        if (!CWndAccess::Impl(*this).ncMargins.isNull())
            RedrawWindow(nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
        *result = TRUE;
        return TRUE;
    case WM_NCLBUTTONDOWN:
        // A press on a child's frame counts as handled but starts nothing.
        if (!topLevel)
            return TRUE;
        // The low four bits of the command carry the detail: HTBOTTOMRIGHT gives SC_SIZE | 8, that
        // is 0xF008. Moves and sizes begin at the press, while the caption buttons are only
        // remembered and act on release.
        if (hit == HTCAPTION)
            SendMessage(WM_SYSCOMMAND, SC_MOVE | HTCAPTION, lParam);
        else if (nc_detail::IsSizingHit(hit))
            SendMessage(WM_SYSCOMMAND, SC_SIZE | static_cast<UINT>(hit - HTLEFT + WMSZ_LEFT), lParam);
        else if (hit == HTCLOSE || hit == HTMINBUTTON || hit == HTMAXBUTTON)
            CWndAccess::Impl(*this).ncPressedHit = hit;
        return TRUE;
    case WM_NCLBUTTONUP:
    {
        // The remembered button is cleared at each release, so a press on the close button let go
        // elsewhere does nothing and cannot match a later release. If nothing was pressed and hit
        // is 0 the two are equal, but SysCommandFor then gives no command.
        const int pressed = std::exchange(CWndAccess::Impl(*this).ncPressedHit, 0);
        if (topLevel && pressed == hit)
        {
            if (const UINT command = nc_detail::SysCommandFor(*this, hit))
                SendMessage(WM_SYSCOMMAND, command, lParam);
        }
        return TRUE;
    }
    case WM_NCLBUTTONDBLCLK:
        if (topLevel && hit == HTCAPTION && (GetStyle() & WS_MAXIMIZEBOX))
            SendMessage(WM_SYSCOMMAND, IsZoomed() ? SC_RESTORE : SC_MAXIMIZE, lParam);
        return TRUE;
    case WM_SYSCOMMAND:
        // Strips the low four bits, so that 0xF012, sent for a caption drag, is recognised as
        // SC_MOVE (0xF010).
        switch (static_cast<UINT>(wParam) & 0xFFF0)
        {
        case SC_CLOSE:
            SendMessage(WM_CLOSE);
            break;
        case SC_MINIMIZE:
            ShowWindow(SW_MINIMIZE);
            break;
        case SC_MAXIMIZE:
            ShowWindow(SW_SHOWMAXIMIZED);
            break;
        case SC_RESTORE:
            ShowWindow(SW_RESTORE);
            break;
        case SC_MOVE:
            nc_detail::BeginSizeMove(*this, HTCAPTION);
            break;
        case SC_SIZE:
            // Reverses the packing done at the press: 0xF008 gives side 8, and 8 - 1 + 10 is
            // HTBOTTOMRIGHT (17). A plain SC_SIZE has side 0, names no edge and starts nothing.
            if (const UINT side = static_cast<UINT>(wParam) & 0x000F;
                side >= WMSZ_LEFT && side <= WMSZ_BOTTOMRIGHT)
                nc_detail::BeginSizeMove(*this, static_cast<int>(side - WMSZ_LEFT) + HTLEFT);
            break;
        default:
            break;
        }
        return TRUE;
    case WM_INITMENUPOPUP:
        // The high word is set for the system menu, whose items are not run through the command
        // update.
        if (!HIWORD(static_cast<WPARAM>(lParam)) && menus.updateCommandUI != nullptr)
            menus.updateCommandUI(this, MenuOf(wParam));
        return TRUE;
    case WM_MEASUREITEM:
    {
        auto* measure = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
        // FALSE leaves owner-drawn items of other controls to the caller.
        if (measure == nullptr || measure->CtlType != ODT_MENU)
            return FALSE;
        if (menus.measureItem != nullptr)
            menus.measureItem(measure);
        *result = TRUE;
        return TRUE;
    }
    case WM_DRAWITEM:
    {
        auto* draw = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
        if (draw == nullptr || draw->CtlType != ODT_MENU)
            return FALSE;
        if (menus.drawItem != nullptr)
            menus.drawItem(draw);
        *result = TRUE;
        return TRUE;
    }
    default:
        return FALSE;
    }
}

// Default handlers, each running Default() as in MFC.
void CWnd::OnNcCalcSize(BOOL, NCCALCSIZE_PARAMS*)
{
    Default();
}
LRESULT CWnd::OnNcHitTest(CPoint)
{
    return Default();
}
void CWnd::OnNcPaint()
{
    Default();
}
BOOL CWnd::OnNcActivate(BOOL)
{
    return static_cast<BOOL>(Default());
}
void CWnd::OnActivate(UINT, CWnd*, BOOL)
{
    Default();
}
void CWnd::OnNcMouseMove(UINT, CPoint)
{
    Default();
}
void CWnd::OnNcLButtonDown(UINT, CPoint)
{
    Default();
}
void CWnd::OnNcLButtonUp(UINT, CPoint)
{
    Default();
}
void CWnd::OnNcLButtonDblClk(UINT, CPoint)
{
    Default();
}
void CWnd::OnGetMinMaxInfo(MINMAXINFO*)
{
    Default();
}
void CWnd::OnEnterSizeMove()
{
    Default();
}
void CWnd::OnExitSizeMove()
{
    Default();
}
void CWnd::OnMoving(UINT, CRect*)
{
    Default();
}
void CWnd::OnSizing(UINT, CRect*)
{
    Default();
}
void CWnd::OnSysCommand(UINT, LPARAM)
{
    Default();
}
void CWnd::OnInitMenu(CMenu*)
{
    Default();
}
void CWnd::OnInitMenuPopup(CMenu*, UINT, BOOL)
{
    Default();
}

BOOL CWnd::OnCmdMsg(UINT, int, void*, AFX_CMDHANDLERINFO*)
{
    return FALSE;
}

// ---------------------------------------------------------------------------
// Placement: the normal rectangle is kept in work-area coordinates.

BOOL CWnd::GetWindowPlacement(WINDOWPLACEMENT* placement) const
{
    if (wnd_detail::RefusedOffUiThread("GetWindowPlacement"))
        return FALSE;
    QWidget* w = CWndAccess::Widget(this);
    if (placement == nullptr || w == nullptr)
        return FALSE;
    const CRect work = GetWorkAreaOf(GetSafeHwnd());
    CRect r;
    if (w->isWindow())
    {
        // The normal geometry is the rectangle to return to from a maximized or minimized state.
        // Where the toolkit has none, the present geometry is used.
        const QRect normal = w->normalGeometry();
        r = nc_detail::FromQRect(normal.isValid() ? normal : w->geometry());
        // With a work area that starts at y = 40, a window at y = 140 is stored as 100.
        // SetWindowPlacement adds the 40 back, so the two must use the same origin.
        r.OffsetRect(-work.left, -work.top);
    }
    else if (IsZoomed() || IsIconic())
        r = nc_detail::FromQRect(CWndAccess::Impl(*this).restoreRect);
    else
    {
        // A child's place is in its parent's client coordinates.
        GetWindowRect(&r);
        if (CWnd* parent = GetParent())
            parent->ScreenToClient(&r);
    }
    placement->length = sizeof(WINDOWPLACEMENT);
    placement->flags = 0;
    // Minimized is tested before maximized, so a window that is both reports minimized. A window
    // without WS_VISIBLE then reports SW_HIDE whatever its state.
    placement->showCmd = IsIconic() ? SW_SHOWMINIMIZED : IsZoomed() ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
    if (!(GetStyle() & WS_VISIBLE))
        placement->showCmd = SW_HIDE;
    placement->ptMinPosition = CPoint(-1, -1);
    placement->ptMaxPosition = CPoint(-1, -1);
    placement->rcNormalPosition = r;
    return TRUE;
}

BOOL CWnd::SetWindowPlacement(const WINDOWPLACEMENT* placement)
{
    if (wnd_detail::RefusedOffUiThread("SetWindowPlacement"))
        return FALSE;
    QWidget* w = CWndAccess::Widget(this);
    // The length must be filled in, as GetWindowPlacement does; a structure built by hand without
    // it is refused. This and the empty-rectangle test come before any change to the window.
    if (placement == nullptr || w == nullptr || placement->length != sizeof(WINDOWPLACEMENT))
        return FALSE;
    CRect r = placement->rcNormalPosition;
    if (r.Width() <= 0 || r.Height() <= 0)
        return FALSE;
    if (w->isWindow())
    {
        const CRect work = GetWorkAreaOf(GetSafeHwnd());
        r.OffsetRect(work.left, work.top);
    }
    const HWND handle = GetSafeHwnd();
    // Restored first, so that the rectangle is applied to the window in its normal state and not
    // to a maximized or minimized one.
    if (IsZoomed() || IsIconic())
        ShowWindow(SW_RESTORE);
    // Showing and moving run handlers that may destroy the window, so after each the saved handle
    // is checked before the object is used again.
    if (CWnd::FromHandle(handle) != this)
        return FALSE;
    MoveWindow(r);
    if (CWnd::FromHandle(handle) != this)
        return FALSE;
    switch (placement->showCmd)
    {
    case SW_HIDE:
        ShowWindow(SW_HIDE);
        break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
        ShowWindow(SW_SHOWMINIMIZED);
        break;
    case SW_SHOWMAXIMIZED:
        ShowWindow(SW_SHOWMAXIMIZED);
        break;
    // SW_SHOWNORMAL and every value not listed above show the window in its normal state.
    default:
        ShowWindow(SW_SHOWNORMAL);
        break;
    }
    return TRUE;
}

// ---------------------------------------------------------------------------
// Metrics and monitors.

int GetSystemMetrics(int index)
{
    EnsureGuiApplication();
    QScreen* primary = QGuiApplication::primaryScreen();
    // Without a screen a size of 1024 by 768 is assumed, the same as GetWorkAreaOf falls back to,
    // so callers do not get an empty desktop.
    const QRect screen = primary != nullptr ? primary->geometry() : QRect(0, 0, 1024, 768);
    const QRect virt = primary != nullptr ? primary->virtualGeometry() : screen;
    switch (index)
    {
    case SM_CXSCREEN:
    case SM_CXFULLSCREEN:
        return screen.width();
    case SM_CYSCREEN:
    case SM_CYFULLSCREEN:
        return screen.height();
    case SM_XVIRTUALSCREEN:
        return virt.left();
    case SM_YVIRTUALSCREEN:
        return virt.top();
    case SM_CXVIRTUALSCREEN:
        return virt.width();
    case SM_CYVIRTUALSCREEN:
        return virt.height();
    // A window may grow slightly beyond all screens together: a desktop 3840 wide gives 3852 at
    // scale 1. DefaultMinMax uses this as the upper limit of a drag.
    case SM_CXMAXTRACK:
        return virt.width() + nc_detail::Scaled(12);
    case SM_CYMAXTRACK:
        return virt.height() + nc_detail::Scaled(12);
    case SM_CMONITORS:
        return static_cast<int>(QGuiApplication::screens().size());
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
    case SM_CYVSCROLL:
    case SM_CXHSCROLL:
    case SM_CYVTHUMB:
    case SM_CXHTHUMB:
        return nc_detail::Scaled(17);
    // The borders, edges and frames down to SM_CYFRAME are fixed pixel counts and do not grow with
    // the DPI scale, unlike the sizes passed through Scaled.
    case SM_CXBORDER:
    case SM_CYBORDER:
    case SM_CXFOCUSBORDER:
    case SM_CYFOCUSBORDER:
        return 1;
    case SM_CXEDGE:
    case SM_CYEDGE:
        return 2;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME:
        return 3;
    case SM_CXFRAME:
    case SM_CYFRAME:
        return 4;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR:
        return nc_detail::Scaled(32);
    case SM_CXSMICON:
    case SM_CYSMICON:
    case SM_CXMENUCHECK:
    case SM_CYMENUCHECK:
        return nc_detail::Scaled(16);
    case SM_CYCAPTION:
        return nc_detail::Scaled(23);
    case SM_CYMENU:
        return nc_detail::Scaled(20);
    case SM_CXSIZE:
    case SM_CYSIZE:
        return nc_detail::Scaled(36);
    case SM_CXSMSIZE:
    case SM_CYSMSIZE:
    case SM_CYSMCAPTION:
        return nc_detail::Scaled(22);
    case SM_CXMENUSIZE:
    case SM_CYMENUSIZE:
        return nc_detail::Scaled(19);
    case SM_CXMIN:
    case SM_CXMINTRACK:
        return nc_detail::Scaled(136);
    case SM_CYMIN:
    case SM_CYMINTRACK:
        return nc_detail::Scaled(39);
    case SM_CXMINIMIZED:
        return nc_detail::Scaled(160);
    case SM_CYMINIMIZED:
        return nc_detail::Scaled(28);
    case SM_CXICONSPACING:
    case SM_CYICONSPACING:
        return nc_detail::Scaled(75);
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK:
        return 4;
    case SM_CXMAXIMIZED:
        return screen.width() + 16;
    case SM_CYMAXIMIZED:
        return screen.height() + 16;
    // An unlisted index gives 0, which a caller cannot tell from a metric that is really 0.
    default:
        return 0;
    }
}

HMONITOR MonitorFromPoint(CPoint point, DWORD flags)
{
    EnsureGuiApplication();
    return nc_detail::ToHandle(nc_detail::ScreenAt(QPoint(point.x, point.y), flags));
}

HMONITOR MonitorFromRect(const CRect* rect, DWORD flags)
{
    if (rect == nullptr)
        return nullptr;
    // The centre alone decides, not the larger overlap. With screens at 0 to 1919 and 1920 to
    // 3839, a rectangle from 1800 to 2200 has its centre at 2000 and belongs to the second.
    return MonitorFromPoint(rect->CenterPoint(), flags);
}

HMONITOR MonitorFromWindow(HWND wnd, DWORD flags)
{
    CWnd* w = CWnd::FromHandle(wnd);
    // For an unknown window the origin stands in, so the caller gets the screen there or else the
    // primary one, unless it asked for null.
    if (w == nullptr)
        return flags == MONITOR_DEFAULTTONULL ? nullptr
                                              : MonitorFromPoint(CPoint(0, 0), MONITOR_DEFAULTTOPRIMARY);
    CRect r;
    w->GetWindowRect(&r);
    return MonitorFromRect(&r, flags);
}

BOOL GetMonitorInfo(HMONITOR monitor, MONITORINFO* info)
{
    QScreen* screen = nc_detail::FromHandle(monitor);
    // On failure the structure is left untouched, so the caller must test the result before
    // reading it.
    if (screen == nullptr || info == nullptr)
        return FALSE;
    info->rcMonitor = nc_detail::FromQRect(screen->geometry());
    info->rcWork = nc_detail::FromQRect(screen->availableGeometry());
    info->dwFlags = screen == QGuiApplication::primaryScreen() ? MONITORINFOF_PRIMARY : 0;
    return TRUE;
}

CRect GetWorkAreaOf(HWND wnd)
{
    MONITORINFO info;
    // An unknown window still gets a work area, that of the screen at the origin or the primary
    // one. The fixed rectangle below serves only when no monitor is found.
    if (GetMonitorInfo(MonitorFromWindow(wnd, MONITOR_DEFAULTTONEAREST), &info))
        return info.rcWork;
    return CRect(0, 0, 1024, 768);
}
