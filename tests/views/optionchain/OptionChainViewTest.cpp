// The option chain view on the fake feed with a realistic chain (400 strikes, eight
// expirations with weeklies): waiting, then built; subscriptions of the visible rows only;
// one resubscription per wheel burst; one message per quote burst and the two-second
// highlight; past-date fallback; link rules; the page record; bid and ask clicks; the menu.
#include "views/optionchain/OptionChainView.h"

#include "core/data/DataFeed.h"
#include "core/data/OptionList.h"
#include "core/links/LinkManager.h"
#include "core/store/FlexiStore.h"
#include "core/util/DateTime.h"
#include "core/util/PrivateFonts.h"
#include "options/pricing/IVTracker.h"
#include "options/pricing/ImpliedVolatilityCache.h"
#include "options/pricing/LiveOptionValuation.h"
#include "options/spread/OptionSpread.h"
#include "options/spread/StrategyType.h"
#include "platform/menus/Menu.h"
#include "platform/system/WorkerThread.h"
#include "platform/window/Application.h"
#include "studies/framework/ChartShell.h"
#include "tests/fakes/FakeFeed.h"
#include "tests/support/ui/SymbolChangeSupport.h"
#include "tests/support/ui/UiTestSupport.h"
#include "ui/theme/ColorScheme.h"
#include "ui/theme/VisualManager.h"
#include "views/optionchain/DlgOptionSelection.h"
#include "views/optionchain/OptionChainTable.h"
#include "views/spreadselect/spreadwidgets/AutoHideSpreadWnd.h"
#include "platform/base/UiThread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace optionchainviewtest
{
// Upper bound for the PumpUntil waits in these tests. The waits poll a condition while the UI
// thread keeps pumping, so the value decides how long a broken test hangs, not how long a passing
// one takes.
constexpr int kWaitMs = 30000;

// The expiry goes into the symbol as its raw time value, so two expirations never share a symbol.
// The strike is cut to a whole number: 250 gives "XYZ/<expiry>C250", and 250.5 would give the same
// text, so the chain uses whole strikes only.
std::string ChainOptionSymbol(std::int32_t expiry, bool call, double strike)
{
    return "XYZ/" + std::to_string(expiry) + (call ? "C" : "P") + std::to_string(static_cast<int>(strike));
}

// The third Friday of the month `ahead` months after this one.
std::int32_t ThirdFriday(int ahead)
{
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    SplitLocalTime(TodayLocal(), year, month, day, hour, minute, second);
    month += ahead;
    // The year has to be advanced before the month is reduced, because both start from the same
    // running month count. November plus 3 is 14: (14 - 1) / 12 adds one year, then 13 % 12 + 1
    // gives February.
    year += (month - 1) / 12;
    month = (month - 1) % 12 + 1;
    int fridays = 0;
    // Running to 31 is harmless in short months: the third Friday falls between the 15th and the
    // 21st, so the loop returns before it reaches a day that the month lacks.
    for (int d = 1; d <= 31; ++d)
    {
        const std::int32_t date = MakeLocalTime(year, month, d, 0, 0, 0);
        // The count grows on Fridays only, since the right side of && runs only when the weekday
        // matches.
        if (WeekdayOf(date) == 5 && ++fridays == 3)
            return date;
    }
    return -1;
}

// Top-level parent for the views under test, which are created with WS_CHILD and so need a window
// above them.
class ChainHostWnd : public CWnd
{
};

// Records what the chain asks of the program above it.
class RecordingChainShell : public IChartShell
{
public:
    // Each recorded call becomes one line of text, such as "view 34567 XYZ 4", so a test can
    // compare the whole sequence with a list of strings.
    void OpenViewForSymbol(UINT command, const std::string& symbol, int channel) override
    {
        calls.push_back("view " + std::to_string(command) + " " + symbol + " " + std::to_string(channel));
    }
    // The members with empty bodies leave no entry in calls, so the list tells nothing about
    // whether they were reached.
    void OpenOptionChainAsOf(const std::string&, std::int32_t, int) override {}
    void OpenStrategyBuilder(const std::string&, double, std::int32_t, int) override {}
    // Only the symbol and the side of the order are kept; the other fields of the order don't
    // appear in the recorded text.
    void SendOptionOrderToTicket(const ChartTicketOrder& order) override
    {
        calls.push_back("ticket " + order.symbol + " " + std::to_string(order.side));
    }
    void SendStockOrderToTicket(const ChartTicketOrder&) override {}
    void OpenRiskGraph(const std::string& symbol, const OptionSpread& spread, int channel) override
    {
        calls.push_back("risk " + Describe(symbol, spread, channel));
    }
    void SendToSpreadSelect(const std::string& symbol, const OptionSpread& spread, int channel) override
    {
        calls.push_back("select " + Describe(symbol, spread, channel));
    }
    void SendToOptionSkew(const std::string& symbol, const OptionSpread& spread, int channel) override
    {
        calls.push_back("skew " + Describe(symbol, spread, channel));
    }
    void OpenProjection(const std::string& symbol, const OptionSpread& spread, int channel) override
    {
        calls.push_back("projection " + Describe(symbol, spread, channel));
    }
    // The symbol, the channel, then each leg's quantity and option with the strategy type.
    static std::string Describe(const std::string& symbol, const OptionSpread& spread, int channel)
    {
        // One long put on channel 4 reads "XYZ 4: 1 XYZ/<expiry>P250 type <n>". Further legs would
        // be appended in their order in the spread, so a change of leg order changes the text.
        std::string text = symbol + " " + std::to_string(channel) + ":";
        for (const OptionSpread::Leg& leg : spread.legs)
            text += " " + std::to_string(leg.quantity) + " " + leg.symbol;
        return text + " type " + std::to_string(spread.strategyType);
    }
    // In call order, which the menu test relies on when it compares the list as a whole.
    std::vector<std::string> calls;
};

class OptionChainViewFixture : public testing::Test
{
protected:
    // An ASSERT that fails in here makes gtest skip the test body, but TearDown still runs, which
    // is why TearDown checks the view before it uses it.
    void SetUp() override
    {
        EnsureGuiApplication();
        // The private fonts are shared by the whole process, so only the first fixture that finds
        // no glyph font loads them.
        if (GetPrivateFonts().toolGlyphs.GetSafeHandle() == nullptr)
            GetPrivateFonts().Load();
        // Slightly larger than the 1380 by 780 views, so a view lies wholly inside its visible
        // parent and can be printed and clicked.
        ASSERT_TRUE(
            host.CreateEx(0, nullptr, "host", WS_POPUP | WS_VISIBLE, CRect(0, 0, 1400, 800), nullptr, 0));
        // Four monthlies and the weeklies a week after each: eight expirations.
        for (int ahead = 1; ahead <= 4; ++ahead)
        {
            // Counting starts with next month, so each expiration lies in the future whatever day
            // the test runs. The monthlies are also kept by themselves because the tests address
            // them by index.
            monthlies.push_back(ThirdFriday(ahead));
            expirations.push_back(ThirdFriday(ahead));
            expirations.push_back(ThirdFriday(ahead) + 7 * 86400);
        }
        // Eight expirations, 400 strikes from 50 to 449 and two sides make 6400 options, far more
        // than the table can show at once.
        std::vector<CFakeFeed::ChainOption> chain;
        for (const std::int32_t expiry : expirations)
            for (int strike = 50; strike < 450; ++strike)
                for (const bool call : {true, false})
                {
                    COption option(ChainOptionSymbol(expiry, call, strike), "XYZ", strike, expiry);
                    // The expiration type is worked out by this call and not passed to the
                    // constructor, so it has to run before the option is copied into the chain.
                    option.UpdateExpirationType();
                    chain.push_back({option, call});
                }
        feed.SetOptionChain("XYZ", chain);
    }
    void TearDown() override
    {
        // Some tests destroy the window or reset the pointer themselves, so both states have to be
        // accepted here.
        if (view && view->GetSafeHwnd() != nullptr)
            view->DestroyWindow();
        view.reset();
        host.DestroyWindow();
        // The order matters: the view and its parent go first, then the feed finishes what it was
        // delivering, and the last pump takes the messages still queued before the fixture's
        // members are destroyed.
        feed.WaitIdle();
        uitest::Pump(0);
    }
    // The services' lambdas hold the fixture's this pointer, so a view made with them must not
    // outlive the fixture.
    OptionChainServices Services()
    {
        OptionChainServices services;
        services.feed = &feed;
        services.userName = "tester";
        services.subscribeValue = [this](const std::string&, const std::string& optionSymbol,
                                         OptionValueCallback callback, FeedUserWord, int)
        {
            valued.push_back(optionSymbol);
            lastValueCallback = std::move(callback);
        };
        services.releaseValues = [this](FeedUserWord) { ++releases; };
        // The returned shared pointer stands for the pending request: the caller holds it as long
        // as it wants the reply. The fixture keeps only a weak pointer, so it can see when the
        // view lets go without keeping the handle alive itself.
        services.requestVolatility =
            [this](const SymbolHeaderRequest& request, HistoricalVolatilityLoader::Completion completion,
                   HistoricalVolatilityLoader::MessageFunction) -> std::shared_ptr<void>
        {
            auto handle = std::make_shared<int>(0);
            if (deferVolatility)
            {
                // The completion is stored with its request, so a test can answer later, after a
                // symbol change, or not at all.
                deferredVolatility.emplace_back(request, std::move(completion));
                volatilityHandle = handle;
                return handle;
            }
            SymbolHeaderResponse record;
            record.symbol = request.symbol;
            record.hv45 = 30;
            // Without deferral the reply arrives inside the request call, before the caller has
            // received the handle, so the view has its volatility from the start.
            completion(request, record);
            handle = std::make_shared<int>(0);
            volatilityHandle = handle;
            return handle;
        };
        services.interestRatePercent = [] { return 2.0; };
        return services;
    }
    // Returns void because the ASSERT macros leave the function with a plain return. The default
    // channel of -1 is the unlinked case that the link test examines.
    void MakeView(int channel = -1)
    {
        view = std::make_unique<OptionChainView>(channel, Services());
        ASSERT_TRUE(
            view->Create(nullptr, "chain", WS_CHILD | WS_VISIBLE, CRect(0, 0, 1380, 780), &host, 100));
    }
    // Goes to the underlying only; the options need quotes of their own.
    void PushPrice(double last)
    {
        CFakeFeed::Quote quote;
        quote.last = last;
        quote.bid = last - 0.05;
        quote.ask = last + 0.05;
        feed.PushQuote("XYZ", quote);
    }
    bool Built()
    {
        // Both conditions are needed, as the state a test may rely on is a table that has groups
        // and has stopped waiting.
        return uitest::PumpUntil([&] { return !Info().GetGroups().empty() && !Info().IsWaiting(); }, kWaitMs);
    }
    // Symbol set, the price pushed once the underlying streams, the table built.
    bool Load(double price = 250)
    {
        // The result is false when the stream never starts or the table is never built, so callers
        // wrap the call in ASSERT_TRUE and stop there.
        view->SetSymbol("XYZ", 0, 0, 0, 1);
        if (!uitest::PumpUntil([&] { return feed.GetStreamingSymbols().count("XYZ") != 0; }, kWaitMs))
            return false;
        PushPrice(price);
        return Built();
    }
    // Fetched from the view on each call and not cached, so it follows when a test replaces the
    // view; a reference kept from an earlier view would dangle.
    OptionChainInfo& Info() { return view->GetInfo(); }
    CMXTableCtrl& Table() { return Info().GetTable(); }
    // The display index of the strike row of a group's strike.
    int RowOf(std::int32_t expiry, double strike)
    {
        // Goes through the rows as displayed, with group rows and gaps among them, because the
        // index is later handed to GetCellRect. It holds only until the table scrolls rows in or
        // out of the model or is rebuilt, so tests look it up just before use.
        for (int i = 0; i < Table().GetVisibleRowCount(); ++i)
        {
            auto* sub = dynamic_cast<COptionChainSubRow*>(Table().GetRowAt(i));
            // The cast drops group rows, and the gap test comes before the strike and the call are
            // read.
            if (sub == nullptr || sub->data->IsGap() || sub->data->strike != strike)
                continue;
            // The same strike appears once under each expiration, so the strike alone would find
            // the first group's row for every expiry.
            if (sub->data->call->descriptor.expiry == expiry)
                return i;
        }
        return -1;
    }
    std::string NoticeText()
    {
        // A notice counts only when it is the sole top-level row; any other table content gives an
        // empty string, which no expected notice equals.
        if (Table().GetTopLevelRowCount() != 1)
            return {};
        auto* notice = dynamic_cast<CMXNotificationRow*>(Table().GetTopLevelRow(0));
        return notice != nullptr ? notice->text : std::string();
    }
    // The options of the displayed strike rows between the first and the last visible row.
    std::set<std::string> VisibleOptions()
    {
        std::set<std::string> options;
        // The last visible row is included. Each strike row adds two symbols, its call and its
        // put, so the size of the set can be compared directly with the number of option
        // subscriptions.
        for (int i = Table().GetFirstRow(); i <= Table().GetLastVisibleRow(); ++i)
            if (auto* sub = dynamic_cast<COptionChainSubRow*>(Table().GetRowAt(i)); sub && !sub->data->IsGap())
            {
                options.insert(sub->data->call->descriptor.symbol);
                options.insert(sub->data->put->descriptor.symbol);
            }
        return options;
    }
    void ShowAllStrikes()
    {
        // Works on a copy of the criteria and passes it on, since the rebuild starts from
        // OnCriteriaChanged. A strikesPerSide of -1 lifts the limit.
        OptionChainCriteria criteria = Info().GetCriteria();
        criteria.strikesPerSide = -1;
        Info().OnCriteriaChanged(criteria);
        // The rebuild finishes later, so the wait ends only when the first group holds all 400
        // strikes of the chain.
        ASSERT_TRUE(uitest::PumpUntil(
            [&] { return !Info().GetGroups().empty() && Info().GetGroups().begin()->second->rows.size() == 400; },
            kWaitMs));
    }

    // Declared ahead of the host and the view, so it is destroyed after them; the view's services
    // hold its address.
    CFakeFeed feed;
    ChainHostWnd host;
    std::unique_ptr<OptionChainView> view;
    // In ascending order, so index 0 is the nearest monthly and index 1 the next one.
    std::vector<std::int32_t> monthlies;
    std::vector<std::int32_t> expirations;
    // One entry per valuation request, in order. The last entry belongs to lastValueCallback,
    // which the threading test uses as a pair.
    std::vector<std::string> valued;
    OptionValueCallback lastValueCallback;
    int releases = 0;
    std::weak_ptr<int> volatilityHandle;
    // Volatility requests the test answers itself, when set.
    bool deferVolatility = false;
    // Requests in the order they were made, so back() is the latest one.
    std::vector<std::pair<SymbolHeaderRequest, HistoricalVolatilityLoader::Completion>> deferredVolatility;
};

TEST_F(OptionChainViewFixture, WaitsForChainAndPriceThenBuildsTheDefaultExpirations)
{
    MakeView();
    view->SetSymbol("XYZ", 0, 0, 0, 1);
    std::string title;
    view->GetWindowText(title);
    EXPECT_EQ(title, "Option Chain: XYZ");
    EXPECT_EQ(NoticeText(), "Waiting for Data");
    // The chain alone builds nothing: the table waits for a price.
    ASSERT_TRUE(uitest::PumpUntil([&] { return feed.GetStreamingSymbols().count("XYZ") != 0; }, kWaitMs));
    // Once the feed is idle and its messages have been pumped, the chain has had its chance to
    // arrive, so the table still waiting can be put down to the missing price.
    feed.WaitIdle();
    uitest::Pump(50);
    EXPECT_TRUE(Info().IsWaiting());
    EXPECT_EQ(NoticeText(), "Waiting for Data");

    PushPrice(250);
    ASSERT_TRUE(Built());
    EXPECT_EQ(Info().GetCriteria().expirations, (std::vector<std::int32_t>{monthlies[0], monthlies[1]}))
        << "two monthlies at least 11 days apart";
    // With 0.0 as the sole anchor the rows centre on the price: 250 gives the strikes 247 to 253.
    EXPECT_EQ(Info().GetCriteria().anchorStrikes, std::set<double>{0.0});
    const OptionChainExpiration& first = *Info().GetGroups().begin()->second;
    EXPECT_EQ(first.callAtTheMoney, 250);
    EXPECT_EQ(first.putAtTheMoney, 250);
    ASSERT_EQ(first.rows.size(), 7u) << "three strikes each side of the money";
    EXPECT_TRUE(first.rows.at(250)->call->atTheMoney);
    EXPECT_FALSE(first.rows.at(249)->call->atTheMoney);
    EXPECT_EQ(Info().GetVolatility().hv45, 30) << "the volatility reply was taken";

    // A later price only moves the probabilities.
    const double before = Info().FindOption(ChainOptionSymbol(monthlies[0], true, 250))->itmProbability;
    PushPrice(260);
    // The price reaches the view through its message queue, so it has to be waited for before the
    // probabilities are compared.
    ASSERT_TRUE(uitest::PumpUntil([&] { return Info().GetUnderlyingPrice() == 260; }, kWaitMs));
    // The table keeps its centre at 250 although the price is now 260; recentring takes a new
    // OnCriteriaChanged, as a later test shows.
    EXPECT_EQ(Info().GetGroups().begin()->second->callAtTheMoney, 250) << "no rebuild";
    EXPECT_GT(Info().FindOption(ChainOptionSymbol(monthlies[0], true, 250))->itmProbability, before);
}

TEST_F(OptionChainViewFixture, ALateVolatilityReplyRecomputesTheProbabilitiesAndTheProvisionalDelta)
{
    // The data service answers after the table was built and the price has settled.
    deferVolatility = true;
    MakeView();
    ASSERT_TRUE(Load(250));
    // The ASSERT guards back() below, which is undefined on an empty vector.
    ASSERT_FALSE(deferredVolatility.empty());
    // Strike 253 is the outermost row of the default seven. Its call is three points out of the
    // money and its put three points in, so the two probabilities must land on opposite sides of
    // 50.
    const COptionChainStrikeData* call = Info().FindOption(ChainOptionSymbol(monthlies[0], true, 253));
    const COptionChainStrikeData* put = Info().FindOption(ChainOptionSymbol(monthlies[0], false, 253));
    ASSERT_NE(call, nullptr);
    ASSERT_NE(put, nullptr);
    const double before = call->itmProbability;

    // Bound by reference, so the stored completion itself is called and not a copy.
    auto& [request, completion] = deferredVolatility.back();
    SymbolHeaderResponse record;
    record.symbol = request.symbol;
    record.hv45 = 30;
    completion(request, record);
    // The call and put pointers are read again after the reply, which works because the reply
    // recomputes the existing strike data and doesn't rebuild the rows.
    ASSERT_TRUE(uitest::PumpUntil([&] { return call->itmProbability != before; }, kWaitMs))
        << "still " << before << "% without a new price";
    // Three points out of the money a month or so out at 30%: a little under even.
    EXPECT_GT(call->itmProbability, 25.0);
    EXPECT_LT(call->itmProbability, 50.0);
    // An ITM probability of 40% gives a delta of 0.40 for the call. The put's delta is negative,
    // so 60% gives -0.60.
    EXPECT_NEAR(call->delta, call->itmProbability / 100, 1e-12) << "the provisional delta follows";
    EXPECT_GT(put->itmProbability, 50.0);
    EXPECT_NEAR(put->delta, -put->itmProbability / 100, 1e-12);
}

// Until the volatility record comes, the probabilities and the provisional delta are blank
// rather than a certain 0 or 100%; the record and a row's first valuation are painted as they
// come, not at the next flash tick (stopped here, so only that painting can show them).
TEST_F(OptionChainViewFixture, CellsWaitForTheVolatilityAndFirstValuesPaintAtOnce)
{
    deferVolatility = true;
    MakeView();
    ASSERT_TRUE(Load(250));
    ASSERT_FALSE(deferredVolatility.empty());
    // Comes after Load, so that the timer the built table uses is the one stopped.
    view->KillTimer(OptionChainInfo::kFlashTimer);
    const std::string symbol = ChainOptionSymbol(monthlies[0], true, 253);
    const COptionChainStrikeData* call = Info().FindOption(symbol);
    ASSERT_NE(call, nullptr);
    // DBL_MIN is the marker for "no value" in the strike data, so an exact comparison is right
    // here; a computed 0 would differ from it.
    EXPECT_EQ(call->itmProbability, DBL_MIN);
    EXPECT_EQ(call->breakEvenProbability, DBL_MIN);
    EXPECT_EQ(call->delta, DBL_MIN) << "no provisional delta without a volatility";
    for (const auto& [expiry, group] : Info().GetGroups())
        for (const auto& [strike, row] : group->rows)
            if (!row->IsGap())
            {
                // Gap rows are passed over because they carry no option data to check.
                ASSERT_EQ(row->call->itmProbability, DBL_MIN) << strike;
            }

    // Titles are matched on the call side only, since the put side is a separate set of columns
    // with its own isCall flag. The result is -1 if no column has the title.
    const auto columnOf = [&](const std::string& title)
    {
        for (int i = 0; i < Table().GetColumnCount(); ++i)
            if (auto* side = dynamic_cast<COptionChainParser*>(Table().GetColumnParser(i));
                side != nullptr && side->title == title && side->isCall)
                return i;
        return -1;
    };
    const int row = RowOf(monthlies[0], 253);
    ASSERT_GE(row, 0);
    // Compares pixels and not data, because the data can be right while the cell on screen is
    // still old.
    const auto cellPixels = [&](const std::string& title)
    {
        const CRect cell = Table().GetCellRect(columnOf(title), row);
        const uitest::WindowImage image = uitest::PrintWindowToImage(&Table());
        std::vector<COLORREF> pixels;
        for (int y = cell.top; y < cell.bottom; ++y)
            for (int x = cell.left; x < cell.right; ++x)
                pixels.push_back(image.Pixel(x, y));
        return pixels;
    };
    // The picture of the blank cell has to be taken before the reply is given, otherwise there is
    // nothing to compare with.
    const std::vector<COLORREF> blankItm = cellPixels("ITM");
    auto& [request, completion] = deferredVolatility.back();
    SymbolHeaderResponse record;
    record.symbol = request.symbol;
    record.hv45 = 30;
    completion(request, record);
    EXPECT_TRUE(uitest::PumpUntil([&] { return cellPixels("ITM") != blankItm; }, kWaitMs))
        << "the probability painted when the volatility came";
    EXPECT_GT(call->itmProbability, 25.0);

    // Taken after the volatility has been painted, so a change from here on comes from the
    // valuation and not from the earlier reply.
    const std::vector<COLORREF> blankIv = cellPixels("IV");
    ASSERT_TRUE(lastValueCallback);
    // The callback may have been handed over for another option: the symbol passed in decides
    // which row receives the values. The last value, 0.31, is a fraction and is stored as 31
    // percent.
    lastValueCallback(symbol, OptionSpreadCalculatedNonsense{0.4, 0.03, 0.1, 0.2, -0.05, 0.31});
    EXPECT_TRUE(uitest::PumpUntil([&] { return cellPixels("IV") != blankIv; }, kWaitMs))
        << "the first valuation painted when it came";
    EXPECT_DOUBLE_EQ(call->impliedVolatility, 31.0);
}

TEST_F(OptionChainViewFixture, ASymbolChangeWithRepliesInFlightEndsOnTheNewSymbolAlone)
{
    // Five strikes from 90 to 110 on one expiration, with symbols such as "ABC/C105" that can't be
    // mistaken for one of XYZ.
    std::vector<CFakeFeed::ChainOption> small;
    for (int strike = 90; strike <= 110; strike += 5)
        for (const bool call : {true, false})
        {
            COption option("ABC/" + std::string(call ? "C" : "P") + std::to_string(strike), "ABC", strike,
                           monthlies[0]);
            option.UpdateExpirationType();
            small.push_back({option, call});
        }
    feed.SetOptionChain("ABC", small);
    deferVolatility = true;
    // Answers each stored request for the symbol and does nothing when there is none, so this step
    // can also run before the request has been made.
    const auto answer = [&](const std::string& symbol, double hv45)
    {
        for (auto& [request, completion] : deferredVolatility)
            if (request.symbol == symbol)
            {
                SymbolHeaderResponse record;
                record.symbol = symbol;
                record.hv45 = hv45;
                completion(request, record);
            }
    };
    // Waits for the stream first, because the new symbol's subscription may still be on its way
    // when this step comes up.
    const auto push = [&](const std::string& symbol, double last)
    {
        ASSERT_TRUE(
            uitest::PumpUntil([&] { return feed.GetStreamingSymbols().count(symbol) != 0; }, kWaitMs));
        CFakeFeed::Quote quote;
        quote.last = last;
        feed.PushQuote(symbol, quote);
    };
    uitest::SymbolChangeScenario scenario;
    // Runs afresh for each order of the steps. The old window goes first and the stored
    // completions are dropped after it, so no answer in this round can reach a view from the round
    // before.
    scenario.start = [&]
    {
        if (view && view->GetSafeHwnd() != nullptr)
            view->DestroyWindow();
        deferredVolatility.clear();
        MakeView();
        view->SetSymbol("XYZ", 0, 0, 0, 1);
    };
    scenario.change = [&] { view->SetSymbol("ABC", 0, 0, 0, 1); };
    scenario.steps = {
        {"old volatility", [&] { answer("XYZ", 5); }},
        {"old price",
         [&]
         {
             // Pushed without waiting for the stream: after the change to ABC the XYZ subscription
             // may be gone, and waiting for it could then never succeed.
             CFakeFeed::Quote quote;
             quote.last = 250;
             feed.PushQuote("XYZ", quote);
         }},
        {"new price", [&] { push("ABC", 100); }},
        {"new volatility", [&] { answer("ABC", 30); }},
    };
    scenario.ready = [&] { return !Info().GetGroups().empty() && !Info().IsWaiting(); };
    scenario.check = [&]
    {
        EXPECT_EQ(Info().GetSymbol(), "ABC");
        EXPECT_EQ(Info().GetUnderlyingPrice(), 100);
        EXPECT_EQ(Info().GetVolatility().symbol, "ABC");
        EXPECT_EQ(Info().GetVolatility().hv45, 30);
        EXPECT_EQ(Info().FindOption(ChainOptionSymbol(monthlies[0], true, 250)), nullptr);
        const COptionChainStrikeData* call = Info().FindOption("ABC/C105");
        ASSERT_NE(call, nullptr);
        // Above 1 and not merely changed, so neither the DBL_MIN blank nor a result from XYZ's
        // volatility ends the wait.
        ASSERT_TRUE(uitest::PumpUntil([&] { return call->itmProbability > 1; }, kWaitMs));
        // The call is 5% out of the money. At 30% a year, one month's typical move is about 8.7%
        // of the price, so 5% is well within reach. At 5% a year it is about 1.4%, and the
        // probability would be close to zero.
        EXPECT_GT(call->itmProbability, 15.0) << "ABC's 30%, not XYZ's 5%";
        EXPECT_LT(call->itmProbability, 45.0);
    };
    uitest::RunSymbolChangeInEveryOrder(scenario);
}

// Reset to the money after the price moved, with the valuation worker itself on the feed:
// the table is built around the new price and the options of the rows new to it are solved
// as the ones that stayed.
TEST_F(OptionChainViewFixture, ARecentredTableGetsTheWorkersValuesInEveryVisibleRow)
{
    // The tracker and the valuation both fetch the feed through a function, which here hands them
    // the fixture's fake.
    IVTracker tracker([this] { return static_cast<IDataFeed*>(&feed); });
    LiveOptionValuation live(tracker, [this] { return static_cast<IDataFeed*>(&feed); });
    std::thread worker([&] { tracker.Run([](IVCurrentState& state) { ValueOptionState(state); }); });
    // Ends the worker on every way out of the test, including a failed ASSERT: destroying a
    // std::thread that is still joinable terminates the program. Declared after the thread, so its
    // destructor runs first, and Stop comes before join because Run returns only once stopped.
    struct StopWorker
    {
        IVTracker& tracker;
        std::thread& worker;
        ~StopWorker()
        {
            tracker.Stop();
            worker.join();
        }
    } stop{tracker, worker};
    OptionChainServices services = Services();
    // Replaces the fixture's recording functions, so valued and lastValueCallback stay unused in
    // this test. The lambdas refer to local objects, which ties the view's life to this function.
    services.subscribeValue = [&](const std::string& underlying, const std::string& optionSymbol,
                                  OptionValueCallback callback, FeedUserWord user, int)
    { live.Add(underlying, optionSymbol, std::move(callback), user); };
    services.releaseValues = [&](FeedUserWord user) { live.RemoveSubscriber(user); };
    view = std::make_unique<OptionChainView>(-1, services);
    ASSERT_TRUE(view->Create(nullptr, "chain", WS_CHILD | WS_VISIBLE, CRect(0, 0, 1380, 780), &host, 100));
    // Every shown option is quoted five over its intrinsic value at the price.
    std::set<std::string> quoted;
    // Each option is quoted once, the first time it is seen, so the second call after the
    // recentring quotes only the options that are new. An unknown option is skipped before it is
    // marked as quoted.
    const auto quoteVisible = [&](double price)
    {
        for (const std::string& option : VisibleOptions())
        {
            const COptionChainStrikeData* data = Info().FindOption(option);
            if (data == nullptr || !quoted.insert(option).second)
                continue;
            // A quote is pushed only once the view has subscribed to the option.
            ASSERT_TRUE(
                uitest::PumpUntil([&] { return feed.GetStreamingSymbols().count(option) != 0; }, kWaitMs))
                << option;
            // At a price of 250 the 247 call has an intrinsic value of 3 and is quoted 7.9 to 8.1;
            // the 247 put has none and is quoted 4.9 to 5.1. The time value of five leaves the
            // solver a volatility to find in each case.
            const double intrinsic =
                std::max(0.0, data->isCall ? price - data->strike : data->strike - price);
            CFakeFeed::Quote quote;
            quote.bid = intrinsic + 4.9;
            quote.ask = intrinsic + 5.1;
            quote.last = intrinsic + 5;
            feed.PushQuote(option, quote);
        }
    };
    // A volatility counts as missing both when it is still the DBL_MIN blank and when the solver
    // left something that is not finite.
    const auto allValued = [&]
    {
        for (const std::string& option : VisibleOptions())
        {
            const COptionChainStrikeData* data = Info().FindOption(option);
            if (data == nullptr || data->impliedVolatility == DBL_MIN ||
                !std::isfinite(data->impliedVolatility))
                return false;
        }
        return true;
    };
    // Lists the options that failed the same test, for the message when the wait runs out.
    const auto unvalued = [&]
    {
        std::string text;
        for (const std::string& option : VisibleOptions())
            if (const COptionChainStrikeData* data = Info().FindOption(option);
                data != nullptr &&
                (data->impliedVolatility == DBL_MIN || !std::isfinite(data->impliedVolatility)))
                text += " " + option;
        return text;
    };
    ASSERT_TRUE(Load(250));
    quoteVisible(250);
    ASSERT_TRUE(uitest::PumpUntil(allValued, kWaitMs)) << "unvalued:" << unvalued();

    PushPrice(260);
    ASSERT_TRUE(uitest::PumpUntil([&] { return Info().GetUnderlyingPrice() == 260; }, kWaitMs));
    // Passing the unchanged criteria is enough to rebuild the table, and the rebuild takes its
    // centre from the current price of 260.
    Info().OnCriteriaChanged(Info().GetCriteria());
    ASSERT_TRUE(uitest::PumpUntil(
        [&]
        { return !Info().GetGroups().empty() && Info().GetGroups().begin()->second->callAtTheMoney == 260; },
        kWaitMs));
    quoteVisible(260);
    EXPECT_TRUE(uitest::PumpUntil(allValued, kWaitMs)) << "unvalued:" << unvalued();
    // The view has to go before the tracker and the valuation it calls through its services.
    // TearDown would be too late, as those are locals of this function.
    view->DestroyWindow();
    view.reset();
}

TEST_F(OptionChainViewFixture, OnlyVisibleRowsHoldQuotesAndOneWheelBurstResubscribesOnce)
{
    MakeView();
    ASSERT_TRUE(Load());
    // With 400 rows for each of two expirations only a small part fits the window, so visible and
    // not visible rows can be told apart.
    ShowAllStrikes();
    feed.WaitIdle();
    uitest::Pump(20);
    std::set<std::string> visible = VisibleOptions();
    ASSERT_FALSE(visible.empty());
    // Counts calls and puts alike, two for each visible strike row.
    EXPECT_EQ(Info().GetSubscribedOptionCount(), static_cast<int>(visible.size()));
    for (const std::string& option : visible)
        EXPECT_NE(Info().FindOption(option)->quote, nullptr) << option;
    // Strike 440 of the second expiration lies near the very end of the table, well below the
    // window, and must not have been subscribed even for a moment.
    EXPECT_EQ(Info().FindOption(ChainOptionSymbol(monthlies[1], true, 440))->quote, nullptr);
    EXPECT_EQ(feed.GetQuoteSubscribeCount(ChainOptionSymbol(monthlies[1], true, 440)), 0);

    const int before = Info().GetResubscribeCount();
    CRect client;
    Table().GetClientRect(&client);
    // The wheel goes to the window with the focus, as the user's click gives it.
    Table().SetFocus();
    // Five notches towards the user scroll the table down; together they count as one burst.
    for (int i = 0; i < 5; ++i)
        uitest::SendMouseWheel(&Table(), -WHEEL_DELTA, client.CenterPoint());
    EXPECT_EQ(Info().GetResubscribeCount(), before) << "nothing until the wheel rests";
    ASSERT_TRUE(uitest::PumpUntil([&] { return Info().GetResubscribeCount() > before; }, kWaitMs));
    // The extra time gives a second, unwanted resubscription the chance to show up before the
    // count is compared.
    uitest::Pump(400);
    EXPECT_EQ(Info().GetResubscribeCount(), before + 1) << "one resubscription per burst";
    const std::set<std::string> after = VisibleOptions();
    EXPECT_NE(after, visible);
    EXPECT_EQ(Info().GetSubscribedOptionCount(), static_cast<int>(after.size()));
    // An option that stayed visible kept its feed subscription throughout.
    for (const std::string& option : after)
        if (visible.count(option) != 0)
        {
            // The first option found in both sets is tested and the loop then ends. The feed is
            // made idle first so that an unsubscribe still in progress would be counted.
            feed.WaitIdle();
            EXPECT_EQ(feed.GetQuoteUnsubscribeCount(option), 0) << option;
            break;
        }
}

TEST_F(OptionChainViewFixture, QuoteBurstPostsOnceAndHighlightsTheBidForTwoSeconds)
{
    MakeView();
    ASSERT_TRUE(Load());
    const std::string option = ChainOptionSymbol(monthlies[0], true, 248);
    ASSERT_TRUE(uitest::PumpUntil([&] { return feed.GetStreamingSymbols().count(option) != 0; }, kWaitMs));
    // Lets what is left from loading go through, so the post count taken next starts from rest.
    uitest::Pump(50);
    const int posts = Info().GetPostCount();
    // Taken before the burst, hence before the highlight can begin.
    const std::uint64_t before = GetTickCount64();
    // The UI thread does not pump while the feed delivers the burst.
    for (int i = 0; i < 10; ++i)
    {
        CFakeFeed::Quote quote;
        quote.bid = 2.0 + 0.01 * i;
        quote.ask = 2.2 + 0.01 * i;
        feed.PushQuote(option, quote);
    }
    // Waits for the feed's thread without pumping, so the first message is still in the queue when
    // the last of the ten quotes arrives. Pumping here would allow further posts.
    ASSERT_TRUE(feed.WaitIdle());
    EXPECT_EQ(Info().GetPostCount(), posts + 1) << "one 0x8003 for the burst";

    const int row = RowOf(monthlies[0], 248);
    ASSERT_GE(row, 0);
    // Column 10 is the call side's bid, the same index that the click test uses.
    const CRect cell = Table().GetCellRect(10, row);
    // A point near the cell's corner shows the background colour and keeps clear of the digits.
    const CPoint corner(cell.left + 2, cell.top + 2);
    const COLORREF marked = GetColorScheme().markedCellBackground;
    ASSERT_TRUE(uitest::PumpUntil([&] { return uitest::PrintWindowToImage(&Table()).Pixel(corner.x, corner.y) == marked; },
                                  kWaitMs));
    // Has to follow the wait for the marked colour: before the highlight appears the pixel differs
    // too, and this wait would end at once.
    ASSERT_TRUE(uitest::PumpUntil([&] { return uitest::PrintWindowToImage(&Table()).Pixel(corner.x, corner.y) != marked; },
                                  kWaitMs));
    EXPECT_GE(GetTickCount64() - before, 2000u) << "the highlight lasts two seconds";
}

// The break-even probability follows the option's own bid, ask and last: a quote of the
// option alone, with the underlying unchanged, recomputes it. The table paints the value
// without the lock, so the feed's thread leaves it to the UI thread.
TEST_F(OptionChainViewFixture, AnOptionsOwnQuoteRecomputesItsBreakEvenOnTheUiThread)
{
    MakeView();
    ASSERT_TRUE(Load());
    const std::string option = ChainOptionSymbol(monthlies[0], true, 248);
    ASSERT_TRUE(uitest::PumpUntil([&] { return feed.GetStreamingSymbols().count(option) != 0; }, kWaitMs));
    const int row = RowOf(monthlies[0], 248);
    ASSERT_GE(row, 0);
    auto* sub = dynamic_cast<COptionChainSubRow*>(Table().GetRowAt(row));
    ASSERT_NE(sub, nullptr);
    // A reference into the live strike data, so the reads below see what the view writes without a
    // new lookup.
    const COptionChainStrikeData& call = *sub->data->call;
    ASSERT_TRUE(feed.WaitIdle());
    // Whatever is still pending gets written here, so that the first value remembered stays put
    // until the quote below.
    uitest::Pump(0);
    double previous = call.breakEvenProbability;
    for (const double mid : {4.0, 9.0})
    {
        CFakeFeed::Quote quote;
        quote.bid = mid - 0.1;
        quote.ask = mid + 0.1;
        feed.PushQuote(option, quote);
        // The feed has delivered the quote by now but the UI thread hasn't pumped, so a value that
        // changed at this point could only have been written by the feed's thread.
        ASSERT_TRUE(feed.WaitIdle());
        EXPECT_EQ(call.breakEvenProbability, previous) << "written on the feed's thread, mid " << mid;
        ASSERT_TRUE(uitest::PumpUntil([&] { return call.breakEvenProbability != previous; }, kWaitMs))
            << "mid " << mid;
        EXPECT_NE(call.breakEvenProbability, DBL_MIN) << "mid " << mid;
        previous = call.breakEvenProbability;
    }
    // A dearer call needs a larger move: its break-even is less likely.
    EXPECT_GT(previous, 0.0);
    // At a mid of 4 the 248 call breaks even at 252, at a mid of 9 at 257. Both lie above the
    // price of 250, so the probability stays under even.
    EXPECT_LT(previous, 50.0);
}

// Valuation results arrive on the valuation service's thread while the table paints the
// strike data on the UI thread: the result waits as a pending bit and the UI thread writes it.
TEST_F(OptionChainViewFixture, AValuationFromItsThreadIsWrittenOnTheUiThread)
{
    MakeView();
    ASSERT_TRUE(Load());
    ASSERT_TRUE(uitest::PumpUntil([&] { return !valued.empty() && lastValueCallback != nullptr; }, kWaitMs));
    // valued.back() and lastValueCallback come from the same request.
    const std::string option = valued.back();
    const COptionChainStrikeData* data = Info().FindOption(option);
    ASSERT_NE(data, nullptr);
    const double before = data->gamma;
    // The first value is the delta, the second the gamma and the last the implied volatility as a
    // fraction, as the checks below show.
    OptionSpreadCalculatedNonsense values{0.55, 0.04, 0.01, 0.2, -0.05, 0.31};
    std::thread valuation([&] { lastValueCallback(option, values); });
    // After the join the callback has run to its end while the UI thread hasn't pumped, which
    // makes the next two checks free of timing.
    valuation.join();
    EXPECT_EQ(data->gamma, before) << "written on the valuation thread";
    EXPECT_NE(Info().GetPendingBits() & OptionChainInfo::PendingGreeks, 0);
    ASSERT_TRUE(uitest::PumpUntil([&] { return data->gamma == 0.04; }, kWaitMs));
    EXPECT_EQ(data->delta, 0.55);
    EXPECT_DOUBLE_EQ(data->impliedVolatility, 31.0);
    // A result for an option the chain no longer shows is dropped.
    std::thread stale([&] { lastValueCallback("XYZ NOT IN THE CHAIN", values); });
    stale.join();
    // The pending bit is cleared for the unknown symbol too, so a dropped result doesn't hold up
    // later ones.
    ASSERT_TRUE(uitest::PumpUntil(
        [&] { return (Info().GetPendingBits() & OptionChainInfo::PendingGreeks) == 0; }, kWaitMs));
}

TEST_F(OptionChainViewFixture, FailedPastDateChainReloadsLive)
{
    MakeView();
    // No historical side is installed here, so a past day's chain fails.
    view->SetSymbolAndDate("XYZ", TodayLocal() - 30 * 86400);
    // The live stream for the underlying starts only as the fallback takes effect, and the price
    // is pushed after that.
    ASSERT_TRUE(uitest::PumpUntil([&] { return feed.GetStreamingSymbols().count("XYZ") != 0; }, kWaitMs));
    PushPrice(250);
    ASSERT_TRUE(Built());
    // An asOfDate of -1 means live, so the failed date isn't kept in the criteria.
    EXPECT_EQ(Info().GetCriteria().asOfDate, -1);
    EXPECT_FALSE(Info().GetHeader()->historical);
    EXPECT_FALSE(Info().GetGroups().begin()->second->historical);
}

TEST_F(OptionChainViewFixture, LinkRulesAndLinkMessages)
{
    MakeView(7);
    struct Case
    {
        int own;
        int source;
        bool force;
        bool applied;
    };
    // In these cases equal channels match, a 5 on either side lets the symbol through, and force
    // overrides a mismatch. A view on -1 ignores channel 3 but accepts a source of -1.
    const Case cases[] = {{7, 3, false, false}, {7, 5, false, true}, {7, 7, false, true}, {5, 3, false, true},
                          {-1, 3, false, false}, {-1, -1, false, true}, {-1, 3, true, true}};
    int n = 0;
    for (const Case& c : cases)
    {
        Info().SetLinkChannel(c.own);
        // A new symbol for each case, so a symbol accepted earlier can't make a refused one look
        // applied.
        const std::string symbol = "S" + std::to_string(n++);
        Info().SetSymbol(symbol, c.source, c.force);
        EXPECT_EQ(Info().GetSymbol() == symbol, c.applied) << "own " << c.own << " source " << c.source;
    }
    Info().SetLinkChannel(2);
    // Forced, because source 0 need not match the view's channel of 2.
    Info().SetSymbol("XYZ", 0, true);
    const int reloads = Info().GetPostCount();
    LinkManager::GetInstance().PublishText(2, "XYZ");
    // Compared without pumping, as the message would have been posted within PublishText.
    EXPECT_EQ(Info().GetPostCount(), reloads) << "the current symbol does nothing";
    LinkManager::GetInstance().PublishText(2, "ABC/240315C100");
    EXPECT_EQ(Info().GetSymbol(), "ABC") << "an option symbol loads its underlying";
}

TEST_F(OptionChainViewFixture, PageRecordRoundTrip)
{
    MakeView(3);
    ASSERT_TRUE(Load());
    OptionChainCriteria chosen = Info().GetCriteria();
    chosen.strikesPerSide = 2;
    // Adds a fixed strike to the default anchor, so the record has to carry a set with more than
    // one entry.
    chosen.anchorStrikes = {0.0, 260.0};
    Info().OnCriteriaChanged(chosen);
    ASSERT_TRUE(uitest::PumpUntil([&] { return Info().GetCriteria().strikesPerSide == 2 && !Info().GetGroups().empty(); },
                                  kWaitMs));
    // mkdtemp writes the folder's final name into the X characters, so this has to be a writable
    // array and not a string literal.
    char folderTemplate[] = "/tmp/chainpageXXXXXX";
    ASSERT_NE(mkdtemp(folderTemplate), nullptr);
    const std::string path = std::string(folderTemplate) + "/page";
    {
        CFlexiStore store;
        ASSERT_TRUE(store.Open(path, CFlexiStore::modeWrite));
        view->SaveSettings(store);
        // Closed before the second view opens the same path for reading.
        store.Close();
    }
    // Starts on channel -1, so the 3 found afterwards can only have come from the record.
    auto second = std::make_unique<OptionChainView>(-1, Services());
    ASSERT_TRUE(second->Create(nullptr, "chain2", WS_CHILD | WS_VISIBLE, CRect(0, 0, 1380, 780), &host, 101));
    {
        CFlexiStore store;
        ASSERT_TRUE(store.Open(path, CFlexiStore::modeRead));
        second->LoadSettings(store, 0);
    }
    EXPECT_EQ(second->GetInfo().GetSymbol(), "XYZ");
    EXPECT_EQ(second->GetLinkChannel(), 3);
    EXPECT_EQ(second->GetInfo().GetCriteria(), Info().GetCriteria());
    // TearDown knows only the fixture's own view, so this one is destroyed here, while its parent
    // still exists.
    second->DestroyWindow();
    std::filesystem::remove_all(folderTemplate);
}

TEST_F(OptionChainViewFixture, BidAndAskClicksBuildTheSpread)
{
    MakeView();
    ASSERT_TRUE(Load());
    const std::string option = ChainOptionSymbol(monthlies[0], true, 250);
    ASSERT_TRUE(uitest::PumpUntil([&] { return Info().FindOption(option)->quote != nullptr; }, kWaitMs));
    CAutoHideSpreadWnd& panel = *Info().GetSpreadPanel();
    // The panel's own spread for the new symbol comes first; the clicks change it after.
    ASSERT_TRUE(uitest::PumpUntil([&] { return !panel.GetWorkingSpread().spread.legs.empty(); }, kWaitMs));
    const int row = RowOf(monthlies[0], 250);
    ASSERT_GE(row, 0);
    const CPoint ask = Table().GetCellRect(11, row).CenterPoint();
    const CPoint bid = Table().GetCellRect(10, row).CenterPoint();
    // Ctrl clears whatever the panel put there by itself, leaving one leg of quantity 1 as a known
    // start.
    uitest::SendClick(&Table(), MK_LBUTTON, ask, MK_CONTROL);
    ASSERT_EQ(panel.GetWorkingSpread().spread.legs.size(), 1u) << "Ctrl replaces the spread";
    EXPECT_EQ(panel.GetLegQuantity(option, true), 1);
    // Elsewhere in the cell, so that the second press is no double click.
    uitest::SendClick(&Table(), MK_LBUTTON, ask + CSize(10, 0));
    EXPECT_EQ(panel.GetLegQuantity(option, true), 2);
    // A click on the ask adds one contract and a click on the bid takes one away: 1, then 2, then
    // 1 again.
    uitest::SendClick(&Table(), MK_LBUTTON, bid);
    EXPECT_EQ(panel.GetLegQuantity(option, true), 1);

    // The ask cell shows the count on the leg's colour.
    const CRect cell = Table().GetCellRect(11, row);
    // Low in the cell and near its left edge, to hit the shade and not the text.
    const COLORREF pixel = uitest::PrintWindowToImage(&Table()).Pixel(cell.left + 2, cell.bottom - 3);
    // Either of the two shades is accepted, so the test doesn't depend on which variant the row
    // uses.
    EXPECT_TRUE(pixel == ChainLegAskShade(GetColorScheme(), false) || pixel == ChainLegAskShade(GetColorScheme(), true));
}

TEST_F(OptionChainViewFixture, ContextMenuAndItsCommands)
{
    // GetMenuItemID returns 0 for a separator, which is how the separators show up in the list.
    const auto items = [](HMENU menu)
    {
        std::vector<UINT> ids;
        for (int i = 0; i < GetMenuItemCount(menu); ++i)
            ids.push_back(GetMenuItemID(menu, i));
        return ids;
    };
    HMENU live = OptionChainInfo::MakeContextMenu(true, true);
    ASSERT_NE(live, nullptr);
    const std::vector<UINT> liveIds = items(live);
    ASSERT_GE(liveIds.size(), 4u);
    EXPECT_EQ(liveIds[0], 34582u);
    EXPECT_EQ(liveIds[1], 34583u);
    EXPECT_EQ(liveIds[2], 0u) << "a separator";
    EXPECT_EQ(liveIds.back(), 0u) << "ends with the resource's separator";
    for (const UINT gone : {34465u, 34511u, 57634u})
        EXPECT_EQ(std::count(liveIds.begin(), liveIds.end(), gone), 0) << gone;
    DestroyMenu(live);
    // The second argument is the only difference from the menu above, and without it the first two
    // commands are left out.
    HMENU past = OptionChainInfo::MakeContextMenu(true, false);
    const std::vector<UINT> pastIds = items(past);
    EXPECT_EQ(std::count(pastIds.begin(), pastIds.end(), 34582u), 0);
    EXPECT_EQ(GetMenuItemID(past, 0), 34469u);
    DestroyMenu(past);

    MakeView(4);
    ASSERT_TRUE(Load());
    RecordingChainShell shell;
    // The recorder is a local object, so the previous shell is put back before the test ends;
    // otherwise the program would keep a pointer to a dead one.
    IChartShell* previous = GetChartShell();
    SetChartShell(&shell);
    COptionChainStrikeData* option = Info().FindOption(ChainOptionSymbol(monthlies[0], false, 250));
    ASSERT_NE(option, nullptr);
    // Each command makes exactly one call, so the seven entries expected below follow this order.
    for (const UINT command : {34567u, 34486u, 34583u, 34469u, 34470u, 34471u, 34474u})
        Info().RunCommand(command, *option);
    SetChartShell(previous);
    // The views that take a spread get the option as a one-leg long put on the underlying.
    const std::string put = ChainOptionSymbol(monthlies[0], false, 250);
    const std::string longPut = "XYZ 4: 1 " + put + " type " + std::to_string(strategy_type::LongPut);
    // Command 34567 passes on the underlying while 34486 passes on the option itself.
    EXPECT_EQ(shell.calls, (std::vector<std::string>{"view 34567 XYZ 4", "view 34486 " + put + " 4",
                                                     "ticket XYZ 2", "select " + longPut, "risk " + longPut,
                                                     "skew " + longPut, "projection " + longPut}));
    // Right clicks on the strike column and on group rows give no option.
    EXPECT_EQ(Info().OptionAt(kChainStrikeColumn, RowOf(monthlies[0], 250)), nullptr);
    EXPECT_EQ(Info().OptionAt(3, 0), nullptr);
    // Column 20 lies on the put side, so the same row that gave nothing at the strike column gives
    // the put here.
    EXPECT_EQ(Info().OptionAt(20, RowOf(monthlies[0], 250)), option);
}

TEST_F(OptionChainViewFixture, DestructionDisarmsTheVolatilityRequestAndReleasesValuations)
{
    MakeView();
    ASSERT_TRUE(Load());
    ASSERT_FALSE(volatilityHandle.expired());
    ASSERT_FALSE(valued.empty()) << "visible options are valued";
    const int before = releases;
    view->DestroyWindow();
    // The fixture holds only a weak pointer, so expiry proves that the view dropped its handle
    // within DestroyWindow, without waiting for the object itself to be deleted.
    EXPECT_TRUE(volatilityHandle.expired()) << "no reply reaches the destroyed view";
    // Compared with the count before, since loading may already have released valuations.
    EXPECT_GT(releases, before);
}

TEST_F(OptionChainViewFixture, ClosingTheLastExpirationLeavesNoExpirations)
{
    MakeView();
    ASSERT_TRUE(Load());
    // Closing index 0 moves the next expiration up, so the same index is used until none is left.
    while (!Info().GetGroups().empty())
        Info().CloseExpiration(0);
    EXPECT_EQ(NoticeText(), "No expirations selected.");
    EXPECT_TRUE(Info().GetCriteria().expirations.empty());
    EXPECT_EQ(Info().GetSubscribedOptionCount(), 0);
}

TEST(OptionChainSelectionRows, AtmRowOnlyInsideTheStrikes)
{
    const std::set<double> strikes = {100, 105, 110};
    // 104.99 lies between 100 and 105, so the ATM row goes in after the first strike, at index 1,
    // and the later strikes move down by one.
    EXPECT_EQ(MakeStrikePickerRows(strikes, 104.99).texts,
              (std::vector<std::string>{"100.00", "ATM", "105.00", "110.00"}));
    EXPECT_EQ(MakeStrikePickerRows(strikes, 104.99).atmRow, 1);
    // A price equal to the last strike counts as outside, like one below the first, and gives -1
    // for no ATM row.
    EXPECT_EQ(MakeStrikePickerRows(strikes, 110).atmRow, -1);
    EXPECT_EQ(MakeStrikePickerRows(strikes, 99).atmRow, -1);
    // DBL_MIN is the marker for a missing price and gets no ATM row either.
    EXPECT_EQ(MakeStrikePickerRows(strikes, DBL_MIN).atmRow, -1);
}
} // namespace optionchainviewtest
