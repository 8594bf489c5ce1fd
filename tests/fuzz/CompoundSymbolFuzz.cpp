// libFuzzer target for compound symbol texts: parsing, the text form and normalising.

#include "tests/fuzz/CompoundSymbolFuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return compound_fuzz::CompoundSymbolFuzzInput(data, size);
}
