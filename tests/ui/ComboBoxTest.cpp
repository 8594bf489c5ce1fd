/*
 * Drives themed combo boxes and the edit control with synthetic mouse, key and wheel input, then
 * checks them from outside: selection, text, notification codes recorded by the parent, and pixels
 * of the printed window. The combo fixtures build on ComboBoxTest, whose helpers fill a combo and
 * open its list; two derived fixtures create a ready-filled combo in their set-up. A list object
 * wraps the system's drop-list window while the list is open and gives it back some time after
 * closing, so tests open the list before using the object and pump messages before expecting the
 * release. Expected colours come from the current scheme or from a reference drawing.
 */
#include "ControlTestSupport.h"

#include "platform/menus/Menu.h"
#include "ui/controls/ComboBox.h"
#include "ui/controls/Edit.h"

#include <algorithm>
#include <string>
#include <vector>

namespace ui_tests
{
namespace
{
// The drop list's window, whoever wraps it now.
CWnd* DropListOf(CComboBox& combo)
{
    COMBOBOXINFO info;
    combo.GetComboBoxInfo(&info);
    // FromHandle returns the permanent wrapper if the handle has one and a temporary one
    // otherwise, so callers can compare the result with the combo's own list object to see whether
    // it is attached.
    return CWnd::FromHandle(info.hwndList);
}

// A client point of `wnd` in the window coordinates the input helpers take.
CPoint WindowPoint(CWnd& wnd, CPoint client)
{
    // The distance from the window's corner to its client origin is the width of the left and top
    // frame. With a one-pixel border, client point (10, 5) becomes (11, 6).
    CRect window;
    wnd.GetWindowRect(&window);
    CPoint origin(0, 0);
    wnd.ClientToScreen(&origin);
    return client + (origin - window.TopLeft());
}

// Draws one picture of the renderer off screen and returns a single pixel of it, so a test can
// compare a control with the renderer itself instead of a fixed colour.
COLORREF ReferencePixel(const CMXControlRenderer& renderer, CSize size, int picture, COLORREF background,
                        CPoint at)
{
    CDC dc;
    CBitmap bitmap;
    dc.CreateCompatibleDC(nullptr);
    bitmap.CreateCompatibleBitmap(&dc, size.cx, size.cy);
    dc.SelectObject(&bitmap);
    // The ground goes down before the picture, so any part the picture leaves uncovered or blends
    // takes the same colour as it would over the parent's band.
    dc.FillSolidRect(0, 0, size.cx, size.cy, background);
    renderer.Draw(&dc, CRect(CPoint(0, 0), size), picture);
    return dc.GetPixel(at.x, at.y);
}
} // namespace

class ComboBoxTest : public ControlTest
{
protected:
    // Appends texts numbered from 0. The combos here are created without CBS_SORT, so "Item 2" in
    // a newly filled combo has index 2, and tests use the number as the index.
    template <class Combo> void Fill(Combo& combo, int count, const char* prefix = "Item ")
    {
        for (int i = 0; i < count; ++i)
            combo.AddString((prefix + std::to_string(i)).c_str());
    }
    // Opens the list with a click on the closed field. The assertion leaves only this helper when
    // it fails; the calling test records the failure but runs on.
    void Drop(CComboBox& combo)
    {
        uitest::SendClick(&combo, MK_LBUTTON, CPoint(10, 8));
        ASSERT_TRUE(combo.GetDroppedState());
    }
};

// Follows one list of 40 items through the bar's arrow, the wheel and the End key, checking after
// each that the list's top item and the bar's position agree, then closes and reopens it.
TEST_F(ComboBoxTest, OpenListScrollsWithTheProgramsOwnBar)
{
    CMXComboBox combo;
    ASSERT_TRUE(
        combo.Create(WS_VISIBLE | CBS_DROPDOWNLIST | CBS_HASSTRINGS, CRect(10, 10, 160, 200), &parent, 100));
    Fill(combo, 40);
    combo.SetCurSel(0);
    Drop(combo);
    CMXComboListBox& list = combo.GetDropList();
    ASSERT_TRUE(list.IsAttached());
    EXPECT_EQ(DropListOf(combo), &list);
    EXPECT_FALSE(list.GetStyle() & WS_VSCROLL) << "no standard bar";
    CMXScrollBars& bars = list.ScrollBars();
    ASSERT_TRUE(bars.IsBarVisible(true));
    SCROLLINFO info;
    bars.GetScrollInfo(true, &info, SIF_ALL);
    // The range is counted in items from zero, so 40 items end at 39, and the page is the number
    // of items in view.
    EXPECT_EQ(info.nMax, 39);
    EXPECT_GT(info.nPage, 3u);
    EXPECT_LT(info.nPage, 40u);

    // The bar is drawn in the scheme's colours at the list's right edge, inside the line-colour border.
    const uitest::WindowImage image = uitest::PrintWindowToImage(&list);
    EXPECT_EQ(image.Pixel(0, image.height / 2), GetColorScheme().line);
    EXPECT_EQ(image.Pixel(image.width - 9, image.height - 30), GetColorScheme().scrollbar);

    // The down arrow: one line.
    const CRect bar = bars.GetBar(true).rect;
    // The bar's rectangle is in client coordinates and needs converting; three pixels above its
    // bottom lies in the down arrow.
    uitest::SendClick(&list, MK_LBUTTON, WindowPoint(list, CPoint(bar.CenterPoint().x, bar.bottom - 3)));
    EXPECT_EQ(list.GetTopIndex(), 1);
    EXPECT_EQ(bars.GetScrollPos(true), 1);
    EXPECT_TRUE(combo.GetDroppedState()) << "a click on the bar keeps the list open";
    // The wheel: one item a notch.
    uitest::SendMouseWheel(&combo, -3 * WHEEL_DELTA, CPoint(10, 8));
    // The arrow left the top at 1, and three notches down at one item each bring it to 4. The
    // wheel message goes to the combo, not the list, so this also covers the combo passing it on.
    EXPECT_EQ(list.GetTopIndex(), 4);
    EXPECT_EQ(bars.GetScrollPos(true), 4);
    // The keyboard moves the list, and the bar follows.
    uitest::SendKey(&combo, VK_END);
    EXPECT_EQ(list.GetTopIndex(), bars.GetScrollPos(true));
    // End brings the last item into view, so the top item stands at the greatest position the bar
    // allows, not at index 39.
    EXPECT_EQ(bars.GetScrollPos(true), bars.GetScrollLimit(true));

    uitest::SendKey(&combo, VK_ESCAPE);
    EXPECT_FALSE(combo.GetDroppedState());
    // The release may come with a message handled after the close, so the test pumps until it
    // happens instead of checking at once.
    ASSERT_TRUE(uitest::PumpUntil([&] { return !list.IsAttached(); }));
    CWnd* plain = DropListOf(combo);
    // No permanent wrapper means the list object no longer holds the handle. The window must also
    // have its standard scroll bar style again, which was off while the list was attached.
    EXPECT_EQ(CWnd::FromHandlePermanent(plain->GetSafeHwnd()), nullptr) << "given back when hidden";
    EXPECT_TRUE(plain->GetStyle() & WS_VSCROLL);

    // The next drop-down starts afresh.
    combo.SetCurSel(0);
    // The list was last scrolled to its end; with item 0 selected, the reopened bar must start at
    // 0 and keep nothing of the earlier position.
    combo.ShowDropDown(TRUE);
    ASSERT_TRUE(list.IsAttached());
    EXPECT_EQ(list.ScrollBars().GetScrollPos(true), 0);
    combo.ShowDropDown(FALSE);
}

// Scroll messages carry 16 bits of the position: a list longer than that
// scrolls by the bar's own position, not to a negative top.
TEST_F(ComboBoxTest, ALongListScrollsPastSixteenBitPositions)
{
    CMXComboBox combo;
    ASSERT_TRUE(
        combo.Create(WS_VISIBLE | CBS_DROPDOWNLIST | CBS_HASSTRINGS, CRect(10, 10, 160, 200), &parent, 100));
    Fill(combo, 40000);
    // Selecting an item this far down makes the list open with its top beyond 32767, the greatest
    // signed 16-bit value. Read as a signed 16-bit number, a position of 39000 would become
    // -26536.
    combo.SetCurSel(39000);
    Drop(combo);
    CMXComboListBox& list = combo.GetDropList();
    ASSERT_TRUE(list.IsAttached());
    const int top = list.GetTopIndex();
    ASSERT_GT(top, 32767);
    // One notch from there must add exactly one, both to the list's top and to the bar's position.
    uitest::SendMouseWheel(&combo, -WHEEL_DELTA, CPoint(10, 8));
    EXPECT_EQ(list.GetTopIndex(), top + 1);
    EXPECT_EQ(list.ScrollBars().GetScrollPos(true), top + 1);
    uitest::SendKey(&combo, VK_ESCAPE);
    ASSERT_TRUE(uitest::PumpUntil([&] { return !list.IsAttached(); }));
}

// Three items fit into the list, so no bar appears, and a click on the third must close the list,
// select the item, put its text in the field and notify the parent.
TEST_F(ComboBoxTest, FewItemsShowNoBarAndAClickChoosesAnItem)
{
    CMXComboBox combo;
    ASSERT_TRUE(
        combo.Create(WS_VISIBLE | CBS_DROPDOWNLIST | CBS_HASSTRINGS, CRect(10, 10, 160, 200), &parent, 101));
    Fill(combo, 3);
    Drop(combo);
    CMXComboListBox& list = combo.GetDropList();
    EXPECT_FALSE(list.ScrollBars().IsBarVisible(true));
    CRect item;
    list.GetItemRect(2, &item);
    uitest::SendClick(&list, MK_LBUTTON, item.CenterPoint());
    EXPECT_FALSE(combo.GetDroppedState());
    EXPECT_EQ(combo.GetCurSel(), 2);
    // A start index of -1 searches from the first item.
    EXPECT_EQ(combo.FindStringExact(-1, "Item 1"), 1);
    std::string text;
    combo.GetWindowText(text);
    EXPECT_EQ(text, "Item 2");
    const std::vector<UINT> codes = parent.Commands(101);
    // The parent records other notifications for this control as well, so the test only asks that
    // the selection change is among them, whatever its place.
    EXPECT_NE(std::find(codes.begin(), codes.end(), static_cast<UINT>(CBN_SELCHANGE)), codes.end());
}

// Compares the middle of the closed combo's top edge with the matching frame picture: 0 at rest, 1
// under the mouse, 2 when disabled.
TEST_F(ComboBoxTest, ClosedComboShowsTheFramePictureOfItsState)
{
    // The parent answers colour requests from this band, so it must be the one whose colour is
    // given to the reference drawing below.
    parent.band = 0;
    const CMXControlRenderer& face = GetMXVisualManager()->GetRenderer(kRendererFace);
    CMXComboBox combo;
    ASSERT_TRUE(
        combo.Create(WS_VISIBLE | CBS_DROPDOWNLIST | CBS_HASSTRINGS, CRect(10, 10, 160, 200), &parent, 102));
    CRect client;
    combo.GetClientRect(&client);
    const CPoint edge(client.Width() / 2, 0);
    const COLORREF band = GetColorScheme().band0;
    struct Case
    {
        bool hovered;
        bool disabled;
        int picture;
    };
    for (const Case& c : {Case{false, false, 0}, Case{true, false, 1}, Case{false, true, 2}})
    {
        if (c.hovered)
            uitest::SendMouseMove(&combo, CPoint(20, 5));
        combo.EnableWindow(!c.disabled);
        combo.Invalidate();
        EXPECT_EQ(uitest::PrintWindowToImage(&combo).Pixel(edge.x, edge.y),
                  ReferencePixel(face, client.Size(), c.picture, band, edge))
            << "picture " << c.picture;
        EXPECT_EQ(combo.IsHovered(), c.hovered);
        if (c.hovered)
        {
            // The loop uses one combo for all cases, so the hover has to be ended by hand;
            // otherwise the disabled case would start with the combo still hovered.
            combo.SendMessage(WM_MOUSELEAVE);
            EXPECT_FALSE(combo.IsHovered());
        }
    }
}

TEST_F(ComboBoxTest, DropDownComboThemesItsEditField)
{
    CMXComboBox combo;
    ASSERT_TRUE(
        combo.Create(WS_VISIBLE | CBS_DROPDOWN | CBS_HASSTRINGS, CRect(10, 10, 160, 200), &parent, 103));
    ASSERT_NE(combo.GetEditField().GetSafeHwnd(), nullptr);
    EXPECT_EQ(combo.GetEditField().GetDlgCtrlID(), kComboEditId);
    // A combo with CBS_DROPDOWN has an edit child made by the system. Finding the member object in
    // the permanent handle map shows that it is attached to that child and not just a temporary
    // wrapper.
    EXPECT_EQ(CWnd::FromHandlePermanent(combo.GetEditField().GetSafeHwnd()), &combo.GetEditField());
}

TEST_F(ComboBoxTest, ColourStripeComesFromTheOwnerAndAnEmptyProviderPaintsNone)
{
    const COLORREF stripe = RGB(200, 30, 40);
    // The provider captures the colour by reference, which holds because the variable is declared
    // before the combo and so outlives it.
    CMXColorStripeComboBox striped([&](CMXColorStripeComboBox*) { return stripe; });
    ASSERT_TRUE(striped.Create(WS_VISIBLE | CBS_DROPDOWNLIST | CBS_HASSTRINGS, CRect(10, 10, 160, 200),
                               &parent, 104));
    CRect client;
    striped.GetClientRect(&client);
    EXPECT_EQ(uitest::PrintWindowToImage(&striped).Pixel(4, client.Height() / 2), stripe);

    CMXColorStripeComboBox empty(nullptr);
    ASSERT_TRUE(
        empty.Create(WS_VISIBLE | CBS_DROPDOWNLIST | CBS_HASSTRINGS, CRect(10, 40, 160, 200), &parent, 105));
    const uitest::WindowImage image = uitest::PrintWindowToImage(&empty);
    // The first combo's client rectangle serves here too: both are 150 wide, and a closed
    // drop-down combo takes its height from its field, not from the rectangle passed to Create.
    EXPECT_NE(image.Pixel(4, client.Height() / 2), stripe);
    EXPECT_EQ(image.width, client.Width()) << "painted, not thrown";
}

// Owner-drawn themed combos (the trade ticket's) draw their items themselves: the chosen item
// shows in the field, and the open list shows every item.
TEST_F(ComboBoxTest, OwnerDrawnThemedCombosShowTheirItems)
{
    CMXComboBox plain;
    CMXColorStripeComboBox striped([](CMXColorStripeComboBox*) { return RGB(200, 30, 40); });
    const DWORD style = WS_VISIBLE | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS;
    ASSERT_TRUE(plain.Create(style, CRect(10, 10, 160, 200), &parent, 106));
    ASSERT_TRUE(striped.Create(style, CRect(10, 40, 160, 200), &parent, 107));
    for (CMXComboBox* combo : {static_cast<CMXComboBox*>(&plain), static_cast<CMXComboBox*>(&striped)})
    {
        combo->AddString("Market");
        combo->AddString("Limit");
        // Printed before anything is selected, as the reference: pixels that differ in the second
        // print come from the chosen item. The sizes are compared first because the loop indexes
        // both images together.
        const uitest::WindowImage empty = uitest::PrintWindowToImage(combo);
        combo->SetCurSel(1);
        combo->Invalidate();
        const uitest::WindowImage chosen = uitest::PrintWindowToImage(combo);
        ASSERT_EQ(chosen.pixels.size(), empty.pixels.size());
        int changed = 0;
        for (std::size_t i = 0; i < chosen.pixels.size(); ++i)
            changed += chosen.pixels[i] != empty.pixels[i] ? 1 : 0;
        EXPECT_GT(changed, 20) << combo->GetDlgCtrlID() << ": the field shows the chosen item";

        Drop(*combo);
        CWnd* list = DropListOf(*combo);
        ASSERT_NE(list, nullptr);
        const uitest::WindowImage items = uitest::PrintWindowToImage(list);
        // Index 0 asks for the height of a list row; the closed field has its own height under
        // index -1.
        const int rowHeight = combo->GetItemHeight(0);
        ASSERT_GT(rowHeight, 0);
        std::vector<COLORREF> colours;
        for (int y = 0; y < rowHeight; ++y)
            for (int x = 0; x < items.width; ++x)
                if (std::find(colours.begin(), colours.end(), items.Pixel(x, y)) == colours.end())
                    colours.push_back(items.Pixel(x, y));
        // The ground and the border line could account for two colours in the first row's strip,
        // so a third is taken as proof that text was drawn.
        EXPECT_GT(colours.size(), 2u) << combo->GetDlgCtrlID() << ": the first item's text is drawn";
        combo->ShowDropDown(FALSE);
    }
}

// Sets up five items of which only A and C may be chosen. The item data carries that mark, 1 for
// available and 0 for not, and the restrict flag starts switched on.
class ExtendedComboTest : public ComboBoxTest
{
protected:
    void SetUp() override
    {
        // The base set-up creates the parent window, so it has to run before the combo is created
        // as its child.
        ComboBoxTest::SetUp();
        ASSERT_TRUE(combo.Create(WS_VISIBLE | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS,
                                 CRect(10, 10, 160, 250), &parent, 110));
        // 0 A, 1 B (unavailable), 2 C, 3 D (unavailable), 4 E (unavailable)
        const std::vector<std::pair<const char*, bool>> items = {
            {"A", true}, {"B", false}, {"C", true}, {"D", false}, {"E", false}};
        for (const auto& [text, available] : items)
            combo.SetItemData(combo.AddString(text), available ? 1 : 0);
        combo.m_restrict = 1;
    }
    CMXComboBoxExtended combo;
};

// From A at 0, Down passes 1 and lands on 2. The next Down finds only 3 and 4, both unavailable,
// and stays, and Up passes 1 again back to 0.
TEST_F(ExtendedComboTest, KeysSkipUnavailableItemsAndStopAtTheLastAvailableOne)
{
    combo.SetCurSel(0);
    Drop(combo);
    uitest::SendKey(&combo, VK_DOWN);
    EXPECT_EQ(combo.GetCurSel(), 2) << "B is skipped";
    uitest::SendKey(&combo, VK_DOWN);
    EXPECT_EQ(combo.GetCurSel(), 2) << "nothing after C";
    EXPECT_EQ(combo.GetDropList().GetCurSel(), 2);
    uitest::SendKey(&combo, VK_UP);
    EXPECT_EQ(combo.GetCurSel(), 0);

    combo.m_restrict = 0;
    uitest::SendKey(&combo, VK_DOWN);
    EXPECT_EQ(combo.GetCurSel(), 1) << "without the restrict flag every item can be reached";
    combo.ShowDropDown(FALSE);
}

TEST_F(ExtendedComboTest, UnavailableItemsResistTheMouseAndExplainThemselves)
{
    combo.SetCurSel(0);
    Drop(combo);
    CMXComboListBox& list = combo.GetDropList();
    CRect item;
    list.GetItemRect(1, &item);
    uitest::SendClick(&list, MK_LBUTTON, item.CenterPoint());
    EXPECT_TRUE(combo.GetDroppedState()) << "the list stays open";
    EXPECT_EQ(combo.GetCurSel(), 0);

    const CPoint over = item.CenterPoint();
    // Moving over the unavailable item must show its tip, placed 20 pixels right of and below the
    // mouse in screen coordinates, which is why the expected point is converted first.
    uitest::SendMouseMove(&list, WindowPoint(list, over));
    EXPECT_EQ(list.GetTipIndex(), 1);
    ASSERT_NE(list.GetToolTip(), nullptr);
    EXPECT_EQ(list.GetToolTip()->GetToolCount(), 1);
    CRect tip;
    list.GetToolTip()->GetWindowRect(&tip);
    CPoint expected = over;
    list.ClientToScreen(&expected);
    EXPECT_EQ(tip.TopLeft(), expected + CSize(20, 20));
    // The rectangle now holds item 2, and the click that ends the test uses it again.
    list.GetItemRect(2, &item);
    uitest::SendMouseMove(&list, WindowPoint(list, item.CenterPoint()));
    EXPECT_EQ(list.GetTipIndex(), -1) << "an available item hides the tip";

    // A typed character never lands on an unavailable item.
    EXPECT_EQ(combo.SendMessage(WM_CHARTOITEM, MAKEWPARAM('d', 0), 0), -2);
    EXPECT_EQ(combo.SendMessage(WM_CHARTOITEM, MAKEWPARAM('c', 0), 0), 2);

    uitest::SendClick(&list, MK_LBUTTON, item.CenterPoint());
    EXPECT_FALSE(combo.GetDroppedState());
    EXPECT_EQ(combo.GetCurSel(), 2);
}

// With the restrict flag off the mouse can choose the unavailable D, and the combo then goes back
// to C by itself while messages are pumped.
TEST_F(ExtendedComboTest, EndingASelectionOnAnUnavailableItemRevertsIt)
{
    combo.m_restrict = 0;
    combo.SetCurSel(2);
    Drop(combo);
    CMXComboListBox& list = combo.GetDropList();
    CRect item;
    list.GetItemRect(3, &item);
    uitest::SendClick(&list, MK_LBUTTON, item.CenterPoint());
    EXPECT_EQ(combo.GetCurSel(), 3) << "chosen first";
    // Cleared after the click, so the single selection change counted at the end belongs to the
    // return to C and not to the choice of D.
    parent.Clear();
    ASSERT_TRUE(uitest::PumpUntil([&] { return combo.GetCurSel() == 2; }));
    std::string text;
    combo.GetWindowText(text);
    EXPECT_EQ(text, "C");
    const std::vector<UINT> codes = parent.Commands(110);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), static_cast<UINT>(CBN_SELCHANGE)), 1);
}

