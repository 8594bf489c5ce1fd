// Message dispatch of CWnd: the window procedure, the default procedure and
// the default handlers, which all run Default() as in MFC.

#include "platform/window/Wnd.h"

#include "platform/base/ControlMessages.h"
#include "platform/window/WndDc.h"
#include "platform/window/detail/WndWidget.h"

#include <algorithm>
#include <cstring>

// Takes a window's messages through two stages. WindowProc offers a message to OnWndMsg, which
// unpacks wParam and lParam for the matching handler; what that reports as unhandled goes on to
// DefWindowProc. There a control attached to the window answers first, and the built-in behaviour
// covers the rest. Handlers such as OnPaint just call Default(), so an override that leaves out
// its base call replaces the default behaviour, while the command, notify and item handlers first
// offer the message to the control it concerns.
LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    if (!OnWndMsg(message, wParam, lParam, &result))
        result = DefWindowProc(message, wParam, lParam);
    return result;
}

// The switch runs only for messages the control procedure turned down. What the switch does not
// know ends in DefFrameProc, whose result counts only when it reports the message as handled;
// otherwise the answer is 0.
LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    wnd_detail::WndImpl& impl = *m_impl;
    if (impl.control)
    {
        // Held for the call: the handler may destroy the window.
        const std::shared_ptr<wnd_detail::ControlProc> control = impl.control;
        LRESULT controlResult = 0;
        if (control->WndProc(*this, message, wParam, lParam, &controlResult))
            return controlResult;
    }
    // The parent pointer alone is not enough: an owned popup keeps its owner there too, and
    // messages that climb to the parent must not climb to an owner.
    const bool child = (impl.style & WS_CHILD) && impl.parent != nullptr;
    switch (message)
    {
    case WM_CLOSE:
        // Closing destroys the window by default, so an OnClose override keeps it open by not
        // calling its base.
        DestroyWindow();
        return 0;
    case WM_PAINT:
        // A handler that made its own paint DC has set paintBegun and needs nothing more.
        // Otherwise the DC made here lives for this one statement, so that the update region does
        // not stay dirty.
        if (impl.inPaint && !impl.paintBegun)
            CPaintDC dc(this); // validates and erases, as BeginPaint/EndPaint do
        return 0;
    case WM_ERASEBKGND:
        // wParam carries a CDC pointer. FALSE tells the sender that the background is still
        // unerased, which a paint DC passes on as PAINTSTRUCT::fErase.
        if (impl.classBackground == kNoClassBackground || wParam == 0)
            return FALSE;
        {
            auto* dc = reinterpret_cast<CDC*>(wParam);
            CRect box;
            dc->GetClipBox(&box);
            dc->FillSolidRect(&box, impl.classBackground);
        }
        return TRUE;
    case WM_SETCURSOR:
    {
        // The question climbs to the topmost parent before this window acts, and a TRUE from above
        // keeps the child from setting its own cursor.
        if (child && impl.parent->SendMessage(WM_SETCURSOR, wParam, lParam))
            return TRUE;
        if (reinterpret_cast<HWND>(wParam) != GetSafeHwnd())
            return FALSE; // asked on behalf of a child: the child sets its own
        // The cast through short keeps negative hit codes: HTERROR is -2 and would otherwise read
        // as 65534.
        const int hit = static_cast<short>(LOWORD(static_cast<WPARAM>(lParam)));
        if (hit == HTCLIENT)
        {
            ::SetCursor(impl.classCursor != nullptr ? impl.classCursor : LoadCursor(nullptr, IDC_ARROW));
            return FALSE;
        }
        ::SetCursor(LoadCursor(nullptr, wnd_detail::CursorForHit(hit)));
        return TRUE;
    }
    case WM_MOUSEACTIVATE:
        // The parents have their say first; the first answer given holds.
        if (child)
        {
            // The MA_ codes start at 1, so zero means that the parent gave no answer.
            if (const LRESULT answer = impl.parent->SendMessage(WM_MOUSEACTIVATE, wParam, lParam))
                return answer;
        }
        return MA_ACTIVATE;
    case WM_ACTIVATE:
        // An activated window takes the focus, unless it already lies inside it.
        if (LOWORD(wParam) != WA_INACTIVE && HIWORD(wParam) == 0)
        {
            // The high word is the minimized flag, so a window activated while minimized does not
            // get this far.
            CWnd* focus = CWnd::GetFocus();
            if (focus == nullptr || (focus != this && !IsChild(focus)))
                SetFocus();
        }
        return 0;
    case WM_PRINT:
        wnd_detail::PrintWindowDefault(*this, reinterpret_cast<CDC*>(wParam), static_cast<DWORD>(lParam));
        return 0;
    case WM_PRINTCLIENT:
        wnd_detail::PrintClientDefault(*this, reinterpret_cast<CDC*>(wParam));
        return 0;
    case WM_MOUSEWHEEL:
        // The wheel climbs from child to parent until a window handles it; at a top-level window
        // it ends with 0.
        return child ? impl.parent->SendMessage(message, wParam, lParam) : 0;
    case WM_CHARTOITEM:
        return -1; // the list box's own handling
    case WM_RBUTTONUP:
    {
        // The button message carries client coordinates but WM_CONTEXTMENU screen ones. An
        // OnRButtonUp override that skips its base also suppresses the context menu.
        CPoint p(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        ClientToScreen(&p);
        SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(GetSafeHwnd()), MAKELPARAM(p.x, p.y));
        return 0;
    }
    case WM_KEYUP:
        // An lParam of -1 marks a menu asked for by keyboard; OnWndMsg unpacks it as the point
        // (-1, -1).
        if (wParam == VK_APPS)
            SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(GetSafeHwnd()), -1);
        return 0;
    case WM_SYSKEYDOWN:
        if (wParam == VK_F10 && GetKeyState(VK_SHIFT) < 0)
            SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(GetSafeHwnd()), -1);
        return 0;
    case WM_CONTEXTMENU:
        // wParam stays unchanged on the way up, so the parent can tell which child was clicked.
        return child ? impl.parent->SendMessage(message, wParam, lParam) : 0;
    case WM_SETTEXT:
        impl.text = lParam != 0 ? reinterpret_cast<const char*>(lParam) : "";
        if (impl.widget && impl.widget->isWindow())
            impl.widget->setWindowTitle(QString::fromStdString(impl.text));
        return TRUE;
    case WM_GETTEXTLENGTH:
        return static_cast<LRESULT>(impl.text.size());
    case WM_GETTEXT:
    {
        auto* buffer = reinterpret_cast<char*>(lParam);
        if (buffer == nullptr || wParam == 0)
            return 0;
        // The copy is cut to leave room for the terminator, which the result does not count:
        // "Hello" into 4 bytes gives min(5, 3) = 3, so "Hel" is stored and 3 returned. The test
        // for a zero wParam above keeps the subtraction from wrapping round.
        const size_t n = std::min(impl.text.size(), static_cast<size_t>(wParam) - 1);
        std::memcpy(buffer, impl.text.data(), n);
        buffer[n] = '\0';
        return static_cast<LRESULT>(n);
    }
    default:
    {
        LRESULT result = 0;
        return DefFrameProc(message, wParam, lParam, &result) ? result : 0;
    }
    }
}

