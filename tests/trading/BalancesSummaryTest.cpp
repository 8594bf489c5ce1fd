/*
 * Checks an account's balances table, the sector summary laid out beneath it, and the arithmetic
 * behind the pie and legend. The fixture tests drive real windows: positions go in as broker JSON
 * through AddPosition, a refresh carries them into the summary, and rows, heights or painted
 * pixels are read back. The plain tests use PositionSectorSummary directly: Build makes the
 * entries, UpdateValues brings new prices into existing ones, and RecomputeSectors runs after
 * either before the fractions are read. By value a short position subtracts; by quantity it counts
 * by its size.
 */
#include "core/util/NumberText.h"
#include "tests/support/ui/UiTestSupport.h"
#include "tests/trading/AccountTableFixture.h"

#include "trading/account/BalancesTable.h"
#include "ui/theme/ColorScheme.h"
#include "ui/theme/VisualManager.h"

#include <cfloat>
#include <map>
#include <string>
#include <vector>

namespace balancessummary_test
{
// Sectors of the test's own: AAA in sector 7 ("Technology"), BBB in sector 9 ("Energy").
SectorLookup TestSectors()
{
    SectorLookup lookup;
    // The prefixes are upper case while the fixture's instruments are named in lower case, so a
    // sector is found only if the code under test raises the symbol's case before it asks. A
    // result of -1 means that the symbol has no sector.
    lookup.sectorOf = [](const std::string& symbol)
    {
        if (symbol.rfind("AAA", 0) == 0)
            return 7;
        if (symbol.rfind("BBB", 0) == 0)
            return 9;
        return -1;
    };
    lookup.sectorName = [](int id) { return id == 7 ? std::string("Technology") : std::string("Energy"); };
    // The callback is dropped and an unconnected connection is returned, so a sector change never
    // reaches the window in these tests.
    lookup.connectChanged = [](std::function<void()>) { return boost::signals2::connection(); };
    return lookup;
}

// The position keeps only a pointer to the instrument, so the InstrumentRecord must outlive it. A
// negative amount makes a short position.
BrokerPosition MakePosition(std::int32_t id, const InstrumentRecord* instrument, double amount, double price)
{
    BrokerPosition position;
    position.positionId = id;
    position.instrument = instrument;
    position.amount = amount;
    position.currentPrice = price;
    return position;
}

class BalancesSummaryTest : public AccountTableFixture
{
protected:
    // The base SetUp has to come first: the lines after it write into the accounts that it leaves
    // ready. The window is created last, once the instruments and the balances are in place.
    void SetUp() override
    {
        AccountTableFixture::SetUp();
        instruments[9001].symbol = "aaa/21g25c150";
        AddInstrument(102, ASSET_STOCK, 0);
        instruments[102].symbol = "bbb:xnys";
        AddInstrument(103, ASSET_STOCK, 0);
        instruments[103].symbol = "zzz:xnys"; // not in any sector
        // One value for each of the nine lines, by index. Index 4, here 300, is the value of
        // options, which the refresh test later changes to 450.
        accounts[0].balances->values = {1000, 0, 500, 2000, 300, -50, 2300, 3300, 500};
        ASSERT_TRUE(
            balances.Create(nullptr, "Balances", WS_CHILD | WS_VISIBLE, CRect(0, 0, 240, 390), &parent, 104));
    }

    // Sends the position the way the broker would, as JSON through ApplyUpdate. Calling it again
    // with an id already held changes that position instead of adding one, which is how a price
    // change is simulated. Only instrument 9001 is sent as an option; any other uic goes out as a
    // stock.
    void AddPosition(int id, int uic, double amount, double price)
    {
        const std::string type = uic == 9001 ? "StockOption" : "Stock";
        ASSERT_TRUE(Positions()->ApplyUpdate(
            Parse("{\"PositionId\":\"" + std::to_string(id) +
                  "\",\"PositionBase\":{\"AccountId\":\"ACC-1\",\"Uic\":" + std::to_string(uic) +
                  ",\"AssetType\":\"" + type + "\",\"Amount\":" + NumberToText(amount) +
                  ",\"OpenPrice\":1},\"PositionView\":{\"CurrentPrice\":" + NumberToText(price) + "}}")));
    }

