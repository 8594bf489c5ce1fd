// The two filter verdicts of a candidate: the per-strategy leg filters and
// the option spread filters. 1 pass, 0 fail, -1 not applicable; missing data
// never fails a spread by itself.
#include "views/spreadselect/SpreadSelectInfo.h"

#include "core/data/SnapshotCache.h"
#include "options/pricing/OptionModel.h"
#include "options/pricing/OptionValue.h"
#include "options/spread/SpreadRiskReward.h"

#include <algorithm>
#include <cmath>

namespace spreadselectfilters_detail
{
// A bound of 0 is no bound; NaN passes.
bool FailsBounds(double value, double minimum, double maximum)
{
    // With a minimum of 0.3 and a maximum of 0, a value of 0.25 fails and 0.9 passes. Comparisons
    // with NaN are false, which is why it passes.
    return (minimum != 0.0 && value < minimum) || (maximum != 0.0 && value > maximum);
}

// Both bounds always apply.
bool OutsideRange(double value, double minimum, double maximum)
{
    // The ends belong to the range, and a range of 0 to 0 admits nothing but 0, unlike in
    // FailsBounds.
    return value < minimum || value > maximum;
}

// The index into criteria.legFilters. It has to follow the order of
// SpreadLegFilter::kStrategyNames; -1 means that the strategy has no leg filter.
int LegFilterGroup(StrategyType type)
{
    switch (type)
    {
    case strategy_type::BullCallSpread:
        return 0;
    case strategy_type::BullPutSpread:
        return 1;
    case strategy_type::BearCallSpread:
        return 2;
    case strategy_type::BearPutSpread:
        return 3;
    case strategy_type::BullCallDiagonal:
        return 4;
    default:
        return -1;
    }
}

bool IsSimpleStrategy(StrategyType type)
{
    static const StrategyType simple[] = {
        strategy_type::LongCall,        strategy_type::LongPut,          strategy_type::ShortCall,
        strategy_type::ShortPut,        strategy_type::BullCallSpread,   strategy_type::BullPutSpread,
        strategy_type::BearCallSpread,  strategy_type::BearPutSpread,    strategy_type::BearCallDiagonal,
        strategy_type::BullPutDiagonal, strategy_type::BullCallDiagonal, strategy_type::BearPutDiagonal,
    };
    return std::find(std::begin(simple), std::end(simple), type) != std::end(simple);
}

// The tests of one side's block, read from the filter record.
struct LegBlock
{
    // LongBlock and ShortBlock fill this struct by position, so a new member must go into the same
    // place in both lists. Swapped neighbours of one type would still compile and exchange their
    // bounds unnoticed.
    bool on;
    // Decides how several legs on one side count: when set, one failing leg rejects the spread;
    // otherwise one passing leg is enough.
    bool allMustPass;
    bool zoneOn;
    int zone;
    bool daysOn;
    double daysMin, daysMax;
    bool priceOn;
    // Counted from 0; EvaluateFilters adds 1 to get the LegPriceBasis value.
    int priceBasis;
    double priceMin, priceMax;
    bool callDeltaOn;
    double callDeltaMin, callDeltaMax;
    // The put bounds are kept as positive magnitudes and get their minus sign where they are
    // compared.
    bool putDeltaOn;
    double putDeltaMin, putDeltaMax;
    bool itmOn;
    double itmMin, itmMax;
    bool breakevenOn;
    double breakevenMin, breakevenMax;
    bool volumeOn;
    double volumeMin;
    bool oiOn;
    double oiMin;
};

// The long side's settings in the order of LegBlock. The multi-leg switch is inverted on the way:
// 0 in the settings means that all legs must pass.
LegBlock LongBlock(const SpreadFilterSettings& f)
{
    return {f.m_longEnabled != 0,
            f.m_longMultiLeg == 0,
            f.m_longZoneEnabled != 0,
            f.m_longZone,
            f.m_longDteEnabled != 0,
            double(f.m_longDteMin),
            double(f.m_longDteMax),
            f.m_longPriceEnabled != 0,
            f.m_longPriceBasis,
            f.m_longPriceMin,
            f.m_longPriceMax,
            f.m_longCallDeltaEnabled != 0,
            f.m_longCallDeltaMin,
            f.m_longCallDeltaMax,
            f.m_longPutDeltaEnabled != 0,
            f.m_longPutDeltaMin,
            f.m_longPutDeltaMax,
            f.m_longItmEnabled != 0,
            f.m_longItmMin,
            f.m_longItmMax,
            f.m_longBreakevenEnabled != 0,
            f.m_longBreakevenMin,
            f.m_longBreakevenMax,
            f.m_longVolumeEnabled != 0,
            f.m_longVolumeMin,
            f.m_longOiEnabled != 0,
            f.m_longOiMin};
}

// The short side's counterpart of LongBlock, with the same order and the same inversion, so that
// one loop can test both sides.
LegBlock ShortBlock(const SpreadFilterSettings& f)
{
    return {f.m_shortEnabled != 0,
            f.m_shortMultiLeg == 0,
            f.m_shortZoneEnabled != 0,
            f.m_shortZone,
            f.m_shortDteEnabled != 0,
            double(f.m_shortDteMin),
            double(f.m_shortDteMax),
            f.m_shortPriceEnabled != 0,
            f.m_shortPriceBasis,
            f.m_shortPriceMin,
            f.m_shortPriceMax,
            f.m_shortCallDeltaEnabled != 0,
            f.m_shortCallDeltaMin,
            f.m_shortCallDeltaMax,
            f.m_shortPutDeltaEnabled != 0,
            f.m_shortPutDeltaMin,
            f.m_shortPutDeltaMax,
            f.m_shortItmEnabled != 0,
            f.m_shortItmMin,
            f.m_shortItmMax,
            f.m_shortBreakevenEnabled != 0,
            f.m_shortBreakevenMin,
            f.m_shortBreakevenMax,
            f.m_shortVolumeEnabled != 0,
            f.m_shortVolumeMin,
            f.m_shortOiEnabled != 0,
            f.m_shortOiMin};
}

double Intrinsic(bool isCall, double strike, double x)
{
    return isCall ? std::max(x - strike, 0.0) : std::max(strike - x, 0.0);
}

// Whether the leg's premium puts its break-even in the ideal zone; a zone
// value that is missing passes.
bool PassesZone(const OptionSpread::Leg& leg, const StrikeZoneLevels* zones, int kind)
{
    if (zones == nullptr)
        return true;
    // The premium is compared with the intrinsic value at each zone level, which amounts to
    // comparing the break-even with the level. For a 100 call with upperLow 103 and upperHigh 108,
    // kind 0 accepts premiums from 3 to 8, that is break-evens from 103 to 108.
    const double m = leg.marketPrice;
    // A level on the losing side of the strike gives 0, so such a level sets a bound of zero
    // premium.
    const auto at = [&leg](double x) { return Intrinsic(leg.isCall, leg.strike, x); };
    const auto missing = [](std::initializer_list<double> values)
    { return std::any_of(values.begin(), values.end(), [](double v) { return v == DBL_MIN; }); };
    if (leg.isCall)
    {
        switch (kind)
        {
        case 0:
            return missing({zones->upperLow, zones->upperHigh}) ||
                   (at(zones->upperLow) <= m && m <= at(zones->upperHigh));
        case 1:
            return missing({zones->upperLow, zones->upperMark}) ||
                   (at(zones->upperLow) <= m && m <= at(zones->upperMark));
        default:
            // Any kind other than 0 and 1 asks for a break-even at or beyond the far level.
            return missing({zones->upperHigh}) || m >= at(zones->upperHigh);
        }
    }
    // For puts the levels mirror: the higher one is nearer and gives the smaller premium. A 100
    // put with lowerHigh 97 and lowerLow 92 accepts 3 to 8 for kind 0.
    switch (kind)
    {
    case 0:
        return missing({zones->lowerHigh, zones->lowerLow}) ||
               (at(zones->lowerHigh) <= m && m <= at(zones->lowerLow));
    case 1:
        return missing({zones->lowerHigh, zones->lowerMark}) ||
               (at(zones->lowerHigh) <= m && m <= at(zones->lowerMark));
    default:
        return missing({zones->lowerLow}) || m >= at(zones->lowerLow);
    }
}

double ZeroIfMissing(double value)
{
    return value == DBL_MIN ? 0.0 : value;
}

bool IsNumber(double value)
{
    return !std::isnan(value);
}
} // namespace spreadselectfilters_detail

