#pragma once
// How the option skew view turns an option chain and its settings into the
// options it values (the skew points), the defaults of its plot lines, and
// the home ranges of its two axes. Pure functions over the view's copies;
// UI thread.

#include "views/optionskew/SkewIndex.h"
#include "views/optionskew/SkewSettings.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <unordered_set>
#include <utility>
#include <vector>

class COptionTable;
class OptionListIndexed;

// The chain's options as the skew view walks them.
class SkewOptionTable
{
public:
    struct Record
    {
        std::string symbol;
        double strike = 0.0;
        std::int32_t expiry = 0;
        bool call = true;
        bool weekly = false;
    };
    using ExpiryKey = std::tuple<std::int32_t, bool, double>;
    using StrikeKey = std::pair<double, bool>;

    // False, and nothing added, for a second record of a symbol.
    bool Insert(const Record& record);
    void Clear();
    std::size_t Size() const { return m_records.size(); }
    bool Empty() const { return m_records.empty(); }

    // Records by (expiration, call, strike), ascending.
    const std::multimap<ExpiryKey, const Record*>& ByExpiry() const { return m_byExpiry; }
    // Records by (strike, call); equal keys in insertion order.
    const std::multimap<StrikeKey, const Record*>& ByStrike() const { return m_byStrike; }

private:
    std::vector<std::unique_ptr<Record>> m_records;
    std::unordered_set<std::string> m_symbols;
    std::multimap<ExpiryKey, const Record*> m_byExpiry;
    std::multimap<StrikeKey, const Record*> m_byStrike;
};

// What a chain refresh gathers besides the table.
struct SkewChainChoices
{
    std::set<std::pair<std::int32_t, bool>> expirations; // (expiry, weekly)
    std::set<double> strikes;
    std::set<double> nearPriceStrikes; // the at-the-money strikes of calls and puts
    std::int32_t firstAnchor = 0;      // the first non-weekly expiration 11 days ahead
    std::int32_t secondAnchor = 0;     // the next one 11 days after it
};

// Fills the table and the choices from the view's chain copy in its order; the near-price
// strikes only when the price is not 0.
SkewChainChoices BuildSkewChain(const COptionTable& chain, const OptionListIndexed& indexed, double lastPrice,
                                std::int32_t now, SkewOptionTable& table);

// A strike-skew record keeps its lines when each holds an expiration of the chain;
// otherwise line i takes the i-th expiration, enabled only at the two anchors, and the
// lines past the last expiration take `now`, disabled. Colours stay.
void ApplyDefaultExpirationLines(DlgStrikeSkewData& record, const SkewChainChoices& choices,
                                 std::int32_t now);
// Shows the expiration on a strike-skew record's lines without taking a line the user has in
// use: a line that holds it is enabled, else the first disabled line takes it; with every line
// in use the record stays. True when a line changed.
bool ShowExpirationLine(DlgStrikeSkewData& record, std::int32_t expiry);
// A time-skew record keeps its lines when each holds a strike of the source: the strikes of
// its set lines when all are in the chain, else the near-price strikes. Otherwise line i
// takes the i-th source strike, enabled, and the rest 0.0, disabled. Colours stay.
void ApplyDefaultStrikeLines(DlgStrikeSkewData& record, const SkewChainChoices& choices);

// n: the options per curve (count for time skews, else 2 count + 1; at least 3); half:
// (n + 1) / 2, the strikes taken from the at-the-money strike upward.
struct SkewPointCount
{
    int n = 3;
    int half = 2;
};
SkewPointCount GetSkewPointCount(int skewType, int count);

// The seconds before which an expiration enters the expiration window: 365 days.
inline constexpr std::int32_t kSkewWindowSeconds = 31536000;

// The options of the active record: per request for strike and time skews, per eligible
// (expiration, side) group for the expiration window. Every point starts unvalued.
SkewPointSet SelectSkewPoints(const DlgStrikeSkewData& record, const SkewLineRequestSet& requests,
                              const SkewOptionTable& table, const OptionListIndexed& indexed,
                              double lastPrice, std::int32_t now);

// Whole days to an expiration, rounded to the nearest day.
inline int SkewDaysToExpiration(std::int32_t expiry, std::int32_t now)
{
    return static_cast<int>((static_cast<std::int64_t>(expiry) - now + 43200) / 86400);
}

// The ranges the axes return to: x by the price and the strikes or days of the points, y by
// the finite values and the reference line. A flag that stays off leaves its range alone.
struct SkewHomeRanges
{
    double xMin = 10;
    double xMax = 20;
    bool xValid = false;
    double yMin = 0;
    double yMax = 100;
    bool yValid = false;
};
void ComputeSkewHomeRanges(SkewHomeRanges& ranges, int skewType, int display, double lastPrice,
                           double referenceValue, const SkewIndex& index, std::int32_t now);
// "Volatility", "Delta" or "Theta".
const char* SkewValueTitle(int display);
