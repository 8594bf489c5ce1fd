// Tab control ("SysTabControl32"): a row of tabs painted through CDC (or by
// the owner with TCS_OWNERDRAWFIXED) at the top, or the bottom with
// TCS_BOTTOM. A user's choice asks TCN_SELCHANGING first (non-zero keeps the
// old tab), then reports TCN_SELCHANGE; a click also sends NM_CLICK.

#include "platform/controls/CommonControls.h"
#include "platform/controls/detail/ControlSupport.h"
#include "platform/window/WndDc.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace ctl_detail
{
namespace
{
// Holds the text, caller data and image index of one tab; the control keeps these records in a
// vector, in display order, beside the index of the current tab. TCM_ messages edit that list
// directly and repaint, while clicks and arrow keys pass through UserSelect, which asks the parent
// before it moves the selection. Tab rectangles are not stored but measured anew by ItemRect for
// painting, hit tests and queries, so the three agree. The wrapper methods at the end only pack
// arguments into messages.
struct TabItem
{
    std::string text;
    LPARAM data = 0;
    int image = -1;
};

class TabProc final : public wnd_detail::ControlProc
{
public:
    bool WndProc(CWnd& wnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override
    {
        // The font holder sees each message first, then the item messages, then input and
        // painting; the first to return true ends the search.
        if (m_font.Handle(wnd, message, wParam, lParam, result))
            return true;
        return HandleItems(wnd, message, wParam, lParam, result) ||
               HandleInput(wnd, message, wParam, lParam, result);
    }

private:
    // The index is unsigned, so a negative one sent by the wrapper turns into a huge value and
    // fails this single test.
    bool Valid(WPARAM index) const { return index < m_items.size(); }

    bool HandleItems(CWnd& wnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
    {
        switch (message)
        {
        case TCM_INSERTITEM:
        {
            auto* item = reinterpret_cast<const TCITEM*>(lParam);
            if (item == nullptr)
            {
                *result = -1;
                return true;
            }
            // An index past the end appends: 10 with three tabs inserts at 3.
            const size_t at = std::min(static_cast<size_t>(wParam), m_items.size());
            m_items.insert(m_items.begin() + static_cast<std::ptrdiff_t>(at), TabItem{});
            Apply(m_items[at], *item);
            // A tab inserted at or before the current one pushes it right, so the index follows:
            // with tab 1 current, an insert at 1 makes it 2. The parent is not notified.
            if (m_cur >= static_cast<int>(at))
                ++m_cur;
            else if (m_cur < 0)
                m_cur = 0; // the first tab is current
            wnd.Invalidate();
            *result = static_cast<LRESULT>(at);
            return true;
        }
        case TCM_DELETEITEM:
            *result = Valid(wParam);
            if (Valid(wParam))
            {
                m_items.erase(m_items.begin() + static_cast<std::ptrdiff_t>(wParam));
                // Deleting the current tab leaves none selected, without choosing a neighbour or
                // notifying the parent. Deleting an earlier one shifts the index: with 3 current,
                // removing 1 gives 2.
                if (m_cur == static_cast<int>(wParam))
                    m_cur = -1;
                else if (m_cur > static_cast<int>(wParam))
                    --m_cur;
                wnd.Invalidate();
            }
            return true;
        case TCM_DELETEALLITEMS:
            m_items.clear();
            m_cur = -1;
            wnd.Invalidate();
            *result = TRUE;
            return true;
        case TCM_GETITEMCOUNT:
            *result = static_cast<LRESULT>(m_items.size());
            return true;
        case TCM_GETITEM:
            *result =
                Valid(wParam) && lParam != 0 && Read(m_items[wParam], *reinterpret_cast<TCITEM*>(lParam));
            return true;
        case TCM_SETITEM:
            *result = Valid(wParam) && lParam != 0;
            if (*result)
            {
                // Fields whose mask bits are clear keep their values.
                Apply(m_items[wParam], *reinterpret_cast<const TCITEM*>(lParam));
                wnd.Invalidate();
            }
            return true;
        case TCM_GETCURSEL:
            *result = m_cur;
            return true;
        case TCM_SETCURSEL:
            *result = m_cur;
            // Unlike UserSelect, this sends no notifications. An invalid index returns -1 and
            // keeps the current selection, so it cannot be used to clear it.
            if (Valid(wParam))
            {
                m_cur = static_cast<int>(wParam);
                wnd.Invalidate();
            }
            else
                *result = -1;
            return true;
        case TCM_GETITEMRECT:
            *result = Valid(wParam) && lParam != 0;
            if (*result)
                *reinterpret_cast<CRect*>(lParam) = ItemRect(wnd, static_cast<int>(wParam));
            return true;
        case TCM_HITTEST:
            *result = HitTest(wnd, reinterpret_cast<TCHITTESTINFO*>(lParam));
            return true;
        case TCM_SETITEMSIZE:
            *result = MAKELPARAM(m_itemSize.cx, m_itemSize.cy);
            // The old size is packed into the result before this line replaces it. A zero height
            // brings back the measured row height, and a zero width the measured tab widths.
            m_itemSize = CSize(LOWORD(static_cast<WPARAM>(lParam)), HIWORD(static_cast<WPARAM>(lParam)));
            wnd.Invalidate();
            return true;
        case TCM_SETPADDING:
            m_padding = CSize(LOWORD(static_cast<WPARAM>(lParam)), HIWORD(static_cast<WPARAM>(lParam)));
            wnd.Invalidate();
            return true;
        default:
            return false;
        }
    }

    // Copies just the fields named in the mask. The text goes into the tab's own string, so the
    // caller's buffer may be freed afterwards; a null text pointer keeps the old text.
    static void Apply(TabItem& tab, const TCITEM& item)
    {
        if ((item.mask & TCIF_TEXT) && item.pszText != nullptr)
            tab.text = item.pszText;
        if (item.mask & TCIF_PARAM)
            tab.data = item.lParam;
        if (item.mask & TCIF_IMAGE)
            tab.image = item.iImage;
    }

    static bool Read(const TabItem& tab, TCITEM& item)
    {
        if ((item.mask & TCIF_TEXT) && item.pszText != nullptr && item.cchTextMax > 0)
        {
            // One place is kept for the terminator, so long text is cut: with cchTextMax 4,
            // "Pages" arrives as "Pag".
            const size_t n = std::min(tab.text.size(), static_cast<size_t>(item.cchTextMax) - 1);
            std::memcpy(item.pszText, tab.text.data(), n);
            item.pszText[n] = '\0';
        }
        if (item.mask & TCIF_PARAM)
            item.lParam = tab.data;
        if (item.mask & TCIF_IMAGE)
            item.iImage = tab.image;
        return true;
    }

    // A height set by TCM_SETITEMSIZE wins; otherwise it comes from the font. With the default
    // padding, text 16 high gives 16 + 2 * 3 + 2 = 24.
    int RowHeight(CWnd& wnd)
    {
        if (m_itemSize.cy > 0)
            return m_itemSize.cy;
        CClientDC dc(&wnd);
        CFont* old = dc.SelectObject(m_font.Font());
        const int height = dc.GetTextExtent("Ag").cy + 2 * m_padding.cy + 2;
        // The old font goes back before the device context is released, as GDI expects.
        dc.SelectObject(old);
        return height;
    }

    // Tab widths can differ, so a tab's left edge is found by adding up the widths before it.
    // Callers pass a valid index.
    CRect ItemRect(CWnd& wnd, int index)
    {
        CRect client;
        wnd.GetClientRect(&client);
        const int height = RowHeight(wnd);
        const int top = (wnd.GetStyle() & TCS_BOTTOM) ? client.bottom - height : 0;
        CClientDC dc(&wnd);
        CFont* old = dc.SelectObject(m_font.Font());
        // A set width counts only with one of these styles; otherwise each tab is as wide as its
        // text plus padding.
        const bool fixed = (wnd.GetStyle() & (TCS_FIXEDWIDTH | TCS_OWNERDRAWFIXED)) && m_itemSize.cx > 0;
        int x = 2;
        CRect rect;
        // Starting at 2 with padding 6, texts 30 and 40 wide give tabs from 2 to 44 and from 44 to
        // 96.
        for (int i = 0; i <= index && i < static_cast<int>(m_items.size()); ++i)
        {
            const int width =
                fixed ? m_itemSize.cx
                      : dc.GetTextExtent(m_items[static_cast<size_t>(i)].text).cx + 2 * m_padding.cx;
            rect = CRect(x, top, x + width, top + height);
            x += width;
        }
        dc.SelectObject(old);
        return rect;
    }

    LRESULT HitTest(CWnd& wnd, TCHITTESTINFO* info)
    {
        if (info == nullptr)
            return -1;
        for (size_t i = 0; i < m_items.size(); ++i)
        {
            // PtInRect leaves out the right and bottom edges, so a point on the border of two tabs
            // belongs to the right-hand one.
            if (ItemRect(wnd, static_cast<int>(i)).PtInRect(info->pt))
            {
                info->flags = TCHT_ONITEM;
                return static_cast<LRESULT>(i);
            }
        }
        info->flags = TCHT_NOWHERE;
        return -1;
    }

    bool HandleInput(CWnd& wnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
    {
        switch (message)
        {
        case WM_LBUTTONDOWN:
        {
            TCHITTESTINFO hit;
            hit.pt = CPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
            const auto index = static_cast<int>(HitTest(wnd, &hit));
            if (index >= 0)
            {
                // Set before UserSelect, which may call into the parent. It is also set for a
                // click on the current tab, so that click still yields NM_CLICK although the
                // selection does not change.
                m_pressed = true;
                UserSelect(wnd, index);
            }
            return true;
        }
        case WM_LBUTTONUP:
            // The flag is cleared before the parent is told, so a handler that causes another
            // button-up gets no second NM_CLICK for the same press.
            if (std::exchange(m_pressed, false))
            {
                NMHDR header;
                NotifyParent(wnd, header, NM_CLICK);
            }
            return true;
        case WM_KEYDOWN:
            // The empty check is needed because std::clamp would otherwise get an upper bound of
            // -1. With no current tab either arrow picks tab 0; at an end the index stays the same
            // and UserSelect does nothing.
            if ((wParam == VK_LEFT || wParam == VK_RIGHT) && !m_items.empty())
                UserSelect(wnd, std::clamp(m_cur + (wParam == VK_LEFT ? -1 : 1), 0,
                                           static_cast<int>(m_items.size()) - 1));
            return true;
        // Without this answer a dialog would use the arrow keys to move the focus between
        // controls.
        case WM_GETDLGCODE:
            *result = DLGC_WANTARROWS;
            return true;
        case WM_PAINT:
            Paint(wnd);
            return true;
        // Paint fills the whole client area itself, so a separate erase would only add flicker.
        case WM_ERASEBKGND:
            *result = TRUE;
            return true;
        default:
            return false;
        }
    }

    // During TCN_SELCHANGING the parent still reads the old tab from TCM_GETCURSEL; during
    // TCN_SELCHANGE it reads the new one. Handlers that swap pages rely on this order.
    void UserSelect(CWnd& wnd, int index)
    {
        if (index == m_cur)
            return;
        const HWND handle = wnd.GetSafeHwnd();
        NMHDR changing;
        // A handler may close the window, so the saved handle is checked before the selection or
        // wnd is touched.
        if (NotifyParent(wnd, changing, TCN_SELCHANGING) != 0 || !IsWindow(handle))
            return;
        m_cur = index;
        wnd.Invalidate();
        NMHDR changed;
        NotifyParent(wnd, changed, TCN_SELCHANGE);
    }

    void Paint(CWnd& wnd)
    {
        CPaintDC dc(&wnd);
        CRect client;
        wnd.GetClientRect(&client);
        // The strip asks for dialog colours, so its background can match the dialog around it.
        const Colors colors = QueryColors(wnd, WM_CTLCOLORDLG, dc);
        FillBackground(dc, client, colors);
        CFont* old = dc.SelectObject(m_font.Font());
        dc.SetBkMode(TRANSPARENT);
        const bool ownerDrawn = (wnd.GetStyle() & TCS_OWNERDRAWFIXED) != 0;
        for (size_t i = 0; i < m_items.size(); ++i)
        {
            CRect rect = ItemRect(wnd, static_cast<int>(i));
            const bool current = static_cast<int>(i) == m_cur;
            if (ownerDrawn)
            {
                DrawOwnerTab(wnd, dc, i, rect, current);
                // An owner-drawn tab gets no default face, edge or text.
                continue;
            }
            dc.FillSolidRect(&rect, GetSysColor(current ? COLOR_WINDOW : COLOR_BTNFACE));
            CRect edge = rect;
            // The side facing the page gets no edge, so tabs look joined to it: the top side with
            // TCS_BOTTOM, else the bottom.
            dc.DrawEdge(&edge, EDGE_RAISED,
                        (wnd.GetStyle() & TCS_BOTTOM) ? BF_LEFT | BF_RIGHT | BF_BOTTOM
                                                      : BF_LEFT | BF_RIGHT | BF_TOP);
            dc.SetTextColor(colors.text);
            // DT_NOPREFIX shows an ampersand as typed instead of underlining the next letter.
            dc.DrawText(m_items[i].text, &rect, DT_SINGLELINE | DT_VCENTER | DT_CENTER | DT_NOPREFIX);
        }
        dc.SelectObject(old);
    }

    // The parent receives the tab's index, its selected state and the caller's data value, which
    // is enough to find what to draw. Without a parent the tab stays blank.
    void DrawOwnerTab(CWnd& wnd, CDC& dc, size_t index, const CRect& rect, bool current)
    {
        CWnd* parent = wnd.GetParent();
        if (parent == nullptr)
            return;
        DRAWITEMSTRUCT draw = DrawItemFor(wnd, ODT_TAB, dc, rect);
        draw.itemID = static_cast<UINT>(index);
        draw.itemState = current ? ODS_SELECTED : 0;
        draw.itemData = static_cast<UINT_PTR>(m_items[index].data);
        SendDrawItem(*parent, dc, draw);
    }

    FontHolder m_font;
    std::vector<TabItem> m_items;
    // Is -1 when no tab is current; inserts and deletes must keep it pointing at the same tab.
    int m_cur = -1;
    // Zero in either direction means that dimension is measured from the text.
    CSize m_itemSize{0, 0};
    // Added on both sides of the text, so it counts twice in a tab's width and height.
    CSize m_padding{6, 3};
    bool m_pressed = false;
};
} // namespace

std::shared_ptr<wnd_detail::ControlProc> MakeTabProc()
{
    return std::make_shared<TabProc>();
}
} // namespace ctl_detail

// ---------------------------------------------------------------------------
// Wrapper.

BOOL CTabCtrl::Create(DWORD style, const CRect& rect, CWnd* parent, UINT id)
{
    return CWnd::Create(WC_TABCONTROL, "", style | WS_CHILD, rect, parent, id);
}

// The const_cast is harmless because inserting only reads the text. The mask leaves out the image,
// so that stays -1.
int CTabCtrl::InsertItem(int index, const char* text, LPARAM data)
{
    TCITEM item;
    item.mask = TCIF_TEXT | TCIF_PARAM;
    item.pszText = const_cast<char*>(text);
    item.lParam = data;
    return InsertItem(index, &item);
}

int CTabCtrl::InsertItem(int index, TCITEM* item)
{
    // A negative index inserts at the front. Without the max it would turn into a huge unsigned
    // value and append instead.
    return static_cast<int>(
        SendMessage(TCM_INSERTITEM, static_cast<WPARAM>(std::max(index, 0)), reinterpret_cast<LPARAM>(item)));
}

BOOL CTabCtrl::DeleteItem(int index)
{
    // An index of -1 is sign-extended, fails the range test in the handler and returns FALSE.
    return static_cast<BOOL>(SendMessage(TCM_DELETEITEM, static_cast<WPARAM>(static_cast<LRESULT>(index))));
}

BOOL CTabCtrl::DeleteAllItems()
{
    return static_cast<BOOL>(SendMessage(TCM_DELETEALLITEMS));
}

int CTabCtrl::GetItemCount() const
{
    return static_cast<int>(const_cast<CTabCtrl*>(this)->SendMessage(TCM_GETITEMCOUNT));
}

BOOL CTabCtrl::GetItem(int index, TCITEM* item) const
{
    return static_cast<BOOL>(const_cast<CTabCtrl*>(this)->SendMessage(
        TCM_GETITEM, static_cast<WPARAM>(static_cast<LRESULT>(index)), reinterpret_cast<LPARAM>(item)));
}

BOOL CTabCtrl::SetItem(int index, TCITEM* item)
{
    return static_cast<BOOL>(SendMessage(TCM_SETITEM, static_cast<WPARAM>(static_cast<LRESULT>(index)),
                                         reinterpret_cast<LPARAM>(item)));
}

BOOL CTabCtrl::GetItemRect(int index, CRect* rect) const
{
    return static_cast<BOOL>(const_cast<CTabCtrl*>(this)->SendMessage(
        TCM_GETITEMRECT, static_cast<WPARAM>(static_cast<LRESULT>(index)), reinterpret_cast<LPARAM>(rect)));
}

int CTabCtrl::GetCurSel() const
{
    return static_cast<int>(const_cast<CTabCtrl*>(this)->SendMessage(TCM_GETCURSEL));
}

// Returns the previously current tab, or -1 if there was none or the index is invalid.
int CTabCtrl::SetCurSel(int index)
{
    return static_cast<int>(SendMessage(TCM_SETCURSEL, static_cast<WPARAM>(static_cast<LRESULT>(index))));
}

CSize CTabCtrl::SetItemSize(CSize size)
{
    // Width and height share one 32-bit value in both directions, 16 bits each, so the old size is
    // unpacked the way the new one is packed.
    const auto old = static_cast<WPARAM>(SendMessage(TCM_SETITEMSIZE, 0, MAKELPARAM(size.cx, size.cy)));
    return CSize(LOWORD(old), HIWORD(old));
}

void CTabCtrl::SetPadding(CSize size)
{
    SendMessage(TCM_SETPADDING, 0, MAKELPARAM(size.cx, size.cy));
}

// Besides returning the index or -1, this fills in info->flags.
int CTabCtrl::HitTest(TCHITTESTINFO* info) const
{
    return static_cast<int>(
        const_cast<CTabCtrl*>(this)->SendMessage(TCM_HITTEST, 0, reinterpret_cast<LPARAM>(info)));
}

// Draws nothing by default; a derived class overrides it to paint its own tabs.
void CTabCtrl::DrawItem(LPDRAWITEMSTRUCT) {}

BOOL CTabCtrl::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    // Owner-draw reflection gets the first chance, and the base class handles what it does not
    // take.
    return ctl_detail::ReflectOwnerDraw(*this, message, lParam)
               ? TRUE
               : CWnd::OnChildNotify(message, wParam, lParam, result);
}
