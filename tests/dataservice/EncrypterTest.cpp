#include "dataservice/Encrypter.h"

#include "platform/system/Crypto.h"

#include <gtest/gtest.h>

#include <string>

namespace encrypter_test
{
const std::string kKey = "Kv7Qv2mR9tLx4wPa";
const std::string kVector = "Zp3Hn8Wc1Ye6uTb5";
} // namespace encrypter_test

TEST(Encrypter, PasswordsRoundTripExactly)
{
    using namespace encrypter_test;
    struct Case
    {
        std::string plain;
        std::size_t cipherLength;
    };
    const Case cases[] = {
        {"", 16},
        {"abcde", 16},                // 13 bytes with the filler
        {"abcdefgh", 16},             // no filler from eight characters on
        {"abcdefghijklmnop", 32},     // a whole padding block
        {"pass~", 16},                // short and ending in '~'
        {"password~", 32},            // long and ending in '~': filler added
        {"~~~~~~~~", 16 + 16},        // only tildes
        {"pw~~~~~~~~~~~~~~", 32},     // more tildes than the filler
        {std::string("a\0b", 3), 16}, // zero bytes are kept
    };
    CEncrypter encrypter(kKey, kVector);
    ASSERT_TRUE(encrypter.IsInitialized());
    for (const Case& item : cases)
    {
        SCOPED_TRACE(item.plain);
        std::string cipher;
        ASSERT_EQ(encrypter.Encrypt(item.plain, cipher), CEncrypter::kOk);
        EXPECT_EQ(cipher.size(), item.cipherLength);
        std::string plain = "unchanged";
        ASSERT_EQ(encrypter.Decrypt(cipher, plain), CEncrypter::kOk);
        EXPECT_EQ(plain, item.plain);
    }
}

// Passcodes written before tildes round-tripped must read as they did, and
// short passwords must still be written as earlier versions read them.
TEST(Encrypter, ReadsAndWritesTheStoredFormOfEarlierVersions)
{
    using namespace encrypter_test;
    CEncrypter encrypter(kKey, kVector);
    struct Case
    {
        std::string stored; // what the earlier version encrypted
        std::string read;
    };
    const Case cases[] = {
        {"abcde~~~~~~~~", "abcde"},
        {"~~~~~~~~", ""},
        {"password", "password"},
        {"password~", "password~"}, // the earlier version lost this tilde
    };
    for (const Case& item : cases)
    {
        SCOPED_TRACE(item.stored);
        std::string stored;
        ASSERT_TRUE(Aes128CbcEncrypt(kKey, kVector, item.stored, stored));
        std::string plain;
        ASSERT_EQ(encrypter.Decrypt(stored, plain), CEncrypter::kOk);
        EXPECT_EQ(plain, item.read);
    }
    std::string expected;
    ASSERT_TRUE(Aes128CbcEncrypt(kKey, kVector, "abcde~~~~~~~~", expected));
    std::string cipher;
    ASSERT_EQ(encrypter.Encrypt("abcde", cipher), CEncrypter::kOk);
    EXPECT_EQ(cipher, expected);
}

TEST(Encrypter, FailuresLeaveTheOutputUnchanged)
{
    using namespace encrypter_test;
    {
        // Only the first 16 characters of a longer key count.
        CEncrypter longer(kKey + "tail", kVector + "tail");
        CEncrypter exact(kKey, kVector);
        std::string a;
        std::string b;
        ASSERT_EQ(longer.Encrypt("secret", a), CEncrypter::kOk);
        ASSERT_EQ(exact.Encrypt("secret", b), CEncrypter::kOk);
        EXPECT_EQ(a, b);
    }
    struct Setup
    {
        const char* name;
        std::string key;
        std::string vector;
        std::uint8_t initialized;
    };
    const Setup setups[] = {
        {"short key", "short", kVector, CEncrypter::kBadKey},
        {"short vector", kKey, "short", CEncrypter::kShortInitVector},
    };
    for (const Setup& setup : setups)
    {
        SCOPED_TRACE(setup.name);
        CEncrypter broken(setup.key, setup.vector);
        EXPECT_EQ(broken.Initialize(setup.key), setup.initialized);
        std::string out = "unchanged";
        EXPECT_EQ(broken.Encrypt("secret", out), CEncrypter::kNoKey);
        EXPECT_EQ(broken.Decrypt(std::string(16, 'x'), out), CEncrypter::kNoKey);
        EXPECT_EQ(out, "unchanged");
    }

    CEncrypter encrypter(kKey, kVector);
    std::string cipher;
    ASSERT_EQ(encrypter.Encrypt("secret", cipher), CEncrypter::kOk);
    CEncrypter otherKey("AAAAAAAAAAAAAAAA", kVector);
    const std::string damaged[] = {cipher.substr(0, 15), cipher + "x", std::string()};
    for (const std::string& bytes : damaged)
    {
        std::string out = "unchanged";
        EXPECT_EQ(encrypter.Decrypt(bytes, out), CEncrypter::kDecryptFailed);
        EXPECT_EQ(out, "unchanged");
    }
    // A wrong key never gives the password back.
    std::string out = "unchanged";
    otherKey.Decrypt(cipher, out);
    EXPECT_NE(out, "secret");
}
