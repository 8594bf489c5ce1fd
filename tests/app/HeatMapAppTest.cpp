// The options-volume heat map opened from the main frame on the fake data
// service: its command makes a view of kind 30 that loads the directory, and
// a page keeps its settings and brings it back with a fresh directory.
#include "app/ViewKinds.h"
#include "tests/app/AppFixture.h"
#include "tests/dataservice/DataServiceFixture.h"
#include "tests/support/ui/UiTestSupport.h"

#include "chart/BaseFrame.h"
#include "core/util/PrivateFonts.h"
#include "platform/dialogs/MessageBox.h"
#include "views/grouprotation/HeatMapView.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace heatmapapp
{
constexpr UINT kHeatMapCommand = 34627;

// Adds the application and its main frame to the data service fixture, which supplies the service
// and the client used here. The heat map finds its client through a global setting, so that is set
// before the application starts and cleared before the base fixture ends.
class HeatMapAppTest : public DataServiceFixture
{
protected:
    void SetUp() override
    {
        DataServiceFixture::SetUp();
        EnsureGuiApplication();
        // The fonts are shared by the whole process, so they are loaded only if an earlier test
        // has not done so.
        if (GetPrivateFonts().toolGlyphs.GetSafeHandle() == nullptr)
            GetPrivateFonts().Load();
        StartSession(MakeClient());
        SetHeatMapDataServiceClient(client.get());
        ASSERT_TRUE(test.app->InitInstance());
        frame = test.services->frame;
        frame->makeViews = false;
        frame->ShowWindow(SW_RESTORE);
        frame->MoveWindow(0, 0, 1200, 800);
        // Answers message boxes with OK at once, so none can hold up the test, and keeps their
        // texts to be checked. The hook captures this fixture, so TearDown must put the previous
        // one back.
        previousHook = SetMessageBoxHook(
            [this](CWnd*, const std::string& text, const std::string&, UINT)
            {
                boxes.push_back(text);
                return IDOK;
            });
    }
    // Views close first, and pumping lets their windows finish. The client's queue is then drained
    // and the messages it left are handled before the hook and the client pointer go.
    void TearDown() override
    {
        frame->CloseChildViews();
        uitest::Pump(20);
        client->WaitForQueuedRequests();
        uitest::Pump(0);
        SetMessageBoxHook(previousHook);
        SetHeatMapDataServiceClient(nullptr);
        DataServiceFixture::TearDown();
    }
    std::vector<CHeatMapView*> HeatMaps() const { return apptest::ViewsOf<CHeatMapView>(*frame); }
    // Both conditions are needed: a view with no request in flight may have no directory yet, and
    // one that is reloading may still hold its old root.
    bool Loaded(CHeatMapView* view)
    {
        return uitest::PumpUntil(
            [&] { return !view->GetInfo().IsDirectoryInFlight() && view->GetInfo().GetRoot() != nullptr; },
            20000);
    }
    // Counts only requests for the directory itself, group 0, and not those for single groups.
    int DirectoryCalls() const
    {
        int count = 0;
        for (const FakeDataServiceCall& call : service.Calls())
            if (call.path == "/data/optionsvolumeheatmap" && call.Get("group") == "0")
                ++count;
        return count;
    }

    apptest::AppUnderTest test;
    apptest::FakeMainFrame* frame = nullptr;
    std::vector<std::string> boxes;
    MessageBoxHook previousHook;
};

TEST_F(HeatMapAppTest, TheCommandOpensAHeatMapThatPagesKeep)
{
    ASSERT_NE(FindViewKind(30), nullptr);
    EXPECT_STREQ(FindViewKind(30)->title, "Options Volume Heat Map");
    frame->SendMessage(WM_COMMAND, kHeatMapCommand);
    ASSERT_EQ(HeatMaps().size(), 1u);
    CHeatMapView* view = HeatMaps().front();
    EXPECT_EQ(view->GetViewKind(), 30);
    ASSERT_TRUE(Loaded(view));
    EXPECT_EQ(view->GetInfo().GetRoot()->GetChildren().size(), 11u);
    EXPECT_EQ(DirectoryCalls(), 1);
    EXPECT_TRUE(frame->IsPageModified());

    // Settings go into the page and come back with the view, which asks for a new directory.
    view->GetInfo().ApplyChoice(CHeatMapForm::kExpirationId, 2);
    ASSERT_TRUE(Loaded(view));
    // Sorting works on the directory already loaded. It adds no call, as the count of three at the
    // end shows.
    view->GetInfo().ApplyChoice(CHeatMapForm::kSortMethodId, 3);
    frame->realPages = true;
    const std::string path = test.app->GetUserFolder() + "/HeatMap.kvp";
    ASSERT_TRUE(frame->SavePage(path, false));
    frame->CloseChildViews();
    uitest::Pump(20);
    ASSERT_TRUE(HeatMaps().empty());
    ASSERT_TRUE(frame->LoadPage(path, 1, true));
    ASSERT_EQ(HeatMaps().size(), 1u);
    CHeatMapView* restored = HeatMaps().front();
    ASSERT_TRUE(Loaded(restored));
    EXPECT_EQ(restored->GetInfo().settings.expiration, 2);
    EXPECT_EQ(restored->GetInfo().settings.sortMethod, 3);
    // One call when the view opened, one for the changed expiration and one for the restored view.
    EXPECT_EQ(DirectoryCalls(), 3);
    // Looks at the newest call, the restored view's: expiration choice 2 goes out as offset 1.
    EXPECT_EQ(service.Calls().back().Get("offset"), "1");
    EXPECT_TRUE(boxes.empty());
}
} // namespace heatmapapp
