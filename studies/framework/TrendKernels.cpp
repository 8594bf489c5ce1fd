#include "studies/framework/TrendKernels.h"

#include "studies/framework/KernelSupport.h"
#include "studies/framework/MovingAverages.h"
#include "studies/framework/SeriesOperators.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace trend
{
using kernel::FillMissing;
using kernel::PrepareOutput;
using kernel::Present;
using kernel::SeriesReader;

struct Bar
{
    double high;
    double low;
    double close;
};

// Reads a bar whose high, low and close are all present.
bool ReadBar(const SeriesReader& h, const SeriesReader& l, const SeriesReader& c, int i, Bar& bar)
{
    bar.high = h[i];
    if (!kernel::Present(bar.high))
        return false;
    bar.low = l[i];
    if (!kernel::Present(bar.low))
        return false;
    bar.close = c[i];
    return kernel::Present(bar.close);
}

int LastPresentAtOrBefore(const COperator& series, int i)
{
    for (int j = std::min(i, series.count() - 1); j >= 0; --j)
        if (kernel::Present(series.value(j)))
            return j;
    return -1;
}

// ---- directional movement ----

struct DirectionalInputs
{
    SeriesReader high;
    SeriesReader low;
    SeriesReader close;
};

struct DirectionalOutputs
{
    double* plus;
    double* minus;
    double* adx;
};

class DirectionalMovement
{
public:
    DirectionalMovement(int diPeriod, int adxPeriod)
        : m_p(diPeriod), m_q(adxPeriod), m_d((diPeriod - 1.0) / diPeriod), m_k((adxPeriod - 1.0) / adxPeriod)
    {
    }

    // Rebuilds the state before bar start from the cells (the sums before that bar),
    // the inputs and the outputs; false when a full pass is needed instead.
    bool Restore(const DirectionalInputs& in, const CField& plusDI, const CField& minusDI, const CField& adx,
                 int start, double trCell, double plusCell, double minusCell)
    {
        const int previousDI = LastPresentAtOrBefore(plusDI, start - 1);
        if (previousDI < 0)
            return false;
        Bar previous{};
        int j = start - 1;
        while (j >= 0 && !ReadBar(in.high, in.low, in.close, j, previous))
            --j;
        if (j < 0)
            return false;
        SetPrevious(previous);
        m_seeded = m_p;
        m_trSum = trCell;
        m_plusSum = plusCell;
        m_minusSum = minusCell;
        RestoreAdx(plusDI, minusDI, adx, previousDI);
        return true;
    }

    void SaveSums(double& trCell, double& plusCell, double& minusCell) const
    {
        trCell = m_trSum;
        plusCell = m_plusSum;
        minusCell = m_minusSum;
    }

    // Processes one complete bar; writes its outputs (missing when it gets none).
    void Process(const Bar& bar, double& plus, double& minus, double& adx)
    {
        plus = minus = adx = NO_VALUE;
        if (!m_havePrevious)
            return SetPrevious(bar);
        const double tr = std::max(bar.high, m_c0) - std::min(bar.low, m_c0);
        double up = bar.high > m_h0 ? bar.high - m_h0 : 0.0;
        double down = m_l0 > bar.low ? m_l0 - bar.low : 0.0;
        if (up >= down)
            down = 0.0;
        if (down >= up)
            up = 0.0;
        SetPrevious(bar);
        if (!(tr > 0.0))
            return;
        if (m_seeded < m_p)
        {
            m_trSum += tr;
            m_plusSum += up;
            m_minusSum += down;
            ++m_seeded;
            return;
        }
        m_trSum = m_trSum * m_d + tr;
        m_plusSum = m_plusSum * m_d + up;
        m_minusSum = m_minusSum * m_d + down;
        plus = m_plusSum / m_trSum * 100;
        minus = m_minusSum / m_trSum * 100;
        adx = AdvanceAdx(plus, minus);
    }

private:
    void SetPrevious(const Bar& bar)
    {
        m_h0 = bar.high;
        m_l0 = bar.low;
        m_c0 = bar.close;
        m_havePrevious = true;
    }

    static double Dx(double plus, double minus)
    {
        return plus == minus ? 0.0 : std::fabs(plus - minus) / (plus + minus) * 100;
    }

    // Seed of q - 2 DX values divided by q, then Wilder smoothing.
    double AdvanceAdx(double plus, double minus)
    {
        const double dx = Dx(plus, minus);
        if (m_counter <= m_q)
            ++m_counter;
        if (m_counter < m_q)
        {
            m_adx += dx;
            return NO_VALUE;
        }
        if (m_counter == m_q)
        {
            m_adx /= m_q;
            return NO_VALUE;
        }
        m_adx = m_adx * m_k + dx / m_q;
        return m_adx;
    }

    // The ADX state after the last bar given DI values: its ADX when it has one, else
    // the seed replayed from the DI values written so far (fewer than q of them).
    void RestoreAdx(const CField& plusDI, const CField& minusDI, const CField& adx, int previousDI)
    {
        if (Present(adx.value(previousDI)))
        {
            m_counter = m_q + 1;
            m_adx = adx.value(previousDI);
            return;
        }
        for (int j = 0; j <= previousDI; ++j)
            if (Present(plusDI.value(j)))
                AdvanceAdx(plusDI.value(j), minusDI.value(j));
    }

    int m_p;
    int m_q;
    double m_d;
    double m_k;
    bool m_havePrevious = false;
    double m_h0 = 0.0;
    double m_l0 = 0.0;
    double m_c0 = 0.0;
    int m_seeded = 0;
    double m_trSum = 0.0;
    double m_plusSum = 0.0;
    double m_minusSum = 0.0;
    int m_counter = 1;
    double m_adx = 0.0;
};

// ---- parabolic stop and reverse ----

struct PriceBar
{
    double high;
    double low;
};

bool ReadPriceBar(const SeriesReader& h, const SeriesReader& l, int i, PriceBar& bar)
{
    bar.high = h[i];
    bar.low = l[i];
    return kernel::Present(bar.high) && kernel::Present(bar.low);
}

// Finds the first trend: falling lows turn into a rising trend at the first higher
// low, otherwise rising highs turn into a falling trend at the first lower high.
// Returns the turn bar (its stop written, the state set), or -1 when there is none.
int FindFirstTrend(const SeriesReader& h, const SeriesReader& l, int end, double a0, double* out,
                   ParabolicState& run)
{
    PriceBar previous{};
    PriceBar bar{};
    int i = 1;
    while (i < end && !(ReadPriceBar(h, l, i - 1, previous) && ReadPriceBar(h, l, i, bar)))
        ++i;
    if (i >= end)
        return -1;
    const bool fallingLows = previous.low > bar.low;
    double lowest = previous.low;
    double highest = previous.high;
    for (; i < end; ++i)
    {
        if (!ReadPriceBar(h, l, i, bar))
            continue;
        const bool turns = fallingLows ? bar.low > previous.low : bar.high < previous.high;
        if (turns)
        {
            run.direction = fallingLows ? 1 : 2;
            run.stop = fallingLows ? lowest : highest;
            run.extreme = fallingLows ? bar.high : bar.low;
            run.acceleration = a0;
            run.previousHigh = bar.high;
            run.previousLow = bar.low;
            out[i] = run.stop;
            return i;
        }
        lowest = std::min(lowest, bar.low);
        highest = std::max(highest, bar.high);
        previous = bar;
    }
    return -1;
}

void StepParabolic(ParabolicState& run, const PriceBar& bar, double a0, double amax, double da)
{
    if (run.direction == 1)
    {
        run.stop = run.stop + run.acceleration * (run.previousHigh - run.stop);
        if (run.stop > bar.low || run.stop > run.previousLow)
        {
            run.direction = 2;
            run.stop = run.extreme;
            run.extreme = bar.low;
            run.acceleration = a0;
        }
        else if (bar.high > run.extreme)
        {
            run.extreme = bar.high;
            if (amax > run.acceleration)
                run.acceleration += da;
        }
    }
    else
    {
        run.stop = run.stop + run.acceleration * (run.previousLow - run.stop);
        if (bar.high > run.stop || run.previousHigh > run.stop)
        {
            run.direction = 1;
            run.stop = run.extreme;
            run.extreme = bar.high;
            run.acceleration = a0;
        }
        else if (bar.low < run.extreme)
        {
            run.extreme = bar.low;
            if (amax > run.acceleration)
                run.acceleration += da;
        }
    }
    run.previousHigh = bar.high;
    run.previousLow = bar.low;
}

// ---- choppiness ----

// Choppiness at bar i over the last n bars with a true high and low; missing while
// fewer than n such bars exist or the range is 0.
double ChoppinessAt(const double* trueHigh, const double* trueLow, int i, int n)
{
    double highest = -DBL_MAX;
    double lowest = DBL_MAX;
    double sum = 0.0;
    int found = 0;
    for (int j = i; j >= 0 && found < n; --j)
    {
        if (!kernel::Present(trueHigh[j]) || !kernel::Present(trueLow[j]))
            continue;
        highest = std::max(highest, trueHigh[j]);
        lowest = std::min(lowest, trueLow[j]);
        sum += trueHigh[j] - trueLow[j];
        ++found;
    }
    const double range = highest - lowest;
    if (found < n || !(range > 0.0))
        return NO_VALUE;
    return std::log(sum / range) / std::log(static_cast<double>(n)) * 100;
}

// The close the bar at start is measured against: that of the last complete bar
// before it; -1 when a full pass is needed.
int ChoppinessResumeBar(const SeriesReader& h, const SeriesReader& l, const SeriesReader& c, int start)
{
    Bar bar{};
    for (int j = start - 1; j >= 0; --j)
        if (ReadBar(h, l, c, j, bar))
            return j;
    return -1;
}

// ---- windows ----

// Largest (or smallest) present value over a .. b.
template <class Better> double WindowExtreme(const SeriesReader& s, int a, int b, Better better)
{
    double result = NO_VALUE;
    for (int j = std::max(a, 0); j <= b; ++j)
    {
        const double v = s[j];
        if (kernel::Present(v) && (result == NO_VALUE || better(v, result)))
            result = v;
    }
    return result;
}

double WindowMax(const SeriesReader& s, int a, int b)
{
    return WindowExtreme(s, a, b, [](double v, double best) { return v > best; });
}

double WindowMin(const SeriesReader& s, int a, int b)
{
    return WindowExtreme(s, a, b, [](double v, double best) { return v < best; });
}

int MinCount(std::initializer_list<int> counts)
{
    return std::max(std::min(counts), 0);
}
} // namespace trend

