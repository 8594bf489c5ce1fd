/*
 * Checks which position rows may be combined in a group and how positions and groups turn into
 * closing ticket legs and option spreads. Rows are built directly from instruments and positions,
 * without a cache or a window. The group refers to the rows it is given and sets their
 * inComboGroup flag, so rows have to stay in place while they are members. A refusal for the
 * underlying or the number of legs reaches the message callback, and the tests compare those
 * texts.
 */
#include "trading/account/PositionComboGroup.h"

#include "broker/OrderOperations.h"
#include "trading/OrderEnums.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace positioncombogroup_test
{
// Rows of positions over a stock "aaa", its calls and puts, and a stock "bbb".
class PositionComboGroupTest : public testing::Test
{
protected:
    // The stocks come first because the options point at instrument 1; a std::map never moves its
    // entries, so that pointer stays valid as more are inserted. Five options, with strikes 150 to
    // 154, are one more than a group accepts.
    void SetUp() override
    {
        Instrument(1, "aaa", ASSET_STOCK, nullptr);
        Instrument(2, "bbb", ASSET_STOCK, nullptr);
        for (int i = 0; i < 5; ++i)
            Instrument(10 + i, "aaa/21g25c15" + std::to_string(i), ASSET_STOCK_OPTION, &instruments[1],
                       150 + i);
    }

    // A record without an underlying gets the expiry -1. isCall is set on every record, stocks
    // included.
    void Instrument(int id, const std::string& symbol, int type, const InstrumentRecord* underlying,
                    double strike = 0)
    {
        InstrumentRecord& record = instruments[id];
        record.instrumentId = id;
        record.symbol = symbol;
        record.assetTypeCode = type;
        record.underlying = underlying;
        record.strike = strike;
        record.isCall = true;
        record.expiry = underlying ? 1753056000 : -1;
    }

    // Each row is allocated on its own, so the returned reference stays valid when the vector
    // grows. Ids count up from 1 in the order of the calls.
    CTavroPositionRow& Row(int instrument, double amount, const std::string& key = "")
    {
        BrokerPosition position;
        position.instrument = &instruments[instrument];
        position.amount = amount;
        position.openPrice = 2.5;
        position.priced = true;
        position.positionId = static_cast<std::int32_t>(rows.size() + 1);
        position.correlationKey = key;
        rows.push_back(std::make_unique<CTavroPositionRow>("ACC-1", position, ""));
        return *rows.back();
    }

    std::map<int, InstrumentRecord> instruments;
    std::vector<std::unique_ptr<CTavroPositionRow>> rows;
    std::vector<std::string> messages;
    // Declared last and so destroyed first, while the rows it refers to and the list its callback
    // writes to still exist.
    PositionComboGroup group{true, [this](const std::string& text) { messages.push_back(text); }};
};
} // namespace positioncombogroup_test

using positioncombogroup_test::PositionComboGroupTest;

TEST_F(PositionComboGroupTest, TheAdmissionRulesKeepOneUnderlyingAndTheLegLimits)
{
    CTavroPositionRow& call = Row(10, 1);
    CTavroPositionRow& put = Row(11, 1);
    CTavroPositionRow& stock = Row(1, 100);
    EXPECT_TRUE(group.Add(call));
    EXPECT_TRUE(group.Add(put));
    // Two options may stand together, but a stock makes the group a combo, which has room for one
    // option beside it.
    EXPECT_FALSE(group.Add(stock));
    EXPECT_EQ(messages, std::vector<std::string>{"A Combo Group can only have 2 Legs."});
    EXPECT_FALSE(stock.inComboGroup);

    // With only the call the stock is accepted and goes first.
    EXPECT_EQ(group.Remove(put), 1);
    EXPECT_FALSE(put.inComboGroup);
    EXPECT_TRUE(group.Add(stock));
    // The stock was added after the call and still comes first.
    EXPECT_EQ(group.Members().front(), &stock);
    EXPECT_EQ(group.OrderKind(), ORDER_KIND_COMBINATION);

    group.Clear();
    EXPECT_FALSE(call.inComboGroup);
    messages.clear();
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(group.Add(Row(10 + i, 1)));
    EXPECT_FALSE(group.Add(Row(14, 1)));
    // The group is full, yet the message is about the underlying: that rule is checked before the
    // leg limits.
    EXPECT_FALSE(group.Add(Row(2, 100)));
    EXPECT_EQ(messages, (std::vector<std::string>{
                            "A Multileg Group can only have 4 Legs.",
                            "Only Positions with the same Underlying Instrument can be Grouped."}));

    group.Clear();
    messages.clear();
    EXPECT_TRUE(group.Add(Row(1, 100)));
    // Same underlying and still room for a second leg, but a combo takes a single stock row.
    EXPECT_FALSE(group.Add(Row(1, 50)));
    EXPECT_EQ(messages, std::vector<std::string>{"A Combo Group can only have 1 Underlying Leg."});

    // Without instrument, or not priced: refused silently.
    CTavroPositionRow& unpriced = Row(11, 1);
    unpriced.position.priced = false;
    messages.clear();
    EXPECT_FALSE(group.Add(unpriced));
    EXPECT_TRUE(messages.empty());
}