// The simple per-strategy verdict. A strategy without a filter group is not applicable, one with a
// leg count other than two fails, and the first switched-on range that is missed ends the test
// with 0.
int SpreadSelectInfo::ApplyStrategyFilters(OptionSpread& spread) const
{
    using namespace spreadselectfilters_detail;
    const int group = LegFilterGroup(spread.strategyType);
    if (group < 0)
        return -1;
    if (spread.legs.size() != 2)
        return 0;
    const SpreadLegFilter& filter = criteria.legFilters[group];
    double net = 0.0;
    for (const OptionSpread::Leg& leg : spread.legs)
    {
        if (leg.quantity == 0)
            continue;
        // The sign of the quantity decides which half of the filter applies, not the position in
        // the list, so sorting the legs does not change the verdict.
        const bool bought = leg.quantity > 0;
        const auto valuation = FindValuation(leg);
        // Without a valuation the delta test is skipped and the leg adds nothing to the net; its
        // days are still tested.
        if (valuation)
        {
            // The net counts one contract per leg whatever the quantity: a bought delta of 0.60
            // and a sold one of 0.35 give 0.25. The range test below uses the sold leg's delta
            // unflipped, as 0.35.
            net += bought ? valuation->delta : -valuation->delta;
            const bool deltaOn = bought ? filter.longDeltaOn : filter.shortDeltaOn;
            if (deltaOn && OutsideRange(valuation->delta, bought ? filter.longDeltaMin : filter.shortDeltaMin,
                                        bought ? filter.longDeltaMax : filter.shortDeltaMax))
                return 0;
        }
        const bool daysOn = bought ? filter.longDaysOn : filter.shortDaysOn;
        if (daysOn &&
            OutsideRange(DaysToExpiration(leg.expiration), bought ? filter.longDaysMin : filter.shortDaysMin,
                         bought ? filter.longDaysMax : filter.shortDaysMax))
            return 0;
    }
    // The net is complete only after both legs, so this test has to follow the loop.
    if (filter.netDeltaOn && OutsideRange(net, filter.netDeltaMin, filter.netDeltaMax))
        return 0;
    return 1;
}

