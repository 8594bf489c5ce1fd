// The option skew view on the fake feed: symbols, the order in which the chain and the first
// quote arrive, results from another thread, the market lock, the volatility record with its
// retries, links, drops and the page record.
#include "views/optionskew/OptionSkewView.h"
#include "chart/PriceScalePane.h"
#include "core/data/DataFeed.h"
#include "core/links/LinkManager.h"
#include "core/store/FlexiStore.h"
#include "core/util/DateTime.h"
#include "options/headers/DlgSymbolHeaderButtons.h"
#include "options/spread/OptionSpread.h"
#include "platform/base/ControlMessages.h"
#include "platform/base/UiThread.h"
#include "platform/window/Application.h"
#include "platform/window/DragDrop.h"
#include "platform/window/NonClient.h"
#include "tests/core/FlexiStoreTestSupport.h"
#include "tests/fakes/FakeFeed.h"
#include "tests/support/ui/SymbolChangeSupport.h"
#include "tests/support/ui/UiTestSupport.h"
#include "views/optionskew/OptionSkewPanes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace optionskewviewtest
{
// Feed answers arrive on worker threads; a loaded machine may take a while.
constexpr int kWaitMs = 30000;

// Parent window of the view. The view writes its title into this window's text, where
// CheckCurvesAppear reads it back.
class SkewHostWnd : public CWnd
{
};

// Strike 100 with the call flag gives "XYZ/", the expiry in seconds, then "C100". The strike is
// cut to a whole number, so 100 and 100.5 would share a symbol; the chains here use whole strikes.
std::string SkewOptionSymbol(std::int32_t expiry, bool call, double strike)
{
    return "XYZ/" + std::to_string(expiry) + (call ? "C" : "P") + std::to_string(static_cast<int>(strike));
}

// The standard monthly expiration of the month `ahead` months after the current one.
std::int32_t MonthlyExpiration(int ahead)
{
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    SplitLocalTime(TodayLocal(), year, month, day, hour, minute, second);
    month += ahead;
    // The year is carried before the month is wrapped, as it needs the unwrapped month. November
    // plus 2 is 13: the year grows by 12 / 12 = 1 and the month becomes 12 % 12 + 1 = 1, January.
    year += (month - 1) / 12;
    month = (month - 1) % 12 + 1;
    int fridays = 0;
    for (int d = 1; d <= 31; ++d)
    {
        const std::int32_t date = MakeLocalTime(year, month, d, 0, 0, 0);
        // Only Fridays raise the count, because the weekday is tested first. The third Friday
        // falls between the 15th and the 21st, so the loop returns before it reaches days that a
        // short month lacks.
        if (WeekdayOf(date) == 5 && ++fridays == 3)
            return date;
    }
    return -1;
}

// Runs a real view against a fake feed and a volatility service made of plain members. A test sets
// those members first, calls MakeView, then SetSymbol, which starts the requests, and pumps
// messages until the view has taken the answers in.
class SkewViewFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureGuiApplication();
        ASSERT_TRUE(
            host.CreateEx(0, nullptr, "host", WS_POPUP | WS_VISIBLE, CRect(0, 0, 900, 700), nullptr, 0));
        // The next two standard monthly expirations, both at least 11 days away.
        first = MonthlyExpiration(1);
        second = MonthlyExpiration(2);
        std::vector<CFakeFeed::ChainOption> chain;
        for (const std::int32_t expiry : {first, second})
            for (double strike = 80; strike <= 120; strike += 5)
                for (const bool call : {true, false})
                    chain.push_back(
                        {COption(SkewOptionSymbol(expiry, call, strike), "XYZ", strike, expiry), call});
        // The chain has 2 expirations, 9 strikes from 80 to 120 and a call and a put for each, 36
        // options in all.
        feed.SetOptionChain("XYZ", chain);
    }
    void TearDown() override
    {
        // A test may have stopped before MakeView or destroyed the window itself, so both the
        // object and its window are checked. The view is then freed before its parent window goes.
        if (view && view->GetSafeHwnd() != nullptr)
            view->DestroyWindow();
        view.reset();
        host.DestroyWindow();
        uitest::Pump(0);
    }
    // Assigning the new view deletes the former one, so tests that call this twice destroy the old
    // window first.
    void MakeView(int channel = -1)
    {
        OptionSkewView::Services services;
        services.feed = &feed;
        services.userName = "tester";
        services.requestVolatility =
            [this](const SymbolHeaderRequest& request, HistoricalVolatilityLoader::Completion completion,
                   HistoricalVolatilityLoader::MessageFunction error) -> std::shared_ptr<void>
        {
            // Each request is counted, whichever branch follows. Deferring wins over failing, and
            // failing over the stored record; with none of them set the request stays unanswered.
            // Failures and stored records are reported before this function returns, so the view
            // must cope with an answer that arrives inside its own request.
            ++volatilityRequests;
            lastRequest = request;
            if (deferVolatility)
                deferred.push_back({request, std::move(completion), std::move(error)});
            else if (failVolatility)
                error("no service");
            else if (record)
                completion(request, *record);
            return nullptr;
        };
        view = std::make_unique<OptionSkewView>(channel, services);
        ASSERT_TRUE(view->Create(nullptr, "skew", WS_CHILD | WS_VISIBLE, CRect(0, 0, 880, 680), &host, 100));
    }
    void CheckCurvesAppear(bool chainFirst);
    // Pumps messages until the view has plotted at least one option, which takes both a chain and
    // a price. Returns false when kWaitMs runs out, so callers assert on it.
    bool PointsChosen()
    {
        return uitest::PumpUntil([&] { return view->GetModel().index.GetPointCount() > 0; }, kWaitMs);
    }
    // Once the symbol streams: the fake feed drops quotes of symbols not yet subscribed.
    void PushPrice(double last)
    {
        // A failed assertion here leaves only this helper, not the calling test; the quote is then
        // not pushed and the caller's next wait fails.
        ASSERT_TRUE(uitest::PumpUntil([&] { return feed.GetStreamingSymbols().count("XYZ") != 0; }, 15000));
        CFakeFeed::Quote quote;
        quote.last = last;
        quote.bid = last - 0.05;
        quote.ask = last + 0.05;
        feed.PushQuote("XYZ", quote);
    }

    // The feed is declared before the view that uses it, so it is destroyed after it.
    CFakeFeed feed;
    SkewHostWnd host;
    std::unique_ptr<OptionSkewView> view;
    std::int32_t first = 0;
    std::int32_t second = 0;
    int volatilityRequests = 0;
    bool failVolatility = false;
    // When empty, and with neither flag set, the service stays silent.
    std::optional<SymbolHeaderResponse> record;
    SymbolHeaderRequest lastRequest;
    // Volatility requests the test answers itself, when set.
    struct Deferred
    {
        SymbolHeaderRequest request;
        HistoricalVolatilityLoader::Completion completion;
        HistoricalVolatilityLoader::MessageFunction error;
    };
    bool deferVolatility = false;
    std::vector<Deferred> deferred;
    // Answered requests stay in the list, so this counts all requests for the symbol since the
    // list was last cleared, including retries. It sees only requests made while deferVolatility
    // is set.
    int RequestsFor(const std::string& symbol) const
    {
        int count = 0;
        for (const Deferred& d : deferred)
            count += d.request.symbol == symbol ? 1 : 0;
        return count;
    }
};

