#pragma once
// Tests: what the tagged-record store's loaders read of numbers. Every integer
// and double record that CFlexiStore::ReadNext returns is told to the hook,
// with the file and where the value lies in it, so that a test finds every
// number the program takes from its files without a list of them.

#include <cstdint>
#include <string>

struct FlexiNumericRead
{
    const std::string& path;
    std::int64_t valueOffset;
    std::int32_t tag;
    std::uint8_t kind; // 2 integer, 3 double
};

using FlexiNumericReadHook = void (*)(const FlexiNumericRead& read);

// Null (the program's state) tells nothing. The hook may be called on any
// thread that reads a store.
void SetFlexiNumericReadHook(FlexiNumericReadHook hook);
