/*
 * Draws the skew plot and its strike or days axis, and turns mouse movement into panning and hover
 * values. Both windows share the OptionSkewModel: the axis converts between x and the model's
 * xScale, and the plot asks the axis panes where grid lines, reference lines and curve points go.
 * A mouse move in the plot writes the hover badge through the horizontal axis and then repaints
 * the plot. The scale-dependent drawing starts once SetAxes has supplied both axes.
 */
#include "views/optionskew/OptionSkewPanes.h"

#include "chart/ChartInfo.h"
#include "chart/PriceScalePane.h"
#include "core/util/DateTime.h"
#include "platform/paint/Dc.h"
#include "platform/paint/GdiObjects.h"
#include "platform/paint/Graphics.h"
#include "ui/theme/VisualManager.h"
#include "views/optionskew/OptionSkewModel.h"
#include "views/optionskew/SkewPointSelection.h"

#include <cfloat>
#include <cmath>

// ---------------------------------------------------------------------------
// Strike/days axis

OptionSkewHorzPricePane::OptionSkewHorzPricePane(CChartInfo* chart, OptionSkewModel* model)
    : CHorzPricePane(chart), m_model(model)
{
    labelPaddingChars = 0;
    m_firstScaleLabelsOnly = true;
}

void OptionSkewHorzPricePane::SetMeasuringFont(CFont* font)
{
    // Measuring on a memory DC needs no window, so the text height and the pane height derived
    // from it can be had before the pane exists.
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    if (font != nullptr && font->GetSafeHandle())
        dc.SelectObject(font);
    else if (m_chartInfo != nullptr && m_chartInfo->normalFont.GetSafeHandle())
        dc.SelectObject(&m_chartInfo->normalFont);
    TEXTMETRIC metrics{};
    dc.GetTextMetrics(&metrics);
    m_textHeight = metrics.tmHeight;
    m_spaceWidth = dc.GetTextExtent(" ").cx;
    labelRow = m_spaceWidth;
    // The margin follows the text height, so a font change has to come through here to keep
    // labels, margin and pane height in step. A height of 13 and a space of 3 give a pane of 29.
    SetMargin(m_textHeight);
    CRect client;
    if (GetSafeHwnd() != nullptr)
    {
        GetClientRect(&client);
        SetClientWidth(client.Width());
    }
}

void OptionSkewHorzPricePane::SetHover(int x)
{
    if (m_model == nullptr || !m_model->hover || m_chartInfo == nullptr)
        return;
    const ChartColorTable& colours = m_chartInfo->GetColors();
    for (auto it = m_valueScales.rbegin(); it != m_valueScales.rend(); ++it)
    {
        ValueScale& scale = **it;
        // The hover value belongs in badge 0. A scale without badges gets one added, which then is
        // badge 0; otherwise badge 0 is overwritten and the later badges keep their numbers.
        if (scale.GetBadgeCount() == 0)
            scale.AddBadge(XToValue(scale, x), scale.formatCode, colours.scaleBackground, colours.crosshairs);
        else
            scale.SetBadge(0, XToValue(scale, x), scale.formatCode, colours.scaleBackground,
                           colours.crosshairs);
    }
    if (GetSafeHwnd() != nullptr)
    {
        // UpdateWindow paints at once instead of waiting for the queue to empty, so the badge
        // keeps up with a moving mouse.
        Invalidate(FALSE);
        UpdateWindow();
    }
}

void OptionSkewHorzPricePane::ClearHover()
{
    if (m_model == nullptr || !m_model->hover)
        return;
    // DBL_MIN stands for no value here. The badge is blanked rather than removed, so the numbers
    // of the badges after it do not shift.
    for (ValueScale* scale : m_valueScales)
        scale->SetBadge(0, DBL_MIN, scale->formatCode, 0, 0);
    if (GetSafeHwnd() != nullptr)
    {
        Invalidate(FALSE);
        UpdateWindow();
    }
}

void OptionSkewHorzPricePane::DrawPane(CDC* dc)
{
    CHorzPricePane::DrawPane(dc);
    if (m_title.empty())
        return;
    CRect client;
    GetClientRect(&client);
    CFont* oldFont = m_chartInfo != nullptr ? dc->SelectObject(&m_chartInfo->normalFont) : nullptr;
    dc->SetBkMode(TRANSPARENT);
    if (m_chartInfo != nullptr)
        dc->SetTextColor(m_chartInfo->GetColors().text);
    // With this alignment the point given to TextOut is the bottom centre of the text, so the
    // title is centred without measuring it.
    dc->SetTextAlign(TA_CENTER | TA_BOTTOM);
    dc->TextOut(client.Width() / 2, client.bottom, m_title);
    if (oldFont != nullptr)
        dc->SelectObject(oldFont);
}

// ---------------------------------------------------------------------------
// Plot

