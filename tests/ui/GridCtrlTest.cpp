// The grid control, headless: the sort-key list and its hooks, virtual
// cells, selection on a few hundred rows, per-row heights and scrolling,
// notifications and what the header and the selection look like.
#include "ControlTestSupport.h"

#include "platform/window/NonClient.h"
#include "ui/table/GridCtrl.h"

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

namespace ui_tests
{
namespace
{
using Keys = std::vector<GridSortKey>;
// These name the bool of a GridSortKey, so the tables below read as directions: true sorts
// ascending.
constexpr bool kAsc = true;
constexpr bool kDesc = false;

// The grid is a child of the window that ControlTest supplies. A test calls Create first when it
// needs painting or mouse input, then MakeVirtual or its own counts. Tests of plain state skip
// Create.
class GridTest : public ControlTest
{
protected:
    // A failed ASSERT in a helper leaves just the helper, not the test that called it, so the
    // lines after Create still run when no window came up.
    void Create(int width, int height)
    {
        ASSERT_TRUE(grid.Create(CGridCtrl::kClassName, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, width, height),
                                &parent, 9));
    }
    // A virtual grid of `rows` rows (one fixed) and `columns` columns (one fixed), 20 by 50 pixels.
    void MakeVirtual(int rows, int columns)
    {
        // The totals are set before the fixed counts and the sizes, which refer to rows and
        // columns that must exist by then. The 20 pixel rows matter to later checks: a scrolled
        // row with top >= 20 lies clear of the fixed header row.
        grid.SetVirtualMode(true);
        grid.SetRowCount(rows);
        grid.SetColumnCount(columns);
        grid.SetFixedRowCount(1);
        grid.SetFixedColumnCount(1);
        for (int r = 0; r < rows; ++r)
            grid.SetRowHeight(r, 20);
        for (int c = 0; c < columns; ++c)
            grid.SetColumnWidth(c, 50);
    }
    // The row is a display row, and the point holds for the scroll position and sizes of the
    // moment. Ask again after scrolling or resizing, as a kept point may then lie in another cell.
    CPoint CentreOf(int row, int column)
    {
        CRect rect;
        EXPECT_TRUE(grid.GetCellRect(row, column, &rect));
        return rect.CenterPoint();
    }
    // The row order lists a data row for each display row, with the fixed rows in front. Those are
    // skipped here: the order {0, 3, 1, 2} with one fixed row gives {3, 1, 2}.
    std::vector<int> NonFixedOrder() const
    {
        const auto& order = grid.GetRowOrder();
        return std::vector<int>(order.begin() + grid.GetFixedRowCount(), order.end());
    }

