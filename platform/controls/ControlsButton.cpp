// Static and button controls: painted through CDC with the colours the
// parent answers to WM_CTLCOLORSTATIC / WM_CTLCOLORBTN.

#include "platform/controls/Controls.h"
#include "platform/controls/detail/ControlSupport.h"
#include "platform/paint/Icon.h"
#include "platform/window/WndDc.h"

namespace ctl_detail
{
namespace
{
// Behaviour of one static control: text, icon or etched line, chosen by the style's type bits at
// each paint. Font messages are taken by the FontHolder before the switch sees them.
class StaticProc final : public wnd_detail::ControlProc
{
public:
    bool WndProc(CWnd& wnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override
    {
        if (m_font.Handle(wnd, message, wParam, lParam, result))
            return true;
        switch (message)
        {
        case WM_PAINT:
            Paint(wnd);
            return true;
        // Claims the erase as done, because the background is filled in Paint; erasing first would
        // only add flicker.
        case WM_ERASEBKGND:
            *result = TRUE;
            return true;
        case WM_SETTEXT:
        case WM_ENABLE:
            wnd.Invalidate();
            // Returning false after the repaint request leaves the message to further handling,
            // which is still needed to store the new text or enabled state.
            return false;
        // Answers with the icon that was set before, so the caller can dispose of it.
        case STM_SETICON:
            *result = reinterpret_cast<LRESULT>(std::exchange(m_icon, reinterpret_cast<void*>(wParam)));
            wnd.Invalidate();
            return true;
        case STM_GETICON:
            *result = reinterpret_cast<LRESULT>(m_icon);
            return true;
        case WM_LBUTTONUP:
            if (wnd.GetStyle() & SS_NOTIFY)
                NotifyCommand(wnd, STN_CLICKED);
            return true;
        case WM_LBUTTONDBLCLK:
            if (wnd.GetStyle() & SS_NOTIFY)
                NotifyCommand(wnd, STN_DBLCLK);
            return true;
        case WM_GETDLGCODE:
            *result = DLGC_STATIC;
            return true;
        default:
            return false;
        }
    }

private:
    void Paint(CWnd& wnd)
    {
        CPaintDC dc(&wnd);
        CRect client;
        wnd.GetClientRect(&client);
        const DWORD style = wnd.GetStyle();
        const DWORD type = style & SS_TYPEMASK;
        // Etched styles draw only their edge and never ask the parent for colours. The horizontal
        // and vertical forms shrink the rectangle to 2 pixels, one for the shadow and one for the
        // highlight.
        if (type == SS_ETCHEDHORZ || type == SS_ETCHEDVERT || type == SS_ETCHEDFRAME)
        {
            CRect line = client;
            if (type == SS_ETCHEDHORZ)
                line.bottom = line.top + 2;
            else if (type == SS_ETCHEDVERT)
                line.right = line.left + 2;
            dc.Draw3dRect(&line, GetSysColor(COLOR_3DSHADOW), GetSysColor(COLOR_3DHILIGHT));
            return;
        }
        const Colors colors = QueryColors(wnd, WM_CTLCOLORSTATIC, dc);
        FillBackground(dc, client, colors);
        if (type == SS_ICON)
            DrawIcon(&dc, 0, 0, static_cast<HICON>(m_icon));
        // These types have no text. An SS_OWNERDRAW static gets its background here and nothing
        // more.
        if (type == SS_ICON || type == SS_BITMAP || type == SS_OWNERDRAW)
            return;
        CFont* old = dc.SelectObject(m_font.Font());
        dc.SetBkMode(TRANSPARENT);
        // Plain left-aligned text wraps at words. SS_CENTER and SS_RIGHT keep the wrapping, while
        // SS_SIMPLE and SS_LEFTNOWORDWRAP replace the whole format with a single line.
        UINT format = DT_WORDBREAK;
        if (type == SS_CENTER)
            format |= DT_CENTER;
        else if (type == SS_RIGHT)
            format |= DT_RIGHT;
        else if (type == SS_SIMPLE || type == SS_LEFTNOWORDWRAP)
            format = DT_SINGLELINE;
        // DT_VCENTER works only with DT_SINGLELINE, so wrapping has to go. SS_CENTER with
        // SS_CENTERIMAGE ends as DT_CENTER, DT_SINGLELINE and DT_VCENTER.
        if (style & SS_CENTERIMAGE)
            format = (format & ~DT_WORDBREAK) | DT_SINGLELINE | DT_VCENTER;
        if (style & SS_NOPREFIX)
            format |= DT_NOPREFIX;
        if (style & SS_ENDELLIPSIS)
            format |= DT_END_ELLIPSIS;
        dc.DrawText(WindowText(wnd), &client, format);
        dc.SelectObject(old);
    }

    FontHolder m_font;
    // Only the pointer is kept and it is not freed here; the icon must stay valid for as long as
    // it is set.
    void* m_icon = nullptr;
};

// The type bits hold one value, not independent flags, so they are masked and compared whole
// rather than tested bit by bit.
bool IsRadio(DWORD style)
{
    const DWORD type = style & BS_TYPEMASK;
    return type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
}

bool IsCheck(DWORD style)
{
    const DWORD type = style & BS_TYPEMASK;
    return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE;
}

// Behaviour shared by push buttons, check boxes, radio buttons and group boxes. Mouse and keyboard
// input only moves m_pushed until a press is completed; Click then changes the check state and
// notifies the parent. The type is read from the window style on each message, so BM_SETSTYLE
// takes effect at once.
class ButtonProc final : public wnd_detail::ControlProc
{
public:
    bool WndProc(CWnd& wnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override
    {
        if (m_font.Handle(wnd, message, wParam, lParam, result))
            return true;
        const DWORD type = wnd.GetStyle() & BS_TYPEMASK;
        switch (message)
        {
        case BM_GETCHECK:
            *result = static_cast<LRESULT>(m_check);
            return true;
        case BM_SETCHECK:
            m_check = static_cast<UINT>(wParam);
            wnd.Invalidate();
            return true;
        // The check value sits in the low bits beside the flags: a checked button that is pushed
        // and has the focus gives 1 | 4 | 8 = 13.
        case BM_GETSTATE:
            *result = static_cast<LRESULT>(m_check | (m_pushed ? BST_PUSHED : 0) | (m_focus ? BST_FOCUS : 0));
            return true;
        case BM_SETSTATE:
            m_pushed = wParam != 0;
            wnd.Invalidate();
            return true;
        case BM_SETSTYLE:
            // Replaces only the type bits; flags such as BS_PUSHLIKE or BS_NOTIFY in `wParam` are
            // ignored and the window keeps its own.
            wnd.ModifyStyle(BS_TYPEMASK, static_cast<DWORD>(wParam) & BS_TYPEMASK);
            if (lParam != 0)
                wnd.Invalidate();
            return true;
        case BM_CLICK:
            Click(wnd);
            return true;
        case WM_LBUTTONDOWN:
        // A double click counts as another press; otherwise every second click of a fast series
        // would be lost.
        case WM_LBUTTONDBLCLK:
            if (type == BS_GROUPBOX)
                return true;
            m_pushed = true;
            // With the capture held, moves and the release reach the button even outside its area.
            // The handle is tested before the focus moves, in case the window has gone by then.
            wnd.SetCapture();
            if (wnd.GetSafeHwnd() != nullptr)
                wnd.SetFocus();
            wnd.Invalidate();
            return true;
        case WM_MOUSEMOVE:
            // During a press the button pops up when the pointer leaves and goes down again when
            // it returns. Without the capture, moves mean nothing here.
            if (CWnd::GetCapture() == &wnd)
                SetPushed(wnd, InClient(wnd, lParam));
            return true;
        case WM_LBUTTONUP:
            // No capture means the press did not begin on this button, so the release is no click.
            if (CWnd::GetCapture() != &wnd)
                return true;
            // The capture is released and the button drawn up before Click, because the parent's
            // handler may open a dialog or run a long time. Releasing outside the button cancels
            // the click.
            ReleaseCapture();
            if (m_pushed && InClient(wnd, lParam))
            {
                SetPushed(wnd, false);
                Click(wnd);
            }
            SetPushed(wnd, false);
            return true;
        case WM_KEYDOWN:
            // Space only presses the button; the click comes on release. Key repeat is harmless,
            // since SetPushed does nothing when the state is unchanged.
            if (wParam == VK_SPACE && type != BS_GROUPBOX)
                SetPushed(wnd, true);
            return true;
        case WM_KEYUP:
            // Requiring m_pushed ignores a space that was pressed in another window and released
            // here after the focus moved.
            if (wParam == VK_SPACE && m_pushed)
            {
                SetPushed(wnd, false);
                Click(wnd);
            }
            return true;
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            // The flag is updated before the notification, so a parent that asks for BM_GETSTATE
            // in its handler sees the new focus state.
            m_focus = message == WM_SETFOCUS;
            wnd.Invalidate();
            if (wnd.GetStyle() & BS_NOTIFY)
                NotifyCommand(wnd, m_focus ? BN_SETFOCUS : BN_KILLFOCUS);
            return true;
        case WM_GETDLGCODE:
            *result = DialogCode(type);
            return true;
        case WM_SETTEXT:
        case WM_ENABLE:
            wnd.Invalidate();
            return false;
        case WM_ERASEBKGND:
            *result = TRUE;
            return true;
        case WM_PAINT:
            Paint(wnd, type);
            return true;
        default:
            return false;
        }
    }

private:
    // Coordinates are read as signed words: under capture, a pointer 3 pixels left of the client
    // area arrives as 0xFFFD and must count as -3, outside.
    static bool InClient(CWnd& wnd, LPARAM lParam)
    {
        CRect client;
        wnd.GetClientRect(&client);
        return client.PtInRect(CPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)));
    }

