#pragma once
// One projection polyline: the user's forecast over bar indexes of the
// chart's time axis (the real bars followed by the future slots), from the
// last real bar to the end of the projection. Points are sorted by bar,
// strictly ascending; the line has values only from its first to its last
// point, linearly interpolated in between. The user bends it by selecting or
// inserting a point and dragging it: the first and the last point keep their
// bar, an interior point moves strictly between its neighbours, and every
// value is clamped into [minimum, maximum]. UI thread only.

#include "platform/base/Types.h"

#include <cfloat>
#include <cstdint>
#include <vector>

class CDC;
class CVerticalPriceScale;
class ITimeScaleMapping;
class ValueScale;

struct ProjectionPoint
{
    std::int32_t bar = 0;
    double value = 0.0;

    bool operator==(const ProjectionPoint&) const = default;
};

class CProjectionLine
{
public:
    CProjectionLine(COLORREF colour, COLORREF handleColour, int width);
    virtual ~CProjectionLine() = default;

    // Removes every point; a value other than DBL_MIN then makes the line
    // flat from start to end at that value.
    void Reset(int startBar, int endBar, double value);
    // Bar of the first or last point; -1 without points.
    int FirstX() const;
    int LastX() const;
    // Points - 1 with at least two points, else 0.
    int SegmentCount() const;
    void GetSegment(int index, ProjectionPoint& from, ProjectionPoint& to) const;
    // DBL_MIN before the first point, after the last one, and for a line of
    // fewer than two points.
    double ValueAt(int bar) const;
    void ExtendRange(double& minimum, double& maximum) const;

    // Grabs the point at the bar or inserts {bar, value} there, and sets the
    // bar bounds between which the selected point may move (exclusive; -1
    // for the first and the last point, which never move in x).
    void SelectOrInsertPoint(int bar, double value);
    void EndDrag() { selected = -1; }
    // Moves the selected point; `value` comes back clamped. True when it changed.
    bool DragSelected(int bar, double& value);
    // The point dialog's edit: a move within (lower, upper) re-sorts the
    // point, merging it into a point already at the new bar. True when changed.
    bool SetPoint(int index, int bar, double value, int lower, int upper);
    int SelectedX() const;
    // The point at exactly that bar, -1 when none; interior-only ignores the
    // first and the last point (and lines of fewer than three points).
    int FindPointIndex(int bar, bool interiorOnly) const;
    void ErasePoint(int index);
    void SetLimits(double maximumIn, double minimumIn);
    double Clamp(double value) const;

    // The polyline with its point squares; a highlighted bar (not -1) gets a
    // larger square where the line passes it.
    void Draw(CDC* dc, const CRect& clip, const CVerticalPriceScale& valueAxis,
              const ITimeScaleMapping* timeAxis, const ValueScale& scale, int highlightedBar) const;

    // Half the side of a point square.
    int HandleHalf() const { return (width + 2) / 2; }

    std::vector<ProjectionPoint> points;
    COLORREF colour;
    COLORREF handleColour;
    int width;
    int selected = -1;
    int lowerBound = -1;
    int upperBound = -1;
    double maximum = DBL_MAX;
    double minimum = 0.0;
};
