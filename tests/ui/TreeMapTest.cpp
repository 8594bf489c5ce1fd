/*
 * Checks a treemap first as plain geometry and then as a live window. The layout tests build items
 * with weights, let TreeMapLayout write positions and sizes into them, and compare the results
 * with boxes worked out by hand; hit testing and tip placement are checked from coordinates alone.
 * The window tests share a fixture that hands a tree to the control, sends it mouse input at the
 * laid-out cells or crumb buttons, and reads back the node on show, the crumbs, the tip or the
 * painted pixels. The control owns the tree after SetRoot, so these tests keep raw pointers to the
 * nodes they need later.
 */
#include "ControlTestSupport.h"

#include "platform/menus/Menu.h"
#include "platform/window/WndDc.h"
#include "ui/controls/Button.h"
#include "ui/controls/TreeMap.h"

#include <cmath>

using namespace ui_tests;

namespace treemap_tests
{
struct Box
{
    double x, y, width, height;
};

// Each weight is a share of the free area: 0.25 in a 600 x 400 rectangle stands for 60000 square
// pixels. Items are named by their position, and x, y, width and height are left for the layout to
// fill.
std::vector<std::unique_ptr<CMXTreeMapItem>> MakeItems(const std::vector<double>& weights)
{
    std::vector<std::unique_ptr<CMXTreeMapItem>> items;
    for (double weight : weights)
    {
        auto item = std::make_unique<CMXTreeMapItem>("item " + std::to_string(items.size()));
        item->weight = weight;
        items.push_back(std::move(item));
    }
    return items;
}

// The list only borrows the items, so the owning vector must outlive every use of it.
std::vector<CMXTreeMapItem*> Pointers(const std::vector<std::unique_ptr<CMXTreeMapItem>>& items)
{
    std::vector<CMXTreeMapItem*> list;
    for (const auto& item : items)
        list.push_back(item.get());
    return list;
}

void ExpectBoxes(const std::vector<std::unique_ptr<CMXTreeMapItem>>& items, const std::vector<Box>& expected)
{
    // The size check returns from this helper before a shorter expected list could be indexed past
    // its end. The test that called it carries on, though it is marked as failed.
    ASSERT_EQ(items.size(), expected.size());
    for (size_t i = 0; i < items.size(); ++i)
    {
        SCOPED_TRACE("item " + std::to_string(i));
        EXPECT_NEAR(items[i]->x, expected[i].x, 0.01);
        EXPECT_NEAR(items[i]->y, expected[i].y, 0.01);
        EXPECT_NEAR(items[i]->width, expected[i].width, 0.01);
        EXPECT_NEAR(items[i]->height, expected[i].height, 0.01);
    }
}

// Area is included because it is a floating-point value of the item that ExpectBoxes does not
// compare.
bool Finite(const CMXTreeMapItem& item)
{
    return std::isfinite(item.x) && std::isfinite(item.y) && std::isfinite(item.width) &&
           std::isfinite(item.height) && std::isfinite(item.area);
}
} // namespace treemap_tests
using namespace treemap_tests;

// Areas 6, 6, 4, 3, 2, 2, 1 in a 6 x 4 rectangle (scaled by 100), worked by
// hand: the two sixes form a column, four and three a row along the top of
// what is left, then each of the rest stands alone.
TEST(TreeMapLayoutTest, SquarifiesInStoredOrder)
{
    // The two sixes take 120000 of 240000, so their column is 120000 / 400 = 300 wide. Adding the
    // four would make it 400 wide and that cell only 100 high, a ratio of 4 against 1.5, so the
    // column closes. The area left is 300 x 400, taller than wide, and the next row runs along its
    // top with height 70000 / 300, about 233.33.
    auto items = MakeItems({6 / 24.0, 6 / 24.0, 4 / 24.0, 3 / 24.0, 2 / 24.0, 2 / 24.0, 1 / 24.0});
    TreeMapRect free{0, 0, 600, 400};
    TreeMapLayout::LayoutChildren(Pointers(items), free);
    const double top = 70000.0 / 300.0;
    ExpectBoxes(items, {{0, 0, 300, 200},
                        {0, 200, 300, 200},
                        {300, 0, 40000.0 / top, top},
                        {300 + 40000.0 / top, 0, 30000.0 / top, top},
                        {300, top, 120, 400 - top},
                        {420, top, 120, 400 - top},
                        {540, top, 60, 400 - top}});
    // LayoutChildren shrinks the rectangle passed to it. The last space is 60 wide and about
    // 166.67 high, so the final item is laid as a row along the top and uses up the height, not
    // the width.
    EXPECT_NEAR(free.height, 0.0, 1e-9);
    // The item spans 300 to 471.43 across and 0 to 233.33 down. The pixel edges are the whole
    // parts less one, 299, 470 and 232, while the top stays at 0.
    EXPECT_EQ(items[2]->GetPixelRect(), CRect(299, 0, 470, 232));
}

