// Spread select's candidate pipeline: the width passes, the symbol link
// rules, and on the fake feed the road from a symbol to candidates with leg
// quotes and valuations, coalesced messages, the kept target price and the
// volatility header behind its liveness token.
#include "views/spreadselect/SpreadSelectInfo.h"

#include "core/data/OptionList.h"
#include "core/data/SnapshotCache.h"
#include "platform/base/UiThread.h"
#include "tests/fakes/FakeFeed.h"
#include "tests/options/StrategyChainFixture.h"
#include "tests/support/ui/SymbolChangeSupport.h"
#include "tests/support/ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace spreadselectpipeline_test
{
using strategychainfixture::Chain;
using strategychainfixture::Describe;
using strategychainfixture::E0;
using strategychainfixture::Strikes;

constexpr int kWaitMs = 20000;

// Turns strategy numbers into the bit set the engine takes, with the bit of each number set.
CBitArray Types(std::initializer_list<int> types)
{
    CBitArray bits;
    bits.Create(strategy_type::SetBitCount);
    for (int type : types)
        bits.SetBit(type);
    return bits;
}

// Records what the engine asks of its window; posts run the engine's
// handlers on the UI thread while the engine is alive.
class RecordingHost : public SpreadSelectHost
{
public:
    // Can be called from a worker thread, so it touches just the atomic counter and the weak
    // pointer here and leaves the engine call to the UI thread.
    void PostToView(UINT message) override
    {
        ++posts;
        std::weak_ptr<SpreadSelectInfo*> weak = engine;
        PostToUiThread(
            [weak, message]
            {
                // Two things can be gone by the time this runs: the host with its cell, which
                // makes lock() fail, or the engine, which leaves a null in the cell.
                if (auto alive = weak.lock(); alive && *alive)
                    message == SpreadSelectInfo::kPendingMessage ? (*alive)->OnPending()
                                                                 : (*alive)->OnVolatilityInfoReady();
            });
    }
    void RepaintGrid() override { ++repaints; }
    void StartRepaintTimer() override { ++timers; }
    void SetThrobber(bool on) override { throbber = on; }
    void SetTitle(const std::string& text) override { title = text; }
    void ShowTargetPrice() override { ++targetShown; }

    // A shared cell around a plain pointer. The tests fill it once the engine is built and null it
    // after Shutdown, so a post still in the queue finds nothing to call.
    std::shared_ptr<SpreadSelectInfo*> engine = std::make_shared<SpreadSelectInfo*>(nullptr);
    std::atomic<int> posts{0};
    int repaints = 0;
    int timers = 0;
    int targetShown = 0;
    bool throbber = false;
    std::string title;
};

// The bind calls are ignored, so the tests call the engine's change handlers themselves. The
// inherited volatilitySignal still works, and one test listens to it.
class Hub : public SpreadSelect2DialogSignals
{
public:
    void BindStrategyTypesHandler(std::function<void(const CBitArray&)>&) override {}
    void BindCriteriaHandler(std::function<void(CStrikeExpirationsChangedInfo&)>&) override {}
    void BindSymbolHandler(std::function<void(std::string&)>&) override {}
    void BindEnabledPredicate(std::function<bool()>&) override {}
};

TEST(SpreadSelectGeneration, WidthPasses)
{
    Chain chain;
    chain.Both(E0, Strikes(90, 130, 5));
    const std::vector<std::int32_t> expirations{E0};
    // Starting strike 100, one strike and direction 1 stay fixed, so the results differ by
    // strategy types and width range alone.
    const auto generate = [&](std::initializer_list<int> types, double minimum, double maximum)
    {
        return Describe(
            GenerateCandidates(Types(types), chain.List(), expirations, 100, 1, minimum, maximum, 1));
    };

    const auto both = generate({3, 6}, 5, 12);
    // A multiset keeps repeats, so a spread made again by a second width pass is counted twice and
    // fails the loop below.
    std::multiset<std::string> seen(both.begin(), both.end());
    for (const std::string& text : both)
        EXPECT_EQ(seen.count(text), 1u) << "twice: " << text;
    // The text starts with the strategy number; testing one character works because both numbers
    // asked for have a single digit.
    const auto straddles =
        std::count_if(both.begin(), both.end(), [](const std::string& t) { return t[0] == '6'; });
    // Type 6 does not depend on the width, so the run over 5 to 12 must give as many of them as a
    // run with the single width 5.
    EXPECT_EQ(
        straddles,
        static_cast<long>(
            Describe(GenerateCandidates(Types({6}), chain.List(), expirations, 100, 1, 5, 5, 1)).size()));
    const auto hasVertical = [&both](const char* text)
    { return std::find(both.begin(), both.end(), text) != both.end(); };
    EXPECT_TRUE(hasVertical("3: C100+1 C105-1"));
    EXPECT_TRUE(hasVertical("3: C100+1 C110-1"));
    EXPECT_FALSE(hasVertical("3: C100+1 C115-1")); // 15 is above the maximum

    // A maximum of 0 lies below the minimum and still leaves the pass at the minimum itself.
    EXPECT_EQ(generate({3}, 5, 5), generate({3}, 5, 0)); // one pass only
    // A minimum of 0 does not loop for ever: one pass.
    EXPECT_EQ(generate({3}, 0, 10), generate({3}, 0, 0));

    Chain empty;
    EXPECT_TRUE(GenerateCandidates(Types({3}), empty.List(), expirations, 100, 1, 5, 20, 1).empty());
}

// Ranges from a stored page are not held to the combo's choices: the passes stop where the
// chain's strikes end and after as many widths as the combos offer, instead of running for
// billions of widths (or past int's steps) on the UI thread.
TEST(SpreadSelectGeneration, WidthPassesAreBounded)
{
    Chain chain;
    chain.Both(E0, Strikes(90, 130, 5));
    const std::vector<std::int32_t> expirations{E0};
    const auto generate = [&](double minimum, double maximum)
    {
        return Describe(
            GenerateCandidates(Types({3, 4}), chain.List(), expirations, 100, 2, minimum, maximum, 0));
    };
    // A far too large maximum must give the same list as the last maximum that matters. In the
    // second case 1000 widths of 1e-12 add up to 1e-9, still far short of the 5 between strikes,
    // so they find the same spreads as the first pass.
    const struct
    {
        double minimum, maximum, sameAs;
    } cases[] = {
        {5, 1e12, 40},           // past the strikes' span of 40
        {1e-12, 1e300, 1e-12},   // every width up to 1000 of them finds the next strike
        {1e-300, 1e300, 1e-300}, // the step count would pass int's range
    };
    for (const auto& c : cases)
        EXPECT_EQ(generate(c.minimum, c.maximum), generate(c.minimum, c.sameAs)) << c.minimum;
}

TEST(SpreadSelectGeneration, StrikeZonesSitAroundThePrice)
{
    const StrikeZoneLevels zones = MakeStrikeZones(100, 20, 0.3, 0.01);
    EXPECT_GT(zones.upperLow, 100);
    EXPECT_LT(zones.upperLow, zones.upperMark);
    EXPECT_LT(zones.upperMark, zones.upperHigh);
    EXPECT_LT(zones.lowerHigh, 100);
    EXPECT_LT(zones.lowerLow, zones.lowerMark);
    EXPECT_LT(zones.lowerMark, zones.lowerHigh);
    // DBL_MIN stands for no value: given as the volatility it comes back as the level, instead of
    // a number computed from it.
    EXPECT_EQ(MakeStrikeZones(100, 20, DBL_MIN, 0.01).upperMark, DBL_MIN);
}

class SpreadSelectPipelineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureGuiApplication();
        SetChain("XYZ");
    }
    void SetChain(const std::string& root)
    {
        std::vector<CFakeFeed::ChainOption> options;
        // Seven strikes from 90 to 120, each as a call and a put: 14 options with one shared
        // expiration.
        for (int strike = 90; strike <= 120; strike += 5)
            for (const bool call : {true, false})
                options.push_back({COption(Leg(call, strike, root), root, strike, Expiry()), call});
        feed.SetOptionChain(root, options);
    }
    // The order matters. The engine is shut down and taken out of the host's cell, then the feed
    // finishes its work and the queued posts run and find the null. The engine itself is freed
    // last, when no answer is still on its way to it.
    void TearDown() override
    {
        if (info)
        {
            info->Shutdown();
            *host.engine = nullptr;
        }
        feed.WaitIdle();
        uitest::Pump(0);
        info.reset();
    }

    static std::int32_t Expiry() { return TodayLocal() + 30 * 86400; }
    // The name carries no expiry, unlike the one in the figures fixture; the chain here has a
    // single expiration, so symbols stay unique.
    static std::string Leg(bool call, int strike, const std::string& root = "XYZ")
    {
        return root + "/" + std::string(call ? "C" : "P") + std::to_string(strike);
    }

    // Callers that already have an engine shut it down and clear the host's cell first, since the
    // assignment to info destroys it.
    void MakeEngine(int channel = -1)
    {
        SpreadSelectServices services;
        services.feed = &feed;
        // Requests are noted but not answered, so a valuation exists only where a test calls
        // OnValuation.
        services.addValuation = [this](const std::string&, const OptionDescriptor& option, auto, FeedUserWord)
        { valued.push_back(option.symbol); };
        services.removeOwner = [this](FeedUserWord) { ++removals; };
        services.connectVolatility =
            [this](const std::string& symbol, std::function<void(const SymbolVolatilityInfo&)> slot)
        { return volatilityOf[symbol].connect(slot); };
        services.interestRatePercent = [] { return 2.0; };
        info = std::make_unique<SpreadSelectInfo>(host, hub, channel, std::move(services));
        *host.engine = info.get();
    }

    // Stands in for the dialog: strategy types first, then the criteria with one expiration, one
    // strike from 100 and the given widths.
    void Choose(std::initializer_list<int> types, double minimum, double maximum)
    {
        info->OnStrategyTypesChanged(Types(types));
        CStrikeExpirationsChangedInfo change;
        change.expirations = {Expiry()};
        change.startingStrike = 100;
        change.numberOfStrikes = 1;
        change.minimumRange = minimum;
        change.maximumRange = maximum;
        change.direction = 1;
        info->OnCriteriaChanged(change);
    }

    bool Loaded()
    {
        // A quote reaches only a symbol that streams: let the subscriptions go out first.
        feed.WaitIdle();
        feed.PushQuote("XYZ", {.last = 101});
        // Candidates appear once the chain and the quote have both been handled on the UI thread,
        // so the wait has to pump messages. False means the time ran out.
        return uitest::PumpUntil([this] { return !info->GetCandidates().empty(); }, kWaitMs);
    }

    CFakeFeed feed;
    RecordingHost host;
    Hub hub;
    // Each symbol's volatility header, as the data service announces it.
    std::map<std::string, boost::signals2::signal<void(const SymbolVolatilityInfo&)>> volatilityOf;
    std::vector<std::string> valued;
    int removals = 0;
    // Declared last so that it is destroyed first: its services hold this and use the feed, the
    // signals, valued and removals.
    std::unique_ptr<SpreadSelectInfo> info;
};