// The verdict of the option spread filters. What makes the spread not applicable is settled first;
// then come the leg blocks per side, the risk and reward figures, and the net Greeks. The first
// failing test returns 0, so later figures are not computed. The legs' prices are updated on the
// way, which is why the spread is not const.
int SpreadSelectInfo::EvaluateFilters(OptionSpread& spread) const
{
    using namespace spreadselectfilters_detail;
    const SpreadFilterSettings& f = criteria.optionSpreadFilters;
    if (spread.legs.empty())
        return -1;
    if (f.m_onlySimpleStrategies && !IsSimpleStrategy(spread.strategyType))
        return -1;
    // Has to come before the tests: PassesZone and ProfitAtTarget read the marketPrice that this
    // call writes.
    if (!ResolveLegPrices(spread))
        return -1;

    double netDelta = 0.0, netGamma = 0.0, netVega = 0.0;
    for (const OptionSpread::Leg& leg : spread.legs)
    {
        // Stock legs stay out of the net Greeks, so stock with a sold call shows the net delta of
        // the call alone.
        if (leg.isStock)
            continue;
        const auto valuation = FindValuation(leg);
        // The leg loop below uses the valuation without testing it again and relies on this
        // return.
        if (!valuation)
            return -1;
        // Here the quantity counts: two bought at 0.60 and two sold at 0.35 give 1.20 - 0.70 =
        // 0.50. The multiplier is left out.
        netDelta += leg.quantity * valuation->delta;
        netGamma += leg.quantity * valuation->gamma;
        netVega += leg.quantity * valuation->vega;
    }

    const LegBlock blocks[2] = {LongBlock(f), ShortBlock(f)};
    // Index 0 counts the long side's legs and index 1 the short side's.
    int passed[2] = {0, 0};
    int failed[2] = {0, 0};
    for (const OptionSpread::Leg& leg : spread.legs)
    {
        if (leg.isStock)
            continue;
        // A leg with no quantity belongs to neither side and is counted neither as passed nor as
        // failed.
        const int side = leg.quantity >= 1 ? 0 : leg.quantity <= -1 ? 1 : -1;
        if (side < 0 || !blocks[side].on)
            continue;
        const LegBlock& b = blocks[side];
        const auto valuation = FindValuation(leg);
        CSnapshot* quote = FindLegQuote(leg.symbol);
        bool ok = true;
        // From here on each test runs only while ok still holds, so a leg that has failed once is
        // not tested further.
        if (ok && b.zoneOn)
        {
            // Zone levels are kept per expiration; a date without an entry gives a null pointer,
            // which PassesZone lets through.
            const auto zones = criteria.zoneLevels.find(leg.expiration);
            ok = PassesZone(leg, zones != criteria.zoneLevels.end() ? &zones->second : nullptr, b.zone);
        }
        if (ok && b.daysOn)
            ok = !FailsBounds(DaysToExpiration(leg.expiration), b.daysMin, b.daysMax);
        if (ok && b.priceOn && quote)
        {
            const double p =
                GetLegMarketPrice(*quote, static_cast<LegPriceBasis>(b.priceBasis + 1), side == 0);
            // A missing price leaves the leg's state as it was instead of failing the bounds.
            if (p != DBL_MIN)
                ok = !FailsBounds(p, b.priceMin, b.priceMax);
        }
        if (ok && b.callDeltaOn && leg.isCall)
            ok = !FailsBounds(valuation->delta, b.callDeltaMin, b.callDeltaMax);
        // With a minimum of 0.20 and a maximum of 0.40, put deltas from -0.40 to -0.20 pass; -0.45
        // breaks the maximum and -0.15 the minimum. A bound of 0 is again no bound.
        if (ok && b.putDeltaOn && !leg.isCall)
            ok = !((b.putDeltaMax != 0.0 && valuation->delta < -b.putDeltaMax) ||
                   (b.putDeltaMin != 0.0 && valuation->delta > -b.putDeltaMin));
        if (ok && b.itmOn)
            ok = !FailsBounds(LegProbITM(leg), b.itmMin, b.itmMax);
        if (ok && b.breakevenOn)
            ok = !FailsBounds(LegProbBreakeven(leg, quote), b.breakevenMin, b.breakevenMax);
        if ((ok && b.volumeOn) || (ok && b.oiOn))
        {
            double volume = 0.0, openInterest = 0.0;
            if (quote)
            {
                quote->Lock();
                quote->GetValue(SSX_VOLUME, volume);
                quote->GetValue(SSX_OPEN_INTEREST, openInterest);
                quote->Unlock();
            }
            if (b.volumeOn && b.volumeMin != 0.0 && ZeroIfMissing(volume) < b.volumeMin)
                ok = false;
            if (ok && b.oiOn && b.oiMin != 0.0 && ZeroIfMissing(openInterest) < b.oiMin)
                ok = false;
        }
        ++(ok ? passed : failed)[side];
    }
    // With three bought legs of which one fails, the spread is rejected if all must pass and kept
    // otherwise, since two passed. A side that is switched off or has no legs has no failures and
    // rejects nothing.
    for (int side = 0; side < 2; ++side)
        if (failed[side] > 0 && (blocks[side].allMustPass || passed[side] == 0))
            return 0;

    if (f.m_riskRewardEnabled)
    {
        // NaN stands for a figure that is not known; the tests below skip such figures.
        double risk = NAN, profit = NAN, up = NAN, down = NAN, premium = NAN;
        CalculateSpreadRiskRewardNoFlag(spread, risk, profit, up, down, premium);
        if (f.m_maxRiskEnabled && !std::isnan(risk))
        {
            // Unbounded risk breaks any maximum that is set, while a minimum alone cannot reject
            // it.
            if (std::isinf(risk) ? f.m_maxRiskMax != 0.0 : FailsBounds(risk, f.m_maxRiskMin, f.m_maxRiskMax))
                return 0;
        }
        if (f.m_riskFactorEnabled && std::isfinite(premium) && premium < 0.0)
        {
            if (std::isinf(risk))
                return 0;
            // Unbounded or unknown profit has no usable ratio and passes. Otherwise a risk of 300
            // against a profit of 150 is a factor of 2, which fails a maximum of 1.5.
            if (IsNumber(risk) && IsNumber(profit) && std::isfinite(profit))
            {
                if (profit < 0.0)
                    return 0;
                if (f.m_riskFactorMax != 0.0 && risk / profit > f.m_riskFactorMax)
                    return 0;
            }
        }
        if (f.m_roiEnabled && std::isfinite(risk))
        {
            if (f.m_roiBasis == 1)
                profit = ProfitAtTarget(spread, false);
            else if (f.m_roiBasis == 2)
                profit = ProfitAtTarget(spread, true);
            if (std::isfinite(profit))
            {
                // In percent of the risk: a profit of 150 on a risk of 300 is 50.
                const double roi = profit / risk * 100;
                if (f.m_roiMin != 0.0 && roi < f.m_roiMin)
                    return 0;
            }
        }
        if (f.m_maxProfitEnabled && std::isfinite(profit) && f.m_maxProfitMin != 0.0 &&
            profit < f.m_maxProfitMin)
            return 0;
    }

    if (f.m_netGreeksEnabled)
    {
        if (f.m_netDeltaEnabled && FailsBounds(netDelta, f.m_netDeltaMin, f.m_netDeltaMax))
            return 0;
        if (f.m_netGammaEnabled && FailsBounds(netGamma, f.m_netGammaMin, f.m_netGammaMax))
            return 0;
        if (f.m_netVegaEnabled && FailsBounds(netVega, f.m_netVegaMin, f.m_netVegaMax))
            return 0;
        if (f.m_targetGammaEnabled)
        {
            // The gamma the spread would have at the target price on the target date, each leg
            // valued anew instead of taken from its current valuation.
            double targetGamma = 0.0;
            for (const OptionSpread::Leg& leg : spread.legs)
            {
                if (leg.isStock)
                    continue;
                double values[7] = {};
                try
                {
                    // The days run from the target date, not from today, so DaysToExpiration does
                    // not serve here.
                    OptionValueGreeksBinomial("a", leg.isCall ? "c" : "p", criteria.targetPrice, leg.strike,
                                              (leg.expiration - criteria.targetDate) / 86400, m_interestRate,
                                              0, 0, GetValuationVolatility(), values);
                }
                catch (const OptionModelError&)
                {
                    continue; // a leg that cannot be valued there adds nothing
                }
                targetGamma += leg.quantity * values[2];
            }
            // A sum of exactly 0 is taken as no figure, as when none of the legs could be valued,
            // and is not tested.
            if (targetGamma != 0.0 && FailsBounds(targetGamma, f.m_targetGammaMin, f.m_targetGammaMax))
                return 0;
        }
    }
    return 1;
}