std::vector<Gdiplus::PointF> CollectSkewCurvePoints(const OptionSkewModel& model,
                                                    const SkewLineRequest& request, bool daysAxis,
                                                    std::int32_t now, const OptionSkewHorzPricePane& axis,
                                                    CPriceScalePane& valueAxis, int top)
{
    std::vector<Gdiplus::PointF> points;
    const SkewDisplaySet& side = request.call ? model.index.calls : model.index.puts;
    const auto add = [&](double x, const SkewPoint& point)
    {
        // A point without a value is left out, and the curve then joins its neighbours directly:
        // with strikes 95, 100 and 105 and no value at 100, the line runs from 95 to 105.
        if (!std::isfinite(point.value))
            return;
        // The column keeps its fraction, while the row is a whole pixel made relative to the given
        // top.
        const double column = axis.ValueToXExact(model.xScale, x);
        const int row = valueAxis.GetAxis().ValueToY(model.yScale, point.value) - top;
        points.emplace_back(static_cast<Gdiplus::REAL>(column), static_cast<Gdiplus::REAL>(row));
    };
    if (daysAxis)
    {
        // The request's variant must hold the kind that fits the axis: a strike on a days axis, an
        // expiration on a strike axis. With the other kind the result is empty.
        if (const auto* strike = std::get_if<double>(&request.value))
            side.ForEachOfStrike(request.call, *strike,
                                 [&](const SkewPoint& point)
                                 { add(SkewDaysToExpiration(point.expiry, now), point); });
    }
    else if (const auto* expiry = std::get_if<std::int32_t>(&request.value))
    {
        side.ForEachOfExpiry(request.call, *expiry,
                             [&](const SkewPoint& point) { add(point.strike, point); });
    }
    return points;
}

OptionSkewPane::OptionSkewPane(CChartInfo* chart, OptionSkewModel* model) : m_chart(chart), m_model(model) {}

void OptionSkewPane::ResetScales()
{
    // With xScale.autoScale on again, the view's next Rescale may fit the strike axis to the
    // points; while it is off, Rescale leaves that axis alone.
    m_model->xScale.autoScale = true;
    m_model->yScale.autoScale = true;
    if (m_vertical != nullptr)
        m_vertical->UpdateWidth();
    if (m_horizontal != nullptr)
        m_horizontal->RecomputeTicks();
}

void OptionSkewPane::DrawPane(CDC* dc)
{
    CRect client;
    GetClientRect(&client);
    const ChartColorTable& colours = m_chart->GetColors();
    dc->FillSolidRect(&client, colours.chartBackground);
    const auto& requests = m_model->requests.requests;
    // The first request decides the kind of axis for the whole plot. Without requests it counts as
    // a strike axis.
    const bool daysAxis = !requests.empty() && !IsExpiryValue(requests.front().value);

    // DrawCurves uses both axes without testing them, so this check has to stay around the call.
    // Until SetAxes has run, the background alone is painted.
    if (m_horizontal != nullptr && m_vertical != nullptr)
    {
        if (m_chart->grid != 0)
        {
            m_horizontal->DrawGridLines(dc, colours.grid, m_model->xScale, client);
            if (m_model->hover)
                m_horizontal->DrawCrosshairLine(dc, colours.crosshairs, m_model->xScale, client);
            m_vertical->GetAxis().DrawScaleGridLines(dc, colours.grid, client, m_model->yScale);
        }
        if (m_chart->crossHairs != 0)
            m_vertical->GetAxis().DrawScaleLastValueLine(dc, colours.crosshairs, client, m_model->yScale);
        DrawCurves(dc, client, daysAxis);
    }
}

void OptionSkewPane::DrawCurves(CDC* dc, const CRect& client, bool daysAxis)
{
    using namespace Gdiplus;
    const ChartColorTable& colours = m_chart->GetColors();
    Graphics graphics(dc);
    graphics.SetSmoothingMode(SmoothingModeHighQuality);
    const auto width = static_cast<REAL>(client.Width());
    const auto height = static_cast<REAL>(client.Height());

    // A price has a place on a strike axis but none on an axis of days.
    if (!daysAxis && m_model->lastPrice >= 0)
    {
        Pen pen(Color(GetRValue(colours.text), GetGValue(colours.text), GetBValue(colours.text)), 1.5f);
        pen.SetDashStyle(DashStyleDash);
        const auto x = static_cast<REAL>(m_horizontal->ValueToXExact(m_model->xScale, m_model->lastPrice));
        graphics.DrawLine(&pen, x, 0.0f, x, height);
    }
    // The reference value is a volatility in percent, so it would mean nothing on a delta or theta
    // scale.
    if (m_model->requests.display == 0 && m_model->referenceValue > 0)
    {
        const COLORREF line = GetColorScheme().band1;
        Pen pen(Color(GetRValue(line), GetGValue(line), GetBValue(line)), 1.5f);
        pen.SetDashStyle(DashStyleDash);
        const auto y =
            static_cast<REAL>(m_vertical->GetAxis().ValueToY(m_model->yScale, m_model->referenceValue));
        graphics.DrawLine(&pen, 0.0f, y, width, y);
    }

    // Read once, so that all curves of one paint count their days from the same moment.
    const std::int32_t now = NowLocal();
    for (const SkewLineRequest& request : m_model->requests.requests)
    {
        // A line of the other kind means the requests do not belong to this axis.
        if (IsExpiryValue(request.value) == daysAxis)
            break;
        const Color colour(255, GetRValue(request.colour), GetGValue(request.colour),
                           GetBValue(request.colour));
        Pen pen(colour, static_cast<REAL>(request.weight));
        pen.SetDashStyle(request.put != 0 ? DashStyleDash : DashStyleSolid);
        SolidBrush brush(colour);
        // The dot grows with the pen: weight 2 gives a diameter of 5, and shifting by half of it,
        // 2.5, puts the centre on the point.
        const auto diameter = static_cast<REAL>(2.5 * request.weight);
        const auto points =
            CollectSkewCurvePoints(*m_model, request, daysAxis, now, *m_horizontal, *m_vertical, 0);
        for (const PointF& point : points)
            graphics.FillEllipse(&brush, point.X - diameter / 2, point.Y - diameter / 2, diameter, diameter);
        // DrawLines needs at least two points. A curve with a single one still shows as its dot.
        if (points.size() > 1)
            graphics.DrawLines(&pen, points.data(), static_cast<INT>(points.size()));
    }
}

