/*
 * Drives a tab strip through window messages and checks its buttons, its timed rotation, its delay
 * menu and its colours. The strip reads the time from a clock that the tests advance themselves,
 * so rotation results do not depend on how fast the machine runs. Commands meant for the owner are
 * read back from the fixture's parent window. Make builds the strip and has to run before a test
 * touches it.
 */
#include "ControlTestSupport.h"

#include "platform/menus/Menu.h"
#include "ui/controls/TabCtrl.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ui_tests
{
constexpr int kAdd = 34536;
constexpr int kClose = 34537;

// A strip on a clock the test moves, whose delay menu answers a set choice.
class CTestTabCtrl : public CMXTabCtrl
{
public:
    CTestTabCtrl(bool rotation, int limit) : CMXTabCtrl(kAdd, kClose, rotation, limit) {}

    DWORD clock = 1000;
    UINT menuChoice = 0;
    std::vector<std::string> menuItems;
    // One-based position of the ticked item, so the third item gives 3; a menu with no ticked item
    // leaves the earlier value.
    int checkedItem = 0;

    // The clock moves before the timer message goes out, because the handler reads the time
    // through Now(). SendMessage returns after the handler has run, so results can be checked at
    // once.
    void Tick(DWORD ms)
    {
        clock += ms;
        SendMessage(WM_TIMER, kRotationTimerId, 0);
    }

protected:
    DWORD Now() const override { return clock; }
    // Takes the place of showing the menu: it copies the item texts and the tick, then answers at
    // once, so no test waits for a user.
    UINT TrackDelayMenu(HMENU menu, CPoint) override
    {
        menuItems.clear();
        for (int i = 0; i < GetMenuItemCount(menu); ++i)
        {
            char text[32] = {};
            GetMenuString(menu, static_cast<UINT>(i), text, sizeof(text), MF_BYPOSITION);
            menuItems.emplace_back(text);
            if (GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION) & MF_CHECKED)
                checkedItem = i + 1;
        }
        return menuChoice;
    }
};

class TabCtrlTest : public ControlTest
{
protected:
    void Make(bool rotation, int limit, int count)
    {
        strip = std::make_unique<CTestTabCtrl>(rotation, limit);
        ASSERT_TRUE(strip->Create(CRect(0, 0, 300, 200), &parent, 50));
        for (int i = 0; i < count; ++i)
            Add();
    }
    // Titles are numbered from the pages made so far. Pages are never taken out of the vector, so
    // a title is not used twice even after RemoveTab.
    void Add()
    {
        pages.push_back(std::make_unique<CWnd>());
        ASSERT_TRUE(pages.back()->CreateEx(0, nullptr, "", WS_CHILD, CRect(0, 0, 10, 10), &parent, 0));
        strip->AddTab(pages.back().get(), "Chart " + std::to_string(pages.size()));
    }
    void Command(UINT id) { strip->SendMessage(WM_COMMAND, id, 0); }
    CPoint TabCentre(int index)
    {
        CRect r;
        EXPECT_TRUE(strip->GetTabRect(index, r));
        return r.CenterPoint();
    }

    // Declared before strip: members are destroyed in reverse order, so the strip goes first and
    // the page windows outlive it.
    std::vector<std::unique_ptr<CWnd>> pages;
    std::unique_ptr<CTestTabCtrl> strip;
};

TEST_F(TabCtrlTest, AddButtonFollowsTheTabLimitAndCloseButtonNeedsTwoTabs)
{
    Make(false, 3, 1);
    EXPECT_FALSE(strip->IsActiveTabCloseButton()) << "a single tab cannot be closed";
    EXPECT_EQ(strip->GetRotateButton().GetSafeHwnd(), nullptr) << "no rotation buttons without rotation";
    Add();
    EXPECT_TRUE(strip->IsActiveTabCloseButton());
    EXPECT_TRUE(strip->GetAddButton().IsWindowEnabled());
    Add();
    EXPECT_FALSE(strip->GetAddButton().IsWindowEnabled()) << "at the limit";
    strip->RemoveTab(0);
    EXPECT_TRUE(strip->GetAddButton().IsWindowEnabled());

    uitest::SendClick(&strip->GetAddButton(), MK_LBUTTON, CPoint(12, 12));
    EXPECT_EQ(parent.Commands(kAdd).size(), 1u) << "the add command goes to the owner";
}

TEST_F(TabCtrlTest, ActiveTabCloseButtonSendsTheCloseCommandOnlyWhenReleasedInside)
{
    Make(true, 0, 2);
    const CRect close = strip->GetTabCloseButton();
    ASSERT_FALSE(close.IsRectEmpty());
    uitest::SendMouseDown(strip.get(), MK_LBUTTON, close.CenterPoint());
    // Pressed inside but released 40 pixels right of the button, which must cancel the close.
    uitest::SendMouseUp(strip.get(), MK_LBUTTON, CPoint(close.right + 40, close.top));
    EXPECT_TRUE(parent.Commands(kClose).empty());

    uitest::SendClick(strip.get(), MK_LBUTTON, close.CenterPoint());
    EXPECT_EQ(parent.Commands(kClose).size(), 1u);
    EXPECT_EQ(strip->GetTabsNum(), 2) << "the owner decides whether the tab goes";
}

