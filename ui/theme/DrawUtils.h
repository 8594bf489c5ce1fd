#pragma once
// Small drawing, geometry and colour functions shared by charts, panels,
// menus and controls. Lines exclude their end pixel, as the DC draws them.

#include "platform/paint/Dc.h"

class CImage;

// Distance in pixels (truncated) from (px, py) to the segment; a segment of
// length 0 measures to its end.
int DistanceToSegment(int x1, int y1, int x2, int y2, int px, int py);
// Intersection of the line through the first two points with the line through
// the last two, in single precision. False (and `out` untouched) for parallel lines.
bool LineIntersection(CPoint* out, int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4);

// `rows` rows from y downwards, row i from x - i to x + 1 + i (apex at (x, y)),
// in the current pen; the down triangle has the same rows from y upwards.
void DrawUpTriangle(CDC* dc, int x, int y, int rows);
void DrawDownTriangle(CDC* dc, int x, int y, int rows);
// Filled triangles pointing left (apex at (x, y)) and right (apex at (x + 1, y)).
void FillTriangleLeft(CDC* dc, int x, int y, int length, int height, COLORREF color);
void FillTriangleRight(CDC* dc, int x, int y, int length, int height, COLORREF color);
// Two strokes of length size + 15 from (x, y) at direction -/+ pi/6 (radians),
// in the current pen; the filled head is the triangle of the same points.
void DrawArrowHead(CDC* dc, int x, int y, double direction, int size);
void FillArrowHead(CDC* dc, int x, int y, double direction, int size, COLORREF color);
void DrawRectOutline(CDC* dc, const CRect& rect, COLORREF color, int width);

// Linear gradient, left to right when horizontal, else top to bottom.
void FillGradientRect(CDC* dc, const CRect& rect, COLORREF color1, COLORREF color2, bool horizontal);
// Two gradients meeting at the middle: 1 to 2, then 2 to 3.
void FillGradientRect3(CDC* dc, const CRect& rect, COLORREF color1, COLORREF color2, COLORREF color3,
                       bool horizontal);
// Close and end the path being built, fill its area (top-to-bottom gradient
// or solid) and remove the clip again.
void FillPathGradient(CDC* dc, COLORREF color1, COLORREF color2);
void FillPathSolid(CDC* dc, COLORREF color);
// The colour blended onto the rectangle with a constant opacity 0..255.
void FillRectAlpha(CDC* dc, const CRect& rect, COLORREF color, int opacity);

// Per channel (a * (255 - alpha) + b * alpha) / 255.
COLORREF BlendColor(COLORREF a, COLORREF b, int alpha);
// Per channel minus percent * 255 / 100 (truncated), at least 0.
COLORREF DarkenColor(COLORREF color, int percent);
// Per channel plus 76 below 179, else 255.
COLORREF LightenColor(COLORREF color);
// The dark text colour on a light background (luma above 127), else the light one.
COLORREF ContrastTextColor(COLORREF background, COLORREF lightText, COLORREF darkText);
// The colour, its lower third blended 25/255 towards black (link-group menu items).
void DrawLockedMenuBackground(CDC* dc, const CRect& rect, COLORREF color);

// A slice of the ellipse in `rect` over the fractions start..end of a turn,
// counter-clockwise from 3 o'clock, filled without outline. End is capped at
// 1; a slice thinner than 0.005 grows backwards to 0.005.
void DrawPieSlice(CDC* dc, const CRect& rect, double start, double end, COLORREF color);
// The text centred on its baseline at the slice's middle, half the radius out.
void DrawPieLabel(CDC* dc, const CRect& rect, double start, double end, const char* text, COLORREF color);

// The PNG resource `id` (type "PNG") into the image; false when it is missing,
// empty or does not decode.
bool LoadPngIntoImage(CImage& image, UINT id);
