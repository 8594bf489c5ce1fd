/*
 * Holds the delta and day limits for a spread's long and short legs plus its net delta, and stores
 * them as one group of tagged records. Save and Load share a table of member pointers, so both
 * cover the same fields. Factory builds one starting filter per strategy by passing full rows of
 * values to Set.
 */
#include "views/spreadselect/SpreadLegFilter.h"

#include "core/store/FlexiStore.h"

#include <cmath>

namespace spreadlegfilter
{
// These numbers identify the values in stored data, so changing one makes Load skip what was saved
// under the old number. Some also occur in the SpreadFilterSettings table; that works because each
// class reads its own group.
enum Tag : std::int32_t
{
    kLongDeltaOn = 460,
    kLongDeltaMin = 461,
    kLongDeltaMax = 462,
    kLongDaysOn = 463,
    kLongDaysMin = 464,
    kLongDaysMax = 465,
    kShortDeltaOn = 466,
    kShortDeltaMin = 467,
    kShortDeltaMax = 468,
    kShortDaysOn = 469,
    kShortDaysMin = 470,
    kShortDaysMax = 471,
    kNetDeltaOn = 490,
    kNetDeltaMin = 491,
    kNetDeltaMax = 492,
};

// Every field in field order, which is also the order Save writes.
struct Field
{
    std::int32_t tag;
    std::int32_t SpreadLegFilter::*intField; // null for a double field
    double SpreadLegFilter::*doubleField;
};

// Each row sets exactly one of the two pointers, and a null intField sends Save and Load to the
// double.
constexpr Field kFields[] = {
    {kLongDeltaOn, &SpreadLegFilter::longDeltaOn, nullptr},
    {kLongDeltaMin, nullptr, &SpreadLegFilter::longDeltaMin},
    {kLongDeltaMax, nullptr, &SpreadLegFilter::longDeltaMax},
    {kLongDaysOn, &SpreadLegFilter::longDaysOn, nullptr},
    {kLongDaysMin, &SpreadLegFilter::longDaysMin, nullptr},
    {kLongDaysMax, &SpreadLegFilter::longDaysMax, nullptr},
    {kShortDeltaOn, &SpreadLegFilter::shortDeltaOn, nullptr},
    {kShortDeltaMin, nullptr, &SpreadLegFilter::shortDeltaMin},
    {kShortDeltaMax, nullptr, &SpreadLegFilter::shortDeltaMax},
    {kShortDaysOn, &SpreadLegFilter::shortDaysOn, nullptr},
    {kShortDaysMin, &SpreadLegFilter::shortDaysMin, nullptr},
    {kShortDaysMax, &SpreadLegFilter::shortDaysMax, nullptr},
    {kNetDeltaOn, &SpreadLegFilter::netDeltaOn, nullptr},
    {kNetDeltaMin, nullptr, &SpreadLegFilter::netDeltaMin},
    {kNetDeltaMax, nullptr, &SpreadLegFilter::netDeltaMax},
};
} // namespace spreadlegfilter

// The order matches Factory: the name at index 3 belongs to filters[3], so both must be reordered
// together.
const std::array<const char*, SpreadLegFilter::kCount> SpreadLegFilter::kStrategyNames = {
    "Bull Call Spread", "Bull Put Spread", "Bear Call Spread", "Bear Put Spread",
    "Bull Call Diagonal Spread"};

// The arguments run in threes, switch, minimum, maximum: long delta, long days, short delta, short
// days, net delta. Int and double convert silently, so a shifted argument still compiles.
void SpreadLegFilter::Set(std::int32_t longDeltaOnValue, double longDeltaMinValue, double longDeltaMaxValue,
                          std::int32_t longDaysOnValue, std::int32_t longDaysMinValue,
                          std::int32_t longDaysMaxValue, std::int32_t shortDeltaOnValue,
                          double shortDeltaMinValue, double shortDeltaMaxValue, std::int32_t shortDaysOnValue,
                          std::int32_t shortDaysMinValue, std::int32_t shortDaysMaxValue,
                          std::int32_t netDeltaOnValue, double netDeltaMinValue, double netDeltaMaxValue)
{
    longDeltaOn = longDeltaOnValue;
    longDeltaMin = longDeltaMinValue;
    longDeltaMax = longDeltaMaxValue;
    longDaysOn = longDaysOnValue;
    longDaysMin = longDaysMinValue;
    longDaysMax = longDaysMaxValue;
    shortDeltaOn = shortDeltaOnValue;
    shortDeltaMin = shortDeltaMinValue;
    shortDeltaMax = shortDeltaMaxValue;
    shortDaysOn = shortDaysOnValue;
    shortDaysMin = shortDaysMinValue;
    shortDaysMax = shortDaysMaxValue;
    netDeltaOn = netDeltaOnValue;
    netDeltaMin = netDeltaMinValue;
    netDeltaMax = netDeltaMaxValue;
}

void SpreadLegFilter::Save(CFlexiStore& store) const
{
    store.BeginGroup();
    for (const spreadlegfilter::Field& entry : spreadlegfilter::kFields)
    {
        if (entry.intField != nullptr)
            store.WriteInt(entry.tag, this->*entry.intField);
        else
            store.WriteDouble(entry.tag, this->*entry.doubleField);
    }
    store.EndGroup();
}

// Fields without a record keep their present value, and unknown tags are passed over. Unlike
// SpreadFilterSettings, nothing is normalised afterwards, so negative put deltas keep their sign.
void SpreadLegFilter::Load(CFlexiStore& store)
{
    store.BeginGroup();
    while (const FlexiRecord* record = store.ReadNext())
    {
        if (record->kind == CFlexiStore::kindNone)
            break;
        for (const spreadlegfilter::Field& entry : spreadlegfilter::kFields)
        {
            if (entry.tag != record->tag)
                continue;
            if (entry.intField != nullptr)
                this->*entry.intField = record->GetInt();
            else if (std::isfinite(record->GetDouble()))
                // No delta or day bound is infinite or no number: such a record keeps what was there.
                this->*entry.doubleField = record->GetDouble();
        }
    }
    store.EndGroup();
}

std::array<SpreadLegFilter, SpreadLegFilter::kCount> SpreadLegFilter::Factory()
{
    std::array<SpreadLegFilter, kCount> filters;
    // A switch of 0 leaves its bounds stored but off: here long delta keeps 0.45 to 0.6 while only
    // the net delta test, 0.12 to 0.3, is on.
    filters[0].Set(0, 0.45, 0.6, 0, 30, 60, 0, 0.2, 0.4, 0, 0, 0, 1, 0.12, 0.3);
    // Put deltas are signed here, so the minimum is the more negative bound: -0.55, then -0.3.
    filters[1].Set(0, 0, 0, 0, 0, 0, 1, -0.55, -0.3, 0, 30, 60, 0, 0.12, 0.3);
    filters[2].Set(0, 0, 0, 0, 0, 0, 1, 0.3, 0.55, 0, 30, 60, 0, 0.12, 0.3);
    filters[3].Set(1, -0.6, -0.45, 0, 30, 60, 1, -0.4, -0.2, 0, 0, 0, 0, 0.12, 0.3);
    // The one row with day tests on: 80 to 120 days for the long leg and 30 to 45 for the short,
    // so the long leg expires later.
    filters[4].Set(1, 0.55, 0.65, 1, 80, 120, 1, 0.25, 0.45, 1, 30, 45, 0, 0.12, 0.3);
    return filters;
}
