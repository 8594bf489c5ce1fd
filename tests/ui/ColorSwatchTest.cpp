// The colour swatch: one shared list of named colours, a face that shows the
// colour, and picks from its pop-up or the colour dialog reported to the parent.
#include "ControlTestSupport.h"

#include "platform/dialogs/CommonDialogs.h"
#include "ui/controls/ColorSwatch.h"

namespace ui_tests
{
namespace
{
class ColorSwatchTest : public ControlTest
{
protected:
    void SetUp() override
    {
        ControlTest::SetUp();
        ASSERT_TRUE(
            swatch.Create("", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(10, 10, 60, 30), &parent, 1846));
    }
    // A test that stops at a failed assertion can leave the pop-up open, so it is closed here for
    // every test.
    void TearDown() override { swatch.ClosePopup(); }
    // Samples the middle of the 50 by 20 face, away from its border.
    COLORREF Face() { return Image(swatch).Pixel(25, 10); }
    void ClickPopup(CPoint point)
    {
        // The pointer is fetched once and used for both messages, in the pop-up's client
        // coordinates. A failed ASSERT leaves only this helper, and the calling test goes on.
        CMFCColorPopup* popup = swatch.GetPopup();
        ASSERT_NE(popup, nullptr);
        popup->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(point.x, point.y));
        popup->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(point.x, point.y));
    }

    ColorSwatch swatch;
};

TEST_F(ColorSwatchTest, EveryButtonSharesOneListOfNamedColours)
{
    std::vector<std::unique_ptr<ColorSwatch>> more;
    for (int i = 0; i < 5; ++i)
        more.push_back(std::make_unique<ColorSwatch>());
    // Neither the extra swatches nor this further call may add to the shared table, which must
    // still hold 117 colours.
    ColorSwatch::InitColorTable();
    const std::vector<COLORREF>& table = ColorSwatch::GetColorTable();
    ASSERT_EQ(table.size(), 117u);

    const std::vector<COLORREF> first(table.begin(), table.begin() + 4);
    EXPECT_EQ(first, (std::vector<COLORREF>{RGB(102, 153, 255), RGB(204, 127, 51), RGB(204, 51, 204),
                                            RGB(0, 153, 51)}));
    // The table ends in a grey ramp from black to white in steps of a tenth of 255, rounded down:
    // 25.5 gives 25 and 127.5 gives 127.
    const std::vector<COLORREF> last(table.end() - 11, table.end());
    EXPECT_EQ(last, (std::vector<COLORREF>{RGB(0, 0, 0), RGB(25, 25, 25), RGB(51, 51, 51), RGB(76, 76, 76),
                                           RGB(102, 102, 102), RGB(127, 127, 127), RGB(153, 153, 153),
                                           RGB(178, 178, 178), RGB(204, 204, 204), RGB(229, 229, 229),
                                           RGB(255, 255, 255)}));

    ColorSwatch::RegisterColorNames();
    // Registering twice must be harmless, so the names are looked up only after the second call.
    ColorSwatch::RegisterColorNames();
    std::string name;
    ASSERT_TRUE(CMFCColorBar::GetColorName(RGB(208, 204, 184), &name));
    EXPECT_EQ(name, "Korvane Tan");
    ASSERT_TRUE(CMFCColorBar::GetColorName(RGB(25, 25, 25), &name));
    EXPECT_EQ(name, "90%Black");
    // With a null name pointer the lookup only tells whether the colour has a name.
    for (COLORREF color : table)
        EXPECT_TRUE(CMFCColorBar::GetColorName(color, nullptr)) << std::hex << color;
}

