#pragma once
// The simple filter of one two-leg strategy in spread select: ranges of the
// long and the short leg's delta and days till expiration, and of the net
// delta, each with its own switch (int32 0/1). Five of them, one per
// strategy of kStrategyNames, live in the spread-select settings record.

#include <array>
#include <cstdint>

class CFlexiStore;

struct SpreadLegFilter
{
    static constexpr int kCount = 5;
    // Bull Call, Bull Put, Bear Call and Bear Put Spread, Bull Call Diagonal Spread.
    static const std::array<const char*, kCount> kStrategyNames;

    std::int32_t longDeltaOn = 0;
    double longDeltaMin = 0.0;
    double longDeltaMax = 0.0;
    std::int32_t longDaysOn = 0;
    std::int32_t longDaysMin = 0;
    std::int32_t longDaysMax = 0;
    std::int32_t shortDeltaOn = 0;
    double shortDeltaMin = 0.0;
    double shortDeltaMax = 0.0;
    std::int32_t shortDaysOn = 0;
    std::int32_t shortDaysMin = 0;
    std::int32_t shortDaysMax = 0;
    std::int32_t netDeltaOn = 0;
    double netDeltaMin = 0.0;
    double netDeltaMax = 0.0;

    // The fifteen values in field order.
    void Set(std::int32_t longDeltaOn, double longDeltaMin, double longDeltaMax, std::int32_t longDaysOn,
             std::int32_t longDaysMin, std::int32_t longDaysMax, std::int32_t shortDeltaOn,
             double shortDeltaMin, double shortDeltaMax, std::int32_t shortDaysOn, std::int32_t shortDaysMin,
             std::int32_t shortDaysMax, std::int32_t netDeltaOn, double netDeltaMin, double netDeltaMax);

    // One group of the fifteen tagged records; Load takes them in any order
    // and skips what it does not know.
    void Save(CFlexiStore& store) const;
    void Load(CFlexiStore& store);

    bool operator==(const SpreadLegFilter&) const = default;

    // The factory filters, in the order of kStrategyNames.
    static std::array<SpreadLegFilter, kCount> Factory();
};
