/*
 * Shows a stack of equally tall child windows through a client area that may be shorter, with one
 * pixel offset deciding which part is seen. The child count times the panel height gives the total
 * height, OnSize supplies the client height, and the difference limits the offset. Both ways of
 * scrolling, ScrollBy and a WM_VSCROLL code, store the new offset first and then update the bar,
 * place the children and redraw. The bar update comes before the layout because it may lower the
 * offset that the layout reads.
 */
#include "ui/controls/VerticalScrollPanel.h"

#include "platform/paint/Gdi.h"
#include "ui/theme/VisualManager.h"

#include <algorithm>

CMXVerticalScrollPanel::CMXVerticalScrollPanel(int panelHeight) : m_panelHeight(panelHeight) {}

CMXVerticalScrollPanel::~CMXVerticalScrollPanel() = default;

void CMXVerticalScrollPanel::RecomputeTotal()
{
    m_totalHeight = static_cast<int>(m_panels.size()) * m_panelHeight;
}

int CMXVerticalScrollPanel::GetMaxOffset() const
{
    // Content that fits gives 0: three panels of 100 leave an offset of up to 50 in a client of
    // 250, and none in a client of 400.
    return std::max(0, m_totalHeight - m_clientHeight);
}

CWnd* CMXVerticalScrollPanel::GetPanel(int index) const
{
    if (index < 0 || index >= GetPanelCount())
        return nullptr;
    return m_panels[static_cast<size_t>(index)].get();
}

void CMXVerticalScrollPanel::AddPanel(CWnd* panel)
{
    if (panel == nullptr)
        return;
    // The vector's unique_ptr takes over the raw pointer, so the caller must neither delete it nor
    // add it twice.
    m_panels.emplace_back(panel);
    RecomputeTotal();
    UpdateScrollBar();
}

void CMXVerticalScrollPanel::SetPanelHeight(int height)
{
    m_panelHeight = height;
    RecomputeTotal();
}

void CMXVerticalScrollPanel::RemoveAllPanels()
{
    for (auto& panel : m_panels)
    {
        // The window is destroyed while its CWnd still exists; clear() then deletes the objects,
        // with or without a window.
        if (panel->GetSafeHwnd() != nullptr)
            panel->DestroyWindow();
    }
    m_panels.clear();
    m_totalHeight = 0;
}

void CMXVerticalScrollPanel::ReversePanels()
{
    std::reverse(m_panels.begin(), m_panels.end());
}

void CMXVerticalScrollPanel::LayoutPanels()
{
    if (GetSafeHwnd() == nullptr)
        return;
    CRect client;
    GetClientRect(&client);
    for (size_t i = 0; i < m_panels.size(); ++i)
    {
        CWnd* panel = m_panels[i].get();
        if (panel->GetSafeHwnd() == nullptr)
            continue;
        // With panels of 40 and an offset of 50, child 0 starts at -50, child 1 at -10 and child 2
        // at 30.
        const int top = static_cast<int>(i) * m_panelHeight - m_offset;
        panel->SetWindowPos(nullptr, 0, top, client.Width(), m_panelHeight, SWP_NOACTIVATE);
    }
}

void CMXVerticalScrollPanel::UpdateScrollBar()
{
    // Panels or client height may have changed since the offset was set, so it can lie past the
    // new end.
    m_offset = std::min(m_offset, GetMaxOffset());
    // Read before the bar is set, as the callback reports a change and not a state.
    const bool wasVisible = m_scrollBars.IsBarVisible(true);
    // The positions are the pixel rows 0 .. total - 1: with a page of the
    // client height the largest position is exactly the largest offset, and
    // content that fits shows no bar.
    SCROLLINFO info;
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    info.nMin = 0;
    info.nMax = std::max(0, m_totalHeight - 1);
    info.nPage = static_cast<UINT>(std::max(0, m_clientHeight));
    info.nPos = m_offset;
    m_scrollBars.SetScrollInfo(SB_VERT, info, TRUE);
    const bool visible = m_scrollBars.IsBarVisible(true);
    if (visible != wasVisible && onBarVisibility)
        onBarVisibility(visible);
}

