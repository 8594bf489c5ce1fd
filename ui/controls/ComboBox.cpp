/*
 * Draws themed combo boxes and takes over their drop lists. After nearly every message the combo
 * compares its dropped state with the list wrapper: an open list is subclassed so that the
 * scroll-bar engine draws its frame and bar, and a closed one is given back through a posted
 * message. While attached, the list offers its mouse and key input first to the engine, then to
 * the combo's hooks, and last to the native list. Derived combos use those hooks to keep
 * unavailable items from being chosen, or to turn items into check boxes whose summary serves as
 * the window text; another adds a colour stripe to the face.
 */
#include "ui/controls/ComboBox.h"

#include "core/util/PrivateFonts.h"
#include "platform/window/NonClient.h"
#include "platform/window/WndDc.h"
#include "ui/controls/ControlFonts.h"
#include "ui/theme/VisualManager.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr const char* kUnavailableTip =
    "This strike is not available for this expiration.\nPlease choose another expiration.";
constexpr UINT_PTR kTipToolId = 1;

// Asks the combo to give its drop list back once the list has closed.
UINT DetachListMessage()
{
    // Registered messages have numbers outside the ranges a control uses for its own, so the combo
    // cannot mistake one of its messages for this one.
    static const UINT message = RegisterWindowMessage("MXComboDetachList");
    return message;
}

// Posted on CBN_SELENDOK, so that the check of the new choice runs after the combo has finished
// changing its text.
UINT SelEndOkMessage()
{
    static const UINT message = RegisterWindowMessage("ComboSelEndOK");
    return message;
}

// Gives an empty string for a negative index, such as the -1 of an empty selection.
std::string ItemText(const CComboBox& combo, int index)
{
    std::string text;
    if (index >= 0)
        combo.GetLBText(index, text);
    return text;
}

// Sends the WM_COMMAND a native combo would send, for changes that the code makes itself and the
// control does not report.
void NotifyParent(CWnd& control, UINT code)
{
    if (CWnd* parent = control.GetParent())
        parent->SendMessage(WM_COMMAND, MAKEWPARAM(control.GetDlgCtrlID(), code),
                            reinterpret_cast<LPARAM>(control.GetSafeHwnd()));
}

// Null when the private font has no handle, so callers can pass the result straight to
// SelectFontIfAny.
CFont* GlyphFont()
{
    CFont* font = &GetPrivateFonts().toolGlyphs;
    return font->GetSafeHandle() != nullptr ? font : nullptr;
}

CFont* FontOrNull(CFont* font)
{
    return font != nullptr && font->GetSafeHandle() != nullptr ? font : nullptr;
}
} // namespace

// ---------------------------------------------------------------------------
// The drop list.

CMXComboListBox::CMXComboListBox(CMXComboBox* owner) : m_owner(owner), m_bars(this, true) {}

CMXComboListBox::~CMXComboListBox()
{
    // The window belongs to the combo box: give it back rather than destroy it.
    if (IsAttached())
        UnsubclassWindow();
}

