/*
 * Draws a row of labelled tabs above the active tab's child window. A list holds the window, label
 * and rectangle of each tab. A successful insert, removal, swap or move keeps the active index on
 * the right tab and runs RecalcLayout, directly or through SetActiveTab. RecalcLayout measures the
 * labels, stores the rectangles, places the windows and asks for a repaint; painting and hit
 * testing read the stored rectangles, so whatever changes a width or height has to run it first. A
 * press on the close button is finished on release by OnActiveTabClose.
 */
#include "platform/controls/MFCTabCtrl.h"

#include "platform/window/WndDc.h"

#include <algorithm>

namespace
{
constexpr int kTabPadding = 8; // left and right of a label
constexpr int kCloseSize = 12; // the close button's square
constexpr int kCloseGap = 4;   // between label and close button
} // namespace

CMFCTabCtrl::CMFCTabCtrl() = default;

BOOL CMFCTabCtrl::Create(const CRect& rect, CWnd* parent, UINT id, DWORD style)
{
    // WS_CLIPCHILDREN is forced on so that the fills in OnPaint do not draw over the tab windows.
    return CreateEx(0, nullptr, "", style | WS_CLIPCHILDREN, rect, parent, id);
}

CWnd* CMFCTabCtrl::GetTabWnd(int index) const
{
    return index >= 0 && index < GetTabsNum() ? m_tabs[static_cast<size_t>(index)].wnd : nullptr;
}

std::string CMFCTabCtrl::GetTabLabel(int index) const
{
    return index >= 0 && index < GetTabsNum() ? m_tabs[static_cast<size_t>(index)].label : std::string();
}

BOOL CMFCTabCtrl::SetTabLabel(int index, const std::string& label)
{
    if (index < 0 || index >= GetTabsNum())
        return FALSE;
    m_tabs[static_cast<size_t>(index)].label = label;
    // The label's width sets the tab's width, so this tab and those after it need new rectangles.
    RecalcLayout();
    return TRUE;
}

void CMFCTabCtrl::InsertTab(CWnd* wnd, const std::string& label, int index)
{
    // An index outside the list, such as the -1 from AddTab, appends.
    if (index < 0 || index > GetTabsNum())
        index = GetTabsNum();
    if (wnd != nullptr && wnd->GetSafeHwnd() != nullptr && GetSafeHwnd() != nullptr)
    {
        wnd->SetParent(this);
        // The window stays hidden until SetActiveTab shows it.
        wnd->ShowWindow(SW_HIDE);
    }
    m_tabs.insert(m_tabs.begin() + index, Tab{wnd, label, CRect()});
    // The active index follows its tab: with tab 2 active, an insert at 1 makes it 3. With no
    // active tab the value is -1, which is below any index here.
    if (m_active >= index)
        ++m_active;
    // The first tab inserted into an empty strip becomes active at once.
    if (m_active < 0)
        SetActiveTab(0);
    else
        RecalcLayout();
}

BOOL CMFCTabCtrl::RemoveTab(int index)
{
    if (index < 0 || index >= GetTabsNum())
        return FALSE;
    // The window is hidden but stays a child of the strip; OnActiveTabClose is the path that
    // destroys it.
    if (CWnd* wnd = m_tabs[static_cast<size_t>(index)].wnd; wnd != nullptr && wnd->GetSafeHwnd() != nullptr)
        wnd->ShowWindow(SW_HIDE);
    m_tabs.erase(m_tabs.begin() + index);
    if (m_active > index)
        --m_active;
    else if (m_active == index)
    {
        // The neighbour that takes the removed tab's place becomes active.
        m_active = -1;
        // With no tabs left the active index stays -1 and the layout below still runs. Otherwise,
        // removing active tab 2 of three gives min(2, 1) = 1, the new last tab, while removing
        // active tab 1 gives 1, the tab that was at 2.
        if (!m_tabs.empty())
        {
            SetActiveTab(std::min(index, GetTabsNum() - 1));
            return TRUE;
        }
    }
    RecalcLayout();
    return TRUE;
}

