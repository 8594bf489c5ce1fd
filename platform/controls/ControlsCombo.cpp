// Combo box ("ComboBox"): a selection field (drawn here, or an "Edit" child
// with id 1001 for drop-down combos) and a drop list, a "ComboLBox" pop-up
// owned by the combo that holds the items for the combo's whole life. The
// program may subclass both children; the list reports choices back to the
// combo, which tells its parent.

#include "platform/controls/Controls.h"
#include "platform/controls/detail/ControlSupport.h"
#include "platform/controls/detail/ListSupport.h"
#include "platform/window/NonClient.h"
#include "platform/window/WndDc.h"

#include <algorithm>

namespace ctl_detail
{
namespace
{
constexpr int kComboListId = 1000;
constexpr int kMaxDropItems = 30;
constexpr int kComboFrame = 3;

DWORD ComboType(const CWnd& wnd)
{
    return wnd.GetStyle() & 0x3;
}

class ComboProc final : public wnd_detail::ControlProc
{
public:
    bool WndProc(CWnd& wnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override
    {
        if (message == WM_CREATE)
            return Create(wnd, reinterpret_cast<LPCREATESTRUCT>(lParam));
        if (message == WM_SETFONT)
            Children(wnd, message, wParam, lParam);
        if (m_font.Handle(wnd, message, wParam, lParam, result))
            return true;
        return HandleItems(wnd, message, wParam, lParam, result) ||
               HandleDropState(wnd, message, wParam, lParam, result) ||
               HandleChildren(wnd, message, wParam, lParam, result) ||
               HandleInput(wnd, message, wParam, lParam, result);
    }

private:
    CWnd* List() const { return CWnd::FromHandle(m_list); }
    CWnd* Edit() const { return CWnd::FromHandle(m_edit); }
    LRESULT ToList(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const
    {
        CWnd* list = List();
        return list != nullptr ? list->SendMessage(message, wParam, lParam) : CB_ERR;
    }
    void Children(CWnd&, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (CWnd* list = List())
            list->SendMessage(message, wParam, lParam);
        if (CWnd* edit = Edit())
            edit->SendMessage(message, wParam, lParam);
    }

    bool Create(CWnd& wnd, LPCREATESTRUCT cs)
    {
        const DWORD style = wnd.GetStyle();
        DWORD listStyle = WS_POPUP | WS_BORDER | WS_VSCROLL | LBS_NOTIFY |
                          (style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE));
        if (style & CBS_HASSTRINGS)
            listStyle |= LBS_HASSTRINGS;
        if (style & CBS_SORT)
            listStyle |= LBS_SORT;
        if (style & CBS_NOINTEGRALHEIGHT)
            listStyle |= LBS_NOINTEGRALHEIGHT;
        const int width = cs != nullptr ? cs->cx : 100;
        m_dropHeight = cs != nullptr ? cs->cy : 100;
        CWnd* list = wnd_detail::CreatePlaceholderWindow(WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE,
                                                         WC_COMBOLBOX, "", listStyle, CRect(0, 0, width, 100),
                                                         &wnd, kComboListId);
        if (list == nullptr)
            return false;
        m_list = list->GetSafeHwnd();
        m_fieldHeight = MeasureField(wnd);
        const DWORD type = style & 0x3;
        if (type == CBS_DROPDOWN || type == CBS_SIMPLE)
        {
            const DWORD editStyle =
                WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL | ((style & CBS_UPPERCASE) ? ES_UPPERCASE : 0);
            CWnd* edit = wnd_detail::CreatePlaceholderWindow(
                0, WC_EDIT, cs != nullptr && cs->lpszName != nullptr ? cs->lpszName : "", editStyle,
                EditRect(wnd, width, FieldWindowHeight()), &wnd, static_cast<UINT>(kComboEditId));
            m_edit = edit != nullptr ? edit->GetSafeHwnd() : nullptr;
        }
        return false;
    }

    // The selection field's height: the owner's answer for item -1 of an owner-drawn combo, else the font's.
    int MeasureField(CWnd& wnd)
    {
        const int fontHeight = static_cast<int>(ToList(LB_GETITEMHEIGHT, 0));
        if (!(wnd.GetStyle() & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)))
            return fontHeight;
        CWnd* parent = wnd.GetParent();
        if (parent == nullptr)
            return fontHeight;
        MEASUREITEMSTRUCT measure;
        measure.CtlType = ODT_COMBOBOX;
        measure.CtlID = static_cast<UINT>(wnd.GetDlgCtrlID());
        measure.itemID = static_cast<UINT>(-1);
        measure.itemHeight = static_cast<UINT>(fontHeight);
        parent->SendMessage(WM_MEASUREITEM, measure.CtlID, reinterpret_cast<LPARAM>(&measure));
        return static_cast<int>(measure.itemHeight);
    }

