// The broker-reply target's seeds, replayed without the fuzzer.

#include "tests/fuzz/BrokerReplyFuzzInput.h"
#include "tests/fuzz/FuzzReplay.h"

int main(int argc, char** argv)
{
    return fuzz_replay::ReplayMain(argc, argv, brokerreply_fuzz::BrokerReplyFuzzInput);
}
