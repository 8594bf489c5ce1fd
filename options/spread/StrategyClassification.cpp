/*
 * Recognises which named strategy a set of legs forms by comparing quantities, strikes,
 * expirations and sides with fixed patterns. The legs are normalised first, and spreads with no
 * legs or a zero quantity are answered at once. The rest go to the stock rules or to the option
 * rules, which are split by leg count. The rules address legs by position, so they depend on the
 * order that normalising leaves. A spread that fits no pattern is reported as not recognised.
 */
#include "options/spread/StrategyClassification.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <initializer_list>

namespace strategyclassification
{
using Leg = OptionSpread::Leg;
using Legs = std::vector<Leg>;

// Strikes a wing apart may differ by this much and still count as equal.
constexpr double WingTolerance = 0.011;

// The stock test is needed because isCall alone would let a stock leg count as an option; IsPut
// guards against the same.
bool IsCall(const Leg& leg)
{
    return !leg.isStock && leg.isCall;
}
bool IsPut(const Leg& leg)
{
    return !leg.isStock && !leg.isCall;
}
bool AllCalls(const Legs& legs)
{
    return std::all_of(legs.begin(), legs.end(), IsCall);
}
bool AllPuts(const Legs& legs)
{
    return std::all_of(legs.begin(), legs.end(), IsPut);
}

// Needs three legs. Strikes 95, 100 and 105.01 have wings of 5 and 5.01, which count as equal
// within the tolerance.
bool EqualWings3(const Legs& l)
{
    return std::abs((l[1].strike - l[0].strike) - (l[2].strike - l[1].strike)) <= WingTolerance;
}

// Compares only the two outer gaps; the middle one is free. Strikes 90, 95, 105, 110 pass with
// wings of 5 around a body of 10.
bool EqualWings4(const Legs& l)
{
    return std::abs((l[1].strike - l[0].strike) - (l[3].strike - l[2].strike)) <= WingTolerance;
}

// Equal neighbours pass on purpose: an iron butterfly has its two middle legs on one strike.
bool StrikesAscending4(const Legs& l)
{
    return l[0].strike <= l[1].strike && l[1].strike <= l[2].strike && l[2].strike <= l[3].strike;
}

// q1 = -q0, q3 = -q2, |q2| = |q0|, |q3| = |q1|
bool FourLegBalance(const Legs& l)
{
    return l[1].quantity == -l[0].quantity && l[3].quantity == -l[2].quantity &&
           std::abs(l[2].quantity) == std::abs(l[0].quantity) &&
           std::abs(l[3].quantity) == std::abs(l[1].quantity);
}

// q0 + q1 = 0, q2 + q3 = 0, |q2| = |q0|, |q3| = |q1|
bool IronBalance(const Legs& l)
{
    return l[0].quantity + l[1].quantity == 0 && l[2].quantity + l[3].quantity == 0 &&
           std::abs(l[2].quantity) == std::abs(l[0].quantity) &&
           std::abs(l[3].quantity) == std::abs(l[1].quantity);
}

// Sign pattern of the quantities: +1 means >= 0, -1 means <= 0 (zero is excluded earlier).
bool Signs(const Legs& l, std::initializer_list<int> signs)
{
    std::size_t i = 0;
    for (int sign : signs)
    {
        // A zero quantity would match either sign, which is why ClassifyStrategy rejects zeros
        // beforehand. The pattern must not be longer than the leg list, as the index is not
        // checked.
        if (sign * l[i++].quantity < 0)
            return false;
    }
    return true;
}

bool SameExpiration(const Legs& l)
{
    return std::all_of(l.begin(), l.end(), [&](const Leg& leg) { return leg.expiration == l[0].expiration; });
}

// The two-leg rules: quantities, expirations, strikes and sides as tested below.
struct TwoLegs
{
    // References into the caller's leg vector, so a TwoLegs must not outlive it.
    const Leg& a;
    const Leg& b;
    std::int32_t q0() const { return a.quantity; }
    std::int32_t q1() const { return b.quantity; }
    bool sameExpiry() const { return a.expiration == b.expiration; }
    bool nearFar() const { return a.expiration < b.expiration; }
    bool sameStrike() const { return a.strike == b.strike; }
    bool calls() const { return IsCall(a) && IsCall(b); }
    bool puts() const { return IsPut(a) && IsPut(b); }
    bool callPut() const { return IsCall(a) && IsPut(b); }
    bool putCall() const { return IsPut(a) && IsCall(b); }
    bool balanced() const { return q0() + q1() == 0; }
    bool longShort() const { return q0() >= 0 && q1() <= 0; }
    bool shortLong() const { return q0() <= 0 && q1() >= 0; }
    bool bothLong() const { return q0() >= 0 && q1() >= 0; }
    bool bothShort() const { return q0() <= 0 && q1() <= 0; }
    // q1 = -2 q0 or q1 = -3 q0
    bool ratioOf1(std::int32_t one, std::int32_t many) const { return many == -2 * one || many == -3 * one; }
};

// Expects the stock at index 0, and each rule tests the leg count before it reads later legs.
// Option contracts are matched at 100 shares each.
StrategyType ClassifyWithStock(const Legs& l)
{
    using namespace strategy_type;
    const std::size_t n = l.size();
    if (n == 1)
        return l[0].quantity > 0 ? LongStock : ShortStock;
    // Long 200 shares with 2 short calls fits, since 200 equals -100 times -2; 100 shares with 2
    // short calls does not.
    if (n == 2 && IsCall(l[1]) && l[0].quantity == -100 * l[1].quantity && l[0].quantity >= 0 &&
        l[1].quantity <= 0)
        return CoveredCall;
    // Normalised order puts the put before the call here, for example +100 shares, +1 put at 95
    // and -1 call at 105. Both options may share a strike.
    if (n == 3 && IsPut(l[1]) && IsCall(l[2]) && l[0].quantity == -100 * l[2].quantity &&
        l[1].quantity + l[2].quantity == 0 && Signs(l, {+1, +1, -1}) && l[1].strike <= l[2].strike)
        return Collar;
    // Stock and put are both long, so the factor is positive: 300 shares need exactly 3 puts.
    if (n == 2 && IsPut(l[1]) && l[0].quantity == 100 * l[1].quantity && Signs(l, {+1, +1}))
        return MarriedPut;
    return NotRecognised;
}

// Quantity is known to be non-zero and the leg not to be stock, so anything not positive is a
// short option.
StrategyType ClassifySingle(const Leg& leg)
{
    using namespace strategy_type;
    if (leg.quantity > 0)
        return leg.isCall ? LongCall : LongPut;
    return leg.isCall ? ShortCall : ShortPut;
}

// The rules in their order of precedence; rules on other leg counts are skipped.
StrategyType ClassifyTwo(const Legs& l, bool afterFourLegRules)
{
    using namespace strategy_type;
    // Reads two legs unconditionally; the caller guarantees the count.
    const TwoLegs t{l[0], l[1]};
    const double k0 = l[0].strike;
    const double k1 = l[1].strike;
    if (!afterFourLegRules)
    {
        // Only a difference in strikes is required, not which is lower. The sign of the first leg
        // then decides bull or bear: +1 call at 100 and -1 call at 105 is a bull call spread.
        const bool vertical = t.balanced() && t.sameExpiry() && k0 != k1;
        if (vertical && t.longShort() && t.calls())
            return BullCallSpread;
        if (vertical && t.longShort() && t.puts())
            return BullPutSpread;
        if (vertical && t.shortLong() && t.calls())
            return BearCallSpread;
        if (vertical && t.shortLong() && t.puts())
            return BearPutSpread;
        if (t.q0() == t.q1() && t.bothLong() && t.sameExpiry() && t.sameStrike() && t.callPut())
            return LongStraddle;
        if (t.q0() == t.q1() && t.bothLong() && t.sameExpiry() && k0 < k1 && t.putCall())
            return LongStrangle;
        // The first leg must be the one that expires sooner and be sold. Equal strikes make a
        // calendar, different ones a diagonal.
        const bool calendar = t.balanced() && t.shortLong() && t.nearFar();
        if (calendar && t.sameStrike() && t.calls())
            return CallCalendarSpread;
        if (calendar && t.sameStrike() && t.puts())
            return PutCalendarSpread;
        if (calendar && k0 > k1 && t.calls())
            return BullCallDiagonal;
        if (calendar && k0 < k1 && t.calls())
            return BearCallDiagonal;
        if (calendar && k0 > k1 && t.puts())
            return BullPutDiagonal;
        if (calendar && k0 < k1 && t.puts())
            return BearPutDiagonal;
        const bool sameDate = t.sameExpiry() && k0 <= k1;
        // The many side must be two or three times the single one with opposite sign: -1 call at
        // 100 and +2 calls at 105 fits, while -2 and +3 does not.
        if (sameDate && t.ratioOf1(t.q0(), t.q1()) && t.shortLong() && t.calls())
            return CallRatioBackspread;
        // The arguments are swapped because for puts the larger quantity sits on the lower strike,
        // as in +2 puts at 95 and -1 put at 100.
        if (sameDate && t.ratioOf1(t.q1(), t.q0()) && t.longShort() && t.puts())
            return PutRatioBackspread;
        // Not final: ClassifyOptions follows with the second half of the rules.
        return NotRecognised;
    }
    if (t.q0() == t.q1() && t.bothShort() && t.sameExpiry() && t.sameStrike() && t.callPut())
        return ShortStraddle;
    if (t.q0() == t.q1() && t.bothShort() && t.sameExpiry() && k0 < k1 && t.putCall())
        return ShortStrangle;
    const bool sameDate = t.sameExpiry() && k0 <= k1;
    // The mirror of the backspread: +1 call at the lower strike and -2 or -3 at the higher.
    if (sameDate && t.ratioOf1(t.q0(), t.q1()) && t.longShort() && t.calls())
        return CallRatioSpread;
    if (sameDate && t.ratioOf1(t.q1(), t.q0()) && t.shortLong() && t.puts())
        return PutRatioSpread;
    const bool synthetic = t.balanced() && t.sameExpiry() && t.sameStrike() && t.callPut();
    if (synthetic && t.shortLong())
        return SyntheticShortStock;
    if (synthetic && t.longShort())
        return SyntheticLongStock;
    // Straddle legs in unequal numbers. The call comes first, so 1 call with 2 puts is a strip and
    // 2 calls with 1 put is a strap.
    const bool straddleShape = t.sameExpiry() && t.sameStrike() && t.callPut();
    if (straddleShape && t.q1() == 2 * t.q0() && t.bothLong())
        return LongStrip;
    if (straddleShape && t.q1() == 2 * t.q0() && t.bothShort())
        return ShortStrip;
    if (straddleShape && t.q0() == 2 * t.q1() && t.bothLong())
        return LongStrap;
    if (straddleShape && t.q0() == 2 * t.q1() && t.bothShort())
        return ShortStrap;
    return NotRecognised;
}

// q0 = q2, q0 + q1 + q2 = 0, one expiration, pairwise different strikes with equal wings.
bool ButterflyShape(const Legs& l)
{
    // Equal outer quantities and a zero sum force the middle leg to minus twice a wing, such as
    // +1, -2, +1.
    return l[0].quantity == l[2].quantity && l[0].quantity + l[1].quantity + l[2].quantity == 0 &&
           SameExpiration(l) && l[0].strike != l[1].strike && l[1].strike != l[2].strike &&
           l[0].strike != l[2].strike && EqualWings3(l);
}

StrategyType ClassifyThree(const Legs& l)
{
    using namespace strategy_type;
    if (!ButterflyShape(l))
        return NotRecognised;
    const bool longBody = Signs(l, {+1, -1, +1});
    const bool shortBody = Signs(l, {-1, +1, -1});
    if (AllCalls(l))
        return longBody ? LongButterfly : (shortBody ? ShortButterfly : NotRecognised);
    // Put butterflies have their own codes, which have no catalogue row. Mixed calls and puts fall
    // through as not recognised.
    if (AllPuts(l))
        return longBody ? LongPutButterfly : (shortBody ? ShortPutButterfly : NotRecognised);
    return NotRecognised;
}

StrategyType ClassifyFour(const Legs& l)
{
    using namespace strategy_type;
    const bool condorStrikes = StrikesAscending4(l) && EqualWings4(l);
    const bool ironSides = IsPut(l[0]) && IsPut(l[1]) && IsCall(l[2]) && IsCall(l[3]);
    const bool outerLong = Signs(l, {+1, -1, -1, +1});
    const bool outerShort = Signs(l, {-1, +1, +1, -1});
    if (condorStrikes && FourLegBalance(l))
    {
        // The naming runs opposite to the one-sided condors: here long means the outer legs are
        // sold, as in -1 put at 90, +1 put at 95, +1 call at 105, -1 call at 110.
        if (outerShort && ironSides)
            return LongIronCondor;
        if (outerLong && AllCalls(l))
            return LongCallCondor;
        if (outerShort && AllCalls(l))
            return ShortCallCondor;
        if (outerLong && ironSides)
            return ShortIronCondor;
        if (outerLong && AllPuts(l))
            return LongPutCondor;
        if (outerShort && AllPuts(l))
            return ShortPutCondor;
    }
    // The condor's sides run put, put, call, call; here call and put alternate because the two
    // middle legs share a strike, with the call first.
    const bool butterflySides = IsPut(l[0]) && IsCall(l[1]) && IsPut(l[2]) && IsCall(l[3]);
    if (condorStrikes && l[1].strike == l[2].strike && IronBalance(l) && butterflySides)
    {
        if (outerShort)
            return LongIronButterfly;
        if (outerLong)
            return ShortIronButterfly;
    }
    return NotRecognised;
}

StrategyType ClassifyOptions(const Legs& l)
{
    using namespace strategy_type;
    // The rule table in order: two-leg rules up to the ratio backspreads and the butterfly,
    // the long iron condor, single legs, then the rest.
    switch (l.size())
    {
    case 1:
        return ClassifySingle(l[0]);
    case 2:
        // The second pass runs only if the first finds nothing, so the early rules take
        // precedence.
        if (const StrategyType early = ClassifyTwo(l, false); early != NotRecognised)
            return early;
        return ClassifyTwo(l, true);
    case 3:
        return ClassifyThree(l);
    case 4:
        return ClassifyFour(l);
    default:
        return NotRecognised;
    }
}
} // namespace strategyclassification

// StrategyGenerator drops any candidate whose type differs from this result, so tightening a rule
// here also removes generated spreads.
StrategyType ClassifyStrategy(const OptionSpread& spread)
{
    // The rules run on this local normalised copy, which must live until the function returns
    // because legs refers into it.
    const OptionSpread normal = NormalizeLegs(spread);
    const auto& legs = normal.legs;
    if (legs.empty())
        return strategy_type::NoLegs;
    // Every rule names every leg's quantity and requires it to be non-zero.
    for (const auto& leg : legs)
    {
        if (leg.quantity == 0)
            return strategy_type::NotRecognised;
    }
    // Only the front leg is examined, since the stock rules expect the stock there; elsewhere a
    // stock leg fails the call and put tests.
    if (legs.front().isStock)
        return strategyclassification::ClassifyWithStock(legs);
    return strategyclassification::ClassifyOptions(legs);
}
