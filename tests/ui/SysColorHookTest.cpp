#include "UiTestSupport.h"

#include "ui/theme/SysColorHook.h"

namespace ui_tests
{
class ThemedEdges : public MemoryDc
{
protected:
    void SetUp() override
    {
        MemoryDc::SetUp();
        GetMXVisualManager(); // installs the hook
    }
    SchemeGuard scheme{kSchemeLight};
    const CMXColorScheme& light = GetSchemeRecord(kSchemeLight);
};

TEST_F(ThemedEdges, EtchedEdgeDrawsTwoPassesInSchemeColours)
{
    CRect r(0, 0, 10, 10);
    EXPECT_TRUE(dc.DrawEdge(&r, EDGE_ETCHED, BF_RECT | BF_ADJUST));
    EXPECT_EQ(r, CRect(2, 2, 8, 8));
    // Outer sunken pass: shadow at the top left, highlight at the bottom right
    // (the right edge is drawn first, so it owns the top-right corner).
    EXPECT_EQ(dc.GetPixel(0, 0), light.buttonShadow);
    EXPECT_EQ(dc.GetPixel(9, 9), light.buttonHighlight);
    EXPECT_EQ(dc.GetPixel(9, 0), light.buttonHighlight);
    // Inner raised pass.
    EXPECT_EQ(dc.GetPixel(1, 1), light.buttonHighlight);
    EXPECT_EQ(dc.GetPixel(8, 8), light.buttonShadow);
    EXPECT_EQ(dc.GetPixel(5, 5), kWhite);
}

TEST_F(ThemedEdges, ImpossibleOrDiagonalEdgesAnswerFalse)
{
    struct Case
    {
        UINT edge;
        UINT flags;
        bool drawsSomething;
    };
    const Case cases[] = {
        {BDR_RAISEDOUTER | BDR_SUNKENOUTER, BF_RECT, false},
        {BDR_RAISEDINNER | BDR_SUNKENINNER, BF_RECT, false},
        {EDGE_RAISED, BF_RECT | 0x0010 /* BF_DIAGONAL */, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "edge " << c.edge << " flags " << c.flags);
        dc.FillSolidRect(0, 0, 60, 60, kWhite);
        CRect r(0, 0, 10, 10);
        EXPECT_FALSE(dc.DrawEdge(&r, c.edge, c.flags));
        EXPECT_EQ(dc.GetPixel(0, 0), kWhite);
        EXPECT_EQ(dc.GetPixel(9, 9), kWhite);
    }
}

TEST_F(ThemedEdges, SoftMonoAndMiddleFollowTheirRules)
{
    CRect r(0, 0, 10, 10);
    EXPECT_TRUE(dc.DrawEdge(&r, BDR_RAISEDOUTER, BF_RECT | BF_SOFT | BF_MIDDLE));
    EXPECT_EQ(dc.GetPixel(0, 0), light.buttonHighlight);
    EXPECT_EQ(dc.GetPixel(9, 9), light.darkShadow);
    EXPECT_EQ(dc.GetPixel(5, 5), light.band0) << "BF_MIDDLE fills with COLOR_BTNFACE";

    CRect mono(20, 0, 30, 10);
    EXPECT_TRUE(dc.DrawEdge(&mono, EDGE_SUNKEN, BF_RECT | BF_MONO | BF_MIDDLE));
    EXPECT_EQ(dc.GetPixel(20, 0), GetSysColor(COLOR_WINDOWFRAME));
    EXPECT_EQ(dc.GetPixel(25, 5), GetSysColor(COLOR_WINDOW));
}

TEST_F(ThemedEdges, ScrollArrowsTakeTheSchemesColour)
{
    struct Case
    {
        int scheme;
        UINT state;
        COLORREF arrow;
    };
    const Case cases[] = {
        {kSchemeLight, DFCS_SCROLLUP, RGB(0, 0, 0)},
        {kSchemeDark, DFCS_SCROLLDOWN, RGB(255, 255, 255)},
        {kSchemeDark, DFCS_SCROLLRIGHT | DFCS_INACTIVE, RGB(0x80, 0x80, 0x80)},
    };
    for (const Case& c : cases)
    {
        SchemeGuard guard(c.scheme);
        SCOPED_TRACE(testing::Message() << "scheme " << c.scheme << " state " << c.state);
        CRect r(0, 0, 17, 17);
        EXPECT_TRUE(dc.DrawFrameControl(&r, DFC_SCROLL, c.state));
        EXPECT_EQ(dc.GetPixel(8, 8), c.arrow);
        EXPECT_EQ(dc.GetPixel(3, 3), GetSchemeRecord(c.scheme).band0) << "face";
    }
}

TEST_F(ThemedEdges, SizeGripDrawsTheFaceOnlyAndOtherTypesStayWithTheLayer)
{
    CRect grip(0, 0, 17, 17);
    EXPECT_FALSE(dc.DrawFrameControl(&grip, DFC_SCROLL, 0x0008 /* DFCS_SCROLLSIZEGRIP */));
    EXPECT_EQ(dc.GetPixel(8, 8), light.band0);

    // Check boxes of the layer's own controls still show.
    CRect box(20, 0, 33, 13);
    EXPECT_TRUE(dc.DrawFrameControl(&box, DFC_BUTTON, DFCS_BUTTONCHECK | DFCS_CHECKED));
    EXPECT_NE(Row(6, 20, 33), std::string(13, '.'));
}

TEST(SysColorHook, IndexesOutsideTheTableAnswerNothing)
{
    EXPECT_EQ(ThemedGetSysColor(-1), 0u);
    EXPECT_EQ(ThemedGetSysColor(31), 0u);
    EXPECT_EQ(ThemedGetSysColorBrush(31), nullptr);
    EXPECT_NE(ThemedGetSysColorBrush(30), nullptr);
}
} // namespace ui_tests
