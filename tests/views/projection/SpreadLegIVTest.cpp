// The leg implied-volatility study: which legs are requested, which replies
// are kept, the history and the live volatilities in the outputs, the line
// reset once every leg is known, and spreads of more than eight option legs.
#include "views/projection/SpreadLegIV.h"

#include "core/data/SnapshotCache.h"
#include "core/util/DateTime.h"
#include "tests/views/projection/ProjectionTestSupport.h"
#include "views/projection/ProjectionRecords.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace legivtest
{
// The contract is named twice: symbol carries an "O:" prefix, key does not. Requests and replies
// in these tests go by key, live quotes by symbol, so a test that mixes the two finds no value.
OptionSpread::Leg Option(const std::string& key, double strike, bool call, int quantity = 1)
{
    OptionSpread::Leg leg;
    leg.symbol = "O:" + key;
    leg.key = key;
    leg.isCall = call;
    leg.strike = strike;
    leg.expiration = MakeLocalTime(2025, 6, 20, 0, 0, 0);
    leg.quantity = quantity;
    return leg;
}

// Leaves key, strike and expiration at their defaults; isStock is what sets this leg apart from an
// option.
OptionSpread::Leg Stock(int quantity)
{
    OptionSpread::Leg leg;
    leg.symbol = "IBM";
    leg.isStock = true;
    leg.quantity = quantity;
    return leg;
}

OptionSpreadData Data(std::vector<OptionSpread::Leg> legs)
{
    OptionSpreadData data;
    data.spread.legs = std::move(legs);
    return data;
}

// One call of the history starter. Keeping the completion lets a test choose when a reply arrives,
// in which order, or whether it arrives at all.
struct Started
{
    HistoricalLegIVRequest request;
    LegIVHistory::Completion completion;
    std::shared_ptr<int> handle;
};

// A reply with every listed symbol at the given days.
HistoricalLegIVResponse Reply(const std::map<std::string, std::vector<std::pair<int, double>>>& values)
{
    // The outer key is the leg's key and the inner key a day. Day n lands on bar n of the
    // fixture's chart, so {2, 0.32} becomes the value at bar 2. Days left out stay without a
    // value.
    auto map = std::make_shared<HistoricalLegIVResponse::SymbolMap>();
    for (const auto& [symbol, days] : values)
        for (const auto& [day, iv] : days)
        {
            HistoricalLegIVResponse::IVAndGreeks record;
            record.impliedVolatility = iv;
            record.delta = 0.5;
            (*map)[symbol][projtest::Day(day)] = record;
        }
    HistoricalLegIVResponse reply;
    reply.values = map;
    return reply;
}

// Wires a study to a five-bar chart, two signals and a recording starter. Tests drive it by
// sending a spread, completing a recorded request and sending quotes, then read the outputs after
// Calculate.
class SpreadLegIVTest : public projtest::ProjectionChartFixture
{
protected:
    void SetUp() override
    {
        LoadChart("IBM", projtest::Rising(5));
        study = std::make_unique<SpreadLegIV>(
            nullptr, &chart, 4, &spreadSignal, [this] { ++lineResets; }, &quoteSignal,
            [this](CSnapshot* quote, OptionSpreadCalculatedNonsense& values)
            {
                // Returning false for a symbol without an entry means the leg has no live
                // valuation, so a leg stays unknown until Quote has stored one for it.
                auto it = liveVols.find(quote->GetSymbol());
                if (it == liveVols.end())
                    return false;
                values.impliedVolatility = it->second;
                return true;
            },
            std::vector<COLORREF>(kProjectionLegColours.begin(), kProjectionLegColours.end()));
        // Has to be replaced before the first spread is sent, because sending one is what starts a
        // request.
        study->GetHistory().services.starter =
            [this](const HistoricalLegIVRequest& request, LegIVHistory::Completion done)
        {
            // The record and the study share this handle, so the copy in started keeps it alive
            // whatever the study does with its own.
            auto handle = std::make_shared<int>(0);
            started.push_back({request, std::move(done), handle});
            return std::shared_ptr<void>(handle);
        };
    }

    // A live valuation of the leg's quote arrives.
    void Quote(const OptionSpread::Leg& leg, double iv)
    {
        // The volatility must be stored before the signal fires, since the study's lookup reads it
        // from this map. The cache and the quote live just for the duration of the signal.
        liveVols[leg.symbol] = iv;
        CSnapshotCache cache(leg.symbol);
        CSnapshot quote(&cache);
        quoteSignal(&quote, false, SpreadSignals::MakeSnapshotCriteria(leg));
    }

    // k counts option legs only: with {stock, a, b}, leg a is output 0 and leg b output 1.
    const CField& Out(int k) const { return *study->outputs[static_cast<size_t>(k)]; }

    ProjectionSpreadSignal spreadSignal;
    ProjectionLegQuoteSignal quoteSignal;
    std::map<std::string, double> liveVols;
    std::vector<Started> started;
    int lineResets = 0;
    // Declared last and so destroyed first, while the signals, the map and the counter that its
    // callbacks use still exist.
    std::unique_ptr<SpreadLegIV> study;
};
} // namespace legivtest

