/*
 * Pins down how a number and an integer format code become display text, and how the helpers for
 * tick size, rounding, field width and scaling read the same codes. Most tests are tables of
 * value, code and expected text that run through one helper. Its output string starts with a known
 * text, so "cleared" and "left alone" can be told apart. Group names and symbol decimals come from
 * lookups installed for the whole process, so a test that sets them must also reset them.
 */
#include "core/util/DateTime.h"
#include "core/util/DisplayFormat.h"
#include "platform/paint/Resources.h"
#include "tests/support/TestLocale.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

namespace formatdisplaytest
{
struct Case
{
    double value;
    int code;
    const char* text;
};

// The out string is filled beforehand because FormatPrice doesn't write for an unknown code;
// `before` then comes back unchanged.
std::string Format(double value, int code, const std::string& before = "untouched")
{
    std::string out = before;
    FormatPrice(out, value, code);
    return out;
}

void ExpectAll(const std::vector<Case>& cases)
{
    for (const auto& c : cases)
        EXPECT_EQ(Format(c.value, c.code), c.text) << "value " << c.value << " code " << c.code;
}

// Restores the default services after a test installs its own.
struct LookupGuard
{
    // Runs on every way out of the test, early returns included; otherwise a later test in the
    // same process would see the lambdas installed here.
    ~LookupGuard()
    {
        SetFormatGroupNameLookup(nullptr);
        SetFormatSymbolDecimalsLookup(nullptr);
    }
};
} // namespace formatdisplaytest

using formatdisplaytest::ExpectAll;
using formatdisplaytest::Format;

TEST(FormatDisplayTest, MissingValueIsEmptyUnderEveryCode)
{
    // DBL_MIN marks a missing value. The check comes before the code is looked at: code 12 is
    // unknown and otherwise leaves the text alone, yet here it clears it.
    for (int code : {0, -1, 2, 11, 100, 150, 1000, 1004, 1006, 1007, 2000, 4000, 5008, 5800, 6001, 7000, 12})
        EXPECT_EQ(Format(DBL_MIN, code), "") << code;
}

TEST(FormatDisplayTest, Decimals)
{
    // Codes 0 to 10 give the number of decimals, and 1007 acts like 2. With 0 decimals the tie
    // -2.5 goes to the even -2. Code -1 shows six significant digits, so 1234567 turns into
    // 1.23457e+06.
    ExpectAll({
        {101.256, 0, "101"},
        {-2.5, 0, "-2"},
        {101.256, 2, "101.26"},
        {1.0, 10, "1.0000000000"},
        {3.14159, 1007, "3.14"},
        {0.000123, -1, "0.000123"},
        {1234567.0, -1, "1.23457e+06"},
        {-7.5, 3, "-7.500"},
    });
}

TEST(FormatDisplayTest, Percent)
{
    // Codes from 100 take a value already in percent; those from 6000 and 7000 take a fraction and
    // multiply it by 100, only the latter adding the sign. With no decimals the rest is cut off,
    // not rounded: 0.257 becomes 25.7 and shows as 25%. With decimals it is rounded, so 0.12345
    // under 7002 shows 12.35%.
    ExpectAll({
        {12.9, 100, "12%"},
        {-12.9, 100, "-12%"},
        {12.345, 101, "12.3%"},
        {12.345, 104, "12.3450%"},
        {0.125, 6000, "12"},
        {0.125, 6001, "12.5"},
        {0.125, 6004, "12.5000"},
        {0.257, 7000, "25%"},
        {0.12345, 7002, "12.35%"},
        {-0.5, 7001, "-50.0%"},
    });
}

TEST(FormatDisplayTest, ThousandsAndCommas)
{
    // Code 11 shortens only above 1000 in magnitude and drops the rest, so -1500 is -1K. Code 4000
    // writes 9,999 in full, gives 12345 one decimal as 12.3K and 123456 none. The last two rows
    // are the limits of a 32-bit integer; the magnitude of the lower one doesn't fit that type.
    ExpectAll({
        {1000, 11, "1000"},
        {1001, 11, "1K"},
        {-1500, 11, "-1K"},
        {1234567, 11, "1,234K"},
        {-1000, 11, "-1000"},
        {9999, 4000, "9,999"},
        {12345, 4000, "12.3K"},
        {123456, 4000, "123K"},
        {-12345, 4000, "-12.3K"},
        {999.9, 4000, "999"},
        {1234567, 4000, "1,234K"},
        {-1234567, 4001, "-1,234,567"},
        {1000, 4001, "1,000"},
        {999, 4001, "999"},
        {1234567.891, 4502, "1,234,567.89"},
        {-1234.5, 4501, "-1,234.5"},
        {12.5, 4503, "12.500"},
        {2147483647.0, 4001, "2,147,483,647"},
        {-2147483648.0, 4001, "-2,147,483,648"},
    });
}