// The feed keeps a loaded chain for the next view, so each order starts on a fresh feed.
void SkewViewFixture::CheckCurvesAppear(bool chainFirst)
{
    MakeView();
    // The delay is twice kWaitMs, so the chain cannot slip in before ReleaseAnswers. It must be
    // set before SetSymbol, which asks for the chain.
    if (!chainFirst)
        feed.SetAnswerDelay(60000);
    view->SetSymbol("XYZ", 0, 0, 0, 1);
    std::string title;
    host.GetWindowText(title);
    EXPECT_EQ(title, "Option Skew: XYZ");
    if (chainFirst)
    {
        ASSERT_TRUE(feed.WaitIdle());
        // The feed being idle does not mean that the view has handled the answer. This gives it
        // time to do so, so that zero points can only be due to the missing quote.
        uitest::Pump(50);
        EXPECT_EQ(view->GetModel().index.GetPointCount(), 0u) << "no quote yet";
        PushPrice(100.2);
    }
    else
    {
        PushPrice(100.2);
        // Waiting for the price in the model proves that the quote was processed, so the empty
        // plot is due to the missing chain alone.
        ASSERT_TRUE(uitest::PumpUntil([&] { return view->GetModel().lastPrice == 100.2; }));
        EXPECT_EQ(view->GetModel().index.GetPointCount(), 0u) << "no chain yet";
        feed.ReleaseAnswers();
    }
    ASSERT_TRUE(PointsChosen());
    EXPECT_GT(view->GetModel().index.calls.Size(), 0u);
    // Each plotted option has one valuation handle; a difference would mean options without a
    // valuation or handles left over.
    EXPECT_EQ(view->GetValuationHandleCount(), view->GetModel().index.GetPointCount());
    EXPECT_EQ(lastRequest.symbol, "XYZ");
    EXPECT_EQ(lastRequest.sessionToken, "tester");
}