using legivtest::Data;
using legivtest::Option;
using legivtest::Reply;
using legivtest::SpreadLegIVTest;
using legivtest::Stock;

TEST_F(SpreadLegIVTest, RequestsTheOptionLegsInLegOrderFromTheChartsHistoryLength)
{
    // The spread holds a stock leg and the same call twice. The stock leg is left out of the
    // request, but the repeated call is kept, so positions in the request match positions among
    // the option legs.
    spreadSignal(Data({Stock(100), Option("IBM C100", 100, true), Option("IBM C110", 110, true),
                       Option("IBM C100", 100, true)}),
                 false);
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].request.optionSymbols,
              (std::vector<std::string>{"IBM C100", "IBM C110", "IBM C100"}));
    // 420 days of 86400 seconds, 36288000 seconds in all, before today.
    EXPECT_EQ(started[0].request.asOfDate, TodayLocal() - 420 * 86400);
    // A first argument of 0 leaves the date as it is.
    EXPECT_EQ(LegIVAsOfDate(0, 1000), 1000);

    // The same contracts with another quantity, not forced: nothing new.
    spreadSignal(Data({Stock(200), Option("IBM C100", 100, true, 3), Option("IBM C110", 110, true),
                       Option("IBM C100", 100, true)}),
                 false);
    EXPECT_EQ(started.size(), 1u);
}

TEST_F(SpreadLegIVTest, AStockOnlySpreadRequestsNothingAndResetsTheLineAtOnce)
{
    // With no option leg there is no volatility to wait for, so the reset comes from the signal
    // itself, without a quote or a Calculate.
    spreadSignal(Data({Stock(100)}), false);
    EXPECT_TRUE(started.empty());
    EXPECT_EQ(lineResets, 1);
}

TEST_F(SpreadLegIVTest, HistoryThenLiveVolatilitiesFillTheOutputsAndResetTheLineOnce)
{
    const auto a = Option("IBM C100", 100, true);
    const auto b = Option("IBM P90", 90, false);
    spreadSignal(Data({Stock(100), a, b}), false);
    ASSERT_EQ(started.size(), 1u);

    // The reply lacks bar 1 of leg a and all of leg b.
    started[0].completion(started[0].request,
                          Reply({{"IBM C100", {{0, 0.30}, {2, 0.32}, {3, 0.33}, {4, 0.34}}}}));
    study->Calculate();
    EXPECT_DOUBLE_EQ(Out(0).value(0), 0.30);
    // DBL_MIN marks a bar without a value; the gap is not filled from its neighbours.
    EXPECT_EQ(Out(0).value(1), DBL_MIN);
    // Until a live volatility arrives, the last bar shows the reply's value.
    EXPECT_EQ(Out(0).value(4), 0.34);
    EXPECT_EQ(Out(1).count(), 0);
    // One short of the last bar, 4, which stays open for recalculation while a leg's live
    // volatility is missing.
    EXPECT_EQ(study->GetLastComputed(), 3);
    EXPECT_EQ(lineResets, 0);

    Quote(a, 0.40);
    study->Calculate();
    // The live 0.40 takes the place of the reply's 0.34.
    EXPECT_DOUBLE_EQ(Out(0).value(4), 0.40);
    EXPECT_EQ(lineResets, 0);
    Quote(b, 0.20);
    study->Calculate();
    // Leg b had no history at all, yet its live volatility is enough for a value on the last bar.
    EXPECT_DOUBLE_EQ(Out(1).value(4), 0.20);
    EXPECT_EQ(study->GetLastComputed(), 4);
    EXPECT_EQ(lineResets, 1);
    Quote(b, 0.21); // known already: the line stays
    study->Calculate();
    EXPECT_EQ(lineResets, 1);
    EXPECT_DOUBLE_EQ(Out(1).value(4), 0.21);
}

