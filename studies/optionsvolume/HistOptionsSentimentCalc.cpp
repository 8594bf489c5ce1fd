/*
 * Places the daily reply rows on chart bars and derives the study's series from them. Calculate
 * clears the outputs, fills the six amount columns, lets the model pick one call and put pair, and
 * takes from it the difference and the two ratios. Signals, bands and the reversal read those
 * ratio outputs, so the ratios must be complete first. All stages share the one output vector,
 * indexed by the Output enum, and the later ones take their input from cells written earlier in
 * the same run.
 */
#include "studies/optionsvolume/HistOptionsSentimentCalc.h"

#include "core/util/DateTime.h"
#include "dataservice/lookback/OptionsVolumeMapStudy.h"
#include "studies/framework/MovingAverages.h"
#include "studies/framework/SeriesOperators.h"
#include "studies/framework/VolatilityKernels.h"

#include <algorithm>
#include <cmath>
#include <deque>

namespace hist_sentiment
{
namespace
{
struct OutputName
{
    const char* name;
    std::uint8_t flags;
};

// Entries must stand in the order of the Output enum, because Calculate finds a field by its enum
// value. A swapped pair would compile and put the numbers under the wrong names.
constexpr OutputName kOutputNames[kOutputCount] = {
    {"CallsPV", 0},         {"PutsPV", 0},          {"CallsCV", 0},         {"PutsCV", 0},
    {"CallsOI", 0},         {"PutsOI", 0},          {"Diff", FIELD_PRIMARY}, {"Put/Call Ratio", 0},
    {"Put/Call Signal", 0}, {"Call/Put Ratio", 0},  {"Call/Put Signal", 0}, {"SmoothPC", FIELD_NO_INPUT},
    {"SmoothCP", FIELD_NO_INPUT}, {"RawDiff", FIELD_NO_INPUT}, {"PCPctUpper", 0}, {"PCPctLower", 0},
    {"PCRngHigh", 0},       {"PCRngLow", 0},        {"CPPctUpper", 0},      {"CPPctLower", 0},
    {"CPRngHigh", 0},       {"CPRngLow", 0},        {"PCSDUpper", 0},       {"PCSDLower", 0},
    {"CPSDUpper", 0},       {"CPSDLower", 0},       {"PCMA", 0},            {"CPMA", 0},
    {"CallRatioAvg", 0},    {"PutRatioAvg", 0},     {"Call Avg Ratio", 0},  {"Put Avg Ratio", 0},
    {"Put/Call Reversal", 0}, {"Call/Put Reversal", 0},
};

// An exact comparison with the marker, so a NaN or an infinity counts as present here.
bool Present(double value) { return value != NO_VALUE; }

// The last bar at or before t; -1 before the first bar.
int BarAtOrBefore(std::span<const std::int32_t> barTimes, std::int32_t t)
{
    // Needs ascending times. With bars at 10, 20 and 30, t = 25 finds 30 as the first later bar,
    // index 2, and gives 1; t = 5 gives -1.
    return static_cast<int>(std::upper_bound(barTimes.begin(), barTimes.end(), t) - barTimes.begin()) - 1;
}

double Column(const std::map<std::string, double>& row, const char* name)
{
    // A column the row lacks counts as an amount of zero, not as a missing value.
    auto found = row.find(name);
    return found == row.end() ? 0.0 : found->second;
}

// Highest and lowest present value of each window of `lookBack` bars, kept in
// two monotonic queues so that a long look-back costs no more than a short one.
void CalcRangeBands(const COperator& ratio, const RatioBands& bands, CField& high, CField& low, CField& upper,
                    CField& lower)
{
    const int n = ratio.count();
    const int length = std::max(bands.lookBack, 1);
    std::deque<int> highs, lows;
    for (int i = 0; i < n; ++i)
    {
        const double v = ratio.value(i);
        if (Present(v))
        {
            // A value that is no higher than the new one and also older can never be the maximum
            // again, so it goes. Equal values go too, which keeps the index that stays in the
            // window longest. The front is thus the window's highest.
            while (!highs.empty() && ratio.value(highs.back()) <= v)
                highs.pop_back();
            highs.push_back(i);
            while (!lows.empty() && ratio.value(lows.back()) >= v)
                lows.pop_back();
            lows.push_back(i);
        }
        const int first = i - length + 1;
        while (!highs.empty() && highs.front() < first)
            highs.pop_front();
        while (!lows.empty() && lows.front() < first)
            lows.pop_front();
        // Nothing is written until a full window of bars exists. Missing values inside it are
        // tolerated, and testing one queue is enough: each present bar enters both, and the latest
        // one stays at the back of both until it expires.
        if (first < 0 || highs.empty())
            continue;
        const double hi = ratio.value(highs.front());
        const double lo = ratio.value(lows.front());
        high[i] = hi;
        low[i] = lo;
        // The bands are percentages of the range, not percentiles of the values: a low of 50 and a
        // high of 150 with 80 and 20 give 130 and 70.
        const double step = (hi - lo) / 100.0;
        upper[i] = bands.upperPercent * step + lo;
        lower[i] = bands.lowerPercent * step + lo;
    }
    for (CField* field : {&high, &low, &upper, &lower})
        field->SetCount(n);
}

// Bands of k deviations around the ratio's average; the deviation is that of
// the average itself over its last N bars.
void CalcDeviationBands(const COperator& ratio, const RatioBands& bands, CField& average, CField& upper,
                        CField& lower)
{
    const int length = std::max(bands.deviationLength, 1);
    CalcSimpleMA(ratio, average, 0, length, 0);
    const int n = average.count();
    // The average's deviation over its last `length` bars by the rolling kernel, into the
    // upper band's cells, which then take the bands.
    if (length > 1)
        CalcRollingStdDev(average, upper, 0, length, DIVISOR_SAMPLE);
    for (int j = length - 1; j < n; ++j)
    {
        const double mean = average.Cell(j);
        // The deviation has to be read before the band overwrites the same cell. A length of 1 has
        // no sample deviation, so both bands fall on the average.
        const double deviation = length > 1 ? upper.Cell(j) : 0.0;
        if (!Present(mean) || !Present(deviation) || !std::isfinite(deviation))
        {
            upper[j] = lower[j] = NO_VALUE;
            continue;
        }
        upper[j] = mean + bands.deviationMultiplier * deviation;
        lower[j] = mean - bands.deviationMultiplier * deviation;
    }
    upper.SetCount(n);
    lower.SetCount(n);
}
} // namespace

void AddOutputs(FieldVector& outputs)
{
    for (const OutputName& output : kOutputNames)
        AddField(outputs, output.name, output.flags);
}

void CalcPutCallReversal(const HeikinAshi& bars, const COperator& ratio, const Parameters& parameters,
                         CField& output)
{
    const int n = bars.close.count();
    output.Reserve(n, 0);
    output.SetCount(n);
    const auto isUp = [&](int i)
    {
        // An open equal to the close counts as up. A bar with a missing open or close is neither
        // up nor down.
        const double o = bars.open.value(i), k = bars.close.value(i);
        return Present(o) && Present(k) && o <= k;
    };
    const auto isDown = [&](int i)
    {
        const double o = bars.open.value(i), k = bars.close.value(i);
        return Present(o) && Present(k) && k < o;
    };
    const auto firstFrom = [n](int from, const auto& test)
    {
        for (int i = std::max(from, 0); i < n; ++i)
            if (test(i))
                return i;
        return -1;
    };

    int e = firstFrom(0, isDown);
    if (e < 0)
        return;
    // Each pass takes one leg: f is its first down bar, g the up bar that may end it, and h the
    // high a later up bar must exceed. With bars 0 to 3 down, bar 4 up with high 50 and bar 5 up
    // with high 52, f is 0, g is 4 and bar 5 confirms.
    while (e < n)
    {
        const int f = firstFrom(e, isDown);
        if (f < 0)
            return;
        int g = firstFrom(f + 1, isUp);
        if (g < 0)
            return;
        double h = bars.high.value(g);
        if (!Present(h))
        {
            e = g;
            continue;
        }
        int confirmed = -1;
        bool restart = false;
        for (int k = g + 1; k < n; ++k)
        {
            if (isDown(k))
            {
                // A down bar before the confirmation extends the leg: g and h move to the next up
                // bar while f stays, so the length and the ratio's maximum cover the whole
                // decline.
                g = firstFrom(k + 1, isUp);
                if (g < 0)
                    return;
                h = bars.high.value(g);
                if (!Present(h))
                {
                    // Without a high there is nothing to exceed, so the leg is given up and the
                    // search starts again from g.
                    restart = true;
                    break;
                }
                k = g; // the walk resumes after g
                continue;
            }
            if (isUp(k) && Present(bars.high.value(k)) && bars.high.value(k) > h)
            {
                confirmed = k;
                break;
            }
        }
        if (restart || confirmed < 0)
        {
            e = g;
            if (confirmed < 0 && !restart)
                return; // the walk reached the last bar: no down bar follows
            continue;
        }
        // The search moves past the confirmation bar even when the leg proves too short to mark,
        // so no leg overlaps another.
        e = confirmed + 1;
        if (g - f < parameters.minReversalLength)
            continue;
        // The ratio is judged over the leg only, from f to the bar before g. With the default
        // thresholds a highest ratio of 150 writes 1 and one of 200 writes 2.
        const double highest = SeriesMax(ratio, f, g - 1);
        if (Present(highest) && highest >= parameters.putCallLowerThreshold)
            output[confirmed] = highest >= parameters.putCallUpperThreshold ? 2.0 : 1.0;
    }
}

void Calculate(std::span<const std::int32_t> barTimes, const OptionsVolumeMapStudyResponse& reply,
               const HeikinAshi& bars, const Parameters& parameters, FieldVector& outputs)
{
    const int n = static_cast<int>(barTimes.size());
    for (auto& field : outputs)
    {
        field->Clear();
        field->Reserve(n, 60);
    }
    auto at = [&outputs](Output index) -> CField& { return *outputs[index]; };

    for (const auto& [date, row] : reply.rows)
    {
        const std::int32_t t = DateFromYyyymmdd(date);
        if (t == -1)
            continue;
        const int i = BarAtOrBefore(barTimes, t); // a late row lands on the last bar
        if (i < 0)
            continue;
        // Rows that land on the same bar replace each other rather than add up.
        at(kCallsOI)[i] = Column(row, "CallOI");
        at(kCallsCV)[i] = Column(row, "CallVolume");
        at(kCallsPV)[i] = Column(row, "CallPV");
        // Put amounts are stored negative; the ratios and the difference read them through absPuts
        // below.
        at(kPutsOI)[i] = -Column(row, "PutOI");
        at(kPutsCV)[i] = -Column(row, "PutVolume");
        at(kPutsPV)[i] = -Column(row, "PutPV");
    }
    for (Output column : {kCallsPV, kPutsPV, kCallsCV, kPutsCV, kCallsOI, kPutsOI})
        at(column).SetCount(n);

    const int model = std::clamp(parameters.model, 0, 2);
    // Relies on the enum listing call and put columns in pairs, in the order of Model: model 1
    // gives kCallsCV and kPutsCV.
    const CField& calls = at(static_cast<Output>(kCallsPV + 2 * model));
    const CField& puts = at(static_cast<Output>(kPutsPV + 2 * model));
    const CAbsValueOperator absPuts(puts);

    CalcSeriesDifference(calls, absPuts, at(kRawDiff), 0);
    CalcRollingSum(at(kRawDiff), at(kDiff), 0, std::max(parameters.accumulation, 1));

    if (parameters.smoothing)
    {
        const int length = std::max(parameters.smoothingLength, 1);
        // With smoothing on, the raw ratio goes to the helper field and its average to the ratio
        // output, so signals, bands and the reversal all work on smoothed values.
        CalcSeriesPercentRatio(absPuts, calls, at(kSmoothPC), 0);
        CalcSimpleMA(at(kSmoothPC), at(kPutCallRatio), 0, length, 0);
        CalcSeriesPercentRatio(calls, absPuts, at(kSmoothCP), 0);
        CalcSimpleMA(at(kSmoothCP), at(kCallPutRatio), 0, length, 0);
    }
    else
    {
        CalcSeriesPercentRatio(absPuts, calls, at(kPutCallRatio), 0);
        CalcSeriesPercentRatio(calls, absPuts, at(kCallPutRatio), 0);
    }
    CalcSimpleMA(at(kPutCallRatio), at(kPutCallSignal), 0, std::max(parameters.putCallSignalLength, 1), 0);
    CalcSimpleMA(at(kCallPutRatio), at(kCallPutSignal), 0, std::max(parameters.callPutSignalLength, 1), 0);

    CalcPutCallReversal(bars, at(kPutCallRatio), parameters, at(kPutCallReversal));

    CalcRangeBands(at(kPutCallRatio), parameters.putCall, at(kPCRngHigh), at(kPCRngLow), at(kPCPctUpper),
                   at(kPCPctLower));
    CalcDeviationBands(at(kPutCallRatio), parameters.putCall, at(kPCMA), at(kPCSDUpper), at(kPCSDLower));
    CalcRangeBands(at(kCallPutRatio), parameters.callPut, at(kCPRngHigh), at(kCPRngLow), at(kCPPctUpper),
                   at(kCPPctLower));
    CalcDeviationBands(at(kCallPutRatio), parameters.callPut, at(kCPMA), at(kCPSDUpper), at(kCPSDLower));

    const int averageLength = std::max(parameters.averageRatioLength, 1);
    CalcSimpleMA(calls, at(kCallRatioAvg), 0, averageLength, 0);
    CalcSimpleMA(puts, at(kPutRatioAvg), 0, averageLength, 0);

    const int end = std::min(calls.count(), puts.count());
    int m = 1;
    for (; m < end; ++m)
    {
        const double c = calls.value(m), p = puts.value(m);
        if (!Present(c) || !Present(p))
            continue;
        // A zero average has no ratio.
        if (c > std::fabs(p))
        {
            // The average is that of the bar before, so an amount is not measured against an
            // average containing it; hence the start at 1. Only the larger side gets a value, and
            // a tie goes to the puts. Calls of 300 against an average of 200 give 1.5.
            const double average = at(kCallRatioAvg).value(m - 1);
            if (Present(average) && average != 0.0)
                at(kCallAvgRatio)[m] = c / average;
        }
        else
        {
            const double average = at(kPutRatioAvg).value(m - 1);
            // Amount and average are both negative for puts, so their quotient is positive and the
            // minus restores the sign: -300 against -200 gives -1.5.
            if (Present(average) && average != 0.0)
                at(kPutAvgRatio)[m] = -(p / average);
        }
    }
    at(kCallAvgRatio).SetCount(std::max(m, 0));
    at(kPutAvgRatio).SetCount(std::max(m, 0));
}
} // namespace hist_sentiment
