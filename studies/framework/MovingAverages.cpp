#include "studies/framework/MovingAverages.h"

#include "studies/framework/KernelSupport.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

namespace mavg
{
using kernel::Present;
using kernel::SeriesReader;

// The window of a simple average: the last (up to) n present values, tracked by the
// bar of the oldest one.
struct PresentWindow
{
    int size = 0;
    int oldest = 0;

    // Takes the up to n present values before bar.
    template <class Reader> void LoadBefore(const Reader& in, int bar, int n)
    {
        for (int j = bar - 1; j >= 0 && size < n; --j)
            if (Present(in.At(j)))
            {
                oldest = j;
                ++size;
            }
    }
    // Sum from the oldest to the newest value before bar, the same order however the window was filled.
    template <class Reader> double Sum(const Reader& in, int bar) const
    {
        double sum = 0.0;
        for (int j = size > 0 ? oldest : bar; j < bar; ++j)
        {
            const double v = in.At(j);
            if (Present(v))
                sum += v;
        }
        return sum;
    }
    // Drops the oldest value of a full window; the newest present value is at or before bar.
    template <class Reader> double DropOldest(const Reader& in)
    {
        const double v = in.At(oldest);
        do
            ++oldest;
        while (!Present(in.At(oldest)));
        return v;
    }
};

// The next bar after bar at which a running sum is rebuilt.
int NextAnchor(int bar, int block)
{
    return (bar / block + 1) * block;
}

// Exponential-average state: raw average and remaining weight. Once 1 - weight
// rounds to 1 the correction is gone for good; the weight is then held at 0.
struct EmaState
{
    double alpha;
    double beta;
    double average = 0.0;
    double weight = 1.0;

    double Step(double v)
    {
        weight *= beta;
        average = beta * average + alpha * v;
        const double correction = 1.0 - weight;
        if (correction == 1.0)
        {
            weight = 0.0;
            return average;
        }
        return average / correction;
    }

    // Present values after which the full pass surely has no correction left
    // (beta^k below 2^-60, far under the half ulp of 1).
    int SaturationCount() const
    {
        if (beta <= 0.0)
            return 1;
        const double k = std::ceil(60.0 * std::log(2.0) / -std::log(beta));
        return k >= static_cast<double>(INT_MAX) ? INT_MAX : std::max(static_cast<int>(k), 1);
    }

    // Rebuilds the state the full pass had before bar start. Past the saturation
    // count the last output is the raw average itself; otherwise the present values
    // before start are replayed (missing bars are then counted correctly too).
    template <class Reader> void Restore(const Reader& in, const double* out, int start, int shift)
    {
        const int needed = SaturationCount();
        int found = 0;
        int last = -1;
        for (int j = start - 1; j >= 0 && found < needed; --j)
        {
            if (!Present(in[j]))
                continue;
            if (last < 0)
                last = j;
            ++found;
        }
        if (found >= needed && Present(out[last + shift]))
        {
            average = out[last + shift];
            weight = 0.0;
            return;
        }
        for (int j = 0; j < start; ++j)
        {
            const double v = in[j];
            if (Present(v))
                Step(v);
        }
    }
};

// Shared frame of the running-window kernels (weighted average, rolling sum):
// bars from first on are computable; the window sums are rebuilt at anchors.
template <class Reader, class Window>
void RunWindowKernel(const Reader& in, double* out, int start, int first, int shift, int block,
                     Window& window)
{
    const int count = in.count();
    kernel::FillMissing(out, start + shift, std::min(std::max(start, first), count) + shift);
    // Segments between anchors run without per-bar branches: bars before
    // `start` only advance the window, later ones also write their result.
    for (int e = kernel::AnchorAtOrBefore(std::max(start, first), first, block); e < count;)
    {
        window.Rebuild(in, e);
        if (e >= start)
            out[e + shift] = window.Result();
        const int stop = std::min(NextAnchor(e, block), count);
        const int writeFrom = std::clamp(start, e + 1, stop);
        for (++e; e < writeFrom; ++e)
            window.Advance(in, e);
        for (; e < stop; ++e)
        {
            window.Advance(in, e);
            out[e + shift] = window.Result();
        }
    }
}

struct WeightedWindow
{
    int n;
    double scale; // 1 / the weight sum
    double numerator = 0.0;
    double total = 0.0;

    template <class Reader> void Rebuild(const Reader& in, int e)
    {
        numerator = 0.0;
        total = 0.0;
        for (int w = 1; w <= n; ++w)
        {
            const double x = in[e - n + w];
            if (Present(x))
            {
                numerator += w * x;
                total += x;
            }
        }
    }
    template <class Reader> void Advance(const Reader& in, int e)
    {
        const double newest = in.At(e);
        const double oldest = in.At(e - n);
        const double x = Present(newest) ? newest : 0.0;
        numerator = numerator + (n * x - total);
        total = total + (x - (Present(oldest) ? oldest : 0.0));
    }
    double Result() const { return numerator * scale; }
};

struct SumWindow
{
    int n;
    double total = 0.0;

