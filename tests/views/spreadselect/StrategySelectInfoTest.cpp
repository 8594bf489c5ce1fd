// The strategy builder's engine on the fake feed: a symbol becoming ready whatever order its
// data arrives in, a search on a hand-made chain, the result grid's texts and sorts, failures
// that end a load or a search, and the page settings.
#include "views/spreadselect/StrategySelectInfo.h"

#include "core/data/SymbolHeaderCache.h"
#include "core/links/LinkManager.h"
#include "core/store/FlexiStore.h"
#include "core/util/DisplayFormat.h"
#include "core/util/InterestRate.h"
#include "core/util/NumberText.h"
#include "options/pricing/NormalDistribution.h"
#include "platform/base/UiThread.h"
#include "tests/fakes/FakeFeed.h"
#include "tests/fakes/FakeOptionChains.h"
#include "tests/support/TempFolder.h"
#include "tests/support/ui/SymbolChangeSupport.h"
#include "tests/support/ui/UiTestSupport.h"
#include "tests/views/spreadselect/StrategySelectTestSupport.h"
#include "ui/theme/VisualManager.h"
#include "views/riskgraph/RiskGraphView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace strategyselect_test
{
// Runs the strategy builder's engine against a fake feed and a fake symbol header service. A
// symbol becomes ready once its chain, daily bars, quote and header are in; a search then builds
// candidates, waits for quotes on their legs, ranks them and fills the grid. Arriving data only
// sets pending bits, and ProcessUpdates does the work. Most tests call it by hand because their
// view has no window, while the last one lets posted messages do it. The tests share the fixture's
// helpers for making a symbol ready, searching and quoting the legs.
constexpr std::int32_t kDay = 86400;

// The risk graph without its curve work.
class BuilderView : public RiskGraphView
{
public:
    using RiskGraphView::RiskGraphView;

protected:
    void Recalculate(bool, bool) override {}
};

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::string line;
    std::istringstream in(text);
    while (std::getline(in, line))
        lines.push_back(line);
    // getline gives no entry for the empty line after a final newline. Adding it keeps one entry
    // per leg: "\n" becomes two empty lines, not one.
    if (!text.empty() && text.back() == '\n')
        lines.emplace_back();
    return lines;
}

// Each test gets a fresh feed, view and engine, with IBM and MSFT chains that share one
// expiration. Tests that need several loads replace the engine and keep the view and feed.
class StrategySelectInfoTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureGuiApplication();
        // The service is in place before any engine exists, so that header requests reach the
        // fake.
        SetSymbolHeaderService(&service);
        expiry = fakechains::MonthlyExpiry();
        feed.SetOptionChain("IBM", fakechains::MonthlyChain("IBM", expiry));
        feed.SetOptionChain("MSFT", fakechains::MonthlyChain("MSFT", expiry));
        view = std::make_unique<BuilderView>(LinkManager::kNoLink, &feed, nullptr);
        engine = std::make_unique<StrategySelectInfo>(view.get(), &feed, nullptr);
    }

    void TearDown() override
    {
        // The engine holds pointers to the view and the feed, so it goes first. The service is a
        // fixture member and is unhooked before it disappears.
        engine.reset();
        view.reset();
        feed.WaitIdle();
        SetSymbolHeaderService(nullptr);
    }

    // The quote reaches the record once the symbol streams.
    void PushWhenStreaming(const std::string& symbol, const CFakeFeed::Quote& quote)
    {
        ASSERT_TRUE(uitest::PumpUntil([&] { return feed.GetStreamingSymbols().count(symbol) != 0; }, 15000))
            << symbol;
        feed.PushQuote(symbol, quote);
        // The feed has now delivered the quote, but the engine has not handled it. That takes a
        // call to ProcessUpdates, which lets tests look at the state in between.
        ASSERT_TRUE(feed.WaitIdle());
    }

    void PushUnderlying(const std::string& symbol, double last)
    {
        CFakeFeed::Quote quote;
        // Bid and ask lie 0.05 on either side, so the mid price equals the last.
        quote.last = last;
        quote.bid = last - 0.05;
        quote.ask = last + 0.05;
        PushWhenStreaming(symbol, quote);
    }

    // Runs the view's handler until the predicate holds.
    bool ProcessUntil(const std::function<bool()>& done, int timeoutMs = 15000)
    {
        return uitest::PumpUntil(
            [&]
            {
                // The handler runs before each check, so the predicate sees the state after the
                // newest data.
                engine->ProcessUpdates();
                return done();
            },
            timeoutMs);
    }

    void MakeReady(const std::string& symbol = "IBM")
    {
        engine->SetSymbol(symbol.c_str(), LinkManager::kNoLink, true);
        PushUnderlying(symbol, 100.0);
        service.Answer(symbol);
        // The ready count goes on counting when the symbol changes. This wait therefore means
        // something only for the first symbol an engine makes ready; a later one has to wait for a
        // higher count.
        ASSERT_TRUE(ProcessUntil([&] { return engine->GetReadyCount() > 0; }));
    }

    // A search for a target of 110 at a date 20 days before the chain's expiration; every
    // option of the chain is quoted with its spread around a simple price.
    void Search(const std::set<std::string>& unquoted = {})
    {
        // Written straight to the field, so the expiration mode stays as it is; SetTargetDateMode
        // would change it too. The picked date then serves as the target date.
        engine->m_targetDateMode = 0;
        engine->m_pickedDate = expiry - 20 * kDay;
        engine->m_targetPrice = 110.0;
        engine->Go(100.0);
        QuoteCandidates(unquoted);
    }

    // The candidates' legs quoted (again, for legs whose quotes were dropped since), and the
    // ranking waited for.
    void QuoteCandidates(const std::set<std::string>& unquoted = {})
    {
        if (!engine->IsRankPending())
            return; // every quote was in already
        // Symbols in the unquoted set are left out. A test uses this for a leg the feed refuses.
        ASSERT_TRUE(QuoteCandidateLegs(feed, engine->GetCandidates(), unquoted));
        ASSERT_TRUE(ProcessUntil([&] { return !engine->IsRankPending(); }));
    }

    // Display rows of the grid whose result has the strategy type.
    std::vector<int> RowsOfType(StrategyType type)
    {
        std::vector<int> rows;
        CGridCtrl& grid = engine->GetGrid();
        for (int row = 1; row < grid.GetRowCount(); ++row)
            if (engine->GetResults()[grid.GetDataRow(row) - 1].strategyType == type)
                rows.push_back(row);
        return rows;
    }

    HeaderService service;
    CFakeFeed feed;
    std::int32_t expiry = 0;
    std::unique_ptr<BuilderView> view;
    std::unique_ptr<StrategySelectInfo> engine;
};

