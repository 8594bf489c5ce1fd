/*
 * Keeps a set of bits packed into a byte vector. Create sets the bit count and the zeroed storage
 * together, and the functions that take an index or a range check it against that count, so their
 * accesses stay inside the vector. SetBytes and Assign work on whole bytes and clear the old
 * content first; neither resizes a set that already has storage.
 */
#include "core/util/BitArray.h"

#include <algorithm>
#include <cstring>

namespace BitArrayDetail
{
std::size_t BytesForBits(int count)
{
    // Rounds up to whole bytes: 8 bits take (8 + 7) / 8 = 1 byte, 9 bits take 2.
    return count > 0 ? (static_cast<std::size_t>(count) + 7) / 8 : 0;
}
} // namespace BitArrayDetail

void CBitArray::Create(int count)
{
    m_count = std::max(count, 0);
    m_bytes.assign(BitArrayDetail::BytesForBits(m_count), 0);
}

void CBitArray::SetBit(int index)
{
    if (index >= 0 && index < m_count)
        m_bytes[static_cast<std::size_t>(index) / 8] |= static_cast<std::uint8_t>(1u << (index % 8));
}

void CBitArray::ChangeRange(int from, int to, bool value)
{
    from = std::max(from, 0);
    to = std::min(to, m_count - 1);
    for (int i = from; i <= to; ++i)
    {
        const auto mask = static_cast<std::uint8_t>(1u << (i % 8));
        std::uint8_t& byte = m_bytes[static_cast<std::size_t>(i) / 8];
        byte = value ? static_cast<std::uint8_t>(byte | mask) : static_cast<std::uint8_t>(byte & ~mask);
    }
}

void CBitArray::SetRange(int from, int to)
{
    ChangeRange(from, to, true);
}

void CBitArray::ClearRange(int from, int to)
{
    ChangeRange(from, to, false);
}

bool CBitArray::TestBit(int index) const
{
    if (index < 0 || index >= m_count)
        return false;
    return (m_bytes[static_cast<std::size_t>(index) / 8] >> (index % 8)) & 1u;
}

void CBitArray::ClearAll()
{
    std::fill(m_bytes.begin(), m_bytes.end(), std::uint8_t{0});
}

void CBitArray::SetBytes(const std::uint8_t* bytes, int bitCount)
{
    ClearAll();
    const std::size_t count = std::min(m_bytes.size(), BitArrayDetail::BytesForBits(bitCount));
    if (bytes != nullptr && count > 0)
        std::memcpy(m_bytes.data(), bytes, count);
}

void CBitArray::Assign(const CBitArray& other)
{
    // Needed because ClearAll below would wipe the source before it is copied.
    if (this == &other)
        return;
    if (m_bytes.empty() && other.m_count > 0)
        Create(other.m_count);
    ClearAll();
    const std::size_t count = std::min(m_bytes.size(), other.m_bytes.size());
    std::copy_n(other.m_bytes.begin(), count, m_bytes.begin());
}
