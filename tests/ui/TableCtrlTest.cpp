// The table control on tables of a few hundred rows, headless: geometry,
// scrolling, sorting, expansion, column drags, the saved layout and editing.
#include "ControlTestSupport.h"

#include "core/store/FlexiStore.h"
#include "tests/core/FlexiStoreTestSupport.h"
#include "ui/controls/InPlaceEdit.h"
#include "ui/table/TableCtrl.h"

#include <limits>
#include <string>
#include <vector>

namespace ui_tests
{
namespace
{
using flexi_test::Bytes;
using flexi_test::TempFolder;

constexpr int kRowHeight = 20;
constexpr int kHeaderHeight = 20;

// A text column whose cells can be edited; it records what it applied.
class EditableParser : public CMXStringColumnParser
{
public:
    EditableParser(std::string title, int cell, std::vector<std::string>* applied)
        : CMXStringColumnParser(std::move(title), cell), applied(applied)
    {
        editable = true;
    }
    std::string GetEditText(CMXTableRow* row) override
    {
        return static_cast<CMXStringRow*>(row)->Cell(cellIndex);
    }
    // Writes the cell and logs the edit as display row and text, so X entered in row 1 is logged
    // as 1=X. The log shows both that an edit was applied and how often.
    bool ApplyEdit(int rowIndex, CMXTableRow* row, const std::string& text) override
    {
        static_cast<CMXStringRow*>(row)->cells[static_cast<size_t>(cellIndex)] = text;
        applied->push_back(std::to_string(rowIndex) + "=" + text);
        return true;
    }
    std::vector<std::string>* applied;
};

// The caller passes the new row on to AddRow or AddChild and does not delete it. The row gets as
// many cells as the list has texts.
CMXStringRow* MakeRow(std::initializer_list<std::string> cells)
{
    auto* row = new CMXStringRow(static_cast<int>(cells.size()));
    int i = 0;
    for (const std::string& cell : cells)
        row->cells[static_cast<size_t>(i++)] = cell;
    return row;
}

// The table object exists from the start but has no window until Create runs. Columns can be added
// before that, and the stretching and layout tests work without a window throughout.
class TableTest : public ControlTest
{
protected:
    // Column ids 1..3 are text columns over cells 0..2; the factory knows no other.
    CMXTableCtrl table{[this](int id) -> CMXColumnParser*
                       {
                           // Null tells the table that the id has no column. The ids start at 1
                           // and the cells at 0, hence id - 1 below.
                           if (id < 1 || id > 3)
                               return nullptr;
                           return new EditableParser("C" + std::to_string(id), id - 1, &applied);
                       },
                       {}};
    std::vector<std::string> applied;
    int m_nudge = 0;

