// Implied volatility against QuantLib's solver on the same engines, in alternating rounds of
// the same run: an American put on the 1200-step tree and a European put on the closed form.
// The "evaluations" counters are the model valuations per solve. Goal: no slower than
// QuantLib ("ratio" <= 1).

#include "bench/PairedRounds.h"
#include "bench/options/QuantLibPut.h"
#include "options/pricing/BinomialTree.h"
#include "options/pricing/BlackScholes.h"
#include "options/pricing/ImpliedVolatility.h"

#include <benchmark/benchmark.h>

#include <ql/instruments/impliedvolatility.hpp>
#include <ql/patterns/observable.hpp>

namespace ImpliedVolatilityBench
{
using namespace QuantLibPut;

constexpr double Goal = 1.0;

// Two nearby market prices, alternated so no solver can reuse an answer.
struct Targets
{
    double first = 0.0;
    double second = 0.0;
};

Targets TargetsFor(bool american)
{
    const OptionModelInputs inputs =
        MakeOptionModelInputs(american ? "a" : "e", "p", Underlying, Strike, Days, Rate, 0.0, 0.0);
    if (american)
        return {BinomialTree(nullptr, inputs, Volatility, OptionTreeSteps),
                BinomialTree(nullptr, inputs, Volatility + 0.01, OptionTreeSteps)};
    return {BlackScholesModelValue(nullptr, inputs, Volatility),
            BlackScholesModelValue(nullptr, inputs, Volatility + 0.01)};
}

// Counts QuantLib's valuations: each one sets the volatility quote.
class QuoteChanges : public ql::Observer
{
public:
    void update() override { ++count; }
    long count = 0;
};

// `solves` of ours (the whole solve as the views run it) and of QuantLib's per round.
void Pair(benchmark::State& state, bool american, int solves)
{
    const Targets targets = TargetsFor(american);
    double ourPrice = targets.first;
    long ourEvaluations = 0;
    long ourSolves = 0;
    OptionModelInputs inputs = MakeOptionModelInputs("e", "p", Underlying, Strike, Days, Rate, 0.0, 0.0);
    const auto ours = [&]
    {
        for (int i = 0; i < solves; ++i)
        {
            ourPrice = ourPrice == targets.first ? targets.second : targets.first;
            EvaluationCount count = 0;
            if (american)
            {
                double iv = 0.0;
                double greeks[5];
                if (CalcImpliedVolatility("a", "p", Underlying, Strike, Days, Rate, 0.0, 0.0, ourPrice, &iv,
                                          &greeks[0], &greeks[1], &greeks[2], &greeks[3], &greeks[4],
                                          &count) != IVStatusSolved)
                    state.SkipWithError("the solve failed");
                benchmark::DoNotOptimize(iv);
                benchmark::DoNotOptimize(greeks);
            }
            else
            {
                inputs.targetPrice = ourPrice;
                SolverResult result;
                if (SolveVolatilityEuropean(result, inputs, SolverSettings{}, count) != 0)
                    state.SkipWithError("the solve failed");
                benchmark::DoNotOptimize(result);
            }
            ourEvaluations += count;
            ++ourSolves;
        }
    };
    // Volatilities from 0.001, as our solver's floor: the tree's up-move
    // probability goes negative near QuantLib's default of 1e-7.
    const Setup setup = MakePut(american);
    QuoteChanges changes;
    changes.registerWith(setup.volatility);
    double theirPrice = targets.first;
    long theirSolves = 0;
    const auto theirs = [&]
    {
        for (int i = 0; i < solves; ++i)
        {
            theirPrice = theirPrice == targets.first ? targets.second : targets.first;
            const double iv = ql::detail::ImpliedVolatilityHelper::calculate(
                *setup.option, *setup.engine, *setup.volatility, theirPrice, 1.0e-4, 100, 0.001, 4.0);
            benchmark::DoNotOptimize(iv);
            ++theirSolves;
        }
    };
    benchpair::Paired(state, ours, theirs, Goal);
    if (ourSolves > 0 && theirSolves > 0)
    {
        state.counters["evaluations"] = static_cast<double>(ourEvaluations) / static_cast<double>(ourSolves);
        state.counters["quantlib_evaluations"] =
            static_cast<double>(changes.count) / static_cast<double>(theirSolves);
    }
}

void AmericanTree(benchmark::State& state)
{
    Pair(state, true, 1);
}
BENCHMARK(AmericanTree)->Unit(benchmark::kMillisecond);

void EuropeanClosedForm(benchmark::State& state)
{
    Pair(state, false, 200);
}
BENCHMARK(EuropeanClosedForm)->Unit(benchmark::kMillisecond);
} // namespace ImpliedVolatilityBench
