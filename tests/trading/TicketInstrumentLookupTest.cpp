#include "trading/ticket/TavroComboPanel.h"
#include "trading/ticket/TavroMultilegPanel.h"
#include "trading/ticket/TavroOptionPanel.h"

#include "core/util/DateTime.h"
#include "platform/base/UiThread.h"
#include "platform/dialogs/DataExchange.h"
#include "tests/fakes/FakeFeed.h"
#include "tests/trading/TicketTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace ticketinstrumentlookup_test
{
// The option panels of a ticket whose option ids come from a slow look-up: each request is
// only recorded, and the test answers it when it chooses, from a thread of its own as the
// feed's tasks would. "AAA" has March calls and puts at 100 and 105; an option's id is 9000
// plus its strike for a call and 9500 plus its strike for a put.
class TicketInstrumentLookupTest : public testing::Test, protected tickettest::TicketQuoteFeed
{
protected:
    struct Request
    {
        std::string symbol;
        std::function<void(std::int32_t)> done;
    };

    void SetUp() override
    {
        EnsureGuiApplication();
        march = MakeLocalTime(2027, 3, 19, 0, 0, 0);
        std::vector<CFakeFeed::ChainOption> chain;
        for (int strike : {100, 105})
            for (bool call : {true, false})
                chain.push_back({COption(Name(strike, call), "AAA", strike, march), call});
        quotes.SetOptionChain("AAA", chain);
        ASSERT_TRUE(parent.CreateEx(0, nullptr, "ticket", WS_POPUP, CRect(0, 0, 800, 400), nullptr, 0));
        TicketBroker broker;
        broker.findInstrumentId = [this](const std::string& symbol)
        {
            if (symbol != "AAA")
                ++uiLookups; // an option's id is never asked on the calling thread
            return symbol == "AAA" ? 11 : 0;
        };
        broker.lookUpInstrumentId = [this](const std::string& symbol, std::function<void(std::int32_t)> done)
        {
            std::lock_guard guard(lock);
            requests.push_back({symbol, std::move(done)});
        };
        broker.getOptionRootId = [](const std::string&) { return 111; };
        broker.canTradeMultileg = [](const std::string&) { return true; };
        broker.accountCount = [] { return 1; };
        broker.accountKey = [](int) { return std::string("key-ACC-1"); };
        TicketHost host;
        host.postDataReady = [this] { ++posts; };
        host.messageBox = [this](const std::string& text) { messages.push_back(text); };
        // A refused field of a panel is a message the user sees as well.
        SetDataExchangeMessageHook([this](const std::string& text) { messages.push_back(text); });
        host.startThrobber = [this] { ++throbber; };
        host.stopThrobber = [this] { --throbber; };
        host.runPreview = [this](OrderTicketData& order)
        {
            previewed.push_back(order);
            return IDCANCEL;
        };
        controller = std::make_unique<CTavroTradeTicketViewInfo>(quotes, broker, host);
        option = std::make_unique<CTavroOptionPanel>(&parent, controller.get());
        ASSERT_TRUE(option->Create(CTavroOptionPanel::kTemplateId, &parent));
        legs = std::make_unique<CTavroMultilegPanel>(&parent, controller.get());
        ASSERT_TRUE(legs->Create(CTavroMultilegPanel::kTemplateId, &parent));
        combo = std::make_unique<CTavroComboPanel>(&parent, controller.get());
        ASSERT_TRUE(combo->Create(CTavroComboPanel::kTemplateId, &parent));
        controller->Attach(&form, {nullptr, option.get(), legs.get(), combo.get()});
        controller->ShowPanel(CTavroTradeTicketViewInfo::PANEL_OPTION);
        controller->SetSymbol("AAA");
        Push("AAA", 104, 103.9, 104.1);
    }

    void TearDown() override
    {
        SetDataExchangeMessageHook(nullptr);
        controller->Shutdown();
        for (CWnd* panel : {static_cast<CWnd*>(option.get()), static_cast<CWnd*>(legs.get()),
                            static_cast<CWnd*>(combo.get())})
            panel->DestroyWindow();
        option.reset();
        legs.reset();
        combo.reset();
        controller.reset();
        parent.DestroyWindow();
        quotes.WaitIdle();
    }

    static std::string Name(int strike, bool call) { return tickettest::MarchOptionName(strike, call); }
    static std::int32_t IdOf(const std::string& symbol) { return tickettest::MarchOptionId(symbol); }

    void Push(const std::string& symbol, double last, double bid, double ask)
    {
        DeliverQuote(*controller, symbol, last, bid, ask);
        PumpEvents(20);
    }

    std::vector<std::string> Pending()
    {
        std::lock_guard guard(lock);
        std::vector<std::string> symbols;
        for (const Request& request : requests)
            symbols.push_back(request.symbol);
        return symbols;
    }

    // Answers the index-th recorded request with its option's id from another thread, and
    // lets the panel take the answer.
    void Answer(std::size_t index)
    {
        Request request;
        {
            std::lock_guard guard(lock);
            ASSERT_LT(index, requests.size());
            request = requests[index];
        }
        std::thread([&] { request.done(IdOf(request.symbol)); }).join();
        // Posted tasks run in order: once this one ran, the answer's message was handled.
        auto handledAll = std::make_shared<std::atomic<bool>>(false);
        PostToUiThread([handledAll] { *handledAll = true; });
        ASSERT_TRUE(PumpEventsUntil([&] { return handledAll->load(); }, 10000));
    }

    static void Choose(CWnd& panel, int id, int index)
    {
        static_cast<CComboBox*>(panel.GetDlgItem(id))->SetCurSel(index);
        panel.SendMessage(WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), 0);
    }
    static void Trade(CWnd& panel)
    {
        panel.SendMessage(WM_COMMAND, MAKEWPARAM(CTavroTicketPanel::IDC_TRADE, BN_CLICKED), 0);
    }
    static bool TradeEnabled(CWnd& panel)
    {
        return panel.GetDlgItem(CTavroTicketPanel::IDC_TRADE)->IsWindowEnabled();
    }

    // The option panel on March 100, a call or a put.
    void PickOption(bool call)
    {
        Choose(*option, CTavroOptionPanel::IDC_EXPIRATION, 0);
        Choose(*option, CTavroOptionPanel::IDC_STRIKE, 0);
        Choose(*option, CTavroOptionPanel::IDC_CALL_PUT, call ? 0 : 1);
        option->SetDlgItemText(CTavroTicketPanel::IDC_LIMIT, "1.25");
    }

    CWnd parent;
    tickettest::QuietTicketForm form;
    std::unique_ptr<CTavroTradeTicketViewInfo> controller;
    std::unique_ptr<CTavroOptionPanel> option;
    std::unique_ptr<CTavroMultilegPanel> legs;
    std::unique_ptr<CTavroComboPanel> combo;
    std::mutex lock;
    std::deque<Request> requests;
    int throbber = 0;
    int uiLookups = 0;
    std::int32_t march = 0;
    std::vector<std::string> messages;
    std::vector<OrderTicketData> previewed;
};
} // namespace ticketinstrumentlookup_test

