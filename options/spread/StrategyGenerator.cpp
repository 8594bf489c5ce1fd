#include "options/spread/StrategyGenerator.h"

#include "options/spread/StrategyClassification.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <climits>
#include <cmath>
#include <compare>
#include <cstdint>
#include <iterator>
#include <map>
#include <numeric>
#include <string>
#include <utility>

namespace strategygenerator
{
namespace st = strategy_type;
namespace legs = strategy_legs;

using StrikeOrder = decltype(OptionSideIndexed::strikes);
using SideMap = decltype(OptionListIndexed::calls);

enum class Family
{
    Strikes,         // one side, one expiration
    SameStrikePairs, // a call and the put of its strike
    ExpirationPairs, // a near and a far option of one side
    CallPutPairs,    // a call above and a put below
    Stock,           // the underlying alone
};

struct DispatchRow
{
    StrategyType code;
    Family family;
    bool callSide;
    StrategyLegBuilder single;
    StrategyPairLegBuilder pair;
};

constexpr DispatchRow Single(StrategyType code, bool callSide, StrategyLegBuilder builder)
{
    return {code, Family::Strikes, callSide, builder, nullptr};
}
constexpr DispatchRow Pair(StrategyType code, Family family, bool callSide, StrategyPairLegBuilder builder)
{
    return {code, family, callSide, nullptr, builder};
}
constexpr DispatchRow Stock(StrategyType code)
{
    return {code, Family::Stock, false, nullptr, nullptr};
}

constexpr bool Calls = true;
constexpr bool Puts = false;
constexpr Family B = Family::SameStrikePairs;
constexpr Family C = Family::ExpirationPairs;
constexpr Family D = Family::CallPutPairs;

// The order in which types are generated, and so the order of the candidates.
constexpr std::array Dispatch = {
    Single(st::BullCallSpread, Calls, legs::BullCallSpread),
    Single(st::BullPutSpread, Puts, legs::BullPutSpread),
    Single(st::BearCallSpread, Calls, legs::BearCallSpread),
    Single(st::BearPutSpread, Puts, legs::BearPutSpread),
    Pair(st::LongStraddle, B, Calls, legs::LongStraddle),
    Single(st::LongButterfly, Calls, legs::LongButterfly),
    Pair(st::CallCalendarSpread, C, Calls, legs::Calendar),
    Pair(st::PutCalendarSpread, C, Puts, legs::Calendar),
    Single(st::CoveredCall, Calls, legs::CoveredCall),
    Pair(st::Collar, D, Calls, legs::Collar),
    Pair(st::BearCallDiagonal, C, Calls, legs::BearCallDiagonal),
    Pair(st::BullCallDiagonal, C, Calls, legs::BullCallDiagonal),
    Pair(st::BearPutDiagonal, C, Puts, legs::BearPutDiagonal),
    Pair(st::BullPutDiagonal, C, Puts, legs::BullPutDiagonal),
    Pair(st::LongStrangle, B, Calls, legs::LongStrangle),
    Single(st::CallRatioBackspread, Calls, legs::CallRatioBackspread),
    Single(st::PutRatioBackspread, Puts, legs::PutRatioBackspread),
    Pair(st::LongIronCondor, D, Calls, legs::LongIronCondor),
    Single(st::LongCall, Calls, legs::LongOption),
    Single(st::LongPut, Puts, legs::LongOption),
    Single(st::ShortCall, Calls, legs::ShortOption),
    Single(st::ShortPut, Puts, legs::ShortOption),
    Pair(st::ShortStraddle, B, Calls, legs::ShortStraddle),
    Pair(st::ShortStrangle, B, Calls, legs::ShortStrangle),
    Single(st::LongCallCondor, Calls, legs::LongCondor),
    Single(st::ShortCallCondor, Calls, legs::ShortCondor),
    Single(st::LongPutCondor, Puts, legs::LongCondor),
    Single(st::ShortPutCondor, Puts, legs::ShortCondor),
    Pair(st::ShortIronCondor, D, Calls, legs::ShortIronCondor),
    Single(st::ShortButterfly, Calls, legs::ShortButterfly),
    Single(st::LongPutButterfly, Puts, legs::LongButterfly),
    Single(st::ShortPutButterfly, Puts, legs::ShortButterfly),
    Pair(st::LongIronButterfly, B, Calls, legs::LongIronButterfly),
    Pair(st::ShortIronButterfly, B, Calls, legs::ShortIronButterfly),
    Single(st::CallRatioSpread, Calls, legs::CallRatioSpread),
    Single(st::PutRatioSpread, Puts, legs::PutRatioSpread),
    Pair(st::SyntheticShortStock, B, Calls, legs::SyntheticShortStock),
    Single(st::MarriedPut, Puts, legs::MarriedPut),
    Pair(st::SyntheticLongStock, B, Calls, legs::SyntheticLongStock),
    Stock(st::LongStock),
    Stock(st::ShortStock),
    Pair(st::LongStrip, B, Calls, legs::LongStrip),
    Pair(st::ShortStrip, B, Calls, legs::ShortStrip),
    Pair(st::LongStrap, B, Calls, legs::LongStrap),
    Pair(st::ShortStrap, B, Calls, legs::ShortStrap),
};

const SideMap& SidesOf(const OptionListIndexed& list, bool callSide)
{
    return callSide ? list.calls : list.puts;
}

// The side at an expiration, or null.
const OptionSideIndexed* SideAt(const OptionListIndexed& list, bool callSide, std::int32_t expiration)
{
    const SideMap& sides = SidesOf(list, callSide);
    const auto it = sides.find(expiration);
    return it == sides.end() ? nullptr : it->second.get();
}

// The option at exactly `price`, else the nearest strike on the in-the-money side: below the
// price for calls, above it for puts. End when there is none.
StrikePosition InTheMoneyAnchor(const StrikeOrder& strikes, double price, bool callSide)
{
    if (const auto exact = strikes.find(price); exact != strikes.end())
        return exact;
    if (!callSide)
        return strikes.upper_bound(price);
    const auto above = strikes.lower_bound(price);
    return above == strikes.begin() ? strikes.end() : std::prev(above);
}

enum class StepResult
{
    Counted,   // the position used one of the walk's strikes
    Skipped,   // the position yielded nothing and does not count
    EndWalk,   // no further position of this walk
    EndFamily, // no further position of this walk nor of any later one
};

// Visits positions from the anchor: with `direction` below or both the walk starts up to n
// strikes lower (never below the lowest), then moves up, counting n + 1 positions (below or
// above) or 2n + 1 (both), until the side runs out. False when a step ended the family.
template <typename Step>
bool WalkFrom(const StrikeOrder& strikes, StrikePosition anchor, int strikesToWalk, int direction,
              Step&& step)
{
    const std::int64_t n = strikesToWalk;
    StrikePosition position = anchor;
    if ((direction == WALK_BELOW || direction == WALK_BOTH) && n > 0)
    {
        for (std::int64_t k = 0; k < n && position != strikes.begin(); ++k)
            --position;
    }
    std::int64_t counter = direction == WALK_ABOVE ? 0 : -n;
    const std::int64_t last = direction == WALK_BELOW ? 0 : n;
    for (; counter <= last && position != strikes.end(); ++position)
    {
        switch (step(position))
        {
        case StepResult::Counted:
            ++counter;
            break;
        case StepResult::Skipped:
            break;
        case StepResult::EndWalk:
            return true;
        case StepResult::EndFamily:
            return false;
        }
    }
    return true;
}

// The expirations a calendar walks: the caller's, and with exactly one, the side's next later
// expiration (the next monthly one when weeklies are skipped). Empty when the one has no back
// month.
std::vector<std::int32_t> CalendarExpirations(const OptionListIndexed& list, bool callSide,
                                              const std::vector<std::int32_t>& expirations, bool skipWeekly)
{
    std::vector<std::int32_t> result = expirations;
    if (result.size() != 1)
        return result;
    const SideMap& sides = SidesOf(list, callSide);
    const auto front = sides.find(result.front());
    if (front == sides.end())
        return {};
    for (auto later = std::next(front); later != sides.end(); ++later)
    {
        if (!skipWeekly || !later->second->weekly)
        {
            result.push_back(later->first);
            return result;
        }
    }
    return {};
}

// A call-side snap applied `times` times: each further one moves a whole strike on.
double SnapRepeated(const OptionListIndexed& list, const std::vector<std::int32_t>& at, double price,
                    bool lower, int times)
{
    for (int i = 0; i < times; ++i)
        price = StrategyGenerator::SnapToStrike(list, at, true, price, lower);
    return price;
}

// What orders most pairs of spreads by their legs without comparing the legs: whether there
// is a leg, then sixteen bytes of the first leg's symbol, from where the first legs' symbols
// start to differ, as big-endian integers (zero past a symbol's end). Keys that differ
// differ where the symbols first differ or where the shorter one ends, so they order as the
// legs do; equal keys leave it to the legs.
struct FirstLegKey
{
    bool hasLeg = false;
    std::uint64_t high = 0;
    std::uint64_t low = 0;

