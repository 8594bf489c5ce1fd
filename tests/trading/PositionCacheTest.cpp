/*
 * Feeds broker messages as JSON text into the caches of positions and net positions and checks the
 * stored records, the result of each update and the signals sent. Most tests run in order on one
 * cache, so a step relies on what the earlier ones left there. TakeSignals empties the list it
 * returns, which is why it is also called just to drop the signals of a preparing step.
 * ApplyUpdate is the path of the live feed and signals its changes, while AddPosition and
 * AddNetPosition fill a cache without a signal. DBL_MIN stands for a number that was never
 * received.
 */
#include "core/util/NumberText.h"
#include "tests/trading/CacheFixture.h"

namespace positioncache_test
{
// Adds a position cache and a message builder to the common fixture; the tests of net positions
// use CacheFixture directly and make their own cache.
class PositionCacheTest : public CacheFixture
{
protected:
    // A stock-option position of `amount` contracts of instrument `uic`.
    static std::string Position(int id, int uic, double amount, const char* extra = "")
    {
        // `extra` goes in after the closing brace of PositionBase, so it has to start with a
        // comma. The correlation key is made from the id (K1, K2), so two positions built here
        // with different ids never share one. AssetType is StockOption even for instrument 101.
        return "{\"PositionId\":\"" + std::to_string(id) + "\",\"NetPositionId\":\"N" + std::to_string(uic) +
               "\",\"PositionBase\":{\"AccountId\":\"ACC-1\",\"Uic\":" + std::to_string(uic) +
               ",\"AssetType\":\"StockOption\",\"Amount\":" + NumberToText(amount) +
               ",\"OpenPrice\":1.5,\"CorrelationKey\":\"K" + std::to_string(id) + "\"}" + extra + "}";
    }

    // Keeps the order of the cache, so the comparisons check the order of the records as well as
    // their presence.
    std::vector<std::int32_t> Ids()
    {
        std::vector<std::int32_t> ids;
        for (const BrokerPosition& position : cache.CopyPositions())
            ids.push_back(position.positionId);
        return ids;
    }

    // Context() can be called here because the base fixture is constructed before this member.
    CTavroPositions cache{Context()};
};
} // namespace positioncache_test

using positioncache_test::PositionCacheTest;

TEST_F(PositionCacheTest, DeltasAddUpdateDeleteAndReplace)
{
    // New positions are added with their instrument.
    EXPECT_TRUE(cache.ApplyUpdate(Parse(Position(1, 9001, 2))));
    EXPECT_TRUE(cache.ApplyUpdate(Parse(Position(2, 101, 100))));
    // An added position sends two signals, /1 and /128, so two additions give four.
    EXPECT_EQ(TakeSignals(), (std::vector<std::string>{"ACC-1/1", "ACC-1/128", "ACC-1/1", "ACC-1/128"}));
    EXPECT_EQ(Ids(), (std::vector<std::int32_t>{1, 2}));
    const BrokerPosition first = cache.CopyPositions()[0];
    EXPECT_EQ(first.amount, 2);
    EXPECT_EQ(first.openPrice, 1.5);
    // The position points at the fixture's own instrument record; the comparison is of addresses,
    // so an equal copy would fail it.
    EXPECT_EQ(first.instrument, &instruments[9001]);
    EXPECT_TRUE(first.priced);

    // A price change is no history.
    EXPECT_TRUE(cache.ApplyUpdate(Parse(R"({"PositionId":"1","PositionView":{"CurrentPrice":2.25}})")));
    // Just the /1 signal this time, without the /128 that an addition or a deletion also sends.
    EXPECT_EQ(TakeSignals(), std::vector<std::string>{"ACC-1/1"});
    EXPECT_EQ(cache.CopyPositions()[0].currentPrice, 2.25);

    // Costs join the profit.
    cache.ApplyUpdate(Parse(R"({"PositionId":"1","PositionView":{"TradeCostsTotalInBaseCurrency":-2,
                                 "ProfitLossOnTradeInBaseCurrency":30}})"));
    // The costs arrive as a negative number and are added: 30 + -2 = 28.
    EXPECT_EQ(cache.CopyPositions()[0].profitLoss, 28);
    TakeSignals();

    // A delta without a view or a deletion changes nothing.
    EXPECT_FALSE(cache.ApplyUpdate(Parse(R"({"PositionId":"1","Greeks":{"InstrumentDelta":0.7}})")));
    EXPECT_TRUE(TakeSignals().empty());

    // A position that names a related one replaces it.
    EXPECT_TRUE(cache.ApplyUpdate(Parse(R"({"PositionId":"3","PositionBase":{"AccountId":"ACC-1","Uic":9001,
                                             "AssetType":"StockOption","Amount":1,"RelatedPositionId":1}})")));
    // Position 1 goes because it is the RelatedPositionId of position 3, which takes its place in
    // the same update.
    EXPECT_EQ(Ids(), (std::vector<std::int32_t>{2, 3}));
    // The replacement is announced once, with one pair of signals, not with a pair for the removal
    // and another for the addition.
    EXPECT_EQ(TakeSignals(), (std::vector<std::string>{"ACC-1/1", "ACC-1/128"}));

    // A deletion removes the record; one of a position no longer held brings nothing back.
    EXPECT_TRUE(cache.ApplyUpdate(Parse(R"({"PositionId":"2","__meta_deleted":true})")));
    EXPECT_EQ(TakeSignals(), (std::vector<std::string>{"ACC-1/1", "ACC-1/128"}));
    EXPECT_FALSE(cache.ApplyUpdate(Parse(R"({"PositionId":"2","__meta_deleted":true})")));
    EXPECT_EQ(Ids(), std::vector<std::int32_t>{3});
}

