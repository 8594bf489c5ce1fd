/*
 * Displays and edits a grid of owned rows, whose columns each have a parser that draws, compares
 * and edits the cells. Rows are addressed by display index, which counts top-level rows and the
 * children of expanded ones from the top. WindowProc offers mouse input to the scroll bars first;
 * their messages come back to the scroll handlers, which move m_firstRow and m_firstColumn, the
 * origin for layout, hit testing and drawing. Changes to the row order discard the open editor,
 * the mark and the hot cell, because these are kept as display indexes.
 */
#include "ui/table/TableCtrl.h"

#include "core/store/FlexiStore.h"
#include "core/util/PrivateFonts.h"
#include "platform/window/NonClient.h"
#include "ui/controls/InPlaceEdit.h"
#include "ui/theme/ColorScheme.h"
#include "ui/theme/VisualManager.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace
{
// Posted to itself: the editor of the next or previous row opens once the
// focus change that ended the previous editor is over.
constexpr UINT kContinueEditMessage = WM_APP + 43;
// Both comparisons that use it are strict, so the zone reaches 3 pixels to either side of a
// column's right edge.
constexpr int kResizeZone = 4;
constexpr int kMinDragWidth = 10; // a resize to this width or less is ignored

// The first visible row and column are stored unsigned. Comparing them directly with a signed
// index would turn -1 into a huge number, so they are converted first.
int ToInt(unsigned value)
{
    return static_cast<int>(value);
}
} // namespace

CMXTableCtrl::CMXTableCtrl(ParserFactory parserFactory, RightClickHandler onRightClick)
    : m_parserFactory(std::move(parserFactory)), m_onRightClick(std::move(onRightClick)), m_bars(this, false)
{
    // Being static, the registration runs once and its result is kept: after a failure, later
    // constructions throw as well. CS_DBLCLKS is required for the window to receive
    // WM_LBUTTONDBLCLK at all.
    static const bool registered =
        RegisterWindowClass(kClassName, CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, LoadCursor(nullptr, IDC_ARROW));
    if (!registered)
        throw std::runtime_error("cannot register the table window class");

    // Default sizes follow the font. With a text height of 16 and an average character width of 6,
    // the header is 32 high with its text 8 down, and a row is 28 high with its text 6 down.
    const PrivateFonts& fonts = GetPrivateFonts();
    m_metrics.textHeight = static_cast<int>(fonts.metrics10.tmHeight);
    m_metrics.headerHeight = 2 * m_metrics.textHeight;
    m_metrics.rowHeight = m_metrics.textHeight + 2 * fonts.averageCharWidth;
    RecomputeOffset(m_metrics.headerHeight, m_metrics.textHeight, m_metrics.headerTextOffset);
    RecomputeOffset(m_metrics.rowHeight, m_metrics.textHeight, m_metrics.rowTextOffset);
    m_metrics.rowTextAlign = TA_CENTER;
}

CMXTableCtrl::~CMXTableCtrl()
{
    // The editor reports to this window while it goes; do it while the table is whole.
    CloseEditor();
    // Done here and not left to a base class, so that messages sent during destruction still reach
    // this class's handlers.
    DestroyWindow();
}

void CMXTableCtrl::RecomputeOffset(int height, int textHeight, int& offset)
{
    offset = (height - textHeight) / 2;
}

// Settings.

void CMXTableCtrl::SetHeaderHeight(int height)
{
    // Changes the stored metrics and nothing else. The scroll bars take the new height into
    // account at the next UpdateScrollBars, and nothing is repainted here.
    m_metrics.headerHeight = height;
    RecomputeOffset(height, m_metrics.textHeight, m_metrics.headerTextOffset);
}

void CMXTableCtrl::SetRowHeight(int height)
{
    m_metrics.rowHeight = height;
    RecomputeOffset(height, m_metrics.textHeight, m_metrics.rowTextOffset);
}

// Takes ownership of the title and deletes the one before. A height of -1 copies the header height
// as it is now; a later SetHeaderHeight does not change the title with it.
void CMXTableCtrl::SetTitle(CMXTableTitle* title, int height)
{
    m_title.reset(title);
    m_metrics.titleHeight = height == -1 ? m_metrics.headerHeight : height;
    RecomputeOffset(m_metrics.titleHeight, m_metrics.textHeight, m_metrics.titleTextOffset);
}

// Takes ownership of the row. The height is copied from the current row height, so set the row
// height first if both are to match.
void CMXTableCtrl::SetTotalRow(CMXTableRow* row)
{
    m_totalRow.reset(row);
    m_metrics.totalHeight = m_metrics.rowHeight;
}

// The minimum is given in dialog units, and -1 makes each column's nominal width its own minimum.
// The columns are stretched by the next OnSize, not by this call.
void CMXTableCtrl::SetStretchColumns(int minWidth)
{
    m_stretch = true;
    m_stretchMin = minWidth == -1 ? -1 : DlgUnits::XToPixels(minWidth);
}

// Records the order without applying it; Resort moves the rows and repaints. The value is a column
// id, not an index, so it stays right when columns are dragged around.
void CMXTableCtrl::SetSortState(int columnId, bool descending)
{
    m_sortColumn = columnId;
    m_descending = descending;
}

// Columns.

void CMXTableCtrl::AddColumn(int columnId, int width)
{
    // Without a factory, or when the factory doesn't know the id and returns null, no column is
    // added and the caller isn't told. HasColumn can check the outcome.
    if (!m_parserFactory)
        return;
    CMXColumnParser* parser = m_parserFactory(columnId);
    if (parser == nullptr)
        return;
    AddColumn(parser, columnId, width);
}

void CMXTableCtrl::AddColumn(CMXColumnParser* parser, int columnId, int width)
{
    if (parser == nullptr)
        return;
    // The width comes in dialog units and becomes both the current and the nominal width in
    // pixels. Dragging and stretching change the current one, while the nominal one stays as the
    // basis for ResetColumnWidths and StretchColumns.
    const int pixels = DlgUnits::XToPixels(width);
    m_columns.emplace_back(parser, columnId, pixels, pixels);
    UpdateScrollBars();
}

void CMXTableCtrl::RemoveColumn(int columnId)
{
    const auto it = std::find_if(m_columns.begin(), m_columns.end(),
                                 [columnId](const CMXTableColumn& c) { return c.id == columnId; });
    if (it == m_columns.end())
        return;
    m_columns.erase(it);
    if (m_sortColumn == columnId)
        m_sortColumn = -1;
    // If the removed column was the last one and also the first visible, the view steps back to
    // the new last column.
    if (m_firstColumn > 0 && m_firstColumn >= m_columns.size())
        m_firstColumn = m_columns.empty() ? 0 : static_cast<unsigned>(m_columns.size() - 1);
    // Both are column indexes, and those to the right of the removed column have just shifted by
    // one.
    m_hotColumn = -1;
    m_pressedColumn = -1;
    UpdateScrollBars();
}

void CMXTableCtrl::RemoveAllColumns()
{
    // The scroll bars and the window contents are left as they are, so a caller that is done
    // changing columns has to refresh them. The sort direction is kept too; only the sort column
    // is forgotten.
    m_columns.clear();
    m_firstColumn = 0;
    m_firstRow = 0;
    m_sortColumn = -1;
    m_hotColumn = -1;
    m_pressedColumn = -1;
    m_hotCellColumn = m_hotCellRow = -1;
}

bool CMXTableCtrl::HasColumn(int columnId) const
{
    return std::any_of(m_columns.begin(), m_columns.end(),
                       [columnId](const CMXTableColumn& c) { return c.id == columnId; });
}

CMXColumnParser* CMXTableCtrl::GetColumnParser(int index) const
{
    const CMXTableColumn* column = GetColumn(index);
    return column != nullptr ? column->parser.get() : nullptr;
}

