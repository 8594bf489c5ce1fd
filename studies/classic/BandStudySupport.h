#pragma once
// Small helpers the band and channel overlays share: their solid default pens
// and their value badges in a line's colour.

#include "chart/ValueScale.h"
#include "core/data/Field.h"
#include "ui/theme/DrawUtils.h"
#include "ui/theme/PenStyle.h"

#include <cstdint>

namespace band_study
{
inline CPenStyle SolidPen(COLORREF color, int width = 2)
{
    CPenStyle pen;
    pen.width = width;
    pen.color = static_cast<std::int32_t>(color);
    return pen;
}

// A badge filled with the colour and readable text on it; none for a missing value.
inline void AddBadge(ValueScale& scale, double value, int format, std::int32_t color)
{
    if (value == NO_VALUE)
        return;
    const COLORREF fill = static_cast<COLORREF>(color);
    scale.AddBadge(value, format, ContrastTextColor(fill, RGB(255, 255, 255), RGB(0, 0, 0)), fill);
}
} // namespace band_study
