#include "trading/ticket/TradeTicketController.h"

#include "core/util/DateTime.h"
#include "platform/base/UiThread.h"
#include "platform/dialogs/DataExchange.h"
#include "tests/fakes/FakeFeed.h"
#include "tests/support/ui/SymbolChangeSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>

namespace tradeticketcontroller_test
{
// Records what the controller asked of a panel, with the fill it saw when populating.
struct RecordingPanel : ITicketPanel
{
    // Takes a reference to the pointer, not the pointer itself: the panels are built while it is
    // still null, and Rebuild() later points it at another controller without touching them.
    explicit RecordingPanel(CTavroTradeTicketViewInfo*& owner) : controller(owner) {}
    void Clear() override { ++clears; }
    void Populate() override
    {
        // The fill is copied during the call because the controller drops it after a population; a
        // test that read the pending fields afterwards would find them reset.
        ++populates;
        populatedSymbol = controller->GetSymbol();
        populatedLegs = controller->pendingLegs;
        populatedOrderType = controller->pendingOrderType;
        populatedLimit = controller->pendingLimitPrice;
    }
    // Keeps the latest value per field. A test clears the map before Deliver() to see which fields
    // were sent again.
    void OnQuote(int fieldId, double value) override { quotes[fieldId] = value; }
    void ShowPanel(bool show) override { shown = show; }

    CTavroTradeTicketViewInfo*& controller;
    int clears = 0;
    int populates = 0;
    bool shown = false;
    std::string populatedSymbol;
    std::vector<TicketLeg> populatedLegs;
    int populatedOrderType = -1;
    double populatedLimit = DBL_MIN;
    std::map<int, double> quotes;
};

// Keeps the last text line the form was asked to show and the last state of the panel buttons. The
// calls with empty bodies are of no interest to these tests.
struct RecordingForm : ITicketForm
{
    void ShowControllerState() override {}
    void ShowSymbol() override { ++symbolShown; }
    void ShowPanelChecks() override {}
    void SelectAccount() override {}
    void ClearForm() override { line.clear(); }
    void ShowWaiting() override { line = "Waiting for data..."; }
    void ShowDescription(const std::string&) override { line = "description"; }
    void ShowNotFound() override { line = "Symbol Not Found"; }
    void FocusSymbol() override {}
    void ShowEquityButton(bool show) override { equity = show; }
    void ShowOptionButtons(bool options, bool multileg) override
    {
        option = options;
        multi = multileg;
    }
    void EnableControls() override {}