TEST_F(StrategySelectInfoTest, ReadyOnceWhateverOrderTheDataArrivesIn)
{
    using namespace strategyselect_progress;
    // The chain and the daily bars come by themselves (late with a delay); the quote and the
    // header come when the test gives them.
    struct Order
    {
        const char* name;
        bool delayChain;
        bool headerFirst;
    };
    // The quote and the header swap places, once with the chain and bars before them and once
    // after.
    const Order orders[] = {
        {"chain, bars, quote, header", false, false},
        {"chain, bars, header, quote", false, true},
        {"quote, header, chain, bars", true, false},
        {"header, quote, chain, bars", true, true},
    };
    for (const Order& order : orders)
    {
        SCOPED_TRACE(order.name);
        // The delay holds back the feed's answers so that the quote and header can come first.
        feed.SetAnswerDelay(order.delayChain ? 400 : 0);
        // A fresh symbol each time: nothing of it is cached yet.
        const std::string symbol = std::string("ORD") + std::to_string(&order - orders);
        feed.SetOptionChain(symbol, fakechains::MonthlyChain(symbol, expiry));
        engine = std::make_unique<StrategySelectInfo>(view.get(), &feed, nullptr);
        engine->SetSymbol(symbol.c_str(), LinkManager::kNoLink, true);
        EXPECT_TRUE(engine->IsBusy());
        if (!order.delayChain)
        {
            // Both bits are compared with the full mask; a test for non-zero would already pass
            // with one of them.
            ASSERT_TRUE(ProcessUntil([&] { return (engine->GetProgress() & (kChainLoaded | kDailyLoaded)) ==
                                                 (kChainLoaded | kDailyLoaded); }));
        }
        if (order.headerFirst)
            service.Answer(symbol);
        PushUnderlying(symbol, 100.0);
        engine->ProcessUpdates();
        if (!order.headerFirst)
        {
            // With the chain, bars and quote in, the count must still be 0. Becoming ready without
            // the header would leave the volatilities unset.
            EXPECT_EQ(engine->GetReadyCount(), 0) << "the header is missing";
            service.Answer(symbol);
        }
        ASSERT_TRUE(ProcessUntil([&] { return engine->GetReadyCount() > 0; }));
        EXPECT_FALSE(engine->IsBusy());
        EXPECT_EQ(engine->m_targetPrice, 100.0) << "the default target is the last price";
        EXPECT_GE(engine->m_pickedDate, TodayLocal() + 10 * kDay);

        // The same data again changes nothing.
        PushUnderlying(symbol, 101.0);
        service.Answer(symbol);
        // Something that should not happen cannot be waited for, so the messages get a short time
        // to arrive. The count then has to be exactly 1, and the target must stay at 100 although
        // the last price is now 101.
        uitest::Pump(50);
        engine->ProcessUpdates();
        EXPECT_EQ(engine->GetReadyCount(), 1);
        EXPECT_EQ(engine->m_targetPrice, 100.0);
        feed.WaitIdle();
    }
    feed.SetAnswerDelay(0);
}

TEST_F(StrategySelectInfoTest, ASymbolChangeDropsWhatTheOldSymbolLeftPending)
{
    // IBM's quote and header are in but not yet handled when the user moves on to MSFT.
    engine->SetSymbol("IBM", LinkManager::kNoLink, true);
    PushUnderlying("IBM", 100.0);
    // ProcessUpdates is deliberately not called before the change, so IBM's bits are still set
    // when MSFT takes over. If they survived, MSFT would count a quote and a header it never
    // received.
    service.Answer("IBM", 30.0);
    engine->SetSymbol("MSFT", LinkManager::kNoLink, true);
    // MSFT's chain and bars may be in already; IBM's quote and header bits are gone.
    EXPECT_EQ(engine->GetPendingBits() &
                  (strategyselect_pending::kUnderlyingQuote | strategyselect_pending::kHeader),
              0u);
    engine->ProcessUpdates();
    PushUnderlying("MSFT", 50.0);
    service.Answer("MSFT", 50.0);
    ASSERT_TRUE(ProcessUntil([&] { return engine->GetReadyCount() > 0; }))
        << "progress " << engine->GetProgress();
    EXPECT_FALSE(engine->IsBusy());
    // The prices 100 and 50 and the header values 30 and 50 differ between the symbols, so a value
    // left over from IBM would show here.
    EXPECT_EQ(engine->m_targetPrice, 50.0);
    EXPECT_DOUBLE_EQ(engine->m_pnlVolatility, 42.0) << "MSFT's call and put CIVs, not IBM's";
}