using namespace ticketinstrumentlookup_test;

// The pick returns at once while the look-up is still out; the ticket shows that it waits
// and Trade sends nothing until the id is there.
TEST_F(TicketInstrumentLookupTest, APickWaitsForItsIdWithoutHoldingTheUiThread)
{
    PickOption(true);
    EXPECT_EQ(Pending(), std::vector<std::string>{"AAA MAR 100C"});
    EXPECT_TRUE(option->IsWaitingForInstrument());
    EXPECT_FALSE(TradeEnabled(*option));
    EXPECT_GT(throbber, 0);
    Trade(*option);
    EXPECT_TRUE(previewed.empty());
    EXPECT_TRUE(messages.empty());

    Answer(0);
    EXPECT_FALSE(option->IsWaitingForInstrument());
    EXPECT_TRUE(TradeEnabled(*option));
    Trade(*option);
    ASSERT_EQ(previewed.size(), 1u);
    EXPECT_EQ(previewed[0].instrumentId, 9100);
    EXPECT_EQ(previewed[0].isCall, true);
    EXPECT_EQ(uiLookups, 0);
}

// Of two quick picks the later one wins, whichever answer comes first.
TEST_F(TicketInstrumentLookupTest, OnlyTheLatestPicksAnswerIsTaken)
{
    for (const bool firstAnswerFirst : {true, false})
    {
        SCOPED_TRACE(firstAnswerFirst ? "first answer first" : "first answer last");
        {
            std::lock_guard guard(lock);
            requests.clear();
        }
        previewed.clear();
        controller->ShowPanel(CTavroTradeTicketViewInfo::PANEL_MULTI_LEG);
        controller->ShowPanel(CTavroTradeTicketViewInfo::PANEL_OPTION);
        PickOption(false);
        PickOption(true);
        ASSERT_EQ(Pending(), (std::vector<std::string>{"AAA MAR 100P", "AAA MAR 100C"}));
        Answer(firstAnswerFirst ? 0 : 1);
        EXPECT_EQ(option->IsWaitingForInstrument(), firstAnswerFirst); // the put's answer is dropped
        Answer(firstAnswerFirst ? 1 : 0);
        EXPECT_FALSE(option->IsWaitingForInstrument());
        EXPECT_EQ(option->GetInstrumentId(), 9100);
        Trade(*option);
        ASSERT_EQ(previewed.size(), 1u);
        EXPECT_EQ(previewed[0].instrumentId, 9100);
        EXPECT_TRUE(previewed[0].isCall);
    }
}

