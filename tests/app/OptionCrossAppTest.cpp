// The option cross view opened from the main frame on the fake feed: its
// command opens view kind 22 in a 1024 x 864 frame, widened where the main
// frame makes room for its settings bar, the rows build on the chain and daily
// bars, and a page with large rows and the data window reopens the same.
#include "app/ViewKinds.h"
#include "tests/app/AppFixture.h"
#include "tests/support/ui/UiTestSupport.h"

#include "app/MainFrame.h"
#include "chart/BaseFrame.h"
#include "core/data/DataFeed.h"
#include "core/data/OptionList.h"
#include "core/util/DateTime.h"
#include "views/optioncross/OptionCrossView.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace optioncrossapp
{
constexpr UINT kOptionCrossCommand = 34569;

class OptionCrossAppTest : public testing::Test
{
protected:
    void SetUp() override
    {
        frame = apptest::StartWithRealPages(test, 1300, 1000);
        ASSERT_NE(frame, nullptr);
        const std::int32_t expiry = TodayLocal() + 30 * SECONDS_PER_DAY;
        apptest::SetStrikeLadder(test.services->feed, "XYZ", 80, 120, 5, expiry);
    }
    void TearDown() override
    {
        frame->CloseChildViews();
        uitest::Pump(20);
        test.services->feed.WaitIdle();
        SetDataFeed(nullptr);
    }
    std::vector<COptionCrossView*> CrossViews() const { return apptest::ViewsOf<COptionCrossView>(*frame); }
    void PushLast(double last)
    {
        ASSERT_TRUE(apptest::PushLastWhenStreaming(test.services->feed, "XYZ", last));
    }

    apptest::AppUnderTest test;
    apptest::FakeMainFrame* frame = nullptr;
};

TEST_F(OptionCrossAppTest, OpensByItsCommandBuildsRowsAndComesBackFromAPage)
{
    frame->SendMessage(WM_COMMAND, kOptionCrossCommand);
    ASSERT_EQ(CrossViews().size(), 1u);
    COptionCrossView* view = CrossViews().front();
    EXPECT_EQ(view->GetViewKind(), kViewKindOptionCross);
    CRect frameRect;
    view->GetParent()->GetWindowRect(&frameRect);
    // 1024 x 864, or wider where the main frame widened it to show its settings bar's last control.
    EXPECT_GE(frameRect.Width(), 1024);
    EXPECT_EQ(frameRect.Height(), 864);

    view->SetSymbol("XYZ", 0, 0, 0, 1);
    PushLast(101);
    COptionCrossInfo& info = view->GetInfo();
    ASSERT_TRUE(uitest::PumpUntil([&] { return info.panel.GetPanelCount() == 7; }, 30000));
    info.ChooseChartSize(192);
    info.SetDataWindow(true);
    info.SetUnderlyingChart(true);

    const std::string path = test.app->GetUserFolder() + "/Cross.kvp";
    ASSERT_TRUE(frame->SavePage(path, true));
    frame->SendMessage(WM_COMMAND, ID_WINDOW_CLOSE_ALL);
    uitest::Pump(20);
    ASSERT_TRUE(CrossViews().empty());

    ASSERT_TRUE(frame->LoadPage(path, 1, false));
    ASSERT_EQ(CrossViews().size(), 1u);
    COptionCrossInfo& again = CrossViews().front()->GetInfo();
    EXPECT_EQ(again.symbol, "XYZ");
    EXPECT_EQ(again.chartSize, 192);
    EXPECT_EQ(again.dataWindow, 1);
    EXPECT_TRUE(again.chart.IsWindowVisible());
    CRect chartRect;
    again.chart.GetWindowRect(&chartRect);
    EXPECT_EQ(chartRect.Height(), 384);
    // The closed view gave the quote up; the reopened one subscribes anew and waits for a price.
    apptest::LoggingFeed& feed = test.services->feed;
    ASSERT_TRUE(uitest::PumpUntil([&] { return feed.GetQuoteSubscribeCount("XYZ") >= 2; }, 30000));
    PushLast(101);
    ASSERT_TRUE(uitest::PumpUntil([&] { return again.panel.GetPanelCount() == 7; }, 30000));
}
} // namespace optioncrossapp
