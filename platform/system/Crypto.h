#pragma once
// The cryptography the program needs: AES-128 in CBC mode with PKCS#7
// padding, SHA-256, random bytes, base64 for the crypto layer's own needs, and
// random UUIDs. Byte strings are std::string holding raw bytes.

#include <cstddef>
#include <string>

// Key and IV must be exactly 16 bytes. Decryption fails cleanly on input that
// is not a whole number of blocks or whose padding is wrong.
bool Aes128CbcEncrypt(const std::string& key, const std::string& iv, const std::string& plain,
                      std::string& cipher);
bool Aes128CbcDecrypt(const std::string& key, const std::string& iv, const std::string& cipher,
                      std::string& plain);

// The 32-byte digest.
std::string Sha256(const std::string& bytes);

// Fills the buffer from the system's cryptographic generator; false when it cannot.
bool RandomBytes(void* buffer, std::size_t size);

// RFC 4648 base64, with the standard or the URL-safe alphabet ('=' padding when asked).
std::string EncodeBase64(const std::string& bytes, bool urlSafe = false, bool pad = true);
// Accepts either padding or none; false on any other character.
bool DecodeBase64(const std::string& text, std::string& bytes, bool urlSafe = false);

// A random (version 4) UUID in its lower-case text form, 36 characters.
std::string NewUuid();
