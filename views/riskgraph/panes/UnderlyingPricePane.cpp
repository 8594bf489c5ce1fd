#include "views/riskgraph/panes/UnderlyingPricePane.h"
#include "platform/paint/Dc.h"

#include "chart/ChartInfo.h"
#include "ui/theme/DrawUtils.h"

void CUnderlyingPricePane::FillBackground(CDC* dc, const CRect& rect)
{
    if (!m_chartInfo)
    {
        CHorzPricePane::FillBackground(dc, rect);
        return;
    }
    const ChartColorTable& colours = m_chartInfo->GetColors();
    const ValueScale* first = GetFirstScale();
    DeviationBandStyle style{colours.scaleBackground, BlendColor(colours.scaleBackground, colours.text, 40),
                             &m_chartInfo->normalFont, m_chartInfo->textHeight};
    DrawDeviationBands(
        dc, rect, m_deviations, [this, first](double price) { return first ? ValueToX(*first, price) : 0; },
        style);
}
