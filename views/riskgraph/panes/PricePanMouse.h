#pragma once
// What the plot and the greek pane do alike with the mouse: a left-button drag
// pans the horizontal price axis, the first move after entering asks for the
// leave notice, and the cross hair follows the mouse on the price axis and on
// the pane's own value axis. UI thread only.

#include "platform/window/Wnd.h"

class CPriceScalePane;
class RiskGraphInfo;

class PricePanMouse
{
public:
    // The button went down: the drag begins and the pane takes the capture.
    void Press(CWnd& pane, CPoint point);
    // The button came up: a drag ends and the capture goes back.
    void Release(CWnd& pane);
    // Arms the leave notice once and, while dragging, pans the price axis.
    void Move(CWnd& pane, RiskGraphInfo& chart, CPoint point);
    // The mouse left; with `endDrag` a drag ends too.
    void Leave(bool endDrag);

    bool IsDragging() const { return m_dragging; }

    // The cross hair at the point on the price axis and on the value axis.
    static void ShowCrosshair(RiskGraphInfo& chart, CPriceScalePane* valueAxis, CPoint point);
    static void ClearCrosshair(RiskGraphInfo& chart, CPriceScalePane* valueAxis);

private:
    bool m_tracking = false;
    bool m_dragging = false;
    int m_dragX = 0;
};
