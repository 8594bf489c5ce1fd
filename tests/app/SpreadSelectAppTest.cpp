// Spread select opened from the main frame on the fake feed: its command
// opens view kind 3, candidates build on the chain, a quote and daily bars,
// and a page brings the view back with its symbol, channel and choices.
#include "app/ViewKinds.h"
#include "tests/app/AppFixture.h"
#include "tests/support/ui/UiTestSupport.h"

#include "app/MainFrame.h"
#include "chart/BaseFrame.h"
#include "core/data/DataFeed.h"
#include "core/data/OptionList.h"
#include "core/util/DateTime.h"
#include "views/spreadselect/SpreadSelectView.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace spreadselectapp
{
constexpr UINT kSpreadSelectCommand = 33834;

// Supplies the view with services through a callback that captures the fixture, so the source has
// to be taken back in TearDown before the fixture goes.
class SpreadSelectAppTest : public testing::Test
{
protected:
    void SetUp() override
    {
        frame = apptest::StartWithRealPages(test, 1300, 1000);
        ASSERT_NE(frame, nullptr);
        // The program's feed, without the valuation worker or the data service.
        SpreadSelectView::SetServicesSource(
            [this]
            {
                SpreadSelectServices services;
                services.feed = &test.services->feed;
                // The valuation and volatility services do nothing here, and a default-constructed
                // connection is connected to nothing, so the candidates the test waits for cannot
                // depend on them.
                services.addValuation = [](const std::string&, const OptionDescriptor&, auto, FeedUserWord) {
                };
                services.removeOwner = [](FeedUserWord) {};
                services.connectVolatility = [](const std::string&, auto)
                { return boost::signals2::connection(); };
                return services;
            });
        // Counted from today, so the expiry stays 30 days ahead whenever the test runs.
        const std::int32_t expiry = TodayLocal() + 30 * SECONDS_PER_DAY;
        apptest::SetStrikeLadder(test.services->feed, "XYZ", 80, 120, 5, expiry);
    }
    void TearDown() override
    {
        // The views go first, while their services source and the feed are still set. The global
        // feed pointer is cleared last, once the feed is idle.
        frame->CloseChildViews();
        uitest::Pump(20);
        SpreadSelectView::SetServicesSource(nullptr);
        test.services->feed.WaitIdle();
        SetDataFeed(nullptr);
    }
    std::vector<SpreadSelectView*> Views() const { return apptest::ViewsOf<SpreadSelectView>(*frame); }
    void PushLast(double last)
    {
        // A failed ASSERT returns from this helper alone; the test body carries on after the call.
        ASSERT_TRUE(apptest::PushLastWhenStreaming(test.services->feed, "XYZ", last));
    }

    apptest::AppUnderTest test;
    apptest::FakeMainFrame* frame = nullptr;
};

TEST_F(SpreadSelectAppTest, OpensByItsCommandListsCandidatesAndComesBackFromAPage)
{
    frame->SendMessage(WM_COMMAND, kSpreadSelectCommand);
    ASSERT_EQ(Views().size(), 1u);
    SpreadSelectView* view = Views().front();
    EXPECT_EQ(view->GetViewKind(), 3);
    view->SetSymbol("XYZ", 0, 0, 0, 1);
    PushLast(101);
    // The list may fill later than the calls above return, so the test polls while pumping
    // messages.
    ASSERT_TRUE(uitest::PumpUntil([&] { return !view->GetInfo().GetCandidates().empty(); }, 30000));
    view->SetLinkChannel(2);
    view->GetInfo().criteria.useOptionSpreadFilters = true;

    const std::string path = test.app->GetUserFolder() + "/Spreads.kvp";
    ASSERT_TRUE(frame->SavePage(path, true));
    frame->SendMessage(WM_COMMAND, ID_WINDOW_CLOSE_ALL);
    uitest::Pump(20);
    // Without this check Views().front() below could be the old view, and the reload would prove
    // nothing.
    ASSERT_TRUE(Views().empty());

    ASSERT_TRUE(frame->LoadPage(path, 1, false));
    ASSERT_EQ(Views().size(), 1u);
    SpreadSelectView* again = Views().front();
    EXPECT_EQ(again->GetInfo().criteria.symbol, "XYZ");
    EXPECT_EQ(again->GetLinkChannel(), 2);
    EXPECT_TRUE(again->GetInfo().criteria.useOptionSpreadFilters);
    // No SetSymbol this time: the candidates have to come from the symbol the page brought back.
    PushLast(101);
    ASSERT_TRUE(uitest::PumpUntil([&] { return !again->GetInfo().GetCandidates().empty(); }, 30000));
}
} // namespace spreadselectapp
