/*
 * Checks the scan-result columns from three sides: the fixed table of keys, titles and sort flags,
 * the pixel widths, and the text, alignment and colours that cell functions write into a grid
 * cell. Cells are filled through one helper that finds a column by key and runs its function on a
 * row. A row gets its data in two ways: from a result map built by MakeRow, or from a quote handle
 * subscribed on a fake feed, where each push is waited for before a cell is read. Feed and
 * catalogue are fixture members, so each live test starts with fresh ones.
 */
#include "views/tradeseeker/ResultColumnCatalog.h"

#include "core/data/SnapshotCache.h"
#include "core/util/DisplayFormat.h"
#include "tests/fakes/FakeFeed.h"
#include "ui/table/GridCell.h"
#include "ui/theme/ColorScheme.h"
#include "ui/theme/VisualManager.h"

#include <algorithm>
#include <cfloat>
#include <gtest/gtest.h>

namespace
{
// The symbol is needed twice, in the scan record and in the row around it, so it is copied. The
// value map is needed once and is moved into shared ownership, which keeps it alive after this
// function returns.
TradeSeekerRow MakeRow(ResultValueMap values, std::string symbol = "IBM")
{
    ScanResultRow row;
    row.symbol = symbol;
    row.values = std::make_shared<ResultValueMap>(std::move(values));
    return TradeSeekerRow(1, symbol, row);
}

// Keeps the cell function's return value next to the cell it painted, since a cell can return true
// and still have an empty text ("earndate" with 0).
struct Cell
{
    bool result = false;
    CGridCell item;
};

Cell Fill(const ResultColumnCatalog& catalog, const std::string& key, const TradeSeekerRow* row)
{
    Cell cell;
    // Alignment starts from a known 0, so the values 1 and 2 expected by the tests can only come
    // from the cell function.
    cell.item.SetFormat(0);
    const ResultColumn column = GetColumn(catalog, key);
    // A key without a cell function is reported here with its name. The check that follows then
    // skips the call, so the test goes on with a false result and an untouched cell.
    EXPECT_TRUE(column.cell) << key;
    if (column.cell)
        cell.result = column.cell(cell.item, row);
    return cell;
}
} // namespace

TEST(ResultColumnCatalogTest, KeysTitlesAndSorting)
{
    const ResultColumnCatalog catalog = BuildColumnCatalog();
    EXPECT_EQ(catalog.size(), 97u);
    // Adding a column to only one of catalogue and order makes these two counts differ.
    EXPECT_EQ(ColumnCatalogOrder().size(), 97u);
    EXPECT_EQ(ColumnCatalogOrder().front(), "sym");
    EXPECT_EQ(ColumnCatalogOrder().back(), "pctgthn");
    int sortable = 0, targets = 0;
    for (const auto& [key, column] : catalog)
    {
        EXPECT_TRUE(column.cell) << key;
        // A bool adds as 0 or 1, so both sums end as counts of matching columns.
        sortable += column.sortable;
        targets += column.title == "Target";
        // Exactly these two keys carry the flag. "undersym" does not, although its key starts the
        // same way: its text comes from the row's own result map.
        EXPECT_EQ(column.fromUnderlying, key == "underlast" || key == "underchange") << key;
    }
    EXPECT_EQ(sortable, 30);
    EXPECT_EQ(targets, 5);
    const struct
    {
        const char* key;
        const char* title;
        bool sortable;
    } cases[] = {
        {"sym", "Symbol", true},
        {"undersym", "Symbol", false},
        {"vol", "Volume", false},
        {"volnok", "Volume", false},
        {"avgvol20", "Avg Vol", true},
        {"avgvol20nok", "Avg Vol", true},
        {"last", "Last", false},
        {"change", "Net", false},
        {"sfput2", "SKew (Put FM+1)", true},
        {"pctgthn", "% Greater Than", true},
        {"name", "Name", true},
        {"underlast", "Sym Last", false},
    };
    for (const auto& c : cases)
    {
        const ResultColumn column = GetColumn(catalog, c.key);
        EXPECT_EQ(column.title, c.title) << c.key;
        EXPECT_EQ(column.sortable, c.sortable) << c.key;
    }
    // Looking up an unknown key does not fail. It gives a column with an empty title and no cell
    // function, so a caller has to test `cell` before calling it.
    const ResultColumn unknown = GetColumn(catalog, "none");
    EXPECT_EQ(unknown.title, "");
    EXPECT_FALSE(unknown.cell);
    EXPECT_FALSE(unknown.sortable);
}