TEST_F(TabCtrlTest, RotationCyclesTheTabsOnAFixedGridWithoutMovingTheFocus)
{
    Make(true, 0, 3);
    strip->SetActiveTab(0);
    parent.SetFocus();
    Command(CMXTabCtrl::kRotateButtonId);
    ASSERT_TRUE(strip->IsRotating());
    EXPECT_EQ(strip->GetRotateTip(), "Halt Auto Rotate");

    std::vector<int> seen;
    std::vector<int> progress;
    for (int step = 0; step < 8 * 3; ++step) // three periods of 3 s in eighths
    {
        // 24 ticks of 375 ms make 9000 ms, so the tab changes on ticks 8, 16 and 24, and the last
        // change wraps from tab 2 to tab 0.
        strip->Tick(375);
        progress.push_back(strip->GetRotateButton().GetProgress());
        if (seen.empty() || seen.back() != strip->GetActiveTab())
            seen.push_back(strip->GetActiveTab());
    }
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 0}));
    // Picture 2 belongs to one eighth of the period and picture 8 to seven eighths; the eighth
    // tick already starts the next period.
    EXPECT_EQ(progress.front(), 2);
    EXPECT_EQ(*std::max_element(progress.begin(), progress.end()), 8) << "eight pictures per period";
    EXPECT_EQ(CWnd::GetFocus(), &parent);

    // After a stall (a suspended machine) one tab advances, not one per missed
    // period, and the picture stays within the progress pictures.
    strip->clock += 20000;
    strip->Tick(0);
    EXPECT_EQ(strip->GetActiveTab(), 1);
    // A strip that caught up on the missed periods would advance again on this second message.
    strip->Tick(33);
    EXPECT_EQ(strip->GetActiveTab(), 1);
    EXPECT_LE(strip->GetRotateButton().GetProgress(), 9);
}

TEST_F(TabCtrlTest, DelayMenuLengthensTheRunningPeriodAtOnce)
{
    Make(true, 0, 2);
    Command(CMXTabCtrl::kRotateButtonId);
    strip->menuChoice = 5;
    Command(CMXTabCtrl::kDelayButtonId);
    ASSERT_EQ(strip->menuItems.size(), 10u);
    EXPECT_EQ(strip->menuItems[0], "1 Second");
    EXPECT_EQ(strip->menuItems[9], "10 Seconds");
    EXPECT_EQ(strip->checkedItem, 3) << "the current delay is checked";
    EXPECT_EQ(strip->GetRotateDelay(), 5);

    // Four seconds is past the old delay of three, so a strip that kept the old period to its end
    // would already show tab 1.
    strip->Tick(4000);
    EXPECT_EQ(strip->GetActiveTab(), 0) << "four seconds into a five-second period";
    strip->Tick(1000);
    EXPECT_EQ(strip->GetActiveTab(), 1);

    strip->menuChoice = 0; // dismissed
    Command(CMXTabCtrl::kDelayButtonId);
    EXPECT_EQ(strip->GetRotateDelay(), 5);
}

TEST_F(TabCtrlTest, UserChoiceAndTabEditsStopTheRotation)
{
    Make(true, 0, 1);
    Command(CMXTabCtrl::kRotateButtonId);
    EXPECT_FALSE(strip->IsRotating()) << "one tab does not rotate";
    Add();
    Add();

    // The entries run in this order on one strip. Three tabs are there at the start and the insert
    // makes four, which is why the last entry can remove index 3.
    const std::vector<std::pair<const char*, std::function<void()>>> stops = {
        {"click on a tab", [&] { uitest::SendClick(strip.get(), MK_LBUTTON, TabCentre(2)); }},
        {"rotate button again", [&] { Command(CMXTabCtrl::kRotateButtonId); }},
        {"insert", [&] { Add(); }},
        {"swap", [&] { strip->SwapTabs(0, 1); }},
        {"move", [&] { strip->MoveTab(0, 2); }},
        {"remove", [&] { strip->RemoveTab(3); }},
    };
    for (const auto& [what, stop] : stops)
    {
        Command(CMXTabCtrl::kRotateButtonId);
        // Half of the three-second period: enough for the picture to move, too little for a tab
        // change.
        strip->Tick(1500);
        ASSERT_TRUE(strip->IsRotating()) << what;
        EXPECT_GT(strip->GetRotateButton().GetProgress(), 0) << what;
        stop();
        EXPECT_FALSE(strip->IsRotating()) << what;
        EXPECT_EQ(strip->GetRotateButton().GetGlyph(), CMXRotateTabButton::kIdleGlyph) << what;
        EXPECT_EQ(strip->GetRotateTip(), "Start Auto Rotate") << what;
    }
    Command(CMXTabCtrl::kRotateButtonId);
    strip->SetActiveTab(0);
    EXPECT_TRUE(strip->IsRotating()) << "a programmatic activation is not the user's";
}

TEST_F(TabCtrlTest, ActiveTabIsDrawnInTheActiveTabColour)
{
    Make(false, 0, 3);
    strip->SetActiveTab(1);
    const auto image = Image(*strip);
    const CMXColorScheme& scheme = GetColorScheme();
    // With equal colours the count below could not tell the active tab from the others.
    ASSERT_NE(scheme.tab, scheme.tabActive);
    CRect r;
    for (int i = 0; i < 3; ++i)
    {
        ASSERT_TRUE(strip->GetTabRect(i, r));
        const COLORREF expected = i == 1 ? scheme.tabActive : scheme.tab;
        EXPECT_GT(Count(image, r, expected), r.Width() * r.Height() / 2) << "tab " << i;
    }
    EXPECT_EQ(strip->GetTabFromPoint(TabCentre(1)), 1);
    EXPECT_GE(strip->GetTabsHeight(), 9 + 1);
}
} // namespace ui_tests