TEST_F(SpreadSelectPipelineTest, SymbolToCandidatesWithLegQuotesAndValuations)
{
    MakeEngine();
    Choose({3}, 5, 10);
    info->SetSymbol("XYZ", 0, true);
    EXPECT_EQ(host.title, "Spread Select: XYZ");
    ASSERT_TRUE(Loaded());
    // Counted with widths 5 and 10; the rebuild with width 5 alone is later recognised by a
    // smaller count.
    const size_t wide = info->GetCandidates().size();
    EXPECT_GT(wide, 2u);
    std::set<std::string> legs;
    for (const OptionSpread& spread : info->GetCandidates())
        for (const OptionSpread::Leg& leg : spread.legs)
            legs.insert(leg.symbol);
    // Verticals share legs, so the set is what counts: one subscription and one valuation request
    // per symbol, not per spread.
    EXPECT_EQ(info->GetLegSubscriptionCount(), static_cast<int>(legs.size()));
    EXPECT_EQ(std::set<std::string>(valued.begin(), valued.end()), legs);
    EXPECT_EQ(info->criteria.targetPrice, 101); // taken from the first quote
    EXPECT_GE(host.targetShown, 1);

    // A valuation of a leg is kept; one of another symbol is dropped.
    const std::string first = info->GetCandidates()[0].legs[0].symbol;
    // Valuations may arrive on a worker thread. The join comes before the checks, and no message
    // is pumped in between, so the result must be stored by the call itself.
    std::thread worker(
        [this, &first]
        {
            info->OnValuation(first, {0.5, 0.02, 0, 0.1, -0.03, 0.3});
            info->OnValuation("XYZ/C999", {0.1, 0, 0, 0, 0, 0});
        });
    worker.join();
    EXPECT_NE(info->FindValuation(info->GetCandidates()[0].legs[0]), nullptr);
    EXPECT_EQ(info->FindLegQuote("XYZ/C999"), nullptr);

    // The legs both lists share are not unsubscribed at the broker on a rebuild.
    feed.WaitIdle();
    // The 100 call is at the starting strike, so it is a leg in both the wide and the narrow list.
    const std::string shared = Leg(true, 100);
    Choose({3}, 5, 5);
    ASSERT_TRUE(uitest::PumpUntil([this, wide] { return info->GetCandidates().size() < wide; }, kWaitMs));
    feed.WaitIdle();
    EXPECT_EQ(feed.GetQuoteUnsubscribeCount(shared), 0);
    EXPECT_NE(info->FindValuation(info->GetCandidates()[0].legs[0]), nullptr)
        << "a kept leg keeps its valuation";
    // Requests are withdrawn by owner, not by leg, so the rebuild withdraws them as a whole even
    // though the kept leg's last figures stay.
    EXPECT_GE(removals, 2);
}

