// The compound-symbol target's seeds, replayed without the fuzzer.

#include "tests/fuzz/CompoundSymbolFuzzInput.h"
#include "tests/fuzz/FuzzReplay.h"

int main(int argc, char** argv)
{
    return fuzz_replay::ReplayMain(argc, argv, compound_fuzz::CompoundSymbolFuzzInput);
}
