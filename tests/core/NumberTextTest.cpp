// Numbers in keys, files, replies and symbols are written and read with a
// point, also while the process runs under a decimal-comma locale.
#include "core/util/NumberText.h"
#include "core/data/CompoundSymbol.h"
#include "core/data/DataFeed.h"
#include "core/util/DateTime.h"
#include "core/util/JsonAccess.h"
#include "core/util/NumberBounds.h"
#include "core/util/TextUtils.h"
#include "tests/support/TestLocale.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace numbertexttest
{
// Checks both forms of NumberToText, the shortest text and a fixed number of decimals. It is a
// plain function so that the same table can run again under the comma locale.
void ExpectWrites()
{
    // The shortest form still has no exponent: 1e-7 gives 0.0000001. With fixed decimals an exact
    // tie goes to the even digit, so -0.125 at two decimals gives -0.12.
    const struct
    {
        double value;
        int decimals; // -1: shortest
        const char* text;
    } cases[] = {
        {2.5, -1, "2.5"},
        {1000000, -1, "1000000"},
        {1e-7, -1, "0.0000001"},
        {-3, -1, "-3"},
        {0.1, -1, "0.1"},
        {0.0, -1, "0"},
        {150, 2, "150.00"},
        {2.0 / 3.0, 2, "0.67"},
        {2.0 / 3.0, 4, "0.6667"},
        {-0.125, 2, "-0.12"},
        {1e21, 0, "1000000000000000000000"},
        {INFINITY, -1, "inf"},
        {-INFINITY, 2, "-inf"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.decimals < 0 ? NumberToText(c.value) : NumberToText(c.value, c.decimals), c.text)
            << c.value << " with " << c.decimals;
}

void ExpectReads()
{
    // The length counts the characters used, leading blanks included: " 2.5x" uses 4 and leaves
    // the x. A comma ends the number, so "2,5" reads as 2 with length 1, and length 0 means that
    // no number was found.
    const struct
    {
        const char* text;
        double value;
        std::size_t length;
    } cases[] = {
        {"2.5", 2.5, 3}, {" 2.5x", 2.5, 4}, {"-1.5e2 IBM", -150, 6}, {"1e3 IBM", 1000, 3}, {"abc", 0, 0},
        {"", 0, 0},      {"0x10", 16, 4},   {"2,5", 2, 1},           {".5", 0.5, 2},       {"+7", 7, 2},
    };
    for (const auto& c : cases)
    {
        // Starts at a value no case expects, so "abc" and the empty text show that a failed read
        // writes 0 instead of leaving the old value.
        double value = -1;
        EXPECT_EQ(TextToNumber(c.text, value), c.length) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
    bool outOfRange = false;
    double value = 0;
    TextToNumber("1e999", value, &outOfRange);
    EXPECT_TRUE(outOfRange);
    // The flag is still true from the call before, so this also shows that a read within range
    // resets it.
    TextToNumber("1e99", value, &outOfRange);
    EXPECT_FALSE(outOfRange);
    // A text that is not terminated where the view ends.
    EXPECT_EQ(TextToNumber(std::string_view("12345", 2)), 12);
}

void ExpectRoundTrips()
{
    std::mt19937_64 random(7);
    // The ends of the range, and values that need many digits, such as 0.1 + 0.2, which is not the
    // double 0.3.
    std::vector<double> values = {DBL_MAX,   -DBL_MAX, DBL_MIN, std::numeric_limits<double>::denorm_min(),
                                  0.1 + 0.2, 1.0 / 3.0};
    for (int i = 0; i < 2000; ++i)
    {
        double value = 0;
        const std::uint64_t bits = random();
        std::memcpy(&value, &bits, sizeof value);
        // Random bits can also form NaN, which never equals itself, or an infinity; neither fits
        // this comparison.
        if (std::isfinite(value))
            values.push_back(value);
    }
    for (const double value : values)
    {
        const std::string text = NumberToText(value);
        EXPECT_EQ(text.find_first_of("eE,"), std::string::npos) << text;
        double back = 0;
        ASSERT_EQ(TextToNumber(text, back), text.size()) << text;
        EXPECT_EQ(back, value) << text;
    }
}

TEST(NumberTextTest, WritesAndReadsWithAPoint)
{
    ExpectWrites();
    ExpectReads();
    ExpectRoundTrips();
}

// The second argument is the unset value: 0 against 0 gives the default text, while 5 against 0
// gives 5.00.
TEST(NumberTextTest, FormatDoubleOrDefaultShowsTheDefaultOnlyForTheUnsetValue)
{
    EXPECT_EQ(FormatDoubleOrDefault(5, 0, ""), "5.00");
    EXPECT_EQ(FormatDoubleOrDefault(0, 0, ""), "");
    EXPECT_EQ(FormatDoubleOrDefault(0.0, 0.0, "0.0"), "0.0");
    EXPECT_EQ(FormatDoubleOrDefault(-1.005, 0, "x"), "-1.00"); // -1.005 is held as -1.00499...
    EXPECT_EQ(FormatDoubleOrDefault(-1, -1, "none"), "none");
}

// The process locale is set as the toolkit sets it from a German user's
// environment; nothing that goes into a key, a symbol or a reply follows it.
TEST(NumberTextTest, NothingFollowsADecimalCommaLocale)
{
    test_locale::ScopedLocale german("de_DE.UTF-8");
    if (!german.IsSet())
        GTEST_SKIP() << "de_DE.UTF-8 is neither installed nor can be compiled here";
    ASSERT_STREQ(localeconv()->decimal_point, ","); // the locale is really in force

    ExpectWrites();
    ExpectReads();
    ExpectRoundTrips();
    EXPECT_EQ(NormalizeCompoundSymbol("=2.5 SPY-1.5 QQQ"), "=2.5 SPY-1.5 QQQ");
    std::string key;
    // A strike written by the locale would read 150,00 and make a different key for the same
    // option.
    IDataFeed::MakeOptionKey(key, "IBM", 150.0, MakeLocalTime(2025, 1, 17, 0, 0, 0), true);
    EXPECT_EQ(key, "O:IBM 25A150.00D17");
    EXPECT_DOUBLE_EQ(ParseFraction("2.5"), 2.5);
    Json::Value reply;
    reply["Price"] = "101.5";
    EXPECT_EQ(JsonGetDouble(reply, "Price"), 101.5);
}
} // namespace numbertexttest

// Fractions are cut toward zero, so -2.9 gives -2. Infinities go to the nearer limit, and NaN,
// which has no order, gives the fourth argument, 7.
TEST(NumberTextTest, ClampToIntHoldsEveryDoubleToTheRange)
{
    const struct
    {
        double value;
        int expected;
    } cases[] = {
        {2.9, 2},         {-2.9, -2},         {0.0, 0}, {1e300, 1000},  {-1e300, -1000},
        {INFINITY, 1000}, {-INFINITY, -1000}, {NAN, 7}, {1000.5, 1000}, {-1000.5, -1000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ClampToInt(c.value, -1000, 1000, 7), c.expected) << c.value;
    // 3e9 lies above the largest 32-bit int, 2147483647, where a bare cast from double would be
    // undefined.
    EXPECT_EQ(ClampToInt(3e9, INT_MIN, INT_MAX, 0), INT_MAX);
    EXPECT_EQ(ClampToInt(-3e9, INT_MIN, INT_MAX, 0), INT_MIN);
}
