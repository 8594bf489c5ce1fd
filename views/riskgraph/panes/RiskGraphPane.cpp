/*
 * Paints the profit and loss curves of the active spreads against the underlying price and handles
 * the mouse and menu over them. With the chart hidden, price runs along x and profit along y; with
 * the chart shown the two swap, so that price lines up with the chart's vertical axis. Drawing
 * code therefore works in "along" (price) and "across" (profit) pixels and turns them into points
 * through At and Span. DrawPane first refreshes the curve samples, one per price pixel, which the
 * fill, the curves and the data window rows then read. Menu commands mostly go out through
 * callbacks that may be unset.
 */
#include "views/riskgraph/panes/RiskGraphPane.h"
#include "views/riskgraph/panes/PricePanMouse.h"

#include "chart/PriceScalePane.h"
#include "core/util/DateTime.h"
#include "core/util/DisplayFormat.h"
#include "platform/menus/Menu.h"
#include "platform/paint/Dc.h"
#include "platform/paint/GdiObjects.h"
#include "ui/theme/DrawUtils.h"
#include "ui/theme/PenStyle.h"
#include "ui/theme/VisualManager.h"
#include "views/riskgraph/RiskGraphCurves.h"
#include "views/riskgraph/RiskGraphInfo.h"
#include "views/riskgraph/panes/HorzPricePane.h"
#include "views/riskgraph/panes/RiskGraphDataWnd.h"
#include "views/riskgraph/panes/UnderlyingPricePane.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace
{
// Probability levels: probability below, 1, 2, 3 deviations below, probability above, 1, 2, 3 above.
constexpr int kProbabilityBelow = 0;
constexpr int kDeviationBelow = 1;
constexpr int kProbabilityAbove = 4;
constexpr int kDeviationAbove = 5;

// DBL_MIN marks a level that has no value; infinities and NaN are refused too, since they have no
// pixel.
bool PaneLevelSet(double level)
{
    return level != DBL_MIN && std::isfinite(level);
}
} // namespace

// The style packs pen style and width into one number from 0 to 14: five GDI pen styles times
// three widths. Style 7 gives 7 / 3 = 2, which is PS_DOT, and width 7 % 3 + 1 = 2. Anything else
// falls back to a thin solid line.
PlotLinePenStyle PlotLinePen(int style)
{
    if (style < 0 || style > 14)
        return {PS_SOLID, 1};
    return {style / 3, style % 3 + 1};
}

RiskGraphPane::RiskGraphPane(RiskGraphInfo& chart) : m_info(chart) {}

// PriceAtX, PriceToX and ValueToY use the layout with the chart hidden and do not look at
// ChartShown. Code that runs in both layouts goes through PriceAt, PriceToPixel and ProfitToPixel.
// A missing axis gives 0.
double RiskGraphPane::PriceAtX(int x) const
{
    const CUnderlyingPricePane* axis = m_info.m_underlyingPricePane;
    return axis ? axis->XToValue(m_info.m_scales[0], x) : 0.0;
}

int RiskGraphPane::PriceToX(double price) const
{
    const CUnderlyingPricePane* axis = m_info.m_underlyingPricePane;
    return axis ? axis->ValueToX(m_info.m_scales[0], price) : 0;
}

int RiskGraphPane::ValueToY(double value) const
{
    CPriceScalePane* axis = m_info.m_priceScalePane;
    return axis ? axis->GetAxis().ValueToY(m_info.m_scales[2], value) : 0;
}

bool RiskGraphPane::ChartShown() const
{
    return m_info.m_chartShown;
}

// The pixel is a column with the chart hidden and a row with it shown, where the chart's own price
// axis and scale convert it. Without them the price is 0.
double RiskGraphPane::PriceAt(int pixel) const
{
    if (!ChartShown())
        return PriceAtX(pixel);
    CPriceScalePane* axis = m_info.GetChartPriceAxis();
    const ValueScale* scale = m_info.GetChartPriceScale();
    return axis != nullptr && scale != nullptr ? axis->GetAxis().YToValue(*scale, pixel) : 0.0;
}

int RiskGraphPane::PriceToPixel(double price) const
{
    if (!ChartShown())
        return PriceToX(price);
    CPriceScalePane* axis = m_info.GetChartPriceAxis();
    const ValueScale* scale = m_info.GetChartPriceScale();
    return axis != nullptr && scale != nullptr ? axis->GetAxis().ValueToY(*scale, price) : 0;
}

