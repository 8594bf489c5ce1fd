/*
 * Creates dialogs from templates, runs them modal or modeless, and handles their keys and default
 * button. Create and DoModal meet in CreateFromTemplate, which makes the window and its items and
 * then sends WM_INITDIALOG, where OnInitDialog loads the controls through UpdateData. Clicks,
 * Enter, Escape and closing arrive as WM_COMMAND, which OnCommand turns into OnOK or OnCancel and
 * so into EndDialog. m_modal tells EndDialog whether to stop a loop or just hide the window;
 * m_ended records an end that comes before the loop runs. Key messages pass from
 * PreTranslateMessage through IsDialogMessage to HandleDialogKey.
 */
#include "platform/dialogs/Dialog.h"

#include "platform/base/ControlMessages.h"
#include "platform/controls/detail/ControlSupport.h"
#include "platform/dialogs/DialogTemplate.h"
#include "platform/window/Application.h"
#include "platform/window/NonClient.h"
#include "platform/window/WndDc.h"

#include <algorithm>

namespace dlg_detail
{
namespace
{
// The dialog itself may still be hidden (during WM_INITDIALOG).
bool CanTakeFocus(const CWnd& wnd)
{
    // Hence only the control's own style bits are read, not the visibility of its parents.
    return (wnd.GetStyle() & WS_VISIBLE) && !(wnd.GetStyle() & WS_DISABLED);
}

// With `msg` the control can answer for that very key; without it, it gives its general code.
UINT DialogCode(CWnd& wnd, MSG* msg = nullptr)
{
    return static_cast<UINT>(
        wnd.SendMessage(WM_GETDLGCODE, msg != nullptr ? msg->wParam : 0, reinterpret_cast<LPARAM>(msg)));
}

// DoModal disables the result, and disabling a mere child would leave the rest of its window
// usable. Null stays null.
CWnd* TopLevelOf(CWnd* wnd)
{
    while (wnd != nullptr && (wnd->GetStyle() & WS_CHILD) && wnd->GetParent() != nullptr)
        wnd = wnd->GetParent();
    return wnd;
}

// A top-level dialog about to show lies inside the work area, its caption and its buttons on
// the screen, however its parent was placed or it grew while it set itself up; one larger
// than the work area is cut to it.
void KeepInsideWorkArea(CWnd& dialog)
{
    if (dialog.GetStyle() & WS_CHILD)
        return;
    // The monitor's it lies on.
    const CRect work = GetWorkAreaOf(dialog.GetSafeHwnd());
    // An empty area would cut the dialog down to nothing.
    if (work.IsRectEmpty())
        return;
    CRect rect;
    dialog.GetWindowRect(&rect);
    // The size is cut first, so that right - width is never below left, as std::clamp requires.
    // With a work area from 0 to 1920, a dialog 400 wide at 1800 moves to 1520.
    const int width = std::min(rect.Width(), work.Width());
    const int height = std::min(rect.Height(), work.Height());
    const int left = std::clamp(static_cast<int>(rect.left), static_cast<int>(work.left),
                                static_cast<int>(work.right) - width);
    const int top = std::clamp(static_cast<int>(rect.top), static_cast<int>(work.top),
                               static_cast<int>(work.bottom) - height);
    if (left != rect.left || top != rect.top || width != rect.Width() || height != rect.Height())
        dialog.SetWindowPos(nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}
} // namespace
} // namespace dlg_detail

CDialog::CDialog() = default;

CDialog::CDialog(UINT templateId, CWnd* parent) : m_templateId(templateId), m_pParentWnd(parent) {}

// The controls were given the address of m_font, which still exists here but is gone by the time
// the base destructor runs.
CDialog::~CDialog()
{
    // Children first, while this object is still a dialog.
    DestroyWindow();
}

BOOL CDialog::Create(UINT templateId, CWnd* parent)
{
    m_templateId = templateId;
    m_pParentWnd = parent;
    DialogTemplate dialogTemplate;
    return LoadDialogTemplate(templateId, &dialogTemplate) && CreateIndirect(dialogTemplate, parent);
}

// Clearing m_ended lets an object whose earlier dialog has ended be created again.
BOOL CDialog::CreateIndirect(const DialogTemplate& dialogTemplate, CWnd* parent)
{
    m_modal = false;
    m_ended = false;
    return CreateFromTemplate(dialogTemplate, parent);
}

int CDialog::DoModal()
{
    DialogTemplate dialogTemplate;
    // Leaves before the owner is disabled, so there is nothing to undo.
    if (!LoadDialogTemplate(m_templateId, &dialogTemplate))
        return -1;
    CWnd* owner = dlg_detail::TopLevelOf(m_pParentWnd != nullptr ? m_pParentWnd : AfxGetMainWnd());
    // An owner that is already disabled, perhaps by an outer modal dialog, is left alone and not
    // enabled at the end either.
    const bool disableOwner = owner != nullptr && owner->IsWindowEnabled();
    if (disableOwner)
        owner->EnableWindow(FALSE);
    // The state is set before creation, because WM_INITDIALOG may already call EndDialog. The
    // result -1 stands if creation fails.
    m_modal = true;
    m_ended = false;
    m_nModalResult = -1;
    // A template meant for embedding still opens as a window of its own here.
    dialogTemplate.style &= ~WS_CHILD;
    // A dialog that ended itself during WM_INITDIALOG is not run at all; its result is still
    // returned.
    if (CreateFromTemplate(dialogTemplate, owner) && !m_ended)
    {
        dlg_detail::KeepInsideWorkArea(*this);
        ShowWindow(SW_SHOW);
        // A modal dialog comes up active, so that its keys (Escape, Enter, Tab) reach it
        // before any click: without a window manager to activate it, the keyboard would stay
        // with the disabled owner.
        SetWindowPos(&CWnd::wndTop, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        RunModalLoop();
    }
    // The owner is enabled before the dialog goes away, so that activation can return to it. It
    // may have been destroyed during the loop, hence the IsWindow test.
    if (disableOwner && IsWindow(owner->GetSafeHwnd()))
        owner->EnableWindow(TRUE);
    DestroyWindow();
    m_modal = false;
    return m_nModalResult;
}

void CDialog::EndDialog(int result)
{
    m_nModalResult = result;
    m_ended = true;
    if (m_modal)
    {
        // During WM_INITDIALOG no loop is running yet; m_ended alone then makes DoModal skip it.
        if (ContinueModal())
            EndModalLoop(result);
        return;
    }
    // A modeless dialog is only hidden. Its window lives on until DestroyWindow, and
    // CreateFromTemplate refuses to make another before that.
    ShowWindow(SW_HIDE);
}

BOOL CDialog::CreateFromTemplate(const DialogTemplate& dialogTemplate, CWnd* parent)
{
    if (GetSafeHwnd() != nullptr)
        return FALSE;
    // The font comes first: the base units are measured from it, and the dialog's rectangle and
    // those of its items are computed from the units. CreatePointFont takes tenths of a point, so
    // 8 points are passed as 80.
    m_font.DeleteObject();
    m_font.CreatePointFont(dialogTemplate.pointSize * 10, dialogTemplate.fontFace.c_str());
    m_baseUnits = GetDialogBaseUnits(&m_font);
    CRect rect;
    PlaceWindow(dialogTemplate, parent, &rect);
    // Created hidden, so that it is not seen half built; the template's own flag is looked at
    // again at the end.
    const DWORD style = dialogTemplate.style & ~WS_VISIBLE;
    if (!CreateEx(dialogTemplate.exStyle, WC_DIALOG, dialogTemplate.caption.c_str(), style, rect, parent, 0))
        return FALSE;
    // Kept in a local because the WM_INITDIALOG handler may destroy the window, and IsWindow then
    // needs the old handle.
    const HWND handle = GetSafeHwnd();
    if (!CreateItems(dialogTemplate))
    {
        DestroyWindow();
        return FALSE;
    }
    // IDOK is the default unless the template has a default push button; the first such button
    // wins.
    m_defId = IDOK;
    for (CWnd* child : GetChildren())
    {
        if (dlg_detail::DialogCode(*child) & DLGC_DEFPUSHBUTTON)
        {
            m_defId = static_cast<UINT>(child->GetDlgCtrlID());
            break;
        }
    }
    CWnd* first = GetNextDlgTabItem(nullptr);
    // A nonzero answer asks the dialog to set the focus; zero means the handler has placed it
    // itself.
    if (SendMessage(WM_INITDIALOG,
                    reinterpret_cast<WPARAM>(first != nullptr ? first->GetSafeHwnd() : nullptr), 0) &&
        IsWindow(handle) && !m_ended)
    {
        // Searched again, since the handler may have hidden, disabled or added controls.
        if (CWnd* focus = GetNextDlgTabItem(nullptr))
            GotoDlgCtrl(focus);
    }
    if (!IsWindow(handle))
        return FALSE;
    // Where it set itself up (it may have grown meanwhile), shown now or later by its owner.
    dlg_detail::KeepInsideWorkArea(*this);
    if ((dialogTemplate.style & WS_VISIBLE) && !m_ended)
        ShowWindow(SW_SHOW);
    return TRUE;
}

BOOL CDialog::CreateItems(const DialogTemplate& dialogTemplate)
{
    for (const DialogItemTemplate& item : dialogTemplate.items)
    {
        const CRect rect = DialogUnitsToPixels(item.units, m_baseUnits);
        // WS_CHILD is added whether or not the template gives it.
        CWnd* control = wnd_detail::CreatePlaceholderWindow(item.exStyle, item.className.c_str(),
                                                            item.text.c_str(), item.style | WS_CHILD, rect,
                                                            this, static_cast<UINT>(item.id));
        if (control == nullptr)
            return FALSE; // an unknown class or a control that refused to be created
        // The controls receive the address of m_font, so it must outlive them.
        control->SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(&m_font), FALSE);
    }
    return TRUE;
}

void CDialog::PlaceWindow(const DialogTemplate& dialogTemplate, CWnd* parent, CRect* rect) const
{
    const CRect pixels = DialogUnitsToPixels(dialogTemplate.units, m_baseUnits);
    *rect = pixels;
    if (dialogTemplate.style & WS_CHILD)
        return; // embedded: parent client coordinates as given
    CRect area;
    if (parent != nullptr)
        parent->GetWindowRect(&area);
    else
        SystemParametersInfo(SPI_GETWORKAREA, 0, &area, 0);
    // Centred on request, when the template gives position 0,0, or when there is no parent to be
    // placed against. Otherwise the position counts from the top-left corner of the parent's
    // window.
    if ((dialogTemplate.style & DS_CENTER) || (pixels.left == 0 && pixels.top == 0) || parent == nullptr)
    {
        // In an area 1000 by 800, a dialog of 400 by 200 gets its corner at 300,300.
        const CPoint centre = area.CenterPoint();
        *rect = CRect(CPoint(centre.x - pixels.Width() / 2, centre.y - pixels.Height() / 2), pixels.Size());
    }
    else
        rect->OffsetRect(area.left, area.top);
    // As the system places a new dialog: moved into its monitor's work area, the top-left corner
    // kept on it when the dialog is larger.
    MONITORINFO monitor;
    if (!GetMonitorInfo(MonitorFromRect(rect, MONITOR_DEFAULTTONEAREST), &monitor))
        return;
    const CRect& work = monitor.rcWork;
    // First pulled left and up if it sticks out, then pushed right and down; this order lets the
    // top-left corner win. With a work area from 0 to 1000, a dialog from 900 to 1300 moves by
    // -300 to 600. The size stays; KeepInsideWorkArea cuts it later.
    rect->OffsetRect(std::min(0, static_cast<int>(work.right - rect->right)),
                     std::min(0, static_cast<int>(work.bottom - rect->bottom)));
    rect->OffsetRect(std::max(0, static_cast<int>(work.left - rect->left)),
                     std::max(0, static_cast<int>(work.top - rect->top)));
}

// Converts in place with the units of this dialog's font, which CreateFromTemplate measures.
void CDialog::MapDialogRect(CRect* rect) const
{
    *rect = DialogUnitsToPixels(*rect, m_baseUnits);
}

// Goes through the message, whose handler also changes the look of the old and new buttons.
void CDialog::SetDefID(UINT id)
{
    SendMessage(DM_SETDEFID, id);
}

// The id is in the low word and DC_HASDEFID in the high one, so callers take LOWORD.
DWORD CDialog::GetDefID() const
{
    return static_cast<DWORD>(const_cast<CDialog*>(this)->SendMessage(DM_GETDEFID));
}

// The first refused field ends the exchange with FALSE. Only CUserException is caught; other
// exceptions pass to the caller.
BOOL CDialog::UpdateData(BOOL saveAndValidate)
{
    CDataExchange dx(this, saveAndValidate);
    try
    {
        DoDataExchange(&dx);
    }
    catch (const CUserException&)
    {
        return FALSE;
    }
    return TRUE;
}

// Derived dialogs put their DDX and DDV calls here; the same list serves both directions.
void CDialog::DoDataExchange(CDataExchange*) {}

// This first exchange also attaches the DDX_Control members, so a derived class must call it
// before using them. TRUE lets CreateFromTemplate set the focus.
BOOL CDialog::OnInitDialog()
{
    UpdateData(FALSE);
    return TRUE;
}

// A refused field keeps the dialog open, the focus already on it.
void CDialog::OnOK()
{
    if (!UpdateData(TRUE))
        return;
    EndDialog(IDOK);
}

// No exchange takes place, so what was typed since the last one does not reach the variables.
void CDialog::OnCancel()
{
    EndDialog(IDCANCEL);
}

BOOL CDialog::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // Handlers of the class come first; OnOK and OnCancel run only for a click nobody has handled.
    if (CWnd::OnCommand(wParam, lParam))
        return TRUE;
    if (HIWORD(wParam) != BN_CLICKED)
        return FALSE;
    const int id = LOWORD(wParam);
    if (id == IDOK)
        OnOK();
    else if (id == IDCANCEL)
        OnCancel();
    else
        return FALSE;
    return TRUE;
}

