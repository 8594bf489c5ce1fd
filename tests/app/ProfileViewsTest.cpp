// The option profile and the strength-levels profile opened by their commands on the fake
// feed, and kept in pages.
#include "app/ViewKinds.h"
#include "tests/app/AppFixture.h"
#include "tests/support/ui/UiTestSupport.h"

#include "chart/BaseFrame.h"
#include "core/data/DataFeed.h"
#include "views/profiles/OptionProfileView.h"
#include "views/profiles/OscillatorProfileView.h"
#include "views/profiles/QVProfileView.h"
#include "views/profiles/TradeProfileView.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace profileviewsapptest
{
// Drives three round trips through the main frame: a command opens a profile view, the test
// changes some of its state, the frame saves a page, closes its views and loads the page again.
// The fixture starts the application, installs the fake feed as the global data feed and looks up
// open views by type. View pointers taken before the close command must not be used after it, so
// each test asks for the views again once the page is loaded.
constexpr UINT kOptionProfileCommand = 34503;
constexpr UINT kQslProfileCommand = 34506;
constexpr UINT kTradeProfileCommand = 34504;
constexpr UINT kOscillatorProfileCommand = 34571;
constexpr UINT kCloseAllCommand = 34475;

// GoogleTest builds a new fixture object for each test, so views and settings left by one test are
// not carried to the next through these members.
class ProfileViewsAppTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureGuiApplication();
        ASSERT_TRUE(test.app->InitInstance());
        frame = test.services->frame;
        // Both switches are set before any test sends a command, so they are in place when the
        // first view opens.
        frame->makeViews = false;
        frame->realPages = true;
        frame->ShowWindow(SW_RESTORE);
        frame->MoveWindow(0, 0, 1200, 800);
        SetDataFeed(&test.services->feed);
    }
    void TearDown() override
    {
        // The order matters: views close first, then the feed runs idle, and only then is the
        // global feed pointer cleared, while the feed object itself still exists inside the test
        // member.
        frame->SendMessage(WM_COMMAND, kCloseAllCommand);
        ASSERT_TRUE(test.services->feed.WaitIdle());
        SetDataFeed(nullptr);
    }
    // Searches the frame anew on each call and returns plain pointers, which the caller does not
    // own.
    template <class View> std::vector<View*> Views() const { return apptest::ViewsOf<View>(*frame); }

    apptest::AppUnderTest test;
    // Borrowed from the services of the test member; null until SetUp has initialised the
    // application.
    apptest::FakeMainFrame* frame = nullptr;
};
} // namespace profileviewsapptest

using profileviewsapptest::ProfileViewsAppTest;

TEST_F(ProfileViewsAppTest, BothProfilesOpenByCommandAndComeBackFromAPage)
{
    // SendMessage returns only after the command has been handled, so the views can be counted
    // straight away.
    frame->SendMessage(WM_COMMAND, profileviewsapptest::kOptionProfileCommand);
    frame->SendMessage(WM_COMMAND, profileviewsapptest::kQslProfileCommand);
    // These size checks are fatal, so the indexing with [0] below never reaches into an empty
    // vector.
    ASSERT_EQ(Views<OptionProfileView>().size(), 1u);
    ASSERT_EQ(Views<CQVProfileView>().size(), 1u);
    OptionProfileView* profile = Views<OptionProfileView>()[0];
    CQVProfileView* levels = Views<CQVProfileView>()[0];
    // The kinds are compared with literal numbers, so renumbering a view kind makes this test
    // fail.
    EXPECT_EQ(profile->GetViewKind(), 21);
    EXPECT_EQ(levels->GetViewKind(), 27);
    // The option profile starts on the frame's default symbol.
    EXPECT_EQ(profile->GetSymbol(), "IBM");

    profile->SetLinkChannel(2);
    CMXTableCtrl& table = levels->GetInfo().GetTable();
    // Enters the symbol in row 0 through the column's own edit path instead of writing the row's
    // field directly.
    table.GetColumnParser(0)->ApplyEdit(0, table.GetRowAt(0), "MSFT");
    // The edit can leave the queue running, so the page is saved only once it has stopped.
    ASSERT_TRUE(uitest::PumpUntil([&] { return !levels->GetInfo().IsQueueRunning(); }, 20000));

    const std::string path = test.folder.path + "/Profiles.kvp";
    ASSERT_TRUE(frame->SavePage(path, true));
    frame->SendMessage(WM_COMMAND, profileviewsapptest::kCloseAllCommand);
    // With the old view gone, the one found after loading can only come from the page.
    ASSERT_TRUE(Views<OptionProfileView>().empty());
    ASSERT_TRUE(frame->LoadPage(path, 1, false));

    ASSERT_EQ(Views<OptionProfileView>().size(), 1u);
    ASSERT_EQ(Views<CQVProfileView>().size(), 1u);
    EXPECT_EQ(Views<OptionProfileView>()[0]->GetSymbol(), "IBM");
    EXPECT_EQ(Views<OptionProfileView>()[0]->GetLinkChannel(), 2);
    CMXTableCtrl& restored = Views<CQVProfileView>()[0]->GetInfo().GetTable();
    EXPECT_EQ(dynamic_cast<CQVProfileRow*>(restored.GetRowAt(0))->symbol, "MSFT");
}