TEST_F(SpreadSelectPipelineTest, OneBatchRegeneratesAndStartsTheRepaintTimer)
{
    MakeEngine();
    Choose({3}, 5, 5);
    info->SetSymbol("XYZ", 0, true);
    ASSERT_TRUE(Loaded());
    feed.WaitIdle();
    // The batch from loading has to be done, and its repaint timer ended by the next line, or the
    // counts taken below would include leftovers.
    ASSERT_TRUE(uitest::PumpUntil([this] { return info->GetPendingBits() == 0; }, kWaitMs));
    info->OnRepaintTimer();
    const int postsBefore = host.posts;
    const int timersBefore = host.timers;
    // The first pending bit posts the message; the bits that Choose adds find it already posted,
    // which is why the count rises by one.
    info->SetPending(SpreadSelectInfo::PendingValuation);
    Choose({3}, 5, 10); // joins the pending batch: no second message
    EXPECT_EQ(host.posts, postsBefore + 1);
    const size_t narrow = info->GetCandidates().size();
    ASSERT_TRUE(uitest::PumpUntil([this, narrow] { return info->GetCandidates().size() > narrow; }, kWaitMs));
    EXPECT_EQ(host.timers, timersBefore + 1);
    // OnRepaintTimer has not run since the last start, so the timer counts as running and this
    // batch must not start a second one.
    info->SetPending(SpreadSelectInfo::PendingLegQuote);
    ASSERT_TRUE(uitest::PumpUntil([this] { return info->GetPendingBits() == 0; }, kWaitMs));
    EXPECT_EQ(host.timers, timersBefore + 1) << "the running timer is not started again";
    info->OnRepaintTimer();
}

