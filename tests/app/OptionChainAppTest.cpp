// The option chain opened from the main frame on the fake feed: its view kind, the table
// built once the chain and a price are in, and the page record through a new view.
#include "app/ViewKinds.h"
#include "tests/app/AppFixture.h"
#include "tests/support/ui/UiTestSupport.h"

#include "chart/BaseFrame.h"
#include "core/data/DataFeed.h"
#include "core/data/OptionList.h"
#include "core/util/DateTime.h"
#include "core/util/PrivateFonts.h"
#include "views/optionchain/OptionChainView.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace optionchainapp
{
// Opens an option chain through the main frame on a fake feed and waits for its table of strikes.
// SetUp gives the same feed object to the process-wide data feed and to the view's services
// source. The test then works in a fixed order: stock the chain, open the view, wait until it
// streams the symbol, push a price, wait for the groups. TearDown clears the two process-wide
// settings once the child windows are destroyed.
class OptionChainAppTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureGuiApplication();
        // The fonts belong to the process, so a second test that finds the handle set does not
        // load them again.
        if (GetPrivateFonts().toolGlyphs.GetSafeHandle() == nullptr)
            GetPrivateFonts().Load();
        ASSERT_TRUE(test.app->InitInstance());
        frame = test.services->frame;
        frame->makeViews = false;
        frame->ShowWindow(SW_RESTORE);
        frame->MoveWindow(0, 0, 1200, 800);
        SetDataFeed(&test.services->feed);
        // The program's feed without the data service or the valuation worker.
        OptionChainView::SetServicesSource(
            [this]
            {
                OptionChainServices services;
                services.feed = &test.services->feed;
                return services;
            });
    }
    void TearDown() override
    {
        // The frames are collected first because NextChildFrame steps from a window that must
        // still exist; destroying inside that loop would break the walk.
        std::vector<CMDIChildWnd*> children;
        for (CMDIChildWnd* child = frame->NextChildFrame(nullptr); child != nullptr;
             child = frame->NextChildFrame(child))
            children.push_back(child);
        for (CMDIChildWnd* child : children)
            child->DestroyWindow();
        uitest::Pump(20);
        // The source's lambda holds this fixture, so it must be dropped before the fixture goes.
        OptionChainView::SetServicesSource(nullptr);
        test.services->feed.WaitIdle();
        SetDataFeed(nullptr);
    }
    OptionChainView* FindChain() const
    {
        const std::vector<OptionChainView*> views = apptest::ViewsOf<OptionChainView>(*frame);
        return views.empty() ? nullptr : views.front();
    }

    apptest::AppUnderTest test;
    apptest::FakeMainFrame* frame = nullptr;
};

TEST_F(OptionChainAppTest, OpensFromTheFrameAndBuildsOnTheFeed)
{
    apptest::LoggingFeed& feed = test.services->feed;
    // Counted from today, so the expiry lies ahead on whatever day the test runs.
    const std::int32_t expiry = TodayLocal() + 40 * SECONDS_PER_DAY;
    std::vector<CFakeFeed::ChainOption> chain;
    // Nine strikes, 380 to 420, each as a call and a put: 18 options.
    for (double strike = 380; strike <= 420; strike += 5)
        for (const bool call : {true, false})
            chain.push_back({COption("SPY " + std::to_string(static_cast<int>(strike)) + (call ? "C" : "P"), "SPY",
                                     strike, expiry),
                             call});
    feed.SetOptionChain("SPY", chain);

    ASSERT_NE(frame->OpenOptionChain("SPY", -1), nullptr);
    OptionChainView* view = FindChain();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetViewKind(), 6);
    EXPECT_EQ(view->GetInfo().GetSymbol(), "SPY");
    ASSERT_TRUE(uitest::PumpUntil([&] { return feed.GetStreamingSymbols().count("SPY") != 0; }, 30000));
    CFakeFeed::Quote quote;
    quote.last = 401;
    quote.time = 5000;
    feed.PushQuote("SPY", quote);
    ASSERT_TRUE(uitest::PumpUntil([&] { return !view->GetInfo().GetGroups().empty(); }, 30000));
    EXPECT_EQ(view->GetInfo().GetCriteria().expirations, std::vector<std::int32_t>{expiry});
}
} // namespace optionchainapp
