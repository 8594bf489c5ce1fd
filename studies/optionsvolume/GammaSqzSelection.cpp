/*
 * Turns row values into what is drawn: which strikes pass, how thick their lines are and where
 * strong neighbours form a zone. Threshold or LargestN builds a StrikeSelector, and Keeps then
 * judges one value at a time against the figures stored in it. AppendStrikeLines joins that
 * verdict with LineThickness, while FindZones applies its own share test and uses no selector.
 */
#include "studies/optionsvolume/GammaSqzSelection.h"

#include "studies/optionsvolume/GammaSqzGroup.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace gammasqz
{
double NthLargestDistinct(std::vector<double> values, int n)
{
    std::sort(values.begin(), values.end(), std::greater<double>());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    // With n = 2 the values 5, 3, 3, 1 shrink to 5, 3, 1 and give 3; with n = 3 they give 0. An n
    // of zero or less also gives 0, a bound that no magnitude falls below.
    if (n <= 0 || static_cast<int>(values.size()) <= n)
        return 0.0;
    return values[static_cast<size_t>(n - 1)];
}

StrikeSelector StrikeSelector::Threshold(double maximum, double share)
{
    StrikeSelector selector;
    selector.m_maximum = maximum;
    selector.m_share = share;
    return selector;
}

StrikeSelector StrikeSelector::LargestN(const std::vector<double>& values, int positiveCount,
                                        int negativeCount)
{
    std::vector<double> positive;
    std::vector<double> negative;
    for (double v : values)
    {
        if (v > 0)
            positive.push_back(v);
        else if (v < 0)
            negative.push_back(-v);
    }
    StrikeSelector selector;
    selector.m_largestN = true;
    selector.m_positiveBound = NthLargestDistinct(std::move(positive), positiveCount);
    selector.m_negativeBound = NthLargestDistinct(std::move(negative), negativeCount);
    return selector;
}

bool StrikeSelector::Keeps(double v) const
{
    // Zero is refused before the modes are told apart, since a bound of 0 would let it through.
    if (v == 0.0 || !Present(v))
        return false;
    if (m_largestN)
        return std::fabs(v) >= (v > 0 ? m_positiveBound : m_negativeBound);
    if (m_maximum <= 0.0)
        return false;
    return std::fabs(v) / m_maximum >= m_share;
}

int LineThickness(int maxThickness, double v, double maximum)
{
    if (maximum <= 0.0)
        return 1;
    // The 0.25 lifts a fraction of three quarters to the next width: maxThickness 5 with v = 3 and
    // maximum 4 gives 3.75 + 0.25, so 4.
    return std::max(1, static_cast<int>(maxThickness * std::fabs(v) / maximum + 0.25));
}

std::vector<StrikeZone> FindZones(const std::vector<GammaSqzRow>& rows, int index, double maximum,
                                  double share, int skipCount, bool calls)
{
    std::vector<StrikeZone> zones;
    if (maximum <= 0.0 || rows.empty())
        return zones;
    const int count = static_cast<int>(rows.size());
    bool open = false;
    bool hasEnd = false;
    int weak = 0;
    StrikeZone zone;
    const auto close = [&]
    {
        if (open && hasEnd)
            zones.push_back(zone);
        open = false;
    };
    for (int step = 0; step < count; ++step)
    {
        const GammaSqzRow& row = rows[static_cast<size_t>(calls ? step : count - 1 - step)];
        // Flipping the sign lets the tests below treat negative put values as they treat calls.
        const double v = calls ? row.r[static_cast<size_t>(index)] : -row.r[static_cast<size_t>(index)];
        const bool strong = v > 0 && v / maximum >= share;
        if (!open)
        {
            if (strong)
            {
                open = true;
                hasEnd = false;
                weak = 0;
                zone.start = zone.end = row.strike;
            }
            continue;
        }
        if (v <= 0)
        {
            close();
            continue;
        }
        // The weak count covers the whole zone; a strong strike does not reset it. With skipCount
        // 1, share 0.5, maximum 10 and call values 8, 3, 6, 2, 9, the zone runs from the 8 to the
        // 6. The 2 closes it, and the 9 opens one that ends with a single strike and is dropped.
        if (strong || weak < skipCount)
        {
            if (!strong)
                ++weak;
            zone.end = row.strike;
            hasEnd = true;
            continue;
        }
        close();
    }
    close();
    return zones;
}

void AppendStrikeLines(ChartLines& out, const std::vector<GammaSqzRow>& rows, int index, double maximum,
                       const StrikeSelector& selector, COLORREF callsColor, COLORREF putsColor,
                       int maxThickness)
{
    for (const GammaSqzRow& row : rows)
    {
        const double v = row.r[static_cast<size_t>(index)];
        if (!selector.Keeps(v))
            continue;
        PastedChartLine line;
        line.price = row.strike;
        line.color = v > 0 ? callsColor : putsColor;
        line.thickness = LineThickness(maxThickness, v, maximum);
        out.lines.push_back(line);
    }
}
} // namespace gammasqz
