/*
 * Checks menu merging, the loading of picture resources and the building of instance names. The
 * menu tests merge two menus, from resources or from text, compare the top-level titles and then
 * look into the pop-ups by position. The picture test loads strips by resource id and counts each
 * renderer's pictures under both colour schemes. The instance name test changes environment
 * variables through a scoped object that puts the old values back, because the environment is
 * shared by the whole process.
 */
#include "UiTestSupport.h"

#include "core/util/ImageHolder.h"
#include "core/util/InstanceName.h"
#include "core/util/MenuMerge.h"

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace ui_tests
{
// Reads by position, since pop-ups have no command id to look them up by. The text is stripped, so
// "&File" compares as "File".
std::vector<std::string> Titles(HMENU menu)
{
    std::vector<std::string> titles;
    for (int i = 0; i < GetMenuItemCount(menu); ++i)
        titles.push_back(StripMenuText(GetMenuText(menu, static_cast<UINT>(i), MF_BYPOSITION)));
    return titles;
}

TEST(MenuMerge, ViewMenuJoinsMatchingPopupsAndInsertsNewOnesBeforeWindow)
{
    EnsureGuiApplication();
    HMENU merged = LoadMenuMerged(276, 9100);
    ASSERT_NE(merged, nullptr);
    EXPECT_EQ(Titles(merged), (std::vector<std::string>{"File", "Edit", "Chart", "Window", "Help"}));
    // Positions follow the titles just checked: Chart is 2 and Window is 3.
    HMENU window = GetSubMenu(merged, 3);
    const int count = GetMenuItemCount(window);
    EXPECT_EQ(GetMenuItemID(window, count - 1), 34489u) << "the view's item joins the main Window menu";
    // A separator sets the joined item apart from the entries before it. The state can carry other
    // flags too, so only the separator bit is compared.
    EXPECT_EQ(GetMenuState(window, static_cast<UINT>(count - 2), MF_BYPOSITION) & MF_SEPARATOR, MF_SEPARATOR);
    HMENU chart = GetSubMenu(merged, 2);
    ASSERT_NE(GetSubMenu(chart, 1), nullptr) << "nested pop-ups are copied";
    EXPECT_EQ(GetMenuItemID(GetSubMenu(chart, 1), 0), 34488u);
    // The caller owns the merged menu. Destroying it destroys its submenus as well, so window and
    // chart must not be used afterwards.
    DestroyMenu(merged);
}

TEST(MenuMerge, MissingResourcesGiveTheOtherMenuOrNothing)
{
    EnsureGuiApplication();
    HMENU onlyMain = LoadMenuMerged(276, 4242);
    ASSERT_NE(onlyMain, nullptr);
    // File, Edit, Window and Help: the five titles of the merged menu without the view's Chart.
    EXPECT_EQ(GetMenuItemCount(onlyMain), 4);
    DestroyMenu(onlyMain);
    EXPECT_EQ(LoadMenuMerged(4241, 4242), nullptr);
}

TEST(MenuMerge, NewPopupsGoToTheEndWithoutWindowOrHelp)
{
    EnsureGuiApplication();
    HMENU target = LoadMenuFromText("POPUP \"&File\"\n ITEM 1 \"Open\"\nEND\n");
    HMENU source = LoadMenuFromText("POPUP \"&Tools\"\n ITEM 2 \"Options\"\nEND\n"
                                    "POPUP \"Tools\"\n ITEM 3 \"More\"\nEND\n"
                                    "ITEM 4 \"Plain\"\n");
    ASSERT_TRUE(target && source);
    ASSERT_TRUE(MergeWindowHelpMenus(target, source, true));
    // The second "Tools" joins the first one, which the merge itself added.
    EXPECT_EQ(Titles(target), (std::vector<std::string>{"File", "Tools", "Plain"}));
    // "Options" and "More" make two entries. The third fits the separator that comes before a
    // joined item in the first test.
    EXPECT_EQ(GetMenuItemCount(GetSubMenu(target, 1)), 3);
    EXPECT_EQ(GetMenuItemID(target, 2), 4u);
    // Both menus are destroyed separately, so no submenu handle may belong to both of them.
    DestroyMenu(target);
    DestroyMenu(source);
}

TEST(Pictures, StripsLoadForBothSchemes)
{
    EnsureGuiApplication();
    const std::unique_ptr<Gdiplus::Image> face = LoadPngResource(407);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->GetWidth(), 22u);
    // Six pictures of 22 by 22 stand one above the other, which makes the strip 132 high.
    EXPECT_EQ(face->GetHeight(), 22u * 6);
    EXPECT_EQ(LoadPngResource(0), nullptr);
    EXPECT_EQ(LoadPngResource(4242), nullptr);

    ImageHolder holder;
    EXPECT_TRUE(holder.Load(586));
    // A failed load also drops the picture held before, so Get gives null and not the earlier
    // image.
    EXPECT_FALSE(holder.Load(4242));
    EXPECT_EQ(holder.Get(), nullptr);

    // Indexed by MXRenderer, so the order must follow that enumeration. A renderer added without a
    // number here would be compared with 0.
    const int pictures[kRendererCount] = {6, 6, 6, 6, 5, 5, 5, 5, 5, 5, 7, 8, 5, 5};
    CMXVisualManager* manager = GetMXVisualManager();
    for (int scheme : {kSchemeLight, kSchemeDark})
    {
        SchemeGuard guard(scheme);
        for (int r = 0; r < kRendererCount; ++r)
        {
            const CMXControlRenderer& renderer = manager->GetRenderer(static_cast<MXRenderer>(r));
            EXPECT_EQ(renderer.GetCount(), pictures[r]) << "scheme " << scheme << " renderer " << r;
        }
    }
}

// Sets an environment variable for one test and restores it.
class ScopedEnv
{
public:
    ScopedEnv(const char* name, const char* value) : m_name(name)
    {
        // Copied into a string, because the pointer from getenv may no longer be valid once the
        // variable is changed.
        if (const char* old = std::getenv(name))
            m_old = old;
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (m_old)
            setenv(m_name, m_old->c_str(), 1);
        else
            unsetenv(m_name);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    // Not copied: the name must outlive this object. The tests pass literals.
    const char* m_name;
    // Empty means that the variable was not set, which is different from being set to an empty
    // string. The destructor then unsets it.
    std::optional<std::string> m_old;
};

TEST(InstanceName, NamesPerDesktopSessionOrUser)
{
    {
        // Cleared in both cases, so that the name depends on DISPLAY alone. Each block ends its
        // settings before the next one starts.
        ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
        ScopedEnv display("DISPLAY", ":7");
        EXPECT_EQ(BuildInstanceName("KV", 1), "KV-:7");
    }
    {
        ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
        ScopedEnv display("DISPLAY", nullptr);
        EXPECT_EQ(BuildInstanceName("KV", 1), "KV-Win9x");
    }
    // Modes outside 1 to 3 give the bare name.
    EXPECT_EQ(BuildInstanceName("KV", 0), "KV");
    EXPECT_EQ(BuildInstanceName("KV", 4), "KV");
    const std::string session = BuildInstanceName("KV", 2);
    // Two letters, a dash and 16 characters make 19. The bare name is accepted too.
    EXPECT_TRUE(session == "KV" || session.size() == 2 + 1 + 16) << session;
    ScopedEnv domain("USERDOMAIN", "HOME");
    const std::string user = BuildInstanceName("KV", 3);
    // rfind from position 0 can match only at the start, so this is a prefix test. What follows
    // the domain is left open.
    EXPECT_EQ(user.rfind("KV-HOME-", 0), 0u) << user;
}
} // namespace ui_tests
