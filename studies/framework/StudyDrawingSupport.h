#pragma once
// The bar walks, row mapping, rectangle painter and DC guards shared by the
// study drawing operations. Lines walk one bar past each visible edge so that
// they run into both edges of the plot; markers, histograms and columns walk
// the visible bars only. No walk touches a bar below 0 or at or past the
// series' count.

#include "chart/VerticalPriceScale.h"
#include "chart/tools/LineStudyTimeAxis.h"
#include "platform/paint/Dc.h"

#include <algorithm>

namespace study_drawing
{
// A run of bars from `high` down to `low`, with x of `high` and the spacing.
struct BarWalk
{
    int high = 0;
    int low = 0;
    int highX = 0;
    int spacing = 1;

    int X(int bar) const { return highX - (high - bar) * spacing; }
};

// False when nothing of the series is visible: the first visible bar at or
// past the count, or the last visible bar negative.
inline bool VisibleRange(const ITimeScaleMapping* timeAxis, int count, int& first, int& last)
{
    if (timeAxis == nullptr || count <= 0)
        return false;
    first = timeAxis->GetFirstVisibleIndex();
    last = timeAxis->GetLastVisibleIndex();
    return first < count && last >= 0;
}

inline bool MakeWalk(const ITimeScaleMapping* timeAxis, int high, int low, BarWalk& walk)
{
    if (high < low)
        return false;
    walk.high = high;
    walk.low = low;
    walk.spacing = timeAxis->GetBarSpacing();
    walk.highX = timeAxis->IndexToX(high);
    return true;
}

// min(last visible + 1, count - 1) down to max(first visible - 1, 0).
inline bool LineWalk(const ITimeScaleMapping* timeAxis, int count, BarWalk& walk)
{
    int first = 0;
    int last = 0;
    if (!VisibleRange(timeAxis, count, first, last))
        return false;
    return MakeWalk(timeAxis, std::min(last + 1, count - 1), std::max(first - 1, 0), walk);
}

// min(last visible, count - 1) down to max(first visible, 0).
inline bool BarsWalk(const ITimeScaleMapping* timeAxis, int count, BarWalk& walk)
{
    int first = 0;
    int last = 0;
    if (!VisibleRange(timeAxis, count, first, last))
        return false;
    return MakeWalk(timeAxis, std::min(last, count - 1), std::max(first, 0), walk);
}

// Value to row through one study's scale.
struct Rows
{
    const CVerticalPriceScale& axis;
    const ValueScale& scale;
    int operator()(double value) const { return axis.ValueToY(scale, value); }
};

// Fills rectangles with a pattern blit, in its own colour or a brush it is
// given, leaving the DC's brush as it was.
class RectPainter
{
public:
    RectPainter(CDC* dc, COLORREF color)
        : m_dc(dc), m_brush(color), m_old(dc->SelectObject(&m_brush)), m_current(&m_brush)
    {
    }
    ~RectPainter()
    {
        if (m_old != nullptr)
            m_dc->SelectObject(m_old);
    }
    RectPainter(const RectPainter&) = delete;
    RectPainter& operator=(const RectPainter&) = delete;

    CBrush* Own() { return &m_brush; }
    void Use(CBrush* brush)
    {
        if (brush == m_current)
            return;
        m_dc->SelectObject(brush);
        m_current = brush;
    }
    void Fill(int left, int top, int right, int bottom) const
    {
        if (right > left && bottom > top)
            m_dc->PatBlt(left, top, right - left, bottom - top, PATCOPY);
    }
    // Rows y1..y2 both included, in either order.
    void Bar(int left, int width, int y1, int y2) const
    {
        Fill(left, std::min(y1, y2), left + width, std::max(y1, y2) + 1);
    }

private:
    CDC* m_dc;
    CBrush m_brush;
    CBrush* m_old;
    CBrush* m_current;
};

// Selects a pen for the guard's lifetime and puts the previous one back.
class PenGuard
{
public:
    PenGuard(CDC* dc, CPen* pen) : m_dc(dc), m_old(dc->SelectObject(pen)) {}
    ~PenGuard()
    {
        if (m_old != nullptr)
            m_dc->SelectObject(m_old);
    }
    PenGuard(const PenGuard&) = delete;
    PenGuard& operator=(const PenGuard&) = delete;

private:
    CDC* m_dc;
    CPen* m_old;
};

// SaveDC for the guard's lifetime: objects, colours, modes and the clip come back.
class DcStateGuard
{
public:
    explicit DcStateGuard(CDC* dc) : m_dc(dc), m_saved(dc->SaveDC()) {}
    ~DcStateGuard() { m_dc->RestoreDC(m_saved); }
    DcStateGuard(const DcStateGuard&) = delete;
    DcStateGuard& operator=(const DcStateGuard&) = delete;

private:
    CDC* m_dc;
    int m_saved;
};
} // namespace study_drawing
