// Oscillator, volume and swing kernels over a million bars with 5 % of the values
// missing, full and resumed at the last bar, each against its baseline in alternating
// rounds: the plain loops of the textbook indicators on the same arrays where there is
// one (see KernelBenchHarness.h).

#include "KernelBenchHarness.h"
#include "studies/framework/OscillatorKernels.h"
#include "studies/framework/SwingKernels.h"
#include "studies/framework/VolumeKernels.h"

#include <cmath>

namespace oscillatorbench
{
using kernelharness::Arrays;
using kernelharness::KernelCase;
using kernelharness::Market;
using kernelharness::Outputs;
using kernelharness::ReferenceCase;

// Empty list that both VolumeBy cases pass as their last argument. At namespace scope, their
// lambdas can name it without capturing anything.
const std::vector<int> NoResets;

// How far above the floor pass each kernel without a reference loop may be: sums over
// a short window into a handful of columns cost a few floors; finding swing points looks
// at every bar's neighbours on both sides, and the cycle oscillators run over the swings
// found, which costs far more per bar.
double FloorGoal(const std::string& name)
{
    // Prefixes are tested so that the period or preset after the slash does not matter:
    // "VolumeByRange/20" and "VolumeByClose/20" both get 6.
    if (name.starts_with("VolumeBy"))
        return 6;
    if (name.starts_with("SwingPoints") || name.starts_with("Cycle"))
        return 30;
    // What is left are the names that also appear in ReferenceCases(), which are measured against
    // a loop and need no floor goal. A new kernel without a reference loop needs a prefix above,
    // or it ends up here with 0.
    return 0;
}

// Builds one entry per kernel: its name, the number of output columns its lambda fills, and the
// call itself. The lambda hands `s` on as the bar to start from, so the same entry serves the full
// pass and the resumed one. The column count has to cover the highest o[] index used:
// VolumeByRange writes o[0] to o[10] and so asks for 11.
std::vector<KernelCase> Cases()
{
    std::vector<KernelCase> cases;
    // The two cells passed after the period are extra arguments of the kernel, not output columns,
    // so the count stays at 1.
    cases.push_back({"RSI/14", 1, [](const Market& m, Outputs& o, int s) {
                         CalcWilderRSI(m.close, o[0], s, 14, o.cells[0], o.cells[1]);
                     }});
    cases.push_back({"RateOfChange/10", 1,
                     [](const Market& m, Outputs& o, int s) { CalcRateOfChange(m.close, o[0], s, 10); }});
    cases.push_back(
        {"Momentum/10", 1, [](const Market& m, Outputs& o, int s) { CalcMomentum(m.close, o[0], s, 10); }});
    cases.push_back({"Stochastic/14/3/3", 3, [](const Market& m, Outputs& o, int s) {
                         CalcStochastic(m.high, m.low, m.close, o[0], o[1], o[2], s, 14, 3, 3);
                     }});
    cases.push_back(
        {"CCI/20", 2, [](const Market& m, Outputs& o, int s) { CalcCCI(m.close, o[0], o[1], s, 20); }});
    cases.push_back({"WilliamsR/14", 1, [](const Market& m, Outputs& o, int s) {
                         CalcWilliamsPercentR(m.high, m.low, m.close, o[0], s, 14);
                     }});
    cases.push_back({"OnBalanceVolume", 1, [](const Market& m, Outputs& o, int s) {
                         CalcOnBalanceVolume(m.volume, m.close, o[0], s);
                     }});
    cases.push_back({"AccumDistribution", 1, [](const Market& m, Outputs& o, int s) {
                         CalcAccumDistribution(m.high, m.low, m.close, m.volume, o[0], s);
                     }});
    cases.push_back({"ChaikinMoneyFlow/20", 1, [](const Market& m, Outputs& o, int s) {
                         CalcChaikinMoneyFlow(m.high, m.low, m.close, m.volume, o[0], s, 20);
                     }});
    cases.push_back({"MoneyFlowIndex/14", 1, [](const Market& m, Outputs& o, int s) {
                         CalcMoneyFlowIndex(m.high, m.low, m.close, m.volume, o[0], s, 14);
                     }});
    cases.push_back({"VolumeByRange/20", 11,
                     [](const Market& m, Outputs& o, int s)
                     {
                         CalcBandRangeVolume(*m.data, o[0], o[1], o[2], o[3], o[4], o[5], o[6], o[7], o[8],
                                             o[9], o[10], s, 20, 5, 1.0, 2.0, 1.0, 2.0, NoResets);
                     }});
    cases.push_back({"VolumeByClose/20", 10,
                     [](const Market& m, Outputs& o, int s)
                     {
                         CalcBandCloseVolume(*m.data, o[0], o[1], o[2], o[3], o[4], o[5], o[6], o[7], o[8],
                                             o[9], s, 20, 10, 0, 1.0, 2.0, 1.0, 2.0, 14, NoResets);
                     }});
    // The lambda copies `preset` because it is called long after this loop has ended; a reference
    // to the loop variable would dangle.
    for (int preset : {SWING_WEAK, SWING_STRONG})
        cases.push_back({"SwingPoints/" + std::to_string(preset), 2,
                         [=](const Market& m, Outputs& o, int s)
                         {
                             // The preset is resolved inside the call, so the lookup is part of
                             // what is measured. The one strength found is passed twice, for both
                             // sides of a swing point.
                             int strength = 0;
                             double percent = 0;
                             GetSwingPreset(preset, strength, percent);
                             FindSwingPoints(m.high, m.low, o[0], o[1], s, strength, strength, 1, percent);
                         }});
    cases.push_back({"CycleRSI/weak/300", 3, [](const Market& m, Outputs& o, int s) {
                         CalcCycleRSI(m.high, m.low, m.close, o[0], o[1], o[2], s, SWING_WEAK, 300,
                                      o.cells[0], o.cells[1]);
                     }});
    cases.push_back({"CycleStochastic/weak/300", 5, [](const Market& m, Outputs& o, int s) {
                         CalcCycleStochastic(m.high, m.low, m.close, o[0], o[1], o[2], o[3], o[4], s,
                                             SWING_WEAK, 300, 3, 3);
                     }});
    cases.push_back({"CycleMFI/weak/300", 3, [](const Market& m, Outputs& o, int s) {
                         CalcCycleMFI(m.high, m.low, m.close, m.volume, o[0], o[1], o[2], s, SWING_WEAK, 300);
                     }});
    // Goals are filled in afterwards from the names, by reference so that the stored entries
    // change and not copies of them.
    for (KernelCase& k : cases)
        k.floorGoal = FloorGoal(k.name);
    return cases;
}

// ---- plain reference loops over the raw arrays ----

void ReferenceRsi(const Arrays& a, double* out, int period)
{
    // Wilder's averages start as the plain means of the first `period` gains and losses. The loop
    // reads close[period], so the arrays must hold more than `period` bars.
    double gain = 0;
    double loss = 0;
    for (int i = 1; i <= period; ++i)
    {
        const double d = a.close[i] - a.close[i - 1];
        (d > 0 ? gain : loss) += std::fabs(d);
    }
    gain /= period;
    loss /= period;
    // Each later change enters with weight 1/period: with period 14, a mean gain of 1 and a rise
    // of 15 give (1 * 13 + 15) / 14 = 2. A fall adds 0 to the gains, but still lets them decay.
    for (int i = period + 1; i < a.n; ++i)
    {
        const double d = a.close[i] - a.close[i - 1];
        gain = (gain * (period - 1) + (d > 0 ? d : 0)) / period;
        loss = (loss * (period - 1) + (d < 0 ? -d : 0)) / period;
        // gain / (gain + loss) equals the usual 1 - 1 / (1 + gain / loss) without dividing by a
        // zero loss: 3 against 1 gives 75. Only when both are zero does the result fall back to 0.
        const double total = gain + loss;
        out[i] = total != 0 ? 100 * gain / total : 0;
    }
}

void ReferenceRoc(const Arrays& a, double* out, int period)
{
    // Starts at the first bar that has a close `period` bars earlier; the cells before it are left
    // untouched. A move from 50 to 55 gives 10, and a zero earlier close gives 0.
    for (int i = period; i < a.n; ++i)
    {
        const double before = a.close[i - period];
        out[i] = before != 0 ? (a.close[i] - before) / before * 100 : 0;
    }
}

void ReferenceMomentum(const Arrays& a, double* out, int period)
{
    for (int i = period; i < a.n; ++i)
        out[i] = a.close[i] - a.close[i - period];
}

// The extreme of a window kept by its index and found again only when it leaves.
struct TrackedExtreme
{
    // Lies before any window, so the first Update() scans its whole window.
    int index = -1;
    double value = 0;
    // Expects `to` to advance by one bar per call and `from` never to go back: while the kept
    // index is still inside the window, only x[to] is compared, and a skipped bar would go unseen.
    // `better` must be a strict comparison, so that an equal value replaces the kept one. Of the
    // highs 5, 7, 7 the last is kept, which stays in the window longest and puts off the next
    // scan.
    template <class Better> void Update(const double* x, int from, int to, Better better)
    {
        if (index < from)
        {
            index = from;
            value = x[from];
            for (int j = from + 1; j <= to; ++j)
                if (!better(value, x[j]))
                {
                    index = j;
                    value = x[j];
                }
        }
        else if (!better(value, x[to]))
        {
            index = to;
            value = x[to];
        }
    }
};

void ReferenceWilliams(const Arrays& a, double* out, int period)
{
    TrackedExtreme highest;
    TrackedExtreme lowest;
    for (int i = period - 1; i < a.n; ++i)
    {
        highest.Update(a.high, i - period + 1, i, [](double best, double v) { return best > v; });
        lowest.Update(a.low, i - period + 1, i, [](double best, double v) { return best < v; });
        const double range = highest.value - lowest.value;
        // With a high of 110, a low of 100 and a close of 108 this is 2 / 10 * -100 = -20. A flat
        // window would divide by zero and gives 0.
        out[i] = range != 0 ? (highest.value - a.close[i]) / range * -100 : 0;
    }
}

void ReferenceStochastic(const Arrays& a, double* fast, double* slow, double* d, int k, int s, int dp)
{
    TrackedExtreme highest;
    TrackedExtreme lowest;
    double slowSum = 0;
    double dSum = 0;
    for (int i = k - 1; i < a.n; ++i)
    {
        highest.Update(a.high, i - k + 1, i, [](double best, double v) { return best > v; });
        lowest.Update(a.low, i - k + 1, i, [](double best, double v) { return best < v; });
        const double range = highest.value - lowest.value;
        fast[i] = range != 0 ? (a.close[i] - lowest.value) / range * 100 : 0;
        // Running sums replace a loop over each smoothing window. The output columns double as the
        // history: the value leaving the sum is read back from fast[] or slow[], so both must keep
        // what earlier bars wrote. With k = 14 and s = 3 the sum starts at bar 13, and bar 16 is
        // the first to drop a value, fast[13].
        slowSum += fast[i];
        if (i >= k - 1 + s)
            slowSum -= fast[i - s];
        slow[i] = slowSum / s;
        dSum += slow[i];
        if (i >= k - 1 + dp)
            dSum -= slow[i - dp];
        d[i] = dSum / dp;
    }
}

void ReferenceCci(const Arrays& a, double* out, int period)
{
    for (int i = period - 1; i < a.n; ++i)
    {
        // The average has to be complete before deviations from it can be summed, hence two passes
        // over the window at every bar.
        double average = 0;
        for (int j = i - period + 1; j <= i; ++j)
            average += a.close[j];
        average /= period;
        double deviation = 0;
        for (int j = i - period + 1; j <= i; ++j)
            deviation += std::fabs(a.close[j] - average);
        deviation /= period;
        // A close 3 above the average with a mean deviation of 2 gives 3 / 0.03 = 100. Equal
        // closes have no deviation and give 0.
        out[i] = deviation != 0 ? (a.close[i] - average) / (0.015 * deviation) : 0;
    }
}

void ReferenceObv(const Arrays& a, double* out)
{
    // The whole volume goes to the side the close moved to; an unchanged close carries the total
    // forward. Bar 0 has no predecessor and is not written.
    double total = 0;
    for (int i = 1; i < a.n; ++i)
    {
        if (a.close[i] > a.close[i - 1])
            total += a.volume[i];
        else if (a.close[i] < a.close[i - 1])
            total -= a.volume[i];
        out[i] = total;
    }
}

void ReferenceAccumDistribution(const Arrays& a, double* out)
{
    double total = 0;
    for (int i = 0; i < a.n; ++i)
    {
        const double range = a.high[i] - a.low[i];
        // The factor runs from -1 for a close at the low to 1 at the high: high 12, low 10 and
        // close 11.5 give (1.5 - 0.5) / 2 = 0.5 of the volume. A bar without range adds nothing,
        // but still gets the running total.
        if (range > 0)
            total += ((a.close[i] - a.low[i]) - (a.high[i] - a.close[i])) / range * a.volume[i];
        out[i] = total;
    }
}

void ReferenceMfi(const Arrays& a, double* out, int period, std::vector<double>& up,
                  std::vector<double>& down)
{
    // Both buffers are rings of the last `period` flows. Zeros at the start make the first
    // subtractions harmless.
    up.assign(static_cast<size_t>(period), 0.0);
    down.assign(static_cast<size_t>(period), 0.0);
    double positive = 0;
    double negative = 0;
    double previous = (a.high[0] + a.low[0] + a.close[0]) / 3;
    size_t slot = 0;
    for (int i = 1; i < a.n; ++i)
    {
        const double typical = (a.high[i] + a.low[i] + a.close[i]) / 3;
        const double flow = typical * a.volume[i];
        // The flow leaving the window must be subtracted before its slot is overwritten below.
        positive -= up[slot];
        negative -= down[slot];
        // An unchanged typical price counts on neither side, so both slots become 0.
        up[slot] = typical > previous ? flow : 0;
        down[slot] = typical < previous ? flow : 0;
        positive += up[slot];
        negative += down[slot];
        slot = slot + 1 == up.size() ? 0 : slot + 1;
        previous = typical;
        // The first flow belongs to bar 1, so bar `period` is the first with a full window.
        if (i >= period)
        {
            const double total = positive + negative;
            out[i] = total != 0 ? 100 * positive / total : 0;
        }
    }
}

// The money flow volume's sum over the volume's, over the last `period` bars.
void ReferenceChaikin(const Arrays& a, double* out, int period, std::vector<double>& flows)
{
    flows.assign(static_cast<size_t>(period), 0.0);
    double flowSum = 0;
    double volumeSum = 0;
    for (int i = 0; i < a.n; ++i)
    {
        const double range = a.high[i] - a.low[i];
        const double flow =
            range > 0 ? ((a.close[i] - a.low[i]) - (a.high[i] - a.close[i])) / range * a.volume[i] : 0;
        // The slot still holds the flow from `period` bars ago, so adding the difference moves the
        // window in one step; the slot may be overwritten only after that.
        const size_t slot = static_cast<size_t>(i % period);
        flowSum += flow - flows[slot];
        flows[slot] = flow;
        volumeSum += a.volume[i];
        // Volumes need no ring, as the input array still holds the one that leaves. With period
        // 20, bar 19 is the first written and bar 20 the first to drop a volume, that of bar 0.
        if (i >= period)
            volumeSum -= a.volume[i - period];
        if (i >= period - 1)
            out[i] = volumeSum != 0 ? flowSum / volumeSum : 0;
    }
}

// Each entry repeats the name and the periods of its kernel in Cases(); change them in both
// places, or the two no longer compute the same indicator.
std::vector<ReferenceCase> ReferenceCases()
{
    std::vector<ReferenceCase> cases;
    cases.push_back({"RSI/14", [](const Arrays& a, Outputs& o) { ReferenceRsi(a, o[0].Values(), 14); }});
    cases.push_back(
        {"RateOfChange/10", [](const Arrays& a, Outputs& o) { ReferenceRoc(a, o[0].Values(), 10); }});
    cases.push_back(
        {"Momentum/10", [](const Arrays& a, Outputs& o) { ReferenceMomentum(a, o[0].Values(), 10); }});
    cases.push_back({"Stochastic/14/3/3", [](const Arrays& a, Outputs& o)
                     { ReferenceStochastic(a, o[0].Values(), o[1].Values(), o[2].Values(), 14, 3, 3); }});
    cases.push_back({"CCI/20", [](const Arrays& a, Outputs& o) { ReferenceCci(a, o[0].Values(), 20); }});
    cases.push_back(
        {"WilliamsR/14", [](const Arrays& a, Outputs& o) { ReferenceWilliams(a, o[0].Values(), 14); }});
    cases.push_back({"OnBalanceVolume", [](const Arrays& a, Outputs& o) { ReferenceObv(a, o[0].Values()); }});
    cases.push_back({"AccumDistribution",
                     [](const Arrays& a, Outputs& o) { ReferenceAccumDistribution(a, o[0].Values()); }});
    cases.push_back({"ChaikinMoneyFlow/20", [](const Arrays& a, Outputs& o)
                     {
                         // The ring is local to the call, so its allocation is part of the loop's
                         // cost on every run.
                         std::vector<double> flows;
                         ReferenceChaikin(a, o[0].Values(), 20, flows);
                     }});
    cases.push_back({"MoneyFlowIndex/14", [](const Arrays& a, Outputs& o)
                     {
                         std::vector<double> up;
                         std::vector<double> down;
                         ReferenceMfi(a, o[0].Values(), 14, up, down);
                     }});
    return cases;
}

// Initialising this constant is what performs the registration, before main() runs its benchmarks;
// the value itself carries no information.
const bool registered = []
{
    kernelharness::Register("Oscillators", Cases(), ReferenceCases());
    return true;
}();
} // namespace oscillatorbench
