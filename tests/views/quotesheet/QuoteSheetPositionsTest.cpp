/*
 * Covers the way from pasted position text to an option spread: text becomes records, rows form
 * groups, groups get subtotals, and a group's legs become a spread or a message that refuses it. A
 * group is known only by the order and roles of its rows, a header label first, then legs, then a
 * subtotal as its end, so the tests build their row lists in that order. OptionFeed stands in for
 * the feed's reading of option symbols and keeps the leg texts short.
 */
#include "views/quotesheet/QuoteSheetPositions.h"

#include "core/util/NumberText.h"
#include "options/spread/OptionSpread.h"
#include "tests/fakes/FakeFeed.h"

#include <gtest/gtest.h>

namespace qspositions_test
{
// A feed that reads "ROOT/C<strike>" and "ROOT/P<strike>" as options of ROOT.
class OptionFeed : public CFakeFeed
{
public:
    // "IBM/C150" has its slash at 3, which gives the root "IBM", a call and a strike of 150. A
    // letter other than C after the slash makes a put.
    bool ParseOptionSymbol(const std::string& symbol, std::string& root, double& strike, std::int32_t& expiry,
                           bool& isCall) override
    {
        const auto slash = symbol.find('/');
        // Without at least a letter after the slash there is no option: for "IBM/" 3 + 2 is more
        // than its length of 4.
        if (slash == std::string::npos || slash + 2 > symbol.size())
            return false;
        root = symbol.substr(0, slash);
        isCall = symbol[slash + 1] == 'C';
        strike = TextToNumber(symbol.substr(slash + 2));
        // The same expiry for every option, so legs never differ by it.
        expiry = 1700000000;
        return true;
    }
};

// The defaults describe a row without a position: size 0, and DBL_MIN for an entry and profit that
// are not there.
std::unique_ptr<QuoteSheetRow> Row(const std::string& text, int kind, int role, double size = 0,
                                   double entry = DBL_MIN, double profit = DBL_MIN)
{
    auto row = std::make_unique<QuoteSheetRow>();
    row->text = text;
    row->displayKind = kind;
    row->groupRole = role;
    row->size = size;
    row->entry = entry;
    row->profit = profit;
    return row;
}

// Takes the list by value and hands it back, so calls can be nested into a list of legs. The rows
// are held by unique pointers, so an existing list has to be moved in.
QuoteSheetRows Leg(QuoteSheetRows rows, const std::string& text, double size = 0, double entry = DBL_MIN)
{
    rows.push_back(Row(text, QS_ROW_QUOTE, QS_GROUP_LEG, size, entry));
    return rows;
}
} // namespace qspositions_test

TEST(QuoteSheetPositions, PositionTextTokensBecomeRecords)
{
    // Line ends and commas both separate tokens, and the text after a tab is dropped. The bare
    // number and the empty token before ",aapl" make no record, which leaves five. A token with
    // "&Symbol=" becomes a leg, a plain symbol belongs to no group.
    const auto records = ParsePositionText(
        "&Strategy=Iron fly\r\n&Symbol=ibm/c150&Contracts=2&Entry=1.5,&Symbol=IBM/P140&Contracts=-2\n"
        "msft\tMicrosoft\n12345\n,aapl");
    ASSERT_EQ(records.size(), 5u);
    EXPECT_EQ(records[0].text, "Iron fly");
    EXPECT_EQ(records[0].displayKind, QS_ROW_LABEL);
    EXPECT_EQ(records[0].groupRole, QS_GROUP_HEADER);
    EXPECT_EQ(records[1].text, "IBM/C150");
    EXPECT_EQ(records[1].size, 2);
    EXPECT_EQ(records[1].entry, 1.5);
    EXPECT_EQ(records[1].groupRole, QS_GROUP_LEG);
    EXPECT_EQ(records[2].size, -2);
    EXPECT_EQ(records[2].entry, DBL_MIN);
    EXPECT_EQ(records[3].text, "MSFT");
    EXPECT_EQ(records[3].groupRole, QS_GROUP_NONE);
    EXPECT_EQ(records[4].text, "AAPL");
    EXPECT_TRUE(HasStrategy(records));
    EXPECT_FALSE(HasStrategy(ParsePositionText("IBM,MSFT")));
}

TEST(QuoteSheetPositions, SubtotalsSumEachGroupAndALabelRestarts)
{
    using qspositions_test::Row;
    // The first group gives 10 - 4 = 6. The 99 of the quote after its subtotal lies in no group,
    // and label B has to clear it, or it would end up in the second subtotal. That one starts with
    // an old 5, which must be wiped and not left standing.
    QuoteSheetRows rows;
    rows.push_back(Row("A", QS_ROW_LABEL, QS_GROUP_HEADER));
    rows.push_back(Row("X/C1", QS_ROW_QUOTE, QS_GROUP_LEG, 1, 1, 10));
    rows.push_back(Row("X/C2", QS_ROW_QUOTE, QS_GROUP_LEG, 1, 1, -4));
    rows.push_back(Row("", QS_ROW_SUBTOTAL, QS_GROUP_END));
    rows.push_back(Row("Y", QS_ROW_QUOTE, QS_GROUP_NONE, 1, 1, 99));
    rows.push_back(Row("B", QS_ROW_LABEL, QS_GROUP_HEADER));
    rows.push_back(Row("Y/C1", QS_ROW_QUOTE, QS_GROUP_LEG));
    rows.push_back(Row("", QS_ROW_SUBTOTAL, QS_GROUP_END, 0, DBL_MIN, 5));
    ComputeSubtotals(rows);
    EXPECT_EQ(rows[3]->profit, 6);
    EXPECT_EQ(rows[7]->profit, DBL_MIN) << "legs without profit leave the subtotal empty";
}

