#pragma once
// The time axis along the bottom of a chart, and the one place that maps bar
// indexes to pixel columns for every pane of the chart. Indexes are slots of
// the data set's time axis: the bars, then the projected future bar times, so
// the visible range may run past the newest bar into empty future slots.
//
// Mapping (integer divisions truncate toward zero):
//   x(i)     = rightX - (last - i) * spacing
//   index(x) = last - (spacing / 2 + rightX - x) / spacing
// with rightX = client right - spacing / 2, the x of the last visible slot.
//
// Drawing tools read the mapping through ITimeScaleMapping.
//
// It also paints the date labels, draws the vertical time grid into the data
// panes, keeps the bar marked by the cross hairs and zooms when the axis is
// dragged. UI thread only.

#include "chart/tools/LineStudyTimeAxis.h"
#include "ui/window/BufferedWnd.h"

#include <cstdint>
#include <functional>
#include <string>

class CChartInfo;
struct CMXChartPalette;

// Installed by the application: sends a cursor time to every chart, which
// marks it with SetMarkerTime. Without one, nothing is sent.
void SetCursorTimeBroadcaster(std::function<void(std::int32_t)> broadcaster);
// Sends a cursor time through the installed broadcaster (other views' time
// axes use it); nothing without one.
void BroadcastCursorTime(std::int32_t time);

class CTimeScalePane : public CBufferedWnd, public ITimeScaleMapping
{
public:
    explicit CTimeScalePane(CChartInfo* chart);

    // Mapping.
    int IndexToX(int index) const override;
    int XToIndex(int x) const override;
    // -1 when the index is negative or past the time axis.
    int XToIndexChecked(int x) const;
    bool BracketX(int x, int& left, int& right) const;
    std::int32_t IndexToTime(int index) const override;
    int TimeToIndex(std::int32_t t) const override;
    int TimeToX(std::int32_t t) const;

    // Range and zoom.
    void UpdateVisibleRange(bool keepLast);
    void ResetSpacing(bool restore);
    void Scroll(int n);
    void FollowNewBar();
    void SetSpacing(int spacing);
    void StepBarSpacing(int step);
    void StepBarWidth(int step);
    void FitBarsToWidth(int n);

    // The bar marked by the cross hairs.
    void BroadcastTimeAtX(int x);
    bool SetMarkerTime(std::int32_t t);
    void MoveMarker(int n);
    bool ClearMarker();
    std::int32_t GetMarkedTime() const;
    bool IsMarkerInFuture() const;
    std::int32_t GetMarkedFutureTime() const;
    int GetMarkedIndex() const { return m_markedIndex; }
    void DrawMarker(CDC* dc, COLORREF colour, const CRect& rect) const;
    void DrawGridLines(CDC* dc, const CMXChartPalette& colours, const CRect& rect) const;

    int GetFirstVisibleIndex() const override { return m_firstIndex; }
    int GetLastVisibleIndex() const override { return m_lastIndex; }
    int GetBarSpacing() const override { return Spacing(); }
    int GetRightX() const { return m_rightX; }

    // Month step of daily labels for a spacing and the widest month name.
    static int DailyMonthStep(int spacing, int widestMonth);

    void DrawPane(CDC* dc) override;

protected:
    void OnSize(UINT type, int cx, int cy) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message) override;

private:
    int Spacing() const;
    int ClientRight() const;
    int SlotCount() const;
    bool HasBars() const;
    void RecomputeRight();
    // Draws the labels of slots first..last starting at x.
    void DrawLabels(CDC* dc, int first, int last) const;
    void DrawMinuteLabels(CDC* dc, int first, int last, int x) const;
    void DrawHourLabels(CDC* dc, int first, int last, int x) const;
    void DrawDailyLabels(CDC* dc, int first, int last, int x) const;
    void DrawWeeklyLabels(CDC* dc, int first, int last, int x) const;
    void DrawMonthlyLabels(CDC* dc, int first, int last, int x) const;
    void DrawSpan(CDC* dc, int left, int right, const std::string& text) const;
    void DrawMarkerLabel(CDC* dc, const CMXChartPalette& colours) const;

    CChartInfo* m_chart;
    int m_firstIndex = 0;
    int m_lastIndex = 0;
    int m_rightX = 0;
    int m_markedIndex = -1;
    int m_dragStartX = 0;
    bool m_dragging = false;
};