// The answer travels back to CreateFromTemplate, which reads it as the choice of who sets the
// focus.
LRESULT CDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG)
        return OnInitDialog();
    return CWnd::WindowProc(message, wParam, lParam);
}

LRESULT CDialog::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    case DM_GETDEFID:
        return MAKELPARAM(static_cast<int>(m_defId), DC_HASDEFID);
    case DM_SETDEFID:
    {
        CWnd* oldButton = GetDlgItem(static_cast<int>(m_defId));
        // Only a button that now shows as default is changed, so other controls with that id keep
        // their style.
        if (oldButton != nullptr && (dlg_detail::DialogCode(*oldButton) & DLGC_DEFPUSHBUTTON))
            oldButton->SendMessage(BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
        // The id is stored even when no button has it; Enter then still sends its command.
        m_defId = static_cast<UINT>(wParam);
        CWnd* newButton = GetDlgItem(static_cast<int>(m_defId));
        if (newButton != nullptr && (dlg_detail::DialogCode(*newButton) & DLGC_UNDEFPUSHBUTTON))
            newButton->SendMessage(BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
        return TRUE;
    }
    case WM_SETFONT:
        return 0; // the template font stays the dialog's font
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(m_font.GetSafeHandle() != nullptr ? &m_font : nullptr);
    // Sent as a command, so an overridden OnCancel runs too, even when the dialog has no cancel
    // button.
    case WM_CLOSE:
        // Closing a dialog is cancelling it.
        SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                    reinterpret_cast<LPARAM>(
                        GetDlgItem(IDCANCEL) != nullptr ? GetDlgItem(IDCANCEL)->GetSafeHwnd() : nullptr));
        return 0;
    case WM_ERASEBKGND:
    {
        auto* dc = reinterpret_cast<CDC*>(wParam);
        if (dc == nullptr)
            return FALSE;
        CRect client;
        GetClientRect(&client);
        // The dialog is asked for its background brush first, so a derived class can colour it;
        // without a usable brush the system's face colour is used.
        CBrush* brush = reinterpret_cast<CBrush*>(
            SendMessage(WM_CTLCOLORDLG, wParam, reinterpret_cast<LPARAM>(GetSafeHwnd())));
        if (brush != nullptr && brush->GetSafeHandle() != nullptr)
            dc->FillRect(&client, brush);
        else
            dc->FillSolidRect(&client, GetSysColor(COLOR_BTNFACE));
        return TRUE;
    }
    default:
        return CWnd::DefWindowProc(message, wParam, lParam);
    }
}

