/*
 * Decides what an option chain shows and computes the figures of its cells. ChooseChainExpirations
 * picks the dates, then BuildChainExpiration turns one date into rows, using ChooseChainStrikes
 * for the strikes and MakeSide for each call and put. The sides are refined afterwards:
 * UpdateProbabilities supplies an estimated delta until SetGreeks brings a calculated one.
 * OptionChainCriteria, which steers the choice, can be saved and loaded as tagged records. DBL_MIN
 * marks a missing number, and 0.0 among the anchors means the money.
 */
#include "views/optionchain/OptionChainData.h"

#include "broker/TavroFeed.h"
#include "core/data/DataFeed.h"
#include "core/data/OptionList.h"
#include "core/data/SnapshotCache.h"
#include "core/store/FlexiStore.h"
#include "core/util/DisplayFormat.h"
#include "options/lists/OptionListIndexed.h"
#include "options/pricing/NormalDistribution.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace optionchaindata_detail
{
constexpr std::int32_t kSecondsPerDay = 86400;

// Zero counts as known, so a bid of 0 is a real quote; only the DBL_MIN mark, infinities and NaN
// are missing.
bool Known(double value)
{
    return value != DBL_MIN && std::isfinite(value);
}

// A volatility the probabilities can rest on: none has come while it is 0.
bool KnownVolatility(double sigma)
{
    return std::isfinite(sigma) && sigma > 0.0;
}

// A probability in percent, DBL_MIN staying DBL_MIN.
double Percent(double probability)
{
    return probability == DBL_MIN ? DBL_MIN : 100.0 * probability;
}

// A count record's value as a bound on what follows; the group's end bounds it further.
int CountOf(const FlexiRecord& record)
{
    return std::max(record.GetInt(), 0);
}
} // namespace optionchaindata_detail

// ---------------------------------------------------------------------------
// Criteria

void OptionChainCriteria::Save(CFlexiStore& store) const
{
    store.WriteInt(kTagAsOfDate, asOfDate);
    store.WriteInt(kTagStrikesPerSide, strikesPerSide);
    // Each count must directly precede its items, because Load takes that many following records
    // without looking at their tags.
    store.WriteInt(kTagExpirationCount, static_cast<std::int32_t>(expirations.size()));
    for (const std::int32_t expiry : expirations)
        store.WriteInt(kTagExpiration, expiry);
    store.WriteInt(kTagAnchorCount, static_cast<std::int32_t>(anchorStrikes.size()));
    for (const double strike : anchorStrikes)
        store.WriteDouble(kTagAnchor, strike);
}

void OptionChainCriteria::Load(CFlexiStore& store)
{
    // Version 0 is treated like a version that stores anchors. For older ones the money becomes
    // the only anchor, and an anchor count met later is skipped.
    const bool anchorsStored = store.formatVersion == 0 || store.formatVersion >= kAnchorPageVersion;
    if (!anchorsStored)
        anchorStrikes = {0.0};
    // Members whose record is absent keep the value they had before the call.
    while (const FlexiRecord* record = store.ReadNext())
    {
        switch (record->tag)
        {
        case kTagAsOfDate:
            asOfDate = record->GetInt();
            break;
        case kTagStrikesPerSide:
            strikesPerSide = record->GetInt();
            break;
        case kTagExpirationCount:
        {
            // The stored list replaces the present one, so a count of 0 or below leaves it empty.
            expirations.clear();
            const int count = optionchaindata_detail::CountOf(*record);
            for (int i = 0; i < count; ++i)
            {
                const FlexiRecord* item = store.ReadNext();
                // The records may end before the count is reached; what has been read by then is
                // kept.
                if (item == nullptr)
                    break;
                expirations.push_back(item->GetInt());
            }
            // Restores ascending order without duplicates whatever the stored order was: 30, 10,
            // 30 becomes 10, 30.
            std::sort(expirations.begin(), expirations.end());
            expirations.erase(std::unique(expirations.begin(), expirations.end()), expirations.end());
            break;
        }
        case kTagAnchorCount:
        {
            if (!anchorsStored)
                break;
            anchorStrikes.clear();
            const int count = optionchaindata_detail::CountOf(*record);
            for (int i = 0; i < count; ++i)
            {
                const FlexiRecord* item = store.ReadNext();
                if (item == nullptr)
                    break;
                // A NaN would break the ordering that std::set relies on, so values that are not
                // finite are left out.
                if (std::isfinite(item->GetDouble()))
                    anchorStrikes.insert(item->GetDouble());
            }
            break;
        }
        default:
            break;
        }
        if (store.HasError())
            break;
    }
}

