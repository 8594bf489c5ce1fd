// The colour picker combo: its entries, adding a colour that is not in the
// table, "More..." through the colour dialog, item painting, the dialog exchange.
#include "chart/ColorComboBox.h"
#include "core/util/PrivateFonts.h"
#include "platform/dialogs/CommonDialogs.h"
#include "platform/dialogs/DataExchange.h"
#include "platform/dialogs/Dialog.h"
#include "platform/dialogs/DialogTemplate.h"
#include "platform/paint/Gdi.h"
#include "platform/window/Application.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{
// The dialog template in the exchange test writes this id out as 1001 in its text, so the two have
// to change together.
constexpr int kComboId = 1001;

// Fixture owning a visible popup parent and one combo that has no window until Make() runs. Tests
// that need other flags or an attached control build their own CColorComboBox, and the paint tests
// use the combo without ever creating its window.
class ColorComboTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureGuiApplication();
        GetPrivateFonts().Load();
        ASSERT_TRUE(
            parent.CreateEx(0, nullptr, "", WS_POPUP | WS_VISIBLE, CRect(0, 0, 300, 300), nullptr, 0));
    }
    // The hook set in ChoosingEntriesAndMore captures that test's locals by reference. Clearing it
    // here, which also happens after a failed assertion, keeps a later dialog from calling into a
    // dead stack frame.
    void TearDown() override { SetColorDialogHook(nullptr); }
    // The transparent flag is set before FillColors() because the list built there depends on it.
    // A failed ASSERT leaves only this helper, not the calling test.
    void Make(bool transparent)
    {
        combo.m_offerTransparent = transparent;
        ASSERT_TRUE(combo.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED,
                                 CRect(10, 10, 200, 200), &parent, kComboId));
        combo.FillColors();
    }
    COLORREF Data(int index) { return static_cast<COLORREF>(combo.GetItemData(index)); }
    // The user picks entry `index` from the list.
    void Choose(int index)
    {
        // Setting the selection from code does not notify the parent, so a user's pick needs both
        // steps: move the selection, then send the CBN_SELCHANGE command with the control id in
        // the low word and the combo's handle as the sender.
        combo.SetCurSel(index);
        parent.SendMessage(WM_COMMAND, MAKEWPARAM(kComboId, CBN_SELCHANGE),
                           reinterpret_cast<LPARAM>(combo.GetSafeHwnd()));
    }
    CWnd parent;
    CColorComboBox combo;
};

TEST_F(ColorComboTest, TableColoursThenMoreWithTransparentOnlyWhenOffered)
{
    struct Case
    {
        bool transparent;
        int count;
    };
    // 115 is 114 table colours plus the "More..." entry, and offering Transparent makes it 116.
    // Entries 0, 2 and 113 are checked in both rounds, so the extra entry must not shift the
    // table.
    for (const Case c : {Case{false, 115}, Case{true, 116}})
    {
        // A new combo for each round, so the second count does not include entries left from the
        // first fill.
        CColorComboBox fresh;
        fresh.m_offerTransparent = c.transparent;
        ASSERT_TRUE(fresh.Create(WS_CHILD | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED, CRect(0, 0, 100, 100),
                                 &parent, 7));
        fresh.FillColors();
        ASSERT_EQ(fresh.GetCount(), c.count);
        EXPECT_EQ(fresh.GetItemData(0), 0x000000u);
        // COLORREF keeps red in the low byte: 0xCC6633 is blue CC, green 66, red 33.
        EXPECT_EQ(fresh.GetItemData(2), 0xCC6633u) << "Chart Blue";
        EXPECT_EQ(fresh.GetItemData(113), 0xE5E5E5u) << "10%Black";
        EXPECT_EQ(fresh.GetItemData(c.count - 1), CColorComboBox::kMoreMarker);
        bool hasTransparent = false;
        for (int i = 0; i < fresh.GetCount(); ++i)
            hasTransparent |= fresh.GetItemData(i) == CColorComboBox::kTransparent;
        EXPECT_EQ(hasTransparent, c.transparent);
    }
    EXPECT_STREQ(CColorComboBox::NameOf(0x3399CC), "Gold");
    EXPECT_STREQ(CColorComboBox::NameOf(0x123456), "Custom");
    EXPECT_STREQ(CColorComboBox::NameOf(CColorComboBox::kTransparent), "Transparent");
}

