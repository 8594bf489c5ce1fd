/*
 * Runs a real GroupStrengthView in a popup window with test doubles around it. Open hands the view
 * its tables and a runner that only stores requests, so no reply comes until the test calls
 * Answer. The path is to load the tables, open the view, build entries with ReplyForLastRequest
 * and pass them to Answer, which pumps messages until the view has moved on. What the view sends
 * out lands in published and in the opened list of the shell.
 */
#pragma once
// The group rotation view on a market of its own (see GroupRotationTestSupport.h), with a
// request runner that keeps the requests for the test to answer, a recording link receiver
// and a chart shell that records the charts it is asked to open.

#include "core/links/LinkManager.h"
#include "platform/base/UiThread.h"
#include "studies/framework/ChartShell.h"
#include "tests/support/ui/UiTestSupport.h"
#include "tests/views/grouprotation/GroupRotationTestSupport.h"
#include "views/grouprotation/GroupRotationView.h"

#include <gtest/gtest.h>

#include <boost/signals2/connection.hpp>

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace grouprotation_test
{
// Keeps the command and symbol of each chart opened, in call order, and drops the link channel.
// The other calls do nothing and leave no trace.
class RecordingChartShell : public IChartShell
{
public:
    void OpenViewForSymbol(UINT command, const std::string& symbol, int linkChannel) override
    {
        opened.emplace_back(command, symbol);
        (void)linkChannel;
    }
    void OpenOptionChainAsOf(const std::string&, std::int32_t, int) override {}
    void OpenStrategyBuilder(const std::string&, double, std::int32_t, int) override {}
    void SendOptionOrderToTicket(const ChartTicketOrder&) override {}
    void SendStockOrderToTicket(const ChartTicketOrder&) override {}
    void OpenRiskGraph(const std::string&, const OptionSpread&, int) override {}

    std::vector<std::pair<UINT, std::string>> opened;
};

class GroupRotationViewFixture : public testing::Test
{
protected:
    static constexpr int kChannel = 2;

    void SetUp() override
    {
        EnsureGuiApplication();
        // The shell is set for the whole process, so the earlier one is kept for TearDown; without
        // that, a pointer to a dead fixture member would remain.
        previousShell = GetChartShell();
        SetChartShell(&shell);
        // Connected before Open, so that links published while the view is being created are
        // caught too. The answer member is read for each payload, so a test can change it between
        // links; zero leaves the payload unanswered.
        receiver = LinkManager::GetInstance().Connect(kChannel,
                                                      [this](const LinkPayload& payload)
                                                      {
                                                          published.push_back(payload.GetText());
                                                          if (answer != 0)
                                                              payload.Answer(answer);
                                                      });
    }
    void TearDown() override
    {
        // The view goes first, while the shell and the tables it was given pointers to are still
        // in place. It is null in a test that never called Open.
        if (view && view->GetSafeHwnd() != nullptr)
            view->DestroyWindow();
        view.reset();
        SetChartShell(previousShell);
    }
    void Open(int channel = kChannel)
    {
        view = std::make_unique<GroupStrengthView>(channel, &tables.directory, &tables.symbols,
                                                   [this](std::shared_ptr<CGroupStrengthRequest> request)
                                                   {
                                                       // The runner may be called away from the test's
                                                       // thread, so the list is touched only under this
                                                       // lock, here and in the readers below.
                                                       std::lock_guard guard(lock);
                                                       requests.push_back(std::move(request));
                                                   });
        ASSERT_TRUE(view->CreateEx(0, nullptr, "Group Rotation", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN,
                                   CRect(0, 0, 900, 600), nullptr, 0));
    }
    std::size_t RequestCount()
    {
        std::lock_guard guard(lock);
        return requests.size();
    }
    std::shared_ptr<CGroupStrengthRequest> LastRequest()
    {
        std::lock_guard guard(lock);
        // Returns a shared pointer, so the request stays alive after the lock is released, even if
        // the view lets go of it. Null when nothing was requested.
        return requests.empty() ? nullptr : requests.back();
    }
    std::string LastQuery()
    {
        // Stays empty when there is no request.
        std::string path;
        if (auto request = LastRequest())
            request->BuildUrl(path, "u", "t", "p");
        return path;
    }
    // Answers the last request as the service would and lets the view take the reply.
    void Answer(const Json::Value& entries, int status = 200)
    {
        std::shared_ptr<CGroupStrengthRequest> request = LastRequest();
        ASSERT_NE(request, nullptr);
        // The entries go in before OnStatus, which marks the request as answered. The local
        // pointer keeps the old request alive, so its address cannot be reused and the comparison
        // below stays true to its meaning. The wait ends when the view holds another request or
        // none, or fails after 5 seconds.
        request->reply["GroupStrength"] = entries;
        request->OnStatus(status);
        ASSERT_TRUE(uitest::PumpUntil([&] { return view->GetCurrentRequest() != request; }, 5000));
    }
    // A reply for every symbol of the last request: the stocks' "last" from the table.
    Json::Value ReplyForLastRequest(const std::vector<std::pair<std::string, double>>& lasts = {})
    {
        Json::Value entries(Json::arrayValue);
        const std::string query = LastQuery();
        // Needs a request already stored. Entries follow the order of this list, not that of the
        // request, and a symbol outside the list gets no entry.
        for (const char* symbol : {"$MKT", "$SEC11", "$SEC12", "$GRP101", "$GRP102", "$GRP201", "AAA", "BBB"})
        {
            if (!LastRequest()->HasSymbol(symbol))
                continue;
            const double* last = nullptr;
            // The pointer leads into lasts, which outlives its use here. If a name is given twice
            // the later value wins, and a name that was not requested is ignored.
            for (const auto& [name, value] : lasts)
                if (name == symbol)
                    last = &value;
            entries.append(ReplyElement(symbol, {{1, 1, 0}, {2, -1, 1}}, last));
        }
        return entries;
    }

    MarketTables tables;
    RecordingChartShell shell;
    IChartShell* previousShell = nullptr;
    boost::signals2::scoped_connection receiver;
    std::vector<std::string> published;
    int answer = 0;
    std::unique_ptr<GroupStrengthView> view;
    std::mutex lock;
    std::vector<std::shared_ptr<CGroupStrengthRequest>> requests;
};
} // namespace grouprotation_test