TEST_F(SkewViewFixture, CurvesAppearOnceTheChainAndThenTheFirstQuoteAreIn)
{
    CheckCurvesAppear(true);
}

TEST_F(SkewViewFixture, CurvesAppearOnceTheFirstQuoteAndThenTheChainAreIn)
{
    CheckCurvesAppear(false);
}

TEST_F(SkewViewFixture, AStaleQuoteCallbackLeavesNothingPendingAndARealQuoteStillRepaints)
{
    MakeView();
    view->SetSymbol("XYZ", 0, 0, 0, 1);
    // The chain first, then the quote, as in the curves test, so a busy
    // machine cannot interleave the two here.
    ASSERT_TRUE(feed.WaitIdle());
    PushPrice(100.2);
    ASSERT_TRUE(PointsChosen());
    // Starting from no pending bits, any bit seen after the next call must come from that call.
    ASSERT_TRUE(uitest::PumpUntil([&] { return view->GetPendingBits() == 0; }, kWaitMs));

    CSnapshot* stale = feed.GetSnapshot("OTHER", SNAPSHOT_MODE_STREAMING);
    ASSERT_NE(stale, nullptr);
    // The snapshot belongs to another symbol than the view's, as a late callback would. It must
    // not leave a bit behind, since the view could then take the next real quote as already
    // scheduled.
    view->OnUnderlyingQuote(stale);
    feed.ReleaseSnapshot(stale);
    EXPECT_EQ(view->GetPendingBits(), 0);

    PushPrice(101.7);
    // A new price, different from 100.2, shows that updates still get through after the ignored
    // callback.
    EXPECT_TRUE(uitest::PumpUntil([&] { return view->GetModel().lastPrice == 101.7; }, kWaitMs));
}

TEST_F(SkewViewFixture, ASymbolRefusedByTheChannelChangesNothing)
{
    MakeView(2);
    view->SetSymbol("XYZ", 2, 0, 0, 0);
    CSnapshot* quote = view->GetUnderlyingQuote();
    ASSERT_NE(quote, nullptr);
    // The view is on channel 2 and this symbol comes from channel 3, so it is refused. The
    // unchanged quote pointer shows that the view did not even subscribe anew.
    view->SetSymbol("ABC", 3, 0, 0, 0);
    EXPECT_EQ(view->GetUnderlyingQuote(), quote);
    EXPECT_EQ(view->GetModel().symbol, "XYZ");
}