TEST_F(ColorComboTest, SettingAColourSelectsItOrAddsItOnceBeforeMore)
{
    Make(false);
    EXPECT_EQ(combo.SendMessage(CColorComboBox::kMsgSetColor, 0x0000FF), 1);
    EXPECT_EQ(combo.GetCurSel(), 13) << "Red";
    EXPECT_EQ(combo.GetCount(), 115);

    // A colour outside the table goes in at index 114, where "More..." was, and pushes the marker
    // to 115. The marker has to stay last, since other tests reach it as GetCount() - 1.
    const COLORREF custom = 0x123456;
    combo.SendMessage(CColorComboBox::kMsgSetColor, custom);
    ASSERT_EQ(combo.GetCount(), 116);
    EXPECT_EQ(combo.GetCurSel(), 114);
    EXPECT_EQ(Data(114), custom);
    EXPECT_EQ(Data(115), CColorComboBox::kMoreMarker);
    EXPECT_EQ(static_cast<COLORREF>(combo.SendMessage(CColorComboBox::kMsgGetColor)), custom);

    // Red is selected in between so that the second request for the custom colour has to find the
    // existing entry. Index 114 would otherwise still be selected from before and prove nothing.
    combo.SendMessage(CColorComboBox::kMsgSetColor, 0x0000FF);
    combo.SendMessage(CColorComboBox::kMsgSetColor, custom);
    EXPECT_EQ(combo.GetCount(), 116) << "added once";
    EXPECT_EQ(combo.GetCurSel(), 114);
}

TEST_F(ColorComboTest, ChoosingEntriesAndMore)
{
    Make(false);
    // Starts from green, so the blue read back below can only come from the choice.
    combo.SelectOrAddColor(0x00FF00);
    Choose(9); // Blue
    EXPECT_EQ(combo.GetColor(), 0xFF0000u);

    std::optional<COLORREF> answer; // nullopt cancels
    COLORREF offered = 0;
    // The hook stands in for the modal dialog and reads `answer` when it is called. One hook
    // therefore serves both rounds: empty cancels, a value is returned as the chosen colour.
    SetColorDialogHook(
        [&](COLORREF initial, COLORREF* chosen)
        {
            offered = initial;
            if (!answer)
                return IDCANCEL;
            *chosen = *answer;
            return IDOK;
        });
    // Choose() really selects the "More..." entry first, so after a cancel the combo has to move
    // the selection back to 9 itself.
    Choose(combo.GetCount() - 1);
    EXPECT_EQ(offered, 0xFF0000u) << "the dialog starts at the current colour";
    EXPECT_EQ(combo.GetColor(), 0xFF0000u);
    EXPECT_EQ(combo.GetCurSel(), 9) << "cancelling leaves the previous colour selected";

    // The chosen colour is not in the table, so it takes the same path as a custom colour set by
    // message: inserted at 114, with the count going from 115 to 116.
    answer = 0x010203;
    Choose(combo.GetCount() - 1);
    EXPECT_EQ(combo.GetColor(), 0x010203u);
    EXPECT_EQ(combo.GetCurSel(), 114);
    EXPECT_EQ(Data(114), 0x010203u);
    EXPECT_EQ(combo.GetCount(), 116);
}

// The order compares the sum of the three channels first. On a tie the colour with more blue comes
// first, then the one with more green: 0x010000 and 0x000001 both sum to 1, and the blue one gives
// -1. The results are compared exactly, so the sign alone is not enough.
TEST(ColorComboOrder, SmallerChannelSumFirst)
{
    struct Case
    {
        COLORREF a, b;
        int expected;
    };
    const Case cases[] = {
        {0x102030, 0x102030, 0},                            // equal
        {0x000001, 0x000002, -1},                           // smaller sum
        {0xFFFFFF, 0x000000, 1},  {0x010000, 0x000001, -1}, // same sum: more blue first
        {0x000001, 0x010000, 1},  {0x000100, 0x000001, -1}, // more green
    };
    for (const Case& c : cases)
        EXPECT_EQ(CColorComboBox::CompareColors(c.a, c.b), c.expected) << std::hex << c.a << " " << c.b;
}