// Each leg takes only the id of the option it shows, also after it moved to another row.
TEST_F(TicketInstrumentLookupTest, SpreadLegsWaitForTheirOwnIds)
{
    OptionSpread::Leg buy;
    buy.strike = 100;
    buy.expiration = march;
    buy.isCall = true;
    buy.quantity = 1;
    OptionSpread::Leg sell = buy;
    sell.strike = 105;
    sell.quantity = -1;
    controller->PopulateFromLegs({buy, sell}, "AAA");
    ASSERT_EQ(Pending(), (std::vector<std::string>{"AAA MAR 100C", "AAA MAR 105C"}));
    EXPECT_TRUE(legs->IsWaitingForInstrument());
    EXPECT_FALSE(TradeEnabled(*legs));

    // The second leg changes to a put before its call's id comes: that id is dropped.
    Choose(*legs, legs->Row(1).Id(TicketLegRow::CALL_PUT), 1);
    ASSERT_EQ(Pending().back(), "AAA MAR 105P");
    Answer(0);
    Answer(1);
    EXPECT_EQ(legs->Row(0).GetInstrumentId(), 9100);
    EXPECT_EQ(legs->Row(1).GetInstrumentId(), 0);
    EXPECT_TRUE(legs->IsWaitingForInstrument());
    Answer(2);
    EXPECT_FALSE(legs->IsWaitingForInstrument());
    EXPECT_TRUE(TradeEnabled(*legs));
    legs->SetDlgItemText(CTavroTicketPanel::IDC_LIMIT, "1.00");
    Trade(*legs);
    ASSERT_EQ(previewed.size(), 1u) << (messages.empty() ? "" : messages.back());
    EXPECT_EQ(previewed[0].legInstrumentIds, (std::vector<std::int32_t>{9100, 9605}));
    EXPECT_EQ(uiLookups, 0);
}

TEST_F(TicketInstrumentLookupTest, AComboWaitsForItsOptionsId)
{
    controller->SendPosition("ACC-1", "AAA",
                             {TicketLeg{false, 0, 0, false, LEG_BUY_TO_OPEN, 100},
                              TicketLeg{true, 105, march, true, LEG_SELL_TO_OPEN, 1}},
                             CTavroTradeTicketViewInfo::PANEL_COMBO);
    Push("AAA", 104, 103.9, 104.1);
    ASSERT_EQ(Pending(), std::vector<std::string>{"AAA MAR 105C"});
    EXPECT_TRUE(combo->IsWaitingForInstrument());
    EXPECT_FALSE(TradeEnabled(*combo));
    Trade(*combo);
    EXPECT_TRUE(previewed.empty());
    Answer(0);
    EXPECT_FALSE(combo->IsWaitingForInstrument());
    EXPECT_TRUE(TradeEnabled(*combo));
    Trade(*combo);
    ASSERT_EQ(previewed.size(), 1u) << (messages.empty() ? "" : messages.back());
    EXPECT_EQ(previewed[0].legInstrumentIds, (std::vector<std::int32_t>{11, 9105}));
    EXPECT_EQ(uiLookups, 0);
}