TEST_F(StrategySelectInfoTest, ASymbolChangeWithRepliesInFlightEndsReadyOnTheNewSymbolAlone)
{
    int run = 0;
    // The steps capture both names by reference, so each run uses the symbols that its start has
    // just set.
    std::string from;
    std::string to;
    uitest::SymbolChangeScenario scenario;
    scenario.start = [&]
    {
        // Fresh symbols each run: nothing of them is cached yet.
        ++run;
        from = "OLD" + std::to_string(run);
        to = "NEW" + std::to_string(run);
        feed.SetOptionChain(from, fakechains::MonthlyChain(from, expiry));
        feed.SetOptionChain(to, fakechains::MonthlyChain(to, expiry));
        engine = std::make_unique<StrategySelectInfo>(view.get(), &feed, nullptr);
        engine->SetSymbol(from.c_str(), LinkManager::kNoLink, true);
        PushUnderlying(from, 100.0); // in, not yet handled
    };
    scenario.change = [&] { engine->SetSymbol(to.c_str(), LinkManager::kNoLink, true); };
    scenario.steps = {
        {"old header", [&] { service.Answer(from, 30.0); }},
        {"new quote", [&] { PushUnderlying(to, 50.0); }},
        {"new header", [&] { service.Answer(to, 50.0); }},
        {"handler", [&] { engine->ProcessUpdates(); }},
    };
    // Nothing posts to a view without a window, so the condition has to run the handler itself.
    scenario.ready = [&]
    {
        engine->ProcessUpdates();
        return engine->GetReadyCount() > 0;
    };
    scenario.check = [&]
    {
        // Exactly one: the old symbol must not have become ready on the way, even if its quote and
        // header were handled first.
        EXPECT_EQ(engine->GetReadyCount(), 1);
        EXPECT_FALSE(engine->IsBusy());
        EXPECT_EQ(engine->m_targetPrice, 50.0);
        EXPECT_DOUBLE_EQ(engine->m_pnlVolatility, 42.0);
    };
    uitest::RunSymbolChangeInEveryOrder(scenario);
}

TEST_F(StrategySelectInfoTest, ATargetGivenFromOutsideSearchesOnceTheDataIsIn)
{
    engine->SetSymbol("IBM", LinkManager::kNoLink, true);
    // The target is given before any data is in and has to be kept until the symbol is ready. The
    // test never calls Go; the candidates further down come from the search the engine starts on
    // becoming ready.
    engine->SetTarget(110.0, expiry - 20 * kDay);
    engine->m_targetDateMode = 0;
    PushUnderlying("IBM", 100.0);
    service.Answer("IBM");
    ASSERT_TRUE(ProcessUntil([&] { return engine->GetReadyCount() > 0; }));
    EXPECT_EQ(engine->m_targetPrice, 110.0) << "no default target replaces the given one";
    EXPECT_EQ(engine->m_targetDate, expiry - 20 * kDay);
    EXPECT_FALSE(engine->GetCandidates().empty()) << "the search ran by itself";
    // The chain has one expiration, 20 days after the target date, and the search uses it.
    EXPECT_EQ(engine->GetSearchExpirations(), std::vector<std::int32_t>{expiry});
}

TEST_F(StrategySelectInfoTest, TheSymbolHeaderSetsTheVolatilitiesAndStrikeRanges)
{
    MakeReady();
    // The two volatilities have different scales: this one is a fraction, the P&L volatility below
    // is in percent.
    EXPECT_DOUBLE_EQ(engine->m_probabilityVolatility, 0.25);
    EXPECT_EQ(engine->m_pnlSourceResolved, 6) << "Auto with both CIVs is their mean";
    EXPECT_DOUBLE_EQ(engine->m_pnlVolatility, 32.0);
    // Strikes 5 apart: multiples of 5 up to 40, and 2.5 is none of them.
    ASSERT_EQ(engine->GetStrikeRangeChoices().size(), 8u);
    EXPECT_EQ(engine->m_minStrikeRange, 5.0);

    engine->SetSymbol("MSFT", LinkManager::kNoLink, true);
    PushUnderlying("MSFT", 50.0);
    // IBM's header is answered only after the change to MSFT. Its progress bit has to stay clear,
    // or MSFT would become ready on another symbol's volatilities.
    service.Answer("IBM", 0.0);
    uitest::Pump(20);
    engine->ProcessUpdates();
    EXPECT_EQ(engine->GetProgress() & strategyselect_progress::kHeaderReceived, 0u)
        << "the previous symbol's header is no longer heard";
    service.Answer("MSFT", 0.0);
    // IBM already brought the count to 1, so MSFT is ready when it goes above that.
    ASSERT_TRUE(ProcessUntil([&] { return engine->GetReadyCount() > 1; }));
    EXPECT_EQ(engine->m_pnlSourceResolved, 4) << "without a CIV call, the 60-day HV";
    EXPECT_DOUBLE_EQ(engine->m_pnlVolatility, 26.0);
}

