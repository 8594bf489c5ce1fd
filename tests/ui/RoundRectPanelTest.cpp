// The rounded panel painter: header over body with rounded outer corners and
// a border, and the DC's own pen and brush given back.
#include "UiTestSupport.h"

#include "ui/controls/RoundRectPanel.h"

namespace ui_tests
{
namespace
{
constexpr COLORREF kHeader = RGB(200, 0, 0);
constexpr COLORREF kBody = RGB(0, 0, 200);
constexpr COLORREF kBorder = RGB(0, 0, 0);

using RoundRectPanelTest = MemoryDc;

TEST_F(RoundRectPanelTest, HeaderOverBodyInsideARoundedBorder)
{
    CRoundRectPanel panel(8);
    // Right and bottom are exclusive, so the last painted row and column are 49.
    panel.SetRect(CRect(10, 10, 50, 50));
    // The split is a y coordinate of the DC and not a height: the header ends at row 29 and the
    // body starts at row 30.
    panel.PaintPanel(&dc, 30, kHeader, kBody, kBorder);

    EXPECT_EQ(dc.GetPixel(30, 10), kBorder) << "top edge";
    EXPECT_EQ(dc.GetPixel(30, 49), kBorder) << "bottom edge";
    EXPECT_EQ(dc.GetPixel(10, 30), kBorder) << "left edge";
    EXPECT_EQ(dc.GetPixel(30, 12), kHeader);
    EXPECT_EQ(dc.GetPixel(30, 29), kHeader);
    EXPECT_EQ(dc.GetPixel(30, 30), kBody);
    EXPECT_EQ(dc.GetPixel(30, 47), kBody);
    EXPECT_EQ(dc.GetPixel(10, 10), kWhite) << "rounded corners stay outside";
    EXPECT_EQ(dc.GetPixel(49, 49), kWhite);
    EXPECT_EQ(Row(5, 0, 60), std::string(60, '.')) << "nothing outside the rectangle";
}

TEST_F(RoundRectPanelTest, ASplitAtTheCornerLeavesOnlyTheRoundedCap)
{
    CRoundRectPanel panel(8);
    panel.SetRect(CRect(10, 10, 50, 50));
    // 18 is the top 10 plus the corner size 8, so the header is no taller than its rounded part.
    panel.PaintPanel(&dc, 18, kHeader, kBody, kBorder);
    EXPECT_EQ(dc.GetPixel(30, 12), kHeader);
    EXPECT_EQ(dc.GetPixel(30, 19), kBody) << "no square header part below the cap";
}

TEST_F(RoundRectPanelTest, TheOutlineUsesTheDcsPenAndBrushWhichThePanelGivesBack)
{
    CPen pen(PS_SOLID, 1, kRed);
    CBrush brush(kBody);
    // Selected before the first panel is painted. The second one can come out in these colours
    // only if PaintPanel puts both objects back.
    dc.SelectObject(&pen);
    dc.SelectObject(&brush);
    CRoundRectPanel panel(6);
    panel.SetRect(CRect(5, 5, 25, 25));
    // Paints without red or the body colour, so neither can be mistaken for a leftover of this
    // panel.
    panel.PaintPanel(&dc, 10, kHeader, kHeader, kBorder);

    CRoundRectPanel outline(6);
    outline.SetRect(CRect(30, 30, 55, 55));
    outline.PaintOutline(&dc);
    // x 42 is the middle of the outline, so the point lies on the straight part of the top edge,
    // clear of the corners.
    EXPECT_EQ(dc.GetPixel(42, 30), kRed);
    EXPECT_EQ(dc.GetPixel(42, 42), kBody);
}
} // namespace
} // namespace ui_tests
