/*
 * Checks two rules on small option chains held in memory: which strike counts as nearest to a
 * price for a call and for a put, and which options around a strike are collected into a set. Each
 * test builds its own chain, so none depends on another. The expected strikes are written out by
 * hand, not computed.
 */
#include "views/profiles/OptionStrikeRules.h"

#include "core/data/OptionTable.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

namespace strikerulestest
{
constexpr std::int32_t kExpiry = 1800000000;
constexpr std::int32_t kLater = kExpiry + 7 * 86400;

// Each strike gets a call and a put; strike and side go into the symbol, so distinct strikes give
// distinct symbols.
std::shared_ptr<OptionListIndexed> Chain(const std::vector<double>& strikes, std::int32_t expiry = kExpiry)
{
    COptionTable table;
    table.underlying = "XYZ";
    for (const double strike : strikes)
        for (const bool isCall : {true, false})
            table.Insert(OptionDescriptor("XYZ " + std::to_string(strike) + (isCall ? "C" : "P"), "", isCall,
                                          strike, expiry, false, false));
    return std::make_shared<OptionListIndexed>(table);
}
} // namespace strikerulestest

TEST(NearestStrikeOption, TakesTheStrikeOnItsSideUnlessItLiesMoreThanTwoPointEightTimesAsFar)
{
    using namespace strikerulestest;
    const auto chain = Chain({100, 105});
    struct Case
    {
        double price;
        double call;
        double put;
    };
    // At 101.5 the far strike is 3.5 / 1.5 = 2.33 times as far, under 2.8, so the call stays below
    // the price and the put above. At 100.5 it is 4.5 / 0.5 = 9 times, so the put gives up 105 for
    // 100.
    const Case cases[] = {
        {101.5, 100, 105},                   // 1.5 / 3.5 and 3.5 / 1.5
        {100.5, 100, 100},                   // 105 lies 9 times as far as 100
        {104.5, 105, 105},                   // 100 lies 9 times as far as 105
        {100.0, 100, 100},                   // on a strike
        {105.0, 105, 105}, {90.0, 100, 100}, // below every strike
        {120.0, 105, 105},                   // above every strike
    };
    for (const Case& c : cases)
    {
        const auto call = NearestStrikeOption(*chain, c.price, kExpiry, true);
        const auto put = NearestStrikeOption(*chain, c.price, kExpiry, false);
        ASSERT_TRUE(call && put) << c.price;
        EXPECT_EQ(call->strike, c.call) << c.price;
        EXPECT_EQ(put->strike, c.put) << c.price;
        EXPECT_EQ(call->isCall, true);
        EXPECT_EQ(put->isCall, false);
    }
}

TEST(NearestStrikeOption, LooksAtTheFirstExpirationNotBeforeTheOneAsked)
{
    using namespace strikerulestest;
    const auto chain = Chain({100, 105}, kLater);
    const auto found = NearestStrikeOption(*chain, 101.0, kExpiry, true);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->expiry, kLater);
    // One second past the only expiry nothing qualifies; the result is empty and does not fall
    // back to an earlier date.
    EXPECT_FALSE(NearestStrikeOption(*chain, 101.0, kLater + 1, true));
}

TEST(CollectOptionsAroundStrike, TakesNStrikesBelowAndAboveOnBothAtTheMoneyStrikes)
{
    using namespace strikerulestest;
    std::vector<double> strikes;
    for (double s = 60; s <= 150; s += 5)
        strikes.push_back(s);
    const auto chain = Chain(strikes);
    std::set<OptionDescriptor> watched;
    // Calls around their strike 100 and around the put strike 105, as the watch list does.
    for (const double atm : {100.0, 105.0})
        CollectOptionsAroundStrike(*chain->calls.at(kExpiry), atm, 3, watched);
    std::vector<double> got;
    for (const OptionDescriptor& option : watched)
        got.push_back(option.strike);
    // Three strikes each side of 100 give 85 to 115, and of 105 give 90 to 120; the set merges the
    // overlap into 8 entries. The order counts too: 85 precedes 100 as a number, though not as
    // symbol text.
    EXPECT_EQ(got, (std::vector<double>{85, 90, 95, 100, 105, 110, 115, 120}));
}

TEST(CollectOptionsAroundStrike, StopsAtTheEndsAndTakesNothingOffTheListedStrikes)
{
    using namespace strikerulestest;
    const auto chain = Chain({100, 105, 110});
    std::set<OptionDescriptor> watched;
    CollectOptionsAroundStrike(*chain->puts.at(kExpiry), 102.5, 3, watched);
    EXPECT_TRUE(watched.empty());
    // Nothing lies below 100 and two strikes lie above, so 1 + 2 = 3 options.
    CollectOptionsAroundStrike(*chain->puts.at(kExpiry), 100, 3, watched);
    EXPECT_EQ(watched.size(), 3u);
}
