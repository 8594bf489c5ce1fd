/*
 * Works out where view windows go, as rectangles computed from counts and sizes without touching a
 * window. Tiling and cascading each build a whole list in one pass, while the single-window
 * helpers adjust one rectangle. Only the content measurement reads live windows, walking the child
 * tree, and its result fits the shortfall that widening takes. No state is kept between calls.
 */
#include "app/WindowArrange.h"

#include "platform/window/Wnd.h"
#include "ui/table/GridCtrl.h"
#include "ui/table/TableCtrl.h"

#include <algorithm>
#include <cmath>

std::vector<CRect> TileRects(int count, int width, int usableHeight, bool horizontal)
{
    std::vector<CRect> rects;
    if (count <= 0)
        return rects;
    // Seven windows give root 2: horizontal tiling makes columns of 3 and 4, vertical tiling
    // columns of 2, 2 and 3.
    const int root = std::max(1, static_cast<int>(std::sqrt(static_cast<double>(count))));
    const int columns = horizontal ? root : count / root;
    const int perColumn = horizontal ? count / root : root;
    const int columnWidth = width / columns;
    int placed = 0;
    for (int column = 0; column < columns; ++column)
    {
        // Columns times perColumn never exceeds count, so the last column holds at least perColumn
        // windows and the division below never meets zero.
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
    // A height of 600 with step 20 gives 10 steps and windows 400 high; the deepest offset, 200,
    // ends exactly at 600, and the twelfth window starts again at the corner.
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
    // The inner maximum keeps a window already wider than the area at its own width. With left
    // 500, width 400, shortfall 300 and area 1000, the result spans 300 to 1000.
    const int width = std::min(place.Width() + shortfall, std::max(place.Width(), areaWidth));
    const int left = std::max(0, std::min(place.left, areaWidth - width));
    return CRect(left, place.top, left + width, place.bottom);
}

CRect KeepInside(const CRect& place, const CRect& area)
{
    // Sizes are cut first because std::clamp needs its lower bound no higher than its upper one.
    const int width = std::min(place.Width(), area.Width());
    const int height = std::min(place.Height(), area.Height());
    const int left =
        std::clamp(static_cast<int>(place.left), static_cast<int>(area.left), area.right - width);
    const int top = std::clamp(static_cast<int>(place.top), static_cast<int>(area.top), area.bottom - height);
    return CRect(left, top, left + width, top + height);
}

int ContentShortfall(CWnd& wnd)
{
    CRect inside;
    wnd.GetClientRect(&inside);
    int shortfall = 0;
    for (CWnd* child = wnd.GetWindow(GW_CHILD); child != nullptr; child = child->GetWindow(GW_HWNDNEXT))
    {
        // Skipping a hidden child also skips everything below it.
        if ((child->GetStyle() & WS_VISIBLE) == 0)
            continue;
        long long columns = 0;
        if (auto* table = dynamic_cast<CMXTableCtrl*>(child))
            for (int i = 0; i < table->GetColumnCount(); ++i)
                columns += table->GetColumn(i)->width;
        else if (auto* grid = dynamic_cast<CGridCtrl*>(child))
            columns = grid->GetVirtualWidth();
        if (columns > 0)
        {
            CRect rect;
            child->GetClientRect(&rect);
            // The cap makes the 64-bit difference fit an int; a negative one loses to the running
            // maximum.
            shortfall =
                std::max(shortfall, static_cast<int>(std::min<long long>(columns - rect.Width(), 1 << 20)));
        }
        else if (child->GetWindow(GW_CHILD) == nullptr)
        {
            CRect place;
            child->GetWindowRect(&place);
            wnd.ScreenToClient(&place);
            // A control starting at or beyond the right edge is not counted.
            if (place.left >= 0 && place.left < inside.right)
                shortfall = std::max(shortfall, place.right - inside.right);
        }
        shortfall = std::max(shortfall, ContentShortfall(*child));
    }
    return shortfall;
}
