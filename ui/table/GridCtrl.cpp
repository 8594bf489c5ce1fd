/*
 * Runs a grid control: its shape, cells, selection, sorting, scrolling, painting and input.
 * Callers name rows by display position; m_rowOrder maps that to the data row, which stored cells
 * and the virtual and compare hooks use, while heights stay with the display position. A change of
 * shape, size or scroll position drops the cached top-left cell, from which painting, hit tests
 * and cell rectangles start. WindowProc offers mouse messages for the left button and moves to the
 * scroll bars first. A left press then becomes a resize, a drag of the selection, a header press
 * or a new selection, and the moves and the release act on that state.
 */
#include "ui/table/GridCtrl.h"

#include "core/util/PrivateFonts.h"
#include "platform/system/Clipboard.h"
#include "platform/window/WndDc.h"
#include "platform/window/NonClient.h"
#include "ui/theme/ColorScheme.h"
#include "ui/theme/VisualManager.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <stdexcept>

namespace
{
constexpr UINT kDragIntervalMs = 50;

// The whole text must be a number, apart from blanks around it: " 12 " and "+3.5" pass, while "12
// kg", an empty text and "1e999", which overflows, do not.
bool ParseNumber(const std::string& text, double& value)
{
    const char* first = text.data();
    const char* last = first + text.size();
    while (first < last && *first == ' ')
        ++first;
    while (last > first && last[-1] == ' ')
        --last;
    if (first == last)
        return false;
    // from_chars does not accept a leading plus.
    if (*first == '+')
        ++first;
    // Only these can start a finite number; most texts stop here.
    if (first == last || !((*first >= '0' && *first <= '9') || *first == '.' || *first == '-'))
        return false;
    const auto [end, error] = std::from_chars(first, last, value);
    // "-inf" gets past the first-character test and is read as infinity; isfinite rejects it, as
    // OrderedBits needs finite numbers.
    return error == std::errc() && end == last && std::isfinite(value);
}

int DefaultIndex(bool fixedRow, bool fixedColumn)
{
    // 0 is an ordinary cell, 1 a fixed row, 2 a fixed column and 3 the corner where both meet.
    return (fixedRow ? 1 : 0) + (fixedColumn ? 2 : 0);
}
} // namespace

CCellRange CCellRange::Intersect(const CCellRange& other) const
{
    // Ranges that do not meet give a minimum above the maximum, as rows 0..3 with 5..9 give 5..3;
    // OnDraw tests the result with IsValid.
    return CCellRange(std::max(minRow, other.minRow), std::max(minCol, other.minCol),
                      std::min(maxRow, other.maxRow), std::min(maxCol, other.maxCol));
}