    // Repaints only on a real change, which keeps mouse moves during a press from redrawing the
    // button each time.
    void SetPushed(CWnd& wnd, bool pushed)
    {
        if (m_pushed != pushed)
        {
            m_pushed = pushed;
            wnd.Invalidate();
        }
    }

    // Tells the dialog code what kind of button this is: the two push button codes let it move the
    // default button with the focus, and a group box answers as static text.
    static LRESULT DialogCode(DWORD type)
    {
        switch (type)
        {
        case BS_PUSHBUTTON:
            return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
        case BS_DEFPUSHBUTTON:
            return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
        case BS_RADIOBUTTON:
        case BS_AUTORADIOBUTTON:
            return DLGC_BUTTON | DLGC_RADIOBUTTON;
        case BS_GROUPBOX:
            return DLGC_STATIC;
        default:
            return DLGC_BUTTON;
        }
    }

    // Auto buttons change their state first; then the parent hears of the click.
    void Click(CWnd& wnd)
    {
        const DWORD type = wnd.GetStyle() & BS_TYPEMASK;
        // The new state goes through BM_SETCHECK rather than straight into m_check, so it takes
        // the same path as a check set from outside. An indeterminate box becomes checked here,
        // since only BST_CHECKED turns into unchecked.
        if (type == BS_AUTOCHECKBOX)
            wnd.SendMessage(BM_SETCHECK, m_check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED);
        else if (type == BS_AUTO3STATE)
            wnd.SendMessage(BM_SETCHECK, (m_check + 1) % 3);
        else if (type == BS_AUTORADIOBUTTON)
        {
            for (CWnd* sibling : GroupOf(wnd))
            {
                // The class name is tested first, because the same style bits mean something else
                // on other controls in the group. Plain BS_RADIOBUTTON siblings are left alone;
                // their state is up to the parent.
                if (sibling != &wnd && ClassNameOf(*sibling) == WC_BUTTON &&
                    (sibling->GetStyle() & BS_TYPEMASK) == BS_AUTORADIOBUTTON)
                    sibling->SendMessage(BM_SETCHECK, BST_UNCHECKED);
            }
            // Set last, after the others are cleared, so two buttons of the group are not checked
            // at the same time along the way.
            wnd.SendMessage(BM_SETCHECK, BST_CHECKED);
        }
        // The messages above may have run code that destroyed the window; then there is nobody to
        // report for.
        if (wnd.GetSafeHwnd() != nullptr)
            NotifyCommand(wnd, BN_CLICKED);
    }