void CMFCTabCtrl::RemoveAllTabs()
{
    for (const Tab& tab : m_tabs)
        if (tab.wnd != nullptr && tab.wnd->GetSafeHwnd() != nullptr)
            tab.wnd->ShowWindow(SW_HIDE);
    // The list held plain pointers, so clearing it destroys no windows.
    m_tabs.clear();
    m_active = -1;
    RecalcLayout();
}

BOOL CMFCTabCtrl::SetActiveTab(int index)
{
    if (index < 0 || index >= GetTabsNum())
        return FALSE;
    // Set before RecalcLayout, which sizes the active tab's window alone and widens the active tab
    // for the close button. The other windows keep an old size until their own activation.
    m_active = index;
    for (int i = 0; i < GetTabsNum(); ++i)
        if (CWnd* wnd = m_tabs[static_cast<size_t>(i)].wnd; wnd != nullptr && wnd->GetSafeHwnd() != nullptr)
            wnd->ShowWindow(i == index ? SW_SHOW : SW_HIDE);
    RecalcLayout();
    // Focus moves last, when the window is already shown and in its final place.
    if (m_bActivateTabWnd)
        if (CWnd* wnd = GetTabWnd(index); wnd != nullptr && wnd->GetSafeHwnd() != nullptr)
            wnd->SetFocus();
    return TRUE;
}

BOOL CMFCTabCtrl::SwapTabs(int first, int second)
{
    if (first < 0 || second < 0 || first >= GetTabsNum() || second >= GetTabsNum())
        return FALSE;
    // The records swap whole, with stale rectangles that RecalcLayout then replaces. The active
    // index is exchanged too, so the same window stays in view.
    std::swap(m_tabs[static_cast<size_t>(first)], m_tabs[static_cast<size_t>(second)]);
    if (m_active == first)
        m_active = second;
    else if (m_active == second)
        m_active = first;
    RecalcLayout();
    return TRUE;
}

void CMFCTabCtrl::MoveTab(int from, int to)
{
    if (from < 0 || to < 0 || from >= GetTabsNum() || to >= GetTabsNum() || from == to)
        return;
    // Remembered by window, because the erase and insert below can shift the active tab's index.
    CWnd* active = GetTabWnd(m_active);
    const Tab moved = m_tabs[static_cast<size_t>(from)];
    const bool activeMoved = m_active == from;
    m_tabs.erase(m_tabs.begin() + from);
    // The target index counts in the list without the moved tab. Moving A from 0 to 2 in A B C D
    // leaves B C D, then gives B C A D. The largest target equals the shortened list's size, which
    // inserts at the end.
    m_tabs.insert(m_tabs.begin() + to, moved);
    if (activeMoved)
        m_active = to;
    else
        for (int i = 0; i < GetTabsNum(); ++i)
            if (m_tabs[static_cast<size_t>(i)].wnd == active)
                m_active = i;
    RecalcLayout();
}

void CMFCTabCtrl::SetTabsHeight()
{
    if (GetSafeHwnd() == nullptr)
        return;
    CClientDC dc(this);
    // Without a font set on the window, the DC's default font is measured. The old font is put
    // back before the DC is released.
    CFont* old = GetFont() != nullptr ? dc.SelectObject(GetFont()) : nullptr;
    TEXTMETRIC metrics{};
    dc.GetTextMetrics(&metrics);
    if (old != nullptr)
        dc.SelectObject(old);
    // A font 13 pixels high gives a row of 22. Until this method runs, the row keeps its initial
    // height of 20.
    m_tabsHeight = metrics.tmHeight + 9;
    RecalcLayout();
}

BOOL CMFCTabCtrl::GetTabRect(int index, CRect& rect) const
{
    if (index < 0 || index >= GetTabsNum())
        return FALSE;
    rect = m_tabs[static_cast<size_t>(index)].rect;
    return TRUE;
}

