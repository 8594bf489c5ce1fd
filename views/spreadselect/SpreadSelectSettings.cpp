/*
 * Saves the spread selector's criteria to a tagged store, loads them back and sets their defaults;
 * small helpers here also fill strike zones and describe a grid column. Save writes one outer
 * group holding two inner ones: a header of tagged values, then the leg filters and the spread
 * filters. Load walks the same nesting through LoadHeader and LoadFilters, so a change to the
 * layout must be made on both sides. Header records are matched by tag, and a tag absent from the
 * page leaves its field as it was, except for the expirations, which are emptied first.
 */
#include "views/spreadselect/SpreadSelectSettings.h"

#include "core/store/FlexiStore.h"
#include "core/util/DateTime.h"
#include "options/spread/StrategyType.h"
#include "views/spreadselect/StrikesExpirationsState.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <optional>
#include <utility>

namespace spreadselectsettings
{
// These numbers are the stored format: Save writes them and LoadHeader switches on them, so
// changing one makes pages already saved lose that value.
enum Tag : std::int32_t
{
    kSymbol = 102,
    kLinkChannel = 357,
    kTypeBitCount = 608,
    kTypeBytes = 607,
    kNumberOfStrikes = 515,
    kStartingStrike = 511,
    kMinimumRange = 603,
    kMaximumRange = 683,
    kExpirationCount = 604,
    kExpiration = 512,
    kDirection = 605,
    kLayoutFlag = 524,
    kUseFilters = 432,
    kUseOptionSpreadFilters = 778,
    kHideTargetColumns = 180,
    // Older pages.
    kTypeMask = 500,
    kOldLinkChannel = 105,
    kOlderLinkChannel = 516,
};

// A strike or range read from a page that is infinite or no number keeps what was there.
double FiniteOr(double value, double kept)
{
    // NaN and both infinities fail the test, so a bad number in a page cannot replace a usable
    // setting.
    return std::isfinite(value) ? value : kept;
}

// Bit 17 of the old type mask stood for Long Stock.
constexpr int kOldLongStockBit = 17;

// The link channel tags of one load, the newest form last.
struct LinkTags
{
    std::optional<std::int32_t> old105;
    std::optional<std::int32_t> old516;
    std::optional<std::int32_t> current;

    std::int32_t Resolve(std::int32_t fallback) const
    {
        // Tag 105 wins over 516, and 516 over 357, wherever they stood in the page. With 516
        // holding 3 and 357 holding 5 the result is 3; with none of them it is the fallback.
        return old105.value_or(old516.value_or(current.value_or(fallback)));
    }
};
} // namespace spreadselectsettings

void StrikeZoneLevels::Set(double upperMarkValue, double upperLowValue, double upperHighValue,
                           double lowerMarkValue, double lowerLowValue, double lowerHighValue)
{
    upperMark = upperMarkValue;
    upperLow = upperLowValue;
    upperHigh = upperHighValue;
    lowerMark = lowerMarkValue;
    lowerLow = lowerLowValue;
    lowerHigh = lowerHighValue;
}

void StrikeZoneLevels::Clear()
{
    // DBL_MIN marks a level as not set. It is the smallest positive normal double, not a negative
    // number, so a test for "above 0" would take an unset level for a real one.
    Set(DBL_MIN, DBL_MIN, DBL_MIN, DBL_MIN, DBL_MIN, DBL_MIN);
}

// The fourth argument is accepted but ignored; the last one only picks between the two cell
// formats.
SpreadSelectColumn::SpreadSelectColumn(std::int32_t columnId, std::string headerText,
                                       std::int32_t columnWidth, std::int32_t, bool severalLines)
    : id(columnId), header(std::move(headerText)), width(columnWidth),
      format(severalLines ? kMultiLineFormat : kSingleLineFormat)
{
}

SpreadSelectSettings::SpreadSelectSettings(std::function<void()> setupColumns, std::int32_t channel)
    : linkChannel(channel), m_setupColumns(std::move(setupColumns))
{
    // The bit set gets its size before any bit is set. These three types are the selection until a
    // page or the user replaces it.
    strategyTypes.Create(strategy_type::SetBitCount);
    for (StrategyType type :
         {strategy_type::BullCallSpread, strategy_type::BullPutSpread, strategy_type::BearCallSpread})
        strategyTypes.SetBit(type);
    optionSpreadFilters.ReadDefault();
}

// Runs the column set-up on each call, even when the flag does not change. LoadHeader writes the
// field directly, so loading a page does not trigger it.
void SpreadSelectSettings::SetHideTargetColumns(bool hide)
{
    // Stored before the callback runs, so that a set-up reading the flag sees the new value.
    hideTargetColumns = hide;
    if (m_setupColumns)
        m_setupColumns();
}

void SpreadSelectSettings::Save(CFlexiStore& store) const
{
    using namespace spreadselectsettings;
    store.BeginGroup();
    store.BeginGroup();
    store.WriteString(kSymbol, symbol);
    store.WriteInt(kLinkChannel, linkChannel);
    const int bitCount = strategyTypes.GetBitCount();
    // Must come before the bytes: LoadHeader uses the count to cut the blob's padding bits when it
    // reaches them.
    store.WriteInt(kTypeBitCount, bitCount);
    // Rounds up to whole bytes: 17 bits take (17 + 7) / 8 = 3 bytes.
    store.WriteBlob(kTypeBytes, strategyTypes.GetBytes().data(),
                    static_cast<std::size_t>((bitCount + 7) / 8));
    store.WriteInt(kNumberOfStrikes, numberOfStrikes);
    store.WriteDouble(kStartingStrike, startingStrike);
    store.WriteDouble(kMinimumRange, minimumRange);
    store.WriteDouble(kMaximumRange, maximumRange);
    // The count precedes its records because LoadHeader reads that many records right after it; an
    // expiration record met elsewhere is skipped as an unknown tag.
    store.WriteInt(kExpirationCount, static_cast<std::int32_t>(expirations.size()));
    for (std::int32_t expiration : expirations)
        store.WriteInt(kExpiration, expiration);
    store.WriteInt(kDirection, direction);
    store.WriteInt(kLayoutFlag, layoutFlag ? 1 : 0);
    store.WriteInt(kUseFilters, useFilters ? 1 : 0);
    store.WriteInt(kUseOptionSpreadFilters, useOptionSpreadFilters ? 1 : 0);
    store.WriteInt(kHideTargetColumns, hideTargetColumns ? 1 : 0);
    store.EndGroup();
    store.BeginGroup();
    for (const SpreadLegFilter& filter : legFilters)
        filter.Save(store);
    optionSpreadFilters.Save(store);
    store.EndGroup();
    store.EndGroup();
}

