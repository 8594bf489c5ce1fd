// The stock panel of the trade profile on a busy symbol: 100,000 trades over 5 days, then
// 200 updates of 20 trades each. "Incremental" hands each update to the panel as the view
// does (only the new trades are aggregated); "Rebuild" aggregates every day again on each
// update. The two alternate in the rounds of one run; the counter `ratio` is incremental time
// over rebuild time.
// Goal: ratio at most 1/20 (0.05).

#include "bench/PairedRounds.h"
#include "platform/base/UiThread.h"
#include "views/profiles/TradeProfilePanel.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <random>

namespace TradeProfileBench
{
constexpr std::int32_t FirstDay = 1700006400;
constexpr int Days = 5;
constexpr int Seed = 100000;
constexpr int Updates = 200;
constexpr int TradesPerUpdate = 20;

void AddTrades(TradeProfileStockModel& store, std::mt19937& random, int count, int day)
{
    const int codes[] = {0, '&', '7', '$', 168, '"'};
    for (int i = 0; i < count; ++i)
        store.AddTrade({FirstDay + day * 86400 + static_cast<int>(random() % 80000), 100.0,
                        static_cast<double>(random() % 30000), codes[random() % 6]});
}

// Seconds taken by the 200 updates, handed on with or without the rebuild flag.
double RunUpdates(bool rebuild)
{
    CWnd host;
    host.CreateEx(0, nullptr, "", WS_POPUP, CRect(0, 0, 800, 600), nullptr, 0);
    TradeProfileStockPanel panel;
    panel.Create(nullptr, "", WS_CHILD, CRect(0, 0, 800, 600), &host, TradeProfileStockPanel::kControlId);
    auto store = std::make_shared<TradeProfileStockModel>();
    std::mt19937 random(11);
    for (int d = 0; d < Days; ++d)
    {
        store->AddDay(FirstDay + d * 86400);
        AddTrades(*store, random, Seed / Days, d);
    }
    panel.SetModel(store, true);
    const auto start = std::chrono::steady_clock::now();
    for (int u = 0; u < Updates; ++u)
    {
        AddTrades(*store, random, TradesPerUpdate, Days - 1);
        panel.SetModel(store, rebuild);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    panel.DestroyWindow();
    host.DestroyWindow();
    return seconds;
}

void IncrementalAgainstRebuild(benchmark::State& state)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    EnsureGuiApplication();
    // A rebuild round takes a good part of a second: no warm-up.
    benchpair::PairedTimed(
        state, [] { return RunUpdates(false); }, [] { return RunUpdates(true); }, 0.05, false);
}
BENCHMARK(IncrementalAgainstRebuild)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
} // namespace TradeProfileBench
