#pragma once
// The program's own grid control (window class "MXGrid"): a table of cells
// with fixed header rows and columns, used for result lists that derive from
// it or fill it through callbacks.
//
// - Cells are stored in the grid, or, in virtual mode, filled on demand by a
//   callback into one scratch cell (text, colours, DrawText format, glyph).
// - Rows are shown through a display-order list: display row i shows data
//   row GetRowOrder()[i]. Row arguments of the public operations are display
//   rows; stored cells, virtual callbacks and sort comparators see data rows.
//   Fixed rows always show themselves.
// - Per-row heights and per-column widths, in pixels.
// - Selection is one range of cells; in list mode a click selects whole rows.
// - Sorting: an ordered list of keys (the first is the primary key). A
//   header click runs a replaceable sort-click hook (by default the key list
//   update of SetSortColumn; Ctrl adds a key) and then a replaceable sort
//   action (by default RestoreRowOrder; SortByKeys orders rows by the keys
//   through a comparator hook). Every key column shows its own arrow.
// - Scrolling is in pixels of the virtual grid through the program's own
//   scroll-bar engine, with 32-bit thumb positions.
// - Click, double-click and right-click reach the owner as callbacks and as
//   WM_NOTIFY (NM_CLICK, NM_DBLCLK, NM_RCLICK) to the parent, with the row
//   and column of the cell (NM_GRIDVIEW).
// - Colours come from the scheme (ApplySchemeColors); cells draw through the
//   visual manager.
//
// UI thread only.

#include "ui/table/GridCell.h"
#include "ui/table/ScrollBars.h"
#include "platform/controls/CommonControls.h"
#include "platform/window/DragDrop.h"
#include "ui/window/BufferedWnd.h"

#include <boost/signals2/connection.hpp>

#include <functional>
#include <vector>

// Grid-line modes.
constexpr int GVL_NONE = 0;
constexpr int GVL_HORZ = 1;
constexpr int GVL_VERT = 2;
constexpr int GVL_BOTH = 3;

// The parent's WM_NOTIFY payload.
struct NM_GRIDVIEW
{
    NMHDR hdr;
    int iRow;
    int iColumn;
};

// A cell position; -1 for none.
struct CCellID
{
    int row = -1;
    int col = -1;
    CCellID() = default;
    CCellID(int r, int c) : row(r), col(c) {}
    bool IsValid() const { return row >= 0 && col >= 0; }
    bool operator==(const CCellID&) const = default;
};

// An inclusive range of cells; invalid when any bound is negative or min > max.
struct CCellRange
{
    int minRow = -1;
    int minCol = -1;
    int maxRow = -1;
    int maxCol = -1;
    CCellRange() = default;
    CCellRange(int r1, int c1, int r2, int c2) : minRow(r1), minCol(c1), maxRow(r2), maxCol(c2) {}
    bool IsValid() const { return minRow >= 0 && minCol >= 0 && minRow <= maxRow && minCol <= maxCol; }
    bool InRange(int row, int col) const
    {
        return IsValid() && row >= minRow && row <= maxRow && col >= minCol && col <= maxCol;
    }
    CCellRange Intersect(const CCellRange& other) const;
    bool operator==(const CCellRange&) const = default;
};

struct GridSortKey
{
    int column = 0;
    bool ascending = true;
    bool operator==(const GridSortKey&) const = default;
};

class CGridCtrl : public CBufferedWnd
{
public:
    static constexpr const char* kClassName = "MXGrid";
    // The drag-selection timer that scrolls while the mouse is beyond the cells.
    static constexpr UINT_PTR kDragTimerId = 513;

    using SortClickHook = std::function<bool(int column, bool additive)>;
    using SortAction = std::function<void()>;
    // Compares two data rows in one column: negative, 0 or positive. It must
    // be a consistent order (missing values and NaN on one side).
    using CompareHook = std::function<int(int dataRowA, int dataRowB, int column)>;
    // Fills the scratch cell for (data row, column); the cell comes reset.
    using VirtualCellHook = std::function<void(int dataRow, int column, CGridCell& cell)>;
    using CellHandler = std::function<void(int row, int column)>;
    // The display rows about to be painted, inclusive.
    using CacheHintHandler = std::function<void(int firstRow, int lastRow)>;

    struct SortKeyPosition
    {
        int position = -1;
        bool ascending = true;
    };