// ---------------------------------------------------------------------------
// Strike data

COptionChainStrikeData::COptionChainStrikeData()
    : delta(DBL_MIN), gamma(DBL_MIN), rho(DBL_MIN), vega(DBL_MIN), theta(DBL_MIN), impliedVolatility(DBL_MIN),
      breakEvenProbability(DBL_MIN), itmProbability(DBL_MIN)
{
}

// Prefers the middle of bid and ask, then whichever of the two exists, then the last trade. Bid
// 1.20 and ask 1.40 give 1.30; without the ask the result is 1.20, even if a last price is known.
double COptionChainStrikeData::PriceOf(double bid, double ask, double last)
{
    using optionchaindata_detail::Known;
    if (Known(bid) && Known(ask))
        return (bid + ask) / 2;
    if (Known(bid))
        return bid;
    if (Known(ask))
        return ask;
    return Known(last) ? last : DBL_MIN;
}

void COptionChainStrikeData::ApplyBreakEven(double optionPrice, double price, double sigma, double rate)
{
    if (!optionchaindata_detail::KnownVolatility(sigma))
    {
        breakEvenProbability = DBL_MIN;
        return;
    }
    // Without an option price the earlier probability stays in place, whereas a missing volatility
    // above clears it.
    if (optionPrice == DBL_MIN)
        return;
    // The underlying must pass the strike by the premium paid: strike 100 at 2.50 breaks even at
    // 102.50 for a call and at 97.50 for a put.
    const double level = isCall ? strike + optionPrice : strike - optionPrice;
    breakEvenProbability =
        optionchaindata_detail::Percent(ProbabilityBeyondPrice(level, price, sigma, days, isCall, rate));
}

void COptionChainStrikeData::UpdateBreakEven(double price, double sigma, double rate)
{
    if (quote == nullptr)
        return;
    // Fields the quote lacks stay DBL_MIN, which PriceOf treats as missing.
    double bid = DBL_MIN, ask = DBL_MIN, last = DBL_MIN;
    // The three values are read under one lock so that they belong together; the calculation runs
    // after it is released.
    quote->Lock();
    quote->GetValue(kBid, bid);
    quote->GetValue(kAsk, ask);
    quote->GetValue(kLast, last);
    quote->Unlock();
    ApplyBreakEven(PriceOf(bid, ask, last), price, sigma, rate);
}

void COptionChainStrikeData::UpdateProbabilities(double price, double sigma, double rate, double optionPrice)
{
    if (!optionchaindata_detail::KnownVolatility(sigma))
    {
        // Without a volatility every probability is 0 or 100%, which reads as a certainty:
        // the cells wait for the volatility record instead.
        itmProbability = DBL_MIN;
        breakEvenProbability = DBL_MIN;
        // An estimated delta rested on the volatility and goes with it; a calculated one stays.
        if (!valued)
            delta = DBL_MIN;
        return;
    }
    itmProbability =
        optionchaindata_detail::Percent(ProbabilityBeyondPrice(strike, price, sigma, days, isCall, rate));
    ApplyBreakEven(optionPrice, price, sigma, rate);
    if (valued || itmProbability == DBL_MIN)
        return;
    // Until the valuation answers, the probability of finishing in the money stands in for
    // the delta. It says nothing about gamma, which stays missing.
    double p = itmProbability / 100;
    // The ends are snapped, so 0.9995 shows as a delta of exactly 1 and 0.0004 as 0. A put gets
    // the negative: 30% in the money becomes -0.30.
    if (p > 0.999)
        p = 1;
    else if (p < 0.001)
        p = 0;
    delta = isCall ? p : -p;
}

