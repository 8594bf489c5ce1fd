#pragma once
// Which strikes the gamma squeeze studies draw, line or copy: a share of the
// largest magnitude (threshold mode) or the N largest distinct values of each
// side (largest-N mode); and the zones of neighbouring strong strikes.
// Pure functions of the row values, tested without a window.

#include "chart/ChartPane.h"

#include <string>
#include <vector>

struct GammaSqzRow;

namespace gammasqz
{
// The N-th largest distinct value, 0 when there are N or fewer of them (all kept).
double NthLargestDistinct(std::vector<double> values, int n);

class StrikeSelector
{
public:
    // Threshold mode: keeps v != 0 with |v| / maximum >= share.
    static StrikeSelector Threshold(double maximum, double share);
    // Largest-N mode over the values (positive ones against positiveCount,
    // magnitudes of negative ones against negativeCount).
    static StrikeSelector LargestN(const std::vector<double>& values, int positiveCount, int negativeCount);

    bool Keeps(double v) const;

private:
    bool m_largestN = false;
    double m_maximum = 0.0;
    double m_share = 0.0;
    double m_positiveBound = 0.0;
    double m_negativeBound = 0.0;
};

// int(maxThickness x |v| / maximum + 0.25), at least 1.
int LineThickness(int maxThickness, double v, double maximum);

// One zone: the first and last strike of a run (start below end for calls,
// start above end for puts).
struct StrikeZone
{
    double start = 0.0;
    double end = 0.0;
};
// Runs of strong strikes of one sign, walking calls upward and puts downward;
// a zone absorbs at most skipCount weak strikes and needs two strikes.
std::vector<StrikeZone> FindZones(const std::vector<GammaSqzRow>& rows, int index, double maximum,
                                  double share, int skipCount, bool calls);

// The lines of the kept non-zero values of one row quantity, ascending by strike.
void AppendStrikeLines(ChartLines& out, const std::vector<GammaSqzRow>& rows, int index, double maximum,
                       const StrikeSelector& selector, COLORREF callsColor, COLORREF putsColor,
                       int maxThickness);
} // namespace gammasqz
