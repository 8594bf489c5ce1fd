// The quote sheet's layout, painting, hit tests, scrolling, mouse and sorting.

#include "views/quotesheet/QuoteSheetView.h"

#include "core/data/DataFeed.h"
#include "core/data/SymbolText.h"
#include "core/links/LinkManager.h"
#include "core/util/PrivateFonts.h"
#include "platform/system/WorkerThread.h"
#include "platform/window/NonClient.h"
#include "ui/theme/DrawUtils.h"
#include "ui/theme/VisualManager.h"
#include "views/quotesheet/QuoteSheetPositions.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <numeric>
#include <string>
#include <vector>

namespace
{
// Mixes two colours channel by channel: weight 0 gives a, 255 gives b, and values between them
// give a linear mix, rounded down. A channel going from 0 to 255 at weight 51 becomes 255 * 51 /
// 255 = 51. The weight must stay within 0 to 255.
COLORREF Blend(COLORREF a, COLORREF b, int weight)
{
    const auto channel = [weight](int x, int y) { return (x * (255 - weight) + y * weight) / 255; };
    return RGB(channel(GetRValue(a), GetRValue(b)), channel(GetGValue(a), GetGValue(b)),
               channel(GetBValue(a), GetBValue(b)));
}

// Fields whose highlighted text is tinted by the direction of the tick. Net change gets that far
// only when its number cannot be read, because DrawQuoteCells otherwise colours it by sign.
bool IsPriceTickField(int id)
{
    return id == SSX_LAST || id == SSX_NET_CHANGE || id == SSX_BID || id == SSX_ASK;
}

// Draws the text inside the cell, left or right aligned at the margin, from `top`.
void DrawCellText(CDC& dc, const CRect& cell, int top, int margin, bool left, const std::string& text)
{
    CRect area(cell.left + margin, top, cell.right - margin, cell.bottom);
    dc.DrawText(text, &area, (left ? DT_LEFT : DT_RIGHT) | DT_SINGLELINE | DT_NOPREFIX | DT_TOP);
}
} // namespace

// ---- Metrics and layout ----------------------------------------------------------------

void CQuoteSheetView::ComputeMetrics()
{
    // The CFont has to be empty before another font is created in it.
    m_font.DeleteObject();
    CreateFontForHeight(&m_font, PointsToLogicalHeight(m_fontSize), false, false, false);
    CDC dc;
    // A memory DC lets the font be measured before the view has a window.
    dc.CreateCompatibleDC(nullptr);
    CFont* old = dc.SelectObject(&m_font);
    TEXTMETRIC metrics{};
    dc.GetTextMetrics(&metrics);
    m_cellMargin = dc.GetTextExtent(" ").cx;
    // m_font must not stay selected in a DC, or a later DeleteObject on it would fail.
    dc.SelectObject(old);
    m_tmHeight = metrics.tmHeight;
    // Never below 1, because the row height is a divisor here, in ApplyLayout and in RowAt. A text
    // height of 16 gives rows of 24 with the text 4 down, and a header of 31 (24 * 1.3, cut) with
    // its text 7 down.
    m_rowHeight = std::max(1, (3 * metrics.tmHeight) / 2);
    m_rowTextOffset = (m_rowHeight - metrics.tmHeight) / 2;
    m_headerHeight = static_cast<int>(m_rowHeight * 1.3);
    m_headerTextOffset = (m_headerHeight - metrics.tmHeight) / 2;
    // Before the first layout the table is empty and ApplyLayout works out the count instead.
    if (!m_tableRect.IsRectEmpty())
        m_visibleRows = std::max(0, (m_tableRect.Height() - m_headerHeight) / m_rowHeight);
}

// Puts the tab strip and its button along the bottom and gives the table what is left. It uses the
// row and header heights, so ComputeMetrics has to run again before it when the font changes.
void CQuoteSheetView::ApplyLayout(int cx, int cy)
{
    const int strip = m_tabStrip.GetSafeHwnd() != nullptr ? m_tabStrip.GetItemHeight() : 0;
    CSize button(0, 0);
    if (m_addTab.GetSafeHwnd() != nullptr)
    {
        m_addTab.GetButtonSize(button, true);
        // Centres the button in the strip's height: with cy 500, a strip of 24 and a button of 20,
        // its top is 476 + 2 = 478.
        m_addTab.MoveWindow(0, cy - strip + (strip - button.cy) / 2, button.cx, button.cy);
    }
    if (m_tabStrip.GetSafeHwnd() != nullptr)
        m_tabStrip.MoveWindow(button.cx + 4, cy - strip, std::max(0, static_cast<int>(cx - button.cx)), strip);
    // The scroll bars live in the non-client area: the client is the table and the tab strip.
    m_tableRect = CRect(0, 0, cx, std::max(0, cy - strip));
    if (m_sortOverlay != nullptr && m_sortOverlay->GetSafeHwnd() != nullptr)
        m_sortOverlay->MoveWindow(m_tableRect);
    // Counts whole rows only; DrawRows still paints a row cut off at the bottom, but RowAt does
    // not hit it.
    m_visibleRows = std::max(0, (m_tableRect.Height() - m_headerHeight) / m_rowHeight);
    // While relayouts are suspended the request is only remembered, so that several changes can
    // share one relayout.
    if (m_relayoutSuspended)
        m_relayoutPending = true;
    else
        RelayoutVisibleRows();
}

