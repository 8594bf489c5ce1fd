#pragma once
// The records that pass between the group rotation view's data side and its badge window:
// one badge per market, sector, group or stock with its daily values, and the settings that
// tell the badge window how to draw. Also the reading of one reply element into a badge and
// the view's list rules (prefill, minimum-price filter, sort), kept here as plain functions
// over lists so that they are tested without windows.

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <deque>
#include <json/json.h>
#include <string>
#include <vector>

class GroupSectorDirectory;
class SymbolList;

struct strength_point_s
{
    std::int32_t time = -1; // local seconds of the day
    double mtrend = 0;      // DBL_MIN when missing
    double ltrend = 0;
    double mrotate = 0;
};

struct strength_badge_s
{
    enum Kind : int
    {
        kindMarket = 0,
        kindSector = 1,
        kindGroup = 2,
        kindStock = 3,
        kindPlaceholder = 8,
    };

    strength_badge_s() = default;
    strength_badge_s(const strength_badge_s&) = default;
    strength_badge_s& operator=(const strength_badge_s&) = default;
    virtual ~strength_badge_s() = default;

    std::string symbol;
    std::string name;
    int dir_id = -1; // directory id of a market, sector or group; -1 for a stock
    int rotation_score = 0;
    bool highlighted = false;
    std::vector<strength_point_s> points; // date order
    double civc90rng = 0;
    double civp90rng = 0;
    double last = 0;
    int kind = kindPlaceholder;
};

using StrengthBadgeList = std::deque<strength_badge_s>;

namespace badgesettings
{
struct BadgeWESettings
{
    int days = 10;
    int longTrend = 0;
    int spacing = 1;
    int layoutKind = 1; // the page for pages 1 to 3, 2 for the filter pages, else 3

    static BadgeWESettings FromCriteria(int days, bool longTrend, int spacing, int page);
    bool operator==(const BadgeWESettings&) const = default;
};
} // namespace badgesettings

inline constexpr const char* kRequestingDataText = "Requesting data...";

// 10000000 - n for the most recent upward rotation n points back (1 = the latest point),
// n - 10000000 for a downward one; 0 when no point's mrotate truncates to a non-zero integer.
int ComputeRotationScore(const std::vector<strength_point_s>& points);

// A "Data" member name: a whole OLE day number, or a yyyymmdd date; -1 when neither.
std::int32_t BadgeDayFromKey(const std::string& key);

// One "GroupStrength" element as a badge. A symbol that neither the directory nor the symbol
// list knows is a stock named "Unknown" with directory id 0.
strength_badge_s ParseBadge(const Json::Value& element, const GroupSectorDirectory& directory,
                            const SymbolList& symbols);

// The placeholder shown while a request runs.
strength_badge_s MakePlaceholderBadge();

// Shown list while a request runs: the badges of `shown` whose symbol is among `requested`
// and whose kind is below the page, re-highlighted, then the placeholder.
void PrefillBadges(StrengthBadgeList& shown, const std::vector<std::string>& requested, int page,
                   const std::string& highlight);

// Shown list from the full list: stocks below the minimum price are dropped (a stock without a
// last price whenever the minimum is above 0); a badge whose symbol is the highlight text is
// highlighted.
void FilterBadges(const StrengthBadgeList& full, StrengthBadgeList& shown, double minPrice,
                  const std::string& highlight);

// Stable sort: lower kinds first in either direction, then by the column's key and
// tie-break. Columns outside 1..4 and lists of fewer than 2 badges stay as they are.
void SortBadges(StrengthBadgeList& list, int column, bool ascending);

// Sets every badge's highlight from the text; true when any badge changed.
bool HighlightBadges(StrengthBadgeList& list, const std::string& highlight);