    template <class Reader> void Rebuild(const Reader& in, int e)
    {
        total = 0.0;
        for (int j = e - n + 1; j <= e; ++j)
        {
            const double x = in[j];
            if (Present(x))
                total += x;
        }
    }
    template <class Reader> void Advance(const Reader& in, int e)
    {
        const double newest = in.At(e);
        const double oldest = in.At(e - n);
        total = total + ((Present(newest) ? newest : 0.0) - (Present(oldest) ? oldest : 0.0));
    }
    double Result() const { return total; }
};

// Running sum of the window's present values: one addition of (newest - oldest) per
// bar once the window is full, rebuilt from the window at every anchor.
template <class Reader> void SimpleMALoop(const Reader& in, double* out, int start, int n, int shift)
{
    const int count = in.count();
    const int block = kernel::AnchorBlock(n);
    const int from = kernel::AnchorAtOrBefore(start, 0, block);
    const double scale = 1.0 / n;
    PresentWindow window;
    window.LoadBefore(in, from, n);
    double sum = 0.0;
    int anchor = from;
    for (int i = from; i < count; ++i)
    {
        if (i == anchor)
        {
            sum = window.Sum(in, i);
            anchor = NextAnchor(i, block);
        }
        const double v = in.At(i);
        double result = NO_VALUE;
        if (Present(v))
        {
            if (window.size == n)
                sum = sum + (v - window.DropOldest(in));
            else
            {
                if (window.size++ == 0)
                    window.oldest = i;
                sum += v;
            }
            if (window.size == n)
                result = sum * scale;
        }
        if (i >= start)
            out[i + shift] = result;
    }
}

template <class Reader> void ExponentialMALoop(const Reader& in, double* out, int start, int n, int shift)
{
    const double alpha = 2.0 / (n + 1);
    EmaState state{alpha, 1.0 - alpha};
    if (start > 0)
        state.Restore(in, out, start, shift);
    const int count = in.count();
    for (int i = start; i < count; ++i)
    {
        const double v = in.At(i);
        out[i + shift] = Present(v) ? state.Step(v) : NO_VALUE;
    }
}

// Writes missing values over the computed range of a kernel that cannot compute.
void WriteNothing(CField& output, int start, int end)
{
    double* out = kernel::PrepareOutput(output, end);
    kernel::FillMissing(out, start, end);
    output.SetCount(end);
}

template <class Op> void CalcBinary(const COperator& a, const COperator& b, CField& output, int start, Op op)
{
    const int end = std::max(std::min(a.count(), b.count()), 0);
    start = std::clamp(start, 0, end);
    double* out = kernel::PrepareOutput(output, end);
    const SeriesReader x(a);
    const SeriesReader y(b);
    for (int i = start; i < end; ++i)
    {
        const double u = x[i];
        const double v = y[i];
        out[i] = (Present(u) && Present(v)) ? op(u, v) : NO_VALUE;
    }
    output.SetCount(end);
}
} // namespace mavg

void CalcMovingAverage(const COperator& input, CField& output, int start, int n, int shift, int type)
{
    switch (type)
    {
    case MA_SIMPLE:
        CalcSimpleMA(input, output, start, n, shift);
        break;
    case MA_EXPONENTIAL:
        CalcExponentialMA(input, output, start, n, shift);
        break;
    case MA_WEIGHTED:
        CalcWeightedMA(input, output, start, n, shift);
        break;
    default:
        break;
    }
}

namespace mavg
{
// The shared frame of the three averages: clamps the arguments, writes
// missing values for a period below 1, sizes the output and runs `loop`
// over a reader of the input.
template <class Loop>
void RunAverage(const COperator& input, CField& output, int start, int n, int shift, Loop loop)
{
    shift = std::max(shift, 0);
    const int count = std::max(input.count(), 0);
    start = std::clamp(start, 0, count);
    if (n < 1)
        return WriteNothing(output, start + shift, count + shift);
    double* out = kernel::PrepareOutput(output, count + shift);
    kernel::WithReader(input, [&](const auto& in) { loop(in, out, start, shift); });
    output.SetCount(count + shift);
}
} // namespace mavg

void CalcSimpleMA(const COperator& input, CField& output, int start, int n, int shift)
{
    mavg::RunAverage(input, output, start, n, shift,
                     [n](const auto& in, double* out, int from, int sh)
                     { mavg::SimpleMALoop(in, out, from, n, sh); });
}

void CalcExponentialMA(const COperator& input, CField& output, int start, int n, int shift)
{
    mavg::RunAverage(input, output, start, n, shift,
                     [n](const auto& in, double* out, int from, int sh)
                     { mavg::ExponentialMALoop(in, out, from, n, sh); });
}

void CalcWeightedMA(const COperator& input, CField& output, int start, int n, int shift)
{
    mavg::RunAverage(input, output, start, n, shift,
                     [n](const auto& in, double* out, int from, int sh)
                     {
                         mavg::WeightedWindow window{n, 1.0 / (0.5 * n * (n + 1.0))};
                         mavg::RunWindowKernel(in, out, from, n - 1, sh, kernel::AnchorBlock(n), window);
                     });
}