void CQuoteSheetView::OnSize(UINT type, int cx, int cy)
{
    CBaseChartWnd::OnSize(type, cx, cy);
    // Must come before the scroll bars, whose page and range depend on the new m_visibleRows.
    ApplyLayout(cx, cy);
    UpdateScrollBars();
}

void CQuoteSheetView::UpdateScrollBars()
{
    if (GetSafeHwnd() == nullptr)
        return;
    const int rows = static_cast<int>(CurrentList().rows.size());
    SCROLLINFO vertical{};
    vertical.cbSize = sizeof(vertical);
    // SIF_DISABLENOSCROLL asks for a bar that is greyed, not removed, when there is nothing to
    // scroll, so the client area keeps its size.
    vertical.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
    vertical.nMin = 0;
    // A scroll bar's highest position is nMax - nPage + 1, so this range lets the last row scroll
    // up to the top. With 20 visible lines and 100 rows, nMax is 118 and the highest position is
    // 99.
    vertical.nMax = std::max(0, m_visibleRows + rows - 2);
    vertical.nPage = static_cast<UINT>(std::max(0, static_cast<int>(m_visibleRows)));
    vertical.nPos = m_firstRow;
    m_bars.SetScrollInfo(SB_VERT, vertical, TRUE);
    SCROLLINFO horizontal{};
    horizontal.cbSize = sizeof(horizontal);
    horizontal.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
    horizontal.nMin = 0;
    // The same arithmetic with a fixed page of 5: 8 columns give nMax 11 and a highest position of
    // 7, the last column.
    horizontal.nMax = static_cast<int>(CurrentList().columns.size()) + 3;
    horizontal.nPage = 5;
    horizontal.nPos = m_firstColumn;
    m_bars.SetScrollInfo(SB_HORZ, horizontal, TRUE);
    // Setting a timer that is already running restarts it, so during a burst of scroll steps the
    // delay counts from the last one.
    SetTimer(kRelayoutTimer, kRelayoutDelayMs);
    m_relayoutTimer = true;
}

// ---- Painting --------------------------------------------------------------------------

void CQuoteSheetView::DrawPane(CDC* dc)
{
    const QuoteSheetColors colors = GetColorsInForce();
    CRect client;
    GetClientRect(&client);
    dc->FillSolidRect(&client, GetColorScheme().band0);
    CPen grid(PS_SOLID, 1, colors.grid);
    // The grid pen and the sheet's font stay selected for the whole pane. DrawHeader and DrawRows
    // rely on them and must put the pen back after using one of their own.
    CPen* oldPen = dc->SelectObject(&grid);
    CFont* oldFont = dc->SelectObject(&m_font);

    CRect header = m_tableRect;
    header.bottom = std::min(header.bottom, header.top + m_headerHeight);
    // IntersectClipRect can only shrink the clip region, so it has to be undone by RestoreDC;
    // otherwise the body would be clipped against the header and vanish.
    const int saved = dc->SaveDC();
    dc->IntersectClipRect(&header);
    DrawHeader(*dc, colors, header);
    dc->RestoreDC(saved);

    CRect body = m_tableRect;
    body.top = header.bottom;
    const int savedBody = dc->SaveDC();
    dc->IntersectClipRect(&body);
    DrawRows(*dc, colors, body);
    dc->RestoreDC(savedBody);

    CRect frame = m_tableRect;
    // The frame runs just outside the table. As the table fills the client's width from its
    // origin, the line that shows is the bottom one, on the first pixel row of the tab strip.
    frame.InflateRect(1, 1);
    dc->MoveTo(frame.left, frame.top);
    dc->LineTo(frame.right - 1, frame.top);
    dc->LineTo(frame.right - 1, frame.bottom - 1);
    dc->LineTo(frame.left, frame.bottom - 1);
    dc->LineTo(frame.left, frame.top);
    // The old objects go back before the local pen is destroyed, since a pen still selected in a
    // DC cannot be deleted.
    dc->SelectObject(oldFont);
    dc->SelectObject(oldPen);
}

void CQuoteSheetView::DrawHeader(CDC& dc, const QuoteSheetColors& colors, const CRect& area)
{
    // A locked sheet keeps the pane's background behind its header, hence the row text colour
    // below.
    if (!m_locked)
        dc.FillSolidRect(&area, colors.headerBk);
    dc.SetTextColor(m_locked ? colors.rowText : colors.headerText);
    dc.SetBkMode(TRANSPARENT);
    const auto& columns = CurrentList().columns;
    CPen keyPen(PS_SOLID, 1, colors.headerText);
    int left = area.left;
    for (int c = m_firstColumn; c < static_cast<int>(columns.size()) && left < area.right; ++c)
    {
        const int right = left + columns[c]->width;
        dc.MoveTo(right, area.top);
        dc.LineTo(right, area.bottom);
        CRect title(left, area.top + m_headerTextOffset, right, area.bottom);
        const auto key = std::find_if(m_sortKeys.begin(), m_sortKeys.end(),
                                      [c](const SortKey& k) { return k.column == c; });
        if (key != m_sortKeys.end())
        {
            CPen* old = dc.SelectObject(&keyPen);
            const int middle = (area.top + area.bottom) / 2;
            if (key->ascending)
                DrawUpTriangle(&dc, right - 8, middle - 3, 6);
            else
                DrawDownTriangle(&dc, right - 8, middle + 3, 6);
            dc.SelectObject(old);
            // Narrows the title's area so that the centred text stays clear of the triangle.
            title.right -= 12;
        }
        if (columns[c]->parser != nullptr)
            dc.DrawText(columns[c]->parser->title, &title, DT_CENTER | DT_SINGLELINE | DT_NOPREFIX | DT_TOP);
        // The pressed column is inverted after its title is drawn. Once a drag has moved it,
        // OnMouseMoveAt adds 0x100 to the mode, the test for exactly 2 fails and the inversion
        // ends.
        if (m_mouseMode == 2 && m_hotIndex == c)
        {
            CRect cell(left, area.top, right, area.bottom);
            dc.InvertRect(&cell);
        }
        left = right;
    }
    dc.MoveTo(area.left, area.bottom - 1);
    dc.LineTo(area.right, area.bottom - 1);
}

