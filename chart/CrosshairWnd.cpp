/*
 * Shows the values at the cross hairs as a two-column table in a small window that can be dragged.
 * Layout measures the texts, widens the columns, resizes the window and invalidates it; DrawPane
 * later paints with the widths kept from there. Both hold the source's data lock while they read
 * and build their texts through the same helpers, so what is measured is what is painted. Dragging
 * is confined to the parent's rectangle.
 */
#include "chart/CrosshairWnd.h"

#include "core/util/DateTime.h"
#include "core/util/DisplayFormat.h"
#include "platform/paint/Gdi.h"
#include "platform/window/WndDc.h"

#include <algorithm>

namespace
{
// Holds the chart's data lock for a scope.
class DataLock
{
public:
    // The source must not be null; both users test it first. The destructor unlocks on every way
    // out, including DrawPane's early return for empty rows.
    explicit DataLock(ICrosshairSource* source) : m_source(source) { m_source->LockData(); }
    ~DataLock() { m_source->UnlockData(); }
    // A copy would unlock the same source a second time.
    DataLock(const DataLock&) = delete;
    DataLock& operator=(const DataLock&) = delete;

private:
    ICrosshairSource* m_source;
};

std::string FormatValue(const CrosshairRow& row)
{
    std::string text;
    FormatPrice(text, row.value, row.formatCode);
    return text;
}

// One text cell: opaque in the background colour and clipped to the cell.
void DrawCell(CDC* dc, const CRect& cell, int margin, const std::string& text)
{
    dc->ExtTextOut(cell.left + margin, cell.top, ETO_CLIPPED | ETO_OPAQUE, &cell, text);
}
} // namespace

std::string CCrosshairWnd::LabelOf(const CrosshairRow& row) const
{
    // Used for measuring and for painting, so a shortened label gets a column that fits it.
    // Shorter and empty labels pass unchanged.
    return row.label.substr(0, kMaxLabelLength);
}

void CCrosshairWnd::DrawPane(CDC* dc)
{
    CRect client;
    GetClientRect(&client);
    if (m_source == nullptr)
    {
        dc->FillSolidRect(&client, RGB(255, 255, 255));
        return;
    }
    DataLock lock(m_source);
    const COLORREF background = m_source->GetBackgroundColor();
    const COLORREF ink = m_source->GetTextColor();
    // The shared back buffer holds the previous window's picture: cover it all.
    dc->FillSolidRect(&client, background);
    const std::vector<CrosshairRow>& rows = m_source->GetRows();
    if (rows.empty())
        return;

    if (CFont* font = m_source->GetChartFont())
        dc->SelectObject(font);
    CPen pen(PS_SOLID, 1, ink);
    CBrush brush(ink);
    dc->SelectObject(&pen);
    dc->SetTextAlign(TA_LEFT | TA_TOP);
    dc->SetBkColor(background);
    dc->SetTextColor(ink);

    const int textHeight = m_source->GetTextHeight();
    const int margin = m_source->GetTextMargin();
    // Read once, so the date and time rows describe the same moment.
    const std::int32_t time = m_source->GetCrosshairTime();
    int top = 0;
    auto drawRow = [&](const std::string& label, const std::string& value, COLORREF valueColor)
    {
        if (top > 0)
        {
            // The separator sits on the last pixel row of the row above.
            dc->MoveTo(0, top - 1);
            dc->LineTo(client.right, top - 1);
        }
        dc->SetTextColor(ink);
        DrawCell(dc, CRect(0, top, m_labelWidth, top + textHeight), margin, label);
        dc->SetTextColor(valueColor);
        // The value cell starts one pixel further right, leaving column m_labelWidth free for the
        // divider. With a label width of 46, labels fill 0 to 45, the divider is at 46 and values
        // start at 47.
        DrawCell(dc, CRect(m_labelWidth + 1, top, m_labelWidth + 1 + m_valueWidth, top + textHeight), margin,
                 value);
        // The extra pixel holds the separator. With a text height of 14 the rows start at 0, 15
        // and 30, with lines at 14 and 29.
        top += textHeight + 1;
    };
    drawRow("Date", FormatDate(time, false), ink);
    if (m_source->ShowsTimeRow())
        drawRow("Time", FormatHourMinute(time), ink);
    for (const CrosshairRow& row : rows)
        drawRow(LabelOf(row), FormatValue(row), row.color);

    // Drawn after the rows, because their opaque cells would paint over the frame.
    dc->FrameRect(&client, &brush);
    dc->MoveTo(m_labelWidth, 0);
    dc->LineTo(m_labelWidth, client.bottom);
}

