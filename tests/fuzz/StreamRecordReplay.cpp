// The stream-record target's seeds, replayed without the fuzzer.

#include "tests/fuzz/FuzzReplay.h"
#include "tests/fuzz/StreamRecordFuzzInput.h"

int main(int argc, char** argv)
{
    return fuzz_replay::ReplayMain(argc, argv, streamrecord_fuzz::StreamRecordFuzzInput);
}
