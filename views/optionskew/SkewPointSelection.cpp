/*
 * Turns an option chain and the view's settings into the points to value, and the valued points
 * into home ranges for the axes. BuildSkewChain comes first: it fills the option table and the
 * choices from which the two ApplyDefault functions reset the record's lines. SelectSkewPoints
 * then walks the table's ordered maps through the helpers in skewselectiondetail and collects
 * points in a SkewPointSet, where a symbol reached twice counts once. ComputeSkewHomeRanges reads
 * the index's display sets, so it sees results only after they have been merged.
 */
#include "views/optionskew/SkewPointSelection.h"

#include "core/data/OptionTable.h"
#include "options/lists/OptionListIndexed.h"
#include "options/lists/StrategyAnchor.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

// The symbol set decides first, so a repeated symbol leaves the ordered maps untouched. Each
// record has its own heap allocation, which keeps the pointers in both maps valid while m_records
// grows.
bool SkewOptionTable::Insert(const Record& record)
{
    if (!m_symbols.insert(record.symbol).second)
        return false;
    m_records.push_back(std::make_unique<Record>(record));
    const Record* stored = m_records.back().get();
    m_byExpiry.emplace(ExpiryKey{stored->expiry, stored->call, stored->strike}, stored);
    m_byStrike.emplace(StrikeKey{stored->strike, stored->call}, stored);
    return true;
}

void SkewOptionTable::Clear()
{
    // The maps are emptied before the records they point to.
    m_byExpiry.clear();
    m_byStrike.clear();
    m_symbols.clear();
    m_records.clear();
}

// Refills `table` in the same pass that collects the choices, so record pointers taken from it
// earlier do not survive the call. A last price of 0 leaves nearPriceStrikes empty; otherwise the
// call and put anchors add at most two strikes, or one when both agree.
SkewChainChoices BuildSkewChain(const COptionTable& chain, const OptionListIndexed& indexed, double lastPrice,
                                std::int32_t now, SkewOptionTable& table)
{
    SkewChainChoices choices;
    table.Clear();
    chain.ForEach(
        [&](const OptionDescriptor& option)
        {
            choices.expirations.emplace(option.expiry, option.weekly);
            choices.strikes.insert(option.strike);
            table.Insert({option.symbol, option.strike, option.expiry, option.isCall, option.weekly});
            return true;
        });
    if (lastPrice != 0)
    {
        for (const bool calls : {true, false})
        {
            OptionDescriptor anchor;
            if (FindStrategyAnchorOption(indexed, lastPrice, 0, calls, anchor, now))
                choices.nearPriceStrikes.insert(anchor.strike);
        }
    }
    // 0 means that no expiration was found, and then no second search starts from it.
    choices.firstAnchor = FindFirstExpirationAfter(indexed, now, true);
    choices.secondAnchor =
        choices.firstAnchor != 0 ? FindFirstExpirationAfter(indexed, choices.firstAnchor, true) : 0;
    return choices;
}

// Keeps the lines when there is at least one and every line holds an expiration of the chain. One
// foreign value is enough to reassign them all: with three lines and two expirations, the first
// two lines take the expirations in order and the third takes `now`, disabled. Of the reassigned
// lines, only those that land on an anchor expiration are enabled.
void ApplyDefaultExpirationLines(DlgStrikeSkewData& record, const SkewChainChoices& choices, std::int32_t now)
{
    std::vector<std::int32_t> expiries;
    for (const auto& [expiry, weekly] : choices.expirations)
    {
        // Drops neighbours with an equal expiry, so they do not use up two lines; the binary
        // search below relies on ascending order.
        if (expiries.empty() || expiries.back() != expiry)
            expiries.push_back(expiry);
    }
    const auto inChain = [&](const DlgStrikeSkewData::Line& line)
    {
        const auto* expiry = std::get_if<std::int32_t>(&line.value);
        return expiry != nullptr && std::binary_search(expiries.begin(), expiries.end(), *expiry);
    };
    if (!record.lines.empty() && std::all_of(record.lines.begin(), record.lines.end(), inChain))
        return;
    for (std::size_t i = 0; i < record.lines.size(); ++i)
    {
        DlgStrikeSkewData::Line& line = record.lines[i];
        if (i < expiries.size())
        {
            line.value = expiries[i];
            line.enabled = expiries[i] == choices.firstAnchor || expiries[i] == choices.secondAnchor;
        }
        else
        {
            line.value = now;
            line.enabled = false;
        }
    }
}

