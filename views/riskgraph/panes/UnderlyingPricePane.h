#pragma once
// The risk graph's price axis under the profit and loss plot: a horizontal
// axis whose background shows the underlying's one-, two- and three-deviation
// bands.

#include "chart/DeviationBands.h"
#include "views/riskgraph/panes/HorzPricePane.h"

class CUnderlyingPricePane : public CHorzPricePane
{
public:
    explicit CUnderlyingPricePane(CChartInfo* chart) : CHorzPricePane(chart) {}

    // The deviation prices the background shades; DBL_MIN where not known.
    void SetDeviationPrices(const DeviationPrices& prices) { m_deviations = prices; }
    const DeviationPrices& GetDeviationPrices() const { return m_deviations; }

    void FillBackground(CDC* dc, const CRect& rect) override;

private:
    DeviationPrices m_deviations{DBL_MIN, DBL_MIN, DBL_MIN, DBL_MIN, DBL_MIN, DBL_MIN};
};
