// Implied volatility against QuantLib's solver on the same engines: an
// American put on the 1200-step tree and a European put on the closed form.
// The "evaluations" counter is the number of model valuations per solve.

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

// The whole solve as the views run it, tree first, on an American option.
void OurTreeSolve(benchmark::State& state)
{
    const Targets targets = TargetsFor(true);
    double price = targets.first;
    long evaluations = 0;
    for (auto _ : state)
    {
        price = price == targets.first ? targets.second : targets.first;
        double iv = 0.0;
        double greeks[5];
        EvaluationCount count = 0;
        const int status =
            CalcImpliedVolatility("a", "p", Underlying, Strike, Days, Rate, 0.0, 0.0, price, &iv, &greeks[0],
                                  &greeks[1], &greeks[2], &greeks[3], &greeks[4], &count);
        if (status != IVStatusSolved)
            state.SkipWithError("the solve failed");
        evaluations += count;
        benchmark::DoNotOptimize(iv);
        benchmark::DoNotOptimize(greeks);
    }
    state.counters["evaluations"] =
        benchmark::Counter(static_cast<double>(evaluations), benchmark::Counter::kAvgIterations);
}

// The closed-form solver on a European option.
void OurClosedFormSolve(benchmark::State& state)
{
    const Targets targets = TargetsFor(false);
    OptionModelInputs inputs = MakeOptionModelInputs("e", "p", Underlying, Strike, Days, Rate, 0.0, 0.0);
    long evaluations = 0;
    for (auto _ : state)
    {
        inputs.targetPrice = inputs.targetPrice == targets.first ? targets.second : targets.first;
        SolverResult result;
        EvaluationCount count = 0;
        if (SolveVolatilityEuropean(result, inputs, SolverSettings{}, count) != 0)
            state.SkipWithError("the solve failed");
        evaluations += count;
        benchmark::DoNotOptimize(result);
    }
    state.counters["evaluations"] =
        benchmark::Counter(static_cast<double>(evaluations), benchmark::Counter::kAvgIterations);
}

// Counts QuantLib's valuations: each one sets the volatility quote.
class QuoteChanges : public ql::Observer
{
public:
    void update() override { ++count; }
    long count = 0;
};

void QuantLibSolve(benchmark::State& state, bool american)
{
    const Setup setup = MakePut(american);

    // Volatilities from 0.001, as our solver's floor: the tree's up-move
    // probability goes negative near QuantLib's default of 1e-7.
    QuoteChanges changes;
    changes.registerWith(setup.volatility);
    const Targets targets = TargetsFor(american);
    double price = targets.first;
    for (auto _ : state)
    {
        price = price == targets.first ? targets.second : targets.first;
        const double iv = ql::detail::ImpliedVolatilityHelper::calculate(
            *setup.option, *setup.engine, *setup.volatility, price, 1.0e-4, 100, 0.001, 4.0);
        benchmark::DoNotOptimize(iv);
    }
    state.counters["evaluations"] =
        benchmark::Counter(static_cast<double>(changes.count), benchmark::Counter::kAvgIterations);
}

void AmericanTree(benchmark::State& state)
{
    OurTreeSolve(state);
}
BENCHMARK(AmericanTree)->Unit(benchmark::kMillisecond);

void QuantLibAmericanTree(benchmark::State& state)
{
    QuantLibSolve(state, true);
}
BENCHMARK(QuantLibAmericanTree)->Unit(benchmark::kMillisecond);

void EuropeanClosedForm(benchmark::State& state)
{
    OurClosedFormSolve(state);
}
BENCHMARK(EuropeanClosedForm)->Unit(benchmark::kMicrosecond);

void QuantLibEuropeanClosedForm(benchmark::State& state)
{
    QuantLibSolve(state, false);
}
BENCHMARK(QuantLibEuropeanClosedForm)->Unit(benchmark::kMicrosecond);
} // namespace ImpliedVolatilityBench