int CMFCTabCtrl::GetTabFromPoint(CPoint point) const
{
    // PtInRect leaves out the right and bottom edges, so neighbours that share an edge never both
    // match: with tabs 0 to 40 and 40 to 90, x = 40 hits the second.
    for (int i = 0; i < GetTabsNum(); ++i)
        if (m_tabs[static_cast<size_t>(i)].rect.PtInRect(point))
            return i;
    return -1;
}

void CMFCTabCtrl::EnableActiveTabCloseButton(BOOL enable)
{
    if (m_activeCloseButton == enable)
        return;
    m_activeCloseButton = enable;
    RecalcLayout();
}

CRect CMFCTabCtrl::GetTabCloseButton() const
{
    if (!m_activeCloseButton || m_active < 0)
        return CRect();
    // Derived from the active tab's stored rectangle, so it is valid after a layout. For a tab
    // ending at x = 100 in a row 20 high, the button spans x 80 to 92 and y 4 to 16.
    const CRect& tab = m_tabs[static_cast<size_t>(m_active)].rect;
    const int top = tab.top + (tab.Height() - kCloseSize) / 2;
    return CRect(tab.right - kTabPadding - kCloseSize, top, tab.right - kTabPadding, top + kCloseSize);
}

void CMFCTabCtrl::SetTabBorderSize(int size)
{
    // A negative size counts as 0, and 0 makes OnPaint skip the fill below the tab row.
    m_borderSize = std::max(0, size);
    RecalcLayout();
}

void CMFCTabCtrl::EnableAutoColor(BOOL enable)
{
    m_autoColor = enable;
    if (GetSafeHwnd() != nullptr)
        Invalidate();
}

COLORREF CMFCTabCtrl::GetTabBkColor(int index) const
{
    return index == m_active ? RGB(0xF0, 0xF0, 0xF0) : RGB(0xC8, 0xC8, 0xC8);
}

// Recomputes every position from the client size, the font and the tab list. It does nothing
// before the window exists, so changes made that early wait for a later call, such as the one from
// OnSize.
void CMFCTabCtrl::RecalcLayout()
{
    if (GetSafeHwnd() == nullptr)
        return;
    CRect client;
    GetClientRect(&client);
    {
        CClientDC dc(this);
        CFont* old = GetFont() != nullptr ? dc.SelectObject(GetFont()) : nullptr;
        int x = client.left;
        for (int i = 0; i < GetTabsNum(); ++i)
        {
            Tab& tab = m_tabs[static_cast<size_t>(i)];
            // A label 40 pixels wide gives a tab of 56, or 72 when it is active and has the close
            // button. OnPaint takes the same amounts off again to find the text area.
            int width = dc.GetTextExtent(tab.label).cx + 2 * kTabPadding;
            if (i == m_active && m_activeCloseButton)
                width += kCloseGap + kCloseSize;
            tab.rect = CRect(x, client.top, x + width, client.top + m_tabsHeight);
            x += width;
        }
        if (old != nullptr)
            dc.SelectObject(old);
    }
    int right = client.right;
    // The first button in the list ends up rightmost: with a client width of 300 and buttons 20
    // and 30 wide, they start at 280 and 250.
    for (HWND button : m_lstButtons)
    {
        CWnd* wnd = CWnd::FromHandle(button);
        if (wnd == nullptr)
            continue;
        CRect r;
        // These are screen coordinates, so just the width and height are used; the button keeps
        // its size and is centred in the row.
        wnd->GetWindowRect(&r);
        const int width = r.Width();
        const int height = r.Height();
        right -= width;
        wnd->MoveWindow(right, client.top + (m_tabsHeight - height) / 2, width, height);
    }
    if (CWnd* active = GetTabWnd(m_active); active != nullptr && active->GetSafeHwnd() != nullptr)
    {
        CRect area(client.left + m_borderSize, client.top + m_tabsHeight + m_borderSize,
                   client.right - m_borderSize, client.bottom - m_borderSize);
        // A client area lower than the tab row would give a negative height. With height 10, row
        // 20 and border 1, top is 21 and bottom 9, so bottom is raised to 21.
        if (area.bottom < area.top)
            area.bottom = area.top;
        active->MoveWindow(area);
    }
    Invalidate();
}