TEST_F(ProfileViewsAppTest, TheTradeProfileOpensByCommandAndComesBackFromAPage)
{
    frame->SendMessage(WM_COMMAND, profileviewsapptest::kTradeProfileCommand);
    ASSERT_EQ(Views<TradeProfileView>().size(), 1u);
    TradeProfileView* profile = Views<TradeProfileView>()[0];
    EXPECT_EQ(profile->GetViewKind(), 23);
    EXPECT_EQ(profile->GetSymbol(), "IBM");
    // MSFT differs from the starting symbol IBM, so reading MSFT after the load shows that the
    // page carried it.
    profile->SetSymbolText("MSFT");

    const std::string path = test.folder.path + "/Trades.kvp";
    ASSERT_TRUE(frame->SavePage(path, true));
    frame->SendMessage(WM_COMMAND, profileviewsapptest::kCloseAllCommand);
    ASSERT_TRUE(Views<TradeProfileView>().empty());
    ASSERT_TRUE(frame->LoadPage(path, 1, false));
    ASSERT_EQ(Views<TradeProfileView>().size(), 1u);
    EXPECT_EQ(Views<TradeProfileView>()[0]->GetSymbol(), "MSFT");
    // The test never selects a tab, so this expects the option tab without any earlier choice.
    EXPECT_TRUE(Views<TradeProfileView>()[0]->IsOptionTab());
}

TEST_F(ProfileViewsAppTest, TheOscillatorProfileOpensByCommandAndComesBackFromAPage)
{
    frame->SendMessage(WM_COMMAND, profileviewsapptest::kOscillatorProfileCommand);
    ASSERT_EQ(Views<COscProfileView>().size(), 1u);
    COscProfileView* profile = Views<COscProfileView>()[0];
    EXPECT_EQ(profile->GetViewKind(), 29);
    EXPECT_EQ(profile->GetInfo().GetSymbol(), "IBM");
    profile->GetInfo().SetSymbolText("MSFT");
    // Time frame 2 and sort 1 are different values, so a load that swapped them would fail the
    // checks below.
    profile->GetInfo().SetTimeFrame(2);
    profile->GetInfo().SetSort(1);
    profile->SetLinkChannel(2);

    const std::string path = test.folder.path + "/Oscillators.kvp";
    ASSERT_TRUE(frame->SavePage(path, true));
    frame->SendMessage(WM_COMMAND, profileviewsapptest::kCloseAllCommand);
    ASSERT_TRUE(Views<COscProfileView>().empty());
    ASSERT_TRUE(frame->LoadPage(path, 1, false));
    ASSERT_EQ(Views<COscProfileView>().size(), 1u);
    COscProfileInfo& restored = Views<COscProfileView>()[0]->GetInfo();
    EXPECT_EQ(restored.GetSymbol(), "MSFT");
    EXPECT_EQ(restored.GetTimeFrame(), 2);
    EXPECT_EQ(restored.GetSort(), 1);
    // The channel was set on the view but is read here from its info object, so the two must agree
    // after loading.
    EXPECT_EQ(restored.GetLinkChannel(), 2);
}
