// The projection studies' computation over 250 future bars, each against
// plain tree valuations of the same legs in alternating rounds of one benchmark
// ("ratio" against "goal"):
// - "UiPart": what the UI thread pays when a 4-leg projection starts (the
//   priority segments at once, the rest handed to the chore), against
//   "Plain8x4", eight bars of the four legs valued by the tree.
//   Goal: at most 1.5x.
// - "WholeRun": the same start, then every result drained, against
//   "Plain250x4". Goal: at most 1.2x.
// - "BreakEvens": the break-evens of a 2-leg spread on every bar, against
//   "Plain250x2". Goal: at most 12x.

#include "bench/PairedRounds.h"
#include "options/pricing/OptionValue.h"
#include "views/projection/ProjectionPricing.h"
#include "views/projection/ProjectionTaskRunner.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <list>
#include <memory>
#include <set>
#include <thread>
#include <vector>

namespace ProjectionBench
{
constexpr int Bars = 250;
constexpr std::int32_t Expiration = 1830297600; // a midnight, local seconds
constexpr double Rate = 3.0;
constexpr double Volatility = 0.3;

using Runner = ProjectionTaskRunner<double, ProjectionCommon::DataPoint>;

OptionSpread::Leg Option(double strike, bool call, int quantity)
{
    OptionSpread::Leg leg;
    leg.symbol = "XYZ";
    leg.isCall = call;
    leg.strike = strike;
    leg.expiration = Expiration;
    leg.quantity = quantity;
    leg.multiplier = 100;
    leg.price = 2.5;
    return leg;
}

// An iron condor.
std::vector<OptionSpread::Leg> FourLegs()
{
    return {Option(90, false, 1), Option(95, false, -1), Option(105, true, -1), Option(110, true, 1)};
}

std::vector<OptionSpread::Leg> TwoLegs()
{
    return {Option(100, true, 1), Option(105, true, -1)};
}

// The price path of a projection line, moved a little each round so no result can be reused.
double PriceAt(int bar, double shift)
{
    return 100.0 + shift + 5.0 * std::sin(bar / 20.0);
}

std::list<Runner::Segment> Segments(double shift)
{
    std::list<Runner::Segment> list;
    for (int bar = 0; bar < Bars; ++bar)
    {
        Runner::Segment segment;
        segment.days = Bars - bar;
        segment.legVolatilities = {Volatility};
        segment.payload = PriceAt(bar, shift);
        segment.rate = Rate;
        segment.time = Expiration - segment.days * 86400;
        list.push_back(segment);
    }
    return list;
}

void PlainValuations(const std::vector<OptionSpread::Leg>& legs, int bars, double shift)
{
    for (int bar = 0; bar < bars; ++bar)
        for (const OptionSpread::Leg& leg : legs)
        {
            OptionModelResult greeks;
            benchmark::DoNotOptimize(OptionValueBinomial("a", leg.isCall ? "c" : "p", PriceAt(bar, shift),
                                                         leg.strike, Bars - bar, Rate / 100.0, 0, 0,
                                                         Volatility, &greeks));
        }
}

Runner::Compute PricingOf(const std::vector<OptionSpread::Leg>& legs)
{
    return [legs](const Runner::Segment& segment, Runner::Worker& worker)
    {
        const ProjectionCommon::DataPoint point =
            PriceProjectedSpread(legs, segment.payload, segment.legVolatilities, segment.rate, segment.days);
        if (std::isfinite(point.value))
            worker.results.Push({segment.time, point});
    };
}

Runner::Plan PriorityPlan()
{
    Runner::Plan plan;
    plan.priority = true;
    plan.refreshThreshold = 20;
    return plan;
}

void UiPart(benchmark::State& state)
{
    const auto compute = PricingOf(FourLegs());
    double shift = 0;
    std::unique_ptr<Runner> runner;
    benchpair::Paired(
        state,
        [&]
        {
            runner = std::make_unique<Runner>();
            benchmark::DoNotOptimize(runner->Start(Segments(shift += 0.01), PriorityPlan(), compute, [] {}));
        },
        [&] { PlainValuations(FourLegs(), 8, shift += 0.01); }, 1.5,
        [&] { runner.reset(); }); // cancels the chore and waits for it
}
BENCHMARK(UiPart)->Unit(benchmark::kMillisecond);

void WholeRun(benchmark::State& state)
{
    const auto compute = PricingOf(FourLegs());
    double shift = 0;
    benchpair::Paired(
        state,
        [&]
        {
            Runner runner;
            const auto task = runner.Start(Segments(shift += 0.01), PriorityPlan(), compute, [] {});
            // The UI thread's drain, on every notice; here on a short poll.
            while (true)
            {
                Runner::PopResults(task);
                if (task->results.size() >= static_cast<size_t>(Bars))
                    break;
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        },
        [&] { PlainValuations(FourLegs(), Bars, shift += 0.01); }, 1.2);
}
BENCHMARK(WholeRun)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BreakEvens(benchmark::State& state)
{
    const std::vector<OptionSpread::Leg> legs = TwoLegs();
    OptionSpread spread;
    spread.legs = legs;
    const double cost = BreakEvenCost(legs);
    double shift = 0;
    benchpair::Paired(
        state,
        [&]
        {
            shift += 0.01;
            std::set<double> guesses = BreakEvenGuesses(spread);
            for (int bar = Bars - 1; bar >= 0; --bar)
                benchmark::DoNotOptimize(FindBreakEvens(legs, cost, Volatility + shift / 1000.0,
                                                        Expiration - (Bars - bar) * 86400, Rate, guesses));
        },
        [&] { PlainValuations(TwoLegs(), Bars, shift += 0.01); }, 12);
}
BENCHMARK(BreakEvens)->Unit(benchmark::kMillisecond)->Iterations(3);
} // namespace ProjectionBench