// Remove returns 0 for a row that is not a member, 1 for a removed one, and 2 if a remaining
// member has the same correlation key.
TEST_F(PositionComboGroupTest, RemovingReportsAMemberSharingTheKeyButAnEmptyKeySharesNothing)
{
    CTavroPositionRow& first = Row(10, 1, "K1");
    CTavroPositionRow& second = Row(11, 1, "K1");
    CTavroPositionRow& loose = Row(12, 1);
    CTavroPositionRow& looseToo = Row(13, 1);
    ASSERT_TRUE(group.Add(first) && group.Add(second) && group.Add(loose) && group.Add(looseToo));
    EXPECT_EQ(group.Remove(first), 2);
    // `looseToo` is still a member and its key is empty as well, but empty keys do not match: 1,
    // not 2.
    EXPECT_EQ(group.Remove(loose), 1);
    EXPECT_EQ(group.Remove(loose), 0);
}

TEST_F(PositionComboGroupTest, ClosingLegsAndSpreadsOfPositionsAndGroups)
{
    TicketLeg leg;
    // Starts at a value that is none of the expected kinds, so the call has to write it.
    int kind = -1;
    ASSERT_TRUE(ClosingLegOfPosition(Row(10, -2).position, leg, kind));
    // The sign of the position picks the action and the leg holds the size alone: -2 contracts
    // become a purchase of 2.
    EXPECT_EQ(leg.action, LEG_BUY_TO_CLOSE);
    EXPECT_EQ(leg.amount, 2);
    EXPECT_TRUE(leg.isOption);
    EXPECT_EQ(kind, ORDER_KIND_OPTION);
    ASSERT_TRUE(ClosingLegOfPosition(Row(1, 100).position, leg, kind));
    EXPECT_EQ(leg.action, LEG_SELL);
    EXPECT_EQ(kind, ORDER_KIND_STOCK);

    CTavroPositionRow& stock = Row(1, 100);
    CTavroPositionRow& call = Row(10, 1);
    ASSERT_TRUE(group.Add(call) && group.Add(stock));
    const std::vector<TicketLeg> legs = group.TicketLegs();
    ASSERT_EQ(legs.size(), 2u);
    EXPECT_FALSE(legs[0].isOption);
    // In a group the stock leg is a sell to close, whereas the same stock closed alone above was a
    // plain LEG_SELL.
    EXPECT_EQ(legs[0].action, LEG_SELL_TO_CLOSE);
    EXPECT_EQ(legs[1].action, LEG_SELL_TO_CLOSE);
    EXPECT_EQ(group.OrderKind(), ORDER_KIND_COMBINATION);

    const OptionSpread spread = group.BuildSpread();
    ASSERT_EQ(spread.legs.size(), 2u);
    EXPECT_TRUE(spread.legs[0].isStock);
    // The instrument's symbol is "aaa"; the spread has it in capitals.
    EXPECT_EQ(spread.legs[0].symbol, "AAA");
    EXPECT_EQ(spread.legs[1].symbol, "AAA/21G25C150");
    EXPECT_EQ(spread.legs[1].strike, 150);
    // In the spread of a group a leg carries the opening price that Row() set. std::get throws if
    // the variant holds the price basis instead, which would fail the test.
    EXPECT_EQ(std::get<double>(spread.legs[1].price), 2.5);

    OptionSpread single;
    std::string text;
    ASSERT_TRUE(SpreadFromPosition(Row(10, -3).position, single, text));
    EXPECT_EQ(text, "AAA");
    ASSERT_EQ(single.legs.size(), 1u);
    // Unlike a closing leg, a spread leg keeps the sign of the position.
    EXPECT_EQ(single.legs[0].quantity, -3);
    // The spread of a single position names a way to price the leg, not a number.
    EXPECT_EQ(std::get<LegPriceBasis>(single.legs[0].price), LegPriceBasis::BidAskMid);
}