// Takes a position in the current column order, not an id, and answers null for -1, so results of
// the hit tests can be passed in unchecked. The pointer refers into m_columns and should not be
// kept across changes to the columns.
const CMXTableColumn* CMXTableCtrl::GetColumn(int index) const
{
    if (index < 0 || index >= GetColumnCount())
        return nullptr;
    return &m_columns[static_cast<size_t>(index)];
}

void CMXTableCtrl::ResetColumnWidths()
{
    for (CMXTableColumn& column : m_columns)
        column.width = column.nominalWidth;
    UpdateScrollBars();
    Invalidate(FALSE);
}

// Sums the nominal widths. Widths changed by dragging or stretching don't count, which lets
// StretchColumns start from the same proportions each time.
int CMXTableCtrl::GetTotalColumnWidth() const
{
    int sum = 0;
    for (const CMXTableColumn& column : m_columns)
        sum += column.nominalWidth;
    return sum;
}

void CMXTableCtrl::StretchColumns(int width)
{
    const int total = GetTotalColumnWidth();
    // Also keeps the division below from dividing by zero when all nominal widths are 0.
    if (m_columns.empty() || total <= 0)
        return;
    int sum = 0;
    for (CMXTableColumn& column : m_columns)
    {
        // Columns share the width in proportion to their nominal widths. Nominal 100 and 200
        // stretched to 400 give 133 and 266 after truncation. A minimum can push the sum past the
        // available width, and then the table needs its horizontal bar.
        const double share = static_cast<double>(column.nominalWidth) / total * width;
        int w = static_cast<int>(share);
        const int least = m_stretchMin == -1 ? column.nominalWidth : m_stretchMin;
        column.width = std::max(w, least);
        sum += column.width;
    }
    // Hands out the pixels lost to truncation from the left, one per column: in the example 1
    // pixel is missing and the first column ends at 134. Less than one pixel is lost per column,
    // so the loop ends within one round.
    for (size_t i = 0; sum < width; i = (i + 1) % m_columns.size())
    {
        ++m_columns[i].width;
        ++sum;
    }
}

// Rows.

void CMXTableCtrl::AddRow(CMXTableRow* row)
{
    // Takes ownership of the row. Its children are counted at this moment, collapsed ones in
    // m_childCount as well, so they should be in place before the row is added. The window is not
    // repainted, which keeps adding many rows cheap.
    if (row == nullptr)
        return;
    m_rows.emplace_back(row);
    m_childCount += row->ChildCount();
    m_displayedCount += DisplayedRowsOf(*row);
    UpdateScrollBars();
}

void CMXTableCtrl::AddNotificationRow(const std::string& text)
{
    AddRow(new CMXNotificationRow(text));
}

void CMXTableCtrl::RemoveRow(CMXTableRow* row)
{
    const auto it =
        std::find_if(m_rows.begin(), m_rows.end(), [row](const auto& owned) { return owned.get() == row; });
    // Searches top-level rows only; a child row or an unknown pointer changes nothing.
    if (it == m_rows.end())
        return;
    // An open editor knows its row by display index; once rows move, the
    // edit could land on another row, so it is discarded.
    CloseEditor();
    // The counts are taken back before the erase, since that deletes the row and leaves the
    // caller's pointer dangling.
    m_childCount -= row->ChildCount();
    m_displayedCount -= DisplayedRowsOf(*row);
    m_rows.erase(it);
    // Display indexes after the row moved; a mark or a hot cell would point elsewhere.
    m_markedRow = -1;
    m_hotCellColumn = m_hotCellRow = -1;
    UpdateScrollBars();
    Invalidate(FALSE);
}

void CMXTableCtrl::RemoveAllRows()
{
    // Unlike RemoveRow, this neither updates the scroll bars nor repaints. Adding a row afterwards
    // updates the bars.
    CloseEditor();
    m_rows.clear();
    m_childCount = 0;
    m_displayedCount = 0;
    m_firstRow = 0;
    m_markedRow = -1;
    m_hotCellColumn = m_hotCellRow = -1;
}

CMXTableRow* CMXTableCtrl::GetTopLevelRow(int index) const
{
    if (index < 0 || index >= GetTopLevelRowCount())
        return nullptr;
    return m_rows[static_cast<size_t>(index)].get();
}

// Turns a display index into a row. If A is expanded with two children and B follows, index 2 is
// A's second child and index 3 is B. The pointer stays valid until the row is removed.
CMXTableRow* CMXTableCtrl::GetRowAt(int displayIndex) const
{
    if (displayIndex < 0 || displayIndex >= m_displayedCount)
        return nullptr;
    // When no row has children, display index and top-level index are the same and no walk is
    // needed.
    if (m_childCount == 0)
        return m_rows[static_cast<size_t>(displayIndex)].get();
    int index = displayIndex;
    for (const auto& row : m_rows)
    {
        if (index == 0)
            return row.get();
        // From here on the index counts from the row's first child, or from the next top-level row
        // if this one is collapsed.
        --index;
        if (row->expanded)
        {
            if (index < row->ChildCount())
                return row->GetChild(index);
            index -= row->ChildCount();
        }
    }
    return nullptr;
}

// The reverse of GetRowAt. A child of a collapsed row has no display index and gives -1, just like
// a row the table doesn't hold.
int CMXTableCtrl::FindRowIndex(const CMXTableRow* row) const
{
    if (row == nullptr)
        return -1;
    int index = 0;
    for (const auto& top : m_rows)
    {
        if (top.get() == row)
            return index;
        ++index;
        if (top->expanded)
        {
            for (const auto& child : top->children)
            {
                if (child.get() == row)
                    return index;
                ++index;
            }
        }
    }
    return -1;
}

int CMXTableCtrl::GetLastVisibleRow() const
{
    const int area = ClientSize().cy - m_metrics.titleHeight - m_metrics.headerHeight;
    if (m_metrics.rowHeight <= 0 || area <= 0)
        return ToInt(m_firstRow);
    // Rounds up, so a row that is partly cut off counts as visible: 100 pixels with rows of 28
    // hold 4, and from first row 5 the last one is 8. An empty table gives -1 here.
    const int fitting = (area + m_metrics.rowHeight - 1) / m_metrics.rowHeight;
    return std::min(ToInt(m_firstRow) + fitting - 1, m_displayedCount - 1);
}

// Counts anew from the expanded flags. m_childCount needs no such step, because it includes the
// children of collapsed rows too.
void CMXTableCtrl::RecountRows()
{
    int count = 0;
    for (const auto& row : m_rows)
        count += DisplayedRowsOf(*row);
    m_displayedCount = count;
}

// Runs after the expanded flag was changed. Everything that holds a display index is dropped
// first, and the callback comes last, so its handler sees correct counts and scroll bars.
void CMXTableCtrl::MarkExpansionChanged(int displayRow, bool callback)
{
    CloseEditor();
    m_markedRow = -1;
    m_hotCellColumn = m_hotCellRow = -1;
    RecountRows();
    UpdateScrollBars();
    Invalidate(FALSE);
    if (callback && onExpandToggled)
        onExpandToggled(displayRow);
}

// Takes a display index and reports the change through onExpandToggled. Rows without children are
// ignored.
void CMXTableCtrl::ToggleExpandAt(int displayIndex)
{
    CMXTableRow* row = GetRowAt(displayIndex);
    if (row == nullptr || !row->HasChildren())
        return;
    row->expanded = !row->expanded;
    MarkExpansionChanged(displayIndex, true);
}

// Takes a top-level index, which doesn't depend on what is expanded, and makes the change without
// calling onExpandToggled.
void CMXTableCtrl::ToggleExpandRow(int topLevelIndex)
{
    CMXTableRow* row = GetTopLevelRow(topLevelIndex);
    if (row == nullptr)
        return;
    row->expanded = !row->expanded;
    MarkExpansionChanged(-1, false);
}

