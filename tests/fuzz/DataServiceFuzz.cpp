// libFuzzer target for the data service's reply parsers and "hosts.json".

#include "tests/fuzz/DataServiceFuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static dataservice_fuzz::Scratch scratch;
    return dataservice_fuzz::DataServiceFuzzInput(scratch, data, size);
}
