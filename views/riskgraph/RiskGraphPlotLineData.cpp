/*
 * Builds plot-line records and settles what a line is valued with: which rate, which date and
 * which volatility for a leg. Missing values are marked inside the fields, with -1 for a date or a
 * rate and NaN for a volatility, and the getters turn those marks into usable values or pass the
 * NaN on. The standard lines come from one table of styles, which the starting set then dates.
 */
#include "views/riskgraph/RiskGraphPlotLineData.h"

#include "core/util/InterestRate.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr int kPlotLineStyles[kPlotLineCount] = {2, 3, 6, 12};

// NaN is unequal to itself, so without this a record with an unknown leg would differ from its own
// copy.
bool SameVolatility(double a, double b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}
} // namespace

RiskGraphPlotLineData::RiskGraphPlotLineData() : defaultInterestRate(GetInterestRatePercent() / 100.0) {}

// The delegated constructor fills the default rate first. The offset stays 0.0 and the own rate
// stays -1, since neither is a parameter.
RiskGraphPlotLineData::RiskGraphPlotLineData(bool enabledFlag, int styleNumber, double lineWidth,
                                             std::int32_t lineDate, VolatilityType type,
                                             std::vector<double> values)
    : RiskGraphPlotLineData()
{
    enabled = enabledFlag;
    style = styleNumber;
    width = lineWidth;
    date = lineDate;
    volatilityType = type;
    volatilities = values.empty() ? std::vector<double>{kDefaultVolatility} : std::move(values);
}

bool RiskGraphPlotLineData::operator==(const RiskGraphPlotLineData& other) const
{
    return enabled == other.enabled && style == other.style && width == other.width && date == other.date &&
           volatilityType == other.volatilityType &&
           std::equal(volatilities.begin(), volatilities.end(), other.volatilities.begin(),
                      other.volatilities.end(), SameVolatility) &&
           volatilityOffset == other.volatilityOffset && interestRate == other.interestRate &&
           defaultInterestRate == other.defaultInterestRate;
}

double RiskGraphPlotLineData::GetRate() const
{
    // An exact comparison works because -1.0 is stored as a mark, not computed. A rate of 0 counts
    // as the line's own.
    return interestRate == -1.0 ? defaultInterestRate : interestRate;
}

std::int32_t RiskGraphPlotLineData::GetValuationDate(bool expirationLine, std::int32_t earliestExpiration,
                                                     std::int32_t today) const
{
    if (expirationLine)
        return earliestExpiration;
    if (date == -1)
        return today;
    if (earliestExpiration > 0 && date > earliestExpiration)
        return earliestExpiration;
    return date;
}

double RiskGraphPlotLineData::GetLegVolatility(unsigned legIndex, bool singleSpread) const
{
    if (volatilities.empty())
        return kNaN;
    if (singleSpread)
    {
        switch (volatilityType)
        {
        case OffsetAllLegs:
            if (legIndex >= volatilities.size())
                return kNaN;
            // With 0.20 and an offset of -0.25 the sum is -0.05, so the leg gets 0.01. A NaN leg
            // stays NaN, because std::max returns its first argument when the comparison is false.
            return std::max(volatilities[legIndex] + volatilityOffset, kDefaultVolatility);
        case IndividualLegs:
        case CustomLegs:
            return legIndex < volatilities.size() ? volatilities[legIndex] : kNaN;
        default:
            break;
        }
    }
    return volatilities.size() == 1 ? volatilities.front() : kNaN;
}

RiskGraphPlotLineData MakeStandardPlotLine(int index)
{
    // An index outside 0-3 gives the nearest line, so the style table is not read past its ends.
    const int i = std::clamp(index, 0, kPlotLineCount - 1);
    return RiskGraphPlotLineData(i < 2, kPlotLineStyles[i], i == 0 ? 2.0 : 1.5, -1,
                                 RiskGraphPlotLineData::NetSpread, {});
}

std::vector<RiskGraphPlotLineData> MakeStartingPlotLines(std::int32_t today)
{
    std::vector<RiskGraphPlotLineData> lines;
    for (int i = 0; i < kPlotLineCount; ++i)
        lines.push_back(MakeStandardPlotLine(i));
    lines.front().date = today;
    return lines;
}
