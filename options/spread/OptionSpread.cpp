/*
 * Prices the legs of a spread, compares and orders leg lists, and folds duplicate legs into a
 * normalized copy. A missing quote field travels as DBL_MIN inside the price lookup and leaves it
 * as NaN, which then carries through the cost arithmetic. The leg's unit price is the base of both
 * cost figures and of the averaging done when legs merge. Normalizing merges first and sorts
 * afterwards, so code that reads legs by position can rely on the sorted order.
 */
#include "options/spread/OptionSpread.h"

#include "core/data/SnapshotCache.h"
#include "core/util/NumberText.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace optionspread
{
// NaN rather than 0, so that a leg without a price makes the sums it enters NaN instead of looking
// free.
constexpr double NotAPrice = std::numeric_limits<double>::quiet_NaN();

bool IsPresent(double value)
{
    return value != DBL_MIN;
}

// A failed read and a stored DBL_MIN come out alike, so IsPresent is the one test callers need.
double ReadField(const CSnapshot& quote, int id)
{
    double value = DBL_MIN;
    if (!quote.GetValue(id, value))
        return DBL_MIN;
    return value;
}

// Here the DBL_MIN marker turns into NaN. Passing DBL_MIN as `value` asks for the last trade
// directly.
double OrLast(double value, double last)
{
    if (IsPresent(value))
        return value;
    return IsPresent(last) ? last : NotAPrice;
}

// Key, quantity and prices are left out, so legs that differ in those alone still count as the
// same contract.
bool SameIdentity(const OptionSpread::Leg& a, const OptionSpread::Leg& b)
{
    return a.isStock == b.isStock && a.symbol == b.symbol && a.isCall == b.isCall && a.strike == b.strike &&
           a.expiration == b.expiration && a.longTermExpiration == b.longTermExpiration &&
           a.weeklyExpiration == b.weeklyExpiration;
}

// Keeps a bought and a sold leg of one contract apart instead of netting them. A quantity of 0
// falls on the sold side.
bool SameDirection(const OptionSpread::Leg& a, const OptionSpread::Leg& b)
{
    return (a.quantity > 0) == (b.quantity > 0);
}

// True when x belongs after y: stock first, then expiration, strike, calls, long-term and
// weekly expirations first.
bool BelongsAfter(const OptionSpread::Leg& x, const OptionSpread::Leg& y)
{
    if (x.isStock != y.isStock)
        return !x.isStock;
    if (x.expiration != y.expiration)
        return x.expiration > y.expiration;
    if (x.strike != y.strike)
        return x.strike > y.strike;
    if (x.isCall != y.isCall)
        return !x.isCall;
    if (x.longTermExpiration != y.longTermExpiration)
        return !x.longTermExpiration;
    // Equal keys give false in both directions, as a sort comparison must. The symbol is not a
    // key, so legs that differ in symbol alone tie.
    return !x.weeklyExpiration && y.weeklyExpiration;
}

// Folds `leg` into `into`; with mergePrices the price becomes the quantity-weighted average.
void MergeLeg(OptionSpread::Leg& into, const OptionSpread::Leg& leg, bool mergePrices)
{
    if (mergePrices)
    {
        // Absolute quantities, so that two sold legs average like two bought ones: 2 at 1.00 and 1
        // at 4.00 give 6.00 / 3 = 2.00.
        const double weightInto = std::abs(static_cast<double>(into.quantity));
        const double weightLeg = std::abs(static_cast<double>(leg.quantity));
        // Two empty legs have nothing to average; the first keeps its price.
        if (weightInto + weightLeg > 0.0)
        {
            const double average = (weightInto * into.GetUnitPrice() + weightLeg * leg.GetUnitPrice()) /
                                   (weightInto + weightLeg);
            // A leg priced by a basis becomes a fixed price here even if the average equals its
            // market price. A NaN price in either leg makes the average NaN.
            const double* fixed = std::get_if<double>(&into.price);
            if (!fixed || *fixed != average)
                into.price = average;
        }
    }
    // Must follow the averaging, which needs the quantity from before the merge.
    into.quantity += leg.quantity;
}

// With two or more legs the strategy type is reset, because merging may change what the spread is;
// callers that need the type must take it from the input. A spread of one leg or none comes back
// unchanged, type included.
OptionSpread Normalize(const OptionSpread& spread, bool mergePrices)
{
    if (spread.legs.size() <= 1)
        return spread;
    OptionSpread result;
    result.strategyType = strategy_type::NotClassified;
    result.legs.push_back(spread.legs.front());
    for (std::size_t i = 1; i < spread.legs.size(); ++i)
    {
        // The first leg of a contract and direction is the one kept, so its key, and without
        // mergePrices its price, survive the merge.
        const OptionSpread::Leg& leg = spread.legs[i];
        auto partner = std::find_if(result.legs.begin(), result.legs.end(),
                                    [&](const OptionSpread::Leg& kept)
                                    { return SameIdentity(kept, leg) && SameDirection(kept, leg); });
        if (partner == result.legs.end())
            result.legs.push_back(leg);
        else
            MergeLeg(*partner, leg, mergePrices);
    }
    // Stable, so legs with equal keys keep their order.
    std::stable_sort(result.legs.begin(), result.legs.end(),
                     [](const OptionSpread::Leg& a, const OptionSpread::Leg& b)
                     { return BelongsAfter(b, a); });
    return result;
}

// A basis orders before a fixed price, two bases by their numbers, two fixed prices by amount.
int ComparePrices(const LegPrice& a, const LegPrice& b)
{
    if (a.index() != b.index())
        return a.index() < b.index() ? -1 : 1;
    if (const LegPriceBasis* basisA = std::get_if<LegPriceBasis>(&a))
    {
        const LegPriceBasis basisB = std::get<LegPriceBasis>(b);
        return *basisA == basisB ? 0 : (*basisA < basisB ? -1 : 1);
    }
    const double valueA = std::get<double>(a);
    const double valueB = std::get<double>(b);
    return valueA < valueB ? -1 : (valueB < valueA ? 1 : 0);
}

// <0, 0 or >0 as leg a orders before, with or after leg b.
int CompareLegs(const OptionSpread::Leg& a, const OptionSpread::Leg& b)
{
    // std::string compares bytes as unsigned characters.
    if (const int bySymbol = a.symbol.compare(b.symbol); bySymbol != 0)
        return bySymbol;
    if (a.quantity != b.quantity)
        return a.quantity < b.quantity ? -1 : 1;
    return ComparePrices(a.price, b.price);
}
} // namespace optionspread