    std::string line;
    int symbolShown = 0;
    bool equity = false, option = false, multi = false;
};

// Broker ids: AAA and BBB trade with options, CCC without, IDX only by its options.
struct BrokerIds
{
    // 0 means the broker does not trade the symbol itself.
    std::int32_t instrument;
    // 0 means the broker offers no options on the symbol.
    std::int32_t optionRoot;
};
const std::map<std::string, BrokerIds> kBroker = {
    {"AAA", {11, 111}}, {"BBB", {12, 112}}, {"CCC", {13, 0}}, {"IDX", {0, 114}}};

// Owns the feed, the broker answers, the host and the controller. The host's callbacks write into
// the fixture's members, so a test reads messages, title and closes directly.
class TradeTicketControllerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        const std::int32_t expiry = MakeLocalTime(2027, 3, 19, 0, 0, 0);
        // CCC gets no chain, in line with its option root of 0.
        for (const char* symbol : {"AAA", "BBB", "IDX"})
            feed.SetOptionChain(symbol,
                                {{COption(std::string(symbol) + " 100C", symbol, 100.0, expiry), true},
                                 {COption(std::string(symbol) + " 100P", symbol, 100.0, expiry), false}});
        TicketBroker& broker = brokerIds;
        // A symbol missing from the map, such as ZZZ, gets 0 here and for the option root, which
        // is how the tests get a symbol that cannot be traded.
        broker.findInstrumentId = [](const std::string& s)
        { return kBroker.count(s) ? kBroker.at(s).instrument : 0; };
        broker.getOptionRootId = [](const std::string& s)
        { return kBroker.count(s) ? kBroker.at(s).optionRoot : 0; };
        broker.canTradeMultileg = [](const std::string&) { return true; };
        broker.isIndexOption = [](const std::string& s) { return s == "IDX"; };
        broker.accountCount = [] { return 2; };
        // -1 stands for an account that is not in the list.
        broker.accountIndex = [](const std::string& id) {
            return id == "ACC-2" ? 1 : id == "ACC-1" ? 0 : -1;
        };
        broker.accountKey = [](int index) { return index == 0 ? "key-1" : index == 1 ? "key-2" : ""; };
        host.postDataReady = [this] { ++posts; };
        host.messageBox = [this](const std::string& text) { messages.push_back(text); };
        // A refused field of a panel is a message the user sees as well.
        SetDataExchangeMessageHook([this](const std::string& text) { messages.push_back(text); });
        host.closeFrame = [this] { ++closes; };
        // Reads the member at the time of the call, so a test can switch the setting after the
        // controller was made.
        host.clearTicketAfterTrade = [this] { return clearTicket; };
        host.setFrameTitle = [this](const std::string& text) { title = text; };
        Rebuild();
    }

    // A controller made with the fixture's broker answers and host.
    void Rebuild()
    {
        // The former controller is shut down before it is replaced, since its feed subscriptions
        // and the panels attached to it outlive it.
        if (controller)
            controller->Shutdown();
        controller = std::make_unique<CTavroTradeTicketViewInfo>(feed, brokerIds, host);
        // Set before Attach and ShowPanel, because a panel populated from there reads the
        // controller through this pointer.
        raw = controller.get();
        controller->Attach(&form, {&stock, &option, &multi, &combo});
        controller->ShowPanel(CTavroTradeTicketViewInfo::PANEL_STOCK);
    }

    void TearDown() override
    {
        // The hook holds the fixture's address, and it is global, so it must not outlast the test.
        SetDataExchangeMessageHook(nullptr);
        controller->Shutdown();
        controller.reset();
        feed.WaitIdle();
    }

    // Pushes a quote and waits until the feed has delivered it to its subscribers. The panels do
    // not see it yet; that takes Deliver().
    void Quote(const std::string& symbol, double last, double bid, double ask)
    {
        // A quote reaches only a symbol that streams: let the subscriptions go out first.
        ASSERT_TRUE(feed.WaitIdle());
        CFakeFeed::Quote quote;
        quote.last = last;
        quote.bid = bid;
        quote.ask = ask;
        // Each quote is later than the one before: the first gets 1001, the second 1002.
        quote.time = 1000 + ++quoteTime;
        feed.PushQuote(symbol, quote);
        ASSERT_TRUE(feed.WaitIdle());
    }

    // Handles the data-ready messages as the view would, one per post.
    void Deliver()
    {
        ASSERT_TRUE(feed.WaitIdle());
        // The count is read again on each pass, so a post made while OnDataReady runs is handled
        // in the same call.
        while (handled < posts.load())
        {
            ++handled;
            controller->OnDataReady();
        }
    }

    // Loads a symbol through to ready: its option chain, then its first quote.
    void Load(const std::string& symbol)
    {
        // SetSymbol starts the load, the first Deliver() hands on the chain, and the quote with
        // the second Deliver() completes the state. A pending fill is used up by the population
        // this leads to.
        controller->SetSymbol(symbol);
        Deliver();
        Quote(symbol, 100, 99.9, 100.1);
        Deliver();
    }

    CFakeFeed feed;
    TicketBroker brokerIds;
    TicketHost host;
    std::unique_ptr<CTavroTradeTicketViewInfo> controller;
    // Declared before the panels, which bind a reference to it when they are constructed.
    CTavroTradeTicketViewInfo* raw = nullptr;
    RecordingForm form;
    RecordingPanel stock{raw}, option{raw}, multi{raw}, combo{raw};
    std::atomic<int> posts{0};
    int handled = 0;
    int quoteTime = 0;
    std::vector<std::string> messages;
    int closes = 0;
    bool clearTicket = false;
    std::string title;
};