void OptionSkewPane::OnLButtonDown(UINT, CPoint point)
{
    m_dragging = true;
    m_lastX = point.x;
    m_lastY = point.y;
    // Capture keeps the moves and the button release coming while the pointer is outside the plot,
    // so a drag can end there.
    SetCapture();
}

void OptionSkewPane::OnLButtonUp(UINT, CPoint)
{
    m_dragging = false;
    // Another window may have taken the capture since, and its capture must not be released.
    if (GetCapture() == this)
        ReleaseCapture();
}

void OptionSkewPane::OnMouseMove(UINT, CPoint point)
{
    // Windows reports a leave once per request. The flag avoids asking on every move, and
    // OnMouseLeave clears it so that the next entry asks again.
    if (!m_trackingLeave)
    {
        TRACKMOUSEEVENT track{};
        track.cbSize = sizeof(track);
        track.dwFlags = TME_LEAVE;
        track.hwndTrack = GetSafeHwnd();
        ::TrackMouseEvent(&track);
        m_trackingLeave = true;
    }
    if (m_dragging && m_horizontal != nullptr && m_vertical != nullptr)
    {
        if (point.x != m_lastX)
        {
            m_horizontal->PanBetween(m_lastX, point.x);
            m_lastX = point.x;
        }
        // The vertical pan works only with auto-scale off. The start row advances only when PanBy
        // reports true; otherwise the distance is offered again with the next move.
        if (!m_model->yScale.autoScale && m_vertical->PanBy(m_lastY, point.y))
            m_lastY = point.y;
    }
    if (m_model->hover && m_horizontal != nullptr && m_vertical != nullptr)
    {
        m_horizontal->SetHover(point.x);
        m_vertical->ShowCursorValue(point.y);
        Invalidate(FALSE);
    }
}

// Clears the hover values of both axes and repaints the plot, where the crosshair is drawn.
void OptionSkewPane::OnMouseLeave()
{
    m_trackingLeave = false;
    if (m_horizontal != nullptr)
        m_horizontal->ClearHover();
    if (m_vertical != nullptr)
        m_vertical->HideCursorValue();
    Invalidate(FALSE);
}

// ---------------------------------------------------------------------------
// Line button

void CMXSkewLineButton::OnDraw(CDC* dc, const CRect& rect, UINT state)
{
    using namespace Gdiplus;
    // The base class paints the button first; the sample goes on top of it.
    CMXButton::OnDraw(dc, rect, state);
    Graphics graphics(dc);
    graphics.SetSmoothingMode(SmoothingModeHighQuality);
    const Color colour(255, GetRValue(penColour), GetGValue(penColour), GetBValue(penColour));
    Pen pen(colour, static_cast<REAL>(penWidth));
    const auto y = static_cast<REAL>((rect.top + rect.bottom) / 2);
    const auto left = static_cast<REAL>(rect.left + 4);
    const auto right = static_cast<REAL>(rect.right - 4);
    if (sampleStyle == 0 || sampleStyle == 1)
    {
        pen.SetDashStyle(sampleStyle == 1 ? DashStyleDash : DashStyleSolid);
        graphics.DrawLine(&pen, left, y, right, y);
        return;
    }
    // For a button from 0 to 40 the centre is 20: the solid part runs from 4 to 16, the dashed
    // part from 24 to 36, and the slanted separator from 18 to 22.
    const auto centre = static_cast<REAL>((rect.left + rect.right) / 2);
    graphics.DrawLine(&pen, left, y, centre - 4, y);
    pen.SetDashStyle(DashStyleDash);
    graphics.DrawLine(&pen, centre + 4, y, right, y);
    const COLORREF text = GetSysColor(COLOR_BTNTEXT);
    Pen separator(Color(255, GetRValue(text), GetGValue(text), GetBValue(text)), 1.0f);
    graphics.DrawLine(&separator, centre - 2, y - static_cast<REAL>(penWidth), centre + 2,
                      y + static_cast<REAL>(penWidth));
}