CGridCtrl::CGridCtrl(int rows, int columns, int fixedRows, int fixedColumns) : m_bars(this, false)
{
    // Runs once, for the first grid. A failure is remembered too, so later constructors throw as
    // well.
    static const bool registered =
        RegisterWindowClass(kClassName, CS_DBLCLKS, LoadCursor(nullptr, IDC_ARROW));
    if (!registered)
        throw std::runtime_error("cannot register the grid window class");

    const PrivateFonts& fonts = GetPrivateFonts();
    // Without font measures the text counts as 14 high, which gives rows of 14 + 6 = 20, the same
    // as a default cell's initial height.
    const int textHeight = fonts.metrics10.tmHeight > 0 ? static_cast<int>(fonts.metrics10.tmHeight) : 14;
    for (int i = 0; i < 4; ++i)
    {
        m_defaults[i].SetHeight(textHeight + 6);
        m_defaults[i].SetWidth(fonts.averageCharWidth > 0 ? fonts.averageCharWidth * 10 : 60);
        // Index 0 is the ordinary cell and keeps its left-aligned format; the three fixed kinds
        // are centred.
        if (i != 0)
            m_defaults[i].SetFormat(DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
    }
    ApplySchemeColors();
    // The lambda holds this, so the connection must not outlive the grid; the destructor cuts it
    // first.
    m_schemeConnection = GetMXVisualManager()->SchemeChanged.connect(
        [this]
        {
            ApplySchemeColors();
            if (GetSafeHwnd() != nullptr)
                Invalidate(FALSE);
        });
    // Empty arguments choose the built-in behaviour: SetSortColumn for a click, RestoreRowOrder as
    // the action, and comparison by the cells' texts.
    SetSortCallback({});
    SetSortAction({});
    SetCompareFunction({});
    // The counts come before the fixed counts, which would otherwise enlarge the grid on their
    // own.
    SetRowCount(rows);
    SetColumnCount(columns);
    SetFixedRowCount(fixedRows);
    SetFixedColumnCount(fixedColumns);
    // Building the shape has set the flag through ClearSortState, but a new grid counts as
    // unmodified.
    m_modified = false;
}

CGridCtrl::~CGridCtrl()
{
    m_schemeConnection.disconnect();
    // Done here, while the members that WindowProc uses still exist.
    DestroyWindow();
}

// Shape.

void CGridCtrl::ClearSortState()
{
    // The keys name columns by index, and after a change of shape an index may stand for another
    // column.
    m_sortKeys.clear();
    m_modified = true;
}

void CGridCtrl::ResizeCells()
{
    if (m_virtual)
    {
        // A virtual grid keeps no cells; FillVirtualCell supplies each one when it is asked for.
        m_cells.clear();
        return;
    }
    m_cells.resize(m_rowHeights.size());
    for (auto& row : m_cells)
        row.resize(m_columnWidths.size());
}

bool CGridCtrl::SetRowCount(int rows)
{
    if (rows < 0)
        return false;
    const int old = GetRowCount();
    m_rowHeights.resize(static_cast<size_t>(rows));
    // Only added rows get the default height; rows that were there keep theirs.
    for (int r = old; r < rows; ++r)
        m_rowHeights[static_cast<size_t>(r)] = GetDefaultCell(r < m_fixedRows, false)->GetHeight();
    m_fixedRows = std::min(m_fixedRows, rows);
    m_rowOrder.resize(static_cast<size_t>(rows));
    // A permutation of the old size does not fit the new count, so a sorted grid shows its natural
    // order again.
    std::iota(m_rowOrder.begin(), m_rowOrder.end(), 0);
    ResizeCells();
    m_selection = CCellRange();
    // Unlike the selection, the focus survives as long as its row still exists.
    if (m_focus.row >= rows)
        m_focus = CCellID();
    ClearSortState();
    m_topLeftCache = CCellID();
    ResetScrollBars();
    if (GetSafeHwnd() != nullptr)
        Invalidate(FALSE);
    return true;
}

bool CGridCtrl::SetColumnCount(int columns)
{
    if (columns < 0)
        return false;
    const int old = GetColumnCount();
    m_columnWidths.resize(static_cast<size_t>(columns));
    // Added columns take the width of their kind, fixed or ordinary; the others keep theirs.
    for (int c = old; c < columns; ++c)
        m_columnWidths[static_cast<size_t>(c)] = GetDefaultCell(false, c < m_fixedColumns)->GetWidth();
    m_fixedColumns = std::min(m_fixedColumns, columns);
    ResizeCells();
    m_selection = CCellRange();
    if (m_focus.col >= columns)
        m_focus = CCellID();
    ClearSortState();
    m_topLeftCache = CCellID();
    ResetScrollBars();
    if (GetSafeHwnd() != nullptr)
        Invalidate(FALSE);
    return true;
}

bool CGridCtrl::SetFixedRowCount(int rows)
{
    if (rows < 0)
        return false;
    // Grown first, as the fixed count must never exceed the row count: the sums over the fixed
    // rows read that many entries without a check.
    if (rows > GetRowCount())
        SetRowCount(rows);
    m_fixedRows = rows;
    // Rows change between fixed and sorted: the order starts again from the natural one.
    std::iota(m_rowOrder.begin(), m_rowOrder.end(), 0);
    m_selection = CCellRange();
    m_topLeftCache = CCellID();
    ResetScrollBars();
    return true;
}

bool CGridCtrl::SetFixedColumnCount(int columns)
{
    if (columns < 0)
        return false;
    if (columns > GetColumnCount())
        SetColumnCount(columns);
    m_fixedColumns = columns;
    m_selection = CCellRange();
    m_topLeftCache = CCellID();
    ResetScrollBars();
    return true;
}

int CGridCtrl::InsertRow(const std::string& heading, int before)
{
    const int rows = GetRowCount();
    // A position out of range appends.
    if (before < 0 || before > rows)
        before = rows;
    // A row put among the fixed ones becomes fixed: with 2 fixed rows, positions 0 and 1 make the
    // band 3 rows deep, while position 2 gives an ordinary row.
    const bool fixed = before < m_fixedRows;
    m_rowHeights.insert(m_rowHeights.begin() + before, GetDefaultCell(fixed, false)->GetHeight());
    if (fixed)
        ++m_fixedRows;
    if (!m_virtual)
        m_cells.insert(m_cells.begin() + before, std::vector<CGridCell>(m_columnWidths.size()));
    m_rowOrder.resize(m_rowHeights.size());
    // With the natural order restored, display and data positions agree again, so the heading
    // below reaches the row just inserted.
    std::iota(m_rowOrder.begin(), m_rowOrder.end(), 0);
    m_selection = CCellRange();
    m_focus = CCellID();
    ClearSortState();
    m_topLeftCache = CCellID();
    if (!m_virtual && GetColumnCount() > 0)
        m_cells[static_cast<size_t>(before)][0].SetText(heading);
    ResetScrollBars();
    if (GetSafeHwnd() != nullptr)
        Invalidate(FALSE);
    return before;
}

int CGridCtrl::InsertColumn(const std::string& heading, UINT format, int before)
{
    const int columns = GetColumnCount();
    if (before < 0 || before > columns)
        before = columns;
    // The same rule as for rows: a column inserted before the end of the fixed band joins the
    // band.
    const bool fixed = before < m_fixedColumns;
    m_columnWidths.insert(m_columnWidths.begin() + before, GetDefaultCell(false, fixed)->GetWidth());
    if (fixed)
        ++m_fixedColumns;
    if (!m_virtual)
        for (auto& row : m_cells)
            row.insert(row.begin() + before, CGridCell());
    m_selection = CCellRange();
    m_focus = CCellID();
    ClearSortState();
    m_topLeftCache = CCellID();
    // The heading and its format go to data row 0; a virtual grid or one without rows has no cell
    // to hold them.
    if (!m_virtual && GetRowCount() > 0)
    {
        CGridCell& cell = m_cells[0][static_cast<size_t>(before)];
        cell.SetText(heading);
        cell.SetFormat(format);
    }
    ResetScrollBars();
    if (GetSafeHwnd() != nullptr)
        Invalidate(FALSE);
    return before;
}

bool CGridCtrl::DeleteAllItems()
{
    // The fixed counts go to zero together with the lists they count into. Virtual mode and the
    // hooks stay as they are.
    m_fixedRows = 0;
    m_fixedColumns = 0;
    m_rowHeights.clear();
    m_columnWidths.clear();
    m_rowOrder.clear();
    m_cells.clear();
    m_selection = CCellRange();
    m_focus = CCellID();
    ClearSortState();
    m_topLeftCache = CCellID();
    ResetScrollBars();
    if (GetSafeHwnd() != nullptr)
        Invalidate(FALSE);
    return true;
}

// Sizes.

bool CGridCtrl::SetRowHeight(int row, int height)
{
    if (row < 0 || row >= GetRowCount() || height < 0)
        return false;
    // The height belongs to the display position: sorting moves the rows' contents and leaves the
    // heights in place.
    m_rowHeights[static_cast<size_t>(row)] = height;
    m_topLeftCache = CCellID();
    ResetScrollBars();
    return true;
}

bool CGridCtrl::SetColumnWidth(int column, int width)
{
    if (column < 0 || column >= GetColumnCount() || width < 0)
        return false;
    m_columnWidths[static_cast<size_t>(column)] = width;
    // A new width can change which column is first at the present scroll position, so the cache
    // goes before the bars are set.
    m_topLeftCache = CCellID();
    ResetScrollBars();
    return true;
}

int CGridCtrl::GetRowHeight(int row) const
{
    // -1 marks a row that does not exist, since 0 is a valid height for a hidden one.
    return row >= 0 && row < GetRowCount() ? m_rowHeights[static_cast<size_t>(row)] : -1;
}

int CGridCtrl::GetColumnWidth(int column) const
{
    return column >= 0 && column < GetColumnCount() ? m_columnWidths[static_cast<size_t>(column)] : -1;
}

int CGridCtrl::GetFixedRowHeight() const
{
    return std::accumulate(m_rowHeights.begin(), m_rowHeights.begin() + m_fixedRows, 0);
}

int CGridCtrl::GetFixedColumnWidth() const
{
    return std::accumulate(m_columnWidths.begin(), m_columnWidths.begin() + m_fixedColumns, 0);
}

long long CGridCtrl::GetVirtualHeight() const
{
    // The 0LL makes the sum run in 64 bits: 200 million rows of 20 pixels make 4,000,000,000,
    // which an int cannot hold.
    return std::accumulate(m_rowHeights.begin(), m_rowHeights.end(), 0LL);
}

long long CGridCtrl::GetVirtualWidth() const
{
    return std::accumulate(m_columnWidths.begin(), m_columnWidths.end(), 0LL);
}

void CGridCtrl::ExpandColumnsToFit(bool expandFixed)
{
    const CSize client = ClientSize();
    const int first = expandFixed ? 0 : m_fixedColumns;
    const int count = GetColumnCount() - first;
    if (count <= 0 || client.cx <= 0)
        return;
    long long used = 0;
    // All columns count as used, including fixed ones that are not to be widened.
    for (int c = 0; c < GetColumnCount(); ++c)
        used += m_columnWidths[static_cast<size_t>(c)];
    const long long spare = client.cx - used;
    // Columns are only ever widened here; content wider than the client is left to the scroll bar.
    if (spare <= 0)
        return;
    // Three columns sharing 50 spare pixels get 50 / 3 = 16 each, and the remaining 2 go to the
    // last.
    for (int c = first; c < GetColumnCount(); ++c)
        m_columnWidths[static_cast<size_t>(c)] += static_cast<int>(spare / count);
    // The rounding remainder goes to the last column, so the grid meets the edge.
    m_columnWidths.back() += static_cast<int>(spare % count);
    m_topLeftCache = CCellID();
    ResetScrollBars();
    Invalidate(FALSE);
}

void CGridCtrl::ExpandRowsToFit(bool expandFixed)
{
    const CSize client = ClientSize();
    const int first = expandFixed ? 0 : m_fixedRows;
    const int count = GetRowCount() - first;
    if (count <= 0 || client.cy <= 0)
        return;
    const long long spare = client.cy - GetVirtualHeight();
    if (spare <= 0)
        return;
    // Shared as for columns: 30 spare pixels over 4 rows give 7 each and 2 more to the last.
    for (int r = first; r < GetRowCount(); ++r)
        m_rowHeights[static_cast<size_t>(r)] += static_cast<int>(spare / count);
    m_rowHeights.back() += static_cast<int>(spare % count);
    m_topLeftCache = CCellID();
    ResetScrollBars();
    Invalidate(FALSE);
}

// Content.

void CGridCtrl::SetVirtualMode(bool virtualMode)
{
    // Switching on discards the stored cells; switching off again starts with blank ones.
    m_virtual = virtualMode;
    ResizeCells();
}

CGridCell* CGridCtrl::StoredCell(int row, int column)
{
    // Virtual grids have no stored cells, so the SetItem methods, which all come through here,
    // answer false for them.
    if (m_virtual || row < 0 || row >= GetRowCount() || column < 0 || column >= GetColumnCount())
        return nullptr;
    // The row is a display row: with the order 0, 3, 1, 2, row 1 is found in m_cells[3].
    return &m_cells[static_cast<size_t>(GetDataRow(row))][static_cast<size_t>(column)];
}

UINT CGridCtrl::StateOf(int row, int column) const
{
    UINT state = 0;
    if (row < m_fixedRows)
        state |= GVIS_FIXED | GVIS_FIXEDROW;
    if (column < m_fixedColumns)
        state |= GVIS_FIXED | GVIS_FIXEDCOL;
    // Fixed cells never count as selected, whatever range is set.
    if ((state & GVIS_FIXED) == 0 && m_selection.InRange(row, column))
        state |= GVIS_SELECTED;
    if (m_focus == CCellID(row, column))
        state |= GVIS_FOCUSED;
    return state;
}

void CGridCtrl::FillVirtualCell(int dataRow, int column, CGridCell& cell)
{
    // The hook gets the data row, so its owner need not know how the grid is sorted. Without a
    // hook the cell stays blank.
    if (m_virtualHook)
        m_virtualHook(dataRow, column, cell);
}

CGridCellBase* CGridCtrl::GetCell(int row, int column)
{
    if (row < 0 || row >= GetRowCount() || column < 0 || column >= GetColumnCount())
        return nullptr;
    CGridCellBase* cell = nullptr;
    if (m_virtual)
    {
        // All virtual cells share one scratch cell: the next call overwrites it, so a caller must
        // finish with one cell, or copy from it, before asking for another.
        m_scratch.Reset();
        FillVirtualCell(GetDataRow(row), column, m_scratch);
        cell = &m_scratch;
    }
    else
    {
        cell = StoredCell(row, column);
    }
    cell->SetGrid(this);
    // The state is worked out at each fetch, so a change of selection or focus needs no walk over
    // the cells.
    cell->SetState(StateOf(row, column));
    return cell;
}

bool CGridCtrl::SetItemText(int row, int column, const std::string& text)
{
    CGridCell* cell = StoredCell(row, column);
    if (cell == nullptr)
        return false;
    // Stores without repainting, so a caller can fill many cells and invalidate once.
    cell->SetText(text);
    return true;
}

std::string CGridCtrl::GetItemText(int row, int column)
{
    CGridCellBase* cell = GetCell(row, column);
    // Returned by value, because the cell may be the shared scratch cell.
    return cell != nullptr ? cell->GetText() : std::string();
}

bool CGridCtrl::SetItemFormat(int row, int column, UINT format)
{
    CGridCell* cell = StoredCell(row, column);
    if (cell == nullptr)
        return false;
    cell->SetFormat(format);
    return true;
}

bool CGridCtrl::SetItemBkColour(int row, int column, COLORREF colour)
{
    CGridCell* cell = StoredCell(row, column);
    if (cell == nullptr)
        return false;
    cell->SetBackClr(colour);
    return true;
}

bool CGridCtrl::SetItemFgColour(int row, int column, COLORREF colour)
{
    CGridCell* cell = StoredCell(row, column);
    if (cell == nullptr)
        return false;
    cell->SetTextClr(colour);
    return true;
}

CGridDefaultCell* CGridCtrl::GetDefaultCell(bool fixedRow, bool fixedColumn)
{
    return &m_defaults[DefaultIndex(fixedRow, fixedColumn)];
}

const CGridDefaultCell* CGridCtrl::GetDefaultCell(bool fixedRow, bool fixedColumn) const
{
    return &m_defaults[DefaultIndex(fixedRow, fixedColumn)];
}

bool CGridCtrl::SetRowOrder(const std::vector<int>& order)
{
    if (order.size() != m_rowOrder.size())
        return false;
    // The order must name each row once and leave the fixed rows in place. With one fixed row, 0,
    // 2, 1 passes, while 1, 0, 2 moves the fixed row and 0, 1, 1 repeats one. Nothing is changed
    // until the whole list has passed.
    std::vector<bool> seen(order.size(), false);
    for (size_t i = 0; i < order.size(); ++i)
    {
        const int row = order[i];
        if (row < 0 || static_cast<size_t>(row) >= order.size() || seen[static_cast<size_t>(row)])
            return false;
        if ((static_cast<int>(i) < m_fixedRows || row < m_fixedRows) && row != static_cast<int>(i))
            return false;
        seen[static_cast<size_t>(row)] = true;
    }
    m_rowOrder = order;
    if (GetSafeHwnd() != nullptr)
        Invalidate(FALSE);
    return true;
}

int CGridCtrl::GetDataRow(int displayRow) const
{
    // -1 for a row outside the grid, so the result needs a check before it is used as an index.
    if (displayRow < 0 || displayRow >= static_cast<int>(m_rowOrder.size()))
        return -1;
    return m_rowOrder[static_cast<size_t>(displayRow)];
}

// Colours.

void CGridCtrl::ApplySchemeColors()
{
    // This also runs on each scheme change and then replaces colours given through
    // SetHighlightColors or set on the default cells. Cells with colours of their own keep them.
    const CMXColorScheme& scheme = GetMXVisualManager()->GetScheme();
    m_gridBackground = scheme.gridBackground;
    m_gridLines = scheme.gridLines;
    m_gridLines2 = scheme.emphasisFill;
    m_highlightText = scheme.gridSelectionText;
    m_highlightBackground = scheme.gridSelectionBackground;
    for (const bool fixedColumn : {false, true})
    {
        GetDefaultCell(false, fixedColumn)->SetTextClr(scheme.cellText);
        GetDefaultCell(false, fixedColumn)->SetBackClr(scheme.cellBackground);
        // The corner, fixed both ways, takes the header colours; a cell in a fixed column alone
        // looks like an ordinary one.
        GetDefaultCell(true, fixedColumn)->SetTextClr(scheme.headerText);
        GetDefaultCell(true, fixedColumn)->SetBackClr(scheme.headerBackground);
    }
}

void CGridCtrl::SetHighlightColors(COLORREF text, COLORREF background)
{
    m_highlightText = text;
    m_highlightBackground = background;
}

CFont* CGridCtrl::GetGridFont() const
{
    // A font set for this grid goes before the shared one. Null, when neither exists, makes a cell
    // draw with the font already in the DC.
    if (m_font != nullptr)
        return m_font;
    CFont& shared = GetPrivateFonts().font10;
    return shared.GetSafeHandle() != nullptr ? &shared : nullptr;
}

// Selection.

void CGridCtrl::SetListMode(bool listMode)
{
    m_listMode = listMode;
    m_sortKeys.clear();
    m_selection = CCellRange();
    if (GetSafeHwnd() != nullptr)
        Invalidate(FALSE);
}

void CGridCtrl::SetSelectedRange(const CCellRange& range, bool redraw)
{
    // Fixed cells and cells past the end are cut off: with 1 fixed row and 10 rows, a range of
    // rows 0..20 becomes 1..9.
    CCellRange clamped(std::max(range.minRow, m_fixedRows), std::max(range.minCol, m_fixedColumns),
                       std::min(range.maxRow, GetRowCount() - 1),
                       std::min(range.maxCol, GetColumnCount() - 1));
    if (m_listMode)
    {
        // A list selects whole rows, so the columns given are replaced by all the scrolled ones.
        clamped.minCol = m_fixedColumns;
        clamped.maxCol = GetColumnCount() - 1;
    }
    // Of several rows, the lowest one stays selected.
    if (m_listMode && m_singleRow && clamped.IsValid())
        clamped.minRow = clamped.maxRow;
    // The given range is tested as well: in list mode its columns have been replaced, which could
    // turn an invalid range into a valid one.
    m_selection = clamped.IsValid() && range.IsValid() ? clamped : CCellRange();
    if (redraw && GetSafeHwnd() != nullptr)
        Invalidate(FALSE);
}

void CGridCtrl::SetSelectionFrame(bool frame)
{
    m_selectionFrame = frame;
    if (GetSafeHwnd() != nullptr)
        Invalidate(FALSE);
}

std::vector<int> CGridCtrl::GetSelectedRows() const
{
    std::vector<int> rows;
    if (!m_selection.IsValid())
        return rows;
    // These are display rows; GetDataRow turns each into the row of the data.
    for (int r = m_selection.minRow; r <= m_selection.maxRow; ++r)
        rows.push_back(r);
    return rows;
}

void CGridCtrl::SelectAllCells()
{
    // SetSelectedRange would cut the whole range down to its last row, so the present selection is
    // kept instead.
    if (m_listMode && m_singleRow)
        return;
    SetSelectedRange(CCellRange(m_fixedRows, m_fixedColumns, GetRowCount() - 1, GetColumnCount() - 1));
}

void CGridCtrl::SetFocusCell(CCellID cell)
{
    // A cell past the end means no focus rather than the nearest cell.
    m_focus = cell.row < GetRowCount() && cell.col < GetColumnCount() ? cell : CCellID();
    if (GetSafeHwnd() != nullptr)
        Invalidate(FALSE);
}

std::string CGridCtrl::GetSelectionText()
{
    std::string text;
    if (!m_selection.IsValid())
        return text;
    for (int r = m_selection.minRow; r <= m_selection.maxRow; ++r)
    {
        for (int c = m_selection.minCol; c <= m_selection.maxCol; ++c)
        {
            // Tabs go between cells and a line feed after each row, the last one too: two rows of
            // two cells give a, tab, b, line feed, c, tab, d, line feed.
            if (c > m_selection.minCol)
                text += '\t';
            text += GetItemText(r, c);
        }
        text += '\n';
    }
    return text;
}

bool CGridCtrl::CopyToClipboard()
{
    const std::string text = GetSelectionText();
    // The text is built before the clipboard is opened, so an empty selection leaves the
    // clipboard's contents alone.
    if (text.empty() || !OpenClipboard(GetSafeHwnd()))
        return false;
    EmptyClipboard();
    const bool done = SetClipboardText(text) != FALSE;
    // Runs whether or not the text was stored: an unclosed clipboard would be blocked for other
    // programs.
    CloseClipboard();
    return done;
}

// Sorting.

void CGridCtrl::SetSortKeys(const std::vector<GridSortKey>& keys)
{
    if (&keys != &m_sortKeys)
        m_sortKeys = keys;
}

CGridCtrl::SortKeyPosition CGridCtrl::FindSortKey(int column) const
{
    // Position 0 is the main key, and higher positions break its ties. Callers take a negative
    // position as not found.
    for (size_t i = 0; i < m_sortKeys.size(); ++i)
        if (m_sortKeys[i].column == column)
            return {static_cast<int>(i), m_sortKeys[i].ascending};
    return {};
}

bool CGridCtrl::SetSortColumn(int column, bool additive)
{
    const SortKeyPosition key = FindSortKey(column);
    if (!additive)
    {
        // A plain click on the main key flips it once it is ascending; any other column, even one
        // that was a lower key, starts ascending as the only key.
        const bool ascending = !(key.position == 0 && key.ascending);
        m_sortKeys.assign(1, GridSortKey{column, ascending});
        return true;
    }
    if (key.position >= 0)
    {
        // Keys finer than the clicked one are dropped: with the keys 4, 7, 2, an additive click on
        // column 7 leaves 4 and the reversed 7.
        m_sortKeys.resize(static_cast<size_t>(key.position));
        m_sortKeys.push_back(GridSortKey{column, !key.ascending});
    }
    else
    {
        m_sortKeys.push_back(GridSortKey{column, true});
    }
    return true;
}

void CGridCtrl::SetSortCallback(SortClickHook hook)
{
    // The hook answers whether a sort should follow: on false OnFixedRowClick skips the action and
    // goes on to select the column.
    if (hook)
        m_sortClickHook = std::move(hook);
    else
        m_sortClickHook = [this](int column, bool additive) { return SetSortColumn(column, additive); };
}

void CGridCtrl::SetSortAction(SortAction action)
{
    if (action)
        m_sortAction = std::move(action);
    else
        m_sortAction = [this] { RestoreRowOrder(); };
}

void CGridCtrl::SetCompareFunction(CompareHook compare)
{
    m_compare = std::move(compare);
}

void CGridCtrl::RestoreRowOrder()
{
    // While keys are set the present order stays. The default sort action is this method, so rows
    // are reordered after a click only by an action that does so itself, for instance through
    // SortByKeys.
    if (!m_sortKeys.empty())
        return;
    for (size_t i = static_cast<size_t>(m_fixedRows); i < m_rowOrder.size(); ++i)
        if (m_rowOrder[i] >= m_fixedRows)
            m_rowOrder[i] = static_cast<int>(i);
}

namespace
{
// Cells' texts read once for sorting, each kept in 16 bytes so that the keys
// of thousands of rows stay near the processor and most comparisons are one
// of integers: a number as bits whose unsigned order is the numbers' order,
// or a text's first eight bytes as a big-endian integer, which order texts as
// their byte comparison does. Longer texts are kept whole aside for their ties.
class SortTexts
{
public:
    // longText has a meaning only under the kLongText tag; for numbers and short texts it stays 0.
    struct Value
    {
        std::uint64_t bits = 0;     // the number's ordered bits, or the text's first bytes
        std::uint32_t tag = 0;      // kNumber, or kText plus the text's length up to kLongText
        std::uint32_t longText = 0; // the index of a text longer than the prefix
    };

    Value Read(const std::string& text)
    {
        Value value;
        double number = 0;
        // A text that reads as a number is kept only as its value, so "1.0" and "1" compare as
        // equal.
        if (ParseNumber(text, number))
        {
            value.bits = OrderedBits(number);
            value.tag = kNumber;
            return value;
        }
        // Short texts are padded with zero bytes: "ab" gives 0x6162000000000000, which is below
        // "abc" with 0x6162630000000000.
        unsigned char bytes[kPrefixBytes] = {};
        std::memcpy(bytes, text.data(), std::min(text.size(), kPrefixBytes));
        for (const unsigned char byte : bytes)
            value.bits = value.bits << 8 | byte;
        if (text.size() <= kPrefixBytes)
        {
            // The length breaks ties between equal prefixes, such as a text that itself ends in a
            // zero byte: 2 bytes give tag 3, and 8 bytes give tag 9.
            value.tag = kText + static_cast<std::uint32_t>(text.size());
        }
        else
        {
            value.tag = kLongText;
            // An index and not a pointer, because the list moves its strings as it grows.
            value.longText = static_cast<std::uint32_t>(m_longTexts.size());
            m_longTexts.push_back(text);
        }
        return value;
    }

    int Compare(const Value& a, const Value& b) const
    {
        // Numbers come before texts, so the order stays consistent on mixed columns.
        const bool aText = a.tag != kNumber;
        // Decided before the bits are looked at, as the bits of a number and of a text have no
        // common order.
        if (aText != (b.tag != kNumber))
            return aText ? 1 : -1;
        if (a.bits != b.bits)
            return a.bits < b.bits ? -1 : 1;
        // Equal numbers; or texts with equal prefixes, where one that ends
        // within its prefix is the start of the other and comes first.
        if (a.tag != b.tag)
            return a.tag < b.tag ? -1 : 1;
        // Texts up to 8 bytes with equal bits and tags are identical, so only long ones need a
        // full comparison.
        return a.tag == kLongText ? CompareLongTexts(a, b) : 0;
    }

private:
    static constexpr size_t kPrefixBytes = sizeof(std::uint64_t);
    static constexpr std::uint32_t kNumber = 0;
    static constexpr std::uint32_t kText = 1;
    // 1 + 8 + 1 = 10, one above the tag of a full 8-byte text, so a longer text follows the one
    // that is its beginning.
    static constexpr std::uint32_t kLongText = kText + kPrefixBytes + 1;

    // Finite numbers only; 0 and -0 are one number.
    static std::uint64_t OrderedBits(double number)
    {
        constexpr std::uint64_t sign = std::uint64_t{1} << 63;
        const std::uint64_t bits = std::bit_cast<std::uint64_t>(number == 0 ? 0.0 : number);
        // Negative numbers have larger bits the further they are from zero, so all their bits are
        // flipped; the others get the top bit to lie above them. -2 becomes 0x3FFFFFFFFFFFFFFF, -1
        // becomes 0x400FFFFFFFFFFFFF and 1 becomes 0xBFF0000000000000, in rising order.
        return (bits & sign) != 0 ? ~bits : bits | sign;
    }

    [[gnu::noinline]] int CompareLongTexts(const Value& a, const Value& b) const
    {
        const int c = m_longTexts[a.longText].compare(m_longTexts[b.longText]);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }

    std::vector<std::string> m_longTexts;
};
} // namespace

int CGridCtrl::CompareTexts(const std::string& a, const std::string& b)
{
    // Both values must be read by the same object, as a long text is an index into its list. "9"
    // comes before "10", and both come before the text "9a".
    SortTexts texts;
    const SortTexts::Value x = texts.Read(a);
    return texts.Compare(x, texts.Read(b));
}

void CGridCtrl::SortByKeys()
{
    const int rows = GetRowCount();
    std::vector<GridSortKey> keys;
    // Keys for columns that do not exist are skipped; m_sortKeys itself is not changed.
    for (const GridSortKey& key : m_sortKeys)
        if (key.column >= 0 && key.column < GetColumnCount())
            keys.push_back(key);
    std::vector<int> order(static_cast<size_t>(std::max(0, rows - m_fixedRows)));
    // Sorting starts from the data order and not from the rows as displayed now. With a stable
    // sort, rows that tie stay in data order, and the same keys always give the same result. Fixed
    // rows take no part.
    std::iota(order.begin(), order.end(), m_fixedRows);
    if (!keys.empty())
    {
        if (m_compare)
        {
            std::stable_sort(order.begin(), order.end(),
                             [&](int a, int b)
                             {
                                 for (const GridSortKey& key : keys)
                                 {
                                     // The hook gets data rows and answers below, at or above
                                     // zero. The first key with a difference decides.
                                     const int c = m_compare(a, b, key.column);
                                     if (c != 0)
                                         return key.ascending ? c < 0 : c > 0;
                                 }
                                 return false;
                             });
        }
        else
        {
            // The texts are read once per row (a virtual cell costs a callback) and
            // kept row by row, so a comparison finds a row's keys side by side.
            const size_t keyCount = keys.size();
            SortTexts texts;
            std::vector<SortTexts::Value> values(order.size() * keyCount);
            for (size_t k = 0; k < keyCount; ++k)
                for (size_t i = 0; i < order.size(); ++i)
                {
                    const int dataRow = order[i];
                    // Row i has its keys next to each other: with 2 keys they are at 2 * i and 2 *
                    // i + 1.
                    SortTexts::Value& value = values[i * keyCount + k];
                    if (m_virtual)
                    {
                        // A fresh cell for each read, so nothing the hook set for one row carries
                        // over to the next.
                        CGridCell cell;
                        FillVirtualCell(dataRow, keys[k].column, cell);
                        value = texts.Read(cell.GetText());
                    }
                    else
                    {
                        value = texts.Read(
                            m_cells[static_cast<size_t>(dataRow)][static_cast<size_t>(keys[k].column)]
                                .GetText());
                    }
                }
            // The sort moves the row numbers while the values stay put, so a row finds its keys by
            // its data row less the fixed rows: with 2 fixed rows, data row 5 starts at 3 *
            // keyCount.
            const int base = m_fixedRows;
            std::stable_sort(order.begin(), order.end(),
                             [&](int a, int b)
                             {
                                 const SortTexts::Value* x =
                                     &values[static_cast<size_t>(a - base) * keyCount];
                                 const SortTexts::Value* y =
                                     &values[static_cast<size_t>(b - base) * keyCount];
                                 for (size_t k = 0; k < keyCount; ++k)
                                 {
                                     const int c = texts.Compare(x[k], y[k]);
                                     // A descending key turns the test round instead of reversing
                                     // the sorted list, so ties keep their data order in both
                                     // directions.
                                     if (c != 0)
                                         return keys[k].ascending ? c < 0 : c > 0;
                                 }
                                 return false;
                             });
        }
    }
    // Copied behind the fixed rows, whose entries stay in place as SetRowOrder demands. Without
    // usable keys this restores the natural order.
    std::copy(order.begin(), order.end(), m_rowOrder.begin() + m_fixedRows);
    if (GetSafeHwnd() != nullptr)
        Invalidate(FALSE);
}

void CGridCtrl::OnFixedRowClick(CCellID cell)
{
    if (cell.row < 0 || cell.row >= GetRowCount() || cell.col < 0 || cell.col >= GetColumnCount())
        return;
    if (m_sortOnClick && m_sortClickHook && m_sortAction)
    {
        HCURSOR previous = SetCursor(LoadCursor(nullptr, IDC_WAIT));
        const bool additive = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
        // The hook settles the keys first, and the action then works from them. The wait cursor
        // covers both and is put back whichever way the hook answers.
        const bool sorted = m_sortClickHook(cell.col, additive);
        if (sorted)
        {
            m_sortAction();
            if (GetSafeHwnd() != nullptr)
                Invalidate(TRUE);
            SetCursor(previous);
            return;
        }
        SetCursor(previous);
    }
    // Otherwise a header click selects its column.
    if (!m_listMode && cell.col >= m_fixedColumns)
        SetSelectedRange(CCellRange(m_fixedRows, cell.col, GetRowCount() - 1, cell.col));
}

void CGridCtrl::SetModified(bool modified, int row, int column)
{
    (void)row;
    m_modified = modified;
    if (!modified)
        return;
    if (column < 0 || FindSortKey(column).position >= 1)
        m_sortKeys.clear();
}

// Scrolling.

CSize CGridCtrl::ClientSize() const
{
    // Without a window nothing is visible, so a zero size makes visible ranges and hit tests come
    // out empty.
    if (GetSafeHwnd() == nullptr)
        return CSize(0, 0);
    CRect client;
    GetClientRect(&client);
    return CSize(client.Width(), client.Height());
}

void CGridCtrl::ResetScrollBars()
{
    // Setting a bar can change the client area, which calls OnSize and so this method again; the
    // flag ends that loop.
    if (GetSafeHwnd() == nullptr || m_inReset)
        return;
    m_inReset = true;
    CSize client = ClientSize();
    // The room of visible bars is given back before deciding again.
    if (m_bars.IsBarVisible(true))
        client.cx += GetSystemMetrics(SM_CXVSCROLL) + GetSystemMetrics(SM_CXBORDER);
    if (m_bars.IsBarVisible(false))
        client.cy += GetSystemMetrics(SM_CYHSCROLL) + GetSystemMetrics(SM_CYBORDER);

    long long visibleWidth = client.cx - FixedWidth();
    long long visibleHeight = client.cy - FixedHeight();
    const long long virtualWidth = GetVirtualWidth() - FixedWidth();
    const long long virtualHeight = GetVirtualHeight() - FixedHeight();
    bool vertical = virtualHeight > visibleHeight;
    if (vertical)
        visibleWidth -= GetSystemMetrics(SM_CXVSCROLL);
    const bool horizontal = virtualWidth > visibleWidth;
    if (horizontal)
        visibleHeight -= GetSystemMetrics(SM_CYHSCROLL);
    // The horizontal bar has taken height that the rows may have needed: 300 pixels of rows fit
    // into 305, but not into the 288 left by a bar of 17.
    if (!vertical && virtualHeight > visibleHeight)
    {
        vertical = true;
        visibleWidth -= GetSystemMetrics(SM_CXVSCROLL);
    }
    const long long kMax = 0x7FFFFFFF;
    SCROLLINFO info;
    // The position is left out of the mask, so setting the range does not ask for a new one.
    info.fMask = SIF_RANGE | SIF_PAGE;
    info.nMin = 0;
    // The range is an int, so a larger extent is cut to its largest value. An axis that fits gets
    // a range and page of 0, which ScrollLimit takes as nothing to scroll.
    info.nMax = horizontal ? static_cast<int>(std::min(kMax, virtualWidth - 1)) : 0;
    info.nPage = info.nMax > 0 ? static_cast<UINT>(std::max(0LL, visibleWidth)) : 0;
    m_bars.SetScrollInfo(SB_HORZ, info, TRUE);
    info.nMax = vertical ? static_cast<int>(std::min(kMax, virtualHeight - 1)) : 0;
    info.nPage = info.nMax > 0 ? static_cast<UINT>(std::max(0LL, visibleHeight)) : 0;
    m_bars.SetScrollInfo(SB_VERT, info, TRUE);
    m_topLeftCache = CCellID();
    m_inReset = false;
}

void CGridCtrl::ShowScrollBar(int bar, bool show)
{
    if (bar == SB_HORZ || bar == SB_BOTH)
        m_wantHorizontal = show;
    if (bar == SB_VERT || bar == SB_BOTH)
        m_wantVertical = show;
}

int CGridCtrl::ScrollLimit(bool vertical) const
{
    const CMXScrollBars::Bar& bar = m_bars.GetBar(vertical);
    if (bar.page == 0)
        return 0;
    return std::max(0, m_bars.GetScrollLimit(vertical));
}

int CGridCtrl::SetScrollPos32(int bar, int position, bool redraw)
{
    // The cached cell belongs to the old position; kept, it would make painting and hit tests use
    // the wrong first row.
    m_topLeftCache = CCellID();
    return m_bars.SetScrollPos(bar, position, redraw ? TRUE : FALSE);
}

int CGridCtrl::GetScrollPos32(int bar) const
{
    return m_bars.GetScrollPos(bar == SB_VERT);
}

CCellID CGridCtrl::GetTopleftNonFixedCell(bool forceRecalculation)
{
    if (m_topLeftCache.IsValid() && !forceRecalculation)
        return m_topLeftCache;
    // The first row and column whose top or left edge is at or past the
    // position, so the last row fits wholly at the end of the range.
    const long long vertical = m_bars.GetScrollPos(true);
    const long long horizontal = m_bars.GetScrollPos(false);
    int row = m_fixedRows;
    // With rows of 20 and a position of 50 the tops are 0, 20, 40 and 60, so the fourth scrolled
    // row comes first and no row is cut at the top. The result equals the row count when no top
    // reaches the position.
    for (long long top = 0; row < GetRowCount() && top < vertical; ++row)
        top += m_rowHeights[static_cast<size_t>(row)];
    int column = m_fixedColumns;
    for (long long left = 0; column < GetColumnCount() && left < horizontal; ++column)
        left += m_columnWidths[static_cast<size_t>(column)];
    m_topLeftCache = CCellID(row, column);
    return m_topLeftCache;
}

CCellRange CGridCtrl::GetVisibleNonFixedCellRange()
{
    const CCellID topLeft = GetTopleftNonFixedCell();
    const CSize client = ClientSize();
    int bottom = topLeft.row - 1;
    // A row counts as soon as its top is inside the client, so the last one may be cut off. With
    // no room at all the bottom stays one above the top row, which makes the range empty.
    for (long long y = FixedHeight(); bottom + 1 < GetRowCount() && y < client.cy;)
        y += m_rowHeights[static_cast<size_t>(++bottom)];
    int right = topLeft.col - 1;
    for (long long x = FixedWidth(); right + 1 < GetColumnCount() && x < client.cx;)
        x += m_columnWidths[static_cast<size_t>(++right)];
    return CCellRange(topLeft.row, topLeft.col, bottom, right);
}

void CGridCtrl::EnsureVisible(int row, int column)
{
    if (GetSafeHwnd() == nullptr)
        return;
    const CSize client = ClientSize();
    const CCellID topLeft = GetTopleftNonFixedCell();
    // Fixed rows are in view already and need no scrolling; the column is handled on its own, so
    // either index may be out of range.
    if (row >= m_fixedRows && row < GetRowCount())
        ScrollToShow(true, m_rowHeights, m_fixedRows, row, topLeft.row, client.cy - FixedHeight());
    if (column >= m_fixedColumns && column < GetColumnCount())
        ScrollToShow(false, m_columnWidths, m_fixedColumns, column, topLeft.col, client.cx - FixedWidth());
}

void CGridCtrl::ScrollToShow(bool vertical, const std::vector<int>& sizes, int firstScrolled, int index,
                             int firstShown, long long visible)
{
    long long start = 0;
    for (int i = firstScrolled; i < index; ++i)
        start += sizes[static_cast<size_t>(i)];
    const long long end = start + sizes[static_cast<size_t>(index)];
    long long position = m_bars.GetScrollPos(vertical);
    // A row above the view moves to its top, and one past the end moves in just far enough. With
    // rows of 20, room for 100 and position 0, index 7 ends at 160 and gives position 60.
    if (index < firstShown)
        position = start;
    else if (end - position > visible)
        position = end - visible;
    position = std::clamp(position, 0LL, static_cast<long long>(ScrollLimit(vertical)));
    if (position != m_bars.GetScrollPos(vertical))
    {
        SetScrollPos32(vertical ? SB_VERT : SB_HORZ, static_cast<int>(position));
        Invalidate(FALSE);
    }
}

void CGridCtrl::OnVScroll(UINT code, UINT position)
{
    (void)position;
    ScrollAxis(true, code);
}

void CGridCtrl::OnHScroll(UINT code, UINT position)
{
    (void)position;
    ScrollAxis(false, code);
}

// The vertical and horizontal codes share their values (SB_LINEDOWN == SB_LINERIGHT, SB_BOTTOM ==
// SB_RIGHT, ...), so one walk serves both bars; a line step moves by the first scrolled row or column.
void CGridCtrl::ScrollAxis(bool vertical, UINT code)
{
    if (code == SB_ENDSCROLL)
        return;
    const int current = m_bars.GetScrollPos(vertical);
    const int limit = ScrollLimit(vertical);
    const int page = static_cast<int>(m_bars.GetPageSize(vertical));
    const CCellID topLeft = GetTopleftNonFixedCell();
    const int first = vertical ? topLeft.row : topLeft.col;
    const int count = vertical ? GetRowCount() : GetColumnCount();
    const int fixed = vertical ? m_fixedRows : m_fixedColumns;
    const std::vector<int>& sizes = vertical ? m_rowHeights : m_columnWidths;
    // 64 bits, so that a step from a position near the int limit cannot overflow before the clamp.
    long long target = current;
    switch (code)
    {
    case SB_LINEDOWN:
        // A step down is the size of the first shown row, which leaves the next one at the top. At
        // least 1 pixel, or a hidden row of size 0 would stop the scrolling.
        if (first < count)
            target = static_cast<long long>(current) + std::max(1, sizes[static_cast<size_t>(first)]);
        break;
    case SB_LINEUP:
        // A step up is the size of the row just above the view, not of the first one shown.
        if (first > fixed)
            target = static_cast<long long>(current) - std::max(1, sizes[static_cast<size_t>(first - 1)]);
        break;
    case SB_PAGEDOWN:
        target = static_cast<long long>(current) + page;
        break;
    case SB_PAGEUP:
        target = static_cast<long long>(current) - page;
        break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION:
    {
        // The message holds 16 bits of the position; the engine holds all of it.
        SCROLLINFO info;
        m_bars.GetScrollInfo(vertical, &info, SIF_TRACKPOS);
        target = info.nTrackPos;
        break;
    }
    case SB_TOP:
        target = 0;
        break;
    case SB_BOTTOM:
        target = limit;
        break;
    default:
        return;
    }
    target = std::clamp(target, 0LL, static_cast<long long>(limit));
    // A step at the end of the range changes nothing and so costs no repaint.
    if (target == current)
        return;
    SetScrollPos32(vertical ? SB_VERT : SB_HORZ, static_cast<int>(target));
    Invalidate(FALSE);
}

// Geometry.

long long CGridCtrl::ColumnLeft(int column) const
{
    if (column < m_fixedColumns)
        return std::accumulate(m_columnWidths.begin(), m_columnWidths.begin() + column, 0LL);
    // The call fills nothing but the cached top-left cell, hence the cast in a const method.
    const CCellID topLeft = const_cast<CGridCtrl*>(this)->GetTopleftNonFixedCell();
    long long left = FixedWidth();
    // Counted from the first shown column, and backwards for those scrolled off: with 30 pixels
    // fixed and column 4 shown first, column 3 of width 50 starts at 30 - 50 = -20.
    if (column >= topLeft.col)
        for (int c = topLeft.col; c < column; ++c)
            left += m_columnWidths[static_cast<size_t>(c)];
    else
        for (int c = column; c < topLeft.col; ++c)
            left -= m_columnWidths[static_cast<size_t>(c)];
    return left;
}

long long CGridCtrl::RowTop(int row) const
{
    if (row < m_fixedRows)
        return std::accumulate(m_rowHeights.begin(), m_rowHeights.begin() + row, 0LL);
    const CCellID topLeft = const_cast<CGridCtrl*>(this)->GetTopleftNonFixedCell();
    long long top = FixedHeight();
    // As in ColumnLeft, a row scrolled off gets a top above the lower edge of the fixed rows,
    // possibly a negative one.
    if (row >= topLeft.row)
        for (int r = topLeft.row; r < row; ++r)
            top += m_rowHeights[static_cast<size_t>(r)];
    else
        for (int r = row; r < topLeft.row; ++r)
            top -= m_rowHeights[static_cast<size_t>(r)];
    return top;
}

bool CGridCtrl::GetCellRect(int row, int column, CRect* rect)
{
    if (rect == nullptr || row < 0 || row >= GetRowCount() || column < 0 || column >= GetColumnCount())
        return false;
    const long long left = ColumnLeft(column);
    const long long top = RowTop(row);
    // The bounds are just under 2 to the 30th either way, so the width and height of even a
    // clipped rectangle still fit an int.
    const auto clip = [](long long v)
    { return static_cast<int>(std::clamp(v, -0x3FFFFFFFLL, 0x3FFFFFFFLL)); };
    *rect = CRect(clip(left), clip(top), clip(left + m_columnWidths[static_cast<size_t>(column)]),
                  clip(top + m_rowHeights[static_cast<size_t>(row)]));
    return true;
}

CCellID CGridCtrl::GetCellFromPt(CPoint point)
{
    const CSize client = ClientSize();
    if (point.x < 0 || point.y < 0 || point.x >= client.cx || point.y >= client.cy)
        return CCellID();
    const CCellID topLeft = GetTopleftNonFixedCell();
    int row = -1;
    long long y = 0;
    for (int r = 0; r < m_fixedRows && row < 0; ++r)
    {
        y += m_rowHeights[static_cast<size_t>(r)];
        if (point.y < y)
            row = r;
    }
    // The height runs on from the fixed rows straight to the first shown one, as in painting. With
    // 20 fixed pixels, row 10 shown first and rows of 20, y = 45 falls into row 11.
    for (int r = topLeft.row; r < GetRowCount() && row < 0; ++r)
    {
        y += m_rowHeights[static_cast<size_t>(r)];
        // Strictly less, so a row of height 0 can never be hit.
        if (point.y < y)
            row = r;
    }
    int column = -1;
    long long x = 0;
    for (int c = 0; c < m_fixedColumns && column < 0; ++c)
    {
        x += m_columnWidths[static_cast<size_t>(c)];
        if (point.x < x)
            column = c;
    }
    for (int c = topLeft.col; c < GetColumnCount() && column < 0; ++c)
    {
        x += m_columnWidths[static_cast<size_t>(c)];
        if (point.x < x)
            column = c;
    }
    // The point lies below the last row or right of the last column.
    if (row < 0 || column < 0)
        return CCellID();
    return CCellID(row, column);
}

// Drawing.

void CGridCtrl::DrawPane(CDC* dc)
{
    OnDraw(dc);
}

LRESULT CGridCtrl::OnPrintClient(CDC* dc, LPARAM flags)
{
    return PrintClientThrough(dc, flags, [this](CDC* target) { OnDraw(target); });
}

void CGridCtrl::DrawSortArrow(CDC* dc, CRect& textRect, bool ascending, const LOGFONT& font)
{
    // Escapement is in tenths of a degree, so 900 is text running upwards.
    const bool vertical = font.lfEscapement == 900;
    // A text height of 16 gives an arrow of 12, and a low cell reduces it further.
    const int size = std::min(static_cast<int>(dc->GetTextExtent("M").cy) - 4, textRect.Height() - 4);
    if (size <= 0)
        return;
    const int left = vertical ? textRect.left + (textRect.Width() - size) / 2 : textRect.right - size;
    // Too narrow for the arrow: nothing is drawn and the text keeps its full room.
    if (left < textRect.left)
        return;
    const int top = textRect.top + (textRect.Height() - size) / 2;
    const auto outline = [&](int dx, int dy, COLORREF colour)
    {
        CPen pen(PS_SOLID, 1, colour);
        CPen* previous = dc->SelectObject(&pen);
        const int x0 = left + dx;
        const int y0 = top + dy;
        // Up for ascending, down for descending.
        const CPoint tip = ascending ? CPoint(x0 + size / 2, y0) : CPoint(x0 + size / 2, y0 + size);
        const int baseY = ascending ? y0 + size : y0;
        // The tip is repeated at the end to close the triangle.
        const CPoint points[4] = {tip, CPoint(x0 + size, baseY), CPoint(x0, baseY), tip};
        dc->Polyline(points, 4);
        // The pen must leave the DC before it is destroyed at the end of the lambda.
        dc->SelectObject(previous);
    };
    // The light outline lies one pixel down and right, and the dark one drawn over it makes the
    // arrow look engraved.
    outline(1, 1, GetSysColor(COLOR_BTNHIGHLIGHT));
    outline(0, 0, GetSysColor(COLOR_BTNSHADOW));
    // Upright text runs through the middle where the arrow sits, so only level text gives up room
    // for it.
    if (!vertical)
        textRect.right -= size;
}

void CGridCtrl::OnDraw(CDC* dc)
{
    const CSize client = ClientSize();
    dc->FillSolidRect(0, 0, client.cx, client.cy, m_gridBackground);
    if (GetRowCount() == 0 || GetColumnCount() == 0)
        return;
    const CCellRange visible = GetVisibleNonFixedCellRange();
    // Comes before the first cell is fetched, so that an owner can load the rows in one go. The
    // numbers are display rows.
    if (onCacheHint && visible.minRow <= visible.maxRow)
        onCacheHint(visible.minRow, visible.maxRow);

    // Rows and columns in painting order: fixed first, then the visible ones.
    std::vector<std::pair<int, int>> rows; // (row, top)
    // Tops are added up once here and reused for each column; the first shown row follows the
    // fixed ones directly, whatever has been scrolled off.
    int y = 0;
    for (int r = 0; r < m_fixedRows; ++r)
    {
        rows.emplace_back(r, y);
        y += m_rowHeights[static_cast<size_t>(r)];
    }
    for (int r = visible.minRow; r <= visible.maxRow; ++r)
    {
        rows.emplace_back(r, y);
        y += m_rowHeights[static_cast<size_t>(r)];
    }
    const int bottom = y;
    std::vector<std::pair<int, int>> columns; // (column, left)
    int x = 0;
    for (int c = 0; c < m_fixedColumns; ++c)
    {
        columns.emplace_back(c, x);
        x += m_columnWidths[static_cast<size_t>(c)];
    }
    for (int c = visible.minCol; c <= visible.maxCol; ++c)
    {
        columns.emplace_back(c, x);
        x += m_columnWidths[static_cast<size_t>(c)];
    }
    const int right = x;

    // Cells draw their own lines with whatever pen is selected, so this one must stay in the DC
    // during the whole loop.
    CPen cellPen(PS_SOLID, 1, m_gridLines2);
    CPen* previousPen = dc->SelectObject(&cellPen);
    for (const auto& [row, top] : rows)
    {
        const int height = m_rowHeights[static_cast<size_t>(row)];
        // Size 0 means hidden, and such rows and columns are passed over without fetching a cell.
        if (height <= 0)
            continue;
        for (const auto& [column, left] : columns)
        {
            const int width = m_columnWidths[static_cast<size_t>(column)];
            if (width <= 0)
                continue;
            CGridCellBase* cell = GetCell(row, column);
            // The last pixel at the right and bottom is left for the grid line: a column 60 wide
            // at 0 gets the rectangle 0 to 59 and its line at x = 59.
            if (cell != nullptr)
                cell->Draw(dc, row, column, CRect(left, top, left + width - 1, top + height - 1), true);
        }
    }

    // After all the cells, as a cell's fill reaches over the line positions at its right and
    // bottom.
    if (m_gridLineMode != GVL_NONE)
    {
        CPen linePen(PS_SOLID, 1, m_gridLines);
        dc->SelectObject(&linePen);
        if ((m_gridLineMode & GVL_HORZ) != 0)
            for (const auto& [row, top] : rows)
            {
                const int lineY = top + m_rowHeights[static_cast<size_t>(row)] - 1;
                dc->MoveTo(0, lineY);
                dc->LineTo(right, lineY);
            }
        if ((m_gridLineMode & GVL_VERT) != 0)
            for (const auto& [column, left] : columns)
            {
                const int lineX = left + m_columnWidths[static_cast<size_t>(column)] - 1;
                dc->MoveTo(lineX, 0);
                dc->LineTo(lineX, bottom);
            }
        // linePen is destroyed at the end of this block, so it must leave the DC first.
        dc->SelectObject(&cellPen);
    }
    dc->SelectObject(previousPen);

    if (m_selectionFrame)
    {
        // Only the part in view is framed, so a selection that runs out of sight has its frame
        // closed at the last visible cell.
        const CCellRange shown = m_selection.Intersect(visible);
        CRect first;
        CRect last;
        if (m_selection.IsValid() && shown.IsValid() && GetCellRect(shown.minRow, shown.minCol, &first) &&
            GetCellRect(shown.maxRow, shown.maxCol, &last))
        {
            const CRect frame(first.left, first.top, last.right - 1, last.bottom - 1);
            dc->DrawFocusRect(&frame);
        }
    }
}

// Input.

void CGridCtrl::Notify(UINT code, CCellID cell, const CellHandler& handler)
{
    NM_GRIDVIEW notice;
    notice.hdr.hwndFrom = GetSafeHwnd();
    notice.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID());
    notice.hdr.code = code;
    notice.iRow = cell.row;
    notice.iColumn = cell.col;
    // The notice lives on the stack: SendMessage returns only after the parent has dealt with it,
    // and the parent must not keep the pointer. The handler runs afterwards.
    if (CWnd* parent = GetParent(); parent != nullptr)
        parent->SendMessage(WM_NOTIFY, notice.hdr.idFrom, reinterpret_cast<LPARAM>(&notice));
    if (handler)
        handler(cell.row, cell.col);
}

