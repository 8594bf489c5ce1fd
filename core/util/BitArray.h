#pragma once
// A dynamic set of bits: bit i lives in byte i / 8 at bit position i mod 8,
// least significant first, so the bytes can be stored and read back as is.

#include <cstddef>
#include <cstdint>
#include <vector>

class CBitArray
{
public:
    CBitArray() = default;

    // Storage for count bits, all clear.
    void Create(int count);

    // Indexes outside 0..count-1 are ignored; ranges include both ends and
    // are clipped to the set.
    void SetBit(int index);
    void SetRange(int from, int to);
    void ClearRange(int from, int to);
    bool TestBit(int index) const;
    void ClearAll();

    // Clears the set, then copies as many whole bytes as both sides hold.
    void SetBytes(const std::uint8_t* bytes, int bitCount);

    // A set without storage takes the other's size; a set with storage keeps
    // its own and copies what the other holds of it.
    void Assign(const CBitArray& other);

    int GetBitCount() const { return m_count; }
    const std::vector<std::uint8_t>& GetBytes() const { return m_bytes; }

private:
    void ChangeRange(int from, int to, bool value);

    std::vector<std::uint8_t> m_bytes;
    int m_count = 0;
};