// Position 1 is stored before the flag is set, so that an addition, a deletion and a price change
// can each be shown to be refused with false.
TEST_F(PositionCacheTest, WhileIgnoringNothingChanges)
{
    cache.ApplyUpdate(Parse(Position(1, 9001, 2)));
    TakeSignals();
    cache.ignoreUpdates = true;
    EXPECT_FALSE(cache.ApplyUpdate(Parse(Position(2, 9001, 2))));
    EXPECT_FALSE(cache.ApplyUpdate(Parse(R"({"PositionId":"1","__meta_deleted":true})")));
    EXPECT_FALSE(cache.ApplyUpdate(Parse(R"({"PositionId":"1","PositionView":{"CurrentPrice":9}})")));
    EXPECT_EQ(Ids(), std::vector<std::int32_t>{1});
    // Position() sends no PositionView, so the price was never set and still has its DBL_MIN; a 9
    // here would mean that the refused update got through.
    EXPECT_EQ(cache.CopyPositions()[0].currentPrice, DBL_MIN);
    EXPECT_TRUE(TakeSignals().empty());
}

// Net totals are sums of greek times signed amount; averages divide that sum by the contracts,
// counted without their sign, of the positions that sent the greek.
TEST_F(PositionCacheTest, GreekTotalsCountPricedStockOptionsOnly)
{
    const GreekTotals none = cache.GetGreekTotals();
    // An empty cache answers DBL_MIN, not 0, because 0 is a possible total of real positions.
    EXPECT_EQ(none.averageDelta, DBL_MIN);
    EXPECT_EQ(none.netDelta, DBL_MIN);

    const char* greeks = R"(,"Greeks":{"InstrumentDelta":0.5,"InstrumentGamma":0.1,"MidVol":0.25})";
    cache.AddPosition(Parse(Position(1, 9001, 2, greeks)));
    cache.AddPosition(Parse(Position(2, 9002, -4, R"(,"Greeks":{"InstrumentDelta":-0.25})")));
    cache.AddPosition(Parse(Position(3, 9003, 10, greeks))); // not priced: its underlying is unknown
    // The message of position 4 says StockOption like the others, so what keeps it out of the
    // totals is not that text. Counted, it would add 0.5 * 100 to the net delta.
    cache.AddPosition(Parse(Position(4, 101, 100, greeks))); // not an option
    const GreekTotals totals = cache.GetGreekTotals();
    // 1 from the long position and 1 from the short one, whose two minus signs cancel out: 2 in
    // all.
    EXPECT_DOUBLE_EQ(totals.netDelta, 0.5 * 2 + -0.25 * -4);
    // The divisor is 2 + 4 = 6 contracts; with signed amounts it would be -2.
    EXPECT_DOUBLE_EQ(totals.averageDelta, 2.0 / 6);
    EXPECT_DOUBLE_EQ(totals.netGamma, 0.2);
    // Position 2 sent no gamma, so its 4 contracts are left out of the divisor: 0.2 / 2, not 0.2 /
    // 6.
    EXPECT_DOUBLE_EQ(totals.averageGamma, 0.1);
    // No position sent a theta or a vega, and a greek nobody sent stays DBL_MIN instead of
    // becoming 0.
    EXPECT_EQ(totals.netTheta, DBL_MIN);
    EXPECT_EQ(totals.averageVega, DBL_MIN);
    // MidVol is a fraction and is stored as a percentage: 0.25 becomes 25.
    EXPECT_DOUBLE_EQ(cache.CopyPositions()[0].impliedVolatility, 25);
    EXPECT_TRUE(TakeSignals().empty()); // the feed signals for what it adds

    cache.Clear();
    EXPECT_EQ(cache.GetGreekTotals().netDelta, DBL_MIN);
}