// The sign of the quantity carries the side: -3 is three sold, 3 is three bought. A stock leg has
// no expiration, so it gets 0, and its strike and call flag are left at the defaults.
OptionSpread::Leg SpreadLeg(bool isStock, int quantity, double strike = 100, bool isCall = true)
{
    OptionSpread::Leg leg;
    leg.isStock = isStock;
    leg.quantity = quantity;
    leg.strike = strike;
    leg.isCall = isCall;
    leg.expiration = isStock ? 0 : MakeLocalTime(2027, 3, 19, 0, 0, 0);
    return leg;
}
} // namespace tradeticketcontroller_test

using namespace tradeticketcontroller_test;
using Info = CTavroTradeTicketViewInfo;

// Population needs both state flags, chain and quote, and happens once; later quotes go to the
// panel as single field updates.
TEST_F(TradeTicketControllerTest, ASymbolLoadsThenItsPanelIsPopulatedWithLiveQuotes)
{
    controller->SetSymbol("AAA");
    EXPECT_EQ(form.line, "Waiting for data...");
    EXPECT_EQ(title, "Trade Ticket: AAA");
    Deliver();
    EXPECT_EQ(stock.populates, 0); // the chain alone is not enough
    Quote("AAA", 100, 99.9, 100.1);
    Deliver();
    EXPECT_EQ(form.line, "description");
    EXPECT_EQ(stock.populates, 1);
    EXPECT_EQ(controller->GetState(), Info::STATE_QUOTE_LOADED | Info::STATE_OPTIONS_LOADED);
    EXPECT_EQ(stock.quotes[SSX_BID], 99.9);

    Quote("AAA", 101, 99.9, 100.1); // only the last changed
    // Clearing after the quote was pushed is early enough, because the panel hears of it only in
    // Deliver(). The map then holds just the changed field, the last price of 101; the unchanged
    // bid and ask are not repeated.
    stock.quotes.clear();
    Deliver();
    EXPECT_EQ(stock.quotes, (std::map<int, double>{{SSX_LAST, 101}}));
    EXPECT_EQ(controller->GetLastPrice(), 101);
    EXPECT_EQ(stock.populates, 1);
}

// An instrument id offers the stock panel and an option root the option panels. If the current
// panel is not among those offered, the controller moves to one that is: from option to stock for
// CCC, and back to option for IDX.
TEST_F(TradeTicketControllerTest, TheBrokersIdsDecideWhichPanelsTheSymbolOffers)
{
    controller->ShowPanel(Info::PANEL_OPTION);
    Load("CCC"); // a stock without options
    EXPECT_TRUE(form.equity);
    EXPECT_FALSE(form.option);
    EXPECT_FALSE(form.multi);
    EXPECT_EQ(controller->GetPanelKind(), Info::PANEL_STOCK);
    EXPECT_EQ(stock.populates, 1);

    Load("IDX"); // options only
    EXPECT_FALSE(form.equity);
    EXPECT_TRUE(form.option);
    EXPECT_EQ(controller->GetPanelKind(), Info::PANEL_OPTION);
    EXPECT_EQ(option.populates, 1);
    EXPECT_TRUE(controller->IsIndexOption());

    controller->SetSymbol("ZZZ");
    EXPECT_EQ(messages, std::vector<std::string>{"ZZZ is not availble to trade through Tavro Group"});
    EXPECT_EQ(controller->GetOptionList(), nullptr);
    ASSERT_TRUE(feed.WaitIdle());
    // The refused symbol subscribes to nothing, and the subscriptions of IDX, loaded just before,
    // are gone as well.
    EXPECT_TRUE(feed.GetStreamingSymbols().empty());
}

