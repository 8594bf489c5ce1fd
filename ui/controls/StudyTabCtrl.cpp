/*
 * Paints a tab strip by walking its tabs instead of letting the system control do it. WindowProc
 * diverts WM_PAINT to Paint, which fills the background and hands each tab, described in a
 * DRAWITEMSTRUCT, to DrawItem and so to the visual manager. SetTabFont needs an existing window,
 * since it measures the font on the control's own device context.
 */
#include "ui/controls/StudyTabCtrl.h"

#include "platform/paint/Gdi.h"
#include "platform/window/WndDc.h"
#include "ui/theme/VisualManager.h"

void CMXStudyTabCtrl::SetTabFont(CFont* font)
{
    // A null font changes nothing, so the previous font and heights stay in force.
    if (font == nullptr)
        return;
    TEXTMETRIC metrics;
    {
        CClientDC dc(this);
        CFont* old = dc.SelectObject(font);
        dc.GetTextMetrics(&metrics);
        dc.SelectObject(old);
    }
    SetFont(font, TRUE);
    // For example, a text height of 13 with internal leading 3 gives tabs of 16 and a strip of 18.
    const int height = static_cast<int>(metrics.tmHeight + metrics.tmInternalLeading);
    m_itemHeight = height + 2;
    SetItemSize(CSize(100, height));
    SetPadding(CSize(2 * static_cast<int>(metrics.tmAveCharWidth), 0));
}

BOOL CMXStudyTabCtrl::PreCreateWindow(CREATESTRUCT& cs)
{
    cs.style |= TCS_OWNERDRAWFIXED;
    return CTabCtrl::PreCreateWindow(cs);
}

int CMXStudyTabCtrl::OnCreate(LPCREATESTRUCT cs)
{
    const int result = CTabCtrl::OnCreate(cs);
    // A result of -1 means the creation is being abandoned, so the window is left alone.
    if (result != -1)
        CMXVisualManager::DisableVisualStyles(this);
    return result;
}

void CMXStudyTabCtrl::OnSize(UINT type, int cx, int cy)
{
    CTabCtrl::OnSize(type, cx, cy);
    // The scroll arrows appear as a child when the tabs stop fitting.
    if (!m_childThemed)
    {
        if (CWnd* arrows = GetWindow(GW_CHILD))
        {
            CMXVisualManager::DisableVisualStyles(arrows);
            m_childThemed = true;
        }
    }
}

BOOL CMXStudyTabCtrl::OnEraseBkgnd(CDC* dc)
{
    CRect client;
    GetClientRect(&client);
    dc->FillSolidRect(&client, GetColorScheme().band0);
    return TRUE;
}

void CMXStudyTabCtrl::DrawItem(LPDRAWITEMSTRUCT drawItem)
{
    GetMXVisualManager()->DrawStudyTab(drawItem);
}

void CMXStudyTabCtrl::Paint()
{
    CPaintDC dc(this);
    OnEraseBkgnd(&dc);
    CFont* font = GetFont();
    CFont* old = font != nullptr ? dc.SelectObject(font) : nullptr;
    const int current = GetCurSel();
    for (int i = 0; i < GetItemCount(); ++i)
    {
        // The structure is filled by hand with what the system would supply for an owner-drawn
        // tab. Every tab is drawn whole, and the selected state comes from the index read before
        // the loop.
        DRAWITEMSTRUCT draw;
        draw.CtlType = ODT_TAB;
        draw.CtlID = static_cast<UINT>(GetDlgCtrlID());
        draw.itemID = static_cast<UINT>(i);
        draw.itemAction = ODA_DRAWENTIRE;
        draw.itemState = i == current ? ODS_SELECTED : 0;
        draw.hwndItem = GetSafeHwnd();
        draw.hDC = &dc;
        GetItemRect(i, &draw.rcItem);
        // Saving and restoring around each tab keeps one tab's colours and fonts from leaking into
        // the next.
        const int saved = dc.SaveDC();
        DrawItem(&draw);
        dc.RestoreDC(saved);
    }
    if (old != nullptr)
        dc.SelectObject(old);
}

LRESULT CMXStudyTabCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_PAINT)
    {
        Paint();
        return 0;
    }
    return CTabCtrl::WindowProc(message, wParam, lParam);
}
