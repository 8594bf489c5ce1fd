#include "studies/framework/VolumeKernels.h"
#include "KernelTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

namespace volumetest
{
using kerneltest::M;
using kerneltest::MakeOutput;
using kerneltest::MakeSeries;

using kerneltest::ExpectCells;

bool Complete(const kerneltest::Bars& b, int i)
{
    return b.high->value(i) != M && b.low->value(i) != M && b.close->value(i) != M && b.volume->value(i) != M;
}

double Clv(const kerneltest::Bars& b, int i)
{
    const double h = b.high->value(i);
    const double l = b.low->value(i);
    const double c = b.close->value(i);
    return ((c - l) - (h - c)) / (h - l);
}

TEST(VolumeKernels, OnBalanceVolumeHandChecked)
{
    const auto close = MakeSeries({10, 11, 11, 10});
    const auto volume = MakeSeries({1000, 1000, 1000, 1000});
    const auto out = MakeOutput(0);
    CalcOnBalanceVolume(*volume, *close, *out, 0);
    ExpectCells(*out, {M, 1, 1, 0}, "obv");
}

TEST(VolumeKernels, OnBalanceVolumeResumesFromTheLastBarWithAVolume)
{
    // Bar 2 has a price but no volume: bar 3 is measured against bar 1 (11), so it is a
    // fall, in a full pass and in a pass resumed at bar 3 alike.
    const auto close = MakeSeries({10, 11, 9, 10});
    const auto volume = MakeSeries({1000, 1000, M, 1000});
    const auto out = MakeOutput(0);
    CalcOnBalanceVolume(*volume, *close, *out, 0);
    ExpectCells(*out, {M, 1, M, 0}, "full");
    (*out)[3] = 4242;
    CalcOnBalanceVolume(*volume, *close, *out, 3);
    ExpectCells(*out, {M, 1, M, 0}, "resumed");
}

TEST(VolumeKernels, OnBalanceVolumeMatchesARunningTotal)
{
    const kerneltest::Bars bars = kerneltest::MakeBars(300, true, 21);
    const auto out = MakeOutput(0);
    CalcOnBalanceVolume(*bars.volume, *bars.close, *out, 0);
    double total = 0;
    double previous = M;
    for (int i = 0; i < 300; ++i)
    {
        const double p = bars.close->value(i);
        const double v = bars.volume->value(i);
        if (p == M || v == M)
        {
            EXPECT_EQ(out->value(i), M) << i;
            continue;
        }
        if (previous == M)
            EXPECT_EQ(out->value(i), M) << i;
        else
        {
            total += p > previous ? v : (p < previous ? -v : 0);
            EXPECT_NEAR(out->value(i), total / 1000, 1e-9) << i;
        }
        previous = p;
    }
}

TEST(VolumeKernels, AccumulationDistributionSkipsFlatBars)
{
    const auto h = MakeSeries({10, 10, 12, 11});
    const auto l = MakeSeries({8, 10, 10, 9});
    const auto c = MakeSeries({9.5, 10, 12, 9});
    const auto v = MakeSeries({100, 500, 200, M});
    const auto out = MakeOutput(0);
    CalcAccumDistribution(*h, *l, *c, *v, *out, 0);
    // CLV 0.5 x 100, a flat bar, CLV 1 x 200, a missing volume.
    ExpectCells(*out, {50, M, 250, M}, "a/d");
}

class VolumeWidths : public kerneltest::UnderWidth
{
};

// A pass resumed from a sum of -0 keeps it through a bar that does not count, as bar by bar:
// the next bar's term of -0 (a volume of -0) then leaves -0, where a sum made +0 would give +0.
TEST_P(VolumeWidths, AccumulationDistributionResumedFromNegativeZero)
{
    const auto h = MakeSeries({10, 10, 10, 10});
    const auto l = MakeSeries({8, 8, 8, 8});
    const auto c = MakeSeries({9, 9, 9, 9});
    const auto v = MakeSeries({100, M, -0.0, 100});
    const auto out = MakeOutput(4);
    CalcAccumDistribution(*h, *l, *c, *v, *out, 0);
    (*out)[0] = -0.0;
    CalcAccumDistribution(*h, *l, *c, *v, *out, 1);
    EXPECT_EQ(out->value(1), M);
    EXPECT_TRUE(out->value(2) == 0.0 && std::signbit(out->value(2))) << out->value(2);
    EXPECT_TRUE(out->value(3) == 0.0 && !std::signbit(out->value(3))) << out->value(3);
}

INSTANTIATE_TEST_SUITE_P(Widths, VolumeWidths, ::testing::ValuesIn(kerneltest::BothWidths),
                         kerneltest::WidthParamName);

// The wide body adds eight bars' terms at a time: the bits of the baseline body and of the
// columns read through value(), over missing values in every column, flat bars, zero and
// infinite volumes, and passes resumed from a bar that holds a sum, from a gap and from one
// the last pass never reached.
TEST(VolumeKernels, AccumulationDistributionBodiesGiveTheSameBits)
{
    kerneltest::Bars bars = kerneltest::MakeBars(2000, true, 19);
    for (int i = 40; i < 2000; i += 97)
        (*bars.volume)[i] = i % 2 ? 0.0 : INFINITY;
    const kerneltest::ThroughValue high(*bars.high), low(*bars.low), close(*bars.close), volume(*bars.volume);
    const auto bits = [](const CField& f)
    {
        std::vector<std::uint64_t> cells;
        for (int i = 0; i < f.count(); ++i)
            cells.push_back(std::bit_cast<std::uint64_t>(f.value(i)));
        return cells;
    };
    for (int start : {0, 5, 1000, 1003, 1700, 1999})
    {
        std::vector<std::uint64_t> want;
        for (kernel::VectorWidth width : kerneltest::BothWidths)
        {
            const kerneltest::VectorWidthScope scope(width);
            const auto cells = MakeOutput(2000);
            const auto read = MakeOutput(2000);
            bars.SetCount(start == 1700 ? 1500 : 2000);
            CalcAccumDistribution(*bars.high, *bars.low, *bars.close, *bars.volume, *cells, 0);
            CalcAccumDistribution(high, low, close, volume, *read, 0);
            bars.SetCount(2000);
            CalcAccumDistribution(*bars.high, *bars.low, *bars.close, *bars.volume, *cells, start);
            CalcAccumDistribution(high, low, close, volume, *read, start);
            const std::string name = kerneltest::WidthName(width) + " from " + std::to_string(start);
            if (want.empty())
                want = bits(*cells);
            EXPECT_EQ(bits(*cells), want) << name;
            EXPECT_EQ(bits(*read), want) << name << " through value()";
        }
    }
}

// The window sums run from one anchor to the next, so long series cross several; the
// columns read through value() give the bits of the plain cells.
TEST(VolumeKernels, ChaikinMoneyFlowMatchesDirectWindows)
{
    struct Case
    {
        int bars;
        int n;
        unsigned seed;
    };
    for (const Case& k :
         {Case{200, 8, 12}, Case{200, 1, 12}, Case{1500, 2, 5}, Case{1500, 20, 6}, Case{1500, 300, 7}})
    {
        const kerneltest::Bars bars = kerneltest::MakeBars(k.bars, true, k.seed);
        const int n = k.n;
        const std::string where = "n " + std::to_string(n) + " bar ";
        const auto out = MakeOutput(0);
        CalcChaikinMoneyFlow(*bars.high, *bars.low, *bars.close, *bars.volume, *out, 0, n);
        ASSERT_EQ(out->count(), k.bars);
        EXPECT_EQ(out->value(0), M);
        for (int a = 0; a < k.bars; ++a)
        {
            double expected = M;
            if (a >= n - 1 && Complete(bars, a))
            {
                double volume = 0;
                double flow = 0;
                int taken = 0;
                for (int j = a; j >= 0 && taken < n; --j)
                {
                    if (!Complete(bars, j))
                        continue;
                    const double range = bars.high->value(j) - bars.low->value(j);
                    volume += bars.volume->value(j);
                    flow += range == 0 ? 0 : Clv(bars, j) * bars.volume->value(j);
                    ++taken;
                }
                if (taken > 1)
                    expected = flow / volume;
            }
            if (expected == M)
                EXPECT_EQ(out->value(a), M) << where << a;
            else
                EXPECT_NEAR(out->value(a), expected, 1e-12) << where << a;
        }
        const kerneltest::ThroughValue high(*bars.high), low(*bars.low), close(*bars.close),
            volume(*bars.volume);
        const auto read = MakeOutput(0);
        CalcChaikinMoneyFlow(high, low, close, volume, *read, 0, n);
        EXPECT_EQ(kerneltest::Cells(*read), kerneltest::Cells(*out)) << "n " << n << " through value()";
    }
}

// The running sums keep the rounding of terms that left the window (0.1 + 0.2 + 0.6 run
// out leaves 1.1e-16): a window whose flows are all 0 still gives exactly 0, and one
// whose volumes are all 0 no value.
TEST(VolumeKernels, ChaikinMoneyFlowWindowsWithoutTermsAreExact)
{
    const auto high = MakeSeries({2, 2, 2, 2, 2});
    const auto low = MakeSeries({0, 0, 0, 0, 0});
    struct Row
    {
        std::string name;
        std::vector<double> close; // 2: the flow is the volume, 1: no flow
        std::vector<double> volume;
        std::vector<double> expected;
    };
    for (const Row& row : {Row{"no flow", {2, 2, 2, 1, 1}, {0.1, 0.2, 0.6, 1, 1}, {M, 1, 1, 0.375, 0}},
                           Row{"no volume", {2, 2, 2, 2, 2}, {0.1, 0.2, 0.6, 0, 0}, {M, 1, 1, 1, M}}})
    {
        const auto close = MakeSeries(row.close);
        const auto volume = MakeSeries(row.volume);
        const auto out = MakeOutput(0);
        CalcChaikinMoneyFlow(*high, *low, *close, *volume, *out, 0, 2);
        ExpectCells(*out, row.expected, row.name);
        EXPECT_EQ(out->value(4), row.expected[4]) << row.name << ", exactly";
    }
}

// The textbook money-flow index over the typical price, window by window.
TEST(VolumeKernels, MoneyFlowIndexMatchesDirectWindows)
{
    const kerneltest::Bars bars = kerneltest::MakeBars(400, true, 13);
    const int n = 14;
    const auto out = MakeOutput(0);
    CalcMoneyFlowIndex(*bars.high, *bars.low, *bars.close, *bars.volume, *out, 0, n);
    auto typical = [&](int j)
    {
        const double h = bars.high->value(j);
        const double l = bars.low->value(j);
        const double c = bars.close->value(j);
        return (h == M || l == M || c == M) ? M : (h + l + c) / 3;
    };
    for (int i = n; i < 400; ++i)
    {
        double reference = M;
        for (int j = i - n; j >= 0 && reference == M; --j)
            reference = typical(j);
        double positive = 0;
        double negative = 0;
        for (int j = i - n + 1; j <= i; ++j)
        {
            const double y = typical(j);
            if (y == M)
                continue;
            const double v = bars.volume->value(j);
            if (reference != M && v != M)
                (y > reference ? positive : negative) += y == reference ? 0 : y * v;
            reference = y;
        }
        const double expected = (positive == 0 && negative == 0) ? M : 100 - 100 / (positive / negative + 1);
        if (expected == M)
            EXPECT_EQ(out->value(i), M) << i;
        else
            EXPECT_NEAR(out->value(i), expected, 1e-9) << i;
    }
}

TEST(VolumeKernels, MoneyFlowIndexRisingAndFlat)
{
    const auto rising = MakeSeries({1, 2, 3, 4, 5, 6});
    const auto volume = MakeSeries({10, 10, 10, 10, 10, 10});
    const auto out = MakeOutput(0);
    CalcMoneyFlowIndex(*rising, *rising, *rising, *volume, *out, 0, 3);
    ExpectCells(*out, {M, M, M, 100, 100, 100}, "rising");
    // Rising, then flat for a whole window: the running flows leave that window with
    // no flow at all, which has no value.
    const auto riseThenFlat = MakeSeries({1, 2.1, 3.3, 3.3, 3.3, 3.3});
    CalcMoneyFlowIndex(*riseThenFlat, *riseThenFlat, *riseThenFlat, *volume, *out, 0, 3);
    ExpectCells(*out, {M, M, M, 100, 100, M}, "flat");
}

// Volume analysis on hourly bars, eight per day.
struct RangeVolume
{
    std::unique_ptr<CField> f[11];
    RangeVolume()
    {
        for (auto& field : f)
            field = MakeOutput(0);
    }
    CField& average() { return *f[0]; }
    CField& buy() { return *f[5]; }
    CField& sell() { return *f[6]; }
    CField& cumulativeBuy() { return *f[7]; }
    CField& cumulativeSell() { return *f[8]; }
    CField& net() { return *f[9]; }
    CField& change() { return *f[10]; }
    void Run(const CDataSet& data, int n, int lookback, double k1, double k2, double w1, double w2,
             const std::vector<int>& resets = {})
    {
        CalcBandRangeVolume(data, *f[0], *f[1], *f[2], *f[3], *f[4], *f[5], *f[6], *f[7], *f[8], *f[9],
                            *f[10], 0, n, lookback, k1, k2, w1, w2, resets);
    }
};

TEST(VolumeKernels, RangeVolumeSplitsTheRangeBeyondTheBands)
{
    // Closes 9, 11, 10: average 10, sample deviation 1, bands 11/12 and 9/8. The bar
    // 8.5 .. 12.5 (range 4, volume 100) has 0.5 above 12 (weight 3), 1 between 11 and
    // 12 (weight 1) and 0.5 between 8.5 and 9 (weight 1).
    const auto h = MakeSeries({9.5, 11.5, 12.5});
    const auto l = MakeSeries({8.5, 10.5, 8.5});
    const auto c = MakeSeries({9, 11, 10});
    const auto v = MakeSeries({100, 100, 100});
    const auto data = kerneltest::MakeDataSet(*h, *l, *c, *v);
    RangeVolume va;
    va.Run(*data, 3, 1, 1.0, 2.0, 1.0, 3.0);
    ExpectCells(*va.f[1], {M, M, 11}, "first upper band");
    ExpectCells(*va.f[4], {M, M, 8}, "second lower band");
    ExpectCells(va.buy(), {M, M, 0.5 / 4 * 300 + 1.0 / 4 * 100}, "buy");
    ExpectCells(va.sell(), {M, M, -0.5 / 4 * 100}, "sell");
    ExpectCells(va.net(), {M, M, 62.5 - 12.5}, "net");
}

TEST(VolumeKernels, RangeVolumeRestartsEachDayAndAtResetBars)
{
    // Constant closes put all four bands at 10; each bar 9.5 .. 11 has 1 above and 0.5
    // below them: buy 200 / 1.5, sell 100 / 1.5 with weight 2 on volume 100.
    const int n = 20;
    const auto h = MakeSeries(std::vector<double>(n, 11));
    const auto l = MakeSeries(std::vector<double>(n, 9.5));
    const auto c = MakeSeries(std::vector<double>(n, 10));
    const auto v = MakeSeries(std::vector<double>(n, 100));
    const auto data = kerneltest::MakeDataSet(*h, *l, *c, *v);
    RangeVolume va;
    va.Run(*data, 3, 2, 1.0, 2.0, 1.0, 2.0, {12});
    const double buy = 200 / 1.5;
    // Bands from bar 2; a new day at bars 8 and 16; a reset at bar 12.
    std::vector<double> cumulative(n, M);
    int run = 0;
    for (int i = 2; i < n; ++i)
    {
        run = (i == 8 || i == 12 || i == 16) ? 1 : run + 1;
        cumulative[static_cast<size_t>(i)] = run * buy;
    }
    ExpectCells(va.cumulativeBuy(), cumulative, "cumulative buy");
    EXPECT_NEAR(va.cumulativeSell().value(7), -6 * buy / 2, 1e-9);
    EXPECT_NEAR(va.net().value(9), 2 * buy / 2, 1e-9);
    // The change over 2 bars crosses the restart at bar 8.
    EXPECT_NEAR(va.change().value(9), 2 * buy / 2 - 6 * buy / 2, 1e-9);
    EXPECT_EQ(va.change().value(3), M); // bar 1 has no net value
}

// The split bar by bar as written out, with branches, over bars with holes, flat and
// inverted bars, zero volumes and every band case; the kernel works bars two at a time,
// so each case lands in either lane. The same arithmetic gives the same bits.
TEST(VolumeKernels, RangeVolumeMatchesADirectSplitBarByBar)
{
    kerneltest::Bars bars = kerneltest::MakeBars(600, true, 17);
    for (int i = 0; i < 600; ++i)
    {
        CField& h = *bars.high;
        CField& l = *bars.low;
        if (i % 7 == 3 && h[i] != M && l[i] != M)
            std::swap(h[i], l[i]);
        if (i % 11 == 5 && (*bars.volume)[i] != M)
            (*bars.volume)[i] = 0;
    }
    const auto data = kerneltest::MakeDataSet(*bars.high, *bars.low, *bars.close, *bars.volume);
    const double w1 = 0.7;
    const double w2 = 1.9;
    for (auto [n, k1, k2] : {std::tuple{3, 0.2, 0.6}, std::tuple{8, 1.0, 2.0}})
    {
        RangeVolume va;
        va.Run(*data, n, 1, k1, k2, w1, w2);
        double buySum = 0;
        double sellSum = 0;
        long long day = -1;
        int split = 0;
        for (int i = 0; i < 600; ++i)
        {
            const double h = bars.high->value(i);
            const double l = bars.low->value(i);
            const double v = bars.volume->value(i);
            const double u1 = va.f[1]->value(i);
            const double u2 = va.f[2]->value(i);
            const double d1 = va.f[3]->value(i);
            const double d2 = va.f[4]->value(i);
            const std::string at = "n " + std::to_string(n) + " at " + std::to_string(i);
            if (h == M || l == M || v == M || u1 == M || u2 == M || d1 == M || d2 == M)
            {
                for (CField* f : {&va.buy(), &va.sell(), &va.cumulativeBuy(), &va.cumulativeSell(), &va.net()})
                    EXPECT_EQ(f->value(i), M) << at;
                continue;
            }
            const double r = h - l;
            double buy = 0;
            double sell = 0;
            if (r > 0)
            {
                if (h > u2)
                    buy += (h - std::max(l, u2)) / r * v * w2;
                if (h > u1 && l < u2)
                    buy += (std::min(h, u2) - std::max(l, u1)) / r * v * w1;
                if (l < d2)
                    sell += (std::min(h, d2) - l) / r * v * w2;
                if (l < d1 && h > d2)
                    sell += (std::min(h, d1) - std::max(l, d2)) / r * v * w1;
            }
            else
            {
                buy = h > u2 ? v * w2 : h > u1 ? v * w1 : 0;
                sell = l < d2 ? v * w2 : l < d1 ? v * w1 : 0;
            }
            split += (buy != 0 || sell != 0);
            if (data->GetTime(i) / 86400 != day)
            {
                day = data->GetTime(i) / 86400;
                buySum = sellSum = 0;
            }
            buySum += buy;
            sellSum -= sell;
            EXPECT_EQ(va.buy().value(i), buy) << at;
            EXPECT_EQ(va.sell().value(i), -sell) << at;
            EXPECT_EQ(va.cumulativeBuy().value(i), buySum) << at;
            EXPECT_EQ(va.cumulativeSell().value(i), sellSum) << at;
            EXPECT_EQ(va.net().value(i), buySum + sellSum) << at;
        }
        EXPECT_GT(split, 100) << "n " << n << ": the bands leave most bars without a split";
    }
}

struct CloseVolume
{
    std::unique_ptr<CField> f[10];
    CloseVolume()
    {
        for (auto& field : f)
            field = MakeOutput(0);
    }
    CField& buy() { return *f[5]; }
    CField& sell() { return *f[6]; }
    CField& netSum() { return *f[7]; }
    CField& net() { return *f[8]; }
    void Run(const CDataSet& data, int n, int medianPeriod, double k1, double k2, int netSumPeriod,
             const std::vector<int>& resets = {})
    {
        CalcBandCloseVolume(data, *f[0], *f[1], *f[2], *f[3], *f[4], *f[5], *f[6], *f[7], *f[8], *f[9], 0, n,
                            medianPeriod, 0, k1, k2, 1.5, 2.5, netSumPeriod, resets);
    }
};

TEST(VolumeKernels, CloseVolumeWeighsByZoneAndLocation)
{
    // Bar 3 closes at its high, up from 10, inside bands of 10.5 +- 0.5 / +- 1 with its
    // midpoint 10.25 above the median average (10 + 10.25) / 2: buy 0.6 x volume.
    // Bar 4 closes down at 10.2, two thirds of its range below its high, its midpoint
    // 10.3 above the median average: sell 2/3 x 0.6 x volume, halved. Bar 5 is flat at
    // 10.2, an equal close: net 0. Bar 6 is flat at 12, up and beyond the first upper
    // band: all its volume counts, 0.6 x 1.5 x volume.
    const auto h = MakeSeries({9.2, 11.2, 10.2, 10.5, 10.6, 10.2, 12});
    const auto l = MakeSeries({8.8, 10.8, 9.8, 10, 10, 10.2, 12});
    const auto c = MakeSeries({9, 11, 10, 10.5, 10.2, 10.2, 12});
    const auto v = MakeSeries({100, 100, 100, 100, 100, 100, 100});
    const auto data = kerneltest::MakeDataSet(*h, *l, *c, *v);
    CloseVolume va;
    va.Run(*data, 3, 2, 1.0, 2.0, 2);
    EXPECT_NEAR(va.f[1]->value(3), 11.0, 1e-12);
    EXPECT_NEAR(va.f[3]->value(3), 10.0, 1e-12);
    EXPECT_NEAR(va.f[9]->value(3), 10.125, 1e-12); // median average
    EXPECT_NEAR(va.buy().value(3), 60, 1e-9);
    EXPECT_EQ(va.sell().value(3), M);
    EXPECT_NEAR(va.sell().value(4), -20, 1e-9);
    EXPECT_EQ(va.buy().value(4), M);
    EXPECT_EQ(va.net().value(5), 0.0);
    EXPECT_EQ(va.buy().value(5), M);
    EXPECT_GT(c->value(6), va.f[1]->value(6));
    EXPECT_LT(c->value(6), va.f[2]->value(6));
    EXPECT_NEAR(va.buy().value(6), 0.6 * 1.5 * 100, 1e-9);
    for (int i = 0; i < 7; ++i)
        EXPECT_TRUE(std::isfinite(va.net().value(i))) << i;
    // The rolling net sum over 2 bars.
    EXPECT_NEAR(va.netSum().value(4), 60 - 20, 1e-9);
}

TEST(VolumeKernels, CloseVolumeNetSumRestartsAtResetBars)
{
    std::vector<double> closes;
    for (int i = 0; i < 12; ++i)
        closes.push_back(10 + i); // every bar an up bar closing at its high
    const auto c = MakeSeries(closes);
    std::vector<double> lows;
    for (double x : closes)
        lows.push_back(x - 1);
    const auto l = MakeSeries(lows);
    const auto v = MakeSeries(std::vector<double>(12, 100));
    const auto data = kerneltest::MakeDataSet(*c, *l, *c, *v);
    CloseVolume va;
    va.Run(*data, 3, 1, 50, 100, 2, {7, 4});
    // Each net value is 0.6 x 100 = 60 inside the wide bands; the sum starts at the
    // first reset bar 4 and restarts at 7.
    std::vector<double> expected(12, M);
    for (int j = 4; j < 12; ++j)
        expected[static_cast<size_t>(j)] = 60.0 * (j < 7 ? j - 3 : j - 6);
    ExpectCells(va.netSum(), expected, "net sum");
}
// Over random bars with missing values, the bands and the split against a direct
// computation of each bar from its window, with the kernel's own averages as the means;
// the first band bar varies, so that bars pair up both ways in vector lanes.
TEST(VolumeKernels, CloseVolumeMatchesADirectComputation)
{
    struct Case
    {
        int n;
        int medianPeriod;
        int medianShift;
    };
    const double k1 = 0.8;
    const double k2 = 1.7;
    const double w1 = 1.5;
    const double w2 = 2.5;
    for (const Case& t : {Case{3, 4, 0}, Case{20, 5, 0}, Case{20, 1, 2}, Case{7, 3, 3}})
    {
        const int count = 157;
        const kerneltest::Bars b = kerneltest::MakeBars(count, true, 31 + t.n);
        const auto data = kerneltest::MakeDataSet(*b.high, *b.low, *b.close, *b.volume);
        CloseVolume va;
        CalcBandCloseVolume(*data, *va.f[0], *va.f[1], *va.f[2], *va.f[3], *va.f[4], va.buy(), va.sell(),
                            va.netSum(), va.net(), *va.f[9], 0, t.n, t.medianPeriod, t.medianShift, k1, k2, w1,
                            w2, 4, {});
        const int first = t.medianShift + t.medianPeriod - 1;
        double previous = M;
        for (int i = 0; i < count; ++i)
        {
            const std::string where = "n " + std::to_string(t.n) + ", bar " + std::to_string(i);
            const double c = b.close->value(i);
            const double m = va.f[0]->value(i);
            std::vector<double> bands(4, M);
            if (i >= first && c != M && m != M)
            {
                double squares = 0;
                for (int k = std::max(i - t.n + 1, 0); k <= i; ++k)
                    if (b.close->value(k) != M)
                        squares += (b.close->value(k) - m) * (b.close->value(k) - m);
                const double sigma = std::sqrt(squares / (t.n - 1));
                bands = {m + k1 * sigma, m + k2 * sigma, m - k1 * sigma, m - k2 * sigma};
            }
            for (int f = 0; f < 4; ++f)
            {
                const double got = va.f[1 + f]->value(i);
                if (bands[static_cast<size_t>(f)] == M)
                    EXPECT_EQ(got, M) << where << ", band " << f;
                else
                    EXPECT_NEAR(got, bands[static_cast<size_t>(f)], 1e-9) << where << ", band " << f;
            }

            double buy = M;
            double sell = M;
            double net = M;
            const double h = b.high->value(i);
            const double l = b.low->value(i);
            const double v = b.volume->value(i);
            const double median = va.f[9]->value(i);
            if (i >= first && c != M && previous != M && h != M && l != M && v != M && median != M)
            {
                const bool up = c > previous;
                auto beyond = [&](int f) {
                    const double band = bands[static_cast<size_t>(f)];
                    return band != M && (f < 2 ? c > band : c < band);
                };
                const double zone = beyond(1) || beyond(3) ? 0.6 * w2 : (beyond(0) || beyond(2) ? 0.6 * w1 : 0.6);
                const double share = h == l ? 1.0 : (up ? c - l : h - c) / (h - l);
                const double mid = (h + l) / 2;
                const bool half = up ? mid < median : mid > median;
                const double amount = share * zone * v * (half ? 0.5 : 1.0);
                net = c == previous ? 0.0 : (up ? amount : -amount);
                if (c != previous)
                    (up ? buy : sell) = net;
            }
            for (auto [got, want, what] : {std::tuple{va.buy().value(i), buy, "buy"},
                                           std::tuple{va.sell().value(i), sell, "sell"},
                                           std::tuple{va.net().value(i), net, "net"}})
            {
                if (want == M)
                    EXPECT_EQ(got, M) << where << ", " << what;
                else
                    EXPECT_NEAR(got, want, 1e-9 * std::max(1.0, std::fabs(want))) << where << ", " << what;
            }
            if (c != M)
                previous = c;
        }
    }
}
} // namespace volumetest
