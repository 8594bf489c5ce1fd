#pragma once

#include <cstdint>

// The word a subscriber passes with its callback and gets back with every call. It often
// carries the subscriber's own pointer, so it is pointer-sized.
using FeedUserWord = std::uintptr_t;