TEST(ResultColumnCatalogTest, WidthRules)
{
    const ResultColumnCatalog catalog = BuildColumnCatalog();
    // Fixed metrics keep the expected widths independent of the fonts on the machine. They hold
    // for this set only: with 9 as the first metric, "sym" gets 72 (8 x 9) and "name" 243 (27 x
    // 9), so changing a metric means working the table out again.
    const ColumnMetrics m{9, 50, 40, 45, 3};
    const struct
    {
        const char* key;
        int pixels;
    } cases[] = {
        {"sym", 72},         {"name", 243},      {"corp", 36},       {"civc60rng", 90}, {"civp60rng", 72},
        {"cppvratio", 81},   {"pcpvratio", 72},  {"group", 180},     {"open", 68},      {"change", 58},
        {"underchange", 58}, {"volnok", 63},     {"last", 83},       {"underlast", 69}, {"hv60", 57},
        {"prob", 59},        {"vscivchv60", 59}, {"expiration", 99},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetColumn(catalog, c.key).width.Pixels(m), c.pixels) << c.key;
}

TEST(ResultColumnCatalogTest, ResultValueCells)
{
    // Must be in place before the "sector" cell is filled: id 11 becomes "Technology" through it.
    // Id 0 in "group" is expected to stay blank and not to show the lookup's "?".
    SetFormatGroupNameLookup([](int id) { return id == 11 ? std::string("Technology") : std::string("?"); });
    const ResultColumnCatalog catalog = BuildColumnCatalog();
    const TradeSeekerRow row = MakeRow({{"avgvol20", ResultValue(1234567)},
                                        {"strike", ResultValue(std::string("150"))},
                                        {"undersym", ResultValue(std::string("IBM"))},
                                        {"corp", ResultValue(2.5)},
                                        {"expiration", ResultValue(20240305)},
                                        {"earndate", ResultValue(0)},
                                        {"sector", ResultValue(11)},
                                        {"group", ResultValue(0)},
                                        {"civc5pct", ResultValue(0.1234)},
                                        {"hv20", ResultValue(0.25)},
                                        {"prob", ResultValue(0.456)},
                                        {"bullscore", ResultValue(7.6)},
                                        {"atr5", ResultValue(DBL_MIN)}});
    // The texts pin down the rounding and scaling of each kind of value. 1234567 becomes "1,234K",
    // cut and not rounded to 1,235, while a score of 7.6 is rounded to "8". Fractions are shown
    // times 100: 0.1234 as "12.34%", 0.25 as "25.00" without a sign, 0.456 as "45.6%". The integer
    // 20240305 is read as year, month, day. DBL_MIN, a zero date and an absent key all give an
    // empty text, yet the cell function still returns true.
    const struct
    {
        const char* key;
        const char* text;
        UINT align;
    } cases[] = {
        {"avgvol20", "1,234K", 2}, {"avgvol20nok", "1234567", 2},
        {"strike", "? 150", 2},    {"undersym", "IBM", 1},
        {"corp", "2.5", 1},        {"expiration", "Mar 05, 2024", 2},
        {"earndate", "", 0},       {"sector", "Technology", 0},
        {"group", "", 0},          {"civc5pct", "12.34%", 2},
        {"hv20", "25.00", 2},      {"prob", "45.6%", 2},
        {"bullscore", "8", 1},     {"atr5", "", 2},
        {"putsy", "", 2}, // absent
    };
    for (const auto& c : cases)
    {
        const Cell cell = Fill(catalog, c.key, &row);
        EXPECT_TRUE(cell.result) << c.key;
        EXPECT_EQ(cell.item.GetText(), c.text) << c.key;
        EXPECT_EQ(cell.item.GetFormat(), c.align) << c.key;
    }
    // A null row still counts as filled for "strike", whereas "sym" returns false for one, as
    // checked at the end of this test.
    EXPECT_TRUE(Fill(catalog, "strike", nullptr).result);
    // The lookup is set through a free function and would outlive this test, so it is cleared. The
    // checks above are EXPECTs, which do not leave the test early, so this line is reached even
    // when one fails.
    SetFormatGroupNameLookup(nullptr);

    const Cell symbol = Fill(catalog, "sym", &row);
    EXPECT_TRUE(symbol.result);
    EXPECT_EQ(symbol.item.GetText(), "IBM");
    EXPECT_FALSE(Fill(catalog, "sym", nullptr).result);
}

// Rows hold quote handles whose deleter calls back into this fixture's feed. They must therefore
// be gone before the fixture is, which holds because the tests keep their rows as locals.
class LiveCellTest : public testing::Test
{
protected:
    // Does nothing, because the tests read the snapshot itself and need the callback only to
    // subscribe.
    static void OnQuote(CSN_type, CSnapshot*, FeedUserWord) {}

    // The handle is subscribed and the feed left to settle before it is wrapped, so a later Push
    // reaches a live subscription. Dropping the last copy returns the handle to the feed.
    std::shared_ptr<CSnapshot> Subscribe(const std::string& symbol)
    {
        CSnapshot* handle = feed.GetSnapshot(symbol, SNAPSHOT_MODE_STREAMING);
        feed.SubscribeSnapshot(handle, OnQuote, 0);
        EXPECT_TRUE(feed.WaitIdle());
        return std::shared_ptr<CSnapshot>(handle, [this](CSnapshot* h) { feed.ReleaseSnapshot(h); });
    }