TEST(FormatDisplayTest, IntegersAndKinds)
{
    // Code 3000 blanks an exact zero only: 0.5 is not zero, so it shows as "0" after truncation.
    // Values outside the 32-bit range are clamped and NaN becomes 0, because converting them
    // directly to an integer is undefined in C++.
    ExpectAll({
        {0, 2000, "0"},
        {42.9, 2000, "42"},
        {-42.9, 2000, "-42"},
        {0, 3000, ""},
        {5, 3000, "5"},
        {0.5, 3000, "0"},
        {1, 1008, "ETF"},
        {-1, 1008, "Option"},
        {0, 1008, "Equity"},
        {2, 1009, "Bull"},
        {-2, 1009, "Bear"},
        {0, 1009, ""},
        {1e12, 2000, "2147483647"},
        {-1e12, 2000, "-2147483648"},
        {std::nan(""), 2000, "0"},
    });
}

TEST(FormatDisplayTest, Fractions)
{
    // The denominator is the code minus 5000, and fractions are neither reduced nor rounded up:
    // 1.99 in eighths is 7.92, shown as 7/8. The sign survives a zero whole part, as in -0 1/2.
    // Code 5800 shows hundredths and then the remaining eighths of a hundredth: 101.255 is 101.25
    // plus 4/800.
    ExpectAll({
        {0.5, 5008, "0 4/8"},
        {1.75, 5004, "1 3/4"},
        {-1.25, 5004, "-1 1/4"},
        {2.0, 5032, "2"},
        {1.99, 5008, "1 7/8"},
        {7.9, 5000, "7"},
        {-0.5, 5002, "-0 1/2"},
        {101.25, 5800, "101.25"},
        {101.255, 5800, "101.25-4"},
        {-101.255, 5800, "-101.25-4"},
        {0.5, 6010, "0 505/1010"},
    });
}

TEST(FormatDisplayTest, Dates)
{
    // The value is read as year, month and day digits with any fraction dropped. An impossible
    // month or day gives an empty text.
    ExpectAll({
        {20240315, 1006, "Mar 15, 2024"},
        {20241301, 1006, ""},
        {20240015, 1006, ""},
        {0, 1006, ""},
        {-20240315, 1006, ""},
        {20250117.9, 1006, "Jan 17, 2025"},
    });
    // One string is reused throughout, so the empty results also prove that the previous text is
    // cleared.
    std::string out;
    FormatExpiryDateParts(out, 2025, 1, 17, true);
    EXPECT_EQ(out, "Jan 17, 2025 w");
    FormatExpiryDateParts(out, 2025, 13, 17, false);
    EXPECT_EQ(out, "");

    // Built as local time, so the expected calendar day doesn't depend on the time zone of the
    // machine.
    const std::int32_t expiry = MakeLocalTime(2025, 1, 17, 16, 0, 0);
    FormatExpiryDate(out, expiry, false);
    EXPECT_EQ(out, "Jan 17, 2025");
    FormatExpiryDate(out, expiry, true);
    EXPECT_EQ(out, "Jan 17, 2025 w");
    FormatExpiryDate(out, -1, false);
    EXPECT_EQ(out, "");
}

TEST(FormatDisplayTest, OptionDescription)
{
    const std::int32_t expiry = MakeLocalTime(2025, 1, 17, 0, 0, 0);
    std::string out;
    FormatOptionDescription(out, "IBM", expiry, false, 150, true);
    EXPECT_EQ(out, "IBM  Jan 17, 2025 $150.00 Call");
    FormatOptionDescription(out, "SPY", MakeLocalTime(2024, 3, 5, 0, 0, 0), true, 512.5, false);
    EXPECT_EQ(out, "SPY  Mar 05, 2024 w $512.50 Put");
    // An invalid expiry empties the whole description, not just its date.
    FormatOptionDescription(out, "IBM", -1, false, 150, true);
    EXPECT_EQ(out, "");
}

TEST(FormatDisplayTest, UnknownCodeLeavesTextAlone)
{
    // Several of these sit right beside valid codes: 105 follows 104, and 4500 comes before 4501.
    // Code 1001 needs ResolveQuoteFormat first.
    for (int code : {12, 99, 105, 1001, 1003, 4500, 4511, -2})
        EXPECT_EQ(Format(1.5, code, "keep"), "keep") << code;
}

