#pragma once
// The program's owner-drawn table (window class "MXTable"): rows of any kind
// in columns whose drawing, comparing, clicking and editing are delegated to
// one column parser per column. It paints in the colour scheme through the
// shared back buffer, scrolls by whole columns and whole rows with the
// program's own scroll bars, sorts by a header click (ascending, descending,
// unsorted), resizes and moves columns by dragging, expands rows that carry
// child rows, edits cells in place and saves its column layout in the
// tagged-record store.
//
// The table owns its columns with their parsers, its rows with their children,
// its title and its total row. Owners add columns, then rows, and call Resort
// after filling. UI thread only: owners whose data arrive on worker threads
// change rows after their own notification reaches the UI thread.

#include "core/util/BitFlags.h"
#include "ui/table/ColumnParser.h"
#include "ui/table/ScrollBars.h"
#include "ui/table/TableRow.h"
#include "ui/window/BufferedWnd.h"

#include <functional>
#include <memory>
#include <vector>

class CFlexiStore;
class CMXInPlaceEdit;

class CMXTableCtrl : public CBufferedWnd
{
public:
    static constexpr const char* kClassName = "MXTable";
    static constexpr UINT kEditControlId = 100;
    // The widest column a stored layout may give, in pixels.
    static constexpr int kMaxStoredColumnWidth = 10000;

    using ParserFactory = std::function<CMXColumnParser*(int columnId)>;
    using RightClickHandler = std::function<void(CPoint point, int column, int row, bool header)>;
    using CellHandler = std::function<void(CPoint point, int column, int row)>;

    // mouseState bits.
    enum : std::uint32_t
    {
        stateResizing = 1,
        stateMovablePressed = 2,
        stateMoved = 4,
        stateHeaderClickPressed = 8,
        stateSortablePressed = 16,
        stateColumnHighlighted = 32,
        stateHeaderDrawnPressed = 64,
        stateCellPressed = 128,
    };

    // Layout tags of the tagged-record store.
    enum : int
    {
        tagSortColumn = 376,
        tagDescending = 434,
        tagColumnCount = 165,
        tagColumnId = 136,
        tagColumnWidth = 171,
        tagColumnNominalWidth = 433,
    };

    // Registers the window class on first use. The factory may be empty; the
    // table owns each parser it answers.
    CMXTableCtrl(ParserFactory parserFactory, RightClickHandler onRightClick);
    ~CMXTableCtrl() override;

    CellHandler onCellClick;
    CellHandler onDoubleClick;
    std::function<void(int what)> onScrollEnd; // 0 horizontal, 1 vertical, 4 the wheel turned
    std::function<void(int displayRow)> onExpandToggled;
    bool ignoreDoubleClick = false;
    bool doubleClickExpands = false;
    bool clickMarksRow = false;

    // Settings.
    void SetHeaderHeight(int height);
    void SetRowHeight(int height);
    // Takes ownership; -1 makes the title as high as the header.
    void SetTitle(CMXTableTitle* title, int height);
    // Takes ownership; the total band is one row high.
    void SetTotalRow(CMXTableRow* row);
    // Columns then fill the width; -1 keeps each at least at its nominal
    // width, else at `minWidth` dialog units.
    void SetStretchColumns(int minWidth);
    // Stored without sorting.
    void SetSortState(int columnId, bool descending);
    int GetSortColumn() const { return m_sortColumn; }
    bool IsSortDescending() const { return m_descending; }
    const CMXTableMetrics& GetMetrics() const { return m_metrics; }

    // Columns: widths in horizontal dialog units, stored in pixels.
    void AddColumn(int columnId, int width);
    void AddColumn(CMXColumnParser* parser, int columnId, int width);
    void RemoveColumn(int columnId);
    void RemoveAllColumns();
    bool HasColumn(int columnId) const;
    int GetColumnCount() const { return static_cast<int>(m_columns.size()); }
    CMXColumnParser* GetColumnParser(int index) const;
    // Null for an index out of range.
    const CMXTableColumn* GetColumn(int index) const;
    void ResetColumnWidths();
    // Sum of the nominal widths.
    int GetTotalColumnWidth() const;
    // Distributes `width` over the columns by their nominal widths; no relayout.
    void StretchColumns(int width);

    // Rows. Added rows are owned by the table.
    void AddRow(CMXTableRow* row);
    void AddNotificationRow(const std::string& text);
    // Deletes a top-level row; any other row is ignored.
    void RemoveRow(CMXTableRow* row);
    // Deletes every row; neither relays out nor repaints. The total row stays.
    void RemoveAllRows();
    int GetVisibleRowCount() const { return m_displayedCount; }
    int GetRowCountWithChildren() const { return GetTopLevelRowCount() + m_childCount; }
    int GetTopLevelRowCount() const { return static_cast<int>(m_rows.size()); }
    CMXTableRow* GetTopLevelRow(int index) const;
    // Null at or beyond the displayed count.
    CMXTableRow* GetRowAt(int displayIndex) const;
    // -1 when the row is not displayed.
    int FindRowIndex(const CMXTableRow* row) const;
    int GetLastVisibleRow() const;
    void RecountRows();
    // Flips a displayed row that has children, then calls onExpandToggled.
    void ToggleExpandAt(int displayIndex);
    // Flips a top-level row, without the callback.
    void ToggleExpandRow(int topLevelIndex);
    CMXTableRow* GetTotalRow() const { return m_totalRow.get(); }

