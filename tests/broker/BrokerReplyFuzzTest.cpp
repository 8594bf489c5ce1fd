/*
 * Feeds broker replies, as raw bytes, to the same entry point the fuzz target uses, so an ordinary
 * test run covers it. Hand-written bodies and the basic shapes form the seeds, and mutations of
 * them follow.
 */
#include "tests/broker/ReplyShapes.h"
#include "tests/broker/SeedMutations.h"
#include "tests/fuzz/BrokerReplyFuzzInput.h"

#include "broker/BrokerTime.h"

#include <gtest/gtest.h>

#include <random>

// The REST-reply fuzz target's checks over seeded replies: every handler's shapes, then the
// same bodies cut, flipped and lengthened at random.
TEST(BrokerReplyFuzzTest, SeededRepliesPassTheFuzzChecks)
{
    // Set before the first input, since the seeds carry session times and expiry dates.
    UseExchangeTimeZone();
    std::vector<std::string> seeds = {
        R"({"Data":[{"AssetType":"Stock","Symbol":"AAA:xnys","Identifier":101,"GroupId":11,)"
        R"("TradingSessions":{"Sessions":[{"State":"AutomatedTrading","StartTime":"1969-12-31T14:30:00Z",)"
        R"("EndTime":"2030-01-15T21:00:00Z"}]}}],"__next":"/next"})",
        R"({"Snapshot":{"Data":[{"Uic":101,"Quote":{"Bid":20.95}}]},"ReferenceId":"3"})",
        R"({"OptionSpace":[{"Expiry":"2030-01-18","SpecificOptions":[{"PutCall":"Call","StrikePrice":40}]}]})",
        R"({"ErrorInfo":{"Message":"Market closed"},"ModelState":{"Legs":["Leg 2"]},"Orders":[{"OrderId":"8"}]})",
    };
    for (const reply_shapes::Shape& shape : reply_shapes::BasicShapes())
        seeds.push_back(shape.body);
    // The fixed seed makes every run try the same inputs, so a failing one can be reproduced.
    std::mt19937 random(20261216);
    seedmutations::ForEachMutation(
        seeds, 1000, random, "{}[],:\"0x",
        [](const std::string& input)
        {
            EXPECT_EQ(brokerreply_fuzz::BrokerReplyFuzzInput(
                          reinterpret_cast<const std::uint8_t*>(input.data()), input.size()),
                      0);
            // Answers false once an expectation has failed, and true until then.
            return !testing::Test::HasFailure();
        });
}