    void Paint(CWnd& wnd, DWORD type)
    {
        // Stored for PaintPush, which gets no window to ask.
        m_enabled = wnd.IsWindowEnabled() != FALSE;
        CPaintDC dc(&wnd);
        CRect client;
        wnd.GetClientRect(&client);
        // Owner-drawn buttons skip the colour query and all standard drawing. The parent gets
        // WM_DRAWITEM with the pushed, focus and disabled states, and CButton::OnChildNotify is
        // where the wrapper can take it back.
        if (type == BS_OWNERDRAW)
        {
            DRAWITEMSTRUCT item = DrawItemFor(wnd, ODT_BUTTON, dc, client);
            item.itemState = (m_pushed ? ODS_SELECTED : 0) | (m_focus ? ODS_FOCUS : 0) |
                             (wnd.IsWindowEnabled() ? 0 : ODS_DISABLED);
            if (CWnd* parent = wnd.GetParent())
                SendDrawItem(*parent, dc, item);
            return;
        }
        const Colors colors = QueryColors(wnd, WM_CTLCOLORBTN, dc);
        CFont* old = dc.SelectObject(m_font.Font());
        dc.SetBkMode(TRANSPARENT);
        const std::string text = WindowText(wnd);
        const DWORD style = wnd.GetStyle();
        // A check box or radio button with BS_PUSHLIKE is painted as a push button that stays down
        // while checked.
        const bool pushLike = (style & BS_PUSHLIKE) != 0;
        if (type == BS_GROUPBOX)
            PaintGroupBox(dc, client, colors, text);
        else if ((IsCheck(style) || IsRadio(style)) && !pushLike)
            PaintCheck(dc, client, colors, text, IsRadio(style), style);
        else
            PaintPush(dc, client, text, type == BS_DEFPUSHBUTTON,
                      m_pushed || (pushLike && m_check == BST_CHECKED));
        // Puts the earlier font back so the DC does not end its life with the control's font
        // selected.
        dc.SelectObject(old);
    }

