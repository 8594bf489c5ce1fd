// The stack of equal panels: its range reaches the last row, line and page
// steps, thumb drags beyond 16-bit positions, and the wheel-style ScrollBy.
#include "ControlTestSupport.h"

#include "ui/controls/VerticalScrollPanel.h"

namespace ui_tests
{
namespace
{
// The fixture keeps no pointer to the children: each is created with new and handed over through
// AddPanel. The panel belongs to this class, so it is destroyed before anything held by the base
// fixture.
class VerticalScrollPanelTest : public ControlTest
{
protected:
    // A panel of `count` children `height` high in a client `clientHeight` high.
    void Build(int count, int height, int clientHeight)
    {
        // Assigning destroys the panel of an earlier Build before the new window is created, so a
        // test may call Build repeatedly, as the table of steps does.
        panel = std::make_unique<CMXVerticalScrollPanel>(height);
        ASSERT_TRUE(
            panel->Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 200, clientHeight), &parent, 7));
        for (int i = 0; i < count; ++i)
        {
            auto* child = new CWnd;
            // The 10 x 10 size is a placeholder that LayoutPanels replaces. Control ids count up
            // from 100, so a child can be recognised after its index has changed.
            ASSERT_TRUE(child->Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 10, 10), panel.get(),
                                      static_cast<UINT>(100 + i)));
            panel->AddPanel(child);
        }
        panel->LayoutPanels();
    }
    // Gives the child's place in the panel's client coordinates, so the scroll offset shows in it:
    // row 6 of 100-pixel rows at offset 590 has its top at 600 - 590 = 10.
    CRect PanelRect(int index)
    {
        CRect rect;
        panel->GetPanel(index)->GetWindowRect(&rect);
        panel->ScreenToClient(&rect);
        return rect;
    }
    // The position half of wParam is always 0, so this suits only codes that carry no position.
    // The message is sent, not posted, so the new offset can be read on the next line.
    void Scroll(UINT code) { panel->SendMessage(WM_VSCROLL, MAKEWPARAM(code, 0)); }
    // Presses the thumb and drags it `dy` pixels.
    void DragThumb(int dy)
    {
        // The thumb is looked up for each drag because it moves with the offset. Pressing its
        // centre makes sure that the press lands on it.
        const CRect thumb = panel->GetScrollBars().GetThumbRect(true);
        const CPoint from = thumb.CenterPoint();
        panel->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(from.x, from.y));
        panel->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(from.x, from.y + dy));
        panel->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(from.x, from.y + dy));
    }

    std::unique_ptr<CMXVerticalScrollPanel> panel;
};

TEST_F(VerticalScrollPanelTest, ContentThatFitsExactlyShowsNoBar)
{
    // Collects only changes made after the callback is set below; the layout done by Build is not
    // in it.
    std::vector<bool> reported;
    Build(3, 100, 300);
    EXPECT_FALSE(panel->GetScrollBars().IsBarVisible(true));
    Scroll(SB_BOTTOM);
    EXPECT_EQ(panel->GetOffset(), 0);

    panel->onBarVisibility = [&](bool visible) { reported.push_back(visible); };
    auto* fourth = new CWnd;
    ASSERT_TRUE(fourth->Create(nullptr, "", WS_CHILD, CRect(0, 0, 1, 1), panel.get(), 200));
    // Four rows of 100 exceed the 300-pixel client, and the bar must appear without a call to
    // LayoutPanels.
    panel->AddPanel(fourth);
    EXPECT_TRUE(panel->GetScrollBars().IsBarVisible(true));
    panel->RemoveAllPanels();
    EXPECT_EQ(panel->GetPanelCount(), 0);
    panel->UpdateScrollBar();
    // Exactly one report for each change: removing the panels and then updating the bar must not
    // report false twice.
    EXPECT_EQ(reported, (std::vector<bool>{true, false}));
}

TEST_F(VerticalScrollPanelTest, TheBottomShowsTheWholeLastRow)
{
    // The largest offset is 10 * 100 - 250 = 750, which is not a multiple of the row height, so
    // the top row is cut and the last one is whole.
    Build(10, 100, 250);
    ASSERT_TRUE(panel->GetScrollBars().IsBarVisible(true));
    EXPECT_EQ(panel->GetScrollBars().GetScrollLimit(true), 750)
        << "the bar's last position is the last offset";

    Scroll(SB_BOTTOM);
    EXPECT_EQ(panel->GetOffset(), 750);
    // Row 9 starts at 900 - 750 = 150. Its right edge stops at the bar instead of running beneath
    // it.
    EXPECT_EQ(PanelRect(9), CRect(0, 150, panel->GetScrollBars().GetBar(true).rect.left, 250));

    // A positive amount scrolls towards the top, so this returns to 0 and the drag starts from
    // there.
    panel->ScrollBy(750);
    EXPECT_EQ(panel->GetOffset(), 0);
    DragThumb(10000);
    EXPECT_EQ(panel->GetOffset(), 750) << "a drag to the end reaches the last row";
    EXPECT_EQ(PanelRect(9).bottom, 250);
}