// Paints one quote row cell by cell, starting at m_firstColumn. DrawRows calls it with the row's
// live record locked, so the text, number and tick of a cell belong together.
void CQuoteSheetView::DrawQuoteCells(CDC& dc, const QuoteSheetColors& colors, QuoteSheetRow& row,
                                     const CRect& line, COLORREF background, DWORD now)
{
    const auto& columns = CurrentList().columns;
    int left = line.left;
    std::string text;
    for (int c = m_firstColumn; c < static_cast<int>(columns.size()) && left < line.right; ++c)
    {
        const CRect cell(left, line.top, left + columns[c]->width, line.bottom);
        left = cell.right;
        const CQuoteParser* parser = columns[c]->parser.get();
        // A column without a parser or a value still has to cover what was there before.
        if (parser == nullptr || !parser->GetText(row, text))
        {
            dc.FillSolidRect(&cell, background);
            continue;
        }
        COLORREF back = background;
        COLORREF fore = colors.rowText;
        const int field = parser->GetFieldId();
        double value = 0;
        // These columns show their sign by colour and do not flash, unless their number cannot be
        // read.
        const bool signedColumn = field == SSX_NET_CHANGE || field == SSX_PERCENT_CHANGE ||
                                  parser->typeCode == QP_POSITION_PROFIT;
        if (signedColumn && parser->GetNumber(row, value))
            fore = value > 0 ? colors.upText : value < 0 ? colors.downText : colors.rowText;
        else
        {
            // Zero means no highlight. The signed difference stays right when the tick count
            // wraps: an expiry of 0x100 seen at 0xFFFFFF00 is still 512 ms ahead.
            const DWORD expiry = row.GetHighlight(c);
            if (expiry != 0 && static_cast<int>(expiry - now) > 0)
            {
                // The weight falls from 255 to 0 as the highlight runs out; with half of
                // kHighlightMs left it is 127. Blend needs it within 0 to 255, so an expiry may
                // lie at most kHighlightMs ahead.
                const int weight = static_cast<int>((expiry - now) / static_cast<double>(kHighlightMs) * 255);
                back = Blend(background, colors.highlightBk, weight);
                fore = Blend(colors.rowText, colors.highlightText, weight);
                // A '+' fades from the up colour and any other nonzero flag from the down colour;
                // zero keeps the highlight text colour.
                const char tick = parser->GetTickFlag(row);
                if (tick != 0 && IsPriceTickField(field))
                    fore = Blend(colors.rowText, tick == '+' ? colors.upText : colors.downText, weight);
            }
        }
        dc.FillSolidRect(&cell, back);
        dc.SetTextColor(fore);
        DrawCellText(dc, cell, cell.top + m_rowTextOffset, m_cellMargin, parser->leftAligned != 0, text);
    }
    // The columns may end before the table does, and the rest of the line would keep the pane's
    // colour.
    if (left < line.right)
    {
        const CRect rest(left, line.top, line.right, line.bottom);
        dc.FillSolidRect(&rest, background);
    }
}

