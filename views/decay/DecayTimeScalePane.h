#pragma once
// The decay view's shared time axis: whole days from the first day (today)
// to the last day (the latest expiration), the x of each day for every plot
// pane, the day or month labels, and the hover day that every pane marks
// with a vertical line. UI thread only.

#include "ui/window/BufferedWnd.h"

#include <cstdint>

class CChartInfo;
struct CMXChartPalette;

// The whole-day mapping, integer arithmetic throughout. The last day sits
// half a margin inside the right edge; a day beyond the span maps to it.
struct DecayDayAxis
{
    std::int32_t firstDay = 0;
    std::int32_t lastDay = 0;
    int spacing = 6;
    int margin = 6; // the chart's default bar spacing
    int right = 0;  // the axis' client right edge

    int Days() const { return (lastDay - firstDay) / 86400; }
    // Spacing that fits the span into `width` pixels.
    int FitSpacing(int width) const;
    int DayToX(int day) const;
    int TimeToX(std::int32_t time) const { return DayToX((time - firstDay) / 86400); }
    int XToDay(int x) const;
};

class DecayTimeScalePane : public CBufferedWnd
{
public:
    explicit DecayTimeScalePane(CChartInfo* chart);

    void DrawPane(CDC* dc) override;

    void SetSpan(std::int32_t firstDay, std::int32_t lastDay);
    std::int32_t GetFirstDay() const { return m_axis.firstDay; }
    std::int32_t GetLastDay() const { return m_axis.lastDay; }
    // Writes the spacing that fits the span into the chart state.
    void FitSpacing();
    int DayToX(int day) const { return Axis().DayToX(day); }
    int TimeToX(std::int32_t time) const { return Axis().TimeToX(time); }
    int XToDay(int x) const { return Axis().XToDay(x); }
    DecayDayAxis Axis() const;

    // A plot pane's mouse at x: the day under it is broadcast to every chart
    // and decay view (which come back through SetHoverTime).
    void OnHoverX(int x);
    // True when the hover day changed. Times before the first day are ignored.
    bool SetHoverTime(std::int32_t time);
    int GetHoverDay() const { return m_hoverDay; }

    // Day grid and hover line of one plot pane.
    void DrawDayGrid(CDC* dc, const CMXChartPalette& colors, const CRect& rect) const;

protected:
    void OnSize(UINT type, int cx, int cy) override;

private:
    void DrawDayLabels(CDC* dc) const;
    void DrawMonthLabels(CDC* dc, int width) const;

    CChartInfo* m_chart;
    DecayDayAxis m_axis;
    int m_hoverDay = -1;
};