    // Time and decimals are the same for each push, so only the three given numbers vary. The
    // ASSERT leaves this function alone; the calling test carries on after a failure.
    void Push(const std::string& symbol, double last, double netChange, double volume)
    {
        CFakeFeed::Quote quote;
        quote.last = last;
        quote.netChange = netChange;
        quote.volume = volume;
        quote.time = 1700000000;
        quote.decimals = 3;
        feed.PushQuote(symbol, quote);
        ASSERT_TRUE(feed.WaitIdle());
    }

    CFakeFeed feed;
    ResultColumnCatalog catalog = BuildColumnCatalog();
};

TEST_F(LiveCellTest, EmptyUntilTheQuoteArrives)
{
    TradeSeekerRow row = MakeRow({});
    for (const char* key : {"last", "change", "vol", "name", "open"})
    {
        const Cell cell = Fill(catalog, key, &row);
        EXPECT_FALSE(cell.result) << key;
        EXPECT_EQ(cell.item.GetText(), "") << key;
    }
    // A subscribed handle is not enough: "last" stays unfilled until a first quote has been
    // pushed.
    row.quote = Subscribe("IBM");
    EXPECT_FALSE(Fill(catalog, "last", &row).result);
    EXPECT_FALSE(Fill(catalog, "last", nullptr).result);
}

TEST_F(LiveCellTest, QuoteValuesTicksAndWatchedFields)
{
    TradeSeekerRow row = MakeRow({});
    row.quote = Subscribe("IBM");
    Push("IBM", 100, 1.5, 3000000000.0);

    Cell last = Fill(catalog, "last", &row);
    EXPECT_TRUE(last.result);
    EXPECT_EQ(last.item.GetText(), "100.000"); // the symbol's own decimals
    EXPECT_EQ(last.item.GetFormat(), 2u);
    EXPECT_EQ(last.item.GetGlyph(), TICK_GLYPH_NONE);
    EXPECT_EQ(last.item.GetBackClr(), CLR_DEFAULT);

    // The glyph follows the last price against the one before it, not the net change, which stays
    // positive here: 100 to 99.5 gives down, then 99.5 to 101 gives up. The first quote had
    // nothing to compare with and showed none.
    Push("IBM", 99.5, 1.0, 1000);
    last = Fill(catalog, "last", &row);
    EXPECT_EQ(last.item.GetGlyph(), TICK_GLYPH_DOWN);
    EXPECT_EQ(last.item.GetGlyphColour(), GetColorScheme().fallingValue);
    Push("IBM", 101, 1.0, 1000);
    last = Fill(catalog, "last", &row);
    EXPECT_EQ(last.item.GetGlyph(), TICK_GLYPH_UP);
    EXPECT_EQ(last.item.GetGlyphColour(), GetColorScheme().risingValue);

    // Volume counts read unsigned, whole in "volnok" and in thousands in "vol".
    Push("IBM", 102, 1.0, 3000000000.0);
    // The pushed 3,000,000,000 is above the largest signed 32-bit number, and the cells show that
    // limit: 2147483647 whole, or 2,147,483K with the last 647 cut off.
    EXPECT_EQ(Fill(catalog, "vol", &row).item.GetText(), "2,147,483K");
    EXPECT_EQ(Fill(catalog, "volnok", &row).item.GetText(), "2147483647");

    // A watched field (one the last update changed) paints in the changed-cell
    // colour until its window closes.
    const int fields[] = {SSX_LAST, SSX_VOLUME, SSX_NET_CHANGE};
    row.quote->Lock();
    // The count of 2 takes in only the first two entries, last and volume. Net change is in the
    // array but not watched, so its cell keeps the default background. The later
    // ExpireWatches(5001) lies just past the 5000 given here.
    row.quote->WatchFields(fields, 2, 5000);
    row.quote->Unlock();
    const COLORREF changed = GetColorScheme().markedCellBackground;
    EXPECT_EQ(Fill(catalog, "last", &row).item.GetBackClr(), changed);
    EXPECT_EQ(Fill(catalog, "vol", &row).item.GetBackClr(), changed);
    EXPECT_EQ(Fill(catalog, "change", &row).item.GetBackClr(), CLR_DEFAULT);
    row.quote->Lock();
    row.quote->ExpireWatches(5001);
    row.quote->Unlock();
    EXPECT_EQ(Fill(catalog, "last", &row).item.GetBackClr(), CLR_DEFAULT);
}

TEST_F(LiveCellTest, UnderlyingColumnsReadTheRecordTheyAreGiven)
{
    // The cell functions do not look up an underlying themselves: both columns print the AAA quote
    // because the AAA row is the one passed in. Choosing the right record is up to the caller.
    TradeSeekerRow underlying = MakeRow({}, "AAA");
    underlying.quote = Subscribe("AAA");
    Push("AAA", 42, -0.25, 10);
    const Cell last = Fill(catalog, "underlast", &underlying);
    EXPECT_EQ(last.item.GetText(), "42.000");
    const Cell change = Fill(catalog, "underchange", &underlying);
    EXPECT_EQ(change.item.GetText(), "-0.250");
    EXPECT_EQ(change.item.GetGlyph(), 0);
}
