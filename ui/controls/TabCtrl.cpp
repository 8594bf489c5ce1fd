/*
 * Runs a tab strip with add, rotate and delay buttons, and turns the tabs over on a timer. The
 * button commands arrive in OnCommand, which notifies the owner, toggles the rotation or shows the
 * delay menu. While rotating, OnTimer compares the clock with m_periodStart, activates the next
 * tab when the delay has passed, and shows the elapsed share on the rotate button. Inserting,
 * removing, swapping or moving tabs stops the rotation first, as does a tab selected by the user.
 */
#include "ui/controls/TabCtrl.h"

#include "core/util/PrivateFonts.h"
#include "platform/menus/Menu.h"
#include "platform/system/WorkerThread.h"
#include "platform/window/WndDc.h"
#include "ui/theme/VisualManager.h"

#include <algorithm>
#include <cstdio>

COLORREF CMXThemedTabCtrl::GetTabBkColor(int index) const
{
    const CMXColorScheme& scheme = GetColorScheme();
    return index == GetActiveTab() ? scheme.tabActive : scheme.tab;
}

CMXRotateTabButton::CMXRotateTabButton() : CMXGlyphButton(kIdleGlyph) {}

void CMXRotateTabButton::SetProgress(double fraction)
{
    // A negative fraction selects picture 0, the idle one; 0 to 1 map to pictures 1 to 9. For
    // example, 0.5 gives 1 + 4 = 5, glyph 0xE5. Values above 1 are clamped, so the glyph cannot
    // run past the last picture.
    int index = 0;
    if (fraction == 0.0)
        index = 1;
    else if (fraction > 0.0)
        index = 1 + static_cast<int>(8.0 * std::min(fraction, 1.0)); // 0xE9 is the last picture
    // Timer ticks come more often than the picture changes, so an unchanged picture costs no
    // repaint.
    if (index == m_progress)
        return;
    m_progress = index;
    SetGlyph(static_cast<char>(0xE0 + index));
    if (GetSafeHwnd() != nullptr)
        Invalidate(TRUE);
}

CMXTabCtrl::CMXTabCtrl(int addCommand, int closeCommand, bool withRotation, int tabLimit)
    : m_addCommand(addCommand), m_closeCommand(closeCommand), m_withRotation(withRotation),
      m_tabLimit(tabLimit), m_addButton('d'), m_delayButton('f'), m_rotateTip("Start Auto Rotate")
{
}

bool CMXTabCtrl::CreateButton(CMXGlyphButton& button, char glyph, UINT id, const char* tip)
{
    button.SetGlyph(glyph);
    if (!button.Create("", WS_CHILD | WS_VISIBLE, CRect(0, 0, 24, 24), this, id))
        return false;
    button.SetTooltip(tip);
    button.m_nFlatStyle = CMFCButton::BUTTONSTYLE_FLAT;
    button.m_bDrawFocus = FALSE;
    // The list holds window handles, so a button can join it only after its window has been
    // created.
    m_lstButtons.push_back(button.GetSafeHwnd());
    return true;
}

int CMXTabCtrl::OnCreate(LPCREATESTRUCT cs)
{
    if (CMXThemedTabCtrl::OnCreate(cs) == -1)
        return -1;
    // Clipping the children keeps the strip's own painting from running over the buttons.
    ModifyStyle(0, WS_CLIPCHILDREN);
    SetTabBorderSize(0);
    EnableAutoColor(FALSE);
    if (!CreateButton(m_addButton, 'd', kAddButtonId, "Add New Chart"))
        return -1;
    // The rotate and delay buttons exist only when rotation was asked for; other code must check
    // their handles before using them as windows. A failed button fails the creation of the whole
    // strip.
    if (m_withRotation && (!CreateButton(m_rotateButton, CMXRotateTabButton::kIdleGlyph, kRotateButtonId,
                                         m_rotateTip.c_str()) ||
                           !CreateButton(m_delayButton, 'f', kDelayButtonId, "Set Rotate Delay")))
        return -1;
    if (GetPrivateFonts().font9.GetSafeHandle() != nullptr)
        SetFont(&GetPrivateFonts().font9, FALSE);
    SetTabsHeight();
    UpdateButtons();
    return 0;
}

