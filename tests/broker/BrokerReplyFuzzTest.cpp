#include "tests/broker/ReplyShapes.h"
#include "tests/fuzz/BrokerReplyFuzzInput.h"

#include "broker/BrokerTime.h"

#include <gtest/gtest.h>

#include <random>

// The REST-reply fuzz target's checks over seeded replies: every handler's shapes, then the
// same bodies cut, flipped and lengthened at random.
TEST(BrokerReplyFuzzTest, SeededRepliesPassTheFuzzChecks)
{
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
    std::mt19937 random(20261216);
    for (const std::string& seed : seeds)
    {
        for (int round = 0; round < 1000; ++round)
        {
            std::string input = seed;
            const int edits = static_cast<int>(random() % 4);
            for (int e = 0; e < edits && !input.empty(); ++e)
            {
                const std::size_t at = random() % input.size();
                switch (random() % 3)
                {
                case 0:
                    input[at] = "{}[],:\"0x"[random() % 9];
                    break;
                case 1:
                    input.resize(at);
                    break;
                default:
                    input.insert(at, 1, static_cast<char>(random()));
                }
            }
            ASSERT_EQ(brokerreply_fuzz::BrokerReplyFuzzInput(
                          reinterpret_cast<const std::uint8_t*>(input.data()), input.size()),
                      0);
        }
    }
}