// Calls DrawItem() directly on a memory bitmap, so pixels can be read back without a visible list
// or a paint message.
class ColorComboPaint : public ColorComboTest
{
protected:
    void SetUp() override
    {
        // This override replaces the base SetUp, so the base has to be called for the application
        // and private fonts to be ready before text is drawn.
        ColorComboTest::SetUp();
        ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
        ASSERT_TRUE(bitmap.CreateCompatibleBitmap(&dc, 120, 30));
        dc.SelectObject(&bitmap);
        // A grey that none of the drawn colours use, so it can be recognised later as the
        // untouched background colour of the DC.
        dc.SetBkColor(RGB(200, 200, 200));
    }
    void Draw(COLORREF color, UINT action, UINT state)
    {
        DRAWITEMSTRUCT draw;
        draw.CtlType = ODT_COMBOBOX;
        draw.itemID = 0;
        draw.itemAction = action;
        draw.itemState = state;
        draw.hDC = &dc;
        draw.rcItem = CRect(0, 0, 100, 20);
        draw.itemData = color;
        combo.DrawItem(&draw);
    }
    // Looks for one exact pixel of the colour. The scan starts two pixels in from the left and top
    // and stops short of the 20-pixel height, so a selection frame on the edge is not taken for
    // text.
    bool Has(COLORREF color)
    {
        for (int y = 2; y < 18; ++y)
            for (int x = 2; x < 60; ++x)
                if (dc.GetPixel(x, y) == color)
                    return true;
        return false;
    }
    // Declared before the DC so that it is destroyed after it; the bitmap is still selected into
    // the DC when the test ends.
    CBitmap bitmap;
    CDC dc;
};

TEST_F(ColorComboPaint, FillTextAndSelectionFrame)
{
    const COLORREF yellow = 0x00FFFF;
    Draw(yellow, ODA_DRAWENTIRE, 0);
    EXPECT_EQ(dc.GetPixel(50, 1), yellow);
    EXPECT_TRUE(Has(RGB(0, 0, 0))) << "dark text on a light colour";
    Draw(0x800000, ODA_DRAWENTIRE, 0); // Dark Blue
    EXPECT_TRUE(Has(RGB(255, 255, 255)));

    // The inverse of 0x00FFFF is 0xFF0000, expected on the top row, y = 0, where the frame runs.
    Draw(yellow, ODA_DRAWENTIRE, ODS_SELECTED);
    EXPECT_EQ(dc.GetPixel(50, 0), 0xFF0000u) << "framed in the inverse colour";
    // ODA_SELECT without ODS_SELECTED is what an item gets when it loses the selection, so the
    // frame left by the previous call must be painted over.
    Draw(yellow, ODA_SELECT, 0);
    EXPECT_EQ(dc.GetPixel(50, 0), yellow) << "the frame goes with the selection";

    // The previous draw left this pixel yellow, so grey here shows that the marker entry fills its
    // area with the DC's background colour instead of treating the marker value as a colour.
    Draw(CColorComboBox::kMoreMarker, ODA_DRAWENTIRE, 0);
    EXPECT_EQ(dc.GetPixel(90, 10), RGB(200, 200, 200)) << "markers keep the background";
}

TEST_F(ColorComboTest, ExchangeAttachesFillsOnceAndMovesTheColour)
{
    DialogTemplate dialogTemplate;
    ASSERT_TRUE(
        ParseDialogTemplate("DIALOG 900 0 0 200 100\n"
                            "CONTROL \"ComboBox\" 1001 \"\" 5 5 100 80 CBS_DROPDOWNLIST|CBS_OWNERDRAWFIXED\n"
                            "END\n",
                            &dialogTemplate));
    CDialog dialog;
    ASSERT_TRUE(dialog.CreateIndirect(dialogTemplate, &parent));
    CColorComboBox attached;
    // Not a table colour, so loading it must also add an entry.
    COLORREF color = 0x654321;
    {
        // FALSE moves data into the controls. The attach comes before the value because it also
        // fills the list in which the value is then selected or added.
        CDataExchange dx(&dialog, FALSE);
        DDX_ColorCombo(&dx, kComboId, attached);
        DDX_ColorComboValue(&dx, kComboId, color);
    }
    ASSERT_NE(attached.GetSafeHwnd(), nullptr);
    EXPECT_EQ(attached.GetCount(), 116) << "114 colours, the custom one, More...";
    EXPECT_EQ(attached.GetCurSel(), 114);
    {
        // A repeated exchange with the same object must leave the list alone; a refill would
        // change the count or lose the custom entry.
        CDataExchange dx(&dialog, FALSE);
        DDX_ColorCombo(&dx, kComboId, attached);
    }
    EXPECT_EQ(attached.GetCount(), 116) << "filled on the first exchange only";

    attached.SelectOrAddColor(0xFFFFFF);
    // TRUE reverses the direction: the variable still holds 0x654321 and must take the combo's
    // current colour.
    CDataExchange save(&dialog, TRUE);
    DDX_ColorComboValue(&save, kComboId, color);
    EXPECT_EQ(color, 0xFFFFFFu);

    CColorComboBox second; // the control is taken already
    CDataExchange again(&dialog, FALSE);
    EXPECT_THROW(DDX_ColorCombo(&again, kComboId, second), CUserException);
}
} // namespace