    int FieldWindowHeight() const { return m_fieldHeight + 2 * kComboFrame; }
    static int ButtonWidth() { return GetSystemMetrics(SM_CXVSCROLL); }
    static CRect EditRect(CWnd&, int width, int height)
    {
        return CRect(kComboFrame, kComboFrame, std::max(kComboFrame, width - kComboFrame - ButtonWidth()),
                     height - kComboFrame);
    }

    // --- Items (kept by the list) ---------------------------------------------
    bool HandleItems(CWnd& wnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
    {
        switch (message)
        {
        case CB_ADDSTRING:
        case CB_INSERTSTRING:
            *result = ToList(message == CB_ADDSTRING ? LB_ADDSTRING : LB_INSERTSTRING, wParam, lParam);
            if (*result >= 0 && *result <= m_sel)
                ++m_sel;
            return true;
        case CB_DELETESTRING:
            *result = ToList(LB_DELETESTRING, wParam, lParam);
            if (*result >= 0 && static_cast<int>(wParam) == m_sel)
                Select(wnd, -1);
            else if (*result >= 0 && static_cast<int>(wParam) < m_sel)
                --m_sel;
            return true;
        case CB_RESETCONTENT:
            ToList(LB_RESETCONTENT);
            Select(wnd, -1);
            return true;
        case CB_GETCOUNT:
            *result = ToList(LB_GETCOUNT);
            return true;
        case CB_GETLBTEXT:
            *result = ToList(LB_GETTEXT, wParam, lParam);
            return true;
        case CB_GETLBTEXTLEN:
            *result = ToList(LB_GETTEXTLEN, wParam, lParam);
            return true;
        case CB_FINDSTRING:
            *result = ToList(LB_FINDSTRING, wParam, lParam);
            return true;
        case CB_FINDSTRINGEXACT:
            *result = ToList(LB_FINDSTRINGEXACT, wParam, lParam);
            return true;
        case CB_GETITEMDATA:
            *result = ToList(LB_GETITEMDATA, wParam, lParam);
            return true;
        case CB_SETITEMDATA:
            *result = ToList(LB_SETITEMDATA, wParam, lParam);
            return true;
        case CB_GETTOPINDEX:
            *result = ToList(LB_GETTOPINDEX);
            return true;
        case CB_SETTOPINDEX:
            *result = ToList(LB_SETTOPINDEX, wParam);
            return true;
        case CB_SELECTSTRING:
            *result = ToList(LB_FINDSTRING, wParam, lParam);
            if (*result >= 0)
                Select(wnd, static_cast<int>(*result));
            return true;
        case CB_SETCURSEL:
        {
            const auto count = ToList(LB_GETCOUNT);
            const auto index = static_cast<LRESULT>(wParam);
            Select(wnd, index >= 0 && index < count ? static_cast<int>(index) : -1);
            *result = m_sel >= 0 ? m_sel : CB_ERR;
            return true;
        }
        case CB_GETCURSEL:
            *result = m_sel;
            return true;
        case CB_SETITEMHEIGHT:
            *result = SetItemHeight(wnd, static_cast<int>(static_cast<LRESULT>(wParam)), LOWORD(lParam));
            return true;
        case CB_GETITEMHEIGHT:
            *result = static_cast<LRESULT>(wParam) == -1 ? m_fieldHeight : ToList(LB_GETITEMHEIGHT, wParam);
            return true;
        case WM_CHARTOITEM:
            *result = -1;
            return true;
        default:
            return false;
        }
    }

    LRESULT SetItemHeight(CWnd& wnd, int index, int height)
    {
        if (height <= 0 || height > 255)
            return CB_ERR;
        if (index != -1)
            return ToList(LB_SETITEMHEIGHT, static_cast<WPARAM>(index), MAKELPARAM(height, 0));
        m_fieldHeight = height;
        if (ComboType(wnd) != CBS_SIMPLE)
        {
            CRect window;
            wnd.GetWindowRect(&window);
            wnd.SetWindowPos(nullptr, 0, 0, window.Width(), FieldWindowHeight(),
                             SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
        wnd.Invalidate();
        return CB_OKAY;
    }

    // The current selection and the text the field shows.
    void Select(CWnd& wnd, int index)
    {
        m_sel = index;
        ToList(LB_SETCURSEL, static_cast<WPARAM>(static_cast<LRESULT>(index)));
        std::string text;
        CWnd* list = List();
        if (list != nullptr && index >= 0 &&
            (wnd.GetStyle() & CBS_HASSTRINGS ||
             !(wnd.GetStyle() & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE))))
            ReadItemText(*list, LB_GETTEXTLEN, LB_GETTEXT, index, text);
        if (index >= 0 || ComboType(wnd) == CBS_DROPDOWNLIST)
        {
            m_settingText = true;
            wnd.SetWindowText(text);
            m_settingText = false;
            if (CWnd* edit = Edit())
                edit->SendMessage(EM_SETSEL, 0, -1);
        }
        wnd.Invalidate();
    }

    // --- The drop list ---------------------------------------------------------
    bool HandleDropState(CWnd& wnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
    {
        switch (message)
        {
        case CB_SHOWDROPDOWN:
            ShowDrop(wnd, wParam != 0);
            *result = TRUE;
            return true;
        case CB_GETDROPPEDSTATE:
        case kCbIsDropped:
            *result = m_dropped ? TRUE : FALSE;
            return true;
        case CB_GETDROPPEDCONTROLRECT:
            if (lParam != 0)
                *reinterpret_cast<CRect*>(lParam) = DropRect(wnd);
            *result = TRUE;
            return true;
        case CB_SETDROPPEDWIDTH:
            m_droppedWidth = static_cast<int>(wParam);
            *result = m_droppedWidth;
            return true;
        case CB_GETCOMBOBOXINFO:
            *result = GetInfo(wnd, reinterpret_cast<COMBOBOXINFO*>(lParam)) ? TRUE : FALSE;
            return true;
        case kCbListSelect:
            ListChose(wnd, static_cast<int>(wParam), lParam != 0);
            return true;
        case kCbListCancel:
            if (m_dropped)
            {
                const HWND handle = wnd.GetSafeHwnd();
                NotifyCommand(wnd, CBN_SELENDCANCEL);
                if (IsWindow(handle))
                    ShowDrop(wnd, false);
                ToList(LB_SETCURSEL, static_cast<WPARAM>(static_cast<LRESULT>(m_sel)));
            }
            return true;
        default:
            return false;
        }
    }

    bool GetInfo(CWnd& wnd, COMBOBOXINFO* info) const
    {
        if (info == nullptr)
            return false;
        CRect client;
        wnd.GetClientRect(&client);
        info->rcButton = CRect(client.right - kComboFrame - ButtonWidth(), client.top + kComboFrame,
                               client.right - kComboFrame, client.bottom - kComboFrame);
        info->rcItem = CRect(client.left + kComboFrame, client.top + kComboFrame, info->rcButton.left,
                             client.bottom - kComboFrame);
        info->stateButton = m_dropped ? STATE_SYSTEM_PRESSED : 0;
        info->hwndCombo = wnd.GetSafeHwnd();
        info->hwndItem = m_edit != nullptr ? m_edit : wnd.GetSafeHwnd();
        info->hwndList = m_list;
        return true;
    }

    CRect DropRect(CWnd& wnd)
    {
        CRect window;
        wnd.GetWindowRect(&window);
        const int count = std::min(static_cast<int>(ToList(LB_GETCOUNT)), kMaxDropItems);
        int height = 0;
        for (int i = 0; i < std::max(count, 1); ++i)
            height += static_cast<int>(ToList(LB_GETITEMHEIGHT, static_cast<WPARAM>(i)));
        const int wanted =
            std::max(m_dropHeight - window.Height(), static_cast<int>(ToList(LB_GETITEMHEIGHT, 0)));
        height = std::min(height, std::max(wanted, height / std::max(count, 1))) + 2;
        CRect drop(window.left, window.bottom, window.left + std::max(window.Width(), m_droppedWidth),
                   window.bottom + height);
        const CRect work = GetWorkAreaOf(wnd.GetSafeHwnd());
        if (drop.bottom > work.bottom && window.top - height >= work.top)
            drop.OffsetRect(0, window.top - height - drop.top);
        return drop;
    }

    void ShowDrop(CWnd& wnd, bool show)
    {
        CWnd* list = List();
        if (show == m_dropped || list == nullptr || ComboType(wnd) == CBS_SIMPLE)
            return;
        const HWND handle = wnd.GetSafeHwnd();
        if (!show)
        {
            m_dropped = false;
            if (CWnd::GetCapture() == list)
                ReleaseCapture();
            list->ShowWindow(SW_HIDE);
            wnd.Invalidate();
            NotifyCommand(wnd, CBN_CLOSEUP);
            return;
        }
        NotifyCommand(wnd, CBN_DROPDOWN);
        if (!IsWindow(handle) || (list = List()) == nullptr)
            return;
        list->SendMessage(LB_SETCURSEL, static_cast<WPARAM>(static_cast<LRESULT>(m_sel)));
        const CRect drop = DropRect(wnd);
        m_dropped = true;
        if (!list->SetWindowPos(&CWnd::wndTopMost, drop.left, drop.top, drop.Width(), drop.Height(),
                                SWP_NOACTIVATE | SWP_SHOWWINDOW))
        {
            m_dropped = false; // a list that cannot show takes no capture
            return;
        }
        if (m_dropped && IsWindow(m_list))
            list->SetCapture();
        wnd.Invalidate();
    }

    // The list's choice: a finished one ends the drop (SELENDOK first, while
    // the field still shows the old text); a moved one only changes the selection.
    void ListChose(CWnd& wnd, int index, bool finished)
    {
        const HWND handle = wnd.GetSafeHwnd();
        const bool changed = index != m_sel;
        if (finished)
        {
            NotifyCommand(wnd, CBN_SELENDOK);
            if (!IsWindow(handle))
                return;
        }
        Select(wnd, index);
        if (finished)
            ShowDrop(wnd, false);
        if (changed && IsWindow(handle))
            NotifyCommand(wnd, CBN_SELCHANGE);
    }

    // --- Children and text -----------------------------------------------------
    bool HandleChildren(CWnd& wnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
    {
        switch (message)
        {
        case WM_COMMAND:
            if (reinterpret_cast<HWND>(lParam) == m_edit && m_edit != nullptr)
                EditNotification(wnd, HIWORD(wParam));
            return true;
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLORSTATIC:
            *result = wnd.GetParent() != nullptr ? wnd.GetParent()->SendMessage(message, wParam, lParam) : 0;
            return true;
        case WM_SETTEXT:
            if (CWnd* edit = Edit())
            {
                const bool setting = std::exchange(m_settingText, true);
                edit->SetWindowText(lParam != 0 ? reinterpret_cast<const char*>(lParam) : "");
                m_settingText = setting;
            }
            wnd.Invalidate();
            return false; // the window keeps its copy
        case WM_GETTEXT:
        case WM_GETTEXTLENGTH:
            if (CWnd* edit = Edit())
            {
                *result = edit->SendMessage(message, wParam, lParam);
                return true;
            }
            return false;
        case EM_LIMITTEXT:
        case CB_LIMITTEXT:
            *result = Edit() != nullptr ? (Edit()->SendMessage(EM_LIMITTEXT, wParam), TRUE) : CB_ERR;
            return true;
        case CB_GETEDITSEL:
            *result = Edit() != nullptr ? Edit()->SendMessage(EM_GETSEL, wParam, lParam) : CB_ERR;
            return true;
        case CB_SETEDITSEL:
            *result =
                Edit() != nullptr
                    ? (Edit()->SendMessage(EM_SETSEL, static_cast<WPARAM>(static_cast<short>(LOWORD(lParam))),
                                           static_cast<short>(HIWORD(lParam))),
                       TRUE)
                    : CB_ERR;
            return true;
        case WM_SIZE:
            Resize(wnd, LOWORD(static_cast<WPARAM>(lParam)), HIWORD(static_cast<WPARAM>(lParam)));
            return false;
        case WM_ENABLE:
            if (CWnd* edit = Edit())
                edit->EnableWindow(static_cast<BOOL>(wParam));
            wnd.Invalidate();
            return false;
        default:
            return false;
        }
    }

    void EditNotification(CWnd& wnd, UINT code)
    {
        switch (code)
        {
        case EN_CHANGE:
            if (m_settingText)
                return;
            NotifyCommand(wnd, CBN_EDITUPDATE);
            if (IsWindow(wnd.GetSafeHwnd()))
                NotifyCommand(wnd, CBN_EDITCHANGE);
            return;
        case EN_SETFOCUS:
            if (!std::exchange(m_focus, true))
                NotifyCommand(wnd, CBN_SETFOCUS);
            return;
        case EN_KILLFOCUS:
            LoseFocus(wnd, CWnd::GetFocus());
            return;
        default:
            return;
        }
    }

    void LoseFocus(CWnd& wnd, CWnd* next)
    {
        if (next != nullptr &&
            (next == &wnd || next->GetSafeHwnd() == m_edit || next->GetSafeHwnd() == m_list))
            return;
        const HWND handle = wnd.GetSafeHwnd();
        if (m_dropped)
            ShowDrop(wnd, false);
        if (IsWindow(handle) && std::exchange(m_focus, false))
        {
            wnd.Invalidate();
            NotifyCommand(wnd, CBN_KILLFOCUS);
        }
    }

    // Drop-down and drop-list combos are as high as their field; the height
    // they are given otherwise is the drop list's.
    void Resize(CWnd& wnd, int width, int height)
    {
        if (ComboType(wnd) != CBS_SIMPLE && height != FieldWindowHeight() && !m_resizing)
        {
            m_dropHeight = std::max(height, FieldWindowHeight());
            m_resizing = true;
            wnd.SetWindowPos(nullptr, 0, 0, width, FieldWindowHeight(),
                             SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
            m_resizing = false;
            return;
        }
        if (CWnd* edit = Edit())
            edit->MoveWindow(EditRect(wnd, width, height));
    }

    // --- Input and painting ----------------------------------------------------
    bool HandleInput(CWnd& wnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
    {
        switch (message)
        {
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            Click(wnd, CPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)));
            return true;
        case WM_SETFOCUS:
            if (CWnd* edit = Edit())
            {
                edit->SetFocus();
                return true;
            }
            if (!std::exchange(m_focus, true))
                NotifyCommand(wnd, CBN_SETFOCUS);
            wnd.Invalidate();
            return true;
        case WM_KILLFOCUS:
            LoseFocus(wnd, CWnd::FromHandle(reinterpret_cast<HWND>(wParam)));
            return true;
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
            return Key(wnd, message, static_cast<UINT>(wParam), lParam);
        case WM_CHAR:
            if (m_dropped || ComboType(wnd) == CBS_DROPDOWNLIST)
                ToList(message, wParam, lParam);
            return true;
        case WM_MOUSEWHEEL:
            if (m_dropped)
                *result = ToList(message, wParam, lParam);
            else if (m_focus && ComboType(wnd) == CBS_DROPDOWNLIST)
                ToList(WM_KEYDOWN, GET_WHEEL_DELTA_WPARAM(wParam) > 0 ? VK_UP : VK_DOWN);
            else
                return false;
            return true;
        case WM_GETDLGCODE:
            *result = DLGC_WANTARROWS | DLGC_WANTCHARS | (m_dropped ? DLGC_WANTALLKEYS : 0);
            return true;
        case WM_PAINT:
            Paint(wnd);
            return true;
        case WM_ERASEBKGND:
            *result = TRUE;
            return true;
        default:
            return false;
        }
    }

    void Click(CWnd& wnd, CPoint point)
    {
        const HWND handle = wnd.GetSafeHwnd();
        if (CWnd::GetFocus() != &wnd && (Edit() == nullptr || CWnd::GetFocus() != Edit()))
            wnd.SetFocus();
        if (!IsWindow(handle))
            return;
        CRect client;
        wnd.GetClientRect(&client);
        const bool onButton = point.x >= client.right - kComboFrame - ButtonWidth();
        if (ComboType(wnd) == CBS_DROPDOWNLIST || onButton)
            ShowDrop(wnd, !m_dropped);
    }

    bool Key(CWnd& wnd, UINT message, UINT vk, LPARAM lParam)
    {
        const bool toggle = (message == WM_KEYDOWN && vk == VK_F4) ||
                            (message == WM_SYSKEYDOWN && (vk == VK_DOWN || vk == VK_UP));
        if (toggle)
        {
            ShowDrop(wnd, !m_dropped);
            return true;
        }
        if (message != WM_KEYDOWN)
            return false;
        const bool navigation =
            vk == VK_UP || vk == VK_DOWN || vk == VK_PRIOR || vk == VK_NEXT || vk == VK_HOME || vk == VK_END;
        if (m_dropped || (navigation && ComboType(wnd) == CBS_DROPDOWNLIST))
            ToList(WM_KEYDOWN, vk, lParam);
        return true;
    }

    void Paint(CWnd& wnd)
    {
        CPaintDC dc(&wnd);
        CRect client;
        wnd.GetClientRect(&client);
        const Colors colors = QueryColors(wnd, WM_CTLCOLORLISTBOX, dc);
        FillBackground(dc, client, colors);
        CRect frame = client;
        dc.DrawEdge(&frame, EDGE_SUNKEN, BF_RECT);
        CRect button(client.right - kComboFrame + 1 - ButtonWidth(), client.top + 2, client.right - 2,
                     client.bottom - 2);
        dc.DrawFrameControl(&button, DFC_SCROLL,
                            DFCS_SCROLLCOMBOBOX | (m_dropped ? DFCS_PUSHED : 0) |
                                (wnd.IsWindowEnabled() ? 0 : DFCS_INACTIVE));
        if (Edit() != nullptr)
            return;
        CRect field(client.left + kComboFrame, client.top + kComboFrame, button.left - 1,
                    client.bottom - kComboFrame);
        CFont* old = dc.SelectObject(m_font.Font());
        if (wnd.GetStyle() & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE))
            DrawOwnerField(wnd, dc, field);
        else
        {
            const bool highlight = m_focus && !m_dropped;
            if (highlight)
                dc.FillSolidRect(&field, GetSysColor(COLOR_HIGHLIGHT));
            dc.SetBkMode(TRANSPARENT);
            dc.SetTextColor(highlight ? GetSysColor(COLOR_HIGHLIGHTTEXT) : colors.text);
            CRect text = field;
            text.left += 2;
            dc.DrawText(WindowText(wnd), &text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
            if (highlight)
                dc.DrawFocusRect(&field);
        }
        dc.SelectObject(old);
    }

    void DrawOwnerField(CWnd& wnd, CDC& dc, const CRect& field)
    {
        CWnd* parent = wnd.GetParent();
        if (parent == nullptr)
            return;
        DRAWITEMSTRUCT draw = DrawItemFor(wnd, ODT_COMBOBOX, dc, field);
        draw.itemID = static_cast<UINT>(m_sel);
        draw.itemState = ODS_COMBOBOXEDIT | (m_focus && !m_dropped ? ODS_SELECTED | ODS_FOCUS : 0) |
                         (wnd.IsWindowEnabled() ? 0 : ODS_DISABLED);
        draw.itemData =
            m_sel >= 0 ? static_cast<UINT_PTR>(ToList(LB_GETITEMDATA, static_cast<WPARAM>(m_sel))) : 0;
        SendDrawItem(*parent, dc, draw);
    }

    FontHolder m_font;
    HWND m_list = nullptr;
    HWND m_edit = nullptr;
    int m_sel = -1;
    int m_fieldHeight = 16;
    int m_dropHeight = 100;
    int m_droppedWidth = 0;
    bool m_dropped = false;
    bool m_focus = false;
    bool m_settingText = false;
    bool m_resizing = false;
};
} // namespace

std::shared_ptr<wnd_detail::ControlProc> MakeComboProc()
{
    return std::make_shared<ComboProc>();
}
} // namespace ctl_detail

// ---------------------------------------------------------------------------
// Wrapper.

BOOL CComboBox::Create(DWORD style, const CRect& rect, CWnd* parent, UINT id)
{
    return CWnd::Create(WC_COMBOBOX, "", style | WS_CHILD, rect, parent, id);
}

BOOL CComboBox::GetComboBoxInfo(PCOMBOBOXINFO info) const
{
    return static_cast<BOOL>(
        const_cast<CComboBox*>(this)->SendMessage(CB_GETCOMBOBOXINFO, 0, reinterpret_cast<LPARAM>(info)));
}

int CComboBox::Send(UINT message, WPARAM wParam, LPARAM lParam) const
{
    return static_cast<int>(const_cast<CComboBox*>(this)->SendMessage(message, wParam, lParam));
}

int CComboBox::AddString(const char* text)
{
    return Send(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
}

int CComboBox::InsertString(int index, const char* text)
{
    return Send(CB_INSERTSTRING, static_cast<WPARAM>(static_cast<LRESULT>(index)),
                reinterpret_cast<LPARAM>(text));
}

int CComboBox::DeleteString(UINT index)
{
    return Send(CB_DELETESTRING, index);
}

void CComboBox::ResetContent()
{
    Send(CB_RESETCONTENT);
}

int CComboBox::GetCount() const
{
    return Send(CB_GETCOUNT);
}

int CComboBox::GetLBText(int index, std::string& text) const
{
    return ctl_detail::ReadItemText(*this, CB_GETLBTEXTLEN, CB_GETLBTEXT, index, text);
}

int CComboBox::GetLBTextLen(int index) const
{
    return Send(CB_GETLBTEXTLEN, static_cast<WPARAM>(static_cast<LRESULT>(index)));
}

int CComboBox::FindString(int startAfter, const char* text) const
{
    return Send(CB_FINDSTRING, static_cast<WPARAM>(static_cast<LRESULT>(startAfter)),
                reinterpret_cast<LPARAM>(text));
}

int CComboBox::FindStringExact(int startAfter, const char* text) const
{
    return Send(CB_FINDSTRINGEXACT, static_cast<WPARAM>(static_cast<LRESULT>(startAfter)),
                reinterpret_cast<LPARAM>(text));
}

int CComboBox::SelectString(int startAfter, const char* text)
{
    return Send(CB_SELECTSTRING, static_cast<WPARAM>(static_cast<LRESULT>(startAfter)),
                reinterpret_cast<LPARAM>(text));
}

int CComboBox::GetCurSel() const
{
    return Send(CB_GETCURSEL);
}

int CComboBox::SetCurSel(int index)
{
    return Send(CB_SETCURSEL, static_cast<WPARAM>(static_cast<LRESULT>(index)));
}

DWORD_PTR CComboBox::GetItemData(int index) const
{
    return static_cast<DWORD_PTR>(const_cast<CComboBox*>(this)->SendMessage(
        CB_GETITEMDATA, static_cast<WPARAM>(static_cast<LRESULT>(index))));
}

int CComboBox::SetItemData(int index, DWORD_PTR data)
{
    return Send(CB_SETITEMDATA, static_cast<WPARAM>(static_cast<LRESULT>(index)), static_cast<LPARAM>(data));
}

int CComboBox::GetItemHeight(int index) const
{
    return Send(CB_GETITEMHEIGHT, static_cast<WPARAM>(static_cast<LRESULT>(index)));
}

int CComboBox::SetItemHeight(int index, UINT height)
{
    return Send(CB_SETITEMHEIGHT, static_cast<WPARAM>(static_cast<LRESULT>(index)), MAKELPARAM(height, 0));
}

void CComboBox::ShowDropDown(BOOL show)
{
    Send(CB_SHOWDROPDOWN, static_cast<WPARAM>(show));
}

BOOL CComboBox::GetDroppedState() const
{
    return Send(CB_GETDROPPEDSTATE);
}

void CComboBox::GetDroppedControlRect(CRect* rect) const
{
    Send(CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(rect));
}

int CComboBox::SetDroppedWidth(UINT width)
{
    return Send(CB_SETDROPPEDWIDTH, width);
}

int CComboBox::GetTopIndex() const
{
    return Send(CB_GETTOPINDEX);
}

int CComboBox::SetTopIndex(int index)
{
    return Send(CB_SETTOPINDEX, static_cast<WPARAM>(static_cast<LRESULT>(index)));
}

BOOL CComboBox::LimitText(int max)
{
    return Send(CB_LIMITTEXT, static_cast<WPARAM>(max));
}

DWORD CComboBox::GetEditSel() const
{
    DWORD start = 0;
    DWORD end = 0;
    Send(CB_GETEDITSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    return static_cast<DWORD>(MAKELPARAM(start, end));
}

BOOL CComboBox::SetEditSel(int start, int end)
{
    return Send(CB_SETEDITSEL, 0, MAKELPARAM(start, end));
}

void CComboBox::DrawItem(LPDRAWITEMSTRUCT) {}

void CComboBox::MeasureItem(LPMEASUREITEMSTRUCT) {}

BOOL CComboBox::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    return ctl_detail::ReflectOwnerDraw(*this, message, lParam)
               ? TRUE
               : CWnd::OnChildNotify(message, wParam, lParam, result);
}