// ---------------------------------------------------------------------------
// Navigation.

CWnd* CDialog::DirectChild(CWnd* wnd) const
{
    // Lifts a window nested in a control, such as the edit inside a combo box, to the child of
    // this dialog that holds it. The dialog itself and windows outside it give null.
    while (wnd != nullptr && wnd->GetParent() != this)
        wnd = (wnd->GetStyle() & WS_CHILD) ? wnd->GetParent() : nullptr;
    return wnd;
}

CWnd* CDialog::GetNextDlgTabItem(CWnd* control, BOOL previous) const
{
    const std::vector<CWnd*> children = GetChildren();
    if (children.empty())
        return nullptr;
    const auto n = static_cast<long>(children.size());
    auto it = std::find(children.begin(), children.end(), control);
    // An unknown or null control starts just outside the list. With five children, forward starts
    // at 4 and the first step reaches 0; backward starts at 0 and reaches 4.
    long start = it == children.end() ? (previous ? 0 : n - 1) : static_cast<long>(it - children.begin());
    for (long step = 1; step <= n; ++step)
    {
        // In C++ the remainder of a negative number is negative: with n = 5, start 1 and three
        // steps back, -2 % 5 is -2, and adding 5 gives 3.
        const long i = ((start + (previous ? -step : step)) % n + n) % n;
        CWnd* candidate = children[static_cast<size_t>(i)];
        if ((candidate->GetStyle() & WS_TABSTOP) && dlg_detail::CanTakeFocus(*candidate))
            return candidate;
    }
    // No child qualifies, so the caller gets back what it passed, possibly null.
    return control;
}