// Answers true only when a line was switched on. A disabled line that already holds the expiration
// is preferred, so that its value does not end up on two lines; failing that, the first disabled
// line is overwritten. When the expiration is already shown, or no line is disabled, nothing
// changes.
bool ShowExpirationLine(DlgStrikeSkewData& record, std::int32_t expiry)
{
    const SkewLineValue value{expiry};
    const auto holds = [&](const DlgStrikeSkewData::Line& line) { return line.value == value; };
    if (std::any_of(record.lines.begin(), record.lines.end(),
                    [&](const DlgStrikeSkewData::Line& line) { return line.enabled && holds(line); }))
        return false;
    auto slot =
        std::find_if(record.lines.begin(), record.lines.end(),
                     [&](const DlgStrikeSkewData::Line& line) { return !line.enabled && holds(line); });
    if (slot == record.lines.end())
        slot = std::find_if(record.lines.begin(), record.lines.end(),
                            [](const DlgStrikeSkewData::Line& line) { return !line.enabled; });
    if (slot == record.lines.end())
        return false;
    slot->enabled = true;
    slot->value = value;
    return true;
}

// Picks the strikes to show, then lays them over the lines in ascending order. Strikes already set
// win as a group when all are in the chain; a single foreign one drops them all in favour of the
// near-price strikes. Lines holding 105, 0 and 100, with both strikes in the chain, become 100,
// 105 and a disabled 0.
void ApplyDefaultStrikeLines(DlgStrikeSkewData& record, const SkewChainChoices& choices)
{
    std::set<double> setStrikes;
    bool allInChain = true;
    for (const DlgStrikeSkewData::Line& line : record.lines)
    {
        const auto* strike = std::get_if<double>(&line.value);
        if (strike == nullptr || *strike == 0.0)
            continue;
        setStrikes.insert(*strike);
        allInChain = allInChain && choices.strikes.count(*strike) != 0;
    }
    const std::set<double>& source =
        !setStrikes.empty() && allInChain ? setStrikes : choices.nearPriceStrikes;
    const auto inSource = [&](const DlgStrikeSkewData::Line& line)
    {
        const auto* strike = std::get_if<double>(&line.value);
        return strike != nullptr && source.count(*strike) != 0;
    };
    // Lines that already hold nothing but source strikes keep their order and their enabled flags.
    if (!record.lines.empty() && std::all_of(record.lines.begin(), record.lines.end(), inSource))
        return;
    auto next = source.begin();
    for (DlgStrikeSkewData::Line& line : record.lines)
    {
        if (next != source.end())
        {
            line.value = *next++;
            line.enabled = true;
        }
        else
        {
            line.value = 0.0;
            line.enabled = false;
        }
    }
}

// Derives the number of points per line and its split around the at-the-money record. Outside time
// skew a count of 2 gives n = 5 and half = 3, leaving n - half = 2 for the lower side; in time
// skew it gives 2, raised to the minimum of 3.
SkewPointCount GetSkewPointCount(int skewType, int count)
{
    SkewPointCount result;
    result.n = skewType == common_definitions::skewTime ? count : 2 * count + 1;
    if (result.n <= 3)
        result.n = 3;
    result.half = (result.n + 1) / 2;
    return result;
}

