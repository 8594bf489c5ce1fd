// An iron condor on four plot-line dates over a 480-column grid, valued by the tree: the four
// sampled runs started together on a task group until every refinement stops, against a plain
// evaluation of the same four curves at every grid value on one thread, in the same iteration,
// each first in every other one.
// Goal: the sampled runs take at most 0.3 of the plain time with 4 or more hardware threads
// (0.6 with fewer), and each curve at most 0.6 of the plain evaluation count.

#include "platform/system/TaskGroup.h"
#include "views/riskgraph/curves/CurveSampler.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <memory>
#include <thread>
#include <vector>

namespace CurveSamplerBench
{
constexpr int Columns = 480;
constexpr int Curves = 4;
constexpr std::int32_t Expiration = 1718409600;
constexpr std::int32_t Day = 86400;
constexpr double Low = 70;
constexpr double High = 130;

OptionSpread::Leg Option(bool isCall, double strike, std::int32_t quantity)
{
    OptionSpread::Leg leg;
    leg.symbol = (isCall ? "XYZ C" : "XYZ P") + std::to_string(static_cast<int>(strike));
    leg.isCall = isCall;
    leg.strike = strike;
    leg.expiration = Expiration;
    leg.quantity = quantity;
    leg.price = 1.0;
    leg.multiplier = 100;
    return leg;
}

struct Setup
{
    std::vector<OptionSpreadValueCalcPtr> calcs;
    SampleGrid grid{Columns, Low, High};
    PriceSetPtr seeds;
};

// The seeds a recomputation gives the runs: the strikes and the range ends with the points
// between them, and one price half a range beyond each end.
const Setup& BenchSetup()
{
    static const Setup setup = []
    {
        Setup made;
        OptionSpread condor;
        condor.legs = {Option(false, 90, -1), Option(false, 95, 1), Option(true, 105, 1),
                       Option(true, 110, -1)};
        for (int line = 0; line < Curves; ++line)
        {
            LegCurveParams params;
            params.volatility = 0.3;
            params.curveDate = Expiration - (40 - 10 * line) * Day;
            params.rate = 0.04;
            made.calcs.push_back(std::make_shared<const OptionSpread_ValueCalc>(
                condor, std::vector<LegCurveParams>(condor.legs.size(), params),
                LegValueCalc::Model::American));
        }
        made.seeds = BuildSeedSet(made.grid, {Low, 90, 95, 105, 110, High}, {});
        made.seeds->insert(Low - (High - Low) / 2);
        made.seeds->insert(High + (High - Low) / 2);
        return made;
    }();
    return setup;
}

double Plain()
{
    const Setup& setup = BenchSetup();
    double sum = 0;
    for (const OptionSpreadValueCalcPtr& calc : setup.calcs)
    {
        for (int k = 0; k < Columns; ++k)
            sum += calc->EvaluatePart(setup.grid.start + k * setup.grid.step, true, 0).values.pl;
    }
    return sum;
}

// Evaluations of each curve.
std::vector<int> Sampled()
{
    const Setup& setup = BenchSetup();
    std::vector<std::unique_ptr<SplineInfo>> records;
    CTaskGroup tasks;
    for (const OptionSpreadValueCalcPtr& calc : setup.calcs)
    {
        records.push_back(
            std::make_unique<SplineInfo>(std::make_shared<CurveMap>(), nullptr, nullptr, nullptr, nullptr));
        StartCurveRun(tasks, *records.back(), calc, nullptr, nullptr, setup.grid, setup.seeds, [] {});
    }
    tasks.Wait();
    std::vector<int> evaluations;
    for (const auto& record : records)
    {
        record->DrainResults();
        evaluations.push_back(record->GetWorkerInfo()->evaluated.load());
    }
    return evaluations;
}

void SampledAgainstPlain(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    double plainSeconds = 0;
    double sampledSeconds = 0;
    double sampledCpuSeconds = 0; // every thread of the process
    int mostEvaluations = 0;
    std::int64_t round = 0;
    for (auto _ : state)
    {
        double sampledRound = 0;
        for (int turn = 0; turn < 2; ++turn)
        {
            const auto start = Clock::now();
            if ((turn == 0) == (round % 2 == 0))
            {
                benchmark::DoNotOptimize(Plain());
                plainSeconds += std::chrono::duration<double>(Clock::now() - start).count();
                continue;
            }
            const std::clock_t cpuStart = std::clock();
            const std::vector<int> evaluations = Sampled();
            sampledCpuSeconds += static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
            sampledRound = std::chrono::duration<double>(Clock::now() - start).count();
            mostEvaluations =
                std::max(mostEvaluations, *std::max_element(evaluations.begin(), evaluations.end()));
        }
        sampledSeconds += sampledRound;
        state.SetIterationTime(sampledRound);
        ++round;
    }
    const unsigned threads = std::thread::hardware_concurrency();
    state.counters["hardware threads"] = threads;
    state.counters["plain s"] = plainSeconds / static_cast<double>(state.iterations());
    state.counters["sampled s"] = sampledSeconds / static_cast<double>(state.iterations());
    state.counters["time ratio"] = sampledSeconds / plainSeconds;
    // Below the thread count when other work holds the cores.
    state.counters["threads busy"] = sampledCpuSeconds / sampledSeconds;
    state.counters["time goal"] = threads >= 4 ? 0.3 : 0.6;
    state.counters["plain evals per curve"] = Columns;
    state.counters["sampled evals per curve"] = mostEvaluations;
    state.counters["evaluation ratio"] = static_cast<double>(mostEvaluations) / Columns;
}

BENCHMARK(SampledAgainstPlain)->UseManualTime()->Iterations(2)->Unit(benchmark::kSecond);
} // namespace CurveSamplerBench
