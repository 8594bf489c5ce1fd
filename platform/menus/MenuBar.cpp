// The menu bar of a top-level window. It lives in the non-client area, as
// in Win32: the default WM_NCCALCSIZE takes its height off the top of the
// client area, WM_NCHITTEST answers HTMENU over it, WM_NCPAINT draws it and
// a press on an entry opens that entry's pop-up (WM_INITMENU, then the
// pop-up's command update through WM_INITMENUPOPUP); the chosen command
// comes back to the window as WM_COMMAND.

#include "platform/menus/Menu.h"

#include "platform/menus/detail/MenuBar.h"
#include "platform/menus/detail/MenuData.h"
#include "platform/paint/GdiObjects.h"
#include "platform/window/NonClient.h"
#include "platform/window/Wnd.h"
#include "platform/window/WndDc.h"
#include "platform/window/detail/WndWidget.h"

#include <algorithm>
#include <vector>

namespace menubar_detail
{
namespace
{
constexpr int kEntryPadding = 8;

CFont* BarFont()
{
    return static_cast<CFont*>(GetStockObject(DEFAULT_GUI_FONT));
}

// Null for a child window and for a handle whose menu no longer exists, so callers treat both as
// having no bar.
HMENU BarOf(const CWnd& wnd)
{
    const HMENU menu = CWndAccess::Impl(wnd).menu;
    return (wnd.GetStyle() & WS_CHILD) || menu_detail::Find(menu) == nullptr ? nullptr : menu;
}

// Text height plus 6, but at least SM_CYMENU: text 16 high gives 22, and with SM_CYMENU at 20,
// text 13 high gives 20. The size calculation, the hit test and the painting share this value, so
// the strip taken off the client area is the strip that is drawn.
int BarHeight()
{
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CFont* old = dc.SelectObject(BarFont());
    const int height = std::max(dc.GetTextExtent("Ag").cy + 6, GetSystemMetrics(SM_CYMENU));
    dc.SelectObject(old);
    return height;
}

// Entry rectangles in window coordinates (the window's top-left is 0,0).
std::vector<CRect> Layout(const CWnd& wnd, HMENU menu)
{
    std::vector<CRect> rects;
    const menu_detail::MenuData* data = menu_detail::Find(menu);
    if (data == nullptr)
        return rects;
    CRect window;
    wnd.GetWindowRect(&window);
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CFont* old = dc.SelectObject(BarFont());
    const int height = BarHeight();
    int x = 0;
    for (const menu_detail::MenuItem& item : data->items)
    {
        // One rectangle per item, separators included, so that an index into the rectangles is
        // also an index into the menu's items.
        const int width = item.IsSeparator()
                              ? kEntryPadding
                              : dc.GetTextExtent(StripMenuText(item.text)).cx + 2 * kEntryPadding;
        // The right edge stops at the window's. In a window 100 wide, an entry 40 wide starting at
        // 90 becomes 90..100, and the next one, starting at 130, becomes the empty 130..130 and
        // cannot be hit.
        rects.emplace_back(x, 0, std::min(x + width, std::max(x, window.Width())), height);
        x += width;
    }
    dc.SelectObject(old);
    return rects;
}

// Returns -1 when no entry lies under the point. A separator's index can come back too; Open
// ignores it.
int EntryAt(const CWnd& wnd, HMENU menu, CPoint screen)
{
    CRect window;
    wnd.GetWindowRect(&window);
    const CPoint p(screen.x - window.left, screen.y - window.top);
    const std::vector<CRect> rects = Layout(wnd, menu);
    for (size_t i = 0; i < rects.size(); ++i)
        if (rects[i].PtInRect(p))
            return static_cast<int>(i);
    return -1;
}

// `open` is the index of the entry drawn highlighted, or -1 for none. The window DC has its origin
// at the window's corner, which is what Layout's rectangles are relative to.
void Paint(CWnd& wnd, HMENU menu, int open)
{
    CWindowDC dc(&wnd);
    CRect window;
    wnd.GetWindowRect(&window);
    CRect bar(0, 0, window.Width(), BarHeight());
    dc.FillSolidRect(&bar, GetSysColor(COLOR_MENU));
    CFont* old = dc.SelectObject(BarFont());
    dc.SetBkMode(TRANSPARENT);
    const menu_detail::MenuData* data = menu_detail::Find(menu);
    const std::vector<CRect> rects = Layout(wnd, menu);
    for (size_t i = 0; i < rects.size() && data != nullptr; ++i)
    {
        const menu_detail::MenuItem& item = data->items[i];
        if (item.IsSeparator())
            continue;
        CRect r = rects[i];
        const bool hot = static_cast<int>(i) == open;
        if (hot)
            dc.FillSolidRect(&r, GetSysColor(COLOR_HIGHLIGHT));
        // Grey wins over the highlight colour, so a disabled entry looks disabled in either state.
        dc.SetTextColor(
            GetSysColor(!item.IsEnabled() ? COLOR_GRAYTEXT : (hot ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT)));
        dc.DrawText(item.text, &r, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
    }
    dc.SelectObject(old);
}

// Only marks the frame as due and asks the widget for an update; nothing is drawn inside this
// call.
void Repaint(CWnd& wnd)
{
    wnd_detail::WndImpl& impl = CWndAccess::Impl(wnd);
    impl.ncPaintPending = true;
    if (impl.widget)
        impl.widget->update();
}

// Opens entry `index`: a pop-up is tracked under it, a plain command goes at once.
void Open(CWnd& wnd, HMENU menu, int index)
{
    const menu_detail::MenuData* data = menu_detail::Find(menu);
    if (data == nullptr || index < 0 || index >= static_cast<int>(data->items.size()))
        return;
    // A copy, because the WM_INITMENU handler below may change the menu while the item is still
    // needed.
    const menu_detail::MenuItem item = data->items[static_cast<size_t>(index)];
    if (item.IsSeparator() || !item.IsEnabled())
        return;
    const HWND handle = wnd.GetSafeHwnd();
    wnd.SendMessage(WM_INITMENU, reinterpret_cast<WPARAM>(menu));
    // The handler may have destroyed the window, so the handle is tested before `wnd` is used
    // again.
    if (!IsWindow(handle))
        return;
    if (!item.IsPopup())
    {
        // Posted rather than sent, so the command runs after the handling of the press has
        // returned.
        wnd.PostMessage(WM_COMMAND, MAKEWPARAM(static_cast<int>(item.id), 0), 0);
        return;
    }
    CRect window;
    wnd.GetWindowRect(&window);
    const CRect entry = Layout(wnd, menu)[static_cast<size_t>(index)];
    // Drawn at once, since the highlight has to show while the call below tracks the pop-up.
    Paint(wnd, menu, index);
    ::TrackPopupMenu(item.popup, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_LEFTBUTTON, window.left + entry.left,
                     window.top + entry.bottom, 0, handle, nullptr);
    // The window may have gone during tracking, so it is looked up afresh. The repaint takes the
    // highlight off.
    if (CWnd* w = CWnd::FromHandle(handle))
        Repaint(*w);
}
} // namespace

// True means the message is settled and `*result` is set; false leaves it to the default handling.
bool DefMenuBarProc(CWnd& wnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    const HMENU menu = BarOf(wnd);
    if (menu == nullptr)
        return false;
    switch (message)
    {
    case WM_NCCALCSIZE:
        // The top never passes the bottom: a rectangle 10 high under a bar of 20 becomes empty
        // instead of inverted.
        if (auto* params = reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam))
            params->rgrc[0].top = std::min(params->rgrc[0].top + BarHeight(), params->rgrc[0].bottom);
        *result = 0;
        return true;
    case WM_NCHITTEST:
        // Off the entries only y counts, so the empty stretch beside the last entry is bar as
        // well. With the window's top at 100 and a bar of 20, y 119 still belongs to the bar and y
        // 120 does not.
        if (EntryAt(wnd, menu, CPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam))) < 0)
        {
            CRect window;
            wnd.GetWindowRect(&window);
            const int y = GET_Y_LPARAM(lParam) - window.top;
            if (y < 0 || y >= BarHeight())
                return false;
        }
        *result = HTMENU;
        return true;
    case WM_NCPAINT:
        Paint(wnd, menu, -1);
        return false; // the rest of the frame keeps its default
    case WM_NCLBUTTONDOWN:
        if (static_cast<int>(wParam) != HTMENU)
            return false;
        // A press on the empty part passes -1, which Open ignores, but the message still counts as
        // handled.
        Open(wnd, menu, EntryAt(wnd, menu, CPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam))));
        *result = 0;
        return true;
    default:
        return false;
    }
}
} // namespace menubar_detail