class MultiSelectTest : public ComboBoxTest
{
protected:
    void SetUp() override
    {
        ComboBoxTest::SetUp();
        ASSERT_TRUE(combo.Create(WS_VISIBLE, CRect(10, 10, 160, 250), &parent, 120));
        for (const char* text : {"A", "B", "C"})
            combo.AddString(text);
        // Added last, so the all-item has index 3, after the three real items.
        combo.AddAllItem("All");
    }
    std::string Text()
    {
        std::string text;
        combo.GetWindowText(text);
        return text;
    }
    CMultiSelectComboBox combo;
};

TEST_F(MultiSelectTest, SummaryNamesWhatIsChecked)
{
    // CBS_DROPDOWNLIST consists of two bits, one of them being CBS_DROPDOWN, so the masked value
    // is compared whole; a test for non-zero would also pass for other combo kinds. Create was
    // given only WS_VISIBLE, so the class adds these styles.
    EXPECT_EQ(combo.GetStyle() & (CBS_DROPDOWNLIST | CBS_OWNERDRAWVARIABLE | CBS_HASSTRINGS),
              CBS_DROPDOWNLIST | CBS_OWNERDRAWVARIABLE | CBS_HASSTRINGS);
    struct Case
    {
        std::vector<int> checked;
        const char* oneItemText;
        const char* summary;
    };
    // The all-item at 3 does not count: {3} still reads "Select", and {0, 3} counts as one item.
    // The one-item text replaces that item's name unless it is empty, and two or more items read
    // "Multiple".
    const Case cases[] = {{{}, "", "Select"},         {{1}, "", "B"},      {{1, 2}, "", "Multiple"},
                          {{3}, "", "Select"},        {{1}, "One", "One"}, {{0, 3}, "One", "One"},
                          {{0, 1, 2}, "", "Multiple"}};
    for (const Case& c : cases)
    {
        combo.CheckAll(false);
        combo.SetOneItemText(c.oneItemText);
        for (int index : c.checked)
            combo.SetCheck(index, true);
        EXPECT_EQ(Text(), c.summary) << "case " << (&c - cases);
        EXPECT_EQ(combo.GetWindowTextLength(), static_cast<int>(std::string(c.summary).size()));
    }
    char small[4] = {};
    combo.SetOneItemText("");
    combo.CheckAll(false);
    // The reply is the full length of "Select", 6, although the four-byte buffer has room for only
    // three letters and the terminating null.
    EXPECT_EQ(combo.SendMessage(WM_GETTEXT, sizeof small, reinterpret_cast<LPARAM>(small)), 6);
    EXPECT_STREQ(small, "Sel") << "cut to the buffer";
    EXPECT_FALSE(combo.GetCheck(99));
}

