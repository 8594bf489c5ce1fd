#include "options/pricing/ImpliedVolatilityCache.h"

#include "core/util/InterestRate.h"
#include "options/pricing/BinomialTree.h"
#include "options/pricing/ImpliedVolatility.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <unordered_map>

namespace ImpliedVolatilityCacheTests
{
const double Infinity = std::numeric_limits<double>::infinity();

// A cache on a clock the test moves.
class IVCacheTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_savedRate = GetInterestRatePercent();
        SetInterestRatePercent(5.0);
        m_cache = std::make_unique<ImpliedVolatilityCache>([this] { return m_now; });
    }
    void TearDown() override { SetInterestRatePercent(m_savedRate); }

    static IVCacheKey KeyOf(int i)
    {
        IVCacheKey key;
        key.underlying = 100.0f;
        key.optionPrice = 1.0f + static_cast<float>(i) * 0.01f;
        key.strike = 100.0f;
        key.days = 30;
        return key;
    }
    static IVCacheValue ValueOf(double iv)
    {
        IVCacheValue value;
        value.impliedVolatility = iv;
        value.delta = 0.5f;
        value.gamma = 0.02f;
        value.theta = -0.03f;
        value.vega = 0.1f;
        value.rho = 0.04f;
        return value;
    }
    bool Contains(const IVCacheKey& key)
    {
        IVCacheValue value;
        return m_cache->Lookup(key, value);
    }
    void Fill(int first, int count)
    {
        for (int i = first; i < first + count; ++i)
            m_cache->Insert(KeyOf(i), ValueOf(i));
    }

    std::int32_t m_now = 1000000;
    std::unique_ptr<ImpliedVolatilityCache> m_cache;
    double m_savedRate = 0.0;
};

TEST_F(IVCacheTest, StoresAndFindsByTheWholeKey)
{
    EXPECT_FALSE(Contains(KeyOf(0))); // placeholders never answer
    m_cache->Insert(KeyOf(0), ValueOf(0.3));
    IVCacheValue value;
    ASSERT_TRUE(m_cache->Lookup(KeyOf(0), value));
    EXPECT_EQ(value.impliedVolatility, 0.3);
    EXPECT_EQ(value.delta, 0.5f);

    IVCacheKey put = KeyOf(0);
    put.type = 'p';
    EXPECT_FALSE(Contains(put));
    IVCacheKey negativeZero = KeyOf(0);
    negativeZero.underlying = -0.0f;
    IVCacheKey positiveZero = KeyOf(0);
    positiveZero.underlying = 0.0f;
    EXPECT_EQ(HashIVCacheKey(negativeZero), HashIVCacheKey(positiveZero));
    EXPECT_EQ(negativeZero, positiveZero);
}

// Two quotes whose 32-bit hashes collide keep their own answers.
TEST_F(IVCacheTest, QuotesSharingAHashDoNotShareAnEntry)
{
    // Varying one field alone permutes the hash, so vary two.
    auto keyOf = [](int i)
    {
        IVCacheKey key = KeyOf(i % 1000);
        key.strike = 50.0f + static_cast<float>(i / 1000) * 0.5f;
        return key;
    };
    std::unordered_map<std::uint32_t, int> seen;
    int first = -1;
    int second = -1;
    for (int i = 0; i < 1000000 && first < 0; ++i)
    {
        const auto [it, added] = seen.emplace(HashIVCacheKey(keyOf(i)), i);
        if (!added)
        {
            first = it->second;
            second = i;
        }
    }
    ASSERT_GE(first, 0) << "no hash collision found";
    m_cache->Insert(keyOf(first), ValueOf(0.25));
    EXPECT_FALSE(Contains(keyOf(second)));
    m_cache->Insert(keyOf(second), ValueOf(0.75));
    IVCacheValue value;
    ASSERT_TRUE(m_cache->Lookup(keyOf(first), value));
    EXPECT_EQ(value.impliedVolatility, 0.25);
    ASSERT_TRUE(m_cache->Lookup(keyOf(second), value));
    EXPECT_EQ(value.impliedVolatility, 0.75);
}

