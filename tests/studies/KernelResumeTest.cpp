// Every kernel, calculated bar by bar the way a study follows live data (the last
// bar recomputed after each tick), must give exactly the values of one full pass.

#include "KernelTestSupport.h"
#include "studies/framework/MovingAverages.h"
#include "studies/framework/OscillatorKernels.h"
#include "studies/framework/SeriesOperators.h"
#include "studies/framework/SignalKernels.h"
#include "studies/framework/SwingKernels.h"
#include "studies/framework/TrendKernels.h"
#include "studies/framework/VolatilityKernels.h"
#include "studies/framework/VolumeKernels.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>

namespace resumetest
{
using kerneltest::Bars;
using kerneltest::M;

// Compares incremental runs of the indicator kernels with one run over all bars, cell by cell and
// without tolerance. Cases() wraps kernels of very different signatures in a Runner that takes
// bars, outputs and a start index, so the tests can drive them in one way. Some tests grow the
// series bar by bar with a disturbed last bar; others resume over columns filled with stale cells,
// also around the anchors of running sums. An Outputs object carries result columns and state
// cells together, so the passes of one sequence must share one object. The fixture repeats this
// with and without missing values and under both vector widths.
constexpr int Bars_N = 150;

// Everything a kernel leaves behind for its next pass. Only the columns in fields are compared by
// ExpectSame; a wrong value in cells, states or parabolic shows up only through the columns that
// later passes compute from it.
struct Outputs
{
    std::vector<std::unique_ptr<CField>> fields;
    double cells[3] = {0.0, 0.0, 0.0};
    int states[2] = {0, 0};
    ParabolicState parabolic;

