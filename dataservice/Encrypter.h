#pragma once
// Turns the remembered password into AES-128-CBC cipher bytes (PKCS#7
// padding) and back, under the key and initialisation vector the program is
// configured with. Only the login's "Membership"/"passcode" uses it.
//
// Every operation returns a status code: 0 on success, else one of the codes
// below, with the output left unchanged. The codes are for diagnostics; no
// caller shows them.
//
// A text shorter than eight characters, or one that ends in '~', is
// encrypted with eight '~' appended, and decryption removes exactly those
// eight again. Passcodes stored by earlier versions (which padded short texts
// the same way) read back unchanged, and a password that really ends in '~'
// keeps its tildes.

#include <cstdint>
#include <string>

class CEncrypter
{
public:
    static constexpr std::uint8_t kOk = 0;
    static constexpr std::uint8_t kShortInitVector = 251; // the IV is shorter than one block
    static constexpr std::uint8_t kBadKey = 248;          // the key text is not 16 bytes long
    static constexpr std::uint8_t kEncryptFailed = 241;
    static constexpr std::uint8_t kNoKey = 239; // Initialize failed: no key to work with
    static constexpr std::uint8_t kDecryptFailed = 236;

    static constexpr std::size_t kBlockLength = 16;

    // Initializes with `keyText`; a failure leaves every later operation failing with kNoKey.
    CEncrypter(const std::string& keyText, const std::string& initVector);

    // The AES key is the first 16 bytes of the key text; the IV the first 16
    // bytes of the initialisation vector given to the constructor.
    std::uint8_t Initialize(const std::string& keyText);
    std::uint8_t Encrypt(const std::string& plain, std::string& cipher) const;
    std::uint8_t Decrypt(const std::string& cipher, std::string& plain) const;
    bool IsInitialized() const { return m_initialized; }

private:
    std::string m_key;
    std::string m_initVector;
    bool m_initialized = false;
};
