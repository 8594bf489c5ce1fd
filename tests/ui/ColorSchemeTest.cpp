/*
 * Checks the program's colour scheme manager: switching between the light and dark schemes, the
 * system colours it answers for, the colours of bands, and the choice of chart and list palettes.
 * The manager is one object shared by the tests, so those that depend on the current scheme set it
 * first with a SchemeGuard. EnsureGuiApplication comes before any use of the manager.
 */
#include "UiTestSupport.h"

#include "platform/menus/Menu.h"

#include <gtest/gtest.h>

namespace ui_tests
{
TEST(ColorScheme, StartsDarkAndSwitchAnnouncesItselfOnce)
{
    EnsureGuiApplication();
    CMXVisualManager* manager = GetMXVisualManager();
    SchemeGuard guard(kSchemeDark);
    int announced = 0;
    // Connected after the guard, so the guard's own switch is not counted. The connection is also
    // destroyed before the counter it refers to.
    boost::signals2::scoped_connection connection = manager->SchemeChanged.connect([&] { ++announced; });

    // False means nothing changed: dark is already current, and 2 and -1 name no scheme. None of
    // the three calls may announce anything.
    EXPECT_FALSE(manager->SetColorScheme(kSchemeDark));
    EXPECT_FALSE(manager->SetColorScheme(2));
    EXPECT_FALSE(manager->SetColorScheme(-1));
    EXPECT_EQ(announced, 0);

    ASSERT_TRUE(manager->SetColorScheme(kSchemeLight));
    EXPECT_EQ(announced, 1);
    EXPECT_EQ(manager->GetSchemeIndex(), kSchemeLight);
    // A COLORREF holds blue, green, red from the high byte down, so this is red 0x15, green 0x2A,
    // blue 0x54.
    EXPECT_EQ(GetColorScheme().workspace, 0x542A15u);
}

TEST(ColorScheme, SchemeAnswersTheSystemColoursItReplaces)
{
    EnsureGuiApplication();
    SchemeGuard guard(kSchemeDark);
    // Read under the dark scheme and compared after the switch to light. The window colour is not
    // replaced, so it must be the same both times.
    const COLORREF realWindow = GetSysColor(COLOR_WINDOW);
    EXPECT_EQ(GetSysColor(COLOR_BTNFACE), 0x444444u);
    EXPECT_EQ(GetSysColor(COLOR_INFOTEXT), 0xCCCCCCu);

    GetMXVisualManager()->SetColorScheme(kSchemeLight);
    EXPECT_EQ(GetSysColor(COLOR_BTNFACE), 0xB8CCD0u);
    EXPECT_EQ(GetSysColor(COLOR_HIGHLIGHT), 0xCC6633u);
    EXPECT_EQ(GetSysColor(COLOR_3DDKSHADOW), 0x8C9B9Eu);
    EXPECT_EQ(GetSysColor(COLOR_WINDOW), realWindow) << "not one of the twelve scheme colours";
    LOGBRUSH brush;
    // Brushes have to follow the scheme as well, or areas filled by brush and by colour would not
    // match.
    ASSERT_TRUE(GetSysColorBrush(COLOR_BTNFACE)->GetLogBrush(&brush));
    EXPECT_EQ(brush.lbColor, 0xB8CCD0u);

    // Around a standard file dialog the real colours answer.
    CMXVisualManager::UseSystemColors();
    // EXPECT lets the test go on after a failure, so UseSchemeColors still runs and later tests do
    // not see the real colours.
    EXPECT_NE(GetSysColor(COLOR_BTNFACE), 0xB8CCD0u);
    CMXVisualManager::UseSchemeColors();
    EXPECT_EQ(GetSysColor(COLOR_BTNFACE), 0xB8CCD0u);
}

TEST(ColorScheme, BandsPairBrushesAndColoursPerScheme)
{
    LOGBRUSH brush;
    const CMXColorScheme& light = GetSchemeRecord(kSchemeLight);
    // A band's brush and its colour are separate values: in the light scheme band 4 has 0xE5E5E5
    // and 0xFFFFFF, while in the dark one both are 0x333333.
    light.BandBrush(4)->GetLogBrush(&brush);
    EXPECT_EQ(brush.lbColor, 0xE5E5E5u);
    EXPECT_EQ(light.BandColor(4), 0xFFFFFFu);
    EXPECT_EQ(light.band2Brush, light.band3Brush);

    const CMXColorScheme& dark = GetSchemeRecord(kSchemeDark);
    dark.BandBrush(4)->GetLogBrush(&brush);
    EXPECT_EQ(brush.lbColor, 0x333333u);
    EXPECT_EQ(dark.BandColor(4), 0x333333u);
    // Unknown bands are band 0.
    EXPECT_EQ(dark.BandBrush(9), dark.band0Brush);
    EXPECT_EQ(dark.BandText(3), dark.band2Text);
}

TEST(ColorScheme, OutOfRangePresetsAndPalettesFollowTheScheme)
{
    EnsureGuiApplication();
    CMXVisualManager* manager = GetMXVisualManager();
    const auto& presets = GetChartPalettes();
    const auto& palettes = GetListPalettes();
    struct Case
    {
        int scheme;
        int index;
        int preset;  // expected chart preset
        int palette; // expected list palette
    };
    // A valid index is used as it is, and any other falls back to the scheme's own entry, 0 for
    // light and 1 for dark. The two lists differ in length: under dark, index 3 is a chart preset
    // but lies past the end of the list palettes, so it gives 3 and 1.
    const Case cases[] = {
        {kSchemeLight, -1, 0, 0}, {kSchemeDark, -1, 1, 1}, {kSchemeLight, 6, 0, 0},
        {kSchemeDark, 3, 3, 1},   {kSchemeDark, 2, 2, 2},  {kSchemeLight, 5, 5, 0},
    };
    for (const Case& c : cases)
    {
        SchemeGuard guard(c.scheme);
        SCOPED_TRACE(testing::Message() << "scheme " << c.scheme << " index " << c.index);
        // Comparing addresses shows that the manager returns the entries of the shared tables and
        // not copies.
        EXPECT_EQ(&manager->GetChartPalette(c.index), &presets[static_cast<size_t>(c.preset)]);
        EXPECT_EQ(&manager->GetListPalette(c.index), &palettes[static_cast<size_t>(c.palette)]);
        EXPECT_EQ(&manager->GetDefaultChartPalette(), &presets[static_cast<size_t>(c.scheme)]);
        EXPECT_EQ(&manager->GetSchemeExtras(), &palettes[static_cast<size_t>(c.scheme)]);
    }
}

TEST(ColorScheme, LineColoursComeFromTheScheme)
{
    EnsureGuiApplication();
    const auto& lines = GetMXVisualManager()->GetLineColors();
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines.front(), 0xFF9966u);
    EXPECT_EQ(lines.back(), 0x262699u);
}

TEST(ColorScheme, PaletteMenusListTheNamesUnderConsecutiveIds)
{
    EnsureGuiApplication();
    CMenu menu;
    ASSERT_TRUE(menu.CreatePopupMenu());
    CMXVisualManager::AppendChartPaletteMenu(&menu, 500);
    CMXVisualManager::AppendListPaletteMenu(&menu, 600);
    // Six chart palettes take positions 0 to 5 with ids from 500, then three list palettes take
    // positions 6 to 8 with ids from 600. Position 8 is therefore id 602.
    ASSERT_EQ(menu.GetMenuItemCount(), 9);
    EXPECT_EQ(menu.GetMenuItemID(2), 502u);
    EXPECT_EQ(GetMenuText(menu, 2, MF_BYPOSITION), "Black & White");
    EXPECT_EQ(menu.GetMenuItemID(8), 602u);
    EXPECT_EQ(GetMenuText(menu, 8, MF_BYPOSITION), "Green");
}
} // namespace ui_tests