void CGridCtrl::ExtendSelectionTo(CCellID cell)
{
    // A drag past the last row or column finds no cell and leaves the selection as it was.
    if (!cell.IsValid())
        return;
    m_focus = cell;
    // With a single row to select the anchor plays no part: the selection simply moves to the row
    // of the cell.
    if (m_listMode && m_singleRow)
    {
        SetSelectedRange(CCellRange(cell.row, m_fixedColumns, cell.row, GetColumnCount() - 1));
        return;
    }
    const CCellID anchor = m_anchor.IsValid() ? m_anchor : cell;
    // The cell may lie on any side of the anchor: from (5, 3) to (2, 6) gives rows 2..5 and
    // columns 3..6.
    SetSelectedRange(CCellRange(std::min(anchor.row, cell.row), std::min(anchor.col, cell.col),
                                std::max(anchor.row, cell.row), std::max(anchor.col, cell.col)));
}

namespace
{
// How near an edge the mouse must be to grab it, and how far a press must move to become a drag.
constexpr int kEdgeSlack = 3;
constexpr int kDragDistance = 4;
// Bounds only resizing by mouse, where a smaller cell would be hard to grab again; SetRowHeight
// and SetColumnWidth accept 0.
constexpr int kMinimumCellSize = 4;
} // namespace

