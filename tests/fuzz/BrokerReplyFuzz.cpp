// libFuzzer target for the broker's REST reply bodies.

#include "tests/fuzz/BrokerReplyFuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return brokerreply_fuzz::BrokerReplyFuzzInput(data, size);
}