void CalcDirectionalMovement(const COperator& high, const COperator& low, const COperator& close,
                             CField& plusDI, CField& minusDI, CField& adx, int start, int diPeriod,
                             int adxPeriod, double& trueRangeSum, double& plusDMSum, double& minusDMSum)
{
    const int end = trend::MinCount({high.count(), low.count(), close.count()});
    start = std::clamp(start, 0, end);
    trend::DirectionalOutputs out{trend::PrepareOutput(plusDI, end), trend::PrepareOutput(minusDI, end),
                                  trend::PrepareOutput(adx, end)};
    if (diPeriod >= 1 && adxPeriod >= 1)
    {
        const trend::DirectionalInputs in{trend::SeriesReader(high), trend::SeriesReader(low),
                                          trend::SeriesReader(close)};
        trend::DirectionalMovement dm(diPeriod, adxPeriod);
        int from = start;
        if (start == 0 || !dm.Restore(in, plusDI, minusDI, adx, start, trueRangeSum, plusDMSum, minusDMSum))
        {
            dm = trend::DirectionalMovement(diPeriod, adxPeriod);
            from = 0;
        }
        for (int i = from; i < end; ++i)
        {
            // The cells keep the sums before the last bar, where the next call resumes.
            if (i == end - 1)
                dm.SaveSums(trueRangeSum, plusDMSum, minusDMSum);
            trend::Bar bar{};
            if (trend::ReadBar(in.high, in.low, in.close, i, bar))
                dm.Process(bar, out.plus[i], out.minus[i], out.adx[i]);
            else
                out.plus[i] = out.minus[i] = out.adx[i] = NO_VALUE;
        }
    }
    else
    {
        for (double* cells : {out.plus, out.minus, out.adx})
            trend::FillMissing(cells, start, end);
    }
    plusDI.SetCount(end);
    minusDI.SetCount(end);
    adx.SetCount(end);
}