TEST_F(PositionCacheTest, RowsOfGroupedPositions)
{
    // The keys K1, K2 and K3 differ, so there is no group and no header row.
    for (int id : {1, 2, 3})
        cache.AddPosition(Parse(Position(id, 9001, 1)));
    EXPECT_EQ(CountPositionRows(cache), 3);
    // Positions 4 and 5 share a key: two rows and their header.
    cache.AddPosition(Parse(R"({"PositionId":"4","PositionBase":{"CorrelationKey":"S"}})"));
    cache.AddPosition(Parse(R"({"PositionId":"5","PositionBase":{"CorrelationKey":"S"}})"));
    // 3 single rows + 2 grouped rows + 1 header = 6. Positions 4 and 5 name no instrument and are
    // counted all the same.
    EXPECT_EQ(CountPositionRows(cache), 6);
}

TEST_F(CacheFixture, NetPositionDeltas)
{
    CTavroNetPositions cache(Context());
    EXPECT_TRUE(
        cache.ApplyUpdate(Parse(R"({"NetPositionId":"AAA","DisplayAndFormat":{"Symbol":"AAA","Decimals":2},
                                            "NetPositionView":{"Status":"Open"}})")));
    // Repeating the stored status is no change: the update returns false and sends nothing.
    EXPECT_FALSE(cache.ApplyUpdate(Parse(R"({"NetPositionId":"AAA","NetPositionView":{"Status":"Open"}})")));
    EXPECT_TRUE(cache.ApplyUpdate(Parse(R"({"NetPositionId":"AAA","NetPositionView":{"Status":"Closed"}})")));
    EXPECT_TRUE(cache.ApplyUpdate(
        Parse(R"({"NetPositionId":"AAA","NetPositionView":{"ProfitLossOnTradeInBaseCurrency":3}})")));
    const auto records = cache.CopyNetPositions();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].symbol, "AAA");
    // The last message held just a profit, so the status and the symbol come from earlier ones: a
    // field missing from a delta keeps its value.
    EXPECT_EQ(records[0].status, POSITION_STATUS_CLOSED);
    // Four updates but three signals, as the repeated status sent none.
    EXPECT_EQ(TakeSignals(), (std::vector<std::string>{"ACC-1/1", "ACC-1/1", "ACC-1/1"}));
}

// Most records of the positions stream carry only their position id: they name no net
// position and must not make a nameless one.
TEST_F(CacheFixture, RecordsWithoutANetPositionIdChangeNoNetPosition)
{
    CTavroNetPositions cache(Context());
    // Three ways to lack an id: no such field, an empty one, and a message that is an array
    // instead of an object.
    for (const char* text : {R"({"PositionId":"7","PositionView":{"CurrentPrice":2}})",
                             R"({"NetPositionId":"","DisplayAndFormat":{"Symbol":"AAA"}})", R"([1,2])"})
        EXPECT_FALSE(cache.ApplyUpdate(Parse(text))) << text;
    EXPECT_TRUE(cache.CopyNetPositions().empty());
    EXPECT_TRUE(TakeSignals().empty());
}

// A snapshot's positions fill the net positions quietly (the feed announces the account once)
// with the positions account; the account's own lists are emptied together.
TEST_F(CacheFixture, SnapshotNetPositionsAreQuietAndClearedWithTheAccount)
{
    auto net = std::make_shared<CTavroNetPositions>(Context());
    net->AddNetPosition(Parse(R"({"PositionId":"1","NetPositionId":"101__Stock",
                                  "NetPositionBase":{"PositionsAccount":"ACC-1"},
                                  "DisplayAndFormat":{"Symbol":"AAA","Decimals":3}})"));
    // The second position names the same net position but has no display data: it must neither add
    // a record nor wipe the symbol and decimals of the first.
    net->AddNetPosition(Parse(R"({"PositionId":"2","NetPositionId":"101__Stock"})"));
    EXPECT_TRUE(TakeSignals().empty());
    auto records = net->CopyNetPositions();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].symbol, "AAA");
    EXPECT_EQ(records[0].decimals, 3);
    EXPECT_EQ(records[0].positionsAccount, "ACC-1");

    TavroAccount account;
    account.accountId = "ACC-1";
    auto positions = std::make_shared<CTavroPositions>(Context());
    for (const char* text : {R"({"PositionId":"4","PositionBase":{"CorrelationKey":"S"}})",
                             R"({"PositionId":"5","PositionBase":{"CorrelationKey":"S"}})"})
        positions->AddPosition(Parse(text));
    account.positionCache = positions;
    account.netPositionCache = net;
    // Two positions with the same key and their header make 3 rows.
    EXPECT_EQ(CountPositionRows(account), 3);
    // The account shares ownership of both caches, so the emptying can be observed through the
    // test's own `net` pointer.
    ClearAccountData(account);
    EXPECT_TRUE(net->CopyNetPositions().empty());
    EXPECT_EQ(CountPositionRows(account), 0);
}