// Takes over the combo's list window for one drop-down. It fails without side effects when a list
// is already attached or the handle is null; Detach is the counterpart.
bool CMXComboListBox::Attach(HWND list)
{
    if (IsAttached() || list == nullptr || !SubclassWindow(list))
        return false;
    ModifyStyle(LBS_NOINTEGRALHEIGHT, 0);
    if (GetStyle() & WS_VSCROLL)
    {
        // The engine starts with the native bar's range and position, then takes its place;
        // without removing the style the list would keep its own bar as well.
        const SCROLLINFO info = ReadScrollInfo();
        ModifyStyle(WS_VSCROLL, 0);
        m_bars.SetScrollInfo(SB_VERT, info, FALSE);
    }
    // The engine takes the frame over from here (and draws the border itself).
    SetWindowPos(nullptr, 0, 0, 0, 0,
                 SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    RedrawWindow(nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
    if (m_tipsOn)
    {
        m_tip = std::make_unique<CToolTipCtrl>();
        if (m_tip->Create(this, TTS_ALWAYSTIP | TTS_NOFADE))
        {
            CMXVisualManager::DisableVisualStyles(m_tip.get());
            // No delay, so the tip appears as soon as the pointer reaches an unavailable item and
            // changes at once between two of them.
            m_tip->SetDelayTime(TTDT_INITIAL, 0);
            m_tip->SetDelayTime(TTDT_RESHOW, 0);
            m_tip->Activate(TRUE);
        }
        else
            m_tip.reset();
    }
    return true;
}

// Can be called at any time, also when nothing is attached. The tooltip goes first because it was
// created with this window as its parent.
void CMXComboListBox::Detach()
{
    HideTip();
    if (m_tip && m_tip->GetSafeHwnd() != nullptr)
        m_tip->DestroyWindow();
    m_tip.reset();
    if (!IsAttached())
        return;
    const HWND list = UnsubclassWindow();
    // The list's own frame again, and a fresh state for the next drop-down.
    if (CWnd* wnd = CWnd::FromHandle(list))
    {
        // Attach looks for this style to decide whether to set up the engine's bar, so the next
        // drop-down depends on its return.
        wnd->ModifyStyle(0, WS_VSCROLL);
        wnd->SetWindowPos(nullptr, 0, 0, 0, 0,
                          SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    }
    SCROLLINFO empty;
    empty.fMask = SIF_ALL;
    m_bars.SetScrollInfo(SB_VERT, empty, FALSE);
}

// Works the scroll state out from the items. The page is the number of items that fit completely
// from the top one down: with 20 items, the first at the top and 8 fitting, the result is range 0
// to 19, page 8, position 0.
SCROLLINFO CMXComboListBox::ReadScrollInfo()
{
    SCROLLINFO info;
    info.fMask = SIF_ALL;
    const int count = GetCount();
    const int top = std::max(0, GetTopIndex());
    CRect client;
    GetClientRect(&client);
    int page = 0;
    for (int i = top; i < count; ++i)
    {
        CRect item;
        GetItemRect(i, &item);
        // An item cut off at the bottom does not count, so paging down does not skip it.
        if (item.bottom > client.bottom)
            break;
        ++page;
    }
    info.nMin = 0;
    info.nMax = std::max(0, count - 1);
    // At least one, even when the list is empty or its first item is taller than the window, so
    // that paging still moves.
    info.nPage = static_cast<UINT>(std::max(page, 1));
    info.nPos = top;
    return info;
}

// Works out the new top item, then moves the list and the bar to it. Codes without a position of
// their own, such as the end of scrolling, leave both alone.
void CMXComboListBox::OnVScroll(UINT code, int position)
{
    int pos = m_bars.GetScrollPos(true);
    const int limit = m_bars.GetScrollLimit(true);
    const int page = static_cast<int>(m_bars.GetPageSize(true));
    switch (code)
    {
    case SB_LINEUP:
        pos = std::max(0, pos - 1);
        break;
    case SB_LINEDOWN:
        pos = std::min(limit, pos + 1);
        break;
    case SB_PAGEUP:
        pos = std::max(0, pos - page);
        break;
    case SB_PAGEDOWN:
        pos = std::min(limit, pos + page);
        break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
    {
        // The message carries 16 bits of the position; the engine holds all of it,
        // so that lists past 32767 items do not scroll to a negative top.
        SCROLLINFO info;
        pos = m_bars.GetScrollInfo(true, &info, SIF_TRACKPOS) ? info.nTrackPos : position;
        pos = std::clamp(pos, 0, std::max(limit, 0));
        break;
    }
    default:
        return;
    }
    SetTopIndex(pos);
    m_bars.SetScrollPos(SB_VERT, pos, TRUE);
}

// Keys and dragging make the native list scroll by itself, without the engine knowing. This brings
// the bar after it, and does nothing when the positions agree, to save a repaint.
void CMXComboListBox::SyncPosition()
{
    if (!IsAttached() || !m_bars.IsBarVisible(true))
        return;
    const int top = GetTopIndex();
    if (top != m_bars.GetScrollPos(true))
        m_bars.SetScrollPos(SB_VERT, top, TRUE);
}

void CMXComboListBox::RepaintNow()
{
    m_bars.RedrawBar(SB_VERT);
    RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

// Offers a mouse message to the scroll-bar engine and tells whether it was used. An answer of 1
// also asks for a repaint; any other non-zero answer only takes the message.
bool CMXComboListBox::EngineTakes(UINT message, int x, int y)
{
    int answer = 0;
    switch (message)
    {
    case WM_LBUTTONDOWN:
    // The second of two quick clicks on the bar arrives as a double click, so it counts as another
    // press.
    case WM_LBUTTONDBLCLK:
        answer = m_bars.OnLButtonDown(x, y);
        break;
    case WM_LBUTTONUP:
        answer = m_bars.OnLButtonUp(x, y);
        break;
    default:
        answer = m_bars.OnMouseMove(x, y);
        break;
    }
    if (answer == 1 && IsAttached())
        RepaintNow();
    return answer != 0;
}

// Passes input on to the matching virtual of the combo. TRUE means the combo has dealt with it and
// the native list must not see it.
BOOL CMXComboListBox::CallHook(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (m_owner == nullptr)
        return FALSE;
    const UINT flags = static_cast<UINT>(wParam);
    const int x = GET_X_LPARAM(lParam);
    const int y = GET_Y_LPARAM(lParam);
    switch (message)
    {
    case WM_KEYDOWN:
        return m_owner->OnListKeyDown(flags, LOWORD(lParam), HIWORD(lParam));
    case WM_CHAR:
        return m_owner->OnListChar(flags, LOWORD(lParam), HIWORD(lParam));
    case WM_LBUTTONDOWN:
        return m_owner->OnListLButtonDown(flags, x, y);
    case WM_LBUTTONUP:
        return m_owner->OnListLButtonUp(flags, x, y);
    case WM_LBUTTONDBLCLK:
        return m_owner->OnListLButtonDblClk(flags, x, y);
    case WM_MOUSEMOVE:
        return m_owner->OnListMouseMove(flags, x, y);
    default:
        return FALSE;
    }
}

LRESULT CMXComboListBox::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    // The engine replaces the native handling of the frame, from its size to hit testing and
    // painting, so these messages stop here.
    case WM_NCCALCSIZE:
        m_bars.OnNcCalcSize(static_cast<BOOL>(wParam), reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam));
        return 0;
    case WM_NCHITTEST:
        return m_bars.OnNcHitTest(CPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)));
    case WM_NCPAINT:
        m_bars.OnNcPaint();
        return 0;
    case WM_TIMER:
    {
        const int answer = m_bars.OnTimer(wParam);
        // Only the bar needs drawing again. An answer of 0 means the timer is not the engine's,
        // and it goes on to the list's own handling.
        if (answer == 1)
            m_bars.RedrawBar(SB_VERT);
        return answer != 0 ? 0 : CListBox::WindowProc(message, wParam, lParam);
    }
    case WM_MOUSEWHEEL:
        m_bars.OnMouseWheel(GET_WHEEL_DELTA_WPARAM(wParam));
        return 0;
    case WM_VSCROLL:
        // The cast keeps the sign, so a position of 40000 arrives as -25536. OnVScroll uses this
        // value only when the engine cannot supply the full one.
        OnVScroll(LOWORD(wParam), static_cast<short>(HIWORD(wParam)));
        return 0;
    case WM_CAPTURECHANGED:
        return 0;
    case WM_SHOWWINDOW:
        // The tooltip is a window of its own and would stay on screen after the list is hidden.
        // The next Attach creates a new one.
        if (!wParam)
        {
            HideTip();
            if (m_tip && m_tip->GetSafeHwnd() != nullptr)
                m_tip->DestroyWindow();
            m_tip.reset();
        }
        return CListBox::WindowProc(message, wParam, lParam);
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_LBUTTONUP:
    case WM_MOUSEMOVE:
        if (EngineTakes(message, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)))
            return 0;
        [[fallthrough]];
    case WM_KEYDOWN:
    case WM_CHAR:
    {
        // A hook can run the parent's code, which may close the list and lead to its detaching, so
        // the attachment is checked again before the native handling.
        if (CallHook(message, wParam, lParam) || !IsAttached())
            return 0;
        const LRESULT result = CListBox::WindowProc(message, wParam, lParam);
        SyncPosition();
        return result;
    }
    default:
        return CListBox::WindowProc(message, wParam, lParam);
    }
}