void CMXTabCtrl::SetTabsHeight()
{
    CFont* font = &GetPrivateFonts().font9;
    // Without a window there is no device context to measure on, and without the private font
    // nothing to measure, so the base class picks the height.
    if (GetSafeHwnd() == nullptr || font->GetSafeHandle() == nullptr)
    {
        CMXThemedTabCtrl::SetTabsHeight();
        return;
    }
    CClientDC dc(this);
    CFont* old = dc.SelectObject(font);
    TEXTMETRIC metrics{};
    dc.GetTextMetrics(&metrics);
    dc.SelectObject(old);
    // The strip's tabs carry no images, so the text alone sets the height.
    m_tabsHeight = metrics.tmHeight + 9;
    RecalcLayout();
}

void CMXTabCtrl::UpdateButtons()
{
    // The close button goes away when one tab is left, so it cannot be used to empty the strip. A
    // limit of 0 means no limit; with a limit of 8 the add button works at 7 tabs and is disabled
    // at 8.
    EnableActiveTabCloseButton(GetTabsNum() > 1);
    if (m_addButton.GetSafeHwnd() != nullptr)
        m_addButton.EnableWindow(m_tabLimit == 0 || GetTabsNum() < m_tabLimit);
}

void CMXTabCtrl::InsertTab(CWnd* wnd, const std::string& label, int index)
{
    // The rotation ends before the tabs change, so no tick works with a tab order that has just
    // shifted.
    StopRotation();
    CMXThemedTabCtrl::InsertTab(wnd, label, index);
    UpdateButtons();
}

BOOL CMXTabCtrl::RemoveTab(int index)
{
    StopRotation();
    const BOOL removed = CMXThemedTabCtrl::RemoveTab(index);
    UpdateButtons();
    return removed;
}

void CMXTabCtrl::RemoveAllTabs()
{
    StopRotation();
    CMXThemedTabCtrl::RemoveAllTabs();
}

BOOL CMXTabCtrl::SwapTabs(int first, int second)
{
    StopRotation();
    return CMXThemedTabCtrl::SwapTabs(first, second);
}

void CMXTabCtrl::MoveTab(int from, int to)
{
    StopRotation();
    CMXThemedTabCtrl::MoveTab(from, to);
}

BOOL CMXTabCtrl::SetActiveTab(int index)
{
    const BOOL result = CMXThemedTabCtrl::SetActiveTab(index);
    // OnTimer switches tabs through this same method, so the flag is what separates a user's
    // choice, which ends the rotation, from a switch made by the program, which lets it run on.
    if (m_bUserSelectedTab)
        StopRotation();
    return result;
}

void CMXTabCtrl::StartRotation()
{
    if (IsRotating() || GetTabsNum() <= 1 || GetSafeHwnd() == nullptr)
        return;
    m_rotateTip = "Halt Auto Rotate";
    m_rotateButton.SetTooltip(m_rotateTip.c_str());
    // The period starts now, so the current tab stays for a full delay before the first switch.
    m_periodStart = Now();
    m_rotationTimer = SetTimer(kRotationTimerId, kRotationTickMs);
}

void CMXTabCtrl::StopRotation()
{
    if (!IsRotating())
        return;
    KillTimer(m_rotationTimer);
    m_rotationTimer = 0;
    m_rotateTip = "Start Auto Rotate";
    if (m_rotateButton.GetSafeHwnd() != nullptr)
        m_rotateButton.SetTooltip(m_rotateTip.c_str());
    // A negative value brings back the idle picture.
    m_rotateButton.SetProgress(-1);
}