int CGridCtrl::ResizeEdgeAt(CPoint point, bool& rows)
{
    const CCellID cell = GetCellFromPt(point);
    CRect rect;
    if (!cell.IsValid() || !GetCellRect(cell.row, cell.col, &rect))
        return -1;
    const CCellID topLeft = GetTopleftNonFixedCell();
    // The edge left of or above a cell belongs to the column or row shown before it.
    const auto shownBefore = [](int index, int fixed, int firstScrolled)
    { return index == firstScrolled ? fixed - 1 : index - 1; };
    // Columns are resized in the fixed rows and rows in the fixed columns. In the corner, where
    // both apply, a column edge goes first.
    if (m_columnResize && cell.row < m_fixedRows)
    {
        rows = false;
        // In a cell from 100 to 160, x from 157 on takes its own right edge and x below 103 the
        // edge of the column shown before it. The first cell has none before it and gives -1.
        if (point.x >= rect.right - kEdgeSlack)
            return cell.col;
        if (point.x < rect.left + kEdgeSlack)
            return shownBefore(cell.col, m_fixedColumns, topLeft.col);
    }
    if (m_rowResize && cell.col < m_fixedColumns)
    {
        rows = true;
        if (point.y >= rect.bottom - kEdgeSlack)
            return cell.row;
        if (point.y < rect.top + kEdgeSlack)
            return shownBefore(cell.row, m_fixedRows, topLeft.row);
    }
    return -1;
}

