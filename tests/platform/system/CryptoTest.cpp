/*
 * Checks the cipher, hash, base64 and random helpers against published examples, then against
 * damaged or malformed input. FromHex turns the printed vectors into raw byte strings once, when
 * the constants are initialised, and ToHex turns results back so that a failed comparison prints
 * readable text. The random helpers have no expected output, so only their shape and their lack of
 * repeats are checked.
 */
#include "platform/system/Crypto.h"

#include <gtest/gtest.h>

#include <set>

namespace crypto_test
{
// Reads two digits per byte, so "2b7e" gives 0x2b and 0x7e. A last unpaired digit is dropped, and
// stoi throws if a pair does not start with a hex digit.
std::string FromHex(const std::string& hex)
{
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

std::string ToHex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    // The unsigned type matters: where char is signed, a byte such as 0xfb would shift to a
    // negative index into digits.
    for (unsigned char c : bytes)
    {
        hex += digits[c >> 4];
        hex += digits[c & 0xF];
    }
    return hex;
}

// NIST SP 800-38A, F.2.1 CBC-AES128.Encrypt.
const std::string kKey = FromHex("2b7e151628aed2a6abf7158809cf4f3c");
const std::string kIv = FromHex("000102030405060708090a0b0c0d0e0f");
const std::string kPlain = FromHex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
                                   "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
const std::string kCipher = FromHex("7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
                                    "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7");
} // namespace crypto_test

TEST(Crypto, AesCbcMatchesNistVectorsWithPkcs7Padding)
{
    using namespace crypto_test;
    std::string cipher;
    ASSERT_TRUE(Aes128CbcEncrypt(kKey, kIv, kPlain, cipher));
    ASSERT_EQ(cipher.size(), 80u); // a whole block of padding follows the four data blocks
    // The published vector has no padding, so only the first 64 of the 80 bytes can be compared
    // with it.
    EXPECT_EQ(ToHex(cipher.substr(0, 64)), ToHex(kCipher));
    std::string plain;
    ASSERT_TRUE(Aes128CbcDecrypt(kKey, kIv, cipher, plain));
    EXPECT_EQ(plain, kPlain);

    // A short text pads to one block and comes back unchanged.
    ASSERT_TRUE(Aes128CbcEncrypt(kKey, kIv, "abcde~~~~~~~~", cipher));
    EXPECT_EQ(cipher.size(), 16u);
    ASSERT_TRUE(Aes128CbcDecrypt(kKey, kIv, cipher, plain));
    EXPECT_EQ(plain, "abcde~~~~~~~~");
}

TEST(Crypto, AesCbcFailsCleanlyOnBadInput)
{
    using namespace crypto_test;
    std::string cipher;
    ASSERT_TRUE(Aes128CbcEncrypt(kKey, kIv, "secret", cipher));
    std::string plain = "untouched";
    std::string damaged = cipher;
    // "secret" is padded with ten bytes of value 10. Changing one cipher byte scrambles the whole
    // decrypted block, so that padding is no longer there to be found.
    damaged.back() = static_cast<char>(damaged.back() ^ 0x5A);
    EXPECT_FALSE(Aes128CbcDecrypt(kKey, kIv, damaged, plain));
    // This decrypts to kPlain, whose last byte is 0x10. That is a possible padding length of 16,
    // but the byte before it is 0x37, so looking at the last byte alone would not be enough to
    // refuse it.
    EXPECT_FALSE(Aes128CbcDecrypt(kKey, kIv, kCipher, plain)); // no padding block
    EXPECT_FALSE(Aes128CbcDecrypt(kKey, kIv, cipher.substr(0, 15), plain));
    EXPECT_FALSE(Aes128CbcDecrypt(kKey, kIv, "", plain));
    EXPECT_FALSE(Aes128CbcEncrypt(kKey.substr(0, 15), kIv, "x", cipher));
    EXPECT_FALSE(Aes128CbcDecrypt(kKey, kIv.substr(0, 8), cipher, plain));
    // None of the failed decryptions may write to the output, so the caller's old value survives.
    EXPECT_EQ(plain, "untouched");
}

TEST(Crypto, Sha256MatchesFips180Examples)
{
    EXPECT_EQ(crypto_test::ToHex(Sha256("abc")),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(crypto_test::ToHex(Sha256("")),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(Crypto, PkceChallengeOfTheRfc7636Example)
{
    // RFC 7636, appendix B: S256 challenge of the example verifier.
    const std::string verifier = "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk";
    // The 32 hash bytes would encode to 44 characters ending in one "="; without padding 43
    // remain.
    EXPECT_EQ(EncodeBase64(Sha256(verifier), true, false), "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
}

TEST(Crypto, Base64MatchesRfc4648AndDecodesBack)
{
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, encoded] : cases)
    {
        EXPECT_EQ(EncodeBase64(plain), encoded);
        std::string back;
        ASSERT_TRUE(DecodeBase64(encoded, back));
        EXPECT_EQ(back, plain);
    }
    // The 24 bits split into the values 62, 63, 63, 62, the two whose characters differ between
    // the alphabets: "+" and "/" against "-" and "_".
    const std::string bytes("\xfb\xff\xfe", 3);
    EXPECT_EQ(EncodeBase64(bytes), "+//+");
    EXPECT_EQ(EncodeBase64(bytes, true), "-__-");
    EXPECT_EQ(EncodeBase64("f", true, false), "Zg");
    std::string back;
    EXPECT_TRUE(DecodeBase64("Zg", back, true));
    EXPECT_EQ(back, "f");
    EXPECT_FALSE(DecodeBase64("Zm9v!", back));
    EXPECT_FALSE(DecodeBase64("-__-", back)); // URL-safe text is not standard base64
    // One character carries six bits, too few for a byte.
    EXPECT_FALSE(DecodeBase64("Z", back));
}

TEST(Crypto, RandomBytesAndUuids)
{
    std::string a(32, '\0');
    std::string b(32, '\0');
    ASSERT_TRUE(RandomBytes(a.data(), a.size()));
    ASSERT_TRUE(RandomBytes(b.data(), b.size()));
    EXPECT_NE(a, b);
    std::set<std::string> seen;
    for (int i = 0; i < 20; ++i)
    {
        std::string uuid = NewUuid();
        ASSERT_EQ(uuid.size(), 36u);
        EXPECT_EQ(uuid[8], '-');
        // Position 14 holds the version, 4 for random UUIDs. Position 19 holds the variant, whose
        // top bits 10 allow only 8, 9, a or b.
        EXPECT_EQ(uuid[14], '4');
        EXPECT_NE(std::string("89ab").find(uuid[19]), std::string::npos);
        EXPECT_EQ(uuid.find_first_not_of("0123456789abcdef-"), std::string::npos);
        seen.insert(uuid);
    }
    EXPECT_EQ(seen.size(), 20u);
}