TEST_F(SkewViewFixture, ABurstOfResultsFromAWorkerIsMergedOnce)
{
    MakeView();
    view->SetSymbol("XYZ", 0, 0, 0, 1);
    PushPrice(100.2);
    ASSERT_TRUE(PointsChosen());
    ASSERT_TRUE(uitest::PumpUntil([&] { return view->GetPendingBits() == 0; }, kWaitMs));
    // A copy, because the worker thread reads the points while the model belongs to the UI thread.
    const std::vector<SkewPoint> points = view->GetModel().index.GetSequence();
    const int mergesBefore = view->GetMergeCount();
    EXPECT_FALSE(view->IsLoaded()) << "no option valued yet";
    std::thread worker(
        [&]
        {
            for (int round = 1; round <= 3; ++round)
                for (const SkewPoint& point : points)
                {
                    OptionSpreadCalculatedNonsense result;
                    // Later rounds overwrite earlier ones. For strike 100 the three rounds give
                    // 0.211, 0.212 and 0.213, and the view shows the last as 21.3 percent.
                    result.impliedVolatility = 0.2 + 0.001 * round + point.strike / 10000;
                    view->OnValuationResult(point.symbol, result);
                }
        });
    // Joining blocks the UI thread without pumping messages, so no merge can run until all three
    // rounds are delivered. That is why exactly one pending bit is expected next.
    worker.join();
    EXPECT_EQ(view->GetPendingBits(), OptionSkewView::kPendingValues);
    ASSERT_TRUE(uitest::PumpUntil([&] { return view->GetPendingBits() == 0; }, kWaitMs));
    // Some extra pumping, so that a second merge, if one had been queued, would show in the count.
    uitest::Pump(20);
    EXPECT_EQ(view->GetMergeCount(), mergesBefore + 1);
    EXPECT_TRUE(view->IsLoaded()) << "every option's value is shown";
    for (const SkewPoint& point : points)
    {
        const SkewDisplaySet& side = point.call ? view->GetModel().index.calls : view->GetModel().index.puts;
        const SkewPoint* shown = side.Find(point.symbol);
        ASSERT_NE(shown, nullptr);
        EXPECT_NEAR(shown->value, 100 * (0.203 + point.strike / 10000), 1e-9);
    }
    // The value axis holds every value.
    EXPECT_LE(view->GetModel().yScale.min, 100 * (0.203 + 80.0 / 10000));
    // In the last round strike 80 gives 21.1 and strike 120 gives 21.5, the two ends that the axis
    // must cover.
    EXPECT_GE(view->GetModel().yScale.max, 100 * (0.203 + 120.0 / 10000));
}

TEST_F(SkewViewFixture, TheMarketLockFreezesValuesUntilReleased)
{
    MakeView();
    view->SetSymbol("XYZ", 0, 0, 0, 1);
    PushPrice(100.2);
    ASSERT_TRUE(PointsChosen());
    const std::vector<SkewPoint> points = view->GetModel().index.GetSequence();
    // Gives every option the same volatility, then pumps until the view has merged the results.
    // The results are delivered on the UI thread here.
    const auto valueAll = [&](double iv)
    {
        for (const SkewPoint& point : points)
        {
            OptionSpreadCalculatedNonsense result;
            result.impliedVolatility = iv;
            view->OnValuationResult(point.symbol, result);
        }
        uitest::PumpUntil([&] { return view->GetPendingBits() == 0; });
    };
    valueAll(0.30);
    view->OnMarketLock(common_definitions::pauseLocked);
    valueAll(0.50);
    const SkewPoint& probe = points.front();
    // A reference into the model, so the lookups below read the current values, while points and
    // probe keep the state from before.
    const SkewDisplaySet& side = probe.call ? view->GetModel().index.calls : view->GetModel().index.puts;
    // The second round at 0.50 was delivered and pumped, yet the locked view still shows 0.30 as
    // 30.
    EXPECT_NEAR(side.Find(probe.symbol)->value, 30, 1e-9);
    view->OnMarketLock(common_definitions::pauseRealTime);
    // No messages are pumped between the release and this check, so OnMarketLock must itself show
    // the values held back meanwhile.
    EXPECT_NEAR(side.Find(probe.symbol)->value, 50, 1e-9);
}

