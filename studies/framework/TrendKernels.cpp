#include "studies/framework/TrendKernels.h"

#include "studies/framework/KernelLoops.h"
#include "studies/framework/KernelSupport.h"
#include "studies/framework/KernelWindows.h"
#include "studies/framework/MovingAverages.h"
#include "studies/framework/SeriesOperators.h"

#include <algorithm>
#include <cmath>
#include <memory>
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

// A plain column's cells, read without bounds checks: the kernels read them only
// below the shortest input's count.
struct PlainColumn
{
    const double* cells;
    double operator[](int i) const { return cells[i]; }
};

// Calls f with readers of the series: plain cells when every one is a plain
// column, so the hot loops are compiled without checks, else SeriesReaders.
template <class F, class... Series> void WithColumns(F&& f, const Series&... series)
{
    if ((kernel::PlainCells(series) && ...))
        f(PlainColumn{kernel::PlainCells(series)}...);
    else
        f(SeriesReader(series)...);
}

// Reads a bar whose high, low and close are all present.
template <class Reader> bool ReadBar(const Reader& h, const Reader& l, const Reader& c, int i, Bar& bar)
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
    [[gnu::always_inline]] void Process(const Bar& bar, double& plus, double& minus, double& adx)
    {
        plus = minus = adx = NO_VALUE;
        if (!m_havePrevious)
            return SetPrevious(bar);
        const double tr = std::max(bar.high, m_c0) - std::min(bar.low, m_c0);
        // Which move counts follows the market, which no branch predictor guesses: the
        // choices are made by masks. The larger move stays, ties leave neither.
        const double rise = kernel::Blend(bar.high > m_h0, bar.high - m_h0, 0.0);
        const double fall = kernel::Blend(m_l0 > bar.low, m_l0 - bar.low, 0.0);
        const double down = kernel::Blend(rise >= fall, 0.0, fall);
        const double up = kernel::Blend(down >= rise, 0.0, rise);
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
    [[gnu::always_inline]] double AdvanceAdx(double plus, double minus)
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

template <class Reader> bool ReadPriceBar(const Reader& h, const Reader& l, int i, PriceBar& bar)
{
    bar.high = h[i];
    bar.low = l[i];
    return kernel::Present(bar.high) && kernel::Present(bar.low);
}

// Finds the first trend: falling lows turn into a rising trend at the first higher
// low, otherwise rising highs turn into a falling trend at the first lower high.
// Returns the turn bar (its stop written, the state set), or -1 when there is none.
template <class Reader>
int FindFirstTrend(const Reader& h, const Reader& l, int end, double a0, double* out, ParabolicState& run)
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

// The acceleration and the extreme as the loop below carries them. With SSE2 they stay in the
// low lane of vector registers, where a new extreme is a compare and the acceleration's step
// a compare, two ands and an add: the step built as a mask in the integer registers (a flag,
// its negation, the move back) made the chain from one bar's acceleration to the next longer
// than the stop's own, and it set the pace of the whole loop.
#if defined(__SSE2__)
using ParabolicCell = __m128d;
inline ParabolicCell ToCell(double v)
{
    return _mm_set_sd(v);
}
inline double FromCell(ParabolicCell v)
{
    return _mm_cvtsd_f64(v);
}
// A price past the extreme becomes the extreme, and the acceleration steps while below its
// maximum. maxsd and minsd give their second operand on ties and NaNs, as the compares give
// false; the step masked to +0 adds nothing to any acceleration but -0, as before.
template <bool Rising>
[[gnu::always_inline]] inline void Extend(ParabolicCell price, ParabolicCell& extreme,
                                          ParabolicCell& acceleration, ParabolicCell amax, ParabolicCell step)
{
    const ParabolicCell further = Rising ? _mm_cmplt_pd(extreme, price) : _mm_cmplt_pd(price, extreme);
    extreme = Rising ? _mm_max_sd(price, extreme) : _mm_min_sd(price, extreme);
    acceleration =
        _mm_add_sd(acceleration, _mm_and_pd(_mm_and_pd(further, step), _mm_cmplt_pd(acceleration, amax)));
}
#else
using ParabolicCell = double;
inline ParabolicCell ToCell(double v)
{
    return v;
}
inline double FromCell(ParabolicCell v)
{
    return v;
}
template <bool Rising>
inline void Extend(double price, double& extreme, double& acceleration, double amax, double step)
{
    const bool further = Rising ? price > extreme : price < extreme;
    extreme = further ? price : extreme;
    acceleration += kernel::Blend(further & (amax > acceleration), step, 0.0);
}
#endif

// Steps the stop over bars [from, end) and returns the state after them. A function of its
// own with the state and the readers in plain locals, so they stay in registers rather than
// in memory the output writes could alias. Without the vectorizer's pairing of neighbouring
// fields, the state is read and written a field at a time: read as pairs, the fields the
// caller has just stored one by one could not be forwarded from those stores, and every
// resumed call of one bar would wait for them.
template <class Reader>
[[gnu::noinline, gnu::optimize("no-tree-slp-vectorize")]] ParabolicState
StepParabolicBars(const Reader h, const Reader l, double* out, int from, int end, const ParabolicState& start,
                  double a0, double amax, double da)
{
    const ParabolicCell maximum = ToCell(amax);
    const ParabolicCell step = ToCell(da);
    bool rising = start.direction == 1;
    ParabolicCell acceleration = ToCell(start.acceleration);
    ParabolicCell extreme = ToCell(start.extreme);
    double stop = start.stop;
    double previousHigh = start.previousHigh;
    double previousLow = start.previousLow;
    for (int i = from; i < end; ++i)
    {
        // Each cell is read only once the one before is known present: two jumps that are
        // rarely taken cost less than combining both tests before one.
        if (!kernel::Present(h[i]) || !kernel::Present(l[i]))
        {
            out[i] = NO_VALUE;
            continue;
        }
        const double high = h[i];
        const double low = l[i];
        // A turn is rare and taken as a jump. A new extreme comes on about every other bar in
        // no order a jump could learn, so it is taken without one.
        if (rising)
        {
            stop = stop + FromCell(acceleration) * (previousHigh - stop);
            if (stop > low || stop > previousLow)
            {
                rising = false;
                stop = FromCell(extreme);
                extreme = ToCell(low);
                acceleration = ToCell(a0);
            }
            else
                Extend<true>(ToCell(high), extreme, acceleration, maximum, step);
        }
        else
        {
            stop = stop + FromCell(acceleration) * (previousLow - stop);
            if (high > stop || previousHigh > stop)
            {
                rising = true;
                stop = FromCell(extreme);
                extreme = ToCell(high);
                acceleration = ToCell(a0);
            }
            else
                Extend<false>(ToCell(low), extreme, acceleration, maximum, step);
        }
        out[i] = stop;
        previousHigh = high;
        previousLow = low;
    }
    ParabolicState run;
    run.direction = rising ? 1 : 2;
    run.acceleration = FromCell(acceleration);
    run.extreme = FromCell(extreme);
    run.stop = stop;
    run.previousHigh = previousHigh;
    run.previousLow = previousLow;
    return run;
}

// ---- choppiness ----

// The true highs and lows of the bars that have them, in bar order with their
// differences, so that the last n of them always lie side by side.
class TrueBars
{
public:
    // Room for the bars a call adds (up to a block of them) and the n - 1 a window reaches back.
    TrueBars(int n, int bars)
        : m_n(std::max(n, 1)), m_capacity(std::max(2 * m_n, std::min(bars, 1024) + m_n)),
          m_cells(std::make_unique_for_overwrite<double[]>(3 * static_cast<size_t>(m_capacity))),
          m_high(m_cells.get()), m_low(m_high + m_capacity), m_range(m_low + m_capacity)
    {
    }

    // Takes the up to n - 1 true bars before bar from the outputs already written.
    void LoadBefore(const double* trueHigh, const double* trueLow, int bar)
    {
        int oldest = bar;
        for (int j = bar - 1, found = 0; j >= 0 && found < m_n - 1; --j)
            if (kernel::Present(trueHigh[j]) && kernel::Present(trueLow[j]))
            {
                oldest = j;
                ++found;
            }
        for (int j = oldest; j < bar; ++j)
            if (kernel::Present(trueHigh[j]) && kernel::Present(trueLow[j]))
                Add(trueHigh[j], trueLow[j]);
    }

    void Add(double high, double low)
    {
        if (m_size == m_capacity)
        {
            // keep the newest n - 1, the most a window reaches back
            const int kept = m_n - 1;
            for (double* column : {m_high, m_low, m_range})
                std::copy(column + m_size - kept, column + m_size, column);
            m_size = kept;
        }
        m_high[m_size] = high;
        m_low[m_size] = low;
        m_range[m_size] = high - low;
        ++m_size;
    }

    // Choppiness over the last n true bars, newest first; missing while fewer
    // than n exist or their range is 0.
    double Choppiness(double logN) const
    {
        if (m_size < m_n)
            return NO_VALUE;
        const double* high = m_high + m_size - m_n;
        const double* low = m_low + m_size - m_n;
        const double* range = m_range + m_size - m_n;
        double highest = -DBL_MAX;
        double lowest = DBL_MAX;
        double sum = 0.0;
        for (int k = m_n - 1; k >= 0; --k)
        {
            highest = std::max(highest, high[k]);
            lowest = std::min(lowest, low[k]);
            sum += range[k];
        }
        const double spread = highest - lowest;
        if (!(spread > 0.0))
            return NO_VALUE;
        return std::log(sum / spread) / logN * 100;
    }

private:
    int m_n;
    int m_capacity;
    int m_size = 0;
    std::unique_ptr<double[]> m_cells;
    double* m_high;
    double* m_low;
    double* m_range;
};

// The close the bar at start is measured against: that of the last complete bar
// before it; -1 when a full pass is needed.
template <class Reader> int ChoppinessResumeBar(const Reader& h, const Reader& l, const Reader& c, int start)
{
    Bar bar{};
    for (int j = start - 1; j >= 0; --j)
        if (ReadBar(h, l, c, j, bar))
            return j;
    return -1;
}

// ---- windows ----

// Slides a window of n bars over bars [first, end) (first >= n - 1) and hands
// emit(e, upper value, lower value, highest upper, lowest lower) each bar e; the
// extremes leave missing values out and are missing for a window without values.
// Bars past an input's count are missing.
template <class Emit>
void SlideWindow(const COperator& upperInput, const COperator& lowerInput, int first, int end, int n,
                 Emit emit)
{
    const int from = first - n + 1;
    kernel::SeriesCells upperCells(upperInput);
    kernel::SeriesCells lowerCells(lowerInput);
    // An input shorter than the outputs is padded with missing values.
    std::vector<double> upperPadded;
    std::vector<double> lowerPadded;
    auto cells = [&](kernel::SeriesCells& in, std::vector<double>& padded)
    {
        const int stop = std::clamp(in.count(), from, end);
        const double* range = in.Range(from, stop).cells;
        if (stop == end)
            return range;
        padded.assign(static_cast<size_t>(end - from), NO_VALUE);
        std::copy(range, range + (stop - from), padded.begin());
        return static_cast<const double*>(padded.data());
    };
    const double* upper = cells(upperCells, upperPadded);
    const double* lower = cells(lowerCells, lowerPadded);
    kernel::SlidingHighLow(upper, lower, end - from, n,
                           [&](int k, double highest, double lowest)
                           { emit(from + k, upper[k], lower[k], highest, lowest); });
}

// ---- candles ----

struct CandleOutputs
{
    double* open;
    double* high;
    double* low;
    double* close;
};

// The candles of bars [from, end) after a seeded one. A function of its own, so the last
// candle is held in registers rather than in a closure the output writes could alias.
// Branch-free: a bar with a missing value (about one in five when a twentieth of each
// column is missing) writes missing values and leaves the candle the next one starts
// from, without a mispredicted jump.
template <class Reader>
[[gnu::noinline]] void HeikinAshiCandles(const Reader& o, const Reader& h, const Reader& l, const Reader& c,
                                         const CandleOutputs out, int from, int end, double lastOpen,
                                         double lastClose)
{
#if defined(__SSE2__)
    // One lane of SSE2 registers: the selects stay masks rather than jumps.
    using kernel::Lanes;
    const Lanes missing = _mm_set_sd(NO_VALUE);
    const Lanes half = _mm_set_sd(0.5);
    const Lanes quarter = _mm_set_sd(0.25);
    Lanes previousOpen = _mm_set_sd(lastOpen);
    Lanes previousClose = _mm_set_sd(lastClose);
    for (int i = from; i < end; ++i)
    {
        const Lanes vo = _mm_set_sd(o[i]);
        const Lanes vh = _mm_set_sd(h[i]);
        const Lanes vl = _mm_set_sd(l[i]);
        const Lanes vc = _mm_set_sd(c[i]);
        const Lanes complete = kernel::AllPresent(vo, vh, vl, vc);
        const Lanes candleOpen = _mm_mul_sd(_mm_add_sd(previousOpen, previousClose), half);
        const Lanes candleClose = _mm_mul_sd(_mm_add_sd(_mm_add_sd(_mm_add_sd(vo, vh), vl), vc), quarter);
        out.open[i] = _mm_cvtsd_f64(kernel::Select(complete, candleOpen, missing));
        out.high[i] = _mm_cvtsd_f64(kernel::Select(complete, kernel::Max(vh, candleOpen), missing));
        out.low[i] = _mm_cvtsd_f64(kernel::Select(complete, kernel::Min(vl, candleOpen), missing));
        out.close[i] = _mm_cvtsd_f64(kernel::Select(complete, candleClose, missing));
        previousOpen = kernel::Select(complete, candleOpen, previousOpen);
        previousClose = kernel::Select(complete, candleClose, previousClose);
    }
#else
    for (int i = from; i < end; ++i)
    {
        const double vo = o[i];
        const double vh = h[i];
        const double vl = l[i];
        const double vc = c[i];
        if (!Present(vo) || !Present(vh) || !Present(vl) || !Present(vc))
        {
            out.open[i] = out.high[i] = out.low[i] = out.close[i] = NO_VALUE;
            continue;
        }
        const double candleOpen = (lastOpen + lastClose) * 0.5;
        const double candleClose = (vo + vh + vl + vc) * 0.25;
        out.open[i] = candleOpen;
        out.high[i] = std::max(vh, candleOpen);
        out.low[i] = std::min(vl, candleOpen);
        out.close[i] = candleClose;
        lastOpen = candleOpen;
        lastClose = candleClose;
    }
#endif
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
        trend::WithColumns(
            [&](const auto& h, const auto& l, const auto& c)
            {
                // A local copy whose address never leaves the loop, so its sums stay in
                // registers across the output writes.
                trend::DirectionalMovement state = dm;
                for (int i = from; i < end; ++i)
                {
                    // The cells keep the sums before the last bar, where the next call resumes.
                    if (i == end - 1)
                        state.SaveSums(trueRangeSum, plusDMSum, minusDMSum);
                    trend::Bar bar{};
                    if (trend::ReadBar(h, l, c, i, bar))
                        state.Process(bar, out.plus[i], out.minus[i], out.adx[i]);
                    else
                        out.plus[i] = out.minus[i] = out.adx[i] = NO_VALUE;
                }
            },
            high, low, close);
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
    trend::WithColumns(
        [&](const auto& h, const auto& l)
        {
            ParabolicState run = state;
            int from = start;
            if (start == 0 || state.direction == 0)
            {
                state = ParabolicState();
                run = state;
                const int turn = trend::FindFirstTrend(h, l, end, startAcceleration, out, run);
                from = turn < 0 ? end : turn + 1;
                // The bars before the first turn have no stop; those after it are all written below.
                trend::FillMissing(out, 0, turn < 0 ? end : turn);
            }
            if (from >= end)
                return;
            // The state is kept as it stood before the last bar, where the next call resumes.
            state = trend::StepParabolicBars(h, l, out, from, end - 1, run, startAcceleration,
                                             maxAcceleration, accelerationStep);
            trend::StepParabolicBars(h, l, out, end - 1, end, state, startAcceleration, maxAcceleration,
                                     accelerationStep);
        },
        high, low);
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
    trend::WithColumns(
        [&](const auto& h, const auto& l, const auto& c)
        {
            int from = start > 0 ? trend::ChoppinessResumeBar(h, l, c, start) : -1;
            double c0 = from >= 0 ? c[from] : NO_VALUE;
            from = from >= 0 ? start : 0;
            // A window longer than the series never fills; it needs no room past the series.
            trend::TrueBars window(std::min(n, end + 1), end - from);
            window.LoadBefore(th, tl, from);
            const double logN = std::log(static_cast<double>(n));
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
                {
                    window.Add(th[i], tl[i]);
                    chop[i] = window.Choppiness(logN);
                }
            }
        },
        high, low, close);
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
    const int first = n >= 1 ? std::max(start, n - 1) : end;
    for (double* cells : {up, down, mid})
        trend::FillMissing(cells, start + shift, std::min(first, end) + shift);
    if (first < end)
        trend::SlideWindow(upperInput, lowerInput, first, end, n,
                           [&](int e, double u, double d, double highest, double lowest)
                           {
                               // The windows hold the bar's own values when it has both.
                               const bool complete = kernel::Present(u) && kernel::Present(d);
                               up[e + shift] = complete ? highest : NO_VALUE;
                               down[e + shift] = complete ? lowest : NO_VALUE;
                               mid[e + shift] = complete ? (highest + lowest) * 0.5 : NO_VALUE;
                           });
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
    // Both averages have the close's count.
    const double* m = average.Values() + start;
    const double* r = trueRangeAverage.Values() + start;
    kernel::MapCells(
        up + start, end - start,
        [=](auto a, auto range)
        { return kernel::ValueIf(kernel::AllPresent(a, range), a + upperFactor * range); },
        m, r);
    kernel::MapCells(
        down + start, end - start,
        [=](auto a, auto range)
        { return kernel::ValueIf(kernel::AllPresent(a, range), a - lowerFactor * range); },
        m, r);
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
    const double previousOpen = start > 0 ? SeriesLastValid(haOpen, start - 1) : NO_VALUE;
    const double previousClose = start > 0 ? SeriesLastValid(haClose, start - 1) : NO_VALUE;
    const bool seededBefore = kernel::Present(previousOpen) && kernel::Present(previousClose);
    trend::WithColumns(
        [&](const auto& o, const auto& h, const auto& l, const auto& c)
        {
            double lastOpen = previousOpen;
            double lastClose = previousClose;
            bool seeded = seededBefore;
            int i = start;
            // Until the first complete bar, which seeds the candles.
            for (; i < end && !seeded; ++i)
            {
                if (!kernel::AllPresent(o[i], h[i], l[i], c[i]))
                {
                    ho[i] = hh[i] = hl[i] = hc[i] = NO_VALUE;
                    continue;
                }
                ho[i] = lastOpen = o[i];
                hh[i] = h[i];
                hl[i] = l[i];
                hc[i] = lastClose = (o[i] + h[i] + l[i] + c[i]) / 4;
                seeded = true;
            }
            if (seeded)
                trend::HeikinAshiCandles(o, h, l, c, {ho, hh, hl, hc}, i, end, lastOpen, lastClose);
        },
        open, high, low, close);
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
    if (first < end)
        trend::SlideWindow(high, low, first, end, n,
                           [&](int i, double, double, double highest, double lowest)
                           {
                               out[i + shift] = (kernel::Present(highest) && kernel::Present(lowest))
                                                    ? (highest + lowest) * 0.5
                                                    : NO_VALUE;
                           });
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
    kernel::MapCells(
        a + spanStart + d, spanEnd - spanStart,
        [](auto c, auto b) { return kernel::ValueIf(kernel::AllPresent(c, b), (c + b) * 0.5); },
        conversion.Values() + spanStart, base.Values() + spanStart);
    spanA.SetCount(spanEnd + d);

    const int closeEnd = std::max(close.count(), 0);
    const int lagEnd = std::max(closeEnd - d, 0);
    double* lag = trend::PrepareOutput(lagging, lagEnd);
    const int lagStart = std::max(std::clamp(start, 0, closeEnd), d);
    if (const double* closes = kernel::PlainCells(close))
        std::copy(closes + lagStart, closes + std::max(lagStart, closeEnd), lag + (lagStart - d));
    else
        for (int i = lagStart; i < closeEnd; ++i)
            lag[i - d] = close.value(i);
    lagging.SetCount(lagEnd);
}