TEST_F(VerticalScrollPanelTest, ThumbDragsPastSixteenBitPositions)
{
    // The largest offset is 1000 * 100 - 300 = 99,700. Cut to 16 bits it would be 34,164.
    Build(1000, 100, 300);
    DragThumb(10000);
    EXPECT_EQ(panel->GetOffset(), 99700);
    EXPECT_EQ(PanelRect(999).bottom, 300);

    // Halfway down the track: an offset near 50,000, not one wrapped below 65,536.
    panel->ScrollBy(99700);
    const CMXScrollBars::Bar& bar = panel->GetScrollBars().GetBar(true);
    const CRect thumb = panel->GetScrollBars().GetThumbRect(true);
    // Moves the thumb's top to the middle of its free travel, less the distance it already stands
    // below the bar's top. With a bar of 300 and a thumb of 20 at 20, that is 140 - 20 = 120
    // pixels.
    DragThumb((bar.rect.Height() - thumb.Height()) / 2 - thumb.top + bar.rect.top);
    EXPECT_GT(panel->GetOffset(), 40000);
    EXPECT_LT(panel->GetOffset(), 60000);

    // ScrollBy subtracts its argument, so this adds the missing distance: from 49,850 it passes
    // -20,150 and lands on 70,000.
    panel->ScrollBy(-(70000 - panel->GetOffset()));
    ASSERT_EQ(panel->GetOffset(), 70000);
    DragThumb(1);
    EXPECT_GT(panel->GetOffset(), 70000) << "a small drag above 65,535 moves forward";
}

TEST_F(VerticalScrollPanelTest, LineAndPageStepsStopAtTheEnds)
{
    struct Case
    {
        // A count of 5 is a marker, not a number of panels: the loop then builds four panels of
        // 101 pixels.
        int count;
        int from;
        UINT code;
        // Steps past an end are clamped: 590 + 60 gives 600 and 30 - 60 gives 0. SB_TOP is
        // expected to leave the offset alone, unlike SB_BOTTOM in the tests above.
        int expected;
    };
    // 10 x 100 in 400: the largest offset is 600, a line 60, a page 400.
    const Case cases[] = {
        {10, 500, SB_PAGEDOWN, 600},
        {10, 100, SB_PAGEDOWN, 500},
        {10, 300, SB_PAGEUP, 0},
        {10, 500, SB_PAGEUP, 100},
        {10, 590, SB_LINEDOWN, 600},
        {10, 100, SB_LINEDOWN, 160},
        {10, 30, SB_LINEUP, 0},
        {10, 300, SB_TOP, 300},
        {10, 300, SB_ENDSCROLL, 300},
        // 4 x 100 + 5: a scrollable extent below ten pixels gives no line step.
        {5, 3, SB_LINEDOWN, 3},
        {5, 3, SB_LINEUP, 3},
    };
    for (const Case& c : cases)
    {
        // The marked cases give 4 * 101 - 400 = 4 pixels to scroll, so the starting offset 3 is
        // within range.
        Build(c.count == 5 ? 4 : c.count, c.count == 5 ? 101 : 100, 400);
        panel->ScrollBy(-c.from);
        ASSERT_EQ(panel->GetOffset(), c.from);
        Scroll(c.code);
        EXPECT_EQ(panel->GetOffset(), c.expected) << "from " << c.from << " code " << c.code;
        // The bar's own position must follow the offset, or the thumb would show another place
        // than the rows.
        EXPECT_EQ(panel->GetScrollBars().GetScrollPos(true), c.expected);
    }
}

TEST_F(VerticalScrollPanelTest, ScrollByMovesTheChildrenAndClampsAtBothEnds)
{
    Build(10, 100, 400);
    panel->ScrollBy(-600);
    EXPECT_EQ(panel->GetOffset(), 600);
    panel->ScrollBy(10);
    EXPECT_EQ(panel->GetOffset(), 590) << "a wheel notch upward";
    EXPECT_EQ(PanelRect(0).top, -590);
    EXPECT_EQ(PanelRect(6).top, 10);
    panel->ScrollBy(-1000);
    EXPECT_EQ(panel->GetOffset(), 600);
    panel->ScrollBy(1000);
    EXPECT_EQ(panel->GetOffset(), 0);

    // Growing the client shrinks the largest offset, and the offset with it.
    panel->ScrollBy(-600);
    // The largest offset falls to 1000 - 900 = 100. The children must move as well, so that row 9
    // ends at the new bottom.
    panel->MoveWindow(0, 0, 200, 900);
    EXPECT_EQ(panel->GetOffset(), 100);
    EXPECT_EQ(PanelRect(9).bottom, 900);
}

TEST_F(VerticalScrollPanelTest, ReversedChildrenTakeEachOthersSlots)
{
    // Three rows fit in 400, so the offset is 0 and each top is simply index * 100.
    Build(3, 100, 400);
    panel->ReversePanels();
    panel->LayoutPanels();
    EXPECT_EQ(panel->GetPanel(0)->GetDlgCtrlID(), 102);
    EXPECT_EQ(panel->GetPanel(2)->GetDlgCtrlID(), 100);
    EXPECT_EQ(PanelRect(0).top, 0);
    EXPECT_EQ(PanelRect(2).top, 200);
}

TEST_F(VerticalScrollPanelTest, PaintsTheGridBackgroundAndFillsTheWidth)
{
    // With no children nothing covers the sampled pixel, so it shows the panel's own background.
    Build(0, 100, 300);
    const uitest::WindowImage image = Image(*panel);
    EXPECT_EQ(image.Pixel(50, 50), GetColorScheme().gridBackground);

    auto* child = new CWnd;
    ASSERT_TRUE(child->Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 1, 1), panel.get(), 1));
    panel->AddPanel(child);
    panel->LayoutPanels();
    EXPECT_EQ(PanelRect(0), CRect(0, 0, 200, 100));
}
} // namespace
} // namespace ui_tests