// A callback for a handle the ticket has let go of changes nothing; two updates before the
// view handles the first ask for one message.
TEST_F(TradeTicketControllerTest, StaleCallbacksAreIgnoredAndUpdatesShareOneMessage)
{
    Load("AAA");
    controller->SetSymbol("BBB");
    Deliver();
    // Taken after the switch to BBB was handled, so any further post could only come from the late
    // AAA quote.
    const int before = posts.load();
    Quote("AAA", 102, 101, 103);
    EXPECT_EQ(posts.load(), before);

    Quote("BBB", 50, 49.9, 50.1);
    // Completes the load of BBB, so the two quotes that follow are plain updates with no post
    // outstanding.
    Deliver();
    Quote("BBB", 51, 49.9, 50.1);
    Quote("BBB", 52, 50, 50.2);
    // Two quotes, one new post: the second found a message already on its way and asked for no
    // other.
    EXPECT_EQ(posts.load(), handled + 1);
    stock.quotes.clear();
    Deliver();
    // The single message brings the newest values. The last price of 51 was overtaken by 52 before
    // the view looked, and the panel never sees it.
    EXPECT_EQ(stock.quotes, (std::map<int, double>{{SSX_LAST, 52}, {SSX_BID, 50}, {SSX_ASK, 50.2}}));
}

// A fill is held back while its symbol loads and is applied with the first population for that
// symbol. If the symbol is already loaded, the panel is populated within the call, without any
// Deliver().
TEST_F(TradeTicketControllerTest, AFillForAnotherSymbolWaitsForThatSymbolsData)
{
    Load("AAA");
    const int populated = stock.populates;
    controller->SendStockOrder("BBB", LEG_SELL_TO_OPEN, ORDER_TYPE_LIMIT, 50.5, DBL_MIN);
    EXPECT_EQ(stock.populates, populated); // never with AAA's data
    EXPECT_EQ(controller->GetSymbol(), "BBB");
    Deliver();
    Quote("BBB", 50, 49.9, 50.1);
    Deliver();
    ASSERT_EQ(stock.populates, populated + 1);
    EXPECT_EQ(stock.populatedSymbol, "BBB");
    ASSERT_EQ(stock.populatedLegs.size(), 1u);
    EXPECT_EQ(stock.populatedLegs[0].action, LEG_SELL_TO_OPEN);
    EXPECT_EQ(stock.populatedLegs[0].amount, 100);
    EXPECT_EQ(stock.populatedLimit, 50.5);
    EXPECT_EQ(controller->pendingLimitPrice, DBL_MIN); // used once

    // The same symbol, ready: at once.
    controller->SendStockOrder("BBB", LEG_BUY_TO_OPEN, ORDER_TYPE_MARKET, DBL_MIN, DBL_MIN);
    EXPECT_EQ(stock.populates, populated + 2);
}

// The number and kind of legs choose the panel: one option leg goes to the option panel, two
// option legs to the multi-leg panel, and stock together with an option is refused. Legs arrive
// with signed quantities and leave as an action and a positive amount, so -3 becomes sell to open,
// 3.
TEST_F(TradeTicketControllerTest, SpreadLegsBecomeTheFillOfTheirKind)
{
    Load("AAA");
    controller->PopulateFromLegs({SpreadLeg(false, -3)}, "AAA");
    EXPECT_EQ(controller->GetPanelKind(), Info::PANEL_OPTION);
    ASSERT_EQ(option.populatedLegs.size(), 1u);
    EXPECT_EQ(option.populatedLegs[0].action, LEG_SELL_TO_OPEN);
    EXPECT_EQ(option.populatedLegs[0].amount, 3);
    EXPECT_TRUE(option.populatedLegs[0].isOption);

    controller->PopulateFromLegs({SpreadLeg(false, 1), SpreadLeg(false, -1, 105)}, "AAA");
    EXPECT_EQ(controller->GetPanelKind(), Info::PANEL_MULTI_LEG);
    ASSERT_EQ(multi.populatedLegs.size(), 2u);
    EXPECT_EQ(multi.populatedLegs[1].strike, 105);

    const int before = multi.populates;
    controller->PopulateFromLegs({SpreadLeg(true, 100), SpreadLeg(false, -1)}, "AAA");
    EXPECT_EQ(messages,
              std::vector<std::string>{"The chosen spread is not currently supported by Tavro Group"});
    // The refusal leaves the panel as the earlier spread filled it, and no legs wait for a later
    // population.
    EXPECT_EQ(multi.populates, before);
    EXPECT_TRUE(controller->pendingLegs.empty());
}

