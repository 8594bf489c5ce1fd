// Group rotation opened from the main frame by its command and for a symbol, on the fake data
// service's directory, symbol list and group strength, and kept in pages.
#include "tests/app/AppFixture.h"
#include "tests/peers/FakeDataService.h"
#include "tests/support/ui/UiTestSupport.h"

#include "chart/BaseFrame.h"
#include "core/data/DataFeed.h"
#include "dataservice/DataServiceClient.h"
#include "dataservice/GroupSectorDirectory.h"
#include "dataservice/LoginRequest.h"
#include "dataservice/SymbolList.h"
#include "platform/paint/Resources.h"
#include "platform/system/HttpClient.h"
#include "platform/system/Settings.h"
#include "views/grouprotation/GroupRotationView.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace grouprotationapptest
{
// Goes to the frame as a plain WM_COMMAND. The id below it is passed to OpenViewForSymbol instead,
// because that command needs a symbol and a link channel along with it.
constexpr UINT kGroupRotationCommand = 34497;
constexpr UINT kGroupRotationForSymbol = 34567;
constexpr UINT kCloseAllCommand = 34475;

// Runs the application against a real DataServiceClient that talks to a fake service on this
// machine. A view's request goes to the default request runner, from there to the client and on to
// the service, and the reply shows up as badges in the view. SetUp builds that chain from the
// service upwards, and TearDown takes it apart from the views downwards.
class GroupRotationAppTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureGuiApplication();
        ASSERT_TRUE(service.Start());
        // Set before the client exists, so that its first request already finds the fake service's
        // certificate file.
        SetHttpExtraCaFile(service.CaFile());
        RegisterString(IDS_PRODUCT_CODE, service.productCode);
        // The host, port and key must be in the store before the client is made from it. The port
        // is read from the service, which has been started above.
        settings = std::make_unique<CSettingsStore>(folder.File("service.ini"));
        settings->WriteProfileString(DATASERVICE_SECTION, DATASERVICE_HOST, "127.0.0.1");
        settings->WriteProfileInt(DATASERVICE_SECTION, DATASERVICE_PORT, service.Port());
        settings->WriteProfileString(DATASERVICE_SECTION, DATASERVICE_APPLICATION_KEY,
                                     service.applicationKey);
        DataServiceEnvironment environment;
        environment.settings = settings.get();
        environment.userFolder = folder.path.string();
        client = std::make_unique<DataServiceClient>(environment);
        client->SetUserCredentials(service.userName, service.password, false);
        // A reply built by hand goes through the client's own parser, so the client gets the
        // session and bearer tokens the fake service expects without a login request being sent
        // here.
        Json::Value login(Json::objectValue);
        login["Error"] = 0;
        login["Token"] = service.sessionToken;
        login["DataBearerToken"] = service.dataBearerToken;
        CLoginResponse response;
        client->ParseLoginReply(login, response);

        // The reference tables the program fetches after its login, from the fake service.
        client->SetGroupSectorTable(&GroupSectorDirectory::GetInstance());
        client->SetSymbolListTable(&SymbolList::GetInstance());
        // The callbacks are empty because the test waits for the queue instead and then checks the
        // two tables themselves.
        client->RequestGroupSectors([] {});
        client->RequestSymbolList([] {});
        client->WaitForQueuedRequests();
        ASSERT_TRUE(GroupSectorDirectory::GetInstance().IsLoaded());
        ASSERT_NE(SymbolList::GetInstance().Find("AAA"), nullptr);
        DataServiceClient* runner = client.get();
        // Must be in place before the first view opens, as views send their requests through it.
        // The lambda keeps a plain pointer to the client and does not own it, so TearDown removes
        // the runner before it resets the client.
        GroupStrengthView::SetDefaultRequestRunner([runner](std::shared_ptr<CGroupStrengthRequest> request)
                                                   { runner->RequestGroupStrength(std::move(request)); });

        ASSERT_TRUE(test.app->InitInstance());
        frame = test.services->frame;
        frame->realPages = true;
        frame->ShowWindow(SW_RESTORE);
        frame->MoveWindow(0, 0, 1200, 800);
        SetDataFeed(&test.services->feed);
    }
    // The order matters. The views close first so that they ask for nothing more, then the queue
    // drains while client and service still live. The runner goes before the client it points to,
    // the feed is idle before it is taken away, and the service stops last.
    void TearDown() override
    {
        frame->SendMessage(WM_COMMAND, kCloseAllCommand);
        client->WaitForQueuedRequests();
        GroupStrengthView::SetDefaultRequestRunner({});
        ASSERT_TRUE(test.services->feed.WaitIdle());
        SetDataFeed(nullptr);
        client.reset();
        service.Stop();
        SetHttpExtraCaFile("");
    }
    std::vector<GroupStrengthView*> Views() const { return apptest::ViewsOf<GroupStrengthView>(*frame); }
    // True as soon as one shown badge carries exactly this symbol; a view without badges gives
    // false.
    static bool Shows(const GroupStrengthView& view, const std::string& symbol)
    {
        for (const strength_badge_s& badge : view.GetShownBadges())
            if (badge.symbol == symbol)
                return true;
        return false;
    }
    // Waits for the badge and for the end of the current request. The badge alone could be seen
    // while a request is still under way, and the tests go on to check other badges without
    // waiting again.
    bool WaitForBadge(GroupStrengthView& view, const std::string& symbol)
    {
        return uitest::PumpUntil([&] { return Shows(view, symbol) && view.GetCurrentRequest() == nullptr; },
                                 10000);
    }

    testsupport::TempFolder folder;
    FakeDataService service;
    // Declared before the client, which was given a plain pointer to this store: members are
    // destroyed in reverse order, so the store outlives the client.
    std::unique_ptr<CSettingsStore> settings;
    std::unique_ptr<DataServiceClient> client;
    apptest::AppUnderTest test;
    apptest::FakeMainFrame* frame = nullptr;
};