TEST_F(MultiSelectTest, PressesToggleAndKeepTheListOpenUntilTheAllItem)
{
    Drop(combo);
    CMXComboListBox& list = combo.GetDropList();
    CRect item;
    list.GetItemRect(1, &item);
    // Opening the list sends notifications of its own; clearing them lets the check below demand
    // exactly one selection change for one press.
    parent.Clear();
    uitest::SendClick(&list, MK_LBUTTON, item.CenterPoint());
    EXPECT_TRUE(combo.GetCheck(1));
    EXPECT_TRUE(combo.GetDroppedState());
    EXPECT_EQ(Text(), "B");
    EXPECT_EQ(parent.Commands(120), std::vector<UINT>{CBN_SELCHANGE});
    // A second press (not a double click: elsewhere on the item) toggles back.
    uitest::SendClick(&list, MK_LBUTTON, WindowPoint(list, item.CenterPoint() + CSize(30, 0)));
    EXPECT_FALSE(combo.GetCheck(1));

    list.SetCurSel(2);
    uitest::SendText(&list, " ");
    EXPECT_TRUE(combo.GetCheck(2)) << "the space key toggles the current item";

    CRect below;
    list.GetItemRect(3, &below);
    const int before = static_cast<int>(parent.Commands(120).size());
    // Calls the handler directly with a client point 30 pixels below the last item. It must return
    // false and send the parent nothing.
    EXPECT_FALSE(combo.OnListLButtonDown(MK_LBUTTON, below.CenterPoint().x, below.bottom + 30));
    EXPECT_EQ(static_cast<int>(parent.Commands(120).size()), before)
        << "below the last item: nothing toggles";

    parent.Clear();
    uitest::SendClick(&list, MK_LBUTTON, below.CenterPoint());
    EXPECT_FALSE(combo.GetDroppedState()) << "the all-item closes the list";
    const std::vector<UINT> codes = parent.Commands(120);
    EXPECT_NE(std::find(codes.begin(), codes.end(), static_cast<UINT>(CBN_CLOSEUP)), codes.end());
}

