#pragma once
// What the risk graph draws besides its curves: the probability range, the
// standard-deviation shading and quarter lines, their colour, the volatility
// and rate they use, the ideal strike zones and the plot's markers. Kept by
// the chart state, saved with the page and edited in "Risk Graph Settings".

#include "platform/base/Types.h"
#include "ui/theme/PenStyle.h"

#include <cstdint>

class CFlexiStore;

// Where the probability display takes its volatility from (the item data of
// the settings dialog's volatility list).
enum RiskGraphVolatilitySource : std::int32_t
{
    kVolatilityHV5 = 0,
    kVolatilityHV20 = 1,
    kVolatilityHV45 = 2,
    kVolatilityHV60 = 3,
    kVolatilityHV90 = 4,
    kVolatilityCustom = 5,
};

// The markers' pen as a new chart has it: solid, width 2, black line, marker
// type 5 of size 17 in 0x33CCCC.
CPenStyle DefaultRiskGraphMarkerPen();

class RiskGraphProbabilityCriteria
{
public:
    // The rate starts as the program's three-month rate (percent) / 100.
    RiskGraphProbabilityCriteria();
    virtual ~RiskGraphProbabilityCriteria() = default;
    RiskGraphProbabilityCriteria(const RiskGraphProbabilityCriteria&) = default;
    RiskGraphProbabilityCriteria& operator=(const RiskGraphProbabilityCriteria&) = default;

    bool operator==(const RiskGraphProbabilityCriteria& other) const;

    // One group: a group of the twelve tagged values, then the markers' pen group.
    void Save(CFlexiStore& store) const;
    // Tags in any order, unknown ones skipped, any non-zero int true; values
    // without a record keep what they held.
    void Load(CFlexiStore& store);

    bool displayProbability = true;
    bool shadeStandardDeviation = true;
    bool displayStdDevQuarters = false;
    double probability = 0.682689; // one standard deviation, as a fraction
    COLORREF color = 0xCC337F;
    std::int32_t volatilitySource = kVolatilityHV45;
    double volatility = 0.0;   // a fraction
    double interestRate = 0.0; // a fraction
    bool useLibor = true;
    bool callsIdealStrikeZone = true;
    bool putsIdealStrikeZone = false;
    std::int32_t strikeZoneSize = 0; // 0 small, 1 medium, 2 large
    CPenStyle markers;
};