void CalcParabolicSAR(const COperator& high, const COperator& low, CField& output, int start,
                      double startAcceleration, double maxAcceleration, double accelerationStep,
                      ParabolicState& state)
{
    const int end = trend::MinCount({high.count(), low.count()});
    start = std::clamp(start, 0, end);
    double* out = trend::PrepareOutput(output, end);
    const trend::SeriesReader h(high);
    const trend::SeriesReader l(low);
    ParabolicState run = state;
    int from = start;
    if (start == 0 || state.direction == 0)
    {
        state = ParabolicState();
        run = state;
        trend::FillMissing(out, 0, end);
        const int turn = trend::FindFirstTrend(h, l, end, startAcceleration, out, run);
        from = turn < 0 ? end : turn + 1;
    }
    for (int i = from; i < end; ++i)
    {
        // The state is kept as it stood before the last bar, where the next call resumes.
        if (i == end - 1)
            state = run;
        trend::PriceBar bar{};
        if (!trend::ReadPriceBar(h, l, i, bar))
        {
            out[i] = NO_VALUE;
            continue;
        }
        trend::StepParabolic(run, bar, startAcceleration, maxAcceleration, accelerationStep);
        out[i] = run.stop;
    }
    output.SetCount(end);
}

void CalcChoppiness(const COperator& high, const COperator& low, const COperator& close, CField& choppiness,
                    CField& trueHigh, CField& trueLow, int start, int n)
{
    const int end = trend::MinCount({high.count(), low.count(), close.count()});
    start = std::clamp(start, 0, end);
    double* chop = trend::PrepareOutput(choppiness, end);
    double* th = trend::PrepareOutput(trueHigh, end);
    double* tl = trend::PrepareOutput(trueLow, end);
    const trend::SeriesReader h(high);
    const trend::SeriesReader l(low);
    const trend::SeriesReader c(close);
    int from = start > 0 ? trend::ChoppinessResumeBar(h, l, c, start) : -1;
    double c0 = from >= 0 ? c[from] : NO_VALUE;
    from = from >= 0 ? start : 0;
    for (int i = from; i < end; ++i)
    {
        trend::Bar bar{};
        chop[i] = th[i] = tl[i] = NO_VALUE;
        if (!kernel::Present(c0))
        {
            c0 = c[i]; // the first present close only sets the reference
            continue;
        }
        if (!trend::ReadBar(h, l, c, i, bar))
            continue;
        th[i] = std::max(bar.high, c0);
        tl[i] = std::min(bar.low, c0);
        c0 = bar.close;
        if (n >= 2)
            chop[i] = trend::ChoppinessAt(th, tl, i, n);
    }
    choppiness.SetCount(end);
    trueHigh.SetCount(end);
    trueLow.SetCount(end);
}

