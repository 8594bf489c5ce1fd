/*
 * Turns option quotes and greeks into exposure products per contract, then sums them per strike
 * over a group's expirations. ReadQuotes must run first: it copies the quote fields under each
 * snapshot's lock, and Aggregate then works from those copies. Aggregate has each call and put
 * compute its products, adds them to the matching row and derives net values and the group's
 * maxima and sums. Rows and strike lists must be in ascending order. Products based on the
 * previous day are frozen once complete, until Unfreeze.
 */
#include "studies/optionsvolume/GammaSqzGroup.h"

#include "core/data/SnapshotCache.h"

#include <algorithm>
#include <cmath>

namespace gammasqz
{
// Reads all three fields under one lock so they belong together. A field that is missing, or a
// null handle, leaves the default in place.
QuoteFields ReadQuoteFields(const CSnapshot* handle)
{
    QuoteFields fields;
    if (handle == nullptr)
        return fields;
    handle->Lock();
    double value = kNoValue;
    if (handle->GetValue(SSX_OPEN_INTEREST, value) && Present(value))
        fields.openInterest = value;
    value = kNoValue;
    if (handle->GetValue(SSX_VOLUME, value) && Present(value))
        fields.volume = value;
    value = kNoValue;
    if (handle->GetValue(SSX_LAST, value) && Present(value))
        fields.last = value;
    handle->Unlock();
    return fields;
}
} // namespace gammasqz

using namespace gammasqz;

// The open products start at zero and the others as absent, so an option without previous-day data
// still has defined open values.
GammaSqzOptionValues::GammaSqzOptionValues()
{
    products.fill(kNoValue);
    for (int open : {kOpenOIGamma, kOpenPriceOIGamma, kOpenVolumeGamma, kOpenPriceVolumeGamma, kOpenOIDelta})
        products[static_cast<size_t>(open)] = 0.0;
}

// Returns false without current greeks or quote fields. Aggregate then adds nothing for this
// option, not even open products set just above.
bool GammaSqzOptionValues::ComputeFrom(const QuoteFields* now, const QuoteFields* before, double gammaCap,
                                       double deltaCap, double weight, double rest)
{
    auto& p = products;
    if (indexProducts)
        return ComputeIndex(now, gammaCap, weight, rest);
    // The open products: today's open interest against the previous day's
    // greeks, volume and last; final once all three quote fields are known.
    if (!frozen && now != nullptr && before != nullptr && Present(previousGamma) && Present(previousDelta))
    {
        // A previous gamma of 0.12 with a cap of 0.10 counts as 0.10; with open interest 500 the
        // product is 50, and with a last of 2 the price product is 100.
        const double gp = std::min(previousGamma, gammaCap);
        const double dp = std::min(previousDelta, deltaCap);
        const double oi = now->openInterest;
        const double vp = before->volume;
        const double lp = before->last;
        if (Present(oi))
        {
            p[kOpenOIGamma] = gp * oi;
            p[kOpenOIDelta] = dp * oi;
            if (Present(lp))
                p[kOpenPriceOIGamma] = lp * oi * gp;
        }
        if (Present(vp))
        {
            p[kOpenVolumeGamma] = gp * vp;
            openVolumeDelta = dp * vp;
            if (Present(lp))
                p[kOpenPriceVolumeGamma] = lp * vp * gp;
        }
        if (Present(oi) && Present(vp) && Present(lp))
            frozen = true;
    }
    if (now == nullptr || !Present(gamma) || !Present(delta))
        return false;
    const double oi = now->openInterest;
    const double volume = now->volume;
    const double last = now->last;
    // Caps on the open-interest side only: volume takes the raw greeks.
    const double cappedGamma = std::min(gamma, gammaCap);
    if (Present(oi))
    {
        p[kOIGamma] = cappedGamma * oi;
        p[kOIDelta] = std::min(delta, deltaCap) * oi;
        p[kPriceOIGamma] = Present(last) ? last * oi * cappedGamma : kNoValue;
    }
    else
    {
        // Resetting to absent keeps a product from an earlier pass out of the sums once its input
        // is gone.
        p[kOIGamma] = p[kOIDelta] = p[kPriceOIGamma] = kNoValue;
    }
    if (Present(volume))
    {
        p[kVolumeGamma] = gamma * volume;
        p[kVolumeDelta] = delta * volume;
        p[kPriceVolumeGamma] = Present(last) ? last * volume * gamma : kNoValue;
    }
    else
    {
        p[kVolumeGamma] = p[kVolumeDelta] = p[kPriceVolumeGamma] = kNoValue;
    }
    const bool both = Present(oi) && Present(volume);
    // The blend needs both parts. With weight 0.6, rest 0.4, an open-interest product of 50 and a
    // volume product of 30 it is 42.
    p[kBlendedGamma] = both ? weight * p[kOIGamma] + rest * p[kVolumeGamma] : kNoValue;
    p[kBlendedDelta] = both ? rest * p[kVolumeDelta] + weight * p[kOIDelta] : kNoValue;
    return true;
}

