/*
 * Paints a standard button window while CButton's window procedure goes on handling the input.
 * Paint translates the button's state into a DRAWITEMSTRUCT, asks the parent for colours and calls
 * DrawItem, which runs the background, border, content and focus steps in that order. Mouse
 * messages keep the hover flag and the auto-repeat timer up to date; the paint steps read the
 * flag, and the timer sends clicks to the parent. The menu button takes a press before that path,
 * runs its menu to the end and reports a choice as the same BN_CLICKED command.
 */
#include "ui/controls/MFCButton.h"

#include "platform/controls/CommonControls.h"
#include "platform/menus/Menu.h"
#include "platform/window/WndDc.h"
#include "ui/controls/ControlFonts.h"
#include "ui/theme/VisualManager.h"

#include <algorithm>

namespace
{
// Room between the face's edge and its content, and around measured text.
constexpr int kBorderInset = 2;
constexpr int kTextMarginX = 6;
constexpr int kTextMarginY = 4;
// The width of the base menu button's arrow zone.
constexpr int kMenuArrowWidth = 16;

UINT AlignFormat(CMFCButton::AlignStyle align)
{
    switch (align)
    {
    case CMFCButton::ALIGN_LEFT:
        return DT_LEFT;
    case CMFCButton::ALIGN_RIGHT:
        return DT_RIGHT;
    default:
        return DT_CENTER;
    }
}
} // namespace

CMFCButton::CMFCButton() = default;

CMFCButton::~CMFCButton() = default;

void CMFCButton::SetFaceColor(COLORREF color, BOOL redraw)
{
    m_clrFace = color;
    if (redraw && GetSafeHwnd() != nullptr)
        Invalidate();
}

BOOL CMFCButton::IsCheckStyle() const
{
    // The button type is a number in the low bits of the style, not a set of flags, so it is
    // masked out and compared whole. A bit test for BS_CHECKBOX (2) would also accept BS_GROUPBOX
    // (7).
    const DWORD type = GetStyle() & BS_TYPEMASK;
    return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE;
}

BOOL CMFCButton::IsRadioStyle() const
{
    const DWORD type = GetStyle() & BS_TYPEMASK;
    return type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
}

void CMFCButton::SetTooltip(const char* text)
{
    const std::string tip = text != nullptr ? text : "";
    m_toolTipText = tip;
    if (GetSafeHwnd() == nullptr)
        return;
    if (tip.empty())
    {
        if (m_toolTip && m_toolTip->GetSafeHwnd() != nullptr)
            m_toolTip->DestroyWindow();
        m_toolTip.reset();
        return;
    }
    // The tooltip control is created for the first text that needs it; later texts only replace
    // the one it shows.
    if (!m_toolTip)
    {
        m_toolTip = std::make_unique<CToolTipCtrl>();
        if (!m_toolTip->Create(this))
        {
            // Dropping the half-made object lets the next call try to create it again.
            m_toolTip.reset();
            return;
        }
        m_toolTip->AddTool(this, tip.c_str());
        m_toolTip->Activate(TRUE);
        return;
    }
    m_toolTip->UpdateTipText(tip.c_str(), this);
}

void CMFCButton::SetAutorepeatMode(int ms)
{
    // Negative periods become 0, which means off to every test of this field.
    m_autoRepeatMs = std::max(0, ms);
}

