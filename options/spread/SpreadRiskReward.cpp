/*
 * Computes a spread's greatest loss, greatest profit, break-even prices and cost. The spread is
 * normalized first, then its strategy type picks either a closed formula or, for types without
 * one, a general evaluation of the payoff at expiration. The formulas read legs by position and so
 * depend on the sorted order: stock first, then expiration, strike, and calls before puts.
 * Positive cost is a debit and negative cost a credit, infinity means unlimited, and NaN marks a
 * figure that cannot be given. Outputs are written together at the end, so a false return leaves
 * them untouched.
 */
#include "options/spread/SpreadRiskReward.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <set>

namespace spreadriskreward
{
using Leg = OptionSpread::Leg;
namespace st = strategy_type;

constexpr double Unlimited = std::numeric_limits<double>::infinity();
constexpr double None = std::numeric_limits<double>::quiet_NaN();

// Risk is held as a positive amount of loss. A figure that a formula does not set stays NaN and is
// reported that way.
struct Figures
{
    double risk = None;
    double profit = None;
    double breakEvenUp = None;
    double breakEvenDown = None;
    double cost = None;
};

double Divide(double numerator, double denominator)
{
    // A zero denominator arises when bought and sold counts balance: the payoff is then flat in
    // the tail and has no crossing to report.
    return denominator == 0.0 ? None : numerator / denominator;
}

// A break-even below zero is a price the underlying cannot reach.
double Reachable(double price)
{
    return price >= 0.0 ? price : None;
}

// Read access to the working copy in the notation of the formulas.
class Terms
{
public:
    // Keeps a reference to the legs, so the vector must outlive this object. A single leg without
    // a price turns both sums into NaN.
    explicit Terms(const std::vector<Leg>& legs) : m_legs(legs)
    {
        for (const Leg& leg : legs)
        {
            sumC += leg.GetCost();
            sumN += leg.GetUnscaledCost();
        }
    }

    double q(std::size_t i) const { return m_legs[i].quantity; }
    // The integer form serves the butterfly, where halving has to be a whole-number division.
    std::int32_t qi(std::size_t i) const { return m_legs[i].quantity; }
    double K(std::size_t i) const { return m_legs[i].strike; }
    double M(std::size_t i) const { return m_legs[i].multiplier; }
    double U(std::size_t i) const { return m_legs[i].GetUnitPrice(); }
    double C(std::size_t i) const { return m_legs[i].GetCost(); }
    // U1 + U2 - U0 - U3
    double x4() const { return U(1) + U(2) - U(0) - U(3); }
    // U0 + U2 - 2 U1
    double d3() const { return U(0) + U(2) - 2.0 * U(1); }
    // The distance between the two lowest strikes, which for a two-leg spread is its whole width.
    double wing0() const { return K(1) - K(0); }
    double wing1() const { return K(3) - K(2); }

