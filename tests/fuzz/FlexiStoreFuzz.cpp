// libFuzzer target for the tagged-record store's reader and writer.

#include "tests/fuzz/FlexiStoreFuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return flexi_fuzz::FlexiStoreFuzzInput(data, size);
}