namespace trend
{
// A plain column's cell, missing outside the column as CField::value gives it.
struct BoundedColumn
{
    const double* cells;
    int count;
    double operator[](int i) const { return (i < 0 || i >= count) ? NO_VALUE : cells[i]; }
};

// The true range of bar i as CTrueRangeOperator gives it, read from cells.
template <class Reader> double TrueRangeOfCells(const Reader& h, const Reader& l, const Reader& c, int i)
{
    const double high = h[i];
    if (!Present(high))
        return NO_VALUE;
    const double low = l[i];
    if (!Present(low))
        return NO_VALUE;
    const double previousClose = i > 0 ? c[i - 1] : NO_VALUE;
    if (previousClose == NO_VALUE)
        return high - low;
    return std::max(previousClose, high) - std::min(previousClose, low);
}

// CalcSMAAt over the true ranges: the bar's, then the n - 1 present ones before it.
template <class Reader>
double AverageTrueRangeOfCells(const Reader& h, const Reader& l, const Reader& c, int bar, int n)
{
    const double v = TrueRangeOfCells(h, l, c, bar);
    if (v == NO_VALUE)
        return NO_VALUE;
    double sum = v;
    int summed = 1;
    for (int j = bar - 1; j >= 0 && summed < n; --j)
    {
        const double x = TrueRangeOfCells(h, l, c, j);
        if (x != NO_VALUE)
        {
            sum += x;
            ++summed;
        }
    }
    return sum / summed;
}
} // namespace trend

