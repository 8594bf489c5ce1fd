/*
 * Runs a bar of command buttons that the bar owns through its list. AdjustLocations gives the
 * buttons their rectangles, and painting, hit testing and tooltips all work from these, so after a
 * change to the list or to visibility AdjustLayout has to run. Mouse handlers track a highlighted
 * and a pressed index; a completed click posts WM_COMMAND to the owner or parent. In the other
 * direction, a timer and an idle message ask that same target for each command's state, which ends
 * up in the button's style bits.
 */
#include "platform/controls/MFCToolBar.h"

#include "platform/controls/CommonControls.h"
#include "platform/menus/CmdUI.h"
#include "platform/paint/Resources.h"
#include "platform/window/WndDc.h"

#include <algorithm>

// The system assigns the number at run time and gives the same one to every caller that registers
// this string, so it cannot serve as a case label.
const UINT AFX_WM_TOOLBARMENU = RegisterWindowMessage("AFX_WM_TOOLBARMENU");

namespace
{
constexpr UINT_PTR kUpdateTimerId = 0xE801;
// Four update rounds a second while the bar is visible.
constexpr UINT kUpdatePeriodMs = 250;
constexpr int kTextPadding = 6; // left and right of a shown text

// The command update of one button: it sets the button's style bits.
class CToolCmdUI : public CCmdUI
{
public:
    // The object borrows the bar and names the button by index, not by pointer, so a button
    // removed by a handler leads to a failed lookup and not to a stale pointer.
    CToolCmdUI(CMFCToolBar* bar, int index) : m_bar(bar), m_index(index) {}

    void Enable(BOOL on) override
    {
        Change(TBBS_DISABLED, !on);
        // Records that the enabled state was set explicitly during this update.
        m_bEnableChanged = TRUE;
    }
    void SetCheck(int check) override
    {
        // The two bits exclude each other: 1 sets checked, 2 sets indeterminate, and other values
        // clear both.
        Change(TBBS_CHECKED, check == 1);
        Change(TBBS_INDETERMINATE, check == 2);
    }
    void SetRadio(BOOL on) override { SetCheck(on ? 1 : 0); }
    void SetText(const char*) override {}

private:
    void Change(UINT bit, bool set)
    {
        // The style is read afresh for each change, so several calls within one update build on
        // each other and leave the other bits alone.
        const UINT style = m_bar->GetButtonStyle(m_index);
        const UINT changed = set ? style | bit : style & ~bit;
        if (changed != style)
            m_bar->SetButtonStyle(m_index, changed);
    }

    CMFCToolBar* m_bar;
    int m_index;
};

// Text before the first line break, and after it (the whole text when there is none).
void SplitCommandText(const std::string& text, std::string* prompt, std::string* tip)
{
    // "Open a file\nOpen" gives the prompt "Open a file" and the tip "Open". Later line breaks
    // stay in the tip.
    const size_t at = text.find('\n');
    if (prompt != nullptr)
        *prompt = at == std::string::npos ? text : text.substr(0, at);
    if (tip != nullptr)
        *tip = at == std::string::npos ? text : text.substr(at + 1);
}

CWnd* TopLevelOf(CWnd* wnd)
{
    // Climbs while the window is a child with a parent, so it stops at the first frame or popup. A
    // bar without a parent yields itself.
    while (wnd != nullptr && (wnd->GetStyle() & WS_CHILD) != 0 && wnd->GetParent() != nullptr)
        wnd = wnd->GetParent();
    return wnd;
}
} // namespace

CMFCToolBarButton::CMFCToolBarButton() = default;

CMFCToolBarButton::CMFCToolBarButton(UINT id, int image, const char* text)
    : m_nID(id), m_strText(text != nullptr ? text : ""), m_bText(text != nullptr && *text != '\0'),
      m_bImage(image >= 0), m_iImage(image)
{
}