    // The sum of leg costs in currency, multipliers included; sumN is the same sum per unit,
    // before any multiplier.
    double sumC = 0.0;
    double sumN = 0.0;

private:
    const std::vector<Leg>& m_legs;
};

// The exact number of legs the type's formula indexes after merging. 0 means there is no formula
// and sends the spread to the general evaluation.
int FormulaLegCount(StrategyType type)
{
    switch (type)
    {
    case st::LongStock:
    case st::ShortStock:
    case st::LongCall:
    case st::ShortPut:
    case st::ShortCall:
    case st::LongPut:
        return 1;
    case st::BullCallSpread:
    case st::BullPutSpread:
    case st::BearCallSpread:
    case st::BearPutSpread:
    case st::LongStraddle:
    case st::LongStrangle:
    case st::ShortStraddle:
    case st::ShortStrangle:
    case st::CallCalendarSpread:
    case st::PutCalendarSpread:
    case st::BullCallDiagonal:
    case st::BearCallDiagonal:
    case st::BullPutDiagonal:
    case st::BearPutDiagonal:
    case st::CallRatioBackspread:
    case st::PutRatioBackspread:
    case st::CallRatioSpread:
    case st::PutRatioSpread:
    case st::CoveredCall:
    case st::MarriedPut:
    case st::SyntheticShortStock:
    case st::SyntheticLongStock:
    case st::LongStrip:
    case st::LongStrap:
    case st::ShortStrip:
    case st::ShortStrap:
        return 2;
    case st::LongButterfly:
    case st::ShortButterfly:
    case st::Collar:
        return 3;
    case st::LongIronCondor:
    case st::ShortIronCondor:
    case st::LongCallCondor:
    case st::ShortCallCondor:
    case st::LongPutCondor:
    case st::ShortPutCondor:
    case st::LongIronButterfly:
    case st::ShortIronButterfly:
        return 4;
    default:
        return 0;
    }
}

// Leg 0 has the lower strike. The width is multiplied by the bought leg's quantity, which is
// positive, so the sign of the cost alone tells debit from credit.
Figures Verticals(StrategyType type, const Terms& t)
{
    Figures f;
    f.cost = t.sumC;
    switch (type)
    {
    case st::BullCallSpread:
        // Buying a 100 call at 5 and selling a 110 call at 2, one contract of 100, costs 300: risk
        // 300, profit 10 x 100 - 300 = 700, break-even 100 + 5 - 2 = 103.
        f.risk = f.cost;
        f.profit = t.wing0() * t.q(0) * t.M(0) - f.cost;
        f.breakEvenUp = t.K(0) + t.U(0) - t.U(1);
        break;
    case st::BullPutSpread:
        // The cost is negative here. A 90 put bought at 1 and a 100 put sold at 3 give -200: risk
        // 1000 - 200 = 800, profit 200, break-even 100 + 1 - 3 = 98.
        f.risk = t.wing0() * t.q(0) * t.M(0) + f.cost;
        f.profit = -f.cost;
        f.breakEvenUp = t.K(1) + t.U(0) - t.U(1);
        break;
    case st::BearCallSpread:
        f.risk = t.wing0() * t.q(1) * t.M(1) + f.cost;
        f.profit = -f.cost;
        f.breakEvenUp = t.K(0) + t.U(0) - t.U(1);
        break;
    default: // bear put spread
        f.risk = f.cost;
        f.profit = t.wing0() * t.q(1) * t.M(1) - f.cost;
        f.breakEvenUp = t.K(1) + t.U(0) - t.U(1);
        break;
    }
    // A vertical crosses zero once, so both break-evens report the same price.
    f.breakEvenDown = f.breakEvenUp;
    return f;
}

Figures Volatility(StrategyType type, const Terms& t)
{
    Figures f;
    f.cost = t.sumC;
    // Per unit and without quantities, so the break-evens suit legs of equal count. A straddle at
    // 100 with prices 4 and 3 breaks even at 107 and 93.
    const double premium = t.U(0) + t.U(1);
    const bool bought = type == st::LongStraddle || type == st::LongStrangle;
    f.risk = bought ? f.cost : Unlimited;
    f.profit = bought ? Unlimited : -f.cost;
    // A strangle's put is leg 0 and its call leg 1; a straddle's legs share one strike.
    f.breakEvenUp = (type == st::ShortStraddle ? t.K(0) : t.K(1)) + premium;
    f.breakEvenDown = (type == st::LongStrangle || type == st::ShortStrangle ? t.K(0) : t.K(1)) - premium;
    return f;
}

// Leg 0 expires first. The break-evens stay NaN, since the later leg still has time value at the
// first expiration and strikes and prices alone do not fix the crossing.
Figures TimeSpreads(StrategyType type, const Terms& t)
{
    Figures f;
    f.cost = t.sumC;
    f.risk = f.cost;
    f.profit = Unlimited;
    // A later call with the higher strike leaves the strike gap uncovered, which adds to the risk:
    // with a gap of 5 and one contract of 100, 500 on top of the cost. For puts the gap counts
    // when the later strike is the lower one.
    if ((type == st::BullCallDiagonal || type == st::BearCallDiagonal) && t.K(1) > t.K(0))
        f.risk += (t.K(1) - t.K(0)) * t.q(1) * t.M(1);
    if ((type == st::BullPutDiagonal || type == st::BearPutDiagonal) && t.K(1) < t.K(0))
        f.risk += (t.K(0) - t.K(1)) * t.q(1) * t.M(1);
    return f;
}

Figures Butterflies(StrategyType type, const Terms& t)
{
    Figures f;
    f.cost = t.sumC;
    if (type == st::LongButterfly)
    {
        // Strikes 95, 100 and 105 at 6.50, 3.00 and 1.50, bought 1, sold 2, bought 1, cost 2.00
        // per unit: risk 200, profit 500 - 200 = 300, break-evens 97 and 103.
        f.risk = f.cost;
        f.profit = t.wing0() * t.q(0) * t.M(0) - f.cost;
    }
    else
    {
        // The middle leg holds two contracts per butterfly, so half its quantity is the number of
        // butterflies; the division drops an odd contract.
        f.risk = t.wing0() * static_cast<double>(t.qi(1) / 2) * t.M(1) + f.cost;
        f.profit = -f.cost;
    }
    f.breakEvenUp = t.K(2) - t.d3();
    f.breakEvenDown = t.K(0) + t.d3();
    return f;
}

// The strike width counts once per short contract, so the figures hold for any number of
// short contracts, and the payoff's crossings are reported only where they exist.
Figures CallRatioBackspreadFigures(const Terms& t)
{
    Figures f;
    // Leg 0 holds the sold calls at the lower strike, leg 1 the more numerous bought ones. Selling
    // 1 at 100 for 6 and buying 2 at 110 for 2 gives sumN -2 and r = -2 + 10 = 8, a risk of 800.
    const double shortCount = -t.q(0);
    const double r = t.sumN + shortCount * t.wing0(); // the loss per unit at the long strike
    f.cost = t.sumN * t.M(1);
    f.risk = r * t.M(1);
    f.profit = Unlimited;
    // Above the long strike the surplus calls recover the loss: 110 + 8 / 1 = 118. With a negative
    // r the position still gains at the long strike, so there is no upper crossing.
    f.breakEvenUp = r >= 0.0 ? t.K(1) + Divide(r, t.q(0) + t.q(1)) : None;
    // A lower crossing needs an opening credit for the sold calls to use up: 100 + 2 / 1 = 102.
    // After a debit the payoff is already negative below the short strike.
    f.breakEvenDown = t.sumN <= 0.0 && r >= 0.0 ? t.K(0) - Divide(t.sumN, shortCount) : None;
    return f;
}

Figures PutRatioBackspreadFigures(const Terms& t)
{
    Figures f;
    // Here the sold puts are leg 1, at the higher strike. Buying 2 at 90 for 2 and selling 1 at
    // 100 for 5 gives sumN -1, extra 1 and r = 9.
    const double shortCount = -t.q(1);
    const double extra = t.q(0) + t.q(1); // long contracts beyond the short ones
    const double r = t.sumN + shortCount * t.wing0();
    f.cost = t.sumN * t.M(0);
    f.risk = r * t.M(0);
    // The best of the payoff at a price of 0 and the credit kept above the short strike.
    f.profit = std::max(extra * t.K(0) - r, -t.sumN) * t.M(0);
    // With those numbers the upper crossing is 100 - 1 / 1 = 99 and the lower one 90 - 9 / 1 = 81.
    f.breakEvenUp = t.sumN <= 0.0 && r >= 0.0 ? t.K(1) + Divide(t.sumN, shortCount) : None;
    f.breakEvenDown = r >= 0.0 ? Reachable(t.K(0) - Divide(r, extra)) : None;
    return f;
}

Figures CallRatioSpreadFigures(const Terms& t)
{
    Figures f;
    // Buying 1 call at 100 for 5 and selling 2 at 110 for 2 gives sumN 1 and p = 10 - 1 = 9, a
    // profit of 900.
    const double p = t.wing0() * t.q(0) - t.sumN; // the gain per unit at the short strike
    f.cost = t.sumC;
    f.risk = Unlimited;
    f.profit = p * t.M(0);
    // The quantity sum is negative because more calls are sold than bought, so subtracting the
    // quotient moves the price up: 110 + 9 / 1 = 119. The lower crossing is 100 + 1 / 1 = 101.
    f.breakEvenUp = p >= 0.0 ? t.K(1) - Divide(p, t.q(0) + t.q(1)) : None;
    f.breakEvenDown = t.sumN > 0.0 && p >= 0.0 ? t.K(0) + Divide(t.sumN, t.q(0)) : None;
    return f;
}

Figures PutRatioSpreadFigures(const Terms& t)
{
    Figures f;
    // Leg 1 is the bought put at the higher strike. Selling 2 at 90 for 2 and buying 1 at 100 for
    // 5 gives p = 9 and extra -1; at a price of 0 the loss is 90 - 9 = 81 per unit.
    const double p = t.wing0() * t.q(1) - t.sumN;
    const double extra = t.q(0) + t.q(1); // negative: more contracts sold than bought
    f.cost = t.sumC;
    // The worse of the payoff at a price of 0 and the debit lost above the long strike.
    f.risk = std::max(-(p + extra * t.K(0)), t.sumN) * t.M(1);
    f.profit = p * t.M(1);
    f.breakEvenUp = t.sumN > 0.0 && p >= 0.0 ? t.K(1) - Divide(t.sumN, t.q(1)) : None;
    // Dividing by the negative `extra` moves the price below the short strike: 90 - 9 / 1 = 81.
    f.breakEvenDown = p >= 0.0 ? Reachable(t.K(0) + Divide(p, extra)) : None;
    return f;
}

Figures IronFigures(StrategyType type, const Terms& t)
{
    Figures f;
    const double widest = std::max(t.wing0(), t.wing1());
    // x4 is the net price of the body over the wings, a credit when the body is sold and a debit
    // when it is bought, so one pair of formulas serves both. In a butterfly the body's call sorts
    // before its put, which does no harm because the strikes are equal and the prices are added.
    f.breakEvenUp = t.K(2) + t.x4();
    f.breakEvenDown = t.K(1) - t.x4();
    if (type == st::ShortIronCondor)
    {
        // Each strike is weighted by its own leg's count, and the side with the larger result sets
        // the risk, since the price can end beyond one side only. Strikes 90, 95, 105 and 110 with
        // a credit of 2 give (5 - 2) x 100 = 300.
        const double putSide = std::abs(t.q(1)) * t.K(1) - std::abs(t.q(0)) * t.K(0);
        const double callSide = std::abs(t.q(3)) * t.K(3) - std::abs(t.q(2)) * t.K(2);
        const double w = std::abs(callSide) > std::abs(putSide) ? callSide : putSide;
        f.cost = t.sumN * t.M(0);
        f.risk = (std::abs(w) + t.sumN) * t.M(0);
        f.profit = -f.cost;
    }
    else if (type == st::ShortIronButterfly)
    {
        f.cost = t.sumC;
        // The wings are the bought legs, so q(0) is positive and counts the butterflies.
        f.risk = (widest - t.x4()) * t.q(0) * t.M(0);
        f.profit = -f.cost;
    }
    else // long iron condor and long iron butterfly: bought bodies, a debit
    {
        f.cost = t.sumC;
        f.risk = f.cost;
        f.profit = widest * t.q(1) * t.M(1) - f.cost;
    }
    return f;
}

Figures CallCondors(StrategyType type, const Terms& t)
{
    Figures f;
    f.cost = t.sumC;
    // Beyond the highest strike both wings are fully used. If the upper one is wider, the position
    // ends there with a further loss when long, or a further gain when short, of the difference.
    const double excess = t.wing1() - t.wing0(); // how much wider the upper wing is
    if (type == st::LongCallCondor)
    {
        // Strikes 90, 95, 105 and 115 with a debit of 1.50 have an excess of 5, so the risk is 150
        // + 500 = 650 and the profit 500 - 150 = 350.
        f.risk = f.cost + (excess > 0.0 ? excess * t.q(0) * t.M(0) : 0.0);
        f.profit = t.wing0() * t.q(0) * t.M(0) - f.cost;
    }
    else
    {
        f.risk = t.wing0() * t.q(1) * t.M(1) + f.cost;
        f.profit = excess > 0.0 ? excess * t.q(1) * t.M(1) - f.cost : -f.cost;
    }
    // For a condor x4 is minus the net price, so subtracting it moves up from the lowest strike:
    // 90 + 1.50 = 91.50. The other crossing mirrors this one about the middle of the inner
    // strikes: 95 + 105 - 91.50 = 108.50.
    f.breakEvenDown = t.K(0) - t.x4();
    f.breakEvenUp = t.K(1) + t.K(2) - f.breakEvenDown;
    return f;
}

// The mirror image of the call condors: the plateau is the upper wing's width and the tail
// beyond it lies below the lowest strike.
Figures PutCondors(StrategyType type, const Terms& t)
{
    Figures f;
    f.cost = t.sumC;
    const double excess = t.wing0() - t.wing1(); // how much wider the lower wing is
    if (type == st::LongPutCondor)
    {
        f.risk = f.cost + (excess > 0.0 ? excess * t.q(0) * t.M(0) : 0.0);
        f.profit = t.wing1() * t.q(0) * t.M(0) - f.cost;
    }
    else
    {
        f.risk = t.wing1() * t.q(1) * t.M(1) + f.cost;
        f.profit = excess > 0.0 ? excess * t.q(1) * t.M(1) - f.cost : -f.cost;
    }
    // x4 is negative here as well, so the first crossing lies below the highest strike and the
    // second is found by the same mirroring.
    f.breakEvenUp = t.K(3) + t.x4();
    f.breakEvenDown = t.K(1) + t.K(2) - f.breakEvenUp;
    return f;
}

// Leg 0 is the stock. The cost is the option legs'; the caller may add the stock's.
Figures StockAndOptions(StrategyType type, const Terms& t)
{
    Figures f;
    if (type == st::CoveredCall)
    {
        f.cost = t.C(1);
        // The loss should the stock become worthless: stock paid less the premium taken.
        f.risk = t.C(0) + t.C(1);
        // The gain when the call is exercised, counted per contract, so the shares must match the
        // contracts. Stock at 50 with a 55 call sold at 2 gives (2 + 55 - 50) x 100 = 700 and a
        // break-even of 48.
        f.profit = -t.q(1) * (t.U(1) + t.K(1) - t.U(0)) * t.M(1);
        f.breakEvenUp = t.U(0) - t.U(1);
    }
    else if (type == st::Collar)
    {
        // Leg 1 is the put at the lower strike, leg 2 the call. Stock at 50, a 45 put at 1 and a
        // 55 call at 2 give options -100, risk 500 - 100 = 400, profit 600 and break-even 49.
        const double options = t.C(1) + t.C(2);
        f.cost = options;
        f.risk = (t.U(0) - t.K(1)) * t.q(1) * t.M(1) + options;
        f.profit = (t.K(2) - t.U(0)) * t.q(1) * t.M(1) - options;
        f.breakEvenUp = t.U(0) + t.U(1) - t.U(2);
    }
    else // married put
    {
        f.cost = t.C(1);
        // The put limits the loss to the gap between stock price and strike plus its own cost:
        // stock at 50 with a 45 put at 1 risks 600 and breaks even at 51.
        f.risk = (t.U(0) - t.K(1)) * t.q(1) * t.M(1) + t.C(1);
        f.profit = Unlimited;
        f.breakEvenUp = t.U(0) + t.U(1);
    }
    f.breakEvenDown = f.breakEvenUp;
    return f;
}

Figures SingleLeg(StrategyType type, const Terms& t)
{
    Figures f;
    f.cost = t.C(0);
    switch (type)
    {
    case st::LongStock:
    case st::ShortStock:
        // The sign of the cost, not the type, tells bought stock from sold stock here.
        f.risk = f.cost > 0.0 ? f.cost : Unlimited;
        f.profit = f.cost > 0.0 ? Unlimited : -f.cost;
        f.breakEvenUp = t.U(0);
        break;
    case st::LongCall:
        f.risk = f.cost;
        f.profit = Unlimited;
        f.breakEvenUp = t.K(0) + t.U(0);
        break;
    case st::ShortPut:
        // Cost and quantity are both negative: one 100 put sold at 3 gives -300 + 10000 = 9700,
        // the loss at a price of 0.
        f.risk = f.cost - t.q(0) * t.K(0) * t.M(0);
        f.profit = -f.cost;
        f.breakEvenUp = t.K(0) - t.U(0);
        break;
    case st::ShortCall:
        f.risk = Unlimited;
        f.profit = -f.cost;
        f.breakEvenUp = t.K(0) + t.U(0);
        break;
    default: // long put
        f.risk = f.cost;
        f.profit = t.q(0) * (t.K(0) - t.U(0)) * t.M(0);
        f.breakEvenUp = t.K(0) - t.U(0);
        break;
    }
    f.breakEvenDown = f.breakEvenUp;
    return f;
}

// Both legs share a strike, so the call is leg 0 and the put leg 1. A call at 4 and a put at 3,
// both struck at 100, act like stock traded at 101, which is the break-even in either direction.
Figures Synthetics(StrategyType type, const Terms& t)
{
    Figures f;
    f.cost = t.sumC;
    if (type == st::SyntheticShortStock)
    {
        f.risk = Unlimited;
        f.profit = t.q(1) * t.K(1) * t.M(1) - f.cost;
        f.breakEvenUp = t.K(1) - t.U(1) + t.U(0);
    }
    else
    {
        f.risk = t.q(0) * t.K(1) * t.M(0) + f.cost;
        f.profit = Unlimited;
        f.breakEvenUp = t.K(0) + t.U(0) - t.U(1);
    }
    f.breakEvenDown = f.breakEvenUp;
    return f;
}

// Strips hold one call and two puts, straps two calls and one put, all at one strike.
Figures StripsAndStraps(StrategyType type, const Terms& t)
{
    Figures f;
    const bool strip = type == st::LongStrip || type == st::ShortStrip;
    const bool bought = type == st::LongStrip || type == st::LongStrap;
    // The price of one call with two puts, or two calls with one put. The leg held once per set,
    // the call of a strip and the put of a strap, counts the sets in the cost.
    const double s = strip ? t.U(0) + 2.0 * t.U(1) : 2.0 * t.U(0) + t.U(1);
    f.cost = strip ? s * t.q(0) * t.M(0) : s * t.q(1) * t.M(1);
    f.risk = bought ? f.cost : Unlimited;
    f.profit = bought ? Unlimited : -f.cost;
    // The doubled side earns the price back twice as fast. A strip at 100 with a call at 4 and
    // puts at 3 has s = 10 and breaks even at 110 and 95.
    f.breakEvenUp = t.K(1) + (strip ? s : s / 2.0);
    f.breakEvenDown = t.K(1) - (strip ? s / 2.0 : s);
    return f;
}

// `t` must hold the leg count that FormulaLegCount gives for the type. Types without a formula are
// turned away earlier, so the default is left with the single-leg ones.
Figures ByFormula(StrategyType type, const Terms& t)
{
    switch (type)
    {
    case st::BullCallSpread:
    case st::BullPutSpread:
    case st::BearCallSpread:
    case st::BearPutSpread:
        return Verticals(type, t);
    case st::LongStraddle:
    case st::LongStrangle:
    case st::ShortStraddle:
    case st::ShortStrangle:
        return Volatility(type, t);
    case st::CallCalendarSpread:
    case st::PutCalendarSpread:
    case st::BullCallDiagonal:
    case st::BearCallDiagonal:
    case st::BullPutDiagonal:
    case st::BearPutDiagonal:
        return TimeSpreads(type, t);
    case st::LongButterfly:
    case st::ShortButterfly:
        return Butterflies(type, t);
    case st::CallRatioBackspread:
        return CallRatioBackspreadFigures(t);
    case st::PutRatioBackspread:
        return PutRatioBackspreadFigures(t);
    case st::CallRatioSpread:
        return CallRatioSpreadFigures(t);
    case st::PutRatioSpread:
        return PutRatioSpreadFigures(t);
    case st::LongIronCondor:
    case st::ShortIronCondor:
    case st::LongIronButterfly:
    case st::ShortIronButterfly:
        return IronFigures(type, t);
    case st::LongCallCondor:
    case st::ShortCallCondor:
        return CallCondors(type, t);
    case st::LongPutCondor:
    case st::ShortPutCondor:
        return PutCondors(type, t);
    case st::CoveredCall:
    case st::Collar:
    case st::MarriedPut:
        return StockAndOptions(type, t);
    case st::SyntheticShortStock:
    case st::SyntheticLongStock:
        return Synthetics(type, t);
    case st::LongStrip:
    case st::LongStrap:
    case st::ShortStrip:
    case st::ShortStrap:
        return StripsAndStraps(type, t);
    default:
        return SingleLeg(type, t);
    }
}

// Per-unit payoff terms of the generic evaluation. A stock leg with multiplier 1 counts its
// shares in lots of 100, the unit of an option contract.
double StockUnits(const Leg& leg)
{
    // Matches GetUnscaledCost, so payoff and cost can be subtracted: 200 shares count as 2.
    return leg.multiplier == 1.0 ? leg.quantity / 100.0 : leg.quantity;
}

double LegPayoff(const Leg& leg, double price)
{
    if (leg.isStock)
        return StockUnits(leg) * price;
    const double intrinsic =
        leg.isCall ? std::max(price - leg.strike, 0.0) : std::max(leg.strike - price, 0.0);
    return leg.quantity * intrinsic;
}

// The multiplier that turns per-unit figures into currency: the largest of the legs', a
// stock leg counted in lots of 100 standing for a contract of 100.
double CurrencyScale(const std::vector<Leg>& legs)
{
    // Starting at 1 keeps the figures from collapsing to zero while multipliers are still 0.
    double scale = 1.0;
    for (const Leg& leg : legs)
        scale = std::max(scale, leg.isStock && leg.multiplier == 1.0 ? 100.0 : leg.multiplier);
    return scale;
}

int SignOf(double value)
{
    return (value > 0.0) - (value < 0.0);
}

// Must be called with rising prices: the first sets the lower break-even and every call moves the
// upper one. A single crossing therefore fills both, and crossings between the outer two are not
// reported.
void RecordBreakEven(Figures& f, double price)
{
    if (!std::isfinite(f.breakEvenDown))
        f.breakEvenDown = price;
    f.breakEvenUp = price;
}

// Between neighbouring strikes the payoff at expiration is a straight line, so its extremes lie at
// a price of 0, at a strike, or in the tail above the highest strike. The loop covers the first
// two and the slope the tail.
Figures Evaluate(const std::vector<Leg>& legs, bool& evaluated)
{
    // The set sorts the prices and drops duplicates. With 0 present the loop runs at least once,
    // even for a spread without legs.
    std::set<double> prices{0.0};
    bool haveExpiration = false;
    bool commonExpiration = true;
    std::int32_t expiration = 0;
    double netCost = 0.0;
    for (const Leg& leg : legs)
    {
        if (leg.strike != 0.0)
            prices.insert(leg.strike);
        if (leg.expiration != 0)
        {
            commonExpiration = commonExpiration && (!haveExpiration || leg.expiration == expiration);
            haveExpiration = true;
            expiration = leg.expiration;
        }
        const double value = leg.GetUnscaledCost();
        // One leg without a price makes the whole evaluation fail.
        if (!std::isfinite(value))
        {
            evaluated = false;
            return {};
        }
        netCost += value;
    }
    evaluated = true;
    const double scale = CurrencyScale(legs);
    Figures f;
    f.cost = netCost * scale;
    // With different expirations there is no single payoff at expiration, so the cost is the one
    // figure given; the call still counts as evaluated.
    if (haveExpiration && !commonExpiration)
        return f;

    double lowest = Unlimited;
    double highest = -Unlimited;
    double previousPrice = 0.0;
    double payoff = 0.0;
    bool first = true;
    for (double price : prices)
    {
        const double previousPayoff = payoff;
        payoff = -netCost;
        for (const Leg& leg : legs)
            payoff += LegPayoff(leg, price);
        // Otherwise a change of sign puts the crossing on the line between two strikes: -3 at 100
        // and 7 at 110 give 110 - 10 x 7 / 10 = 103. After a payoff of exactly 0 the next step
        // finds that same price again.
        if (payoff == 0.0)
            RecordBreakEven(f, price);
        else if (!first && SignOf(payoff) != SignOf(previousPayoff))
            RecordBreakEven(f, price - (price - previousPrice) * payoff / (payoff - previousPayoff));
        lowest = std::min(lowest, payoff);
        highest = std::max(highest, payoff);
        previousPrice = price;
        first = false;
    }
    f.risk = -lowest * scale + 0.0; // no negative zero
    f.profit = highest * scale + 0.0;

    // Above the highest strike puts are worthless, and stock and calls alone move the payoff. A
    // net long count there makes the profit unlimited, a net short count the risk.
    double slope = 0.0;
    for (const Leg& leg : legs)
        slope += leg.isStock ? StockUnits(leg) : (leg.isCall ? leg.quantity : 0.0);
    if (slope > 0.0)
        f.profit = Unlimited;
    else if (slope < 0.0)
        f.risk = Unlimited;
    // The tail holds one more crossing if it runs towards zero from the last payoff: -4 at 110
    // with slope 1 gives 110 + 4 = 114.
    if (slope != 0.0 && SignOf(slope) != SignOf(payoff))
        RecordBreakEven(f, previousPrice - payoff / slope);
    return f;
}

void Write(const Figures& f, double& risk, double& profit, double& breakEvenUp, double& breakEvenDown,
           double& cost)
{
    risk = f.risk;
    profit = f.profit;
    breakEvenUp = f.breakEvenUp;
    breakEvenDown = f.breakEvenDown;
    cost = f.cost;
}
} // namespace spreadriskreward