TEST_F(StrategySelectInfoTest, TheSameSymbolDoesNotStartOverButAnotherCaseDoes)
{
    MakeReady();
    // Starting over would reset the progress. It has to stay non-zero for the same symbol, also
    // when that symbol comes from channel 3.
    engine->SetSymbol("IBM", LinkManager::kNoLink, true);
    engine->SetSymbol("IBM", 3, false);
    EXPECT_NE(engine->GetProgress(), 0u);
    engine->SetSymbol("MSFT", 3, false);
    EXPECT_EQ(engine->GetSymbol(), "IBM") << "another channel is not followed";
    // Symbols are compared with their case, so "ibm" is a new symbol and loading begins again. It
    // comes with the engine's own channel value, unlike MSFT on channel 3 just before.
    engine->SetSymbol("ibm", LinkManager::kNoLink, false);
    EXPECT_EQ(engine->GetSymbol(), "ibm");
    EXPECT_TRUE(engine->IsBusy());
}

TEST_F(StrategySelectInfoTest, ASearchKeepsTheBestOfEachTypeInTheirPlaces)
{
    MakeReady();
    Search();
    const std::vector<OptionSpread>& results = engine->GetResults();
    ASSERT_FALSE(results.empty());
    EXPECT_EQ(engine->GetSearchExpirations(), std::vector<std::int32_t>{expiry});
    // These are the types that suit a target above the price, here 110 against 100.
    const std::set<StrategyType> bullish = {25, 3, 4, 6, 12};
    std::map<StrategyType, int> perType;
    for (const OptionSpread& result : results)
    {
        EXPECT_EQ(bullish.count(result.strategyType), 1u) << result.strategyType;
        ++perType[result.strategyType];
    }
    // Three is the result count the engine starts with, and it applies to each type separately.
    for (const auto& [type, count] : perType)
        EXPECT_LE(count, 3) << type;
    EXPECT_EQ(results.front().strategyType, strategy_type::LongCall) << "types in their display places";
    // Within a type the best returns first; one that cannot be computed last.
    const auto rankOf = [&](const OptionSpread& result)
    {
        const double roi = engine->ReturnOnRisk(result);
        // NaN fails every comparison, so such returns are mapped to the lowest value. Two of them
        // in a row then count as equal and pass the check.
        return std::isfinite(roi) ? roi : -HUGE_VAL;
    };
    for (std::size_t i = 1; i < results.size(); ++i)
        if (results[i].strategyType == results[i - 1].strategyType)
        {
            EXPECT_GE(rankOf(results[i - 1]), rankOf(results[i]));
        }
    EXPECT_FALSE(engine->IsBusy());
    // One row per result and one for the header.
    EXPECT_EQ(engine->GetGrid().GetRowCount(), static_cast<int>(results.size()) + 1);
    EXPECT_EQ(engine->GetLegSubscriptions().GetCount() > 0, true);
    EXPECT_EQ(view->GetChart().m_symbol, "IBM") << "the first result is in the risk graph";

    // "Update" with one result per type ranks again on the same date and expiration.
    engine->SetResultCount(1);
    engine->Regenerate();
    QuoteCandidates();
    // With one place per type, there are as many results as types found by the first search.
    EXPECT_EQ(engine->GetResults().size(), perType.size());
    EXPECT_EQ(engine->m_targetDate, expiry - 20 * kDay);
}

TEST_F(StrategySelectInfoTest, LegValuesAtTheTargetDateAreIntrinsic)
{
    MakeReady();
    engine->m_targetPrice = 110.0;
    // On the expiration day no time value is left, so the volatility of 0.3 has no effect. At 110
    // the 100 call is worth 110 - 100 = 10, and the 105 put ends worthless.
    engine->m_targetDate = expiry;
    StrategySelectInfo::LegValueMap values;
    OptionSpread::Leg call;
    call.symbol = "IBMC100";
    call.isCall = true;
    call.strike = 100.0;
    call.expiration = expiry;
    OptionSpread::Leg put = call;
    put.symbol = "IBMP105";
    put.isCall = false;
    put.strike = 105.0;
    engine->ComputeLegValueAtTarget(call, 0.3, values);
    engine->ComputeLegValueAtTarget(put, 0.3, values);
    // Values are stored under the leg's symbol, which is how the P&L below finds them.
    EXPECT_EQ(values.at("IBMC100")->value, 10.0);
    EXPECT_EQ(values.at("IBMP105")->value, 0.0);

    // The P&L: value at the target less the cost; an unpriced leg makes it unknown.
    OptionSpread spread;
    call.quantity = 1;
    call.multiplier = 100.0;
    call.price = 4.0;
    spread.legs = {call};
    // (10 - 4) times the multiplier of 100 and a quantity of 1 gives 600.
    EXPECT_DOUBLE_EQ(StrategySelectInfo::ProfitAtTarget(spread, values), 600.0);
    // The price field can hold a marker in place of an amount. Used as a number it would give a
    // P&L that looks real, so the answer has to be NaN.
    spread.legs[0].price = LegPriceBasis::BidAskMid;
    EXPECT_TRUE(std::isnan(StrategySelectInfo::ProfitAtTarget(spread, values)));
}

