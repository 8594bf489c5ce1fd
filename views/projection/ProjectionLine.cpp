/*
 * Keeps a forecast line as a vector of points sorted by bar, and edits, evaluates and paints it.
 * Reset lays down a flat line of two points. A drag then runs SelectOrInsertPoint, which stores
 * the selected index and its bar bounds, DragSelected, which moves that point within them, and
 * EndDrag. SetPoint is the other way in: it takes its own bounds and may reorder points, so it
 * drops the selection. ValueAt, ExtendRange and Draw rely on the order by bar or on the values
 * alone and change nothing.
 */
#include "views/projection/ProjectionLine.h"

#include "chart/ValueScale.h"
#include "chart/VerticalPriceScale.h"
#include "chart/tools/LineStudyTimeAxis.h"
#include "platform/paint/Dc.h"
#include "platform/paint/GdiObjects.h"

#include <algorithm>

CProjectionLine::CProjectionLine(COLORREF colourIn, COLORREF handleColourIn, int widthIn)
    : colour(colourIn), handleColour(handleColourIn), width(widthIn)
{
}

void CProjectionLine::Reset(int startBar, int endBar, double value)
{
    points.clear();
    selected = -1;
    // DBL_MIN marks a missing value here, so the line stays empty instead of becoming flat at a
    // number close to zero.
    if (value == DBL_MIN)
        return;
    points.push_back({startBar, value});
    points.push_back({endBar, value});
}

int CProjectionLine::FirstX() const
{
    return points.empty() ? -1 : points.front().bar;
}

int CProjectionLine::LastX() const
{
    return points.empty() ? -1 : points.back().bar;
}

int CProjectionLine::SegmentCount() const
{
    return points.size() >= 2 ? static_cast<int>(points.size()) - 1 : 0;
}

void CProjectionLine::GetSegment(int index, ProjectionPoint& from, ProjectionPoint& to) const
{
    if (index < 0 || index >= SegmentCount())
        return;
    from = points[static_cast<size_t>(index)];
    to = points[static_cast<size_t>(index) + 1];
}

// Takes the first segment whose right end is at or after the bar. With points (10, 5) and (14,
// 13), bar 11 gives 5 + 8 / 4 * 1 = 7.
double CProjectionLine::ValueAt(int bar) const
{
    for (size_t i = 1; i < points.size(); ++i)
    {
        const ProjectionPoint& right = points[i];
        if (right.bar < bar)
            continue;
        const ProjectionPoint& left = points[i - 1];
        if (bar < left.bar)
            return DBL_MIN;
        const int span = right.bar - left.bar;
        // Reset accepts the same bar for start and end, which puts both points on one bar; the
        // slope would then divide by zero.
        if (span == 0)
            return right.value;
        return left.value + (right.value - left.value) / static_cast<double>(span) * (bar - left.bar);
    }
    return DBL_MIN;
}

// Only widens the range passed in, so the caller sets the starting values; a line without points
// leaves them as they were.
void CProjectionLine::ExtendRange(double& low, double& high) const
{
    for (const ProjectionPoint& p : points)
    {
        low = std::min(low, p.value);
        high = std::max(high, p.value);
    }
}

void CProjectionLine::SelectOrInsertPoint(int bar, double value)
{
    if (points.empty())
        return;
    const int last = static_cast<int>(points.size()) - 1;
    // The ends are handled first, so the loop below deals with interior bars only and can read a
    // neighbour on both sides. Bounds of -1 let an end point change its value but not its bar.
    if (bar == points.front().bar || bar == points.back().bar)
    {
        selected = bar == points.front().bar ? 0 : last;
        lowerBound = -1;
        upperBound = -1;
        return;
    }
    for (int i = 1; i <= last; ++i)
    {
        const int atBar = points[static_cast<size_t>(i)].bar;
        if (bar > atBar)
            continue;
        // The insertion pushes the old point at i to i + 1, so the bounds below are right for a
        // new and for an existing point. With points at 10 and 20, bar 14 becomes index 1 with
        // bounds 10 and 20, and can be dragged from 11 to 19.
        if (bar < atBar)
            points.insert(points.begin() + i, ProjectionPoint{bar, value});
        selected = i;
        lowerBound = points[static_cast<size_t>(i) - 1].bar;
        upperBound = points[static_cast<size_t>(i) + 1].bar;
        return;
    }
}

// The minimum is applied last, so it wins if the limits ever cross.
double CProjectionLine::Clamp(double value) const
{
    return std::max(minimum, std::min(maximum, value));
}

// Bar and value are judged separately: when the bar is refused by the bounds, the point stays on
// its bar but still follows the value.
bool CProjectionLine::DragSelected(int bar, double& value)
{
    if (selected < 0 || selected >= static_cast<int>(points.size()))
        return false;
    ProjectionPoint& point = points[static_cast<size_t>(selected)];
    bool changed = false;
    if (bar != point.bar && lowerBound != -1 && lowerBound < bar && bar < upperBound)
    {
        point.bar = bar;
        changed = true;
    }
    value = Clamp(value);
    if (value != point.value)
    {
        point.value = value;
        changed = true;
    }
    return changed;
}

