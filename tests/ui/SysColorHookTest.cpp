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

    // Check boxes and combo-box buttons of the layer's own controls still show.
    CRect box(20, 0, 33, 13);
    EXPECT_TRUE(dc.DrawFrameControl(&box, DFC_BUTTON, DFCS_BUTTONCHECK | DFCS_CHECKED));
    EXPECT_NE(Row(6, 20, 33), std::string(13, '.'));
    CRect combo(40, 0, 57, 17);
    EXPECT_TRUE(dc.DrawFrameControl(&combo, DFC_SCROLL, DFCS_SCROLLCOMBOBOX));
    EXPECT_EQ(dc.GetPixel(48, 8), RGB(0, 0, 0)) << "the drop arrow";
}

// The themed function itself: other types draw nothing and answer TRUE; the combo-box part
// draws the face without an arrow and answers FALSE.
TEST_F(ThemedEdges, ThemedFrameControlDrawsOnlyScrollArrows)
{
    struct Case
    {
        const char* name;
        UINT type;
        UINT state;
        BOOL result;
        COLORREF centre;
    };
    const Case cases[] = {
        {"check box", DFC_BUTTON, DFCS_BUTTONCHECK | DFCS_CHECKED, TRUE, kWhite},
        {"caption button", DFC_CAPTION, 0, TRUE, kWhite},
        {"combo-box button", DFC_SCROLL, DFCS_SCROLLCOMBOBOX, FALSE, light.band0},
        {"down arrow", DFC_SCROLL, DFCS_SCROLLDOWN, TRUE, RGB(0, 0, 0)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        dc.FillSolidRect(0, 0, 60, 60, kWhite);
        CRect r(0, 0, 17, 17);
        EXPECT_EQ(ThemedDrawFrameControl(&dc, &r, c.type, c.state), c.result);
        EXPECT_EQ(dc.GetPixel(8, 8), c.centre);
    }
}

TEST(SysColorHook, IndexesOutsideTheTableAnswerNothing)
{
    EXPECT_EQ(ThemedGetSysColor(-1), 0u);
    EXPECT_EQ(ThemedGetSysColor(31), 0u);
    EXPECT_EQ(ThemedGetSysColorBrush(31), nullptr);
    EXPECT_NE(ThemedGetSysColorBrush(30), nullptr);
}
} // namespace ui_tests

namespace ui_tests
{
namespace
{
// A window with a 4-pixel border around its client area that counts one message of its own.
class BorderedWnd : public CWnd
{
public:
    static constexpr UINT kCounted = WM_USER + 7;
    int counted = 0;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == kCounted)
            ++counted;
        return CWnd::WindowProc(message, wParam, lParam);
    }
    void OnNcCalcSize(BOOL, NCCALCSIZE_PARAMS* params) override { params->rgrc[0].DeflateRect(4, 4); }
};
} // namespace

// Printed with its non-client area, a window given the print painter shows its border in the
// scheme's light edge colour; its own handling still runs, the client area is left to it, and a
// second window or a second call shares the one slot without the painter calling itself.
TEST_F(ThemedEdges, ThePrintPainterFillsTheNonClientAreaOfEachWindowItWasGiven)
{
    BorderedWnd first;
    BorderedWnd second;
    for (BorderedWnd* wnd : {&first, &second})
        ASSERT_TRUE(wnd->CreateEx(0, nullptr, "", WS_POPUP | WS_VISIBLE, CRect(0, 0, 40, 30), nullptr, 0));
    CRect client;
    first.GetClientRect(&client);
    ASSERT_EQ(client.Width(), 32);
    const WNDPROC own = GetWindowProc(first.GetSafeHwnd());
    CMXVisualManager::SubclassForPrint(&first);
    CMXVisualManager::SubclassForPrint(&first);
    CMXVisualManager::SubclassForPrint(&second);
    CMXVisualManager::SubclassForPrint(nullptr);
    EXPECT_NE(GetWindowProc(first.GetSafeHwnd()), own);
    for (BorderedWnd* wnd : {&first, &second})
    {
        dc.FillSolidRect(0, 0, 60, 60, kWhite);
        wnd->SendMessage(WM_PRINT, reinterpret_cast<WPARAM>(&dc), PRF_NONCLIENT);
        EXPECT_EQ(dc.GetPixel(1, 1), light.lightEdge);
        EXPECT_EQ(dc.GetPixel(38, 28), light.lightEdge);
        EXPECT_EQ(dc.GetPixel(20, 15), kWhite) << "the client area is not the painter's";
        wnd->SendMessage(BorderedWnd::kCounted);
        EXPECT_EQ(wnd->counted, 1);
    }
    // Without the non-client flag the painter adds nothing.
    dc.FillSolidRect(0, 0, 60, 60, kWhite);
    first.SendMessage(WM_PRINT, reinterpret_cast<WPARAM>(&dc), PRF_CLIENT);
    EXPECT_EQ(dc.GetPixel(1, 1), kWhite);
}
} // namespace ui_tests
