/*
 * Holds the defaults, comparison and storage of the risk graph's probability display settings.
 * Save writes tagged records in a group inside an outer group and then lets the marker pen write
 * its own part; Load walks the same nesting and must stay in step with it. A new setting needs a
 * tag, a line in Save, a case in Load and a term in operator==.
 */
#include "views/riskgraph/RiskGraphProbabilityCriteria.h"

#include "core/store/FlexiStore.h"
#include "core/util/InterestRate.h"

#include <cmath>

namespace
{
// A number read from a page that is infinite or no number keeps what was there.
double FiniteCriterionOr(double value, double kept)
{
    return std::isfinite(value) ? value : kept;
}

// These numbers are stored in saved pages: after a change Load would no longer recognise a value
// written under the old number and would keep what the object held.
enum Tag : std::int32_t
{
    kProbTagDisplayProbability = 609,
    kProbTagShade = 617,
    kProbTagProbability = 610,
    kProbTagColor = 540,
    kProbTagVolatilitySource = 611,
    kProbTagVolatility = 612,
    kProbTagInterestRate = 613,
    kProbTagUseLibor = 618,
    kProbTagQuarters = 345,
    kProbTagCallsZone = 268,
    kProbTagPutsZone = 269,
    kProbTagZoneSize = 168,
};

// Compares the pen field by field; a field left out here would make two different settings look
// equal to operator==.
bool SamePen(const CPenStyle& a, const CPenStyle& b)
{
    return a.penStyle == b.penStyle && a.width == b.width && a.color == b.color &&
           a.markerType == b.markerType && a.markerSize == b.markerSize && a.markerColor == b.markerColor;
}
} // namespace

CPenStyle DefaultRiskGraphMarkerPen()
{
    CPenStyle pen;
    pen.penStyle = 0;
    pen.width = 2;
    pen.color = 0;
    pen.markerType = 5;
    pen.markerSize = 17;
    pen.markerColor = 0x33CCCC;
    return pen;
}

// The rate is read once, here: 4.5 percent is held as 0.045 and does not follow later changes of
// the program's rate.
RiskGraphProbabilityCriteria::RiskGraphProbabilityCriteria()
    : interestRate(GetInterestRatePercent() / 100.0), markers(DefaultRiskGraphMarkerPen())
{
}

bool RiskGraphProbabilityCriteria::operator==(const RiskGraphProbabilityCriteria& other) const
{
    // Doubles are compared exactly, so a difference in the last bit counts as a change, and a NaN
    // setting is unequal even to itself.
    return displayProbability == other.displayProbability &&
           shadeStandardDeviation == other.shadeStandardDeviation &&
           displayStdDevQuarters == other.displayStdDevQuarters && probability == other.probability &&
           color == other.color && volatilitySource == other.volatilitySource &&
           volatility == other.volatility && interestRate == other.interestRate &&
           useLibor == other.useLibor && callsIdealStrikeZone == other.callsIdealStrikeZone &&
           putsIdealStrikeZone == other.putsIdealStrikeZone && strikeZoneSize == other.strikeZoneSize &&
           SamePen(markers, other.markers);
}

void RiskGraphProbabilityCriteria::Save(CFlexiStore& store) const
{
    store.BeginGroup();
    store.BeginGroup();
    store.WriteInt(kProbTagDisplayProbability, displayProbability ? 1 : 0);
    store.WriteInt(kProbTagShade, shadeStandardDeviation ? 1 : 0);
    store.WriteDouble(kProbTagProbability, probability);
    store.WriteInt(kProbTagColor, static_cast<std::int32_t>(color));
    store.WriteInt(kProbTagVolatilitySource, volatilitySource);
    store.WriteDouble(kProbTagVolatility, volatility);
    store.WriteDouble(kProbTagInterestRate, interestRate);
    store.WriteInt(kProbTagUseLibor, useLibor ? 1 : 0);
    store.WriteInt(kProbTagQuarters, displayStdDevQuarters ? 1 : 0);
    store.WriteInt(kProbTagCallsZone, callsIdealStrikeZone ? 1 : 0);
    store.WriteInt(kProbTagPutsZone, putsIdealStrikeZone ? 1 : 0);
    store.WriteInt(kProbTagZoneSize, strikeZoneSize);
    store.EndGroup();
    markers.Save(store);
    store.EndGroup();
}

void RiskGraphProbabilityCriteria::Load(CFlexiStore& store)
{
    store.BeginGroup();
    store.BeginGroup();
    while (const FlexiRecord* record = store.ReadNext())
    {
        // Read before the tag is looked at, for records that hold doubles too; the cases for
        // doubles ignore it and call GetDouble.
        const std::int32_t value = record->GetInt();
        switch (record->tag)
        {
        case kProbTagDisplayProbability:
            displayProbability = value != 0;
            break;
        case kProbTagShade:
            shadeStandardDeviation = value != 0;
            break;
        case kProbTagProbability:
            probability = FiniteCriterionOr(record->GetDouble(), probability);
            break;
        case kProbTagColor:
            color = static_cast<COLORREF>(value);
            break;
        case kProbTagVolatilitySource:
            volatilitySource = value;
            break;
        case kProbTagVolatility:
            volatility = FiniteCriterionOr(record->GetDouble(), volatility);
            break;
        case kProbTagInterestRate:
            interestRate = FiniteCriterionOr(record->GetDouble(), interestRate);
            break;
        case kProbTagUseLibor:
            useLibor = value != 0;
            break;
        case kProbTagQuarters:
            displayStdDevQuarters = value != 0;
            break;
        case kProbTagCallsZone:
            callsIdealStrikeZone = value != 0;
            break;
        case kProbTagPutsZone:
            putsIdealStrikeZone = value != 0;
            break;
        case kProbTagZoneSize:
            strikeZoneSize = value;
            break;
        default:
            break;
        }
    }
    store.EndGroup();
    // The pen follows the inner group, so that group has to be closed first and the outer one only
    // after the pen is read.
    markers.Load(store);
    store.EndGroup();
}
