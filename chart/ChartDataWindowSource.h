#pragma once
// What a chart's Data Window reads of its chart: the rows the panes filled at
// the cursor bar, copied when they are filled (Take) so that a paint never
// sees them half written. UI thread only.

#include "chart/ChartInfo.h"
#include "chart/CrosshairWnd.h"

#include <vector>

class CChartDataWindowSource : public ICrosshairSource
{
public:
    explicit CChartDataWindowSource(CChartInfo& chart) : m_chart(chart) {}

    void LockData() override { m_chart.LockData(); }
    void UnlockData() override { m_chart.UnlockData(); }
    COLORREF GetBackgroundColor() const override { return m_chart.GetColors().dataWindowBackground; }
    COLORREF GetTextColor() const override { return m_chart.GetColors().dataWindowText; }
    CFont* GetChartFont() override;
    int GetTextHeight() const override { return m_chart.textHeight; }
    int GetTextMargin() const override;
    std::int32_t GetCrosshairTime() const override { return m_chart.dataWindowRows.barTime; }
    bool ShowsTimeRow() const override { return m_chart.interval != 0; }
    const std::vector<CrosshairRow>& GetRows() const override { return m_rows; }

    // Copies the chart's rows (the caller holds the chart's data lock).
    void Take();
    // No rows until the next Take.
    void Clear() { m_rows.clear(); }

private:
    CChartInfo& m_chart;
    std::vector<CrosshairRow> m_rows;
};
