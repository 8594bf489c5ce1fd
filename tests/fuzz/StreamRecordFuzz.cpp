// libFuzzer target for the broker's streaming record reader.

#include "tests/fuzz/StreamRecordFuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return streamrecord_fuzz::StreamRecordFuzzInput(data, size);
}
