#pragma once
// A plot line: one profit/loss curve of a spread valued at one date, with one
// choice of volatility for its legs, one interest rate, a line style and an
// on/off switch. The risk graph always works with four: the expiration line
// first (valued at the spread's nearest option expiration), then three lines
// at a date the user picks.

#include <cstdint>
#include <set>
#include <vector>

class CWnd;

struct RiskGraphPlotLineData
{
    // Where a line's volatility comes from; the values are the item data of
    // the plot-lines panel's volatility list.
    enum VolatilityType : std::int32_t
    {
        NetSpread = 0,
        HV5 = 1,
        HV20 = 2,
        HV45 = 3,
        HV60 = 4,
        HV90 = 5,
        CIVMean = 6,
        CIVCall = 7,
        CIVPut = 8,
        Custom = 9,
        OffsetAllLegs = 10,
        IndividualLegs = 11,
        CustomLegs = 12,
    };
    static constexpr double kDefaultVolatility = 0.01;

    // The defaults of a new record; the default rate is the program's
    // three-month rate (percent) / 100 at this moment.
    RiskGraphPlotLineData();
    // A record whose list is empty holds {0.01} instead: the list is never empty.
    RiskGraphPlotLineData(bool enabled, int style, double width, std::int32_t date, VolatilityType type,
                          std::vector<double> volatilities);

    bool operator==(const RiskGraphPlotLineData& other) const;

    // The rate the line is valued at: its own, or the default when it has none (-1).
    double GetRate() const;
    // The date the line is valued at: the expiration line at `earliestExpiration`;
    // any other line at its date, never later than that expiration (when there is
    // one, i.e. it is above 0), and today (`today`) when it has none.
    std::int32_t GetValuationDate(bool expirationLine, std::int32_t earliestExpiration,
                                  std::int32_t today) const;
    // Leg i's volatility: in single-spread mode (`singleSpread`) the per-leg types
    // take their list value (the offset type adds the offset, at least 0.01), NaN
    // past the list's end; otherwise a list of exactly one value gives it to every
    // leg and any other list gives NaN.
    double GetLegVolatility(unsigned legIndex, bool singleSpread) const;

    bool enabled = true;
    int style = 2;      // line style number, 0-14 (the expiration line offers 0-2)
    double width = 1.0; // kept and saved; the pens take their width from the style
    std::int32_t date = -1;
    VolatilityType volatilityType = NetSpread;
    std::vector<double> volatilities{kDefaultVolatility}; // fractions; NaN for an unknown leg
    double volatilityOffset = 0.0;                        // OffsetAllLegs only
    double interestRate = -1.0;                           // a fraction; -1 = the default rate
    double defaultInterestRate = 0.0;
};

// The plot lines with the panes whose cached samples are current for them.
struct RiskGraphPlotLinesData
{
    std::vector<RiskGraphPlotLineData> lines;
    std::set<CWnd*> extras;
};

constexpr int kPlotLineCount = 4;

// The chart's own line i (0-3) of a new view or a short page: styles 2, 3, 6,
// 12; width 2.0 for the expiration line and 1.5 for the others; the first two
// enabled; dated -1; net-spread volatility.
RiskGraphPlotLineData MakeStandardPlotLine(int index);
// The four lines of a new view: the standard ones, the expiration line dated `today`.
std::vector<RiskGraphPlotLineData> MakeStartingPlotLines(std::int32_t today);
