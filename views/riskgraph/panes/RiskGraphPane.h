#pragma once
// The risk graph's main plot: the profit and loss of every evaluated spread on
// every enabled plot line against the underlying price, with the profit and
// loss areas, the standard-deviation shading, the ideal strike zones, the
// probability and quarter lines, grid and cross hairs, the price, zero and
// open-profit lines and the user's price markers. The P/L of every curve is
// cached per pixel column, so that painting never evaluates a curve.
// UI thread only.

#include "options/spread/OptionSpread.h"
#include "ui/window/BufferedWnd.h"
#include "views/riskgraph/RiskGraphPlotLineData.h"
#include "views/riskgraph/panes/ColumnPolyline.h"
#include "views/riskgraph/panes/PricePanMouse.h"

#include <array>
#include <functional>
#include <map>
#include <vector>

class RiskGraphInfo;

// The curve P/L of one plot line per pixel column (empty while the curve is not displayed).
struct PaneLineSamples
{
    RiskGraphPlotLineData line;
    std::vector<double> values;
};

// The columns of one spread: its colour, the extremes over its curves and each line's values.
struct PaneCurveSamples
{
    COLORREF colour = 0;
    std::vector<double> maxPL;
    std::vector<double> minPL;
    std::vector<PaneLineSamples> curves;
};

// The starting extremes of a column where no curve has a value.
constexpr double kNoLargestPL = -2147483647.0;
constexpr double kNoSmallestPL = 2147483647.0;

// A curve's pen from its plot line's style number: pattern style / 3, width style % 3 + 1;
// any number outside 0-14 is a solid 1-pixel pen.
struct PlotLinePenStyle
{
    int penStyle = 0;
    int width = 1;
};
PlotLinePenStyle PlotLinePen(int style);

class RiskGraphPane : public CBufferedWnd
{
public:
    // Commands of the pane's menu.
    static constexpr UINT kAddStudyFirst = 4448; // Value .. Rho: 4448-4453
    static constexpr UINT kRemoveStudy = 4059;
    static constexpr UINT kReset = 32781;
    static constexpr UINT kZoomIn = 33809;
    static constexpr UINT kZoomOut = 33820;
    static constexpr UINT kRemoveAllMarkers = 33826;
    static constexpr COLORREF kCallsZoneColour = RGB(51, 102, 204);
    static constexpr COLORREF kPutsZoneColour = RGB(204, 51, 51);

    explicit RiskGraphPane(RiskGraphInfo& chart);

    void DrawPane(CDC* dc) override;
    // The axes recompute their widths and ticks; answers whether the value axis width changed.
    virtual bool UpdateScales(int widths);

    // The data window's rows of the curves at a price.
    void AddDataRows(double price);

    // Rebuilds the per-column samples when the curves, plot lines or scales changed.
    void RefreshSamples(const CRect& client);
    void RebuildSamples(int columns, const std::function<double(int)>& priceAt);
    const std::map<std::vector<OptionSpread::Leg>, PaneCurveSamples, LegVectorLess>& GetSamples() const
    {
        return m_samples;
    }

    std::function<void(int)> m_addStudy;
    std::function<bool()> m_canAddStudy;
    std::function<void()> m_removeStudy;
    std::function<void()> m_reset;
    std::function<void(bool)> m_zoom;

protected:
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnLButtonDblClk(UINT flags, CPoint point) override;
    void OnMouseLeave() override;
    void OnContextMenu(CWnd* wnd, CPoint point) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    double PriceAtX(int x) const;
    int PriceToX(double price) const;
    int ValueToY(double value) const;
    // The layout's two axes. Chart hidden: prices along x (the underlying price axis), P/L up y
    // (the plot's value axis). Chart shown: prices up y (the chart's price axis), P/L along x
    // (the horizontal P/L axis under the plot).
    bool ChartShown() const;
    double PriceAt(int pixel) const;
    int PriceToPixel(double price) const;
    int ProfitToPixel(double value) const;
    // A point, or the rectangle between two of them, from places along the price axis and across it.
    CPoint At(int along, int across) const;
    CRect Span(int along1, int along2, int across1, int across2) const;
    int AlongExtent(const CRect& client) const;
    int AcrossExtent(const CRect& client) const;
    void DrawGridAndCrossHairs(CDC* dc, const CRect& client);
    void ShadeStdDev(CDC* dc, const CRect& client);
    void FillProfitLoss(CDC* dc, const CRect& client, int step);
    void DrawStrikeZone(CDC* dc, const CRect& client, bool calls, COLORREF colour);
    void DrawPriceLine(CDC* dc, const CRect& client, double price, int penStyle, int width, COLORREF colour);
    void DrawValueLine(CDC* dc, const CRect& client, double value, int penStyle, COLORREF colour);
    void DrawProbabilityLines(CDC* dc, const CRect& client);
    void DrawQuarterLines(CDC* dc, const CRect& client, COLORREF colour);
    void DrawMarkers(CDC* dc);
    void DrawProfitLines(CDC* dc, const CRect& client);
    void DrawCurves(CDC* dc, const CRect& client, int step);

    std::map<std::vector<OptionSpread::Leg>, PaneCurveSamples, LegVectorLess> m_samples;
    RiskGraphInfo& m_info;
    std::array<double, 4> m_lastRanges{-1.0, -1.0, -1.0, -1.0};
    PricePanMouse m_mouse;
};