// Profit is measured on scale 2 up the pane with the chart hidden, and on scale 4 along the
// horizontal axis with the chart shown.
int RiskGraphPane::ProfitToPixel(double value) const
{
    if (!ChartShown())
        return ValueToY(value);
    const CHorzPricePane* axis = m_info.m_horzPricePane;
    return axis != nullptr ? axis->ValueToX(m_info.m_scales[4], value) : 0;
}

// Along 30 and across 80 is the point (30, 80) with the chart hidden and (80, 30) with it shown.
CPoint RiskGraphPane::At(int along, int across) const
{
    return ChartShown() ? CPoint(across, along) : CPoint(along, across);
}

// The ends may come in either order: Span(50, 20, 10, 5) covers x 20 to 50 and y 5 to 10 with the
// chart hidden, and x 5 to 10 and y 20 to 50 with it shown.
CRect RiskGraphPane::Span(int along1, int along2, int across1, int across2) const
{
    CRect rect(At(std::min(along1, along2), std::min(across1, across2)),
               At(std::max(along1, along2), std::max(across1, across2)));
    rect.NormalizeRect();
    return rect;
}

int RiskGraphPane::AlongExtent(const CRect& client) const
{
    return ChartShown() ? client.bottom : client.right;
}

int RiskGraphPane::AcrossExtent(const CRect& client) const
{
    return ChartShown() ? client.right : client.bottom;
}

// The result tells about the vertical axis's width alone; the answers of the two tick updates are
// dropped.
bool RiskGraphPane::UpdateScales(int)
{
    if (m_info.m_underlyingPricePane)
        m_info.m_underlyingPricePane->UpdateDirtyTicks();
    if (m_info.m_horzPricePane)
        m_info.m_horzPricePane->UpdateDirtyTicks();
    return m_info.m_priceScalePane && m_info.m_priceScalePane->UpdateWidth();
}

// ---------------------------------------------------------------------------
// Samples

void RiskGraphPane::RefreshSamples(const CRect& client)
{
    // The chart may be shown before it has a price scale; the risk graph's own price scale then
    // stands in for the comparison.
    const ValueScale* chartPrice = ChartShown() ? m_info.GetChartPriceScale() : nullptr;
    const ValueScale& price = chartPrice != nullptr ? *chartPrice : m_info.m_scales[0];
    const ValueScale& profit = m_info.m_scales[ChartShown() ? 4 : 2];
    const std::array<double, 4> ranges{price.min, price.max, profit.min, profit.max};
    // Samples belong to pixels, so a pan or zoom of either axis makes them stale. They are kept
    // while the chart still lists this pane in m_plotLineExtras and the four range ends are
    // unchanged.
    if (m_info.m_plotLineExtras.count(this) != 0 && ranges == m_lastRanges)
        return;
    RebuildSamples(AlongExtent(client), [this](int pixel) { return PriceAt(pixel); });
    m_info.MarkSamplesCurrent(this);
    m_lastRanges = ranges;
}