std::string LegPriceLabel(const LegPrice& price)
{
    if (const double* fixed = std::get_if<double>(&price))
    {
        return "@ $" + NumberToText(*fixed, 2);
    }
    switch (std::get<LegPriceBasis>(price))
    {
    case LegPriceBasis::BidAskMid:
        return "@ B/A Mid";
    case LegPriceBasis::Last:
        return "@ Last";
    case LegPriceBasis::Bid:
        return "@ Bid";
    case LegPriceBasis::Ask:
        return "@ Ask";
    case LegPriceBasis::AutoBidAsk:
        return "@ Auto B/A";
    }
    return {};
}

// marketPrice and multiplier stay 0 here. Until they are filled from the quote, a leg priced by a
// basis has a NaN unit price, and one with a fixed price costs 0.
OptionSpread::Leg OptionSpread::Leg::LegFromOption(const OptionDescriptor& option, std::int32_t quantity,
                                                   const LegPrice& price)
{
    Leg leg;
    leg.symbol = option.symbol;
    leg.key = option.key;
    leg.isStock = option.isStock;
    leg.isCall = option.isCall;
    leg.strike = option.strike;
    leg.expiration = option.expiry;
    leg.longTermExpiration = option.longDated;
    leg.weeklyExpiration = option.weekly;
    leg.quantity = quantity;
    leg.price = price;
    return leg;
}

double OptionSpread::Leg::GetUnitPrice() const
{
    if (const double* fixed = std::get_if<double>(&price))
        return *fixed;
    // A market price of exactly 0 stands for unresolved, while a fixed price of 0 is returned as
    // it is.
    return marketPrice == 0.0 ? optionspread::NotAPrice : marketPrice;
}

double OptionSpread::Leg::GetCost() const
{
    // For example, 2 contracts at 1.25 with multiplier 100 cost 250; -2 contracts give -250, a
    // credit.
    return quantity * GetUnitPrice() * multiplier;
}

double OptionSpread::Leg::GetUnscaledCost() const
{
    const double cost = quantity * GetUnitPrice();
    // 200 shares at 50 with multiplier 1 give 10000 / 100 = 100, the same as 2 contracts quoted at
    // 50, so stock and option legs can be added.
    return isStock && multiplier == 1.0 ? cost / 100.0 : cost;
}

LegOptionKey LegToOptionKey(const OptionSpread::Leg& leg)
{
    if (leg.isStock)
        return std::nullopt;
    return LegOptionKeyValue{leg.expiration, leg.strike, leg.isCall};
}

double GetLegMarketPrice(const CSnapshot& quote, LegPriceBasis basis, bool isBuy)
{
    // The three fields are read under one lock, and the choice between them is made on local
    // copies after its release.
    quote.Lock();
    const double bid = optionspread::ReadField(quote, SSX_BID);
    const double ask = optionspread::ReadField(quote, SSX_ASK);
    const double last = optionspread::ReadField(quote, SSX_LAST);
    quote.Unlock();

    switch (basis)
    {
    case LegPriceBasis::BidAskMid:
        if (optionspread::IsPresent(bid) && optionspread::IsPresent(ask))
            return (bid + ask) * 0.5;
        // One side alone gives no midpoint, so the last trade stands in.
        return optionspread::OrLast(DBL_MIN, last);
    case LegPriceBasis::Last:
        return optionspread::OrLast(DBL_MIN, last);
    case LegPriceBasis::Bid:
        return optionspread::OrLast(bid, last);
    case LegPriceBasis::Ask:
        return optionspread::OrLast(ask, last);
    case LegPriceBasis::AutoBidAsk:
        return optionspread::OrLast(isBuy ? ask : bid, last);
    }
    return optionspread::NotAPrice;
}

// Legs are compared by position, so the same legs in another order are unequal. A change in market
// price or multiplier alone goes unnoticed.
bool LegsEqual(const std::vector<OptionSpread::Leg>& a, const std::vector<OptionSpread::Leg>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
    {
        if (a[i].symbol != b[i].symbol || a[i].price != b[i].price || a[i].quantity != b[i].quantity)
            return false;
    }
    return true;
}

bool CompareLegVectors(const std::vector<OptionSpread::Leg>& a, const std::vector<OptionSpread::Leg>& b)
{
    // The first differing leg decides; when one list is the beginning of the other, the shorter
    // orders first.
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i)
    {
        if (const int order = optionspread::CompareLegs(a[i], b[i]); order != 0)
            return order < 0;
    }
    return a.size() < b.size();
}

OptionSpread NormalizeLegs(const OptionSpread& spread)
{
    return optionspread::Normalize(spread, false);
}

OptionSpread NormalizeLegsWithPrices(const OptionSpread& spread)
{
    return optionspread::Normalize(spread, true);
}