TEST_F(SpreadSelectPipelineTest, KeptTargetPriceSurvivesTheFirstQuoteOnly)
{
    MakeEngine();
    Choose({3}, 5, 5);
    info->criteria.targetPrice = 120;
    info->targetPriceKept = true;
    // The first quote is 101. It would replace the target of 120 if the flag were not set, and it
    // clears the flag, so the price is protected once.
    info->SetSymbol("XYZ", 0, true);
    ASSERT_TRUE(Loaded());
    EXPECT_EQ(info->criteria.targetPrice, 120);
    EXPECT_FALSE(info->targetPriceKept);
}

TEST_F(SpreadSelectPipelineTest, SymbolReachesLinkedViewsByChannel)
{
    // Equal channels match, and 5 matches on either side: own 5 takes 3, own 4 takes 5. Own 4
    // refuses 3, and own -1 refuses even 5, unless the change is forced.
    const struct
    {
        int own;
        int channel;
        bool force;
        bool taken;
    } cases[] = {
        {3, 3, false, true}, {5, 3, false, true},   {4, 3, false, false}, {4, 3, true, true},
        {4, 5, false, true}, {-1, 5, false, false}, {-1, 0, true, true},
    };
    for (const auto& c : cases)
    {
        MakeEngine(c.own);
        info->SetSymbol("XYZ", c.channel, c.force);
        EXPECT_EQ(info->criteria.symbol == "XYZ", c.taken) << c.own << " " << c.channel;
        info->Shutdown();
        *host.engine = nullptr;
    }
    // No check follows: an empty symbol on an engine that is already shut down just has to return.
    info->SetSymbol("", 0, true);
    info.reset();
}