    // Registers the window class on first use; takes the scheme's colours.
    CGridCtrl(int rows = 0, int columns = 0, int fixedRows = 0, int fixedColumns = 0);
    ~CGridCtrl() override;

    CellHandler onClick;
    CellHandler onDoubleClick;
    CellHandler onRightClick;
    CacheHintHandler onCacheHint;

    // Shape. Each of these empties the sort keys and marks the grid modified.
    bool SetRowCount(int rows);
    bool SetColumnCount(int columns);
    bool SetFixedRowCount(int rows);
    bool SetFixedColumnCount(int columns);
    // Inserts before `before` (-1 appends); the new display row, or -1.
    int InsertRow(const std::string& heading, int before = -1);
    int InsertColumn(const std::string& heading, UINT format = DT_CENTER | DT_VCENTER | DT_SINGLELINE,
                     int before = -1);
    bool DeleteAllItems();
    int GetRowCount() const { return static_cast<int>(m_rowHeights.size()); }
    int GetColumnCount() const { return static_cast<int>(m_columnWidths.size()); }
    int GetFixedRowCount() const { return m_fixedRows; }
    int GetFixedColumnCount() const { return m_fixedColumns; }

    // Sizes, in pixels.
    bool SetRowHeight(int row, int height);
    bool SetColumnWidth(int column, int width);
    int GetRowHeight(int row) const;
    int GetColumnWidth(int column) const;
    int GetFixedRowHeight() const;
    int GetFixedColumnWidth() const;
    // Sum over every row or column.
    long long GetVirtualHeight() const;
    long long GetVirtualWidth() const;
    // Share the free room among the non-fixed columns or rows.
    void ExpandColumnsToFit(bool expandFixed = true);
    void ExpandRowsToFit(bool expandFixed = true);

    // Content.
    void SetVirtualMode(bool virtualMode);
    bool GetVirtualMode() const { return m_virtual; }
    void SetCallbackFunc(VirtualCellHook hook) { m_virtualHook = std::move(hook); }
    // The cell shown at a display position: stored, or the scratch cell
    // filled by the virtual callback (valid until the next call). Null out of range.
    CGridCellBase* GetCell(int row, int column);
    bool SetItemText(int row, int column, const std::string& text);
    std::string GetItemText(int row, int column);
    bool SetItemFormat(int row, int column, UINT format);
    bool SetItemBkColour(int row, int column, COLORREF colour);
    bool SetItemFgColour(int row, int column, COLORREF colour);

    // Default cells: the ordinary one, then fixed rows, fixed columns, the corner.
    CGridDefaultCell* GetDefaultCell(bool fixedRow, bool fixedColumn);
    const CGridDefaultCell* GetDefaultCell(bool fixedRow, bool fixedColumn) const;

    // Display order.
    const std::vector<int>& GetRowOrder() const { return m_rowOrder; }
    // Needs a permutation of every row that keeps fixed rows in place; false otherwise.
    bool SetRowOrder(const std::vector<int>& order);
    int GetDataRow(int displayRow) const;

    // Colours. The scheme's colours are taken again whenever the scheme changes.
    void ApplySchemeColors();
    void SetGridBkColor(COLORREF colour) { m_gridBackground = colour; }
    COLORREF GetGridBkColor() const { return m_gridBackground; }
    void SetGridLineColor(COLORREF colour) { m_gridLines = colour; }
    COLORREF GetGridLineColor() const { return m_gridLines; }
    void SetGridLineColor2(COLORREF colour) { m_gridLines2 = colour; }
    COLORREF GetGridLineColor2() const { return m_gridLines2; }
    void SetHighlightColors(COLORREF text, COLORREF background);
    COLORREF GetHighlightTextColor() const { return m_highlightText; }
    COLORREF GetHighlightBkColor() const { return m_highlightBackground; }
    void SetGridLines(int mode) { m_gridLineMode = mode; }
    int GetGridLines() const { return m_gridLineMode; }
    void SetTrackFocusCell(bool track) { m_trackFocusCell = track; }
    bool GetTrackFocusCell() const { return m_trackFocusCell; }
    CFont* GetGridFont() const;
    void SetGridFont(CFont* font) { m_font = font; }