// The 50,001st quote replaces the lowest score; among equal scores the
// earliest entered goes first, and a hit lifts an entry out of the way.
TEST_F(IVCacheTest, NewQuoteReplacesTheLowestScore)
{
    const int capacity = static_cast<int>(ImpliedVolatilityCache::Capacity);
    Fill(0, capacity);
    EXPECT_TRUE(Contains(KeyOf(0))); // the placeholders went first
    EXPECT_TRUE(Contains(KeyOf(capacity - 1)));

    m_cache->Insert(KeyOf(capacity), ValueOf(1.0));
    EXPECT_TRUE(Contains(KeyOf(capacity)));
    EXPECT_TRUE(Contains(KeyOf(0)));  // hit above
    EXPECT_FALSE(Contains(KeyOf(1))); // earliest of the lowest
    EXPECT_TRUE(Contains(KeyOf(2)));

    // Storing a quote again updates its entry instead of taking another.
    m_cache->Insert(KeyOf(2), ValueOf(2.0));
    m_cache->Insert(KeyOf(capacity + 1), ValueOf(1.0));
    EXPECT_FALSE(Contains(KeyOf(3)));
    IVCacheValue value;
    ASSERT_TRUE(m_cache->Lookup(KeyOf(2), value));
    EXPECT_EQ(value.impliedVolatility, 2.0);
}

// What a hit adds doubles every 120 seconds: one hit four minutes later
// outweighs two hits now.
TEST_F(IVCacheTest, LaterHitsWeighMore)
{
    const int capacity = static_cast<int>(ImpliedVolatilityCache::Capacity);
    Fill(0, capacity); // score 1 each, in units of the first increment
    EXPECT_TRUE(Contains(KeyOf(0)));
    EXPECT_TRUE(Contains(KeyOf(0))); // 3
    m_now += 240;
    EXPECT_TRUE(Contains(KeyOf(1))); // 1 + 4

    // New quotes (4 each) push out the entries never hit, then key 0.
    Fill(capacity, capacity - 2);
    m_cache->Insert(KeyOf(2 * capacity), ValueOf(1.0));
    EXPECT_FALSE(Contains(KeyOf(0)));
    EXPECT_TRUE(Contains(KeyOf(1)));
}

// A clock set back (the local wall clock at a daylight-saving change) does
// not make the hits meanwhile count less than earlier ones.
TEST_F(IVCacheTest, ClockSetBackKeepsTheIncrement)
{
    const int capacity = static_cast<int>(ImpliedVolatilityCache::Capacity);
    Fill(0, capacity);
    m_now += 240;
    EXPECT_TRUE(Contains(KeyOf(0))); // 1 + 4
    m_now -= 3600;
    EXPECT_TRUE(Contains(KeyOf(1)));
    EXPECT_TRUE(Contains(KeyOf(1))); // 1 + 4 + 4
    m_now += 3840;
    Fill(capacity, capacity - 2); // 16 each: the entries never hit go
    m_cache->Insert(KeyOf(2 * capacity), ValueOf(1.0));
    EXPECT_FALSE(Contains(KeyOf(0)));
    EXPECT_TRUE(Contains(KeyOf(1)));
}

TEST_F(IVCacheTest, LookupOrComputeAnswersFromTheCacheWithoutSolving)
{
    IVCacheQuote quote{true, 100.0, 30, 101.0, 3.2};
    m_cache->Insert(MakeIVCacheKey(quote), ValueOf(0.123)); // not what a solve gives
    OptionSpreadCalculatedNonsense results;
    results.impliedVolatility = 0.4;
    LookupOrComputeGreeks(*m_cache, quote, results);
    EXPECT_EQ(results.impliedVolatility, 0.123);
    EXPECT_EQ(results.delta, 0.5f);
    EXPECT_EQ(results.gamma, 0.02f);
    EXPECT_EQ(results.rho, 0.04f);
    EXPECT_EQ(results.vega, 0.1f);
    EXPECT_EQ(results.theta, -0.03f);

    // An option price that differs only beyond single precision is the same quote.
    quote.optionPrice = 3.2 + 1e-9;
    OptionSpreadCalculatedNonsense again;
    LookupOrComputeGreeks(*m_cache, quote, again);
    EXPECT_EQ(again.impliedVolatility, 0.123);

    quote.call = false; // the put is another quote: solved
    LookupOrComputeGreeks(*m_cache, quote, again);
    EXPECT_NE(again.impliedVolatility, 0.123);
}

TEST_F(IVCacheTest, LookupOrComputeSolvesOnTheTreeAtTheProcessRate)
{
    const OptionModelInputs inputs = MakeOptionModelInputs("a", "p", 101.0, 100.0, 30.0, 0.05, 0.0, 0.0);
    const double price = BinomialTree(nullptr, inputs, 0.3, OptionTreeSteps);
    IVCacheQuote quote{false, 100.0, 30, 101.0, price};
    OptionSpreadCalculatedNonsense results;
    LookupOrComputeGreeks(*m_cache, quote, results);
    EXPECT_NEAR(results.impliedVolatility, 0.3, 0.001);

    // The hit gives the same answer with the greeks kept as floats.
    OptionSpreadCalculatedNonsense cached;
    LookupOrComputeGreeks(*m_cache, quote, cached);
    EXPECT_EQ(cached.impliedVolatility, results.impliedVolatility);
    EXPECT_EQ(cached.delta, static_cast<float>(results.delta));
    EXPECT_EQ(cached.vega, static_cast<float>(results.vega));
    EXPECT_EQ(cached.theta, static_cast<float>(results.theta));
}