    // Gives the text of a heading or notice row. A row of another type, or no row, makes the cast
    // yield null and the result an empty string, so the comparison fails without a crash.
    std::string NoticeText(int row)
    {
        CMXTableRow* notice = balances.Table().GetRowAt(row);
        auto* text = dynamic_cast<CMXNotificationRow*>(notice);
        return text != nullptr ? text->text : std::string();
    }

    // Constructed together with the fixture, before SetUp has run; the window itself exists only
    // after Create in SetUp.
    CTavroBalancesTable balances{Source(), {}, TestSectors()};
};
} // namespace balancessummary_test

using balancessummary_test::BalancesSummaryTest;
using balancessummary_test::MakePosition;
using balancessummary_test::TestSectors;

TEST_F(BalancesSummaryTest, BalancesShowNineLinesUnderTwoHeadingsAndRefreshInPlace)
{
    balances.Refresh(0);
    // Nine values and two headings make 11 rows. The headings stand at rows 0 and 9, so eight
    // lines lie between them and one follows; row 5 is therefore the fifth line, at index 4 of the
    // values.
    ASSERT_EQ(balances.Table().GetVisibleRowCount(), 11);
    EXPECT_EQ(NoticeText(0), "Cash and positions (USD)");
    EXPECT_EQ(NoticeText(9), "Margin (USD)");
    auto* options = dynamic_cast<CTavroBalancesRow*>(balances.Table().GetRowAt(5));
    ASSERT_NE(options, nullptr);
    EXPECT_STREQ(BalanceLineText(options->line), "Value of options");
    EXPECT_EQ(balances.GetRebuildCount(), 1);

    // Only "Value of options" changes: the same rows show the new value.
    accounts[0].balances->values[4] = 450;
    balances.Refresh(0);
    EXPECT_EQ(balances.GetRebuildCount(), 1);
    // The same pointer proves that the row was kept, not replaced by an equal one. The pointer is
    // good only until the next rebuild, so it is not used after the network error below.
    EXPECT_EQ(balances.Table().GetRowAt(5), options);
    EXPECT_EQ((*options->values)[4], 450);

    // A stream failure shows the notice until the next refresh, which rebuilds.
    balances.ShowNetworkError();
    ASSERT_EQ(balances.Table().GetVisibleRowCount(), 1);
    EXPECT_EQ(NoticeText(0), "Network Error");
    balances.Refresh(0);
    EXPECT_EQ(balances.GetRebuildCount(), 2);
    EXPECT_EQ(balances.Table().GetVisibleRowCount(), 11);
}

TEST_F(BalancesSummaryTest, ValuesShowTwoDecimalsWithThousandsAndNothingForAMissingValue)
{
    EXPECT_EQ(BalanceValueText(-12345.678), "-12,345.68");
    EXPECT_EQ(BalanceValueText(1234.5), "1,234.50");
    // DBL_MIN is the mark for a missing value. It is a tiny positive number, not the most negative
    // one, so it must be recognised before formatting or it would show as 0.00.
    EXPECT_EQ(BalanceValueText(DBL_MIN), "");
}

TEST_F(BalancesSummaryTest, TheTableTakesHalfTheWidthAtLeastAndTheSummaryTheRest)
{
    balances.Refresh(0);
    balances.RefreshPositionSummary(0);
    CRect client;
    balances.GetClientRect(&client);
    const int content = client.Width() - balances.GetHeaderSize();
    // The summary's height depends on the width it gets, so it is asked for the content width,
    // which is the client width without the panel's header.
    const int summary = balances.Summary().GetPreferredHeight(content);
    balances.LayOut(client.Width(), 400);
    CRect table;
    balances.Table().GetWindowRect(&table);
    balances.ScreenToClient(&table);
    // The summary is served first and the table gets what is left of 400, but not less than half
    // the content width. With a content width of 200, a summary of 250 leaves the table 150; a
    // summary of 350 would leave 50, so the table takes 100 and the two together exceed 400.
    EXPECT_EQ(table.Height(), std::max(content / 2, 400 - summary));
    CRect pie;
    balances.Summary().GetWindowRect(&pie);
    balances.ScreenToClient(&pie);
    EXPECT_EQ(pie.top, table.bottom);
    EXPECT_EQ(pie.Height(), summary);

    const int expanded = balances.GetPreferredWidth();
    EXPECT_GE(expanded, balances.GetHeaderSize() + 128 + 64);
    // SendMessage returns only after the panel has handled the command, so the collapsed state can
    // be checked at once. The expanded width has to be read before this.
    balances.SendMessage(WM_COMMAND, CMXCollapsePanel::kCollapseButtonId, 0);
    EXPECT_FALSE(balances.IsExpanded());
    EXPECT_EQ(balances.GetPreferredWidth(), balances.GetHeaderSize());
}