CSize CMFCButton::SizeToContent(BOOL calcOnly)
{
    std::string text;
    GetWindowText(text);
    CSize size(0, 0);
    if (GetSafeHwnd() != nullptr)
    {
        CClientDC dc(this);
        const int saved = dc.SaveDC();
        SelectFont(&dc);
        CRect measured(0, 0, 0, 0);
        // An empty caption is measured as one space, so the button still gets the height of a
        // line.
        dc.DrawText(text.empty() ? std::string(" ") : text, &measured, DT_CALCRECT | DT_SINGLELINE);
        dc.RestoreDC(saved);
        // A text of 40 by 13 pixels with no image margin gives 40 + 12 by 13 + 8, that is 52 by
        // 21. Without a window nothing is measured and the size stays 0 by 0.
        size = CSize(measured.Width() + 2 * kTextMarginX + GetImageHorzMargin(),
                     measured.Height() + 2 * kTextMarginY);
    }
    if (!calcOnly && GetSafeHwnd() != nullptr)
        SetWindowPos(nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    return size;
}

LRESULT CMFCButton::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    case WM_PAINT:
        Paint();
        return 0;
    case WM_ERASEBKGND:
        // Paint fills the whole client area, so erasing it first would only add flicker.
        return TRUE;
    case WM_MOUSEMOVE:
    {
        const LRESULT result = CButton::WindowProc(message, wParam, lParam);
        // The handle is tested again because handling the message in the base class can run other
        // code, which may destroy the window.
        if (GetSafeHwnd() != nullptr)
            TrackHover(CPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)));
        return result;
    }
    case WM_MOUSELEAVE:
        // Windows drops a TME_LEAVE request once it has delivered this message. Clearing the flag
        // lets the next mouse move ask for a new one; otherwise the highlight would miss later
        // exits.
        m_trackingLeave = false;
        if (m_highlighted)
        {
            m_highlighted = false;
            Invalidate();
        }
        return CButton::WindowProc(message, wParam, lParam);
    case WM_LBUTTONDOWN:
    {
        const LRESULT result = CButton::WindowProc(message, wParam, lParam);
        // The button class sets the pushed state while it handles the press, so IsPressed can be
        // asked only after the base call.
        if (GetSafeHwnd() != nullptr && m_autoRepeatMs > 0 && IsPressed())
            SetTimer(kAutoRepeatTimerId, static_cast<UINT>(m_autoRepeatMs));
        return result;
    }
    case WM_LBUTTONUP:
    // A press can also end by losing the mouse capture, without a button-up message here, so both
    // messages stop the repeat.
    case WM_CAPTURECHANGED:
        if (m_autoRepeatMs > 0 && GetSafeHwnd() != nullptr)
            KillTimer(kAutoRepeatTimerId);
        return CButton::WindowProc(message, wParam, lParam);
    case WM_TIMER:
        if (wParam == kAutoRepeatTimerId && m_autoRepeatMs > 0)
        {
            // The button class clears the pushed state while the held mouse is outside the button.
            // The timer keeps running, so the repeats pause there and go on when the mouse
            // returns.
            if (IsPressed() && IsWindowEnabled())
                SendClick();
            return 0;
        }
        return CButton::WindowProc(message, wParam, lParam);
    case WM_ENABLE:
        // wParam is zero when the window is being disabled. A disabled window gets no mouse moves
        // that would clear the highlight.
        if (!wParam)
            m_highlighted = false;
        return CButton::WindowProc(message, wParam, lParam);
    default:
        return CButton::WindowProc(message, wParam, lParam);
    }
}

BOOL CMFCButton::PreTranslateMessage(MSG* msg)
{
    // The tooltip control learns about the mouse only from the messages relayed here, before they
    // are dispatched.
    if (m_toolTip && m_toolTip->GetSafeHwnd() != nullptr && msg != nullptr && msg->message >= WM_MOUSEFIRST &&
        msg->message <= WM_MOUSELAST)
        m_toolTip->RelayEvent(msg);
    return CButton::PreTranslateMessage(msg);
}

void CMFCButton::TrackHover(CPoint point)
{
    CRect client;
    GetClientRect(&client);
    // While the button is held it has the mouse capture, and moves arrive with points outside the
    // client area too. The hit test turns the highlight off for those.
    const bool over = client.PtInRect(point) != FALSE && IsWindowEnabled();
    // One leave request stays in force until WM_MOUSELEAVE arrives, so it is not repeated on each
    // move.
    if (over && !m_trackingLeave)
    {
        TRACKMOUSEEVENT track;
        track.dwFlags = TME_LEAVE;
        track.hwndTrack = GetSafeHwnd();
        m_trackingLeave = TrackMouseEvent(&track) != FALSE;
    }
    // Moves arrive in a stream; only a change of the hover state costs a repaint.
    if (over != m_highlighted)
    {
        m_highlighted = over;
        Invalidate();
    }
}

void CMFCButton::SendClick()
{
    // This is the command a real click produces, so the parent handles repeats with the same code.
    // It is sent, not posted: the parent's handler has finished when this returns.
    if (CWnd* parent = GetParent())
        parent->SendMessage(WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), BN_CLICKED),
                            reinterpret_cast<LPARAM>(GetSafeHwnd()));
}

