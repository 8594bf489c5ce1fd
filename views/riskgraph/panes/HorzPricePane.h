#pragma once
// A horizontal value axis: a thin strip under a plot that labels one or more
// value scales left to right, shows their badges (the crosshair value and
// marked values) and lets the user stretch the range by dragging. It owns the
// value-to-column conversions that every pane drawn against it uses.
// UI thread only.

#include "chart/ValueScale.h"
#include "ui/window/BufferedWnd.h"

#include <vector>

class CChartInfo;

class CHorzPricePane : public CBufferedWnd
{
public:
    // A drag of this many pixels or fewer leaves an auto-scaled axis alone.
    static constexpr int kDragDeadZone = 10;
    // The smallest range a drag or a zoom may leave.
    static constexpr double kMinimumRange = 0.01;

    explicit CHorzPricePane(CChartInfo* chart);

    // Appends the scale unless it is listed already; the scale is not owned.
    void AddScale(ValueScale* scale);
    const std::vector<ValueScale*>& GetScales() const { return m_valueScales; }
    ValueScale* GetFirstScale() const { return m_valueScales.empty() ? nullptr : m_valueScales.front(); }

    // Column of a value, rounded half away from zero; kind != 0 puts the maximum at the right.
    int ValueToX(const ValueScale& scale, double value) const;
    double ValueToXExact(const ValueScale& scale, double value) const;
    double XToValue(const ValueScale& scale, int x) const;

    void RecomputeTicks();
    // Recomputes the ticks of dirty scales; repaints and answers true when there was one.
    bool UpdateDirtyTicks();

    // Vertical lines at every tick of the scale across the rectangle; colour -1 draws nothing.
    void DrawGridLines(CDC* dc, COLORREF color, const ValueScale& scale, const CRect& rect) const;
    // The vertical line at the scale's crosshair value, when it holds one.
    void DrawCrosshairLine(CDC* dc, COLORREF color, const ValueScale& scale, const CRect& rect) const;

    // Moves the range so that the content follows the mouse from x1 to x2.
    void PanBetween(int x1, int x2);
    // Narrows (factor > 1) or widens the range about its centre; false when refused.
    bool ZoomAboutCentre(double factor);

    // Only while the chart shows cross hairs: badge 0 of every scale holds the value at x.
    void ShowCrosshairAt(int x);
    bool ClearCrosshair();

    void DrawPane(CDC* dc) override;
    virtual void FillBackground(CDC* dc, const CRect& rect);

    // The chart's margin at either end of the axis, in pixels.
    void SetMargin(int pixels) { m_margin = pixels; }
    int GetMargin() const { return m_margin; }
    // The drawable width follows the client width; set directly for a pane without a window.
    void SetClientWidth(int width);
    int GetDrawWidth() const { return m_width; }
    // The row the labels are drawn on.
    int labelRow = 2;

    bool m_logScale = false;
    bool m_firstScaleLabelsOnly = true;
    bool m_dragEnabled = true;
    // Blank characters a label keeps free beside its text when the tick step is chosen.
    int labelPaddingChars = 2;

protected:
    void OnSize(UINT type, int cx, int cy) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message) override;

    // Applies a new range to the first scale and copies it to the others, then
    // recomputes the ticks and tells the chart the axis was rescaled.
    void ApplyRange(double newMax, double newMin);

    CChartInfo* m_chartInfo;
    std::vector<ValueScale*> m_valueScales;
    int m_width = 0;
    int m_margin = 0;
    int m_dragX = 0;
    int m_pressX = 0;
};

// The step between axis labels for a scale `labelWidth` pixels per label on a
// `width`-pixel axis: the first rung of the format's ladder (b, 5b, 10b, 25b,
// 50b, 100b, ...) that keeps labels apart, one rung lower when that exceeds the span.
double HorzTickStep(double span, int width, int labelWidth, int formatCode);