// Geometry.

CSize CMXTableCtrl::ClientSize() const
{
    if (GetSafeHwnd() == nullptr)
        return CSize(0, 0);
    CRect client;
    GetClientRect(&client);
    return client.Size();
}

// Measured from the first visible column, at 0. A column scrolled off to the left also gives 0, so
// GetCellRect checks for that case itself.
int CMXTableCtrl::ColumnLeft(int column) const
{
    int left = 0;
    for (int i = ToInt(m_firstColumn); i < column && i < GetColumnCount(); ++i)
        left += m_columns[static_cast<size_t>(i)].width;
    return left;
}

// Handles the two directions separately: an index of -1, or one scrolled off, leaves that
// direction's edges unset, and GetRowRect and GetHeaderCellRect rely on this to ask for one
// direction. With first row 10, a header of 32, no title and rows of 28, row 12 spans 88 to 116.
CRect CMXTableCtrl::GetCellRect(int column, int row) const
{
    CRect rect;
    if (column >= ToInt(m_firstColumn) && column < GetColumnCount())
    {
        rect.left = ColumnLeft(column);
        rect.right = rect.left + m_columns[static_cast<size_t>(column)].width;
    }
    if (row >= ToInt(m_firstRow))
    {
        rect.top =
            m_metrics.titleHeight + m_metrics.headerHeight + (row - ToInt(m_firstRow)) * m_metrics.rowHeight;
        rect.bottom = rect.top + m_metrics.rowHeight;
    }
    return rect;
}

CRect CMXTableCtrl::GetRowRect(int row) const
{
    // Rows above the view or past the last row give an empty rectangle. The bottom edge is not
    // checked, so a row below the visible area still gets coordinates outside the client area.
    if (row < ToInt(m_firstRow) || row >= m_displayedCount)
        return CRect();
    const CRect cell = GetCellRect(-1, row);
    return CRect(0, cell.top, GetTableRight(ClientSize().cx), cell.bottom);
}

CRect CMXTableCtrl::GetHeaderCellRect(int column) const
{
    CRect rect = GetCellRect(column, -1);
    rect.top = m_metrics.titleHeight;
    rect.bottom = m_metrics.titleHeight + m_metrics.headerHeight;
    return rect;
}

// The return value speaks for the column alone; it can be true while the row is -1, so callers
// that need a cell must test both. The total row at the bottom belongs to no display row and gives
// -1.
bool CMXTableCtrl::HitTest(int x, int y, int& column, int& row) const
{
    const CSize client = ClientSize();
    column = ColumnAtX(x, client.cx);
    row = -1;
    const int top = m_metrics.titleHeight + m_metrics.headerHeight;
    if (y > top && y < client.cy - m_metrics.totalHeight && m_metrics.rowHeight > 0)
    {
        const int candidate = (y - top) / m_metrics.rowHeight + ToInt(m_firstRow);
        row = candidate < m_displayedCount ? candidate : -1;
    }
    return column != -1;
}

// The pixel on a column's right edge belongs to that column. Columns that start at or beyond the
// limit are not searched; MoveColumnTo passes INT_MAX to lift this bound. A negative x gives the
// first visible column.
int CMXTableCtrl::ColumnAtX(int x, int limit) const
{
    int right = 0;
    for (int i = ToInt(m_firstColumn); i < GetColumnCount() && right < limit; ++i)
    {
        right += m_columns[static_cast<size_t>(i)].width;
        if (right >= x)
            return i;
    }
    return -1;
}

int CMXTableCtrl::ColumnAtHeaderX(int x, bool& inResizeZone) const
{
    inResizeZone = false;
    int right = 0;
    for (int i = ToInt(m_firstColumn); i < GetColumnCount(); ++i)
    {
        const CMXTableColumn& column = m_columns[static_cast<size_t>(i)];
        right += column.width;
        const bool resizable = column.parser->resizable;
        // Tested before the plain hit, since the zone reaches into the next column. With a first
        // column 100 wide, x from 97 to 103 resizes that column, although 101 already lies over
        // its neighbour.
        if (resizable && x > right - kResizeZone && x < right + kResizeZone)
        {
            inResizeZone = true;
            return i;
        }
        if (right >= x)
            return i;
    }
    return -1;
}

// The right end of the drawn columns, cut to the given width. Row backgrounds and grid lines stop
// here, so the area beside a narrow table stays empty.
int CMXTableCtrl::GetTableRight(int width) const
{
    int sum = 0;
    for (int i = ToInt(m_firstColumn); i < GetColumnCount(); ++i)
        sum += m_columns[static_cast<size_t>(i)].width;
    return std::min(width, sum);
}

// Counts whole columns only, starting at the first visible one; a first column wider than the area
// gives 0. As widths differ, the result changes with the scroll position.
int CMXTableCtrl::CountFittingColumns(int width) const
{
    int count = 0;
    int sum = 0;
    for (int i = ToInt(m_firstColumn); i < GetColumnCount(); ++i)
    {
        sum += m_columns[static_cast<size_t>(i)].width;
        if (sum > width)
            break;
        ++count;
    }
    return count;
}

// Adds widths from the right to find the leftmost column from which all later ones fit. Widths
// 100, 200 and 150 in 360 pixels give column 1, since 150 + 200 fits and another 100 doesn't. If
// even the last column is too wide, that last column is the answer.
int CMXTableCtrl::GetMaxFirstColumn(int width) const
{
    int sum = 0;
    for (int i = GetColumnCount() - 1; i >= 0; --i)
    {
        sum += m_columns[static_cast<size_t>(i)].width;
        if (sum > width)
            return i + 1 < GetColumnCount() ? i + 1 : i;
    }
    return 0;
}

int CMXTableCtrl::GetMaxFirstRow(int rowsAreaHeight) const
{
    // Counts rows that fit whole, and at least one, so a very low window can still be scrolled to
    // the last row. With 50 rows of 28 pixels in 280, a page is 10 and the largest first row is
    // 40.
    const int perPage = m_metrics.rowHeight > 0 ? std::max(1, rowsAreaHeight / m_metrics.rowHeight) : 1;
    return m_displayedCount > perPage ? m_displayedCount - perPage : 0;
}

// Layout.

void CMXTableCtrl::UpdateScrollBars()
{
    // Must run after any change to rows, columns, widths or size. It works out how much fits,
    // pulls the view back into range and passes the result to both bars, which show or hide
    // themselves. Before the window exists there is nothing to do.
    if (GetSafeHwnd() == nullptr)
        return;
    CRect client;
    GetClientRect(&client);
    if (client.IsRectEmpty())
        return;
    int width = client.Width();
    int height = client.Height();
    // The client area has already lost the space of the bars now shown. It is added back so that
    // the need for a bar is judged from the full size, not from whether the bar is there at the
    // moment.
    if (m_bars.IsBarVisible(true))
        width += GetSystemMetrics(SM_CXVSCROLL) + GetSystemMetrics(SM_CXBORDER);
    if (m_bars.IsBarVisible(false))
        height += GetSystemMetrics(SM_CYHSCROLL) + GetSystemMetrics(SM_CYBORDER);

    int rowsArea = height - m_metrics.totalHeight - (m_metrics.titleHeight + m_metrics.headerHeight);
    if (rowsArea <= 0 || width <= 0)
        return;
    // Every displayed row needs room, expanded children included.
    const long long needed = static_cast<long long>(m_metrics.rowHeight) * m_displayedCount;
    // The vertical bar is decided first because it narrows the room for the columns, which the
    // next test compares. The product above is computed in 64 bits, as rows times height can
    // exceed an int.
    if (rowsArea < needed)
        width -= GetSystemMetrics(SM_CXVSCROLL);
    int columnsWidth = 0;
    for (const CMXTableColumn& column : m_columns)
        columnsWidth += column.width;
    if (width < columnsWidth)
        rowsArea -= GetSystemMetrics(SM_CYHSCROLL);

    // Pulled back before the bars are told, so that the table and the bars agree on the position.
    // This matters when rows were removed or the window grew while the view was at the end.
    m_firstColumn = static_cast<unsigned>(std::min(ToInt(m_firstColumn), GetMaxFirstColumn(width)));
    m_firstRow = static_cast<unsigned>(std::min(ToInt(m_firstRow), GetMaxFirstRow(rowsArea)));

    SCROLLINFO horizontal;
    horizontal.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    horizontal.nMin = 0;
    // Without columns this is -1, which gives a range of 0 and hides the bar; the vertical bar
    // treats an empty table the same way.
    horizontal.nMax = GetColumnCount() - 1;
    horizontal.nPage = static_cast<UINT>(CountFittingColumns(width));
    horizontal.nPos = ToInt(m_firstColumn);
    m_bars.SetScrollInfo(SB_HORZ, horizontal, TRUE);

    SCROLLINFO vertical;
    vertical.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    vertical.nMin = 0;
    // With 50 rows and a page of 10 the bar's own limit is 49 - 10 + 1 = 40, the same value
    // GetMaxFirstRow returns.
    vertical.nMax = m_displayedCount - 1;
    vertical.nPage =
        static_cast<UINT>(m_metrics.rowHeight > 0 ? std::max(1, rowsArea / m_metrics.rowHeight) : 1);
    vertical.nPos = ToInt(m_firstRow);
    m_bars.SetScrollInfo(SB_VERT, vertical, TRUE);
}

