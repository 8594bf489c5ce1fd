#pragma once
// The put both option benchmarks value and solve, set up once for our pricers
// and once for QuantLib: the same market, strike and expiry on either side.

#include "options/pricing/OptionModel.h"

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

namespace QuantLibPut
{
namespace ql = QuantLib;

constexpr double Underlying = 100.0;
constexpr double Strike = 105.0;
constexpr int Days = 91;
constexpr double Rate = 0.05;
constexpr double Volatility = 0.3;

// Spot and volatility are quotes, so a benchmark can move either between rounds.
// The engine is not attached to the option: a benchmark that prices through the
// option sets it, one that hands both to a solver keeps them apart.
struct Setup
{
    ql::ext::shared_ptr<ql::SimpleQuote> spot;
    ql::ext::shared_ptr<ql::SimpleQuote> volatility;
    ql::ext::shared_ptr<ql::PricingEngine> engine;
    ql::ext::shared_ptr<ql::VanillaOption> option;
};

// An American put on the Cox-Ross-Rubinstein tree of our step count, or a
// European put on the closed form; no dividends.
inline Setup MakePut(bool american)
{
    const ql::Date today(15, ql::May, 2023);
    ql::Settings::instance().evaluationDate() = today;
    const ql::DayCounter dayCounter = ql::Actual365Fixed();
    Setup setup;
    setup.spot = ql::ext::make_shared<ql::SimpleQuote>(Underlying);
    setup.volatility = ql::ext::make_shared<ql::SimpleQuote>(Volatility);
    ql::Handle<ql::YieldTermStructure> rates(ql::ext::make_shared<ql::FlatForward>(today, Rate, dayCounter));
    ql::Handle<ql::YieldTermStructure> yields(ql::ext::make_shared<ql::FlatForward>(today, 0.0, dayCounter));
    ql::Handle<ql::BlackVolTermStructure> volatility(ql::ext::make_shared<ql::BlackConstantVol>(
        today, ql::NullCalendar(), ql::Handle<ql::Quote>(setup.volatility), dayCounter));
    auto process = ql::ext::make_shared<ql::BlackScholesMertonProcess>(ql::Handle<ql::Quote>(setup.spot),
                                                                       yields, rates, volatility);
    auto payoff = ql::ext::make_shared<ql::PlainVanillaPayoff>(ql::Option::Put, Strike);
    ql::ext::shared_ptr<ql::Exercise> exercise;
    if (american)
    {
        exercise = ql::ext::make_shared<ql::AmericanExercise>(today, today + Days);
        setup.engine =
            ql::ext::make_shared<ql::BinomialVanillaEngine<ql::CoxRossRubinstein>>(process, OptionTreeSteps);
    }
    else
    {
        exercise = ql::ext::make_shared<ql::EuropeanExercise>(today + Days);
        setup.engine = ql::ext::make_shared<ql::AnalyticEuropeanEngine>(process);
    }
    setup.option = ql::ext::make_shared<ql::VanillaOption>(payoff, exercise);
    return setup;
}
} // namespace QuantLibPut
