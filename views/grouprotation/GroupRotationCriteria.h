#pragma once
// The group rotation view's settings, one plain record that its header, criteria bar and data
// side read and write, and the bundle of signals through which the view tells its children
// what to show. UI thread only.

#include "core/util/BoostSignal.h"

#include <cstdint>
#include <string>

class CFlexiStore;
class GroupSectorDirectory;

namespace badgesettings
{
struct BadgeWESettings;
}

struct GroupStrengthCriteria
{
    enum currentpage_t : int
    {
        pageMarket = 1,
        pageSector = 2,
        pageGroup = 3,
        pageRotatingUp = 4,
        pageRotatingDown = 5,
        pageStrengthUp = 6,
        pageStrengthDown = 7,
    };
    enum sortorder_t : int
    {
        sortName = 1,
        sortRotation = 2,
        sortSymbol = 3,
        sortStrength = 4,
    };

    // Tags of the page record.
    static constexpr int kTagPage = 527;
    static constexpr int kTagMarket = 528;
    static constexpr int kTagSector = 529;
    static constexpr int kTagGroup = 530;
    static constexpr int kTagSelected = 531;
    static constexpr int kTagSort = 532;
    static constexpr int kTagAscending = 533;
    static constexpr int kTagLongTrend = 534;
    static constexpr int kTagAsOf = 535;
    // Days and spacing as the criteria bar's fields take them.
    static constexpr int kMinDaysOrSpacing = 1;
    static constexpr int kMaxDaysOrSpacing = 99;
    static constexpr int kTagDays = 536;
    static constexpr int kTagSpacing = 537;
    static constexpr int kTagMinPrice = 517;
    static constexpr int kTagLinkChannel = 357;
    static constexpr int kTagLinkChannelOverride = 105;

    static constexpr int kDefaultMarketId = 20000;

    currentpage_t page = pageMarket;
    sortorder_t sortOrder = sortName;
    int marketId = kDefaultMarketId;
    int sectorId = -1;
    int groupId = -1;
    int selectedIndex = 0;
    bool ascending = true;
    bool longTrend = false;
    std::int32_t asOfDate = -1; // local seconds; -1 "Current"
    int days = 10;              // 1..99, sent as NumBars
    int spacing = 1;            // 1..99, pixels between two day columns of a badge
    double minPrice = 5.0;      // lowest last price of a stock badge

    static bool IsFilterPage(int page) { return page >= pageRotatingUp && page <= pageStrengthDown; }

    // Market, sector or group page of a directory id; an id the directory lacks gives the
    // market page and leaves the three ids as they were.
    void SetPageFromId(int id, const GroupSectorDirectory& directory);
    // The page's caption: a directory name or the filter's text; empty for any other page.
    std::string GetPageText(const GroupSectorDirectory& directory) const;

    // Groups C { 357 } and D { E { F { the fields } } } inside the view's settings group.
    void Save(CFlexiStore& store, int linkChannel) const;
    // Reads the same layout; a missing record leaves its field (and the channel) as it was,
    // and a record 105 beside 357 gives the channel.
    void Load(CFlexiStore& store, int& linkChannel);

    badgesettings::BadgeWESettings MakeBadgeSettings() const;
};

// What the view tells its children, in the order the children connect to them.
struct GroupStrengthSignals
{
    boost::signals2::signal<void(int)> selectedIndexSignal;
    boost::signals2::signal<void(int, GroupStrengthCriteria::currentpage_t)> badgeCountSignal;
    boost::signals2::signal<void(int, int, int, GroupStrengthCriteria::currentpage_t)> breadcrumbSignal;
    boost::signals2::signal<void(const badgesettings::BadgeWESettings&)> badgeSettingsSignal;
    boost::signals2::signal<void()> resetSignal;
    boost::signals2::signal<void(GroupStrengthCriteria::sortorder_t, bool)> sortSignal;
};