CMFCToolBarButton::~CMFCToolBarButton() = default;

void CMFCToolBarButton::SetVisible(BOOL visible)
{
    // Changes the bit alone. The other buttons close or open the gap when the bar is next laid
    // out.
    m_nStyle = visible ? m_nStyle & ~TBBS_HIDDEN : m_nStyle | TBBS_HIDDEN;
}

void CMFCToolBarButton::OnDraw(CDC* dc, const CRect& rect, BOOL, BOOL highlight)
{
    const bool pressed = (m_nStyle & (TBBS_PRESSED | TBBS_CHECKED)) != 0;
    // Pressed and checked share the sunken frame, dark at the top left, and win over the raised
    // frame of a highlighted button, which swaps the two colours.
    if (pressed)
        dc->Draw3dRect(&rect, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
    else if (highlight)
        dc->Draw3dRect(&rect, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNSHADOW));
    if (!m_bText || m_strText.empty())
        return;
    CRect text = rect;
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(GetSysColor((m_nStyle & TBBS_DISABLED) != 0 ? COLOR_GRAYTEXT : COLOR_BTNTEXT));
    dc->DrawText(m_strText, &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

CSize CMFCToolBarButton::OnCalculateSize(CDC* dc, const CSize& defaultSize, BOOL)
{
    // The default size is a minimum. With a default width of 23, a text 40 wide needs 40 + 2 * 6 =
    // 52, while a text 8 wide stays at 23. The height is not adapted to the text.
    CSize size = defaultSize;
    if (m_bText && !m_strText.empty() && dc != nullptr)
        size.cx = std::max<int>(size.cx, dc->GetTextExtent(m_strText).cx + 2 * kTextPadding);
    return size;
}

CMFCToolBar::CMFCToolBar() = default;

CMFCToolBar::~CMFCToolBar()
{
    // The tip window goes before the bar it belongs to.
    if (m_toolTip && m_toolTip->GetSafeHwnd() != nullptr)
        m_toolTip->DestroyWindow();
}

BOOL CMFCToolBar::Create(CWnd* parent, DWORD style, UINT id)
{
    return CreateEx(parent, 0, style, CRect(1, 1, 1, 1), id);
}

BOOL CMFCToolBar::CreateEx(CWnd* parent, DWORD, DWORD style, CRect borders, UINT id)
{
    // The incoming style mixes two sets of bits: the CBRS ones describe the bar and are kept in
    // the member, and the rest go to the window with WS_CHILD added. The window starts with an
    // empty rectangle and has to be sized later.
    m_dwStyle = style & CBRS_ALL;
    m_borders = borders;
    const DWORD windowStyle = (style & ~CBRS_ALL) | WS_CHILD;
    return CWnd::CreateEx(0, nullptr, "", windowStyle, CRect(0, 0, 0, 0), parent, id);
}

void CMFCToolBar::SetPaneStyle(DWORD style)
{
    m_dwStyle = style & CBRS_ALL;
}

void CMFCToolBar::SetBorders(int left, int top, int right, int bottom)
{
    m_borders = CRect(left, top, right, bottom);
}

// Takes ownership of the button and returns the index where it landed, or -1 for a null pointer.
// An index outside the list appends. The new button gets its place at the next layout.
int CMFCToolBar::InsertButton(std::unique_ptr<CMFCToolBarButton> button, int index)
{
    if (!button)
        return -1;
    if (index < 0 || index > GetCount())
        index = GetCount();
    button->m_pWndParent = this;
    m_buttons.insert(m_buttons.begin() + index, std::move(button));
    // Keeps the tracked indices on the same buttons: with button 3 highlighted, an insert at 1
    // makes it 4. The value -1 for none is never shifted.
    if (m_highlighted >= index)
        ++m_highlighted;
    if (m_pressed >= index)
        ++m_pressed;
    return index;
}

BOOL CMFCToolBar::RemoveButton(int index)
{
    if (index < 0 || index >= GetCount())
        return FALSE;
    // Destroys the button, so pointers obtained earlier from GetButton become invalid.
    m_buttons.erase(m_buttons.begin() + index);
    // With 4 highlighted and 2 pressed, removing 2 leaves 3 highlighted and none pressed.
    for (int* tracked : {&m_highlighted, &m_pressed})
        if (*tracked == index)
            *tracked = -1;
        else if (*tracked > index)
            --*tracked;
    return TRUE;
}

void CMFCToolBar::RemoveAllButtons()
{
    m_buttons.clear();
    m_highlighted = -1;
    m_pressed = -1;
}

CMFCToolBarButton* CMFCToolBar::GetButton(int index) const
{
    // Null for a bad index, including the -1 that means none. The index-based accessors build on
    // this and then return 0 or an empty rectangle. The bar keeps ownership of the button.
    return index >= 0 && index < GetCount() ? m_buttons[static_cast<size_t>(index)].get() : nullptr;
}

int CMFCToolBar::CommandToIndex(UINT id) const
{
    // When several buttons share a command, the first one is returned.
    for (int i = 0; i < GetCount(); ++i)
        if (m_buttons[static_cast<size_t>(i)]->m_nID == id)
            return i;
    return -1;
}

UINT CMFCToolBar::GetItemID(int index) const
{
    const CMFCToolBarButton* button = GetButton(index);
    return button != nullptr ? button->m_nID : 0;
}

void CMFCToolBar::GetItemRect(int index, CRect* rect) const
{
    if (rect == nullptr)
        return;
    const CMFCToolBarButton* button = GetButton(index);
    *rect = button != nullptr ? button->Rect() : CRect();
}

UINT CMFCToolBar::GetButtonStyle(int index) const
{
    const CMFCToolBarButton* button = GetButton(index);
    return button != nullptr ? button->m_nStyle : 0;
}

void CMFCToolBar::SetButtonStyle(int index, UINT style)
{
    CMFCToolBarButton* button = GetButton(index);
    // An unchanged style causes no repaint, which matters because the update timer goes through
    // here several times a second.
    if (button == nullptr || button->m_nStyle == style)
        return;
    button->m_nStyle = style;
    InvalidateButton(index);
}

int CMFCToolBar::HitTest(CPoint point)
{
    for (int i = 0; i < GetCount(); ++i)
    {
        const CMFCToolBarButton& button = *m_buttons[static_cast<size_t>(i)];
        // Disabled buttons are still hit, so they can show their tip and prompt; OnLButtonDown has
        // to turn them away itself.
        if (button.IsVisible() && (button.m_nStyle & TBBS_SEPARATOR) == 0 && button.Rect().PtInRect(point))
            return i;
    }
    return -1;
}

void CMFCToolBar::SetSizes(const CSize& button)
{
    m_buttonSize = button;
}

CSize CMFCToolBar::CalcFixedLayout(BOOL, BOOL horz)
{
    CDC dc;
    // A memory DC compatible with the screen allows measuring before the bar has a window; the
    // bar's font is selected once there is one.
    dc.CreateCompatibleDC(nullptr);
    if (GetSafeHwnd() != nullptr && GetFont() != nullptr)
        dc.SelectObject(GetFont());
    CSize size;
    for (const auto& button : m_buttons)
    {
        if (!button->IsVisible())
            continue;
        const CSize one = button->OnCalculateSize(&dc, m_buttonSize, horz);
        // Lengths add up along the bar and the largest counts across it. Horizontally, buttons of
        // 23 by 22 and 52 by 22 with borders of 1 give 77 by 24.
        if (horz)
        {
            size.cx += one.cx;
            size.cy = std::max(size.cy, one.cy);
        }
        else
        {
            size.cx = std::max(size.cx, one.cx);
            size.cy += one.cy;
        }
    }
    size.cx += m_borders.left + m_borders.right;
    size.cy += m_borders.top + m_borders.bottom;
    return size;
}

CSize CMFCToolBar::CalcSize(BOOL vertDock)
{
    // Docking at a vertical side means a bar that is not horizontal, hence the negation.
    return CalcFixedLayout(FALSE, !vertDock);
}

// Places the buttons one after another without wrapping. It measures with the same OnCalculateSize
// call as CalcFixedLayout; if the two differed, the buttons would no longer fit the computed size.
void CMFCToolBar::AdjustLocations()
{
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    if (GetSafeHwnd() != nullptr && GetFont() != nullptr)
        dc.SelectObject(GetFont());
    const BOOL horz = IsHorizontal();
    CPoint at(m_borders.left, m_borders.top);
    for (const auto& button : m_buttons)
    {
        if (!button->IsVisible())
        {
            // The empty rectangle makes OnPaint and UpdateTooltips pass over the button.
            button->SetRect(CRect());
            continue;
        }
        const CSize one = button->OnCalculateSize(&dc, m_buttonSize, horz);
        // With a left border of 1 and widths 23 and 52, the buttons start at x = 1 and 24, and a
        // third would start at 76.
        button->SetRect(CRect(at, one));
        (horz ? at.x : at.y) += horz ? one.cx : one.cy;
    }
}

void CMFCToolBar::AdjustLayout()
{
    // The order matters: the tips copy their areas from the new rectangles, and the redraw, done
    // at once through RDW_UPDATENOW, paints from them.
    AdjustLocations();
    UpdateTooltips();
    if (GetSafeHwnd() != nullptr)
        RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_FRAME);
}

BOOL CMFCToolBar::LoadState(const char*, int, UINT)
{
    return TRUE;
}

BOOL CMFCToolBar::SaveState(const char*, int, UINT)
{
    return TRUE;
}

CWnd* CMFCToolBar::GetCommandTarget() const
{
    // An explicit owner comes before the parent. Clicks and state updates both use this target, so
    // the window that handles a command also decides its state.
    CWnd* owner = GetOwner();
    return owner != nullptr ? owner : GetParent();
}

void CMFCToolBar::OnUpdateCmdUI(CWnd* target, BOOL disableIfNoHandler)
{
    if (target == nullptr)
        return;
    // Copied to a local, because the object itself may be gone when the check after DoUpdate needs
    // the handle.
    const HWND self = GetSafeHwnd();
    for (int i = 0; i < GetCount(); ++i)
    {
        // Count and button are looked up again on every pass, since a handler may have shortened
        // the list. Separators and buttons without a command have no state to ask for.
        const CMFCToolBarButton* button = GetButton(i);
        if (button == nullptr || button->m_nID == 0 || (button->m_nStyle & TBBS_SEPARATOR) != 0)
            continue;
        CToolCmdUI state(this, i);
        state.m_nID = button->m_nID;
        state.m_nIndex = static_cast<UINT>(i);
        state.m_nIndexMax = static_cast<UINT>(GetCount());
        state.m_pOther = this;
        state.DoUpdate(target, disableIfNoHandler);
        // A handler may destroy the bar or change its buttons.
        if (self != nullptr && !::IsWindow(self))
            return;
    }
}

BOOL CMFCToolBar::GetToolTipText(int index, std::string& text) const
{
    const CMFCToolBarButton* button = GetButton(index);
    if (button == nullptr || button->m_nID == 0)
        return FALSE;
    // The tip is the second part of the command's string resource; GetPromptText takes the first.
    // An empty result counts as no tip.
    SplitCommandText(LoadString(button->m_nID), nullptr, &text);
    return !text.empty();
}

BOOL CMFCToolBar::GetPromptText(int index, std::string& text) const
{
    const CMFCToolBarButton* button = GetButton(index);
    if (button == nullptr || button->m_nID == 0)
        return FALSE;
    SplitCommandText(LoadString(button->m_nID), &text, nullptr);
    return !text.empty();
}

void CMFCToolBar::EnsureToolTip()
{
    // Creates the tip window on first need. If Create fails the member stays empty, so the next
    // UpdateTooltips tries again.
    if (m_toolTip || GetSafeHwnd() == nullptr)
        return;
    auto tip = std::make_unique<CToolTipCtrl>();
    if (!tip->Create(this))
        return;
    tip->Activate(TRUE);
    m_toolTip = std::move(tip);
}

void CMFCToolBar::UpdateTooltips()
{
    if (GetSafeHwnd() == nullptr)
        return;
    EnsureToolTip();
    if (!m_toolTip)
        return;
    // Tool ids are the button index plus one. The old count has to be used here: after shrinking
    // from five buttons to three, ids 1 to 5 are removed and at most 1 to 3 added again.
    for (int id = 1; id <= m_tipTools; ++id)
        m_toolTip->DelTool(this, static_cast<UINT_PTR>(id));
    m_tipTools = GetCount();
    for (int i = 0; i < GetCount(); ++i)
    {
        std::string tip;
        const CMFCToolBarButton* button = GetButton(i);
        if (button->IsVisible() && !button->Rect().IsRectEmpty() && GetToolTipText(i, tip))
            m_toolTip->AddTool(this, tip.c_str(), &button->Rect(), static_cast<UINT_PTR>(i + 1));
    }
}

int CMFCToolBar::OnCreate(LPCREATESTRUCT cs)
{
    // A result of -1 makes the window's creation fail, so the timer is not started in that case.
    if (CWnd::OnCreate(cs) == -1)
        return -1;
    SetTimer(kUpdateTimerId, kUpdatePeriodMs);
    return 0;
}

void CMFCToolBar::OnDestroy()
{
    KillTimer(kUpdateTimerId);
    // The tip window goes while the bar's own handle is still valid. After the reset the
    // destructor finds nothing left to destroy.
    if (m_toolTip && m_toolTip->GetSafeHwnd() != nullptr)
        m_toolTip->DestroyWindow();
    m_toolTip.reset();
    CWnd::OnDestroy();
}

void CMFCToolBar::OnTimer(UINT_PTR id)
{
    if (id != kUpdateTimerId)
    {
        CWnd::OnTimer(id);
        return;
    }
    // A hidden bar skips the work. FALSE means that a command without a handler does not get its
    // button disabled by this round.
    if (IsWindowVisible())
        OnUpdateCmdUI(GetCommandTarget(), FALSE);
}

LRESULT CMFCToolBar::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_IDLEUPDATECMDUI)
    {
        // The idle message carries the choice to disable commands without a handler in wParam,
        // unlike the timer, which passes FALSE.
        if (IsWindowVisible())
            OnUpdateCmdUI(GetCommandTarget(), static_cast<BOOL>(wParam));
        return 0;
    }
    if (m_toolTip && m_toolTip->GetSafeHwnd() != nullptr && message >= WM_MOUSEFIRST &&
        message <= WM_MOUSELAST)
    {
        // The tip control learns about hovering from mouse messages relayed to it. The bar still
        // handles the same message below.
        MSG msg{};
        msg.hwnd = GetSafeHwnd();
        msg.message = message;
        msg.wParam = wParam;
        msg.lParam = lParam;
        m_toolTip->RelayEvent(&msg);
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

void CMFCToolBar::OnFillBackground(CDC* dc, const CRect& client)
{
    dc->FillSolidRect(&client, GetSysColor(COLOR_BTNFACE));
}

BOOL CMFCToolBar::OnEraseBkgnd(CDC*)
{
    return TRUE; // painted with the buttons
}

void CMFCToolBar::OnPaint()
{
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    // OnEraseBkgnd paints nothing, so the background has to be filled here before the buttons are
    // drawn on it.
    OnFillBackground(&dc, client);
    const BOOL horz = IsHorizontal();
    for (int i = 0; i < GetCount(); ++i)
    {
        CMFCToolBarButton& button = *m_buttons[static_cast<size_t>(i)];
        if (!button.IsVisible() || button.Rect().IsRectEmpty())
            continue;
        // A held button keeps the others from lighting up.
        const BOOL highlight = i == m_highlighted && (m_pressed < 0 || m_pressed == i);
        button.OnDraw(&dc, button.Rect(), horz, highlight);
    }
}

void CMFCToolBar::OnSize(UINT type, int cx, int cy)
{
    CWnd::OnSize(type, cx, cy);
    // A resize can change the bar's direction, so positions are computed again, and the tip areas
    // after them.
    AdjustLocations();
    UpdateTooltips();
}

void CMFCToolBar::InvalidateButton(int index)
{
    const CMFCToolBarButton* button = GetButton(index);
    if (button != nullptr && GetSafeHwnd() != nullptr)
        InvalidateRect(&button->Rect(), TRUE);
}

void CMFCToolBar::ShowPrompt(int index)
{
    CWnd* top = TopLevelOf(this);
    // A bar that is its own top-level window has no frame to show the prompt in.
    if (top == nullptr || top == this)
        return;
    const CMFCToolBarButton* button = GetButton(index);
    std::string prompt;
    const bool hasPrompt = button != nullptr && GetPromptText(index, prompt);
    // The frame receives the command id, not the text. Without a button or a prompt the idle
    // message id replaces the previous prompt.
    top->SendMessage(WM_SETMESSAGESTRING, hasPrompt ? button->m_nID : AFX_IDS_IDLEMESSAGE);
}

void CMFCToolBar::SetHighlighted(int index)
{
    // Mouse moves within one button end here, so the repaint and the message to the frame happen
    // just when the button changes.
    if (index == m_highlighted)
        return;
    const int old = m_highlighted;
    m_highlighted = index;
    // Both buttons need a repaint, one to lose the frame and one to gain it. An index of -1 finds
    // no button and does nothing.
    InvalidateButton(old);
    InvalidateButton(index);
    const CMFCToolBarButton* button = GetButton(index);
    m_currentTip.clear();
    if (button != nullptr)
        GetToolTipText(index, m_currentTip);
    ShowPrompt(index);
}

void CMFCToolBar::OnMouseMove(UINT flags, CPoint point)
{
    // One leave request is kept pending at a time. OnMouseLeave clears the flag, so the next move
    // over the bar asks again.
    if (!m_trackingLeave)
    {
        TRACKMOUSEEVENT track;
        track.dwFlags = TME_LEAVE;
        track.hwndTrack = GetSafeHwnd();
        m_trackingLeave = ::TrackMouseEvent(&track) != FALSE;
    }
    const int index = HitTest(point);
    if (m_pressed >= 0)
    {
        // A held button shows pressed only while the mouse is over it.
        CMFCToolBarButton* held = GetButton(m_pressed);
        const UINT style = held->m_nStyle;
        SetButtonStyle(m_pressed, index == m_pressed ? style | TBBS_PRESSED : style & ~TBBS_PRESSED);
    }
    SetHighlighted(index);
    CWnd::OnMouseMove(flags, point);
}

void CMFCToolBar::OnMouseLeave()
{
    m_trackingLeave = false;
    // A button that is still held keeps the current highlight until the release or a further move
    // settles it.
    if (m_pressed < 0)
        SetHighlighted(-1);
    CWnd::OnMouseLeave();
}

void CMFCToolBar::OnLButtonDown(UINT flags, CPoint point)
{
    const int index = HitTest(point);
    const CMFCToolBarButton* button = GetButton(index);
    // A miss gives index -1 and thus no button; it goes to the base class just like a press on a
    // disabled button.
    if (button == nullptr || (button->m_nStyle & TBBS_DISABLED) != 0)
    {
        CWnd::OnLButtonDown(flags, point);
        return;
    }
    m_pressed = index;
    // With the capture, moves and the release reach the bar from outside its window too, which
    // OnMouseMove and OnLButtonUp rely on.
    SetCapture();
    SetButtonStyle(index, button->m_nStyle | TBBS_PRESSED);
    SetHighlighted(index);
}

void CMFCToolBar::OnLButtonUp(UINT flags, CPoint point)
{
    const int pressed = m_pressed;
    if (pressed < 0)
    {
        CWnd::OnLButtonUp(flags, point);
        return;
    }
    // Cleared before ReleaseCapture, so that the resulting OnCaptureChanged does not see a press
    // to cancel.
    m_pressed = -1;
    CMFCToolBarButton* button = GetButton(pressed);
    SetButtonStyle(pressed, button->m_nStyle & ~TBBS_PRESSED);
    if (GetCapture() == this)
        ReleaseCapture();
    const int over = HitTest(point);
    SetHighlighted(over);
    // The click counts when press and release hit the same button. The disabled bit is checked
    // again because an update round may have set it during the press.
    if (over != pressed || (button->m_nStyle & TBBS_DISABLED) != 0)
        return;
    if ((button->m_nStyle & TBBS_CHECKBOX) != 0)
        SetButtonStyle(pressed, button->m_nStyle ^ TBBS_CHECKED);
    InvokeCommand(pressed);
}

void CMFCToolBar::OnLButtonDblClk(UINT flags, CPoint point)
{
    // Windows replaces the second press of a quick pair with a double click, so without this every
    // other fast click would be lost.
    OnLButtonDown(flags, point);
}

void CMFCToolBar::OnCaptureChanged(CWnd* wnd)
{
    // The capture was taken away mid-press: the press is cancelled.
    if (m_pressed >= 0 && wnd != this)
    {
        const int pressed = m_pressed;
        m_pressed = -1;
        // Just the pressed look is removed; no command is sent.
        SetButtonStyle(pressed, GetButtonStyle(pressed) & ~TBBS_PRESSED);
    }
    CWnd::OnCaptureChanged(wnd);
}

BOOL CMFCToolBar::InvokeCommand(int index)
{
    const CMFCToolBarButton* button = GetButton(index);
    CWnd* target = GetCommandTarget();
    // Returns FALSE when there is no button, no command or no target. The result otherwise tells
    // whether the message was queued, not whether the command was handled.
    if (button == nullptr || button->m_nID == 0 || target == nullptr)
        return FALSE;
    // Posted: the handler may rebuild or destroy this bar.
    return target->PostMessage(WM_COMMAND, MAKEWPARAM(button->m_nID, BN_CLICKED),
                               reinterpret_cast<LPARAM>(GetSafeHwnd()));
}

void CMFCToolBar::OnRButtonUp(UINT flags, CPoint point)
{
    CPoint screen = point;
    ClientToScreen(&screen);
    const HWND self = GetSafeHwnd();
    // Each coordinate is cut to 16 bits, so the receiver has to read them as signed: x = -5, left
    // of the primary monitor, travels as 0xFFFB.
    const LPARAM where = MAKELPARAM(static_cast<WORD>(screen.x), static_cast<WORD>(screen.y));
    // Offers the menu request to each parent in turn, from the nearest outwards, until one answers
    // with a nonzero result.
    for (CWnd* wnd = GetParent(); wnd != nullptr; wnd = wnd->GetParent())
    {
        if (wnd->SendMessage(AFX_WM_TOOLBARMENU, reinterpret_cast<WPARAM>(self), where) != 0)
            return;
        // A parent may have destroyed the bar while handling the message. The saved handle tells,
        // and no member may be touched after that.
        if (!::IsWindow(self))
            return;
    }
    CWnd::OnRButtonUp(flags, point);
}
