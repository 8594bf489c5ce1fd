#pragma once
// std::regex for tests: every test source that matches text includes it from here.
//
// g++ 12 at -O2 warns that the std::function a state of std::regex's automaton
// (bits/regex_automaton.h) moves may be used uninitialised: a state holds a matcher only when
// it is a matching state, and moves it only then. A false alarm in the library's own code, which
// the compiler reports where it inlines it; off for this include only.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <regex>
#pragma GCC diagnostic pop