void CGridCtrl::EnableTitleTips(bool enable)
{
    m_titleTips = enable;
    if (!enable)
        HideTitleTip();
}

void CGridCtrl::ShowTitleTip(CPoint point)
{
    const CCellID cell = GetCellFromPt(point);
    if (!m_titleTips || !cell.IsValid())
        return HideTitleTip();
    // The tip for this cell is up already, so a move within the cell costs no measuring.
    if (cell == m_tipCell)
        return;
    CRect rect;
    GetCellRect(cell.row, cell.col, &rect);
    // Copied before the next GetCell, which refills the scratch cell of a virtual grid.
    const std::string text = GetItemText(cell.row, cell.col);
    const CGridCellBase* shown = GetCell(cell.row, cell.col);
    const int margin = shown != nullptr ? static_cast<int>(shown->GetMargin()) : 0;
    int width = 0;
    if (!text.empty())
    {
        CClientDC dc(this);
        CFont* font = GetGridFont();
        CFont* previous = font != nullptr ? dc.SelectObject(font) : nullptr;
        width = static_cast<int>(dc.GetTextExtent(text).cx);
        if (previous != nullptr)
            dc.SelectObject(previous);
    }
    // Only a text that does not fit gets a tip: 50 pixels with margins of 2 need 54 and fit a
    // column of 60, while 58 pixels need 62 and do not.
    if (text.empty() || width + 2 * margin <= rect.Width())
        return HideTitleTip();
    // The tip window is created when the first text needs it and reused afterwards.
    if (m_titleTip.GetSafeHwnd() == nullptr)
    {
        m_titleTip.Create(this, TTS_ALWAYSTIP | TTS_NOPREFIX);
        m_titleTip.AddTool(this, "", &rect);
    }
    m_tipCell = cell;
    // Kept in a member, since the tip is given a bare pointer to the characters.
    m_tipText = text;
    m_titleTip.UpdateTipText(m_tipText.c_str(), this);
    m_titleTip.SetToolRect(this, 0, &rect);
    m_titleTip.Popup();
}