void COptionChainStrikeData::SetGreeks(const OptionSpreadCalculatedNonsense& values)
{
    // A delta or gamma of 0 or plus infinity is taken as no answer and leaves the earlier value.
    // The other greeks are overwritten as they come.
    const auto usable = [](double v) { return v != 0.0 && !(std::isinf(v) && v > 0); };
    if (usable(values.delta))
    {
        delta = values.delta;
        // From here on UpdateProbabilities leaves the delta alone.
        valued = true;
    }
    if (usable(values.gamma))
        gamma = values.gamma;
    rho = values.rho;
    vega = values.vega;
    theta = values.theta;
    // The valuation gives a fraction and the cell holds percent: 0.25 becomes 25.
    impliedVolatility = std::isfinite(values.impliedVolatility) ? 100 * values.impliedVolatility
                                                                : values.impliedVolatility;
}

// ---------------------------------------------------------------------------
// Expirations and strikes

int ChainDaysToExpiration(std::int32_t expiry, std::int32_t reference)
{
    if (expiry <= reference)
        return 0;
    // Each time is cut to its day number before subtracting, so calendar days are counted, not
    // spans of 24 hours: from day 100 at 15:00 to day 102 at 00:00 is 2 days, and later on the
    // same day is 0.
    return expiry / optionchaindata_detail::kSecondsPerDay - reference / optionchaindata_detail::kSecondsPerDay;
}

std::string ChainExpirationTitle(std::int32_t expiry, int days, bool weekly)
{
    std::string date;
    // Passes false even for a weekly, because the word is added below. With 1 day left the title
    // ends in "(1 day till expiration)", with 0 in "(0 days till expiration)".
    FormatExpiryDate(date, expiry, false);
    return date + (weekly ? " Weekly (" : " (") + std::to_string(days) + (days == 1 ? " day" : " days") +
           " till expiration)";
}

std::vector<std::int32_t> ChooseChainExpirations(const OptionListIndexed& chain,
                                                 const std::vector<std::int32_t>& wanted,
                                                 std::int32_t reference, bool allowDefaults,
                                                 bool& usedDefaults)
{
    usedDefaults = false;
    std::set<std::int32_t> available;
    // Only the call side is consulted, so an expiration found among the puts alone is not offered.
    for (const auto& [expiry, side] : chain.calls)
        if (expiry >= reference)
            available.insert(expiry);
    std::set<std::int32_t> chosen;
    for (const std::int32_t expiry : wanted)
        if (expiry >= reference && available.count(expiry) != 0)
            chosen.insert(expiry);
    // Defaults apply only if none of the wanted dates survived; a single valid one is enough to
    // suppress them.
    if (chosen.empty() && allowDefaults)
    {
        std::int32_t first = FindFirstExpirationAfter(chain, reference, true);
        std::int32_t second = first > 0 ? FindFirstExpirationAfter(chain, first, true) : 0;
        // If the search does not yield two dates, the earliest available one is shown alone:
        // second is 0 or below here and is skipped in the loop.
        if ((first <= 0 || second <= 0) && !available.empty())
            first = *available.begin();
        for (const std::int32_t expiry : {first, second})
        {
            if (expiry > 0)
            {
                chosen.insert(expiry);
                // Set only when a default was really added, so the caller can tell it from an
                // empty result.
                usedDefaults = true;
            }
        }
    }
    return {chosen.begin(), chosen.end()};
}

std::set<double> ChooseChainStrikes(const std::set<double>& strikes, double callAtTheMoney,
                                    double putAtTheMoney, int strikesPerSide, const std::set<double>& anchors)
{
    // -1 means all strikes, and the anchors play no part.
    if (strikesPerSide == -1)
        return strikes;
    std::set<double> shown;
    for (const double anchor : anchors)
    {
        // The money has no strike of its own, so the range between the two at-the-money strikes is
        // widened: call 105 and put 100 give the range 100 to 105. A real anchor is both ends of
        // its range. With no anchors nothing is shown.
        if (anchor == 0.0)
            StrikesAroundRange(shown, strikes, std::min(callAtTheMoney, putAtTheMoney),
                               std::max(callAtTheMoney, putAtTheMoney), strikesPerSide);
        else
            StrikesAroundRange(shown, strikes, anchor, anchor, strikesPerSide);
    }
    return shown;
}