// Paints the rows from m_firstRow down, then the empty lines below them, then the column dividers
// and the selection marks. Later layers go over earlier fills, so the order matters.
void CQuoteSheetView::DrawRows(CDC& dc, const QuoteSheetColors& colors, const CRect& area)
{
    // Read once, so that all cells in this pass fade by the same clock.
    const DWORD now = GetTickCount();
    dc.SetBkMode(TRANSPARENT);
    auto& list = CurrentList();
    // A band height of 0 turns banding off and also guards the division. With a height of 3, rows
    // 0 to 2 get the background and rows 3 to 5 the alternate colour. The index is the row's place
    // in the list, so bands scroll with their rows.
    const auto bandColour = [&colors](int index)
    {
        return colors.bandHeight != 0 && (index / colors.bandHeight) % 2 == 1 ? colors.alternate : colors.background;
    };
    int top = area.top;
    int index = m_firstRow;
    for (; index < static_cast<int>(list.rows.size()) && top < area.bottom; ++index, top += m_rowHeight)
    {
        QuoteSheetRow& row = *list.rows[index];
        const CRect line(area.left, top, area.right, top + m_rowHeight);
        COLORREF background = bandColour(index);
        // A weight of 51 out of 255 tints grouped rows by one fifth of the label colour.
        if (row.groupRole != QS_GROUP_NONE)
            background = Blend(background, colors.labelBk, 51);
        if (row.displayKind == QS_ROW_LABEL)
        {
            dc.FillSolidRect(&line, colors.labelBk);
            dc.SetTextColor(colors.labelText);
            DrawCellText(dc, line, top + m_rowTextOffset, m_cellMargin, true, row.text);
        }
        else if (row.displayKind == QS_ROW_SUBTOTAL)
        {
            dc.FillSolidRect(&line, background);
            dc.SetTextColor(colors.rowText);
            // A quote on the feed's thread recomputes the subtotal under the row lock.
            std::lock_guard guard(m_rowLock);
            int left = line.left;
            std::string text;
            for (int c = m_firstColumn; c < static_cast<int>(list.columns.size()) && left < line.right; ++c)
            {
                const CRect cell(left, line.top, left + list.columns[c]->width, line.bottom);
                left = cell.right;
                const CQuoteParser* parser = list.columns[c]->parser.get();
                // The whole line is already filled, so a column can be passed over without leaving
                // a hole.
                if (parser == nullptr)
                    continue;
                if (parser->GetFieldId() == 0)
                    DrawCellText(dc, cell, top + m_rowTextOffset, m_cellMargin, parser->leftAligned != 0, "Subtotal");
                else if (parser->typeCode == QP_POSITION_PROFIT && parser->GetText(row, text))
                    DrawCellText(dc, cell, top + m_rowTextOffset, m_cellMargin, false, text);
            }
        }
        else if (row.live != nullptr)
        {
            CSnapshot* handle = row.live;
            // Held for the whole line, so the state tested here still applies while the cells are
            // drawn.
            handle->Lock();
            if (handle->GetState() == SNAPSHOT_FAILED)
            {
                // A symbol the feed does not know would leave a blank row: say so across it.
                dc.FillSolidRect(&line, background);
                dc.SetTextColor(colors.rowText);
                DrawCellText(dc, line, top + m_rowTextOffset, m_cellMargin, true,
                             row.text + kSymbolNotFoundSuffix);
            }
            else
                DrawQuoteCells(dc, colors, row, line, background, now);
            handle->Unlock();
        }
        else
            dc.FillSolidRect(&line, background);
        // Drawn after the fills, which would cover it.
        dc.MoveTo(line.left, line.bottom - 1);
        dc.LineTo(line.right, line.bottom - 1);
    }
    // The index keeps counting past the last row, so the banding goes on without a break into the
    // empty lines.
    for (; top < area.bottom; ++index, top += m_rowHeight)
    {
        const CRect line(area.left, top, area.right, top + m_rowHeight);
        dc.FillSolidRect(&line, bandColour(index));
        dc.MoveTo(line.left, line.bottom - 1);
        dc.LineTo(line.right, line.bottom - 1);
    }
    // The dividers use the same sums of widths as DrawHeader, which keeps them in line with the
    // header's.
    int edge = area.left;
    for (int c = m_firstColumn; c < static_cast<int>(list.columns.size()); ++c)
    {
        edge += list.columns[c]->width;
        if (edge >= area.right)
            break;
        dc.MoveTo(edge, area.top);
        dc.LineTo(edge, area.bottom);
    }
    if (m_selectionStart >= m_firstRow)
    {
        const int startTop = area.top + (m_selectionStart - m_firstRow) * m_rowHeight;
        if (startTop < area.bottom)
        {
            CPen dotted(PS_DOT, 1, colors.rowText);
            CPen* old = dc.SelectObject(&dotted);
            // An end of -1 means a single row, and both dotted lines then enclose the start row.
            const int end = m_selectionEnd >= 0 ? m_selectionEnd : m_selectionStart;
            // Lies one pixel above the row's grid line: for a 24-pixel row starting at 0, the mark
            // is at 22 and the grid line at 23.
            const int endLine = area.top + (end - m_firstRow) * m_rowHeight + m_rowHeight - 2;
            dc.MoveTo(area.left, startTop);
            dc.LineTo(area.right, startTop);
            dc.MoveTo(area.left, endLine);
            dc.LineTo(area.right, endLine);
            dc.SelectObject(old);
        }
    }
}

// ---- Hit tests -------------------------------------------------------------------------

int CQuoteSheetView::ColumnAt(int x) const
{
    if (x < m_tableRect.left || x >= m_tableRect.right)
        return -1;
    const auto& columns = m_tabs[m_current]->columns;
    int right = m_tableRect.left;
    for (int c = m_firstColumn; c < static_cast<int>(columns.size()); ++c)
    {
        right += columns[c]->width;
        // A column owns its left pixel but not its right edge. With widths 80 and 60 from 0, x =
        // 79 is the first column and x = 80 the second.
        if (right > x)
            return c;
    }
    return -1;
}

// Finds the column under x and reports whether x is within 4 pixels of that column's right edge.
// With widths 80 and 60, x from 76 to 84 is the edge of the first column, although 80 to 84 lie in
// the second; x = 85 is the second column, off its edge.
int CQuoteSheetView::ColumnEdgeAt(int x, bool& onEdge) const
{
    onEdge = false;
    const auto& columns = m_tabs[m_current]->columns;
    int right = m_tableRect.left;
    for (int c = m_firstColumn; c < static_cast<int>(columns.size()); ++c)
    {
        // Limiting the edge to the table lets a column cut off on the right be resized from its
        // visible end.
        right = std::min(right + columns[c]->width, static_cast<int>(m_tableRect.right));
        if (x >= right - 4 && x <= right + 4)
        {
            onEdge = true;
            return c;
        }
        if (x < right)
            return x >= m_tableRect.left ? c : -1;
    }
    return -1;
}

int CQuoteSheetView::RowAt(int y) const
{
    const int offset = y - m_tableRect.top - m_headerHeight;
    if (offset < 0)
        return -1;
    const int line = offset / m_rowHeight;
    // The result can lie past the end of the list, on an empty line, so callers check it against
    // the row count before they use it as an index.
    return line < m_visibleRows ? m_firstRow + line : -1;
}

