// The option pricers against QuantLib's engines on the same inputs, in alternating rounds
// of the same run: the 1200-step American tree with its greeks, and the closed form.
// Goal: no slower than QuantLib ("ratio" <= 1).

#include "bench/PairedRounds.h"
#include "bench/options/QuantLibPut.h"
#include "options/pricing/BlackScholes.h"
#include "options/pricing/OptionValue.h"

#include <benchmark/benchmark.h>

namespace PricingBench
{
using namespace QuantLibPut;

constexpr double Goal = 1.0;

// A fresh quote value each round keeps QuantLib from serving a cached result.
Setup MakeQuantLib(bool american)
{
    Setup setup = MakePut(american);
    setup.option->setPricingEngine(setup.engine);
    return setup;
}

// `valuations` of ours and of QuantLib's per round, each on a fresh underlying so nothing
// can serve a cached result; QuantLib is asked for the figures ours gives.
void Pair(benchmark::State& state, bool american, int valuations)
{
    Setup setup = MakeQuantLib(american);
    double underlying = Underlying;
    const auto next = [&] { return underlying = underlying == Underlying ? Underlying + 0.01 : Underlying; };
    benchpair::Paired(
        state,
        [&]
        {
            double values[7];
            for (int i = 0; i < valuations; ++i)
            {
                if (american)
                    OptionValueGreeksBinomial("a", "p", next(), Strike, Days, Rate, 0, 0, Volatility, values);
                else
                    OptionValueGreeksEuropean("e", "p", next(), Strike, Days, Rate, 0, 0, Volatility, values);
                benchmark::DoNotOptimize(values);
            }
        },
        [&]
        {
            for (int i = 0; i < valuations; ++i)
            {
                setup.spot->setValue(next());
                if (american)
                {
                    double figures[3] = {setup.option->NPV(), setup.option->delta(), setup.option->gamma()};
                    benchmark::DoNotOptimize(figures);
                }
                else
                {
                    double figures[6] = {setup.option->NPV(),   setup.option->delta(), setup.option->gamma(),
                                         setup.option->theta(), setup.option->vega(),  setup.option->rho()};
                    benchmark::DoNotOptimize(figures);
                }
            }
        },
        Goal);
}

void TreeWithGreeks(benchmark::State& state)
{
    Pair(state, true, 4);
}
BENCHMARK(TreeWithGreeks)->Unit(benchmark::kMillisecond);

void ClosedForm(benchmark::State& state)
{
    Pair(state, false, 1000);
}
BENCHMARK(ClosedForm)->Unit(benchmark::kMillisecond);
} // namespace PricingBench