CWnd* CDialog::GetNextDlgGroupItem(CWnd* control, BOOL previous) const
{
    if (control == nullptr)
        return nullptr;
    std::vector<CWnd*> group = ctl_detail::GroupOf(*control);
    // `control` itself stays even when it cannot take the focus, because its place in the group is
    // needed below.
    group.erase(std::remove_if(group.begin(), group.end(),
                               [control](CWnd* w) { return w != control && !dlg_detail::CanTakeFocus(*w); }),
                group.end());
    auto it = std::find(group.begin(), group.end(), control);
    if (it == group.end())
        return control;
    const auto n = static_cast<long>(group.size());
    // Adding n makes the step back from the first wrap to the last: (0 - 1 + 3) % 3 = 2.
    const long i = ((it - group.begin()) + (previous ? -1 : 1) + n) % n;
    return group[static_cast<size_t>(i)];
}

void CDialog::GotoDlgCtrl(CWnd* control)
{
    if (control == nullptr)
        return;
    control->SetFocus();
    // Text is selected on arrival, so typing replaces it.
    if (dlg_detail::DialogCode(*control) & DLGC_HASSETSEL)
        control->SendMessage(EM_SETSEL, 0, -1);
}

void CDialog::NextDlgCtrl()
{
    // When the focus is outside the dialog, DirectChild gives null and the search begins at the
    // first child.
    GotoDlgCtrl(GetNextDlgTabItem(DirectChild(CWnd::GetFocus()), FALSE));
}