    // Uses system colours throughout, so the parent's colour answer does not show on push buttons.
    // `client` is a copy because the default button's black frame shrinks it by a pixel on each
    // side before the edge is drawn.
    void PaintPush(CDC& dc, CRect client, const std::string& text, bool isDefault, bool down)
    {
        dc.FillSolidRect(&client, GetSysColor(COLOR_BTNFACE));
        if (isDefault)
        {
            dc.Draw3dRect(&client, RGB(0, 0, 0), RGB(0, 0, 0));
            client.DeflateRect(1, 1);
        }
        dc.DrawEdge(&client, down ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
        CRect textRect = client;
        // Moving the caption one pixel right and down makes it follow the sunken edge.
        if (down)
            textRect.OffsetRect(1, 1);
        dc.SetTextColor(GetSysColor(m_enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
        dc.DrawText(text, &textRect, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        if (m_focus)
        {
            CRect focus = client;
            focus.DeflateRect(3, 3);
            dc.DrawFocusRect(&focus);
        }
    }

    void PaintCheck(CDC& dc, const CRect& client, const Colors& colors, const std::string& text, bool radio,
                    DWORD style)
    {
        FillBackground(dc, client, colors);
        const int box = 13;
        // Centres the 13-pixel box vertically: in a client area 20 high it starts at (20 - 13) / 2
        // = 3 and ends at 16. The text begins 4 pixels to its right, at 17.
        CRect boxRect(client.left, client.top + (client.Height() - box) / 2, client.left + box,
                      client.top + (client.Height() - box) / 2 + box);
        UINT state = radio ? DFCS_BUTTONRADIO : DFCS_BUTTONCHECK;
        if (m_check == BST_CHECKED)
            state |= DFCS_CHECKED;
        if (m_pushed)
            state |= DFCS_PUSHED;
        dc.DrawFrameControl(&boxRect, DFC_BUTTON, state);
        CRect textRect(boxRect.right + 4, client.top, client.right, client.bottom);
        dc.SetTextColor(colors.text);
        const UINT format = (style & BS_MULTILINE) ? DT_WORDBREAK : (DT_SINGLELINE | DT_VCENTER);
        dc.DrawText(text, &textRect, format);
        // The focus rectangle goes around the text area, so a box without text shows none.
        if (m_focus && !text.empty())
            dc.DrawFocusRect(&textRect);
    }

    void PaintGroupBox(CDC& dc, const CRect& client, const Colors& colors, const std::string& text)
    {
        // An empty caption is measured as "X" so the frame keeps the same top offset as a box with
        // text. For text 16 high the frame starts 8 down, level with the middle of the caption.
        const CSize extent = dc.GetTextExtent(text.empty() ? std::string("X") : text);
        CRect frame = client;
        frame.top += extent.cy / 2;
        dc.Draw3dRect(&frame, GetSysColor(COLOR_3DSHADOW), GetSysColor(COLOR_3DHILIGHT));
        if (text.empty())
            return;
        // Filling behind the caption cuts a gap in the frame line already drawn, so this must come
        // after Draw3dRect. The extra 4 pixels leave 2 on each side of the centred text.
        CRect caption(client.left + 8, client.top, client.left + 8 + extent.cx + 4, client.top + extent.cy);
        FillBackground(dc, caption, colors);
        dc.SetTextColor(colors.text);
        dc.DrawText(text, &caption, DT_CENTER | DT_SINGLELINE);
    }

    FontHolder m_font;
    UINT m_check = BST_UNCHECKED;
    bool m_pushed = false;
    bool m_focus = false;
    bool m_enabled = true;
};
} // namespace

// A new object per call keeps icon and font separate between controls.
std::shared_ptr<wnd_detail::ControlProc> MakeStaticProc()
{
    return std::make_shared<StaticProc>();
}

std::shared_ptr<wnd_detail::ControlProc> MakeButtonProc()
{
    return std::make_shared<ButtonProc>();
}
} // namespace ctl_detail

// ---------------------------------------------------------------------------
// Wrappers.

BOOL CStatic::Create(const char* text, DWORD style, const CRect& rect, CWnd* parent, UINT id)
{
    // WS_CHILD is added whatever the caller passes; the remaining style bits go through unchanged.
    return CWnd::Create(WC_STATIC, text, style | WS_CHILD, rect, parent, id);
}

void* CStatic::SetIcon(void* icon)
{
    return reinterpret_cast<void*>(SendMessage(STM_SETICON, reinterpret_cast<WPARAM>(icon)));
}

void* CStatic::GetIcon() const
{
    // The cast is needed because SendMessage is not const; STM_GETICON itself changes nothing.
    return reinterpret_cast<void*>(const_cast<CStatic*>(this)->SendMessage(STM_GETICON));
}

BOOL CButton::Create(const char* text, DWORD style, const CRect& rect, CWnd* parent, UINT id)
{
    return CWnd::Create(WC_BUTTON, text, style | WS_CHILD, rect, parent, id);
}

int CButton::GetCheck() const
{
    return static_cast<int>(const_cast<CButton*>(this)->SendMessage(BM_GETCHECK));
}

void CButton::SetCheck(int check)
{
    SendMessage(BM_SETCHECK, static_cast<WPARAM>(check));
}

UINT CButton::GetState() const
{
    return static_cast<UINT>(const_cast<CButton*>(this)->SendMessage(BM_GETSTATE));
}

void CButton::SetState(BOOL highlight)
{
    SendMessage(BM_SETSTATE, static_cast<WPARAM>(highlight));
}

// Returns the low 16 bits of the window style, so flags such as BS_PUSHLIKE come along with the
// type. Mask with BS_TYPEMASK before comparing with a single type.
UINT CButton::GetButtonStyle() const
{
    return GetStyle() & 0xFFFF;
}

void CButton::SetButtonStyle(UINT style, BOOL redraw)
{
    SendMessage(BM_SETSTYLE, style, redraw);
}

// Draws nothing by default; a class for BS_OWNERDRAW buttons overrides it.
void CButton::DrawItem(LPDRAWITEMSTRUCT) {}

// Owner-draw messages sent to the parent come back here and are offered to ReflectOwnerDraw first;
// whatever it does not take goes on to the base class.
BOOL CButton::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    return ctl_detail::ReflectOwnerDraw(*this, message, lParam)
               ? TRUE
               : CWnd::OnChildNotify(message, wParam, lParam, result);
}
