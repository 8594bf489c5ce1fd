/*
 * Wraps AES-CBC calls with a one-time key setup and a reversible filler for short texts.
 * Initialize must succeed before Encrypt or Decrypt does any work, and both build their result in
 * a local string before handing it over.
 */
#include "dataservice/Encrypter.h"

#include "platform/system/Crypto.h"

namespace encrypter_detail
{
constexpr std::size_t kShortText = 8;
const std::string kFiller(kShortText, '~');

bool EndsWithFiller(const std::string& text)
{
    // The size test comes first, as the subtraction would wrap around for a shorter text.
    return text.size() >= kFiller.size() &&
           text.compare(text.size() - kFiller.size(), kFiller.size(), kFiller) == 0;
}
} // namespace encrypter_detail

CEncrypter::CEncrypter(const std::string& keyText, const std::string& initVector)
    : m_initVector(initVector.substr(0, kBlockLength))
{
    // Any failure code is dropped here; IsInitialized shows the outcome.
    Initialize(keyText);
}

std::uint8_t CEncrypter::Initialize(const std::string& keyText)
{
    // Cleared first, so a failed second call doesn't leave the old key in use.
    m_initialized = false;
    m_key.clear();
    if (m_initVector.size() < kBlockLength)
        return kShortInitVector;
    // A 20-byte key text is cut to 16 and accepted; one of 15 gives kBadKey.
    std::string key = keyText.substr(0, kBlockLength);
    if (key.size() != kBlockLength)
        return kBadKey;
    m_key = std::move(key);
    m_initialized = true;
    return kOk;
}

std::uint8_t CEncrypter::Encrypt(const std::string& plain, std::string& cipher) const
{
    if (!m_initialized)
        return kNoKey;
    std::string text = plain;
    // "abc" grows to 11 bytes. A final '~' also forces the filler, or Decrypt could strip tildes
    // belonging to the text.
    if (text.size() < encrypter_detail::kShortText || (!text.empty() && text.back() == '~'))
        text += encrypter_detail::kFiller;
    std::string bytes;
    if (!Aes128CbcEncrypt(m_key, m_initVector, text, bytes))
        return kEncryptFailed;
    cipher = std::move(bytes);
    return kOk;
}

std::uint8_t CEncrypter::Decrypt(const std::string& cipher, std::string& plain) const
{
    if (!m_initialized)
        return kNoKey;
    std::string text;
    if (!Aes128CbcDecrypt(m_key, m_initVector, cipher, text))
        return kDecryptFailed;
    if (encrypter_detail::EndsWithFiller(text))
        text.resize(text.size() - encrypter_detail::kFiller.size());
    plain = std::move(text);
    return kOk;
}