// On a standard closed combo a notch moves the selection to the next item; here it must stay at 1.
TEST_F(MultiSelectTest, TheWheelNeverChangesIt)
{
    combo.SetCurSel(1);
    uitest::SendMouseWheel(&combo, -WHEEL_DELTA, CPoint(10, 8));
    EXPECT_EQ(combo.GetCurSel(), 1);
}

class EditTest : public ControlTest
{
protected:
    struct MenuState
    {
        bool undo, cut, copy, paste, clear, selectAll;
    };
    // Builds the context menu afresh from the edit's present state and reads which commands are
    // enabled, in the order of the struct's fields.
    MenuState States(CMXEdit& edit)
    {
        CMenu menu;
        menu.CreatePopupMenu();
        edit.BuildContextMenu(&menu);
        // GetMenuState returns all bits set for an unknown id, so a missing item reads as greyed
        // and not as available.
        const auto on = [&](UINT id) { return !(menu.GetMenuState(id, MF_BYCOMMAND) & MF_GRAYED); };
        EXPECT_EQ(menu.GetMenuItemCount(), 8);
        return {on(EM_UNDO),  on(WM_CUT),   on(WM_COPY),
                on(WM_PASTE), on(WM_CLEAR), on(CMXEdit::kSelectAllCommand)};
    }
};