TEST_F(SkewViewFixture, TheReferenceLineFollowsTheVolatilityRecord)
{
    SymbolHeaderResponse response;
    response.symbol = "XYZ";
    response.civCall = 30;
    response.civPut = 40;
    response.hv20 = 22;
    // Must be set before SetSymbol, because the service answers from this member when it is asked.
    record = response;
    MakeView();
    view->SetSymbol("XYZ", 0, 0, 0, 1);
    // 35 is the mean of the call value 30 and the put value 40.
    ASSERT_TRUE(uitest::PumpUntil([&] { return view->GetReferenceValue() == 35; }));
    EXPECT_EQ(view->GetLineCode(), 7);
    // The codes are tried directly on the record, without changing the view's own line. Code 2
    // reads hv20; code 42 falls back to 1.0, not to 0.
    EXPECT_EQ(OptionSkewView::ReferenceValueOf(response, 2), 22);
    EXPECT_EQ(OptionSkewView::ReferenceValueOf(response, 1), 0);
    EXPECT_EQ(OptionSkewView::ReferenceValueOf(response, 42), 1.0);
}

TEST_F(SkewViewFixture, AFailingVolatilityServiceIsAskedFourTimesAtMost)
{
    failVolatility = true;
    MakeView();
    view->SetSymbol("XYZ", 0, 0, 0, 1);
    uitest::PumpUntil([&] { return volatilityRequests >= 4; }, 3000);
    // Four requests are already in by now; this pause would let a fifth one show.
    uitest::Pump(100);
    // The first request plus three retries.
    EXPECT_EQ(volatilityRequests, 4);
    EXPECT_EQ(view->GetVolatilityRetries(), 3);
}

// The volatility record and the retries belong to the symbol they were asked for: after a
// move to another symbol, the old symbol's reference line does not stay, a late reply of the
// old request is not taken, and the new symbol's failures get their own retries.
TEST_F(SkewViewFixture, ASymbolChangeTakesNeitherTheOldVolatilityNorItsSpentRetries)
{
    SymbolHeaderResponse xyz;
    xyz.symbol = "XYZ";
    xyz.civCall = 30;
    xyz.civPut = 40;
    // Holds back every answer, so the test decides which request is answered, how and when.
    deferVolatility = true;
    uitest::SymbolChangeScenario scenario;
    scenario.start = [&]
    {
        // This start must not depend on an earlier run: the old window goes, and the cleared list
        // makes RequestsFor count from zero again.
        if (view && view->GetSafeHwnd() != nullptr)
            view->DestroyWindow();
        deferred.clear();
        MakeView();
        view->SetSymbol("XYZ", 0, 0, 0, 1);
        ASSERT_EQ(RequestsFor("XYZ"), 1);
        deferred.back().completion(deferred.back().request, xyz);
        ASSERT_TRUE(uitest::PumpUntil([&] { return view->GetReferenceValue() == 35; }, kWaitMs));
        // The service then fails XYZ until the view gives up.
        for (int i = 0; i < 4; ++i)
        {
            deferred.back().error("no service");
            // After the first failure it waits for a second request, and so on. After the fourth
            // it waits the full 500 ms for a fifth that must not come, which the assertion below
            // confirms.
            uitest::PumpUntil([&] { return RequestsFor("XYZ") > i + 1; }, 500);
        }
        ASSERT_EQ(RequestsFor("XYZ"), 4);
    };
    scenario.change = [&] { view->SetSymbol("ABC", 0, 0, 0, 1); };
    scenario.steps = {
        {"old volatility",
         [&]
         {
             // Answers all of XYZ's requests, the retries included, with a record that would set
             // the reference to 35 if it were taken.
             for (Deferred& d : deferred)
                 if (d.request.symbol == "XYZ")
                     d.completion(d.request, xyz);
         }},
        {"new volatility fails",
         [&]
         {
             for (Deferred& d : deferred)
                 if (d.request.symbol == "ABC")
                 {
                     d.error("no service");
                     // Only one ABC request fails, which is why a single retry is expected.
                     // Leaving the loop also matters because a retry appends to the list being
                     // walked and could invalidate its iterators.
                     break;
                 }
         }},
    };
    // The second ABC request is the retry after its failure, so by then the view has handled that
    // failure.
    scenario.ready = [&] { return RequestsFor("ABC") >= 2; };
    scenario.check = [&]
    {
        EXPECT_EQ(view->GetModel().symbol, "ABC");
        EXPECT_NE(view->GetReferenceValue(), 35) << "XYZ's reference line on ABC";
        // XYZ had used up its three retries. Had the count been carried over, ABC's first failure
        // would not have been asked again.
        EXPECT_EQ(view->GetVolatilityRetries(), 1) << "ABC's first failure asks again";
    };
    scenario.timeoutMs = 5000;
    uitest::RunSymbolChangeInEveryOrder(scenario);
}