double CalcSMAAt(const COperator& series, int i, int n)
{
    if (n < 1)
        return NO_VALUE;
    const double v = series.value(i);
    if (v == NO_VALUE)
        return NO_VALUE;
    double sum = v;
    int summed = 1;
    for (int j = i - 1; j >= 0 && summed < n; --j)
    {
        const double x = series.value(j);
        if (x != NO_VALUE)
        {
            sum += x;
            ++summed;
        }
    }
    return sum / summed;
}

void CalcMAEnvelope(const COperator& input, CField& envelope, CField& average, int start, int n, int shift,
                    int type, double factor)
{
    CalcMovingAverage(input, average, start, n, shift, type);
    const int end = average.count();
    start = std::clamp(start, 0, end);
    double* out = kernel::PrepareOutput(envelope, end);
    for (int i = start; i < end; ++i)
    {
        const double m = average.value(i);
        out[i] = m == NO_VALUE ? NO_VALUE : m * factor + m;
    }
    envelope.SetCount(end);
}

void CalcPriceOscillator(const COperator& input, CField& difference, CField& firstAverage,
                         CField& secondAverage, int start, int firstPeriod, int firstShift, int secondPeriod,
                         int secondShift, int type)
{
    CalcMovingAverage(input, firstAverage, start, firstPeriod, firstShift, type);
    CalcMovingAverage(input, secondAverage, start, secondPeriod, secondShift, type);
    CalcSeriesDifference(firstAverage, secondAverage, difference, start);
}

void CalcMACD(const COperator& input, CField& macd, CField* signal, CField* histogram, CField& fastAverage,
              CField& slowAverage, int start, int fastPeriod, int slowPeriod, int signalPeriod)
{
    CalcExponentialMA(input, fastAverage, start, fastPeriod, 0);
    CalcExponentialMA(input, slowAverage, start, slowPeriod, 0);
    CalcSeriesDifference(fastAverage, slowAverage, macd, start);
    if (!signal)
        return;
    CalcExponentialMA(macd, *signal, start, signalPeriod, 0);
    if (histogram)
        CalcSeriesDifference(macd, *signal, *histogram, start);
}

void CalcSeriesDifference(const COperator& a, const COperator& b, CField& output, int start)
{
    mavg::CalcBinary(a, b, output, start, [](double x, double y) { return x - y; });
}

void CalcSeriesRatio(const COperator& a, const COperator& b, CField& output, int start)
{
    mavg::CalcBinary(a, b, output, start, [](double x, double y) { return y == 0.0 ? NO_VALUE : x / y; });
}

void CalcSeriesPercentRatio(const COperator& a, const COperator& b, CField& output, int start)
{
    mavg::CalcBinary(a, b, output, start,
                     [](double x, double y) { return y == 0.0 ? NO_VALUE : x / y * 100; });
}

void CalcRollingSum(const COperator& input, CField& output, int start, int n)
{
    const int count = std::max(input.count(), 0);
    start = std::clamp(start, 0, count);
    if (n < 1)
        return mavg::WriteNothing(output, start, count);
    double* out = kernel::PrepareOutput(output, count);
    kernel::WithReader(input,
                       [&](const auto& in)
                       {
                           mavg::SumWindow window{n};
                           mavg::RunWindowKernel(in, out, start, n - 1, 0, kernel::AnchorBlock(n), window);
                       });
    output.SetCount(count);
}

void CalcMedianPrice(const COperator& high, const COperator& low, CField& output, int start)
{
    const int end = std::max(high.count(), 0);
    start = std::clamp(start, 0, end);
    double* out = kernel::PrepareOutput(output, end);
    const mavg::SeriesReader h(high);
    const mavg::SeriesReader l(low);
    for (int i = start; i < end; ++i)
    {
        const double a = h[i];
        const double b = l[i];
        out[i] = (kernel::Present(a) && kernel::Present(b)) ? (a + b) * 0.5 : NO_VALUE;
    }
    output.SetCount(end);
}

void CalcTypicalPrice(const COperator& high, const COperator& low, const COperator& close, CField& output,
                      int start)
{
    const int end = std::max(close.count(), 0);
    start = std::clamp(start, 0, end);
    double* out = kernel::PrepareOutput(output, end);
    const mavg::SeriesReader h(high);
    const mavg::SeriesReader l(low);
    const mavg::SeriesReader c(close);
    for (int i = start; i < end; ++i)
    {
        const double a = h[i];
        const double b = l[i];
        const double d = c[i];
        out[i] =
            (kernel::Present(a) && kernel::Present(b) && kernel::Present(d)) ? (a + b + d) / 3 : NO_VALUE;
    }
    output.SetCount(end);
}

const char* PriceFieldName(int code)
{
    static const char* const names[] = {"Open",   "High",   "Low", "Close", "(H + L) / 2", "(H + L + C) / 3",
                                        "Volume", "OpenInt"};
    return (code >= 0 && code < 8) ? names[code] : "";
}
