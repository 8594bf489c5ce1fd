#pragma once
// Everything spread select keeps with the page: the symbol and link channel,
// the strategy types it lists, the header's values, the five per-strategy
// filters and the option spread filters; beside them the view's own column,
// sort and strike-zone state, which is rebuilt rather than stored.
// UI thread only.

#include "core/util/BitArray.h"
#include "ui/table/GridCtrl.h"
#include "views/spreadselect/SpreadFilterSettings.h"
#include "views/spreadselect/SpreadLegFilter.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

class CFlexiStore;

// The ideal strike zones above and below the price for one expiration.
// Cleared levels are DBL_MIN (no value).
struct StrikeZoneLevels
{
    double upperMark = 0.0;
    double upperLow = 0.0;
    double upperHigh = 0.0;
    double lowerMark = 0.0;
    double lowerLow = 0.0;
    double lowerHigh = 0.0;

    void Set(double upperMarkValue, double upperLowValue, double upperHighValue, double lowerMarkValue,
             double lowerLowValue, double lowerHighValue);
    void Clear();
};

// One column of the spread grid.
struct SpreadSelectColumn
{
    // Centred both ways, no prefix processing, end ellipsis; one line unless
    // the header has several.
    static constexpr std::uint32_t kSingleLineFormat = 0x8825;
    static constexpr std::uint32_t kMultiLineFormat = 0x8805;

    SpreadSelectColumn(std::int32_t columnId, std::string headerText, std::int32_t columnWidth,
                       std::int32_t ignored, bool severalLines);

    std::int32_t id = 0;
    std::string header;
    std::int32_t width = 0;
    std::int32_t reserved = 0;
    std::uint32_t format = kSingleLineFormat;
};

class SpreadSelectSettings
{
public:
    // `setupColumns` is the view's column set-up, run when the target and
    // expiration columns are shown or hidden; it may be empty. The option
    // spread filters come from the user folder's "Default.osf" when it opens.
    SpreadSelectSettings(std::function<void()> setupColumns, std::int32_t linkChannel);

    // The page record: one group holding the header group and the filter group.
    void Save(CFlexiStore& store) const;
    void Load(CFlexiStore& store);

    void SetHideTargetColumns(bool hide);

    std::string symbol;
    CBitArray strategyTypes; // strategy_type::SetBitCount bits
    std::vector<SpreadSelectColumn> columns;
    std::vector<GridSortKey> sortKeys{{0, true}, {3, true}, {4, true}};
    std::vector<GridSortKey> secondSortKeys{{3, true}, {4, true}};
    std::vector<std::int32_t> expirations;
    std::map<std::int32_t, StrikeZoneLevels> zoneLevels;
    double startingStrike = 0.0;
    std::int32_t numberOfStrikes = 0;
    double minimumRange = 0.0;
    double maximumRange = 0.0;
    std::int32_t direction = 0;
    // Inverted by one of the view's header callbacks, which then lays the view out again.
    bool layoutFlag = true;
    bool useFilters = false;
    bool useOptionSpreadFilters = false;
    bool hideTargetColumns = true;
    std::array<SpreadLegFilter, SpreadLegFilter::kCount> legFilters = SpreadLegFilter::Factory();
    SpreadFilterSettings optionSpreadFilters;
    std::int32_t linkChannel = 0;

    // Kept by the view; not stored.
    double targetPrice = 0.0;
    std::int32_t targetDate = -1;

private:
    void LoadHeader(CFlexiStore& store);
    void LoadFilters(CFlexiStore& store);

    std::function<void()> m_setupColumns;
};