// The cell's place at the current scroll position, in client coordinates. A row above m_firstRow
// comes out above the first line, a column scrolled off to the left starts at the table's left
// side, and a column past the end has no width. The column must not be negative.
CRect CQuoteSheetView::CellRect(int row, int column) const
{
    const auto& columns = m_tabs[m_current]->columns;
    int left = m_tableRect.left;
    for (int c = m_firstColumn; c < column && c < static_cast<int>(columns.size()); ++c)
        left += columns[c]->width;
    const int width = column < static_cast<int>(columns.size()) ? columns[column]->width : 0;
    const int top = m_tableRect.top + m_headerHeight + (row - m_firstRow) * m_rowHeight;
    return CRect(left, top, left + width, top + m_rowHeight);
}

// ---- Scrolling -------------------------------------------------------------------------

namespace
{
// Works out the new first row or column for a scroll command. The last item may become the first
// one shown, which matches the ranges set in UpdateScrollBars.
int ScrollTarget(UINT code, int thumb, int current, int count, int page)
{
    switch (code)
    {
    case SB_LINEUP:
        return current > 0 ? current - 1 : current;
    case SB_LINEDOWN:
        return current < count - 1 ? current + 1 : current;
    case SB_PAGEUP:
        return std::max(0, current - page);
    case SB_PAGEDOWN:
        // The outer max covers an empty list, where count - 1 is -1. From row 95 of 100, a page of
        // 20 stops at 99.
        return std::max(0, std::min(count - 1, current + page));
    case SB_TOP:
        return 0;
    case SB_BOTTOM:
        return std::max(0, count - 1);
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
        // Taken as it comes, without a clamp against count.
        return thumb;
    default:
        return current;
    }
}
} // namespace

void CQuoteSheetView::OnVScroll(UINT code, UINT pos, CWnd*)
{
    if (code == SB_ENDSCROLL)
        return;
    // An imported list can hold more rows than the message's 16 bits reach.
    m_firstRow = ScrollTarget(code, m_bars.GetThumbPosition(true, pos), m_firstRow,
                              static_cast<int>(CurrentList().rows.size()), m_visibleRows);
    // Brings the bar to the new position, since a line or page step changes only m_firstRow.
    UpdateScrollBars();
    Invalidate();
}

void CQuoteSheetView::OnHScroll(UINT code, UINT pos, CWnd*)
{
    if (code == SB_ENDSCROLL)
        return;
    // The step of 5 is the page that UpdateScrollBars gives this bar; change the two together.
    m_firstColumn = ScrollTarget(code, m_bars.GetThumbPosition(false, pos), m_firstColumn,
                                 static_cast<int>(CurrentList().columns.size()), 5);
    UpdateScrollBars();
    Invalidate();
}

// ---- Selection -------------------------------------------------------------------------

void CQuoteSheetView::SelectRow(int row, bool publish)
{
    // Choosing the current start row again changes nothing, so a selected range stays and the
    // symbol is not published twice.
    if (row == m_selectionStart)
        return;
    const int rows = static_cast<int>(CurrentList().rows.size());
    m_selectionEnd = -1;
    if (row < m_firstRow)
    {
        row = std::max(row, 0);
        m_firstRow = row;
    }
    else if (row >= m_firstRow + m_visibleRows - 1 && m_visibleRows > 0)
    {
        // Selection may run into the empty lines, but only as far as scrolling can go. With 20
        // visible lines and 100 rows the limit is 118, which puts m_firstRow at 99.
        row = std::min(row, m_visibleRows + std::max(rows - 1, 1) - 1);
        // Makes the row the last whole line: row 30 with 20 visible lines gives a first row of 11.
        m_firstRow = std::max(0, row - m_visibleRows + 1);
    }
    m_selectionStart = row;
    if (GetSafeHwnd() != nullptr)
        Invalidate();
    // An empty line can be selected but has no symbol to publish. A channel of -1 means the sheet
    // is not linked.
    if (!publish || m_linkChannel == -1 || row >= rows)
        return;
    // Linked windows get the symbol only once the feed has loaded it, so half-typed or unknown
    // text is not passed on.
    const QuoteSheetRow& selected = *CurrentList().rows[row];
    if (selected.live != nullptr && selected.live->GetState() == SNAPSHOT_LOADED)
        LinkManager::GetInstance().PublishText(m_linkChannel, selected.text);
}

// ---- Mouse -----------------------------------------------------------------------------

void CQuoteSheetView::StartRowDrag(int row)
{
    const std::string text = CurrentList().rows[row]->text;
    // Mode 4 lasts as long as the drag call, so mouse handling that runs inside it does not take
    // the release for a click.
    m_mouseMode = 4;
    CDropData data;
    data.text = text;
    // A startDrag service, when set, takes the place of DoDragDrop.
    const DROPEFFECT effect = m_services.startDrag ? m_services.startDrag(this, data, DROPEFFECT_COPY)
                                                   : DoDragDrop(this, data, DROPEFFECT_COPY);
    m_mouseMode = 0;
    // A press that does not end in a copy is treated as a plain click on the row.
    if (effect != DROPEFFECT_COPY)
        SelectRow(row, true);
}

