/*
 * Builds candidate option spreads around a starting strike: a builder picks its legs and signed
 * quantities, and Append turns them into one priced OptionSpread at the back of the caller's
 * vector. Strategies that need further strikes find them with UpSearch or DownSearch over a side's
 * strike map, and a search that returns end() makes the builder leave the vector untouched. The
 * public functions in strategy_legs are mostly thin wrappers that fix the type and sign and pass
 * the work to shared helpers such as Butterfly or IronCondor. Nothing is kept between calls.
 * Starting positions must refer to real map entries, because they are dereferenced without a check
 * against end().
 */
#include "options/spread/StrategyLegBuilder.h"

#include <cmath>
#include <cstdint>
#include <initializer_list>

namespace strategylegbuilder
{
namespace st = strategy_type;

// A wing may be this much narrower than the wing it has to match.
constexpr double WingTolerance = 0.011;
// Stock quantity set against a single option contract in the covered call, married put and collar.
constexpr std::int32_t StockLot = 100;

// Holds a reference, not a copy, so a LegOf is meant to live no longer than the Append call it is
// written in. A temporary such as the result of StockDescriptor lasts until that full expression
// ends, which is long enough for Append to read it.
struct LegOf
{
    const OptionDescriptor& option;
    std::int32_t quantity;
};

// Adds exactly one spread per call and keeps the legs in the order they are listed. Positive
// quantities are bought and negative ones sold.
void Append(std::vector<OptionSpread>& out, StrategyType type, std::initializer_list<LegOf> legs)
{
    // This reference stays valid because nothing else is added to `out` while the legs are filled
    // in; another emplace_back could reallocate the vector and leave it dangling.
    OptionSpread& spread = out.emplace_back();
    spread.strategyType = type;
    spread.legs.reserve(legs.size());
    for (const LegOf& leg : legs)
    {
        // isStock alone decides the price basis, so a descriptor without that flag is priced at
        // the bid/ask midpoint.
        const LegPrice price = leg.option.isStock ? LegPriceBasis::Last : LegPriceBasis::BidAskMid;
        spread.legs.push_back(OptionSpread::Leg::LegFromOption(leg.option, leg.quantity, price));
    }
}

// Dereferences both the iterator and the stored pointer, so end() must be ruled out first. The
// reference is good while the descriptor is still owned, normally by the map entry.
const OptionDescriptor& At(StrikePosition position)
{
    return *position->second;
}

// Reads the map key, the value the searches are ordered by, rather than the descriptor's own
// strike field.
double Strike(StrikePosition position)
{
    return position->first;
}

// From `from` upward, the first strike at least `minimum` above `reference`; end when none.
StrikePosition UpSearch(const OptionSideIndexed& side, StrikePosition from, double reference, double minimum)
{
    // `from` itself is tested first, so it can be the answer when `reference` lies far enough
    // below it. With strikes 100, 105, 110, `from` at 100, reference 100 and minimum 6, the
    // differences are 0, 5 and 10, and 110 is returned.
    for (StrikePosition it = from; it != side.strikes.end(); ++it)
    {
        if (Strike(it) - reference >= minimum)
            return it;
    }
    return side.strikes.end();
}

// Measures from the strike at `from`, which therefore must not be end(). With a positive minimum
// the starting strike has distance 0 and cannot be returned, so the result is a different strike.
StrikePosition UpSearch(const OptionSideIndexed& side, StrikePosition from, double minimum)
{
    return UpSearch(side, from, Strike(from), minimum);
}

// From `from` downward, the first strike at least `minimum` below `reference`; end when none.
// Without includeLowest the search gives up on reaching the lowest strike, even when that one
// would be far enough.
StrikePosition DownSearch(const OptionSideIndexed& side, StrikePosition from, double reference,
                          double minimum, bool includeLowest)
{
    const StrikePosition lowest = side.strikes.begin();
    // The loop has no end condition of its own; the checks against `lowest` stop it. `from` has to
    // be a real entry, since its strike may be read on the first pass.
    for (StrikePosition it = from;; --it)
    {
        // Tested before the distance, so that the lowest strike is refused even when it qualifies.
        // With strikes 90, 95, 100, starting at 100 with minimum 10, the answer is 90 if
        // includeLowest is set and end() if it is not.
        if (it == lowest && !includeLowest)
            return side.strikes.end();
        if (reference - Strike(it) >= minimum)
            return it;
        // Must come before the loop's decrement, because stepping back from begin() is undefined.
        if (it == lowest)
            return side.strikes.end();
    }
}

// The further strike of a vertical or ratio: above on the call side, below on the put side.
StrikePosition CallPartner(const OptionSideIndexed& side, StrikePosition at, double width)
{
    return UpSearch(side, at, width);
}

// The lowest strike is allowed here, unlike in the butterfly and condor wings, so a put vertical
// or ratio can reach the bottom of the chain.
StrikePosition PutPartner(const OptionSideIndexed& side, StrikePosition at, double width)
{
    return DownSearch(side, at, Strike(at), width, true);
}

// One option at `at` is set against two, then three, of the partner strike with the opposite sign,
// so a successful call adds two spreads. The search direction comes from the option's isCall flag
// while `type` comes from the caller, so the two have to agree.
void Ratio(const OptionSideIndexed& side, StrikePosition at, std::vector<OptionSpread>& out, double width,
           StrategyType type, std::int32_t atSign)
{
    const bool calls = At(at).isCall;
    const StrikePosition q = calls ? CallPartner(side, at, width) : PutPartner(side, at, width);
    if (q == side.strikes.end())
        return;
    for (const std::int32_t ratio : {2, 3})
    {
        // With atSign 1 the quantities are +1/-2 and +1/-3; with atSign -1 they are -1/+2 and
        // -1/+3.
        const std::int32_t qQuantity = -atSign * ratio;
        // Both branches list the lower strike first: the partner is above `at` for calls and below
        // it for puts.
        if (calls)
            Append(out, type, {{At(at), atSign}, {At(q), qQuantity}});
        else
            Append(out, type, {{At(q), qQuantity}, {At(at), atSign}});
    }
}

// Wings of a butterfly centred at `at`; the centre takes -2 x sign.
void Butterfly(const OptionSideIndexed& side, StrikePosition at, std::vector<OptionSpread>& out, double width,
               std::int32_t sign)
{
    // The upper wing is chosen first and sets the size that the lower one has to meet.
    const StrikePosition upper = UpSearch(side, at, width);
    if (upper == side.strikes.end())
        return;
    // The real distance found, which can exceed `width` where strikes are sparse. For strikes 90,
    // 95, 100, 105 with centre 100 and width 5, the wing is 5, the lower strike must be at least
    // 4.989 below, and 95 is taken. If 95 were the lowest strike, nothing would be added.
    const double wing = Strike(upper) - Strike(at);
    // The tolerance lets nearly equal wings through: against a wing of 2.50, a lower distance of
    // 2.49 passes because the limit is 2.489. The limit works in one direction, so the first
    // strike that passes may still give a wider lower wing.
    const StrikePosition lower = DownSearch(side, at, Strike(at), wing - WingTolerance, false);
    if (lower == side.strikes.end())
        return;
    // A call and a put butterfly have the same quantities, so the option at the centre decides
    // which type is recorded.
    const bool calls = At(at).isCall;
    const StrategyType type = sign > 0 ? (calls ? st::LongButterfly : st::LongPutButterfly)
                                       : (calls ? st::ShortButterfly : st::ShortPutButterfly);
    Append(out, type, {{At(lower), sign}, {At(at), -2 * sign}, {At(upper), sign}});
}

// A condor whose second strike is `at`; the outer strikes take `sign`, the inner ones -sign.
void Condor(const OptionSideIndexed& side, StrikePosition at, std::vector<OptionSpread>& out, double width,
            std::int32_t sign)
{
    const StrikePosition innerUpper = UpSearch(side, at, width);
    if (innerUpper == side.strikes.end())
        return;
    // Starts from the inner upper strike, so `width` applies separately to the body and to the
    // upper wing.
    const StrikePosition outerUpper = UpSearch(side, innerUpper, width);
    if (outerUpper == side.strikes.end())
        return;
    // The lower wing is matched to the upper wing, not to the body. For strikes 90, 95, 100, 105,
    // 110 with `at` 100 and width 5, the inner upper strike is 105, the outer one 110, and the
    // lower one 95, as 90 is below it.
    const double wing = Strike(outerUpper) - Strike(innerUpper);
    const StrikePosition outerLower = DownSearch(side, at, Strike(at), wing - WingTolerance, false);
    if (outerLower == side.strikes.end())
        return;
    const bool calls = At(at).isCall;
    const StrategyType type = sign > 0 ? (calls ? st::LongCallCondor : st::LongPutCondor)
                                       : (calls ? st::ShortCallCondor : st::ShortPutCondor);
    Append(out, type,
           {{At(outerLower), sign}, {At(at), -sign}, {At(innerUpper), -sign}, {At(outerUpper), sign}});
}

// The call stays where it is and the put moves down until it is at least `width` below the strike
// of `put`. From a call and put at 100 with width 5, the put leg lands on 95 if listed. The lowest
// put strike is acceptable.
void Strangle(const OptionSideIndexed& putSide, StrikePosition call, StrikePosition put,
              std::vector<OptionSpread>& out, double width, StrategyType type, std::int32_t sign)
{
    const StrikePosition lowerPut = DownSearch(putSide, put, Strike(put), width, true);
    if (lowerPut == putSide.strikes.end())
        return;
    Append(out, type, {{At(call), sign}, {At(lowerPut), sign}});
}

// The body (call and put at one strike) takes `sign`, the wings -sign. The put wing must match
// the call wing exactly: no tolerance here.
void IronButterfly(const OptionSideIndexed& callSide, StrikePosition call, const OptionSideIndexed& putSide,
                   StrikePosition put, std::vector<OptionSpread>& out, double width, StrategyType type,
                   std::int32_t sign)
{
    const StrikePosition upperCall = UpSearch(callSide, call, width);
    if (upperCall == callSide.strikes.end())
        return;
    const double wing = Strike(upperCall) - Strike(call);
    // The call wing is a minimum for the put wing. With a body at 100 and a call wing of 5, a put
    // at 96 is passed over and one at 94 is accepted, provided it is not the lowest strike on the
    // put side.
    const StrikePosition lowerPut = DownSearch(putSide, put, Strike(put), wing, false);
    if (lowerPut == putSide.strikes.end())
        return;
    Append(out, type, {{At(lowerPut), -sign}, {At(call), sign}, {At(put), sign}, {At(upperCall), -sign}});
}

// The inner put and call take `sign`, the outer ones -sign.
void IronCondor(const OptionSideIndexed& callSide, StrikePosition call, const OptionSideIndexed& putSide,
                StrikePosition put, std::vector<OptionSpread>& out, double width, StrategyType type,
                std::int32_t sign)
{
    const StrikePosition upperCall = UpSearch(callSide, call, width);
    if (upperCall == callSide.strikes.end())
        return;
    const double wing = Strike(upperCall) - Strike(call);
    // Measured from the inner put's strike, so the two wings are compared by their own widths and
    // the distance between the inner strikes plays no part.
    const StrikePosition lowerPut = DownSearch(putSide, put, Strike(put), wing - WingTolerance, false);
    if (lowerPut == putSide.strikes.end())
        return;
    Append(out, type, {{At(lowerPut), -sign}, {At(put), sign}, {At(call), sign}, {At(upperCall), -sign}});
}

// A diagonal sells the near leg and buys the far one; its strikes must lie a width apart.
void Diagonal(const OptionDescriptor& sold, const OptionDescriptor& bought, std::vector<OptionSpread>& out,
              double width, StrategyType type)
{
    // Compares the descriptors' own strike fields, while the searches before it used map keys. A
    // distance equal to `width` passes.
    if (std::abs(bought.strike - sold.strike) < width)
        return;
    Append(out, type, {{sold, -1}, {bought, 1}});
}
} // namespace strategylegbuilder