void CMXTabCtrl::OnTimer(UINT_PTR)
{
    // A timer message already queued when the timer was killed can still arrive, and is dropped
    // here.
    if (!IsRotating())
        return;
    const DWORD now = Now();
    const DWORD period = static_cast<DWORD>(m_rotateDelay) * 1000;
    // With a delay of 5 seconds and a start at 10000, the switch is due at 15000. A tick at 15040
    // is 40 late, so the next period starts at 15000 and the lateness does not add up. A tick at
    // 27000 is 12000 late, more than a period, so the next one starts at 27000.
    const DWORD due = m_periodStart + period;
    // Unsigned differences keep the comparison right across a tick-count wrap.
    if (now - m_periodStart >= period)
    {
        int next = GetActiveTab() + 1;
        if (next >= GetTabsNum())
            next = 0;
        // The flag is off for this one switch, so that turning to the next tab does not activate
        // its window and pull the focus away from where the user is working.
        m_bActivateTabWnd = FALSE;
        SetActiveTab(next);
        m_bActivateTabWnd = TRUE;
        m_rotateButton.SetProgress(0);
        // The periods stay on a fixed grid; after a stall longer than a period
        // (a suspended machine) the grid restarts, so the missed periods are
        // not caught up by flipping through the tabs at every tick.
        m_periodStart = now - due >= period ? now : due;
    }
    // After a switch this shows the time already used of the new period: 40 of 5000 milliseconds
    // is still picture 1.
    m_rotateButton.SetProgress(static_cast<double>(now - m_periodStart) / period);
}

BOOL CMXTabCtrl::OnCommand(WPARAM wParam, LPARAM lParam)
{
    switch (LOWORD(wParam))
    {
    case kAddButtonId:
        SendToOwner(m_addCommand);
        return TRUE;
    case kRotateButtonId:
        if (IsRotating())
            StopRotation();
        else
            StartRotation();
        return TRUE;
    case kDelayButtonId:
        ShowDelayMenu();
        return TRUE;
    default:
        return CMXThemedTabCtrl::OnCommand(wParam, lParam);
    }
}

void CMXTabCtrl::ShowDelayMenu()
{
    CMenu menu;
    if (!menu.CreatePopupMenu())
        return;
    // Each command id is the number of seconds itself, so the choice needs no table. Ids start at
    // 1, which leaves 0 to mean that nothing was chosen.
    for (int seconds = 1; seconds <= 10; ++seconds)
    {
        char text[16];
        if (seconds == 1)
            std::snprintf(text, sizeof(text), "1 Second");
        else
            std::snprintf(text, sizeof(text), "%d Seconds", seconds);
        const UINT check = seconds == m_rotateDelay ? MF_CHECKED : MF_UNCHECKED;
        menu.AppendMenu(MF_STRING | check, static_cast<UINT_PTR>(seconds), text);
    }
    CRect client;
    GetClientRect(&client);
    CPoint corner(client.right, client.bottom);
    ClientToScreen(&corner);
    const UINT chosen = TrackDelayMenu(menu.GetSafeHmenu(), corner);
    // A dismissed menu keeps the old delay. OnTimer reads the delay at every tick, so a new one
    // also applies to the running period: going from 10 seconds to 3 when 4 have passed switches
    // tabs at the next tick.
    if (chosen >= 1 && chosen <= 10)
        m_rotateDelay = static_cast<int>(chosen);
}

UINT CMXTabCtrl::TrackDelayMenu(HMENU menu, CPoint screen)
{
    return TrackContextMenu(menu, screen.x, screen.y, this, false);
}

DWORD CMXTabCtrl::Now() const
{
    // This count wraps to zero after about 49.7 days, so times taken from it must be compared by
    // unsigned difference.
    return GetTickCount();
}

void CMXTabCtrl::SendToOwner(int command)
{
    // The parent stands in when there is no owner. SendMessage returns after the command has been
    // handled, so the owner may already have added or removed tabs by then.
    CWnd* target = GetOwner();
    if (target == nullptr)
        target = GetParent();
    if (target != nullptr)
        target->SendMessage(WM_COMMAND, static_cast<WPARAM>(command), 0);
}

CBrush* CMXTabCtrl::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor)
{
    return ThemedCtlColor(dc, wnd, ctlColor, 0, 0);
}