void CMXVerticalScrollPanel::RedrawAll()
{
    if (GetSafeHwnd() != nullptr)
        RedrawWindow(nullptr, nullptr,
                     RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

void CMXVerticalScrollPanel::ScrollBy(int delta)
{
    if (m_totalHeight == 0 || delta == 0)
        return;
    // The delta moves the content, so it is subtracted: at offset 30 a delta of 10 gives 20, and
    // one of 50 stops at 0.
    const int offset = std::clamp(m_offset - delta, 0, GetMaxOffset());
    if (offset == m_offset)
        return;
    m_offset = offset;
    UpdateScrollBar();
    LayoutPanels();
    RedrawAll();
}

void CMXVerticalScrollPanel::OnVScrollCode(UINT code)
{
    if (m_totalHeight == 0)
        return;
    const int maxOffset = GetMaxOffset();
    const int line = maxOffset / kLineDivisor;
    int offset = m_offset;
    switch (code)
    {
    case SB_LINEUP:
        // The step is cut to what is left above: offset 5 with a line of 9 ends at 0.
        offset -= std::min(offset, line);
        break;
    case SB_LINEDOWN:
        if (offset < maxOffset)
            offset += std::min(maxOffset - offset, line);
        break;
    case SB_PAGEUP:
        offset -= std::min(offset, m_clientHeight);
        break;
    case SB_PAGEDOWN:
        if (offset < maxOffset)
            offset += std::min(maxOffset - offset, m_clientHeight);
        break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
    {
        // The message carries only 16 bits of the position; the bar keeps all of it.
        SCROLLINFO info;
        m_scrollBars.GetScrollInfo(true, &info, SIF_TRACKPOS);
        offset = info.nTrackPos;
        break;
    }
    case SB_BOTTOM:
        offset = maxOffset;
        break;
    default:
        return;
    }
    // The computed steps stay in range by themselves; the clamp is for the track position, which
    // comes from the bar.
    m_offset = std::clamp(offset, 0, maxOffset);
    UpdateScrollBar();
    LayoutPanels();
    RedrawAll();
}

void CMXVerticalScrollPanel::OnSize(UINT type, int cx, int cy)
{
    CBufferedWnd::OnSize(type, cx, cy);
    // Stored before the bar update, which takes its page and the largest offset from it.
    m_clientHeight = cy;
    UpdateScrollBar();
    LayoutPanels();
}

void CMXVerticalScrollPanel::DrawPane(CDC* dc)
{
    CRect client;
    GetClientRect(&client);
    dc->FillSolidRect(&client, GetColorScheme().gridBackground);
}

LRESULT CMXVerticalScrollPanel::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Signed coordinates, of use only in the mouse and hit-test cases: screen coordinates for
    // WM_NCHITTEST, client ones for the others.
    const CPoint point(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    switch (message)
    {
    case WM_NCCALCSIZE:
        m_scrollBars.OnNcCalcSize(static_cast<BOOL>(wParam), reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam));
        return 0;
    case WM_NCHITTEST:
        return m_scrollBars.OnNcHitTest(point);
    case WM_NCPAINT:
        m_scrollBars.OnNcPaint();
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        m_scrollBars.OnLButtonDown(point.x, point.y);
        return 0;
    case WM_MOUSEMOVE:
        m_scrollBars.OnMouseMove(point.x, point.y);
        return 0;
    case WM_LBUTTONUP:
        m_scrollBars.OnLButtonUp(point.x, point.y);
        return 0;
    case WM_TIMER:
        if (m_scrollBars.OnTimer(static_cast<UINT_PTR>(wParam)) != 0)
            return 0;
        break;
    case WM_VSCROLL:
        OnVScrollCode(LOWORD(wParam));
        return 0;
    default:
        break;
    }
    return CBufferedWnd::WindowProc(message, wParam, lParam);
}
