// The trade flow study during a busy session: 200,000 trades recorded from
// the quote stream over the 390 minutes of a day.
//
// Ours: one more trade arrives through the quote record and the study
// calculates (as after every bar update). Baseline: the first aggregation of
// the same store (the study reset, then calculated over every recorded
// trade). Goal: ratio at most 1/20.
//
// Measure in an optimised build, e.g.
//   cmake --preset dev && cmake --build --preset dev --target bench_studies
//   build/dev/bench/bench_studies --benchmark_filter='TradeFlow'

#include "bench/studies/BenchChart.h"
#include "bench/ui/PairedBench.h"

#include "chart/ChartInfo.h"
#include "core/data/DataSet.h"
#include "core/data/SnapshotCache.h"
#include "core/util/DateTime.h"
#include "studies/trend/TradeFlow.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cfloat>
#include <cstdint>
#include <memory>

namespace tradeflow_bench
{
using benchchart::HeadlessGui;
using benchchart::QuietFeed;

constexpr int kTrades = 200000;
constexpr int kSessionMinutes = 390;

struct TradeFlowScene
{
    TradeFlowScene()
    {
        set->Lock();
        set->AddStandardFields();
        for (int i = 0; i < kSessionMinutes; ++i)
            set->AppendBar(open + i * 60, 100, 100.15, 99.85, 100, 1000, DBL_MIN);
        set->Unlock();
        chart.SetDataSetInUse(set.get());
        study = std::make_unique<CTradeFlow>(nullptr, &chart, 1, &feed);
        study->OnDataSetBound(set.get());
        quote = study->GetQuoteHandle()->GetOwner();
        for (int i = 0; i < kTrades; ++i)
            Trade(open +
                  static_cast<std::int32_t>(static_cast<std::int64_t>(i) * kSessionMinutes * 60 / kTrades));
        study->Calculate();
    }

    // A trade written as the feed writes one: the record locked, one update frame.
    void Trade(std::int32_t time)
    {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        const int step = static_cast<int>((seed >> 33) % 5) - 2;
        price = std::max(90.0, price + step * 0.01);
        const bool bought = (seed >> 40) % 2 == 0;
        quote->Lock();
        quote->BeginUpdate();
        quote->UpdateField(price, quote->last, SSX_LAST);
        quote->UpdateField(static_cast<double>(100 + (seed >> 50) % 900), quote->lastSize, SSX_LAST_SIZE);
        quote->UpdateField(bought ? price - 0.01 : price, quote->bid, SSX_BID);
        quote->UpdateField(bought ? price : price + 0.01, quote->ask, SSX_ASK);
        quote->time = time;
        quote->changed.SetBit(SSX_TIME);
        quote->changed.SetBit(SSX_TRADE);
        quote->EndUpdate(true);
        quote->Unlock();
    }

    HeadlessGui gui;
    QuietFeed feed;
    CChartInfo chart{kLinkChannelAll, 1, {}, 1};
    const std::int32_t open = MakeLocalTime(2024, 3, 4, 9, 30, 0);
    std::unique_ptr<CDataSet> set = std::make_unique<CDataSet>("FLOW", 1, true, 0, 0);
    std::unique_ptr<CTradeFlow> study;
    CSnapshotCache* quote = nullptr;
    std::uint64_t seed = 42;
    double price = 100;
};

void BM_TradeFlowCalculate(benchmark::State& state)
{
    TradeFlowScene scene;
    const std::int32_t close = scene.open + kSessionMinutes * 60 - 1;
    uibench::Paired(
        state, "one_more_trade_us",
        [&]
        {
            scene.Trade(close);
            scene.study->Calculate();
        },
        [&]
        {
            scene.study->Reset();
            scene.study->Calculate();
        },
        0.05);
    state.counters["trades"] = static_cast<double>(scene.study->GetStore().GetTradeCount());
}
BENCHMARK(BM_TradeFlowCalculate)->Unit(benchmark::kMillisecond);
} // namespace tradeflow_bench
