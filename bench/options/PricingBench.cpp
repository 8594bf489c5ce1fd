// The option pricers against QuantLib's engines on the same inputs: the
// 1200-step American tree with its greeks, and the closed form.

#include "bench/options/QuantLibPut.h"
#include "options/pricing/BlackScholes.h"
#include "options/pricing/OptionValue.h"

#include <benchmark/benchmark.h>

namespace PricingBench
{
using namespace QuantLibPut;

// Ours, on a fresh underlying each round so nothing can serve a cached result.
void OurValuation(benchmark::State& state, const char* style,
                  decltype(&OptionValueGreeksBinomial) valueWithGreeks)
{
    double values[7];
    double underlying = Underlying;
    for (auto _ : state)
    {
        underlying = underlying == Underlying ? Underlying + 0.01 : Underlying;
        valueWithGreeks(style, "p", underlying, Strike, Days, Rate, 0, 0, Volatility, values);
        benchmark::DoNotOptimize(values);
    }
}

// A fresh quote value each round keeps QuantLib from serving a cached result.
Setup MakeQuantLib(bool american)
{
    Setup setup = MakePut(american);
    setup.option->setPricingEngine(setup.engine);
    return setup;
}

void TreeWithGreeks(benchmark::State& state)
{
    OurValuation(state, "a", OptionValueGreeksBinomial);
}
BENCHMARK(TreeWithGreeks)->Unit(benchmark::kMicrosecond);

void QuantLibTreeWithGreeks(benchmark::State& state)
{
    Setup setup = MakeQuantLib(true);
    double underlying = Underlying;
    for (auto _ : state)
    {
        underlying = underlying == Underlying ? Underlying + 0.01 : Underlying;
        setup.spot->setValue(underlying);
        double figures[3] = {setup.option->NPV(), setup.option->delta(), setup.option->gamma()};
        benchmark::DoNotOptimize(figures);
    }
}
BENCHMARK(QuantLibTreeWithGreeks)->Unit(benchmark::kMicrosecond);

void ClosedForm(benchmark::State& state)
{
    OurValuation(state, "e", OptionValueGreeksEuropean);
}
BENCHMARK(ClosedForm);

void QuantLibClosedForm(benchmark::State& state)
{
    Setup setup = MakeQuantLib(false);
    double underlying = Underlying;
    for (auto _ : state)
    {
        underlying = underlying == Underlying ? Underlying + 0.01 : Underlying;
        setup.spot->setValue(underlying);
        double figures[6] = {setup.option->NPV(),   setup.option->delta(), setup.option->gamma(),
                             setup.option->theta(), setup.option->vega(),  setup.option->rho()};
        benchmark::DoNotOptimize(figures);
    }
}
BENCHMARK(QuantLibClosedForm);
} // namespace PricingBench
