/*
 * Wraps OpenSSL's EVP calls for block encryption and hashing, draws random bytes from its
 * generator, and does base64 by hand. Both cipher directions run through one routine that takes a
 * direction flag, and the UUID generator draws on the random byte function. No state is kept
 * between calls, and the functions that fill an output string replace it only after full success.
 */
#include "platform/system/Crypto.h"

#include <memory>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

namespace crypto_detail
{
struct CipherContextFree
{
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};

// Builds the result in its own string and moves it out at the end, so `output` is untouched on
// failure and may be the same string as `input`.
bool RunAes128Cbc(bool encrypt, const std::string& key, const std::string& iv, const std::string& input,
                  std::string& output)
{
    if (key.size() != 16 || iv.size() != 16)
        return false;
    // Padding adds at least one byte, so a valid ciphertext is never empty and ends on a block
    // boundary.
    if (!encrypt && (input.empty() || input.size() % 16 != 0))
        return false;
    std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree> context(EVP_CIPHER_CTX_new());
    if (!context)
        return false;
    const auto* keyBytes = reinterpret_cast<const unsigned char*>(key.data());
    const auto* ivBytes = reinterpret_cast<const unsigned char*>(iv.data());
    if (EVP_CipherInit_ex(context.get(), EVP_aes_128_cbc(), nullptr, keyBytes, ivBytes, encrypt ? 1 : 0) != 1)
        return false;
    // Padding adds 1 to 16 bytes: 5 bytes of plain text give 16, and 16 give 32, hence one spare
    // block.
    std::string result(input.size() + 16, '\0');
    auto* out = reinterpret_cast<unsigned char*>(result.data());
    int length = 0;
    int finalLength = 0;
    // The final call writes the padded last block when encrypting, and checks and strips the
    // padding when decrypting; it appends where the update stopped.
    if (EVP_CipherUpdate(context.get(), out, &length, reinterpret_cast<const unsigned char*>(input.data()),
                         static_cast<int>(input.size())) != 1 ||
        EVP_CipherFinal_ex(context.get(), out + length, &finalLength) != 1)
        return false;
    result.resize(static_cast<std::size_t>(length + finalLength));
    output = std::move(result);
    return true;
}

const char kStandardAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
const char kUrlAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
} // namespace crypto_detail

bool Aes128CbcEncrypt(const std::string& key, const std::string& iv, const std::string& plain,
                      std::string& cipher)
{
    return crypto_detail::RunAes128Cbc(true, key, iv, plain, cipher);
}

bool Aes128CbcDecrypt(const std::string& key, const std::string& iv, const std::string& cipher,
                      std::string& plain)
{
    return crypto_detail::RunAes128Cbc(false, key, iv, cipher, plain);
}

std::string Sha256(const std::string& bytes)
{
    unsigned char digest[SHA256_DIGEST_LENGTH];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1)
        return {};
    return std::string(reinterpret_cast<const char*>(digest), length);
}

bool RandomBytes(void* buffer, std::size_t size)
{
    // With nothing to fill, the buffer is not touched and may be null.
    if (size == 0)
        return true;
    return RAND_bytes(static_cast<unsigned char*>(buffer), static_cast<int>(size)) == 1;
}

std::string EncodeBase64(const std::string& bytes, bool urlSafe, bool pad)
{
    const char* alphabet = urlSafe ? crypto_detail::kUrlAlphabet : crypto_detail::kStandardAlphabet;
    std::string out;
    out.reserve(4 * ((bytes.size() + 2) / 3));
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3)
    {
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16 |
                     static_cast<unsigned char>(bytes[i + 1]) << 8 | static_cast<unsigned char>(bytes[i + 2]);
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
        out += alphabet[v & 63];
    }
    std::size_t rest = bytes.size() - i;
    // One byte left gives two characters and two '=', two bytes give three and one: "M" becomes
    // "TQ==", "Ma" becomes "TWE=".
    if (rest > 0)
    {
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        if (rest == 2)
            v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        if (rest == 2)
            out += alphabet[(v >> 6) & 63];
        if (pad)
            out.append(3 - rest, '=');
    }
    return out;
}

bool DecodeBase64(const std::string& text, std::string& bytes, bool urlSafe)
{
    const char* alphabet = urlSafe ? crypto_detail::kUrlAlphabet : crypto_detail::kStandardAlphabet;
    std::string body = text;
    while (!body.empty() && body.back() == '=')
        body.pop_back();
    // One character over a multiple of four carries 6 bits, too few for a byte.
    if (body.size() % 4 == 1 || text.size() - body.size() > 2)
        return false;
    std::string out;
    unsigned accumulator = 0;
    int bits = 0;
    for (char c : body)
    {
        const char* found = c == '\0' ? nullptr : std::char_traits<char>::find(alphabet, 64, c);
        if (found == nullptr)
            return false;
        // Old bits may shift out at the top; at most 12 are pending, so those still needed stay.
        // "TWE" carries 18 bits: two bytes come out and the last 2 bits are dropped.
        accumulator = (accumulator << 6) | static_cast<unsigned>(found - alphabet);
        bits += 6;
        if (bits >= 8)
        {
            bits -= 8;
            out += static_cast<char>((accumulator >> bits) & 0xFF);
        }
    }
    bytes = std::move(out);
    return true;
}

std::string NewUuid()
{
    unsigned char b[16];
    if (!RandomBytes(b, sizeof(b)))
        return {};
    b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40); // version 4
    b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80); // RFC 4122 variant
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (int i = 0; i < 16; ++i)
    {
        // Dashes before these bytes give digit groups of 8-4-4-4-12.
        if (i == 4 || i == 6 || i == 8 || i == 10)
            out += '-';
        out += hex[b[i] >> 4];
        out += hex[b[i] & 0xF];
    }
    return out;
}