    auto operator<=>(const FirstLegKey&) const = default;
};

std::vector<FirstLegKey> FirstLegKeys(const std::vector<OptionSpread>& spreads)
{
    // The length of the start that every first leg's symbol shares.
    const std::string* reference = nullptr;
    std::size_t shared = 0;
    for (const OptionSpread& spread : spreads)
    {
        if (spread.legs.empty())
            continue;
        const std::string& symbol = spread.legs.front().symbol;
        if (reference == nullptr)
        {
            reference = &symbol;
            shared = symbol.size();
            continue;
        }
        const std::size_t limit = std::min(shared, symbol.size());
        std::size_t i = 0;
        while (i < limit && symbol[i] == (*reference)[i])
            ++i;
        shared = i;
    }
    const auto word = [](const std::string& symbol, std::size_t from)
    {
        std::uint64_t value = 0;
        for (std::size_t i = from; i < from + 8; ++i)
            value = value << 8 | (i < symbol.size() ? static_cast<unsigned char>(symbol[i]) : 0u);
        return value;
    };
    std::vector<FirstLegKey> keys(spreads.size());
    for (std::size_t i = 0; i < spreads.size(); ++i)
    {
        if (spreads[i].legs.empty())
            continue;
        const std::string& symbol = spreads[i].legs.front().symbol;
        keys[i] = {true, word(symbol, shared), word(symbol, shared + 8)};
    }
    return keys;
}

// One type's walk; its candidates are appended unfiltered.
void RunDispatchRow(const DispatchRow& row, const OptionListIndexed& list,
                    const std::vector<std::int32_t>& expirations, double anchorPrice, int strikesToWalk,
                    double width, int direction, std::vector<OptionSpread>& out, bool skipWeeklyBackMonth)
{
    switch (row.family)
    {
    case Family::Strikes:
        StrategyGenerator::WalkStrikes(row.single, list, row.callSide, expirations, anchorPrice,
                                       strikesToWalk, width, direction, out);
        break;
    case Family::SameStrikePairs:
        StrategyGenerator::WalkSameStrikePairs(row.pair, list, expirations, anchorPrice, strikesToWalk, width,
                                               direction, out);
        break;
    case Family::ExpirationPairs:
        StrategyGenerator::WalkExpirationPairs(row.pair, list, row.callSide, expirations, anchorPrice,
                                               strikesToWalk, width, direction, out, skipWeeklyBackMonth);
        break;
    case Family::CallPutPairs:
        StrategyGenerator::WalkCallPutPairs(row.pair, list, expirations, anchorPrice, strikesToWalk, width,
                                            out);
        break;
    case Family::Stock:
        StrategyGenerator::AddStockSpread(list, row.code == st::LongStock, out);
        break;
    }
}

// Builders find strikes by distance alone; only legs that really form their type stay. The
// candidates before `from` are left alone.
void KeepClassified(std::vector<OptionSpread>& candidates, std::size_t from = 0)
{
    const auto kept = std::remove_if(candidates.begin() + static_cast<std::ptrdiff_t>(from), candidates.end(),
                                     [](const OptionSpread& candidate)
                                     { return ClassifyStrategy(candidate) != candidate.strategyType; });
    candidates.erase(kept, candidates.end());
}

// One recipe's generator calls for one expiration: one per width of the ladder.
struct RecipeRun
{
    StrategyType code;
    double anchor;
    int count;
    int direction;
};

class TargetRunner
{
public:
    TargetRunner(const OptionListIndexed& list, std::int32_t expiration, std::vector<OptionSpread>& into)
        : m_list(list), m_expiration{expiration}, m_into(into)
    {
    }