TEST(FormatDisplayTest, StringTableAndGroupNames)
{
    formatdisplaytest::LookupGuard guard;
    EXPECT_EQ(Format(5, 1004), "Unknown"); // no directory yet
    EXPECT_EQ(Format(64991, 1000), "");

    // The guard resets the two lookups but not this registration, so the id should stay unique to
    // this test.
    RegisterString(64990, "Charts");
    SetFormatGroupNameLookup([](int id)
                             { return id == 12 ? std::string("Semiconductors") : std::string("Unknown"); });
    EXPECT_EQ(Format(64990.7, 1000), "Charts");
    EXPECT_EQ(Format(64991, 1000), "");
    EXPECT_EQ(Format(-1, 1000), ""); // no such id, and no wrap to a huge unsigned
    EXPECT_EQ(Format(12.7, 1004), "Semiconductors");
    EXPECT_EQ(Format(12, 1005), "Semiconductors");
    EXPECT_EQ(Format(13, 1005), "Unknown");
    // The lambda would answer "Unknown" for 0 and -12, so the empty result shows that ids below 1
    // never display a lookup's answer.
    EXPECT_EQ(Format(0, 1004), "");
    EXPECT_EQ(Format(-12, 1005), "");
}

TEST(FormatDisplayTest, QuoteFormatUsesTheSymbolsDecimals)
{
    formatdisplaytest::LookupGuard guard;
    // Without a lookup, 1001 resolves to two decimals. With one, the symbol's decimals become the
    // new code, and other codes pass through unchanged.
    EXPECT_EQ(ResolveQuoteFormat(1001, "IBM"), 2);
    SetFormatSymbolDecimalsLookup([](const std::string& symbol) { return symbol == "EURUSD" ? 5 : 2; });
    EXPECT_EQ(ResolveQuoteFormat(1001, "EURUSD"), 5);
    EXPECT_EQ(ResolveQuoteFormat(1001, "IBM"), 2);
    EXPECT_EQ(ResolveQuoteFormat(4000, "EURUSD"), 4000);
    EXPECT_EQ(Format(1.0842719, ResolveQuoteFormat(1001, "EURUSD")), "1.08427");
}

TEST(FormatDisplayTest, CurrencyFallsBackToDollarsWithoutALocale)
{
    using DisplayFormatDetail::FormatCurrency;
    EXPECT_EQ(FormatCurrency(1234.567, "C"), "$1,234.57");
    EXPECT_EQ(FormatCurrency(-1234.567, "C"), "-$1,234.57");
    EXPECT_EQ(FormatCurrency(0.5, "no_SUCH.locale"), "$0.50");
    // An amount this large drops the currency form and appears as a plain number with six
    // decimals.
    EXPECT_EQ(FormatCurrency(1e40, "C"), "10000000000000000303786028427003666890752.000000");
    // The code itself goes through the user's locale, whatever it is here.
    EXPECT_FALSE(Format(12.5, 150).empty());
    // In full dollar form this amount would take 32 characters, one more than allowed here.
    EXPECT_LE(Format(-1e20, 150).size(), 31u);
}

TEST(FormatDisplayTest, CurrencyInARealLocale)
{
    if (!test_locale::EnsureLocale("en_US.UTF-8"))
        GTEST_SKIP() << "en_US.UTF-8 is neither installed nor can be compiled here";
    EXPECT_EQ(DisplayFormatDetail::FormatCurrency(1234.567, "en_US.UTF-8"), "$1,234.57");
    EXPECT_EQ(DisplayFormatDetail::FormatCurrency(-0.5, "en_US.UTF-8"), "-$0.50");
}

// Under a decimal-comma locale the money shows the user's way, and every
// plain number still has a point.
TEST(FormatDisplayTest, NumbersKeepThePointUnderADecimalCommaLocale)
{
    test_locale::ScopedLocale german("de_DE.UTF-8");
    if (!german.IsSet())
        GTEST_SKIP() << "de_DE.UTF-8 is neither installed nor can be compiled here";
    // The escaped bytes are the euro sign in UTF-8; they are spelled out so the check doesn't
    // depend on the encoding of the source.
    EXPECT_EQ(DisplayFormatDetail::FormatCurrency(1234.5, "de_DE.UTF-8"), "1.234,50 \xE2\x82\xAC");
    ExpectAll(
        {{2.5, 2, "2.50"}, {1234.5, 4502, "1,234.50"}, {0.25, 7001, "25.0%"}, {12345.6, 4000, "12.3K"}});
}