TEST_F(SpreadLegIVTest, RepliesCountOnlyForTheCurrentRequest)
{
    const auto a = Option("IBM C100", 100, true);
    spreadSignal(Data({a}), false);
    ASSERT_EQ(started.size(), 1u);
    // A copy, not a reference: the next request is pushed onto started and may move its elements.
    const legivtest::Started first = started[0];

    // The spread changes while the first request runs: a late reply of it is refused.
    spreadSignal(Data({Option("IBM C120", 120, true)}), false);
    ASSERT_EQ(started.size(), 2u);
    first.completion(first.request, Reply({{"IBM C100", {{0, 0.5}}}}));
    EXPECT_EQ(study->GetHistory().GetMap(), nullptr);

    // Forced again with the same legs: an equal request, only its reply counts.
    spreadSignal(Data({Option("IBM C120", 120, true)}), true);
    ASSERT_EQ(started.size(), 3u);
    // Two separate starts can carry equal requests, so comparing requests is not enough to tell
    // one start from another.
    EXPECT_TRUE(LegIVRequestEqual(started[1].request, started[2].request));
    started[2].completion(started[2].request, Reply({{"IBM C120", {{0, 0.25}}}}));
    ASSERT_NE(study->GetHistory().GetMap(), nullptr);
    study->Calculate();
    EXPECT_DOUBLE_EQ(Out(0).value(0), 0.25);
}

TEST_F(SpreadLegIVTest, AReplyOfThePreviousSpreadArrivingBeforeTheNextRequestIsRefused)
{
    const auto a = Option("IBM C100", 100, true);
    spreadSignal(Data({a}), false);
    ASSERT_EQ(started.size(), 1u);
    // A spread change acted on without a new request yet (no bars are wanted then).
    study->GetHistory().DropForNewSpread();
    // This is still the latest request that was started, so the refusal can come only from the
    // drop above.
    started[0].completion(started[0].request, Reply({{"IBM C100", {{0, 0.5}}}}));
    EXPECT_EQ(study->GetHistory().GetMap(), nullptr);
}

TEST_F(SpreadLegIVTest, AFlatHistoryGetsARangeOfTenTicksEachSide)
{
    const auto a = Option("IBM C100", 100, true);
    spreadSignal(Data({a}), false);
    started[0].completion(started[0].request,
                          Reply({{"IBM C100", {{0, .25}, {1, .25}, {2, .25}, {3, .25}, {4, .25}}}}));
    study->GetValueRange(0, 4);
    // A flat 0.25 would give a range of zero height. The range is widened by 0.001 on each side,
    // ten ticks of 0.0001.
    EXPECT_NEAR(study->rangeLow, 0.249, 1e-12);
    EXPECT_NEAR(study->rangeHigh, 0.251, 1e-12);
}

TEST_F(SpreadLegIVTest, QuotesOfTheUnderlyingAreIgnored)
{
    spreadSignal(Data({Stock(100), Option("IBM C100", 100, true)}), false);
    // The lookup would succeed for this symbol, so the quote is not ignored for want of a value.
    liveVols["IBM"] = 0.5;
    CSnapshotCache cache("IBM");
    CSnapshot quote(&cache);
    // Default criteria describe no option leg, unlike those that Quote builds from a leg.
    quoteSignal(&quote, false, SpreadSignals::SpreadSnapshotCriteria{});
    // One entry, for the option leg, and still unknown; the stock leg has no entry.
    EXPECT_EQ(study->GetCurrentLegVolatilities(), std::vector<double>{DBL_MIN});
}

TEST_F(SpreadLegIVTest, LegsBeyondTheEighthGetNoOutputAndAreNotCarried)
{
    std::vector<OptionSpread::Leg> legs;
    std::map<std::string, std::vector<std::pair<int, double>>> values;
    for (int i = 0; i < 10; ++i)
    {
        legs.push_back(Option("IBM C" + std::to_string(100 + i), 100 + i, true));
        // Leg i gets 0.20 plus i hundredths on the last bar, so leg 7 has 0.27 in the history.
        values[legs.back().key] = {{4, 0.2 + i / 100.0}};
    }
    spreadSignal(Data(legs), false);
    ASSERT_EQ(started.size(), 1u);
    // The request still names all ten legs; the limit of eight applies to what is carried and
    // drawn.
    EXPECT_EQ(started[0].request.optionSymbols.size(), 10u);
    EXPECT_EQ(study->CarriedOptionLegs().size(), 8u);
    EXPECT_EQ(study->GetCurrentLegVolatilities().size(), 8u);
    started[0].completion(started[0].request, Reply(values));
    // Quotes for the ninth and tenth legs are sent too, and must neither add an output nor cause a
    // second reset.
    for (int i = 0; i < 10; ++i)
        Quote(legs[static_cast<size_t>(i)], 0.3);
    study->Calculate();
    EXPECT_EQ(study->outputs.size(), 8u);
    // The eighth leg is the last with an output, and shows the live 0.3 instead of 0.27.
    EXPECT_DOUBLE_EQ(Out(7).value(4), 0.3);
    EXPECT_EQ(lineResets, 1);
    DataWindowRows rows;
    study->FillDataWindow(4, rows);
    EXPECT_EQ(rows.GetCount(), 8);
}