    const std::vector<std::int32_t>& Expiration() const { return m_expiration; }

    // As Generate with the one type's bit set.
    void Run(const RecipeRun& run, double width)
    {
        const auto row = std::find_if(Dispatch.begin(), Dispatch.end(),
                                      [&](const DispatchRow& r) { return r.code == run.code; });
        if (row == Dispatch.end())
            return;
        // Built straight into the target's list, its earlier candidates left alone.
        const std::size_t first = m_into.size();
        RunDispatchRow(*row, m_list, m_expiration, run.anchor, run.count, width, run.direction, m_into,
                       false);
        KeepClassified(m_into, first);
    }

    // Widths first, first + first, ... up to `widest`. The ladder also ends where adding no
    // longer grows the width, so a boundless width cannot loop for ever.
    void RunLadder(const RecipeRun& run, double first, double widest)
    {
        for (double width = first; width <= widest;)
        {
            Run(run, width);
            const double next = width + first;
            if (!(next > width))
                break;
            width = next;
        }
    }

private:
    const OptionListIndexed& m_list;
    const std::vector<std::int32_t> m_expiration;
    std::vector<OptionSpread>& m_into;
};

// The strike steps of one target's sides, each measured once: every type walking a side at an
// expiration asks for it, and measuring walks all the side's strikes.
class StrikeSteps
{
public:
    StrikeSteps(const OptionListIndexed& list, int mode) : m_list(list), m_mode(mode) {}