void CGridCtrl::HideTitleTip()
{
    // Forgetting the cell lets the same cell bring its tip up again later.
    m_tipCell = CCellID();
    m_tipText.clear();
    if (m_titleTip.GetSafeHwnd() != nullptr)
        m_titleTip.Pop();
}

void CGridCtrl::StartCellDrag()
{
    m_dragCandidate = CCellID();
    // The drag and drop that follows tracks the mouse by itself, so the grid's capture has to go
    // first.
    ReleaseCapture();
    CDropData data;
    data.text = GetSelectionText();
    if (data.text.empty())
        return;
    // An owner's startDrag takes the place of the system drag.
    if (startDrag)
        startDrag(this, data, DROPEFFECT_COPY);
    else
        DoDragDrop(this, data, DROPEFFECT_COPY);
}

void CGridCtrl::OnLButtonDownAt(CPoint point)
{
    SetFocus();
    HideTitleTip();
    m_lastMouse = point;
    bool rows = false;
    // An edge is tested before anything else because it lies inside a header or row-heading cell,
    // where the press would otherwise sort or select.
    if (const int edge = ResizeEdgeAt(point, rows); edge >= 0)
    {
        // The size and point at the start are kept, so that each move can work out the new size
        // from them.
        m_resizing = {edge, rows, rows ? GetRowHeight(edge) : GetColumnWidth(edge), point};
        SetCapture();
        return;
    }
    const CCellID cell = GetCellFromPt(point);
    if (!cell.IsValid())
        return;
    // With Shift down the press extends the selection instead of picking it up.
    if (m_dragAndDrop && cell.row >= m_fixedRows && cell.col >= m_fixedColumns &&
        IsCellSelected(cell.row, cell.col) && (GetKeyState(VK_SHIFT) & 0x8000) == 0)
    {
        // The selection stays as it is until the button comes up without a drag.
        m_dragCandidate = cell;
        m_dragFrom = point;
        SetCapture();
        return;
    }
    if (cell.row < m_fixedRows)
    {
        SetCapture();
        // A header acts on release, so the press is only remembered.
        m_pressedHeader = cell;
        return;
    }
    const bool extend = (GetKeyState(VK_SHIFT) & 0x8000) != 0 && m_anchor.IsValid();
    // A press in a fixed column anchors at the first scrolled column, as fixed cells cannot be
    // selected. With Shift the old anchor stays and the selection grows from there.
    if (!extend)
        m_anchor = CCellID(cell.row, std::max(cell.col, m_fixedColumns));
    ExtendSelectionTo(CCellID(cell.row, std::max(cell.col, m_fixedColumns)));
    SetCapture();
    m_dragging = true;
}