// Starts whatever the press may turn into. In the header it captures the mouse for a resize (mode
// 1) or for a sort or column move (mode 2), and OnMouseMoveAt and OnLeftUp finish it. In the body
// it selects, extends the selection or drags the symbol.
void CQuoteSheetView::OnLeftDown(UINT flags, CPoint point)
{
    CloseEdit();
    if (point.y > m_tableRect.top && point.y <= m_tableRect.top + m_headerHeight)
    {
        bool onEdge = false;
        const int column = ColumnEdgeAt(point.x, onEdge);
        if (column < 0)
            return;
        m_hotIndex = column;
        SetCapture();
        m_captured = true;
        m_lastX = point.x;
        m_mouseMode = onEdge ? 1 : 2;
        if (!onEdge)
            Invalidate(FALSE);
        return;
    }
    // Tested after the header, so columns of a locked sheet can still be resized, moved and
    // sorted.
    if (m_locked)
        return;
    const int row = RowAt(point.y);
    if (row < 0)
        return;
    const int rows = static_cast<int>(CurrentList().rows.size());
    if ((flags & MK_SHIFT) != 0 && m_selectionStart >= 0)
    {
        if (row == m_selectionStart || row == m_selectionEnd)
            return;
        // The start stays above the end: with the start at 5, a Shift press on row 2 selects 2 to
        // 5 and one on row 8 selects 5 to 8.
        if (row < m_selectionStart)
        {
            m_selectionEnd = m_selectionStart;
            m_selectionStart = row;
        }
        else
            m_selectionEnd = row;
        Invalidate();
        return;
    }
    // Remembered so that OnLeftUp can tell whether the button was released on the row it was
    // pressed on.
    m_hotIndex = row;
    // A row without text has nothing to drag and is selected at once.
    if (row < rows && !CurrentList().rows[row]->text.empty())
        StartRowDrag(row);
    else
        SelectRow(row, true);
    m_mouseMode = 0;
}

void CQuoteSheetView::OnMouseMoveAt(UINT, CPoint point)
{
    // Without capture there is no drag, and the move only decides the cursor's shape.
    if (!m_captured)
    {
        bool onEdge = false;
        const bool inHeader = point.y > m_tableRect.top && point.y <= m_tableRect.top + m_headerHeight;
        ColumnEdgeAt(point.x, onEdge);
        ::SetCursor(LoadCursor(nullptr, inHeader && onEdge ? IDC_SIZEWE : IDC_ARROW));
        return;
    }
    auto& columns = CurrentList().columns;
    if (m_mouseMode == 1 && m_hotIndex >= 0 && m_hotIndex < static_cast<int>(columns.size()))
    {
        const int width = columns[m_hotIndex]->width + point.x - m_lastX;
        // A refused width leaves m_lastX alone, so the edge waits for the pointer to come back.
        // From width 12 at x = 100, moving to 95 would give 7 and is ignored; moving back to 99
        // gives 11.
        if (width >= 10)
        {
            columns[m_hotIndex]->width = width;
            m_lastX = point.x;
            MarkModified();
            Invalidate(FALSE);
        }
        ::SetCursor(LoadCursor(nullptr, IDC_SIZEWE));
        return;
    }
    // The mask drops the 0x100 flag, so a column can be moved on after its first swap.
    if ((m_mouseMode & 0xFF) == 2)
    {
        const int target = ColumnAt(point.x);
        // Column 0 keeps its place: it can neither be dragged nor be swapped away. The test also
        // rejects the -1 that ColumnAt gives off the columns.
        if (target > 0 && target != m_hotIndex && m_hotIndex > 0)
        {
            {
                // The feed's thread takes the same lock to recompute subtotals, so it does not
                // meet a half-done swap. The two columns trade places: a quick move from 2 to 5
                // leaves 3 and 4 where they were.
                std::lock_guard guard(m_rowLock);
                std::swap(columns[m_hotIndex], columns[target]);
            }
            UpdateScrollBars();
            MarkModified();
            // Records that the press became a move, which keeps OnLeftUp from sorting, and then
            // follows the column to its new place.
            m_mouseMode |= 0x100;
            m_hotIndex = target;
            Invalidate(FALSE);
        }
        ::SetCursor(LoadCursor(nullptr, IDC_ARROW));
    }
}

void CQuoteSheetView::OnLeftUp(CPoint point)
{
    if (m_captured)
    {
        const int column = m_hotIndex;
        // Exactly 2 means the header was pressed and no column moved, which makes it a sort click.
        if (m_mouseMode == 2 && column >= 0 && column < static_cast<int>(CurrentList().columns.size()) &&
            CurrentList().columns[column]->parser != nullptr)
        {
            ChangeSortKeys(column, GetKeyState(VK_CONTROL) < 0);
            // The click may have removed the last key; the rows then stay in their present order.
            if (!m_sortKeys.empty())
                StartSort();
        }
        m_hotIndex = -1;
        // Cleared first because ReleaseCapture sends WM_CAPTURECHANGED before it returns, and by
        // then the drag should count as over.
        m_captured = false;
        ReleaseCapture();
        m_mouseMode = 0;
        Invalidate();
        return;
    }
    if (m_mouseMode == 0 && !m_locked)
    {
        const int row = RowAt(point.y);
        // A release on another row than the pressed one selects nothing.
        if (row >= 0 && row == m_hotIndex)
            SelectRow(row, true);
    }
}

void CQuoteSheetView::OnLeftDoubleClick(CPoint point)
{
    CloseEdit();
    if (m_locked)
        return;
    const int row = RowAt(point.y);
    const int column = ColumnAt(point.x);
    if (row < 0 || column < 0)
        return;
    SelectRow(row, true);
    // This is the leftmost column in view, which is column 0 only while the sheet is not scrolled
    // sideways.
    if (column == m_firstColumn)
    {
        BeginEdit(0);
        return;
    }
    const CQuoteParser* parser = CurrentList().columns[column]->parser.get();
    if (parser == nullptr)
        return;
    m_hotIndex = row;
    // Codes from QP_NOTES up open the notes; of the lower ones, those above 4 open the position
    // and the rest do nothing.
    if (parser->typeCode >= QP_NOTES)
        RunCommand(ID_QS_EDIT_NOTES);
    else if (parser->typeCode > 4)
        RunCommand(ID_QS_EDIT_POSITION);
}

