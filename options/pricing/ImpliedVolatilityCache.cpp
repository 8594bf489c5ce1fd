/*
 * Answers option quotes from a fixed table of solved volatilities and greeks, and solves and
 * stores the ones it lacks. ValueOptionState turns a state's previous answer into a start guess;
 * LookupOrComputeGreeks then builds a key, tries Lookup and, on a miss, runs the solver and calls
 * Insert. Both cache calls take the table's lock and bring the shared increment up to date before
 * using it, while the solve runs outside that lock. A hit adds the increment to the entry's score,
 * and a new key overwrites the entry with the lowest score.
 */
#include "options/pricing/ImpliedVolatilityCache.h"

#include "core/data/LockOrder.h"
#include "core/util/DateTime.h"
#include "core/util/InterestRate.h"
#include "options/pricing/ImpliedVolatility.h"

#include <boost/container_hash/hash.hpp>
#include <boost/multi_index/composite_key.hpp>
#include <boost/multi_index/hashed_index.hpp>
#include <boost/multi_index/member.hpp>
#include <boost/multi_index/ordered_index.hpp>
#include <boost/multi_index_container.hpp>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <limits>
#include <mutex>
#include <numbers>

namespace ImpliedVolatilityCacheDetail
{
namespace bmi = boost::multi_index;

// Starting at the smallest normal double leaves the most room to grow: about 2045 doublings, or 68
// hours at one per 120 s, before the increment meets ScoreCap.
constexpr double FirstIncrement = DBL_MIN;
// Half of DBL_MAX, so the sum of two capped numbers cannot overflow to infinity.
constexpr double ScoreCap = DBL_MAX / 2.0;
constexpr double GrowthRate = std::numbers::ln2 / 120.0; // per second: doubles every 120 s

// Gives equality and hashing the same view of a float. Comparing bits lets a NaN match itself,
// which == would not, and mapping -0 to 0 keeps two equal prices from hashing apart.
std::uint32_t FloatBits(float x)
{
    return x == 0.0f ? 0u : std::bit_cast<std::uint32_t>(x);
}

void Combine(std::uint32_t& seed, std::uint32_t value)
{
    boost::hash_detail::hash_combine_impl(seed, value);
}

struct Entry
{
    IVCacheKey key;
    IVCacheValue value;
    // Stays 0 only in placeholders: a stored value starts at the current increment, which is at
    // least DBL_MIN.
    double score = 0.0;
    std::uint64_t order = 0; // when the entry took its place in the score order
    bool placeholder = false;
};

struct KeyHash
{
    std::size_t operator()(const IVCacheKey& key) const { return HashIVCacheKey(key); }
};

struct ByKey
{
};
struct ByScore
{
};

// Unique by the whole key; ordered by score, earlier entered first among equals.
using EntryTable = bmi::multi_index_container<
    Entry, bmi::indexed_by<
               bmi::hashed_unique<bmi::tag<ByKey>, bmi::member<Entry, IVCacheKey, &Entry::key>, KeyHash>,
               bmi::ordered_unique<bmi::tag<ByScore>,
                                   bmi::composite_key<Entry, bmi::member<Entry, double, &Entry::score>,
                                                      bmi::member<Entry, std::uint64_t, &Entry::order>>>>>;

// The greeks are widened back from float, so a hit can differ in its last digits from the freshly
// solved answer.
OptionSpreadCalculatedNonsense ResultsFromValue(const IVCacheValue& value)
{
    OptionSpreadCalculatedNonsense results;
    results.delta = value.delta;
    results.gamma = value.gamma;
    results.rho = value.rho;
    results.vega = value.vega;
    results.theta = value.theta;
    results.impliedVolatility = value.impliedVolatility;
    return results;
}

// Infinity survives the narrowing to float, so a remembered failure reads back as a failure.
IVCacheValue ValueFromResults(const OptionSpreadCalculatedNonsense& results)
{
    IVCacheValue value;
    value.impliedVolatility = results.impliedVolatility;
    value.delta = static_cast<float>(results.delta);
    value.gamma = static_cast<float>(results.gamma);
    value.theta = static_cast<float>(results.theta);
    value.vega = static_cast<float>(results.vega);
    value.rho = static_cast<float>(results.rho);
    return value;
}

OptionSpreadCalculatedNonsense Unsolvable()
{
    const double inf = std::numeric_limits<double>::infinity();
    return {inf, inf, inf, inf, inf, inf};
}

// Accepts 1 % to 2000 %. NaN and infinity fail the comparisons, so the infinities of a failed
// solve are not taken as a start.
bool UsableVolatility(double iv)
{
    return iv >= 0.01 && iv <= 20.0;
}
} // namespace ImpliedVolatilityCacheDetail

// Must stay in step with HashIVCacheKey: keys that compare equal have to hash equal, so both read
// prices through FloatBits.
bool operator==(const IVCacheKey& a, const IVCacheKey& b)
{
    using ImpliedVolatilityCacheDetail::FloatBits;
    return FloatBits(a.underlying) == FloatBits(b.underlying) &&
           FloatBits(a.optionPrice) == FloatBits(b.optionPrice) &&
           FloatBits(a.strike) == FloatBits(b.strike) && a.days == b.days && a.tag == b.tag &&
           a.type == b.type;
}

