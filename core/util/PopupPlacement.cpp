/*
 * Moves a rectangle by the smallest shift that brings it into a work area, each axis on its own
 * and without resizing. The window form reads the screen rectangle, fits it and moves the window
 * only if something changed.
 */
#include "core/util/PopupPlacement.h"

#include "platform/window/NonClient.h"
#include "platform/window/Wnd.h"

namespace PopupPlacementDetail
{
// The shift that brings [low, high) inside [areaLow, areaHigh), the high edge first.
int Shift(int low, int high, int areaLow, int areaHigh)
{
    // In an area of 0 to 1000, a span of 900 to 1100 shifts by -100.
    if (high > areaHigh)
        return areaHigh - high;
    if (low < areaLow)
        return areaLow - low;
    return 0;
}
} // namespace PopupPlacementDetail

bool FitRectToWorkArea(CRect& rect, const CRect& workArea)
{
    const int dx = PopupPlacementDetail::Shift(rect.left, rect.right, workArea.left, workArea.right);
    const int dy = PopupPlacementDetail::Shift(rect.top, rect.bottom, workArea.top, workArea.bottom);
    if (dx == 0 && dy == 0)
        return false;
    rect.OffsetRect(dx, dy);
    return true;
}

bool FitRectToMonitor(CWnd* window)
{
    if (window == nullptr || !window->GetSafeHwnd())
        return false;
    CRect rect;
    window->GetWindowRect(&rect);
    if (!FitRectToWorkArea(rect, GetWorkAreaOf(window->GetSafeHwnd())))
        return false;
    window->MoveWindow(rect, TRUE);
    return true;
}
