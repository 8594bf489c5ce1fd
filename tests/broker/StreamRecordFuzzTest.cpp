/*
 * Feeds the stream record fuzz input function with valid encoded records and random variations of
 * them, expecting 0 from each call.
 */
#include "tests/broker/SeedMutations.h"
#include "tests/fuzz/StreamRecordFuzzInput.h"
#include "tests/peers/FakeBroker.h"

#include <gtest/gtest.h>

#include <random>

// The fuzz target's checks over seeded messages: well-formed records, then the same bytes
// cut, flipped and lengthened at random.
TEST(StreamRecordFuzzTest, SeededMessagesPassTheFuzzChecks)
{
    // The constant seed gives the generator the same sequence on each run, so a failing input can
    // be produced again.
    std::mt19937 random(20240611);
    const std::vector<std::string> seeds = {
        FakeBroker::EncodeRecord(1, "42", R"({"Uic":101,"Quote":{"Bid":1.5}})"),
        FakeBroker::EncodeRecord(2, "_heartbeat", R"([{"ReferenceId":"_heartbeat","Heartbeats":[]}])") +
            FakeBroker::EncodeRecord(3, "7",
                                     "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["),
        FakeBroker::EncodeRecord(4, std::string(255, '9'), "null"),
    };
    seedmutations::ForEachMutation(
        seeds, 2000, random, "",
        [](const std::string& input)
        {
            EXPECT_EQ(streamrecord_fuzz::StreamRecordFuzzInput(
                          reinterpret_cast<const std::uint8_t*>(input.data()), input.size()),
                      0);
            // HasFailure also sees failures recorded inside the checks, so the result stays false
            // from the first failure on.
            return !testing::Test::HasFailure();
        });
}