TEST_F(ColorSwatchTest, TheFaceShowsTheChosenOrAutomaticColourUnlessDisabled)
{
    swatch.SetColor(RGB(204, 51, 51));
    EXPECT_EQ(Face(), RGB(204, 51, 51));

    // Without a chosen colour the face falls back to the automatic one.
    swatch.SetColor(CMFCColorButton::kNoColor);
    swatch.SetAutomaticColor(RGB(0, 153, 51));
    EXPECT_EQ(Face(), RGB(0, 153, 51));

    swatch.SetAutomaticColor(CMFCColorButton::kNoColor);
    // With neither colour set, the test only requires that the old automatic colour is gone. It
    // does not fix what an empty face looks like.
    const COLORREF empty = Face();
    EXPECT_NE(empty, RGB(0, 153, 51));

    swatch.SetColor(RGB(204, 51, 51));
    swatch.EnableWindow(FALSE);
    EXPECT_NE(Face(), RGB(204, 51, 51));
}

TEST_F(ColorSwatchTest, ThePopupOpensOnReleaseAndAPickIsReported)
{
    uitest::SendMouseDown(&swatch, MK_LBUTTON, CPoint(5, 5));
    EXPECT_FALSE(swatch.IsPopupOpen()) << "not on the press";
    uitest::SendMouseUp(&swatch, MK_LBUTTON, CPoint(5, 5));
    ASSERT_TRUE(swatch.IsPopupOpen());

    CMFCColorPopup* popup = swatch.GetPopup();
    // Cell 8 starts right below cell 0, so cells 0 to 7 fill the first row.
    EXPECT_EQ(popup->CellRect(8).top, popup->CellRect(0).bottom) << "eight columns";
    // 116 is the last index of the 117 colours, and finding the cell from its own centre must lead
    // back to the same index.
    EXPECT_EQ(popup->CellAt(popup->CellRect(116).CenterPoint()), 116);
    EXPECT_FALSE(popup->OtherRect().IsRectEmpty());

    ClickPopup(popup->CellRect(4).CenterPoint());
    EXPECT_FALSE(swatch.IsPopupOpen());
    EXPECT_EQ(swatch.GetColor(), RGB(204, 51, 51)) << "the fifth colour, Chart Red";
    // A single BN_CLICKED is expected, from the pick. The click that opened the pop-up must not
    // send one too.
    EXPECT_EQ(parent.Commands(1846), (std::vector<UINT>{BN_CLICKED}));
    EXPECT_EQ(Face(), RGB(204, 51, 51));
}

TEST_F(ColorSwatchTest, OtherOpensTheColourDialogAndEscapeOrAPressElsewhereCloses)
{
    COLORREF asked = 0;
    // The hook answers in place of the colour dialog, which would otherwise wait for a user. It
    // records the colour offered at the start and returns a fixed choice.
    const ColorDialogHook previous = SetColorDialogHook(
        [&](COLORREF initial, COLORREF* chosen)
        {
            asked = initial;
            *chosen = RGB(1, 2, 3);
            return IDOK;
        });
    swatch.SetColor(RGB(0, 0, 255));
    swatch.OpenPopup();
    ClickPopup(swatch.GetPopup()->OtherRect().CenterPoint());
    // Put back before the test ends, because the hook refers to a local variable.
    SetColorDialogHook(previous);
    EXPECT_EQ(asked, RGB(0, 0, 255));
    EXPECT_EQ(swatch.GetColor(), RGB(1, 2, 3));
    EXPECT_EQ(parent.Commands(1846), (std::vector<UINT>{BN_CLICKED}));

    swatch.OpenPopup();
    swatch.GetPopup()->SendMessage(WM_KEYDOWN, VK_ESCAPE);
    EXPECT_FALSE(swatch.IsPopupOpen());
    // Escape closes the pop-up without touching the colour, and the command count stays at the one
    // from the dialog.
    EXPECT_EQ(swatch.GetColor(), RGB(1, 2, 3));
    EXPECT_EQ(parent.Commands(1846).size(), 1u);

    swatch.OpenPopup();
    uitest::SendClick(&parent, MK_LBUTTON, CPoint(250, 150));
    EXPECT_FALSE(swatch.IsPopupOpen()) << "a press elsewhere closes it";
    EXPECT_EQ(parent.Commands(1846).size(), 1u);
}
} // namespace
} // namespace ui_tests
