/*
 * Builds a trade ticket view on a fake feed, as a child of a bare popup frame, and checks that
 * controls looked up by id in its window tree are visible once the frame is shown.
 */
#include "trading/ticket/TradeTicketView.h"

#include "platform/base/UiThread.h"
#include "tests/fakes/FakeFeed.h"
#include "tests/support/ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
// Depth-first search: a child is tested before its own children. Returns null when no descendant
// has the id; the parent itself is not tested.
CWnd* FindControl(CWnd& parent, int id)
{
    for (CWnd* child = parent.GetWindow(GW_CHILD); child != nullptr; child = child->GetWindow(GW_HWNDNEXT))
    {
        if (child->GetDlgCtrlID() == id)
            return child;
        if (CWnd* found = FindControl(*child, id))
            return found;
    }
    return nullptr;
}
} // namespace

// The ticket's upper strip (symbol box, account, panel buttons) shows with the ticket, and so
// does the current order panel below it.
TEST(TradeTicketViewTest, TheFormAndTheCurrentPanelShowWithTheTicket)
{
    EnsureGuiApplication();
    CFakeFeed feed;
    CWnd frame;
    ASSERT_TRUE(frame.CreateEx(0, nullptr, "frame", WS_POPUP, CRect(0, 0, 900, 400), nullptr, 0));
    TradeTicketServices services;
    // The view gets a plain pointer, so the feed is declared first and outlives it.
    services.feed = &feed;
    services.accountNames = [] { return std::vector<std::string>{"ACC-1"}; };
    auto view = std::make_unique<CTradeTicketView>(std::move(services));
    ASSERT_TRUE(
        view->Create(nullptr, "Trade Ticket", WS_CHILD | WS_VISIBLE, CRect(0, 0, 900, 400), &frame, 1));
    // IsWindowVisible also depends on the ancestors, so the frame must be shown before the checks.
    frame.ShowWindow(SW_SHOW);
    uitest::Pump(20);
    for (const int id : {1002 /* symbol box */, 1854 /* account */, 2191 /* Equity */})
    {
        CWnd* control = FindControl(*view, id);
        ASSERT_NE(control, nullptr) << id;
        EXPECT_TRUE(control->IsWindowVisible()) << id;
        EXPECT_TRUE(uitest::ToolkitShows(control)) << id;
    }
    view->DestroyWindow();
    frame.DestroyWindow();
    feed.WaitIdle();
}