TEST_F(IVCacheTest, DaysZeroIsSolvedAsOneAndNegativeDaysLeaveResults)
{
    IVCacheQuote quote{true, 100.0, 0, 102.0, 2.5};
    OptionSpreadCalculatedNonsense results;
    LookupOrComputeGreeks(*m_cache, quote, results);
    double iv = 0.0;
    ASSERT_EQ(CalcImpliedVolatility("a", "c", 102.0, 100.0, 1.0, 0.05, 0.0, 0.0, 2.5, &iv, nullptr, nullptr,
                                    nullptr, nullptr, nullptr, nullptr),
              IVStatusSolved);
    EXPECT_EQ(results.impliedVolatility, iv);

    quote.days = -1;
    OptionSpreadCalculatedNonsense untouched{1, 2, 3, 4, 5, 6};
    LookupOrComputeGreeks(*m_cache, quote, untouched);
    EXPECT_EQ(untouched.delta, 1);
    EXPECT_EQ(untouched.impliedVolatility, 6);
}

TEST_F(IVCacheTest, UnsolvableQuoteIsRememberedAsInfinity)
{
    IVCacheQuote quote{true, 100.0, 30, 100.0, 150.0}; // above the underlying
    OptionSpreadCalculatedNonsense results;
    LookupOrComputeGreeks(*m_cache, quote, results);
    for (double figure :
         {results.delta, results.gamma, results.rho, results.vega, results.theta, results.impliedVolatility})
        EXPECT_EQ(figure, Infinity);
    IVCacheValue value;
    ASSERT_TRUE(m_cache->Lookup(MakeIVCacheKey(quote), value));
    EXPECT_EQ(value.impliedVolatility, Infinity);
    EXPECT_EQ(value.vega, std::numeric_limits<float>::infinity());
}

IVCurrentState MovedState(double iv, double latestOptionPrice = 3.7)
{
    IVCurrentState state;
    state.call = true;
    state.strike = 100.0;
    state.days = 30;
    state.results.impliedVolatility = iv;
    state.results.delta = 0.5;
    state.results.vega = 0.1; // per point
    state.valuedUnderlying = 100.0;
    state.latestUnderlying = 101.0;
    state.valuedOptionPrice = 3.0;
    state.latestOptionPrice = latestOptionPrice;
    return state;
}

// The warm start: a Newton step on the part of the option's move that delta
// does not explain, or no start when the previous answer is of no use.
TEST(ValueOptionStartGuess, StepsFromThePreviousAnswer)
{
    // (0.7 - 1.0 × 0.5) / (0.1 × 100) = 0.02
    EXPECT_DOUBLE_EQ(ValueOptionStartGuess(MovedState(0.3)), 0.32);

    struct Case
    {
        const char* name;
        double iv;
        double latestOptionPrice;
    };
    const Case discarded[] = {
        {"above 20", 25.0, 3.7},
        {"below 0.01", 0.005, 3.7},
        {"unsolvable before", Infinity, 3.7},
        {"not a number", std::numeric_limits<double>::quiet_NaN(), 3.7},
        {"step below 0.01", 0.05, 2.7}, // 0.05 - 0.08
        {"step above 20", 19.9, 6.0},   // 19.9 + 0.18
    };
    for (const Case& c : discarded)
        EXPECT_EQ(ValueOptionStartGuess(MovedState(c.iv, c.latestOptionPrice)), 0.0) << c.name;

    IVCurrentState neverValued = MovedState(0.3);
    neverValued.valuedOptionPrice = 0.0;
    EXPECT_EQ(ValueOptionStartGuess(neverValued), 0.3);
    IVCurrentState noVega = MovedState(0.3);
    noVega.results.vega = 0.0;
    EXPECT_EQ(ValueOptionStartGuess(noVega), 0.3);
}

TEST_F(IVCacheTest, ValueOptionStateAnswersAtTheLatestPrices)
{
    IVCurrentState state = MovedState(25.0);
    IVCacheQuote latest{true, 100.0, 30, 101.0, 3.7};
    m_cache->Insert(MakeIVCacheKey(latest), ValueOf(0.321));
    ValueOptionState(state, *m_cache);
    EXPECT_EQ(state.results.impliedVolatility, 0.321);
    EXPECT_EQ(state.results.delta, 0.5f);
    EXPECT_EQ(state.valuedOptionPrice, 3.0); // the state's prices are the worker's business
}
} // namespace ImpliedVolatilityCacheTests