TEST(FormatDisplayTest, TickSizes)
{
    const struct
    {
        int code;
        double tick;
    } cases[] = {
        {2, 0.01},      {0, 1},        {4, 0.0001},      {1007, 0.01},      {3000, 1},
        {4000, 1},      {101, 0.1},    {100, 1},         {6000, 0.01},      {7000, 0.01},
        {6002, 0.0001}, {5008, 0.125}, {5032, 1.0 / 32}, {5800, 1.0 / 800}, {-1, 10},
        {5000, 1},      {2000, 1},     {4001, 1},        {1006, 1},         {4502, 0.01},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(TickSizeFromFormat(c.code), c.tick) << c.code;
}

TEST(FormatDisplayTest, RoundToTickRoundsHalvesUp)
{
    EXPECT_DOUBLE_EQ(RoundToTick(1.125, 5008), 1.125);
    // 1.0625 is 8.5 ticks of 0.125 and goes up to 9, giving 1.125. The negative value is -8.5
    // ticks and also goes up, to -8, giving -1.0 and not -1.125.
    EXPECT_DOUBLE_EQ(RoundToTick(1.0625, 5008), 1.125);
    EXPECT_DOUBLE_EQ(RoundToTick(-1.0625, 5008), -1.0);
    EXPECT_DOUBLE_EQ(RoundToTick(12.34, 1007), RoundToTick(12.34, 2));
    EXPECT_NEAR(RoundToTick(12.345, 2), 12.35, 1e-9);
    EXPECT_DOUBLE_EQ(RoundToTick(7.5, 2000), 8.0);
    EXPECT_DOUBLE_EQ(RoundToTick(7.3, 5000), 7.0);
    // The missing marker must pass through untouched; ordinary rounding would turn it into 0, a
    // real value.
    EXPECT_EQ(RoundToTick(DBL_MIN, 2), DBL_MIN);
}

TEST(FormatDisplayTest, FieldWidth)
{
    // For -120 with two decimals the width is a sign, three digits, a point and two decimals: 7.
    // For 150 with ten decimals it is 3 + 1 + 10 = 14. Infinity must still give a finite width.
    const struct
    {
        double high, low;
        int code, width;
    } cases[] = {
        {99.5, -120, 2, 7}, {99.5, -20, 2, 5}, {99.5, 0, 1007, 2}, {5, 0, 0, 1},        {12345, 0, 4000, 5},
        {9.99, 0, 102, 4},  {150, 10, 10, 14}, {0, -5, 2, 5},      {INFINITY, 0, 2, 4},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatFieldWidth(c.high, c.low, c.code), c.width)
            << c.high << " " << c.low << " " << c.code;
}

TEST(FormatDisplayTest, ScalesAndSmallHelpers)
{
    // Only codes whose text is a fraction times 100 are scaled, and the two functions undo each
    // other; 5999 lies just below that range and changes nothing.
    EXPECT_DOUBLE_EQ(ToDisplayScale(0.125, 6001), 12.5);
    EXPECT_DOUBLE_EQ(FromDisplayScale(12.5, 7000), 0.125);
    EXPECT_DOUBLE_EQ(ToDisplayScale(0.125, 2), 0.125);
    EXPECT_DOUBLE_EQ(FromDisplayScale(12.5, 5999), 12.5);
    // The study code gains two decimals by adding 2 to the code, whereas 1006, a date, stays as it
    // is.
    EXPECT_EQ(StudyFormatCode(2), 4);
    EXPECT_EQ(StudyFormatCode(100), 102);
    EXPECT_EQ(StudyFormatCode(1006), 1006);
    EXPECT_EQ(StudyFormatCode(999), 1001);
    EXPECT_EQ(Gcd(12, 18), 6);
    EXPECT_EQ(Gcd(0, 5), 5);
    EXPECT_EQ(Gcd(7, 0), 7);
    EXPECT_EQ(Gcd(0, 0), 0);
    // Signed leg quantities keep their signs when divided by the result.
    EXPECT_EQ(Gcd(-4, 6), 2);
    EXPECT_EQ(Gcd(4, -6), 2);
    // The magnitude of INT_MIN is 2^31, which an int can't hold, so the result has to be found
    // without negating it as an int.
    EXPECT_EQ(Gcd(INT_MIN, 6), 2);
}
