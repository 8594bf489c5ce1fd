/*
 * Tests the text helpers: conversion between narrow text and UTF-16, comparison without case, a
 * string hash, parsing of fractions and cutting a path down to a bare name. The conversions must
 * accept malformed input, so several cases feed broken sequences and expect a fixed replacement.
 * The hash is checked against Boost's own 32-bit combination and not against stored numbers.
 */
#include "core/util/TextUtils.h"

#include <gtest/gtest.h>

#include <boost/container_hash/hash.hpp>

TEST(UtilTextTest, WideningKeepsAsciiAndDecodesUtf8)
{
    EXPECT_EQ(AsciiToWide("user=abc&x=1"), u"user=abc&x=1");
    EXPECT_EQ(StdStringToWide(std::string("caf\xC3\xA9")), u"caf\u00E9");
    // A character above U+FFFF becomes a surrogate pair, two UTF-16 units.
    EXPECT_EQ(AsciiToWide("\xF0\x9F\x93\x88"), u"\U0001F4C8");
    // A lone byte from 0x80 up keeps its value: no sign extension to 0xFF80..
    EXPECT_EQ(AsciiToWide("a\xE9z"), u"a\u00E9z");
    EXPECT_EQ(AsciiToWide("\x80\xFF"), u"\u0080\u00FF");
    // Truncated and overlong sequences fall back byte by byte.
    EXPECT_EQ(AsciiToWide("\xE2\x82"), u"\u00E2\u0082");
    // An overlong form of the slash. It must not decode to a slash, so the two bytes are kept one
    // by one.
    EXPECT_EQ(AsciiToWide("\xC0\xAF"), u"\u00C0\u00AF");
    // The explicit length keeps the zero byte as part of the text instead of its end.
    EXPECT_EQ(AsciiToWide(std::string_view("a\0b", 3)), std::u16string(u"a\0b", 3));
}

TEST(UtilTextTest, NarrowingGivesUtf8AndNeverThrows)
{
    EXPECT_EQ(WideToUtf8(u"hosts.example"), "hosts.example");
    EXPECT_EQ(WideToUtf8(u"caf\u00E9 \u20AC \U0001F4C8"), "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x93\x88");
    const std::u16string loneHigh{u'a', char16_t(0xD800), u'b'};
    const std::u16string loneLow{char16_t(0xDC00)};
    // An unpaired surrogate becomes U+FFFD, which is EF BF BD in UTF-8. The literal is split
    // because the b would otherwise be read as another hex digit of the escape.
    EXPECT_EQ(WideToUtf8(loneHigh), "a\xEF\xBF\xBD"
                                    "b");
    EXPECT_EQ(WideToUtf8(loneLow), "\xEF\xBF\xBD");
    const std::string text = "Stra\xC3\x9F"
                             "e \xF0\x9F\x93\x88";
    EXPECT_EQ(WideToUtf8(AsciiToWide(text)), text);
}

TEST(UtilTextTest, EqualsNoCase)
{
    EXPECT_TRUE(EqualsNoCase("Default.KVP", "default.kvp"));
    EXPECT_FALSE(EqualsNoCase("abc", "abcd"));
    EXPECT_FALSE(EqualsNoCase("abc", "abd"));
    EXPECT_TRUE(EqualsNoCase("", ""));
    EXPECT_TRUE(EqualsNoCase("\xC3\xA9", "\xC3\xA9"));
}

TEST(UtilTextTest, HashMatchesBoostRangeHashWithThe32BitCombination)
{
    // The same combination done through boost's own 32-bit seed type.
    const std::string key = "IBM\xE9";
    boost::uint32_t expected = 0;
    // Going through signed char makes the expected value independent of whether the platform's
    // plain char is signed.
    for (char c : key)
        boost::hash_detail::hash_combine_impl(expected,
                                              static_cast<boost::uint32_t>(static_cast<signed char>(c)));
    EXPECT_EQ(HashCString(key), expected);
    EXPECT_EQ(HashCString(""), 0u);
    EXPECT_NE(HashCString("AB"), HashCString("BA"));
    // The byte 0xE9 counts as -23.
    boost::uint32_t single = 0;
    boost::hash_detail::hash_combine_impl(single, boost::uint32_t{0xFFFFFFE9u});
    EXPECT_EQ(HashCString("\xE9"), single);
}

TEST(UtilTextTest, ParseFraction)
{
    // The sign covers the whole number and its fraction: -1 1/4 is -(1 + 0.25) = -1.25, and -0 1/4
    // keeps its minus although the whole part is zero. A zero denominator, like text that is no
    // number, gives 0.
    const struct
    {
        const char* text;
        double value;
    } cases[] = {
        {"1 3/4", 1.75},   {"-1 1/4", -1.25}, {"3/8", 0.375}, {"5/0", 0.0},     {"2.5", 2.5},
        {"-0 1/4", -0.25}, {" 3/8 ", 0.375},  {"", 0.0},      {"abc", 0.0},     {"-3/4", -0.75},
        {"12 1/2", 12.5},  {"1  3/4", 1.75},  {"7", 7.0},     {"1.5e2", 150.0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(ParseFraction(c.text), c.value) << c.text;
}

TEST(UtilTextTest, FileNameOnly)
{
    // The name runs from behind the last slash or backslash to the first dot after it, so a.b.c
    // gives a.
    const struct
    {
        const char* path;
        const char* name;
    } cases[] = {
        {"/home/u/Documents/KV User Files/Default.osf", "Default"},
        {"C:\\Pages\\Basic.kvp", "Basic"},
        {"a.b.c", "a"},
        {"plain", "plain"},
        {"dir/", ""},
        {"", ""},
    };
    for (const auto& c : cases)
    {
        std::string out = "old";
        FileNameOnly(c.path, out);
        EXPECT_EQ(out, c.name) << c.path;
    }
}
