#include "tests/fuzz/StreamRecordFuzzInput.h"
#include "tests/peers/FakeBroker.h"

#include <gtest/gtest.h>

#include <random>

// The fuzz target's checks over seeded messages: well-formed records, then the same bytes
// cut, flipped and lengthened at random.
TEST(StreamRecordFuzzTest, SeededMessagesPassTheFuzzChecks)
{
    std::mt19937 random(20240611);
    const std::string seeds[] = {
        FakeBroker::EncodeRecord(1, "42", R"({"Uic":101,"Quote":{"Bid":1.5}})"),
        FakeBroker::EncodeRecord(2, "_heartbeat", R"([{"ReferenceId":"_heartbeat","Heartbeats":[]}])") +
            FakeBroker::EncodeRecord(3, "7",
                                     "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["),
        FakeBroker::EncodeRecord(4, std::string(255, '9'), "null"),
    };
    for (const std::string& seed : seeds)
    {
        for (int round = 0; round < 2000; ++round)
        {
            std::string input = seed;
            const int edits = static_cast<int>(random() % 4);
            for (int e = 0; e < edits && !input.empty(); ++e)
            {
                const std::size_t at = random() % input.size();
                switch (random() % 3)
                {
                case 0:
                    input[at] = static_cast<char>(random());
                    break;
                case 1:
                    input.resize(at);
                    break;
                default:
                    input.insert(at, 1, static_cast<char>(random()));
                }
            }
            ASSERT_EQ(streamrecord_fuzz::StreamRecordFuzzInput(
                          reinterpret_cast<const std::uint8_t*>(input.data()), input.size()),
                      0);
        }
    }
}
