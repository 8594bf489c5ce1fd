/*
 * Shows a value axis beside a chart and lets the user stretch it with the mouse. The pane keeps no
 * scale values of its own: m_axis holds the scales, ticks and badges, and the chart supplies
 * fonts, colours and switches. Panning, dragging and SetRange end in AfterRangeChange, which
 * recomputes the ticks before telling the chart, while size and margin changes go through
 * Relayout. The width a paint needs is known only after its labels are drawn, so DrawPane reports
 * it to the chart at its end.
 */
#include "chart/PriceScalePane.h"

#include "chart/ChartInfo.h"
#include "platform/paint/Dc.h"
#include "ui/theme/DrawUtils.h"

#include <algorithm>
#include <cfloat>
#include <cstdlib>

CPriceScalePane::CPriceScalePane(CChartInfo* chart, int leftSide) : m_chart(chart), m_leftSide(leftSide) {}

// ---------------------------------------------------------------------------
// Layout and range

void CPriceScalePane::Relayout()
{
    CRect client;
    if (GetSafeHwnd() != nullptr)
        GetClientRect(&client);
    m_axis.SetPaneHeight(client.Height(), m_chart->textHeight);
    m_axis.ComputeAllTicks(m_chart->textHeight);
}

void CPriceScalePane::SetTopMargin(int pixels)
{
    m_axis.topMargin = pixels;
    Relayout();
}

void CPriceScalePane::SetBottomMargin(int pixels)
{
    m_axis.bottomMargin = pixels;
    Relayout();
}

void CPriceScalePane::SetMargin(int pixels)
{
    m_axis.extraMargin = pixels;
    Relayout();
}

void CPriceScalePane::OnSize(UINT type, int cx, int cy)
{
    CBufferedWnd::OnSize(type, cx, cy);
    Relayout();
}

bool CPriceScalePane::UpdateWidth()
{
    const bool any = m_axis.UpdateTicks(m_chart->textHeight);
    if (any && GetSafeHwnd() != nullptr)
        Invalidate(FALSE);
    return any;
}

void CPriceScalePane::AfterRangeChange()
{
    m_axis.ComputeAllTicks(m_chart->textHeight);
    m_chart->EmitScaleChanged(&m_axis);
}

bool CPriceScalePane::PanBy(int y0, int y1)
{
    // A move the axis refuses leaves the ticks alone and sends no signal.
    if (!m_axis.DragMove(y0, y1))
        return false;
    AfterRangeChange();
    return true;
}

void CPriceScalePane::SetRange(double max, double min)
{
    if (ValueScale* first = m_axis.GetFirstScale())
        first->autoScale = false;
    for (ValueScale* scale : m_axis.scales)
        scale->SetRange(max, min);
    AfterRangeChange();
}

// ---------------------------------------------------------------------------
// Cursor value

bool CPriceScalePane::ShowCursorValue(int y)
{
    if (m_chart->crossHairs == 0)
        return false;
    const auto& colours = m_chart->GetColors();
    // The badge is set before the redraw, which paints at once so that the value keeps up with the
    // cursor.
    m_axis.SetCursorValue(y, colours.scaleBackground, colours.crosshairs);
    m_chart->EmitValue(DBL_MIN);
    if (GetSafeHwnd() != nullptr)
        RedrawWindow();
    return true;
}

bool CPriceScalePane::HideCursorValue()
{
    if (m_chart->crossHairs == 0)
        return false;
    m_axis.ClearCursorValue();
    if (GetSafeHwnd() != nullptr)
        RedrawWindow();
    return true;
}

// ---------------------------------------------------------------------------
// Painting