BOOL CMXComboListBox::PreTranslateMessage(MSG* msg)
{
    // A tooltip control hides its tip when it is handed a button press. Holding that message back
    // keeps the tip up when an unavailable item is clicked.
    if (m_tipsOn && m_tip && m_tip->GetSafeHwnd() != nullptr && msg != nullptr &&
        msg->message != WM_LBUTTONDOWN)
        m_tip->RelayEvent(msg);
    return CListBox::PreTranslateMessage(msg);
}

// Registers the tip when the item changes, and otherwise only moves it along with the pointer. The
// text is therefore read once per item; a different text for the same index has no effect until
// HideTip. An index of -1 hides the tip.
void CMXComboListBox::ShowTip(int index, int x, int y, const std::string& text)
{
    if (!m_tipsOn || !m_tip || m_tip->GetSafeHwnd() == nullptr)
        return;
    if (index != m_tipIndex)
    {
        HideTip();
        m_tipIndex = index;
        if (index == -1)
            return;
        CRect client;
        GetClientRect(&client);
        const CMXColorScheme& scheme = GetColorScheme();
        m_tip->AddTool(this, text.c_str(), &client, kTipToolId);
        m_tip->Activate(TRUE);
        // A tooltip breaks lines at a newline only once a maximum width is set; the huge value
        // keeps it from wrapping anywhere else.
        m_tip->SetMaxTipWidth(32767);
        m_tip->SetTipBkColor(scheme.band0);
        m_tip->SetTipTextColor(scheme.text);
        m_tip->UpdateTipText(text.c_str(), this, kTipToolId);
    }
    CPoint point(x, y);
    ClientToScreen(&point);
    m_tip->SetWindowPos(&CWnd::wndTopMost, point.x + 20, point.y + 20, 0, 0, SWP_NOACTIVATE | SWP_NOSIZE);
}

void CMXComboListBox::HideTip()
{
    if (m_tipsOn && m_tip && m_tip->GetSafeHwnd() != nullptr && m_tip->GetToolCount() > 0)
    {
        m_tip->DelTool(this, kTipToolId);
        m_tip->Activate(FALSE);
    }
    // Forgetting the index lets ShowTip set the tip up again when the pointer comes back to the
    // same item.
    m_tipIndex = -1;
}

void CMXComboListBox::DrawItem(LPDRAWITEMSTRUCT drawItem)
{
    if (m_owner != nullptr)
        m_owner->DrawItem(drawItem);
}

void CMXComboListBox::MeasureItem(LPMEASUREITEMSTRUCT measureItem)
{
    if (m_owner != nullptr)
        m_owner->MeasureItem(measureItem);
}

// ---------------------------------------------------------------------------
// The combo box.

CMXComboBox::CMXComboBox(bool autoDelete) : m_list(this), m_edit(false), m_autoDelete(autoDelete) {}

CMXComboBox::~CMXComboBox() = default;