std::uint32_t HashIVCacheKey(const IVCacheKey& key)
{
    using ImpliedVolatilityCacheDetail::Combine;
    using ImpliedVolatilityCacheDetail::FloatBits;
    std::uint32_t seed = 0;
    Combine(seed, FloatBits(key.underlying));
    Combine(seed, FloatBits(key.optionPrice));
    Combine(seed, FloatBits(key.strike));
    Combine(seed, static_cast<std::uint32_t>(key.days));
    // The tag is folded into a word of its own, then mixed into the seed as one value. The cast to
    // signed char gives the same hash whether plain char is signed or not: byte 0x80 becomes
    // 0xFFFFFF80 either way.
    std::uint32_t tag = 0;
    for (const char c : key.tag)
        Combine(tag, static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(c))));
    Combine(seed, tag);
    Combine(seed, static_cast<std::uint32_t>(static_cast<std::int32_t>(key.type)));
    return seed;
}

// Prices that round to the same float share one entry. The tag keeps its default.
IVCacheKey MakeIVCacheKey(const IVCacheQuote& quote)
{
    IVCacheKey key;
    key.underlying = static_cast<float>(quote.underlying);
    key.optionPrice = static_cast<float>(quote.optionPrice);
    key.strike = static_cast<float>(quote.strike);
    key.days = quote.days;
    key.type = quote.call ? 'c' : 'p';
    return key;
}

struct ImpliedVolatilityCache::Table
{
    // A leaf: nothing else is taken under it (the clock reads the time).
    lockorder::OrderedLock lock{lockorder::RANK_LEAF, 0, "the implied-volatility cache"};
    ImpliedVolatilityCacheDetail::EntryTable entries;
    Clock clock;
    double increment = ImpliedVolatilityCacheDetail::FirstIncrement;
    std::int32_t lastTime = 0;
    // Advances whenever an entry is stored or hit, so no two entries share a score and order pair,
    // which the unique score index requires.
    std::uint64_t nextOrder = 0;
};

ImpliedVolatilityCache::ImpliedVolatilityCache(Clock clock) : m_table(std::make_unique<Table>())
{
    using ImpliedVolatilityCacheDetail::Entry;
    m_table->clock = clock ? std::move(clock) : Clock(NowLocal);
    m_table->lastTime = m_table->clock();
    // Placeholders fill the table so it never grows; they go first and never
    // answer a lookup.
    m_table->entries.reserve(Capacity);
    // The key index is unique, so the placeholders differ by their days, 0 to Capacity - 1.
    for (std::size_t i = 0; i < Capacity; ++i)
    {
        Entry entry;
        entry.key.days = static_cast<int>(i);
        entry.key.tag.clear();
        entry.key.type = '\0';
        entry.order = m_table->nextOrder++;
        entry.placeholder = true;
        m_table->entries.insert(std::move(entry));
    }
}

ImpliedVolatilityCache::~ImpliedVolatilityCache() = default;

// Only forwards: a clock set back (the local wall clock at a daylight-saving
// change) must not shrink what new hits count.
void ImpliedVolatilityCache::BringIncrementUpToDate()
{
    using namespace ImpliedVolatilityCacheDetail;
    // Both callers already hold the table's lock, which guards the increment and lastTime.
    const std::int32_t now = m_table->clock();
    if (now == m_table->lastTime)
        return;
    if (now > m_table->lastTime)
    {
        // Subtracting in double avoids int32 overflow. A gap of 60 s multiplies the increment by
        // about 1.414, one of 240 s by 4.
        const double elapsed = static_cast<double>(now) - m_table->lastTime;
        // After a very long gap exp can return infinity; min then yields ScoreCap.
        m_table->increment = std::min(ScoreCap, m_table->increment * std::exp(elapsed * GrowthRate));
    }
    // Follows the clock backwards too, so growth resumes from the new time at once instead of
    // waiting until the old time is passed again.
    m_table->lastTime = now;
}

bool ImpliedVolatilityCache::Lookup(const IVCacheKey& key, IVCacheValue& value)
{
    using namespace ImpliedVolatilityCacheDetail;
    std::lock_guard<lockorder::OrderedLock> guard(m_table->lock);
    auto& byKey = m_table->entries.get<ByKey>();
    const auto found = byKey.find(key);
    // A placeholder whose key happens to match holds no answer, so it counts as a miss.
    if (found == byKey.end() || found->placeholder)
        return false;
    value = found->value;
    BringIncrementUpToDate();
    const double score = std::min(ScoreCap, found->score + m_table->increment);
    // A fresh order moves the entry behind others of equal score, so among entries tied at
    // ScoreCap the one touched longest ago is replaced first.
    const std::uint64_t order = m_table->nextOrder++;
    // Changes go through modify because the score index must reposition the entry.
    byKey.modify(found,
                 [score, order](Entry& entry)
                 {
                     entry.score = score;
                     entry.order = order;
                 });
    return true;
}

