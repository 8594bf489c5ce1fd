#pragma once

#include <cstdint>
#include <string>
#include <tuple>

// The key of a historical request entry: ordered by the second text, then the date, then
// the first text (plain case-sensitive text comparison).
struct HistoricalRequestKey
{
    std::string first;
    std::string second;
    std::int32_t date = -1;

    bool operator<(const HistoricalRequestKey& other) const
    {
        return std::tie(second, date, first) < std::tie(other.second, other.date, other.first);
    }
    bool operator==(const HistoricalRequestKey& other) const
    {
        return first == other.first && second == other.second && date == other.date;
    }
};

// A key of the map that holds several entries per request: the entry's sequence number
// breaks ties, the smaller first.
struct HistoricalRequestSequenceKey
{
    HistoricalRequestKey key;
    std::uint32_t sequence = 0;

    bool operator<(const HistoricalRequestSequenceKey& other) const
    {
        if (key < other.key)
            return true;
        if (other.key < key)
            return false;
        return sequence < other.sequence;
    }
};
