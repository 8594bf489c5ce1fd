// Twenty unconfirmed speed-bumps tools on a 100,000-bar chart recomputed
// after one tick, against a bare loop doing the same scans (run lengths,
// pullback and break) over the same High and Low arrays in the same rounds.
// Goal: the tools within 1.5 times the bare loop.

#include "bench/ui/PairedBench.h"
#include "chart/tools/SpeedBumps.h"
#include "core/data/Field.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
constexpr int kBars = 100000;
constexpr int kTools = 20;
constexpr double kPi = 3.141592653589793;

class BenchAxis : public ITimeScaleMapping
{
public:
    int IndexToX(int index) const override { return index; }
    int XToIndex(int x) const override { return x; }
    int TimeToIndex(std::int32_t time) const override { return time; }
    std::int32_t IndexToTime(int index) const override { return index; }
    int GetFirstVisibleIndex() const override { return kBars - 100; }
    int GetLastVisibleIndex() const override { return kBars - 1; }
    int GetBarSpacing() const override { return 1; }
};

// The price study's outputs as plain columns.
class BenchOwner : public ILineStudyOwner
{
public:
    BenchOwner() : high("High"), low("Low")
    {
        for (CField* field : {&high, &low})
        {
            field->Reserve(kBars, 0);
            field->SetCount(kBars);
        }
        // A slowly falling wave: each crest is a high pivot that later crests never break.
        for (int k = 0; k < kBars; ++k)
        {
            high[k] = 1000 - 0.001 * k + 5 * std::sin(k * kPi / 100);
            low[k] = high[k] - 2;
        }
    }
    const ITimeScaleMapping* GetTimeScale() const override { return &axis; }
    int GetStudyCommandId() const override { return kPriceStudy; }
    const COperator* GetStudyOutput(int index) const override
    {
        return index == 1 ? &high : index == 2 ? &low : nullptr;
    }
    const COperator* GetStudyPrimaryOutput() const override { return &high; }
    int GetChartBarCount() const override { return kBars; }

    CField high;
    CField low;
    BenchAxis axis;
};

int Run(const double* s, int i, bool upward)
{
    int count = 0;
    for (int k = i - 1; k >= 0; --k, ++count)
        if (upward ? s[k] > s[i] : s[k] < s[i])
            break;
    return count;
}

// What each unconfirmed tool does per recalculation, without the tool: the
// same tests of each bar (missing values passed over) in their plain order.
double BareScans(const double* h, const double* l, const std::vector<int>& pivots)
{
    double sum = 0;
    for (int i : pivots)
    {
        const int hc = Run(h, i, true);
        const int lc = Run(l, i, false);
        const bool highPivot = hc > lc;
        const double range = h[i] - l[i];
        int d = i;
        if (highPivot)
        {
            const double breakLevel = h[i] + 0.1 * range;
            double minimum = l[i];
            for (int k = i + 1; k < kBars; ++k)
            {
                if (h[k] != NO_VALUE && h[k] >= breakLevel)
                    break;
                if (l[k] != NO_VALUE && l[k] <= minimum)
                {
                    minimum = l[k];
                    d = k;
                }
            }
            sum += minimum + d;
        }
    }
    return sum;
}

void SpeedBumpsAfterATick(benchmark::State& state)
{
    BenchOwner owner;
    std::vector<int> pivots;
    std::vector<std::unique_ptr<CLineStudy>> tools;
    auto prototype = CQSBLine::MakePrototype();
    for (int t = 0; t < kTools; ++t)
    {
        const int crest = 50 + 200 * t; // sin peaks at k = 50 + 200 m
        pivots.push_back(crest);
        tools.push_back(CQSBLine::Create(*prototype, &owner, crest, owner.high.value(crest), crest));
        if (static_cast<CQSBLine&>(*tools.back()).confirmed)
            state.SkipWithError("a tool was confirmed: the scene must keep every tool scanning");
    }
    int tick = 0;
    auto nextTick = [&]
    {
        // The newest bar moves a little, below every break level.
        owner.high[kBars - 1] = 800 + (tick % 7) * 0.01;
        owner.low[kBars - 1] = owner.high[kBars - 1] - 2;
        ++tick;
    };
    uibench::Paired(
        state, "tools_us",
        [&]
        {
            nextTick();
            for (auto& tool : tools)
                tool->OnOwnerRecalculated(&owner);
            benchmark::DoNotOptimize(tools.front()->Segment(1).first.value);
        },
        [&]
        {
            nextTick();
            benchmark::DoNotOptimize(BareScans(owner.high.Values(), owner.low.Values(), pivots));
        },
        1.5);
}
BENCHMARK(SpeedBumpsAfterATick)->Unit(benchmark::kMicrosecond);
} // namespace
