#pragma once
// The value-axis window beside a data pane (right of it, and left of it too
// when the chart shows a left axis). The axis renderer it embeds draws the
// tick labels and badges of the pane's value scales; the pane adds the
// background, the "log" mark, an optional vertical title and the axis line,
// widens the chart's common label width when its labels need more room, and
// lets the user stretch, pan and reset the value range with the mouse.
// UI thread only.

#include "chart/VerticalPriceScale.h"
#include "ui/window/BufferedWnd.h"

#include <string>

class CChartInfo;

class CPriceScalePane : public CBufferedWnd
{
public:
    // A move of more than this many pixels takes an auto-scaled axis out of auto-scale.
    static constexpr int kAutoScaleDragThreshold = 10;

    CPriceScalePane(CChartInfo* chart, int leftSide);

    void DrawPane(CDC* dc) override;
    virtual bool ShowCursorValue(int y);
    virtual bool HideCursorValue();

    void SetTitle(const std::string& text) { m_title = text; }
    const std::string& GetTitle() const { return m_title; }
    bool UpdateWidth();
    void SetTopMargin(int pixels);
    void SetBottomMargin(int pixels);
    void SetMargin(int pixels);
    // Moves the first scale's range by value(y0) - value(y1); false when that is 0.
    bool PanBy(int y0, int y1);
    void SetRange(double max, double min);

    CVerticalPriceScale& GetAxis() { return m_axis; }
    bool IsLeftSide() const { return m_leftSide != 0; }
    bool dragEnabled = true;

protected:
    void OnSize(UINT type, int cx, int cy) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnLButtonDblClk(UINT flags, CPoint point) override;
    BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message) override;

    CChartInfo* m_chart;

private:
    bool CanDrag() const;
    void Relayout();
    void AfterRangeChange();

    int m_leftSide;
    CVerticalPriceScale m_axis;
    std::string m_title;
    int m_dragOriginY = 0;
    int m_lastDragY = 0;
    bool m_dragging = false;
};

// The axis beside a badge study pane: a fixed default range.
class CBadgePriceScalePane : public CPriceScalePane
{
public:
    explicit CBadgePriceScalePane(CChartInfo* chart) : CPriceScalePane(chart, 0) {}
    // Maximum 6, minimum -6, tick step 2, format code 2, not dirty.
    virtual void GetDefaultScale(ValueScale& scale);
};