    void Get(std::int32_t expiration, bool calls, double& step, double& ceiling)
    {
        const auto [it, added] = m_steps.try_emplace({expiration, calls});
        if (added)
            StrategyGenerator::GetStrikeStep(m_list, expiration, calls, m_mode, it->second.first,
                                             it->second.second);
        step = it->second.first;
        ceiling = it->second.second;
    }

private:
    const OptionListIndexed& m_list;
    const int m_mode;
    std::map<std::pair<std::int32_t, bool>, std::pair<double, double>> m_steps;
};

// One type's generator calls on one expiration: where its walk is anchored, which way it goes,
// how many strikes it walks and at which widths.
void RunRecipe(const OptionListIndexed& list, StrikeSteps& steps, int mode, double minWidth,
               double currentPrice, double priceTarget, std::int32_t expiration, StrategyType code,
               std::vector<OptionSpread>& into)
{
    TargetRunner runner(list, expiration, into);
    const std::vector<std::int32_t>& at = runner.Expiration();
    const bool calls = code == st::LongCall || code == st::BullCallSpread || code == st::BearCallSpread ||
                       code == st::LongStraddle || code == st::LongStrangle;
    double step = 0.0;
    double ceiling = 0.0;
    steps.Get(expiration, calls, step, ceiling);
    const double lo = std::max(step, minWidth);
    const double hi = std::max(ceiling, 2.0 * minWidth);
    using Kind = StrategyGenerator::StrikeCountKind;
    const auto snap = [&](double price, bool lower)
    { return StrategyGenerator::SnapToStrike(list, at, calls, price, lower); };
    const auto count = [&](Kind kind, double anchor, double by)
    { return StrategyGenerator::TargetStrikeCount(kind, mode, priceTarget, anchor, by); };

    switch (code)
    {
    case st::LongCall:
    case st::LongPut:
    {
        const bool lower = code == st::LongCall;
        const double anchor = snap(snap(currentPrice, lower), lower);
        runner.Run({code, anchor, count(Kind::SingleSide, anchor, step), lower ? WALK_ABOVE : WALK_BELOW},
                   step);
        return;
    }
    case st::BullCallSpread:
    case st::BullPutSpread:
    case st::BearCallSpread:
    case st::BearPutSpread:
    {
        const bool bull = code == st::BullCallSpread || code == st::BullPutSpread;
        const double anchor = snap(currentPrice, bull);
        runner.RunLadder({code, anchor, count(Kind::SingleSide, anchor, lo), bull ? WALK_ABOVE : WALK_BELOW},
                         lo, hi);
        return;
    }
    case st::LongStraddle:
    case st::LongStrangle:
    {
        const bool straddle = code == st::LongStraddle;
        double anchor = snap(currentPrice, true);
        int direction = WALK_BOTH;
        if (priceTarget > currentPrice)
        {
            anchor = SnapRepeated(list, at, currentPrice, true, straddle ? 3 : 2);
            direction = WALK_ABOVE;
        }
        else if (priceTarget < currentPrice)
        {
            anchor = SnapRepeated(list, at, currentPrice, false, straddle ? 3 : 2);
            direction = WALK_BELOW;
        }
        if (!straddle)
            direction = WALK_BOTH;
        const Kind kind = straddle ? Kind::SingleSide : Kind::Strangle;
        const RecipeRun run{code, anchor, count(kind, anchor, step), direction};
        // A straddle's legs do not depend on the width: a ladder's further widths would build
        // the first one's candidates again, only for them to go as repeats.
        if (straddle)
        {
            if (step <= ceiling)
                runner.Run(run, step);
        }
        else
        {
            runner.RunLadder(run, step, ceiling);
        }
        return;
    }
    default:
        return;
    }
}

// The types a target runs, in order: the direction's own, then straddles and strangles.
std::vector<StrategyType> TargetTypes(const CBitArray& types, double currentPrice, double priceTarget)
{
    std::vector<StrategyType> candidates;
    if (priceTarget > currentPrice)
        candidates = {st::LongCall, st::BullCallSpread, st::BullPutSpread};
    else if (priceTarget < currentPrice)
        candidates = {st::LongPut, st::BearCallSpread, st::BearPutSpread};
    candidates.push_back(st::LongStraddle);
    candidates.push_back(st::LongStrangle);
    std::erase_if(candidates, [&](StrategyType code) { return !types.TestBit(code); });
    return candidates;
}

double Divisor(StrategyGenerator::StrikeCountKind kind, int mode)
{
    const bool strangle = kind == StrategyGenerator::StrikeCountKind::Strangle;
    switch (mode)
    {
    case MONEYNESS_AT:
        return strangle ? 3.0 : 1.5;
    case MONEYNESS_OUT:
        return strangle ? 2.0 : 1.0;
    default:
        return strangle ? 1.5 : 0.75;
    }
}
} // namespace strategygenerator

