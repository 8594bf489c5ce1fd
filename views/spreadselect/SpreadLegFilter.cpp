#include "views/spreadselect/SpreadLegFilter.h"

#include "core/store/FlexiStore.h"

namespace spreadlegfilter
{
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

struct IntField
{
    std::int32_t tag;
    std::int32_t SpreadLegFilter::*field;
};
struct DoubleField
{
    std::int32_t tag;
    double SpreadLegFilter::*field;
};

constexpr IntField kInts[] = {
    {kLongDeltaOn, &SpreadLegFilter::longDeltaOn},   {kLongDaysOn, &SpreadLegFilter::longDaysOn},
    {kLongDaysMin, &SpreadLegFilter::longDaysMin},   {kLongDaysMax, &SpreadLegFilter::longDaysMax},
    {kShortDeltaOn, &SpreadLegFilter::shortDeltaOn}, {kShortDaysOn, &SpreadLegFilter::shortDaysOn},
    {kShortDaysMin, &SpreadLegFilter::shortDaysMin}, {kShortDaysMax, &SpreadLegFilter::shortDaysMax},
    {kNetDeltaOn, &SpreadLegFilter::netDeltaOn},
};
constexpr DoubleField kDoubles[] = {
    {kLongDeltaMin, &SpreadLegFilter::longDeltaMin},   {kLongDeltaMax, &SpreadLegFilter::longDeltaMax},
    {kShortDeltaMin, &SpreadLegFilter::shortDeltaMin}, {kShortDeltaMax, &SpreadLegFilter::shortDeltaMax},
    {kNetDeltaMin, &SpreadLegFilter::netDeltaMin},     {kNetDeltaMax, &SpreadLegFilter::netDeltaMax},
};
} // namespace spreadlegfilter

const std::array<const char*, SpreadLegFilter::kCount> SpreadLegFilter::kStrategyNames = {
    "Bull Call Spread", "Bull Put Spread", "Bear Call Spread", "Bear Put Spread",
    "Bull Call Diagonal Spread"};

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
    using namespace spreadlegfilter;
    store.BeginGroup();
    store.WriteInt(kLongDeltaOn, longDeltaOn);
    store.WriteDouble(kLongDeltaMin, longDeltaMin);
    store.WriteDouble(kLongDeltaMax, longDeltaMax);
    store.WriteInt(kLongDaysOn, longDaysOn);
    store.WriteInt(kLongDaysMin, longDaysMin);
    store.WriteInt(kLongDaysMax, longDaysMax);
    store.WriteInt(kShortDeltaOn, shortDeltaOn);
    store.WriteDouble(kShortDeltaMin, shortDeltaMin);
    store.WriteDouble(kShortDeltaMax, shortDeltaMax);
    store.WriteInt(kShortDaysOn, shortDaysOn);
    store.WriteInt(kShortDaysMin, shortDaysMin);
    store.WriteInt(kShortDaysMax, shortDaysMax);
    store.WriteInt(kNetDeltaOn, netDeltaOn);
    store.WriteDouble(kNetDeltaMin, netDeltaMin);
    store.WriteDouble(kNetDeltaMax, netDeltaMax);
    store.EndGroup();
}

void SpreadLegFilter::Load(CFlexiStore& store)
{
    store.BeginGroup();
    while (const FlexiRecord* record = store.ReadNext())
    {
        if (record->kind == CFlexiStore::kindNone)
            break;
        for (const spreadlegfilter::IntField& entry : spreadlegfilter::kInts)
            if (entry.tag == record->tag)
                this->*entry.field = record->GetInt();
        for (const spreadlegfilter::DoubleField& entry : spreadlegfilter::kDoubles)
            if (entry.tag == record->tag)
                this->*entry.field = record->GetDouble();
    }
    store.EndGroup();
}

std::array<SpreadLegFilter, SpreadLegFilter::kCount> SpreadLegFilter::Factory()
{
    std::array<SpreadLegFilter, kCount> filters;
    filters[0].Set(0, 0.45, 0.6, 0, 30, 60, 0, 0.2, 0.4, 0, 0, 0, 1, 0.12, 0.3);
    filters[1].Set(0, 0, 0, 0, 0, 0, 1, -0.55, -0.3, 0, 30, 60, 0, 0.12, 0.3);
    filters[2].Set(0, 0, 0, 0, 0, 0, 1, 0.3, 0.55, 0, 30, 60, 0, 0.12, 0.3);
    filters[3].Set(1, -0.6, -0.45, 0, 30, 60, 1, -0.4, -0.2, 0, 0, 0, 0, 0.12, 0.3);
    filters[4].Set(1, 0.55, 0.65, 1, 80, 120, 1, 0.25, 0.45, 1, 30, 45, 0, 0.12, 0.3);
    return filters;
}
