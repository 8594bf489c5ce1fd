// Runs the compound symbol fuzz entry over seeded random texts built from the
// pieces the language is made of, so the ordinary build exercises what the
// fuzzer does.

#include "tests/fuzz/CompoundSymbolFuzzInput.h"

#include <gtest/gtest.h>

#include <iterator>
#include <random>

namespace compoundsymbolfuzztest
{
const char* const Pieces[] = {
    "=", "+",  "-", "*", "/",   ",",        "'",    "\"", "^",       " ",        "  ",   "IBM",
    "A", "e3", "2", "0", "0.5", "1e3",      "1e-7", ".",  "1000000", "0x10",     "inf",  "nan",
    "$", "@",  "_", "%", "#",   "\xC3\x84", "\t",   "--", "1e400",   "4.9e-324", "2.5 ", "BRK-B",
};

std::string RandomText(std::mt19937& random)
{
    std::string text;
    const int pieces = static_cast<int>(random() % 12);
    for (int i = 0; i < pieces; ++i)
    {
        if (random() % 8 == 0)
            text += static_cast<char>(random() & 0xFF);
        else
            text += Pieces[random() % std::size(Pieces)];
    }
    return text;
}

TEST(CompoundSymbolFuzz, SeededRandomTexts)
{
    std::mt19937 random(20240612);
    for (int i = 0; i < 20000; ++i)
    {
        const std::string text = RandomText(random);
        compound_fuzz::CompoundSymbolFuzzInput(reinterpret_cast<const std::uint8_t*>(text.data()),
                                               text.size());
    }
}

// Inputs the fuzzer found or that once broke the round trip.
TEST(CompoundSymbolFuzz, KnownTexts)
{
    for (const char* text : {"=1000000 AAPL", "='A,B',C", "=--2 AAPL", "='_X'", "='%X'+'#Y'", "='A\"B'",
                             "=\"A'B\"", "='\xC3\x84'", "=0.1234567 IBM", "=4.9e-324 X", "=1.7e308 X", "=,2",
                             "=X,-2 A*B", "=2 'A,B',C-D/E*F"})
    {
        SCOPED_TRACE(text);
        const std::string input(text);
        compound_fuzz::CompoundSymbolFuzzInput(reinterpret_cast<const std::uint8_t*>(input.data()),
                                               input.size());
    }
}
} // namespace compoundsymbolfuzztest