void CalcDonchianChannel(const COperator& upperInput, const COperator& lowerInput, CField& upper,
                         CField& lower, CField& middle, int start, int n, int shift)
{
    shift = std::max(shift, 0);
    const int end = std::max(upperInput.count(), 0);
    start = std::clamp(start, 0, end);
    double* up = trend::PrepareOutput(upper, end + shift);
    double* down = trend::PrepareOutput(lower, end + shift);
    double* mid = trend::PrepareOutput(middle, end + shift);
    const trend::SeriesReader hi(upperInput);
    const trend::SeriesReader lo(lowerInput);
    const int first = n >= 1 ? std::max(start, n - 1) : end;
    for (double* cells : {up, down, mid})
        trend::FillMissing(cells, start + shift, std::min(first, end) + shift);
    for (int e = first; e < end; ++e)
    {
        double& u = up[e + shift];
        double& d = down[e + shift];
        double& m = mid[e + shift];
        u = d = m = NO_VALUE;
        if (!kernel::Present(hi[e]) || !kernel::Present(lo[e]))
            continue;
        u = trend::WindowMax(hi, e - n + 1, e);
        d = trend::WindowMin(lo, e - n + 1, e);
        m = (u + d) * 0.5;
    }
    upper.SetCount(end + shift);
    lower.SetCount(end + shift);
    middle.SetCount(end + shift);
}

void CalcKeltnerChannel(const COperator& input, const COperator& high, const COperator& low,
                        const COperator& close, CField& average, CField& trueRangeAverage, CField& upper,
                        CField& lower, int start, int n, double upperFactor, double lowerFactor)
{
    CalcSimpleMA(input, average, start, n, 0);
    const CTrueRangeOperator trueRange(high, low, close);
    CalcSimpleMA(trueRange, trueRangeAverage, start, n, 0);
    const int end = std::max(close.count(), 0);
    start = std::clamp(start, 0, end);
    double* up = trend::PrepareOutput(upper, end);
    double* down = trend::PrepareOutput(lower, end);
    for (int i = start; i < end; ++i)
    {
        const double m = average.value(i);
        const double r = trueRangeAverage.value(i);
        const bool both = m != NO_VALUE && r != NO_VALUE;
        up[i] = both ? m + upperFactor * r : NO_VALUE;
        down[i] = both ? m - lowerFactor * r : NO_VALUE;
    }
    upper.SetCount(end);
    lower.SetCount(end);
}

