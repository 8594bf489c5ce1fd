// The launcher's data service answers from its market: the market's symbols, the
// volatility of its prices, options activity that varies from day to day, scans,
// group strength and the heat map of its groups.

#include "tools/demo/DemoDataService.h"
#include "tests/peers/FakeMarket.h"
#include "tools/demo/DemoMarket.h"

#include <gtest/gtest.h>

#include <ctime>
#include <set>
#include <string>

namespace
{
// Calls the answer builders directly, with no server or connection between. The tests hold the
// same market object that the answers were built from, so expected values can be computed from it
// instead of being written down. Each test gets a fresh fixture, and the fixed seed makes its
// market the same one every time.
class DemoDataService : public testing::Test
{
protected:
    Json::Value Ask(const std::string& path, std::vector<std::pair<std::string, std::string>> query)
    {
        FakeDataServiceCall call;
        call.path = path;
        call.query = std::move(query);
        // at() throws for a path that has no answer, so a mistyped path fails the test instead of
        // adding an empty entry.
        return answers.at(path)(call);
    }

    // Declared before answers, because members are initialized in this order and MarketAnswers
    // needs the market.
    std::shared_ptr<DemoMarket> market = std::make_shared<DemoMarket>(20261216);
    std::map<std::string, FakeDataService::Builder> answers = MarketAnswers(market);
    const FakeMarketStock& stock = SyntheticMarketStocks().front();
};

TEST_F(DemoDataService, TheSymbolListIsTheMarketsAndItsGroupsAreInTheDirectory)
{
    const Json::Value list = Ask("/data/symbollist", {});
    ASSERT_EQ(list["Data"].size(), SyntheticMarketStocks().size());
    std::set<std::string> groups;
    // Kept in a variable so that the document outlives the loop over its entries.
    const Json::Value directory = Ask("/data/groupsector", {});
    for (const Json::Value& entry : directory["Info"])
        groups.insert(entry["Symbol"].asString());
    // Record i must be stock i: the list keeps the market's order, not just its symbols.
    for (Json::ArrayIndex i = 0; i < list["Data"].size(); ++i)
    {
        const Json::Value& record = list["Data"][i];
        EXPECT_EQ(record["Symbol"].asString(), SyntheticMarketStocks()[i].symbol);
        EXPECT_EQ(record["Optionable"].asBool(), SyntheticMarketStocks()[i].optionRoot != 0);
        EXPECT_TRUE(groups.count(record["GroupIndex"].asString())) << record["GroupIndex"];
        EXPECT_TRUE(groups.count(record["SectorIndex"].asString())) << record["SectorIndex"];
    }
}

TEST_F(DemoDataService, VolatilityIsThatOfThePricesAndTheOptions)
{
    const Json::Value header = Ask("/data/spreadsymbolheader", {{"symbol", stock.symbol}});
    // The query carries no time, so the clock is read here, just after the answer; the tolerance
    // of 0.01 absorbs the small difference between the two moments.
    const long long now = static_cast<long long>(std::time(nullptr));
    EXPECT_NEAR(header["HV20"].asDouble(), market->HistoricalVolatility(stock.uic, now, 20), 0.01);
    EXPECT_NEAR(header["HV180"].asDouble(), market->HistoricalVolatility(stock.uic, now, 180), 0.01);
    // Two windows of different length should not agree; equal values would mean that the length
    // was ignored.
    EXPECT_NE(header["HV5"].asDouble(), header["HV90"].asDouble());
    EXPECT_NEAR(header["CIVCall"].asDouble(), market->AtTheMoneyVolatility(stock.uic, now, 30.0 / 365.0),
                0.01);
    EXPECT_GT(header["CIVPut"].asDouble(), header["CIVCall"].asDouble()) << "puts below the money carry more";
    // An unknown symbol gets an answer without the volatility fields, not one with zeros.
    EXPECT_FALSE(Ask("/data/spreadsymbolheader", {{"symbol", "NONE"}}).isMember("HV20"));
}

TEST_F(DemoDataService, OptionsVolumeFollowsTheTradingDays)
{
    const Json::Value study = Ask("/data/ovmstudy", {{"symbol", stock.symbol}, {"numbars", "20"}});
    ASSERT_EQ(study["Data"].size(), 20u);
    std::set<double> volumes;
    // Starting from 0, each date must be greater than the one before: oldest first, with no day
    // twice.
    int previous = 0;
    for (const Json::Value& bar : study["Data"])
    {
        EXPECT_GT(bar["BarDate"].asInt(), previous);
        previous = bar["BarDate"].asInt();
        EXPECT_GT(bar["CallVolume"].asDouble(), 0);
        EXPECT_GT(bar["PutOI"].asDouble(), 0);
        volumes.insert(bar["CallVolume"].asDouble());
    }
    // At least 16 of the 20 volumes must differ, which leaves room for a few chance repeats.
    EXPECT_GT(volumes.size(), 15u) << "each day its own volume";
    // Counts out of range are held to it.
    EXPECT_EQ(Ask("/data/ovmstudy", {{"symbol", stock.symbol}, {"numbars", "-5"}})["Data"].size(), 1u);
    EXPECT_LE(Ask("/data/ovmstudy", {{"symbol", stock.symbol}, {"numbars", "99999999"}})["Data"].size(),
              500u);
}

TEST_F(DemoDataService, ScansStrengthAndTheHeatMapAreOfTheMarket)
{
    const long long now = static_cast<long long>(std::time(nullptr));
    const Json::Value scan = Ask("/data/scan", {{"scannum", "1001"}});
    ASSERT_EQ(scan["Data"].size(), SyntheticMarketStocks().size());
    EXPECT_EQ(scan["Data"][0]["sym"].asString(), stock.symbol);
    // The price may tick between reading the clock and building the scan, hence the wide
    // tolerance.
    EXPECT_NEAR(scan["Data"][0]["last"].asDouble(), market->Stock(stock.uic, now).last, 0.5);
    // The day's movers come best first, and only those that moved that way.
    struct Ranked
    {
        const char* scan;
        double (*measure)(const Json::Value&);
    };
    // Each measure is signed so that a larger value ranks higher: a change of -3 counts as 3 for
    // the losers. The relative ones divide by the previous close, which is last minus change: with
    // a last of 110 and a change of 10, that is 10 / 100 = 0.1.
    const Ranked ranked[] = {
        {"660", [](const Json::Value& row) { return row["change"].asDouble(); }},
        {"670", [](const Json::Value& row) { return -row["change"].asDouble(); }},
        {"680", [](const Json::Value& row)
         { return row["change"].asDouble() / (row["last"].asDouble() - row["change"].asDouble()); }},
        {"690", [](const Json::Value& row)
         { return -row["change"].asDouble() / (row["last"].asDouble() - row["change"].asDouble()); }},
    };
    for (const Ranked& r : ranked)
    {
        // A copy, not a reference: the answer it is taken from is a temporary that ends with this
        // statement.
        const Json::Value rows = Ask("/data/scan", {{"scannum", r.scan}})["Data"];
        ASSERT_GT(rows.size(), 0u) << r.scan;
        EXPECT_LT(rows.size(), SyntheticMarketStocks().size()) << r.scan;
        for (Json::ArrayIndex i = 0; i < rows.size(); ++i)
        {
            EXPECT_GT(r.measure(rows[i]), 0.0) << r.scan;
            if (i > 0)
            {
                // Ties are allowed, so equal moves may stand in either order.
                EXPECT_GE(r.measure(rows[i - 1]), r.measure(rows[i])) << r.scan;
            }
        }
    }
    const Json::Value options = Ask("/data/scan", {{"scannum", "2000001"}});
    for (const Json::Value& row : options["Data"])
        EXPECT_EQ(row["corp"].asString(), "C");

    const Json::Value strength =
        Ask("/data/groupstrength", {{"Symbols", "$GRP401"}, {"Fields", "mtrend,last"}, {"NumBars", "5"}});
    // One symbol asked for gives one entry, and five bars give five rows; the last price comes
    // beside the rows, in AdditionalData.
    ASSERT_EQ(strength["GroupStrength"].size(), 1u);
    EXPECT_EQ(strength["GroupStrength"][0]["Data"].size(), 5u);
    EXPECT_TRUE(strength["GroupStrength"][0]["AdditionalData"].isMember("last"));

    const Json::Value directory = Ask("/data/optionsvolumeheatmap", {{"group", "0"}});
    ASSERT_GT(directory["Sectors"].size(), 3u);
    // Group 0 asked for the directory; a code taken from it now asks for that group's members, so
    // no code has to be written into the test.
    const int group = directory["Sectors"][0]["Groups"][0]["Code"].asInt();
    const Json::Value members = Ask("/data/optionsvolumeheatmap", {{"group", std::to_string(group)}});
    ASSERT_GT(members["Symbols"].size(), 0u);
    for (const Json::Value& member : members["Symbols"])
    {
        // A member counts only if the market has the symbol and it has options, since the map
        // shows options volume.
        bool listed = false;
        for (const FakeMarketStock& known : SyntheticMarketStocks())
            listed = listed || (known.symbol == member["Symbol"].asString() && known.optionRoot != 0);
        EXPECT_TRUE(listed) << member["Symbol"];
        EXPECT_EQ(member["Values"].size(), 11u);
    }
}
} // namespace
