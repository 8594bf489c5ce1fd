/*
 * Runs a real decay view window against a fake feed, in steps that a test calls one by one. A test
 * opens the view, gives it a symbol, pushes a price for the underlying and then for the options,
 * and waits until the wanted curve is complete. Each push first lets the feed go idle while
 * messages are still being pumped.
 */
#pragma once
// The decay view on the fake feed: a chain of calls and puts at 95, 100 and
// 105 for two expirations (30 and 90 days out), quotes pushed on demand, and
// a cheap stand-in for the pricer so that the view's tests stay fast.

#include "views/decay/DecayView.h"

#include "chart/PriceScalePane.h"
#include "chart/ValueScale.h"
#include "core/data/OptionList.h"
#include "core/links/LinkManager.h"
#include "core/store/FlexiStore.h"
#include "core/util/DateTime.h"
#include "core/util/InterestRate.h"
#include "platform/base/UiThread.h"
#include "tests/core/FlexiStoreTestSupport.h"
#include "tests/fakes/FakeFeed.h"
#include "tests/support/ui/UiTestSupport.h"
#include "views/decay/DecayPane.h"
#include "views/decay/DecayTimeScalePane.h"

#include <gtest/gtest.h>

#include <boost/signals2/connection.hpp>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace decay_view_test
{
using DecayCommon::DataPoint;
using DecayCommon::OptionKey;
using DecayCommon::SeriesKey;

constexpr std::int32_t kDay = SECONDS_PER_DAY;

// A cheap stand-in for the tree so that the view's tests stay fast.
inline DataPoint DecayViewTestPoint(double strike, bool isCall, double underlying, int days,
                                    double volatility)
{
    DataPoint p;
    // What exercising would bring: with the underlying at 101 a call at 100 gives 1 and a put
    // gives 0. On the expiration day the square root below is 0, so this is the whole value.
    const double intrinsic = std::max(isCall ? underlying - strike : strike - underlying, 0.0);
    p.value = intrinsic + volatility * std::sqrt(static_cast<double>(days));
    p.delta = isCall ? 0.5 : -0.5;
    p.gamma = 0.02;
    // The added day keeps the divisor above zero on the expiration day.
    p.theta = -volatility / (2.0 * std::sqrt(days + 1.0));
    p.vega = 0.1 * days;
    p.rho = 0.01 * days;
    return p;
}

class DecayViewFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureGuiApplication();
        // Saved before it is overwritten, so that TearDown can put the shared rate back.
        previousRate = GetInterestRatePercent();
        SetInterestRatePercent(2.0);
        near = TodayLocal() + 30 * kDay;
        far = TodayLocal() + 90 * kDay;
        std::vector<CFakeFeed::ChainOption> chain;
        for (std::int32_t expiry : {near, far})
            for (double strike : {95.0, 100.0, 105.0})
                for (bool isCall : {true, false})
                    chain.push_back(
                        {COption(OptionSymbol(expiry, strike, isCall), "XYZ", strike, expiry), isCall});
        feed.SetOptionChain("XYZ", chain);
    }
    void TearDown() override
    {
        if (view && view->GetSafeHwnd())
            view->DestroyWindow();
        // The feed finishes its work while the view object still exists, with its window already
        // gone; the view is freed after that.
        feed.WaitIdle();
        view.reset();
        SetInterestRatePercent(previousRate);
    }

    // Chain and quotes both take their symbols from here, so they match. Strikes are cut to whole
    // numbers, which suits 95, 100 and 105.
    static std::string OptionSymbol(std::int32_t expiry, double strike, bool isCall)
    {
        return "XYZ" + std::to_string(expiry) + (isCall ? "C" : "P") +
               std::to_string(static_cast<int>(strike));
    }
    void Open(int channel = LinkManager::kNoLink)
    {
        view = std::make_unique<DecayView>(channel, &feed, DecayViewTestPoint);
        ASSERT_TRUE(view->CreateEx(0, nullptr, "Decay", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN,
                                   CRect(0, 0, 640, 480), nullptr, 0));
    }
    // Quotes go out once the feed has taken the subscriptions asked for so far.
    void QuoteUnderlying(double last)
    {
        uitest::PumpUntil([&] { return feed.WaitIdle(10); }, 20000);
        CFakeFeed::Quote quote;
        quote.last = last;
        feed.PushQuote("XYZ", quote);
    }
    void QuoteOptions(double bid, double ask)
    {
        uitest::PumpUntil([&] { return feed.WaitIdle(10); }, 20000);
        for (std::int32_t expiry : {near, far})
            for (double strike : {95.0, 100.0, 105.0})
                for (bool isCall : {true, false})
                {
                    CFakeFeed::Quote quote;
                    // Quotes shift by half the strike's distance from 100: with a bid of 2.9 the
                    // 95 call gets 5.4 and the 95 put 0.4.
                    quote.bid = bid + (isCall ? 100.0 - strike : strike - 100.0) * 0.5;
                    quote.ask = ask + (isCall ? 100.0 - strike : strike - 100.0) * 0.5;
                    quote.last = (quote.bid + quote.ask) / 2;
                    feed.PushQuote(OptionSymbol(expiry, strike, isCall), quote);
                }
    }
    // A finished series has one point a day with both ends included, so 90 days give 91 points. No
    // calculation may still be running, or the curve could change while a test reads it.
    bool WaitForCompleteSeries(const SeriesKey& key, std::size_t points)
    {
        return uitest::PumpUntil(
            [&]
            {
                const auto& display = view->GetCurves().Display();
                const auto found = display.find(key);
                return found != display.end() && found->second.points.size() == points &&
                       view->GetCurves().RunningCount() == 0;
            },
            30000);
    }

    CFakeFeed feed;
    // Declared after feed, so it is destroyed first; it was given a pointer to feed.
    std::unique_ptr<DecayView> view;
    std::int32_t near = 0;
    std::int32_t far = 0;
    double previousRate = 0.0;
};

} // namespace decay_view_test