using namespace strategygenerator;

bool StrategyGenerator::Generate(const CBitArray& types, const OptionListIndexed& list,
                                 const std::vector<std::int32_t>& expirations, double anchorPrice,
                                 int strikesToWalk, double width, int direction,
                                 std::vector<OptionSpread>& out, bool skipWeeklyBackMonth)
{
    out.clear();
    for (const DispatchRow& row : Dispatch)
    {
        if (types.TestBit(row.code))
            RunDispatchRow(row, list, expirations, anchorPrice, strikesToWalk, width, direction, out,
                           skipWeeklyBackMonth);
    }
    KeepClassified(out);
    return !out.empty();
}

void StrategyGenerator::WalkStrikes(StrategyLegBuilder builder, const OptionListIndexed& list, bool callSide,
                                    const std::vector<std::int32_t>& expirations, double anchorPrice,
                                    int strikesToWalk, double width, int direction,
                                    std::vector<OptionSpread>& out)
{
    for (const std::int32_t expiration : expirations)
    {
        const OptionSideIndexed* side = SideAt(list, callSide, expiration);
        if (!side)
            continue;
        const StrikePosition anchor = InTheMoneyAnchor(side->strikes, anchorPrice, callSide);
        if (anchor == side->strikes.end())
            continue;
        WalkFrom(side->strikes, anchor, strikesToWalk, direction,
                 [&](StrikePosition at)
                 {
                     if (direction == WALK_BELOW && at->first > anchorPrice)
                         return StepResult::EndWalk;
                     builder(list, *side, at, out, width);
                     return StepResult::Counted;
                 });
    }
}