// ---- Sorting ---------------------------------------------------------------------------

void CQuoteSheetView::ChangeSortKeys(int column, bool control)
{
    const auto& columns = CurrentList().columns;
    if (column < 0 || column >= static_cast<int>(columns.size()) || columns[column]->parser == nullptr)
        return;
    const auto found =
        std::find_if(m_sortKeys.begin(), m_sortKeys.end(), [column](const SortKey& k) { return k.column == column; });
    // With Ctrl, a column goes through ascending, descending and removed while the other keys
    // stay. A new key goes to the end, where it only breaks ties left by those before it.
    if (control)
    {
        if (found == m_sortKeys.end())
            m_sortKeys.push_back({column, true});
        else if (found->ascending)
            found->ascending = false;
        else
            m_sortKeys.erase(found);
        return;
    }
    // A plain click on the only key takes the same three steps, the last of which leaves no key.
    if (m_sortKeys.size() == 1 && found != m_sortKeys.end())
    {
        if (found->ascending)
            found->ascending = false;
        else
            m_sortKeys.clear();
        return;
    }
    // Any other plain click drops the earlier keys, even if this column was one of several.
    m_sortKeys = {{column, true}};
}

// Takes the lock because OnSortQuote removes handles from the set on a feed thread.
std::size_t CQuoteSheetView::GetWaitingCount()
{
    std::lock_guard guard(m_sortLock);
    return m_waiting.size();
}

// Begins a sort that may first have to fetch quotes. Rows without a live handle get a snapshot,
// and the view then waits until FinishSort sorts and cleans up.
void CQuoteSheetView::StartSort()
{
    if (m_sortKeys.empty())
        return;
    // A single key on column 0 is sorted at once, without asking the feed for anything.
    if (m_sortKeys.size() == 1 && m_sortKeys[0].column == 0)
    {
        SortRows();
        return;
    }
    m_sorting = true;
    if (GetSafeHwnd() != nullptr)
    {
        // The child window lies over the table and takes its mouse clicks while the sort waits.
        // ApplyLayout keeps it the same size as the table.
        m_sortOverlay = std::make_unique<CWnd>();
        m_sortOverlay->CreateEx(WS_EX_TRANSPARENT, nullptr, "", WS_CHILD | WS_VISIBLE, m_tableRect, this,
                                kSortOverlayId);
    }
    std::unordered_set<const CSnapshot*> waiting;
    std::vector<QuoteSheetRow*> listed;
    for (auto& row : CurrentList().rows)
    {
        if (row->displayKind != QS_ROW_QUOTE || row->text.empty())
            continue;
        // Called before another handle is stored in row->snapshot, with the same arguments
        // FinishSort uses to clean up.
        ReleaseHandles(*row, false, true);
        // A live row already has its quote and needs no snapshot.
        if (row->live != nullptr)
            continue;
        CSnapshot* handle = m_feed->GetSnapshot(row->text, SNAPSHOT_MODE_SNAPSHOT);
        if (handle == nullptr)
            continue;
        {
            std::lock_guard guard(m_rowLock);
            row->snapshot = handle;
        }
        waiting.insert(handle);
        listed.push_back(row.get());
    }
    {
        // The set must be complete before the first subscription below. A callback that came
        // earlier would find nothing to erase, and its handle would then stay in the set as if
        // unanswered.
        std::lock_guard guard(m_sortLock);
        m_waiting = std::move(waiting);
    }
    // With nothing to wait for, no callback will come, so the sort is finished here.
    if (listed.empty())
    {
        FinishSort();
        return;
    }
    StartThrobber();
    // Paints now, ahead of the subscriptions, so the throbber and overlay can show.
    if (GetSafeHwnd() != nullptr)
        UpdateWindow();
    // The callback gets this view as its user word, so the view must outlive the subscriptions.
    for (QuoteSheetRow* row : listed)
        m_feed->SubscribeSnapshot(row->snapshot, &CQuoteSheetView::SortQuoteCallback,
                                  reinterpret_cast<FeedUserWord>(this));
    if (GetSafeHwnd() != nullptr)
    {
        // Started after the subscriptions, so the wait is counted from the last of them;
        // FinishSort stops it.
        SetTimer(kSortTimer, kSortWaitMs);
        m_sortTimer = true;
    }
}

// Runs on a feed thread with the handle's record locked.
void CQuoteSheetView::OnSortQuote(CSN_type code, CSnapshot* handle)
{
    // Both codes end the wait for this handle; any other leaves it in the set.
    if (code == CSN_LOADED || static_cast<int>(code) == 5)
    {
        std::lock_guard guard(m_sortLock);
        m_waiting.erase(handle);
    }
    // Raised on each call, whatever the code and however many handles still wait, and only after
    // the sort lock is released.
    SetPending(PendingSortWait, 0);
}

