/*
 * Supplies a chart's font, text margin and data rows, with Take replacing the previous copy of the
 * rows.
 */
#include "chart/ChartDataWindowSource.h"

#include <algorithm>

CFont* CChartDataWindowSource::GetChartFont()
{
    return m_chart.normalFont.GetSafeHandle() != nullptr ? &m_chart.normalFont : nullptr;
}

int CChartDataWindowSource::GetTextMargin() const
{
    // Never below 1, even while spaceWidth is 0.
    return std::max(1, m_chart.spaceWidth);
}

void CChartDataWindowSource::Take()
{
    const DataWindowRows& rows = m_chart.dataWindowRows;
    m_rows.clear();
    for (int i = 0; i < rows.GetCount(); ++i)
    {
        const DataWindowRows::Row& row = rows.GetRow(i);
        m_rows.push_back({row.name, row.value, row.decimals, static_cast<COLORREF>(row.colour)});
    }
}
