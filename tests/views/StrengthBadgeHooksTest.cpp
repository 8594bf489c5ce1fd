/*
 * Checks the hooks that give a strength badge its band colour and a window its drawing context.
 * The colour comes from the current scheme, whatever the badge. The context comes in a shared
 * pointer, and dropping the last copy gives it back to its window; the tests follow that ownership
 * with several copies, with a window not yet created and with one destroyed first.
 */
#include "views/grouprotation/StrengthBadgeHooks.h"
#include "platform/window/WndDc.h"
#include "views/grouprotation/BadgeWindow.h"
#include "views/grouprotation/StrengthBadge.h"

#include "platform/paint/Dc.h"
#include "platform/window/Application.h"
#include "platform/window/Wnd.h"
#include "tests/support/ui/UiTestSupport.h"
#include "ui/theme/VisualManager.h"
#include "platform/base/UiThread.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

namespace strengthbadgehookstest
{
constexpr COLORREF kRed = RGB(255, 0, 0);

class StrengthBadgeHooksTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureGuiApplication();
        previousScheme = GetMXVisualManager()->GetSchemeIndex();
    }
    void TearDown() override
    {
        // The scheme belongs to a manager shared with other tests, so the one found in SetUp is
        // put back.
        GetMXVisualManager()->SetColorScheme(previousScheme);
        CMXVisualManager::UseSchemeColors();
    }
    // The window measures 60 by 40, which leaves room for the 10 by 10 square that one test paints
    // and reads back.
    static BOOL Create(CWnd& wnd)
    {
        return wnd.CreateEx(0, nullptr, "", WS_POPUP | WS_VISIBLE, CRect(40, 40, 100, 80), nullptr, 0);
    }

    int previousScheme = 0;
};

TEST_F(StrengthBadgeHooksTest, BandColourFollowsTheCurrentSchemeForEveryBadge)
{
    const auto first = boost::make_shared<strength_badge_s>();
    auto group = boost::make_shared<strength_badge_s>();
    group->kind = strength_badge_s::kindGroup;
    group->highlighted = true;
    // Held as a const pointer like the other two, because the loop below lists their addresses
    // together and they need one common type.
    const boost::shared_ptr<strength_badge_s> second = group;
    const boost::shared_ptr<strength_badge_s> none;
    // The light scheme comes up twice, so a colour remembered from an earlier call would show up
    // as a mismatch.
    const struct
    {
        int scheme;
        COLORREF band;
    } cases[] = {{kSchemeLight, RGB(204, 204, 204)},
                 {kSchemeDark, RGB(51, 51, 51)},
                 {kSchemeLight, RGB(204, 204, 204)}};
    for (const auto& c : cases)
    {
        GetMXVisualManager()->SetColorScheme(c.scheme);
        for (const auto* badge : {&first, &second, &none})
            EXPECT_EQ(BadgeBandColor(*badge), c.band) << "scheme " << c.scheme;
    }
}

TEST_F(StrengthBadgeHooksTest, ContextStaysLiveWhileACopyLivesAndShowsOnceReleased)
{
    CWnd wnd;
    ASSERT_TRUE(Create(wnd));
    boost::shared_ptr<CDC> first = GetBadgeWindowDC(&wnd);
    boost::shared_ptr<CDC> second = GetBadgeWindowDC(&wnd);
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    EXPECT_NE(first.get(), second.get()) << "each call asks for its own context";

    boost::shared_ptr<CDC> copy = first;
    first.reset();
    copy->FillSolidRect(0, 0, 10, 10, kRed); // still drawable through the remaining copy
    copy.reset();
    second.reset();
    // Read only after all contexts are released. Pixel (5, 5) lies inside the square painted
    // through the copy.
    EXPECT_EQ(uitest::PrintWindowToImage(&wnd).Pixel(5, 5), kRed);
}

TEST_F(StrengthBadgeHooksTest, NoContextGivesAnEmptyPointerThatReleasesNothing)
{
    CWnd never; // not created: GetDC has nothing to give
    EXPECT_FALSE(GetBadgeWindowDC(&never));
    EXPECT_FALSE(GetBadgeWindowDC(nullptr));
    EXPECT_EQ(ReleaseWindowDC(nullptr), 0);
}

TEST_F(StrengthBadgeHooksTest, ReleasingGoesToTheOwningWindowAndSurvivesItsDestruction)
{
    CWnd wnd;
    ASSERT_TRUE(Create(wnd));
    // 1 reports a context that was given back, against the 0 returned for a null one.
    EXPECT_EQ(ReleaseWindowDC(wnd.GetDC()), 1);

    boost::shared_ptr<CDC> outlived = GetBadgeWindowDC(&wnd);
    ASSERT_TRUE(outlived);
    wnd.DestroyWindow();
    outlived.reset(); // the window is gone: the context is freed without it
}
// The badge window carries the getter bound to itself from construction on.
TEST_F(StrengthBadgeHooksTest, TheBadgeWindowsGetterGivesItsOwnContext)
{
    BadgeScrollWnd badges;
    // The getter exists before the window does and looks at the window when it is called: the
    // first call gives an empty pointer, and the same getter works after Create.
    ASSERT_TRUE(badges.dcGetter);
    EXPECT_FALSE(badges.dcGetter()) << "no window yet";
    ASSERT_TRUE(Create(badges));
    boost::shared_ptr<CDC> dc = badges.dcGetter();
    ASSERT_TRUE(dc);
    EXPECT_EQ(WindowFromDC(dc.get()), &badges);
    EXPECT_NE(badges.dcGetter().get(), dc.get()) << "asked anew at each call";
    // Given back while the window still exists, so this test does not depend on the path for a
    // window destroyed first.
    dc.reset();
    badges.DestroyWindow();
}
} // namespace strengthbadgehookstest