    // Selection.
    void SetListMode(bool listMode);
    bool GetListMode() const { return m_listMode; }
    void SetSingleRowSelection(bool single) { m_singleRow = single; }
    virtual void SetSelectionFrame(bool frame);
    virtual bool GetSelectionFrame() const { return m_selectionFrame; }
    // Clamped to the non-fixed cells; whole rows in list mode.
    void SetSelectedRange(const CCellRange& range, bool redraw = true);
    CCellRange GetSelectedRange() const { return m_selection; }
    bool IsCellSelected(int row, int column) const { return m_selection.InRange(row, column); }
    // Display rows with a selected cell, in order.
    std::vector<int> GetSelectedRows() const;
    void SelectAllCells();
    void SetFocusCell(CCellID cell);
    CCellID GetFocusCell() const { return m_focus; }
    // Tab-separated text of the selected cells, one line per row.
    std::string GetSelectionText();
    bool CopyToClipboard();

    // Sorting.
    void SetSortKeys(const std::vector<GridSortKey>& keys);
    const std::vector<GridSortKey>& GetSortKeys() const { return m_sortKeys; }
    SortKeyPosition FindSortKey(int column) const;
    bool SetSortColumn(int column, bool additive);
    // Empty installs SetSortColumn.
    void SetSortCallback(SortClickHook hook);
    // Empty installs RestoreRowOrder.
    void SetSortAction(SortAction action);
    // Empty installs the comparison of the cells' texts (numbers as numbers).
    void SetCompareFunction(CompareHook compare);
    void SetHeaderSort(bool sortOnClick) { m_sortOnClick = sortOnClick; }
    bool GetHeaderSort() const { return m_sortOnClick; }
    // Natural order of the non-fixed rows when there is no key.
    void RestoreRowOrder();
    // Orders the non-fixed rows by the keys with the comparator; ties keep
    // the natural order, so the result depends on the keys alone.
    void SortByKeys();
    // The header click on a column: hook, then action; a declined hook selects the column.
    void OnFixedRowClick(CCellID cell);
    // Compares two texts as numbers when both read as numbers, else as text.
    static int CompareTexts(const std::string& a, const std::string& b);

    // Modification. Drops the keys when the column is negative or a
    // secondary key; a primary-key column or a column that is no key keeps them.
    void SetModified(bool modified = true, int row = -1, int column = -1);
    bool GetModified() const { return m_modified; }

    // Switches of the control, all off until the owner turns them on.
    // Title tips: a cell too narrow for its text shows the whole text in a tip
    // while the mouse rests on it. Row and column resizing: dragging the lower
    // edge of a row in the fixed columns, or the right edge of a column in the
    // fixed rows. Drag and drop: a press on a selected cell followed by a move
    // drags the selection's text out (tab-separated, one line per row).
    void EnableTitleTips(bool enable);
    bool GetTitleTips() const { return m_titleTips; }
    void SetRowResize(bool allow) { m_rowResize = allow; }
    bool GetRowResize() const { return m_rowResize; }
    void SetColumnResize(bool allow) { m_columnResize = allow; }
    bool GetColumnResize() const { return m_columnResize; }
    void EnableDragAndDrop(bool enable) { m_dragAndDrop = enable; }
    bool GetDragAndDrop() const { return m_dragAndDrop; }
    // The whole text the title tip shows now; empty while none shows.
    const std::string& GetTitleTipText() const { return m_tipText; }
    // Runs a drag of cell text out of the grid; empty: the platform's drag loop.
    std::function<DROPEFFECT(CWnd* source, const CDropData& data, DROPEFFECT allowed)> startDrag;

    // Scrolling, in pixels.
    void ResetScrollBars();
    int SetScrollPos32(int bar, int position, bool redraw = true);
    int GetScrollPos32(int bar) const;
    CCellID GetTopleftNonFixedCell(bool forceRecalculation = false);
    // The last display row and column at least partly visible.
    CCellRange GetVisibleNonFixedCellRange();
    void EnsureVisible(int row, int column);
    void OnHScroll(UINT code, UINT position);
    void OnVScroll(UINT code, UINT position);
    CMXScrollBars& ScrollBars() { return m_bars; }
    // Records which bars the owner wants; a bar shows exactly when its range
    // and page call for it, so this changes nothing on the screen.
    void ShowScrollBar(int bar, bool show);
    bool IsScrollBarWanted(int bar) const { return bar == SB_VERT ? m_wantVertical : m_wantHorizontal; }

    // Geometry, client coordinates.
    bool GetCellRect(int row, int column, CRect* rect);
    // The cell under a point, or an invalid id.
    CCellID GetCellFromPt(CPoint point);

