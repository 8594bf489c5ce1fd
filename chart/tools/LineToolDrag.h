#pragma once
// Grab squares and point dragging shared by the tools that the user places
// point by point: a press on a handle drags that anchor, a press elsewhere
// moves the whole tool.

#include "chart/tools/LineStudy.h"

#include <cstdint>
#include <initializer_list>

namespace line_drag
{
// The value scale a tool maps through: its owner's, else the axis's first.
inline const ValueScale* ScaleOf(const ILineStudyOwner* owner, const CVerticalPriceScale& valueAxis)
{
    if (owner != nullptr)
        if (const ValueScale* scale = owner->GetValueScale())
            return scale;
    return valueAxis.GetFirstScale();
}

// Whether (x, y) lies in the grab square of side width + 6 centred on the anchor.
inline bool InGrabSquare(const CVerticalPriceScale& valueAxis, const ITimeScaleMapping& timeAxis,
                         const ValueScale& scale, const LinePoint& p, int width, int x, int y)
{
    const int side = width + 6;
    const int left = timeAxis.IndexToX(p.index) - side / 2;
    const int top = valueAxis.ValueToY(scale, p.value) - side / 2;
    return x >= left && x < left + side && y >= top && y < top + side;
}

// A handle of a tool and the tool flags a press on it sets.
struct Handle
{
    const LinePoint* point;
    std::int32_t flags;
};

// Sets the tool flags for a press at (x, y): the first handle whose square
// holds it, else a move of the whole tool from the bar and value under the
// mouse. The segment is marked selected. True when a handle was taken.
inline bool BeginHandleDrag(CLineStudy& tool, const CVerticalPriceScale& valueAxis,
                            const ITimeScaleMapping* timeAxis, const ValueScale& scale, int x, int y,
                            std::initializer_list<Handle> handles, int segment = 0)
{
    if (segment < 0 || segment >= tool.SegmentCount())
        return false;
    LineSegment& seg = tool.Segment(segment);
    seg.flags |= LineSegment::kSelected;
    if (timeAxis == nullptr)
        return false;
    for (const Handle& h : handles)
    {
        if (InGrabSquare(valueAxis, *timeAxis, scale, *h.point, seg.style.width, x, y))
        {
            tool.flags = h.flags;
            return true;
        }
    }
    tool.flags = CLineStudy::kMoveAll | CLineStudy::kDragging;
    tool.dragIndex = timeAxis->XToIndex(x);
    tool.dragValue = valueAxis.YToValue(scale, y);
    return false;
}

// A press on either end of the segment drags that end; elsewhere it moves
// the whole tool. True when an end was taken.
inline bool GrabEnds(CLineStudy& tool, int segment, const CVerticalPriceScale& valueAxis,
                     const ITimeScaleMapping* timeAxis, const ValueScale& scale, int x, int y)
{
    if (segment < 0 || segment >= tool.SegmentCount())
        return false;
    const LineSegment& seg = tool.Segment(segment);
    return BeginHandleDrag(tool, valueAxis, timeAxis, scale, x, y,
                           {{&seg.first, CLineStudy::kDragFirst | CLineStudy::kDragging},
                            {&seg.second, CLineStudy::kDragSecond | CLineStudy::kDragging}},
                           segment);
}

// Moves what the press took to `point`: the whole tool, or the first or the
// second end of segment 0. A tool anchored on one bar moves both ends of
// segment 0 together.
inline void DragAnchor(CLineStudy& tool, ILineStudyOwner* owner, const LinePoint& point, bool oneBar = false)
{
    if (tool.SegmentCount() == 0)
        return;
    LineSegment& anchor = tool.Segment(0);
    if ((tool.flags & CLineStudy::kMoveAll) != 0)
        tool.MoveBy(owner, point.value, point.index);
    else if (oneBar)
        anchor.first = anchor.second = point;
    else if ((tool.flags & CLineStudy::kDragFirst) != 0)
        anchor.first = point;
    else
        anchor.second = point;
}

inline void SetPoint(LinePoint& p, std::int32_t time, double value, int index)
{
    p = LinePoint{time, value, index};
}

// Both colours of a style: lines that have one colour whatever their slope.
inline void SetBothColors(CFillStyle& style, COLORREF color)
{
    style.positiveColor = static_cast<std::int32_t>(color);
    style.negativeColor = static_cast<std::int32_t>(color);
}

// Time -1 or value DBL_MIN asks the factory for an empty tool, about to read a stored one.
inline bool IsEmptyRequest(std::int32_t time, double value)
{
    return time == -1 || value == DBL_MIN;
}

// Lines of the tools' prototypes: grey.
constexpr COLORREF kAnchorGrey = RGB(127, 127, 127);

// Two points differ unless they have both the same time and the same value.
inline bool Differ(const LinePoint& a, const LinePoint& b)
{
    return a.time != b.time || a.value != b.value;
}

// Whether the segment spans something: its two ends differ.
inline bool EndsApart(const LineSegment& segment)
{
    return Differ(segment.first, segment.second);
}
} // namespace line_drag
