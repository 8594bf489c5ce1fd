/*
 * Tests two bit containers: a set of 32 flags worked with masks, and an array of a chosen number
 * of bits kept in bytes. The array tests fix the byte layout, since callers can read and write the
 * raw bytes. They also check that a range, an index or a source larger than the array is cut to
 * its size.
 */
#include "core/util/BitArray.h"
#include "core/util/BitFlags.h"

#include <gtest/gtest.h>

#include <array>

TEST(UtilBitFlagsTest, SetClearTestAndReset)
{
    CBitFlags flags;
    EXPECT_FALSE(flags.Test(0xFFFFFFFFu));
    flags.Set(1u | 4u);
    EXPECT_TRUE(flags.Test(4u));
    EXPECT_TRUE(flags.Test(2u | 4u)); // any bit of the mask
    EXPECT_FALSE(flags.Test(2u));
    flags.Clear(4u);
    EXPECT_EQ(flags.Get(), 1u);
    // Converting -1 to an unsigned type gives a mask with all 32 bits set.
    flags.Set(static_cast<std::uint32_t>(-1));
    EXPECT_EQ(flags.Get(), 0xFFFFFFFFu);
    flags.Reset();
    EXPECT_EQ(flags.Get(), 0u);
}

TEST(UtilBitArrayTest, LayoutIsLeastSignificantBitFirst)
{
    CBitArray bits;
    // 41 bits need 6 bytes. Bit 40 is the lowest bit of byte 5 (40 / 8 = 5, remainder 0), and bit
    // 3 is 1 << 3 = 0x08 in byte 0.
    bits.Create(41);
    EXPECT_EQ(bits.GetBytes().size(), 6u);
    bits.SetBit(40);
    bits.SetBit(3);
    EXPECT_EQ(bits.GetBytes()[5], 0x01);
    EXPECT_EQ(bits.GetBytes()[0], 0x08);
    EXPECT_TRUE(bits.TestBit(40));
    // Bit 41 has room in the sixth byte but lies beyond the count, so it reads as false.
    EXPECT_FALSE(bits.TestBit(41));
    EXPECT_FALSE(bits.TestBit(-1));
    bits.ClearAll();
    EXPECT_FALSE(bits.TestBit(40));
}

TEST(UtilBitArrayTest, RangesIncludeBothEndsAndIgnoreIndexesOutside)
{
    CBitArray bits;
    bits.Create(20);
    bits.SetRange(5, 12);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(bits.TestBit(i), i >= 5 && i <= 12) << i;
    bits.ClearRange(6, 11);
    EXPECT_TRUE(bits.TestBit(5));
    EXPECT_FALSE(bits.TestBit(6));
    EXPECT_TRUE(bits.TestBit(12));
    // Out-of-range indexes must not write past the storage.
    bits.SetRange(15, 1000);
    bits.SetBit(20);
    bits.SetBit(-3);
    EXPECT_TRUE(bits.TestBit(19));
    EXPECT_EQ(bits.GetBytes().size(), 3u);
    // Only bits 16 to 19 of the third byte belong to the array. The upper half stays zero because
    // the range was cut at 19 and bit 20 was ignored.
    EXPECT_EQ(bits.GetBytes()[2] & 0xF0, 0);
}

TEST(UtilBitArrayTest, SetBytesCopiesOnlyItsOwnBytes)
{
    CBitArray bits;
    bits.Create(16);
    bits.SetBit(0);
    const std::array<std::uint8_t, 4> source{0x00, 0x80, 0xFF, 0xFF};
    // Offers 32 bits to an array of 16, so only 0x00 and 0x80 are taken; the top bit of the second
    // byte is bit 15.
    bits.SetBytes(source.data(), 32);
    EXPECT_FALSE(bits.TestBit(0)); // cleared first
    EXPECT_TRUE(bits.TestBit(15));
    EXPECT_EQ(bits.GetBytes().size(), 2u);

    bits.SetBytes(source.data() + 2, 4); // half a byte of source: one byte copied
    EXPECT_EQ(bits.GetBytes()[0], 0xFF);
    EXPECT_EQ(bits.GetBytes()[1], 0x00);
}

TEST(UtilBitArrayTest, AssignTakesSizeOnlyWhenEmpty)
{
    CBitArray source;
    source.Create(52);
    source.SetBit(51);

    CBitArray empty;
    empty.Assign(source);
    EXPECT_EQ(empty.GetBitCount(), 52);
    EXPECT_TRUE(empty.TestBit(51));

    CBitArray larger;
    larger.Create(100);
    larger.SetBit(99);
    larger.Assign(source); // keeps its size; bits beyond the source are cleared
    EXPECT_EQ(larger.GetBitCount(), 100);
    EXPECT_TRUE(larger.TestBit(51));
    EXPECT_FALSE(larger.TestBit(99));

    CBitArray smaller;
    smaller.Create(8);
    // Keeps its 8 bits, so the source's bit 51 has no place and is dropped.
    smaller.Assign(source);
    EXPECT_EQ(smaller.GetBitCount(), 8);
    EXPECT_FALSE(smaller.TestBit(7));
}
