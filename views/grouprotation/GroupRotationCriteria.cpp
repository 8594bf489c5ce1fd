/*
 * Turns a directory id into a page with its market, sector and group ids, gives that page its
 * caption, and writes or reads the whole settings record in a store. Saving and loading mirror
 * each other: the groups must be opened and closed in the same order on both sides, while the
 * records inside a group are matched by tag and may come in any order. Days, spacing and minimum
 * price are checked while loading, so a stored value outside their rules does not reach the
 * record.
 */
#include "views/grouprotation/GroupRotationCriteria.h"

#include "core/store/FlexiStore.h"
#include "dataservice/GroupSectorDirectory.h"
#include "views/grouprotation/StrengthBadge.h"

#include <algorithm>
#include <cmath>

void GroupStrengthCriteria::SetPageFromId(int id, const GroupSectorDirectory& directory)
{
    const GroupSectorRecord& item = directory.FindGroup(id);
    // A lookup counts as a hit only when the returned record carries the id that was asked for.
    if (item.id != id || item.kind == GROUPSECTOR_NONE)
    {
        page = pageMarket;
        return;
    }
    switch (item.kind)
    {
    case GROUPSECTOR_ROOT:
        page = pageMarket;
        marketId = id;
        sectorId = -1;
        groupId = -1;
        break;
    // Levels below the chosen one are set to -1, so a group picked earlier does not linger beside
    // a newly chosen sector.
    case GROUPSECTOR_FIRST_LEVEL:
        page = pageSector;
        sectorId = id;
        groupId = -1;
        marketId = item.parentId;
        break;
    // Every other kind is taken as a group. Its record names only its direct parent, the sector,
    // so the market comes from the directory itself.
    default:
        page = pageGroup;
        groupId = id;
        sectorId = item.parentId;
        marketId = directory.GetMarket().id;
        break;
    }
}

std::string GroupStrengthCriteria::GetPageText(const GroupSectorDirectory& directory) const
{
    switch (page)
    {
    case pageMarket:
        return directory.GetMarket().name;
    case pageSector:
        return directory.GetSectorName(sectorId);
    case pageGroup:
        return directory.GetGroupName(groupId);
    case pageRotatingUp:
        return "Groups Rotating Up";
    case pageRotatingDown:
        return "Groups Rotating Down";
    case pageStrengthUp:
        return "Groups with Strength Up";
    case pageStrengthDown:
        return "Groups with Strength Down";
    default:
        return {};
    }
}

void GroupStrengthCriteria::Save(CFlexiStore& store, int linkChannel) const
{
    store.BeginGroup();
    store.WriteInt(kTagLinkChannel, linkChannel);
    store.EndGroup();
    // D and E hold no records of their own and only wrap F; Load has to step through the same
    // three levels to reach the fields.
    store.BeginGroup(); // D
    store.BeginGroup(); // E
    store.BeginGroup(); // F
    store.WriteInt(kTagPage, page);
    store.WriteInt(kTagSort, sortOrder);
    store.WriteInt(kTagAscending, ascending ? 1 : 0);
    store.WriteInt(kTagMarket, marketId);
    store.WriteInt(kTagSector, sectorId);
    store.WriteInt(kTagGroup, groupId);
    store.WriteInt(kTagSelected, selectedIndex);
    store.WriteInt(kTagLongTrend, longTrend ? 1 : 0);
    store.WriteInt(kTagAsOf, asOfDate);
    store.WriteInt(kTagDays, days);
    store.WriteInt(kTagSpacing, spacing);
    store.WriteDouble(kTagMinPrice, minPrice);
    store.EndGroup();
    store.EndGroup();
    store.EndGroup();
}

void GroupStrengthCriteria::Load(CFlexiStore& store, int& linkChannel)
{
    store.BeginGroup(); // C
    // Makes the override win in either order: 357 = 2 followed by 105 = 4 gives 4, and so does 105
    // = 4 followed by 357 = 2.
    bool overridden = false;
    while (const FlexiRecord* record = store.ReadNext())
    {
        if (record->tag == kTagLinkChannelOverride)
        {
            linkChannel = record->GetInt();
            overridden = true;
        }
        else if (record->tag == kTagLinkChannel && !overridden)
        {
            linkChannel = record->GetInt();
        }
    }
    store.EndGroup();
    store.BeginGroup(); // D
    store.BeginGroup(); // E
    store.BeginGroup(); // F
    while (const FlexiRecord* record = store.ReadNext())
    {
        const int value = record->GetInt();
        switch (record->tag)
        {
        case kTagPage:
            page = static_cast<currentpage_t>(value);
            break;
        case kTagSort:
            sortOrder = static_cast<sortorder_t>(value);
            break;
        case kTagAscending:
            ascending = value != 0;
            break;
        case kTagMarket:
            marketId = value;
            break;
        case kTagSector:
            sectorId = value;
            break;
        case kTagGroup:
            groupId = value;
            break;
        case kTagSelected:
            selectedIndex = value;
            break;
        case kTagLongTrend:
            longTrend = value != 0;
            break;
        case kTagAsOf:
            asOfDate = value;
            break;
        case kTagDays:
            // The limits of the bar's fields apply here too: a stored 250 loads as 99 and a stored
            // 0 as 1.
            days = std::clamp(value, kMinDaysOrSpacing, kMaxDaysOrSpacing);
            break;
        case kTagSpacing:
            spacing = std::clamp(value, kMinDaysOrSpacing, kMaxDaysOrSpacing);
            break;
        case kTagMinPrice:
            // An infinite or NaN price is dropped and the previous minimum stays.
            if (std::isfinite(record->GetDouble()))
                minPrice = record->GetDouble();
            break;
        // Unknown tags are skipped, so an extra record does not stop the load.
        default:
            break;
        }
    }
    store.EndGroup();
    store.EndGroup();
    store.EndGroup();
}

badgesettings::BadgeWESettings GroupStrengthCriteria::MakeBadgeSettings() const
{
    // The sort order, as-of date and minimum price are not handed over here.
    return badgesettings::BadgeWESettings::FromCriteria(days, longTrend, spacing, page);
}