void CMFCButton::Paint()
{
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    const UINT state = GetState();
    DRAWITEMSTRUCT draw;
    draw.CtlType = ODT_BUTTON;
    draw.CtlID = static_cast<UINT>(GetDlgCtrlID());
    draw.itemAction = ODA_DRAWENTIRE;
    // Pushed, focused and disabled become ODS flags for the drawing steps. The check state is not
    // among them; OnDrawBorder asks the button for it.
    draw.itemState = ((state & BST_PUSHED) ? ODS_SELECTED : 0) | ((state & BST_FOCUS) ? ODS_FOCUS : 0) |
                     (IsWindowEnabled() ? 0 : ODS_DISABLED);
    draw.hwndItem = GetSafeHwnd();
    draw.hDC = &dc;
    draw.rcItem = client;
    // Owner-drawn buttons ask their parent for colours first; the answer stays in the DC.
    dc.SetTextColor(GetSysColor(COLOR_BTNTEXT));
    dc.SetBkColor(GetSysColor(COLOR_BTNFACE));
    m_parentBrush = nullptr;
    if (CWnd* parent = GetParent())
        m_parentBrush = reinterpret_cast<CBrush*>(parent->SendMessage(
            WM_CTLCOLORBTN, reinterpret_cast<WPARAM>(&dc), reinterpret_cast<LPARAM>(GetSafeHwnd())));
    DrawItem(&draw);
    // The button does not own the parent's brush, so the pointer must not outlive this paint.
    m_parentBrush = nullptr;
}

void CMFCButton::DrawItem(LPDRAWITEMSTRUCT drawItem)
{
    if (drawItem == nullptr || drawItem->hDC == nullptr)
        return;
    CDC* dc = drawItem->hDC;
    CRect client = drawItem->rcItem;
    const UINT state = drawItem->itemState;
    OnFillBackground(dc, client);
    // OnDrawBorder shrinks this copy to the content area, while the focus step still needs the
    // whole client rectangle.
    CRect content = client;
    OnDrawBorder(dc, content, state);
    OnDraw(dc, content, state);
    if ((state & ODS_FOCUS) && m_bDrawFocus)
        OnDrawFocusRect(dc, client);
}

void CMFCButton::OnFillBackground(CDC* dc, const CRect& client)
{
    // The first match wins: an own face colour on a borderless button, then the parent's brush,
    // then a plain colour. For faceless or transparent buttons that colour is the DC's background,
    // which Paint sets to COLOR_BTNFACE and the parent may replace while answering WM_CTLCOLORBTN.
    // With other styles m_clrFace goes to the visual manager in OnDrawBorder.
    const bool faceless = m_nFlatStyle == BUTTONSTYLE_NOBORDERS || m_nFlatStyle == BUTTONSTYLE_FLAT;
    if (m_clrFace != kNoColor && m_nFlatStyle == BUTTONSTYLE_NOBORDERS)
        dc->FillSolidRect(&client, m_clrFace);
    else if (m_parentBrush != nullptr && m_parentBrush->GetSafeHandle() != nullptr)
        dc->FillRect(&client, m_parentBrush);
    else if (faceless || m_bTransparent)
        dc->FillSolidRect(&client, dc->GetBkColor());
    else
        dc->FillSolidRect(&client, GetSysColor(COLOR_BTNFACE));
}

void CMFCButton::OnDrawBorder(CDC* dc, CRect& client, UINT state)
{
    if (m_nFlatStyle != BUTTONSTYLE_NOBORDERS)
    {
        MXPushButtonState face;
        face.selected = (state & ODS_SELECTED) != 0;
        face.checkedToggle = (IsCheckStyle() || IsRadioStyle()) && GetCheck() == BST_CHECKED;
        face.hovered = m_highlighted;
        face.flat = m_nFlatStyle == BUTTONSTYLE_FLAT;
        face.disabled = (state & ODS_DISABLED) != 0;
        face.transparent = m_bTransparent != FALSE;
        face.faceColor = m_clrFace == kNoColor ? CLR_INVALID : m_clrFace;
        GetMXVisualManager()->OnDrawPushButtonFace(dc, client, face);
    }
    // The inset applies with or without a face, so the content area is the same for every flat
    // style.
    client.DeflateRect(kBorderInset, kBorderInset);
}

void CMFCButton::OnDraw(CDC* dc, const CRect& rect, UINT state)
{
    std::string text;
    GetWindowText(text);
    if (text.empty())
        return;
    CRect textRect = rect;
    if ((state & ODS_SELECTED) && m_nFlatStyle != BUTTONSTYLE_NOBORDERS)
        textRect.OffsetRect(1, 1);
    UINT format = AlignFormat(m_nAlignStyle) | DT_END_ELLIPSIS;
    if (text.find('\n') == std::string::npos)
    {
        // DT_VCENTER works only together with DT_SINGLELINE, which is why captions with line
        // breaks are centred by hand below.
        format |= DT_VCENTER | DT_SINGLELINE;
    }
    else
    {
        // A caption of several lines (a label over its value) shows every line, the block
        // centred in the button.
        CRect measured = textRect;
        const int saved = dc->SaveDC();
        SelectFont(dc);
        dc->DrawText(text, &measured, format | DT_CALCRECT);
        dc->RestoreDC(saved);
        // With 40 pixels of room and a block 27 high, spare is 13: 6 go above and 7 below. A block
        // taller than the room keeps the full rectangle and starts at its top.
        const int spare = textRect.Height() - measured.Height();
        if (spare > 0)
            textRect.DeflateRect(0, spare / 2, 0, spare - spare / 2);
    }
    OnDrawText(dc, textRect, text, format, state);
}