// An owner-drawn themed combo without a drawing of its own shows its items' texts: the list
// items in the scheme's selection colours when selected, the field on the painted face.
void DrawComboItem(CComboBox& combo, LPDRAWITEMSTRUCT draw, bool greyed)
{
    if (draw == nullptr || draw->hDC == nullptr || draw->itemID == static_cast<UINT>(-1))
        return;
    CDC* dc = draw->hDC;
    const int index = static_cast<int>(draw->itemID);
    const bool field = (draw->itemState & ODS_COMBOBOXEDIT) != 0;
    const CMXColorScheme& scheme = GetColorScheme();
    const int saved = dc->SaveDC();
    // The field keeps the colour already set in the device context, where PaintComboBox has put
    // the parent's or the disabled one. List items replace it below.
    COLORREF text = dc->GetTextColor();
    if (!field)
    {
        COLORREF background = dc->GetBkColor();
        // Greyed comes before selected, so an unavailable item does not light up when the
        // highlight passes over it.
        if (greyed)
        {
            text = scheme.disabledText;
            background = scheme.band0;
        }
        else if (draw->itemState & ODS_SELECTED)
        {
            text = scheme.selectionText;
            background = scheme.selectionBackground;
        }
        dc->FillSolidRect(&draw->rcItem, background);
    }
    else if (greyed)
        text = scheme.disabledText;
    SelectFontIfAny(dc, greyed ? FontOrNull(&GetPrivateFonts().font9Italic) : WindowFontOrUi(&combo));
    dc->SetTextColor(text);
    dc->SetBkMode(TRANSPARENT);
    CRect rect = draw->rcItem;
    rect.left += 2;
    dc->DrawText(ItemText(combo, index), &rect, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    if (draw->itemState & ODS_FOCUS)
        dc->DrawFocusRect(&draw->rcItem);
    dc->RestoreDC(saved);
}

void CMXComboBox::DrawItem(LPDRAWITEMSTRUCT draw)
{
    DrawComboItem(*this, draw, false);
}

void CMXComboBox::MeasureItem(LPMEASUREITEMSTRUCT measure)
{
    if (measure != nullptr)
        measure->itemHeight = static_cast<UINT>(GetPrivateFonts().listItemHeight);
}

// The list hooks of the plain combo take nothing, so its list behaves natively. Derived classes
// return TRUE to swallow the input.
BOOL CMXComboBox::OnListKeyDown(UINT, UINT, UINT)
{
    return FALSE;
}
BOOL CMXComboBox::OnListChar(UINT, UINT, UINT)
{
    return FALSE;
}
BOOL CMXComboBox::OnListLButtonDown(UINT, int, int)
{
    return FALSE;
}
BOOL CMXComboBox::OnListLButtonUp(UINT, int, int)
{
    return FALSE;
}
BOOL CMXComboBox::OnListLButtonDblClk(UINT, int, int)
{
    return FALSE;
}
BOOL CMXComboBox::OnListMouseMove(UINT, int, int)
{
    return FALSE;
}

// True means the whole window was painted. An override that returns false gets the native
// painting, so it must not open a paint DC first, as that would use up the update region.
bool CMXComboBox::PaintCombo()
{
    PaintComboBox(this, CLR_INVALID, m_onColoredBackground, m_hovered);
    return true;
}

// Wraps the edit child of an editable combo; a drop-down list has none and nothing happens. An
// edit that another permanent object already wraps is left to it.
void CMXComboBox::AttachEdit()
{
    if (m_edit.GetSafeHwnd() != nullptr)
        return;
    CWnd* edit = GetDlgItem(kComboEditId);
    if (edit != nullptr && CWnd::FromHandlePermanent(edit->GetSafeHwnd()) == nullptr)
        m_edit.SubclassWindow(edit->GetSafeHwnd());
}

void CMXComboBox::PreSubclassWindow()
{
    CComboBox::PreSubclassWindow();
    // Serves a combo taken over with its edit in place. When the combo is being created, the edit
    // does not exist yet, and WindowProc tries again after WM_CREATE.
    AttachEdit();
}

void CMXComboBox::PostNcDestroy()
{
    // With autoDelete the object must come from new, and nothing may touch it once the window is
    // gone.
    if (m_autoDelete)
        delete this;
}

void CMXComboBox::TrackHover(bool over)
{
    // Mouse moves arrive constantly; only the change between over and not over asks for tracking
    // and a repaint.
    if (over == m_hovered)
        return;
    if (over)
    {
        TRACKMOUSEEVENT track;
        // Windows sends WM_MOUSELEAVE once per request, so tracking is asked for again at each
        // entry.
        track.dwFlags = TME_LEAVE;
        track.hwndTrack = GetSafeHwnd();
        TrackMouseEvent(&track);
    }
    m_hovered = over;
    Invalidate(TRUE);
    UpdateWindow();
}

// Brings the list wrapper in line with the dropped state. It is polled after messages instead of
// tied to a notification, so a list opened or closed by code is noticed too.
void CMXComboBox::SyncDropList()
{
    if (GetSafeHwnd() == nullptr)
        return;
    const bool dropped = GetDroppedState() != FALSE;
    if (dropped && m_list.IsAttached() && m_detachPosted)
    {
        // Dropped again before the list was given back: start afresh.
        m_list.Detach();
        m_detachPosted = false;
    }
    // Also reached straight after the Detach above, because the hidden list has lost its tooltip
    // and only a new Attach creates one.
    if (dropped && !m_list.IsAttached())
    {
        COMBOBOXINFO info;
        if (GetComboBoxInfo(&info) && info.hwndList != nullptr)
            m_list.Attach(info.hwndList);
    }
    else if (!dropped && m_list.IsAttached() && !m_detachPosted)
    {
        // Not now: the list may be inside one of its own handlers.
        m_list.HideTip();
        // If posting fails the flag stays false, and the next message through WindowProc tries
        // again.
        m_detachPosted = PostMessage(DetachListMessage()) != FALSE;
    }
}

LRESULT CMXComboBox::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == DetachListMessage())
    {
        m_detachPosted = false;
        // The state is checked anew because the message may be late: if the list was dropped again
        // meanwhile, it stays attached.
        if (!GetDroppedState() && m_list.IsAttached())
            m_list.Detach();
        return 0;
    }
    switch (message)
    {
    case WM_PAINT:
        if (PaintCombo())
            return 0;
        break;
    case WM_MOUSEMOVE:
        TrackHover(true);
        break;
    case WM_MOUSELEAVE:
        TrackHover(false);
        break;
    // SyncDropList sends the first two itself, so syncing after them would recurse without end.
    // After the destroy messages there is no list to follow, and with autoDelete the object may
    // already be deleted.
    case CB_GETDROPPEDSTATE:
    case CB_GETCOMBOBOXINFO:
    case WM_DESTROY:
    case WM_NCDESTROY:
        return CComboBox::WindowProc(message, wParam, lParam);
    default:
        break;
    }
    // The handle is copied first because the base call can destroy the window and delete this
    // object. Looking it up afterwards shows whether the object is still there without reading a
    // member.
    const HWND handle = GetSafeHwnd();
    const LRESULT result = CComboBox::WindowProc(message, wParam, lParam);
    if (CWnd::FromHandlePermanent(handle) == this)
    {
        if (message == WM_CREATE)
            AttachEdit();
        SyncDropList();
    }
    return result;
}