    // Scroll positions.
    int GetFirstColumn() const { return static_cast<int>(m_firstColumn); }
    int GetFirstRow() const { return static_cast<int>(m_firstRow); }
    int GetMarkedRow() const { return m_markedRow; }

    // Geometry, in client coordinates.
    CRect GetCellRect(int column, int row) const;
    CRect GetRowRect(int row) const;
    CRect GetHeaderCellRect(int column) const;
    // Whether a column was found; row -1 outside the rows.
    bool HitTest(int x, int y, int& column, int& row) const;
    int ColumnAtX(int x, int limit) const;
    // The column under x in the header, and whether x is in its resize zone.
    int ColumnAtHeaderX(int x, bool& inResizeZone) const;
    int GetTableRight(int width) const;
    int CountFittingColumns(int width) const;
    int GetMaxFirstColumn(int width) const;
    int GetMaxFirstRow(int rowsAreaHeight) const;

    // Sorts the top-level rows by the sort column (when it exists) and repaints.
    void Resort();
    // After every change of columns, rows, sizes or expansion.
    void UpdateScrollBars();

    void SaveLayout(CFlexiStore* store) const;
    // Replaces the columns by the stored ones that the factory knows; neither
    // sorts nor relays out.
    void LoadLayout(CFlexiStore* store);

    // Opens the in-place editor over a cell.
    void BeginEdit(int column, int row);
    CMXInPlaceEdit* GetEditor() const { return m_edit; }

    CMXScrollBars& ScrollBars() { return m_bars; }
    std::uint32_t GetMouseState() const { return m_mouseState.Get(); }
    int GetHotColumn() const { return m_hotColumn; }
    int GetPressedColumn() const { return m_pressedColumn; }

    void DrawPane(CDC* dc) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    void OnSize(UINT type, int cx, int cy) override;
    void OnDestroy() override;
    CBrush* OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) override;

private:
    void OnLButtonDownAt(CPoint point);
    void OnMouseMoveAt(CPoint point);
    void OnLButtonUpAt(CPoint point);
    void OnLButtonDblClkAt(CPoint point);
    void OnRButtonUpAt(CPoint point);
    void OnMouseLeaveNow();
    bool OnWheel(short delta);
    void OnHScrollCode(UINT code, UINT pos);
    void OnVScrollCode(UINT code, UINT pos);
    LRESULT OnEditEnded(UINT id, LPARAM report);
    // Destroys an open editor (it reports first, which discards its edit).
    void CloseEditor();
    void PressHeader(CPoint point);
    void PressRow(CPoint point);
    void MoveColumnTo(int x);
    void SortRows();
    void CycleSort(int columnIndex);
    void MarkExpansionChanged(int displayRow, bool callback);
    void DrawHeaderBand(CDC* dc, int tableRight);
    void DrawRow(CDC* dc, CMXTableRow* row, const CRect& rect, int displayRow, int tableRight,
                 bool cellStates);
    void GridLine(CDC* dc, int x1, int y1, int x2, int y2);
    int ColumnLeft(int column) const;
    CSize ClientSize() const;
    static void RecomputeOffset(int height, int textHeight, int& offset);
    int DisplayedRowsOf(const CMXTableRow& row) const { return 1 + (row.expanded ? row.ChildCount() : 0); }

    ParserFactory m_parserFactory;
    RightClickHandler m_onRightClick;
    CMXScrollBars m_bars;
    std::vector<CMXTableColumn> m_columns;
    std::vector<std::unique_ptr<CMXTableRow>> m_rows;
    int m_childCount = 0;
    int m_displayedCount = 0;
    unsigned m_firstColumn = 0;
    unsigned m_firstRow = 0;
    std::unique_ptr<CMXTableTitle> m_title;
    std::unique_ptr<CMXTableRow> m_totalRow;
    CMXTableMetrics m_metrics;
    int m_sortColumn = -1;
    bool m_descending = false;
    int m_hotColumn = -1;
    int m_hotCellColumn = -1;
    int m_hotCellRow = -1;
    int m_pressedColumn = -1;
    int m_dragLastX = 0;
    CBitFlags m_mouseState;
    bool m_leaveTracking = false;
    CMXInPlaceEdit* m_edit = nullptr;
    bool m_stretch = false;
    int m_stretchMin = -1;
    int m_markedRow = -1;
    bool m_inSize = false;
    CPen m_gridPen;
};
