#pragma once
// Small pieces shared by the drawing tools that compute their segments from
// prices: handle tests, the drag reference and points placed on bars.

#include "chart/tools/LineToolDrag.h"

// Whether (x, y) lies in the handle square of side `side` centred on the point.
inline bool InHandle(const CVerticalPriceScale& valueAxis, const ITimeScaleMapping* timeAxis,
                     const ValueScale& scale, const LinePoint& point, int side, int x, int y)
{
    if (!timeAxis)
        return false;
    const int cx = timeAxis->IndexToX(point.index);
    const int cy = valueAxis.ValueToY(scale, point.value);
    const int half = side / 2;
    return x >= cx - half && x < cx - half + side && y >= cy - half && y < cy - half + side;
}

// Remembers where a move of the whole tool starts, for CLineStudy::MoveBy.
inline void SetDragReference(CLineStudy& tool, const CVerticalPriceScale& valueAxis,
                             const ITimeScaleMapping* timeAxis, const ValueScale& scale, int x, int y)
{
    tool.dragIndex = timeAxis ? timeAxis->XToIndex(x) : 0;
    tool.dragValue = valueAxis.YToValue(scale, y);
}

// A point on bar `index` with that bar's time (projected beyond the data).
inline LinePoint PointOnBar(const ITimeScaleMapping* timeAxis, int index, double value)
{
    return LinePoint{timeAxis ? timeAxis->IndexToTime(index) : -1, value, index};
}

// A colour setting read and written as the int record it is stored in.
inline std::int32_t* ColorWord(COLORREF& color)
{
    return reinterpret_cast<std::int32_t*>(&color);
}

inline const ITimeScaleMapping* OwnerTimeAxis(const ILineStudyOwner* owner)
{
    return owner ? owner->GetTimeScale() : nullptr;
}
