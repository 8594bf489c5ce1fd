/*
 * Runs a titled panel that can be collapsed and, if allowed, maximised from glyph buttons in its
 * header strip. Two flags, expanded and maximised, hold the state; the refresh methods carry them
 * over to glyphs, tooltips, content visibility and the collapse button's enabling. Button commands
 * and double-clicks change a flag, refresh, then call the owner's callback, whereas loading and
 * resetting refresh without calling it. The header size is taken from the font metrics at
 * creation, and the buttons, their placing and the title's offset all depend on it.
 */
#include "ui/controls/CollapsePanel.h"

#include "core/store/FlexiStore.h"
#include "core/util/PrivateFonts.h"
#include "ui/theme/ColorScheme.h"
#include "ui/theme/VisualManager.h"

#include <utility>

CMXCollapsePanel::CMXCollapsePanel(std::string title, int headerSide, bool maximisable,
                                   StateCallback callback)
    : m_title(std::move(title)), m_side(headerSide), m_maximisable(maximisable),
      m_callback(std::move(callback))
{
}

bool CMXCollapsePanel::CreateButton(CMXGlyphButton& button, UINT id)
{
    button.m_nFlatStyle = CMFCButton::BUTTONSTYLE_FLAT;
    button.m_bTransparent = TRUE;
    // Created at the origin with an empty caption, so just the glyph shows; OnSize moves it to its
    // corner.
    return button.Create("", WS_VISIBLE | WS_CLIPSIBLINGS | WS_TABSTOP | WS_CHILD,
                         CRect(0, 0, m_headerSize, m_headerSize), this, id) != FALSE;
}

int CMXCollapsePanel::OnCreate(LPCREATESTRUCT cs)
{
    if (CBufferedWnd::OnCreate(cs) == -1)
        return -1;
    // Must come before the buttons are created, since CreateButton uses it as their width and
    // height.
    m_headerSize = static_cast<int>(GetPrivateFonts().metrics10.tmHeight);
    CreateButton(m_collapseButton, kCollapseButtonId);
    RefreshCollapseButton();
    if (m_maximisable)
    {
        CreateButton(m_maximiseButton, kMaximiseButtonId);
        RefreshMaximiseButton();
    }
    return 0;
}

void CMXCollapsePanel::RefreshCollapseButton()
{
    // Indexed by m_side, with the collapsed glyph pointing the opposite way: side 1 shows 'v'
    // expanded and '^' collapsed. A side outside 0 to 3 uses entry 0, much as DrawPane falls back
    // to its default case.
    static constexpr char kExpandedGlyphs[4] = {'^', 'v', '<', '>'};
    static constexpr char kCollapsedGlyphs[4] = {'v', '^', '>', '<'};
    const int side = m_side >= 0 && m_side < 4 ? m_side : 0;
    if (m_collapseButton.GetSafeHwnd() != nullptr)
    {
        m_collapseButton.SetGlyph(m_expanded ? kExpandedGlyphs[side] : kCollapsedGlyphs[side]);
        m_collapseButton.SetTooltip(m_expanded ? "Collapse" : "Expand");
        m_collapseButton.Invalidate(FALSE);
    }
    // Outside the handle test on purpose of state: the content follows the flag even when the
    // button has no window.
    ShowContent(m_expanded ? SW_SHOW : SW_HIDE);
}

void CMXCollapsePanel::RefreshMaximiseButton()
{
    if (m_maximiseButton.GetSafeHwnd() != nullptr)
    {
        m_maximiseButton.SetGlyph(m_maximised ? '-' : '+');
        m_maximiseButton.SetTooltip(m_maximised ? "Restore" : "Maximize");
        m_maximiseButton.Invalidate(FALSE);
    }
    // Disabled while maximised, so a click cannot collapse a panel that fills the owner's space.
    if (m_collapseButton.GetSafeHwnd() != nullptr)
        m_collapseButton.EnableWindow(m_maximised ? FALSE : TRUE);
}

void CMXCollapsePanel::LoadState(CFlexiStore* store)
{
    store->BeginGroup();
    // Records are matched by tag, so their order does not matter, unknown tags are skipped and a
    // missing one leaves its flag as it was.
    while (const FlexiRecord* record = store->ReadNext())
    {
        if (record->tag == kTagExpanded)
            m_expanded = record->GetInt() != 0;
        else if (record->tag == kTagMaximised)
            m_maximised = record->GetInt() != 0;
    }
    store->EndGroup();
    RefreshCollapseButton();
    if (m_maximisable)
        RefreshMaximiseButton();
}

void CMXCollapsePanel::SaveState(CFlexiStore* store) const
{
    // Both flags are written even if the panel cannot be maximised. LoadState reads the same two
    // tags and treats a nonzero value as set.
    store->BeginGroup();
    store->WriteInt(kTagExpanded, m_expanded ? 1 : 0);
    store->WriteInt(kTagMaximised, m_maximised ? 1 : 0);
    store->EndGroup();
}

