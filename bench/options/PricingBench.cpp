// The option pricers against QuantLib's engines on the same inputs: the
// 1200-step American tree with its greeks, and the closed form.

#include "options/pricing/BlackScholes.h"
#include "options/pricing/OptionValue.h"

#include <benchmark/benchmark.h>

#include <ql/exercise.hpp>
#include <ql/instruments/vanillaoption.hpp>
#include <ql/pricingengines/vanilla/analyticeuropeanengine.hpp>
#include <ql/pricingengines/vanilla/binomialengine.hpp>
#include <ql/processes/blackscholesprocess.hpp>
#include <ql/quotes/simplequote.hpp>
#include <ql/settings.hpp>
#include <ql/termstructures/volatility/equityfx/blackconstantvol.hpp>
#include <ql/termstructures/yield/flatforward.hpp>
#include <ql/time/calendars/nullcalendar.hpp>
#include <ql/time/daycounters/actual365fixed.hpp>

namespace PricingBench
{
namespace ql = QuantLib;

constexpr double Underlying = 100.0;
constexpr double Strike = 105.0;
constexpr int Days = 91;
constexpr double Rate = 0.05;
constexpr double Volatility = 0.3;

// A fresh quote value each round keeps QuantLib from serving a cached result.
struct QuantLibSetup
{
    ql::ext::shared_ptr<ql::SimpleQuote> spot;
    ql::ext::shared_ptr<ql::VanillaOption> option;
};

QuantLibSetup MakeQuantLib(bool american)
{
    const ql::Date today(15, ql::May, 2023);
    ql::Settings::instance().evaluationDate() = today;
    const ql::DayCounter dayCounter = ql::Actual365Fixed();
    QuantLibSetup setup;
    setup.spot = ql::ext::make_shared<ql::SimpleQuote>(Underlying);
    ql::Handle<ql::YieldTermStructure> rates(ql::ext::make_shared<ql::FlatForward>(today, Rate, dayCounter));
    ql::Handle<ql::YieldTermStructure> yields(ql::ext::make_shared<ql::FlatForward>(today, 0.0, dayCounter));
    ql::Handle<ql::BlackVolTermStructure> volatility(
        ql::ext::make_shared<ql::BlackConstantVol>(today, ql::NullCalendar(), Volatility, dayCounter));
    auto process = ql::ext::make_shared<ql::BlackScholesMertonProcess>(ql::Handle<ql::Quote>(setup.spot),
                                                                       yields, rates, volatility);
    auto payoff = ql::ext::make_shared<ql::PlainVanillaPayoff>(ql::Option::Put, Strike);
    ql::ext::shared_ptr<ql::Exercise> exercise;
    if (american)
        exercise = ql::ext::make_shared<ql::AmericanExercise>(today, today + Days);
    else
        exercise = ql::ext::make_shared<ql::EuropeanExercise>(today + Days);
    setup.option = ql::ext::make_shared<ql::VanillaOption>(payoff, exercise);
    if (american)
        setup.option->setPricingEngine(
            ql::ext::make_shared<ql::BinomialVanillaEngine<ql::CoxRossRubinstein>>(process, OptionTreeSteps));
    else
        setup.option->setPricingEngine(ql::ext::make_shared<ql::AnalyticEuropeanEngine>(process));
    return setup;
}

void TreeWithGreeks(benchmark::State& state)
{
    double values[7];
    double underlying = Underlying;
    for (auto _ : state)
    {
        underlying = underlying == Underlying ? Underlying + 0.01 : Underlying;
        OptionValueGreeksBinomial("a", "p", underlying, Strike, Days, Rate, 0, 0, Volatility, values);
        benchmark::DoNotOptimize(values);
    }
}
BENCHMARK(TreeWithGreeks)->Unit(benchmark::kMicrosecond);

void QuantLibTreeWithGreeks(benchmark::State& state)
{
    QuantLibSetup setup = MakeQuantLib(true);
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
    double values[7];
    double underlying = Underlying;
    for (auto _ : state)
    {
        underlying = underlying == Underlying ? Underlying + 0.01 : Underlying;
        OptionValueGreeksEuropean("e", "p", underlying, Strike, Days, Rate, 0, 0, Volatility, values);
        benchmark::DoNotOptimize(values);
    }
}
BENCHMARK(ClosedForm);

void QuantLibClosedForm(benchmark::State& state)
{
    QuantLibSetup setup = MakeQuantLib(false);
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