void CMFCButton::OnDrawText(CDC* dc, const CRect& rect, const std::string& text, UINT format, UINT state)
{
    // Disabled grey wins over the hover colour, and the hover colour over the regular one.
    COLORREF color = m_clrRegular != kNoColor ? m_clrRegular : GetSysColor(COLOR_BTNTEXT);
    if (state & ODS_DISABLED)
        color = GetSysColor(COLOR_GRAYTEXT);
    else if (m_highlighted && m_clrHover != kNoColor)
        color = m_clrHover;
    const int saved = dc->SaveDC();
    SelectFont(dc);
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(color);
    CRect r = rect;
    dc->DrawText(text, &r, format);
    dc->RestoreDC(saved);
}

void CMFCButton::OnDrawFocusRect(CDC* dc, const CRect& client)
{
    CRect focus = client;
    focus.DeflateRect(3, 3);
    dc->DrawFocusRect(&focus);
}

CFont* CMFCButton::SelectFont(CDC* dc)
{
    return SelectFontIfAny(dc, WindowFontOrUi(this));
}

// ---------------------------------------------------------------------------

CMFCMenuButton::CMFCMenuButton() = default;

CSize CMFCMenuButton::SizeToContent(BOOL calcOnly)
{
    // TRUE makes the base class only measure, so the window is resized at most once, with the
    // arrow zone included.
    CSize size = CMFCButton::SizeToContent(TRUE);
    size.cx += kMenuArrowWidth;
    if (!calcOnly && GetSafeHwnd() != nullptr)
        SetWindowPos(nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    return size;
}

CRect CMFCMenuButton::GetArrowRect(const CRect& client) const
{
    // In a client area 100 wide the arrow zone covers x from 84 to 99; the right edge is not part
    // of the rectangle.
    return CRect(client.right - kMenuArrowWidth, client.top, client.right, client.bottom);
}

LRESULT CMFCMenuButton::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // The second press of a quick pair arrives as WM_LBUTTONDBLCLK and has to open the menu as
    // well.
    if ((message == WM_LBUTTONDOWN || message == WM_LBUTTONDBLCLK) && m_hMenu != nullptr && IsWindowEnabled())
    {
        CRect client;
        GetClientRect(&client);
        const CPoint point(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        if (!m_bDefaultClick || GetArrowRect(client).PtInRect(point))
        {
            // This press never reaches the button class, which would otherwise take the focus
            // itself.
            SetFocus();
            OnShowMenu();
            return 0;
        }
        m_nMenuResult = 0; // the face clicks as a plain button
    }
    return CMFCButton::WindowProc(message, wParam, lParam);
}

void CMFCMenuButton::OnShowMenu()
{
    // TrackPopupMenu runs its own message loop, in which the window, and this object with it, may
    // be destroyed. The handle is kept in a local so that it can be tested afterwards before any
    // member is touched.
    const HWND handle = GetSafeHwnd();
    CRect window;
    GetWindowRect(&window);
    m_menuOpen = true;
    Invalidate();
    // With TPM_RETURNCMD the chosen command comes back as the result, and 0 means that nothing was
    // chosen.
    const int command = static_cast<int>(::TrackPopupMenu(
        m_hMenu, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RETURNCMD, window.left, window.bottom, 0, handle));
    if (!IsWindow(handle))
        return;
    m_menuOpen = false;
    Invalidate();
    // The result is stored before the parent is told, because its BN_CLICKED handler reads it. A
    // closed menu without a choice stores 0 and sends nothing.
    m_nMenuResult = command;
    if (command != 0)
        if (CWnd* parent = GetParent())
            parent->SendMessage(WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), BN_CLICKED),
                                reinterpret_cast<LPARAM>(handle));
}

// The press that opened the menu was kept from the button class, so BST_PUSHED is not set and
// m_menuOpen supplies the pressed look. The flag is added for the face only; OnDraw gets the plain
// state and does not shift the caption.
void CMFCMenuButton::OnDrawBorder(CDC* dc, CRect& client, UINT state)
{
    // An open menu keeps the button pressed.
    CMFCButton::OnDrawBorder(dc, client, m_menuOpen ? (state | ODS_SELECTED) : state);
}
