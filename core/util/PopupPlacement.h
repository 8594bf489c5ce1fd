#pragma once
// Keeping a pop-up window on its monitor: the geometry of the move.

#include "platform/base/Types.h"

class CWnd;

// Moves rect inside workArea, each direction on its own: left when it sticks
// out on the right, else right when it sticks out on the left; the same with
// the bottom and top edges. A rectangle larger than the work area ends flush
// with its right or bottom edge. Returns true when it moved.
bool FitRectToWorkArea(CRect& rect, const CRect& workArea);

// Moves a pop-up (top-level) window, with repainting, so that it lies inside
// the work area of the monitor nearest to it; does nothing when it already
// does. Returns true when it moved.
bool FitRectToMonitor(CWnd* window);