// What happens depends on where the order came from. After a fill sent by another window the
// ticket closes; after an order typed by hand it is reset if the setting is on and stays as it is
// otherwise.
TEST_F(TradeTicketControllerTest, AfterATradeTheTicketClosesResetsOrStays)
{
    Load("AAA");
    controller->OnTradeDone(); // typed by hand, no clear setting
    EXPECT_EQ(closes, 0);
    EXPECT_EQ(controller->GetSymbol(), "AAA");

    clearTicket = true;
    controller->OnTradeDone();
    EXPECT_EQ(controller->GetSymbol(), "");
    EXPECT_EQ(title, "Trade Ticket");

    Load("AAA");
    // The clear setting is still on here, so this also shows that closing takes precedence for a
    // ticket filled from outside.
    controller->SendStockOrder("AAA", LEG_BUY_TO_OPEN, ORDER_TYPE_MARKET, DBL_MIN, DBL_MIN);
    controller->OnTradeDone();
    EXPECT_EQ(closes, 1);
}

// The order number has to survive the load of its own symbol, or the change would go out as a new
// order. It must not survive a move to another symbol, or that order would be sent as a change of
// 4711.
TEST_F(TradeTicketControllerTest, AChangeKeepsItsOrderNumberUntilAnotherSymbolLoads)
{
    Load("AAA");
    controller->EditOrder("ACC-2", "BBB", 4711, {TicketLeg{false, 0, 0, false, LEG_BUY, 10}},
                          Info::PANEL_STOCK, ORDER_TYPE_LIMIT, 49, DBL_MIN, DURATION_GOOD_TILL_CANCEL);
    EXPECT_EQ(controller->GetOrderNumber(), 4711);
    EXPECT_EQ(controller->GetAccountKey(), "key-2");
    Deliver();
    Quote("BBB", 50, 49.9, 50.1);
    Deliver();
    EXPECT_EQ(stock.populatedSymbol, "BBB");
    EXPECT_EQ(controller->GetOrderNumber(), 4711);

    controller->SetSymbol("AAA");
    EXPECT_EQ(controller->GetOrderNumber(), 0);
    // The broker reports two accounts, so valid indexes are 0 and 1; 7 falls back to 0, whose key
    // is "key-1".
    controller->SetAccountIndex(7); // outside the list: the first account
    EXPECT_EQ(controller->GetAccountKey(), "key-1");
}

// A fill for a symbol the broker cannot trade goes nowhere: the next symbol's panel starts
// from its defaults, and a population uses a fill only once.
TEST_F(TradeTicketControllerTest, AFillThatFindsNoTradeableSymbolIsForgotten)
{
    Load("AAA");
    controller->SendStockOrder("ZZZ", LEG_SELL_TO_OPEN, ORDER_TYPE_LIMIT, 50.5, DBL_MIN);
    EXPECT_EQ(messages, std::vector<std::string>{"ZZZ is not availble to trade through Tavro Group"});
    // Taken after the failed fill, so the one population counted below is the one from loading
    // BBB.
    const int populated = stock.populates;
    Load("BBB");
    ASSERT_EQ(stock.populates, populated + 1);
    EXPECT_TRUE(stock.populatedLegs.empty());
    EXPECT_EQ(stock.populatedOrderType, ORDER_TYPE_MARKET);
    EXPECT_EQ(stock.populatedLimit, DBL_MIN);
    controller->OnTradeDone(); // typed by hand after the failed fill: the ticket stays
    EXPECT_EQ(closes, 0);

    // A change of an order whose symbol cannot be traded leaves no order number behind.
    controller->EditOrder("ACC-1", "ZZZ", 4711, {TicketLeg{false, 0, 0, false, LEG_BUY, 10}},
                          Info::PANEL_STOCK, ORDER_TYPE_LIMIT, 49, DBL_MIN, DURATION_DAY);
    EXPECT_EQ(controller->GetOrderNumber(), 0);

    controller->SendOptionOrder("BBB", 100, MakeLocalTime(2027, 3, 19, 0, 0, 0), true, LEG_BUY_TO_OPEN,
                                ORDER_TYPE_LIMIT, 2.5, DBL_MIN);
    // BBB has to load again although it was loaded above, because the attempt to edit the ZZZ
    // order took the ticket away from it.
    Deliver();
    Quote("BBB", 50, 49.9, 50.1);
    Deliver();
    ASSERT_EQ(option.populatedLegs.size(), 1u);
    EXPECT_EQ(option.populatedLimit, 2.5);
    controller->ShowPanel(Info::PANEL_OPTION); // populated again: without the fill
    EXPECT_TRUE(option.populatedLegs.empty());
    EXPECT_EQ(option.populatedLimit, DBL_MIN);
}