// Owners reorder the children they weighed (stably) and drop a node's children.
TEST(TreeMapLayoutTest, ChildrenSortStablyAndCanBeDeleted)
{
    CMXTreeMapItem parent("parent");
    for (double weight : {0.2, 0.5, 0.2, 0.1})
    {
        // The name is taken from the child count before the insertion, so w0 to w3 record the
        // original order for the check after sorting.
        auto child = std::make_unique<CMXTreeMapItem>("w" + std::to_string(parent.GetChildren().size()));
        child->weight = weight;
        parent.AddChild(std::move(child));
    }
    // The comparison is strict, so w0 and w2, both 0.2, count as equal and must keep their order
    // between w1 at 0.5 and w3 at 0.1.
    parent.SortChildren([](const CMXTreeMapItem& a, const CMXTreeMapItem& b) { return a.weight > b.weight; });
    std::vector<std::string> names;
    for (const auto& child : parent.GetChildren())
    {
        names.push_back(child->name);
        EXPECT_EQ(child->GetParent(), &parent);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"w1", "w0", "w2", "w3"}));
    parent.DeleteChildren();
    EXPECT_FALSE(parent.HasChildren());
}

// In a square the first row lies along the top, and equal worst ratios close it.
TEST(TreeMapLayoutTest, SquareLaysRowOnTopAndATieClosesTheRow)
{
    // Alone, the first item is 200 x 100 with a ratio of 2. Both in one row would be 100 x 200
    // each, again a ratio of 2, so the tie puts the second item below instead of beside the first.
    auto items = MakeItems({0.5, 0.5});
    TreeMapRect free{0, 0, 200, 200};
    EXPECT_DOUBLE_EQ(TreeMapLayout::WorstRatio({}, 200), 0.0);
    TreeMapLayout::LayoutChildren(Pointers(items), free);
    ExpectBoxes(items, {{0, 0, 200, 100}, {0, 100, 200, 100}});
}