void RiskGraphPane::RebuildSamples(int columns, const std::function<double(int)>& priceAt)
{
    // A pane without extent keeps its old samples.
    if (columns <= 0)
        return;
    m_samples.clear();
    for (const OptionSpreadData& entry : m_info.GetActiveSpreads())
    {
        PaneCurveSamples& samples = m_samples[entry.spread.legs];
        samples.colour = entry.color;
        samples.maxPL.reserve(static_cast<size_t>(columns));
        samples.minPL.reserve(static_cast<size_t>(columns));
        std::vector<CurveKey> keys;
        std::vector<PaneLineSamples*> lines;
        bool firstEnabled = true;
        for (const RiskGraphPlotLineData& line : m_info.m_plotLines)
        {
            if (!line.enabled)
                continue;
            samples.curves.push_back({line, {}});
            // The key is told whether its line is the first enabled one; disabled lines before it
            // do not count.
            keys.push_back(MakeCurveKey(m_info, entry.spread, line, firstEnabled));
            firstEnabled = false;
        }
        std::vector<const NowAndLaterOptionSpreadValueCalc*> shown;
        for (const CurveKey& key : keys)
        {
            const auto found = m_info.m_currentCurves.find(key);
            // A curve that has not been calculated is null here. Its line then stays without
            // values, which DrawCurves and AddDataRows skip.
            shown.push_back(found != m_info.m_currentCurves.end() ? found->second.get() : nullptr);
        }
        for (size_t k = 0; k < shown.size(); ++k)
            if (shown[k])
                samples.curves[k].values.reserve(static_cast<size_t>(columns));
        for (int i = 0; i < columns; ++i)
        {
            const double p = priceAt(i);
            // Both start at marker values that survive when no curve gives a value at this pixel;
            // FillProfitLoss looks for them.
            double lo = kNoSmallestPL;
            double hi = kNoLargestPL;
            for (size_t k = 0; k < shown.size(); ++k)
            {
                if (!shown[k])
                    continue;
                // The stored values do not have the spread's cost taken off. That happens when
                // they are drawn or listed, so a new cost needs no new samples.
                const double v = shown[k]->ValueAt(p, ValueGreeksPL::ProfitLoss, 0.0);
                samples.curves[k].values.push_back(v);
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
            samples.minPL.push_back(lo);
            samples.maxPL.push_back(hi);
        }
    }
}

// ---------------------------------------------------------------------------
// Drawing

void RiskGraphPane::DrawPane(CDC* dc)
{
    CRect client;
    GetClientRect(&client);
    const ChartColorTable& colours = m_info.GetColors();
    const CMXColorScheme& scheme = GetColorScheme();
    dc->FillSolidRect(&client, colours.chartBackground);
    // This comes before the fill and the curves, which both read m_samples. Later steps paint over
    // earlier ones: shading, fill and zones lie under the grid, and the curves come last.
    RefreshSamples(client);
    const int step = ColumnStep(AlongExtent(client));
    dc->SetBkMode(TRANSPARENT);

    const RiskGraphProbabilityCriteria& probability = m_info.m_probability;
    if (probability.shadeStandardDeviation)
        ShadeStdDev(dc, client);
    FillProfitLoss(dc, client, step);
    if (probability.callsIdealStrikeZone)
        DrawStrikeZone(dc, client, true, kCallsZoneColour);
    if (probability.putsIdealStrikeZone)
        DrawStrikeZone(dc, client, false, kPutsZoneColour);

    DrawGridAndCrossHairs(dc, client);

    if (probability.displayProbability)
    {
        DrawProbabilityLines(dc, client);
        if (probability.displayStdDevQuarters)
            DrawQuarterLines(dc, client, colours.crosshairs);
    }
    // A negative price means that none is known. It is read once, so the value tested is also the
    // value drawn.
    if (const double price = m_info.m_underlyingPrice.load(); price >= 0)
        DrawPriceLine(dc, client, price, PS_DOT, 1, scheme.plotScaleText);
    DrawValueLine(dc, client, 0.0, PS_DOT, scheme.plotScaleText);
    // Markers are placed with PriceToX and ValueToY, which fit the layout with the chart hidden.
    if (!ChartShown())
        DrawMarkers(dc);
    DrawProfitLines(dc, client);
    DrawCurves(dc, client, step);
}

void RiskGraphPane::DrawGridAndCrossHairs(CDC* dc, const CRect& client)
{
    const ChartColorTable& colours = m_info.GetColors();
    // The axes swap their parts here: the profit axis gives the vertical lines and the chart's
    // price axis the horizontal ones. In the other layout the price axis gives the vertical lines.
    // An axis that does not exist is left out.
    if (ChartShown())
    {
        CPriceScalePane* priceAxis = m_info.GetChartPriceAxis();
        CHorzPricePane* profitAxis = m_info.m_horzPricePane;
        if (m_info.grid && profitAxis != nullptr)
            profitAxis->DrawGridLines(dc, colours.grid, m_info.m_scales[4], client);
        if (m_info.grid && priceAxis != nullptr)
            priceAxis->GetAxis().DrawGridLines(dc, colours.grid, client);
        if (m_info.crossHairs && profitAxis != nullptr)
            profitAxis->DrawCrosshairLine(dc, colours.crosshairs, m_info.m_scales[4], client);
        if (m_info.crossHairs && priceAxis != nullptr)
            priceAxis->GetAxis().DrawLastValueLine(dc, colours.crosshairs, client);
        return;
    }
    if (m_info.grid && m_info.m_underlyingPricePane)
        m_info.m_underlyingPricePane->DrawGridLines(dc, colours.grid, m_info.m_scales[0], client);
    if (m_info.grid && m_info.m_priceScalePane)
        m_info.m_priceScalePane->GetAxis().DrawScaleGridLines(dc, colours.grid, client, m_info.m_scales[2]);
    if (m_info.crossHairs && m_info.m_underlyingPricePane)
        m_info.m_underlyingPricePane->DrawCrosshairLine(dc, colours.crosshairs, m_info.m_scales[0], client);
    if (m_info.crossHairs && m_info.m_priceScalePane)
        m_info.m_priceScalePane->GetAxis().DrawScaleLastValueLine(dc, colours.crosshairs, client,
                                                                  m_info.m_scales[2]);
}

void RiskGraphPane::ShadeStdDev(CDC* dc, const CRect& client)
{
    const CMXColorScheme& scheme = GetColorScheme();
    const auto& levels = m_info.m_probabilityLevels;
    const COLORREF shades[3] = {scheme.pricePaneBackground, scheme.deviationShadeMiddle,
                                scheme.deviationShadeOuter};
    // Pixels [a, b) of the price axis across the whole pane.
    const auto fill = [&](int a, int b, COLORREF colour)
    {
        // Levels that fall on the same pixel, or beyond the edge reached so far, give no band.
        if (b > a)
        {
            const CRect band = Span(a, b, 0, AcrossExtent(client));
            dc->FillSolidRect(&band, colour);
        }
    };
    // Prices rise along x with the chart hidden, up the pane (towards row 0) with it shown: each
    // side starts at the end of its low or high prices and moves inwards level by level.
    const bool shown = ChartShown();
    int edge = shown ? client.bottom - 1 : 0;
    for (int deviation = 3; deviation >= 1; --deviation)
    {
        // With the chart hidden and the 3, 2 and 1 deviation levels at columns 20, 50 and 80, the
        // bands are [0, 20) in the outer shade, [20, 50) in the middle one and [50, 80) in the
        // pane background. The stretch between the two 1 deviation levels keeps the chart
        // background.
        const double level = levels[kDeviationBelow + deviation - 1];
        // An unset level leaves the edge where it is, so the next level inwards also covers its
        // band.
        if (!PaneLevelSet(level))
            continue;
        const int p = PriceToPixel(level);
        if (shown)
            fill(p, edge, shades[deviation - 1]);
        else
            fill(edge, p, shades[deviation - 1]);
        edge = p;
    }
    edge = shown ? 0 : client.right - 1;
    for (int deviation = 3; deviation >= 1; --deviation)
    {
        const double level = levels[kDeviationAbove + deviation - 1];
        if (!PaneLevelSet(level))
            continue;
        // The high side mirrors the low one: bands run from the end with the high prices down to
        // the 1 deviation level above.
        const int p = PriceToPixel(level);
        if (shown)
            fill(edge, p, shades[deviation - 1]);
        else
            fill(p, edge, shades[deviation - 1]);
        edge = p;
    }
}

void RiskGraphPane::FillProfitLoss(CDC* dc, const CRect& client, int step)
{
    std::vector<CPoint> upper;
    std::vector<CPoint> lower;
    const std::vector<OptionSpreadData> spreads = m_info.GetActiveSpreads();
    const bool shown = ChartShown();
    const int across = AcrossExtent(client);
    // The points are (pixel along the price axis, pixel across it).
    for (int x = 0; x < AlongExtent(client); x += step)
    {
        // Part of the axis may lie below zero, where an underlying has no price.
        if (PriceAt(x) < 0)
            continue;
        bool any = false;
        double least = 0.0;
        double greatest = 0.0;
        for (const OptionSpreadData& entry : spreads)
        {
            // A spread without prices has no cost to take off, so it adds nothing to this column.
            const std::optional<SpreadPrices> prices = m_info.FindSpreadPrices(entry.spread.legs);
            const auto found = m_samples.find(entry.spread.legs);
            if (!prices || found == m_samples.end())
                continue;
            const PaneCurveSamples& samples = found->second;
            const size_t column = static_cast<size_t>(x);
            // The samples can be shorter than the pane; columns beyond them are skipped.
            if (column >= samples.maxPL.size())
                continue;
            // A column none of the spread's curves reaches holds no P/L: leave the spread out.
            if (samples.maxPL[column] == kNoLargestPL || samples.minPL[column] == kNoSmallestPL)
                continue;
            const double high = samples.maxPL[column] - prices->cost;
            const double low = samples.minPL[column] - prices->cost;
            if (!any)
            {
                // The first spread sets both bounds. Starting from the zeros above would pull zero
                // into the range even when no spread comes near it.
                least = std::min(high, low);
                greatest = std::max(high, low);
                any = true;
                continue;
            }
            least = std::min({least, high, low});
            greatest = std::max({greatest, high, low});
        }
        if (!any)
            continue;
        // Profit lies above the zero line with the chart hidden, right of it with the chart shown.
        const int high = ProfitToPixel(std::max(greatest, 0.0));
        // Clamping at zero splits the range into a profit part and a loss part. A range of -40 to
        // 120 gives points at 120 and -40; a range of 25 to 60 gives 60 and 0, and the 0 lies on
        // the zero line and ends a loss run.
        const int low = ProfitToPixel(std::min(least, 0.0));
        // The limit at the pane's edge keeps values far off the scale from stretching the path
        // beyond the pane.
        upper.emplace_back(x, shown ? std::min(across, high) : std::max(0, high));
        lower.emplace_back(x, shown ? std::max(0, low) : std::min(across, low));
    }

    const int y0 = ProfitToPixel(0.0);
    const CMXColorScheme& scheme = GetColorScheme();
    const auto fillRuns = [&](const std::vector<CPoint>& points, bool profit, COLORREF colour)
    {
        bool open = false;
        int previousX = 0;
        for (const CPoint& point : points)
        {
            // Profit has smaller pixels than the zero line with the chart hidden and larger ones
            // with it shown; loss is the reverse. A point on the line itself is outside and closes
            // the run.
            const bool inside = (profit != shown) ? point.y < y0 : point.y > y0;
            if (inside)
            {
                if (!open)
                {
                    // A run starts on the zero line, follows the points and returns to the line at
                    // the last column inside, so the filled shape has a flat side along zero.
                    dc->BeginPath();
                    dc->MoveTo(At(point.x, y0));
                    open = true;
                }
                dc->LineTo(At(point.x, point.y));
            }
            else if (open)
            {
                dc->LineTo(At(previousX, y0));
                FillPathSolid(dc, colour);
                open = false;
            }
            previousX = point.x;
        }
        // A run that reaches the last column meets no outside point, so it is closed here.
        if (open)
        {
            dc->LineTo(At(previousX, y0));
            FillPathSolid(dc, colour);
        }
    };
    fillRuns(upper, true, scheme.profitFill);
    fillRuns(lower, false, scheme.lossFill);
}

void RiskGraphPane::DrawStrikeZone(CDC* dc, const CRect& client, bool calls, COLORREF colour)
{
    const double price = m_info.m_underlyingPrice.load();
    const double deviation = m_info.m_probabilityLevels[calls ? kDeviationAbove : kDeviationBelow];
    if (price < 0 || !PaneLevelSet(deviation))
        return;
    static constexpr int kDivisors[3] = {48, 32, 16};
    const int divisor = kDivisors[std::clamp(m_info.m_probability.strikeZoneSize, 0, 2)];
    // The zone is centred a third of the way from the price to the 1 deviation level and is as
    // wide as that third. With the price at 100 and the level at 112, d is 4, the centre 104 and
    // the zone 102 to 106. For puts with the level at 88 it is 98 to 94.
    const double d = calls ? (deviation - price) / 3 : (price - deviation) / 3;
    const double centre = calls ? price + d : price - d;
    const int near = PriceToPixel(calls ? centre - d / 2 : centre + d / 2);
    const int far = PriceToPixel(calls ? centre + d / 2 : centre - d / 2);
    const int middle = PriceToPixel(centre);
    // The denser tint runs from the near edge to a third past the middle: with near 200, middle
    // 220 and far 240, the split is at 226.
    const int split = middle + (far - middle) / 3;
    const int y0 = ProfitToPixel(0.0);
    // Half the zone's thickness around the zero line. With 480 pixels across, sizes 0, 1 and 2
    // give 10, 15 and 30.
    const int e = (ChartShown() ? client.Width() : client.Height()) / divisor;
    const auto span = [&](int a, int b) { return Span(a, b, y0 - e, y0 + e); };
    FillRectAlpha(dc, span(near, split), colour, 127);
    FillRectAlpha(dc, span(split, far), colour, 63);
    DrawRectOutline(dc, span(near, far), colour, 2);
}

void RiskGraphPane::DrawPriceLine(CDC* dc, const CRect& client, double price, int penStyle, int width,
                                  COLORREF colour)
{
    CSmartPen pen(penStyle, width, colour);
    CPen* old = dc->SelectObject(&pen);
    const int p = PriceToPixel(price);
    dc->MoveTo(At(p, 0));
    dc->LineTo(At(p, AcrossExtent(client)));
    // The old pen goes back before the local one is destroyed, because GDI must not lose a pen
    // that is still selected.
    dc->SelectObject(old);
}

void RiskGraphPane::DrawValueLine(CDC* dc, const CRect& client, double value, int penStyle, COLORREF colour)
{
    CSmartPen pen(penStyle, 1, colour);
    CPen* old = dc->SelectObject(&pen);
    const int v = ProfitToPixel(value);
    dc->MoveTo(At(0, v));
    dc->LineTo(At(AlongExtent(client), v));
    dc->SelectObject(old);
}

void RiskGraphPane::DrawProbabilityLines(CDC* dc, const CRect& client)
{
    for (int level : {kProbabilityBelow, kProbabilityAbove})
        if (PaneLevelSet(m_info.m_probabilityLevels[level]))
            DrawPriceLine(dc, client, m_info.m_probabilityLevels[level], PS_SOLID, 3,
                          m_info.m_probability.color);
}

void RiskGraphPane::DrawQuarterLines(CDC* dc, const CRect& client, COLORREF colour)
{
    const double price = m_info.m_underlyingPrice.load();
    if (price < 0)
        return;
    const double below = m_info.m_probabilityLevels[kDeviationBelow];
    const double above = m_info.m_probabilityLevels[kDeviationAbove];
    // The lines divide the way from the price to each 1 deviation level into quarters. With the
    // price at 100 and levels at 92 and 112 they stand at 98, 96 and 94 below, and at 103, 106 and
    // 109 above.
    for (int k = 1; k <= 3; ++k)
    {
        if (PaneLevelSet(below))
            DrawPriceLine(dc, client, price - k * (price - below) / 4, PS_DOT, 1, colour);
        if (PaneLevelSet(above))
            DrawPriceLine(dc, client, price + k * (above - price) / 4, PS_DOT, 1, colour);
    }
}

void RiskGraphPane::DrawMarkers(CDC* dc)
{
    if (m_info.m_markers.empty())
        return;
    const CPenStyle& style = m_info.m_probability.markers;
    const int h = style.markerSize / 2;
    const int y0 = ValueToY(0.0);
    for (const RiskGraphMarker& marker : m_info.m_markers)
    {
        const int x = PriceToX(marker.price);
        // The side picks the painter as well as the place: a positive side sits half a marker
        // above the zero line, any other side half a marker below it. A type without a painter
        // draws nothing.
        const MarkerPainter painter =
            marker.side > 0 ? GetMarkerPainter(style.markerType) : GetLinePainter(style.markerType);
        if (painter)
            painter(dc, x, marker.side > 0 ? y0 - h : y0 + h, style.markerSize,
                    static_cast<COLORREF>(style.markerColor));
    }
}

void RiskGraphPane::DrawProfitLines(CDC* dc, const CRect& client)
{
    for (const OptionSpreadData& entry : m_info.GetActiveSpreads())
    {
        if (entry.spread.legs.empty())
            continue;
        const std::optional<SpreadPrices> prices = m_info.FindSpreadPrices(entry.spread.legs);
        // An open profit of exactly zero gets no line; the zero line is drawn already.
        if (prices && prices->openProfit != 0.0)
            DrawValueLine(dc, client, prices->openProfit, PS_DOT, entry.color);
    }
}

void RiskGraphPane::DrawCurves(CDC* dc, const CRect& client, int step)
{
    for (const auto& [legs, samples] : m_samples)
    {
        if (legs.empty())
            continue;
        const std::optional<SpreadPrices> prices = m_info.FindSpreadPrices(legs);
        if (!prices)
            continue;
        for (const PaneLineSamples& line : samples.curves)
        {
            if (line.values.empty() || !line.line.enabled)
                continue;
            // The smaller of pane and sample count bounds the pixels handed out below, so the
            // index into the values stays in range.
            const int limit = std::min(AlongExtent(client), static_cast<int>(line.values.size()));
            const double cost = prices->cost;
            // (pixel along the price axis, pixel across it)
            const std::vector<CPoint> points = ColumnPolyline(
                limit, step, [this](int pixel) { return PriceAt(pixel); },
                [&line, cost](int pixel) { return line.values[static_cast<size_t>(pixel)] - cost; },
                [this](double value) { return ProfitToPixel(value); });
            // No point may be left to draw, and front() needs at least one.
            if (points.empty())
                continue;
            const PlotLinePenStyle penStyle = PlotLinePen(line.line.style);
            CSmartPen pen(penStyle.penStyle, penStyle.width, samples.colour);
            CPen* old = dc->SelectObject(&pen);
            dc->MoveTo(At(points.front().x, points.front().y));
            for (std::size_t i = 1; i < points.size(); ++i)
                dc->LineTo(At(points[i].x, points[i].y));
            dc->SelectObject(old);
        }
    }
}

void RiskGraphPane::AddDataRows(double price)
{
    if (!m_info.m_dataWnd)
        return;
    // The price goes back to a pixel because the samples are kept by pixel. The row therefore
    // shows the same value as the curve drawn there, without a new calculation.
    const int i = PriceToPixel(price);
    if (i < 0)
        return;
    for (const auto& [legs, samples] : m_samples)
    {
        if (legs.empty())
            continue;
        const std::optional<SpreadPrices> prices = m_info.FindSpreadPrices(legs);
        if (!prices)
            continue;
        for (const PaneLineSamples& line : samples.curves)
        {
            if (line.values.empty() || !line.line.enabled || static_cast<size_t>(i) >= line.values.size())
                continue;
            // A date of -1 stands for today, so the label changes with the day.
            const std::string label = FormatDate(line.line.date == -1 ? TodayLocal() : line.line.date, false);
            std::string value;
            // As in the drawing, the cost comes off here: a sample of 340 with a cost of 215 is
            // listed as 125.
            FormatPrice(value, line.values[static_cast<size_t>(i)] - prices->cost, 2);
            m_info.m_dataWnd->AddRow(label.c_str(), value.c_str(), samples.colour);
        }
    }
}

// ---------------------------------------------------------------------------
// Mouse and commands

void RiskGraphPane::OnLButtonDown(UINT, CPoint point)
{
    // The chart pans its own price axis; this pane pans only the horizontal one.
    if (!ChartShown())
        m_mouse.Press(*this, point);
}

void RiskGraphPane::OnLButtonUp(UINT, CPoint)
{
    m_mouse.Release(*this);
}

void RiskGraphPane::OnMouseMove(UINT, CPoint point)
{
    // This runs before the cross hair test, so that dragging pans with the cross hairs off too.
    m_mouse.Move(*this, m_info, point);
    if (!m_info.crossHairs)
        return;
    if (ChartShown())
    {
        if (CPriceScalePane* priceAxis = m_info.GetChartPriceAxis())
        {
            priceAxis->ShowCursorValue(point.y);
            priceAxis->Invalidate(FALSE);
        }
        if (m_info.m_horzPricePane != nullptr)
            m_info.m_horzPricePane->ShowCrosshairAt(point.x);
    }
    else
        PricePanMouse::ShowCrosshair(m_info, m_info.m_priceScalePane, point);
    // The cross hair lines are part of this pane's own drawing, so it has to repaint along with
    // the axes.
    Invalidate(FALSE);
    // The price runs along y with the chart shown and along x with it hidden.
    m_info.ShowCrosshairData(PriceAt(ChartShown() ? point.y : point.x));
}

void RiskGraphPane::OnMouseLeave()
{
    // Leaving ends the drag as well, so a pan does not go on when the mouse comes back.
    m_mouse.Leave(true);
    if (ChartShown())
    {
        // Nothing is repainted when the profit axis had no cross hair to clear.
        if (m_info.m_horzPricePane == nullptr || !m_info.m_horzPricePane->ClearCrosshair())
            return;
    }
    else
        PricePanMouse::ClearCrosshair(m_info, m_info.m_priceScalePane);
    Invalidate(FALSE);
}

void RiskGraphPane::OnLButtonDblClk(UINT, CPoint point)
{
    if (ChartShown())
        return;
    const int h = m_info.m_probability.markers.markerSize / 2;
    const double price = PriceAtX(point.x);
    // The prices half a marker to either side of the click go along with it, so the reach in price
    // follows the zoom. A marker size of 9 reaches 4 pixels each way.
    const double left = PriceAtX(point.x - h);
    const double right = PriceAtX(point.x + h);
    // A click above the zero line gives side 1; on or below it, -1. DrawMarkers tells the sides
    // apart by the sign.
    const int side = point.y < ValueToY(0.0) ? 1 : -1;
    m_info.ToggleMarker(price, std::min(left, right), std::max(left, right), side);
    Invalidate(FALSE);
}

void RiskGraphPane::OnContextMenu(CWnd*, CPoint point)
{
    CMenu menu;
    menu.CreatePopupMenu();
    CMenu add;
    add.CreatePopupMenu();
    const char* names[6] = {"Value", "Delta", "Gamma", "Theta", "Vega", "Rho"};
    // The ids run on from kAddStudyFirst in the order of the names, and OnCommand subtracts it to
    // get the index back: "Theta" is 3. A new name needs the id range there widened too.
    for (UINT i = 0; i < 6; ++i)
        add.AppendMenu(MF_STRING, kAddStudyFirst + i, names[i]);
    // The studies belong to the profit/loss plot; the chart has none to add or remove.
    const bool studiesShown = !ChartShown() && m_canAddStudy;
    // The callback is asked only when it is set. Its answer enables either adding or removing,
    // never both.
    const bool canAdd = studiesShown && m_canAddStudy();
    const bool canRemove = studiesShown && !m_canAddStudy();
    // Detach gives the pop-up to the menu, which destroys it with itself; otherwise both CMenu
    // objects would own one handle.
    menu.AppendMenu(MF_POPUP | (canAdd ? 0 : MF_GRAYED), reinterpret_cast<UINT_PTR>(add.Detach()),
                    "Add Study");
    menu.AppendMenu(MF_STRING | (canRemove ? 0 : MF_GRAYED), kRemoveStudy, "Remove Study");
    menu.AppendMenu(MF_SEPARATOR);
    menu.AppendMenu(MF_STRING, kReset, "Reset");
    menu.AppendMenu(MF_SEPARATOR);
    menu.AppendMenu(MF_STRING, kZoomIn, "Zoom In");
    menu.AppendMenu(MF_STRING, kZoomOut, "Zoom Out");
    menu.AppendMenu(MF_SEPARATOR);
    menu.AppendMenu(MF_STRING | (m_info.m_markers.empty() ? MF_GRAYED : 0), kRemoveAllMarkers,
                    "Remove All Markers");
    // A context menu message carries screen coordinates, so the point needs no conversion.
    TrackContextMenu(menu.GetSafeHmenu(), point.x, point.y, this, true);
}

BOOL RiskGraphPane::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // The low word holds the command id. Ids of this pane's menu count as handled even when their
    // callback is unset; others go on to the base class.
    const UINT id = LOWORD(wParam);
    if (id >= kAddStudyFirst && id < kAddStudyFirst + 6)
    {
        if (m_addStudy)
            m_addStudy(static_cast<int>(id - kAddStudyFirst));
        return TRUE;
    }
    switch (id)
    {
    case kRemoveStudy:
        if (m_removeStudy)
            m_removeStudy();
        return TRUE;
    case kReset:
        if (m_reset)
            m_reset();
        return TRUE;
    case kZoomIn:
    case kZoomOut:
        if (m_zoom)
            m_zoom(id == kZoomIn);
        return TRUE;
    case kRemoveAllMarkers:
        m_info.ClearMarkers();
        // The markers are painted by this pane, so it repaints itself after clearing them.
        Invalidate(FALSE);
        return TRUE;
    default:
        return CBufferedWnd::OnCommand(wParam, lParam);
    }
}
