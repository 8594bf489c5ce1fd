// The tagged-record store target's seeds, replayed without the fuzzer.

#include "tests/fuzz/FlexiStoreFuzzInput.h"
#include "tests/fuzz/FuzzReplay.h"

int main(int argc, char** argv)
{
    return fuzz_replay::ReplayMain(argc, argv, flexi_fuzz::FlexiStoreFuzzInput);
}