void CDialog::PrevDlgCtrl()
{
    GotoDlgCtrl(GetNextDlgTabItem(DirectChild(CWnd::GetFocus()), TRUE));
}

BOOL CDialog::PreTranslateMessage(MSG* msg)
{
    if (msg->message < WM_KEYFIRST || msg->message > WM_KEYLAST)
        return FALSE;
    return IsDialogMessage(msg);
}

void CDialog::SendButtonCommand(int id)
{
    CWnd* button = GetDlgItem(id);
    // A disabled button blocks its command, but a missing one does not: Escape works in a dialog
    // without a cancel button.
    if (button != nullptr && !button->IsWindowEnabled())
        return;
    SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                reinterpret_cast<LPARAM>(button != nullptr ? button->GetSafeHwnd() : nullptr));
}

// TRUE means the key is used up and the control does not see it. A control can claim keys through
// its dialog code.
BOOL CDialog::HandleDialogKey(CWnd* control, UINT dialogCode, UINT key)
{
    const bool wantsAll = (dialogCode & DLGC_WANTALLKEYS) != 0;
    switch (key)
    {
    case VK_TAB:
        if (wantsAll || (dialogCode & DLGC_WANTTAB))
            return FALSE;
        // GetKeyState is negative while the key is down; Shift reverses the direction.
        GotoDlgCtrl(GetNextDlgTabItem(control, GetKeyState(VK_SHIFT) < 0));
        return TRUE;
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN:
    {
        if (wantsAll || (dialogCode & DLGC_WANTARROWS) || control == nullptr)
            return FALSE;
        CWnd* next = GetNextDlgGroupItem(control, key == VK_LEFT || key == VK_UP);
        // The arrow is used up even when the group has nowhere else to go.
        if (next == nullptr || next == control)
            return TRUE;
        GotoDlgCtrl(next);
        // Arrows move the check mark along with the focus in a group of automatic radio buttons;
        // the click also sends the usual notification.
        if ((dlg_detail::DialogCode(*next) & DLGC_RADIOBUTTON) &&
            (next->GetStyle() & BS_TYPEMASK) == BS_AUTORADIOBUTTON)
            next->SendMessage(BM_CLICK);
        return TRUE;
    }
    case VK_RETURN:
        if (wantsAll)
            return FALSE;
        // A push button that has the focus takes Enter before the default button does.
        if (control != nullptr && (dialogCode & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)))
            SendButtonCommand(control->GetDlgCtrlID());
        else
            SendButtonCommand(LOWORD(GetDefID()));
        return TRUE;
    case VK_ESCAPE:
        if (wantsAll)
            return FALSE;
        SendButtonCommand(IDCANCEL);
        return TRUE;
    default:
        return FALSE;
    }
}

BOOL CDialog::IsDialogMessage(MSG* msg)
{
    CWnd* target = CWnd::FromHandle(msg->hwnd);
    if (target == nullptr || (target != this && !IsChild(target)))
        return FALSE;
    // The window that receives the key is asked what it wants, while navigation starts from the
    // dialog's child that holds it.
    const UINT code = target != this ? dlg_detail::DialogCode(*target, msg) : 0;
    CWnd* control = DirectChild(target);
    if (msg->message == WM_KEYDOWN)
        return HandleDialogKey(control, code, static_cast<UINT>(msg->wParam));
    if (msg->message == WM_CHAR)
    {
        // The characters of the keys handled above.
        switch (msg->wParam)
        {
        // The same conditions as in HandleDialogKey, so a character is dropped exactly when its
        // key was used for navigation and is not typed into the control.
        case '\t':
            return !(code & (DLGC_WANTALLKEYS | DLGC_WANTTAB));
        case '\r':
        case 0x1B:
            return !(code & DLGC_WANTALLKEYS);
        default:
            return FALSE;
        }
    }
    return FALSE;
}
