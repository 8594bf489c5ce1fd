#pragma once
// The child window of the risk graph view that carries the plot, its axes,
// the greek pane and the four chart buttons in the corner under the value
// axis. It paints the corner in the chart's colours, hands its mouse presses
// and moves to the view in the view's coordinates (the divider between the
// plot and the greek pane runs across it) and sends the chart buttons'
// commands on to the view. UI thread only.

#include "platform/window/Wnd.h"

class RiskGraphInfo;

class RiskGraphButtonHolders : public CWnd
{
public:
    explicit RiskGraphButtonHolders(RiskGraphInfo* chart) : m_chart(chart) {}

    // The corner of the chart buttons, in holder coordinates.
    CRect m_buttonArea;

protected:
    BOOL OnEraseBkgnd(CDC* dc) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    RiskGraphInfo* m_chart;
};