void CPriceScalePane::DrawPane(CDC* dc)
{
    CRect client;
    GetClientRect(&client);
    const auto& colours = m_chart->GetColors();
    if (colours.scaleGradientOn)
        FillGradientRect(dc, client, colours.scaleBackground, colours.scaleGradient, false);
    else
        dc->FillSolidRect(&client, colours.scaleBackground);

    CFont* oldFont = dc->SelectObject(&m_chart->normalFont);
    dc->SetTextColor(colours.text);
    dc->SetBkMode(TRANSPARENT);
    const int textHeight = m_chart->textHeight;
    const int space = m_chart->spaceWidth;

    if (m_axis.logarithmic)
    {
        dc->SetTextAlign(TA_RIGHT | TA_BOTTOM);
        dc->TextOut(client.right - 1, client.bottom - 1, "log");
    }

    CRect area = client;
    area.DeflateRect(1, 1);
    int titleWidth = 0;
    // The title is drawn with the vertical font along the outer edge and takes one text height off
    // the label area; the normal font must be back before the labels.
    if (!m_title.empty())
    {
        dc->SelectObject(&m_chart->verticalFont);
        const int middle = client.Height() / 2;
        if (m_leftSide)
        {
            dc->SetTextAlign(TA_BOTTOM | TA_CENTER);
            dc->TextOut(1, middle, m_title);
            area.left += textHeight;
        }
        else
        {
            dc->SetTextAlign(TA_CENTER | TA_TOP);
            dc->TextOut(client.right - 1, middle, m_title);
            area.right -= textHeight;
        }
        dc->SelectObject(&m_chart->normalFont);
        titleWidth = textHeight;
    }

    int labelX = 0;
    int axisX = 0;
    if (m_leftSide)
    {
        dc->SetTextAlign(TA_RIGHT | TA_TOP);
        labelX = area.right - space;
        axisX = client.right - 1;
    }
    else
    {
        dc->SetTextAlign(TA_LEFT | TA_TOP);
        labelX = area.left - 1 + space;
        axisX = 0;
    }
    // With the crosshairs off, labels and badges both start from badge 1 and leave out badge 0.
    const int firstBadge = m_chart->crossHairs != 0 ? 0 : 1;
    const int widestLabel = m_axis.DrawTickLabels(dc, colours.text, textHeight, labelX, firstBadge);
    const int widestBadge = m_axis.DrawBadges(dc, area, textHeight, firstBadge, labelX);
    // Drawn after labels and badges so that the axis line stays whole.
    dc->FillSolidRect(axisX, 0, 1, client.Height(), colours.grid);
    dc->SetTextAlign(TA_LEFT | TA_TOP);
    dc->SelectObject(oldFont);

    // With a space of 4, a title height of 14 and a widest text of 40 this asks for 2 * 4 + 2 + 14
    // + 40 = 64 pixels; the 2 is the one-pixel inset on each side.
    m_chart->GrowScaleWidth(2 * space + 2 + titleWidth + std::max(widestLabel, widestBadge));
}

// ---------------------------------------------------------------------------
// Mouse

bool CPriceScalePane::CanDrag() const
{
    return dragEnabled && (m_chart->interactionFlags & 2) != 0;
}

BOOL CPriceScalePane::OnSetCursor(CWnd* wnd, UINT hitTest, UINT message)
{
    if (CanDrag())
    {
        ::SetCursor(LoadCursor(nullptr, IDC_SIZENS));
        return TRUE;
    }
    return CBufferedWnd::OnSetCursor(wnd, hitTest, message);
}

void CPriceScalePane::OnLButtonDown(UINT, CPoint point)
{
    if (!CanDrag())
        return;
    // The origin stays fixed for the threshold test, while the last position advances with each
    // accepted stretch. Capture keeps the moves coming when the mouse leaves the pane.
    m_dragOriginY = point.y;
    m_lastDragY = point.y;
    m_dragging = true;
    SetCapture();
}

void CPriceScalePane::OnMouseMove(UINT, CPoint point)
{
    if (!m_dragging || CWnd::GetCapture() != this)
        return;
    ValueScale* first = m_axis.GetFirstScale();
    if (first == nullptr)
        return;
    if (first->autoScale)
    {
        // Small moves must not end automatic scaling, so a plain click leaves it on. The last
        // position has not moved meanwhile, so the first stretch covers the whole way from the
        // press.
        if (std::abs(point.y - m_dragOriginY) <= kAutoScaleDragThreshold)
            return;
        first->autoScale = false;
    }
    // Dragging down widens the range (the bars shrink), up narrows it.
    if (!m_axis.DragStretch(m_lastDragY, point.y))
        return;
    // Advanced only after a successful stretch, so a refused movement is added to the next one.
    m_lastDragY = point.y;
    AfterRangeChange();
    Invalidate(FALSE);
}

void CPriceScalePane::OnLButtonUp(UINT, CPoint)
{
    if (m_dragging)
    {
        // Cleared first, because ReleaseCapture sends WM_CAPTURECHANGED before it returns.
        m_dragging = false;
        ReleaseCapture();
    }
}

void CPriceScalePane::OnLButtonDblClk(UINT, CPoint)
{
    if (IChartDataPane* pane = m_chart->FindPaneOfScale(&m_axis))
        pane->ResetScales();
}

// ---------------------------------------------------------------------------

void CBadgePriceScalePane::GetDefaultScale(ValueScale& scale)
{
    // From the top tick 6 in steps of 2 down to -6 this makes seven ticks.
    scale.SetRange(6.0, -6.0);
    scale.tickStep = 2.0;
    scale.topTick = 6.0;
    scale.formatCode = 2;
    scale.dirty = false;
}
