// List box ("ListBox") and the drop list of a combo box ("ComboLBox"): the
// items are painted through CDC (or by the owner for owner-drawn lists) and
// all input arrives as window messages, so a subclass of the list sees every
// click and key before the standard handling.

#include "platform/controls/Controls.h"
#include "platform/controls/detail/ControlSupport.h"
#include "platform/controls/detail/ListSupport.h"
#include "platform/window/NonClient.h"
#include "platform/window/WndDc.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace ctl_detail
{
namespace
{
// Columns reserved at the left of each row for the check box. Paint moves the item rectangle right
// by this amount and ButtonDown tests clicks against it, so both must use the same value.
constexpr int kCheckBoxWidth = 16;

// Selection and check state live in the item itself, so inserting or deleting other items cannot
// shift them onto the wrong row. Only indices held outside the items, such as the caret, need
// adjusting.
struct ListItem
{
    std::string text;
    // Set through LB_SETITEMDATA, or taken directly from the inserted LPARAM when the list holds
    // no strings.
    UINT_PTR data = 0;
    int height = 0; // variable owner-drawn lists only
    bool selected = false;
    int check = BST_UNCHECKED;
};

bool StartsWithNoCase(const std::string& text, const char* prefix)
{
    const size_t n = std::strlen(prefix);
    return text.size() >= n && strncasecmp(text.c_str(), prefix, n) == 0;
}

class ListProc final : public wnd_detail::ControlProc
{
public:
    explicit ListProc(bool dropList) : m_dropList(dropList) {}

    // Offers the message to the font holder and then to four groups in turn; the first one
    // returning true ends the chain, and false from all of them leaves the message to the caller.
    // Several cases return true without writing *result, so the value the caller put there is the
    // answer.
    bool WndProc(CWnd& wnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override
    {
        if (m_font.Handle(wnd, message, wParam, lParam, result))
        {
            // A new font makes the cached row height stale, so it is reset to 0 and FixedHeight
            // measures again on next use. Owner-drawn lists keep theirs, because it came from the
            // owner and not from the font.
            m_fixedHeight = message == WM_SETFONT && !OwnerDrawn(wnd) ? 0 : m_fixedHeight;
            return true;
        }
        return HandleItems(wnd, message, wParam, lParam, result) ||
               HandleSelection(wnd, message, wParam, lParam, result) ||
               HandleGeometry(wnd, message, wParam, lParam, result) ||
               HandleInput(wnd, message, wParam, lParam, result);
    }

private:
    // --- Styles and targets -------------------------------------------------
    static bool OwnerDrawn(CWnd& wnd)
    {
        return (wnd.GetStyle() & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) != 0;
    }
    static bool Variable(CWnd& wnd) { return (wnd.GetStyle() & LBS_OWNERDRAWVARIABLE) != 0; }
    // A list that is not owner-drawn holds strings whatever its style says; an owner-drawn one
    // does so only with LBS_HASSTRINGS. Insert, Find and CopyText use this to decide whether an
    // LPARAM is text or plain item data.
    static bool HasStrings(CWnd& wnd) { return !OwnerDrawn(wnd) || (wnd.GetStyle() & LBS_HASSTRINGS); }
    static bool MultiSelect(CWnd& wnd) { return (wnd.GetStyle() & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0; }
    // An index of -1 arrives as a huge unsigned value, so this single comparison rejects negative
    // indices as well as those past the end.
    bool Valid(WPARAM index) const { return static_cast<size_t>(index) < m_items.size(); }

    // Owner-draw messages of a drop list name its combo box.
    CWnd* Combo(CWnd& wnd) const { return m_dropList ? wnd.GetParent() : nullptr; }
    // For a drop list the draw and measure requests go past the combo box to the combo's parent,
    // while Identity and CtlType make them carry the combo's control id and ODT_COMBOBOX. The
    // three must agree, or the owner would look up the wrong control.
    CWnd* DrawTarget(CWnd& wnd) const
    {
        CWnd* combo = Combo(wnd);
        return combo != nullptr ? combo->GetParent() : wnd.GetParent();
    }
    CWnd& Identity(CWnd& wnd) const
    {
        CWnd* combo = Combo(wnd);
        return combo != nullptr ? *combo : wnd;
    }
    UINT CtlType() const { return m_dropList ? ODT_COMBOBOX : ODT_LISTBOX; }

    // A drop list stays silent here; it reports to its combo box through the kCb messages sent
    // from the input methods instead.
    void Notify(CWnd& wnd, UINT code)
    {
        if (!m_dropList && (wnd.GetStyle() & LBS_NOTIFY))
            NotifyCommand(wnd, code);
    }

    // --- Items --------------------------------------------------------------
    bool HandleItems(CWnd& wnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
    {
        switch (message)
        {
        case WM_CREATE:
            // A fixed-height owner-drawn list asks its owner once, at creation, with item 0
            // standing for all rows. Variable lists are left out because Insert measures each item
            // separately. An answer of 0 leaves the height to be taken from the font later.
            if ((wnd.GetStyle() & LBS_OWNERDRAWFIXED) && !Variable(wnd))
                m_fixedHeight = Measure(wnd, 0, 0);
            // Returning false lets the other groups and the caller still see WM_CREATE.
            return false;
        case LB_ADDSTRING:
        case LB_INSERTSTRING:
            *result =
                Insert(wnd, message == LB_ADDSTRING ? -1 : static_cast<int>(static_cast<LRESULT>(wParam)),
                       lParam, message == LB_ADDSTRING);
            return true;
        case LB_DELETESTRING:
            *result = Delete(wnd, wParam);
            return true;
        case LB_RESETCONTENT:
            // Caret and top index must be reset together with the items, since both index into the
            // vector. The check box mode and the cached row height survive a reset.
            m_items.clear();
            m_caret = -1;
            m_top = 0;
            wnd.Invalidate();
            return true;
        case LB_GETCOUNT:
            *result = static_cast<LRESULT>(m_items.size());
            return true;
        case LB_GETTEXTLEN:
            *result = Valid(wParam) ? static_cast<LRESULT>(ItemText(wnd, wParam).size()) : LB_ERR;
            return true;
        case LB_GETTEXT:
            *result = CopyText(wnd, wParam, reinterpret_cast<char*>(lParam));
            return true;
        case LB_GETITEMDATA:
            *result = Valid(wParam) ? static_cast<LRESULT>(m_items[wParam].data) : LB_ERR;
            return true;
        case LB_SETITEMDATA:
            if (!Valid(wParam))
                *result = LB_ERR;
            else
                m_items[wParam].data = static_cast<UINT_PTR>(lParam);
            return true;
        case LB_FINDSTRING:
        case LB_FINDSTRINGEXACT:
            *result = Find(wnd, static_cast<int>(static_cast<LRESULT>(wParam)), lParam,
                           message == LB_FINDSTRINGEXACT);
            return true;
        case kLbEnableChecks:
            m_checks = wParam != 0;
            wnd.Invalidate();
            return true;
        // The value is stored as given and no notification goes out; only a change made by the
        // user, through ToggleCheck, tells the parent.
        case kLbSetCheck:
            if (!Valid(wParam))
                *result = LB_ERR;
            else
            {
                m_items[wParam].check = static_cast<int>(lParam);
                wnd.Invalidate();
            }
            return true;
        case kLbGetCheck:
            *result = Valid(wParam) ? m_items[wParam].check : LB_ERR;
            return true;
        default:
            return false;
        }
    }

    std::string ItemText(CWnd& wnd, size_t index) const
    {
        (void)wnd;
        return m_items[index].text;
    }

    // Returns the length without the terminator, yet writes the terminator too, so for a string
    // list the buffer needs one byte more than the returned length. A null buffer just yields the
    // length.
    LRESULT CopyText(CWnd& wnd, WPARAM index, char* buffer) const
    {
        if (!Valid(index))
            return LB_ERR;
        if (!HasStrings(wnd))
        {
            // Owner-drawn lists without strings hand back the item data.
            if (buffer != nullptr)
                std::memcpy(buffer, &m_items[index].data, sizeof(UINT_PTR));
            return sizeof(UINT_PTR);
        }
        const std::string& text = m_items[index].text;
        if (buffer != nullptr)
        {
            std::memcpy(buffer, text.data(), text.size());
            buffer[text.size()] = '\0';
        }
        return static_cast<LRESULT>(text.size());
    }

    // Shared by LB_ADDSTRING, which passes -1 and may sort, and LB_INSERTSTRING, which takes the
    // index as given and never sorts. Returns the index where the item ended up, or LB_ERR.
    LRESULT Insert(CWnd& wnd, int index, LPARAM lParam, bool add)
    {
        ListItem item;
        if (HasStrings(wnd))
            item.text = lParam != 0 ? reinterpret_cast<const char*>(lParam) : "";
        else
            item.data = static_cast<UINT_PTR>(lParam);
        if (add && (wnd.GetStyle() & LBS_SORT) && HasStrings(wnd))
        {
            // upper_bound places a new text behind those equal to it without case: adding "Apple"
            // to "apple", "pear" gives index 1. The search relies on the items already being in
            // this order, which LB_INSERTSTRING does not maintain.
            const auto at = std::upper_bound(m_items.begin(), m_items.end(), item.text,
                                             [](const std::string& text, const ListItem& other)
                                             { return strcasecmp(text.c_str(), other.text.c_str()) < 0; });
            index = static_cast<int>(at - m_items.begin());
        }
        if (index < 0 || index > static_cast<int>(m_items.size()))
        {
            // Inserting past the end is an error, while a negative index appends. With three
            // items, index 3 appends, index 5 returns LB_ERR and -1 becomes 3.
            if (!add && index > static_cast<int>(m_items.size()))
                return LB_ERR;
            index = static_cast<int>(m_items.size());
        }
        m_items.insert(m_items.begin() + index, item);
        // Keeps the caret on the same item when a new one goes in at or before it: with the caret
        // at 2, an insert at 2 moves it to 3. A caret of -1 stays as it is, because index is not
        // negative by now.
        if (m_caret >= index)
            ++m_caret;
        // Measured after the insertion, so that the owner is asked about an index that already
        // exists in the list.
        if (Variable(wnd))
            m_items[static_cast<size_t>(index)].height =
                Measure(wnd, static_cast<UINT>(index), m_items[static_cast<size_t>(index)].data);
        wnd.Invalidate();
        return index;
    }

    // Returns the number of items left. Deleting the caret item leaves the list without a caret,
    // and deleting an earlier one moves the caret down by one so that it stays on its item.
    LRESULT Delete(CWnd& wnd, WPARAM index)
    {
        if (!Valid(index))
            return LB_ERR;
        const int i = static_cast<int>(index);
        m_items.erase(m_items.begin() + i);
        if (m_caret == i)
            m_caret = -1;
        else if (m_caret > i)
            --m_caret;
        // Keeps the top index on an existing item: with four items and the last one on top, a
        // deletion lowers m_top from 3 to 2. An emptied list gets 0. Painting and hit testing cast
        // m_top to an unsigned type, so it must not go negative.
        m_top = std::min(m_top, std::max(0, static_cast<int>(m_items.size()) - 1));
        wnd.Invalidate();
        return static_cast<LRESULT>(m_items.size());
    }

    // Prefix (or whole-text) search without case, after `start`, wrapping.
    LRESULT Find(CWnd& wnd, int start, LPARAM lParam, bool exact) const
    {
        const int count = static_cast<int>(m_items.size());
        if (count == 0)
            return LB_ERR;
        // An out-of-range start counts as -1, which makes the loop begin at item 0.
        if (start < -1 || start >= count)
            start = -1;
        // Runs through each item once and ends with the start item itself. With three items and
        // start 1 the order is 2, 0, 1, so a lone match at the start is still found.
        for (int n = 1; n <= count; ++n)
        {
            const auto i = static_cast<size_t>((start + n) % count);
            if (!HasStrings(wnd))
            {
                // Lists without strings compare the LPARAM with the item data, and the exact flag
                // makes no difference.
                if (m_items[i].data == static_cast<UINT_PTR>(lParam))
                    return static_cast<LRESULT>(i);
                continue;
            }
            const char* text = lParam != 0 ? reinterpret_cast<const char*>(lParam) : "";
            if (exact ? strcasecmp(m_items[i].text.c_str(), text) == 0
                      : StartsWithNoCase(m_items[i].text, text))
                return static_cast<LRESULT>(i);
        }
        return LB_ERR;
    }

    // --- Selection ----------------------------------------------------------
    bool HandleSelection(CWnd& wnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
    {
        switch (message)
        {
        case LB_SETCURSEL:
        {
            const int index = static_cast<int>(static_cast<LRESULT>(wParam));
            if (MultiSelect(wnd))
            {
                *result = LB_ERR;
                return true;
            }
            // An index of -1 clears the selection and still answers LB_ERR, so that result alone
            // does not mean nothing happened. The caret stays where it was.
            SelectOnly(wnd, Valid(wParam) ? index : -1);
            *result = Valid(wParam) ? index : LB_ERR;
            return true;
        }
        // A multiple-selection list has no single selected item, so it answers with the caret,
        // which may rest on an unselected item.
        case LB_GETCURSEL:
            *result = MultiSelect(wnd) ? m_caret : Current();
            return true;
        case LB_SELECTSTRING:
        {
            const LRESULT found = Find(wnd, static_cast<int>(static_cast<LRESULT>(wParam)), lParam, false);
            // When nothing matches, the present selection is left alone.
            if (found != LB_ERR)
                SelectOnly(wnd, static_cast<int>(found));
            *result = found;
            return true;
        }
        case LB_SETSEL:
            *result = SetSel(wnd, wParam != 0, static_cast<int>(lParam));
            return true;
        case LB_GETSEL:
            *result = Valid(wParam) ? (m_items[wParam].selected ? 1 : 0) : LB_ERR;
            return true;
        case LB_GETSELCOUNT:
            *result = MultiSelect(wnd) ? std::count_if(m_items.begin(), m_items.end(),
                                                       [](const ListItem& i) { return i.selected; })
                                       : LB_ERR;
            return true;
        case LB_SETCARETINDEX:
            if (Valid(wParam))
            {
                m_caret = static_cast<int>(wParam);
                EnsureVisible(wnd, m_caret);
            }
            *result = Valid(wParam) ? LB_OKAY : LB_ERR;
            return true;
        case LB_GETCARETINDEX:
            *result = m_caret;
            return true;
        default:
            return false;
        }
    }

    // Gives the lowest selected index. In a multiple-selection list others may be selected after
    // it, which matters to the change test in Choose.
    int Current() const
    {
        for (size_t i = 0; i < m_items.size(); ++i)
            if (m_items[i].selected)
                return static_cast<int>(i);
        return -1;
    }

    // Clears the other selections and moves the caret and the view to the index; an invalid index
    // only clears and leaves the caret alone. It sends no notification, so selection by message
    // stays silent, and Choose adds the notification for user input.
    void SelectOnly(CWnd& wnd, int index)
    {
        for (ListItem& item : m_items)
            item.selected = false;
        if (index >= 0 && index < static_cast<int>(m_items.size()))
        {
            m_items[static_cast<size_t>(index)].selected = true;
            m_caret = index;
            EnsureVisible(wnd, index);
        }
        wnd.Invalidate();
    }

    // Works on multiple-selection lists only. Index -1 applies the state to all items. The caret
    // and the scroll position are not touched.
    LRESULT SetSel(CWnd& wnd, bool select, int index)
    {
        if (!MultiSelect(wnd) || index < -1 || index >= static_cast<int>(m_items.size()))
            return LB_ERR;
        if (index == -1)
            for (ListItem& item : m_items)
                item.selected = select;
        else
            m_items[static_cast<size_t>(index)].selected = select;
        wnd.Invalidate();
        return LB_OKAY;
    }

    // --- Geometry -----------------------------------------------------------
    bool HandleGeometry(CWnd& wnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
    {
        switch (message)
        {
        case LB_GETTOPINDEX:
            *result = m_top;
            return true;
        case LB_SETTOPINDEX:
            // Index 0 is accepted on an empty list although no such item exists, so scrolling to
            // the start does not fail there.
            if (!Valid(wParam) && !(wParam == 0 && m_items.empty()))
            {
                *result = LB_ERR;
                return true;
            }
            SetTop(wnd, static_cast<int>(wParam));
            return true;
        case LB_GETITEMHEIGHT:
            *result = Variable(wnd) && Valid(wParam) ? m_items[wParam].height : FixedHeight(wnd);
            return true;
        case LB_SETITEMHEIGHT:
            // Accepts heights from 1 to 255. In a variable list with a valid index the height
            // belongs to that item; otherwise it replaces the shared row height, which for a list
            // that is not owner-drawn lasts until the next font change.
            if (LOWORD(static_cast<WPARAM>(lParam)) == 0 || LOWORD(static_cast<WPARAM>(lParam)) > 255)
                *result = LB_ERR;
            else if (Variable(wnd) && Valid(wParam))
                m_items[wParam].height = LOWORD(static_cast<WPARAM>(lParam));
            else
                m_fixedHeight = LOWORD(static_cast<WPARAM>(lParam));
            wnd.Invalidate();
            return true;
        case LB_GETITEMRECT:
            if (!Valid(wParam) || lParam == 0)
                *result = LB_ERR;
            else
                *reinterpret_cast<CRect*>(lParam) = ItemRect(wnd, static_cast<int>(wParam));
            return true;
        case LB_ITEMFROMPOINT:
        {
            const CPoint p(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
            const int index = ItemAt(wnd, p);
            // A point that hits no item reports the last item with 1 in the high word: with ten
            // items the answer is 9 and the flag is set. An empty list gives 0 with the flag.
            const int shown = index >= 0 ? index : std::max(0, static_cast<int>(m_items.size()) - 1);
            *result = MAKELPARAM(shown, index >= 0 ? 0 : 1);
            return true;
        }
        case WM_PAINT:
            Paint(wnd);
            return true;
        // Claims the erase without drawing, because Paint fills the whole client area itself;
        // erasing first would only add flicker.
        case WM_ERASEBKGND:
            *result = TRUE;
            return true;
        case WM_NCCALCSIZE:
            if (wParam != 0 && lParam != 0)
            {
                // The first rectangle comes in as the window and goes out as the client area.
                // Shrinking it by the border keeps items off the pixels that PaintBorder draws.
                const int border = BorderWidth(wnd);
                reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam)->rgrc[0].DeflateRect(border, border);
            }
            *result = 0;
            return true;
        case WM_NCPAINT:
            PaintBorder(wnd);
            return true;
        default:
            return false;
        }
    }

    // WS_BORDER gives one pixel of frame, WS_EX_CLIENTEDGE two more; both are non-client.
    static int BorderWidth(CWnd& wnd)
    {
        return ((wnd.GetStyle() & WS_BORDER) ? 1 : 0) + ((wnd.GetExStyle() & WS_EX_CLIENTEDGE) ? 2 : 0);
    }

    // Draws outside in: the one-pixel frame first, then the sunken edge inside it. The thicknesses
    // must add up to BorderWidth, 3 pixels with both styles, or the frame would overlap the client
    // area or leave a gap.
    static void PaintBorder(CWnd& wnd)
    {
        if (BorderWidth(wnd) == 0)
            return;
        CWindowDC dc(&wnd);
        CRect window;
        wnd.GetWindowRect(&window);
        // A window DC has its origin at the window's corner, so the screen rectangle is used only
        // for its size.
        CRect frame(0, 0, window.Width(), window.Height());
        if (wnd.GetStyle() & WS_BORDER)
        {
            dc.Draw3dRect(&frame, GetSysColor(COLOR_WINDOWFRAME), GetSysColor(COLOR_WINDOWFRAME));
            frame.DeflateRect(1, 1);
        }
        if (wnd.GetExStyle() & WS_EX_CLIENTEDGE)
            dc.DrawEdge(&frame, EDGE_SUNKEN, BF_RECT);
    }

    // Measures the font on first use and caches the result; any value of 0 or less means not yet
    // known. The old font goes back into the DC before the DC is released.
    int FixedHeight(CWnd& wnd)
    {
        if (m_fixedHeight <= 0)
        {
            CClientDC dc(&wnd);
            CFont* old = dc.SelectObject(m_font.Font());
            m_fixedHeight = dc.GetTextExtent("Ag").cy + 2;
            dc.SelectObject(old);
        }
        return m_fixedHeight;
    }

    // A variable item whose owner gave no height falls back to the shared one, so no row ends up
    // with zero height.
    int HeightOf(CWnd& wnd, size_t index)
    {
        return Variable(wnd) && m_items[index].height > 0 ? m_items[index].height : FixedHeight(wnd);
    }

    // Asks the owner for an owner-drawn item's height (0 keeps the font's).
    int Measure(CWnd& wnd, UINT index, UINT_PTR data)
    {
        CWnd* target = DrawTarget(wnd);
        if (target == nullptr)
            return 0;
        MEASUREITEMSTRUCT measure;
        measure.CtlType = CtlType();
        measure.CtlID = static_cast<UINT>(Identity(wnd).GetDlgCtrlID());
        measure.itemID = index;
        measure.itemData = data;
        // FixedHeight also caches the font's height in m_fixedHeight; during WM_CREATE the value
        // returned from here then replaces it.
        measure.itemHeight = static_cast<UINT>(FixedHeight(wnd));
        CRect client;
        wnd.GetClientRect(&client);
        measure.itemWidth = static_cast<UINT>(client.Width());
        target->SendMessage(WM_MEASUREITEM, measure.CtlID, reinterpret_cast<LPARAM>(&measure));
        return static_cast<int>(measure.itemHeight);
    }

    // Adds up the row heights between the top item and the wanted one, as rows may differ in
    // height. The index must be valid. With 18-pixel rows and m_top 2, item 4 starts at y 36.
    CRect ItemRect(CWnd& wnd, int index)
    {
        CRect client;
        wnd.GetClientRect(&client);
        int y = Inset();
        const int first = std::min(m_top, index);
        for (int i = first; i < std::max(m_top, index); ++i)
            y += HeightOf(wnd, static_cast<size_t>(i));
        // Items scrolled off above the top lie at negative positions: with 18-pixel rows and m_top
        // 2, item 0 sums to 36, which is mirrored to -36.
        if (index < m_top)
            y = Inset() - (y - Inset());
        return CRect(client.left + Inset(), y, client.right - Inset(),
                     y + HeightOf(wnd, static_cast<size_t>(index)));
    }

    // Items start at the client's top: a frame lies in the non-client area.
    static int Inset() { return 0; }

    // Returns -1 for a point outside the client area or below the last item. A partly visible
    // bottom row still counts as a hit.
    int ItemAt(CWnd& wnd, CPoint p)
    {
        CRect client;
        wnd.GetClientRect(&client);
        if (!client.PtInRect(p))
            return -1;
        int y = Inset();
        for (size_t i = static_cast<size_t>(m_top); i < m_items.size() && y < client.bottom; ++i)
        {
            const int h = HeightOf(wnd, i);
            if (p.y >= y && p.y < y + h)
                return static_cast<int>(i);
            y += h;
        }
        return -1;
    }

    // Counts the rows that fit completely, starting at `from`. A client height of 50 with 18-pixel
    // rows gives 2, since a third would end at 54. The result is at least 1, even for a row taller
    // than the list, so paging has a usable step.
    int VisibleCount(CWnd& wnd, int from)
    {
        CRect client;
        wnd.GetClientRect(&client);
        int y = Inset();
        int n = 0;
        for (size_t i = static_cast<size_t>(std::max(0, from)); i < m_items.size(); ++i)
        {
            y += HeightOf(wnd, i);
            if (y > client.bottom - Inset() && n > 0)
                break;
            ++n;
        }
        return std::max(1, n);
    }

    // Every scroll request ends here and is clamped, so callers may pass values outside the range.
    // The last item may become the top one, leaving empty space below it. An unchanged position
    // causes no repaint.
    void SetTop(CWnd& wnd, int top)
    {
        const int count = static_cast<int>(m_items.size());
        top = std::clamp(top, 0, std::max(0, count - 1));
        if (top != m_top)
        {
            m_top = top;
            wnd.Invalidate();
        }
    }

    void EnsureVisible(CWnd& wnd, int index)
    {
        if (index < m_top)
            SetTop(wnd, index);
        else if (index >= m_top + VisibleCount(wnd, m_top))
        {
            // Starts with the item on top and moves the top back while the item still fits
            // completely. With two full rows visible and item 5 wanted, top 4 shows items 4 and 5,
            // but top 3 would show only 3 and 4, so the loop stops at 4.
            int top = index;
            while (top > 0 && VisibleCount(wnd, top - 1) > index - (top - 1))
                --top;
            SetTop(wnd, top);
        }
    }

    // --- Painting -----------------------------------------------------------
    void Paint(CWnd& wnd)
    {
        // The paint DC must be created even when there are no items, as it validates the window;
        // without it WM_PAINT would keep coming.
        CPaintDC dc(&wnd);
        CRect client;
        wnd.GetClientRect(&client);
        // The parent may supply colors through WM_CTLCOLORLISTBOX; they serve for the background
        // and for unselected text, while selected rows use the system highlight colors.
        const Colors colors = QueryColors(wnd, WM_CTLCOLORLISTBOX, dc);
        FillBackground(dc, client, colors);
        CFont* old = dc.SelectObject(m_font.Font());
        // A drop list is treated as focused regardless of where the keyboard focus is, so an
        // owner-drawn row gets ODS_FOCUS at the caret. Plain drop list rows leave out the focus
        // rectangle further down.
        const bool focused = CWnd::GetFocus() == &wnd || m_dropList;
        for (size_t i = static_cast<size_t>(m_top); i < m_items.size(); ++i)
        {
            CRect item = ItemRect(wnd, static_cast<int>(i));
            if (item.top >= client.bottom)
                break;
            if (m_checks)
            {
                // A 13-pixel box, centered vertically: in an 18-pixel row the offset is (18 - 13)
                // / 2 = 2, so it covers rows 2 to 14 of the item.
                CRect box(item.left + 1, item.top + (item.Height() - 13) / 2, item.left + 14,
                          item.top + (item.Height() - 13) / 2 + 13);
                dc.DrawFrameControl(&box, DFC_BUTTON,
                                    DFCS_BUTTONCHECK | (m_items[i].check == BST_CHECKED ? DFCS_CHECKED : 0));
                // Text, highlight and the owner's drawing rectangle start to the right of the box,
                // so an owner does not have to know about check boxes.
                item.left += kCheckBoxWidth;
            }
            const bool caret = focused && static_cast<int>(i) == m_caret;
            if (OwnerDrawn(wnd))
                DrawOwnerItem(wnd, dc, i, item, caret);
            else
                DrawPlainItem(dc, m_items[i], item, colors, caret && !m_dropList);
        }
        dc.SelectObject(old);
    }

    void DrawPlainItem(CDC& dc, const ListItem& item, const CRect& rect, const Colors& colors, bool caret)
    {
        if (item.selected)
            dc.FillSolidRect(&rect, GetSysColor(COLOR_HIGHLIGHT));
        dc.SetBkMode(TRANSPARENT);
        dc.SetTextColor(item.selected ? GetSysColor(COLOR_HIGHLIGHTTEXT) : colors.text);
        CRect text = rect;
        text.left += 2;
        dc.DrawText(item.text, &text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
        if (caret)
            dc.DrawFocusRect(&rect);
    }

    void DrawOwnerItem(CWnd& wnd, CDC& dc, size_t index, const CRect& rect, bool caret)
    {
        CWnd* target = DrawTarget(wnd);
        if (target == nullptr)
            return;
        // Carries the combo's identity for a drop list, while the enabled state below is read from
        // the list window itself.
        DRAWITEMSTRUCT draw = DrawItemFor(Identity(wnd), CtlType(), dc, rect);
        draw.itemID = static_cast<UINT>(index);
        draw.itemState = (m_items[index].selected ? ODS_SELECTED : 0) | (caret ? ODS_FOCUS : 0) |
                         (wnd.IsWindowEnabled() ? 0 : ODS_DISABLED);
        draw.itemData = m_items[index].data;
        SendDrawItem(*target, dc, draw);
    }

    // --- Input --------------------------------------------------------------
    bool HandleInput(CWnd& wnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
    {
        const CPoint point(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        switch (message)
        {
        case WM_LBUTTONDOWN:
            ButtonDown(wnd, point);
            return true;
        case WM_MOUSEMOVE:
            // A drop list follows the pointer with no button held; an ordinary list reacts only
            // while the left button is down.
            if (m_dropList || (wParam & MK_LBUTTON))
                Track(wnd, point);
            return true;
        case WM_LBUTTONUP:
            ButtonUp(wnd, point);
            return true;
        case WM_LBUTTONDBLCLK:
            // In a drop list the second press of a double click acts as a normal press, so the
            // following release can still choose. An ordinary list only notifies, as the first
            // press has already selected the item.
            if (m_dropList)
                ButtonDown(wnd, point);
            else if (ItemAt(wnd, point) >= 0)
                Notify(wnd, LBN_DBLCLK);
            return true;
        case WM_CAPTURECHANGED:
            m_tracking = false;
            // Losing the capture to another window closes the drop list. Asking the combo first
            // whether it is still dropped avoids a cancel when the capture was released as part of
            // closing.
            if (m_dropList && reinterpret_cast<HWND>(lParam) != wnd.GetSafeHwnd())
                if (CWnd* combo = Combo(wnd); combo != nullptr && combo->SendMessage(kCbIsDropped))
                    combo->SendMessage(kCbListCancel);
            return true;
        case WM_KEYDOWN:
            Key(wnd, static_cast<UINT>(wParam));
            return true;
        case WM_CHAR:
            Char(wnd, static_cast<UINT>(wParam));
            return true;
        case WM_MOUSEWHEEL:
            // The division comes before the multiplication, so whole wheel notches count: a delta
            // of 240 moves six rows toward the start. SetTop clamps the result.
            SetTop(wnd, m_top - GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA * 3);
            *result = TRUE;
            return true;
        case WM_VSCROLL:
            Scroll(wnd, LOWORD(wParam), static_cast<short>(HIWORD(wParam)));
            return true;
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            wnd.Invalidate();
            Notify(wnd, message == WM_SETFOCUS ? LBN_SETFOCUS : LBN_KILLFOCUS);
            return true;
        case WM_GETDLGCODE:
            *result = DLGC_WANTARROWS | DLGC_WANTCHARS;
            return true;
        default:
            return false;
        }
    }

    // Handles a press in a fixed order: closing or focus first, then the check box, then the
    // selection. A press on a check box changes neither selection nor tracking.
    void ButtonDown(CWnd& wnd, CPoint point)
    {
        const HWND handle = wnd.GetSafeHwnd();
        if (m_dropList)
        {
            CRect client;
            wnd.GetClientRect(&client);
            // With the mouse captured, presses outside the list arrive here as well; such a press
            // dismisses the drop list.
            if (!client.PtInRect(point))
            {
                if (CWnd* combo = Combo(wnd))
                    combo->SendMessage(kCbListCancel);
                return;
            }
        }
        else
        {
            wnd.SetFocus();
            // Setting the focus runs other handlers at once, and one of them may destroy the list,
            // so the handle is tested before anything else is used.
            if (!IsWindow(handle))
                return;
        }
        const int index = ItemAt(wnd, point);
        if (index < 0)
            return;
        if (m_checks && point.x < ItemRect(wnd, index).left + kCheckBoxWidth)
        {
            ToggleCheck(wnd, index);
            return;
        }
        // Marks that the press began on an item. ButtonUp in a drop list chooses only when this is
        // set, so releasing the button that opened the list picks nothing.
        m_tracking = true;
        if (!m_dropList)
            wnd.SetCapture();
        Choose(wnd, index, true);
    }

    void Track(CWnd& wnd, CPoint point)
    {
        if (!m_tracking && !m_dropList)
            return;
        const int index = ItemAt(wnd, point);
        // Skips moves within the row that is already selected and holds the caret, which avoids a
        // repaint for each mouse message. Dragging has no effect in a multiple-selection list.
        if (index >= 0 && (index != Current() || m_caret != index))
        {
            if (m_dropList)
                SelectOnly(wnd, index);
            else if (!MultiSelect(wnd))
                Choose(wnd, index, true);
        }
    }

    void ButtonUp(CWnd& wnd, CPoint point)
    {
        // Reads and clears the flag in one step, before ReleaseCapture triggers WM_CAPTURECHANGED
        // or the combo reacts to the choice.
        const bool tracking = std::exchange(m_tracking, false);
        if (!m_dropList)
        {
            if (CWnd::GetCapture() == &wnd)
                ReleaseCapture();
            return;
        }
        const int index = ItemAt(wnd, point);
        if (tracking && index >= 0)
            if (CWnd* combo = Combo(wnd))
                combo->SendMessage(kCbListSelect, static_cast<WPARAM>(index), TRUE);
    }

    // A click or key moved the selection to `index`.
    void Choose(CWnd& wnd, int index, bool byMouse)
    {
        // A click in a multiple-selection list toggles one item and leaves the rest. Keyboard
        // moves go on below and reduce the selection to the new item.
        if (MultiSelect(wnd) && byMouse)
        {
            m_items[static_cast<size_t>(index)].selected = !m_items[static_cast<size_t>(index)].selected;
            m_caret = index;
            wnd.Invalidate();
            Notify(wnd, LBN_SELCHANGE);
            return;
        }
        const bool changed = Current() != index;
        SelectOnly(wnd, index);
        if (m_dropList)
            return;
        // A multiple-selection list notifies even if the first selected index is the same: with 2
        // and 5 selected, moving to 2 leaves Current() at 2 but deselects 5. The notification
        // comes last, after the list's state is complete.
        if (changed || MultiSelect(wnd))
            Notify(wnd, LBN_SELCHANGE);
    }

    // Any state other than checked becomes checked. The notification is sent through NotifyCommand
    // directly, so it does not depend on LBS_NOTIFY.
    void ToggleCheck(CWnd& wnd, int index)
    {
        ListItem& item = m_items[static_cast<size_t>(index)];
        item.check = item.check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
        m_caret = index;
        wnd.Invalidate();
        NotifyCommand(wnd, CLBN_CHKCHANGE);
    }

    void Key(CWnd& wnd, UINT vk)
    {
        if (m_dropList && (vk == VK_RETURN || vk == VK_ESCAPE))
        {
            if (CWnd* combo = Combo(wnd))
            {
                // Enter with nothing selected cancels just like Escape. TRUE accompanies a choice
                // confirmed by Enter or a mouse release; KeySelect passes FALSE for mere movement.
                if (vk == VK_RETURN && Current() >= 0)
                    combo->SendMessage(kCbListSelect, static_cast<WPARAM>(Current()), TRUE);
                else
                    combo->SendMessage(kCbListCancel);
            }
            return;
        }
        if (m_checks && vk == VK_SPACE && m_caret >= 0)
        {
            ToggleCheck(wnd, m_caret);
            return;
        }
        const int count = static_cast<int>(m_items.size());
        if (count == 0)
            return;
        // Without a caret the move starts from the selection, and without either from -1, so Down
        // reaches item 0 and Up is clamped to 0.
        const int from = m_caret >= 0 ? m_caret : Current();
        const int page = VisibleCount(wnd, m_top);
        int to = from;
        switch (vk)
        {
        case VK_UP:
            to = from - 1;
            break;
        case VK_DOWN:
            to = from + 1;
            break;
        case VK_PRIOR:
            // Paging keeps one row in common with the previous view: with five visible rows, page
            // down from item 4 goes to 8.
            to = from - page + 1;
            break;
        case VK_NEXT:
            to = from + page - 1;
            break;
        case VK_HOME:
            to = 0;
            break;
        case VK_END:
            to = count - 1;
            break;
        default:
            return;
        }
        KeySelect(wnd, std::clamp(to, 0, count - 1));
    }

    void KeySelect(CWnd& wnd, int index)
    {
        // Both must match before the key is ignored, because the caret can sit apart from the
        // selection, for instance after LB_SETCARETINDEX.
        if (index == Current() && index == m_caret)
            return;
        Choose(wnd, index, false);
        // Choose sends no notification for a drop list, so the combo is told of the move here.
        if (m_dropList)
            if (CWnd* combo = Combo(wnd))
                combo->SendMessage(kCbListSelect, static_cast<WPARAM>(index), FALSE);
    }

    // A typed character: the owner may answer WM_CHARTOITEM (-2 done, -1
    // standard, else the item to select); the standard search finds the next
    // item starting with the character.
    void Char(CWnd& wnd, UINT ch)
    {
        // Control characters such as Enter, Escape and Backspace are not searched for.
        if (m_items.empty() || ch < 0x20)
            return;
        const HWND handle = wnd.GetSafeHwnd();
        LRESULT answer = -1;
        if (m_dropList || (wnd.GetStyle() & LBS_WANTKEYBOARDINPUT))
        {
            CWnd* owner = m_dropList ? Combo(wnd) : wnd.GetParent();
            if (owner != nullptr)
                answer =
                    owner->SendMessage(WM_CHARTOITEM, MAKEWPARAM(static_cast<int>(ch), std::max(m_caret, 0)),
                                       reinterpret_cast<LPARAM>(handle));
            // The owner may destroy the list while answering, so nothing of it is used afterwards
            // without this test.
            if (!IsWindow(handle))
                return;
        }
        if (answer == -2)
            return;
        if (answer < 0 && HasStrings(wnd))
        {
            const char prefix[2] = {static_cast<char>(ch < 0x80 ? ch : '?'), '\0'};
            // The search starts after the caret, so repeating a key cycles through the matches: in
            // "Apple", "Avocado", "Banana" with the caret at 0, typing "a" goes to 1 and then back
            // to 0.
            answer = Find(wnd, m_caret, reinterpret_cast<LPARAM>(prefix), false);
        }
        // The range check covers both an index from the owner and LB_ERR from a failed search. A
        // list without strings and without an owner's answer ends here with the selection
        // unchanged.
        if (answer >= 0 && answer < static_cast<LRESULT>(m_items.size()))
            KeySelect(wnd, static_cast<int>(answer));
    }

    void Scroll(CWnd& wnd, UINT code, int pos)
    {
        const int page = VisibleCount(wnd, m_top);
        switch (code)
        {
        case SB_LINEUP:
            SetTop(wnd, m_top - 1);
            break;
        case SB_LINEDOWN:
            SetTop(wnd, m_top + 1);
            break;
        case SB_PAGEUP:
            SetTop(wnd, m_top - page);
            break;
        case SB_PAGEDOWN:
            SetTop(wnd, m_top + page);
            break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK:
            SetTop(wnd, pos);
            break;
        case SB_TOP:
            SetTop(wnd, 0);
            break;
        case SB_BOTTOM:
            // One past the last index; SetTop clamps it, which puts the last item at the top.
            SetTop(wnd, static_cast<int>(m_items.size()));
            break;
        default:
            break;
        }
    }

    bool m_dropList;
    FontHolder m_font;
    std::vector<ListItem> m_items;
    // Either -1 or a valid item index; Insert, Delete and LB_RESETCONTENT maintain this, and the
    // check box and key handling index with it unchecked.
    int m_caret = -1;
    int m_top = 0;
    int m_fixedHeight = 0; // 0: from the font
    bool m_checks = false;
    // True from a press on an item until the release or a loss of capture.
    bool m_tracking = false;
};
} // namespace

// Each call creates a separate object that holds one list's items, caret and scroll position, so
// an object belongs to a single window.
std::shared_ptr<wnd_detail::ControlProc> MakeListProc()
{
    return std::make_shared<ListProc>(false);
}

std::shared_ptr<wnd_detail::ControlProc> MakeDropListProc()
{
    return std::make_shared<ListProc>(true);
}
} // namespace ctl_detail

// ---------------------------------------------------------------------------
// Wrappers.

BOOL CListBox::Create(DWORD style, const CRect& rect, CWnd* parent, UINT id)
{
    return CWnd::Create(WC_LISTBOX, "", style | WS_CHILD, rect, parent, id);
}

// Casts the constness away because SendMessage is not const, and narrows the result to int, which
// fits indices, counts and LB_ERR.
int CListBox::Send(UINT message, WPARAM wParam, LPARAM lParam) const
{
    return static_cast<int>(const_cast<CListBox*>(this)->SendMessage(message, wParam, lParam));
}

int CListBox::AddString(const char* text)
{
    return Send(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
}

// Index -1 survives the conversions to WPARAM and back and appends the item; unlike AddString,
// this does not sort.
int CListBox::InsertString(int index, const char* text)
{
    return Send(LB_INSERTSTRING, static_cast<WPARAM>(static_cast<LRESULT>(index)),
                reinterpret_cast<LPARAM>(text));
}

int CListBox::DeleteString(UINT index)
{
    return Send(LB_DELETESTRING, index);
}

void CListBox::ResetContent()
{
    Send(LB_RESETCONTENT);
}

int CListBox::GetCount() const
{
    return Send(LB_GETCOUNT);
}

int CListBox::GetText(int index, std::string& text) const
{
    return ctl_detail::ReadItemText(*this, LB_GETTEXTLEN, LB_GETTEXT, index, text);
}

int CListBox::GetTextLen(int index) const
{
    return Send(LB_GETTEXTLEN, static_cast<WPARAM>(static_cast<LRESULT>(index)));
}

int CListBox::FindString(int startAfter, const char* text) const
{
    return Send(LB_FINDSTRING, static_cast<WPARAM>(static_cast<LRESULT>(startAfter)),
                reinterpret_cast<LPARAM>(text));
}

int CListBox::FindStringExact(int startAfter, const char* text) const
{
    return Send(LB_FINDSTRINGEXACT, static_cast<WPARAM>(static_cast<LRESULT>(startAfter)),
                reinterpret_cast<LPARAM>(text));
}

int CListBox::SelectString(int startAfter, const char* text)
{
    return Send(LB_SELECTSTRING, static_cast<WPARAM>(static_cast<LRESULT>(startAfter)),
                reinterpret_cast<LPARAM>(text));
}

int CListBox::GetCurSel() const
{
    return Send(LB_GETCURSEL);
}

int CListBox::SetCurSel(int index)
{
    return Send(LB_SETCURSEL, static_cast<WPARAM>(static_cast<LRESULT>(index)));
}

int CListBox::GetSel(int index) const
{
    return Send(LB_GETSEL, static_cast<WPARAM>(static_cast<LRESULT>(index)));
}

int CListBox::SetSel(int index, BOOL select)
{
    // Here the state travels in wParam and the index in lParam, the reverse of the other item
    // messages.
    return Send(LB_SETSEL, static_cast<WPARAM>(select), index);
}

int CListBox::GetSelCount() const
{
    return Send(LB_GETSELCOUNT);
}

int CListBox::GetTopIndex() const
{
    return Send(LB_GETTOPINDEX);
}

int CListBox::SetTopIndex(int index)
{
    return Send(LB_SETTOPINDEX, static_cast<WPARAM>(static_cast<LRESULT>(index)));
}

DWORD_PTR CListBox::GetItemData(int index) const
{
    // Bypasses Send, whose int result would cut off the upper half of a pointer-sized value on
    // 64-bit builds. An invalid index yields LB_ERR converted to unsigned, which looks the same as
    // stored data of that value.
    return static_cast<DWORD_PTR>(const_cast<CListBox*>(this)->SendMessage(
        LB_GETITEMDATA, static_cast<WPARAM>(static_cast<LRESULT>(index))));
}

int CListBox::SetItemData(int index, DWORD_PTR data)
{
    return Send(LB_SETITEMDATA, static_cast<WPARAM>(static_cast<LRESULT>(index)), static_cast<LPARAM>(data));
}

int CListBox::GetItemHeight(int index) const
{
    return Send(LB_GETITEMHEIGHT, static_cast<WPARAM>(static_cast<LRESULT>(index)));
}

int CListBox::SetItemHeight(int index, UINT height)
{
    return Send(LB_SETITEMHEIGHT, static_cast<WPARAM>(static_cast<LRESULT>(index)), MAKELPARAM(height, 0));
}

int CListBox::GetItemRect(int index, CRect* rect) const
{
    return Send(LB_GETITEMRECT, static_cast<WPARAM>(static_cast<LRESULT>(index)),
                reinterpret_cast<LPARAM>(rect));
}

UINT CListBox::ItemFromPoint(CPoint point, BOOL& outside) const
{
    // The low word holds the index and the high word the outside flag, so the answer is handled as
    // an unsigned 32-bit value before it is split.
    const auto answer = static_cast<DWORD>(Send(LB_ITEMFROMPOINT, 0, MAKELPARAM(point.x, point.y)));
    outside = HIWORD(answer) != 0;
    return LOWORD(answer);
}

int CListBox::GetCaretIndex() const
{
    return Send(LB_GETCARETINDEX);
}

// The second argument is ignored; the list scrolls until the caret item is fully visible where it
// fits.
int CListBox::SetCaretIndex(int index, BOOL)
{
    return Send(LB_SETCARETINDEX, static_cast<WPARAM>(static_cast<LRESULT>(index)));
}

void CListBox::DrawItem(LPDRAWITEMSTRUCT) {}

// Left empty, it keeps the itemHeight that the list filled in before asking, so a subclass needs
// an override only for a different height.
void CListBox::MeasureItem(LPMEASUREITEMSTRUCT) {}

BOOL CListBox::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    return ctl_detail::ReflectOwnerDraw(*this, message, lParam)
               ? TRUE
               : CWnd::OnChildNotify(message, wParam, lParam, result);
}

BOOL CCheckListBox::Create(DWORD style, const CRect& rect, CWnd* parent, UINT id)
{
    if (!CListBox::Create(style, rect, parent, id))
        return FALSE;
    // The check mode is a flag inside the list's own state, so it can be switched on only once the
    // window exists.
    SendMessage(ctl_detail::kLbEnableChecks, TRUE);
    return TRUE;
}

// Covers lists that are attached to an existing window and so do not pass through Create. Sending
// the message a second time merely sets the same flag again.
void CCheckListBox::PreSubclassWindow()
{
    SendMessage(ctl_detail::kLbEnableChecks, TRUE);
}

int CCheckListBox::SetCheck(int index, int check)
{
    return Send(ctl_detail::kLbSetCheck, static_cast<WPARAM>(static_cast<LRESULT>(index)), check);
}

int CCheckListBox::GetCheck(int index) const
{
    return Send(ctl_detail::kLbGetCheck, static_cast<WPARAM>(static_cast<LRESULT>(index)));
}

// Owner-drawn check lists draw their text here unless a subclass paints it.
void CCheckListBox::DrawItem(LPDRAWITEMSTRUCT draw)
{
    std::string text;
    // A negative length from GetText means the item id names no existing item, and then nothing is
    // drawn.
    if (draw == nullptr || draw->hDC == nullptr || GetText(static_cast<int>(draw->itemID), text) < 0 ||
        !(GetStyle() & LBS_HASSTRINGS))
        return;
    CDC& dc = *draw->hDC;
    const bool selected = (draw->itemState & ODS_SELECTED) != 0;
    // The rectangle already excludes the check box, which Paint draws before it calls the owner,
    // so filling it here does not wipe the box.
    dc.FillSolidRect(&draw->rcItem, GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    CRect rect = draw->rcItem;
    rect.left += 2;
    dc.DrawText(text, &rect, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    if (draw->itemState & ODS_FOCUS)
        dc.DrawFocusRect(&draw->rcItem);
}