// The broker's ids of a symbol may take requests: they are looked up off the UI thread while
// the form shows that it waits, and an answer for a symbol the ticket has left changes nothing.
TEST_F(TradeTicketControllerTest, TheSymbolsIdsAreLookedUpOffTheUiThread)
{
    // Holds each request with its callback, unanswered, so the test decides when and in which
    // order the answers arrive.
    std::vector<std::pair<std::string, std::function<void(const TicketSymbolIds&)>>> lookups;
    brokerIds.lookUpSymbol = [&](const std::string& symbol, std::function<void(const TicketSymbolIds&)> done)
    { lookups.emplace_back(symbol, std::move(done)); };
    // The controller from SetUp was made before the look-up was set; this one is made with it.
    Rebuild();
    // Answers a request by its position in the list, from a worker thread. Joining makes sure the
    // callback has returned, but the controller acts on the answer only in the Deliver() that
    // follows. An unknown symbol is answered with ids of 0.
    const auto answer = [&](std::size_t index)
    {
        const BrokerIds known =
            kBroker.count(lookups[index].first) ? kBroker.at(lookups[index].first) : BrokerIds{0, 0};
        std::thread worker(
            [&]
            {
                TicketSymbolIds ids;
                ids.instrumentId = known.instrument;
                ids.optionRootId = known.optionRoot;
                ids.canTradeMultileg = true;
                lookups[index].second(ids);
            });
        worker.join();
    };

    controller->SetSymbol("AAA");
    EXPECT_EQ(form.line, "Waiting for data...");
    ASSERT_EQ(lookups.size(), 1u);
    EXPECT_EQ(controller->GetOptionList(), nullptr); // nothing is subscribed before the ids
    controller->SetSymbol("BBB");
    ASSERT_EQ(lookups.size(), 2u);
    answer(0); // AAA's, late
    Deliver();
    // AAA's id 11 was dropped; the ticket waits for BBB and still has no id.
    EXPECT_EQ(controller->GetInstrumentId(), 0);
    EXPECT_EQ(controller->GetOptionList(), nullptr);

    answer(1);
    Deliver();
    EXPECT_EQ(controller->GetInstrumentId(), 12);
    EXPECT_TRUE(form.option);
    Quote("BBB", 50, 49.9, 50.1);
    Deliver();
    EXPECT_EQ(stock.populatedSymbol, "BBB");
    EXPECT_EQ(controller->GetState(), Info::STATE_QUOTE_LOADED | Info::STATE_OPTIONS_LOADED);

    // A change keeps its order number through the look-up of a symbol the broker trades, and
    // loses it, with its fill, for one it does not.
    controller->EditOrder("ACC-1", "CCC", 4711, {TicketLeg{false, 0, 0, false, LEG_BUY, 10}},
                          Info::PANEL_STOCK, ORDER_TYPE_LIMIT, 49, DBL_MIN, DURATION_DAY);
    // Third request in the list, for CCC: the broker trades it with id 13, so the number stays.
    answer(2);
    Deliver();
    EXPECT_EQ(controller->GetOrderNumber(), 4711);
    controller->EditOrder("ACC-1", "ZZZ", 4712, {TicketLeg{false, 0, 0, false, LEG_BUY, 10}},
                          Info::PANEL_STOCK, ORDER_TYPE_LIMIT, 49, DBL_MIN, DURATION_DAY);
    // The number is already set while the answer is outstanding; only the answer for ZZZ, ids of
    // 0, takes it away again.
    EXPECT_EQ(controller->GetOrderNumber(), 4712);
    answer(3);
    Deliver();
    EXPECT_EQ(controller->GetOrderNumber(), 0);
    EXPECT_TRUE(controller->pendingLegs.empty());
    EXPECT_EQ(messages.back(), "ZZZ is not availble to trade through Tavro Group");
}

