#pragma once
// The numbers the program's loaders read from its files, found without a list:
// the tagged-record store tells every integer and double record a loader reads
// (file, where the value lies, tag, kind), and the file's own structure names
// the record it stands in. A schedule then sets each (record, tag) pair to the
// extremes of its kind, many records at once, one pair per record per round.

#include "core/store/FlexiNumericReads.h"
#include "core/store/FlexiStore.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <numeric>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace stored_numbers
{
// One number a loader read.
struct NumberRead
{
    std::string path;
    std::int64_t at = 0; // where the value lies in the file
    std::int32_t tag = 0;
    std::uint8_t kind = 0; // 2 integer, 3 double
    bool operator<(const NumberRead& other) const
    {
        return std::tie(path, at) < std::tie(other.path, other.at);
    }
};

// Records what the store tells while it lives (one at a time).
class ReadRecorder
{
public:
    ReadRecorder()
    {
        std::lock_guard<std::mutex> guard(Lock());
        Reads().clear();
        SetFlexiNumericReadHook(&Tell);
    }
    ~ReadRecorder() { SetFlexiNumericReadHook(nullptr); }
    ReadRecorder(const ReadRecorder&) = delete;
    ReadRecorder& operator=(const ReadRecorder&) = delete;

    // Each number once, in file and offset order.
    std::set<NumberRead> Taken() const
    {
        std::lock_guard<std::mutex> guard(Lock());
        return {Reads().begin(), Reads().end()};
    }

private:
    static std::mutex& Lock()
    {
        static std::mutex lock;
        return lock;
    }
    static std::vector<NumberRead>& Reads()
    {
        static std::vector<NumberRead> reads;
        return reads;
    }
    static void Tell(const FlexiNumericRead& read)
    {
        std::lock_guard<std::mutex> guard(Lock());
        Reads().push_back({read.path, read.valueOffset, read.tag, read.kind});
    }
};

// A numeric record of a file image and the record (group) it stands in: the groups
// from the file's top, each named by the integer record just before it (the kind
// records that name a view, a study, a tool or a pane) or else by its place among
// the groups beside it.
struct PlacedNumber
{
    std::int64_t at = 0;
    std::int32_t tag = 0;
    std::uint8_t kind = 0;
    std::string record;
    bool label = false; // an integer right before a group: it names what the group holds
};

inline std::int32_t Int32At(const std::vector<std::uint8_t>& bytes, std::size_t at)
{
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value |= static_cast<std::uint32_t>(bytes[at + static_cast<std::size_t>(i)]) << (8 * i);
    return static_cast<std::int32_t>(value);
}

// Every numeric record of the image by the offset of its value. A damaged image
// gives what could be walked.
inline std::map<std::int64_t, PlacedNumber> PlaceNumbers(const std::vector<std::uint8_t>& bytes)
{
    struct Level
    {
        std::string name;
        int groups = 0;        // groups met so far at this level
        std::string lastLabel; // the integer record just before the next item, if it was one
        std::int64_t lastLabelAt = -1;
    };
    std::map<std::int64_t, PlacedNumber> placed;
    std::vector<Level> levels(1);
    std::size_t at = 0;
    const std::size_t size = bytes.size();
    while (at < size)
    {
        const std::uint8_t kind = bytes[at++];
        if (kind == CFlexiStore::kindGroupStart)
        {
            Level& parent = levels.back();
            std::string name = parent.lastLabel.empty()
                                   ? "{" + std::to_string(parent.groups) + "}"
                                   : parent.lastLabel + "#" + std::to_string(parent.groups);
            ++parent.groups;
            if (!parent.lastLabel.empty())
                placed[parent.lastLabelAt].label = true;
            parent.lastLabel.clear();
            levels.push_back({parent.name + "/" + name, 0, {}, -1});
            continue;
        }
        if (kind == CFlexiStore::kindGroupEnd)
        {
            if (levels.size() > 1)
                levels.pop_back();
            levels.back().lastLabel.clear();
            continue;
        }
        if (size - at < 4)
            break;
        const std::int32_t tag = Int32At(bytes, at);
        at += 4;
        Level& level = levels.back();
        level.lastLabel.clear();
        std::size_t payload = 0;
        if (kind == CFlexiStore::kindBlob)
        {
            if (size - at < 4)
                break;
            const std::int32_t length = Int32At(bytes, at);
            at += 4;
            if (length < 0)
                break;
            payload = static_cast<std::size_t>(length);
        }
        else if (kind == CFlexiStore::kindInt || kind == CFlexiStore::kindDouble)
        {
            payload = kind == CFlexiStore::kindInt ? 4 : 8;
            if (size - at < payload)
                break;
            PlacedNumber number{static_cast<std::int64_t>(at), tag, kind, level.name};
            placed.emplace(number.at, std::move(number));
            if (kind == CFlexiStore::kindInt)
            {
                level.lastLabel = std::to_string(tag) + "=" + std::to_string(Int32At(bytes, at));
                level.lastLabelAt = static_cast<std::int64_t>(at);
            }
        }
        else if (kind == CFlexiStore::kindString)
        {
            if (size - at < 1)
                break;
            payload = bytes[at++];
        }
        if (size - at < payload)
            break;
        at += payload;
    }
    return placed;
}

// The extremes a number is set to, by kind: zero, minus one, the kind's limits, and
// for doubles the values no stored number should hold.
struct Extreme
{
    const char* name;
    std::uint64_t bits; // the int32 in the low word, or the double's bits
};

inline std::uint64_t DoubleBits(double value)
{
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

inline const std::vector<Extreme>& ExtremesOf(std::uint8_t kind)
{
    using limits = std::numeric_limits<double>;
    static const std::vector<Extreme> ints = {
        {"INT_MAX", static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())},
        {"INT_MIN", static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::min())},
        {"-1", static_cast<std::uint32_t>(-1)},
        {"0", 0},
    };
    static const std::vector<Extreme> doubles = {
        {"nan", DoubleBits(limits::quiet_NaN())},
        {"inf", DoubleBits(limits::infinity())},
        {"1e300", DoubleBits(1e300)},
        {"-inf", DoubleBits(-limits::infinity())},
        {"-1e300", DoubleBits(-1e300)},
        {"0", DoubleBits(0.0)},
        {"-1", DoubleBits(-1.0)},
        {"DBL_MAX", DoubleBits(limits::max())},
        {"-DBL_MAX", DoubleBits(-limits::max())},
        {"DBL_MIN", DoubleBits(limits::min())},
        {"denormal", DoubleBits(limits::denorm_min())},
    };
    return kind == CFlexiStore::kindInt ? ints : doubles;
}