void StrategyGenerator::WalkSameStrikePairs(StrategyPairLegBuilder builder, const OptionListIndexed& list,
                                            const std::vector<std::int32_t>& expirations, double anchorPrice,
                                            int strikesToWalk, double width, int direction,
                                            std::vector<OptionSpread>& out)
{
    for (const std::int32_t expiration : expirations)
    {
        const OptionSideIndexed* callSide = SideAt(list, true, expiration);
        if (!callSide)
            continue;
        const StrikePosition anchor = InTheMoneyAnchor(callSide->strikes, anchorPrice, true);
        // Without puts at this expiration no walked strike can pair: nothing is counted or built.
        const OptionSideIndexed* putSide = SideAt(list, false, expiration);
        if (anchor == callSide->strikes.end() || !putSide)
            continue;
        const bool goOn = WalkFrom(callSide->strikes, anchor, strikesToWalk, direction,
                                   [&](StrikePosition call)
                                   {
                                       const StrikePosition put = putSide->strikes.find(call->first);
                                       if (put == putSide->strikes.end())
                                           return StepResult::EndFamily;
                                       builder(list, *callSide, call, *putSide, put, out, width);
                                       return StepResult::Counted;
                                   });
        if (!goOn)
            return;
    }
}

void StrategyGenerator::WalkExpirationPairs(StrategyPairLegBuilder builder, const OptionListIndexed& list,
                                            bool callSide, const std::vector<std::int32_t>& expirations,
                                            double anchorPrice, int strikesToWalk, double width,
                                            int direction, std::vector<OptionSpread>& out,
                                            bool skipWeeklyBackMonth)
{
    const std::vector<std::int32_t> walked =
        CalendarExpirations(list, callSide, expirations, skipWeeklyBackMonth);
    // Every (near, far) index pair counts, but a far date not after the near one is not walked:
    // whatever it built, classification would drop, as calendars and diagonals sell the leg
    // that expires first.
    for (std::size_t i = 0; i + 1 < walked.size(); ++i)
    {
        for (std::size_t j = 1; j < walked.size(); ++j)
        {
            if (walked[j] <= walked[i])
                continue;
            const OptionSideIndexed* nearSide = SideAt(list, callSide, walked[i]);
            if (!nearSide)
                continue;
            const StrikePosition anchor = InTheMoneyAnchor(nearSide->strikes, anchorPrice, callSide);
            // Without the far expiration no walked strike finds a far option.
            const OptionSideIndexed* farSide = SideAt(list, callSide, walked[j]);
            if (anchor == nearSide->strikes.end() || !farSide)
                continue;
            WalkFrom(nearSide->strikes, anchor, strikesToWalk, direction,
                     [&](StrikePosition near)
                     {
                         const StrikePosition far = InTheMoneyAnchor(farSide->strikes, near->first, callSide);
                         if (far == farSide->strikes.end())
                             return StepResult::Skipped;
                         builder(list, *nearSide, near, *farSide, far, out, width);
                         return StepResult::Counted;
                     });
        }
    }
}

void StrategyGenerator::WalkCallPutPairs(StrategyPairLegBuilder builder, const OptionListIndexed& list,
                                         const std::vector<std::int32_t>& expirations, double anchorPrice,
                                         int strikesToWalk, double width, std::vector<OptionSpread>& out)
{
    const std::int64_t steps = static_cast<std::int64_t>(strikesToWalk) + 1;
    if (steps <= 0)
        return;
    for (const std::int32_t expiration : expirations)
    {
        const OptionSideIndexed* callSide = SideAt(list, true, expiration);
        const OptionSideIndexed* putSide = SideAt(list, false, expiration);
        if (!callSide || !putSide)
            continue;
        const StrikeOrder& calls = callSide->strikes;
        const StrikeOrder& puts = putSide->strikes;
        const StrikePosition callAnchor = InTheMoneyAnchor(calls, anchorPrice, true);
        const StrikePosition putAnchor = InTheMoneyAnchor(puts, anchorPrice, false);
        if (callAnchor == calls.end() || putAnchor == puts.end())
            continue;
        const StrikePosition firstCall =
            std::find_if(callAnchor, calls.end(),
                         [&](const auto& entry) { return entry.first - putAnchor->first >= width; });
        if (firstCall == calls.end())
            continue;
        StrikePosition callEnd = firstCall;
        for (std::int64_t k = 0; k < steps && callEnd != calls.end(); ++k)
            ++callEnd;
        // The put range ends where the stepping stopped: a lowest put reached this way is
        // never paired.
        StrikePosition putEnd = putAnchor;
        for (std::int64_t k = 0; k < steps && putEnd != puts.begin(); ++k)
            --putEnd;
        for (StrikePosition call = firstCall; call != callEnd; ++call)
        {
            for (StrikePosition put = putAnchor; put != putEnd; --put)
                builder(list, *callSide, call, *putSide, put, out, width);
        }
    }
}