// TRUE means that a handler took the message and *result holds its answer, which stays 0 for
// handlers that return nothing. FALSE sends WindowProc on to DefWindowProc.
BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    // These are unpacked for any message but mean something only where the message packs its
    // parameters this way. Coordinates are read as signed words, because a captured pointer can
    // lie left of or above the client area.
    const CPoint point(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    const auto flags = static_cast<UINT>(wParam);
    // KeyParam's upper bits arrive here shifted down by 16: bit 24 (extended key) becomes 0x100 in
    // keyFlags and bit 31 (release) becomes 0x8000.
    const auto keyRepeat = static_cast<UINT>(LOWORD(static_cast<WPARAM>(lParam)));
    const auto keyFlags = static_cast<UINT>(HIWORD(static_cast<WPARAM>(lParam)));
    *result = 0;
    switch (message)
    {
    case WM_CREATE:
        *result = OnCreate(reinterpret_cast<LPCREATESTRUCT>(lParam));
        return TRUE;
    case WM_DESTROY:
        OnDestroy();
        return TRUE;
    case WM_NCDESTROY:
        // The object may delete itself in this call. Nothing that follows, here or in WindowProc,
        // may touch a member.
        OnNcDestroy();
        return TRUE;
    case WM_SIZE:
        OnSize(flags, LOWORD(static_cast<WPARAM>(lParam)), HIWORD(static_cast<WPARAM>(lParam)));
        return TRUE;
    case WM_MOVE:
        OnMove(point.x, point.y);
        return TRUE;
    case WM_PAINT:
        OnPaint();
        return TRUE;
    case WM_ERASEBKGND:
        *result = OnEraseBkgnd(reinterpret_cast<CDC*>(wParam));
        return TRUE;
    case WM_MOUSEMOVE:
        OnMouseMove(flags, point);
        return TRUE;
    case WM_LBUTTONDOWN:
        OnLButtonDown(flags, point);
        return TRUE;
    case WM_LBUTTONUP:
        OnLButtonUp(flags, point);
        return TRUE;
    case WM_LBUTTONDBLCLK:
        OnLButtonDblClk(flags, point);
        return TRUE;
    case WM_RBUTTONDOWN:
        OnRButtonDown(flags, point);
        return TRUE;
    case WM_RBUTTONUP:
        OnRButtonUp(flags, point);
        return TRUE;
    case WM_RBUTTONDBLCLK:
        OnRButtonDblClk(flags, point);
        return TRUE;
    case WM_MBUTTONDOWN:
        OnMButtonDown(flags, point);
        return TRUE;
    case WM_MBUTTONUP:
        OnMButtonUp(flags, point);
        return TRUE;
    case WM_MBUTTONDBLCLK:
        OnMButtonDblClk(flags, point);
        return TRUE;
    // Unlike in the button messages, the point is in screen coordinates here.
    case WM_MOUSEWHEEL:
        *result = OnMouseWheel(LOWORD(wParam), GET_WHEEL_DELTA_WPARAM(wParam), point);
        return TRUE;
    case WM_MOUSELEAVE:
        OnMouseLeave();
        return TRUE;
    case WM_SETCURSOR:
        *result = OnSetCursor(FromHandle(reinterpret_cast<HWND>(wParam)),
                              static_cast<UINT>(static_cast<short>(LOWORD(static_cast<WPARAM>(lParam)))),
                              HIWORD(static_cast<WPARAM>(lParam)));
        return TRUE;
    case WM_KEYDOWN:
        OnKeyDown(flags, keyRepeat, keyFlags);
        return TRUE;
    case WM_KEYUP:
        OnKeyUp(flags, keyRepeat, keyFlags);
        return TRUE;
    case WM_SYSKEYDOWN:
        OnSysKeyDown(flags, keyRepeat, keyFlags);
        return TRUE;
    case WM_SYSKEYUP:
        OnSysKeyUp(flags, keyRepeat, keyFlags);
        return TRUE;
    case WM_CHAR:
        OnChar(flags, keyRepeat, keyFlags);
        return TRUE;
    case WM_SYSCHAR:
        OnSysChar(flags, keyRepeat, keyFlags);
        return TRUE;
    case WM_SETFOCUS:
        OnSetFocus(FromHandle(reinterpret_cast<HWND>(wParam)));
        return TRUE;
    case WM_KILLFOCUS:
        OnKillFocus(FromHandle(reinterpret_cast<HWND>(wParam)));
        return TRUE;
    case WM_CONTEXTMENU:
        OnContextMenu(FromHandle(reinterpret_cast<HWND>(wParam)), point);
        return TRUE;
    case WM_TIMER:
        OnTimer(static_cast<UINT_PTR>(wParam));
        return TRUE;
    case WM_COMMAND:
        // A command nobody took is reported as unhandled, so that DefWindowProc still gets it.
        if (!OnCommand(wParam, lParam))
            return FALSE;
        *result = 1;
        return TRUE;
    case WM_NOTIFY:
    {
        auto* header = reinterpret_cast<const NMHDR*>(lParam);
        // OnNotify reads the header and its sender without testing them and relies on this check.
        return header != nullptr && header->hwndFrom != nullptr && OnNotify(wParam, lParam, result);
    }
    case WM_CLOSE:
        OnClose();
        return TRUE;
    case WM_SHOWWINDOW:
        OnShowWindow(static_cast<BOOL>(wParam), static_cast<UINT>(lParam));
        return TRUE;
    case WM_ENABLE:
        OnEnable(static_cast<BOOL>(wParam));
        return TRUE;
    case WM_CAPTURECHANGED:
        OnCaptureChanged(FromHandle(reinterpret_cast<HWND>(lParam)));
        return TRUE;
    // These seven messages have consecutive numbers, so the difference gives the CTLCOLOR_ type:
    // WM_CTLCOLOREDIT yields 1 and WM_CTLCOLORSTATIC 6. The result is a CBrush pointer packed into
    // an LRESULT.
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
        *result = reinterpret_cast<LRESULT>(OnCtlColor(reinterpret_cast<CDC*>(wParam),
                                                       FromHandle(reinterpret_cast<HWND>(lParam)),
                                                       message - WM_CTLCOLORMSGBOX));
        return TRUE;
    case WM_HSCROLL:
    case WM_VSCROLL:
    {
        const auto code = static_cast<UINT>(LOWORD(wParam));
        // The position is a signed 16-bit value: 0xFFF6 is widened as -10, and a handler gets -10
        // back by casting the UINT to int.
        const auto pos = static_cast<UINT>(static_cast<short>(HIWORD(wParam)));
        CWnd* bar = FromHandle(reinterpret_cast<HWND>(lParam));
        if (message == WM_HSCROLL)
            OnHScroll(code, pos, bar);
        else
            OnVScroll(code, pos, bar);
        return TRUE;
    }
    case WM_DRAWITEM:
        OnDrawItem(static_cast<int>(wParam), reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
        *result = TRUE;
        return TRUE;
    case WM_MEASUREITEM:
        OnMeasureItem(static_cast<int>(wParam), reinterpret_cast<LPMEASUREITEMSTRUCT>(lParam));
        *result = TRUE;
        return TRUE;
    case WM_GETDLGCODE:
        *result = static_cast<LRESULT>(OnGetDlgCode());
        return TRUE;
    default:
        return OnFrameMsg(message, wParam, lParam, result);
    }
}

// Default handlers.
int CWnd::OnCreate(LPCREATESTRUCT)
{
    return static_cast<int>(Default());
}
void CWnd::OnDestroy()
{
    Default();
}
void CWnd::OnNcDestroy()
{
    // The order matters. Default() runs while the handle still names this object, and the teardown
    // is skipped if the handle is already gone or names another object. PostNcDestroy comes last
    // because an override may delete the object, as the placeholder windows do.
    Default();
    if (GetSafeHwnd() != nullptr && wnd_detail::LookupWnd(GetSafeHwnd()) == this)
        wnd_detail::FinishDestroy(*this);
    PostNcDestroy();
}
void CWnd::OnSize(UINT, int, int)
{
    Default();
}
void CWnd::OnMove(int, int)
{
    Default();
}
void CWnd::OnPaint()
{
    Default();
}
BOOL CWnd::OnEraseBkgnd(CDC*)
{
    return static_cast<BOOL>(Default());
}
void CWnd::OnMouseMove(UINT, CPoint)
{
    Default();
}
void CWnd::OnLButtonDown(UINT, CPoint)
{
    Default();
}
void CWnd::OnLButtonUp(UINT, CPoint)
{
    Default();
}
void CWnd::OnLButtonDblClk(UINT, CPoint)
{
    Default();
}
void CWnd::OnRButtonDown(UINT, CPoint)
{
    Default();
}
void CWnd::OnRButtonUp(UINT, CPoint)
{
    Default();
}
void CWnd::OnRButtonDblClk(UINT, CPoint)
{
    Default();
}
void CWnd::OnMButtonDown(UINT, CPoint)
{
    Default();
}
void CWnd::OnMButtonUp(UINT, CPoint)
{
    Default();
}
void CWnd::OnMButtonDblClk(UINT, CPoint)
{
    Default();
}
BOOL CWnd::OnMouseWheel(UINT, short, CPoint)
{
    return static_cast<BOOL>(Default());
}
void CWnd::OnMouseLeave()
{
    Default();
}
BOOL CWnd::OnSetCursor(CWnd*, UINT, UINT)
{
    return static_cast<BOOL>(Default());
}
void CWnd::OnKeyDown(UINT, UINT, UINT)
{
    Default();
}
void CWnd::OnKeyUp(UINT, UINT, UINT)
{
    Default();
}
void CWnd::OnSysKeyDown(UINT, UINT, UINT)
{
    Default();
}
void CWnd::OnSysKeyUp(UINT, UINT, UINT)
{
    Default();
}
void CWnd::OnChar(UINT, UINT, UINT)
{
    Default();
}
void CWnd::OnSysChar(UINT, UINT, UINT)
{
    Default();
}
void CWnd::OnSetFocus(CWnd*)
{
    Default();
}
void CWnd::OnKillFocus(CWnd*)
{
    Default();
}
void CWnd::OnContextMenu(CWnd*, CPoint)
{
    Default();
}
void CWnd::OnTimer(UINT_PTR)
{
    Default();
}
BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam)
{
    CWnd* control = FromHandle(reinterpret_cast<HWND>(lParam));
    // The control that sent the command gets the first chance to handle it itself. No result
    // pointer is passed here, so an OnChildNotify override must not write through it for
    // WM_COMMAND.
    if (control != nullptr && control->OnChildNotify(WM_COMMAND, wParam, lParam, nullptr))
        return TRUE;
    // Menus and accelerators (no control) route as CN_COMMAND; controls with their notification code.
    const int code = control == nullptr ? CN_COMMAND : static_cast<int>(HIWORD(wParam));
    // A click on button 1001 arrives with 1001 in the low word and BN_CLICKED in the high word,
    // and is routed as that pair.
    return OnCmdMsg(LOWORD(wParam), code, nullptr, nullptr);
}
BOOL CWnd::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    auto* header = reinterpret_cast<const NMHDR*>(lParam);
    CWnd* control = FromHandle(header->hwndFrom);
    return control != nullptr && control->OnChildNotify(WM_NOTIFY, wParam, lParam, result);
}
BOOL CWnd::OnChildNotify(UINT, WPARAM, LPARAM, LRESULT*)
{
    // By default a control declines, which leaves the message to its parent.
    return FALSE;
}
void CWnd::OnClose()
{
    Default();
}
void CWnd::OnShowWindow(BOOL, UINT)
{
    Default();
}
void CWnd::OnEnable(BOOL)
{
    Default();
}
void CWnd::OnCaptureChanged(CWnd*)
{
    Default();
}
CBrush* CWnd::OnCtlColor(CDC*, CWnd*, UINT)
{
    return reinterpret_cast<CBrush*>(Default());
}
void CWnd::OnHScroll(UINT, UINT, CWnd*)
{
    Default();
}
void CWnd::OnVScroll(UINT, UINT, CWnd*)
{
    Default();
}
void CWnd::OnDrawItem(int, LPDRAWITEMSTRUCT drawItem)
{
    // For a menu item hwndItem holds a menu handle, not a window, so it must not be looked up.
    CWnd* control =
        drawItem != nullptr && drawItem->CtlType != ODT_MENU ? FromHandle(drawItem->hwndItem) : nullptr;
    // The control's result is dropped because OnWndMsg answers TRUE for this message in any case.
    LRESULT ignored = 0;
    if (control == nullptr ||
        !control->OnChildNotify(WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(drawItem), &ignored))
        Default();
}
// The structure carries no window handle, so the control is found by its id, unlike in OnDrawItem.
void CWnd::OnMeasureItem(int id, LPMEASUREITEMSTRUCT measureItem)
{
    // The item's control is the child with the id (menus have no control).
    CWnd* control = measureItem != nullptr && measureItem->CtlType != ODT_MENU ? GetDlgItem(id) : nullptr;
    LRESULT ignored = 0;
    if (control == nullptr ||
        !control->OnChildNotify(WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(measureItem), &ignored))
        Default();
}
UINT CWnd::OnGetDlgCode()
{
    return static_cast<UINT>(Default());
}