void CMXTableCtrl::OnSize(UINT type, int cx, int cy)
{
    // Showing or hiding a bar changes the client size and so sends WM_SIZE again from within
    // UpdateScrollBars. The flag stops this from recursing.
    if (m_inSize)
        return;
    m_inSize = true;
    CBufferedWnd::OnSize(type, cx, cy);
    // Has to come before UpdateScrollBars, which adds up the current column widths.
    if (m_stretch)
        StretchColumns(cx);
    UpdateScrollBars();
    m_inSize = false;
}

void CMXTableCtrl::OnDestroy()
{
    // The editor is closed while this window still exists and can take its report.
    CloseEditor();
    CBufferedWnd::OnDestroy();
}

// Sorting and layout persistence.

void CMXTableCtrl::SortRows()
{
    const auto it = std::find_if(m_columns.begin(), m_columns.end(),
                                 [this](const CMXTableColumn& c) { return c.id == m_sortColumn; });
    // Without a sort column, or with an id that no present column has, the rows keep their order.
    // A stored layout can name such an id.
    if (m_sortColumn == -1 || it == m_columns.end())
        return;
    const CMXColumnParser* parser = it->parser.get();
    CloseEditor();
    // Descending order uses Greater and not a negated Less, because std::sort needs a strict
    // comparison that is false for equal rows. The order of equal rows is not kept. Only top-level
    // rows are sorted, and children move with their parent.
    if (m_descending)
        std::sort(m_rows.begin(), m_rows.end(),
                  [parser](const auto& a, const auto& b) { return parser->Greater(a.get(), b.get()); });
    else
        std::sort(m_rows.begin(), m_rows.end(),
                  [parser](const auto& a, const auto& b) { return parser->Less(a.get(), b.get()); });
    // Display indexes changed.
    m_markedRow = -1;
    m_hotCellColumn = m_hotCellRow = -1;
    UpdateScrollBars();
}

void CMXTableCtrl::Resort()
{
    SortRows();
    Invalidate(FALSE);
}

// Successive clicks on one column go from ascending to descending to no sorting, and a click on
// another column starts at ascending. The index isn't checked here, so it must be a valid column.
void CMXTableCtrl::CycleSort(int columnIndex)
{
    const int id = m_columns[static_cast<size_t>(columnIndex)].id;
    if (id != m_sortColumn)
    {
        m_sortColumn = id;
        m_descending = false;
    }
    else if (!m_descending)
        m_descending = true;
    else
        m_sortColumn = -1; // the rows keep their order, and `descending` stays as it was
    SortRows();
}

// Columns are written in their present order, which thereby survives along with the widths. The
// count must come directly before the column groups, because LoadLayout reads that many groups as
// soon as it meets the count.
void CMXTableCtrl::SaveLayout(CFlexiStore* store) const
{
    store->BeginGroup();
    store->WriteInt(tagSortColumn, m_sortColumn);
    store->WriteInt(tagDescending, m_descending ? 1 : 0);
    store->WriteInt(tagColumnCount, GetColumnCount());
    for (const CMXTableColumn& column : m_columns)
    {
        store->BeginGroup();
        store->WriteInt(tagColumnId, column.id);
        store->WriteInt(tagColumnWidth, column.width);
        store->WriteInt(tagColumnNominalWidth, column.nominalWidth);
        store->EndGroup();
    }
    store->EndGroup();
}

void CMXTableCtrl::LoadLayout(CFlexiStore* store)
{
    // Must come first, as it also resets the sort column that the loop below reads back. The
    // stored columns replace the present ones; refreshing the scroll bars and the window is left
    // to the caller.
    RemoveAllColumns();
    store->BeginGroup();
    while (const FlexiRecord* record = store->ReadNext())
    {
        switch (record->tag)
        {
        case tagSortColumn:
            m_sortColumn = record->GetInt();
            break;
        case tagDescending:
            m_descending = record->GetInt() != 0;
            break;
        case tagColumnCount:
        {
            const int count = record->GetInt();
            for (int i = 0; i < count; ++i)
            {
                int id = -1;
                int width = 0;
                int nominal = 0;
                store->BeginGroup();
                // Asked right after BeginGroup, while it still tells whether this column's group
                // exists. The group is ended in either case before the loop is left, so that
                // BeginGroup and EndGroup stay paired.
                const bool present = store->GetMissingLevels() == 0;
                while (const FlexiRecord* field = store->ReadNext())
                {
                    if (field->tag == tagColumnId)
                        id = field->GetInt();
                    else if (field->tag == tagColumnWidth)
                        width = field->GetInt();
                    else if (field->tag == tagColumnNominalWidth)
                        nominal = field->GetInt();
                }
                store->EndGroup();
                // A damaged file claims more columns than it holds: stop at the first missing one.
                if (!present || store->HasError())
                    break;
                // A column without an id, or with one the factory doesn't know, is skipped, and
                // the columns after it are still loaded.
                if (id == -1 || !m_parserFactory)
                    continue;
                CMXColumnParser* parser = m_parserFactory(id);
                if (parser == nullptr)
                    continue;
                // A stored width is a column's pixels: one beyond any screen is damage, and the
                // sums that lay the columns out must stay within an int.
                m_columns.emplace_back(parser, id, std::clamp(width, 0, kMaxStoredColumnWidth),
                                       std::clamp(nominal, 0, kMaxStoredColumnWidth));
            }
            break;
        }
        default:
            break;
        }
    }
    store->EndGroup();
}

// Editing.

void CMXTableCtrl::BeginEdit(int column, int row)
{
    // Doesn't ask whether the column is editable; the double-click handler tests that. The check
    // on the row also makes a posted request harmless if its row has gone in the meantime.
    CMXColumnParser* parser = GetColumnParser(column);
    CMXTableRow* rowObject = GetRowAt(row);
    if (parser == nullptr || rowObject == nullptr || GetSafeHwnd() == nullptr)
        return;
    CloseEditor();
    const CRect cell = GetCellRect(column, row);
    auto* edit =
        new CMXInPlaceEdit(this, cell, kEditControlId, column, row, parser->GetEditText(rowObject), 0, true);
    // Without a window the editor can't delete itself on destruction, so it is deleted by hand.
    if (edit->GetSafeHwnd() == nullptr)
    {
        delete edit;
        return;
    }
    if (parser->editLimit > 0)
        edit->LimitText(parser->editLimit);
    // The editor takes the focus in its constructor; a loss of it before this
    // point would already have reported.
    if (edit->GetSafeHwnd() != nullptr && CWnd::GetFocus() == edit)
        m_edit = edit;
}

