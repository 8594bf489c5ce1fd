// The quote sheet and My Positions opened by their commands on the fake feed and kept in
// pages: the sheet's tabs in the page, My Positions' tabs in its own file.
#include "app/ViewKinds.h"
#include "tests/app/AppFixture.h"
#include "tests/support/ui/UiTestSupport.h"

#include "chart/BaseFrame.h"
#include "core/data/DataFeed.h"
#include "views/quotesheet/MyPositionsView.h"
#include "views/quotesheet/QuoteSheetView.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace quotesheetapptest
{
constexpr UINT kQuoteSheetCommand = 33830;
constexpr UINT kMyPositionsCommand = 34507;
constexpr UINT kCloseAllCommand = 34475;

// SetUp starts the whole application on the fake feed, and the tests then drive it by sending
// commands to the frame and looking up the opened views with Views().
class QuoteSheetAppTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureGuiApplication();
        ASSERT_TRUE(test.app->InitInstance());
        frame = test.services->frame;
        frame->makeViews = false;
        frame->realPages = true;
        frame->ShowWindow(SW_RESTORE);
        frame->MoveWindow(0, 0, 1200, 800);
        SetDataFeed(&test.services->feed);
        // The sheets' analytics requests stay here instead of going to the data service.
        SetQuoteSheetServicesSource(
            [this]
            {
                QuoteSheetServices services;
                services.feed = &test.services->feed;
                // Collects the symbols in place of sending them anywhere. Being a set, it ignores
                // repeated requests and their order.
                services.submitInfo = [this](std::shared_ptr<QuoteSheetContext> context)
                { requested.insert(context->GetSymbols().begin(), context->GetSymbols().end()); };
                return services;
            });
    }
    void TearDown() override
    {
        // The windows close first, while the services source and the feed they were opened with
        // are still in place.
        frame->SendMessage(WM_COMMAND, kCloseAllCommand);
        // The source's lambdas hold this fixture's address, so they must not stay installed once
        // the test object is gone.
        SetQuoteSheetServicesSource(nullptr);
        // Outstanding feed work has to finish before the feed is taken away.
        ASSERT_TRUE(test.services->feed.WaitIdle());
        SetDataFeed(nullptr);
    }
    // Walks the frame's MDI children and keeps the views whose class is exactly View. The typeid
    // comparison drops views of derived classes, which the dynamic_cast alone would let through.
    template <class View> std::vector<View*> Views() const
    {
        std::vector<View*> views;
        for (CMDIChildWnd* child = frame->NextChildFrame(nullptr); child != nullptr;
             child = frame->NextChildFrame(child))
            if (auto* view = dynamic_cast<View*>(dynamic_cast<CBaseFrame*>(child)->GetView()))
                if (typeid(*view) == typeid(View))
                    views.push_back(view);
        return views;
    }

    apptest::AppUnderTest test;
    // Borrowed from the application's services; null until SetUp has run InitInstance.
    apptest::FakeMainFrame* frame = nullptr;
    std::set<std::string> requested;
};
} // namespace quotesheetapptest

using quotesheetapptest::QuoteSheetAppTest;

TEST_F(QuoteSheetAppTest, TheQuoteSheetOpensByCommandAndComesBackFromAPage)
{
    frame->SendMessage(WM_COMMAND, quotesheetapptest::kQuoteSheetCommand);
    ASSERT_EQ(Views<CQuoteSheetView>().size(), 1u);
    CQuoteSheetView* sheet = Views<CQuoteSheetView>()[0];
    EXPECT_EQ(sheet->GetViewKind(), 2);
    EXPECT_TRUE(frame->IsPageModified());
    sheet->SetRowSymbol("IBM", 0);
    sheet->AddPortfolio("Second");
    // AddPortfolio has made the new tab current, so this lands in row 2 of the second tab, as the
    // checks after loading show.
    sheet->SetRowSymbol("MSFT", 2);
    EXPECT_EQ(requested, (std::set<std::string>{"IBM", "MSFT"}));

    const std::string path = test.folder.path + "/Sheet.kvp";
    ASSERT_TRUE(frame->SavePage(path, true));
    frame->SendMessage(WM_COMMAND, quotesheetapptest::kCloseAllCommand);
    // With no sheet left open, the one found after LoadPage must have come from the page.
    ASSERT_TRUE(Views<CQuoteSheetView>().empty());
    ASSERT_TRUE(frame->LoadPage(path, 1, false));
    ASSERT_EQ(Views<CQuoteSheetView>().size(), 1u);
    CQuoteSheetView* restored = Views<CQuoteSheetView>()[0];
    ASSERT_EQ(restored->GetTabCount(), 2);
    EXPECT_EQ(restored->GetCurrentTab(), 1);
    EXPECT_EQ(restored->GetTab(0).rows[0]->text, "IBM");
    EXPECT_EQ(restored->CurrentList().rows[2]->text, "MSFT");
}

TEST_F(QuoteSheetAppTest, MyPositionsOpensOnceAndKeepsItsTabsOutsideThePage)
{
    frame->SendMessage(WM_COMMAND, quotesheetapptest::kMyPositionsCommand);
    // The second command must settle for the view that is already open instead of adding another.
    frame->SendMessage(WM_COMMAND, quotesheetapptest::kMyPositionsCommand);
    ASSERT_EQ(Views<CMyPositionsView>().size(), 1u);
    CMyPositionsView* positions = Views<CMyPositionsView>()[0];
    EXPECT_EQ(positions->GetViewKind(), 31);
    positions->SetRowSymbol("AAPL", 0);
    positions->SetLinkChannel(3);

    const std::string path = test.folder.path + "/Positions.kvp";
    ASSERT_TRUE(frame->SavePage(path, true));
    frame->SendMessage(WM_COMMAND, quotesheetapptest::kCloseAllCommand);
    ASSERT_TRUE(Views<CMyPositionsView>().empty());
    // The positions file has to be on disk before the page is loaded, because the reopened view
    // takes its rows from there and not from the page.
    ASSERT_TRUE(std::filesystem::exists(CMyPositionsView::GetPositionsPath()));
    ASSERT_TRUE(frame->LoadPage(path, 1, false));
    ASSERT_EQ(Views<CMyPositionsView>().size(), 1u);
    CMyPositionsView* restored = Views<CMyPositionsView>()[0];
    EXPECT_EQ(restored->GetLinkChannel(), 3);
    ASSERT_FALSE(restored->CurrentList().rows.empty());
    EXPECT_EQ(restored->CurrentList().rows[0]->text, "AAPL");
}