TEST_F(StrategySelectInfoTest, ALegQuoteUpdateCountsByTheLegsOwnFields)
{
    MakeReady();
    Search();
    ASSERT_FALSE(engine->GetResults().empty());
    // Handles what the search left pending, so that a leg bit seen afterwards comes from the quote
    // pushed below.
    engine->ProcessUpdates();
    const std::string leg = engine->GetResults().front().legs.front().symbol;
    CFakeFeed::Quote quote;
    // Only the bid is set. The check follows without another ProcessUpdates, because that would
    // take the bit away.
    quote.bid = 7.0;
    feed.PushQuote(leg, quote);
    ASSERT_TRUE(feed.WaitIdle());
    EXPECT_NE(engine->GetPendingBits() & strategyselect_pending::kLegQuote, 0u)
        << "the leg's bid changed while the underlying stood still";
}

TEST_F(StrategySelectInfoTest, ANewSymbolClearsTheRiskGraphWithoutAFeedRequest)
{
    MakeReady();
    Search();
    ASSERT_EQ(view->GetChart().m_symbol, "IBM");
    engine->SetSymbol("MSFT", LinkManager::kNoLink, true);
    // The chart may keep its spread entries, but they must not hold legs of the old symbol.
    EXPECT_TRUE(view->GetChart().m_symbol.empty());
    for (const OptionSpreadData& spread : view->GetChart().m_spreads)
        EXPECT_TRUE(spread.spread.legs.empty());
    EXPECT_TRUE(engine->GetResults().empty());
    // Waiting first lets a request that is still on its way be counted. Clearing the chart must
    // not ask the feed for the placeholder symbol.
    ASSERT_TRUE(feed.WaitIdle());
    EXPECT_EQ(feed.GetQuoteSubscribeCount(BAD_SYMBOL), 0);
    EXPECT_EQ(feed.GetHistoryRequestCount(BAD_SYMBOL), 0);
    EXPECT_EQ(feed.GetOptionListRequestCount(BAD_SYMBOL), 0);
}

TEST_F(StrategySelectInfoTest, ALoadOrSearchThatCannotGoOnStopsTheBusyIndicator)
{
    // The underlying's quote fails: the message row, and nothing turns.
    feed.SetRefusedSymbol("NOPE");
    engine->SetSymbol("NOPE", LinkManager::kNoLink, true);
    ASSERT_TRUE(ProcessUntil([&] { return !engine->IsBusy(); }));
    // Two rows: the header and the message.
    EXPECT_EQ(engine->GetGrid().GetRowCount(), 2);
    EXPECT_EQ(engine->GetCellText(1, 0), StrategySelectInfo::kNoOptionChain);
    // The message stands in the first column, while the other cells of the row stay empty and
    // share its background.
    EXPECT_EQ(engine->GetGrid().GetCell(1, 3)->GetBackClr(), RGB(204, 204, 51));
    EXPECT_EQ(engine->GetCellText(1, 3), "");
    EXPECT_EQ(engine->GetReadyCount(), 0);

    // A chain without options: no candidates, the search ends at once.
    feed.SetOptionChain("EMPTY", {});
    // The chain arrives, though with no options in it, so the symbol still becomes ready and the
    // search can be started.
    MakeReady("EMPTY");
    engine->m_targetDateMode = 0;
    engine->m_pickedDate = TodayLocal() + 30 * kDay;
    engine->m_targetPrice = 110.0;
    engine->Go(100.0);
    // Checked right after Go, without running the handler. With no legs to quote, no later update
    // would come to end the search.
    EXPECT_FALSE(engine->IsBusy());
    EXPECT_FALSE(engine->IsRankPending());
    EXPECT_EQ(engine->GetGrid().GetRowCount(), 2);
    EXPECT_EQ(engine->GetCellText(1, 0), StrategySelectInfo::kNoResults);
}

TEST_F(StrategySelectInfoTest, AFailedLegQuoteCountsAsAnswered)
{
    feed.SetRefusedSymbol("IBMC110");
    MakeReady();
    // A result with the failed leg has no return and ranks last in its type. With the usual three
    // places it could be cut, so the count is raised to keep such results in the grid.
    engine->SetResultCount(50);
    // The refused leg gets no quote. The ranking still has to finish, which it can do only if the
    // failure counts as an answer.
    Search({"IBMC110"});
    ASSERT_FALSE(engine->GetResults().empty());
    EXPECT_FALSE(engine->IsBusy());
    // Results with the failed leg are unpriced.
    bool found = false;
    CGridCtrl& grid = engine->GetGrid();
    for (int row = 1; row < grid.GetRowCount(); ++row)
    {
        const OptionSpread& result = engine->GetResults()[grid.GetDataRow(row) - 1];
        const bool hasFailed = std::any_of(result.legs.begin(), result.legs.end(),
                                           [](const OptionSpread::Leg& leg) { return leg.symbol == "IBMC110"; });
        if (!hasFailed)
            continue;
        found = true;
        // These columns depend on the price of every leg, so one failed leg is enough to blank
        // them.
        for (int column : {8, 9, 10, 22, 23, 24, 25})
            EXPECT_EQ(engine->GetCellText(row, column), " -- ") << column;
    }
    // Without this the loop would also pass if no result contained the failed leg.
    EXPECT_TRUE(found);
}