TEST(PositionSectorSummaryTest, SectorsAddUpTheirPositionsByValueOrByQuantity)
{
    InstrumentRecord stockA, optionA, stockB, unknown;
    stockA.symbol = "aaa:xnys";
    optionA.symbol = "aaa/21g25c150";
    optionA.assetTypeCode = ASSET_STOCK_OPTION;
    // The option finds its sector through this pointer to the stock, so its value joins that of
    // stockA in sector 7.
    optionA.underlying = &stockA;
    stockB.symbol = "bbb:xnys";
    unknown.symbol = "zzz";
    const std::function<int(const std::string&)> sectorOf = TestSectors().sectorOf;

    struct Case
    {
        const char* name;
        std::vector<BrokerPosition> positions;
        int weighting;
        // The expected sectors and their shares. The size is compared too, so a sector that is not
        // listed here must not appear.
        std::map<int, double> fractions;
    };
    // By value, an option counts amount times price times 100. In the first case 10 * 5 and 1 * 2
    // * 100 give sector 7 all of 250, and the unknown symbol's 90 stays out of the total. In the
    // third, 100 less 1 * 0.5 * 100 leaves 50 against 50. By quantity the sign is dropped: 100 and
    // -1 give 100/101 and 1/101.
    const std::vector<Case> cases = {
        {"one known underlying, one unknown symbol",
         {MakePosition(1, &stockA, 10, 5), MakePosition(2, &optionA, 1, 2), MakePosition(3, &unknown, 10, 9)},
         PositionSectorSummary::byValue,
         {{7, 1.0}}},
        {"an option contract counts as 100 units",
         {MakePosition(1, &stockA, 100, 5), MakePosition(2, &stockB, -1, 1)},
         PositionSectorSummary::byQuantity,
         {{7, 100.0 / 101.0}, {9, 1.0 / 101.0}}},
        {"a short position subtracts its value",
         {MakePosition(1, &stockA, 10, 10), MakePosition(2, &optionA, -1, 0.5),
          MakePosition(3, &stockB, 10, 5)},
         PositionSectorSummary::byValue,
         {{7, 50.0 / 100.0}, {9, 50.0 / 100.0}}},
        {"an option's value is that of its contract's 100 shares",
         {MakePosition(1, &optionA, 1, 5), MakePosition(2, &stockB, 10, 50)},
         PositionSectorSummary::byValue,
         {{7, 0.5}, {9, 0.5}}},
    };
    for (const Case& c : cases)
    {
        PositionSectorSummary summary;
        summary.weighting = c.weighting;
        summary.Build(c.positions, sectorOf);
        summary.RecomputeSectors();
        ASSERT_EQ(summary.Sectors().size(), c.fractions.size()) << c.name;
        for (const auto& [id, fraction] : c.fractions)
            EXPECT_NEAR(summary.Sectors().at(id).fraction, fraction, 1e-12) << c.name << " sector " << id;
    }

    // An option contract weighs as much as 100 shares.
    PositionSectorSummary units;
    units.weighting = PositionSectorSummary::byQuantity;
    units.Build({MakePosition(1, &stockA, 100, 5), MakePosition(2, &optionA, 1, 2)}, sectorOf);
    const auto& entries = units.Entries();
    ASSERT_EQ(entries.size(), 2u);
    // Build alone has set these weights; RecomputeSectors is not needed for them. The prices 5 and
    // 2 differ but play no part: 100 shares and 1 * 100 weigh the same.
    EXPECT_EQ(entries.begin()->second.quantityWeight, std::next(entries.begin())->second.quantityWeight);
}

