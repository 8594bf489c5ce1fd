/*
 * Checks how the feed turns option symbols into their parts and back, without any connection. One
 * table drives the parser over good and malformed texts, and a second test compares built symbols
 * with literal texts, then feeds one back through the parser. The last test covers the smaller
 * helpers for symbol keys, strike texts and asset codes. Expiries are compared as local midnight
 * values from MakeLocalTime, so both sides depend on the same local time setting.
 */
#include "broker/TavroFeed.h"

#include "core/util/DateTime.h"

#include <gtest/gtest.h>

namespace symbolcodec_test
{
struct ParseCase
{
    // Rows that must fail give just the symbol and false; the defaults below fill the rest and are
    // not compared for them.
    const char* symbol;
    bool ok;
    const char* root = "";
    double strike = 0;
    int year = 0, month = 0, day = 0;
    bool isCall = false;
};

const ParseCase kParseCases[] = {
    {"ABC/15F25C42.5", true, "ABC", 42.5, 2025, 1, 15, true},
    {"ABC/15F25P42.5", true, "ABC", 42.5, 2025, 1, 15, false},
    {"ABC/03Z30C150:XCBF", true, "ABC", 150.0, 2030, 12, 3, true}, // the suffix ends the strike
    {"SPX/20H26P4125.5", true, "SPX", 4125.5, 2026, 3, 20, false},
    {"ABC/15F25X42.5", false}, // neither C nor P
    {"ABC/15A25C42.5", false}, // no such month letter
    {"ABC/1xF25C42.5", false}, // the day is not two digits
    {"ABC/15F2", false},       // too short for the side
    {"ABC", false},
};
} // namespace symbolcodec_test

using symbolcodec_test::kParseCases;

TEST(SymbolCodecTest, ParsesOptionSymbolsByFixedOffsets)
{
    for (const auto& c : kParseCases)
    {
        SCOPED_TRACE(c.symbol);
        // These start values are ones no row expects, so a refused symbol that still wrote to root
        // or expiry would show up below.
        std::string root = "untouched";
        double strike = -1;
        std::int32_t expiry = -2;
        bool isCall = false;
        ASSERT_EQ(CTavroFeed::ParseOptionSymbolText(c.symbol, root, strike, expiry, isCall), c.ok);
        if (!c.ok)
        {
            EXPECT_EQ(root, "untouched");
            EXPECT_EQ(expiry, -2);
            continue;
        }
        EXPECT_EQ(root, c.root);
        EXPECT_DOUBLE_EQ(strike, c.strike);
        // The month is a single letter between day and year: 03Z30 is 3 December 2030, at
        // midnight.
        EXPECT_EQ(expiry, MakeLocalTime(c.year, c.month, c.day, 0, 0, 0));
        EXPECT_EQ(isCall, c.isCall);
    }
}

TEST(SymbolCodecTest, BuildsOptionSymbolsThatParseBack)
{
    const std::int32_t expiry = MakeLocalTime(2025, 1, 15, 0, 0, 0);
    EXPECT_EQ(CTavroFeed::MakeOptionSymbol("ABC", ":XYZ", 42.5, expiry, true), "ABC/15F25C42.5:XYZ");
    // The strike is written without padding: 40.0 becomes 40, while 0.125 in the next case keeps
    // its three decimals.
    EXPECT_EQ(CTavroFeed::MakeOptionSymbol("ABC", 40.0, expiry, false), "ABC/15F25P40");
    EXPECT_EQ(CTavroFeed::MakeOptionSymbol("ABC", 0.125, MakeLocalTime(2031, 11, 7, 0, 0, 0), true),
              "ABC/07X31C0.125");
    EXPECT_EQ(CTavroFeed::FormatExpiryCode(MakeLocalTime(2029, 10, 1, 0, 0, 0)), "01V29");

    std::string root;
    double strike = 0;
    std::int32_t parsed = 0;
    bool isCall = false;
    ASSERT_TRUE(CTavroFeed::ParseOptionSymbolText(
        CTavroFeed::MakeOptionSymbol("XY", ":Q", 1234.5, expiry, false), root, strike, parsed, isCall));
    EXPECT_EQ(root, "XY");
    EXPECT_DOUBLE_EQ(strike, 1234.5);
    EXPECT_EQ(parsed, expiry);
    EXPECT_FALSE(isCall);
}

TEST(SymbolCodecTest, SymbolTestsKeysStrikeTextsAndAssetCodes)
{
    // A slash alone is not enough: with no text before it the symbol is refused.
    EXPECT_FALSE(CTavroFeed::IsBrokerSymbolText("/ABC"));
    EXPECT_TRUE(CTavroFeed::IsBrokerSymbolText("ABC/15F25C42.5"));
    EXPECT_FALSE(CTavroFeed::IsBrokerSymbolText("ABC"));
    EXPECT_EQ(CTavroFeed::SymbolKeyOf("ABC/15F25C42.5:XYZ"), "ABC");
    EXPECT_EQ(CTavroFeed::SymbolKeyOf("ABC"), "ABC");

    EXPECT_EQ(CTavroFeed::FormatStrikeText(100, false), "P100");
    EXPECT_EQ(CTavroFeed::FormatStrikeText(42.5, true), "C42.5");
    EXPECT_EQ(CTavroFeed::FormatStrikeText(0.05, true), "C0.05");

    // Code 0 is shared by Stock, several other types and the empty text, so it does not identify a
    // stock by itself.
    const std::pair<const char*, int> codes[] = {
        {"Stock", 0},           {"Index", 1}, {"StockOption", 2}, {"MutualFund", 4},
        {"ContractFutures", 6}, {"Bond", 8},  {"FxSpot", 11},     {"StockIndexOption", 12},
        {"FuturesOption", 0},   {"ETF", 0},   {"Right", 0},       {"", 0},
    };
    for (const auto& [text, code] : codes)
        EXPECT_EQ(CTavroFeed::AssetTypeCode(text), code) << text;
}
