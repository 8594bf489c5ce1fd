/*
 * Turns the mouse messages of a pane into pans of the horizontal price axis and into cross hair
 * updates. Press sets the anchor, Move pans from it, and Release or Leave(true) ends the drag.
 */
#include "views/riskgraph/panes/PricePanMouse.h"

#include "chart/PriceScalePane.h"
#include "views/riskgraph/RiskGraphInfo.h"
#include "views/riskgraph/panes/UnderlyingPricePane.h"

void PricePanMouse::Press(CWnd& pane, CPoint point)
{
    m_dragging = true;
    m_dragX = point.x;
    pane.SetCapture();
}

void PricePanMouse::Release(CWnd& pane)
{
    if (!m_dragging)
        return;
    m_dragging = false;
    // Another window may have taken the capture since the press; it is given back only while this
    // pane still holds it.
    if (CWnd::GetCapture() == &pane)
        ReleaseCapture();
}

void PricePanMouse::Move(CWnd& pane, RiskGraphInfo& chart, CPoint point)
{
    if (!m_tracking)
    {
        TRACKMOUSEEVENT track{};
        track.cbSize = sizeof(track);
        track.dwFlags = TME_LEAVE;
        track.hwndTrack = pane.GetSafeHwnd();
        ::TrackMouseEvent(&track);
        m_tracking = true;
    }
    if (m_dragging && chart.m_underlyingPricePane != nullptr)
    {
        chart.m_underlyingPricePane->PanBetween(m_dragX, point.x);
        // The anchor follows the mouse, so a press at 100 with moves to 110 and 125 pans from 100
        // to 110, then from 110 to 125.
        m_dragX = point.x;
    }
}

void PricePanMouse::Leave(bool endDrag)
{
    // Windows sends one leave notice per request, so the next move has to ask again.
    m_tracking = false;
    if (endDrag)
        m_dragging = false;
}

void PricePanMouse::ShowCrosshair(RiskGraphInfo& chart, CPriceScalePane* valueAxis, CPoint point)
{
    if (chart.m_underlyingPricePane != nullptr)
        chart.m_underlyingPricePane->ShowCrosshairAt(point.x);
    if (valueAxis != nullptr)
        valueAxis->ShowCursorValue(point.y);
}

void PricePanMouse::ClearCrosshair(RiskGraphInfo& chart, CPriceScalePane* valueAxis)
{
    if (chart.m_underlyingPricePane != nullptr)
        chart.m_underlyingPricePane->ClearCrosshair();
    if (valueAxis != nullptr)
        valueAxis->HideCursorValue();
}