void PaintComboBox(CComboBox* combo, COLORREF stripe, bool onColoredBackground, bool hovered)
{
    CPaintDC dc(combo);
    CRect client;
    combo->GetClientRect(&client);
    CMXVisualManager* manager = GetMXVisualManager();
    const MXMetrics& metrics = manager->GetMetrics();
    const DWORD style = combo->GetStyle();
    const bool disabled = (style & WS_DISABLED) != 0;

    dc.SetTextColor(GetSysColor(COLOR_BTNTEXT));
    dc.SetBkColor(GetSysColor(COLOR_BTNFACE));
    CBrush* brush = nullptr;
    // The parent may set text colours in this device context and return a brush for the
    // background. Without a usable brush, the face is drawn over what is there.
    if (CWnd* parent = combo->GetParent())
        brush = reinterpret_cast<CBrush*>(parent->SendMessage(
            WM_CTLCOLORBTN, reinterpret_cast<WPARAM>(&dc), reinterpret_cast<LPARAM>(combo->GetSafeHwnd())));
    if (brush != nullptr && brush->GetSafeHandle() != nullptr)
        dc.FillRect(&client, brush);
    // Set after the parent has had its say, so that a disabled combo is grey whatever colour the
    // parent chose.
    if (disabled)
        dc.SetTextColor(GetSysColor(COLOR_GRAYTEXT));

    const int picture = disabled ? 2 : hovered ? 1 : 0;
    const CMXControlRenderer& frame =
        manager->GetRenderer(onColoredBackground ? kRendererBandFace : kRendererFace);
    frame.Draw(&dc, client, picture);
    // The arrow area is as wide as a scroll bar: with a client width of 120 and a metric of 17 it
    // spans 103 to 120, and the text gets 3 to 100.
    const CRect button(client.right - GetSystemMetrics(SM_CXVSCROLL), client.top, client.right,
                       client.bottom);
    // The low two bits hold the combo type. An editable combo gets a frame of its own for the
    // arrow; a drop-down list shows one continuous face.
    const DWORD type = style & 0x3;
    if (type == CBS_DROPDOWN)
        frame.Draw(&dc, button, picture);
    // The stripe goes on the face: the frame pictures are opaque inside.
    if (stripe != CLR_INVALID)
    {
        CBrush stripeBrush(stripe);
        // The saved state is restored before the brush goes out of scope, so the brush is not
        // destroyed while still selected.
        const int saved = dc.SaveDC();
        dc.SelectObject(&stripeBrush);
        dc.SelectStockObject(NULL_PEN);
        dc.RoundRect(2, 2, metrics.stripeWidth + 2, client.bottom - 1, 3, 3);
        dc.RestoreDC(saved);
    }

    {
        const int saved = dc.SaveDC();
        SelectFontIfAny(&dc, GlyphFont());
        dc.SetBkMode(TRANSPARENT);
        CRect arrow = button;
        dc.DrawText("f", &arrow, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        dc.RestoreDC(saved);
    }

    CRect text(client.left, client.top, button.left, client.bottom);
    text.DeflateRect(3, 3);
    if (stripe != CLR_INVALID)
        text.left += metrics.stripeTextInset;
    const int saved = dc.SaveDC();
    SelectFontIfAny(&dc, WindowFontOrUi(combo));
    dc.SetBkMode(TRANSPARENT);
    // The field of an owner-drawn combo goes through the same DrawItem as its list items, told
    // apart by ODS_COMBOBOXEDIT.
    if (style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE))
    {
        const int selection = combo->GetCurSel();
        DRAWITEMSTRUCT draw;
        draw.CtlType = ODT_COMBOBOX;
        draw.CtlID = static_cast<UINT>(combo->GetDlgCtrlID());
        // Without a selection this is -1 cast to unsigned. DrawComboItem then draws nothing, while
        // the multi-select combo still shows its summary, because it tests for the field first.
        draw.itemID = static_cast<UINT>(selection);
        draw.itemAction = ODA_DRAWENTIRE;
        draw.itemState = ODS_COMBOBOXEDIT | (disabled ? ODS_DISABLED : 0);
        draw.hwndItem = combo->GetSafeHwnd();
        draw.hDC = &dc;
        draw.rcItem = text;
        draw.itemData = selection >= 0 ? combo->GetItemData(selection) : 0;
        combo->DrawItem(&draw);
    }
    else if (type == CBS_DROPDOWNLIST)
    {
        std::string value;
        combo->GetWindowText(value);
        dc.DrawText(value, &text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    }
    dc.RestoreDC(saved);
}

// ---------------------------------------------------------------------------
// Unavailable items.

CMXComboBoxExtended::CMXComboBoxExtended(bool autoDelete) : CMXComboBox(autoDelete)
{
    m_list.EnableItemTips(true);
}

// Item data of 0 marks an item as unavailable, so the owner must store a non-zero value with each
// item that can be chosen. An index outside the list counts as available, so that it is not
// blocked.
bool CMXComboBoxExtended::IsItemAvailable(int index) const
{
    if (index < 0 || index >= GetCount())
        return true;
    return GetItemData(index) != 0;
}

int CMXComboBoxExtended::ItemAt(int x, int y)
{
    if (!m_list.IsAttached())
        return -1;
    // ItemFromPoint names the nearest item even for a point beside the list, so its flag decides
    // whether there is a hit.
    BOOL outside = TRUE;
    const UINT index = m_list.ItemFromPoint(CPoint(x, y), outside);
    return outside ? -1 : static_cast<int>(index);
}

// The shared test of the three click hooks. A TRUE from them keeps the click from the list, which
// neither selects the item nor closes.
bool CMXComboBoxExtended::BlockedAt(int x, int y)
{
    const int index = ItemAt(x, y);
    return m_restrict != 0 && index >= 0 && !IsItemAvailable(index);
}

// Makes the arrow keys skip unavailable items. With item 1 current and item 2 unavailable, Down
// finds 3, selects 2 and returns FALSE, and the list's own handling of the key then moves on to 3.
BOOL CMXComboBoxExtended::OnListKeyDown(UINT key, UINT, UINT)
{
    if ((key != VK_UP && key != VK_DOWN) || !m_list.IsAttached())
        return FALSE;
    const int count = GetCount();
    const int current = m_list.GetCurSel();
    const int step = key == VK_UP ? -1 : 1;
    int found = current + step;
    while (found >= 0 && found < count && m_restrict != 0 && !IsItemAvailable(found))
        found += step;
    if (found < 0 || found >= count)
        return TRUE; // nothing to move to: the key is swallowed
    // The list's own handling then moves one item on, onto the found one.
    m_list.SetCurSel(found - step);
    return FALSE;
}

BOOL CMXComboBoxExtended::OnListLButtonDown(UINT, int x, int y)
{
    return BlockedAt(x, y);
}

BOOL CMXComboBoxExtended::OnListLButtonUp(UINT, int x, int y)
{
    return BlockedAt(x, y);
}

BOOL CMXComboBoxExtended::OnListLButtonDblClk(UINT, int x, int y)
{
    return BlockedAt(x, y);
}

BOOL CMXComboBoxExtended::OnListMouseMove(UINT, int x, int y)
{
    const int index = ItemAt(x, y);
    if (index >= 0 && !IsItemAvailable(index))
        m_list.ShowTip(index, x, y,
                       m_tipProvider ? m_tipProvider(index, this) : std::string(kUnavailableTip));
    else
        m_list.HideTip();
    // The move still reaches the list, so the highlight goes on following the pointer.
    return FALSE;
}

// Answers the list's question of which item a typed character selects: an index selects that item,
// -1 leaves the default action, and -2 means that nothing more is to happen. The last is used for
// an unavailable match, which the default action could otherwise select.
LRESULT CMXComboBoxExtended::CharToItem(UINT ch, int caret)
{
    if (ch < 0x20 || ch >= 0x80)
        return -1;
    const char prefix[2] = {static_cast<char>(ch), '\0'};
    // The search starts after the caret item and wraps round, so repeating a letter steps through
    // the items that begin with it.
    const int found = FindString(caret, prefix);
    if (found < 0)
        return -1;
    return IsItemAvailable(found) ? found : -2;
}

// Undoes the choice of an unavailable item that got past the hooks. It looks for an unavailable
// item with the text now in the field; when there is one, the old text and, if possible, the old
// selection come back.
void CMXComboBoxExtended::OnSelEndOkPosted()
{
    std::string text;
    GetWindowText(text);
    const int count = GetCount();
    for (int i = 0; i < count; ++i)
    {
        if (IsItemAvailable(i) || ItemText(*this, i) != text)
            continue;
        // Back to what showed before: the selection too when it still names that text.
        if (m_dropSelection >= 0 && m_dropSelection < count &&
            ItemText(*this, m_dropSelection) == m_textBeforeSelEnd)
            SetCurSel(m_dropSelection);
        SetWindowText(m_textBeforeSelEnd);
        // Changes made by code send no notification, so the parent is told here and can read the
        // restored value.
        NotifyParent(*this, CBN_SELCHANGE);
        return;
    }
}

LRESULT CMXComboBoxExtended::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == SelEndOkMessage())
    {
        OnSelEndOkPosted();
        return 0;
    }
    if (message == WM_CHARTOITEM)
        return CharToItem(LOWORD(wParam), static_cast<short>(HIWORD(wParam)));
    return CMXComboBox::WindowProc(message, wParam, lParam);
}