TEST_F(StrategySelectInfoTest, TheGridShowsLegsAsLines)
{
    MakeReady();
    for (int column = 0; column < StrategySelectInfo::kColumnCount; ++column)
        EXPECT_FALSE(engine->GetCellText(0, column).empty()) << column;
    EXPECT_EQ(engine->GetCellText(0, 9), "P&L at\nTarget");
    EXPECT_EQ(engine->GetCellText(0, 26), "Credit /\nDebit(-)");

    Search();
    const std::vector<int> straddles = RowsOfType(strategy_type::LongStraddle);
    ASSERT_FALSE(straddles.empty());
    EXPECT_EQ(engine->GetCellText(straddles[0], 0), "Long Straddle");
    // A cell holds one line per leg, here the two quantities. The next column has nothing to show
    // for either leg but keeps its line break, so the lines stay level across the row.
    EXPECT_EQ(engine->GetCellText(straddles[0], 1), "1\n1");
    EXPECT_EQ(engine->GetCellText(straddles[0], 2), "\n");
    EXPECT_EQ(engine->GetCellText(straddles[0], 5), "C\nP");
    const std::vector<int> calls = RowsOfType(strategy_type::LongCall);
    ASSERT_FALSE(calls.empty());
    // A long call has no upper bound on its gain.
    EXPECT_EQ(engine->GetCellText(calls[0], 24), "INF");

    // The put's break-even lies below its strike.
    const OptionSpread& straddle = engine->GetResults()[engine->GetGrid().GetDataRow(straddles[0]) - 1];
    const std::vector<std::string> lines = Lines(engine->GetCellText(straddles[0], 21));
    ASSERT_EQ(lines.size(), 2u);
    const OptionSpread::Leg& put = straddle.legs[1];
    ASSERT_FALSE(put.isCall);
    // The support code quotes an option at 2.2 plus its intrinsic value with the underlying at
    // 100. A put struck at 110 costs 12.2 and breaks even at 97.8, the same point as one struck at
    // 100.
    const double mid = 2.2 + std::max(put.strike - 100.0, 0.0);
    // The division is done in integers, so the days are whole before they become a double.
    const double days = static_cast<double>((put.expiration - TodayLocal()) / kDay);
    std::string expected;
    FormatPrice(expected,
                ProbabilityBeyondPrice(put.strike - mid, 100.0, 0.25, days, false, GetInterestRatePercent() / 100.0) *
                    100.0,
                1);
    EXPECT_EQ(lines[1], expected + "%");

    // A rising last on the last leg: the up glyph and the changed highlight.
    CFakeFeed::Quote rise;
    // Only the last price is sent, so the glyph and the highlight come from that field alone.
    rise.last = 9.0;
    feed.PushQuote(put.symbol, rise);
    ASSERT_TRUE(feed.WaitIdle());
    const CGridCellBase* last = engine->GetGrid().GetCell(straddles[0], 7);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->GetGlyph(), 'i');
    EXPECT_EQ(last->GetBackClr(), GetColorScheme().markedCellBackground);
}

TEST_F(StrategySelectInfoTest, SortsKeepTheSelectionAndPutUnknownReturnsLast)
{
    MakeReady();
    Search();
    CGridCtrl& grid = engine->GetGrid();
    ASSERT_GT(grid.GetRowCount(), 3);
    // Select the last row, then sort by month and name: more legs first.
    const int selectedData = grid.GetDataRow(grid.GetRowCount() - 1);
    grid.SetSelectedRange(CCellRange(grid.GetRowCount() - 1, 0, grid.GetRowCount() - 1, 26), false);
    grid.SetSortKeys({{3, true}, {0, true}});
    engine->SortResultRows();
    for (int row = 2; row < grid.GetRowCount(); ++row)
    {
        const OptionSpread& above = engine->GetResults()[grid.GetDataRow(row - 1) - 1];
        const OptionSpread& below = engine->GetResults()[grid.GetDataRow(row) - 1];
        // The first key, in column 3, puts results with more legs above those with fewer. The name
        // decides only between equal leg counts.
        EXPECT_GE(above.legs.size(), below.legs.size());
        if (above.legs.size() == below.legs.size())
        {
            EXPECT_LE(engine->GetCellText(row - 1, 0), engine->GetCellText(row, 0));
        }
    }
    // The selection has to follow its result to the new row instead of staying at the old
    // position.
    EXPECT_EQ(grid.GetDataRow(grid.GetSelectedRange().minRow), selectedData);
    // A row is its number of legs times the line height, plus 4 once: two legs give 2 * line + 4.
    const int line = grid.GetDefaultCell(false, false)->GetHeight() - 4;
    for (int row = 1; row < grid.GetRowCount(); ++row)
        EXPECT_EQ(grid.GetRowHeight(row),
                  static_cast<int>(engine->GetResults()[grid.GetDataRow(row) - 1].legs.size()) * line + 4)
            << "heights follow their rows";

    // A click shows the row's result in the risk graph.
    engine->OnGridClick(grid.GetRowCount() - 1);
    const OptionSpread& clicked = engine->GetResults()[grid.GetDataRow(grid.GetRowCount() - 1) - 1];
    ASSERT_FALSE(view->GetChart().m_spreads.empty());
    EXPECT_TRUE(LegsEqual(view->GetChart().m_spreads[0].spread.legs, clicked.legs));

    // Credit/debit ascending: the largest debit (most negative shown) last.
    grid.SetSortKeys({{26, true}});
    engine->SortResultRows();
    for (int row = 2; row < grid.GetRowCount(); ++row)
        EXPECT_GE(TextToNumber(engine->GetCellText(row - 1, 26)), TextToNumber(engine->GetCellText(row, 26)));

    // A header that does not sort leaves the keys alone.
    EXPECT_FALSE(engine->OnSortColumn(6, false));
    EXPECT_EQ(grid.GetSortKeys(), (std::vector<GridSortKey>{{26, true}}));

    // A spread without a risk has no return: last in both directions.
    OptionSpread priced;
    OptionSpread::Leg leg;
    leg.symbol = "X";
    leg.isCall = true;
    leg.strike = 100.0;
    leg.expiration = expiry;
    leg.quantity = 1;
    leg.multiplier = 100.0;
    leg.price = 2.0;
    priced.legs = {leg};
    priced.strategyType = strategy_type::LongCall;
    OptionSpread free = priced;
    // A long call bought for nothing risks nothing, so the return would be a division by zero.
    free.legs[0].price = 0.0;
    for (bool ascending : {true, false})
    {
        // Descending order cannot simply swap the two rows, since that would bring the unknown
        // return to the top. The reverse comparison has to be false as well, which keeps the order
        // strict for the sort.
        EXPECT_TRUE(engine->CompareRows(priced, free, {{8, ascending}}));
        EXPECT_FALSE(engine->CompareRows(free, priced, {{8, ascending}}));
    }
    EXPECT_TRUE(std::isnan(engine->ReturnOnRisk(free)));
}

