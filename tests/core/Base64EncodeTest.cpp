/*
 * Checks Base64Encode under all four settings of its two flags, with Encode passing a string's
 * bytes and length on to it. The URL-safe flag swaps two letters of the alphabet and turns the pad
 * into a dot, while the no-padding flag leaves the pad off.
 */
#include "core/util/Base64.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace base64encodetest
{
std::string Encode(const std::string& text, bool urlSafe, bool noPadding)
{
    return Base64Encode(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), urlSafe, noPadding);
}
} // namespace base64encodetest

using base64encodetest::Encode;

TEST(Base64EncodeTest, Rfc4648Vectors)
{
    const struct
    {
        const char* input;
        const char* standard;
        const char* standardBare;
        const char* url;
    } cases[] = {
        {"", "", "", ""},
        {"f", "Zg==", "Zg", "Zg.."},
        {"fo", "Zm8=", "Zm8", "Zm8."},
        {"foo", "Zm9v", "Zm9v", "Zm9v"},
        {"foob", "Zm9vYg==", "Zm9vYg", "Zm9vYg.."},
        {"fooba", "Zm9vYmE=", "Zm9vYmE", "Zm9vYmE."},
        {"foobar", "Zm9vYmFy", "Zm9vYmFy", "Zm9vYmFy"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(Encode(c.input, false, false), c.standard) << c.input;
        EXPECT_EQ(Encode(c.input, false, true), c.standardBare) << c.input;
        EXPECT_EQ(Encode(c.input, true, false), c.url) << c.input;
        // The bare form is the same in both alphabets here, because none of these inputs reaches
        // the two letters that differ.
        EXPECT_EQ(Encode(c.input, true, true), c.standardBare) << c.input;
    }
}

TEST(Base64EncodeTest, AlphabetsDifferOnlyInTheLastTwoLetters)
{
    // The first three bytes split into the 6-bit value 62 four times; the last two give 63, 63 and
    // 60, hence one pad.
    const std::string bytes("\xFB\xEF\xBE\xFF\xFF", 5);
    EXPECT_EQ(Encode(bytes, false, false), "++++//8=");
    EXPECT_EQ(Encode(bytes, true, false), "----__8.");
    EXPECT_EQ(Encode(bytes, true, true), "----__8");
}

TEST(Base64EncodeTest, DigestGivesTheCodeChallengeLength)
{
    const std::vector<std::uint8_t> digest(32, 0);
    // 32 bytes are 256 bits, which take 43 letters of 6 bits.
    EXPECT_EQ(Base64Encode(digest.data(), digest.size(), true, true), std::string(43, 'A'));
    EXPECT_EQ(Base64Encode(digest.data(), digest.size(), true, false), std::string(43, 'A') + ".");
    EXPECT_EQ(Base64Encode(nullptr, 0, false, false), "");
}
