/*
 * Draws the top-level entries of a menu as a row of titles and runs their pop-ups one after
 * another. Painting, hit testing and opening share the geometry of GetEntryRects, which measures
 * the titles afresh on each call, so no cached layout can fall out of step with the menu. A press
 * goes from OnLButtonDown to OpenEntry, which posts a plain item's command to the parent or tracks
 * a pop-up with the parent as owner. OpenEntry sets m_openEntry around the tracking, and OnPaint
 * highlights that entry.
 */
#include "app/MainMenuBar.h"

#include "platform/menus/Menu.h"
#include "platform/menus/MenuLook.h"
#include "platform/window/WndDc.h"
#include "ui/controls/ControlFonts.h"
#include "ui/theme/VisualManager.h"

#include <algorithm>

namespace
{
constexpr int kEntryPadding = 8;

const char* MenuBarClass()
{
    // The static local registers the window class on the first call; later calls reuse the name.
    static const char* name = AfxRegisterWndClass(0, nullptr, kNoClassBackground);
    return name;
}
} // namespace

BOOL CMainMenuBar::Create(CWnd* parent, UINT id)
{
    // The rectangle starts empty, so the parent has to size the bar before anything shows.
    return CWnd::Create(MenuBarClass(), "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), parent, id);
}

void CMainMenuBar::SetMenu(HMENU menu)
{
    m_menu = menu;
    // The menu may be set before the window exists; it is then only stored, and the first paint
    // picks it up.
    if (GetSafeHwnd() != nullptr)
        Invalidate(FALSE);
}

int CMainMenuBar::GetBarHeight() const
{
    CDC dc;
    // A memory DC needs no window, so the height can be asked for before Create.
    dc.CreateCompatibleDC(nullptr);
    CFont* old = SelectFontIfAny(&dc, SharedUiFont());
    const int height = dc.GetTextExtent("Ag").cy + 6;
    // The old font goes back in before the DC is destroyed, because the selected font is shared.
    if (old != nullptr)
        dc.SelectObject(old);
    return height;
}

std::vector<CRect> CMainMenuBar::GetEntryRects() const
{
    std::vector<CRect> rects;
    // GetMenuItemCount returns -1 for a bad handle, so the test below covers that as well as a
    // null or empty menu.
    const int count = m_menu != nullptr ? ::GetMenuItemCount(m_menu) : 0;
    if (count <= 0)
        return rects;
    CRect client;
    GetClientRect(&client);
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CFont* old = SelectFontIfAny(&dc, SharedUiFont());
    int x = 0;
    for (int i = 0; i < count; ++i)
    {
        const std::string text = StripMenuText(GetMenuText(m_menu, i, MF_BYPOSITION));
        // A title 30 pixels wide gets 30 + 2 * 8 = 46. The next entry starts where this one ends,
        // and PtInRect leaves out the right edge, so a point hits at most one entry.
        const int width = dc.GetTextExtent(text).cx + 2 * kEntryPadding;
        rects.emplace_back(x, 0, x + width, client.Height());
        x += width;
    }
    if (old != nullptr)
        dc.SelectObject(old);
    return rects;
}

int CMainMenuBar::EntryAt(CPoint screen) const
{
    // The point was passed by value, so converting it leaves the caller's copy alone.
    ScreenToClient(&screen);
    const std::vector<CRect> rects = GetEntryRects();
    for (std::size_t i = 0; i < rects.size(); ++i)
        if (rects[i].PtInRect(screen))
            return static_cast<int>(i);
    return -1;
}

bool CMainMenuBar::OpenEntry(int index)
{
    const std::vector<CRect> rects = GetEntryRects();
    if (index < 0 || index >= static_cast<int>(rects.size()))
        return false;
    CWnd* owner = GetParent();
    if (owner == nullptr)
        return false;
    if (::GetSubMenu(m_menu, index) == nullptr)
    {
        const UINT command = ::GetMenuItemID(m_menu, index);
        // GetMenuItemID gives 0 for a separator and 0xFFFFFFFF where there is no command. Nothing
        // is posted for either, but the entry exists, so the result is still true.
        if (command != 0 && command != 0xFFFFFFFF)
            owner->PostMessage(WM_COMMAND, command, 0);
        return true;
    }
    // Both handles are kept in locals because the windows may be destroyed while the pop-up is
    // tracked; the check after tracking relies on them.
    const HWND self = GetSafeHwnd();
    const HWND ownerHandle = owner->GetSafeHwnd();
    const int count = static_cast<int>(rects.size());
    // While a pop-up shows, the mouse on another title or the Left and Right keys move to that
    // entry's pop-up, as the system's menu bars do.
    for (int open = index; open >= 0;)
    {
        HMENU popup = ::GetSubMenu(m_menu, open);
        if (popup == nullptr)
            break;
        // The filter only records the entry to go to and ends the current menu. The loop opens
        // that entry once tracking has returned; -1 ends the loop.
        int next = -1;
        const auto filter = [&](const MSG& msg)
        {
            if (msg.message == WM_KEYDOWN)
            {
                const int step = msg.wParam == VK_LEFT ? -1 : 1;
                // Adding count keeps the remainder from going negative: with 5 entries, Left from
                // 0 gives (0 - 1 + 5) % 5 = 4. Entries without a pop-up are skipped, and if no
                // other has one the search comes back to open and the menu stays up.
                for (int i = (open + step + count) % count; i != open; i = (i + step + count) % count)
                    if (::GetSubMenu(m_menu, i) != nullptr)
                    {
                        next = i;
                        break;
                    }
                if (next >= 0)
                    ::EndMenu();
                return true;
            }
            const int at = EntryAt(msg.pt);
            if (at < 0)
                return false;
            if (msg.message == WM_MOUSEMOVE)
            {
                if (at != open && ::GetSubMenu(m_menu, at) != nullptr)
                {
                    next = at;
                    ::EndMenu();
                }
                return true;
            }
            // A press on the open title closes its menu; on another title it opens that one.
            if (at != open && ::GetSubMenu(m_menu, at) != nullptr)
                next = at;
            ::EndMenu();
            // On the open title, or one without a pop-up, next is still -1, so the loop ends.
            return true;
        };
        // Measured again on each round, as the bar may have changed during tracking. The index was
        // checked against the entry count before the loop or at the end of the last round.
        CRect entry = GetEntryRects()[static_cast<std::size_t>(open)];
        ClientToScreen(&entry);
        m_openEntry = open;
        Invalidate(FALSE);
        ::TrackPopupMenuFiltered(popup, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_LEFTBUTTON, entry.left,
                                 entry.bottom, ownerHandle, filter);
        // This must come before any member is touched, since writing m_openEntry would reach into
        // a destroyed object.
        if (CWnd::FromHandle(self) != this || CWnd::FromHandle(ownerHandle) != owner)
            return true; // the bar or its frame went while the menu showed
        m_openEntry = -1;
        Invalidate(FALSE);
        // The menu may have been replaced during tracking, so next is checked against the present
        // count.
        const int entries = static_cast<int>(GetEntryRects().size());
        open = next < entries ? next : -1;
    }
    return true;
}

void CMainMenuBar::OnPaint()
{
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    const CMXColorScheme& scheme = GetColorScheme();
    dc.FillSolidRect(&client, scheme.band0);
    CFont* old = SelectFontIfAny(&dc, SharedUiFont());
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(scheme.text);
    const std::vector<CRect> rects = GetEntryRects();
    for (std::size_t i = 0; i < rects.size(); ++i)
    {
        CRect entry = rects[i];
        if (static_cast<int>(i) == m_openEntry)
        {
            // The open entry shows as a menu's highlighted item does.
            COLORREF text = scheme.text;
            GetMenuLook().HighlightItem(&dc, entry, &text);
            // The colour is set for each entry, or the highlight's colour would carry over to the
            // titles after it.
            dc.SetTextColor(text);
        }
        else
            dc.SetTextColor(scheme.text);
        const std::string text = StripMenuText(GetMenuText(m_menu, static_cast<UINT>(i), MF_BYPOSITION));
        dc.DrawText(text, &entry, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    if (old != nullptr)
        dc.SelectObject(old);
}

BOOL CMainMenuBar::OnEraseBkgnd(CDC*)
{
    return TRUE; // OnPaint covers everything
}

void CMainMenuBar::OnLButtonDown(UINT flags, CPoint point)
{
    const std::vector<CRect> rects = GetEntryRects();
    for (std::size_t i = 0; i < rects.size(); ++i)
    {
        if (rects[i].PtInRect(point))
        {
            // The bar may be gone when OpenEntry returns, so nothing of the object is used
            // afterwards.
            OpenEntry(static_cast<int>(i));
            return;
        }
    }
    CWnd::OnLButtonDown(flags, point);
}