// Sorting by the legs' live quotes while the feed keeps changing them: every row keeps its
// place once, whatever the quotes do meanwhile. A comparator that read the quotes as it
// went could contradict itself inside the sort and run off the ends of the row order.
TEST_F(StrategySelectInfoTest, SortingByQuotesThatChangeUnderTheSortKeepsEveryRowOnce)
{
    MakeReady();
    Search();
    CGridCtrl& grid = engine->GetGrid();
    ASSERT_GT(grid.GetRowCount(), 3);
    std::set<std::string> symbols;
    for (const OptionSpread& result : engine->GetResults())
        for (const OptionSpread::Leg& leg : result.legs)
            if (!leg.isStock)
                symbols.insert(leg.symbol);
    ASSERT_FALSE(symbols.empty());

    // The flag is shared between the two threads, so it is atomic.
    std::atomic<bool> done{false};
    std::thread quotes(
        [&]
        {
            // Each round turns the legs' order around: the cheapest becomes the dearest.
            for (int round = 0; !done.load(); ++round)
            {
                double rank = 0.0;
                for (const std::string& symbol : symbols)
                {
                    CFakeFeed::Quote quote;
                    // Even rounds count up from 1.00 in steps of 0.25, odd rounds count down from
                    // 100.00. The first symbol is the cheapest in one round and the dearest in the
                    // next.
                    quote.last = round % 2 == 0 ? 1.0 + rank : 100.0 - rank;
                    quote.bid = quote.last - 0.05;
                    quote.ask = quote.last + 0.05;
                    feed.PushQuote(symbol, quote);
                    rank += 0.25;
                }
                // Waiting for each round to be delivered keeps the feed's queue from growing for
                // as long as the sorts run.
                feed.WaitIdle();
            }
        });
    const int rows = grid.GetRowCount();
    for (int pass = 0; pass < 200; ++pass)
    {
        // Three quote columns take turns while the direction alternates, so each column is sorted
        // both ways over the 200 passes.
        const int column = pass % 3 == 0 ? 7 : pass % 3 == 1 ? 11 : 12;
        grid.SetSortKeys({{column, pass % 2 == 0}});
        engine->SortResultRows();
        std::set<int> seen;
        for (int row = 1; row < grid.GetRowCount(); ++row)
            seen.insert(grid.GetDataRow(row));
        // As many different data rows as there are results, with 1 the lowest and rows - 1 the
        // highest, leaves no room for a missing or doubled row.
        ASSERT_EQ(static_cast<int>(seen.size()), rows - 1) << "pass " << pass;
        ASSERT_EQ(*seen.begin(), 1);
        ASSERT_EQ(*seen.rbegin(), rows - 1);
        // Quote updates are handled between the sorts, on the same thread as the sorting.
        engine->ProcessUpdates();
    }
    // The flag has to be set before the join, or the thread would go on pushing and the join would
    // never return.
    done.store(true);
    quotes.join();
    ASSERT_TRUE(feed.WaitIdle());
}