double CalcAverageTrueRange(const COperator& high, const COperator& low, const COperator& close, int bar,
                            int n)
{
    const double* h = kernel::PlainCells(high);
    const double* l = kernel::PlainCells(low);
    const double* c = kernel::PlainCells(close);
    if (!h || !l || !c || n < 1)
    {
        const CTrueRangeOperator trueRange(high, low, close);
        return CalcSMAAt(trueRange, bar, n);
    }
    // Plain columns, the usual case: the same sums as CalcSMAAt over the true ranges, read
    // from the cells rather than through a call per value; without bound checks when every
    // bar read lies inside the columns. Their counts by qualified calls, which the type
    // check above allows: a virtual call each would be a good part of a short window's cost.
    const int highCount = static_cast<const CField&>(high).CField::count();
    const int lowCount = static_cast<const CField&>(low).CField::count();
    const int closeCount = static_cast<const CField&>(close).CField::count();
    if (bar >= 0 && bar < highCount && bar < lowCount && bar <= closeCount)
        return trend::AverageTrueRangeOfCells(trend::PlainColumn{h}, trend::PlainColumn{l},
                                              trend::PlainColumn{c}, bar, n);
    return trend::AverageTrueRangeOfCells(trend::BoundedColumn{h, highCount},
                                          trend::BoundedColumn{l, lowCount},
                                          trend::BoundedColumn{c, closeCount}, bar, n);
}