    // The columns get room but no count here. The kernels have to set the count themselves, and
    // ExpectSame checks it before it reads any cell.
    Outputs(int n, int capacity)
    {
        for (int i = 0; i < n; ++i)
            fields.push_back(kerneltest::MakeOutput(capacity));
    }
    // The index is not checked, so the outputs number of a KernelCase must cover the highest o[i]
    // its runner uses.
    CField& operator[](int i) { return *fields[static_cast<size_t>(i)]; }
};

using Runner = std::function<void(const Bars&, Outputs&, int)>;

// close - open: an oscillator that crosses zero often, for the signal kernels.
class BarChange : public COperator
{
public:
    // Keeps a reference, so the Bars must outlive the operator. The runners build it as a local on
    // each call, which also makes it see the bar count and cells of that moment.
    explicit BarChange(const Bars& b) : m_bars(b) {}
    // Missing input has to be tested before subtracting: M is DBL_MIN, an ordinary tiny number and
    // not a NaN, so a close of 101 minus a missing open would pass for a real change of about 101.
    double value(int i) const override
    {
        const double o = m_bars.open->value(i);
        const double c = m_bars.close->value(i);
        return (o == M || c == M) ? M : c - o;
    }
    int count() const override { return m_bars.close->count(); }

private:
    const Bars& m_bars;
};

// Filled by position in the braces of Cases(), so a new field in the middle would shift the
// meaning of the values after it. Only live has a default, and the cases that leave it out take
// part in the bar-by-bar test.
struct KernelCase
{
    std::string name;
    int outputs;
    int extra;     // cells beyond the bar count (shift, displacement)
    bool anyStart; // resumable at any index from its outputs alone (no state cells)
    Runner run;
    bool live = true; // followed bar by bar gives the full pass (not so when a period adapts to the data)
};

// Builds the table anew on each call. The runners outlive the loops that create them, so they
// capture periods and other settings by copy; a capture by reference would dangle once the loop
// variable is gone.
std::vector<KernelCase> Cases()
{
    std::vector<KernelCase> cases;
    // Gives 3 types times 4 periods times 2 shifts, 24 cases. The shift is also passed as extra:
    // over 150 bars a shift of 2 needs 152 cells.
    for (int type : {MA_SIMPLE, MA_EXPONENTIAL, MA_WEIGHTED})
        for (int n : {1, 2, 3, 20})
            for (int shift : {0, 2})
                cases.push_back({"average type " + std::to_string(type) + " n " + std::to_string(n) +
                                     " shift " + std::to_string(shift),
                                 1, shift, true, [=](const Bars& b, Outputs& o, int start) {
                                     CalcMovingAverage(*b.close, o[0], start, n, shift, type);
                                 }});
    // Calls the exponential kernel directly, where the loop above reaches the averages through
    // CalcMovingAverage and a type.
    cases.push_back({"exponential n 12", 1, 0, true,
                     [](const Bars& b, Outputs& o, int s) { CalcExponentialMA(*b.close, o[0], s, 12, 0); }});
    for (int n : {1, 4})
        cases.push_back({"rolling sum n " + std::to_string(n), 1, 0, true,
                         [=](const Bars& b, Outputs& o, int s) { CalcRollingSum(*b.close, o[0], s, n); }});
    cases.push_back({"envelope", 2, 1, true, [](const Bars& b, Outputs& o, int s) {
                         CalcMAEnvelope(*b.close, o[0], o[1], s, 4, 1, MA_EXPONENTIAL, -0.05);
                     }});
    cases.push_back({"price oscillator", 3, 0, true, [](const Bars& b, Outputs& o, int s) {
                         CalcPriceOscillator(*b.close, o[0], o[1], o[2], s, 3, 0, 7, 0, MA_WEIGHTED);
                     }});
    cases.push_back({"macd", 5, 0, true, [](const Bars& b, Outputs& o, int s) {
                         CalcMACD(*b.close, o[0], &o[1], &o[2], o[3], o[4], s, 3, 6, 4);
                     }});
    cases.push_back({"series arithmetic", 3, 0, true,
                     [](const Bars& b, Outputs& o, int s)
                     {
                         CalcSeriesDifference(*b.close, *b.open, o[0], s);
                         CalcSeriesRatio(*b.close, *b.open, o[1], s);
                         CalcSeriesPercentRatio(*b.close, *b.open, o[2], s);
                     }});
    cases.push_back({"median and typical price", 2, 0, true,
                     [](const Bars& b, Outputs& o, int s)
                     {
                         CalcMedianPrice(*b.high, *b.low, o[0], s);
                         CalcTypicalPrice(*b.high, *b.low, *b.close, o[1], s);
                     }});
    // The three cells carry values from one pass to the next that the columns alone do not hold.
    // anyStart is therefore false: a resume with a fresh Outputs would begin with zeros in them.
    // Capturing the structured bindings p and q in the lambda needs C++20.
    for (auto [p, q] : {std::pair{1, 1}, std::pair{3, 4}, std::pair{14, 14}})
        cases.push_back({"directional movement " + std::to_string(p) + "/" + std::to_string(q), 3, 0, false,
                         [=](const Bars& b, Outputs& o, int s)
                         {
                             CalcDirectionalMovement(*b.high, *b.low, *b.close, o[0], o[1], o[2], s, p, q,
                                                     o.cells[0], o.cells[1], o.cells[2]);
                         }});
    // The state lives in o.parabolic, so this kernel too can only go on with the Outputs of its
    // own earlier passes.
    cases.push_back({"parabolic", 1, 0, false, [](const Bars& b, Outputs& o, int s) {
                         CalcParabolicSAR(*b.high, *b.low, o[0], s, 0.02, 0.2, 0.02, o.parabolic);
                     }});
    for (int n : {2, 14})
        cases.push_back({"choppiness n " + std::to_string(n), 3, 0, true,
                         [=](const Bars& b, Outputs& o, int s)
                         { CalcChoppiness(*b.high, *b.low, *b.close, o[0], o[1], o[2], s, n); }});
    cases.push_back({"donchian", 3, 1, true, [](const Bars& b, Outputs& o, int s) {
                         CalcDonchianChannel(*b.high, *b.low, o[0], o[1], o[2], s, 5, 1);
                     }});
    cases.push_back({"keltner", 4, 0, true, [](const Bars& b, Outputs& o, int s) {
                         CalcKeltnerChannel(*b.close, *b.high, *b.low, *b.close, o[0], o[1], o[2], o[3], s, 5,
                                            2.0, 1.5);
                     }});
    cases.push_back({"heikin-ashi", 4, 0, true, [](const Bars& b, Outputs& o, int s) {
                         CalcHeikinAshi(*b.open, *b.high, *b.low, *b.close, o[0], o[1], o[2], o[3], s);
                     }});
    cases.push_back({"ichimoku", 5, 4, true, [](const Bars& b, Outputs& o, int s) {
                         CalcIchimoku(*b.high, *b.low, *b.close, o[0], o[1], o[2], o[3], o[4], s, 3, 5, 8, 4);
                     }});
    for (int n : {1, 2, 14})
        cases.push_back({"rsi n " + std::to_string(n), 1, 0, false, [=](const Bars& b, Outputs& o, int s) {
                             CalcWilderRSI(*b.close, o[0], s, n, o.cells[0], o.cells[1]);
                         }});
    cases.push_back({"rate of change and momentum", 2, 0, true,
                     [](const Bars& b, Outputs& o, int s)
                     {
                         CalcRateOfChange(*b.close, o[0], s, 4);
                         CalcMomentum(*b.close, o[1], s, 4);
                     }});
    for (auto [k, smoothing, d] : {std::tuple{1, 1, 1}, std::tuple{5, 3, 3}, std::tuple{14, 1, 4}})
        cases.push_back(
            {"stochastic " + std::to_string(k) + "/" + std::to_string(smoothing) + "/" + std::to_string(d), 3,
             0, true, [=](const Bars& b, Outputs& o, int s) {
                 CalcStochastic(*b.high, *b.low, *b.close, o[0], o[1], o[2], s, k, smoothing, d);
             }});
    for (int n : {1, 5, 20})
        cases.push_back({"cci n " + std::to_string(n), 2, 0, true,
                         [=](const Bars& b, Outputs& o, int s) { CalcCCI(*b.close, o[0], o[1], s, n); }});
    for (int n : {1, 7})
        cases.push_back({"williams %r n " + std::to_string(n), 1, 0, true,
                         [=](const Bars& b, Outputs& o, int s)
                         { CalcWilliamsPercentR(*b.high, *b.low, *b.close, o[0], s, n); }});
    cases.push_back({"on-balance volume and accumulation/distribution", 2, 0, true,
                     [](const Bars& b, Outputs& o, int s)
                     {
                         CalcOnBalanceVolume(*b.volume, *b.close, o[0], s);
                         CalcAccumDistribution(*b.high, *b.low, *b.close, *b.volume, o[1], s);
                     }});
    for (int n : {1, 2, 6})
        cases.push_back({"money flow n " + std::to_string(n), 2, 0, true,
                         [=](const Bars& b, Outputs& o, int s)
                         {
                             CalcChaikinMoneyFlow(*b.high, *b.low, *b.close, *b.volume, o[0], s, n);
                             CalcMoneyFlowIndex(*b.high, *b.low, *b.close, *b.volume, o[1], s, n);
                         }});
    // The reset bars are listed out of order, 31 before 20, so unsorted input is covered as well.
    // In a live run that starts with few bars they lie beyond the current count at first, and must
    // take effect only when the series reaches them.
    for (bool resets : {false, true})
    {
        const std::vector<int> resetBars = resets ? std::vector<int>{31, 20, 77} : std::vector<int>{};
        const std::string suffix = resets ? " with reset bars" : "";
        cases.push_back({"volume analysis by range" + suffix, 11, 0, true,
                         [=](const Bars& b, Outputs& o, int s)
                         {
                             // The data set is rebuilt from the columns on each call. That is how
                             // a disturbed or settled last bar, and the current bar count, reach a
                             // kernel that reads a CDataSet instead of separate columns.
                             const auto data = kerneltest::MakeDataSet(*b.high, *b.low, *b.close, *b.volume);
                             CalcBandRangeVolume(*data, o[0], o[1], o[2], o[3], o[4], o[5], o[6], o[7], o[8],
                                                 o[9], o[10], s, 5, 3, 0.5, 1.5, 1.0, 2.0, resetBars);
                         }});
        cases.push_back({"volume analysis by close" + suffix, 10, 2, true,
                         [=](const Bars& b, Outputs& o, int s)
                         {
                             const auto data = kerneltest::MakeDataSet(*b.high, *b.low, *b.close, *b.volume);
                             CalcBandCloseVolume(*data, o[0], o[1], o[2], o[3], o[4], o[5], o[6], o[7], o[8],
                                                 o[9], s, 5, 4, 2, 0.5, 1.5, 1.0, 2.0, 6, resetBars);
                         }});
    }
    for (auto [left, right, excluded, percent] :
         {std::tuple{2, 2, 1, 0.0}, std::tuple{5, 5, 1, 1.5}, std::tuple{6, 3, 1, 0.0},
          std::tuple{2, 4, 0, 0.0}, std::tuple{3, 1, 3, 0.5}})
        cases.push_back({"swing points " + std::to_string(left) + "/" + std::to_string(right) + "/" +
                             std::to_string(excluded) + "/" + std::to_string(percent),
                         2, 0, true, [=](const Bars& b, Outputs& o, int s) {
                             FindSwingPoints(*b.high, *b.low, o[0], o[1], s, left, right, excluded, percent);
                         }});
    for (int n : {1, 2, 20})
        cases.push_back({"bollinger n " + std::to_string(n), 3, 0, true,
                         [=](const Bars& b, Outputs& o, int s)
                         { CalcBollingerBands(*b.close, o[0], o[1], o[2], s, n, 2.0); }});
    for (int divisor : {DIVISOR_POPULATION, DIVISOR_SAMPLE})
        for (int n : {1, 3, 20})
            cases.push_back({"volatility n " + std::to_string(n) + " divisor " + std::to_string(divisor), 3,
                             0, true,
                             [=](const Bars& b, Outputs& o, int s)
                             {
                                 // The order matters: the log returns in o[0] are the input of
                                 // CalcHistoricalVolatility below, so they must be brought up to
                                 // date from s first.
                                 CalcLogReturns(*b.close, o[0], s);
                                 CalcHistoricalVolatility(o[0], o[1], s, n, divisor);
                                 CalcRollingStdDev(*b.close, o[2], s, n, divisor);
                             }});
    // Carries one state and two cells between passes, hence anyStart is false.
    for (auto [n, m, k] : {std::tuple{1, 1, 0.5}, std::tuple{3, 2, 1.5}, std::tuple{14, 10, 3.0}})
        cases.push_back({"volatility stop " + std::to_string(n) + "/" + std::to_string(m), 3, 0, false,
                         [=](const Bars& b, Outputs& o, int s)
                         {
                             CalcVolatilityStop(*b.high, *b.low, *b.close, o[0], o[1], o[2], s, n, m, k,
                                                o.states[0], o.cells[0], o.cells[1]);
                         }});
    for (auto [n, fast, slow] : {std::tuple{1, 2, 30}, std::tuple{3, 2, 30}, std::tuple{10, 5, 5}})
        cases.push_back({"adaptive average n " + std::to_string(n), 1, 0, true,
                         [=](const Bars& b, Outputs& o, int s)
                         { CalcAdaptiveMA(*b.close, o[0], s, n, fast, slow); }});
    // The bar's change as oscillator, its range as band.
    cases.push_back({"strength levels", 1, 0, false,
                     [](const Bars& b, Outputs& o, int s)
                     {
                         const BarChange oscillator(b);
                         CalcStrengthLevelState(oscillator, o[0], s, 0.8, 0.4, 1.2, o.states[0], o.states[1]);
                     }});
    for (int excluded : {0, 1})
        cases.push_back({"crossing signals, " + std::to_string(excluded) + " bar excluded", 4, 0, true,
                         [=](const Bars& b, Outputs& o, int s)
                         {
                             const BarChange oscillator(b);
                             const CAbsDiffOperator band(*b.high, *b.low);
                             // The last bar that may signal. With 150 bars and one excluded it is
                             // 148; with an empty series it is -1 or -2, which the live test does
                             // pass in, so the kernels must accept a negative last bar.
                             const int last = oscillator.count() - 1 - excluded;
                             CalcZeroCrossSignal(oscillator, o[0], s, last);
                             CalcBandCrossSignal(oscillator, band, o[1], s, last, 0.3, false, 0.0);
                             CalcBandCrossSignal(oscillator, band, o[2], s, last, 0.3, true, 0.4);
                             CalcConfirmedZeroCross(oscillator, band, o[3], s, last, 0.3);
                         }});
    for (bool confirm : {false, true})
        cases.push_back({std::string("candle patterns") + (confirm ? " confirmed" : ""), 8, 0, true,
                         [=](const Bars& b, Outputs& o, int s)
                         {
                             const BarChange oscillator(b);
                             const CAbsDiffOperator band(*b.high, *b.low);
                             FindThreeBarReversals(*b.open, *b.high, *b.low, *b.close, oscillator, band, o[0],
                                                   o[1], o[2], o[3], o[4], o[5], s, confirm, confirm, 0.1,
                                                   0.1);
                             FindBarPatternLong(*b.open, *b.low, *b.close, oscillator, band, o[6], s, 2, 2, 1,
                                                false, confirm, 0.1);
                             FindBarPatternShort(*b.open, *b.high, *b.close, oscillator, band, o[7], s, 0, 1,
                                                 2, true, confirm, 0.1);
                         }});
    // The cycle follows the swings found so far, so only a resume over unchanged bars
    // repeats the full pass.
    cases.push_back({"cycle stochastic", 5, 0, true,
                     [](const Bars& b, Outputs& o, int s) {
                         // The false after this runner sets live, which keeps the case out of
                         // BarByBarEqualsFullPass; anyStart stays true, so it is still resumed at
                         // each index over unchanged bars.
                         CalcCycleStochastic(*b.high, *b.low, *b.close, o[0], o[1], o[2], o[3], o[4], s,
                                             SWING_WEAK, 6, 3, 3);
                     },
                     false});
    cases.push_back(
        {"cycle money flow", 3, 0, true,
         [](const Bars& b, Outputs& o, int s)
         { CalcCycleMFI(*b.high, *b.low, *b.close, *b.volume, o[0], o[1], o[2], s, SWING_WEAK, 300); },
         false});
    return cases;
}

// Compares every output with the reference; reports the first differing cell.
void ExpectSame(Outputs& reference, Outputs& actual, const std::string& where)
{
    // An ASSERT leaves only this function, not the test that called it. Callers therefore check
    // HasFatalFailure afterwards, or they would go on and report the same fault for many more
    // runs.
    for (size_t f = 0; f < reference.fields.size(); ++f)
    {
        const CField& want = *reference.fields[f];
        const CField& got = *actual.fields[f];
        // Equal counts come first, since the loop below reads both columns up to the reference's
        // count.
        ASSERT_EQ(want.count(), got.count()) << where << ", output " << f;
        for (int i = 0; i < want.count(); ++i)
            ASSERT_EQ(want.value(i), got.value(i)) << where << ", output " << f << ", cell " << i;
    }
}

// Guards the reference before it is used. Two equal infinities would pass the exact comparison,
// and a NaN would fail it even against itself, with a misleading message. A missing cell passes,
// because M is a finite number.
void ExpectFinite(Outputs& outputs, const std::string& name)
{
    for (auto& field : outputs.fields)
        for (int i = 0; i < field->count(); ++i)
            ASSERT_TRUE(std::isfinite(field->value(i))) << name << ", cell " << i;
}

// A tick changes the last bar (or takes it away) before its final values arrive.
void DisturbBar(const Bars& bars, int i, int step)
{
    // All five columns change together, volume included, so kernels that read only some of them
    // are disturbed too.
    for (CField* f : bars.Columns())
    {
        double& cell = (*f)[i];
        // Steps divisible by 3 make the bar missing; the others move a present value by 0.75 and
        // give a missing one the value 99. At step 4 a close of 101.25 becomes 102, at step 6 it
        // becomes M. A kernel thus sees bars appear, vanish and change before they settle.
        cell = step % 3 == 0 ? M : (cell == M ? 99.0 : cell + 0.75);
    }
}

// Over complete columns or ones with missing values, in the baseline bodies or the wide ones:
// within one body a resumed pass repeats a full one to the bit.
class KernelResume : public ::testing::TestWithParam<std::tuple<bool, kernel::VectorWidth>>
{
protected:
    static bool Holes() { return std::get<0>(GetParam()); }

private:
    // Set up with the fixture object, before the test body, and undone when that object is
    // destroyed. GoogleTest makes a new fixture for each test, so a width does not leak into the
    // next one.
    kerneltest::VectorWidthScope m_width{std::get<1>(GetParam())};
};

TEST_P(KernelResume, BarByBarEqualsFullPass)
{
    const bool holes = Holes();
    for (const KernelCase& k : Cases())
    {
        if (!k.live)
            continue;
        // Both come from the same default seed and are identical. Only bars is disturbed; truth
        // supplies the final values. Since each bar is settled again before the next one arrives,
        // bars is whole after a run and can serve the next r.
        Bars bars = kerneltest::MakeBars(Bars_N, holes);
        const Bars truth = kerneltest::MakeBars(Bars_N, holes);
        Outputs full(k.outputs, Bars_N + k.extra);
        k.run(bars, full, 0);
        ExpectFinite(full, k.name);

        // r is the number of bars present at the first full pass: each length from 0 to 20, then
        // 27, 34 and so on to 146. The dense part covers starts while windows of up to 20 bars are
        // still filling.
        for (int r = 0; r <= Bars_N; r += (r < 20 ? 1 : 7))
        {
            // Reserved for the first r bars only, so the kernels must enlarge the columns as bars
            // arrive and keep the cells already written.
            Outputs live(k.outputs, r + k.extra);
            bars.SetCount(r);
            k.run(bars, live, 0);
            for (int t = r + 1; t <= Bars_N; ++t)
            {
                bars.SetCount(t);
                DisturbBar(bars, t - 1, t);
                // The start is the last bar of the pass before. With t = 5 the previous pass ended
                // at bar 3, so this one redoes bar 3 and adds bar 4. A kernel with state cells
                // must therefore keep the state from before its last bar; one that had already
                // taken that bar in would count it twice. At t = 1 the start is held at 0.
                k.run(bars, live, std::max(t - 2, 0));
                const std::vector<CField*> ticked = bars.Columns();
                const std::vector<CField*> settled = truth.Columns();
                // Columns() returns both lists in the same order, so index c pairs each column
                // with its own true values.
                for (size_t c = 0; c < ticked.size(); ++c)
                    (*ticked[c])[t - 1] = settled[c]->value(t - 1);
                // Redoes only the settled bar, over whatever the disturbed pass left in the
                // columns and state cells.
                k.run(bars, live, t - 1);
            }
            ExpectSame(full, live, k.name + ", live from bar " + std::to_string(r));
            if (::testing::Test::HasFatalFailure())
                return;
        }
    }
}

// Each start over bars of count bars: the outputs of a full pass up to the start, stale
// cells after it, resumed there, must be the full pass's.
void ExpectResumesMatch(const KernelCase& k, const Bars& bars, int count, const std::vector<int>& starts)
{
    Outputs full(k.outputs, count + k.extra);
    k.run(bars, full, 0);
    for (int s : starts)
    {
        // A new object with zeroed state cells, so only the columns copied below can carry
        // history. This is why callers may pass only kernels with anyStart set.
        Outputs resumed(k.outputs, count + k.extra);
        for (size_t f = 0; f < full.fields.size(); ++f)
        {
            CField& out = *resumed.fields[f];
            out.CopyFrom(*full.fields[f], 0, 0);
            // A displaced output writes bar s to cell s + extra, so the cells before that belong
            // to earlier bars and must stay. With s = 10 and extra = 2, cells 0 to 11 are kept and
            // those from 12 on turn stale. The loop runs to the capacity, not the count, so spare
            // room is filled too.
            for (int i = s + k.extra; i < out.Capacity(); ++i)
                out[i] = 4242.0; // stale cells a resumed pass must overwrite
        }
        k.run(bars, resumed, s);
        ExpectSame(full, resumed, k.name + ", resumed at " + std::to_string(s));
        if (::testing::Test::HasFatalFailure())
            return;
    }
}

TEST_P(KernelResume, ResumeAtAnyIndexEqualsFullPass)
{
    const bool holes = Holes();
    // Start 0 is left out because it would only repeat the full pass.
    std::vector<int> starts;
    for (int s = 1; s < Bars_N; ++s)
        starts.push_back(s);
    for (const KernelCase& k : Cases())
    {
        if (!k.anyStart)
            continue;
        const Bars bars = kerneltest::MakeBars(Bars_N, holes);
        ExpectResumesMatch(k, bars, Bars_N, starts);
        if (::testing::Test::HasFatalFailure())
            return;
    }
}

// Running window sums are rebuilt at anchor bars a few hundred bars apart (four periods,
// 256 at least), past the short series above: a pass resumed just before, at or after one
// repeats the full pass. A long run of missing closes makes the simple average's window at
// an anchor reach back over earlier blocks.
TEST_P(KernelResume, RunningSumsResumedAroundAnchorsEqualFullPass)
{
    constexpr int Long = 1300;
    const Bars bars = kerneltest::MakeBars(Long, Holes(), 11);
    // The same seed makes sparse equal to bars except for its closes from 600 to 1019, of which 11
    // remain (600, 640, up to 1000). Twenty present closes counted back from bar 1000 take those
    // 11 and need 9 more from before bar 600.
    Bars sparse = kerneltest::MakeBars(Long, Holes(), 11);
    for (int i = 600; i < 1020; ++i)
        (*sparse.close)[i] = i % 40 == 0 ? 100.0 + i * 0.01 : M;
    // Chosen around the anchors. Periods 2 and 20 fall under the minimum of 256, so 256 and 1024
    // are anchors for them; period 100 has them every 400 bars, at 400 and 800. A changed anchor
    // spacing in the kernels needs new starts here, or the test no longer hits the edges.
    const std::vector<int> starts = {1,   99,  255, 256,  257,  399,  400,
                                     401, 799, 800, 1023, 1024, 1025, Long - 1};
    for (int n : {2, 20, 100})
    {
        const std::vector<KernelCase> kernels = {
            {"money flow n " + std::to_string(n), 2, 0, true,
             [=](const Bars& b, Outputs& o, int s)
             {
                 CalcChaikinMoneyFlow(*b.high, *b.low, *b.close, *b.volume, o[0], s, n);
                 CalcMoneyFlowIndex(*b.high, *b.low, *b.close, *b.volume, o[1], s, n);
             }},
            {"simple average n " + std::to_string(n), 2, 1, true,
             [=](const Bars& b, Outputs& o, int s)
             {
                 // The same average is taken twice, from the plain column and through value().
                 // Each output is compared with its own full pass, not with the other one.
                 CalcSimpleMA(*b.close, o[0], s, n, 1);
                 CalcSimpleMA(kerneltest::ThroughValue(*b.close), o[1], s, n, 1);
             }},
            {"adaptive average n " + std::to_string(n), 2, 0, true,
             [=](const Bars& b, Outputs& o, int s)
             {
                 CalcAdaptiveMA(*b.close, o[0], s, n, 2, 30);
                 CalcAdaptiveMA(kerneltest::ThroughValue(*b.close), o[1], s, n, 2, 30);
             }},
        };
        for (const KernelCase& k : kernels)
            for (const Bars* b : {&bars, static_cast<const Bars*>(&sparse)})
            {
                ExpectResumesMatch(k, *b, Long, starts);
                if (::testing::Test::HasFatalFailure())
                    return;
            }
    }
}

// A live tick resumes the averages after the bar whose state the previous pass kept in
// the output column. Followed bar by bar over a long series, across anchors and a long run
// of missing closes, with each last bar first disturbed and then settled, the columns must
// hold the full pass's bits; as must a pass that finds a state kept for another period,
// kernel or input in its column.
TEST_P(KernelResume, TicksCarriedOnFromTheKeptStateEqualFullPass)
{
    constexpr int Long = 1300;
    Bars bars = kerneltest::MakeBars(Long, Holes(), 13);
    Bars truth = kerneltest::MakeBars(Long, Holes(), 13);
    // Both series get the same gap, or the settled bars would differ from the reference. Eight
    // closes remain in it: 700, 750, up to 1050.
    for (Bars* b : {&bars, &truth})
        for (int i = 700; i < 1100; ++i)
            (*b->close)[i] = i % 50 == 0 ? 100.0 + i * 0.01 : M;
    for (int n : {1, 2, 20, 100, 200})
    {
        std::vector<KernelCase> kernels;
        for (int type : {MA_SIMPLE, MA_EXPONENTIAL, MA_WEIGHTED})
            kernels.push_back({"average type " + std::to_string(type) + " n " + std::to_string(n), 2, 1, true,
                               [=](const Bars& b, Outputs& o, int s)
                               {
                                   CalcMovingAverage(*b.close, o[0], s, n, 1, type);
                                   CalcMovingAverage(kerneltest::ThroughValue(*b.close), o[1], s, n, 0, type);
                               }});
        kernels.push_back({"rolling sum n " + std::to_string(n), 1, 0, true,
                           [=](const Bars& b, Outputs& o, int s) { CalcRollingSum(*b.close, o[0], s, n); }});
        kernels.push_back({"adaptive average n " + std::to_string(n), 1, 0, true,
                           [=](const Bars& b, Outputs& o, int s)
                           { CalcAdaptiveMA(*b.close, o[0], s, n, 2, 30); }});
        for (const KernelCase& k : kernels)
        {
            // Room for all the bars from the outset, here and in live below, so the columns need
            // not grow between ticks, unlike in BarByBarEqualsFullPass.
            Outputs full(k.outputs, Long + k.extra);
            k.run(truth, full, 0);
            Outputs live(k.outputs, Long + k.extra);
            // Takes bars back to 200 for each kernel; the cells beyond are settled again one by
            // one. Starting at 200 also keeps t - 2 at 199 or more, so the start needs no lower
            // limit.
            bars.SetCount(200);
            k.run(bars, live, 0);
            for (int t = 201; t <= Long; ++t)
            {
                bars.SetCount(t);
                DisturbBar(bars, t - 1, t);
                k.run(bars, live, t - 2);
                const std::vector<CField*> ticked = bars.Columns();
                const std::vector<CField*> settled = truth.Columns();
                for (size_t c = 0; c < ticked.size(); ++c)
                    (*ticked[c])[t - 1] = settled[c]->value(t - 1);
                k.run(bars, live, t - 1);
            }
            ExpectSame(full, live, k.name + ", bar by bar");
            if (::testing::Test::HasFatalFailure())
                return;
        }
        // The last bar recomputed over a column whose kept state belongs to another
        // period, kernel or input: each must be recomputed from the bars, not carried on
        // (the exponential average only as the first: without its own state it resumes
        // from its own last output).
        const std::vector<std::function<void(CField&, int)>> others = {
            [&](CField& o, int s) { CalcSimpleMA(*truth.close, o, s, n + 1, 0); },
            [&](CField& o, int s) { CalcExponentialMA(*truth.close, o, s, n, 0); },
            [&](CField& o, int s) { CalcWeightedMA(*truth.close, o, s, n, 0); },
            [&](CField& o, int s) { CalcSimpleMA(*truth.open, o, s, n, 0); },
            [&](CField& o, int s) { CalcRollingSum(*truth.close, o, s, n); },
        };
        for (size_t first = 0; first < others.size(); ++first)
            for (size_t second = 0; second < others.size(); ++second)
            {
                // Leaves 16 of the 25 pairs: 4 kernels can come second, each after the 4 others.
                if (first == second || second == 1)
                    continue;
                const auto want = kerneltest::MakeOutput(Long);
                others[second](*want, 0);
                const auto got = kerneltest::MakeOutput(Long);
                others[first](*got, 0);
                // Only bar 1299 is recomputed, over a column otherwise filled by the first kernel.
                // That is why just this one cell is compared: the cells before it still hold the
                // first kernel's values.
                others[second](*got, Long - 1);
                ASSERT_EQ(want->value(Long - 1), got->value(Long - 1))
                    << "n " << n << ", kept by " << first << ", then " << second;
            }
    }
}

// Two kinds of input times two widths give four runs of each test.
INSTANTIATE_TEST_SUITE_P(Inputs, KernelResume,
                         ::testing::Combine(::testing::Bool(), ::testing::ValuesIn(kerneltest::BothWidths)),
                         [](const auto& info)
                         {
                             // GoogleTest needs unique names of letters, digits and underscores,
                             // for example WithMissingValues_wide.
                             return std::string(std::get<0>(info.param) ? "WithMissingValues" : "Complete") +
                                    "_" + kerneltest::WidthName(std::get<1>(info.param));
                         });
} // namespace resumetest