// Works on a copy, because a point that changes its bar may need another place in the vector. Only
// the given bounds limit the move, so unlike a drag it can pass neighbouring points.
bool CProjectionLine::SetPoint(int index, int bar, double value, int lower, int upper)
{
    if (index < 0 || index >= static_cast<int>(points.size()))
        return false;
    ProjectionPoint point = points[static_cast<size_t>(index)];
    bool moved = false;
    bool changed = false;
    if (bar != point.bar && lower != -1 && lower < bar && bar < upper)
    {
        point.bar = bar;
        moved = true;
    }
    value = Clamp(value);
    if (value != point.value)
    {
        point.value = value;
        changed = true;
    }
    if (!moved)
    {
        points[static_cast<size_t>(index)] = point;
        return changed;
    }
    points.erase(points.begin() + index);
    // Bars must stay unique: with points at 10, 14, 18 and 20, moving 14 to 18 leaves 10, 18 and
    // 20, and 18 takes the edited value.
    auto same = std::find_if(points.begin(), points.end(),
                             [&](const ProjectionPoint& p) { return p.bar == point.bar; });
    if (same != points.end())
    {
        same->value = point.value;
    }
    else
    {
        auto later = std::find_if(points.begin(), points.end(),
                                  [&](const ProjectionPoint& p) { return p.bar > point.bar; });
        points.insert(later, point);
    }
    // The erase and insert may have shifted indexes, so an old selection could name a different
    // point.
    selected = -1;
    return true;
}

int CProjectionLine::SelectedX() const
{
    if (selected < 0 || selected >= static_cast<int>(points.size()))
        return -1;
    return points[static_cast<size_t>(selected)].bar;
}

int CProjectionLine::FindPointIndex(int bar, bool interiorOnly) const
{
    const int n = static_cast<int>(points.size());
    if (interiorOnly && n < 3)
        return -1;
    const int from = interiorOnly ? 1 : 0;
    const int to = interiorOnly ? n - 1 : n;
    for (int i = from; i < to; ++i)
        if (points[static_cast<size_t>(i)].bar == bar)
            return i;
    return -1;
}

void CProjectionLine::ErasePoint(int index)
{
    if (index < 0 || index >= static_cast<int>(points.size()))
        return;
    points.erase(points.begin() + index);
    selected = -1;
}

void CProjectionLine::SetLimits(double maximumIn, double minimumIn)
{
    maximum = maximumIn;
    minimum = minimumIn;
}

void CProjectionLine::Draw(CDC* dc, const CRect& clip, const CVerticalPriceScale& valueAxis,
                           const ITimeScaleMapping* timeAxis, const ValueScale& scale,
                           int highlightedBar) const
{
    if (points.size() < 2 || timeAxis == nullptr)
        return;
    std::vector<CPoint> screen;
    screen.reserve(points.size());
    for (const ProjectionPoint& p : points)
        screen.emplace_back(timeAxis->IndexToX(p.bar), valueAxis.ValueToY(scale, p.value));

    CPen pen(PS_SOLID, width, colour);
    CBrush brush(handleColour);
    CPen* oldPen = dc->SelectObject(&pen);
    CBrush* oldBrush = dc->SelectObject(&brush);

    dc->MoveTo(screen[0]);
    for (size_t i = 1; i < screen.size(); ++i)
    {
        // The segment that crosses the right edge is still drawn; the points after it lie further
        // right and are skipped.
        dc->LineTo(screen[i]);
        if (screen[i].x > clip.right)
            break;
    }

    // A line width of 3 gives a half of 2 and squares of 5 pixels; the highlighted square below is
    // then 9 pixels wide.
    const int half = HandleHalf();
    const int side = 2 * half + 1;
    for (const CPoint& p : screen)
    {
        if (p.x > clip.left)
        {
            CRect square(p.x - half, p.y - half, p.x - half + side, p.y - half + side);
            dc->FillRect(&square, &brush);
        }
        if (p.x > clip.right)
            break;
    }

    if (highlightedBar != -1)
    {
        const double value = ValueAt(highlightedBar);
        if (value != DBL_MIN)
        {
            const int big = side + 4;
            const int x = timeAxis->IndexToX(highlightedBar) - big / 2;
            const int y = valueAxis.ValueToY(scale, value) - big / 2;
            CRect square(x, y, x + big, y + big);
            dc->FillRect(&square, &brush);
        }
    }
    // The old objects go back before pen and brush are destroyed, as a GDI object must not be
    // deleted while a device context holds it.
    dc->SelectObject(oldBrush);
    dc->SelectObject(oldPen);
}