BOOL CMFCTabCtrl::OnEraseBkgnd(CDC*)
{
    // TRUE reports the background as erased, which avoids a flash before OnPaint fills the row.
    return TRUE;
}

void CMFCTabCtrl::OnPaint()
{
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    dc.FillSolidRect(client.left, client.top, client.Width(), m_tabsHeight, RGB(0xA0, 0xA0, 0xA0));
    if (m_borderSize > 0)
        dc.FillSolidRect(client.left, client.top + m_tabsHeight, client.Width(),
                         std::max(0, client.Height() - m_tabsHeight), RGB(0x80, 0x80, 0x80));
    CFont* old = GetFont() != nullptr ? dc.SelectObject(GetFont()) : nullptr;
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(RGB(0, 0, 0));
    for (int i = 0; i < GetTabsNum(); ++i)
    {
        const Tab& tab = m_tabs[static_cast<size_t>(i)];
        dc.FillSolidRect(&tab.rect, GetTabBkColor(i));
        CRect text = tab.rect;
        text.DeflateRect(kTabPadding, 0);
        // Keeps a long label from running under the close button; DT_END_ELLIPSIS shortens it
        // instead.
        if (i == m_active && m_activeCloseButton)
            text.right -= kCloseGap + kCloseSize;
        dc.DrawText(tab.label, &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
    }
    const CRect close = GetTabCloseButton();
    if (!close.IsRectEmpty())
    {
        if (m_closePressed || m_closeHighlighted)
            dc.FillSolidRect(&close, RGB(0xB0, 0xB0, 0xB0));
        // A cross of two diagonals.
        for (int d = 3; d < kCloseSize - 3; ++d)
        {
            dc.SetPixel(close.left + d, close.top + d, RGB(0, 0, 0));
            dc.SetPixel(close.right - 1 - d, close.top + d, RGB(0, 0, 0));
        }
    }
    if (old != nullptr)
        dc.SelectObject(old);
}

void CMFCTabCtrl::OnSize(UINT type, int cx, int cy)
{
    CWnd::OnSize(type, cx, cy);
    RecalcLayout();
}

void CMFCTabCtrl::OnLButtonDown(UINT flags, CPoint point)
{
    // Tested before the tabs, because the button lies inside the active tab's rectangle and the
    // press would otherwise just select that tab again.
    if (GetTabCloseButton().PtInRect(point))
    {
        m_closePressed = TRUE;
        m_closeHighlighted = TRUE;
        // Capture brings the release here even when the mouse has left the strip, so the pressed
        // state gets cleared.
        SetCapture();
        const CRect close = GetTabCloseButton();
        InvalidateRect(&close);
        return;
    }
    const int index = GetTabFromPoint(point);
    if (index >= 0)
    {
        // The flag is up just during the call, so an override of SetActiveTab can tell a click
        // from an activation by code.
        m_bUserSelectedTab = TRUE;
        SetActiveTab(index);
        m_bUserSelectedTab = FALSE;
        return;
    }
    CWnd::OnLButtonDown(flags, point);
}

void CMFCTabCtrl::OnLButtonUp(UINT flags, CPoint point)
{
    if (!m_closePressed)
    {
        CWnd::OnLButtonUp(flags, point);
        return;
    }
    const CRect close = GetTabCloseButton();
    m_closePressed = FALSE;
    m_closeHighlighted = FALSE;
    ReleaseCapture();
    InvalidateRect(&close);
    // Releasing outside the button cancels the close. This comes last, after the press state and
    // capture are cleared, because the call can remove the tab and destroy its window.
    if (close.PtInRect(point))
        OnActiveTabClose();
}

void CMFCTabCtrl::OnActiveTabClose()
{
    // Read before RemoveTab, which erases the record and makes another tab active. The window is
    // destroyed after the strip has dropped its pointer to it.
    CWnd* wnd = GetTabWnd(m_active);
    RemoveTab(m_active);
    if (wnd != nullptr && wnd->GetSafeHwnd() != nullptr)
        wnd->DestroyWindow();
}