TEST_F(SkewViewFixture, TheOldChainAnnouncedWhileTheSymbolChangesIsNotTheNewSymbols)
{
    MakeView();
    view->SetSymbol("XYZ", 0, 0, 0, 1);
    ASSERT_TRUE(feed.WaitIdle());
    // ABC's chain stays out for the rest of the test.
    feed.SetAnswerDelay(600000);
    // XYZ's list announces itself again just as the view moves on to ABC: after the view has
    // reset its chain state, before it has subscribed to ABC's list.
    int told = 0;
    // The signal fires inside SetSymbol, which is how the test gets in between its steps. The
    // scoped connection ends with the test, so the lambda cannot run after the locals it refers to
    // are gone.
    boost::signals2::scoped_connection hook = view->symbolSignal.connect(
        [&](const std::string& symbol)
        {
            if (symbol != "ABC")
                return;
            view->OnChainChanged(feed.GetOptionList("XYZ"));
            ++told;
        });
    view->SetSymbol("ABC", 0, 0, 0, 1);
    // Without this the test could pass with the hook never having run.
    ASSERT_EQ(told, 1);
    // PushPrice serves XYZ only, so the same wait and quote are written out for ABC. The price is
    // needed: without one no options would be plotted, and a wrongly accepted chain would go
    // unseen.
    ASSERT_TRUE(uitest::PumpUntil([&] { return feed.GetStreamingSymbols().count("ABC") != 0; }, 15000));
    CFakeFeed::Quote quote;
    quote.last = 100.2;
    quote.bid = 100.15;
    quote.ask = 100.25;
    feed.PushQuote("ABC", quote);
    ASSERT_TRUE(uitest::PumpUntil([&] { return view->GetModel().lastPrice == 100.2; }, kWaitMs));
    // This wait is meant to time out: for 500 ms no point may appear, although a price is in.
    EXPECT_FALSE(uitest::PumpUntil([&] { return view->GetModel().index.GetPointCount() > 0; }, 500))
        << "XYZ's options plotted for ABC";
    // Lets the delayed answers out, so that waiting for an idle feed does not last for the long
    // delay.
    feed.ReleaseAnswers();
    ASSERT_TRUE(feed.WaitIdle());
}

