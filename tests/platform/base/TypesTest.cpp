/*
 * Checks rectangle arithmetic, where right and bottom lie outside, and the packing of colours and
 * coordinate pairs.
 */
#include "platform/base/Types.h"

#include <gtest/gtest.h>

TEST(Rect, RightAndBottomAreExclusive)
{
    const CRect r(5, 5, 15, 15);
    EXPECT_TRUE(r.PtInRect({5, 5}));
    EXPECT_TRUE(r.PtInRect({14, 14}));
    EXPECT_FALSE(r.PtInRect({15, 14}));
    EXPECT_FALSE(r.PtInRect({14, 15}));
    EXPECT_EQ(r.Width(), 10);
}

TEST(Rect, IntersectAndUnion)
{
    struct Case
    {
        CRect a, b, intersection, unionRect;
        bool overlaps;
    };
    const Case cases[] = {
        {{0, 0, 10, 10}, {5, 5, 20, 20}, {5, 5, 10, 10}, {0, 0, 20, 20}, true},
        {{0, 0, 10, 10}, {10, 0, 20, 10}, {0, 0, 0, 0}, {0, 0, 20, 10}, false}, // touching edges
        {{0, 0, 10, 10}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 10, 10}, false},    // empty operand
    };
    for (const auto& c : cases)
    {
        // Starts with other values, so the cases without overlap show that the result is
        // overwritten with an empty rectangle.
        CRect i(1, 2, 3, 4), u;
        EXPECT_EQ(i.IntersectRect(c.a, c.b), c.overlaps);
        EXPECT_EQ(i, c.intersection);
        u.UnionRect(c.a, c.b);
        EXPECT_EQ(u, c.unionRect);
    }
}

TEST(Rect, InflateOffsetNormalize)
{
    // Left 10 exceeds right 0, and top 20 exceeds bottom 5: flipped counts as empty until
    // normalising swaps both pairs.
    CRect r(10, 20, 0, 5);
    EXPECT_TRUE(r.IsRectEmpty());
    r.NormalizeRect();
    EXPECT_EQ(r, CRect(0, 5, 10, 20));
    r.InflateRect(1, 2);
    EXPECT_EQ(r, CRect(-1, 3, 11, 22));
    r.OffsetRect(1, -3);
    EXPECT_EQ(r, CRect(0, 0, 12, 19));
}

TEST(Colour, ComponentsAndPacking)
{
    constexpr COLORREF c = RGB(0x12, 0x34, 0x56);
    // Red is the lowest byte: 0x12 + (0x34 << 8) + (0x56 << 16).
    EXPECT_EQ(c, 0x00563412u);
    EXPECT_EQ(GetRValue(c), 0x12);
    EXPECT_EQ(GetGValue(c), 0x34);
    EXPECT_EQ(GetBValue(c), 0x56);
    // The low 16 bits hold 0xFFFD, which must be read back sign-extended, not as 65533.
    EXPECT_EQ(GET_X_LPARAM(MAKELPARAM(-3, 7)), -3);
    EXPECT_EQ(GET_Y_LPARAM(MAKELPARAM(-3, 7)), 7);
}
