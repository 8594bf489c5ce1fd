#pragma once
// A 32-bit word of pending-work bits. Worker callbacks set bits and the UI
// thread clears them once the work is done; the owner guards the word with
// its own lock.

#include <cstdint>

class CBitFlags
{
public:
    void Reset() { m_word = 0; }
    void Set(std::uint32_t mask) { m_word |= mask; }
    void Clear(std::uint32_t mask) { m_word &= ~mask; }
    // True when any bit of the mask is set.
    bool Test(std::uint32_t mask) const { return (m_word & mask) != 0; }
    std::uint32_t Get() const { return m_word; }

private:
    std::uint32_t m_word = 0;
};