namespace strategy_legs
{
using namespace strategylegbuilder;

// Returned by value and handed straight to Append by the stock strategies. The isStock flag is
// what makes Append price the leg at the last trade.
OptionDescriptor StockDescriptor(const OptionListIndexed& list)
{
    OptionDescriptor stock;
    stock.symbol = list.symbol;
    stock.isStock = true;
    stock.isCall = true;
    return stock;
}

// The list, side and width go unused, but they stay in the signature so that it matches
// StrategyLegBuilder.
void LongOption(const OptionListIndexed&, const OptionSideIndexed&, StrikePosition at,
                std::vector<OptionSpread>& out, double)
{
    Append(out, At(at).isCall ? st::LongCall : st::LongPut, {{At(at), 1}});
}

void ShortOption(const OptionListIndexed&, const OptionSideIndexed&, StrikePosition at,
                 std::vector<OptionSpread>& out, double)
{
    Append(out, At(at).isCall ? st::ShortCall : st::ShortPut, {{At(at), -1}});
}

// The option's side is not checked, so `at` has to be a call position for the legs to fit the
// recorded type.
void CoveredCall(const OptionListIndexed& list, const OptionSideIndexed&, StrikePosition at,
                 std::vector<OptionSpread>& out, double)
{
    Append(out, st::CoveredCall, {{StockDescriptor(list), StockLot}, {At(at), -1}});
}

void MarriedPut(const OptionListIndexed& list, const OptionSideIndexed&, StrikePosition at,
                std::vector<OptionSpread>& out, double)
{
    Append(out, st::MarriedPut, {{StockDescriptor(list), StockLot}, {At(at), 1}});
}

// Buys the lower call and sells the higher one: with `at` 100 and width 5, +1 at 100 and -1 at 105
// if it is listed.
void BullCallSpread(const OptionListIndexed&, const OptionSideIndexed& side, StrikePosition at,
                    std::vector<OptionSpread>& out, double width)
{
    const StrikePosition q = CallPartner(side, at, width);
    if (q != side.strikes.end())
        Append(out, st::BullCallSpread, {{At(at), 1}, {At(q), -1}});
}

void BearCallSpread(const OptionListIndexed&, const OptionSideIndexed& side, StrikePosition at,
                    std::vector<OptionSpread>& out, double width)
{
    const StrikePosition q = CallPartner(side, at, width);
    if (q != side.strikes.end())
        Append(out, st::BearCallSpread, {{At(at), -1}, {At(q), 1}});
}

// `at` is the higher strike, which is sold; the lower put found by the search is bought.
// BearPutSpread uses the same strikes with the signs reversed.
void BullPutSpread(const OptionListIndexed&, const OptionSideIndexed& side, StrikePosition at,
                   std::vector<OptionSpread>& out, double width)
{
    const StrikePosition q = PutPartner(side, at, width);
    if (q != side.strikes.end())
        Append(out, st::BullPutSpread, {{At(q), 1}, {At(at), -1}});
}

void BearPutSpread(const OptionListIndexed&, const OptionSideIndexed& side, StrikePosition at,
                   std::vector<OptionSpread>& out, double width)
{
    const StrikePosition q = PutPartner(side, at, width);
    if (q != side.strikes.end())
        Append(out, st::BearPutSpread, {{At(q), -1}, {At(at), 1}});
}

// atSign -1 sells the single option at `at` and buys two or three of the further strike;
// CallRatioSpread passes 1 for the reverse.
void CallRatioBackspread(const OptionListIndexed&, const OptionSideIndexed& side, StrikePosition at,
                         std::vector<OptionSpread>& out, double width)
{
    Ratio(side, at, out, width, st::CallRatioBackspread, -1);
}

void CallRatioSpread(const OptionListIndexed&, const OptionSideIndexed& side, StrikePosition at,
                     std::vector<OptionSpread>& out, double width)
{
    Ratio(side, at, out, width, st::CallRatioSpread, 1);
}

void PutRatioBackspread(const OptionListIndexed&, const OptionSideIndexed& side, StrikePosition at,
                        std::vector<OptionSpread>& out, double width)
{
    Ratio(side, at, out, width, st::PutRatioBackspread, -1);
}

void PutRatioSpread(const OptionListIndexed&, const OptionSideIndexed& side, StrikePosition at,
                    std::vector<OptionSpread>& out, double width)
{
    Ratio(side, at, out, width, st::PutRatioSpread, 1);
}

// Serves calls and puts alike: Butterfly picks LongButterfly or LongPutButterfly from the centre
// option.
void LongButterfly(const OptionListIndexed&, const OptionSideIndexed& side, StrikePosition at,
                   std::vector<OptionSpread>& out, double width)
{
    Butterfly(side, at, out, width, 1);
}

void ShortButterfly(const OptionListIndexed&, const OptionSideIndexed& side, StrikePosition at,
                    std::vector<OptionSpread>& out, double width)
{
    Butterfly(side, at, out, width, -1);
}

void LongCondor(const OptionListIndexed&, const OptionSideIndexed& side, StrikePosition at,
                std::vector<OptionSpread>& out, double width)
{
    Condor(side, at, out, width, 1);
}

void ShortCondor(const OptionListIndexed&, const OptionSideIndexed& side, StrikePosition at,
                 std::vector<OptionSpread>& out, double width)
{
    Condor(side, at, out, width, -1);
}

// Uses both positions as given. That they share a strike is up to the caller, as neither strike is
// compared here.
void LongStraddle(const OptionListIndexed&, const OptionSideIndexed&, StrikePosition call,
                  const OptionSideIndexed&, StrikePosition put, std::vector<OptionSpread>& out, double)
{
    Append(out, st::LongStraddle, {{At(call), 1}, {At(put), 1}});
}

void ShortStraddle(const OptionListIndexed&, const OptionSideIndexed&, StrikePosition call,
                   const OptionSideIndexed&, StrikePosition put, std::vector<OptionSpread>& out, double)
{
    Append(out, st::ShortStraddle, {{At(call), -1}, {At(put), -1}});
}

// Twice as many calls as puts; the strip builders turn that ratio round.
void LongStrap(const OptionListIndexed&, const OptionSideIndexed&, StrikePosition call,
               const OptionSideIndexed&, StrikePosition put, std::vector<OptionSpread>& out, double)
{
    Append(out, st::LongStrap, {{At(call), 2}, {At(put), 1}});
}

void ShortStrap(const OptionListIndexed&, const OptionSideIndexed&, StrikePosition call,
                const OptionSideIndexed&, StrikePosition put, std::vector<OptionSpread>& out, double)
{
    Append(out, st::ShortStrap, {{At(call), -2}, {At(put), -1}});
}

void LongStrip(const OptionListIndexed&, const OptionSideIndexed&, StrikePosition call,
               const OptionSideIndexed&, StrikePosition put, std::vector<OptionSpread>& out, double)
{
    Append(out, st::LongStrip, {{At(call), 1}, {At(put), 2}});
}

void ShortStrip(const OptionListIndexed&, const OptionSideIndexed&, StrikePosition call,
                const OptionSideIndexed&, StrikePosition put, std::vector<OptionSpread>& out, double)
{
    Append(out, st::ShortStrip, {{At(call), -1}, {At(put), -2}});
}

// A bought call and a sold put at one strike together gain and lose like the stock at expiration,
// which is why no stock leg is added.
void SyntheticLongStock(const OptionListIndexed&, const OptionSideIndexed&, StrikePosition call,
                        const OptionSideIndexed&, StrikePosition put, std::vector<OptionSpread>& out, double)
{
    Append(out, st::SyntheticLongStock, {{At(call), 1}, {At(put), -1}});
}

void SyntheticShortStock(const OptionListIndexed&, const OptionSideIndexed&, StrikePosition call,
                         const OptionSideIndexed&, StrikePosition put, std::vector<OptionSpread>& out, double)
{
    Append(out, st::SyntheticShortStock, {{At(call), -1}, {At(put), 1}});
}

void LongStrangle(const OptionListIndexed&, const OptionSideIndexed&, StrikePosition call,
                  const OptionSideIndexed& putSide, StrikePosition put, std::vector<OptionSpread>& out,
                  double width)
{
    Strangle(putSide, call, put, out, width, st::LongStrangle, 1);
}

void ShortStrangle(const OptionListIndexed&, const OptionSideIndexed&, StrikePosition call,
                   const OptionSideIndexed& putSide, StrikePosition put, std::vector<OptionSpread>& out,
                   double width)
{
    Strangle(putSide, call, put, out, width, st::ShortStrangle, -1);
}

void LongIronButterfly(const OptionListIndexed&, const OptionSideIndexed& callSide, StrikePosition call,
                       const OptionSideIndexed& putSide, StrikePosition put, std::vector<OptionSpread>& out,
                       double width)
{
    IronButterfly(callSide, call, putSide, put, out, width, st::LongIronButterfly, 1);
}

void ShortIronButterfly(const OptionListIndexed&, const OptionSideIndexed& callSide, StrikePosition call,
                        const OptionSideIndexed& putSide, StrikePosition put, std::vector<OptionSpread>& out,
                        double width)
{
    IronButterfly(callSide, call, putSide, put, out, width, st::ShortIronButterfly, -1);
}

// The type follows the near option alone, and neither the strikes nor the side of the far option
// are compared with it.
void Calendar(const OptionListIndexed&, const OptionSideIndexed&, StrikePosition near,
              const OptionSideIndexed&, StrikePosition far, std::vector<OptionSpread>& out, double)
{
    Append(out, At(near).isCall ? st::CallCalendarSpread : st::PutCalendarSpread,
           {{At(near), -1}, {At(far), 1}});
}

// The near call is fixed and the far one moves up, measured from the near strike. With near at 100
// and width 5, the far leg bought is the first at 105 or above, searching upward from `far`.
void BearCallDiagonal(const OptionListIndexed&, const OptionSideIndexed&, StrikePosition near,
                      const OptionSideIndexed& farSide, StrikePosition far, std::vector<OptionSpread>& out,
                      double width)
{
    const StrikePosition bought = UpSearch(farSide, far, Strike(near), width);
    if (bought != farSide.strikes.end())
        Diagonal(At(near), At(bought), out, width, st::BearCallDiagonal);
}

// The roles are swapped: the far call is fixed and the near one moves up. With far at 100 and
// width 5, the near leg sold is at 105 or above.
void BullCallDiagonal(const OptionListIndexed&, const OptionSideIndexed& nearSide, StrikePosition near,
                      const OptionSideIndexed&, StrikePosition far, std::vector<OptionSpread>& out,
                      double width)
{
    const StrikePosition sold = UpSearch(nearSide, near, Strike(far), width);
    if (sold != nearSide.strikes.end())
        Diagonal(At(sold), At(far), out, width, st::BullCallDiagonal);
}

// The far put is fixed and bought, and the near put sold lies at least `width` below it. The near
// side's lowest strike is not accepted, so a match found there adds nothing.
void BearPutDiagonal(const OptionListIndexed&, const OptionSideIndexed& nearSide, StrikePosition near,
                     const OptionSideIndexed&, StrikePosition far, std::vector<OptionSpread>& out,
                     double width)
{
    const StrikePosition sold = DownSearch(nearSide, near, Strike(far), width, false);
    if (sold != nearSide.strikes.end())
        Diagonal(At(sold), At(far), out, width, st::BearPutDiagonal);
}

// The near put is fixed and sold, and the far put bought is the lower one, again excluding the
// lowest strike on its side.
void BullPutDiagonal(const OptionListIndexed&, const OptionSideIndexed&, StrikePosition near,
                     const OptionSideIndexed& farSide, StrikePosition far, std::vector<OptionSpread>& out,
                     double width)
{
    const StrikePosition bought = DownSearch(farSide, far, Strike(near), width, false);
    if (bought != farSide.strikes.end())
        Diagonal(At(near), At(bought), out, width, st::BullPutDiagonal);
}

// Ignores the width, so any required gap between the put and call strikes has to be settled when
// the pair is chosen.
void Collar(const OptionListIndexed& list, const OptionSideIndexed&, StrikePosition call,
            const OptionSideIndexed&, StrikePosition put, std::vector<OptionSpread>& out, double)
{
    Append(out, st::Collar, {{StockDescriptor(list), StockLot}, {At(put), 1}, {At(call), -1}});
}

// sign 1 buys the inner put and call and sells the outer ones; ShortIronCondor passes -1 and
// reverses all four legs.
void LongIronCondor(const OptionListIndexed&, const OptionSideIndexed& callSide, StrikePosition call,
                    const OptionSideIndexed& putSide, StrikePosition put, std::vector<OptionSpread>& out,
                    double width)
{
    IronCondor(callSide, call, putSide, put, out, width, st::LongIronCondor, 1);
}

void ShortIronCondor(const OptionListIndexed&, const OptionSideIndexed& callSide, StrikePosition call,
                     const OptionSideIndexed& putSide, StrikePosition put, std::vector<OptionSpread>& out,
                     double width)
{
    IronCondor(callSide, call, putSide, put, out, width, st::ShortIronCondor, -1);
}
} // namespace strategy_legs