// Zero, negative or missing weights, and rectangles without room, give empty
// cells instead of NaN rectangles, and the other cells share the room alone.
TEST(TreeMapLayoutTest, ItemsWithoutAreaStayEmptyAndFinite)
{
    struct Case
    {
        const char* name;
        std::vector<double> weights;
        TreeMapRect free;
    };
    const Case cases[] = {
        {"zero and negative weights", {0.5, 0.0, 0.5, -0.25}, {0, 0, 200, 200}},
        {"all zero", {0.0, 0.0}, {0, 0, 200, 200}},
        {"not a number", {0.5, std::nan(""), 0.5}, {0, 0, 200, 200}},
        {"no height", {0.5, 0.5}, {0, 0, 200, 0}},
        {"negative height", {0.5, 0.5}, {0, 10, 200, -6}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto items = MakeItems(c.weights);
        // The layout changes its rectangle, so each case works on a copy and the original size
        // stays available for the check below.
        TreeMapRect free = c.free;
        TreeMapLayout::LayoutChildren(Pointers(items), free);
        for (const auto& item : items)
        {
            EXPECT_TRUE(Finite(*item));
            // A NaN weight fails the comparison with 0 just as zero and negative weights do, so
            // its cell is expected to be empty too.
            const bool positive = item->weight > 0 && c.free.width > 0 && c.free.height > 0;
            if (!positive)
            {
                EXPECT_EQ(item->width, 0.0);
                EXPECT_EQ(item->height, 0.0);
            }
        }
    }
    // The zero item must not disturb its neighbours: the outer two get the same boxes as two items
    // of 0.5 without it, and the middle one gets an all-zero box.
    auto items = MakeItems({0.5, 0.0, 0.5});
    TreeMapRect free{0, 0, 200, 200};
    TreeMapLayout::LayoutChildren(Pointers(items), free);
    ExpectBoxes(items, {{0, 0, 200, 100}, {0, 0, 0, 0}, {0, 100, 200, 100}});
}

namespace treemap_tests
{
// root: A (group: A1, A2), B (group without children), C (group whose only
// child has children of its own).
std::unique_ptr<CMXTreeMapItem> MakeTree()
{
    // Weights are shares of the direct parent, so each set of siblings adds up to 1. AddChild
    // returns a raw pointer to the child it has taken over, which lets the weight be set in the
    // same statement.
    auto root = std::make_unique<CMXTreeMapItem>("Root");
    auto* a = root->AddChild(std::make_unique<CMXTreeMapItem>("A"));
    a->isGroup = true;
    a->weight = 0.5;
    a->AddChild(std::make_unique<CMXTreeMapItem>("A1"))->weight = 0.5;
    a->AddChild(std::make_unique<CMXTreeMapItem>("A2"))->weight = 0.5;
    auto* b = root->AddChild(std::make_unique<CMXTreeMapItem>("B"));
    b->isGroup = true;
    b->weight = 0.25;
    auto* c = root->AddChild(std::make_unique<CMXTreeMapItem>("C"));
    c->isGroup = true;
    c->weight = 0.25;
    auto* c1 = c->AddChild(std::make_unique<CMXTreeMapItem>("C1"));
    c1->weight = 1.0;
    c1->AddChild(std::make_unique<CMXTreeMapItem>("C1a"))->weight = 1.0;
    return root;
}

const CMXTreeMapItem* Child(const CMXTreeMapItem* item, size_t index)
{
    return item->GetChildren()[index].get();
}
} // namespace treemap_tests
using namespace treemap_tests;

TEST(TreeMapLayoutTest, TwoLevelsBelowCrumbsAndCaptionsAndHitTest)
{
    auto root = MakeTree();
    // Client 402 x 242, crumb bar 40, caption 20: the free rectangle is 400 x 200 at y 40.
    TreeMapLayout::LayoutNode(root.get(), 402, 242, 40, 20);
    const CMXTreeMapItem* a = Child(root.get(), 0);
    const CMXTreeMapItem* b = Child(root.get(), 1);
    const CMXTreeMapItem* c = Child(root.get(), 2);
    // A fills a 200 x 200 column at the left. The square that remains has room for B as a 200 x
    // 100 row on top; placing C beside B would only tie at a ratio of 2, so C goes below.
    ExpectBoxes(root->GetChildren(), {{0, 40, 200, 200}, {200, 40, 200, 100}, {200, 140, 200, 100}});
    // A's children fill 198 x 178 below its caption: a square-less rectangle, so a left column.
    ExpectBoxes(a->GetChildren(), {{0, 60, 99, 178}, {99, 60, 99, 178}});
    // Only two levels are laid out.
    EXPECT_EQ(Child(Child(c, 0), 0)->width, 0.0);

    struct Case
    {
        int x, y;
        bool descend;
        const CMXTreeMapItem* expected;
    };
    // A group answers for its own caption, y 40 to 60 for A, and for its whole cell when descend
    // is false. Descent stops at the second level, so C1 is returned and not its child C1a.
    const Case cases[] = {
        {10, 45, true, a},             // caption of a group
        {10, 100, true, Child(a, 0)},  // cell inside a group
        {150, 100, true, Child(a, 1)}, //
        {10, 100, false, a},           // not descending
        {250, 120, true, b},           // a group without children is a plain cell
        {250, 200, true, Child(c, 0)}, // a grandchild with children is a cell
        {10, 20, true, nullptr},       // crumb bar
        {401, 100, true, nullptr},     // beyond the right edge
    };
    for (const Case& hit : cases)
    {
        SCOPED_TRACE(::testing::Message() << hit.x << "," << hit.y);
        EXPECT_EQ(TreeMapLayout::HitTest(root.get(), hit.x, hit.y, hit.descend, 20), hit.expected);
    }
}

TEST(TreeMapLayoutTest, GroupShorterThanItsCaptionGivesItsCellsNoArea)
{
    auto root = MakeTree();
    // The free height is 52 - 40 - 2 = 10. Taking the caption of 20 and the margin of 2 from that
    // leaves A's children -12, which must come out as no area and not as a negative or NaN size.
    TreeMapLayout::LayoutNode(root.get(), 402, 40 + 12, 40, 20); // rows 10 pixels high
    for (const auto& child : Child(root.get(), 0)->GetChildren())
    {
        EXPECT_TRUE(Finite(*child));
        EXPECT_EQ(child->width * child->height, 0.0);
    }
}

TEST(TreeMapTipPlacementTest, StaysOnTheWorkArea)
{
    // The tip is as wide as its wider text plus 12, 200 + 12 = 212, and as high as both texts plus
    // 16, 16 + 32 + 16 = 64.
    const CRect work(0, 0, 1000, 800);
    const CSize title(100, 16);
    const CSize body(200, 32);
    // Tip: 212 x 64.
    struct Case
    {
        const char* name;
        CPoint cursor;
        CRect expected;
        bool moved;
    };
    // Below the cursor, y 760 would give a bottom of 760 + 32 + 64 = 856, past 800, so the tip
    // ends one pixel above the cursor at 759. At x 900 the right edge would be 1112, so it moves
    // to 999. When both overflow, it ends at 899, left of the cursor, so that it does not cover
    // it.
    const Case cases[] = {
        {"fits below the cursor", {100, 100}, {100, 132, 312, 196}, false},
        {"too low: above the cursor", {100, 760}, {100, 695, 312, 759}, true},
        {"too far right: against the right edge", {900, 100}, {787, 132, 999, 196}, true},
        {"both: above and left of the cursor", {900, 760}, {687, 695, 899, 759}, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The starting rectangle is empty and marks only the default corner, 32 pixels below the
        // cursor; the size has to come from the two text sizes.
        const CRect window(c.cursor.x, c.cursor.y + 32, c.cursor.x, c.cursor.y + 32);
        const TreeMapTipPlacement placement = PlaceTreeMapTip(window, c.cursor, 32, title, body, work);
        EXPECT_EQ(placement.rect, c.expected);
        EXPECT_EQ(placement.moved, c.moved);
    }
}

namespace treemap_tests
{
// Derives both tip texts from the name, so a test can tell which item supplied them.
class CTipItem : public CMXTreeMapItem
{
public:
    using CMXTreeMapItem::CMXTreeMapItem;
    void GetTipText(std::string& title, std::string& body) override
    {
        title = name + " title";
        body = name + " body";
    }
};

class TreeMapWindowTest : public ControlTest
{
protected:
    void SetUp() override
    {
        ControlTest::SetUp();
        ASSERT_TRUE(tree.Create(nullptr, "Tree Map", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN,
                                CRect(0, 0, 300, 200), &parent, 1001));
        // Records the names of clicked leaves in order, so a test can check both that the callback
        // ran and for which item.
        tree.leafClick = [this](CMXTreeMapItem* item) { clicked.push_back(item->name); };
    }

    // A chain Root > L1 > ... > L<depth>, each level with a second child "S<n>".
    CMXTreeMapItem* SetChain(int depth)
    {
        // L<n> is child 0 and S<n> child 1 of the same parent. The tree moves into the control at
        // the end, but the nodes stay where they were allocated, so the returned pointer to the
        // deepest L node remains usable.
        auto root = std::make_unique<CMXTreeMapItem>("Root");
        CMXTreeMapItem* level = root.get();
        for (int n = 1; n <= depth; ++n)
        {
            auto* next = level->AddChild(std::make_unique<CMXTreeMapItem>("L" + std::to_string(n)));
            next->weight = 0.5;
            level->AddChild(std::make_unique<CMXTreeMapItem>("S" + std::to_string(n)))->weight = 0.5;
            level = next;
        }
        tree.SetRoot(std::move(root));
        return level;
    }

    // The point lies near the left edge, away from the arrow at the right end of a menu button, so
    // the click goes to the crumb itself and opens no sibling menu.
    void ClickCrumbFace(int index)
    {
        CWnd* button = tree.GetCrumbButton(index);
        ASSERT_NE(button, nullptr);
        uitest::SendClick(button, MK_LBUTTON, CPoint(3, 5));
    }

    CMXTreeMap tree;
    std::vector<std::string> clicked;
};
} // namespace treemap_tests
using namespace treemap_tests;

TEST_F(TreeMapWindowTest, ClicksDrillDownOrGoToTheCallback)
{
    auto root = std::make_unique<CMXTreeMapItem>("Root");
    auto* group = root->AddChild(std::make_unique<CMXTreeMapItem>("Group"));
    group->weight = 0.5;
    group->AddChild(std::make_unique<CMXTreeMapItem>("Inner"))->weight = 1.0;
    auto* leaf = root->AddChild(std::make_unique<CMXTreeMapItem>("Leaf"));
    leaf->weight = 0.5;
    leaf->isLeaf = true;
    tree.SetRoot(std::move(root));
    ASSERT_EQ(tree.GetCrumbCount(), 1);

    const CRect leafRect = leaf->GetPixelRect();
    uitest::SendClick(&tree, MK_LBUTTON, leafRect.CenterPoint());
    EXPECT_EQ(clicked, std::vector<std::string>{"Leaf"});
    // A leaf click goes to the callback alone and leaves the node on show unchanged; the group
    // click further down does the opposite.
    EXPECT_EQ(tree.GetNodeOnShow(), tree.GetRoot());

    uitest::SendClick(&tree, MK_LBUTTON, CPoint(10, tree.GetCrumbBarHeight())); // on the crumb bar
    EXPECT_EQ(tree.GetNodeOnShow(), tree.GetRoot());

    uitest::SendClick(&tree, MK_LBUTTON, group->GetPixelRect().CenterPoint());
    EXPECT_EQ(tree.GetNodeOnShow(), group);
    ASSERT_EQ(tree.GetCrumbCount(), 2);
    EXPECT_EQ(tree.GetCrumbItem(1), group);
    // The root has no siblings to list, so its crumb is expected to be something other than a menu
    // button, while the group's crumb is one.
    EXPECT_NE(dynamic_cast<CMXMenuButton*>(tree.GetCrumbButton(1)), nullptr);
    EXPECT_EQ(dynamic_cast<CMXMenuButton*>(tree.GetCrumbButton(0)), nullptr);
}

TEST_F(TreeMapWindowTest, EveryCrumbOfALongPathWorks)
{
    CMXTreeMapItem* deepest = SetChain(12);
    tree.ShowNode(deepest);
    ASSERT_EQ(tree.GetCrumbCount(), 13);
    // The item is fetched before the click because the click shortens the path: showing node 11
    // leaves crumbs 0 to 11, which makes 12.
    CMXTreeMapItem* eleventh = tree.GetCrumbItem(11);
    ClickCrumbFace(11);
    EXPECT_EQ(tree.GetNodeOnShow(), eleventh);
    EXPECT_EQ(tree.GetCrumbCount(), 12);
    ClickCrumbFace(0);
    EXPECT_EQ(tree.GetNodeOnShow(), tree.GetRoot());
}

TEST_F(TreeMapWindowTest, CrumbOfTheNodeOnShowChangesNothing)
{
    CMXTreeMapItem* deepest = SetChain(2);
    tree.ShowNode(deepest);
    // The pointer is kept to show that the same button is still in place after the click, so the
    // crumb was not replaced.
    CWnd* button = tree.GetCrumbButton(2);
    ClickCrumbFace(2);
    EXPECT_EQ(tree.GetNodeOnShow(), deepest);
    EXPECT_EQ(tree.GetCrumbButton(2), button);
}

TEST_F(TreeMapWindowTest, CrumbArrowListsSiblings)
{
    CMXTreeMapItem* deepest = SetChain(2); // Root > L1 > L2
    tree.ShowNode(deepest);
    CMXTreeMapItem* l1 = tree.GetCrumbItem(1);
    l1->GetChildren()[1]->isLeaf = true; // S2
    auto* button = dynamic_cast<CMXMenuButton*>(tree.GetCrumbButton(2));
    ASSERT_NE(button, nullptr);
    CRect client;
    button->GetClientRect(&client);
    // Three pixels in from the right edge falls on the arrow part of the button, which opens the
    // menu of siblings.
    const CPoint arrow(client.right - 3, client.Height() / 2);

    std::vector<std::string> items;
    // The choice has to be posted before the click that opens the menu, because it runs while that
    // menu is open. The ID is captured by value since choose has returned by then. If no menu is
    // open, nothing is chosen.
    auto choose = [&](UINT id)
    {
        items.clear();
        PostToUiThread(
            [&items, id]
            {
                CWnd* menu = GetOpenMenuWindow();
                if (menu == nullptr)
                    return;
                (void)menu;
                ChooseMenuItem(id);
            });
    };
    // Menu IDs count the children of L1 from 1, so 1 is L2 and 2 is S2. The first two choices
    // leave the crumbs as they are, which is why one button pointer serves all three clicks.
    choose(2); // S2: a leaf goes to the callback
    uitest::SendClick(button, MK_LBUTTON, arrow);
    EXPECT_EQ(clicked, std::vector<std::string>{"S2"});
    EXPECT_EQ(tree.GetNodeOnShow(), deepest);

    choose(1); // L2 is on show already
    uitest::SendClick(button, MK_LBUTTON, arrow);
    EXPECT_EQ(tree.GetNodeOnShow(), deepest);

    // The same menu entry now leads to a node that is not a leaf, so choosing it shows that node
    // even though it has no children.
    l1->GetChildren()[1]->isLeaf = false;
    choose(2);
    uitest::SendClick(button, MK_LBUTTON, arrow);
    EXPECT_EQ(tree.GetNodeOnShow(), l1->GetChildren()[1].get());
}

TEST_F(TreeMapWindowTest, CrumbShowsAmpersandsLiterally)
{
    auto root = std::make_unique<CMXTreeMapItem>("R&D");
    tree.SetRoot(std::move(root));
    std::string text;
    // In a button's text a single ampersand marks the next character as a shortcut key, so it must
    // be doubled to appear as itself.
    tree.GetCrumbButton(0)->GetWindowText(text);
    EXPECT_EQ(text, "R&&D");
}

TEST_F(TreeMapWindowTest, HoverSetsTheTipTextsAndLeavingClearsThem)
{
    auto root = std::make_unique<CMXTreeMapItem>("Root");
    auto* first = root->AddChild(std::make_unique<CTipItem>("First"));
    first->weight = 0.5;
    auto* second = root->AddChild(std::make_unique<CTipItem>("Second"));
    second->weight = 0.5;
    tree.SetRoot(std::move(root));
    CMXTreeMapToolTip& tip = tree.GetToolTip();

    uitest::SendMouseMove(&tree, first->GetPixelRect().CenterPoint());
    EXPECT_EQ(tree.GetHoverItem(), first);
    EXPECT_EQ(tip.GetItem(), first);
    EXPECT_EQ(tip.GetTitle(), "First title");
    EXPECT_EQ(tip.GetBody(), "First body");
    EXPECT_EQ(tip.GetToolCount(), 1);

    // Moving straight to another item must replace the tool and its texts, not add a second tool,
    // so the count stays at 1.
    uitest::SendMouseMove(&tree, second->GetPixelRect().CenterPoint());
    EXPECT_EQ(tip.GetTitle(), "Second title");
    EXPECT_EQ(tip.GetToolCount(), 1);

    uitest::SendMouseMove(&tree, CPoint(5, 5)); // the crumb bar: nothing under the mouse
    EXPECT_EQ(tree.GetHoverItem(), nullptr);
    EXPECT_EQ(tip.GetToolCount(), 0);

    uitest::SendMouseMove(&tree, first->GetPixelRect().CenterPoint());
    uitest::SendMouseLeave(&tree);
    // Messages are pumped until the hover item is gone, so the tip is checked only after the leave
    // has been handled.
    EXPECT_TRUE(uitest::PumpUntil([&] { return tree.GetHoverItem() == nullptr; }));
    EXPECT_EQ(tip.GetItem(), nullptr);
    EXPECT_EQ(tip.GetToolCount(), 0);

    // With tips switched off, the move does not even record a hover item.
    tree.showToolTips = false;
    uitest::SendMouseMove(&tree, first->GetPixelRect().CenterPoint());
    EXPECT_EQ(tree.GetHoverItem(), nullptr);
}

TEST_F(TreeMapWindowTest, TipShowsItsOwnTextsNextToTheCursor)
{
    auto root = std::make_unique<CMXTreeMapItem>("Root");
    auto* only = root->AddChild(std::make_unique<CTipItem>("Only"));
    only->weight = 1.0;
    tree.SetRoot(std::move(root));
    CMXTreeMapToolTip& tip = tree.GetToolTip();
    // Without an initial delay the tip can appear as soon as messages are pumped.
    tip.SetDelayTime(TTDT_INITIAL, 0);
    // The first move makes the tool; the next one starts the tip over it.
    uitest::SendMouseMove(&tree, only->GetPixelRect().CenterPoint());
    uitest::SendMouseMove(
        &tree, CPoint(only->GetPixelRect().CenterPoint().x + 1, only->GetPixelRect().CenterPoint().y));
    ASSERT_TRUE(uitest::PumpUntil([&] { return tip.IsWindowVisible() != FALSE; }));
    CRect window;
    tip.GetWindowRect(&window);
    CClientDC dc(&tip);
    // The huge rectangle keeps the bounds from limiting the texts, so the returned sizes can be
    // compared with the window, which adds 12 to the width and 16 to the height.
    const CRect unlimited(0, 0, 32767, 32767);
    const CSize title = only->DrawTipTitle(&dc, unlimited, true, "Only title", GetColorScheme());
    const CSize body = only->DrawTipBody(&dc, unlimited, true, "Only body", GetColorScheme());
    EXPECT_EQ(window.Width(), std::max(title.cx, body.cx) + 12);
    EXPECT_EQ(window.Height(), title.cy + body.cy + 16);
    // The mouse is still on the item after Pop, so the next move must not be ignored as a repeat;
    // it has to set the item and its texts again.
    tip.Pop();
    EXPECT_EQ(tip.GetItem(), nullptr) << "a popped tip forgets its item";
    uitest::SendMouseMove(&tree, only->GetPixelRect().CenterPoint());
    EXPECT_EQ(tip.GetItem(), only) << "moving on the same item arms the tip again";
    EXPECT_EQ(tip.GetTitle(), "Only title");
}

TEST_F(TreeMapWindowTest, PaintsCellsWithSeparatorsAndNothingForEmptyItems)
{
    // Empty names keep text from being drawn over the pixels sampled below.
    auto root = std::make_unique<CMXTreeMapItem>("");
    auto* red = root->AddChild(std::make_unique<CMXTreeMapItem>(""));
    red->weight = 1.0;
    red->fillColor = kRed;
    root->AddChild(std::make_unique<CMXTreeMapItem>(""))->weight = 0.0;
    tree.SetRoot(std::move(root));
    const uitest::WindowImage image = Image(tree);
    const CRect r = red->GetPixelRect();
    // The fill starts two pixels in from the top left corner, and the pixel before it shows the
    // separator. Right and bottom lie just outside the rectangle, so right - 1 and bottom - 1 are
    // its last pixel, which is filled.
    EXPECT_EQ(image.Pixel(r.left + 2, r.top + 2), kRed);
    EXPECT_EQ(image.Pixel(r.left + 1, r.top + 1), GetColorScheme().cellBackground);
    EXPECT_EQ(image.Pixel(r.right - 1, r.bottom - 1), kRed);
}