BOOL CWnd::SetMenu(CMenu* menu)
{
    if (wnd_detail::RefusedOffUiThread("SetMenu"))
        return FALSE;
    if (GetSafeHwnd() == nullptr || (GetStyle() & WS_CHILD))
        return FALSE;
    // Only the handle is stored; the menu it replaces is not destroyed here.
    CWndAccess::Impl(*this).menu = menu != nullptr ? menu->GetSafeHmenu() : nullptr;
    wnd_detail::RecalcNonClient(*this, true);
    // The handle is tested again in case the window went away during the recalculation.
    if (GetSafeHwnd() != nullptr)
        menubar_detail::Repaint(*this);
    return TRUE;
}

CMenu* CWnd::GetMenu() const
{
    if (wnd_detail::RefusedOffUiThread("GetMenu"))
        return nullptr;
    const HMENU menu = CWndAccess::Impl(*this).menu;
    // A handle whose menu was destroyed since SetMenu gives null.
    return IsMenu(menu) ? CMenu::FromHandle(menu) : nullptr;
}

void CWnd::DrawMenuBar()
{
    if (wnd_detail::RefusedOffUiThread("DrawMenuBar"))
        return;
    if (GetSafeHwnd() == nullptr)
        return;
    // A bar counts only while its menu exists, so the frame is measured again before it is
    // repainted.
    wnd_detail::RecalcNonClient(*this, true);
    if (GetSafeHwnd() != nullptr)
        menubar_detail::Repaint(*this);
}
