/*
 * Prices single options with QuantLib, giving figures from an outside implementation to compare
 * against. Each pricing call builds a process and an instrument from one OracleOption, attaches an
 * engine and reads the figures off the instrument, which computes them when first asked. Both
 * builders count from one fixed date. The process builder also makes it QuantLib's global
 * evaluation date, so it must run before an instrument is asked for figures. The probability
 * function needs no dates and uses the Black formula alone.
 */
#include "tests/options/QuantLibOracle.h"

#include <ql/exercise.hpp>
#include <ql/instruments/vanillaoption.hpp>
#include <ql/pricingengines/blackcalculator.hpp>
#include <ql/pricingengines/vanilla/analyticeuropeanengine.hpp>
#include <ql/pricingengines/vanilla/binomialengine.hpp>
#include <ql/processes/blackscholesprocess.hpp>
#include <ql/quotes/simplequote.hpp>
#include <ql/settings.hpp>
#include <ql/termstructures/volatility/equityfx/blackconstantvol.hpp>
#include <ql/termstructures/yield/flatforward.hpp>
#include <ql/time/calendars/nullcalendar.hpp>
#include <ql/time/daycounters/actual365fixed.hpp>

#include <cmath>

namespace QuantLibOracleDetail
{
namespace ql = QuantLib;

const ql::Date& Today()
{
    static const ql::Date today(15, ql::May, 2023);
    return today;
}

ql::ext::shared_ptr<ql::BlackScholesMertonProcess> MakeProcess(const OracleOption& option)
{
    // This setting is global to QuantLib. Left at the machine's date, an expiry soon after May
    // 2023 would count as past and the option would be worth 0.
    ql::Settings::instance().evaluationDate() = Today();
    const ql::DayCounter dayCounter = ql::Actual365Fixed();
    ql::Handle<ql::Quote> spot(ql::ext::make_shared<ql::SimpleQuote>(option.underlying));
    ql::Handle<ql::YieldTermStructure> rates(
        ql::ext::make_shared<ql::FlatForward>(Today(), option.rate, dayCounter));
    ql::Handle<ql::YieldTermStructure> yields(
        ql::ext::make_shared<ql::FlatForward>(Today(), option.yield, dayCounter));
    ql::Handle<ql::BlackVolTermStructure> volatility(ql::ext::make_shared<ql::BlackConstantVol>(
        Today(), ql::NullCalendar(), option.volatility, dayCounter));
    // The dividend curve goes before the rate curve. Both handles have the same type, so swapping
    // them would compile and misprice.
    return ql::ext::make_shared<ql::BlackScholesMertonProcess>(spot, yields, rates, volatility);
}

ql::VanillaOption MakeOption(const OracleOption& option, bool american)
{
    // Whole calendar days: 91 days become 91/365 = 0.2493 years under Actual365Fixed.
    const ql::Date expiry = Today() + option.days;
    auto payoff = ql::ext::make_shared<ql::PlainVanillaPayoff>(
        option.call ? ql::Option::Call : ql::Option::Put, option.strike);
    ql::ext::shared_ptr<ql::Exercise> exercise;
    if (american)
        exercise = ql::ext::make_shared<ql::AmericanExercise>(Today(), expiry);
    else
        exercise = ql::ext::make_shared<ql::EuropeanExercise>(expiry);
    return ql::VanillaOption(payoff, exercise);
}
} // namespace QuantLibOracleDetail

OracleFigures QuantLibEuropean(const OracleOption& option)
{
    namespace ql = QuantLib;
    auto process = QuantLibOracleDetail::MakeProcess(option);
    ql::VanillaOption instrument = QuantLibOracleDetail::MakeOption(option, false);
    instrument.setPricingEngine(ql::ext::make_shared<ql::AnalyticEuropeanEngine>(process));
    return {instrument.NPV(),   instrument.delta(), instrument.gamma(),
            instrument.theta(), instrument.vega(),  instrument.rho()};
}

OracleFigures QuantLibAmericanTree(const OracleOption& option, int steps)
{
    namespace ql = QuantLib;
    auto process = QuantLibOracleDetail::MakeProcess(option);
    ql::VanillaOption instrument = QuantLibOracleDetail::MakeOption(option, true);
    instrument.setPricingEngine(
        ql::ext::make_shared<ql::BinomialVanillaEngine<ql::CoxRossRubinstein>>(process, steps));
    // QuantLib throws when asked for a figure its engine did not supply, so vega and rho are
    // filled with 0.0 and must not be compared.
    return {instrument.NPV(), instrument.delta(), instrument.gamma(), instrument.theta(), 0.0, 0.0};
}

double QuantLibProbabilityAbove(double level, double underlying, double sigma, double years, double mu)
{
    namespace ql = QuantLib;
    const double forward = underlying * std::exp(mu * years);
    // Discount 1.0 keeps the result a plain probability, N(d2) for a strike at the level.
    ql::BlackCalculator calculator(ql::Option::Call, level, forward, sigma * std::sqrt(years), 1.0);
    return calculator.itmCashProbability();
}
