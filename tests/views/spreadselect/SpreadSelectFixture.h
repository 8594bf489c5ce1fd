/*
 * Sets up a SpreadSelectInfo on stub services whose prices are records the test writes itself. The
 * constructor fixes the last price at 100, the rate at 2 percent and the day at kToday. A test
 * then builds legs with Leg and Spread, prices them with Quote and adds greeks with Value, which
 * needs the handle that Quote made. Records and handles are kept by symbol, so spreads that share
 * a leg share its quote.
 */
#pragma once
// An engine with hand-made leg quotes and valuations, for the figure, filter
// and grid tests of spread select: no feed traffic, no window.

#include "core/data/SnapshotCache.h"
#include "core/util/DateTime.h"
#include "tests/fakes/FakeFeed.h"
#include "tests/views/spreadselect/SilentSpreadSelectPeers.h"
#include "views/spreadselect/SpreadSelectInfo.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

namespace spreadselect_test
{
class FiguresFixture : public ::testing::Test
{
protected:
    static constexpr std::int32_t kToday = 1718409600; // a local midnight
    static constexpr std::int32_t kExpiry = kToday + 30 * 86400;

    FiguresFixture()
    {
        SpreadSelectServices services;
        services.feed = &feed;
        services.addValuation = [](const std::string&, const OptionDescriptor&, auto, FeedUserWord) {};
        services.removeOwner = [](FeedUserWord) {};
        services.connectVolatility = [](const std::string&, auto) { return boost::signals2::connection(); };
        services.interestRatePercent = [] { return 2.0; };
        services.today = [] { return kToday; };
        info = std::make_unique<SpreadSelectInfo>(host, hub, -1, std::move(services));
        info->SetLastPrice(100);
        // Both fields are 30, so whichever of them is used gives the 0.3 that the break-even test
        // puts in its own formula.
        SymbolVolatilityInfo header;
        header.hv45 = 30;
        header.hv60 = 30;
        info->SetVolatilityInfo(header);
    }
    ~FiguresFixture() override { info->Shutdown(); }

    // A quote record and handle for the symbol; loaded unless told otherwise.
    CSnapshotCache& Quote(const std::string& symbol, double bid, double ask, double last = DBL_MIN,
                          bool loaded = true)
    {
        // The engine keeps the first handle of a symbol: later calls rewrite its record.
        auto& record = records[symbol];
        if (!record)
        {
            // The handle points at the record, so later writes to the record show through the
            // handle the engine already holds.
            record = std::make_unique<CSnapshotCache>(symbol);
            handles[symbol] = std::make_unique<CSnapshot>(record.get());
            info->AddLegQuote(symbol, handles[symbol].get());
        }
        record->bid = bid;
        record->ask = ask;
        record->last = last;
        record->multiplier = 100;
        record->state = loaded ? SNAPSHOT_LOADED : SNAPSHOT_REQUESTED;
        return *record;
    }

    void Value(const std::string& symbol, double delta, double gamma = 0.0, double vega = 0.0)
    {
        // Quote must come first: at() throws for a symbol that has no handle.
        info->SetValuation(handles.at(symbol).get(), {delta, gamma, 0.0, vega, 0.0, 0.3});
    }

    static OptionSpread::Leg Leg(bool call, double strike, int quantity, std::int32_t expiry = kExpiry)
    {
        OptionSpread::Leg leg;
        // The strike is cut to a whole number, so 100 and 100.5 would get the same symbol. The
        // expiry keeps equal strikes of two expirations apart.
        leg.symbol = std::string("XYZ/") + (call ? "C" : "P") + std::to_string(static_cast<int>(strike)) +
                     "/" + std::to_string(expiry);
        leg.isCall = call;
        leg.strike = strike;
        leg.expiration = expiry;
        leg.quantity = quantity;
        return leg;
    }

    static OptionSpread Spread(StrategyType type, std::vector<OptionSpread::Leg> legs)
    {
        OptionSpread spread;
        spread.strategyType = type;
        spread.legs = std::move(legs);
        return spread;
    }

    CFakeFeed feed{1};
    SilentHost host;
    SilentHub hub;
    std::map<std::string, std::unique_ptr<CSnapshotCache>> records;
    std::map<std::string, std::unique_ptr<CSnapshot>> handles;
    // Declared last and so destroyed first, while the handles, hub, host and feed it was given
    // still exist.
    std::unique_ptr<SpreadSelectInfo> info;
};
} // namespace spreadselect_test