    // It has no window until Create is called, yet its keys, cells and colours can be used before
    // that.
    CGridCtrl grid;
};

// A plain click leaves one key, the clicked column, and flips it if it was the primary; otherwise
// it starts ascending. A ctrl click keeps the keys in front of the clicked one. With {2 asc, 5
// desc, 7 asc}, ctrl on 5 keeps 2, turns 5 ascending and drops 7, while ctrl on 9 appends {9 asc}.
TEST(GridSortKeys, ClicksUpdateTheKeyList)
{
    struct Case
    {
        const char* name;
        Keys before;
        int column;
        bool additive;
        Keys after;
    };
    const Case cases[] = {
        {"plain click on the primary toggles it", {{2, kAsc}}, 2, false, {{2, kDesc}}},
        {"and back", {{2, kDesc}}, 2, false, {{2, kAsc}}},
        {"plain click on a new column", {{2, kAsc}}, 5, false, {{5, kAsc}}},
        {"plain click on a secondary key starts it ascending",
         {{2, kAsc}, {5, kDesc}},
         5,
         false,
         {{5, kAsc}}},
        {"first click", {}, 3, false, {{3, kAsc}}},
        {"ctrl click on a key cuts after it and flips it",
         {{2, kAsc}, {5, kDesc}, {7, kAsc}},
         5,
         true,
         {{2, kAsc}, {5, kAsc}}},
        {"ctrl click on the primary", {{2, kAsc}, {5, kDesc}}, 2, true, {{2, kDesc}}},
        {"ctrl click on a new column appends it",
         {{2, kAsc}, {5, kDesc}, {7, kAsc}},
         9,
         true,
         {{2, kAsc}, {5, kDesc}, {7, kAsc}, {9, kAsc}}},
    };
    for (const Case& c : cases)
    {
        // The arguments are rows, columns, fixed rows and fixed columns. Ten columns make room for
        // the highest column used, 9, and a new grid per case keeps one case's keys out of the
        // next.
        CGridCtrl grid(5, 10, 1, 0);
        grid.SetSortKeys(c.before);
        EXPECT_TRUE(grid.SetSortColumn(c.column, c.additive));
        EXPECT_EQ(grid.GetSortKeys(), c.after) << c.name;
    }
}

// The position counts from 0 in order of priority, so column 5 as second key answers 1. A column
// without a key answers -1 together with ascending, so a caller must test the position before it
// trusts the direction.
TEST(GridSortKeys, FindSortKeyAnswersPositionAndDirection)
{
    CGridCtrl grid(5, 10, 1, 0);
    grid.SetSortKeys({{2, kAsc}, {5, kDesc}});
    EXPECT_EQ(grid.FindSortKey(5).position, 1);
    EXPECT_FALSE(grid.FindSortKey(5).ascending);
    EXPECT_EQ(grid.FindSortKey(7).position, -1);
    EXPECT_TRUE(grid.FindSortKey(7).ascending);
    grid.SetSortKeys(grid.GetSortKeys()); // its own list: unchanged
    EXPECT_EQ(grid.GetSortKeys(), (Keys{{2, kAsc}, {5, kDesc}}));
}

// Column 5 is the secondary key here, and a change to it empties the whole list, the primary
// included. A change to the primary, column 2, or to column 7, which has no key, leaves the list
// as it was. Column -1 names no single column and empties it too.
TEST(GridSortKeys, ModifyingASecondaryKeyColumnDropsTheKeys)
{
    struct Case
    {
        int column;
        bool kept;
    };
    for (const Case c : {Case{5, false}, Case{2, true}, Case{7, true}, Case{-1, false}})
    {
        CGridCtrl grid(5, 10, 1, 0);
        grid.SetSortKeys({{2, kAsc}, {5, kDesc}});
        grid.SetModified(true, 3, c.column);
        // The flag is inverted because the check asks for emptiness, while the table says whether
        // the keys survive.
        EXPECT_EQ(grid.GetSortKeys().empty(), !c.kept) << "column " << c.column;
        // The modified mark is set in all four cases, whatever became of the keys.
        EXPECT_TRUE(grid.GetModified());
    }
}

TEST(GridSortKeys, WholesaleChangesDropTheKeys)
{
    struct Case
    {
        const char* name;
        std::function<void(CGridCtrl&)> change;
    };
    // The keys go even where the sorted column itself survives: cutting ten columns to four leaves
    // column 2 in place, and growing from five rows to seven removes nothing.
    const Case cases[] = {
        {"row count", [](CGridCtrl& g) { g.SetRowCount(7); }},
        {"column count", [](CGridCtrl& g) { g.SetColumnCount(4); }},
        {"insert row", [](CGridCtrl& g) { g.InsertRow("x", 2); }},
        {"insert column", [](CGridCtrl& g) { g.InsertColumn("x"); }},
        {"delete all", [](CGridCtrl& g) { g.DeleteAllItems(); }},
        {"list mode", [](CGridCtrl& g) { g.SetListMode(true); }},
    };
    for (const Case& c : cases)
    {
        CGridCtrl grid(5, 10, 1, 0);
        grid.SetSortKeys({{2, kAsc}});
        c.change(grid);
        EXPECT_TRUE(grid.GetSortKeys().empty()) << c.name;
    }
}

TEST_F(GridTest, VirtualCellsComeFromTheCallbackByDataRowAndOnlyForWhatIsShown)
{
    Create(200, 150);
    MakeVirtual(300, 6);
    std::vector<int> askedRows;
    // The callback fills a cell on request and notes the data row it was asked for. That record
    // later shows which rows a repaint touched.
    grid.SetCallbackFunc(
        [&](int row, int column, CGridCell& cell)
        {
            askedRows.push_back(row);
            cell.SetText(row == 0 ? "H" + std::to_string(column)
                                  : std::to_string(row) + ":" + std::to_string(column));
            // The colour is tied to data row 3. The swap below moves rows 1 and 5, so this cell
            // still shows in display row 3 when the image is taken.
            if (row == 3 && column == 2)
                cell.SetBackClr(kRed);
        });
    EXPECT_EQ(grid.GetItemText(0, 4), "H4");
    EXPECT_EQ(grid.GetItemText(5, 2), "5:2");
    // Rows run from 0 to 299, so 300 is the first one past the end and yields null instead of a
    // cell.
    EXPECT_EQ(grid.GetCell(300, 0), nullptr);
    EXPECT_FALSE(grid.SetItemText(5, 2, "stored")); // nothing is stored in virtual mode

    // The display order maps display rows to the data rows the callback sees.
    std::vector<int> order(300);
    // The order starts as the identity, and swapping entries 1 and 5 makes display row 1 show data
    // row 5. The callback is then asked for 5, hence the text 5:2.
    std::iota(order.begin(), order.end(), 0);
    std::swap(order[1], order[5]);
    ASSERT_TRUE(grid.SetRowOrder(order));
    EXPECT_EQ(grid.GetItemText(1, 2), "5:2");
    // After the first swap entry 5 holds 1, so this would put data row 1 into the header's place.
    // The grid must refuse the list and keep the order it has.
    std::swap(order[0], order[5]); // a fixed row may not move
    EXPECT_FALSE(grid.SetRowOrder(order));

    // The text queries above also went through the callback. Clearing the record leaves just the
    // rows that painting asks for.
    askedRows.clear();
    const uitest::WindowImage image = Image(grid);
    ASSERT_FALSE(askedRows.empty());
    // A height of 150 pixels at 20 per row touches rows 0 to 7. The bound of 12 leaves a little
    // slack but fails at once if painting walks through all 300 rows. The swapped pair, 1 and 5,
    // lies inside the shown range and doesn't disturb the maximum.
    EXPECT_LT(*std::max_element(askedRows.begin(), askedRows.end()), 12);
    // The cell's own background fills it (row 3, column 2).
    CRect redCell;
    ASSERT_TRUE(grid.GetCellRect(3, 2, &redCell));
    // The sample is taken a few pixels inside the lower right corner, off the cell's edge, where a
    // grid line could cover the background.
    EXPECT_EQ(image.Pixel(redCell.right - 3, redCell.bottom - 4), kRed);
}

// Virtual mode stays off, so the texts live in the grid. They are written while display rows and
// data rows are still the same, which makes the later move visible: display row 1 must then show
// what was stored as row 3.
TEST_F(GridTest, StoredCellsFollowTheirRowThroughTheOrder)
{
    Create(200, 150);
    grid.SetRowCount(4);
    grid.SetColumnCount(2);
    grid.SetFixedRowCount(1);
    for (int r = 1; r < 4; ++r)
        grid.SetItemText(r, 1, "r" + std::to_string(r));
    ASSERT_TRUE(grid.SetRowOrder({0, 3, 1, 2}));
    EXPECT_EQ(grid.GetItemText(1, 1), "r3");
    // GetDataRow turns a display row into the row that holds the data, here 1 into 3.
    EXPECT_EQ(grid.GetDataRow(1), 3);
}

// The first part checks the built-in comparison with two keys, the second a comparator that
// replaces it, the last the way back to natural order. The comparisons run over data rows, and row
// 0 is the fixed header, which stays out of the sort.
TEST_F(GridTest, SortByKeysIsStableAndUsesTheComparatorHook)
{
    Create(200, 150);
    // Column 1 has ties, column 2 breaks some of them; numbers compare as numbers.
    const std::vector<std::vector<std::string>> data = {{"", "H1", "H2"}, {"a", "10", "x"}, {"b", "9", "y"},
                                                        {"c", "10", "y"}, {"d", "9", "y"},  {"e", "10", "x"},
                                                        {"f", "b", "z"},  {"g", "a", "z"}};
    MakeVirtual(static_cast<int>(data.size()), 3);
    // The callback reads the table by reference, so the table must outlive each request for a
    // cell.
    grid.SetCallbackFunc([&](int row, int column, CGridCell& cell)
                         { cell.SetText(data[static_cast<size_t>(row)][static_cast<size_t>(column)]); });

    grid.SetSortKeys({{1, kAsc}, {2, kDesc}});
    grid.SortByKeys();
    // 9s (y, y: natural order kept), then 10s by column 2 descending (y before the
    // two x in natural order), then texts.
    EXPECT_EQ(NonFixedOrder(), (std::vector<int>{2, 4, 3, 1, 5, 7, 6}));

    int calls = 0;
    // The hook receives two data rows and the key's column, and answers with the sign of a
    // three-way comparison. Returning 1 when a < b puts the higher row first. No two different
    // rows compare equal, so the result can't depend on the order left by the sort before.
    grid.SetCompareFunction(
        [&](int a, int b, int column)
        {
            ++calls;
            EXPECT_EQ(column, 1);
            return a < b ? 1 : (a > b ? -1 : 0); // reverse of the data rows
        });
    grid.SetSortKeys({{1, kAsc}});
    grid.SortByKeys();
    // Without this count, a grid that ignored the hook could be told apart by its order alone.
    EXPECT_GT(calls, 0);
    EXPECT_EQ(NonFixedOrder(), (std::vector<int>{7, 6, 5, 4, 3, 2, 1}));

    // Without keys the rows go back to their natural order.
    grid.SetSortKeys({});
    grid.RestoreRowOrder();
    // The comparator is still installed at this point. With the key list empty it has no say, and
    // the restore undoes its 7 to 1 order.
    EXPECT_EQ(NonFixedOrder(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
}

// Texts compare byte by byte (unsigned), a text that starts another first,
// and numbers by value before any text, whatever their lengths.
TEST(GridCompareTexts, NumbersByValueBeforeTextsAndTextsByTheirBytes)
{
    struct Case
    {
        // std::string rather than a char pointer, because some cases hold a zero byte inside the
        // text.
        std::string a;
        std::string b;
        int expected;
    };
    // The explicit length 4 keeps the zero byte and the c after it. Built from the pointer alone,
    // the string would end at ab.
    const std::string nul("ab\0c", 4);
    // Blanks around a number, a plus sign and an exponent are all read as part of it: " +7 "
    // equals 7.0, and 1e3 is 1000 and so above 999. The longer texts first differ at the ninth
    // byte or later, so a comparison of eight bytes alone would wrongly call them equal. A zero
    // byte counts like any other: it sorts below \x01, and a text that ends in one comes after the
    // same text without it.
    const std::vector<Case> cases = {
        {"9", "10", -1},
        {"-0", "0", 0},
        {"-2.5", "-10", 1},
        {" +7 ", "7.0", 0},
        {"1e3", "999", 1},
        {"10", "a", -1},
        {"inf", "1", 1}, // not a finite number: a text
        {"abc", "abd", -1},
        {"abc", "abcd", -1},
        {"abcdefgh", "abcdefghi", -1},
        {"abcdefghij", "abcdefghik", -1},
        {"abcdefghijk", "abcdefghij", 1},
        {"abcdefghijk", "abcdefghijk", 0},
        {"ab", nul, -1},
        {"ab", std::string("ab\0", 3), -1},
        {"abcdefgh", std::string("abcdefgh\0", 9), -1},
        {nul, "ab\x01", -1},
        {"z", "\xC3\xA9", -1}, // bytes above 0x7F come after ASCII
        {"", "a", -1},
        {"", "", 0},
    };
    for (const Case& c : cases)
    {
        // The result must be exactly -1, 0 or 1, not merely have the right sign.
        EXPECT_EQ(CGridCtrl::CompareTexts(c.a, c.b), c.expected) << '"' << c.a << "\" vs \"" << c.b << '"';
        // The swapped call must give the negated answer. A sort relies on this: if both directions
        // claimed to be smaller, the order would not be defined.
        EXPECT_EQ(CGridCtrl::CompareTexts(c.b, c.a), -c.expected) << '"' << c.b << "\" vs \"" << c.a << '"';
    }
}

// Sorting by keys gives the order of a plain stable sort by the same rule,
// on virtual and stored cells, in both directions, long texts among them.
TEST_F(GridTest, SortByKeysOrdersAsAStableSortOfTheTextsWould)
{
    Create(200, 150);
    // The first column mixes numbers, short texts and texts that share their first eight bytes or
    // more. Some values repeat, such as b in rows 1 and 17, so that the second key has something
    // to decide.
    const std::vector<std::string> firsts = {
        "b",         "a",          "10",       "9",  "-0", "0",          "",    "abc", "abcdefghij",
        "abcdefghi", "abcdefghij", "\xC3\xA9", "ab", "-3", "abcdefghik", "2.5", "b",   "abcdefgh"};
    const std::vector<std::string> seconds = {"x", "2", "y", "10", "1", "x", "y", "z", "1"};
    // One more than the 18 texts, for the fixed header row. Row 0 and column 0 of the table stay
    // blank.
    const int rows = static_cast<int>(firsts.size()) + 1;
    std::vector<std::vector<std::string>> data(static_cast<size_t>(rows), std::vector<std::string>(3));
    for (size_t r = 1; r < data.size(); ++r)
    {
        data[r][1] = firsts[r - 1];
        // The nine values are dealt out in turn by row number: row 1 takes index 1 ("2"), row 9
        // wraps to index 0 ("x") and row 17 takes index 8 ("1"). The two b rows thus differ in
        // column 2, and row 17 comes before row 1 when the second key ascends.
        data[r][2] = seconds[r % seconds.size()];
    }
    // This is the yardstick: a plain std::stable_sort of rows 1 to 18 from natural order. For a
    // descending key the comparison is turned round instead of the finished list, because
    // reversing the list would also reverse rows that tie.
    const auto expected = [&](bool firstAscending, bool secondAscending)
    {
        std::vector<int> order(static_cast<size_t>(rows - 1));
        std::iota(order.begin(), order.end(), 1);
        std::stable_sort(order.begin(), order.end(),
                         [&](int a, int b)
                         {
                             const auto& x = data[static_cast<size_t>(a)];
                             const auto& y = data[static_cast<size_t>(b)];
                             // Column 2 is looked at when column 1 ties, and a tie need not mean
                             // identical text: -0 and 0 are equal as numbers, so rows 5 and 6 are
                             // ordered by their x and y.
                             int c = CGridCtrl::CompareTexts(x[1], y[1]);
                             if (c != 0)
                                 return firstAscending ? c < 0 : c > 0;
                             c = CGridCtrl::CompareTexts(x[2], y[2]);
                             return secondAscending ? c < 0 : c > 0;
                         });
        return order;
    };

    MakeVirtual(rows, 3);
    grid.SetCallbackFunc([&](int row, int column, CGridCell& cell)
                         { cell.SetText(data[static_cast<size_t>(row)][static_cast<size_t>(column)]); });
    // The four runs share one grid, so each sort starts from the order the previous one left. The
    // expected order is computed from natural order every time, so leftovers of an earlier sort
    // would show.
    for (const bool first : {kAsc, kDesc})
        for (const bool second : {kAsc, kDesc})
        {
            grid.SetSortKeys({{1, first}, {2, second}});
            grid.SortByKeys();
            EXPECT_EQ(NonFixedOrder(), expected(first, second)) << "virtual " << first << second;
        }

    // The same data goes into a grid that stores its cells and has no window. The sort must not
    // depend on where the texts come from.
    CGridCtrl stored(rows, 3, 1, 1);
    for (int r = 1; r < rows; ++r)
        for (int c = 1; c < 3; ++c)
            stored.SetItemText(r, c, data[static_cast<size_t>(r)][static_cast<size_t>(c)]);
    stored.SetSortKeys({{1, kDesc}, {2, kAsc}});
    stored.SortByKeys();
    const auto& order = stored.GetRowOrder();
    // The first entry is the fixed row and is left out, as NonFixedOrder does for the fixture's
    // grid.
    EXPECT_EQ(std::vector<int>(order.begin() + 1, order.end()), expected(kDesc, kAsc)) << "stored";
}

TEST_F(GridTest, HeaderClicksRunTheHookThenTheAction)
{
    Create(250, 150);
    MakeVirtual(6, 4);
    // In column 1 this gives 3, 0, 2, 4, 1 for data rows 1 to 5. Single digits without repeats
    // make the order after a sort unambiguous, and comparing them as strings agrees with comparing
    // them as numbers.
    grid.SetCallbackFunc([](int row, int column, CGridCell& cell)
                         { cell.SetText(std::to_string((row * 7 + column) % 5)); });
    // The rows start reversed, so any reordering caused by a click on the header would be noticed.
    ASSERT_TRUE(grid.SetRowOrder({0, 5, 4, 3, 2, 1}));

    // Default hook and action: only the keys change; with no key left the order is natural.
    uitest::SendClick(&grid, MK_LBUTTON, CentreOf(0, 2));
    EXPECT_EQ(grid.GetSortKeys(), (Keys{{2, kAsc}}));
    EXPECT_EQ(NonFixedOrder(), (std::vector<int>{5, 4, 3, 2, 1}));
    // The control key is what makes the click additive: column 3 is appended behind column 2.
    uitest::SendClick(&grid, MK_LBUTTON, CentreOf(0, 3), MK_CONTROL);
    EXPECT_EQ(grid.GetSortKeys(), (Keys{{2, kAsc}, {3, kAsc}}));
    // Quick clicks on one header arrive as a double click; each still sorts.
    uitest::SendClick(&grid, MK_LBUTTON, CentreOf(0, 2));
    EXPECT_EQ(grid.GetSortKeys(), (Keys{{2, kDesc}}));
    uitest::SendClick(&grid, MK_LBUTTON, CentreOf(0, 2));
    EXPECT_EQ(grid.GetSortKeys(), (Keys{{2, kAsc}}));
    grid.SetSortKeys({});
    grid.RestoreRowOrder();
    EXPECT_EQ(NonFixedOrder(), (std::vector<int>{1, 2, 3, 4, 5}));

    // An owner's action orders the rows.
    int actions = 0;
    // The action runs after the click has updated the keys, so SortByKeys already sees {1 asc}.
    // The action takes no arguments and has to read what it needs from the grid.
    grid.SetSortAction(
        [&]
        {
            ++actions;
            grid.SortByKeys();
        });
    uitest::SendClick(&grid, MK_LBUTTON, CentreOf(0, 1));
    EXPECT_EQ(actions, 1);
    std::vector<std::string> column1;
    for (int r = 1; r < 6; ++r)
        column1.push_back(grid.GetItemText(r, 1));
    // Display rows 1 to 5 are read through the new order, which is 2, 5, 3, 1, 4, and give 0 to 4.
    EXPECT_TRUE(std::is_sorted(column1.begin(), column1.end()));

    // A hook that declines: no action, the column is selected instead.
    std::vector<std::pair<int, bool>> hooked;
    // The hook stands in for the grid's own key update and gets the column and whether ctrl was
    // held. Returning false ends the sort there, so the action count stays at 1.
    grid.SetSortCallback(
        [&](int column, bool additive)
        {
            hooked.emplace_back(column, additive);
            return false;
        });
    uitest::SendClick(&grid, MK_LBUTTON, CentreOf(0, 3), MK_CONTROL);
    EXPECT_EQ(hooked, (std::vector<std::pair<int, bool>>{{3, true}}));
    EXPECT_EQ(actions, 1);
    // The selected column covers rows 1 to 5, without the fixed header row.
    EXPECT_EQ(grid.GetSelectedRange(), CCellRange(1, 3, 5, 3));

    // An empty hook puts the grid's own key update back.
    grid.SetSortCallback({});
    // The hook that declined left the keys at {1 asc}. Column 3 is not the primary, so this plain
    // click starts it ascending.
    uitest::SendClick(&grid, MK_LBUTTON, CentreOf(0, 3));
    EXPECT_EQ(grid.GetSortKeys(), (Keys{{3, kAsc}}));
}

TEST_F(GridTest, SelectionOnAFewHundredRows)
{
    Create(250, 180);
    MakeVirtual(400, 5);
    // In list mode a click in one cell selects its whole row, from the first scrolling column to
    // the last.
    grid.SetListMode(true);
    grid.SetCallbackFunc([](int row, int column, CGridCell& cell)
                         { cell.SetText(std::to_string(row) + "/" + std::to_string(column)); });

    uitest::SendClick(&grid, MK_LBUTTON, CentreOf(3, 2));
    EXPECT_EQ(grid.GetSelectedRange(), CCellRange(3, 1, 3, 4)); // the whole row
    // The plain click on row 3 set the anchor, and shift extends the selection from there to row
    // 6.
    uitest::SendClick(&grid, MK_LBUTTON, CentreOf(6, 1), MK_SHIFT);
    EXPECT_EQ(grid.GetSelectedRows(), (std::vector<int>{3, 4, 5, 6}));

    // Keys walk to the last row and keep it in view.
    uitest::SendKey(&grid, VK_END);
    EXPECT_EQ(grid.GetSelectedRange(), CCellRange(399, 1, 399, 4));
    EXPECT_EQ(grid.GetFocusCell().row, 399);
    CRect last;
    ASSERT_TRUE(grid.GetCellRect(399, 1, &last));
    CRect client;
    grid.GetClientRect(&client);
    // The row must be wholly visible: its bottom inside the client area and its top below the 20
    // pixel header, which would otherwise cover it.
    EXPECT_LE(last.bottom, client.bottom);
    EXPECT_GE(last.top, 20);

    // The anchor remains at row 399 while the focus climbs two rows, which selects 397 to 399.
    uitest::SendKey(&grid, VK_UP, MK_SHIFT);
    uitest::SendKey(&grid, VK_UP, MK_SHIFT);
    EXPECT_EQ(grid.GetSelectedRange(), CCellRange(397, 1, 399, 4));
    // The text has a tab between columns and a newline after each row, the last included. The
    // fixed column 0 is left out.
    EXPECT_EQ(grid.GetSelectionText(), "397/1\t397/2\t397/3\t397/4\n398/1\t398/2\t398/3\t398/4\n"
                                       "399/1\t399/2\t399/3\t399/4\n");

    uitest::SendKey(&grid, 'A', MK_CONTROL);
    // All 400 rows less the fixed one.
    EXPECT_EQ(grid.GetSelectedRows().size(), 399u);

    // Single-row selection keeps one row whatever the shift key says.
    grid.SetSingleRowSelection(true);
    // The grid is still scrolled near its end, so the click aims at the first scrolling row in
    // view. A low row number would have no place on the screen.
    uitest::SendClick(&grid, MK_LBUTTON, CentreOf(grid.GetTopleftNonFixedCell().row, 2), MK_SHIFT);
    EXPECT_EQ(grid.GetSelectedRows().size(), 1u);
}

TEST_F(GridTest, PerRowHeightsAndScrollingToTheLastRow)
{
    Create(200, 160);
    MakeVirtual(250, 3);
    // The heights run from 10 to 40 pixels, with 15 for row 1. Uneven rows catch code that works
    // out positions as row number times a fixed height. The last row is then made 60, taller than
    // the rest.
    for (int r = 1; r < 250; ++r)
        grid.SetRowHeight(r, 10 + (r % 7) * 5);
    grid.SetRowHeight(249, 60);
    EXPECT_EQ(grid.GetRowHeight(249), 60);
    // The argument true asks for the vertical bar, false for the horizontal one.
    EXPECT_TRUE(grid.ScrollBars().IsBarVisible(true));

    CRect client;
    grid.GetClientRect(&client);
    // The end is reached once by a single jump and once by paging. A thousand pages are far more
    // than 249 rows need, so the surplus ones must stop at the limit and not scroll past it.
    for (const UINT code : {static_cast<UINT>(SB_BOTTOM), static_cast<UINT>(SB_PAGEDOWN)})
    {
        // Going back to the top first keeps the second round from starting at the end the first
        // one reached.
        grid.SendMessage(WM_VSCROLL, MAKEWPARAM(SB_TOP, 0));
        for (int i = 0; i < (code == SB_BOTTOM ? 1 : 1000); ++i)
            grid.SendMessage(WM_VSCROLL, MAKEWPARAM(code, 0));
        CRect last;
        ASSERT_TRUE(grid.GetCellRect(249, 1, &last));
        EXPECT_EQ(last.Height(), 60);
        EXPECT_LE(last.bottom, client.bottom) << "code " << code;
        EXPECT_GE(last.top, 20) << "code " << code;
        // Hit testing must agree with GetCellRect after scrolling, here through rows of uneven
        // height.
        EXPECT_EQ(grid.GetCellFromPt(last.CenterPoint()), CCellID(249, 1));
    }
    // Line steps move by the height of the row that leaves; a wheel notch by three rows.
    grid.SendMessage(WM_VSCROLL, MAKEWPARAM(SB_TOP, 0));
    grid.SendMessage(WM_VSCROLL, MAKEWPARAM(SB_LINEDOWN, 0));
    EXPECT_EQ(grid.GetTopleftNonFixedCell().row, 2);
    // The scroll position counts pixels: one line down from the top equals the 15 pixels of row 1.
    EXPECT_EQ(grid.GetScrollPos32(SB_VERT), grid.GetRowHeight(1));
    // A negative delta scrolls down, from row 2 to row 5, and the same notch upwards must return
    // exactly to row 2.
    uitest::SendMouseWheel(&grid, -WHEEL_DELTA, CPoint(50, 50));
    EXPECT_EQ(grid.GetTopleftNonFixedCell().row, 5);
    uitest::SendMouseWheel(&grid, WHEEL_DELTA, CPoint(50, 50));
    EXPECT_EQ(grid.GetTopleftNonFixedCell().row, 2);
}

// A scroll message carries the thumb position in 16 bits. This grid is wider than that can
// express, so the drag has to work with the full 32-bit position.
TEST_F(GridTest, DraggingTheThumbOfAVeryWideGridReachesTheRightEnd)
{
    Create(250, 150);
    MakeVirtual(5, 1001);
    for (int c = 1; c < 1001; ++c)
        grid.SetColumnWidth(c, 100); // 100000 pixels of scrolling columns
    ASSERT_TRUE(grid.ScrollBars().IsBarVisible(false));
    const CRect thumb = grid.ScrollBars().GetThumbRect(false);
    const CRect bar = grid.ScrollBars().GetBar(false).rect;
    uitest::SendMouseDown(&grid, MK_LBUTTON, thumb.CenterPoint());
    // The pointer goes 50 pixels past the end of the bar, so the thumb has to be held at the
    // limit. The position is checked before the button is released, which shows that the grid
    // follows during the drag.
    uitest::SendMouseMove(&grid, CPoint(bar.right + 50, thumb.CenterPoint().y), MK_LBUTTON);
    EXPECT_EQ(grid.GetScrollPos32(SB_HORZ), grid.ScrollBars().GetScrollLimit(false));
    EXPECT_GT(grid.GetScrollPos32(SB_HORZ), 65535);
    uitest::SendMouseUp(&grid, MK_LBUTTON, CPoint(bar.right + 50, thumb.CenterPoint().y));
    // Columns 1 to 1000 scroll, so 1000 is the last one, and below its right edge must fit into
    // the client area.
    EXPECT_EQ(grid.GetVisibleNonFixedCellRange().maxCol, 1000);
    CRect last;
    ASSERT_TRUE(grid.GetCellRect(1, 1000, &last));
    CRect client;
    grid.GetClientRect(&client);
    EXPECT_LE(last.right, client.right);
}

// Keeps a copy of each grid notice it receives.
class NoticeParent : public CWnd
{
public:
    std::vector<NM_GRIDVIEW> notices;
    // The notice is copied because the structure belongs to the sender and need not outlive the
    // call. Any WM_NOTIFY is read as NM_GRIDVIEW, so this window may have no child that sends
    // another kind.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_NOTIFY)
            notices.push_back(*reinterpret_cast<const NM_GRIDVIEW*>(lParam));
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

TEST_F(GridTest, NotificationsCarryRowAndColumn)
{
    NoticeParent owner;
    ASSERT_TRUE(
        owner.CreateEx(0, nullptr, "owner", WS_POPUP | WS_VISIBLE, CRect(0, 0, 300, 200), nullptr, 0));
    // The fixture's Create would attach the grid to its own parent, so it is created directly
    // under the owner whose messages are recorded.
    ASSERT_TRUE(
        grid.Create(CGridCtrl::kClassName, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 250, 150), &owner, 9));
    MakeVirtual(20, 4);
    std::vector<std::string> seen;
    // Builds a handler that appends an entry such as "click 2,3". The label is kept as a pointer,
    // which is fine for the string literals passed here because they last as long as the program.
    const auto record = [&seen](const char* what)
    {
        return [&seen, what](int row, int column)
        { seen.push_back(what + std::to_string(row) + "," + std::to_string(column)); };
    };
    grid.onClick = record("click ");
    grid.onDoubleClick = record("double ");
    grid.onRightClick = record("right ");

    uitest::SendClick(&grid, MK_LBUTTON, CentreOf(2, 3));
    uitest::SendDoubleClick(&grid, MK_LBUTTON, CentreOf(4, 1));
    uitest::SendClick(&grid, MK_RBUTTON, CentreOf(5, 2));
    // The double click may add entries of its own besides the double one. The test therefore looks
    // at the first and the last entry and searches for the one between, instead of fixing the
    // whole list.
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen.front(), "click 2,3");
    EXPECT_NE(std::find(seen.begin(), seen.end(), "double 4,1"), seen.end());
    EXPECT_EQ(seen.back(), "right 5,2");
    EXPECT_EQ(grid.GetSelectedRange(), CCellRange(5, 2, 5, 2)); // a right click selects its cell

    // The parent hears the same, as WM_NOTIFY from control 9.
    ASSERT_EQ(owner.notices.size(), seen.size());
    EXPECT_EQ(owner.notices.front().hdr.code, NM_CLICK);
    EXPECT_EQ(owner.notices.front().hdr.idFrom, 9u);
    EXPECT_EQ(owner.notices.front().iRow, 2);
    EXPECT_EQ(owner.notices.front().iColumn, 3);
    EXPECT_EQ(owner.notices.back().hdr.code, NM_RCLICK);
    EXPECT_EQ(owner.notices.back().iRow, 5);
    EXPECT_EQ(owner.notices.back().iColumn, 2);
    // The owner is local and is destroyed before the fixture's grid. Closing the child first means
    // it goes while its parent still exists.
    grid.DestroyWindow();
}

TEST_F(GridTest, HeaderShowsAnArrowOnEveryKeyColumnThatHasRoom)
{
    Create(260, 100);
    MakeVirtual(4, 5);
    // Column 4 has a sort key like 2 and 3 but just 8 pixels of width, so the lack of an arrow
    // there comes from the lack of room.
    grid.SetColumnWidth(4, 8); // narrower than an arrow
    grid.SetSortKeys({{2, kAsc}, {3, kDesc}, {4, kAsc}});
    const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
    const uitest::WindowImage image = Image(grid);
    // Counts the pixels in the arrow's colour inside one header cell. Column 1 has no key and must
    // count zero, which also shows that the header's own drawing doesn't use that colour.
    const auto arrowPixels = [&](int column)
    {
        CRect header;
        grid.GetCellRect(0, column, &header);
        return Count(image, header, shadow);
    };
    EXPECT_GT(arrowPixels(2), 0);
    EXPECT_GT(arrowPixels(3), 0);
    EXPECT_EQ(arrowPixels(1), 0);
    EXPECT_EQ(arrowPixels(4), 0);
}

TEST_F(GridTest, SelectionShowsAsAFrameOrAsHighlightedCells)
{
    Create(200, 120);
    MakeVirtual(5, 3);
    grid.SetHighlightColors(RGB(255, 255, 255), RGB(0, 0, 200));
    // Columns 1 and 2 of row 2 are selected, and the first of the two cells is examined in both
    // drawing styles.
    grid.SetSelectedRange(CCellRange(2, 1, 2, 2));
    CRect cell;
    ASSERT_TRUE(grid.GetCellRect(2, 1, &cell));
    EXPECT_TRUE(grid.GetSelectionFrame());
    // With the frame on, which is how a new grid starts, the cell keeps its background and shows
    // no highlight colour at all.
    EXPECT_EQ(Count(Image(grid), cell, RGB(0, 0, 200)), 0);
    grid.SetSelectionFrame(false);
    // More than half of the cell is asked for, not all of it, since text and lines take some of
    // the pixels.
    EXPECT_GT(Count(Image(grid), cell, RGB(0, 0, 200)), cell.Width() * cell.Height() / 2);
}

TEST_F(GridTest, CellsReserveTheGlyphRoomAndDrawTheirOwnLines)
{
    Create(200, 120);
    MakeVirtual(4, 3);
    // With the general grid lines off, red pixels can come just from the lines that the cells ask
    // for themselves, which use the second line colour.
    grid.SetGridLines(GVL_NONE);
    grid.SetGridLineColor2(kRed);
    grid.SetCallbackFunc(
        [](int row, int column, CGridCell& cell)
        {
            // A value of 1 draws a line along the cell's bottom edge, 2 one along its right edge.
            if (row == 2 && column == 1)
                cell.SetCellLines(1);
            if (row == 2 && column == 2)
                cell.SetCellLines(2);
        });
    const uitest::WindowImage image = Image(grid);
    CRect bottomLined;
    CRect rightLined;
    grid.GetCellRect(2, 1, &bottomLined);
    grid.GetCellRect(2, 2, &rightLined);
    // The strip is one pixel high, along the cell's bottom row. One missing pixel is allowed for a
    // line that stops short of the corner.
    EXPECT_GE(Count(image,
                    CRect(bottomLined.left, bottomLined.bottom - 1, bottomLined.right, bottomLined.bottom),
                    kRed),
              bottomLined.Width() - 1);
    EXPECT_GE(
        Count(image, CRect(rightLined.right - 1, rightLined.top, rightLined.right, rightLined.bottom), kRed),
        rightLined.Height() - 1);
    // Nothing above row 2 may be red: a cell's lines belong to that cell and must not spill over
    // to its neighbours.
    EXPECT_EQ(Count(image, CRect(0, 0, 200, bottomLined.top), kRed), 0);
}

TEST_F(GridTest, ColoursFollowTheScheme)
{
    // The grid was constructed before either scheme was chosen, and no colour is set by hand. The
    // getters must therefore follow the scheme in force, on both passes.
    for (const int index : {kSchemeDark, kSchemeLight})
    {
        SchemeGuard guard(index);
        const CMXColorScheme& scheme = GetMXVisualManager()->GetScheme();
        EXPECT_EQ(grid.GetGridBkColor(), scheme.gridBackground);
        EXPECT_EQ(grid.GetGridLineColor(), scheme.gridLines);
        EXPECT_EQ(grid.GetGridLineColor2(), scheme.emphasisFill);
        EXPECT_EQ(grid.GetHighlightTextColor(), scheme.gridSelectionText);
        EXPECT_EQ(grid.GetHighlightBkColor(), scheme.gridSelectionBackground);
        // Ordinary cells and fixed columns share one pair, fixed rows and the corner the other.
        for (const bool fixedColumn : {false, true})
        {
            // The first argument says whether the row is fixed, the second whether the column is.
            // The row decides the colours, and fixedColumn must make no difference.
            EXPECT_EQ(grid.GetDefaultCell(false, fixedColumn)->GetTextClr(), scheme.cellText);
            EXPECT_EQ(grid.GetDefaultCell(false, fixedColumn)->GetBackClr(), scheme.cellBackground);
            EXPECT_EQ(grid.GetDefaultCell(true, fixedColumn)->GetTextClr(), scheme.headerText);
            EXPECT_EQ(grid.GetDefaultCell(true, fixedColumn)->GetBackClr(), scheme.headerBackground);
        }
    }
}

TEST_F(GridTest, PrintClientPaintsAndAnswersOne)
{
    Create(120, 80);
    MakeVirtual(3, 2);
    grid.SetGridBkColor(kRed);
    CDC dc;
    ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
    CBitmap bitmap;
    ASSERT_TRUE(bitmap.CreateCompatibleBitmap(&dc, 120, 80));
    dc.SelectObject(&bitmap);
    // The bitmap starts white, so red found afterwards must have been painted by the grid.
    dc.FillSolidRect(0, 0, 120, 80, kWhite);
    // The message carries a pointer to the CDC object, not a device context handle. The answer is
    // 1 here and also for the other flag value below.
    EXPECT_EQ(grid.SendMessage(WM_PRINTCLIENT, reinterpret_cast<WPARAM>(&dc), 4), 1);
    // Two columns of 50 and three rows of 20 cover 100 by 60 pixels, so the point (115, 75) is
    // outside the cells but inside the 120 by 80 window.
    EXPECT_EQ(dc.GetPixel(115, 75), kRed); // beyond the cells: the grid's background
    EXPECT_EQ(grid.SendMessage(WM_PRINTCLIENT, reinterpret_cast<WPARAM>(&dc), 0), 1);
}
namespace grid_switch_test
{
// Cells say where they are; column 2 of row 3 holds a text far wider than its 50 pixels.
void FillWhereCells(CGridCtrl& grid)
{
    grid.SetCallbackFunc(
        [](int row, int column, CGridCell& cell)
        {
            cell.SetText(row == 3 && column == 2 ? "a text far wider than fifty pixels"
                                                  : std::to_string(row) + "," + std::to_string(column));
        });
}

// A press, one move with the button held, and the release there.
void DragBy(CGridCtrl& grid, CPoint from, CSize by)
{
    uitest::SendMouseDown(&grid, MK_LBUTTON, from);
    uitest::SendMouseMove(&grid, from + by, MK_LBUTTON);
    uitest::SendMouseUp(&grid, MK_LBUTTON, from + by);
}
} // namespace grid_switch_test

TEST_F(GridTest, EdgesResizeRowsAndColumnsOnlyWhereAllowed)
{
    Create(280, 180);
    MakeVirtual(20, 5);
    // The drags begin on header cells. With header sorting off, a press there can't change the
    // sort keys as well.
    grid.SetHeaderSort(false);
    CRect header;
    ASSERT_TRUE(grid.GetCellRect(0, 2, &header));
    CRect rowHead;
    ASSERT_TRUE(grid.GetCellRect(3, 0, &rowHead));
    // Both grab points lie one pixel inside the far edge, and are taken while the column is 50
    // wide and the row 20 high.
    const CPoint columnEdge(header.right - 1, header.CenterPoint().y);
    const CPoint rowEdge(rowHead.CenterPoint().x, rowHead.bottom - 1);
    const auto drag = [&](CPoint from, CSize by) { grid_switch_test::DragBy(grid, from, by); };
    struct Case
    {
        const char* name;
        bool rows;
        bool columns;
        int width;
        int height;
    };
    const Case cases[] = {
        {"both off", false, false, 50, 20},
        {"columns only", false, true, 80, 20},
        {"rows only", true, false, 50, 32},
    };
    for (const Case& c : cases)
    {
        // The sizes are put back for each case, as the grab points were computed once and would
        // miss the edge of a resized cell.
        grid.SetColumnWidth(2, 50);
        grid.SetRowHeight(3, 20);
        grid.SetRowResize(c.rows);
        grid.SetColumnResize(c.columns);
        // Both drags are made in every case. The allowed one adds 30 to the width or 12 to the
        // height, giving 80 or 32, and the other must change no size.
        drag(columnEdge, CSize(30, 0));
        drag(rowEdge, CSize(0, 12));
        EXPECT_EQ(grid.GetColumnWidth(2), c.width) << c.name;
        EXPECT_EQ(grid.GetRowHeight(3), c.height) << c.name;
    }
    // An edge dragged past the cell's start leaves a sliver; the left edge of a header is its
    // neighbour's right edge.
    grid.SetColumnResize(true);
    // The last case left column 2 at 50, so the old grab point still fits. Dragging 200 pixels to
    // the left would make the width negative, but it stops at 4.
    drag(columnEdge, CSize(-200, 0));
    EXPECT_EQ(grid.GetColumnWidth(2), 4);
    // Column 3 has moved left with the shrunken column, so its place is read again. A press one
    // pixel inside its left edge still resizes column 2, from 4 to 14, and leaves column 3 at 50.
    ASSERT_TRUE(grid.GetCellRect(0, 3, &header));
    drag(CPoint(header.left + 1, header.CenterPoint().y), CSize(10, 0));
    EXPECT_EQ(grid.GetColumnWidth(2), 14);
    EXPECT_EQ(grid.GetColumnWidth(3), 50);
}

TEST_F(GridTest, ATitleTipShowsTheWholeTextOfANarrowCellWhenTurnedOn)
{
    Create(280, 180);
    MakeVirtual(20, 5);
    grid_switch_test::FillWhereCells(grid);
    // The off round comes first, so the empty tip there can't be the remains of an earlier one. In
    // the on round, moving to a cell whose text fits must take the tip away again.
    for (const bool on : {false, true})
    {
        grid.EnableTitleTips(on);
        uitest::SendMouseMove(&grid, CentreOf(3, 2));
        EXPECT_EQ(grid.GetTitleTipText(), on ? "a text far wider than fifty pixels" : "") << on;
        uitest::SendMouseMove(&grid, CentreOf(4, 2));
        EXPECT_EQ(grid.GetTitleTipText(), "") << "a text that fits";
    }
    // The pointer stays where it is here: turning the tips off must by itself clear the one that
    // is showing.
    uitest::SendMouseMove(&grid, CentreOf(3, 2));
    ASSERT_FALSE(grid.GetTitleTipText().empty());
    grid.EnableTitleTips(false);
    EXPECT_EQ(grid.GetTitleTipText(), "");
}

TEST_F(GridTest, PressingOnTheSelectionAndMovingDragsItsText)
{
    Create(280, 180);
    MakeVirtual(20, 4);
    grid.SetListMode(true);
    grid_switch_test::FillWhereCells(grid);
    std::vector<std::string> dragged;
    // This takes the place of the real drag loop, which would wait for a drop. It records the text
    // offered and reports a finished copy, and the grid may offer nothing but copying.
    grid.startDrag = [&](CWnd* source, const CDropData& data, DROPEFFECT allowed)
    {
        EXPECT_EQ(source, &grid);
        EXPECT_EQ(allowed, static_cast<DROPEFFECT>(DROPEFFECT_COPY));
        dragged.push_back(data.text);
        return DROPEFFECT_COPY;
    };
    const auto pressAndMove = [&](int row, CSize by) { grid_switch_test::DragBy(grid, CentreOf(row, 2), by); };
    grid.SetSelectedRange(CCellRange(5, 1, 6, 3));

    // The move of 30 pixels from the middle of row 5 ends in row 7. With dragging off, this
    // selects rows 5 to 7.
    pressAndMove(5, CSize(0, 30));
    EXPECT_TRUE(dragged.empty()) << "drag and drop is off: the press selects";
    EXPECT_EQ(grid.GetSelectedRange(), CCellRange(5, 1, 7, 3));

    grid.EnableDragAndDrop(true);
    // The press before changed the selection, so rows 5 and 6 are selected anew. The press on row
    // 6 then falls inside it and begins a drag instead of a new selection.
    grid.SetSelectedRange(CCellRange(5, 1, 6, 3));
    pressAndMove(6, CSize(0, 30));
    ASSERT_EQ(dragged.size(), 1u);
    EXPECT_EQ(dragged[0], "5,1\t5,2\t5,3\n6,1\t6,2\t6,3\n");
    EXPECT_EQ(grid.GetSelectedRange(), CCellRange(5, 1, 6, 3)) << "the drag leaves the selection";

    // The drag must wait for some distance. Two pixels across and one down count as a click, which
    // narrows the selection to the clicked row.
    pressAndMove(5, CSize(2, 1));
    EXPECT_EQ(dragged.size(), 1u) << "a press that hardly moves is a click";
    EXPECT_EQ(grid.GetSelectedRange(), CCellRange(5, 1, 5, 3));
    pressAndMove(9, CSize(0, 30));
    EXPECT_EQ(dragged.size(), 1u) << "a press outside the selection selects";
}
} // namespace
} // namespace ui_tests