void CMXTableCtrl::CloseEditor()
{
    if (m_edit == nullptr)
        return;
    CMXInPlaceEdit* edit = m_edit;
    // The handle is saved because SetFocus below can make the editor end and delete itself. After
    // that the pointer must not be used, but the handle can still be tested.
    const HWND handle = edit->GetSafeHwnd();
    if (GetSafeHwnd() != nullptr)
        SetFocus(); // the editor reports the loss of the focus: the edit is discarded
    if (::IsWindow(handle))
        edit->DestroyWindow(); // reports first if the focus was elsewhere; deletes itself
    m_edit = nullptr;
}

// Receives the editor's report when it ends. A key of 0 (the focus was lost) or Escape discards
// the text; other keys hand it to the column's parser, which tells whether a repaint is needed.
LRESULT CMXTableCtrl::OnEditEnded(UINT, LPARAM lParam)
{
    const auto* report = reinterpret_cast<const MXInPlaceEditReport*>(lParam);
    // Cleared first: the editor is already on its way out, and a CloseEditor called from the
    // parser must not touch it again.
    m_edit = nullptr;
    if (report == nullptr || report->key == 0 || report->key == VK_ESCAPE)
        return 0;
    CMXColumnParser* parser = GetColumnParser(report->column);
    CMXTableRow* row = GetRowAt(report->row);
    if (parser == nullptr || row == nullptr)
        return 0;
    if (parser->ApplyEdit(report->row, row, report->text))
        Invalidate(FALSE);
    // Down and Up carry on in the same column, one display row further. On the last or first row
    // there is nowhere to go, and editing just ends.
    if (report->key == VK_DOWN && report->row + 1 < m_displayedCount)
        PostMessage(kContinueEditMessage, static_cast<WPARAM>(report->column), report->row + 1);
    else if (report->key == VK_UP && report->row > 0)
        PostMessage(kContinueEditMessage, static_cast<WPARAM>(report->column), report->row - 1);
    return 0;
}

// Scrolling.

void CMXTableCtrl::OnHScrollCode(UINT code, UINT pos)
{
    // Horizontal scrolling moves by whole columns, and a click on the track moves one column like
    // an arrow does. The end of scrolling is reported with 0 here and with 1 by the vertical
    // handler.
    if (code == SB_ENDSCROLL)
    {
        if (onScrollEnd)
            onScrollEnd(0);
        return;
    }
    int first = ToInt(m_firstColumn);
    switch (code)
    {
    case SB_LINELEFT:
    case SB_PAGELEFT:
        first = std::max(0, first - 1);
        break;
    case SB_LINERIGHT:
    case SB_PAGERIGHT:
        if (first < m_bars.GetScrollLimit(false))
            ++first;
        break;
    case SB_THUMBTRACK:
        // The 16-bit position in the message may be cut off, so the bar is asked for the full one.
        first = m_bars.GetThumbPosition(false, pos);
        break;
    case SB_TOP:
        first = 0;
        break;
    case SB_BOTTOM:
        first = GetMaxFirstColumn(ClientSize().cx);
        break;
    default:
        return;
    }
    // Nothing is redrawn if the view doesn't move, for example on repeated arrow ticks at the end.
    if (first < 0 || first == ToInt(m_firstColumn))
        return;
    m_firstColumn = static_cast<unsigned>(first);
    SCROLLINFO info;
    // The page goes along with the position, because columns differ in width. With widths 100,
    // 200, 150 and 300 in 360 pixels, two columns fit from column 1 but just one from column 2.
    info.fMask = SIF_PAGE | SIF_POS;
    info.nPage = static_cast<UINT>(CountFittingColumns(ClientSize().cx));
    info.nPos = first;
    m_bars.SetScrollInfo(SB_HORZ, info, TRUE);
    Invalidate(FALSE);
}

void CMXTableCtrl::OnVScrollCode(UINT code, UINT pos)
{
    if (code == SB_ENDSCROLL)
    {
        if (onScrollEnd)
            onScrollEnd(1);
        return;
    }
    // Both values come from the bar as UpdateScrollBars last set them, so paging agrees with what
    // the thumb shows.
    const int limit = m_bars.GetScrollLimit(true);
    const int page = static_cast<int>(m_bars.GetPageSize(true));
    int first = ToInt(m_firstRow);
    switch (code)
    {
    case SB_LINEUP:
        first = std::max(0, first - 1);
        break;
    case SB_LINEDOWN:
        if (first < limit)
            ++first;
        break;
    case SB_PAGEUP:
        // With first row 5 and a page of 10 this gives 0 and not -5.
        first = first - page > 0 ? first - page : 0;
        break;
    case SB_PAGEDOWN:
        first = std::min(limit, first + page);
        break;
    case SB_THUMBTRACK:
        first = m_bars.GetThumbPosition(true, pos);
        break;
    case SB_TOP:
        first = 0;
        break;
    case SB_BOTTOM:
        first = GetMaxFirstRow(ClientSize().cy - m_metrics.totalHeight - m_metrics.headerHeight -
                               m_metrics.titleHeight);
        break;
    default:
        return;
    }
    if (first < 0 || first == ToInt(m_firstRow))
        return;
    m_firstRow = static_cast<unsigned>(first);
    // The position is enough here: all rows have the same height, so the page stays the same.
    m_bars.SetScrollPos(SB_VERT, first, TRUE);
    Invalidate(FALSE);
}

bool CMXTableCtrl::OnWheel(short delta)
{
    const int maxFirst = GetMaxFirstRow(ClientSize().cy - m_metrics.titleHeight - m_metrics.headerHeight -
                                        m_metrics.totalHeight);
    // The wheel is handled by the table itself and not by the bar's OnMouseWheel. One notch is one
    // row, and a delta of -240 goes two rows down. Clamping keeps the result between 0 and the
    // last full page.
    int first = ToInt(m_firstRow) - delta / WHEEL_DELTA;
    first = std::clamp(first, 0, std::max(0, maxFirst));
    if (first != ToInt(m_firstRow))
    {
        m_firstRow = static_cast<unsigned>(first);
        m_bars.SetScrollPos(SB_VERT, first, TRUE);
        Invalidate(FALSE);
    }
    // Called even if the view was already at its end, with 4 to tell the wheel from the two bars.
    if (onScrollEnd)
        onScrollEnd(4);
    return true;
}

// Mouse.

void CMXTableCtrl::PressHeader(CPoint point)
{
    // Decides at the press what the gesture will be, in this order: resize, move, header click,
    // sort. The action for a click follows in OnLButtonUpAt, so the user can still slide off the
    // header to cancel it.
    bool inResizeZone = false;
    const int column = ColumnAtHeaderX(point.x, inResizeZone);
    if (column == -1)
        return;
    m_pressedColumn = column;
    if (inResizeZone)
    {
        m_dragLastX = point.x;
        m_mouseState.Set(stateResizing);
        // The capture keeps the drag going when the pointer leaves the window.
        SetCapture();
        return;
    }
    const CMXColumnParser& parser = *m_columns[static_cast<size_t>(column)].parser;
    // Comes before the sort test because a movable column can be sortable too; the release sorts
    // if the column hasn't moved. For a movable column OnHeaderClick is not called.
    if (parser.movable)
    {
        m_dragLastX = point.x;
        m_hotColumn = column;
        m_mouseState.Set(stateMovablePressed | stateColumnHighlighted | stateHeaderDrawnPressed);
        SetCapture();
    }
    else if (parser.headerClick)
    {
        m_hotColumn = column;
        m_mouseState.Set(stateHeaderClickPressed | stateHeaderDrawnPressed);
    }
    else if (parser.sortable)
    {
        m_hotColumn = column;
        m_mouseState.Set(stateSortablePressed | stateHeaderDrawnPressed);
    }
    else
    {
        return;
    }
    Invalidate(FALSE);
}