void CCrosshairWnd::Layout()
{
    if (m_source == nullptr || GetSafeHwnd() == nullptr)
        return;
    int labelWidth = 0;
    int valueWidth = 0;
    int rowCount = 0;
    {
        // Callers hold this lock already, so it must allow being taken again on the same thread.
        DataLock lock(m_source);
        CClientDC dc(this);
        if (CFont* font = m_source->GetChartFont())
            dc.SelectObject(font);
        const std::int32_t time = m_source->GetCrosshairTime();
        labelWidth = dc.GetTextExtent("Date").cx;
        valueWidth = dc.GetTextExtent(FormatDate(time, false)).cx;
        // The time row is measured too, so that its text is never cut.
        if (m_source->ShowsTimeRow())
        {
            labelWidth = std::max(labelWidth, dc.GetTextExtent("Time").cx);
            valueWidth = std::max(valueWidth, dc.GetTextExtent(FormatHourMinute(time)).cx);
        }
        for (const CrosshairRow& row : m_source->GetRows())
        {
            labelWidth = std::max(labelWidth, dc.GetTextExtent(LabelOf(row)).cx);
            valueWidth = std::max(valueWidth, dc.GetTextExtent(FormatValue(row)).cx);
        }
        const int margins = 2 * m_source->GetTextMargin();
        // The columns only ever grow, so a shorter value does not make the window shrink while the
        // cross hairs move.
        m_labelWidth = std::max(m_labelWidth, labelWidth + margins);
        m_valueWidth = std::max(m_valueWidth, valueWidth + margins);
        rowCount = static_cast<int>(m_source->GetRows().size()) + 1 + (m_source->ShowsTimeRow() ? 1 : 0);
        const int height = (m_source->GetTextHeight() + 1) * rowCount;

        // The last row needs no separator below it, hence one pixel less: three rows of text
        // height 14 need 3 * 15 - 1 = 44. The extra pixel of width is the divider.
        const CSize wanted(m_labelWidth + m_valueWidth + 1, height - 1);
        CRect client;
        GetClientRect(&client);
        if (client.Size() != wanted)
        {
            CRect window;
            GetWindowRect(&window);
            // SetWindowPos takes the outer size, so the border is added to the wanted client size.
            const CSize border = window.Size() - client.Size();
            SetWindowPos(nullptr, 0, 0, wanted.cx + border.cx, wanted.cy + border.cy,
                         SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }
    // Painted from the event loop, not here: callers hold the chart's data lock, and painting
    // now would also paint every other waiting window of the top-level one (another chart's
    // panes, which take their own data set's lock) while this chart's is held.
    Invalidate(FALSE);
}

// Shifts the rectangle without resizing it. With bounds from 0 to 500, a window proposed at 450 to
// 570 moves back by 70 to 380 to 500.
CRect CCrosshairWnd::KeepInside(const CRect& proposed, const CRect& bounds)
{
    CRect rect = proposed;
    if (rect.left < bounds.left)
        rect.OffsetRect(bounds.left - rect.left, 0);
    else if (rect.right > bounds.right)
        rect.OffsetRect(bounds.right - rect.right, 0);
    if (rect.top < bounds.top)
        rect.OffsetRect(0, bounds.top - rect.top);
    else if (rect.bottom > bounds.bottom)
        rect.OffsetRect(0, bounds.bottom - rect.bottom);
    return rect;
}

LRESULT CCrosshairWnd::OnNcHitTest(CPoint)
{
    // Reporting the whole surface as caption lets Windows drag the window from any point.
    return HTCAPTION;
}

void CCrosshairWnd::OnMoving(UINT side, CRect* rect)
{
    CBufferedWnd::OnMoving(side, rect);
    if (CWnd* parent = GetParent())
    {
        // Both rectangles are in screen coordinates, and changing the one passed in changes where
        // the drag puts the window.
        CRect bounds;
        parent->GetWindowRect(&bounds);
        *rect = KeepInside(*rect, bounds);
    }
}

void CCrosshairWnd::OnMove(int x, int y)
{
    CBufferedWnd::OnMove(x, y);
    // Set on a move message, whatever caused it. Layout resizes with SWP_NOMOVE, so growing the
    // window does not count as a move.
    m_movedByUser = true;
}
