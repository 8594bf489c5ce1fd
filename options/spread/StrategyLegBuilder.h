#pragma once

#include "core/data/OptionDescriptor.h"
#include "options/lists/OptionListIndexed.h"
#include "options/spread/OptionSpread.h"

#include <map>
#include <memory>
#include <vector>

// A walk position: one option in its side's ascending strike order. Moving down stops at the
// lowest strike; moving up from the highest runs past the end.
using StrikePosition = std::map<double, std::shared_ptr<OptionDescriptor>>::const_iterator;

// Turns one walk position into zero, one or two candidate spreads appended to `out`; width is
// the smallest strike distance the strategy's further legs must keep.
using StrategyLegBuilder = void (*)(const OptionListIndexed& list, const OptionSideIndexed& side,
                                    StrikePosition at, std::vector<OptionSpread>& out, double width);

// The same for strategies built from two positions: a call and the put of its strike, a near
// and a far option, or a call above and a put below, in that order.
using StrategyPairLegBuilder = void (*)(const OptionListIndexed& list, const OptionSideIndexed& firstSide,
                                        StrikePosition first, const OptionSideIndexed& secondSide,
                                        StrikePosition second, std::vector<OptionSpread>& out, double width);

// One builder per strategy (a call and a put variant may share one; it then takes the type
// from the option at the walk position). A builder that cannot find a strike it needs appends
// nothing. Option legs are priced at the bid/ask midpoint, stock legs at the last trade.
// Candidates carry the type they were built for; whether their legs really form it is for
// classification to judge.
namespace strategy_legs
{
// The underlying as a leg: the list's symbol, no key, stock and call flags set.
OptionDescriptor StockDescriptor(const OptionListIndexed& list);

// One option at the walk position.
void LongOption(const OptionListIndexed& list, const OptionSideIndexed& side, StrikePosition at,
                std::vector<OptionSpread>& out, double width);
void ShortOption(const OptionListIndexed& list, const OptionSideIndexed& side, StrikePosition at,
                 std::vector<OptionSpread>& out, double width);
void CoveredCall(const OptionListIndexed& list, const OptionSideIndexed& side, StrikePosition at,
                 std::vector<OptionSpread>& out, double width);
void MarriedPut(const OptionListIndexed& list, const OptionSideIndexed& side, StrikePosition at,
                std::vector<OptionSpread>& out, double width);

// Verticals and ratios: the second strike at least a width above (calls) or below (puts).
void BullCallSpread(const OptionListIndexed& list, const OptionSideIndexed& side, StrikePosition at,
                    std::vector<OptionSpread>& out, double width);
void BearCallSpread(const OptionListIndexed& list, const OptionSideIndexed& side, StrikePosition at,
                    std::vector<OptionSpread>& out, double width);
void BullPutSpread(const OptionListIndexed& list, const OptionSideIndexed& side, StrikePosition at,
                   std::vector<OptionSpread>& out, double width);
void BearPutSpread(const OptionListIndexed& list, const OptionSideIndexed& side, StrikePosition at,
                   std::vector<OptionSpread>& out, double width);
void CallRatioBackspread(const OptionListIndexed& list, const OptionSideIndexed& side, StrikePosition at,
                         std::vector<OptionSpread>& out, double width);
void CallRatioSpread(const OptionListIndexed& list, const OptionSideIndexed& side, StrikePosition at,
                     std::vector<OptionSpread>& out, double width);
void PutRatioBackspread(const OptionListIndexed& list, const OptionSideIndexed& side, StrikePosition at,
                        std::vector<OptionSpread>& out, double width);
void PutRatioSpread(const OptionListIndexed& list, const OptionSideIndexed& side, StrikePosition at,
                    std::vector<OptionSpread>& out, double width);

// Butterflies and condors centred at (butterflies) or starting from (condors) the walk position.
void LongButterfly(const OptionListIndexed& list, const OptionSideIndexed& side, StrikePosition at,
                   std::vector<OptionSpread>& out, double width);
void ShortButterfly(const OptionListIndexed& list, const OptionSideIndexed& side, StrikePosition at,
                    std::vector<OptionSpread>& out, double width);
void LongCondor(const OptionListIndexed& list, const OptionSideIndexed& side, StrikePosition at,
                std::vector<OptionSpread>& out, double width);
void ShortCondor(const OptionListIndexed& list, const OptionSideIndexed& side, StrikePosition at,
                 std::vector<OptionSpread>& out, double width);

// A call and the put of the same strike and expiration.
void LongStraddle(const OptionListIndexed& list, const OptionSideIndexed& callSide, StrikePosition call,
                  const OptionSideIndexed& putSide, StrikePosition put, std::vector<OptionSpread>& out,
                  double width);
void ShortStraddle(const OptionListIndexed& list, const OptionSideIndexed& callSide, StrikePosition call,
                   const OptionSideIndexed& putSide, StrikePosition put, std::vector<OptionSpread>& out,
                   double width);
void LongStrap(const OptionListIndexed& list, const OptionSideIndexed& callSide, StrikePosition call,
               const OptionSideIndexed& putSide, StrikePosition put, std::vector<OptionSpread>& out,
               double width);
void ShortStrap(const OptionListIndexed& list, const OptionSideIndexed& callSide, StrikePosition call,
                const OptionSideIndexed& putSide, StrikePosition put, std::vector<OptionSpread>& out,
                double width);
void LongStrip(const OptionListIndexed& list, const OptionSideIndexed& callSide, StrikePosition call,
               const OptionSideIndexed& putSide, StrikePosition put, std::vector<OptionSpread>& out,
               double width);
void ShortStrip(const OptionListIndexed& list, const OptionSideIndexed& callSide, StrikePosition call,
                const OptionSideIndexed& putSide, StrikePosition put, std::vector<OptionSpread>& out,
                double width);
void SyntheticLongStock(const OptionListIndexed& list, const OptionSideIndexed& callSide, StrikePosition call,
                        const OptionSideIndexed& putSide, StrikePosition put, std::vector<OptionSpread>& out,
                        double width);
void SyntheticShortStock(const OptionListIndexed& list, const OptionSideIndexed& callSide,
                         StrikePosition call, const OptionSideIndexed& putSide, StrikePosition put,
                         std::vector<OptionSpread>& out, double width);
void LongStrangle(const OptionListIndexed& list, const OptionSideIndexed& callSide, StrikePosition call,
                  const OptionSideIndexed& putSide, StrikePosition put, std::vector<OptionSpread>& out,
                  double width);
void ShortStrangle(const OptionListIndexed& list, const OptionSideIndexed& callSide, StrikePosition call,
                   const OptionSideIndexed& putSide, StrikePosition put, std::vector<OptionSpread>& out,
                   double width);
void LongIronButterfly(const OptionListIndexed& list, const OptionSideIndexed& callSide, StrikePosition call,
                       const OptionSideIndexed& putSide, StrikePosition put, std::vector<OptionSpread>& out,
                       double width);
void ShortIronButterfly(const OptionListIndexed& list, const OptionSideIndexed& callSide, StrikePosition call,
                        const OptionSideIndexed& putSide, StrikePosition put, std::vector<OptionSpread>& out,
                        double width);

// A near option sold against a far option bought, on one side.
void Calendar(const OptionListIndexed& list, const OptionSideIndexed& nearSide, StrikePosition near,
              const OptionSideIndexed& farSide, StrikePosition far, std::vector<OptionSpread>& out,
              double width);
void BearCallDiagonal(const OptionListIndexed& list, const OptionSideIndexed& nearSide, StrikePosition near,
                      const OptionSideIndexed& farSide, StrikePosition far, std::vector<OptionSpread>& out,
                      double width);
void BullCallDiagonal(const OptionListIndexed& list, const OptionSideIndexed& nearSide, StrikePosition near,
                      const OptionSideIndexed& farSide, StrikePosition far, std::vector<OptionSpread>& out,
                      double width);
void BearPutDiagonal(const OptionListIndexed& list, const OptionSideIndexed& nearSide, StrikePosition near,
                     const OptionSideIndexed& farSide, StrikePosition far, std::vector<OptionSpread>& out,
                     double width);
void BullPutDiagonal(const OptionListIndexed& list, const OptionSideIndexed& nearSide, StrikePosition near,
                     const OptionSideIndexed& farSide, StrikePosition far, std::vector<OptionSpread>& out,
                     double width);

// A call above and a put below, at least a width apart.
void Collar(const OptionListIndexed& list, const OptionSideIndexed& callSide, StrikePosition call,
            const OptionSideIndexed& putSide, StrikePosition put, std::vector<OptionSpread>& out,
            double width);
void LongIronCondor(const OptionListIndexed& list, const OptionSideIndexed& callSide, StrikePosition call,
                    const OptionSideIndexed& putSide, StrikePosition put, std::vector<OptionSpread>& out,
                    double width);
void ShortIronCondor(const OptionListIndexed& list, const OptionSideIndexed& callSide, StrikePosition call,
                     const OptionSideIndexed& putSide, StrikePosition put, std::vector<OptionSpread>& out,
                     double width);
} // namespace strategy_legs