    void Create(int width, int height)
    {
        table.SetHeaderHeight(kHeaderHeight);
        table.SetRowHeight(kRowHeight);
        ASSERT_TRUE(table.Create(CMXTableCtrl::kClassName, "", WS_CHILD | WS_VISIBLE,
                                 CRect(0, 0, width, height), &parent, 7));
    }
    // Rows "r0".."r{n-1}" in column 1; column 2 counts down.
    void AddRows(int n)
    {
        for (int i = 0; i < n; ++i)
            table.AddRow(MakeRow({"r" + std::to_string(i), std::to_string(n - i), ""}));
    }
    // Reads in display order, so the result shows sorting as well as expanded children. It stops
    // at the visible rows, so a short table gives a shorter list instead of a bad row.
    std::vector<std::string> FirstCells(int count) const
    {
        std::vector<std::string> cells;
        for (int i = 0; i < count && i < table.GetVisibleRowCount(); ++i)
            cells.push_back(static_cast<CMXStringRow*>(table.GetRowAt(i))->Cell(0));
        return cells;
    }
    CPoint HeaderCentre(int column) const { return table.GetHeaderCellRect(column).CenterPoint(); }
    // Successive clicks land a few pixels apart, so none turns into a double click.
    void ClickHeader(int column)
    {
        m_nudge = m_nudge == 3 ? -3 : 3;
        uitest::SendClick(&table, MK_LBUTTON, HeaderCentre(column) + CSize(m_nudge, 0));
    }
    CSize Client() const
    {
        CRect r;
        table.GetClientRect(&r);
        return r.Size();
    }
};

TEST_F(TableTest, GeometryOfCellsHeaderAndHits)
{
    Create(400, kHeaderHeight + 10 * kRowHeight);
    for (int id = 1; id <= 3; ++id)
        table.AddColumn(id, 40);
    AddRows(5);
    // The width is read back from the column, because the 40 given to AddColumn need not be a
    // pixel count.
    const int w = table.GetColumn(0)->width;
    ASSERT_GT(w, 8);

    // Column 1 runs from w to 2w. Row 2 starts below the header and two rows, at 20 + 2 * 20 = 60,
    // and ends at 80.
    EXPECT_EQ(table.GetCellRect(1, 2),
              CRect(w, kHeaderHeight + 2 * kRowHeight, 2 * w, kHeaderHeight + 3 * kRowHeight));
    EXPECT_EQ(table.GetHeaderCellRect(2), CRect(2 * w, 0, 3 * w, kHeaderHeight));
    EXPECT_EQ(table.GetRowRect(4),
              CRect(0, kHeaderHeight + 4 * kRowHeight, 3 * w, kHeaderHeight + 5 * kRowHeight));
    EXPECT_TRUE(table.GetRowRect(5).IsRectEmpty()) << "beyond the rows";

    int column = 0;
    int row = 0;
    // Returns true although no row is hit, because the point is within a column. Past the last
    // column the result is false even at the height of a row.
    EXPECT_TRUE(table.HitTest(w + 1, kHeaderHeight, column, row));
    EXPECT_EQ(column, 1);
    EXPECT_EQ(row, -1) << "the first pixel row below the header belongs to no row";
    table.HitTest(w + 1, kHeaderHeight + 1, column, row);
    EXPECT_EQ(row, 0);
    table.HitTest(5, kHeaderHeight + 5 * kRowHeight + 1, column, row);
    EXPECT_EQ(row, -1) << "below the last row";
    EXPECT_FALSE(table.HitTest(3 * w + 1, kHeaderHeight + 1, column, row));

    bool zone = false;
    EXPECT_EQ(table.ColumnAtHeaderX(w + 3, zone), 0) << "just right of an edge is still its resize zone";
    EXPECT_TRUE(zone);
    EXPECT_EQ(table.ColumnAtHeaderX(w - 4, zone), 0);
    EXPECT_FALSE(zone);
    EXPECT_EQ(table.ColumnAtHeaderX(w + 4, zone), 1);
    EXPECT_FALSE(zone);

    // Three equal columns in 2.4 columns of room: the last two fit from column 1.
    EXPECT_EQ(table.GetMaxFirstColumn(w * 12 / 5), 1);
    // Room for two columns shows columns 1 and 2 in full, so scrolling may stop at 1; room for
    // three shows them all from column 0.
    EXPECT_EQ(table.GetMaxFirstColumn(2 * w), 1) << "an exact fit counts";
    EXPECT_EQ(table.GetMaxFirstColumn(3 * w), 0);
    EXPECT_EQ(table.CountFittingColumns(2 * w), 2);
}

TEST_F(TableTest, ScrollsByWholeRowsAndStopsAtTheLastPage)
{
    Create(400, kHeaderHeight + 200);
    table.AddColumn(1, 40);
    AddRows(300);
    const int area = Client().cy - kHeaderHeight;
    // For a rows area of 200 this is 300 - 200 / 20 = 290: rows 290 to 299 fill the last page.
    const int maxFirst = 300 - area / kRowHeight;
    EXPECT_EQ(table.GetMaxFirstRow(200), 290);

    const CPoint inside(10, 50);
    // 400 notches are more than the 290 rows to cross, so the end is reached even at one row a
    // notch.
    for (int i = 0; i < 400; ++i)
        uitest::SendMouseWheel(&table, -WHEEL_DELTA, inside);
    EXPECT_EQ(table.GetFirstRow(), maxFirst) << "the wheel cannot scroll past the last page";
    EXPECT_EQ(table.ScrollBars().GetScrollPos(true), maxFirst);

    table.SendMessage(WM_VSCROLL, SB_TOP);
    EXPECT_EQ(table.GetFirstRow(), 0);
    table.SendMessage(WM_VSCROLL, SB_PAGEDOWN);
    EXPECT_EQ(table.GetFirstRow(), static_cast<int>(table.ScrollBars().GetPageSize(true)));
    table.SendMessage(WM_VSCROLL, SB_BOTTOM);
    EXPECT_EQ(table.GetFirstRow(), maxFirst);
    table.SendMessage(WM_VSCROLL, SB_LINEDOWN);
    EXPECT_EQ(table.GetFirstRow(), maxFirst);

    // The first row drawn is the first row shown.
    EXPECT_EQ(table.GetCellRect(0, maxFirst).top, kHeaderHeight);
    EXPECT_EQ(table.GetLastVisibleRow(), 299);
    table.SendMessage(WM_VSCROLL, SB_TOP);
    // Rounded up so that a partly shown row counts: 200 pixels give 219 / 20 - 1 = 9, and 205
    // pixels would give 224 / 20 - 1 = 10.
    EXPECT_EQ(table.GetLastVisibleRow(), (area + kRowHeight - 1) / kRowHeight - 1);
}

TEST_F(TableTest, TitleAndTotalBandsStayOutOfTheRows)
{
    // Paints nothing and stores the rectangle it was given, so the test can check where the table
    // puts the title band.
    class Title : public CMXTableTitle
    {
    public:
        CRect* drawn;
        explicit Title(CRect* drawn) : drawn(drawn) {}
        void Draw(CMXTableCtrl*, CDC*, const CRect& rect, const CMXColorScheme&,
                  const CMXTableMetrics&) override
        {
            *drawn = rect;
        }
    };
    CRect titleRect;
    table.SetHeaderHeight(kHeaderHeight);
    table.SetTitle(new Title(&titleRect), -1);
    auto* total = new CMXStringRow(3);
    total->kind = CMXTableRow::kindTotal;
    table.SetRowHeight(kRowHeight);
    table.SetTotalRow(total);
    // 160 pixels high: 20 each for title and header, 100 for five rows and 20 for the total band.
    ASSERT_TRUE(table.Create(CMXTableCtrl::kClassName, "", WS_CHILD | WS_VISIBLE,
                             CRect(0, 0, 300, 2 * kHeaderHeight + 5 * kRowHeight + kRowHeight), &parent, 7));
    table.AddColumn(1, 40);
    AddRows(50);
    EXPECT_EQ(table.GetMetrics().titleHeight, kHeaderHeight);
    EXPECT_EQ(table.GetMetrics().totalHeight, kRowHeight);
    EXPECT_EQ(table.GetCellRect(0, 0).top, 2 * kHeaderHeight);

    // Taking the image makes the table paint, and painting is what fills titleRect.
    Image(table);
    EXPECT_EQ(titleRect, CRect(0, 0, table.GetColumn(0)->width, kHeaderHeight));

    for (int i = 0; i < 100; ++i)
        uitest::SendMouseWheel(&table, -WHEEL_DELTA, CPoint(5, 60));
    EXPECT_EQ(table.GetFirstRow(), 45) << "five rows fit between the header and the total band";

    int column = 0;
    int row = 0;
    table.HitTest(5, Client().cy - kRowHeight / 2, column, row);
    EXPECT_EQ(row, -1) << "the total band is not a row";
    // One pixel above the total band. With row 45 first and five rows shown, this is the last of
    // them, row 49.
    table.HitTest(5, Client().cy - kRowHeight - 1, column, row);
    EXPECT_EQ(row, 49);
}

TEST_F(TableTest, ExpandedChildrenCountTowardsTheVerticalBar)
{
    // Five parents fit the rows area; their expanded children do not. The
    // vertical bar then takes room from the columns, which need the
    // horizontal bar to stay reachable.
    table.AddColumn(1, 40);
    table.AddColumn(2, 40);
    const int columns = table.GetColumn(0)->width + table.GetColumn(1)->width;
    // The 5 spare pixels are less than a vertical bar needs, so once that bar shows, the columns
    // no longer fit and the horizontal bar must show too.
    Create(columns + 5, kHeaderHeight + 10 * kRowHeight + 40);
    for (int i = 0; i < 5; ++i)
    {
        CMXStringRow* parentRow = MakeRow({"p" + std::to_string(i), "", ""});
        for (int c = 0; c < 20; ++c)
            parentRow->AddChild(MakeRow({"c", "", ""}));
        // Set before AddRow, so the table has to count the children of a row that arrives already
        // open: 5 + 5 * 20 = 105 rows.
        parentRow->expanded = true;
        table.AddRow(parentRow);
    }
    EXPECT_EQ(table.GetVisibleRowCount(), 105);
    EXPECT_TRUE(table.ScrollBars().IsBarVisible(true));
    EXPECT_TRUE(table.ScrollBars().IsBarVisible(false));
    // Row indexes start at 0, so the last of 105 rows is 104.
    EXPECT_EQ(table.ScrollBars().GetBar(true).max, 104);
}

TEST_F(TableTest, HeaderClicksCycleTheSortAndChildrenStayWithTheirParents)
{
    Create(400, kHeaderHeight + 10 * kRowHeight);
    table.AddColumn(1, 40);
    table.AddColumn(2, 40);
    for (const char* text : {"b", "AB", "", "a", "B"})
        table.AddRow(MakeRow({text, "", ""}));
    CMXStringRow* parentRow = MakeRow({"C", "", ""});
    // Added as z then y, so an order of y before z would show that the children had been sorted
    // too.
    parentRow->AddChild(MakeRow({"z", "", ""}));
    parentRow->AddChild(MakeRow({"y", "", ""}));
    parentRow->expanded = true;
    table.AddRow(parentRow);

    ClickHeader(0);
    EXPECT_EQ(table.GetSortColumn(), 1);
    EXPECT_FALSE(table.IsSortDescending());
    EXPECT_EQ(FirstCells(8), (std::vector<std::string>{"AB", "B", "C", "z", "y", "a", "b", ""}))
        << "case-sensitive, children in their own order under their parent, empty last";

    ClickHeader(0);
    EXPECT_TRUE(table.IsSortDescending());
    const std::vector<std::string> descending{"b", "a", "C", "z", "y", "B", "AB", ""};
    EXPECT_EQ(FirstCells(8), descending) << "empty cells stay last";

    ClickHeader(0);
    // The third click drops the sort column without putting the rows back in the order they were
    // added.
    EXPECT_EQ(table.GetSortColumn(), -1);
    EXPECT_EQ(FirstCells(8), descending) << "unsorted keeps the last order";

    ClickHeader(1);
    EXPECT_EQ(table.GetSortColumn(), 2);
    EXPECT_FALSE(table.IsSortDescending()) << "another column starts ascending";

    // Two quick clicks on a header sort twice.
    uitest::SendDoubleClick(&table, MK_LBUTTON, HeaderCentre(0));
    // The first click of the pair sorts column 1 ascending and the second turns it to descending,
    // so a table that ignored the double-click message would end ascending.
    EXPECT_EQ(table.GetSortColumn(), 1);
    EXPECT_TRUE(table.IsSortDescending());
}

TEST_F(TableTest, ExpandingAndRemovingRowsKeepTheCounts)
{
    Create(400, kHeaderHeight + 10 * kRowHeight);
    table.AddColumn(new CMXSubExpanderColumnParser(false), 9, 20);
    table.AddColumn(1, 40);
    std::vector<CMXStringRow*> parents;
    for (int i = 0; i < 200; ++i)
    {
        CMXStringRow* row = MakeRow({"p" + std::to_string(i), "", ""});
        // The 100 rows with an even index get three children, which makes 200 + 300 = 500 rows in
        // total.
        if (i % 2 == 0)
            for (int c = 0; c < 3; ++c)
                row->AddChild(MakeRow({"p" + std::to_string(i) + "." + std::to_string(c), "", ""}));
        parents.push_back(row);
        table.AddRow(row);
    }
    EXPECT_EQ(table.GetVisibleRowCount(), 200);
    EXPECT_EQ(table.GetRowCountWithChildren(), 500);

    // A click on the expander cell of row 2 (a parent) opens it.
    uitest::SendClick(&table, MK_LBUTTON, table.GetCellRect(0, 2).CenterPoint());
    EXPECT_EQ(table.GetVisibleRowCount(), 203);
    // The children of p2 take display rows 3 to 5, so row 4 is the second child and p3 moves from
    // 3 to 6.
    EXPECT_EQ(static_cast<CMXStringRow*>(table.GetRowAt(4))->Cell(0), "p2.1");
    EXPECT_EQ(table.GetRowAt(6), parents[3]);
    EXPECT_EQ(table.FindRowIndex(parents[3]), 6);
    EXPECT_EQ(table.FindRowIndex(parents[0]->GetChild(0)), -1) << "children of a closed row are not shown";

    // The header expands every parent; a table of childless rows only flips the glyph.
    uitest::SendClick(&table, MK_LBUTTON, HeaderCentre(0));
    EXPECT_EQ(table.GetVisibleRowCount(), 500);
    EXPECT_TRUE(static_cast<CMXSubExpanderColumnParser*>(table.GetColumnParser(0))->allExpanded);

    // An open parent goes together with its three children: 500 - 4 = 496.
    table.RemoveRow(parents[0]);
    EXPECT_EQ(table.GetVisibleRowCount(), 496);
    EXPECT_EQ(table.GetRowCountWithChildren(), 496);
    // This row is on the stack, so the table must neither take it nor delete it.
    CMXStringRow stranger(1);
    table.RemoveRow(&stranger);
    EXPECT_EQ(table.GetRowCountWithChildren(), 496) << "a row the table does not hold is ignored";

    int toggled = -1;
    table.onExpandToggled = [&](int row) { toggled = row; };
    table.ToggleExpandAt(0); // parents[1] has no children
    EXPECT_EQ(toggled, -1);
    // With p0 gone, p1 is display row 0 and p2 is row 1. Closing p2 hides three rows, 496 - 3 =
    // 493.
    table.ToggleExpandAt(1); // parents[2]
    EXPECT_EQ(toggled, 1);
    EXPECT_EQ(table.GetVisibleRowCount(), 493);
}

TEST_F(TableTest, DraggingResizesAndMovesColumns)
{
    Create(400, kHeaderHeight + 10 * kRowHeight);
    table.AddColumn(1, 20);
    table.AddColumn(2, 60);
    table.AddColumn(3, 40);
    AddRows(3);
    const int w0 = table.GetColumn(0)->width;
    const int w1 = table.GetColumn(1)->width;
    // At least 22, so w0 - 10 is 12 or more and the later drag to 11 is still a change.
    ASSERT_GT(w0, 21);
    const int y = kHeaderHeight / 2;

    // Resize column 0 from its right edge far to the left: never 10 pixels or less.
    uitest::SendMouseDown(&table, MK_LBUTTON, CPoint(w0, y));
    EXPECT_TRUE(table.GetMouseState() & CMXTableCtrl::stateResizing);
    uitest::SendMouseMove(&table, CPoint(w0 - 10, y), MK_LBUTTON);
    EXPECT_EQ(table.GetColumn(0)->width, w0 - 10);
    // A pointer at 0 asks for a width of 0. Such a move is ignored and not cut to the minimum, so
    // the column keeps its last accepted width.
    uitest::SendMouseMove(&table, CPoint(0, y), MK_LBUTTON);
    EXPECT_EQ(table.GetColumn(0)->width, w0 - 10);
    uitest::SendMouseMove(&table, CPoint(11, y), MK_LBUTTON);
    EXPECT_EQ(table.GetColumn(0)->width, 11);
    uitest::SendMouseUp(&table, MK_LBUTTON, CPoint(11, y));
    EXPECT_EQ(table.GetMouseState(), 0u);
    table.ResetColumnWidths();
    EXPECT_EQ(table.GetColumn(0)->width, w0);

    // Drag column 0 right over the wider column 1: it swaps only once the
    // pointer reaches the part of column 1 it would cover after the move.
    uitest::SendMouseDown(&table, MK_LBUTTON, CPoint(w0 / 2, y));
    // With widths of 30 and 90, say, the dragged column would cover 90 to 120 after a swap. The
    // pointer at 32 would then be over the other column, so the two could swap back and forth on
    // small moves.
    uitest::SendMouseMove(&table, CPoint(w0 + 2, y), MK_LBUTTON);
    EXPECT_EQ(table.GetColumn(0)->id, 1) << "not yet over the covered part";
    uitest::SendMouseMove(&table, CPoint(w0 + w1 - 2, y), MK_LBUTTON);
    EXPECT_EQ(table.GetColumn(0)->id, 2);
    EXPECT_EQ(table.GetColumn(1)->id, 1);
    EXPECT_EQ(table.GetPressedColumn(), 1);
    uitest::SendMouseUp(&table, MK_LBUTTON, CPoint(w0 + w1 - 2, y));
    EXPECT_EQ(table.GetSortColumn(), -1) << "a moved column does not sort";
    EXPECT_EQ(table.GetColumnParser(1)->title, "C1") << "the parser moved with its column";
    EXPECT_EQ(table.GetColumn(1)->width, w0);
}

TEST_F(TableTest, StretchingHandsTheRemainderOutFromTheFirstColumn)
{
    for (int id = 1; id <= 3; ++id)
        table.AddColumn(id, 40);
    const int n = table.GetColumn(0)->nominalWidth;
    table.SetStretchColumns(-1);
    // One pixel more than three nominal widths: it cannot be shared evenly, so the first column
    // takes it.
    table.StretchColumns(3 * n + 1);
    EXPECT_EQ(table.GetColumn(0)->width, n + 1);
    EXPECT_EQ(table.GetColumn(1)->width, n);
    EXPECT_EQ(table.GetColumn(2)->width, n);
    table.StretchColumns(n);
    EXPECT_EQ(table.GetColumn(2)->width, n) << "never below the nominal width";
}

class TableLayoutTest : public TableTest
{
protected:
    TempFolder folder;
    // Declared after folder because its initializer calls it; members are initialized in the order
    // they are declared.
    std::string path = folder.File("layout.kvs");
};

TEST_F(TableLayoutTest, LayoutRoundTripsAndDropsUnknownColumns)
{
    // Column 3 goes in before column 1, so a loader that ordered columns by id would be caught.
    table.AddColumn(3, 40);
    table.AddColumn(1, 20);
    table.SetSortState(1, true);
    {
        CFlexiStore store;
        ASSERT_TRUE(store.Open(path, CFlexiStore::modeWrite));
        table.SaveLayout(&store);
        store.Close();
    }
    CMXTableCtrl loaded([](int id) -> CMXColumnParser*
                        { return id == 1 || id == 3 ? new CMXStringColumnParser("", 0) : nullptr; },
                        {});
    {
        CFlexiStore store;
        ASSERT_TRUE(store.Open(path, CFlexiStore::modeRead));
        loaded.LoadLayout(&store);
    }
    ASSERT_EQ(loaded.GetColumnCount(), 2);
    EXPECT_EQ(loaded.GetColumn(0)->id, 3);
    EXPECT_EQ(loaded.GetColumn(0)->width, table.GetColumn(0)->width);
    EXPECT_EQ(loaded.GetColumn(1)->nominalWidth, table.GetColumn(1)->nominalWidth);
    EXPECT_EQ(loaded.GetSortColumn(), 1);
    EXPECT_TRUE(loaded.IsSortDescending());

    // Unknown ids and columns without an id are dropped, the rest keep their
    // order; a count beyond the stored columns loads what is there.
    Bytes bytes;
    bytes.Begin()
        .Int(376, 7)
        .Int(999, 1)
        .Int(165, 6)
        .Begin()
        .Int(136, 3)
        .Int(171, 33)
        .Int(433, 30)
        .End()
        .Begin()
        .Int(136, 8)
        .Int(171, 10)
        .Int(433, 10)
        .End()
        .Begin()
        .Int(171, 10)
        .End()
        .Begin()
        .Int(136, 1)
        .Int(171, 11)
        .Int(433, 12)
        .End()
        .Begin() // damaged widths: held to what a screen can show
        .Int(136, 3)
        .Int(171, std::numeric_limits<int>::max())
        .Int(433, -5)
        .End()
        .End();
    flexi_test::WriteFileBytes(path, bytes.bytes);
    CFlexiStore store;
    ASSERT_TRUE(store.Open(path, CFlexiStore::modeRead));
    // Loads into the table that already holds two columns from the first file; the count of 3
    // shows that they were replaced and not added to.
    loaded.LoadLayout(&store);
    // Of the five inner records the first, the fourth and the fifth become columns; the second has
    // an id the factory refuses and the third has none.
    ASSERT_EQ(loaded.GetColumnCount(), 3);
    EXPECT_EQ(loaded.GetColumn(0)->id, 3);
    EXPECT_EQ(loaded.GetColumn(0)->width, 33);
    EXPECT_EQ(loaded.GetColumn(1)->id, 1);
    EXPECT_EQ(loaded.GetColumn(1)->nominalWidth, 12);
    // The stored width is the largest int and is cut to the maximum; the stored -5 becomes 0. The
    // column itself is kept.
    EXPECT_EQ(loaded.GetColumn(2)->width, CMXTableCtrl::kMaxStoredColumnWidth);
    EXPECT_EQ(loaded.GetColumn(2)->nominalWidth, 0);
    // No loaded column has id 7, yet the sort column is taken over as stored.
    EXPECT_EQ(loaded.GetSortColumn(), 7);
}

class TableEditTest : public TableTest
{
protected:
    void SetUp() override
    {
        TableTest::SetUp();
        Create(400, kHeaderHeight + 10 * kRowHeight);
        table.AddColumn(1, 40);
        AddRows(3);
    }
    // Gives null when the double click opened no editor, so the tests check the result before they
    // type. Use the pointer for one edit and fetch it again for the next.
    CMXInPlaceEdit* Open(int row)
    {
        uitest::SendDoubleClick(&table, MK_LBUTTON, table.GetCellRect(0, row).CenterPoint());
        return table.GetEditor();
    }
    std::string Cell(int row) const { return static_cast<CMXStringRow*>(table.GetRowAt(row))->Cell(0); }
    static std::string Text(CWnd* wnd)
    {
        char buffer[64] = {};
        wnd->GetWindowText(buffer, sizeof buffer);
        return buffer;
    }
};

TEST_F(TableEditTest, EnterAppliesAndEscapeOrAClickElsewhereDiscards)
{
    CMXInPlaceEdit* edit = Open(1);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(Text(edit), "r1");
    EXPECT_EQ(CWnd::GetFocus(), edit);
    uitest::SendText(edit, "x");
    EXPECT_EQ(Text(edit), "X") << "typing replaces the selected text, in upper case";
    edit->SendMessage(WM_CHAR, VK_RETURN);
    EXPECT_EQ(table.GetEditor(), nullptr);
    EXPECT_EQ(Cell(1), "X");
    EXPECT_EQ(applied, (std::vector<std::string>{"1=X"}));
    uitest::Pump(20);

    edit = Open(0);
    ASSERT_NE(edit, nullptr);
    uitest::SendText(edit, "y");
    edit->SendMessage(WM_CHAR, VK_ESCAPE);
    EXPECT_EQ(table.GetEditor(), nullptr);
    EXPECT_EQ(Cell(0), "r0");

    edit = Open(2);
    ASSERT_NE(edit, nullptr);
    uitest::SendText(edit, "z");
    // The click on row 0 closes the editor without applying z, so the log still holds just the
    // first edit.
    uitest::SendClick(&table, MK_LBUTTON, table.GetCellRect(0, 0).CenterPoint());
    EXPECT_EQ(table.GetEditor(), nullptr);
    EXPECT_EQ(Cell(2), "r2");
    EXPECT_EQ(applied.size(), 1u);
    uitest::Pump(20);
}

TEST_F(TableEditTest, TheEditorTakesNoMoreThanItsColumnAllowsAndTheEditingKeys)
{
    // The limit has to be set before Open, which creates the editor it applies to. Of the 30
    // characters typed, 8 stay.
    table.GetColumnParser(0)->editLimit = 8;
    CMXInPlaceEdit* edit = Open(1);
    ASSERT_NE(edit, nullptr);
    uitest::SendText(edit, std::string(30, 'q'));
    EXPECT_EQ(Text(edit), std::string(8, 'Q'));
    uitest::SendKey(edit, 'A', MK_CONTROL);
    int start = -1;
    int end = -1;
    edit->GetSel(start, end);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 8) << "Ctrl+A selects the cell's text";
    edit->SendMessage(WM_CHAR, VK_ESCAPE);
    EXPECT_EQ(Cell(1), "r1");
    uitest::Pump(20);
}

TEST_F(TableEditTest, DownAppliesAndContinuesUntilTheLastRow)
{
    CMXInPlaceEdit* edit = Open(0);
    ASSERT_NE(edit, nullptr);
    for (const char* text : {"a", "b", "c"})
    {
        ASSERT_NE(edit, nullptr);
        uitest::SendText(edit, text);
        // Down applies the text and asks for an editor one row further on. The messages are pumped
        // before it is fetched, and after the third round there is none left to fetch.
        edit->SendMessage(WM_KEYDOWN, VK_DOWN);
        uitest::Pump(20);
        edit = table.GetEditor();
    }
    EXPECT_EQ(applied, (std::vector<std::string>{"0=A", "1=B", "2=C"}));
    EXPECT_EQ(edit, nullptr) << "no row after the last";
}

TEST_F(TableEditTest, RowsChangingUnderAnOpenEditorDiscardTheEdit)
{
    CMXInPlaceEdit* edit = Open(2);
    ASSERT_NE(edit, nullptr);
    uitest::SendText(edit, "late");
    // Removing row 0 moves r2 from display row 2 to 1. Applying the open edit by its old index
    // would miss the row it was meant for.
    table.RemoveRow(table.GetRowAt(0));
    EXPECT_EQ(table.GetEditor(), nullptr);
    EXPECT_TRUE(applied.empty()) << "display row 2 is now another row";
    EXPECT_EQ(Cell(1), "r2");

    edit = Open(0);
    ASSERT_NE(edit, nullptr);
    uitest::SendText(edit, "x");
    table.SetSortState(1, true);
    // Sorting can move rows without changing their number, so it has to end the edit as well.
    table.Resort();
    EXPECT_EQ(table.GetEditor(), nullptr);
    EXPECT_TRUE(applied.empty());
    uitest::Pump(20);
}

TEST_F(ControlTest, InPlaceEditStartsFromTheTypedCharacter)
{
    struct Case
    {
        UINT initial;
        const char* expected;
    };
    // Backspace (8) removes the last character, a printable one replaces the whole text, and 0 and
    // carriage return (13) leave it as it is.
    for (const Case& c : {Case{8, "ABC"}, Case{'q', "q"}, Case{0, "ABCD"}, Case{13, "ABCD"}})
    {
        auto* edit = new CMXInPlaceEdit(&parent, CRect(0, 0, 80, 20), 100, 0, 0, "ABCD", c.initial, false);
        ASSERT_NE(edit->GetSafeHwnd(), nullptr);
        char buffer[16] = {};
        edit->GetWindowText(buffer, sizeof buffer);
        EXPECT_STREQ(buffer, c.expected) << "initial character " << c.initial;
        edit->DestroyWindow();
    }
}

TEST_F(ControlTest, InPlaceEditReportsTheKeyAndText)
{
    std::vector<std::pair<int, std::string>> reports;
    class Owner : public CWnd
    {
    public:
        std::vector<std::pair<int, std::string>>* reports = nullptr;
        LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
        {
            if (message == kInPlaceEditMessage)
            {
                const auto* r = reinterpret_cast<const MXInPlaceEditReport*>(lParam);
                // Key and text are copied while the message is handled, because lParam points to a
                // report of the sender's.
                reports->emplace_back(r->key, r->text);
                return 0;
            }
            return CWnd::WindowProc(message, wParam, lParam);
        }
    } owner;
    owner.reports = &reports;
    ASSERT_TRUE(owner.Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 200, 100), &parent, 5));

    auto* edit = new CMXInPlaceEdit(&owner, CRect(0, 0, 80, 20), 100, 0, 0, "abc", 0, false);
    uitest::SendText(edit, "new");
    edit->SendMessage(WM_CHAR, VK_ESCAPE);
    edit = new CMXInPlaceEdit(&owner, CRect(0, 0, 80, 20), 100, 0, 0, "abc", 0, false);
    uitest::SendText(edit, "typed");
    // Moving the focus to the owner ends the edit with key 0, and the typed text is reported.
    // Escape, before this, reports the original abc instead.
    owner.SetFocus();
    edit = new CMXInPlaceEdit(&owner, CRect(0, 0, 80, 20), 100, 0, 0, "abc", 0, false);
    // An arrow key on an editor with no typing yet ends it and is reported with the unchanged
    // text.
    edit->SendMessage(WM_KEYDOWN, VK_LEFT);
    uitest::Pump(20);
    EXPECT_EQ(reports,
              (std::vector<std::pair<int, std::string>>{{27, "abc"}, {0, "typed"}, {VK_LEFT, "abc"}}));
}

TEST_F(TableTest, PaintsHeaderAndRowsScrolledToTheMiddle)
{
    Create(200, kHeaderHeight + 5 * kRowHeight);
    table.AddColumn(1, 40);
    AddRows(300);
    // The high word carries the thumb position, so the table jumps straight to row 150.
    table.SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 150));
    ASSERT_EQ(table.GetFirstRow(), 150);
    const uitest::WindowImage image = Image(table);
    const CMXColorScheme& scheme = GetMXVisualManager()->GetScheme();
    const int w = table.GetColumn(0)->width;
    EXPECT_EQ(image.Pixel(w / 2, 2), scheme.headerBackground);
    EXPECT_EQ(image.Pixel(w - 1, kHeaderHeight + 5), scheme.gridLines);
    EXPECT_EQ(image.Pixel(w + 5, kHeaderHeight + 5), scheme.cellBackground) << "right of the table";
    // The rectangle leaves out the last pixel column and row, so what is counted is inside the
    // cell.
    EXPECT_GT(Count(image, CRect(0, kHeaderHeight, w - 1, kHeaderHeight + kRowHeight - 1), scheme.cellText),
              0)
        << "the first row shown has its text";
}
} // namespace
} // namespace ui_tests
