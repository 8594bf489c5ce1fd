// The projection view opened from the main frame on the fake feed: its
// command opens view kind 20, the default long call is built once the chain
// and the first quote are in, the main frame's projection function hands a
// spread over, and a page brings the symbol, panel state and spread back.
#include "app/ViewKinds.h"
#include "dataservice/lookback/WorkerThread.h"
#include "tests/app/AppFixture.h"
#include "tests/support/ui/UiTestSupport.h"

#include "app/MainFrame.h"
#include "chart/BaseFrame.h"
#include "core/data/DataFeed.h"
#include "core/data/OptionList.h"
#include "core/util/DateTime.h"
#include "options/pricing/IVTracker.h"
#include "tests/views/projection/ProjectionTestSupport.h"
#include "views/projection/ProjectionView.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace projectionapp
{
constexpr UINT kProjectionCommand = 34502;

class ProjectionAppTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The views' data service is the test's: headers are not asked for, leg histories go to
        // the fake, and nothing reaches the program's own client.
        ProjectionView::SetServicesSource(
            []
            {
                ProjectionView::Services services;
                services.feed = GetDataFeed();
                services.valuations = &GetOptionValueWorkerQueue();
                services.userName = [] { return std::string("projection-app-user"); };
                return services;
            });
        frame = apptest::StartWithRealPages(test, 1200, 900);
        ASSERT_NE(frame, nullptr);
        expiry = TodayLocal() + 30 * SECONDS_PER_DAY;
        apptest::SetStrikeLadder(test.services->feed, "XYZ", 90, 110, 5, expiry);
    }
    void TearDown() override
    {
        frame->CloseChildViews();
        uitest::Pump(20);
        test.services->feed.WaitIdle();
        // Volatility downloads run on their own threads: none may outlive the test.
        EXPECT_TRUE(WorkerThread::WaitForAll(30000));
        SetDataFeed(nullptr);
        ProjectionView::SetServicesSource(nullptr);
    }
    std::vector<ProjectionView*> Views() const { return apptest::ViewsOf<ProjectionView>(*frame); }
    void PushLast(double last)
    {
        ASSERT_TRUE(apptest::PushLastWhenStreaming(test.services->feed, "XYZ", last));
    }

    // First: they outlive the views' studies.
    projtest::ClosedCivClient civClient;
    projtest::FakeLegIVService legIVService;
    apptest::AppUnderTest test;
    apptest::FakeMainFrame* frame = nullptr;
    std::int32_t expiry = 0;
};

TEST_F(ProjectionAppTest, OpensByItsCommandBuildsTheDefaultSpreadAndComesBackFromAPage)
{
    frame->SendMessage(WM_COMMAND, kProjectionCommand);
    ASSERT_EQ(Views().size(), 1u);
    ProjectionView* view = Views().front();
    EXPECT_EQ(view->GetViewKind(), kViewKindProjection);

    view->SetSymbol("XYZ", 0, 0, 0, 1);
    PushLast(101);
    ASSERT_TRUE(uitest::PumpUntil([&] { return !view->GetSpread().spread.legs.empty(); }, 30000));
    const OptionSpreadData built = view->GetSpread();
    EXPECT_EQ(built.spread.strategyType, strategy_type::LongCall);
    EXPECT_EQ(view->GetLegHandles().size(), 1u);
    view->SendMessage(WM_COMMAND, ProjectionView::kCollapseButtonId);
    EXPECT_FALSE(view->IsExpanded());

    const std::string path = test.app->GetUserFolder() + "/Projection.kvp";
    ASSERT_TRUE(frame->SavePage(path, true));
    frame->SendMessage(WM_COMMAND, ID_WINDOW_CLOSE_ALL);
    uitest::Pump(20);
    ASSERT_TRUE(Views().empty());

    ASSERT_TRUE(frame->LoadPage(path, 1, false));
    ASSERT_EQ(Views().size(), 1u);
    ProjectionView* again = Views().front();
    EXPECT_EQ(again->GetSymbol(), "XYZ");
    EXPECT_FALSE(again->IsExpanded());
    ASSERT_EQ(again->GetSpread().spread.legs.size(), 1u);
    EXPECT_EQ(again->GetSpread().spread.legs.front().strike, built.spread.legs.front().strike);
    // The page's legs are resolved against the new chain once the first quote is in.
    PushLast(101);
    ASSERT_TRUE(uitest::PumpUntil([&] { return again->GetLegHandles().size() == 1; }, 30000));
    EXPECT_EQ(again->GetSpread().spread.legs.front().symbol, built.spread.legs.front().symbol);
}

TEST_F(ProjectionAppTest, TheProjectionFunctionHandsTheSpreadOver)
{
    OptionSpread spread;
    OptionSpread::Leg leg;
    leg.symbol = "XYZ 105C";
    leg.isCall = true;
    leg.strike = 105;
    leg.expiration = expiry;
    leg.quantity = 2;
    spread.legs.push_back(leg);
    auto* view = dynamic_cast<ProjectionView*>(frame->OpenProjection("XYZ", spread, -1));
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(Views().size(), 1u);
    EXPECT_EQ(view->GetSymbol(), "XYZ");
    EXPECT_FALSE(view->IsSpreadWanted());
    PushLast(101);
    // Resolved against the chain, the handed legs stay: no default spread replaces them.
    ASSERT_TRUE(uitest::PumpUntil([&] { return view->GetLegHandles().size() == 1; }, 30000));
    ASSERT_EQ(view->GetSpread().spread.legs.size(), 1u);
    EXPECT_EQ(view->GetSpread().spread.legs.front().strike, 105);
    EXPECT_EQ(view->GetSpread().spread.legs.front().quantity, 2);
}
} // namespace projectionapp
