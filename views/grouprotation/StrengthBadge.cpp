/*
 * Turns the service's JSON into strength badges and prepares lists of them for display. ParseBadge
 * names a badge from the directory or the symbol list, gathers its daily points and derives a
 * rotation score from them. While a request runs, PrefillBadges keeps the usable badges and adds a
 * placeholder; afterwards FilterBadges builds the shown list from the full one. Sorting and
 * highlighting work on a list in place. Points are expected oldest first, since the score and the
 * trend comparison read them from the back.
 */
#include "views/grouprotation/StrengthBadge.h"

#include "core/util/DateTime.h"
#include "core/util/JsonAccess.h"
#include "dataservice/GroupSectorDirectory.h"
#include "dataservice/SymbolList.h"

#include <algorithm>
#include <cfloat>
#include <cstdlib>

namespace badgesettings
{
BadgeWESettings BadgeWESettings::FromCriteria(int days, bool longTrend, int spacing, int page)
{
    BadgeWESettings settings;
    settings.days = days;
    settings.longTrend = longTrend ? 1 : 0;
    settings.spacing = spacing;
    // Pages 1 to 3 are their own layout, 4 to 7 use layout 2 and others use 3: page 5 gives 2,
    // while 0 and 8 give 3.
    settings.layoutKind = page >= 1 && page <= 3 ? page : (page >= 4 && page <= 7 ? 2 : 3);
    return settings;
}
} // namespace badgesettings

int ComputeRotationScore(const std::vector<strength_point_s>& points)
{
    // Counts back from the newest point. A rise in the newest gives 9999999 and one two points
    // earlier 9999997; falls give the same numbers negated. Ascending order therefore runs from
    // the latest falls through 0 to the latest rises.
    int n = 1;
    for (auto point = points.rbegin(); point != points.rend(); ++point, ++n)
    {
        // Compared, not cast: only a value of at least 1 in size counts (DBL_MIN, the
        // missing value, does not), and a huge or non-number reply keeps its sign or is skipped.
        const double rotation = point->mrotate;
        if (rotation >= 1.0)
            return 10000000 - n;
        if (rotation <= -1.0)
            return n - 10000000;
    }
    return 0;
}