TEST_F(StrategySelectInfoTest, ThePageKeepsSymbolChannelAndSplitter)
{
    testsupport::TempFolder folder;
    const std::string path = (folder.path / "page.kvp").string();
    engine->SetSymbol("IBM", LinkManager::kNoLink, true);
    engine->SetLinkChannel(4);
    engine->SetSplitterFraction(0.35);
    {
        // The inner block closes the store before the same file is opened for reading.
        CFlexiStore out;
        ASSERT_TRUE(out.Open(path, CFlexiStore::modeWrite));
        engine->SaveSettings(out);
        out.Close();
    }
    const auto load = [&](const std::string& file)
    {
        // A fresh engine for each file, so a setting found after loading comes from the page or
        // from the defaults, not from the engine that saved it.
        auto loaded = std::make_unique<StrategySelectInfo>(view.get(), &feed, nullptr);
        CFlexiStore in;
        EXPECT_TRUE(in.Open(file, CFlexiStore::modeRead));
        loaded->LoadSettings(in);
        return loaded;
    };
    const auto loaded = load(path);
    EXPECT_EQ(loaded->GetSymbol(), "IBM");
    EXPECT_EQ(loaded->GetLinkChannel(), 4);
    EXPECT_DOUBLE_EQ(loaded->GetSplitterFraction(), 0.35);

    // An older page without the channel: none.
    const std::string older = (folder.path / "older.kvp").string();
    {
        CFlexiStore out;
        ASSERT_TRUE(out.Open(older, CFlexiStore::modeWrite));
        out.BeginGroup();
        // The entries are found by number: 171 is the splitter and 102 the symbol. 999 is an entry
        // the engine does not use. It stands between the two, so the symbol loads only if reading
        // goes on past it.
        out.WriteDouble(171, 0.5);
        out.WriteInt(999, 1);
        out.WriteString(102, "MSFT");
        out.EndGroup();
        out.Close();
    }
    const auto old = load(older);
    EXPECT_EQ(old->GetSymbol(), "MSFT");
    EXPECT_EQ(old->GetLinkChannel(), LinkManager::kNoLink);
    EXPECT_DOUBLE_EQ(old->GetSplitterFraction(), 0.5);
}

TEST_F(StrategySelectInfoTest, TheRowMenuOffersWhatTheResultAllows)
{
    // The list is built from the two arguments alone, so no symbol or search is needed. Here it
    // has three groups with a 0 between them; the second call leaves just the middle group,
    // without separators.
    EXPECT_EQ(StrategySelectInfo::ResultMenuItems(true, strategy_type::LongCall),
              (std::vector<UINT>{34577, 0, 34470, 34474, 0, 34469}));
    EXPECT_EQ(StrategySelectInfo::ResultMenuItems(false, strategy_type::LongStraddle),
              (std::vector<UINT>{34470, 34474}));
}
} // namespace strategyselect_test

namespace strategyselect_window_test
{
// A builder view with a window: it hands 0x800A to its engine, as the strategy builder does.
class PostingView : public strategyselect_test::BuilderView
{
public:
    using BuilderView::BuilderView;
    // The view exists before its engine, so the pointer starts empty and is set by the test. While
    // it is null, an update message is consumed without any effect.
    StrategySelectInfo* engine = nullptr;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == StrategySelectInfo::kUpdateMessage)
        {
            if (engine != nullptr)
                engine->ProcessUpdates();
            return 0;
        }
        return BuilderView::WindowProc(message, wParam, lParam);
    }
};

TEST(StrategySelectWindowTest, PostedUpdatesMakeTheSymbolReadyAndStopTheBusyIndicator)
{
    EnsureGuiApplication();
    strategyselect_test::HeaderService service;
    SetSymbolHeaderService(&service);
    CFakeFeed feed;
    feed.SetOptionChain("IBM", fakechains::MonthlyChain("IBM", fakechains::MonthlyExpiry()));
    {
        // The engine is declared after the view and so is destroyed before it. The block ends the
        // lives of both before the feed is waited for.
        PostingView view(LinkManager::kNoLink, &feed, nullptr);
        ASSERT_TRUE(view.CreateEx(0, nullptr, "builder", WS_POPUP, CRect(0, 0, 900, 600), nullptr, 0));
        StrategySelectInfo engine(&view, &feed, nullptr);
        // Connected before the symbol is set, so that no posted update finds the view without its
        // engine.
        view.engine = &engine;
        engine.SetSymbol("IBM", LinkManager::kNoLink, true);
        EXPECT_TRUE(view.GetThrobber().IsRunning());
        ASSERT_TRUE(uitest::PumpUntil([&] { return feed.GetStreamingSymbols().count("IBM") != 0; }, 15000));
        CFakeFeed::Quote quote;
        // A last price alone is enough here; no bid or ask is needed for the symbol to become
        // ready.
        quote.last = 100.0;
        feed.PushQuote("IBM", quote);
        service.Answer("IBM");
        // ProcessUpdates is not called by the test. Pumping messages delivers the posted update to
        // the view's WindowProc, which passes it on.
        ASSERT_TRUE(uitest::PumpUntil([&] { return engine.GetReadyCount() > 0; }, 15000));
        EXPECT_FALSE(view.GetThrobber().IsRunning());
        // The engine stops listening first, then the view forgets it, and the window goes last. An
        // update still in the queue then finds a null pointer instead of an engine that is being
        // torn down.
        engine.Unsubscribe();
        view.engine = nullptr;
        view.DestroyWindow();
    }
    feed.WaitIdle();
    // The service is a local object, so the global pointer to it is cleared before the test
    // returns.
    SetSymbolHeaderService(nullptr);
}
} // namespace strategyselect_window_test
