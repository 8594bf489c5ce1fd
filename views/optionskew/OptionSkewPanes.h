#pragma once
// The option skew view's drawing windows: the strike/days axis under the
// plot, the plot with its curves, reference lines and hover, and the line
// button of the settings band that shows a curve's pen. UI thread only.

#include "ui/controls/Button.h"
#include "ui/window/BufferedWnd.h"
#include "views/riskgraph/panes/HorzPricePane.h"

#include <cstdint>
#include <string>
#include <vector>

class CChartInfo;
class CFont;
class CPriceScalePane;
class OptionSkewModel;
struct SkewLineRequest;

namespace Gdiplus
{
struct PointF;
}

// The horizontal axis: strikes or days to expiration, minimum at the left. Margins of
// one text height of the measuring font on either side.
class OptionSkewHorzPricePane : public CHorzPricePane
{
public:
    OptionSkewHorzPricePane(CChartInfo* chart, OptionSkewModel* model);

    // Measures text height and space width with the font (not owned; null keeps the chart's).
    void SetMeasuringFont(CFont* font);
    int GetTextHeight() const { return m_textHeight; }
    int GetSpaceWidth() const { return m_spaceWidth; }
    // Two text heights and a space: the height the view gives the pane.
    int GetPaneHeight() const { return 2 * m_textHeight + m_spaceWidth; }

    void SetTitle(const std::string& title) { m_title = title; }
    const std::string& GetTitle() const { return m_title; }

    // The zoom of the view's commands: 2^(1/4) in, 2^(-1/4) out.
    void ZoomBy(double factor) { ZoomAboutCentre(factor); }
    // Badge 0 of every scale shows the value at x while the model's hover flag is on.
    void SetHover(int x);
    void ClearHover();

    void DrawPane(CDC* dc) override;

private:
    OptionSkewModel* m_model;
    std::string m_title;
    int m_textHeight = 0;
    int m_spaceWidth = 0;
};

// Where the points of one curve lie: one per point with a finite value, in the curve's
// order (strike order on a strike axis, expiration order on a days axis).
std::vector<Gdiplus::PointF> CollectSkewCurvePoints(const OptionSkewModel& model,
                                                    const SkewLineRequest& request, bool daysAxis,
                                                    std::int32_t now, const OptionSkewHorzPricePane& axis,
                                                    CPriceScalePane& valueAxis, int top);

// The plot.
class OptionSkewPane : public CBufferedWnd
{
public:
    OptionSkewPane(CChartInfo* chart, OptionSkewModel* model);

    void SetAxes(OptionSkewHorzPricePane* horizontal, CPriceScalePane* vertical)
    {
        m_horizontal = horizontal;
        m_vertical = vertical;
    }
    // Both scales back to auto-scale; the axes recompute.
    void ResetScales();

    void DrawPane(CDC* dc) override;

protected:
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnMouseLeave() override;

private:
    void DrawCurves(CDC* dc, const CRect& client, bool daysAxis);

    CChartInfo* m_chart;
    OptionSkewModel* m_model;
    OptionSkewHorzPricePane* m_horizontal = nullptr;
    CPriceScalePane* m_vertical = nullptr;
    bool m_trackingLeave = false;
    bool m_dragging = false;
    int m_lastX = 0;
    int m_lastY = 0;
};

// A settings-band toggle that draws a sample of its curve's pen across its middle.
class CMXSkewLineButton : public CMXButton
{
public:
    CMXSkewLineButton() = default;

    void SetPen(COLORREF colour, int width)
    {
        penColour = colour;
        penWidth = width;
    }

    COLORREF penColour = 0;
    int penWidth = 3;
    int sampleStyle = 0; // 0 solid, 1 dashed, other: solid left half and dashed right half

protected:
    void OnDraw(CDC* dc, const CRect& rect, UINT state) override;
};