// Follows two views through one page: a market view opened by the command and a group view opened
// for AAA. The group view's criteria and link channel must survive saving, closing and loading,
// and the restored view must ask the service with the restored number of days.
TEST_F(GroupRotationAppTest, OpensByCommandAndForASymbolAndComesBackFromAPage)
{
    frame->SendMessage(WM_COMMAND, kGroupRotationCommand);
    ASSERT_EQ(Views().size(), 1u);
    GroupStrengthView* market = Views()[0];
    EXPECT_EQ(market->GetViewKind(), 12);
    ASSERT_TRUE(WaitForBadge(*market, "$SEC11"));
    EXPECT_TRUE(Shows(*market, "$SEC12"));
    std::string title;
    market->GetParent()->GetWindowText(title);
    // Searching backwards from position 0 can match only at the start, so a result of 0 means the
    // title begins with this text, whatever follows it.
    EXPECT_EQ(title.rfind("Group Rotation", 0), 0u) << title;

    // AAA has to be resolved to its group, 101 in the fake directory. The 2 is the link channel,
    // which is checked again on the restored view.
    frame->OpenViewForSymbol(kGroupRotationForSymbol, "AAA", 2);
    ASSERT_EQ(Views().size(), 2u);
    // The order in which the frame lists its views is not relied on: the group view is the one
    // that is not the market view.
    GroupStrengthView* group = Views()[0] == market ? Views()[1] : Views()[0];
    EXPECT_EQ(group->GetCriteria().page, GroupStrengthCriteria::pageGroup);
    EXPECT_EQ(group->GetCriteria().groupId, 101);
    ASSERT_TRUE(WaitForBadge(*group, "AAA"));
    EXPECT_TRUE(Shows(*group, "BBB"));
    EXPECT_FALSE(Shows(*group, "CCC")) << "not optionable";
    // Exactly the symbol the view was opened for is highlighted; BBB and the others must not be.
    for (const strength_badge_s& badge : group->GetShownBadges())
        EXPECT_EQ(badge.highlighted, badge.symbol == "AAA") << badge.symbol;
    // The market view may ask again meanwhile: look at the group view's call.
    std::vector<std::string> groupSymbols;
    // There is no break, so the last matching call counts. A request whose Symbols begin with $MKT
    // is the group's: market, sector, group, then the members, with CCC left out.
    for (const FakeDataServiceCall& call : service.Calls())
        if (call.path == "/data/groupstrength" && call.Get("Symbols") == "$MKT")
            groupSymbols = call.GetAll("Symbols");
    EXPECT_EQ(groupSymbols, (std::vector<std::string>{"$MKT", "$SEC11", "$GRP101", "AAA", "BBB"}));

    // Changed in the criteria only, with no new request asked for here. The 5 therefore has to
    // travel through the page file to reach the service as NumBars further down.
    group->GetCriteria().days = 5;
    const std::string path = test.folder.path + "/Rotation.kvp";
    ASSERT_TRUE(frame->SavePage(path, true));
    frame->SendMessage(WM_COMMAND, kCloseAllCommand);
    ASSERT_TRUE(Views().empty());
    // Requests of the closed views are finished before the page is loaded, so that they do not mix
    // with those of the restored views.
    client->WaitForQueuedRequests();
    ASSERT_TRUE(frame->LoadPage(path, 1, false));
    ASSERT_EQ(Views().size(), 2u);
    GroupStrengthView* restored = nullptr;
    for (GroupStrengthView* view : Views())
        if (view->GetCriteria().page == GroupStrengthCriteria::pageGroup)
            restored = view;
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->GetLinkChannel(), 2);
    EXPECT_EQ(restored->GetCriteria().groupId, 101);
    EXPECT_EQ(restored->GetCriteria().days, 5);
    ASSERT_TRUE(WaitForBadge(*restored, "BBB"));
    std::string bars;
    // The list still holds the group call made before the page was saved. As later matches
    // overwrite earlier ones, the value left at the end is that of the newest call, made by the
    // restored view.
    for (const FakeDataServiceCall& call : service.Calls())
        if (call.path == "/data/groupstrength" && call.Get("Symbols") == "$MKT")
            bars = call.Get("NumBars");
    EXPECT_EQ(bars, "5");
}

// Switches an open market view to the page of groups with rising strength and checks both the
// result on screen and the query that fetched it.
TEST_F(GroupRotationAppTest, AFilterPageListsTheGroupsTheServiceFinds)
{
    frame->SendMessage(WM_COMMAND, kGroupRotationCommand);
    ASSERT_EQ(Views().size(), 1u);
    GroupStrengthView* view = Views()[0];
    view->SendMessage(WM_COMMAND, 4305);
    ASSERT_TRUE(WaitForBadge(*view, "$GRP201"));
    EXPECT_EQ(view->GetCriteria().page, GroupStrengthCriteria::pageStrengthUp);
    bool asked = false;
    // The calls also include those made while the program started and the view opened, so one
    // matching call anywhere in the list is enough.
    for (const FakeDataServiceCall& call : service.Calls())
        asked = asked || (call.Has("OnlyStrength") && call.Get("StrengthDirection") == "1");
    EXPECT_TRUE(asked);
}
} // namespace grouprotationapptest
