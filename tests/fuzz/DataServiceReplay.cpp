// The data-service target's seeds, replayed without the fuzzer.

#include "tests/fuzz/DataServiceFuzzInput.h"
#include "tests/fuzz/FuzzReplay.h"

// Runs the data-service fuzz entry on each seed in turn, sharing one scratch client and its folder
// until main returns.
int main(int argc, char** argv)
{
    dataservice_fuzz::Scratch scratch;
    return fuzz_replay::ReplayMain(argc, argv,
                                   [&scratch](const std::uint8_t* data, std::size_t size)
                                   { return dataservice_fuzz::DataServiceFuzzInput(scratch, data, size); });
}
