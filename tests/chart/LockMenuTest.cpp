// The link-group menu: its items, the command a choice returns, and how each item paints.
#include "chart/LockMenu.h"
#include "core/util/PrivateFonts.h"
#include "platform/base/UiThread.h"
#include "platform/paint/Gdi.h"
#include "platform/window/Application.h"
#include "platform/window/Wnd.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

namespace
{
// Commands count up from the base as base + channel + 1, so the base itself means channel -1, not
// grouped, and base + 6 means channel 5, all groups.
constexpr UINT kBase = CLockMenu::kFrameCommandBase;

class LockMenuTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureGuiApplication();
        GetPrivateFonts().Load();
        ASSERT_TRUE(owner.CreateEx(0, nullptr, "", WS_POPUP | WS_VISIBLE, CRect(0, 0, 200, 200), nullptr, 0));
    }
    // Tracks the menu while `choose` runs inside its loop; the command chosen.
    UINT TrackChoosing(CLockMenu& menu, std::function<void()> choose)
    {
        // TrackPopupMenu does not return until the menu closes, so the choice has to be queued
        // beforehand and run from the menu's own loop. TPM_RETURNCMD makes the command the return
        // value instead of a WM_COMMAND sent to the owner.
        PostToUiThread(std::move(choose));
        return static_cast<UINT>(menu.TrackPopupMenu(TPM_RETURNCMD | TPM_RIGHTBUTTON, 20, 20, &owner));
    }
    CWnd owner;
};

TEST_F(LockMenuTest, SevenOwnerDrawnItemsWithTheCurrentChannelChecked)
{
    CLockMenu menu;
    ASSERT_TRUE(menu.Build(kBase, 2));
    ASSERT_EQ(menu.GetMenuItemCount(), CLockMenu::kItemCount);
    for (int i = 0; i < CLockMenu::kItemCount; ++i)
    {
        const int channel = i - 1;
        const UINT command = kBase + static_cast<UINT>(i);
        EXPECT_EQ(menu.GetMenuItemID(i), command);
        // Item data holds the channel in a pointer-sized unsigned value; the cast back to a signed
        // type lets the first item compare equal to -1.
        EXPECT_EQ(static_cast<std::intptr_t>(GetMenuItemData(menu, command, MF_BYCOMMAND)), channel);
        const UINT state = menu.GetMenuState(command, MF_BYCOMMAND);
        EXPECT_EQ(state & MF_OWNERDRAW, MF_OWNERDRAW);
        EXPECT_EQ((state & MF_CHECKED) != 0, channel == 2) << "channel " << channel;
        EXPECT_EQ(CLockMenu::ChannelOfCommand(command, kBase), channel);
    }
    EXPECT_EQ(CLockMenu::GroupText(-1), "Not Grouped");
    EXPECT_EQ(CLockMenu::GroupText(0), "Group 1");
    EXPECT_EQ(CLockMenu::GroupText(4), "Group 5");
    EXPECT_EQ(CLockMenu::GroupText(5), "All Groups");

    CLockMenu unlinked;
    ASSERT_TRUE(unlinked.Build(kBase, kNoLinkChannel));
    EXPECT_EQ(unlinked.GetMenuState(kBase, MF_BYCOMMAND) & MF_CHECKED, MF_CHECKED);
    CLockMenu none;
    // Channel 9 matches no item, so the menu is built without a check mark instead of failing.
    ASSERT_TRUE(none.Build(kBase, 9));
    for (int i = 0; i < CLockMenu::kItemCount; ++i)
        EXPECT_EQ(none.GetMenuState(kBase + static_cast<UINT>(i), MF_BYCOMMAND) & MF_CHECKED, 0u);
}

TEST_F(LockMenuTest, ChoosingReturnsTheCommandOfTheGroup)
{
    struct Case
    {
        UINT chosen;
        int channel;
    };
    for (const Case c : {Case{kBase, kNoLinkChannel}, Case{kBase + 3, 2}, Case{kBase + 6, kAllGroupsChannel}})
    {
        CLockMenu menu;
        ASSERT_TRUE(menu.Build(kBase, 0));
        const UINT command = TrackChoosing(menu, [&] { EXPECT_TRUE(ChooseMenuItem(c.chosen)); });
        EXPECT_EQ(command, c.chosen);
        EXPECT_EQ(CLockMenu::ChannelOfCommand(command, kBase), c.channel);
    }
}