inline void PutBits(std::vector<std::uint8_t>& bytes, std::int64_t at, std::uint8_t kind, std::uint64_t bits)
{
    const int width = kind == CFlexiStore::kindInt ? 4 : 8;
    for (int i = 0; i < width; ++i)
        bytes[static_cast<std::size_t>(at + i)] = static_cast<std::uint8_t>(bits >> (8 * i));
}

// A (record, tag) pair of one unit: every value it has in the file (a group
// may repeat a tag), all set together.
struct Pair
{
    std::string record;
    std::int32_t tag = 0;
    std::uint8_t kind = 0;
    std::vector<std::int64_t> at;
    bool label = false;
};

// One change of a round: a pair set to an extreme.
struct Change
{
    const Pair* pair = nullptr;
    const Extreme* extreme = nullptr;
};

// The pairs of a unit grouped by their record, in file order.
inline std::vector<Pair> PairsOf(const std::vector<PlacedNumber>& numbers)
{
    std::vector<Pair> pairs;
    std::map<std::tuple<std::string, std::int32_t, std::uint8_t>, std::size_t> index;
    for (const PlacedNumber& number : numbers)
    {
        const auto key = std::make_tuple(number.record, number.tag, number.kind);
        auto found = index.find(key);
        if (found == index.end())
        {
            index.emplace(key, pairs.size());
            pairs.push_back({number.record, number.tag, number.kind, {number.at}, number.label});
        }
        else
        {
            pairs[found->second].at.push_back(number.at);
            pairs[found->second].label = pairs[found->second].label || number.label;
        }
    }
    return pairs;
}

// The rounds of one unit. First every pair at once at each of the first
// `allAtOnce` extremes of its kind (but the labels, which name what a group holds: a view, study or tool of
// no kind would hide every other change); then each pair alone with `perPair` extremes (taken in turn, so
// that over the pairs of a record every extreme comes up), one pair of every record per round: records load
// independently, so that many change together without hiding each other.
inline std::vector<std::vector<Change>> Schedule(const std::vector<Pair>& pairs, std::size_t allAtOnce,
                                                 std::size_t perPair, std::size_t maxAloneRounds)
{
    std::vector<std::vector<Change>> rounds;
    for (std::size_t e = 0; e < allAtOnce; ++e)
    {
        std::vector<Change> round;
        for (const Pair& pair : pairs)
        {
            if (pair.label)
                continue;
            const std::vector<Extreme>& extremes = ExtremesOf(pair.kind);
            round.push_back({&pair, &extremes[e % extremes.size()]});
        }
        if (!round.empty())
            rounds.push_back(std::move(round));
    }
    // The pairs of each record, then each record's changes: pass t gives every pair its
    // t-th extreme, the second pass in a strided order, so that a pair meets other
    // companions than in the first.
    std::map<std::string, std::vector<const Pair*>> records;
    for (const Pair& pair : pairs)
        records[pair.record].push_back(&pair);
    std::vector<std::vector<Change>> queues;
    std::size_t longest = 0;
    for (const auto& [record, members] : records)
    {
        std::vector<Change> queue;
        const std::size_t n = members.size();
        std::size_t stride = 7;
        while (std::gcd(stride, n) != 1)
            stride += 2;
        for (std::size_t t = 0; t < perPair; ++t)
            for (std::size_t k = 0; k < n; ++k)
            {
                const std::size_t j = t % 2 == 0 ? k : (k * stride) % n;
                const std::vector<Extreme>& extremes = ExtremesOf(members[j]->kind);
                if (t < extremes.size())
                    queue.push_back({members[j], &extremes[(j * perPair + t) % extremes.size()]});
            }
        longest = std::max(longest, queue.size());
        queues.push_back(std::move(queue));
    }
    // A record of more changes than rounds shares its rounds out evenly, several of its
    // pairs changing together.
    const std::size_t alone = std::min(longest, maxAloneRounds);
    for (std::size_t r = 0; r < alone; ++r)
    {
        std::vector<Change> round;
        for (const std::vector<Change>& queue : queues)
            for (std::size_t i = r * queue.size() / alone; i < (r + 1) * queue.size() / alone; ++i)
                round.push_back(queue[i]);
        if (!round.empty())
            rounds.push_back(std::move(round));
    }
    return rounds;
}

inline void Apply(std::vector<std::uint8_t>& bytes, const std::vector<Change>& changes)
{
    for (const Change& change : changes)
        for (const std::int64_t at : change.pair->at)
            PutBits(bytes, at, change.pair->kind, change.extreme->bits);
}

inline std::string Describe(const std::vector<Change>& changes)
{
    std::string text;
    for (const Change& change : changes)
        text += "\n  " + change.pair->record + " tag " + std::to_string(change.pair->tag) + " = " +
                change.extreme->name;
    return text;
}
} // namespace stored_numbers
