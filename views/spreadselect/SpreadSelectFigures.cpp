// The per-leg and per-spread figures of spread select, computed on demand
// from the current quotes and valuations.
#include "views/spreadselect/SpreadSelectInfo.h"

#include "core/data/SnapshotCache.h"
#include "options/pricing/NormalDistribution.h"
#include "options/pricing/OptionValue.h"
#include "options/spread/LegProbabilities.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace spreadselectfigures_detail
{
constexpr std::int32_t kSecondsPerDay = 86400;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A field read into a zeroed value: a quote not loaded leaves 0.
double ReadZeroed(const CSnapshot& quote, int field)
{
    double value = 0.0;
    quote.GetValue(field, value);
    return value;
}

// The contract multiplier from the quote's owning record; a quote without an owner counts as one
// unit per contract.
double MultiplierOf(const CSnapshot& quote)
{
    const CSnapshotCache* record = quote.GetOwner();
    return record ? record->multiplier : 1.0;
}

// The leg's price per unit from its quote (lock held): the last for stock, the mid for options.
double QuotePrice(const OptionSpread::Leg& leg, const CSnapshot& quote)
{
    return leg.isStock ? ReadZeroed(quote, SSX_LAST) : LegMidPrice(quote);
}
} // namespace spreadselectfigures_detail

// Takes the best price at hand, with DBL_MIN as the mark of a missing field. A bid of 1.20 and an
// ask of 1.40 give 1.30; with the ask missing the result is 1.20. If both are missing the last is
// returned as it is, and that may be DBL_MIN too, so callers test for it. The caller holds the
// quote's lock.
double LegMidPrice(const CSnapshot& quote)
{
    using spreadselectfigures_detail::ReadZeroed;
    const double bid = ReadZeroed(quote, SSX_BID);
    const double ask = ReadZeroed(quote, SSX_ASK);
    const double last = ReadZeroed(quote, SSX_LAST);
    const bool hasBid = bid != DBL_MIN;
    const bool hasAsk = ask != DBL_MIN;
    if (hasBid && hasAsk)
        return (bid + ask) / 2;
    if (hasBid)
        return bid;
    if (hasAsk)
        return ask;
    return last;
}

int SpreadSelectInfo::DaysToExpiration(std::int32_t expiration) const
{
    using spreadselectfigures_detail::kSecondsPerDay;
    const std::int32_t today = Today();
    // Each time is cut to its day number before subtracting, so the count is of day boundaries,
    // not of full 24-hour spans. 944000 is in day 10 and 950500 in day 11: one day, though only
    // 6500 seconds lie between.
    return expiration > today ? expiration / kSecondsPerDay - today / kSecondsPerDay : 0;
}

// Writes the current price and multiplier into the legs and stops at the first leg without a
// price. The legs after that one keep their old values, so on false the spread's prices must not
// be used together.
bool SpreadSelectInfo::ResolveLegPrices(OptionSpread& spread) const
{
    for (OptionSpread::Leg& leg : spread.legs)
    {
        CSnapshot* quote = FindLegQuote(leg.symbol);
        if (quote == nullptr)
            return false;
        // State, multiplier and price are read under one lock so that they belong to the same
        // update of the quote.
        quote->Lock();
        const bool loaded = quote->GetState() == SNAPSHOT_LOADED;
        leg.multiplier = spreadselectfigures_detail::MultiplierOf(*quote);
        const double price = spreadselectfigures_detail::QuotePrice(leg, *quote);
        quote->Unlock();
        if (leg.isStock)
        {
            leg.marketPrice = price;
            if (!loaded || price == DBL_MIN)
                return false;
            continue;
        }
        // A quote that has not loaded reads as 0 everywhere: that is no price.
        leg.marketPrice = loaded && price != DBL_MIN ? price : 0.0;
        if (!loaded || price == DBL_MIN)
            return false;
    }
    return true;
}