TEST_F(EditTest, ContextMenuOffersWhatTheEditsStateAllows)
{
    CMXEdit edit;
    ASSERT_TRUE(edit.Create(WS_VISIBLE | WS_BORDER, CRect(10, 10, 160, 32), &parent, 130));
    edit.SetWindowText("hello world");
    edit.SetSel(0, 5);
    MenuState s = States(edit);
    EXPECT_TRUE(s.cut && s.copy && s.clear && s.selectAll);

    edit.SetSel(0, -1);
    EXPECT_FALSE(States(edit).selectAll) << "grey when everything is selected";

    edit.SetReadOnly(TRUE);
    // The whole text was still selected, which greys Select All by itself, so a part is selected
    // again before the read-only state is judged.
    edit.SetSel(0, 5);
    s = States(edit);
    EXPECT_FALSE(s.undo || s.cut || s.paste || s.clear);
    EXPECT_TRUE(s.copy && s.selectAll) << "a read-only edit offers only Copy and Select All";

    edit.SetSel(2, 2);
    EXPECT_FALSE(States(edit).copy) << "nothing selected";
    edit.SetWindowText("");
    EXPECT_FALSE(States(edit).selectAll);
}

TEST_F(EditTest, ChoosingSelectAllSelectsTheWholeText)
{
    CMXEdit edit;
    ASSERT_TRUE(edit.Create(WS_VISIBLE | WS_BORDER, CRect(10, 10, 160, 32), &parent, 131));
    edit.SetWindowText("hello");
    edit.SetSel(1, 2);
    // The menu runs its own message loop inside the SendMessage call below, so the key that
    // chooses Select All has to be queued beforehand; otherwise the call would wait for a choice
    // nobody makes.
    PostToUiThread([] { uitest::SendText(GetOpenMenuWindow(), "a"); });
    CPoint at(20, 10);
    edit.ClientToScreen(&at);
    edit.SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(edit.GetSafeHwnd()), MAKELPARAM(at.x, at.y));
    int start = -1;
    int end = -1;
    edit.GetSel(start, end);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 5);
    EXPECT_EQ(CWnd::GetFocus(), &edit);
}

TEST_F(EditTest, BorderIsOneLineOnTheBandBackground)
{
    parent.band = 2;
    CMXEdit edit;
    ASSERT_TRUE(edit.Create(WS_VISIBLE | WS_BORDER, CRect(10, 10, 160, 32), &parent, 132));
    const uitest::WindowImage image = uitest::PrintWindowToImage(&edit);
    EXPECT_EQ(image.Pixel(0, 10), GetColorScheme().line);
    // The edit is 150 by 22 pixels, so row 21 is its last and this point lies in the middle of the
    // bottom border; the one before lies on the left border.
    EXPECT_EQ(image.Pixel(75, 21), GetColorScheme().line);
}
} // namespace ui_tests