// Evaluates the legs as given, without merging or sorting them. When a leg has no price it returns
// false and the outputs keep their values.
bool EvaluateExpiryPayoff(const OptionSpread& spread, double& risk, double& profit, double& breakEvenUp,
                          double& breakEvenDown, double& cost)
{
    bool evaluated = false;
    const spreadriskreward::Figures f = spreadriskreward::Evaluate(spread.legs, evaluated);
    if (evaluated)
        spreadriskreward::Write(f, risk, profit, breakEvenUp, breakEvenDown, cost);
    return evaluated;
}

bool ComputeSpreadRiskReward(const OptionSpread& spread, double& risk, double& profit, double& breakEvenUp,
                             double& breakEvenDown, double& cost, bool includeStockCost)
{
    namespace st = strategy_type;
    const OptionSpread working = NormalizeLegsWithPrices(spread);
    // Taken from the caller's spread, because normalizing resets the type when there are two or
    // more legs.
    const StrategyType type = spread.strategyType;
    const int legCount = spreadriskreward::FormulaLegCount(type);
    if (legCount == 0)
        return EvaluateExpiryPayoff(working, risk, profit, breakEvenUp, breakEvenDown, cost);
    // The formulas index legs without a range check, so the count must match exactly after
    // merging.
    if (working.legs.size() != static_cast<std::size_t>(legCount))
        return false;

    const spreadriskreward::Terms terms(working.legs);
    spreadriskreward::Figures f = spreadriskreward::ByFormula(type, terms);
    // Changes the reported cost alone; risk and profit already take the stock price into account.
    // For 100 shares at 50 and a call sold at 2, the cost goes from -200 to 4800.
    if (includeStockCost && (type == st::CoveredCall || type == st::Collar || type == st::MarriedPut))
        f.cost += terms.C(0);
    spreadriskreward::Write(f, risk, profit, breakEvenUp, breakEvenDown, cost);
    return true;
}

bool CalculateSpreadRiskReward(const OptionSpread& spread, double& risk, double& profit, double& breakEvenUp,
                               double& breakEvenDown, double& cost)
{
    return ComputeSpreadRiskReward(spread, risk, profit, breakEvenUp, breakEvenDown, cost, true);
}

bool CalculateSpreadRiskRewardNoFlag(const OptionSpread& spread, double& risk, double& profit,
                                     double& breakEvenUp, double& breakEvenDown, double& cost)
{
    return ComputeSpreadRiskReward(spread, risk, profit, breakEvenUp, breakEvenDown, cost, false);
}