BOOL CMXComboBoxExtended::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    if (message == WM_COMMAND)
    {
        const UINT code = HIWORD(wParam);
        // The selection is noted as the list opens and the text as a choice is accepted, before
        // the combo shows the new one. OnSelEndOkPosted needs both to go back.
        if (code == CBN_DROPDOWN)
            m_dropSelection = GetCurSel();
        else if (code == CBN_SELENDOK)
        {
            GetWindowText(m_textBeforeSelEnd);
            PostMessage(SelEndOkMessage());
        }
    }
    return CMXComboBox::OnChildNotify(message, wParam, lParam, result);
}

void CMXComboBoxExtended::DrawItem(LPDRAWITEMSTRUCT draw)
{
    if (draw == nullptr || draw->itemID == static_cast<UINT>(-1))
        return;
    // Unavailable items turn grey only while the restriction is on.
    DrawComboItem(*this, draw, m_restrict != 0 && !IsItemAvailable(static_cast<int>(draw->itemID)));
}

// ---------------------------------------------------------------------------
// Colour stripe.

CMXColorStripeComboBox::CMXColorStripeComboBox(StripeColor stripeColor)
    : CMXComboBox(false), m_stripeColor(std::move(stripeColor))
{
}

// Asks for the colour at each paint, so a changed value shows after a plain Invalidate. The
// function can return CLR_INVALID to leave the stripe out.
bool CMXColorStripeComboBox::PaintCombo()
{
    // Without a function there is no stripe to show.
    const COLORREF stripe = m_stripeColor ? m_stripeColor(this) : CLR_INVALID;
    PaintComboBox(this, stripe, IsOnColoredBackground(), IsHovered());
    return true;
}

// ---------------------------------------------------------------------------
// Multi-select.

