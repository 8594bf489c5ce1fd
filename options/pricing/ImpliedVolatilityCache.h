#pragma once
// The process-wide cache of implied volatilities and greeks by option quote,
// so the valuation worker does not solve a quote it has seen before. It holds
// a fixed number of entries and, when a new quote comes, replaces the entry
// with the lowest time-weighted hit score: what a hit adds doubles every 120
// seconds, so old hits weigh less than new ones without touching old scores.

#include "options/pricing/IVCurrentState.h"
#include "options/pricing/OptionSpreadCalculatedNonsense.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// A quote as the cache sees it: prices rounded to single precision.
struct IVCacheKey
{
    float underlying = 0.0f;
    float optionPrice = 0.0f;
    float strike = 0.0f;
    int days = 0;
    std::string tag = "NONE";
    char type = 'c'; // 'c' call, 'p' put
};

// Prices equal as floats (+0 and -0 alike; a NaN matches the same NaN).
bool operator==(const IVCacheKey& a, const IVCacheKey& b);

// The 32-bit hash-combine of underlying, option price, strike (float bit
// patterns, both zeros as 0), days, tag (its bytes sign-extended) and type.
std::uint32_t HashIVCacheKey(const IVCacheKey& key);

struct IVCacheValue
{
    double impliedVolatility = 0.0;
    float delta = 0.0f;
    float gamma = 0.0f;
    float theta = 0.0f;
    float vega = 0.0f;
    float rho = 0.0f;
};

// One option quote to answer: the option's side, strike and whole days to
// expiration with the latest underlying and option prices.
struct IVCacheQuote
{
    bool call = true;
    double strike = 0.0;
    int days = 0;
    double underlying = 0.0;
    double optionPrice = 0.0;
};

IVCacheKey MakeIVCacheKey(const IVCacheQuote& quote);

class ImpliedVolatilityCache
{
public:
    static constexpr std::size_t Capacity = 50000;

    // Seconds of the local wall clock; the process-wide cache uses NowLocal.
    using Clock = std::function<std::int32_t()>;

    explicit ImpliedVolatilityCache(Clock clock = {});
    ~ImpliedVolatilityCache();
    ImpliedVolatilityCache(const ImpliedVolatilityCache&) = delete;
    ImpliedVolatilityCache& operator=(const ImpliedVolatilityCache&) = delete;

    // True and the payload when an entry holds exactly this key; a hit raises
    // the entry's score.
    bool Lookup(const IVCacheKey& key, IVCacheValue& value);

    // Stores the payload under the key, replacing the lowest-scored entry
    // when the key is new. The cache never grows or shrinks.
    void Insert(const IVCacheKey& key, const IVCacheValue& value);

private:
    struct Table;
    void BringIncrementUpToDate();

    std::unique_ptr<Table> m_table;
};

// The one cache of the process, built on first use.
ImpliedVolatilityCache& GetImpliedVolatilityCache();

// Answers a quote from the cache, or solves it on the tree (the process-wide
// interest rate, no dividend) and remembers the answer. `results` holds the
// start guess in impliedVolatility on entry. A quote that cannot be solved
// answers +infinity in all six places, and is remembered so. Days below 0
// leave the results untouched; 0 days are solved as 1.
void LookupOrComputeGreeks(ImpliedVolatilityCache& cache, const IVCacheQuote& quote,
                           OptionSpreadCalculatedNonsense& results);
void LookupOrComputeGreeks(const IVCacheQuote& quote, OptionSpreadCalculatedNonsense& results);

// The start guess for re-valuing an option: its previous implied volatility
// moved by a Newton step on the part of the option's price move its delta
// does not explain; 0 (no start) when there is no usable previous answer.
double ValueOptionStartGuess(const IVCurrentState& state);

// The valuation worker's step for one option: fills the state's results from
// the cache or a solve at its latest prices.
void ValueOptionState(IVCurrentState& state, ImpliedVolatilityCache& cache);
void ValueOptionState(IVCurrentState& state);
