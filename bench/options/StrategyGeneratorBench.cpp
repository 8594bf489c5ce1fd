// The strategy generator over every strategy type, and the target-price candidates, on a chain
// of 20 expirations by 100 strikes. The baseline classifies the kept candidates once each, the
// least any generator must do for them, in alternating rounds of the same run, so the ratio
// shows what walking and building add. Goal: within 4 times the classifying: building a
// candidate's legs may cost up to twice its classification, and walking the chain as much
// again. "candidates" is a rate: candidates
// returned per second.

#include "bench/PairedRounds.h"

#include "core/data/OptionTable.h"
#include "core/util/NumberText.h"
#include "options/spread/StrategyClassification.h"
#include "options/spread/StrategyGenerator.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace StrategyGeneratorBench
{
namespace st = strategy_type;

constexpr double GeneratorGoal = 4.0;

constexpr int ExpirationCount = 20;
constexpr int StrikeCount = 100;
constexpr std::int32_t FirstExpiration = 1718409600;

struct Chain
{
    std::unique_ptr<OptionListIndexed> list;
    std::vector<std::int32_t> expirations;
};

const Chain& BenchChain()
{
    static const Chain chain = []
    {
        Chain made;
        COptionTable empty;
        empty.underlying = "XYZ";
        made.list = std::make_unique<OptionListIndexed>(empty);
        for (int e = 0; e < ExpirationCount; ++e)
        {
            const std::int32_t expiration = FirstExpiration + e * 7 * 86400;
            made.expirations.push_back(expiration);
            for (int k = 0; k < StrikeCount; ++k)
            {
                const double strike = 50.0 + k;
                for (const bool isCall : {true, false})
                {
                    std::string symbol = NumberToText(strike, 3);
                    if (symbol.size() < 8)
                        symbol.insert(0, 8 - symbol.size(), '0');
                    symbol = "XYZ/" + std::to_string(expiration) + (isCall ? 'C' : 'P') + symbol;
                    made.list->AddOption(
                        OptionDescriptor(symbol, symbol, isCall, strike, expiration, e % 4 != 2, false));
                }
            }
        }
        return made;
    }();
    return chain;
}

CBitArray EveryType()
{
    CBitArray types;
    types.Create(st::SetBitCount);
    types.SetRange(3, st::SetBitCount - 1);
    return types;
}

CBitArray TargetTypes()
{
    CBitArray types;
    types.Create(st::SetBitCount);
    for (const StrategyType code :
         {st::LongCall, st::BullCallSpread, st::BullPutSpread, st::LongPut, st::BearCallSpread,
          st::BearPutSpread, st::LongStraddle, st::LongStrangle})
        types.SetBit(code);
    return types;
}

// Ten strikes each way around 100, two points apart.
std::vector<OptionSpread> GenerateAll()
{
    std::vector<OptionSpread> out;
    const Chain& chain = BenchChain();
    StrategyGenerator::Generate(EveryType(), *chain.list, chain.expirations, 100.0, 10, 2.0, WALK_BOTH, out);
    return out;
}

// A target eight points above 100.3, out of the money, verticals at least a point wide.
std::vector<OptionSpread> GenerateTarget(double target)
{
    std::vector<OptionSpread> out;
    const Chain& chain = BenchChain();
    StrategyGenerator::GenerateForTarget(TargetTypes(), *chain.list, MONEYNESS_OUT, 1.0, 100.3, target,
                                         chain.expirations, out);
    return out;
}

void SetRate(benchmark::State& state, std::size_t perRound)
{
    state.counters["candidates"] =
        benchmark::Counter(static_cast<double>(perRound) * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["per round"] = static_cast<double>(perRound);
}

// `generate` against classifying what it returned once each.
template <class Generate> void GeneratorAgainstClassifying(benchmark::State& state, Generate generate)
{
    const std::vector<OptionSpread> kept = generate();
    std::size_t found = 0;
    benchpair::Paired(
        state,
        [&]
        {
            std::vector<OptionSpread> out = generate();
            found = out.size();
            benchmark::DoNotOptimize(out.data());
        },
        [&]
        {
            int agree = 0;
            for (const OptionSpread& candidate : kept)
                agree += ClassifyStrategy(candidate) == candidate.strategyType;
            benchmark::DoNotOptimize(agree);
        },
        GeneratorGoal);
    SetRate(state, found);
}

void Generator(benchmark::State& state)
{
    GeneratorAgainstClassifying(state, [] { return GenerateAll(); });
}

void TargetMode(benchmark::State& state)
{
    GeneratorAgainstClassifying(state, [] { return GenerateTarget(108.0); });
}

BENCHMARK(Generator)->Unit(benchmark::kMillisecond);
BENCHMARK(TargetMode)->Unit(benchmark::kMillisecond);
} // namespace StrategyGeneratorBench