// The symbol list matches symbols exactly and knows stocks without the exchange the broker
// writes after ':': a stock and the options on it still find their sector.
TEST(PositionSectorSummaryTest, BrokerSymbolsWithAnExchangeFindTheirSectorInTheSymbolList)
{
    const std::map<std::string, int> listed = {{"AAA", 7}, {"BBB", 9}};
    // Unlike the prefix test in TestSectors, this finds only the bare upper-case name: "AAA" is
    // found, "aaa:xnas" is not. The exchange must be cut off and the case raised before the
    // lookup.
    const auto exactly = [&](const std::string& symbol)
    {
        const auto found = listed.find(symbol);
        return found != listed.end() ? found->second : -1;
    };
    InstrumentRecord stockA, optionA, stockB, unknown, bare;
    stockA.symbol = "aaa:xnas";
    optionA.symbol = "AAA/25Z26C180:XCBF";
    optionA.assetTypeCode = ASSET_STOCK_OPTION;
    optionA.underlying = &stockA;
    stockB.symbol = "BBB:XNYS";
    unknown.symbol = "ZZZ:XNYS";
    // Nothing is left once the exchange is cut off, so the position must end up without a sector.
    bare.symbol = ":XNYS";
    PositionSectorSummary summary;
    summary.Build({MakePosition(1, &stockA, 200, 10), MakePosition(2, &optionA, 5, 2),
                   MakePosition(3, &stockB, -100, 10), MakePosition(4, &unknown, 10, 10),
                   MakePosition(5, &bare, 10, 10)},
                  exactly);
    // Keyed by position id, so the check does not depend on the order in which the entries are
    // kept.
    std::map<std::int32_t, int> sectors;
    for (const auto& [underlying, entry] : summary.Entries())
        sectors[entry.positionId] = entry.sectorId;
    EXPECT_EQ(sectors, (std::map<std::int32_t, int>{{1, 7}, {2, 7}, {3, 9}, {4, -1}, {5, -1}}));
    summary.RecomputeSectors();
    // Positions 4 and 5 have entries with sector -1 but make no sector, and their 100 each is
    // missing from the total of 2000.
    ASSERT_EQ(summary.Sectors().size(), 2u);
    // 200 shares at 10 and 5 contracts of 100 shares at 2, less 100 shares short at 10.
    EXPECT_NEAR(summary.Sectors().at(7).fraction, 3000.0 / 2000.0, 1e-12);
}

// A stock sold short alone in its sector leaves that sector's value below nothing and the
// others' fractions above one: the pie still goes round once, without that sector.
TEST(PositionSectorSummaryTest, ThePieGoesRoundOnceAndASectorBelowNothingHasNoSlice)
{
    InstrumentRecord stockA, stockB, stockC;
    stockA.symbol = "AAA:XNAS";
    stockB.symbol = "BBB:XNYS";
    stockC.symbol = "CCC:XNYS";
    const auto sectorOf = [](const std::string& symbol) {
        return symbol.rfind("AAA", 0) == 0 ? 7 : symbol.rfind("BBB", 0) == 0 ? 9 : 11;
    };
    struct Case
    {
        const char* name;
        std::vector<BrokerPosition> positions;
        std::vector<std::pair<int, double>> ends; // each slice's sector and end
    };
    // Only sectors above zero share the turn. In the third case 1000 and 3000 are long, so the
    // slices end at 1000/4000 = 0.25 and at 1, and the short 500 is left out. With a single short
    // the value and the total are both -500, the fraction is 1, and that sector does fill the pie.
    const std::vector<Case> cases = {
        {"all long: the fractions",
         {MakePosition(1, &stockA, 30, 10), MakePosition(2, &stockB, 10, 10)},
         {{7, 0.75}, {9, 1.0}}},
        {"one sector short",
         {MakePosition(1, &stockA, 200, 10), MakePosition(2, &stockB, -100, 10)},
         {{7, 1.0}}},
        {"short among two longs",
         {MakePosition(1, &stockA, 100, 10), MakePosition(2, &stockB, -50, 10),
          MakePosition(3, &stockC, 300, 10)},
         {{7, 0.25}, {11, 1.0}}},
        {"nothing but a short: all of the value", {MakePosition(2, &stockB, -50, 10)}, {{9, 1.0}}},
    };
    for (const Case& c : cases)
    {
        PositionSectorSummary summary;
        summary.Build(c.positions, sectorOf);
        summary.RecomputeSectors();
        std::vector<std::pair<int, double>> ends;
        double start = 0;
        for (const PositionSectorSummary::Slice& slice : summary.PieSlices())
        {
            // Slices must join without a gap: the first starts at 0 and a later one where its
            // predecessor ended.
            EXPECT_DOUBLE_EQ(slice.start, start) << c.name;
            ends.emplace_back(slice.sectorId, slice.end);
            start = slice.end;
        }
        std::vector<std::pair<int, double>> expected = c.ends;
        expected.erase(std::remove(expected.begin(), expected.end(), std::pair<int, double>{}),
                       expected.end());
        ASSERT_EQ(ends.size(), expected.size()) << c.name;
        for (std::size_t i = 0; i < ends.size(); ++i)
        {
            EXPECT_EQ(ends[i].first, expected[i].first) << c.name;
            EXPECT_NEAR(ends[i].second, expected[i].second, 1e-12) << c.name;
        }
    }
}

