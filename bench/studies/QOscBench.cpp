// The QOsc study on 10,000 bars: a full calculation of a new study against
// the recalculation of a changed last bar (the tick path), in alternating rounds
// of one benchmark. Goal: the one-bar recalculation at most 1/50 of the full one
// ("ratio" <= 0.02).
//
// Measure in an optimised build, e.g.
//   cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKV_BUILD_TESTS=OFF
//   cmake --build build/bench --target bench_studies && build/bench/bench/bench_studies
//   --benchmark_filter=QOsc

#include "bench/PairedRounds.h"
#include "studies/trend/QuensOsc.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace qoscbench
{
constexpr int kBars = 10000;

// Open, high, low and close of a wavy series, filled once.
class PriceSource : public CStudy
{
public:
    PriceSource() : CStudy(nullptr, 0)
    {
        input.sourceId = -1;
        for (const char* name : {"Open", "High", "Low"})
            AddField(outputs, name, 0);
        AddField(outputs, "Close", FIELD_PRIMARY);
        GrowFields(outputs, 0, kBars, kSpareCells, false);
        for (int i = 0; i < kBars; ++i)
        {
            const double close = 100.0 + 0.01 * i + 8.0 * std::sin(i / 9.0) + 2.0 * std::cos(i / 2.3);
            for (auto& field : outputs)
                (*field)[i] = close;
        }
        SetFieldCounts(outputs, kBars);
    }
    void Calculate() override {}
    void Draw(CDC*, const CRect&, const CVerticalPriceScale&, const CTimeScalePane*) override {}
    void GetValueRange(int, int) override {}
    void FillDataWindow(int, DataWindowRows&) override {}
    int EditProperties(CWnd*, const StudyInputChoices&, bool) override { return kStudyDialogCancel; }
    void GetTitle(std::string& title) const override { title = "Bars"; }
    bool Load(CFlexiStore&) override { return true; }
    void Save(CFlexiStore&) const override {}
};

void BM_QOscLastBar(benchmark::State& state)
{
    PriceSource source;
    CQuensOsc qosc(&source, nullptr, 2);
    qosc.Calculate();
    CField& close = *source.outputs[3];
    const double last = close.value(kBars - 1);
    int tick = 0;
    benchpair::Paired(
        state,
        [&]
        {
            close[kBars - 1] = last + 0.01 * (++tick % 7);
            qosc.Calculate();
            benchmark::DoNotOptimize(qosc.outputs[CQuensOsc::kStdDev]->value(kBars - 1));
        },
        [&]
        {
            CQuensOsc full(&source, nullptr, 2);
            full.Calculate();
            benchmark::DoNotOptimize(full.outputs[CQuensOsc::kStdDev]->value(kBars - 1));
        },
        0.02);
}
BENCHMARK(BM_QOscLastBar)->Unit(benchmark::kMicrosecond);
} // namespace qoscbench