TEST_F(SkewViewFixture, LinksDropsAndTheMinimumSize)
{
    MakeView(2);
    view->SetSymbol("XYZ", 2, 0, 0, 1);
    CSnapshot* quote = view->GetUnderlyingQuote();
    LinkManager::GetInstance().PublishText(2, "XYZ");
    EXPECT_EQ(view->GetUnderlyingQuote(), quote) << "the same symbol does nothing";
    LinkManager::GetInstance().PublishText(2, "ABC");
    EXPECT_EQ(view->GetModel().symbol, "ABC");

    // Only the part before the tab is taken as the symbol, and it is put in capitals.
    view->OnDroppedText("msft\tMicrosoft Corporation");
    EXPECT_EQ(view->GetModel().symbol, "MSFT");

    MINMAXINFO info{};
    // The structure starts zeroed, so the sizes read below must have been filled in by the view.
    view->SendMessage(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(info.ptMinTrackSize.x, 280);
    EXPECT_EQ(info.ptMinTrackSize.y, 500);
}

TEST_F(SkewViewFixture, ThePageRecordRestoresSymbolChannelAndSkewType)
{
    flexi_test::TempFolder folder;
    const std::string path = folder.File("page.kvp");
    MakeView(3);
    view->SetSymbol("XYZ", 3, 0, 0, 1);
    // Takes a copy of the second type's record, edits it and hands it back, as the settings band
    // does after a user's change.
    DlgStrikeSkewData time = view->GetModel().Record(1);
    time.type = common_definitions::skewTime;
    time.count = 4;
    view->OnSettingsChanged(time);
    {
        CFlexiStore store;
        ASSERT_TRUE(store.Open(path, CFlexiStore::modeWrite));
        view->SaveSettings(store);
        // The store is closed before the same path is opened for reading below.
        store.Close();
    }
    view->DestroyWindow();
    // Created with channel -1, so the channel 3 found later can only come from the loaded record.
    MakeView(-1);
    {
        CFlexiStore store;
        ASSERT_TRUE(store.Open(path, CFlexiStore::modeRead));
        view->LoadSettings(store, 1);
        EXPECT_FALSE(store.HasError());
    }
    EXPECT_EQ(view->GetModel().symbol, "XYZ");
    EXPECT_EQ(view->GetLinkChannel(), 3);
    EXPECT_EQ(view->GetModel().GetActiveType(), 1);
    EXPECT_EQ(view->GetModel().Active().count, 4);
    // The axis title follows the restored type, so loading must update the panes as well as the
    // model.
    EXPECT_EQ(view->GetStrikeAxis()->GetTitle(), "Days To Expiration");
}

// A spread handed over by another view: its expiration shows once the chain's default lines
// are in, on a free line; lines the user has in use are never taken for it.
TEST_F(SkewViewFixture, AHandedSpreadsExpirationShowsWithoutTakingTheUsersLines)
{
    // Two monthly expirations become default lines, and this third one does not, so a line that
    // shows it must come from the spread.
    const std::int32_t third = MonthlyExpiration(3);
    std::vector<CFakeFeed::ChainOption> chain;
    for (const std::int32_t expiry : {first, second, third})
        for (const bool call : {true, false})
            chain.push_back({COption(SkewOptionSymbol(expiry, call, 100), "XYZ", 100, expiry), call});
    feed.SetOptionChain("XYZ", chain);
    OptionSpread spread;
    spread.legs.emplace_back();
    spread.legs.back().symbol = SkewOptionSymbol(third, true, 100);
    spread.legs.back().isCall = true;
    spread.legs.back().strike = 100;
    spread.legs.back().expiration = third;
    spread.legs.back().quantity = 1;
    // Counts the enabled lines that hold the date. Comparing the result with 1 therefore catches a
    // missing line as well as a doubled one.
    const auto shows = [&](std::int32_t expiry)
    {
        const auto& lines = view->GetModel().Record(0).lines;
        return std::count_if(lines.begin(), lines.end(),
                             [&](const DlgStrikeSkewData::Line& line)
                             { return line.enabled && line.value == SkewLineValue{expiry}; });
    };

    MakeView();
    // The spread is handed over before the price is pushed, so the view must remember its
    // expiration until the default lines have been set.
    view->SetSymbolAndSpread("XYZ", spread);
    PushPrice(100.2);
    ASSERT_TRUE(PointsChosen());
    EXPECT_EQ(shows(first), 1) << "the default lines";
    EXPECT_EQ(shows(second), 1);
    EXPECT_EQ(shows(third), 1) << "the handed expiration, after the defaults";
    view->DestroyWindow();

    // Every line in use: the hand-off leaves them, before and after the chain is in.
    MakeView();
    DlgStrikeSkewData own = view->GetModel().Record(0);
    for (std::size_t i = 0; i < own.lines.size(); ++i)
    {
        own.lines[i].enabled = true;
        // The lines alternate between the first two expirations and are all on, so none is free
        // and none holds the third.
        own.lines[i].value = i % 2 == 0 ? first : second;
    }
    view->OnSettingsChanged(own);
    view->SetSymbolAndSpread("XYZ", spread);
    // Compares every line with the user's record, both the switch and the value, so replacing any
    // one of them is noticed.
    const auto unchanged = [&]
    {
        const auto& lines = view->GetModel().Record(0).lines;
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (!lines[i].enabled || !(lines[i].value == own.lines[i].value))
                return false;
        return true;
    };
    // Checked twice: here right after the hand-off, and again below once chain and price are in,
    // when default lines would be set.
    EXPECT_TRUE(unchanged());
    PushPrice(100.2);
    ASSERT_TRUE(PointsChosen());
    EXPECT_TRUE(unchanged());
    EXPECT_EQ(shows(third), 0);
}

TEST_F(SkewViewFixture, TheZoomCommandsAnswerTheirTooltipsInBothForms)
{
    MakeView();
    struct Case
    {
        UINT_PTR id;
        const char* text; // null: not the view's tip
    };
    // The reset command is the counterexample: its tip must be left unanswered, so its text
    // pointers stay null.
    const Case cases[] = {{OptionSkewView::kZoomInCommand, "Zoom In"},
                          {OptionSkewView::kZoomOutCommand, "Zoom Out"},
                          {OptionSkewView::kResetCommand, nullptr}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.id);
        NMTTDISPINFO narrow;
        // The host stands in for the tooltip control that asks.
        narrow.hdr.hwndFrom = host.GetSafeHwnd();
        narrow.hdr.idFrom = c.id;
        narrow.hdr.code = TTN_NEEDTEXT;
        // Starts as null, so a request that the view does not answer can be told from one that it
        // does.
        narrow.lpszText = nullptr;
        view->SendMessage(WM_NOTIFY, c.id, reinterpret_cast<LPARAM>(&narrow));
        NMTTDISPINFOW wide;
        wide.hdr.hwndFrom = host.GetSafeHwnd();
        wide.hdr.idFrom = c.id;
        wide.hdr.code = TTN_NEEDTEXTW;
        wide.lpszText = nullptr;
        view->SendMessage(WM_NOTIFY, c.id, reinterpret_cast<LPARAM>(&wide));
        if (c.text == nullptr)
        {
            EXPECT_EQ(narrow.lpszText, nullptr);
            EXPECT_EQ(wide.lpszText, nullptr);
            continue;
        }
        ASSERT_NE(narrow.lpszText, nullptr);
        EXPECT_STREQ(narrow.lpszText, c.text);
        ASSERT_NE(wide.lpszText, nullptr);
        // The expected text is widened character by character, which is correct because these tips
        // are plain ASCII.
        EXPECT_EQ(std::wstring(wide.lpszText), std::wstring(c.text, c.text + std::strlen(c.text)));
    }
}