namespace
{
// Owner drawing alone would make the combo store no strings; CBS_HASSTRINGS keeps them, and the
// labels, sections and summary are all read back from the items.
constexpr DWORD kMultiSelectStyles = CBS_DROPDOWNLIST | CBS_OWNERDRAWVARIABLE | CBS_HASSTRINGS;
} // namespace

CMultiSelectComboBox::CMultiSelectComboBox() : CMXComboBox(false) {}

BOOL CMultiSelectComboBox::Create(DWORD style, const CRect& rect, CWnd* parent, UINT id)
{
    // CBS_DROPDOWNLIST has both type bits set, so combining it with the caller's style gives a
    // drop-down list whatever type was asked for.
    return CComboBox::Create(style | kMultiSelectStyles, rect, parent, id);
}

void CMultiSelectComboBox::PreSubclassWindow()
{
    // Combo styles are fixed at creation: the template should have them already.
    ModifyStyle(0, kMultiSelectStyles);
    CMXComboBox::PreSubclassWindow();
}

void CMultiSelectComboBox::SetNoneText(std::string text)
{
    m_noneText = std::move(text);
    m_summaryValid = false;
}

void CMultiSelectComboBox::SetSeveralText(std::string text)
{
    m_severalText = std::move(text);
    m_summaryValid = false;
}

void CMultiSelectComboBox::SetOneItemText(std::string text)
{
    m_oneItemText = std::move(text);
    m_summaryValid = false;
}

// The check state lives in the item data, 0 for off and 1 for on. Each change drops the cached
// summary and repaints the field that shows it.
BOOL CMultiSelectComboBox::SetCheck(int index, bool on)
{
    if (SetItemData(index, on ? 1 : 0) == CB_ERR)
        return FALSE;
    m_summaryValid = false;
    if (GetSafeHwnd() != nullptr)
        Invalidate();
    return TRUE;
}

bool CMultiSelectComboBox::GetCheck(int index) const
{
    return index >= 0 && index < GetCount() && GetItemData(index) != 0;
}

// Covers the "all" item too, and does not notify the parent; only Toggle does that.
void CMultiSelectComboBox::CheckAll(bool on)
{
    const int count = GetCount();
    for (int i = 0; i < count; ++i)
        SetCheck(i, on);
}

// Call this after the other items are in: GetSummary leaves the last item out of its count. The
// value -1 makes the item count as checked from the start.
int CMultiSelectComboBox::AddAllItem(const char* label)
{
    m_allLabel = label != nullptr ? label : "";
    const int index = AddString(m_allLabel.c_str());
    if (index >= 0)
        SetItemData(index, static_cast<DWORD_PTR>(-1));
    m_summaryValid = false;
    return index;
}

bool CMultiSelectComboBox::IsSection(const std::string& text) const
{
    return std::find(m_sections.begin(), m_sections.end(), text) != m_sections.end();
}

// Recognised by its text, so no other item may carry the same label.
bool CMultiSelectComboBox::IsAllItem(int index) const
{
    return index >= 0 && !m_allLabel.empty() && ItemText(*this, index) == m_allLabel;
}

// Builds the text of the closed combo and caches it. With items A, B, C and "all", only B checked
// gives the one-item text or, if that is empty, "B"; B and C checked give the text for several.
// The count stops at two, as more would change nothing.
const std::string& CMultiSelectComboBox::GetSummary()
{
    if (m_summaryValid)
        return m_summary;
    const int count = GetCount();
    m_summary = m_noneText;
    if (count >= 2)
    {
        int checked = 0;
        std::string only;
        // The last item is the "all" item: its own state never counts.
        for (int i = 0; i < count - 1 && checked < 2; ++i)
        {
            if (!GetCheck(i))
                continue;
            if (++checked == 1)
                only = ItemText(*this, i);
        }
        if (checked >= 2)
            m_summary = m_severalText;
        else if (checked == 1)
            m_summary = m_oneItemText.empty() ? only : m_oneItemText;
    }
    m_summaryValid = true;
    return m_summary;
}

// The parent is told before the row is redrawn. Its handler may close the list, which is why the
// attachment is tested only afterwards.
void CMultiSelectComboBox::Toggle(int index)
{
    SetCheck(index, !GetCheck(index));
    NotifyParent(*this, CBN_SELCHANGE);
    if (m_list.IsAttached())
    {
        CRect item;
        m_list.GetItemRect(index, &item);
        m_list.InvalidateRect(&item, TRUE);
        m_list.UpdateWindow();
    }
}

BOOL CMultiSelectComboBox::OnListLButtonDown(UINT, int x, int y)
{
    if (!m_list.IsAttached())
        return FALSE;
    const int height = std::max(1, m_list.GetItemHeight(0));
    // Estimates the row from the height of item 0: with top item 5, height 20 and y = 47 it is 5 +
    // 2 = 7. Heights may differ in this style, so the item's real rectangle confirms it below.
    const int index = m_list.GetTopIndex() + y / height;
    // A negative y needs its own test, because -5 / 20 is 0 in C++ and would hit the top row.
    if (y < 0 || index < 0 || index >= GetCount())
        return FALSE;
    CRect item;
    m_list.GetItemRect(index, &item);
    if (!item.PtInRect(CPoint(x, y)))
        return FALSE;
    Toggle(index);
    // The native list does not see the press, so checking an item does not move the selection.
    return TRUE;
}

// The space bar toggles the highlighted item. It is swallowed even when no item is highlighted, so
// the list does not search for it.
BOOL CMultiSelectComboBox::OnListChar(UINT ch, UINT, UINT)
{
    if (ch != ' ' || !m_list.IsAttached())
        return FALSE;
    const int index = m_list.GetCurSel();
    if (index >= 0 && index < GetCount())
        Toggle(index);
    return TRUE;
}