TEST_F(SpreadSelectPipelineTest, VolatilityHeaderSetsTheValuationVolatility)
{
    MakeEngine();
    info->SetSymbol("XYZ", 0, true);
    SymbolVolatilityInfo header;
    header.hv45 = 25;
    header.hv60 = 40;
    header.civCall = 30;
    header.civPut = 0;
    auto& volatility = volatilityOf["XYZ"];
    volatility(header);
    // With civPut at 0 the pair of civ values is incomplete and hv60 is used: 40 / 100 = 0.40.
    // With 30 and 20 both present the result below is 0.25.
    EXPECT_DOUBLE_EQ(info->GetValuationVolatility(), 0.40);
    header.civPut = 20;
    std::thread worker([&volatility, &header] { volatility(header); });
    worker.join();
    EXPECT_DOUBLE_EQ(info->GetValuationVolatility(), 0.25);

    SymbolVolatilityInfo shown;
    // Connecting this late is still in time: nothing has pumped since the headers came in, so the
    // posted message that forwards them to the hub has yet to run.
    hub.volatilitySignal.connect([&shown](const SymbolVolatilityInfo& got) { shown = got; });
    ASSERT_TRUE(uitest::PumpUntil([&shown] { return shown.civPut == 20; }, kWaitMs));

    info->Shutdown();
    // With civCall at 0 these values would give 90 / 100 = 0.90 if they were stored, so an
    // unchanged 0.25 shows that they were dropped.
    header.hv60 = 90;
    header.civCall = 0;
    volatility(header); // the token is cancelled: nothing is stored
    EXPECT_DOUBLE_EQ(info->GetValuationVolatility(), 0.25);
}
TEST_F(SpreadSelectPipelineTest, ASymbolChangeWithRepliesInFlightEndsOnTheNewSymbolsCandidates)
{
    // These live outside the lambdas because start rewrites them for each run, and the steps and
    // checks read them by reference.
    int run = 0;
    std::string from;
    std::string to;
    std::string oldLeg;
    // The value also serves as a tag: 30 marks the old symbol's header and 50 the new one's.
    const auto header = [](double hv45)
    {
        SymbolVolatilityInfo record;
        record.hv45 = hv45;
        record.hv60 = hv45;
        return record;
    };
    uitest::SymbolChangeScenario scenario;
    scenario.start = [&]
    {
        // Fresh symbols each run: nothing of them is cached yet.
        ++run;
        from = "OLD" + std::to_string(run);
        to = "NEW" + std::to_string(run);
        SetChain(from);
        SetChain(to);
        // From the second run on an engine is left over from the run before; it is shut down
        // before MakeEngine replaces it.
        if (info)
        {
            info->Shutdown();
            *host.engine = nullptr;
        }
        MakeEngine();
        Choose({3}, 5, 10);
        info->SetSymbol(from, 0, true);
        // A quote pushed before the symbol streams would be lost. On failure ASSERT_TRUE leaves
        // just this lambda, not the whole test.
        ASSERT_TRUE(uitest::PumpUntil([&] { return feed.GetStreamingSymbols().count(from) != 0; }, kWaitMs));
        feed.PushQuote(from, {.last = 101});
        ASSERT_TRUE(uitest::PumpUntil([this] { return !info->GetCandidates().empty(); }, kWaitMs));
        ASSERT_TRUE(feed.WaitIdle());
        oldLeg = info->GetCandidates()[0].legs[0].symbol;
        // The new symbol's chain and bars are held back; the old symbol's header, a new quote
        // and a chain event are in, not yet handled, when the user moves on.
        feed.SetAnswerDelay(600000);
        // Nothing is pumped from here to the end of start, so what these three calls post is still
        // queued when the symbol changes.
        volatilityOf[from](header(30));
        feed.PushQuote(from, {.last = 102});
        info->OnOptionList(feed.GetOptionList(from));
    };
    scenario.change = [&] { info->SetSymbol(to, 0, true); };
    // What the view shows never belongs to the old symbol, at any point on the way.
    const auto handle = [&]
    {
        uitest::Pump(20);
        EXPECT_NE(info->GetVolatilityInfo().hv45, 30) << "the old symbol's header";
        if (info->IsChainPending())
        {
            EXPECT_TRUE(host.throbber) << "the old chain's event ended the wait for the new one";
        }
        EXPECT_EQ(info->FindLegQuote(oldLeg), nullptr) << "a released quote of the old candidates";
        // rfind with position 0 tests for a prefix. The slash keeps NEW1 from also matching the
        // legs of NEW10.
        for (const OptionSpread& spread : info->GetCandidates())
            for (const OptionSpread::Leg& leg : spread.legs)
                EXPECT_EQ(leg.symbol.rfind(to + "/", 0), 0u) << "an old candidate: " << leg.symbol;
    };
    scenario.steps = {
        {"old valuation",
         [&] {
             info->OnValuation(oldLeg, {0.5, 0.02, 0, 0.1, -0.03, 0.3});
         }},
        {"new quote",
         [&]
         {
             ASSERT_TRUE(
                 uitest::PumpUntil([&] { return feed.GetStreamingSymbols().count(to) != 0; }, kWaitMs));
             // A price unlike the old symbol's 101 and 102, so the target price checked at the end
             // shows which quote it was taken from.
             feed.PushQuote(to, {.last = 51});
         }},
        {"new header", [&] { volatilityOf[to](header(50)); }},
        {"new chain and bars",
         [&]
         {
             // Lets the held answers go and waits until the feed has delivered them, so this step
             // ends with the chain and bars handed over.
             feed.ReleaseAnswers();
             ASSERT_TRUE(feed.WaitIdle());
         }},
        {"handler", handle},
    };
    // Both conditions are needed: candidates alone could be there while the wait for the chain is
    // still on.
    scenario.ready = [&] { return !info->GetCandidates().empty() && !info->IsChainPending(); };
    scenario.check = [&]
    {
        handle();
        EXPECT_FALSE(host.throbber);
        EXPECT_EQ(info->GetVolatilityInfo().hv45, 50);
        EXPECT_EQ(info->criteria.targetPrice, 51);
        for (const OptionSpread& spread : info->GetCandidates())
            for (const OptionSpread::Leg& leg : spread.legs)
            {
                EXPECT_EQ(leg.symbol.rfind(to + "/", 0), 0u) << leg.symbol;
                // The one valuation sent was for a leg of the old symbol, so finding one here
                // would mean it was carried over.
                EXPECT_EQ(info->FindValuation(leg), nullptr) << "no valuation was given for " << leg.symbol;
            }
        // Without this the next run's start would wait in vain, as the answers for its first
        // symbol would be held back too.
        feed.SetAnswerDelay(0);
    };
    uitest::RunSymbolChangeInEveryOrder(scenario);
}
} // namespace spreadselectpipeline_test
