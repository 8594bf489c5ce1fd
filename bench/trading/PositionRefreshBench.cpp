// The positions table over 2,000 positions in 200 groups the broker opened together. A
// price-only refresh (every position's last price moved, the rows take it in place) is
// paired with a full rebuild of the same rows (the table switches between two accounts that
// hold the same positions, so every refresh builds its rows anew), alternating in the rounds
// of one run. Goal: at most 1/5 ("ratio" <= 0.2).

#include "bench/ui/PairedBench.h"
#include "broker/BrokerJson.h"
#include "broker/BrokerLockOrder.h"
#include "core/util/NumberText.h"
#include "core/util/PrivateFonts.h"
#include "platform/base/UiThread.h"
#include "platform/window/Wnd.h"
#include "trading/TavroPositions.h"
#include "trading/account/PositionTable.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace positionrefresh_bench
{
namespace
{
// Fills two in-memory accounts with option positions by feeding broker-style JSON to their caches,
// then times how long two position tables take to refresh from them. Both tables read the one
// `Market`, through a pointer to its account list and the lock that goes with it, so it has to
// outlive them. One table stays on account 0, while the other changes account before each of its
// refreshes. Price updates go into the caches first, and the clock starts only afterwards.
constexpr int kGroups = 200;
constexpr int kPerGroup = 10;
constexpr std::int32_t kUnderlying = 101;
constexpr std::int32_t kFirstOption = 20000;

// Initialised before main runs, so the platform choice is in the environment before
// EnsureGuiApplication is called.
const bool kOffscreen = []
{
    // The final 0 keeps a value that is already set, so a run can still pick another platform from
    // outside.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    return true;
}();

// The caches hold the address of `accountLock` and a lookup that captures `this`, so a Market must
// stay where it was built. `accounts` is declared last and is therefore destroyed before the lock
// and the instruments.
struct Market
{
    std::map<std::int32_t, InstrumentRecord> instruments;
    lockorder::OrderedLock accountLock{lockorder::RANK_VIEW, brokerlocks::ORDER_ACCOUNTS, "the account lock"};
    std::vector<TavroAccount> accounts;

    Market()
    {
        // This reference and the `underlying` pointers taken from it stay valid while options are
        // added, because inserting into a std::map does not move its elements.
        InstrumentRecord& stock = instruments[kUnderlying];
        stock.instrumentId = kUnderlying;
        stock.assetTypeCode = ASSET_STOCK;
        stock.symbol = "aaa:xnys";
        for (int i = 0; i < kGroups * kPerGroup; ++i)
        {
            InstrumentRecord& option = instruments[kFirstOption + i];
            option.instrumentId = kFirstOption + i;
            option.assetTypeCode = ASSET_STOCK_OPTION;
            option.underlyingId = kUnderlying;
            option.underlying = &stock;
            option.symbol = "aaa/" + std::to_string(i);
            // Strikes vary within a group and the expiry varies between groups: i = 25 gives
            // strike 105 and the base expiry plus 2 days.
            option.strike = 100 + i % kPerGroup;
            option.isCall = true;
            option.expiry = 1753056000 + (i / kPerGroup) * 86400;
        }
        for (const char* id : {"ACC-1", "ACC-2"})
        {
            TavroAccount account;
            account.accountId = id;
            AccountCacheContext context;
            context.accountId = id;
            context.accountLock = &accountLock;
            context.findInstrument = [this](std::int32_t uic, const std::string&) -> const InstrumentRecord*
            {
                const auto it = instruments.find(uic);
                return it == instruments.end() ? nullptr : &it->second;
            };
            auto positions = std::make_shared<CTavroPositions>(context);
            account.positionCache = positions;
            accounts.push_back(std::move(account));
            for (int i = 0; i < kGroups * kPerGroup; ++i)
                positions->ApplyUpdate(Position(i, 2.0));
        }
    }

    // Builds the full record that a later delta refers to by PositionId. For i = 25 that is id
    // "26", Uic 20025 and key "K2", the key shared by positions 20 to 29.
    static Json::Value Position(int i, double price)
    {
        const std::string text =
            "{\"PositionId\":\"" + std::to_string(i + 1) +
            "\",\"PositionBase\":{\"AccountId\":\"ACC\",\"Uic\":" + std::to_string(kFirstOption + i) +
            ",\"AssetType\":\"StockOption\",\"Amount\":1,\"OpenPrice\":1.5,\"CorrelationKey\":\"K" +
            std::to_string(i / kPerGroup) + "\"},\"PositionView\":{\"CurrentPrice\":" + NumberToText(price) +
            "}}";
        Json::Value value;
        ParseBrokerJson(text, value);
        return value;
    }

    CTavroPositions& Positions(int index)
    {
        // The cast holds because the constructor stores nothing but CTavroPositions in
        // `positionCache`. The index is not checked and must be 0 or 1.
        return static_cast<CTavroPositions&>(*accounts[static_cast<std::size_t>(index)].positionCache);
    }
};

void PriceOnlyAgainstRebuild(benchmark::State& state)
{
    EnsureGuiApplication();
    if (GetPrivateFonts().font10.GetSafeHandle() == nullptr)
        GetPrivateFonts().Load();
    Market market;
    CWnd parent;
    parent.CreateEx(0, nullptr, "parent", WS_POPUP, CRect(0, 0, 1200, 800), nullptr, 0);
    CTavroPositionTable inPlace(AccountSource{&market.accountLock, &market.accounts}, {}, {});
    CTavroPositionTable rebuilt(AccountSource{&market.accountLock, &market.accounts}, {}, {});
    inPlace.Create(nullptr, "Positions", WS_CHILD, CRect(0, 0, 1200, 800), &parent, 1);
    rebuilt.Create(nullptr, "Positions", WS_CHILD, CRect(0, 0, 1200, 800), &parent, 2);
    // The first fill of this table happens here, outside the timed rounds.
    inPlace.Refresh(0);

    // The deltas are made once: the rounds time the table, not the parser.
    std::vector<std::vector<Json::Value>> deltas(2);
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < kGroups * kPerGroup; ++i)
        {
            Json::Value delta(Json::objectValue);
            delta["PositionId"] = std::to_string(i + 1);
            // The two sets carry 2.01 and 2.02, both different from the opening 2.0.
            delta["PositionView"]["CurrentPrice"] = 2.0 + 0.01 * (round + 1);
            deltas[static_cast<std::size_t>(round)].push_back(delta);
        }
    // Each round first moves the prices of the account the side shows (not timed: both sides
    // would pay the same), then times the table's refresh alone.
    int round = 0;
    int account = 0;
    // Both sides share `round`, so successive calls alternate between the two delta sets whichever
    // side makes them.
    const auto apply = [&](int index)
    {
        for (const Json::Value& delta : deltas[static_cast<std::size_t>(round)])
            market.Positions(index).ApplyUpdate(delta);
        round ^= 1;
    };
    benchpair::PairedTimed(
        state,
        [&]
        {
            apply(0);
            const auto start = std::chrono::steady_clock::now();
            inPlace.Refresh(0);
            return uibench::Seconds(std::chrono::steady_clock::now() - start);
        },
        [&]
        {
            // Flipped before the prices are applied, so the update and the refresh concern the
            // same account. The sequence is 1, 0, 1, and so on, never the account this table
            // showed last.
            account ^= 1;
            apply(account);
            const auto start = std::chrono::steady_clock::now();
            rebuilt.Refresh(account);
            return uibench::Seconds(std::chrono::steady_clock::now() - start);
        },
        0.2);
    // Reported so that a reader can tell whether the in-place side really avoided rebuilding; a
    // count that grows with the rounds would make the ratio meaningless.
    state.counters["rebuilds_in_place"] = inPlace.GetRebuildCount();
    // The child windows go before the parent that they were created in.
    inPlace.DestroyWindow();
    rebuilt.DestroyWindow();
    parent.DestroyWindow();
}
BENCHMARK(PriceOnlyAgainstRebuild)->Unit(benchmark::kMillisecond)->MinTime(2.0);
} // namespace
} // namespace positionrefresh_bench
