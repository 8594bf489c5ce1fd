// The trade seeker opened from the main frame by its command: a floating
// frame (Shift asks for a child window), its default scan on the program's
// feed, and the view kept in a page and restored from it.
#include "app/FloatFrame.h"
#include "app/ViewKinds.h"
#include "tests/app/AppFixture.h"
#include "tests/support/ui/UiTestSupport.h"

#include "chart/BaseFrame.h"
#include "core/data/DataFeed.h"
#include "core/util/PrivateFonts.h"
#include "dataservice/PassThroughRequests.h"
#include "views/tradeseeker/TradeSeekerView.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace tradeseekerapp_test
{
// Runs the trade seeker view inside the application's main frame, on a fake feed and a fake scan
// service. The fixture installs a program-wide services source before a view opens. A view that
// starts a scan is answered inside that very call, and the scan's number goes into a log. The
// tests open the view by command or by kind and judge it by that log and its own state. Teardown
// closes the windows first and only then takes the services and the feed away.
constexpr UINT kMatrixCommand = 34431;

class TradeSeekerAppTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureGuiApplication();
        // The fonts belong to the whole process, so they are loaded only when no earlier test has
        // done it.
        if (GetPrivateFonts().toolGlyphs.GetSafeHandle() == nullptr)
            GetPrivateFonts().Load();
        ASSERT_TRUE(test.app->InitInstance());
        frame = test.services->frame;
        // The frame must make the real view here, not the recording test double.
        frame->makeViews = false;
        frame->ShowWindow(SW_RESTORE);
        frame->MoveWindow(0, 0, 1200, 800);
        SetDataFeed(&test.services->feed);
        // Scans are answered here, at once, with two rows.
        TradeSeekerView::SetServicesSource(
            [this]
            {
                TradeSeekerView::Services services;
                services.feed = &test.services->feed;
                services.sessionToken = [] { return std::string("token"); };
                services.startScan = [this](std::shared_ptr<TradeSeekerContext> context)
                {
                    // One entry per started scan, in order, so a test sees both which scans ran
                    // and how many.
                    scans.push_back(context->GetRequest().criteria.scanNumbers[0]);
                    auto reply = std::make_shared<CTradeSeekerResponse>();
                    reply->ok = 1;
                    reply->reply["Fields"] = "sym,last,name";
                    reply->reply["FieldOrder"] = "sym,name,last";
                    reply->reply["Data"][0]["sym"] = "IBM";
                    reply->reply["Data"][1]["sym"] = "XOM";
                    // The answer arrives before startScan returns; the tests still pump messages
                    // until the view has taken it in.
                    context->OnResponse(reply);
                    return true;
                };
                return services;
            });
    }
    void TearDown() override
    {
        // Views go before the services and the feed they use; the pump lets pending window
        // messages run while both still exist.
        frame->CloseChildViews();
        frame->CloseFloatFrames();
        uitest::Pump(20);
        TradeSeekerView::SetServicesSource(nullptr);
        test.services->feed.WaitIdle();
        SetDataFeed(nullptr);
    }
    // Collects the trade seekers of one host kind; frames holding another view fail the cast and
    // are left out.
    std::vector<TradeSeekerView*> Views(bool floating) const
    {
        std::vector<TradeSeekerView*> views;
        if (floating)
        {
            for (CFloatFrame* host : frame->GetFloatFrames())
                if (auto* view = dynamic_cast<TradeSeekerView*>(host->GetView()))
                    views.push_back(view);
            return views;
        }
        for (CMDIChildWnd* child = frame->NextChildFrame(nullptr); child != nullptr;
             child = frame->NextChildFrame(child))
            if (auto* host = dynamic_cast<CBaseFrame*>(child))
                if (auto* view = dynamic_cast<TradeSeekerView*>(host->GetView()))
                    views.push_back(view);
        return views;
    }

    apptest::AppUnderTest test;
    apptest::FakeMainFrame* frame = nullptr;
    std::vector<int> scans;
};

TEST_F(TradeSeekerAppTest, TheCommandOpensAFloatingMatrixThatRunsItsDefaultScan)
{
    frame->SendMessage(WM_COMMAND, kMatrixCommand);
    ASSERT_EQ(Views(true).size(), 1u);
    EXPECT_TRUE(Views(false).empty());
    TradeSeekerView* view = Views(true).front();
    EXPECT_EQ(view->GetViewKind(), kViewKindTradeSeeker);
    EXPECT_EQ(scans, std::vector<int>{660});
    ASSERT_TRUE(uitest::PumpUntil([&] { return !view->IsWaiting(); }, 5000));
    EXPECT_EQ(view->GetResultRowCount(), 2u);
}

TEST_F(TradeSeekerAppTest, APageKeepsTheViewAndRestoresItsScan)
{
    frame->realPages = true;
    CBaseChartWnd* opened = frame->OpenNewView(kViewKindTradeSeeker, 2);
    auto* view = dynamic_cast<TradeSeekerView*>(opened);
    ASSERT_NE(view, nullptr);
    // 670 differs from the default scan 660, so finding it later proves that it came from the page
    // file.
    view->GetRecord().criteria.scanNumbers[0] = 670;
    view->GetRecord().criteria.price.minPrice = 12;
    const std::string path = test.folder.path + "/Matrix.kvp";
    ASSERT_TRUE(frame->SavePage(path, false));
    frame->CloseChildViews();
    frame->CloseFloatFrames();
    uitest::Pump(20);
    // Drops the scan run on opening, so that the log holds only what the restored view starts.
    scans.clear();

    ASSERT_TRUE(frame->LoadPage(path, 1, false));
    // Either host will do for the restored view, but both together must hold exactly one.
    std::vector<TradeSeekerView*> restored = Views(false);
    for (TradeSeekerView* floating : Views(true))
        restored.push_back(floating);
    ASSERT_EQ(restored.size(), 1u);
    EXPECT_EQ(restored[0]->GetCriteria().scanNumbers[0], 670);
    EXPECT_EQ(restored[0]->GetCriteria().price.minPrice, 12);
    EXPECT_EQ(restored[0]->GetLinkChannel(), 2);
    EXPECT_EQ(scans, std::vector<int>{670});
}
} // namespace tradeseekerapp_test