void CMXTableCtrl::PressRow(CPoint point)
{
    int column = -1;
    int row = -1;
    // A hit on a column below the last row also returns true, hence the extra test of the row.
    if (!HitTest(point.x, point.y, column, row) || row == -1)
        return;
    CMXTableRow* rowObject = GetRowAt(row);
    if (rowObject == nullptr)
        return;
    const bool wholeWidth = rowObject->kind == CMXTableRow::kindWholeWidth;
    bool markChanged = false;
    // Whole-width rows can't be marked. The repaint is put off to the end, since the branches
    // below may repaint anyway.
    if (clickMarksRow && !wholeWidth && m_markedRow != row)
    {
        m_markedRow = row;
        markChanged = true;
    }
    CMXColumnParser* parser = m_columns[static_cast<size_t>(column)].parser.get();
    // A clickable cell is drawn pressed now and acts on release over the same cell. The capture
    // makes sure the release arrives here even from outside the window.
    if (!wholeWidth && parser->clickable)
    {
        m_hotCellColumn = column;
        m_hotCellRow = row;
        m_mouseState.Set(stateCellPressed);
        SetCapture();
        Invalidate(FALSE);
        return;
    }
    // The parser may use up the click at once and change the row, which is why the bars are
    // updated. Clicks it declines go to onCellClick.
    if (parser->OnCellClick(point.x, point.y, GetCellRect(column, row), rowObject, this))
    {
        UpdateScrollBars();
        Invalidate(FALSE);
        return;
    }
    if (onCellClick)
        onCellClick(point, column, row);
    if (markChanged)
        Invalidate(FALSE);
}

void CMXTableCtrl::OnLButtonDownAt(CPoint point)
{
    // Closed before any hit test, so a click elsewhere in the table discards an edit in progress.
    CloseEditor();
    SetFocus();
    if (point.y < m_metrics.titleHeight)
        return;
    if (point.y < m_metrics.titleHeight + m_metrics.headerHeight)
        PressHeader(point);
    else
        PressRow(point);
}

void CMXTableCtrl::MoveColumnTo(int x)
{
    // No limit is passed, so a column beyond the visible edge can be a target as well.
    const int target = ColumnAtX(x, INT_MAX);
    if (target == -1 || target == m_pressedColumn || m_pressedColumn < 0)
        return;
    if (!m_columns[static_cast<size_t>(target)].parser->movable)
        return;
    // Example for the test below: a dragged column of 50 sits left of a target spanning 50 to 250.
    // Swapping at x = 60 would leave the pointer over the wide column again and swap back on the
    // next move, so the swap waits until x reaches 200.
    const CRect cell = GetHeaderCellRect(target);
    const int draggedWidth = m_columns[static_cast<size_t>(m_pressedColumn)].width;
    // Swap only once the pointer is over the part of the target that the
    // dragged column would cover after the move, so the columns do not flap.
    const bool inside =
        target > m_pressedColumn ? x >= cell.right - draggedWidth : x < cell.left + draggedWidth;
    if (!inside)
        return;
    std::swap(m_columns[static_cast<size_t>(target)], m_columns[static_cast<size_t>(m_pressedColumn)]);
    // The pressed and hot indexes follow the column to its new place, so the next move continues
    // with the same column. stateMoved keeps the release from sorting.
    m_pressedColumn = target;
    m_hotColumn = target;
    m_mouseState.Set(stateMoved);
    UpdateScrollBars();
    Invalidate(FALSE);
}

void CMXTableCtrl::OnMouseMoveAt(CPoint point)
{
    // Windows reports leaving once per request, so tracking is asked for again on the first move
    // after each WM_MOUSELEAVE.
    if (!m_leaveTracking)
    {
        TRACKMOUSEEVENT track;
        track.dwFlags = TME_LEAVE;
        track.hwndTrack = GetSafeHwnd();
        m_leaveTracking = TrackMouseEvent(&track) != FALSE;
    }
    if (m_mouseState.Test(stateResizing))
    {
        if (m_pressedColumn < 0 || m_pressedColumn >= GetColumnCount())
            return;
        CMXTableColumn& column = m_columns[static_cast<size_t>(m_pressedColumn)];
        const int width = column.width + point.x - m_dragLastX;
        // The last x is deliberately not advanced here. With a width of 30 at x = 100, moving to
        // 75 would give 5 and is ignored; at 85 the width becomes 15, still in step with the
        // pointer.
        if (width <= kMinDragWidth)
            return;
        column.width = width;
        m_dragLastX = point.x;
        UpdateScrollBars();
        Invalidate(FALSE);
        return;
    }
    if (m_mouseState.Test(stateMovablePressed))
    {
        MoveColumnTo(point.x);
        return;
    }
    // While something is pressed the hot column and hot cell stay frozen, because the release
    // compares its own position with them.
    if (m_mouseState.Test(stateHeaderClickPressed | stateSortablePressed | stateCellPressed) ||
        point.y < m_metrics.titleHeight)
        return;

    const int oldHot = m_hotColumn;
    const int oldCellColumn = m_hotCellColumn;
    const int oldCellRow = m_hotCellRow;
    if (point.y < m_metrics.titleHeight + m_metrics.headerHeight)
    {
        m_hotCellColumn = m_hotCellRow = -1;
        bool inResizeZone = false;
        const int column = ColumnAtHeaderX(point.x, inResizeZone);
        const CMXColumnParser* parser = GetColumnParser(column);
        // Only headers that react to a click light up; the resize cursor is independent of that
        // and depends on the zone alone.
        m_hotColumn = parser != nullptr && (parser->sortable || parser->headerClick) ? column : -1;
        ::SetCursor(LoadCursor(nullptr, inResizeZone ? IDC_SIZEWE : IDC_ARROW));
    }
    else
    {
        m_hotColumn = -1;
        int column = -1;
        int row = -1;
        HitTest(point.x, point.y, column, row);
        const CMXTableRow* rowObject = row != -1 ? GetRowAt(row) : nullptr;
        const CMXColumnParser* parser = GetColumnParser(column);
        if (rowObject != nullptr && rowObject->kind != CMXTableRow::kindWholeWidth && parser != nullptr &&
            parser->clickable)
        {
            m_hotCellColumn = column;
            m_hotCellRow = row;
        }
        else
        {
            m_hotCellColumn = m_hotCellRow = -1;
        }
    }
    // A repaint is requested only when the highlight changed, not on every move.
    if (oldHot != m_hotColumn || oldCellColumn != m_hotCellColumn || oldCellRow != m_hotCellRow)
        Invalidate(FALSE);
}