void StrategyGenerator::AddStockSpread(const OptionListIndexed& list, bool isLong,
                                       std::vector<OptionSpread>& out)
{
    OptionSpread& spread = out.emplace_back();
    spread.strategyType = isLong ? st::LongStock : st::ShortStock;
    spread.legs.push_back(OptionSpread::Leg::LegFromOption(strategy_legs::StockDescriptor(list),
                                                           isLong ? 100 : -100, LegPriceBasis::Last));
}

double StrategyGenerator::SnapToStrike(const OptionListIndexed& list,
                                       const std::vector<std::int32_t>& expirations, bool calls, double price,
                                       bool pickLower)
{
    if (expirations.empty())
        return price;
    const OptionSideIndexed* side = SideAt(list, calls, expirations.front());
    if (!side)
        return price;
    const auto upper = side->strikes.lower_bound(price);
    if (upper == side->strikes.begin() || upper == side->strikes.end())
        return price;
    return pickLower ? std::prev(upper)->first : upper->first;
}

void StrategyGenerator::GetStrikeStep(const OptionListIndexed& list, std::int32_t expiration, bool calls,
                                      int mode, double& step, double& ceiling)
{
    const OptionSideIndexed* side = SideAt(list, calls, expiration);
    if (!side)
        step = 0.5;
    else if (side->strikes.size() < 2)
        step = FLT_MAX;
    else
    {
        step = DBL_MAX;
        for (auto it = std::next(side->strikes.begin()); it != side->strikes.end(); ++it)
            step = std::min(step, it->first - std::prev(it)->first);
    }
    const double steps = mode == MONEYNESS_AT ? 2.0 : (mode == MONEYNESS_OUT ? 3.5 : 5.0);
    ceiling = step * steps;
}

int StrategyGenerator::TargetStrikeCount(StrikeCountKind kind, int mode, double priceTarget, double anchor,
                                         double step)
{
    const double scaled = std::sqrt(std::abs(priceTarget - anchor)) / std::sqrt(step) / Divisor(kind, mode);
    // A price that is no number walks the anchor alone; a huge ratio walks every strike.
    if (std::isnan(scaled))
        return 1;
    if (scaled >= static_cast<double>(INT_MAX - 1))
        return INT_MAX;
    return static_cast<int>(std::trunc(scaled)) + 1;
}

void StrategyGenerator::SortUniqueSpreads(std::vector<OptionSpread>& spreads)
{
    const auto less = [](const OptionSpread& a, const OptionSpread& b)
    { return CompareLegVectors(a.legs, b.legs); };
    const auto equal = [&](const OptionSpread& a, const OptionSpread& b)
    { return !less(a, b) && !less(b, a); };
    const std::vector<FirstLegKey> keys = FirstLegKeys(spreads);
    // Positions are sorted, not the spreads: each spread then moves once.
    std::vector<std::size_t> order(spreads.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b)
                     {
                         const FirstLegKey& x = keys[a];
                         const FirstLegKey& y = keys[b];
                         if (x != y)
                             return x < y;
                         return less(spreads[a], spreads[b]);
                     });
    std::vector<OptionSpread> unique;
    unique.reserve(spreads.size());
    for (const std::size_t position : order)
    {
        if (unique.empty() || !equal(unique.back(), spreads[position]))
            unique.push_back(std::move(spreads[position]));
    }
    spreads = std::move(unique);
}

bool StrategyGenerator::GenerateForTarget(const CBitArray& types, const OptionListIndexed& list, int mode,
                                          double minWidth, double currentPrice, double priceTarget,
                                          const std::vector<std::int32_t>& expirations,
                                          std::vector<OptionSpread>& out)
{
    if (expirations.empty())
        return false;
    std::vector<OptionSpread> found;
    StrikeSteps steps(list, mode);
    for (const StrategyType code : TargetTypes(types, currentPrice, priceTarget))
    {
        for (const std::int32_t expiration : expirations)
            RunRecipe(list, steps, mode, minWidth, currentPrice, priceTarget, expiration, code, found);
    }
    SortUniqueSpreads(found);
    out = std::move(found);
    return !out.empty();
}
