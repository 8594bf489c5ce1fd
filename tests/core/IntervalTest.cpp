/*
 * Checks the conversion between an interval's text and its int, the filling of a combo from the
 * interval table, and the tests on symbol text. In the int, 0, -1 and -2 mean daily, weekly and
 * monthly, and a positive number is minutes. Parsing answers 5 for text it can't use, so a caller
 * can't tell that fallback from a real "5". The table-driven tests print the input beside a
 * mismatch.
 */
#include "core/data/Interval.h"
#include "core/data/SymbolText.h"

#include <gtest/gtest.h>

#include <vector>

namespace intervaltest
{
struct FakeCombo
{
    std::vector<std::string> items;
    void AddString(const std::string& text) { items.push_back(text); }
};
} // namespace intervaltest

TEST(IntervalTest, ParseInterval)
{
    struct Case
    {
        const char* text;
        int expected;
    };
    // Hours are turned into minutes before the limit applies: 168 * 60 = 10080 passes, while 169 *
    // 60 = 10140 falls back to 5.
    const Case cases[] = {{"D", 0},
                          {"daily", 0},
                          {"w", -1},
                          {"M", -2},
                          {"15", 15},
                          {"2H", 120},
                          {"2 Hours", 120},
                          {"0", 5},
                          {"xyz", 5},
                          {"", 5},
                          {"-3", 5},
                          {"99999999999", 5},
                          // A week of minutes is the longest: a bar of 98 years is no interval.
                          {"10080", 10080},
                          {"168H", 10080},
                          {"10081", 5},
                          {"169h", 5},
                          {"51490181", 5}};
    for (const Case& c : cases)
        EXPECT_EQ(ParseInterval(c.text), c.expected) << c.text;
}

TEST(IntervalTest, DefaultTexts)
{
    // Whole hours get words, as 1440 / 60 gives "24 Hours"; 90 and 380 don't divide by 60 and stay
    // bare numbers, as does the unknown -3.
    const struct
    {
        int interval;
        const char* text;
    } cases[] = {{0, "Daily"},   {-1, "Weekly"},   {-2, "Monthly"}, {1, "1"},           {90, "90"},
                 {60, "1 Hour"}, {120, "2 Hours"}, {380, "380"},    {1440, "24 Hours"}, {-3, "-3"}};
    for (const auto& c : cases)
        EXPECT_EQ(IntervalText(c.interval), c.text) << c.interval;
}

TEST(IntervalTest, FillIntervalComboUsesTheTableInOrder)
{
    intervaltest::FakeCombo combo;
    FillIntervalCombo(combo);
    ASSERT_EQ(combo.items.size(), 19u);
    EXPECT_EQ(combo.items.front(), "Daily");
    EXPECT_EQ(combo.items[2], IntervalText(-2));
    EXPECT_EQ(combo.items.back(), IntervalText(380));
}

TEST(SymbolTextTest, Tests)
{
    EXPECT_TRUE(IsCompoundSymbol("=IBM-MSFT"));
    EXPECT_FALSE(IsCompoundSymbol(""));
    EXPECT_FALSE(IsCompoundSymbol("IBM"));
    EXPECT_TRUE(ContainsComma("=10000,IBM"));
    EXPECT_FALSE(ContainsComma("IBM"));
    struct Case
    {
        const char* text;
        bool valid;
    };
    // A dot, a slash, a dash in plain text and the two non-ASCII bytes are refused; a colon, a
    // dollar sign, a blank after "=2" and a tab pass.
    const Case cases[] = {{"", false},         {"IBM", true},    {"$SPX", true},    {"=2 SPY", true},
                          {"IBM:xnys", true},  {"BRK.B", false}, {"AAPL/X", false}, {"A-B", false},
                          {"\xC3\xA9", false}, {"Tab\tOK", true}};
    for (const Case& c : cases)
        EXPECT_EQ(IsValidSymbolText(c.text), c.valid) << c.text;
}