void CMXTableCtrl::OnLButtonUpAt(CPoint point)
{
    // The capture is taken for resizing, moving and cell presses, but not for plain header clicks,
    // so it may not be held here.
    if (::GetCapture() == GetSafeHwnd() && GetSafeHwnd() != nullptr)
    {
        ReleaseCapture();
        Invalidate(FALSE);
    }
    const bool inHeader =
        point.y >= m_metrics.titleHeight && point.y < m_metrics.titleHeight + m_metrics.headerHeight;
    bool inZone = false;
    const int headerColumn = inHeader ? ColumnAtHeaderX(point.x, inZone) : -1;
    // A movable header that was pressed but not dragged counts as a click and can sort.
    const bool movedNot = m_mouseState.Test(stateMovablePressed) && !m_mouseState.Test(stateMoved);
    if (m_mouseState.Test(stateSortablePressed) || movedNot)
    {
        const CMXColumnParser* parser = GetColumnParser(m_pressedColumn);
        // As with ordinary buttons, the release has to be over the header that was pressed.
        // Sliding onto another one cancels.
        if (headerColumn != -1 && headerColumn == m_pressedColumn && parser != nullptr && parser->sortable)
            CycleSort(m_pressedColumn);
        Invalidate(FALSE);
    }
    else if (m_mouseState.Test(stateHeaderClickPressed))
    {
        if (headerColumn != -1 && headerColumn == m_pressedColumn)
        {
            CMXColumnParser* parser = GetColumnParser(headerColumn);
            if (parser->OnHeaderClick(point.x, point.y, GetHeaderCellRect(headerColumn), this))
            {
                UpdateScrollBars();
                Invalidate(FALSE);
            }
        }
    }
    else if (m_mouseState.Test(stateCellPressed))
    {
        int column = -1;
        int row = -1;
        HitTest(point.x, point.y, column, row);
        // Must be the cell that was pressed, which the frozen hot cell still names.
        if (column != -1 && column == m_hotCellColumn && row != -1 && row == m_hotCellRow)
        {
            CMXColumnParser* parser = GetColumnParser(column);
            if (parser->OnCellClick(point.x, point.y, GetCellRect(column, row), GetRowAt(row), this))
                UpdateScrollBars();
        }
        Invalidate(FALSE);
    }
    // Reset last, as the branches above read the state and the pressed column. A finished resize
    // passes through them without action and ends here.
    m_mouseState.Reset();
    m_pressedColumn = -1;
}

void CMXTableCtrl::OnLButtonDblClkAt(CPoint point)
{
    // A quick second click on a header is a second press there, so clicking
    // twice sorts twice instead of losing the second click.
    if (point.y >= m_metrics.titleHeight && point.y < m_metrics.titleHeight + m_metrics.headerHeight)
    {
        PressHeader(point);
        return;
    }
    if (ignoreDoubleClick)
        return;
    int column = -1;
    int row = -1;
    if (point.y < m_metrics.titleHeight + m_metrics.headerHeight || !HitTest(point.x, point.y, column, row) ||
        row == -1)
        return;
    CMXTableRow* rowObject = GetRowAt(row);
    if (rowObject == nullptr)
        return;
    // The first match wins: an editable column opens its editor, even on a row with children.
    // Otherwise the row expands if that is enabled, and what remains goes to onDoubleClick.
    if (GetColumnParser(column)->editable)
        BeginEdit(column, row);
    else if (doubleClickExpands && rowObject->HasChildren())
        ToggleExpandAt(row);
    else if (onDoubleClick)
        onDoubleClick(point, column, row);
}

void CMXTableCtrl::OnRButtonUpAt(CPoint point)
{
    if (!m_onRightClick || point.y < m_metrics.titleHeight)
        return;
    int column = -1;
    int row = -1;
    // Column and row can each be -1, for a click beside the columns, on the header or below the
    // last row. The handler receives them as they are, with a flag for the header.
    HitTest(point.x, point.y, column, row);
    m_onRightClick(point, column, row, point.y < m_metrics.titleHeight + m_metrics.headerHeight);
}

// Drops any highlight and any press still in progress. A header press takes no capture unless it
// moves or resizes, so leaving the window cancels it.
void CMXTableCtrl::OnMouseLeaveNow()
{
    m_leaveTracking = false;
    const bool anySet = m_pressedColumn != -1 || m_mouseState.Get() != 0 || m_hotColumn != -1 ||
                        m_hotCellColumn != -1 || m_hotCellRow != -1;
    m_pressedColumn = -1;
    m_mouseState.Reset();
    m_hotColumn = -1;
    m_hotCellColumn = m_hotCellRow = -1;
    if (anySet)
        Invalidate(FALSE);
}

LRESULT CMXTableCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    const CPoint point(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    switch (message)
    {
    // Default processing is skipped for this and WM_NCPAINT; otherwise the system would lay out
    // and draw its own frame over the bars.
    case WM_NCCALCSIZE:
        m_bars.OnNcCalcSize(static_cast<BOOL>(wParam), reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam));
        return 0;
    case WM_NCHITTEST:
        return m_bars.OnNcHitTest(point);
    case WM_NCPAINT:
        m_bars.OnNcPaint();
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(&GetPrivateFonts().font10);
    case WM_MOUSEACTIVATE:
    {
        const LRESULT answer = CBufferedWnd::WindowProc(message, wParam, lParam);
        if (answer == MA_ACTIVATE)
            SetFocus();
        return answer;
    }
    case WM_LBUTTONDOWN:
        // The bars are asked before the table for every button and move message. They lie outside
        // the client rectangle but deliver client messages, and during a drag of the thumb they
        // claim every move.
        if (m_bars.OnLButtonDown(point.x, point.y) != 0)
            return 0;
        OnLButtonDownAt(point);
        return 0;
    case WM_LBUTTONDBLCLK:
        // This message replaces the second WM_LBUTTONDOWN, so the editor and the focus are handled
        // here as in OnLButtonDownAt. For the bars a double click is one more press, which keeps
        // fast clicking on an arrow scrolling.
        CloseEditor();
        SetFocus();
        if (m_bars.OnLButtonDown(point.x, point.y) != 0)
            return 0;
        OnLButtonDblClkAt(point);
        return 0;
    case WM_MOUSEMOVE:
        if (m_bars.OnMouseMove(point.x, point.y) != 0)
            return 0;
        OnMouseMoveAt(point);
        return 0;
    case WM_LBUTTONUP:
        if (m_bars.OnLButtonUp(point.x, point.y) != 0)
            return 0;
        OnLButtonUpAt(point);
        return 0;
    case WM_RBUTTONUP:
        OnRButtonUpAt(point);
        return 0;
    case WM_MOUSELEAVE:
        OnMouseLeaveNow();
        return 0;
    case WM_MOUSEWHEEL:
        OnWheel(GET_WHEEL_DELTA_WPARAM(wParam));
        return 0;
    case WM_TIMER:
        // Timers that aren't the bars' go on to the base class.
        if (m_bars.OnTimer(static_cast<UINT_PTR>(wParam)) != 0)
            return 0;
        break;
    case WM_HSCROLL:
        // Sent by the table's own bars. The high word holds just 16 bits of the position; the
        // handler recovers the rest.
        OnHScrollCode(LOWORD(wParam), HIWORD(wParam));
        return 0;
    case WM_VSCROLL:
        OnVScrollCode(LOWORD(wParam), HIWORD(wParam));
        return 0;
    case kInPlaceEditMessage:
        return OnEditEnded(static_cast<UINT>(wParam), lParam);
    case kContinueEditMessage:
        // Runs after the previous editor has finished, with the column and the display row that
        // OnEditEnded posted.
        BeginEdit(static_cast<int>(wParam), static_cast<int>(lParam));
        return 0;
    default:
        break;
    }
    return CBufferedWnd::WindowProc(message, wParam, lParam);
}

CBrush* CMXTableCtrl::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor)
{
    return ThemedCtlColor(dc, wnd, ctlColor);
}

// Drawing.

void CMXTableCtrl::GridLine(CDC* dc, int x1, int y1, int x2, int y2)
{
    // Draws with whatever pen is selected, which DrawPane sets to the grid colour. LineTo leaves
    // out the end point, so callers can pass the exclusive right or bottom edge.
    dc->MoveTo(x1, y1);
    dc->LineTo(x2, y2);
}