namespace optionchaindata_detail
{
std::unique_ptr<COptionChainStrikeData> MakeSide(const COptionList& chain, std::int32_t expiry, double strike,
                                                 bool isCall, bool weekly, bool longDated,
                                                 const ChainGroupInputs& inputs, double atTheMoney,
                                                 int days)
{
    auto data = std::make_unique<COptionChainStrikeData>();
    data->strike = strike;
    data->isCall = isCall;
    data->days = days;
    data->atTheMoney = strike == atTheMoney;
    // The 0.0 anchor marks no particular row; only a strike picked by hand is flagged.
    data->anchored =
        inputs.criteria->strikesPerSide != -1 && inputs.criteria->anchorStrikes.count(strike) != 0;
    const COption* listed = chain.FindOption(expiry, strike, isCall);
    // A contract that is not listed, or is listed without a symbol, still gets one composed from
    // its terms, so the side can be described either way.
    const std::string symbol = listed != nullptr && !listed->symbol.empty()
                                   ? listed->symbol
                                   : CTavroFeed::MakeOptionSymbol(inputs.underlying, strike, expiry, isCall);
    std::string key = symbol;
    // A historical chain keeps the plain symbol as its key; otherwise the data feed forms it.
    if (!inputs.historical)
        IDataFeed::MakeOptionKey(key, inputs.underlying, strike, expiry, isCall);
    data->descriptor.Set(symbol, key, isCall, strike, expiry, weekly, longDated);
    return data;
}
} // namespace optionchaindata_detail

std::unique_ptr<OptionChainExpiration> BuildChainExpiration(const COptionList& chain, std::int32_t expiry,
                                                            const std::set<double>& strikes,
                                                            const ChainGroupInputs& inputs)
{
    // MakeSide and the strike choice below use the criteria unchecked, so this test must come
    // first.
    if (strikes.empty() || inputs.criteria == nullptr)
        return nullptr;
    double callAtTheMoney = 0, putAtTheMoney = 0;
    NearestStrikesInSet(strikes, inputs.price, callAtTheMoney, putAtTheMoney);
    const std::set<double> shown = ChooseChainStrikes(strikes, callAtTheMoney, putAtTheMoney,
                                                      inputs.criteria->strikesPerSide,
                                                      inputs.criteria->anchorStrikes);
    if (shown.empty())
        return nullptr;
    auto group = std::make_unique<OptionChainExpiration>();
    group->expiry = expiry;
    group->historical = inputs.historical;
    group->days = ChainDaysToExpiration(expiry, inputs.reference);
    group->callAtTheMoney = callAtTheMoney;
    group->putAtTheMoney = putAtTheMoney;
    const int type = chain.GetExpirationType(expiry);
    const bool weekly = type == EXPIRATION_WEEKLY;
    group->title = ChainExpirationTitle(expiry, group->days, weekly);
    bool first = true;
    double previous = 0;
    for (const double strike : shown)
    {
        // Neighbours among the shown strikes are checked against the full list, which tells a
        // skipped strike from a naturally wide step.
        if (!first && IsStrikeGap(strikes, previous, strike))
        {
            auto gap = std::make_unique<OptionChainStrikeRow>();
            gap->decimals = inputs.decimals;
            // The gap row has no call or put. Its key lies just above the strike before it, so
            // after 100 it is stored at 100.01 and sorts ahead of the next strike, provided
            // strikes are more than 0.01 apart.
            group->rows.emplace(previous + 0.01, std::move(gap));
        }
        auto row = std::make_unique<OptionChainStrikeRow>();
        row->strike = strike;
        row->decimals = inputs.decimals;
        // Each side gets its own at-the-money strike, so the call and the put can be marked in
        // different rows.
        row->call = optionchaindata_detail::MakeSide(chain, expiry, strike, true, weekly,
                                                     type == EXPIRATION_LONG_DATED, inputs, callAtTheMoney,
                                                     group->days);
        row->put = optionchaindata_detail::MakeSide(chain, expiry, strike, false, weekly,
                                                    type == EXPIRATION_LONG_DATED, inputs, putAtTheMoney,
                                                    group->days);
        group->rows.emplace(strike, std::move(row));
        first = false;
        previous = strike;
    }
    return group;
}