void CQuoteSheetView::FinishSort()
{
    {
        std::lock_guard guard(m_sortLock);
        m_waiting.clear();
    }
    // The snapshots are released only after this, because the sort reads its values through the
    // rows' quotes.
    SortRows();
    for (auto& row : CurrentList().rows)
        ReleaseHandles(*row, false, true);
    {
        // Drops a wait notice still left from this sort, now that its handles are released.
        std::lock_guard guard(m_pendingLock);
        m_pending &= ~PendingSortWait;
    }
    if (m_sortTimer)
    {
        KillTimer(kSortTimer);
        m_sortTimer = false;
    }
    // The window is destroyed before its CWnd object is deleted.
    if (m_sortOverlay != nullptr && m_sortOverlay->GetSafeHwnd() != nullptr)
        m_sortOverlay->DestroyWindow();
    m_sortOverlay.reset();
    m_sorting = false;
    StopThrobber();
    if (GetSafeHwnd() != nullptr)
        RedrawWindow();
}

namespace
{
// One row's value for one sort key, read before the sort begins.
struct SortValue
{
    // False puts the row after those with a value, whichever way the key sorts.
    bool has = false;
    double number = 0;
    std::string text;
};

// Reads the number or the text as the parser's textSort says; empty text counts as no value.
// SortRows calls it with the quote's record and the row lock held.
SortValue ReadSortValue(const QuoteSheetRow& row, const CQuoteParser& parser)
{
    SortValue value;
    if (parser.textSort != 0)
        value.has = parser.GetText(row, value.text) && !value.text.empty();
    else
        value.has = parser.GetNumber(row, value.number);
    return value;
}

// The key's order of two rows' values: negative puts a first. Rows without a value go last in
// both directions.
int CompareValues(const SortValue& a, const SortValue& b, bool textSort, bool ascending)
{
    // Two missing values are equal, so the next key decides between them.
    if (!a.has || !b.has)
        return a.has == b.has ? 0 : a.has ? -1 : 1;
    if (textSort)
    {
        // Swapping the operands reverses the order for descending. The comparison goes by
        // character code, so "Z" comes before "a".
        const int order = ascending ? a.text.compare(b.text) : b.text.compare(a.text);
        return order < 0 ? -1 : order > 0 ? 1 : 0;
    }
    if (a.number == b.number)
        return 0;
    // For 3 and 5 descending, 3 < 5 is true but ascending is false, so the result is 1 and 5 goes
    // first.
    return (a.number < b.number) == ascending ? -1 : 1;
}
} // namespace

void CQuoteSheetView::SortRows()
{
    if (m_sortKeys.empty())
        return;
    auto& list = CurrentList();
    std::vector<std::pair<const CQuoteParser*, bool>> keys;
    // A key whose column is gone or has no parser is left out. If none remain, all rows compare
    // equal and keep their order.
    for (const SortKey& key : m_sortKeys)
        if (key.column < static_cast<int>(list.columns.size()) && list.columns[key.column]->parser != nullptr)
            keys.emplace_back(list.columns[key.column]->parser.get(), key.ascending);
    // Every row's values are read first, one quote record at a time (the record, then the row
    // lock: the feed's order). The sort then compares those copies: no two records are held
    // together, and a quote that changes while the rows are sorted cannot make the order
    // inconsistent.
    std::vector<std::vector<SortValue>> values(list.rows.size());
    for (std::size_t i = 0; i < list.rows.size(); ++i)
    {
        const QuoteSheetRow& row = *list.rows[i];
        CSnapshot* quote = row.GetQuote();
        if (quote != nullptr)
            quote->Lock();
        {
            std::lock_guard guard(m_rowLock);
            // One value for each key in the order of keys, so values[i][k] belongs to keys[k].
            for (const auto& [parser, ascending] : keys)
                values[i].push_back(ReadSortValue(row, *parser));
        }
        if (quote != nullptr)
            quote->Unlock();
    }
    // The first key that tells the rows apart decides. Full ties return false, as a strict
    // ordering requires.
    const auto less = [&keys, &values](std::size_t a, std::size_t b)
    {
        for (std::size_t k = 0; k < keys.size(); ++k)
            if (const int order =
                    CompareValues(values[a][k], values[b][k], keys[k].first->textSort != 0, keys[k].second);
                order != 0)
                return order < 0;
        return false;
    };
    // Rows of a group stay where they are: only the runs between them are sorted.
    std::vector<std::size_t> order(list.rows.size());
    // Indices are sorted, not the rows, because values is indexed by each row's old position.
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::size_t runStart = 0;
    // The loop has no end condition, as the pass at i == size must still sort the last run. With 7
    // rows and a group at 2 to 4, it sorts rows 0 to 1, two empty runs, then rows 5 to 6. The
    // stable sort keeps tied rows in their earlier order.
    for (std::size_t i = 0;; ++i)
    {
        if (i == list.rows.size() || list.rows[i]->groupRole != QS_GROUP_NONE)
        {
            std::stable_sort(order.begin() + static_cast<std::ptrdiff_t>(runStart),
                             order.begin() + static_cast<std::ptrdiff_t>(i), less);
            if (i == list.rows.size())
                break;
            runStart = i + 1;
        }
    }
    {
        // Only the owning pointers move, so a QuoteSheetRow keeps its address, and the lock hides
        // the half-built list from threads that take it.
        std::lock_guard guard(m_rowLock);
        std::vector<std::unique_ptr<QuoteSheetRow>> sorted;
        sorted.reserve(list.rows.size());
        for (std::size_t index : order)
            sorted.push_back(std::move(list.rows[index]));
        list.rows = std::move(sorted);
    }
    MarkModified();
    // Other rows may now be in view, so the visible range has to be laid out again.
    RelayoutVisibleRows();
    if (GetSafeHwnd() != nullptr)
        Invalidate();
}