TEST(PositionSectorSummaryTest, APriceUpdateReachesEveryPositionOfASymbol)
{
    InstrumentRecord stockA, stockB;
    stockA.symbol = "aaa:xnys";
    stockB.symbol = "bbb:xnys";
    PositionSectorSummary summary;
    // Two lots of one stock: each keeps its own value.
    std::vector<BrokerPosition> positions = {
        MakePosition(1, &stockA, 10, 10), MakePosition(2, &stockA, 30, 10), MakePosition(3, &stockB, 60, 10)};
    summary.Build(positions, TestSectors().sectorOf);
    summary.RecomputeSectors();
    // Lots of 100 and 300 against 600 in sector 9: 400/1000.
    EXPECT_NEAR(summary.Sectors().at(7).fraction, 0.4, 1e-12);
    positions[1].currentPrice = 20; // the second lot's value goes from 300 to 600
    ASSERT_TRUE(summary.UpdateValues(positions));
    summary.RecomputeSectors();
    EXPECT_NEAR(summary.Sectors().at(7).fraction, 700.0 / 1300.0, 1e-12);

    positions.push_back(MakePosition(4, &stockB, 1, 1));
    // False tells the caller that the entries no longer fit the positions and that a new Build is
    // needed.
    EXPECT_FALSE(summary.UpdateValues(positions)) << "a new position has no entry yet";
}

TEST_F(BalancesSummaryTest, APriceOnlyRefreshKeepsTheEntriesAndTheDisplayChangesThePreferredHeight)
{
    AddPosition(1, 101, 100, 10);
    AddPosition(2, 102, 100, 10);
    CTavroPositionSummaryWnd& summary = balances.Summary();
    summary.Refresh(0);
    EXPECT_EQ(summary.GetRebuildCount(), 1);
    ASSERT_EQ(summary.Summary().Sectors().size(), 2u);
    AddPosition(2, 102, 100, 30);
    summary.Refresh(0);
    // The second position went from 1000 to 3000 through UpdateValues-like refreshing of its
    // entry, not a rebuild: 3000/4000 is 0.75.
    EXPECT_EQ(summary.GetRebuildCount(), 1);
    EXPECT_NEAR(summary.Summary().Sectors().at(9).fraction, 0.75, 1e-12);

    const int h = summary.GetLineHeight();
    // The pie is as tall as the window is wide, here 200. The title takes one line and the legend
    // one for each of the two sectors. The commands below pick one display: the pie alone leaves
    // 200 and the title, the legend alone leaves three lines.
    EXPECT_EQ(summary.GetPreferredHeight(200), 200 + 3 * h);
    summary.OnSettingsCommand(CTavroPositionSummaryWnd::ID_SHOW_PIE);
    EXPECT_EQ(summary.GetPreferredHeight(200), 200 + h);
    summary.OnSettingsCommand(CTavroPositionSummaryWnd::ID_SHOW_LEGEND);
    EXPECT_EQ(summary.GetPreferredHeight(200), 3 * h);
    summary.OnSettingsCommand(CTavroPositionSummaryWnd::ID_WEIGHT_BY_QUANTITY);
    // The command recomputes the sectors itself; no Refresh comes between. Both positions hold 100
    // shares, so the shares are equal whatever the prices.
    EXPECT_NEAR(summary.Summary().Sectors().at(9).fraction, 0.5, 1e-12);
}

