#include "app/WindowArrange.h"

#include <algorithm>
#include <cmath>

std::vector<CRect> TileRects(int count, int width, int usableHeight, bool horizontal)
{
    std::vector<CRect> rects;
    if (count <= 0)
        return rects;
    const int root = std::max(1, static_cast<int>(std::sqrt(static_cast<double>(count))));
    const int columns = horizontal ? root : count / root;
    const int perColumn = horizontal ? count / root : root;
    const int columnWidth = width / columns;
    int placed = 0;
    for (int column = 0; column < columns; ++column)
    {
        const int inColumn = column == columns - 1 ? count - placed : perColumn;
        const int height = usableHeight / inColumn;
        for (int row = 0; row < inColumn; ++row)
        {
            const int left = column * columnWidth;
            const int top = row * height;
            rects.emplace_back(left, top, left + columnWidth, top + height);
        }
        placed += inColumn;
    }
    return rects;
}

std::vector<CRect> CascadeRects(int count, int width, int usableHeight, int step)
{
    std::vector<CRect> rects;
    if (count <= 0 || step <= 0)
        return rects;
    const int steps = usableHeight / (3 * step);
    const int childWidth = width - steps * step;
    const int childHeight = usableHeight - steps * step;
    for (int k = 0; k < count; ++k)
    {
        const int offset = (k % (steps + 1)) * step;
        rects.emplace_back(offset, offset, offset + childWidth, offset + childHeight);
    }
    return rects;
}

int TileUsableHeight(int clientHeight, bool anyMinimised, int iconSpacing, int iconHeight)
{
    if (!anyMinimised)
        return clientHeight;
    const int usable = clientHeight - 2 * iconSpacing - iconHeight;
    return usable < iconHeight ? clientHeight : usable;
}

CRect WidenToShow(const CRect& place, int shortfall, int areaWidth)
{
    if (shortfall <= 0 || areaWidth <= 0)
        return place;
    const int width = std::min(place.Width() + shortfall, std::max(place.Width(), areaWidth));
    const int left = std::max(0, std::min(place.left, areaWidth - width));
    return CRect(left, place.top, left + width, place.bottom);
}
