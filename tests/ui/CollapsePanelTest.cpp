// The collapse panel: button places per header side, the state it reports and
// the state it saves and loads.
#include "ControlTestSupport.h"

#include "core/store/FlexiStore.h"
#include "tests/core/FlexiStoreTestSupport.h"
#include "ui/controls/CollapsePanel.h"

#include <vector>

namespace ui_tests
{
namespace
{
// Records what the panel reports and each show or hide request for its content, in order, so tests
// can check both the last entry and the whole sequence.
class Panel : public CMXCollapsePanel
{
public:
    // The callback captures this while the base is being built, before the vectors exist, so it
    // must not be called until construction is finished.
    Panel(int side, bool maximisable)
        : CMXCollapsePanel("Orders", side, maximisable,
                           [this](CP_MSG m, CMXCollapsePanel*) { reported.push_back(m); })
    {
    }
    void ShowContent(int show) override { shown.push_back(show); }
    std::vector<int> reported;
    std::vector<int> shown;
};

class CollapsePanelTest : public ControlTest
{
protected:
    // Converts the child's screen rectangle to the panel's client coordinates, so it can be
    // compared with corners measured from the panel's top left.
    static CRect PlaceOf(CWnd& child, CWnd& panel)
    {
        CRect rect;
        child.GetWindowRect(&rect);
        panel.ScreenToClient(&rect);
        return rect;
    }
    // With only the id in wParam the high word is 0, which is BN_CLICKED, so the panel sees an
    // ordinary button click.
    static void Press(Panel& panel, UINT id) { panel.SendMessage(WM_COMMAND, id); }
};

TEST_F(CollapsePanelTest, ButtonsKeepTheirCornersForEachSide)
{
    struct Case
    {
        int side;
        bool collapseAtBottom, collapseAtRight, maximiseAtBottom, maximiseAtRight;
    };
    // The expected corners follow the header: along the top for side 0, the bottom for 1, the left
    // for 2 and the right for 3. Side 2, for example, has collapse at the top left and maximise at
    // the bottom left.
    for (const Case& c : {Case{0, false, false, false, true}, Case{1, true, false, true, true},
                          Case{2, false, false, true, false}, Case{3, false, true, true, true}})
    {
        Panel panel(c.side, true);
        ASSERT_TRUE(panel.Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 150, 100), &parent, 1));
        const int h = panel.GetHeaderSize();
        ASSERT_GT(h, 0);
        // The first size equals the one at creation. The second shows that the buttons are placed
        // again when the panel is resized.
        for (const CSize size : {CSize(150, 100), CSize(220, 90)})
        {
            panel.MoveWindow(0, 0, size.cx, size.cy);
            // Buttons are squares as wide as the header. At 220 by 90 the bottom right one starts
            // at (220 - h, 90 - h).
            const auto corner = [&](bool bottom, bool right)
            { return CRect(CPoint(right ? size.cx - h : 0, bottom ? size.cy - h : 0), CSize(h, h)); };
            EXPECT_EQ(PlaceOf(panel.CollapseButton(), panel), corner(c.collapseAtBottom, c.collapseAtRight))
                << "side " << c.side;
            EXPECT_EQ(PlaceOf(panel.MaximiseButton(), panel), corner(c.maximiseAtBottom, c.maximiseAtRight))
                << "side " << c.side;
        }
    }
}

TEST_F(CollapsePanelTest, MaximisingACollapsedPanelExpandsItAndReportsOnlyTheMaximise)
{
    Panel panel(0, true);
    ASSERT_TRUE(panel.Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 150, 100), &parent, 1));
    EXPECT_EQ(panel.CollapseButton().GetGlyph(), '^');
    Press(panel, CMXCollapsePanel::kCollapseButtonId);
    EXPECT_FALSE(panel.IsExpanded());
    EXPECT_EQ(panel.CollapseButton().GetGlyph(), 'v');
    EXPECT_EQ(panel.shown.back(), SW_HIDE);

    Press(panel, CMXCollapsePanel::kMaximiseButtonId);
    EXPECT_TRUE(panel.IsExpanded());
    EXPECT_TRUE(panel.IsMaximised());
    EXPECT_EQ(panel.shown.back(), SW_SHOW);
    EXPECT_FALSE(panel.CollapseButton().IsWindowEnabled());
    EXPECT_EQ(panel.MaximiseButton().GetGlyph(), '-');
    // The expansion that comes with maximising has no entry of its own, so exactly two reports are
    // expected.
    EXPECT_EQ(panel.reported, (std::vector<int>{CP_COLLAPSED, CP_MAXIMISED}));

    // The double-click lands near the top edge, where side 0 has its header, and undoes the
    // maximise just as the button would.
    panel.SendMessage(WM_LBUTTONDBLCLK, 0, MAKELPARAM(40, 5));
    EXPECT_FALSE(panel.IsMaximised());
    EXPECT_TRUE(panel.CollapseButton().IsWindowEnabled());
    EXPECT_EQ(panel.reported.back(), CP_RESTORED);
}

TEST_F(CollapsePanelTest, StateRoundTripsAndResetsWithoutReports)
{
    flexi_test::TempFolder folder;
    const std::string path = folder.File("panel.kvs");
    // A saved state may combine maximised with collapsed.
    flexi_test::Bytes bytes;
    // Loads as a collapsed and maximised panel. Pressing the buttons does not lead there, since
    // maximising expands the panel, so the state has to come from a file.
    bytes.Begin().Int(422, 0).Int(77, 5).Int(430, 1).End();
    flexi_test::WriteFileBytes(path, bytes.bytes);

    Panel panel(1, true);
    ASSERT_TRUE(panel.Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 150, 100), &parent, 1));
    {
        // The inner scope ends this store before the same path is opened for writing.
        CFlexiStore store;
        ASSERT_TRUE(store.Open(path, CFlexiStore::modeRead));
        panel.LoadState(&store);
    }
    EXPECT_FALSE(panel.IsExpanded());
    EXPECT_TRUE(panel.IsMaximised());
    EXPECT_FALSE(panel.CollapseButton().IsWindowEnabled());
    // The content stays hidden because the collapsed flag decides it, even while the panel is
    // maximised.
    EXPECT_EQ(panel.shown.back(), SW_HIDE);

    {
        CFlexiStore store;
        ASSERT_TRUE(store.Open(path, CFlexiStore::modeWrite));
        panel.SaveState(&store);
        store.Close();
    }
    panel.ResetState();
    EXPECT_TRUE(panel.IsExpanded());
    EXPECT_FALSE(panel.IsMaximised());
    EXPECT_TRUE(panel.CollapseButton().IsWindowEnabled());
    // The arrow points towards the header, so 'v' means expanded here, whereas on the top header
    // of side 0 it means collapsed.
    EXPECT_EQ(panel.CollapseButton().GetGlyph(), 'v') << "bottom header, expanded";
    // By now the state has been loaded, saved and reset, and none of these may call the callback.
    EXPECT_TRUE(panel.reported.empty());

    CFlexiStore store;
    ASSERT_TRUE(store.Open(path, CFlexiStore::modeRead));
    // The reset left both flags at their opposite values, so getting them back shows that
    // SaveState wrote both.
    panel.LoadState(&store);
    EXPECT_FALSE(panel.IsExpanded());
    EXPECT_TRUE(panel.IsMaximised());
}
} // namespace
} // namespace ui_tests