TEST_F(SkewViewFixture, TabMovesTheFocusThroughTheHeadersControls)
{
    MakeView();
    CDialog* header = view->GetHeader();
    ASSERT_NE(header, nullptr);
    // With no starting control this gives the header's first tab stop. The local name hides the
    // fixture's member first, which is a date.
    CWnd* first = header->GetNextDlgTabItem(nullptr, FALSE);
    ASSERT_NE(first, nullptr);
    CWnd* next = header->GetNextDlgTabItem(first, FALSE);
    ASSERT_NE(next, nullptr);
    ASSERT_NE(next, first);
    // A combo box hands its focus to its edit: compare the header's child that holds it.
    const auto focusedControl = [&]
    {
        // Climbs from the focused window to the header's direct child. If the focus is outside the
        // header, the climb ends at null and matches no control.
        CWnd* focus = CWnd::GetFocus();
        while (focus != nullptr && focus->GetParent() != header)
            focus = focus->GetParent();
        return focus;
    };
    header->GotoDlgCtrl(first);
    ASSERT_EQ(focusedControl(), first);

    // The view itself hands the key to the header's navigation.
    MSG tab;
    // The message goes to the window that really has the focus, which may be an edit inside a
    // combo box rather than the combo itself.
    tab.hwnd = CWnd::GetFocus()->GetSafeHwnd();
    tab.message = WM_KEYDOWN;
    tab.wParam = VK_TAB;
    // TRUE means that the key was used up here, so it would not be dispatched again.
    EXPECT_TRUE(view->PreTranslateMessage(&tab));
    EXPECT_EQ(focusedControl(), next);

    // Keys of windows outside the view's dialogs stay with their targets.
    MSG outside = tab;
    outside.hwnd = view->GetPlotPane()->GetSafeHwnd();
    // The same key aimed at the plot is not taken, and the focus must not move because of it.
    EXPECT_FALSE(view->PreTranslateMessage(&outside));
    EXPECT_EQ(focusedControl(), next);
}
} // namespace optionskewviewtest