void CMXTableCtrl::DrawHeaderBand(CDC* dc, int tableRight)
{
    const int headerTop = m_metrics.titleHeight;
    const int headerBottom = headerTop + m_metrics.headerHeight;
    const CMXColorScheme& scheme = GetMXVisualManager()->GetScheme();
    const PrivateFonts& fonts = GetPrivateFonts();
    int left = 0;
    for (int i = ToInt(m_firstColumn); i < GetColumnCount() && left < tableRight; ++i)
    {
        const CMXTableColumn& column = m_columns[static_cast<size_t>(i)];
        CRect cell(left, headerTop, left + column.width, headerBottom);
        left = cell.right;
        if (i == m_hotColumn)
        {
            CRect frame = cell;
            // One pixel wider, so the frame also covers the separator line on the right.
            frame.right += 1;
            GetMXVisualManager()->DrawCellFrame(dc, frame,
                                                m_mouseState.Test(stateHeaderDrawnPressed) ? 3 : 1);
        }
        cell.DeflateRect(2, 2);
        if (column.id == m_sortColumn && m_sortColumn != -1)
        {
            CFont* previous = dc->SelectObject(const_cast<CFont*>(&fonts.toolGlyphs));
            const UINT previousAlign = dc->SetTextAlign(TA_LEFT);
            CRect glyph = cell;
            dc->DrawText(m_descending ? "v" : "^", &glyph, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
            dc->SetTextAlign(previousAlign);
            if (previous != nullptr)
                dc->SelectObject(previous);
            // The sort glyph's width is taken off the cell, so the header text isn't drawn over
            // it. Font and alignment were put back before, as the parser draws with them next.
            cell.right -= fonts.toolGlyphSize.cx;
        }
        column.parser->DrawHeader(dc, cell, scheme, m_metrics);
        GridLine(dc, left - 1, headerTop, left - 1, headerBottom);
    }
    GridLine(dc, 0, headerBottom - 1, tableRight, headerBottom - 1);
}

// Draws one row and its grid lines. The total row passes cellStates as false with a display row of
// -1; without the flag it would match m_markedRow and m_hotCellRow, which are -1 when unset.
void CMXTableCtrl::DrawRow(CDC* dc, CMXTableRow* row, const CRect& rect, int displayRow, int tableRight,
                           bool cellStates)
{
    const CMXColorScheme& scheme = GetMXVisualManager()->GetScheme();
    if (row->kind == CMXTableRow::kindWholeWidth)
    {
        m_metrics.cellState = 0;
        row->Draw(dc, rect, scheme, m_metrics);
        GridLine(dc, tableRight - 1, rect.top, tableRight - 1, rect.bottom);
    }
    else
    {
        row->DrawBackground(dc, rect, scheme, m_metrics);
        int left = rect.left;
        for (int i = ToInt(m_firstColumn); i < GetColumnCount() && left < tableRight; ++i)
        {
            const CMXTableColumn& column = m_columns[static_cast<size_t>(i)];
            const CRect cell(left, rect.top, left + column.width, rect.bottom);
            left = cell.right;
            // Painted after the row background and before the cell, so the column being moved
            // stands out behind its content.
            if (cellStates && i == m_hotColumn && m_mouseState.Test(stateColumnHighlighted))
                dc->FillSolidRect(&cell, scheme.tableFiller);
            // The shared metrics carry the state of the single cell to its parser: 0 normal, 1
            // under the pointer, 3 pressed. It is set anew for each cell and cleared after the
            // row, so nothing drawn later inherits it.
            m_metrics.cellState = 0;
            if (cellStates && i == m_hotCellColumn && displayRow == m_hotCellRow)
                m_metrics.cellState = m_mouseState.Test(stateCellPressed) ? 3 : 1;
            if (row->kind == CMXTableRow::kindTotal)
                column.parser->DrawTotalCell(dc, cell, scheme, m_metrics, row);
            else
                column.parser->DrawCell(dc, cell, scheme, m_metrics, row);
            GridLine(dc, cell.right - 1, cell.top, cell.right - 1, cell.bottom);
        }
        m_metrics.cellState = 0;
    }
    if (cellStates && clickMarksRow && displayRow == m_markedRow)
    {
        // The previous pen must be selected again before this local one is destroyed, and the
        // bottom grid line below needs it too. The lower dotted line lies at bottom - 2 because
        // that grid line occupies bottom - 1.
        CPen dotted(PS_DOT, 1, scheme.cellText);
        CPen* previous = dc->SelectObject(&dotted);
        GridLine(dc, rect.left, rect.top, tableRight, rect.top);
        GridLine(dc, rect.left, rect.bottom - 2, tableRight, rect.bottom - 2);
        dc->SelectObject(previous);
    }
    GridLine(dc, rect.left, rect.bottom - 1, tableRight, rect.bottom - 1);
}

void CMXTableCtrl::DrawPane(CDC* dc)
{
    CRect client;
    GetClientRect(&client);
    const CMXColorScheme& scheme = GetMXVisualManager()->GetScheme();
    const PrivateFonts& fonts = GetPrivateFonts();
    dc->FillSolidRect(&client, scheme.cellBackground);
    const int tableRight = GetTableRight(client.Width());
    const int rowsEnd = client.bottom - m_metrics.totalHeight;
    const int bandBottom = m_metrics.titleHeight + m_metrics.headerHeight;

    // The pen outlives the DC state that holds it.
    CPen gridPen(PS_SOLID, 1, scheme.gridLines);
    // Font, colours, pen and alignment are all put back by the one RestoreDC at the end.
    const int saved = dc->SaveDC();
    dc->SelectObject(&gridPen);
    dc->SetBkMode(TRANSPARENT);
    dc->SelectObject(const_cast<CFont*>(&fonts.font10));
    if (bandBottom > 0)
    {
        dc->FillSolidRect(0, 0, tableRight, bandBottom, scheme.headerBackground);
        dc->SetTextColor(scheme.headerText);
        dc->SetTextAlign(TA_CENTER);
        if (m_title && m_metrics.titleHeight > 0)
        {
            m_title->Draw(this, dc, CRect(0, 0, tableRight, m_metrics.titleHeight), scheme, m_metrics);
            GridLine(dc, tableRight - 1, 0, tableRight - 1, m_metrics.titleHeight);
            GridLine(dc, 0, m_metrics.titleHeight - 1, tableRight, m_metrics.titleHeight - 1);
        }
        if (m_metrics.headerHeight > 0)
            DrawHeaderBand(dc, tableRight);
    }

    // Set again, since the header band was drawn with its own colour and alignment.
    dc->SetTextColor(scheme.cellText);
    dc->SetTextAlign(static_cast<UINT>(m_metrics.rowTextAlign));
    if (m_metrics.rowHeight > 0)
    {
        int top = bandBottom;
        // Walks the display order once instead of looking each row up.
        int display = 0;
        for (const auto& topRow : m_rows)
        {
            if (top >= rowsEnd)
                break;
            const int span = DisplayedRowsOf(*topRow);
            // Skips an expanded row with all its children in one step if the whole group lies
            // above the view. With two groups of 4 and first row 6, the first group is skipped
            // whole; in the second, 4 and 5 are passed over and 6, its second child, is drawn at
            // the top.
            if (display + span <= ToInt(m_firstRow))
            {
                display += span;
                continue;
            }
            for (int k = 0; k < span && top < rowsEnd; ++k, ++display)
            {
                if (display < ToInt(m_firstRow))
                    continue;
                // Within a group k = 0 is the top-level row itself and the children start at k =
                // 1.
                CMXTableRow* row = k == 0 ? topRow.get() : topRow->GetChild(k - 1);
                DrawRow(dc, row, CRect(client.left, top, tableRight, top + m_metrics.rowHeight), display,
                        tableRight, true);
                top += m_metrics.rowHeight;
            }
        }
    }
    // Drawn after the rows, because the last one may reach below rowsEnd and is covered by the
    // total row here.
    if (m_totalRow && m_metrics.totalHeight > 0)
        DrawRow(dc, m_totalRow.get(), CRect(client.left, rowsEnd, tableRight, client.bottom), -1, tableRight,
                false);
    dc->RestoreDC(saved);
}
