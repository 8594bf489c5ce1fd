/*
 * Checks that FormatOptionSymbolText rewrites an option record's description from its underlying's
 * description, the month and year of its expiry, its strike and its call or put flag, and that it
 * leaves the text alone when the underlying or the expiry is missing. Each test builds records
 * with the helpers, calls the formatter, then reads the description back.
 */
#include "broker/InstrumentRecord.h"

#include "core/util/DateTime.h"
#include "tests/support/TestLocale.h"

#include <gtest/gtest.h>

namespace optionsymboltext_test
{
InstrumentRecord Underlying()
{
    InstrumentRecord underlying;
    underlying.symbol = "AAA";
    underlying.description = "Alpha Corp";
    return underlying;
}

// Every option starts with a placeholder description, so a test can tell a rewritten text from one
// left alone. The record points to the underlying, which must therefore outlive it.
InstrumentRecord Option(const InstrumentRecord* underlying, std::int32_t expiry, double strike, bool isCall)
{
    InstrumentRecord option;
    option.assetTypeCode = ASSET_STOCK_OPTION;
    option.description = "as the broker wrote it";
    option.underlying = underlying;
    option.expiry = expiry;
    option.strike = strike;
    option.isCall = isCall;
    return option;
}
} // namespace optionsymboltext_test

using namespace optionsymboltext_test;

TEST(OptionSymbolText, NamesTheUnderlyingMonthYearStrikeAndRight)
{
    const InstrumentRecord underlying = Underlying();
    // Strikes show at most six significant digits and no padding zeros: 100 stays 100, while
    // 1234567 becomes 1.23457e+06.
    const struct
    {
        std::int32_t expiry;
        double strike;
        bool isCall;
        const char* text;
    } cases[] = {
        {MakeLocalTime(2027, 3, 19, 0, 0, 0), 42.5, true, "Alpha Corp Mar2027 42.5 C"},
        {MakeLocalTime(2030, 12, 20, 0, 0, 0), 100, false, "Alpha Corp Dec2030 100 P"},
        {MakeLocalTime(2028, 1, 21, 0, 0, 0), 0.125, true, "Alpha Corp Jan2028 0.125 C"},
        {MakeLocalTime(2029, 6, 15, 0, 0, 0), 1234567, false, "Alpha Corp Jun2029 1.23457e+06 P"},
    };
    for (const auto& c : cases)
    {
        InstrumentRecord option = Option(&underlying, c.expiry, c.strike, c.isCall);
        FormatOptionSymbolText(option);
        EXPECT_EQ(option.description, c.text);
    }
}

TEST(OptionSymbolText, WithoutAnUnderlyingOrAnExpiryTheTextStays)
{
    const InstrumentRecord underlying = Underlying();
    // An expiry of -1 stands for no expiry.
    for (InstrumentRecord option : {Option(nullptr, MakeLocalTime(2027, 3, 19, 0, 0, 0), 42.5, true),
                                    Option(&underlying, -1, 42.5, true)})
    {
        FormatOptionSymbolText(option);
        EXPECT_EQ(option.description, "as the broker wrote it");
    }
}

TEST(OptionSymbolText, AUserLocaleWithADecimalCommaDoesNotChangeIt)
{
    if (!test_locale::EnsureLocale("de_DE.UTF-8"))
        GTEST_SKIP() << "no de_DE.UTF-8 locale here";
    // Number formatting that follows this locale would write 42,5; the expected text keeps the
    // point.
    test_locale::ScopedLocale locale("de_DE.UTF-8");
    ASSERT_TRUE(locale.IsSet());
    const InstrumentRecord underlying = Underlying();
    InstrumentRecord option = Option(&underlying, MakeLocalTime(2027, 3, 19, 0, 0, 0), 42.5, false);
    FormatOptionSymbolText(option);
    EXPECT_EQ(option.description, "Alpha Corp Mar2027 42.5 P");
}