void ImpliedVolatilityCache::Insert(const IVCacheKey& key, const IVCacheValue& value)
{
    using namespace ImpliedVolatilityCacheDetail;
    std::lock_guard<lockorder::OrderedLock> guard(m_table->lock);
    auto& byKey = m_table->entries.get<ByKey>();
    BringIncrementUpToDate();
    const std::uint64_t order = m_table->nextOrder++;
    const auto found = byKey.find(key);
    // The key can be present even after a miss, for example when two threads solved the same quote
    // at once. The later value wins and counts as a hit.
    if (found != byKey.end())
    {
        const double score = std::min(ScoreCap, found->score + m_table->increment);
        byKey.modify(found,
                     [&value, score, order](Entry& entry)
                     {
                         entry.value = value;
                         entry.score = score;
                         entry.order = order;
                         entry.placeholder = false;
                     });
        return;
    }
    auto& byScore = m_table->entries.get<ByScore>();
    // A newcomer starts with the worth of one hit now: at an increment of 8 it outranks an entry
    // whose older hits add up to 5.
    const double score = m_table->increment;
    // The key is new, so overwriting the lowest entry cannot collide.
    byScore.modify(byScore.begin(),
                   [&key, &value, score, order](Entry& entry)
                   {
                       entry.key = key;
                       entry.value = value;
                       entry.score = score;
                       entry.order = order;
                       entry.placeholder = false;
                   });
}

ImpliedVolatilityCache& GetImpliedVolatilityCache()
{
    // A function-local static is initialised once even when several threads make the first call
    // together.
    static ImpliedVolatilityCache cache;
    return cache;
}

void LookupOrComputeGreeks(ImpliedVolatilityCache& cache, const IVCacheQuote& quote,
                           OptionSpreadCalculatedNonsense& results)
{
    using namespace ImpliedVolatilityCacheDetail;
    if (quote.days < 0)
        return;
    const IVCacheKey key = MakeIVCacheKey(quote);
    IVCacheValue value;
    if (cache.Lookup(key, value))
    {
        results = ResultsFromValue(value);
        return;
    }

    OptionSpreadCalculatedNonsense solved;
    solved.impliedVolatility = results.impliedVolatility;
    // Solves with the key's rounded prices, not the quote's, so the stored answer fits every quote
    // that maps to this key.
    const int status = CalcImpliedVolatility(
        "a", quote.call ? "c" : "p", key.underlying, key.strike, quote.days == 0 ? 1 : quote.days,
        GetInterestRatePercent() / 100.0, 0.0, 0.0, key.optionPrice, &solved.impliedVolatility, &solved.delta,
        &solved.gamma, &solved.theta, &solved.vega, &solved.rho, nullptr);
    results = status == IVStatusSolved ? solved : Unsolvable();
    // Failures are stored as well, so a repeated unsolvable quote is not solved again while its
    // entry lasts.
    cache.Insert(key, ValueFromResults(results));
}

void LookupOrComputeGreeks(const IVCacheQuote& quote, OptionSpreadCalculatedNonsense& results)
{
    LookupOrComputeGreeks(GetImpliedVolatilityCache(), quote, results);
}

double ValueOptionStartGuess(const IVCurrentState& state)
{
    using ImpliedVolatilityCacheDetail::UsableVolatility;
    const OptionSpreadCalculatedNonsense& previous = state.results;
    double iv = previous.impliedVolatility;
    if (!UsableVolatility(iv))
    {
        iv = 0.0;
    }
    else if (state.latestUnderlying != 0.0 && state.valuedUnderlying != 0.0 &&
             state.latestOptionPrice != 0.0 && state.valuedOptionPrice != 0.0 && previous.vega != 0.0)
    {
        // Example: the option went from 2.00 to 2.60 and the underlying from 100 to 101, with
        // delta 0.5 and vega 0.10. Delta explains 0.50, leaving 0.10. Vega is per volatility
        // point, hence the factor 100: the step is 0.10 / 10 = 0.01, and 0.25 becomes 0.26.
        const double unexplained = (state.latestOptionPrice - state.valuedOptionPrice) -
                                   (state.latestUnderlying - state.valuedUnderlying) * previous.delta;
        const double step = unexplained / (previous.vega * 100.0);
        // A step that is not finite leaves the previous volatility as the guess; a finite one that
        // leads out of the usable range resets it to 0.
        if (std::isfinite(step))
            iv = UsableVolatility(iv + step) ? iv + step : 0.0;
    }
    return std::isfinite(iv) ? iv : 1.0;
}

void ValueOptionState(IVCurrentState& state, ImpliedVolatilityCache& cache)
{
    // Must come first: the guess reads the previous delta and vega, which the call below replaces
    // in the same results.
    state.results.impliedVolatility = ValueOptionStartGuess(state);
    IVCacheQuote quote;
    quote.call = state.call;
    quote.strike = state.strike;
    quote.days = state.days;
    quote.underlying = state.latestUnderlying;
    quote.optionPrice = state.latestOptionPrice;
    LookupOrComputeGreeks(cache, quote, state.results);
}

void ValueOptionState(IVCurrentState& state)
{
    ValueOptionState(state, GetImpliedVolatilityCache());
}