// A long stock in one sector and a short one alone in another: the short sector's value is
// below nothing and gets no slice; the long one fills the pie, once round.
TEST_F(BalancesSummaryTest, AShortSectorGetsNoSliceAndTheOthersFillThePie)
{
    AddPosition(1, 101, 200, 10);  // sector 7: 2000
    AddPosition(2, 102, -100, 10); // sector 9: -1000
    CTavroPositionSummaryWnd& summary = balances.Summary();
    summary.Refresh(0);
    // The window gets exactly its preferred height, so from the top it holds the title line, the
    // 200-pixel pie and two legend lines. The pixel positions below rely on that.
    summary.MoveWindow(0, 0, 200, summary.GetPreferredHeight(200));
    const CMXColorScheme& scheme = GetColorScheme();
    const uitest::WindowImage image = uitest::PrintWindowToImage(&summary);
    const int h = summary.GetLineHeight();
    int shortPixels = 0;
    for (int y = h; y < h + 200; ++y)
        for (int x = 0; x < 200; ++x)
            shortPixels += image.Pixel(x, y) == scheme.summarySegments[1] ? 1 : 0;
    EXPECT_EQ(shortPixels, 0);
    // Eight directions around the centre show that the slice goes the whole way round. The
    // diagonal points lie about 85 pixels out, still inside a radius of 100.
    for (const CPoint& at : {CPoint(40, 0), CPoint(-40, 0), CPoint(0, 40), CPoint(0, -40), CPoint(60, 60),
                             CPoint(-60, -60), CPoint(60, -60), CPoint(-60, 60)})
        EXPECT_EQ(image.Pixel(100 + at.x, h + 100 + at.y), scheme.summarySegments[0]) << at.x << "," << at.y;
    // The legend still lists both, the short sector in its own colour.
    EXPECT_EQ(image.Pixel(2, h + 200 + h + h / 2), scheme.summarySegments[1]);
}

TEST_F(BalancesSummaryTest, ThePieAndTheLegendArePaintedInTheSectorColours)
{
    AddPosition(1, 101, 100, 10); // sector 7: 3/4 of the value
    AddPosition(2, 102, 100, 10 / 3.0);
    CTavroPositionSummaryWnd& summary = balances.Summary();
    summary.Refresh(0);
    summary.MoveWindow(0, 0, 200, summary.GetPreferredHeight(200));
    const CMXColorScheme& scheme = GetColorScheme();
    const uitest::WindowImage image = uitest::PrintWindowToImage(&summary);
    const int h = summary.GetLineHeight();
    // The pie's centre row: the first sector runs counter-clockwise from 3 o'clock over
    // three quarters of the turn, so the left of the centre is sector 7's colour; the
    // quarter below-right is sector 9's.
    const int cx = 100;
    const int cy = h + 100;
    EXPECT_EQ(image.Pixel(cx - 50, cy - 5), scheme.summarySegments[0]);
    // This point lies about 18 degrees below 3 o'clock, which is some 342 degrees
    // counter-clockwise and so past the 270 where the first sector ends.
    EXPECT_EQ(image.Pixel(cx + 60, cy + 20), scheme.summarySegments[1]);
    // The legend rows under the pie, in sector order.
    EXPECT_EQ(image.Pixel(2, h + 200 + h / 2), scheme.summarySegments[0]);
    EXPECT_EQ(image.Pixel(2, h + 200 + h + h / 2), scheme.summarySegments[1]);
    // The title band.
    EXPECT_EQ(image.Pixel(2, 2), scheme.headerBackground);
}