// Calls DrawItem and MeasureItem directly and reads pixels back from a memory bitmap, so no menu
// has to be on screen.
class LockMenuPaint : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureGuiApplication();
        GetPrivateFonts().Load();
        ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
        ASSERT_TRUE(bitmap.CreateCompatibleBitmap(&dc, 120, 40));
        dc.SelectObject(&bitmap);
    }
    void Draw(int channel, UINT action, UINT state)
    {
        DRAWITEMSTRUCT draw;
        draw.CtlType = ODT_MENU;
        draw.itemAction = action;
        draw.itemState = state;
        draw.hDC = &dc;
        draw.rcItem = CRect(0, 0, 100, 21);
        draw.itemData = static_cast<UINT_PTR>(static_cast<std::intptr_t>(channel));
        menu.DrawItem(&draw);
    }
    // The colours found in the text band of the item, other than the swatch's.
    bool TextDrawnIn(COLORREF color)
    {
        // The scan stays inside the one-pixel frame and above row 14, where the last third of a
        // 21-pixel item begins. A pixel has to match the colour exactly, so blended glyph edges do
        // not count.
        for (int y = 2; y < 14; ++y)
            for (int x = 2; x < 40; ++x)
                if (dc.GetPixel(x, y) == color)
                    return true;
        return false;
    }
    // Members are destroyed in reverse order, so dc goes before the bitmap that is selected into
    // it.
    CBitmap bitmap;
    CDC dc;
    CLockMenu menu;
};

TEST_F(LockMenuPaint, TextContrastsWithTheSwatch)
{
    const COLORREF black = RGB(0, 0, 0);
    const COLORREF white = RGB(255, 255, 255);
    struct Case
    {
        int channel;
        COLORREF text;
    };
    for (const Case c : {Case{kAllGroupsChannel, black}, Case{0, black}, Case{4, white}})
    {
        Draw(c.channel, ODA_DRAWENTIRE, 0);
        const COLORREF swatch = CLockMenu::GroupColor(c.channel);
        EXPECT_EQ(dc.GetPixel(58, 1), swatch);
        EXPECT_NE(dc.GetPixel(58, 19), swatch) << "the lower third is darker";
        EXPECT_TRUE(TextDrawnIn(c.text)) << "channel " << c.channel;
    }
}

TEST_F(LockMenuPaint, SelectionFrameInTheInverseColourComesAndGoes)
{
    const COLORREF yellow = CLockMenu::GroupColor(0);
    // Each component is 255 minus that of the swatch: (0, 51, 255) belongs to a yellow of (255,
    // 204, 0).
    const COLORREF inverse = RGB(0, 51, 255);
    Draw(0, ODA_DRAWENTIRE, ODS_SELECTED);
    EXPECT_EQ(dc.GetPixel(30, 0), inverse);
    EXPECT_EQ(dc.GetPixel(0, 10), inverse);
    EXPECT_EQ(dc.GetPixel(1, 1), yellow) << "one pixel wide";

    // The bitmap is not cleared between the two calls, so the old frame is still there and this
    // draw has to paint over it.
    Draw(0, ODA_SELECT, 0); // the highlight moved on
    EXPECT_EQ(dc.GetPixel(30, 0), yellow);
    EXPECT_EQ(dc.GetPixel(0, 10), yellow);
}

TEST_F(LockMenuPaint, CheckMarkOnlyOnTheCurrentGroup)
{
    auto marked = [&]
    {
        for (int y = 0; y < 14; ++y)
            for (int x = 80; x < 100; ++x)
                if (dc.GetPixel(x, y) == RGB(0, 0, 0))
                    return true;
        return false;
    };
    // Drawn unchecked first to show that the black text does not reach columns 80 to 99; black
    // found there afterwards must come from the check mark.
    Draw(kAllGroupsChannel, ODA_DRAWENTIRE, 0);
    EXPECT_FALSE(marked());
    Draw(kAllGroupsChannel, ODA_DRAWENTIRE, ODS_CHECKED);
    EXPECT_TRUE(marked());
}

TEST_F(LockMenuPaint, ItemsAreTheirTextPlusMarginsAndTheCheckRoom)
{
    MEASUREITEMSTRUCT measure;
    measure.itemData = static_cast<UINT_PTR>(static_cast<std::intptr_t>(kNoLinkChannel));
    menu.MeasureItem(&measure);
    // The expected size is taken in font10, so the item has to measure with that font too. With a
    // text height of 13 and a text width of 60, the item would be 17 high and 60 + 4 + 17 = 81
    // wide.
    dc.SelectObject(&GetPrivateFonts().font10);
    TEXTMETRIC metrics;
    dc.GetTextMetrics(&metrics);
    const int height = static_cast<int>(metrics.tmHeight) + 4;
    EXPECT_EQ(measure.itemHeight, static_cast<UINT>(height));
    EXPECT_EQ(measure.itemWidth, static_cast<UINT>(dc.GetTextExtent("Not Grouped").cx + 4 + height));
}
} // namespace