namespace skewselectiondetail
{
using ByExpiry = std::multimap<SkewOptionTable::ExpiryKey, const SkewOptionTable::Record*>;

SkewPoint PointOf(const SkewOptionTable::Record& record)
{
    SkewPoint point;
    point.symbol = record.symbol;
    point.strike = record.strike;
    point.expiry = record.expiry;
    point.call = record.call;
    return point;
}

// The records of one (expiration, side) group.
std::pair<ByExpiry::const_iterator, ByExpiry::const_iterator> GroupOf(const ByExpiry& byExpiry,
                                                                      std::int32_t expiry, bool call)
{
    // Infinite strike bounds take in the whole group; an absent group gives two equal iterators.
    const double lowest = -std::numeric_limits<double>::infinity();
    const double highest = std::numeric_limits<double>::infinity();
    return {byExpiry.lower_bound({expiry, call, lowest}), byExpiry.upper_bound({expiry, call, highest})};
}

// The first record of the group at or after the at-the-money strike; the group's end when none.
ByExpiry::const_iterator LocateAtTheMoney(const ByExpiry& byExpiry, ByExpiry::const_iterator end,
                                          const OptionListIndexed& indexed, double price, std::int32_t expiry,
                                          bool call)
{
    const auto atTheMoney = FindAtTheMoneyOption(indexed, price, expiry, call);
    if (atTheMoney == nullptr)
        return end;
    // When the group has no strike that high, this lands just past its last record, which is the
    // group's end.
    const auto located = byExpiry.lower_bound({expiry, call, atTheMoney->strike});
    return located;
}

// Strike skew: the located record, up to `half` more above, up to n - half below.
void AddAroundStrikeSkew(SkewPointSet& points, ByExpiry::const_iterator first, ByExpiry::const_iterator end,
                         ByExpiry::const_iterator located, const SkewPointCount& count)
{
    if (located == end)
        return;
    // The centre goes in first, then the records upward, then those downward, and this becomes the
    // set's initial sequence. With n = 5 and half = 3 that is up to 1 + 3 + 2 = 6 points.
    points.Insert(PointOf(*located->second));
    auto up = located;
    for (int i = 0; i < count.half && std::next(up) != end; ++i)
    {
        ++up;
        points.Insert(PointOf(*up->second));
    }
    auto down = located;
    for (int i = 0; i < count.n - count.half && down != first; ++i)
    {
        --down;
        points.Insert(PointOf(*down->second));
    }
}

// Expiration window: from n - half below the located record up to, not including, `half` from it upward.
void AddAroundWindow(SkewPointSet& points, ByExpiry::const_iterator first, ByExpiry::const_iterator end,
                     ByExpiry::const_iterator located, const SkewPointCount& count)
{
    if (located == end)
        return;
    // Here the located record counts as one of the `half`: n = 5 and half = 3 give two records
    // below it, itself and two above.
    auto upperStop = located;
    for (int i = 0; i < count.half && upperStop != end; ++i)
        ++upperStop;
    auto lowest = located;
    for (int i = 0; i < count.n - count.half && lowest != first; ++i)
        --lowest;
    for (auto it = lowest; it != upperStop; ++it)
        points.Insert(PointOf(*it->second));
}

// Gathers the eligible (expiration, side) groups, trims them at both ends and adds the points
// around the money of those left. Groups come in expiry order, puts before calls within an
// expiration, because false sorts before true.
void SelectWindow(SkewPointSet& points, const DlgStrikeSkewData& record, const SkewOptionTable& table,
                  const OptionListIndexed& indexed, double lastPrice, std::int32_t now,
                  const SkewPointCount& count)
{
    struct Group
    {
        std::int32_t expiry;
        bool call;
    };
    std::vector<Group> eligible;
    const ByExpiry& byExpiry = table.ByExpiry();
    for (auto it = byExpiry.begin(); it != byExpiry.end();)
    {
        // The first record's weekly flag stands for the whole group.
        const SkewOptionTable::Record& head = *it->second;
        const auto [first, end] = GroupOf(byExpiry, head.expiry, head.call);
        const bool sideMatches = record.side == 2 || (record.side == 0) == head.call;
        // Widened to 64 bits so that the subtraction cannot overflow.
        const bool inWindow = static_cast<std::int64_t>(head.expiry) - now < kSkewWindowSeconds;
        if (sideMatches && inWindow && !(head.weekly && record.skipWeeklies))
            eligible.push_back({head.expiry, head.call});
        it = end;
    }
    const int groups = static_cast<int>(eligible.size());
    const int sides = record.side == 2 ? 2 : 1;
    const int minimum = record.side == 2 ? 4 : 2;
    // With both sides shown, front and back each count double. Ten groups with front = back = 1
    // give skip = 2 and take = 6. Six groups with front = 2 and back = 1 would skip 4, but the
    // minimum of 4 holds skip at 2 and take at 4. With fewer groups than the minimum, skip is 0
    // and the loop stops at `groups`.
    const int skip = std::max(0, std::min(sides * record.front, groups - minimum));
    const int take = std::max(groups - (record.front + record.back) * sides, minimum);
    for (int i = skip; i < groups && i < skip + take; ++i)
    {
        const Group& group = eligible[static_cast<std::size_t>(i)];
        const auto [first, end] = GroupOf(byExpiry, group.expiry, group.call);
        AddAroundWindow(points, first, end,
                        LocateAtTheMoney(byExpiry, end, indexed, lastPrice, group.expiry, group.call), count);
    }
}
} // namespace skewselectiondetail