// The user moves on to another symbol while the fill's symbol is still being looked up: the
// fill was for the old symbol's option and is not placed on the new symbol's panel.
TEST_F(TradeTicketControllerTest, ASymbolTypedWhileAFillLoadsEndsOnTheNewSymbolWithoutTheFill)
{
    std::vector<std::pair<std::string, std::function<void(const TicketSymbolIds&)>>> lookups;
    brokerIds.lookUpSymbol = [&](const std::string& symbol, std::function<void(const TicketSymbolIds&)> done)
    { lookups.emplace_back(symbol, std::move(done)); };
    const auto answer = [&](const std::string& symbol)
    {
        // Looks the request up by symbol, since the position varies with the order of the steps.
        // If the symbol has not been asked for yet, nothing happens.
        for (auto& [asked, done] : lookups)
            if (asked == symbol)
            {
                TicketSymbolIds ids;
                ids.instrumentId = kBroker.at(symbol).instrument;
                ids.optionRootId = kBroker.at(symbol).optionRoot;
                ids.canTradeMultileg = true;
                std::thread worker([&] { done(ids); });
                worker.join();
            }
    };
    // Set once the quote for BBB was pushed in the current run; the start step resets it.
    bool quoted = false;
    EnsureGuiApplication(); // the scenario waits in the event loop
    uitest::SymbolChangeScenario scenario;
    scenario.start = [&]
    {
        // Each run starts from a new controller and an empty request list, so no answer from an
        // earlier order of steps can reach it. The option panel's record is cleared too, because
        // the ready test relies on its count.
        lookups.clear();
        quoted = false;
        Rebuild();
        option.populates = 0;
        option.populatedLegs.clear();
        // Switches to the option panel and leaves a fill of 2.5 waiting for AAA, which cannot load
        // before its ids are answered.
        controller->SendOptionOrder("AAA", 100, MakeLocalTime(2027, 3, 19, 0, 0, 0), true, LEG_BUY_TO_OPEN,
                                    ORDER_TYPE_LIMIT, 2.5, DBL_MIN);
    };
    scenario.change = [&] { controller->SetSymbol("BBB"); };
    scenario.steps = {
        {"old ids", [&] { answer("AAA"); }},
        {"new ids", [&] { answer("BBB"); }},
        {"handler", [&] { Deliver(); }},
    };
    // May be asked repeatedly. The option list appears only after BBB's ids were handled, so it
    // marks the moment when BBB is subscribed and a quote can reach the ticket. That quote is
    // pushed once and completes the load, which populates the option panel.
    scenario.ready = [&]
    {
        Deliver();
        if (!quoted && controller->GetOptionList() != nullptr)
        {
            quoted = true;
            Quote("BBB", 50, 49.9, 50.1);
            Deliver();
        }
        return option.populates > 0;
    };
    // The panel kind chosen by the fill remains, but its leg and price must not: id 12 and the
    // symbol are BBB's, and the limit is back at "no price" instead of 2.5.
    scenario.check = [&]
    {
        EXPECT_EQ(option.populatedSymbol, "BBB");
        EXPECT_EQ(controller->GetInstrumentId(), 12);
        EXPECT_TRUE(option.populatedLegs.empty()) << "AAA's option placed on BBB's panel";
        EXPECT_EQ(option.populatedLimit, DBL_MIN);
    };
    uitest::RunSymbolChangeInEveryOrder(scenario);
}