    void DrawPane(CDC* dc) override;
    // Paints the whole grid into `dc`.
    virtual void OnDraw(CDC* dc);
    LRESULT OnPrintClient(CDC* dc, LPARAM flags);
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    void OnSize(UINT type, int cx, int cy) override;
    // Derived grids may answer cells of their own.
    virtual void FillVirtualCell(int dataRow, int column, CGridCell& cell);

private:
    void ClearSortState();
    void ResizeCells();
    CGridCell* StoredCell(int row, int column);
    UINT StateOf(int row, int column) const;
    int FixedWidth() const { return GetFixedColumnWidth(); }
    int FixedHeight() const { return GetFixedRowHeight(); }
    CSize ClientSize() const;
    // Left edge of a column / top edge of a row in client coordinates.
    long long ColumnLeft(int column) const;
    long long RowTop(int row) const;
    void DrawSortArrow(CDC* dc, CRect& textRect, bool ascending, const LOGFONT& font);
    void Notify(UINT code, CCellID cell, const CellHandler& handler);
    void OnLButtonDownAt(CPoint point);
    void OnMouseMoveAt(CPoint point);
    void OnLButtonUpAt(CPoint point);
    void OnLButtonDblClkAt(CPoint point);
    void OnRButtonUpAt(CPoint point);
    void OnDragTimer();
    // The row (rows true) or column whose trailing edge lies under a client
    // point where resizing is allowed; -1 for none.
    int ResizeEdgeAt(CPoint point, bool& rows);
    void ShowTitleTip(CPoint point);
    void HideTitleTip();
    void StartCellDrag();
    void ExtendSelectionTo(CCellID cell);
    bool OnKey(UINT key);
    int ScrollLimit(bool vertical) const;
    void ScrollAxis(bool vertical, UINT code);
    // Scrolls one axis so the cell at `index` (sizes per row or column) shows whole.
    void ScrollToShow(bool vertical, const std::vector<int>& sizes, int firstScrolled, int index,
                      int firstShown, long long visible);
    friend class CGridCellBase;

    CMXScrollBars m_bars;
    int m_fixedRows = 0;
    int m_fixedColumns = 0;
    std::vector<int> m_rowHeights;
    std::vector<int> m_columnWidths;
    std::vector<int> m_rowOrder;
    // Stored cells by data row, in columns.
    std::vector<std::vector<CGridCell>> m_cells;
    bool m_virtual = false;
    VirtualCellHook m_virtualHook;
    CGridCell m_scratch;
    CGridDefaultCell m_defaults[4]; // ordinary, fixed row, fixed column, corner

    std::vector<GridSortKey> m_sortKeys;
    SortClickHook m_sortClickHook;
    SortAction m_sortAction;
    CompareHook m_compare;
    bool m_sortOnClick = true;
    bool m_modified = false;

    bool m_listMode = false;
    bool m_singleRow = false;
    bool m_selectionFrame = true;
    CCellRange m_selection;
    CCellID m_focus;
    CCellID m_anchor;
    CCellID m_pressedHeader;
    bool m_dragging = false;
    UINT_PTR m_dragTimer = 0;
    CPoint m_lastMouse;

    bool m_titleTips = false;
    bool m_rowResize = false;
    bool m_columnResize = false;
    bool m_dragAndDrop = false;
    // An edge being dragged: rows or columns, which one, and where the drag started.
    struct Resizing
    {
        int index = -1;
        bool rows = false;
        int startSize = 0;
        CPoint start;
    } m_resizing;
    // A press on a selected cell that becomes a drag once the mouse moves far enough.
    CCellID m_dragCandidate;
    CPoint m_dragFrom;
    CToolTipCtrl m_titleTip;
    std::string m_tipText;
    CCellID m_tipCell;

    COLORREF m_gridBackground = RGB(255, 255, 255);
    COLORREF m_gridLines = RGB(192, 192, 192);
    COLORREF m_gridLines2 = RGB(192, 192, 192);
    COLORREF m_highlightText = RGB(255, 255, 255);
    COLORREF m_highlightBackground = RGB(0, 0, 128);
    int m_gridLineMode = GVL_BOTH;
    bool m_trackFocusCell = true;
    CFont* m_font = nullptr;
    bool m_printing = false;

    CCellID m_topLeftCache;
    bool m_inReset = false;
    bool m_wantHorizontal = true;
    bool m_wantVertical = true;
    boost::signals2::scoped_connection m_schemeConnection;
};