TEST(QuoteSheetPositions, GroupRangeFromHeaderLegOrEnd)
{
    using qspositions_test::Row;
    QuoteSheetRows rows;
    rows.push_back(Row("S", QS_ROW_LABEL, QS_GROUP_HEADER));
    rows.push_back(Row("A", QS_ROW_QUOTE, QS_GROUP_LEG));
    rows.push_back(Row("B", QS_ROW_QUOTE, QS_GROUP_LEG));
    rows.push_back(Row("", QS_ROW_SUBTOTAL, QS_GROUP_END));
    rows.push_back(Row("C", QS_ROW_QUOTE, QS_GROUP_NONE));
    // Header, either leg or end row all lead to the same range, 1 to 2, which leaves out the
    // header and the subtotal.
    for (int hot : {0, 1, 2, 3})
    {
        int first = -1, last = -1;
        ASSERT_TRUE(FindGroupRange(rows, hot, first, last)) << hot;
        EXPECT_EQ(first, 1);
        EXPECT_EQ(last, 2);
    }
    int first = -1, last = -1;
    // Row 4 lies after the group's end and has no role; index 9 is past the list. Both must be
    // refused, not only the row without a group.
    EXPECT_FALSE(FindGroupRange(rows, 4, first, last));
    EXPECT_FALSE(FindGroupRange(rows, 9, first, last));
}

TEST(QuoteSheetPositions, SpreadLegsTakeDefaultsAndLegsOutOfViewStayIn)
{
    qspositions_test::OptionFeed feed;
    QuoteSheetRows rows;
    rows.push_back(qspositions_test::Row("IBM", QS_ROW_QUOTE, QS_GROUP_LEG));
    rows = qspositions_test::Leg(std::move(rows), "IBM/C150");
    rows = qspositions_test::Leg(std::move(rows), "IBM/P140", -2, 1.25);
    OptionSpread spread;
    std::string underlying, message;
    // None of the rows holds a live quote (all scrolled out of view): each is read from its text.
    ASSERT_TRUE(BuildSpread(rows, 0, 2, feed, spread, underlying, message)) << message;
    EXPECT_EQ(underlying, "IBM");
    ASSERT_EQ(spread.legs.size(), 3u);
    EXPECT_TRUE(spread.legs[0].isStock);
    // The rows' size of 0 means that none was given: a stock leg then takes 100 shares and an
    // option leg 1 contract, while a given size such as -2 is kept.
    EXPECT_EQ(spread.legs[0].quantity, 100);
    // A leg's price holds one of two things: a basis when the row has no entry (last price for
    // stock, bid/ask middle for an option), or the entry as a number.
    EXPECT_EQ(std::get<LegPriceBasis>(spread.legs[0].price), LegPriceBasis::Last);
    EXPECT_EQ(spread.legs[1].quantity, 1);
    EXPECT_EQ(std::get<LegPriceBasis>(spread.legs[1].price), LegPriceBasis::BidAskMid);
    EXPECT_EQ(spread.legs[2].quantity, -2);
    EXPECT_EQ(std::get<double>(spread.legs[2].price), 1.25);
    EXPECT_FALSE(spread.legs[2].isCall);
}

TEST(QuoteSheetPositions, SpreadsThatCannotBeBuiltAreRefusedWithTheirMessage)
{
    using qspositions_test::Leg;
    qspositions_test::OptionFeed feed;
    // Builds from the whole list and returns the refusal, so each case below is one line.
    const auto build = [&feed](const QuoteSheetRows& rows)
    {
        OptionSpread spread;
        std::string underlying, message;
        EXPECT_FALSE(BuildSpread(rows, 0, static_cast<int>(rows.size()) - 1, feed, spread, underlying, message));
        return message;
    };
    EXPECT_EQ(build(Leg(Leg({}, "IBM/C150"), "MSFT/C20")), "All legs must have same underlying contract.");
    // The same two symbols in the other order would be accepted, since a stock leg may stand
    // first.
    EXPECT_EQ(build(Leg(Leg({}, "IBM/C150"), "IBM")), "You can only have a stock leg as the first leg.");
    EXPECT_EQ(build(Leg(Leg({}, "IBM"), "IBM")), "You can only have one stock leg.");
    EXPECT_EQ(build(Leg(Leg({}, "BRK.B"), "=IBM+MSFT")), "There are no valid legs");
    // Strikes 100 to 108, one leg more than the allowed 8.
    QuoteSheetRows nine;
    for (int i = 0; i < 9; ++i)
        nine = Leg(std::move(nine), "IBM/C" + std::to_string(100 + i));
    EXPECT_EQ(build(nine), "You can only have a maximum of 8 legs.");

    // A pasted size that no leg can hold (strtod reads all of these) is refused, not cast.
    for (const char* contracts : {"1e12", "-1e12", "inf", "-inf", "nan", "1000001"})
    {
        // In C++ the cast of an infinite, NaN or too large double to an integer is undefined, so
        // the size has to be checked while it is still a double. 1000001 is the first value past
        // the limit.
        const std::vector<PastedRecord> pasted =
            ParsePositionText(std::string("&Symbol=IBM/C150&Contracts=") + contracts);
        ASSERT_EQ(pasted.size(), 1u) << contracts;
        EXPECT_EQ(build(Leg({}, "IBM/C150", pasted[0].size)),
                  "You can only have a maximum of 1000000 contracts or shares per leg.")
            << contracts;
    }
    OptionSpread spread;
    std::string underlying, message;
    // The limit itself is allowed, on the short side too.
    ASSERT_TRUE(BuildSpread(Leg({}, "IBM/C150", -1000000), 0, 0, feed, spread, underlying, message))
        << message;
    EXPECT_EQ(spread.legs[0].quantity, -1000000);
}