// The signed cost of a leg: minus 2 contracts at 1.50 with a multiplier of 100 give -300, money
// received. A missing quote costs 0.
double SpreadSelectInfo::LegCost(const OptionSpread::Leg& leg, const CSnapshot* handle) const
{
    if (handle == nullptr)
        return 0.0;
    handle->Lock();
    const double price = spreadselectfigures_detail::QuotePrice(leg, *handle);
    const double multiplier = spreadselectfigures_detail::MultiplierOf(*handle);
    handle->Unlock();
    return leg.quantity * price * multiplier;
}

double SpreadSelectInfo::LegValueAt(const OptionSpread::Leg& leg, std::int32_t date, double underlying) const
{
    if (leg.isStock)
        return underlying;
    // Here the difference is divided, so a part of a day is dropped: 1.9 days count as 1, and less
    // than one day falls through to the intrinsic value.
    const int days = (leg.expiration - date) / spreadselectfigures_detail::kSecondsPerDay;
    // At or past expiration only the intrinsic value is left.
    if (days <= 0)
        return leg.isCall ? std::max(underlying - leg.strike, 0.0) : std::max(leg.strike - underlying, 0.0);
    double values[7] = {};
    try
    {
        OptionValueGreeksBinomial("a", leg.isCall ? "c" : "p", underlying, leg.strike, days, m_interestRate,
                                  0, 0, GetValuationVolatility(), values);
    }
    catch (const OptionModelError&)
    {
        // NaN carries through the sums in ProfitAtTarget, so one leg that cannot be valued makes
        // the whole profit unknown.
        return spreadselectfigures_detail::kNaN;
    }
    return values[0];
}

// Value at the target price minus entry cost. A 100 call bought at 3 and a 110 call sold at 1,
// target 108 and multiplier 100: the value is 800, the cost 300 - 100 = 200, the profit 600.
// Without atTargetDate each leg is valued at its own expiration. ResolveLegPrices has to run
// first, because marketPrice and multiplier are read from the legs.
double SpreadSelectInfo::ProfitAtTarget(OptionSpread& spread, bool atTargetDate) const
{
    double value = 0.0;
    double cost = 0.0;
    for (const OptionSpread::Leg& leg : spread.legs)
    {
        const std::int32_t date = atTargetDate ? criteria.targetDate : leg.expiration;
        value += leg.quantity * LegValueAt(leg, date, criteria.targetPrice) * leg.multiplier;
        if (leg.quantity == 0)
            continue;
        const double* fixed = std::get_if<double>(&leg.price);
        const double unit = fixed ? *fixed : leg.marketPrice;
        // A market price of 0 is how ResolveLegPrices marks an unpriced option; a fixed price of 0
        // is a real entry price and is kept.
        if (!fixed && unit == 0.0)
            return spreadselectfigures_detail::kNaN;
        cost += leg.quantity * unit * leg.multiplier;
    }
    return value - cost;
}

double SpreadSelectInfo::LegProbITM(const OptionSpread::Leg& leg) const
{
    const double sigma = GetVolatilityInfo().hv45 / 100;
    const double probability = ProbabilityBeyondPrice(
        leg.strike, m_lastPrice, sigma, DaysToExpiration(leg.expiration), leg.isCall, m_interestRate);
    // The marker is passed on unscaled, since DBL_MIN * 100 would no longer compare equal to it.
    // Real results become percent, 0.35 turning into 35.
    return probability == DBL_MIN ? DBL_MIN : probability * 100;
}

double SpreadSelectInfo::LegProbBreakeven(const OptionSpread::Leg& leg, const CSnapshot* handle) const
{
    double mid = 0.0;
    // A null handle leaves the premium at 0, which is not the missing marker, so a probability is
    // still computed.
    if (handle != nullptr)
    {
        handle->Lock();
        mid = LegMidPrice(*handle);
        handle->Unlock();
    }
    if (mid == DBL_MIN)
        return DBL_MIN;
    // A put breaks even below its strike: strike minus premium.
    const double level = LegBreakEvenLevel(leg.isCall, leg.strike, mid);
    const double sigma = GetVolatilityInfo().hv45 / 100;
    const double probability = ProbabilityBeyondPrice(
        level, m_lastPrice, sigma, DaysToExpiration(leg.expiration), leg.isCall, m_interestRate);
    return probability == DBL_MIN ? DBL_MIN : probability * 100;
}