void CMXCollapsePanel::ResetState()
{
    // Each flag is refreshed only if it differs from the default of expanded and not maximised, so
    // a panel already in that state is left untouched.
    if (!m_expanded)
    {
        m_expanded = true;
        RefreshCollapseButton();
    }
    if (m_maximised)
    {
        m_maximised = false;
        RefreshMaximiseButton();
    }
}

void CMXCollapsePanel::OnSize(UINT type, int cx, int cy)
{
    CBufferedWnd::OnSize(type, cx, cy);
    const int size = m_headerSize;
    const UINT flags = SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE;
    if (m_collapseButton.GetSafeHwnd() != nullptr)
    {
        // The collapse button sits at the start of the strip and the maximise button at its end.
        // For a 300 x 200 panel with header size 16, the right side puts them at (284, 0) and
        // (284, 184), the bottom at (0, 184) and (284, 184).
        CPoint corner(0, 0);
        if (m_side == sideBottom)
            corner = CPoint(0, cy - size);
        else if (m_side == sideRight)
            corner = CPoint(cx - size, 0);
        m_collapseButton.SetWindowPos(nullptr, corner.x, corner.y, 0, 0, flags);
    }
    if (m_maximiseButton.GetSafeHwnd() != nullptr)
    {
        CPoint corner(cx - size, 0);
        if (m_side == sideBottom || m_side == sideRight)
            corner = CPoint(cx - size, cy - size);
        else if (m_side == sideLeft)
            corner = CPoint(0, cy - size);
        m_maximiseButton.SetWindowPos(nullptr, corner.x, corner.y, 0, 0, flags);
    }
}

void CMXCollapsePanel::ToggleMaximised()
{
    m_maximised = !m_maximised;
    // A collapsed panel is expanded first, as its content would otherwise stay hidden while
    // maximised. The owner hears just CP_MAXIMISED for this, with no separate CP_EXPANDED.
    if (m_maximised && !m_expanded)
    {
        m_expanded = true;
        RefreshCollapseButton();
    }
    RefreshMaximiseButton();
    if (m_callback)
        m_callback(m_maximised ? CP_MAXIMISED : CP_RESTORED, this);
}

BOOL CMXCollapsePanel::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // The low word is the control's id; the notification code in the high word is not looked at.
    const UINT id = LOWORD(wParam);
    if (id == kCollapseButtonId)
    {
        m_expanded = !m_expanded;
        RefreshCollapseButton();
        if (m_callback)
            m_callback(m_expanded ? CP_EXPANDED : CP_COLLAPSED, this);
        return TRUE;
    }
    // For a panel that cannot be maximised, this id goes on to the base class like any other
    // command.
    if (id == kMaximiseButtonId && m_maximisable)
    {
        ToggleMaximised();
        return TRUE;
    }
    return CBufferedWnd::OnCommand(wParam, lParam);
}

void CMXCollapsePanel::OnLButtonDblClk(UINT flags, CPoint point)
{
    // The point is not tested, so a double-click anywhere on the panel's own surface counts, not
    // just one on the title.
    if (m_maximisable)
        ToggleMaximised();
    else
        CBufferedWnd::OnLButtonDblClk(flags, point);
}

CBrush* CMXCollapsePanel::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor)
{
    // The header buttons get their colours through this answer, because CMXGlyphButton sends
    // WM_CTLCOLORBTN to its parent when it paints.
    return ThemedCtlColor(dc, wnd, ctlColor, 1, 0);
}

void CMXCollapsePanel::DrawPane(CDC* dc)
{
    CRect client;
    GetClientRect(&client);
    const CMXColorScheme& scheme = GetMXVisualManager()->GetScheme();
    PrivateFonts& fonts = GetPrivateFonts();
    // The selected fonts are shared objects, so the restore takes them out of the DC again along
    // with the colours and alignment.
    const int saved = dc->SaveDC();
    dc->FillSolidRect(&client, scheme.band1);
    dc->SetTextColor(scheme.band1Text);
    dc->SetBkMode(TRANSPARENT);
    // Each title begins m_headerSize along the strip to clear the collapse button. The alignment
    // pins the text to the panel's outer edge: TA_BOTTOM at client.bottom for the bottom side,
    // TA_TOP at client.right for the right one.
    switch (m_side)
    {
    case sideBottom:
        dc->SelectObject(&fonts.font10);
        dc->SetTextAlign(TA_LEFT | TA_BOTTOM);
        dc->TextOut(m_headerSize, client.bottom, m_title);
        break;
    case sideLeft:
        dc->SelectObject(&fonts.font10Vertical);
        dc->SetTextAlign(TA_LEFT | TA_BOTTOM);
        dc->TextOut(0, m_headerSize, m_title);
        break;
    case sideRight:
        dc->SelectObject(&fonts.font10Vertical);
        dc->SetTextAlign(TA_LEFT | TA_TOP);
        dc->TextOut(client.right, m_headerSize, m_title);
        break;
    default:
        dc->SelectObject(&fonts.font10);
        dc->SetTextAlign(TA_LEFT | TA_TOP);
        dc->TextOut(m_headerSize, 0, m_title);
        break;
    }
    dc->RestoreDC(saved);
}