void SpreadSelectSettings::Load(CFlexiStore& store)
{
    // LoadHeader appends to this list, so without the clear a second load would pile its dates on
    // top of the earlier ones.
    expirations.clear();
    store.BeginGroup();
    LoadHeader(store);
    LoadFilters(store);
    store.EndGroup();
}

void SpreadSelectSettings::LoadHeader(CFlexiStore& store)
{
    using namespace spreadselectsettings;
    LinkTags links;
    // Stays -1 until a bit count is read; the type bytes are then taken at their full length.
    int bitCount = -1;
    store.BeginGroup();
    while (const FlexiRecord* record = store.ReadNext())
    {
        if (record->kind == CFlexiStore::kindNone)
            break;
        switch (record->tag)
        {
        case kSymbol:
            if (const char* text = record->GetString())
                symbol = text;
            break;
        case kLinkChannel:
            links.current = record->GetInt();
            break;
        case kOldLinkChannel:
            links.old105 = record->GetInt();
            break;
        case kOlderLinkChannel:
            links.old516 = record->GetInt();
            break;
        case kTypeBitCount:
            bitCount = record->GetInt();
            break;
        case kTypeBytes:
        {
            std::int32_t length = 0;
            const std::uint8_t* bytes = record->GetBlob(length);
            // Widened to 64 bits before multiplying, since a large byte length times 8 can
            // overflow 32 bits.
            const std::int64_t available = std::int64_t{length} * 8;
            // The smaller of the stored count and the bits present: 3 bytes give 24, so a count of
            // 20 takes 20 and a count of 40 takes 24.
            const std::int64_t taken = bitCount >= 0 && bitCount < available ? bitCount : available;
            // Drops the earlier selection first, so a record without bytes leaves no type selected
            // rather than the defaults.
            strategyTypes.ClearAll();
            if (bytes != nullptr)
                strategyTypes.SetBytes(bytes, static_cast<int>(std::min<std::int64_t>(taken, INT32_MAX)));
            break;
        }
        case kTypeMask:
        {
            // Unsigned, so that testing bit 31 is well defined.
            const auto mask = static_cast<std::uint32_t>(record->GetInt());
            strategyTypes.ClearAll();
            // Each old bit keeps its number as the type's bit, except bit 17, which is moved to
            // the present Long Stock bit.
            for (int bit = 0; bit < 32; ++bit)
                if (mask & (1u << bit))
                    strategyTypes.SetBit(bit == kOldLongStockBit ? strategy_type::LongStock : bit);
            break;
        }
        case kNumberOfStrikes:
            // Held to what the strike count field takes.
            numberOfStrikes = std::clamp(record->GetInt(), 0, StrikesExpirationsState::kMaxStrikes);
            break;
        case kStartingStrike:
            startingStrike = FiniteOr(record->GetDouble(), startingStrike);
            break;
        case kMinimumRange:
            minimumRange = FiniteOr(record->GetDouble(), minimumRange);
            break;
        case kMaximumRange:
            maximumRange = FiniteOr(record->GetDouble(), maximumRange);
            break;
        case kExpirationCount:
        {
            // The count's records follow it; a file that ends early ends the list.
            const std::int32_t count = record->GetInt();
            // A zero or negative count reads nothing. A record that is not an integer uses up one
            // of the count without adding a date, and the break below leaves only this loop, not
            // the header loop.
            for (std::int32_t i = 0; i < count; ++i)
            {
                const FlexiRecord* expiration = store.ReadNext();
                if (expiration == nullptr || expiration->kind == CFlexiStore::kindNone)
                    break;
                if (expiration->kind == CFlexiStore::kindInt)
                    expirations.push_back(StartOfTradingDay(expiration->GetInt()));
            }
            break;
        }
        case kDirection:
            direction = record->GetInt();
            break;
        case kLayoutFlag:
            // Only a stored 1 turns a flag on; any other number reads as off.
            layoutFlag = record->GetInt() == 1;
            break;
        case kUseFilters:
            useFilters = record->GetInt() == 1;
            break;
        case kUseOptionSpreadFilters:
            useOptionSpreadFilters = record->GetInt() == 1;
            break;
        case kHideTargetColumns:
            hideTargetColumns = record->GetInt() == 1;
            break;
        default:
            break;
        }
    }
    store.EndGroup();
    // Resolved after the loop because the tags may come in any order; a page with none of them
    // keeps the channel already set.
    linkChannel = links.Resolve(linkChannel);
}

void SpreadSelectSettings::LoadFilters(CFlexiStore& store)
{
    store.BeginGroup();
    // The filters carry no index here, so they must be read in the order Save wrote them, with the
    // spread filters last.
    for (SpreadLegFilter& filter : legFilters)
        filter.Load(store);
    optionSpreadFilters.Load(store);
    store.EndGroup();
}