void CGridCtrl::OnMouseMoveAt(CPoint point)
{
    m_lastMouse = point;
    if (m_resizing.index >= 0)
    {
        const int moved = m_resizing.rows ? point.y - m_resizing.start.y : point.x - m_resizing.start.x;
        // Measured from the press and not from the last move, so rounding at the minimum does not
        // add up: a width of 60 moved by 25 gives 85, and moved by -70 it stops at 4.
        const int size = std::max(kMinimumCellSize, m_resizing.startSize + moved);
        if (m_resizing.rows)
            SetRowHeight(m_resizing.index, size);
        else
            SetColumnWidth(m_resizing.index, size);
        ResetScrollBars();
        Invalidate();
        return;
    }
    if (m_dragCandidate.IsValid())
    {
        // More than 4 pixels either way, so a slight tremor of the hand remains a click.
        if (std::abs(point.x - m_dragFrom.x) > kDragDistance || std::abs(point.y - m_dragFrom.y) > kDragDistance)
            StartCellDrag();
        return;
    }
    if (!m_dragging)
    {
        bool rows = false;
        if (ResizeEdgeAt(point, rows) >= 0)
            ::SetCursor(LoadCursor(nullptr, rows ? IDC_SIZENS : IDC_SIZEWE));
        ShowTitleTip(point);
        return;
    }
    const CSize client = ClientSize();
    const bool outside =
        point.y < FixedHeight() || point.y >= client.cy || point.x < FixedWidth() || point.x >= client.cx;
    // While the mouse rests outside no moves arrive, so a timer keeps the scrolling going; one
    // timer is enough for the whole drag.
    if (outside && m_dragTimer == 0)
        m_dragTimer = SetTimer(kDragTimerId, kDragIntervalMs, nullptr);
    // Pulled back into the scrolled area, so the selection reaches for the nearest cell. The inner
    // max keeps the bounds in order, as clamp requires, when the client is smaller than the fixed
    // cells.
    const CPoint inside(std::clamp<int>(point.x, FixedWidth(), std::max(FixedWidth(), client.cx - 1)),
                        std::clamp<int>(point.y, FixedHeight(), std::max(FixedHeight(), client.cy - 1)));
    ExtendSelectionTo(GetCellFromPt(inside));
}

