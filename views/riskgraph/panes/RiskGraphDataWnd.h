#pragma once
// The risk graph's floating data window: the underlying price under the
// cursor and one row per curve with its value there, in two columns that only
// grow. It is dragged by any point and kept inside its parent (the base).
// UI thread only.

#include "chart/CrosshairWnd.h"

#include <string>
#include <vector>

class CChartInfo;

class CRiskGraphDataWnd : public CCrosshairWnd
{
public:
    struct Row
    {
        std::string label;
        std::string value;
        COLORREF colour = 0;
    };

    explicit CRiskGraphDataWnd(CChartInfo& chart);
    ~CRiskGraphDataWnd() override;

    void AddRow(const char* label, const char* value, COLORREF colour);
    void ClearRows() { m_rows.clear(); }
    const std::vector<Row>& GetRows() const { return m_rows; }

    void DrawPane(CDC* dc) override;
    // Grows the columns to the rows' texts, sizes the client area to them and repaints.
    void Layout() override;

    // Column widths only grow; measured on a memory DC so that a window without a screen gets them too.
    void GrowColumns();
    int GetRowLabelWidth() const { return m_labelColumn; }
    int GetRowValueWidth() const { return m_valueColumn; }
    // The client size the rows need.
    CSize NeededSize() const;

private:
    class Source;
    int RowHeight() const;
    int Margin() const;

    CChartInfo& m_chart;
    Source* m_source;
    std::vector<Row> m_rows;
    int m_labelColumn = 0;
    int m_valueColumn = 0;
};