SkewPointSet SelectSkewPoints(const DlgStrikeSkewData& record, const SkewLineRequestSet& requests,
                              const SkewOptionTable& table, const OptionListIndexed& indexed,
                              double lastPrice, std::int32_t now)
{
    using namespace skewselectiondetail;
    SkewPointSet points;
    const SkewPointCount count = GetSkewPointCount(record.type, record.count);
    // Window mode chooses its expirations itself and ignores `requests`.
    if (record.type == common_definitions::skewWindow)
    {
        SelectWindow(points, record, table, indexed, lastPrice, now, count);
        return points;
    }
    const ByExpiry& byExpiry = table.ByExpiry();
    for (const SkewLineRequest& request : requests.requests)
    {
        if (const auto* expiry = std::get_if<std::int32_t>(&request.value))
        {
            const auto [first, end] = GroupOf(byExpiry, *expiry, request.call);
            if (first == end)
                continue;
            AddAroundStrikeSkew(points, first, end,
                                LocateAtTheMoney(byExpiry, end, indexed, lastPrice, *expiry, request.call),
                                count);
        }
        else
        {
            const double strike = std::get<double>(request.value);
            // Records with equal keys keep the order in which the table received them, so the cut
            // at n keeps the earliest inserted.
            auto [it, end] = table.ByStrike().equal_range({strike, request.call});
            for (int taken = 0; it != end && taken < count.n; ++it, ++taken)
                points.Insert(PointOf(*it->second));
        }
    }
    return points;
}

namespace skewselectiondetail
{
void Extend(double& minimum, double& maximum, bool& valid, double value)
{
    // Until the first value arrives, minimum and maximum carry no meaning and are overwritten, not
    // compared.
    if (!valid)
    {
        minimum = maximum = value;
        valid = true;
        return;
    }
    minimum = std::min(minimum, value);
    maximum = std::max(maximum, value);
}
} // namespace skewselectiondetail

// Resets both ranges and grows them from the display sets, so it belongs on the UI thread. The x
// range stays invalid for skew types other than strike and time. A point without a finite value
// can still widen x, but not y.
void ComputeSkewHomeRanges(SkewHomeRanges& ranges, int skewType, int display, double lastPrice,
                           double referenceValue, const SkewIndex& index, std::int32_t now)
{
    using skewselectiondetail::Extend;
    ranges.xValid = false;
    ranges.yValid = false;
    if (skewType == common_definitions::skewStrike && lastPrice != 0)
    {
        ranges.xMin = ranges.xMax = lastPrice;
        ranges.xValid = true;
    }
    if (display == 0 && std::isfinite(referenceValue) && referenceValue != 0)
        Extend(ranges.yMin, ranges.yMax, ranges.yValid, referenceValue);
    const auto visit = [&](const SkewPoint& point)
    {
        if (std::isfinite(point.value))
            Extend(ranges.yMin, ranges.yMax, ranges.yValid, point.value);
        if (skewType == common_definitions::skewStrike)
            Extend(ranges.xMin, ranges.xMax, ranges.xValid, point.strike);
        else if (skewType == common_definitions::skewTime)
            Extend(ranges.xMin, ranges.xMax, ranges.xValid, SkewDaysToExpiration(point.expiry, now));
    };
    index.calls.ForEach(visit);
    index.puts.ForEach(visit);
    // A single x value would give a range of zero width, so it is opened to between half and one
    // and a half times itself: 100 becomes 50 to 150. Taking min and max keeps the ends in order
    // for a negative value, and 0, which scaling cannot widen, gets -1 to 1.
    if (ranges.xValid && ranges.xMin == ranges.xMax)
    {
        const double v = ranges.xMin;
        if (v == 0)
        {
            ranges.xMin = -1;
            ranges.xMax = 1;
        }
        else
        {
            ranges.xMin = std::min(v / 2, 3 * v / 2);
            ranges.xMax = std::max(v / 2, 3 * v / 2);
        }
    }
    if (ranges.yValid && ranges.yMin == ranges.yMax)
    {
        // Read before the first Extend can move yMin. Extend also copes with the sign: -0.04 opens
        // to -0.06 to -0.02.
        const double v = ranges.yMin;
        Extend(ranges.yMin, ranges.yMax, ranges.yValid, v / 2);
        Extend(ranges.yMin, ranges.yMax, ranges.yValid, 3 * v / 2);
    }
}

const char* SkewValueTitle(int display)
{
    // Values other than 1 and 2 fall through to volatility.
    return display == 1 ? "Delta" : display == 2 ? "Theta" : "Volatility";
}
