#pragma once
// The main frame's own arrangements of its view windows. Pure geometry, so
// the rules can be checked without windows, except for what a window's content needs.

#include "platform/base/Types.h"

class CWnd;

#include <vector>

// Columns from left to right, each filled from the top, for `count` windows
// in window order (front first). With r the whole square root of the count,
// horizontal tiling makes r columns of count / r windows, vertical tiling
// count / r columns of r windows; the last column takes every window left.
// Each column is width / columns wide; its windows share `usableHeight`.
std::vector<CRect> TileRects(int count, int width, int usableHeight, bool horizontal);

// Offsets of a cascade for `count` windows given back first: window k steps
// k mod (steps + 1) from the top-left corner, where steps is how many steps
// of three fit the usable height; each window is the area less steps times
// the step in both directions.
std::vector<CRect> CascadeRects(int count, int width, int usableHeight, int step);

// The height tiling leaves to windows when minimised ones keep an icon row
// free: the client height less two icon spacings and one icon height, unless
// that leaves less than one icon height.
int TileUsableHeight(int clientHeight, bool anyMinimised, int iconSpacing, int iconHeight);

// A new window at `place` widened by `shortfall` pixels so that its tables show
// every column, kept inside an area `areaWidth` wide: it moves left before it
// is narrowed, and never grows past the area.
CRect WidenToShow(const CRect& place, int shortfall, int areaWidth);

// `place` kept whole inside `area`: cut to the area's size where it is larger, then moved
// left and up (else right and down) as little as it takes.
CRect KeepInside(const CRect& place, const CRect& area);

// How many pixels wider `wnd` must be for its shown content: for a table or grid, the sum of
// its column widths less its client width; for a control (a window of no children of its own,
// such as a tool bar's button) that starts inside its parent, how far it reaches past the
// parent's right edge. The widest shortfall anywhere below `wnd`; 0 when everything shows.
int ContentShortfall(CWnd& wnd);