void CalcHeikinAshi(const COperator& open, const COperator& high, const COperator& low,
                    const COperator& close, CField& haOpen, CField& haHigh, CField& haLow, CField& haClose,
                    int start)
{
    const int end = trend::MinCount({open.count(), high.count(), low.count(), close.count()});
    start = std::clamp(start, 0, end);
    double* ho = trend::PrepareOutput(haOpen, end);
    double* hh = trend::PrepareOutput(haHigh, end);
    double* hl = trend::PrepareOutput(haLow, end);
    double* hc = trend::PrepareOutput(haClose, end);
    double previousOpen = start > 0 ? SeriesLastValid(haOpen, start - 1) : NO_VALUE;
    double previousClose = start > 0 ? SeriesLastValid(haClose, start - 1) : NO_VALUE;
    bool seeded = kernel::Present(previousOpen) && kernel::Present(previousClose);
    const trend::SeriesReader o(open);
    const trend::SeriesReader h(high);
    const trend::SeriesReader l(low);
    const trend::SeriesReader c(close);
    for (int i = start; i < end; ++i)
    {
        const double vo = o[i];
        const double vh = h[i];
        const double vl = l[i];
        const double vc = c[i];
        if (!kernel::Present(vo) || !kernel::Present(vh) || !kernel::Present(vl) || !kernel::Present(vc))
        {
            ho[i] = hh[i] = hl[i] = hc[i] = NO_VALUE;
            continue;
        }
        if (!seeded)
        {
            ho[i] = vo;
            hh[i] = vh;
            hl[i] = vl;
            hc[i] = (vo + vh + vl + vc) / 4;
            seeded = true;
        }
        else
        {
            ho[i] = (previousOpen + previousClose) * 0.5;
            hh[i] = std::max(vh, ho[i]);
            hl[i] = std::min(vl, ho[i]);
            hc[i] = (vo + vh + vl + vc) * 0.25;
        }
        previousOpen = ho[i];
        previousClose = hc[i];
    }
    haOpen.SetCount(end);
    haHigh.SetCount(end);
    haLow.SetCount(end);
    haClose.SetCount(end);
}

void CalcMidRange(const COperator& high, const COperator& low, CField& output, int start, int n, int shift)
{
    shift = std::max(shift, 0);
    const int end = std::max(high.count(), 0);
    start = std::clamp(start, 0, end);
    double* out = trend::PrepareOutput(output, end + shift);
    const int first = n >= 1 ? std::max(start, n - 1) : end;
    trend::FillMissing(out, start + shift, std::min(first, end) + shift);
    const trend::SeriesReader h(high);
    const trend::SeriesReader l(low);
    for (int i = first; i < end; ++i)
    {
        const double highest = trend::WindowMax(h, i - n + 1, i);
        const double lowest = trend::WindowMin(l, i - n + 1, i);
        out[i + shift] =
            (kernel::Present(highest) && kernel::Present(lowest)) ? (highest + lowest) * 0.5 : NO_VALUE;
    }
    output.SetCount(end + shift);
}

void CalcIchimoku(const COperator& high, const COperator& low, const COperator& close, CField& conversion,
                  CField& base, CField& spanA, CField& spanB, CField& lagging, int start,
                  int conversionPeriod, int basePeriod, int spanBPeriod, int displacement)
{
    const int d = std::max(displacement, 0);
    CalcMidRange(high, low, conversion, start, conversionPeriod, 0);
    CalcMidRange(high, low, base, start, basePeriod, 0);
    CalcMidRange(high, low, spanB, start, spanBPeriod, d);

    const int spanEnd = std::min(conversion.count(), base.count());
    const int spanStart = std::clamp(start, 0, spanEnd);
    double* a = trend::PrepareOutput(spanA, spanEnd + d);
    for (int i = spanStart; i < spanEnd; ++i)
    {
        const double c = conversion.value(i);
        const double b = base.value(i);
        a[i + d] = (c != NO_VALUE && b != NO_VALUE) ? (c + b) * 0.5 : NO_VALUE;
    }
    spanA.SetCount(spanEnd + d);

    const int closeEnd = std::max(close.count(), 0);
    const int lagEnd = std::max(closeEnd - d, 0);
    double* lag = trend::PrepareOutput(lagging, lagEnd);
    for (int i = std::max(std::clamp(start, 0, closeEnd), d); i < closeEnd; ++i)
        lag[i - d] = close.value(i);
    lagging.SetCount(lagEnd);
}

double CalcAverageTrueRange(const COperator& high, const COperator& low, const COperator& close, int bar,
                            int n)
{
    const CTrueRangeOperator trueRange(high, low, close);
    return CalcSMAAt(trueRange, bar, n);
}