// Swallows each release, since the native list would take one as the final choice and close. Only
// a release on the "all" item closes the list, after its press has already toggled it.
BOOL CMultiSelectComboBox::OnListLButtonUp(UINT, int x, int y)
{
    if (!m_list.IsAttached())
        return TRUE;
    BOOL outside = TRUE;
    const UINT index = m_list.ItemFromPoint(CPoint(x, y), outside);
    if (!outside && IsAllItem(static_cast<int>(index)))
    {
        ShowDropDown(FALSE);
        NotifyParent(*this, CBN_CLOSEUP);
    }
    return TRUE;
}

LRESULT CMultiSelectComboBox::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    // The summary stands in for the window text, so GetWindowText and the parent read what the
    // field shows.
    case WM_GETTEXT:
    {
        const std::string& summary = GetSummary();
        auto* buffer = reinterpret_cast<char*>(lParam);
        if (buffer != nullptr && wParam > 0)
        {
            // The buffer size includes the terminator: a size of 5 leaves room for 4 characters.
            const size_t n = std::min(summary.size(), static_cast<size_t>(wParam) - 1);
            std::memcpy(buffer, summary.data(), n);
            buffer[n] = '\0';
        }
        return static_cast<LRESULT>(summary.size());
    }
    case WM_GETTEXTLENGTH:
        return static_cast<LRESULT>(GetSummary().size());
    // The native combo would change the selection with the wheel, which means nothing when the
    // choice is a set of checks.
    case WM_MOUSEWHEEL:
        return 0;
    default:
        return CMXComboBox::WindowProc(message, wParam, lParam);
    }
}

void CMultiSelectComboBox::DrawItem(LPDRAWITEMSTRUCT draw)
{
    if (draw == nullptr || draw->hDC == nullptr)
        return;
    CDC* dc = draw->hDC;
    const CMXColorScheme& scheme = GetColorScheme();
    const int saved = dc->SaveDC();
    dc->SetBkMode(TRANSPARENT);
    const UINT textFormat = DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX;
    // Handled before the index is looked at, because the field is drawn with -1 when nothing is
    // selected.
    if (draw->itemState & ODS_COMBOBOXEDIT)
    {
        const std::string& summary = GetSummary();
        SelectFontIfAny(dc, summary == m_noneText ? FontOrNull(&GetPrivateFonts().font10Italic)
                                                  : WindowFontOrUi(this));
        CRect rect = draw->rcItem;
        dc->DrawText(" " + summary, &rect, textFormat);
        dc->RestoreDC(saved);
        return;
    }
    const int index = static_cast<int>(draw->itemID);
    if (index < 0 || index >= GetCount())
    {
        dc->RestoreDC(saved);
        return;
    }
    const std::string text = ItemText(*this, index);
    const CRect item = draw->rcItem;
    SelectFontIfAny(dc, WindowFontOrUi(this));
    // The "all" item is drawn as a button across the row, without a check box, and looks different
    // while it has the focus.
    if (IsAllItem(index))
    {
        GetMXVisualManager()->DrawButtonFace(dc, item, (draw->itemState & ODS_FOCUS) ? 1 : 0, text.c_str());
        dc->RestoreDC(saved);
        return;
    }
    if (IsSection(text))
    {
        dc->FillSolidRect(&item, GetSysColor(COLOR_WINDOW));
        dc->SetTextColor(GetSysColor(COLOR_WINDOWTEXT));
        CRect rect = item;
        dc->DrawText(" " + text, &rect, textFormat);
        dc->RestoreDC(saved);
        return;
    }
    const int side = GetMXVisualManager()->GetMetrics().checkSize;
    // With sections present, the items are indented by 10 to stand out from the headings.
    const int left = item.left + (m_sections.empty() ? 0 : 10);
    // Centres the box vertically: in a row 20 high, a box of 13 starts 3 pixels from the top.
    const CRect box(left, item.top + (item.Height() - side) / 2, left + side,
                    item.top + (item.Height() - side) / 2 + side);
    COLORREF background = dc->GetBkColor();
    COLORREF foreground = dc->GetTextColor();
    if (draw->itemState & ODS_SELECTED)
    {
        background = scheme.selectionBackground;
        foreground = scheme.selectionText;
    }
    const bool checked = GetCheck(index);
    // Comes after the selection colours and replaces them, so a checked row looks the same when
    // highlighted, apart from the focus rectangle.
    if (checked)
    {
        background = scheme.band2;
        foreground = scheme.band2Text;
    }
    GetMXVisualManager()->DrawCheckMarkBox(dc, box, checked ? 3 : 0);
    CRect rest(box.right, item.top, item.right, item.bottom);
    dc->FillSolidRect(&rest, background);
    dc->SetTextColor(foreground);
    dc->DrawText(" " + text, &rest, textFormat);
    if ((draw->itemState & ODS_SELECTED) && (draw->itemState & ODS_FOCUS))
        dc->DrawFocusRect(&item);
    dc->RestoreDC(saved);
}

// Gives the list rows their height and, once the window exists, the closed field too.
void CMultiSelectComboBox::MeasureItem(LPMEASUREITEMSTRUCT measure)
{
    const int height = GetPrivateFonts().listItemHeight;
    if (measure != nullptr)
        measure->itemHeight = static_cast<UINT>(height);
    if (!m_measured && GetSafeHwnd() != nullptr)
    {
        // Set before the call, so a measure request raised by it does not come back here. Index -1
        // stands for the field instead of a list item.
        m_measured = true;
        SetItemHeight(-1, static_cast<UINT>(height));
    }
}