// The index variant needs no delta and sets only four gamma products. Its open product is worked
// out anew on each call and does not use frozen.
bool GammaSqzOptionValues::ComputeIndex(const QuoteFields* now, double gammaCap, double weight, double rest)
{
    if (now == nullptr || !Present(gamma))
        return false;
    auto& p = products;
    const double oi = now->openInterest;
    const double volume = now->volume;
    p[kOIGamma] = Present(oi) ? std::min(gamma, gammaCap) * oi : kNoValue;
    p[kOpenOIGamma] = !Present(oi)             ? kNoValue
                      : Present(previousGamma) ? std::min(previousGamma, gammaCap) * oi
                                               : 0.0;
    p[kVolumeGamma] = Present(volume) ? volume * gamma : kNoValue;
    p[kBlendedGamma] =
        Present(oi) && Present(volume) ? p[kOIGamma] * weight + p[kVolumeGamma] * rest : kNoValue;
    return true;
}

void GammaSqzOptionValues::ReadQuotes()
{
    currentFields = ReadQuoteFields(currentQuote);
    previousFields = ReadQuoteFields(previousQuote);
}

// Works on the fields stored by ReadQuotes. Without a previous quote it passes null, which skips
// the open products.
bool GammaSqzOptionValues::Compute(double gammaCap, double deltaCap, double weight, double rest)
{
    if (currentQuote == nullptr)
        return false;
    if (previousQuote == nullptr)
        return ComputeFrom(&currentFields, nullptr, gammaCap, deltaCap, weight, rest);
    return ComputeFrom(&currentFields, &previousFields, gammaCap, deltaCap, weight, rest);
}

GammaSqzGroup::GammaSqzGroup() = default;

GammaSqzGroup::~GammaSqzGroup()
{
    ClearExpirations();
    listSet.Clear();
}

namespace gammasqzdetail
{
// Absent products are skipped, since adding the marker value would spoil the row's sum. The base
// selects the call or put slots.
void AddProducts(GammaSqzRow& row, const GammaSqzOptionValues& option, int base)
{
    for (int k = 0; k < kQuantityCount; ++k)
    {
        const double v = option.products[static_cast<size_t>(k)];
        if (Present(v))
            row.r[static_cast<size_t>(base + k)] += v;
    }
}
} // namespace gammasqzdetail

void GammaSqzGroup::ReadQuotes()
{
    for (const auto& expiration : expirations)
        for (const auto& entry : expiration->strikes)
        {
            entry->call.ReadQuotes();
            entry->put.ReadQuotes();
        }
}

// Rebuilds all row values and figures from zero, so repeated calls do not accumulate.
void GammaSqzGroup::Aggregate(double gammaCap, double deltaCap, double weight, double rest)
{
    for (GammaSqzRow& row : rows)
        row.r.fill(0.0);
    for (const auto& expiration : expirations)
    {
        // Both lists ascend: each strike entry lands on its row by a forward walk.
        size_t at = 0;
        double previousStrike = -DBL_MAX;
        for (const auto& entry : expiration->strikes)
        {
            // Only the first entry of a strike counts.
            if (entry->strike == previousStrike)
                continue;
            previousStrike = entry->strike;
            while (at < rows.size() && rows[at].strike < entry->strike)
                ++at;
            // The remaining strikes are higher still, so none of them can have a row.
            if (at == rows.size())
                break;
            if (rows[at].strike != entry->strike)
                continue;
            GammaSqzRow& row = rows[at];
            if (entry->call.Compute(gammaCap, deltaCap, weight, rest))
                gammasqzdetail::AddProducts(row, entry->call, 0);
            if (entry->put.Compute(gammaCap, deltaCap, weight, rest))
                gammasqzdetail::AddProducts(row, entry->put, kPutBase);
        }
    }
    figures = GammaSqzFigures{};
    for (GammaSqzRow& row : rows)
    {
        for (size_t k = 0; k < kQuantityCount; ++k)
        {
            const double call = row.r[k];
            const double put = row.r[kPutBase + k];
            // A call of 120 and a put of 200 give a net of -80, a raw maximum of 200 and a net
            // maximum of 80. The net sum keeps the sign.
            const double net = call - put;
            row.r[kNetBase + k] = net;
            figures.rawMax[k] = std::max({figures.rawMax[k], call, put});
            figures.netMax[k] = std::max(figures.netMax[k], std::fabs(net));
            figures.netSum[k] += net;
        }
    }
}

// Leaves listSet alone; only the destructor clears that as well.
void GammaSqzGroup::ClearExpirations()
{
    expirations.clear();
    rows.clear();
    currentTargets.clear();
    previousTargets.clear();
    quoteSet.Clear();
    built = false;
}

// Lets the next Compute work out the open products again.
void GammaSqzGroup::Unfreeze()
{
    for (const auto& expiration : expirations)
        for (const auto& strike : expiration->strikes)
            strike->call.frozen = strike->put.frozen = false;
}

// Both bounds are inclusive, and a group with no expirations counts as inside.
bool GammaSqzGroup::InsideBands(double price) const
{
    return std::all_of(expirations.begin(), expirations.end(),
                       [price](const auto& e) { return e->lowerBound <= price && price <= e->upperBound; });
}

// Binary search over ascending rows with an exact match; returns -1 if the strike has no row.
int GammaSqzGroup::FindRow(double strike) const
{
    const auto it = std::lower_bound(rows.begin(), rows.end(), strike,
                                     [](const GammaSqzRow& row, double s) { return row.strike < s; });
    return it != rows.end() && it->strike == strike ? static_cast<int>(it - rows.begin()) : -1;
}