std::int32_t BadgeDayFromKey(const std::string& key)
{
    // At most nine digits keep the value within a 32-bit long, so strtol cannot overflow; signs,
    // spaces and other characters give -1.
    if (key.empty() || key.size() > 9 ||
        !std::all_of(key.begin(), key.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return -1;
    const long value = std::strtol(key.c_str(), nullptr, 10);
    // The service writes OLE day numbers (five digits in this era); yyyymmdd dates are
    // taken too, as the other users of this endpoint receive them.
    if (value >= 10000000)
        return DateFromYyyymmdd(static_cast<int>(value));
    return TimeFromVariantTime(static_cast<double>(value));
}

strength_badge_s ParseBadge(const Json::Value& element, const GroupSectorDirectory& directory,
                            const SymbolList& symbols)
{
    strength_badge_s badge;
    badge.symbol = JsonGetString(element, "Symbol");
    // The directory is asked first, so a name found in both places becomes a market, sector or
    // group and not a stock.
    const GroupSectorRecord& item = directory.FindByName(badge.symbol);
    if (item.kind != GROUPSECTOR_NONE)
    {
        badge.dir_id = item.id;
        badge.name = item.name;
        badge.kind = item.kind == GROUPSECTOR_ROOT
                         ? strength_badge_s::kindMarket
                         : (item.kind == GROUPSECTOR_FIRST_LEVEL ? strength_badge_s::kindSector
                                                                 : strength_badge_s::kindGroup);
    }
    else if (const SymbolListRecord* record = symbols.Find(badge.symbol))
    {
        badge.name = record->name;
        badge.kind = strength_badge_s::kindStock;
    }
    else
    {
        // A symbol unknown to both takes the directory's empty record but counts as a stock, so
        // the price filter applies to it too.
        badge.dir_id = GroupSectorDirectory::GetEmptyRecord().id;
        badge.name = GroupSectorDirectory::GetEmptyRecord().name;
        badge.kind = strength_badge_s::kindStock;
    }
    // An element that is no object still yields a badge, without points and with a score of 0.
    if (element.isObject())
    {
        const Json::Value* data = element.find("Data", "Data" + 4);
        if (data != nullptr && data->isObject())
        {
            // JsonCpp gives the member names in sorted order, so day keys of equal length come
            // oldest first, as the score needs.
            for (const std::string& key : data->getMemberNames())
            {
                const Json::Value& values = (*data)[key];
                strength_point_s point;
                point.time = BadgeDayFromKey(key);
                point.mtrend = JsonGetDouble(values, "mtrend");
                point.ltrend = JsonGetDouble(values, "ltrend");
                point.mrotate = JsonGetDouble(values, "mrotate");
                badge.points.push_back(point);
            }
        }
        const Json::Value* extra = element.find("AdditionalData", "AdditionalData" + 14);
        if (extra != nullptr && extra->isObject())
        {
            badge.civc90rng = JsonGetDouble(*extra, "civc90rng");
            badge.civp90rng = JsonGetDouble(*extra, "civp90rng");
            badge.last = JsonGetDouble(*extra, "last");
        }
    }
    // Must follow the loop above, because the score is taken from the finished points.
    badge.rotation_score = ComputeRotationScore(badge.points);
    return badge;
}

strength_badge_s MakePlaceholderBadge()
{
    strength_badge_s badge;
    badge.name = kRequestingDataText;
    badge.kind = strength_badge_s::kindPlaceholder;
    return badge;
}

void PrefillBadges(StrengthBadgeList& shown, const std::vector<std::string>& requested, int page,
                   const std::string& highlight)
{
    StrengthBadgeList kept;
    for (strength_badge_s& badge : shown)
    {
        // The page number is also a limit on the kind: a badge whose kind is not below it is
        // dropped even if it was requested.
        if (badge.kind < page &&
            std::find(requested.begin(), requested.end(), badge.symbol) != requested.end())
        {
            // Set before the move below, which may leave the badge's symbol empty.
            badge.highlighted = !highlight.empty() && highlight == badge.symbol;
            kept.push_back(std::move(badge));
        }
    }
    // The placeholder is added even when no badge was kept, so the list is never empty while data
    // is awaited.
    kept.push_back(MakePlaceholderBadge());
    shown = std::move(kept);
}

void FilterBadges(const StrengthBadgeList& full, StrengthBadgeList& shown, double minPrice,
                  const std::string& highlight)
{
    // The full list is copied from and left unchanged, so another minimum can be applied later.
    // The two arguments must be different lists, or this would empty the source.
    shown.clear();
    for (const strength_badge_s& badge : full)
    {
        // A missing last price is DBL_MIN, below any positive minimum.
        if (badge.kind == strength_badge_s::kindStock && badge.last < minPrice)
            continue;
        shown.push_back(badge);
        // Only switches the flag on; a badge already highlighted in the full list stays so.
        if (!highlight.empty() && highlight == badge.symbol)
            shown.back().highlighted = true;
    }
}

namespace strengthbadge_detail
{
// Negative, 0 or positive as a goes before, with or after b by the column's key alone.
int CompareKey(const strength_badge_s& a, const strength_badge_s& b, int column)
{
    switch (column)
    {
    case 1:
        return a.name.compare(b.name);
    case 2:
        return a.rotation_score < b.rotation_score ? -1 : (a.rotation_score > b.rotation_score ? 1 : 0);
    case 3:
        return a.symbol.compare(b.symbol);
    default:
    {
        // Compares trends from the newest point back, and the first pair that differs decides: 3
        // then 5 goes before 4 then 5, because the newest are equal and 3 is less than 4.
        auto pa = a.points.rbegin();
        auto pb = b.points.rbegin();
        for (; pa != a.points.rend() && pb != b.points.rend(); ++pa, ++pb)
        {
            if (pa->mtrend != pb->mtrend)
                return pa->mtrend < pb->mtrend ? -1 : 1;
        }
        return 0;
    }
    }
}
} // namespace strengthbadge_detail

// Sorts by kind, then by the column, then by symbol. A column outside 1 to 4 leaves the order as
// it is.
void SortBadges(StrengthBadgeList& list, int column, bool ascending)
{
    if (list.size() < 2 || column < 1 || column > 4)
        return;
    std::stable_sort(list.begin(), list.end(),
                     [column, ascending](const strength_badge_s& a, const strength_badge_s& b)
                     {
                         // Kinds keep their ascending order even in a descending sort, so the
                         // direction reverses badges only within their kind.
                         if (a.kind != b.kind)
                             return a.kind < b.kind;
                         int order = strengthbadge_detail::CompareKey(a, b, column);
                         if (order == 0 && column != 3)
                             order = a.symbol.compare(b.symbol);
                         // Equal badges give false in both directions, as the sort requires; the
                         // stable sort then keeps their order.
                         return ascending ? order < 0 : order > 0;
                     });
}

// Tells whether a flag changed, so a caller can skip needless work. An empty highlight clears
// every flag.
bool HighlightBadges(StrengthBadgeList& list, const std::string& highlight)
{
    bool changed = false;
    for (strength_badge_s& badge : list)
    {
        const bool on = !highlight.empty() && highlight == badge.symbol;
        changed = changed || on != badge.highlighted;
        badge.highlighted = on;
    }
    return changed;
}