void CGridCtrl::OnDragTimer()
{
    // A tick that comes after the drag has ended stops the timer.
    if (!m_dragging)
    {
        KillTimer(kDragTimerId);
        m_dragTimer = 0;
        return;
    }
    const CSize client = ClientSize();
    if (m_lastMouse.y >= client.cy)
        OnVScroll(SB_LINEDOWN, 0);
    else if (m_lastMouse.y < FixedHeight())
        OnVScroll(SB_LINEUP, 0);
    if (m_lastMouse.x >= client.cx)
        OnHScroll(SB_LINERIGHT, 0);
    else if (m_lastMouse.x < FixedWidth())
        OnHScroll(SB_LINELEFT, 0);
    // Repeats the last move at the new scroll position, so the selection takes in the cells that
    // just came into view.
    OnMouseMoveAt(m_lastMouse);
}

void CGridCtrl::OnLButtonUpAt(CPoint point)
{
    if (m_resizing.index >= 0)
    {
        // The size was applied during the moves, so the release only ends the resize and reports
        // no click.
        m_resizing = {};
        ReleaseCapture();
        return;
    }
    if (m_dragCandidate.IsValid())
    {
        // A click on the selection without a drag: the clicked cell is selected as any click does.
        const CCellID cell = m_dragCandidate;
        m_dragCandidate = CCellID();
        ReleaseCapture();
        m_anchor = cell;
        ExtendSelectionTo(cell);
        Notify(NM_CLICK, cell, onClick);
        return;
    }
    if (m_pressedHeader.IsValid())
    {
        // Copied first: ReleaseCapture sends WM_CAPTURECHANGED at once, and its handler clears
        // m_pressedHeader.
        const CCellID pressed = m_pressedHeader;
        m_pressedHeader = CCellID();
        ReleaseCapture();
        const CCellID released = GetCellFromPt(point);
        // Sliding off the header before letting go cancels the click. The sort runs before the
        // notice, so its receivers see the new order.
        if (released == pressed)
        {
            OnFixedRowClick(pressed);
            Notify(NM_CLICK, pressed, onClick);
        }
        return;
    }
    if (!m_dragging)
        return;
    m_dragging = false;
    if (m_dragTimer != 0)
    {
        KillTimer(kDragTimerId);
        m_dragTimer = 0;
    }
    ReleaseCapture();
    // The focus is the last cell the drag reached, so after a drag the click is reported there and
    // not where the button went down.
    if (m_focus.IsValid())
        Notify(NM_CLICK, m_focus, onClick);
}

void CGridCtrl::OnLButtonDblClkAt(CPoint point)
{
    const CCellID cell = GetCellFromPt(point);
    if (!cell.IsValid())
        return;
    // A quick second click on a header is a click of its own: it sorts again.
    if (cell.row < m_fixedRows)
    {
        // Windows sends the double click in place of a second press, so the press is recorded here
        // for the release to act on.
        SetCapture();
        m_pressedHeader = cell;
    }
    Notify(NM_DBLCLK, cell, onDoubleClick);
}

void CGridCtrl::OnRButtonUpAt(CPoint point)
{
    const CCellID cell = GetCellFromPt(point);
    if (!cell.IsValid())
        return;
    // The row under a right click becomes the selection the menu acts on.
    if (cell.row >= m_fixedRows && !m_selection.InRange(cell.row, std::max(cell.col, m_fixedColumns)))
    {
        // A right click inside the selection keeps all of it; outside, the clicked cell becomes
        // the new selection and anchor.
        m_anchor = CCellID(cell.row, std::max(cell.col, m_fixedColumns));
        ExtendSelectionTo(m_anchor);
    }
    Notify(NM_RCLICK, cell, onRightClick);
}

bool CGridCtrl::OnKey(UINT key)
{
    // The high bit of GetKeyState tells whether the key is down; the low one is the toggle state.
    const bool control = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
    const bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
    if (control && key == 'A')
    {
        SelectAllCells();
        return true;
    }
    if (control && key == 'C')
    {
        CopyToClipboard();
        return true;
    }
    // Without a scrolled cell there is nowhere to move, and the clamps below would get a lower
    // bound above the upper one.
    if (GetRowCount() <= m_fixedRows || GetColumnCount() <= m_fixedColumns)
        return false;
    // With no focus yet, movement counts from the first scrolled cell, so the first Down goes to
    // the row after it.
    CCellID cell = m_focus.IsValid() ? m_focus : CCellID(m_fixedRows, m_fixedColumns);
    const CCellRange visible = GetVisibleNonFixedCellRange();
    // One less than the rows in view: with rows 10..19 shown a page is 9, so one row carries over
    // as context.
    const int pageRows = std::max(1, visible.maxRow - visible.minRow);
    switch (key)
    {
    case VK_UP:
        --cell.row;
        break;
    case VK_DOWN:
        ++cell.row;
        break;
    case VK_PRIOR:
        cell.row -= pageRows;
        break;
    case VK_NEXT:
        cell.row += pageRows;
        break;
    case VK_HOME:
        cell.row = m_fixedRows;
        break;
    case VK_END:
        cell.row = GetRowCount() - 1;
        break;
    case VK_LEFT:
        --cell.col;
        break;
    case VK_RIGHT:
        ++cell.col;
        break;
    default:
        return false;
    }
    cell.row = std::clamp(cell.row, m_fixedRows, GetRowCount() - 1);
    cell.col = std::clamp(cell.col, m_fixedColumns, GetColumnCount() - 1);
    // Without Shift the anchor moves along and the selection restarts at the new cell; with Shift
    // it stays and the selection stretches.
    if (!shift || !m_anchor.IsValid())
        m_anchor = cell;
    ExtendSelectionTo(cell);
    EnsureVisible(cell.row, cell.col);
    return true;
}

void CGridCtrl::OnSize(UINT type, int cx, int cy)
{
    CBufferedWnd::OnSize(type, cx, cy);
    ResetScrollBars();
}

LRESULT CGridCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    const CPoint point(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    switch (message)
    {
    case WM_NCCALCSIZE:
        // The bars reserve their own room in the non-client area, so the message does not go on to
        // the base class.
        m_bars.OnNcCalcSize(static_cast<BOOL>(wParam), reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam));
        return 0;
    case WM_NCHITTEST:
        return m_bars.OnNcHitTest(point);
    case WM_NCPAINT:
        m_bars.OnNcPaint();
        return 0;
    case WM_GETDLGCODE:
        // Without this answer a dialog would use the arrow keys to move between its controls.
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_LBUTTONDOWN:
        // A result of 0 means that the press was not on a scroll bar, so the grid may treat it as
        // its own.
        if (m_bars.OnLButtonDown(point.x, point.y) == 0)
            OnLButtonDownAt(point);
        return 0;
    case WM_LBUTTONDBLCLK:
        if (m_bars.OnLButtonDown(point.x, point.y) == 0)
            OnLButtonDblClkAt(point);
        return 0;
    case WM_MOUSEMOVE:
        if (m_bars.OnMouseMove(point.x, point.y) == 0)
            OnMouseMoveAt(point);
        return 0;
    case WM_LBUTTONUP:
        if (m_bars.OnLButtonUp(point.x, point.y) == 0)
            OnLButtonUpAt(point);
        return 0;
    case WM_RBUTTONUP:
        OnRButtonUpAt(point);
        return 0;
    case WM_TIMER:
        // The bars have timers of their own and are asked before the grid's drag timer.
        if (m_bars.OnTimer(static_cast<UINT_PTR>(wParam)) != 0)
            return 0;
        if (wParam == kDragTimerId)
        {
            OnDragTimer();
            return 0;
        }
        break;
    case WM_MOUSEWHEEL:
    {
        // Positions are pixels here, so a notch scrolls whole rows, three at a time.
        const int notches = GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA;
        for (int i = 0; i < 3 * std::abs(notches); ++i)
            OnVScroll(notches > 0 ? SB_LINEUP : SB_LINEDOWN, 0);
        return 0;
    }
    case WM_KEYDOWN:
        // A key the grid does not use goes on to the base class.
        if (OnKey(static_cast<UINT>(wParam)))
            return 0;
        break;
    case WM_HSCROLL:
        OnHScroll(LOWORD(wParam), HIWORD(wParam));
        return 0;
    case WM_VSCROLL:
        OnVScroll(LOWORD(wParam), HIWORD(wParam));
        return 0;
    case WM_PRINTCLIENT:
        return OnPrintClient(reinterpret_cast<CDC*>(wParam), lParam);
    case WM_CAPTURECHANGED:
        // The capture may be taken away in the middle of a press, and no release would then
        // follow, so each pending action is dropped. The message also follows the grid's own
        // ReleaseCapture, which is why the release handlers settle their state before that call.
        m_dragging = false;
        m_pressedHeader = CCellID();
        m_resizing = {};
        m_dragCandidate = CCellID();
        if (m_dragTimer != 0)
        {
            KillTimer(kDragTimerId);
            m_dragTimer = 0;
        }
        break;
    default:
        break;
    }
    return CBufferedWnd::WindowProc(message, wParam, lParam);
}
