// The adaptive moving average: its line against a plain calculation (at once
// and bar by bar), the gap a flat stretch leaves, names, record, dialog, and
// the road from the chart's menu to the line over the bars.
#include "studies/trend/KAMA.h"

#include "core/util/UserFolder.h"
#include "studies/framework/BarPane.h"
#include "studies/framework/SignalKernels.h"
#include "studies/framework/StudyFactory.h"
#include "studies/trend/DlgPropKAMA.h"
#include "tests/chart/ModalDialogTest.h"
#include "tests/studies/KernelTestSupport.h"
#include "tests/studies/QOscTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace kamatest
{
// The average as the user's guide describes it, bar by bar.
std::vector<double> PlainAMA(const std::vector<double>& x, int n, int fastPeriod, int slowPeriod)
{
    std::vector<double> out(x.size(), NO_VALUE);
    if (static_cast<size_t>(n) >= x.size())
        return out;
    const double fast = 2.0 / (fastPeriod + 1);
    const double slow = 2.0 / (slowPeriod + 1);
    double seed = x[static_cast<size_t>(n)];
    for (size_t i = static_cast<size_t>(n) + 1; i < x.size(); ++i)
    {
        const double direction = std::abs(x[i] - x[i - static_cast<size_t>(n)]);
        double noise = 0;
        for (size_t j = i - static_cast<size_t>(n) + 1; j <= i; ++j)
            noise += std::abs(x[j] - x[j - 1]);
        if (noise == 0)
            continue;
        const double c = std::pow(direction / noise * (fast - slow) + slow, 2);
        seed += c * (x[i] - seed);
        out[i] = seed;
    }
    return out;
}
} // namespace kamatest

// The kernel's tests under each vector width.
class KAMAKernel : public kerneltest::UnderWidth
{
};

TEST_P(KAMAKernel, MatchesThePlainCalculationAtOnceAndBarByBar)
{
    std::vector<double> closes = qosctest::WavyCloses(80);
    // A flat stretch: no change in a whole window leaves a gap.
    for (size_t i = 40; i < 56; ++i)
        closes[i] = 100;
    const std::vector<double> expected = kamatest::PlainAMA(closes, 13, 2, 30);
    osctest::PriceRoot whole({}, {}, {});
    whole.closes = whole.highs = whole.lows = closes;
    std::unique_ptr<CStudy> made = CreateStudy(study_ids::kAdaptiveMA, &whole, nullptr, 2);
    auto& ama = dynamic_cast<CKAMA&>(*made);
    whole.Calculate();
    osctest::ExpectSeries(*ama.outputs[0], expected);
    EXPECT_EQ(ama.outputs[0]->value(13), NO_VALUE);
    EXPECT_NE(ama.outputs[0]->value(14), NO_VALUE) << "the first value stands at bar 14";
    EXPECT_EQ(ama.outputs[0]->value(55), NO_VALUE) << "the flat window";
    EXPECT_NE(ama.outputs[0]->value(56), NO_VALUE);

    osctest::PriceRoot growing({}, {}, {});
    CKAMA resumed(&growing, nullptr, 3);
    for (size_t n = 1; n <= closes.size(); ++n)
    {
        growing.closes.assign(closes.begin(), closes.begin() + static_cast<long>(n));
        growing.closes.back() += 30;
        growing.highs = growing.lows = growing.closes;
        growing.Calculate();
        growing.closes.back() = closes[n - 1];
        growing.highs = growing.lows = growing.closes;
        growing.Calculate();
    }
    osctest::ExpectSeries(*resumed.outputs[0], expected, 1e-9);

    osctest::PriceRoot shortRoot({}, {}, {});
    shortRoot.closes = shortRoot.highs = shortRoot.lows = std::vector<double>(13, 5.0);
    CKAMA none(&shortRoot, nullptr, 4);
    shortRoot.Calculate();
    EXPECT_FALSE(none.IsComputed()) << "as many bars as the efficiency period";
}

// Over a thousand bars the noise is taken afresh at several anchors and the bars are
// computed two at a time between them: the line must still be the plain calculation, and
// a pass resumed at any bar, over the column or read through value(), its bits -- also two
// bars before an anchor, where a pair is prepared and stepped with no other after it.
TEST_P(KAMAKernel, KernelMatchesThePlainCalculationAcrossAnchorsAndResumes)
{
    constexpr int Bars = 1000;
    std::vector<double> closes = qosctest::WavyCloses(Bars);
    for (size_t i = 500; i < 515; ++i)
        closes[i] = 100; // windows without change, one at an anchor (bar 512)
    const auto series = kerneltest::MakeSeries(closes);
    const kerneltest::ThroughValue derived(*series);
    for (const int n : {2, 10, 11})
    {
        const auto full = kerneltest::MakeOutput(0);
        CalcAdaptiveMA(*series, *full, 0, n, 2, 30);
        osctest::ExpectSeries(*full, kamatest::PlainAMA(closes, n, 2, 30));
        for (const COperator* input :
             {static_cast<const COperator*>(series.get()), static_cast<const COperator*>(&derived)})
            for (const int start : {0, n + 1, n + 2, 254, 255, 256, 257, 511, 512, 700, Bars - 1})
            {
                const auto resumed = kerneltest::MakeOutput(0);
                CalcAdaptiveMA(*input, *resumed, 0, n, 2, 30);
                for (int i = start; i < Bars; ++i)
                    (*resumed)[i] = 4242.0; // stale cells the resumed pass must overwrite
                CalcAdaptiveMA(*input, *resumed, start, n, 2, 30);
                ASSERT_EQ(resumed->count(), Bars);
                EXPECT_EQ(std::memcmp(resumed->Values(), full->Values(), sizeof(double) * Bars), 0)
                    << "n " << n << " resumed at " << start << (input == &derived ? " through value()" : "");
            }
    }
}

// A series of odd length ends on one bar after the last pair: its window's tally of
// changes must be the one the pairs ran to, whether the windows are flat where the last
// block's pairs begin (a tally of 0 there) or at the end of the series.
TEST_P(KAMAKernel, TheOddLastBarAfterThePairsKeepsTheTally)
{
    constexpr int Bars = 1001;
    struct Case
    {
        int n;
        int flatFrom;
        int flatTo; // exclusive
    };
    for (const Case c : {Case{2, 765, 770}, Case{10, 757, 770}, Case{2, 995, Bars}, Case{10, 985, Bars}})
    {
        std::vector<double> closes = qosctest::WavyCloses(Bars);
        for (int i = c.flatFrom; i < c.flatTo; ++i)
            closes[static_cast<size_t>(i)] = 100;
        const auto series = kerneltest::MakeSeries(closes);
        const auto full = kerneltest::MakeOutput(0);
        CalcAdaptiveMA(*series, *full, 0, c.n, 2, 30);
        SCOPED_TRACE("n " + std::to_string(c.n) + " flat from " + std::to_string(c.flatFrom));
        osctest::ExpectSeries(*full, kamatest::PlainAMA(closes, c.n, 2, 30));
    }
}

// A spike of 1e16 among prices of about 100 leaves the running noise when it leaves the
// window; the changes of about 1 it held meanwhile must not leave rounding behind, which
// would make the efficiency of every later bar up to the next anchor wrong (above 1, even
// of a noise below 0): the line stays the plain calculation, above 0 throughout, as is the
// series. A spike of 1e20 rounds the noise left to nothing, or below 0.
TEST_P(KAMAKernel, ASpikeLeavesTheNoiseAsItsWindowHoldsIt)
{
    for (const double spike : {1e16, 1e20})
        for (const int n : {3, 10})
        {
            std::vector<double> closes = qosctest::WavyCloses(700);
            closes[300] = spike;
            const auto series = kerneltest::MakeSeries(closes);
            const auto out = kerneltest::MakeOutput(0);
            CalcAdaptiveMA(*series, *out, 0, n, 2, 30);
            const std::vector<double> expected = kamatest::PlainAMA(closes, n, 2, 30);
            ASSERT_EQ(out->count(), 700);
            for (int i = 0; i < 700; ++i)
            {
                const double want = expected[static_cast<size_t>(i)];
                const double got = out->value(i);
                const std::string where = "spike " + std::to_string(spike) + " n " + std::to_string(n) +
                                          " bar " + std::to_string(i);
                ASSERT_EQ(got == NO_VALUE, want == NO_VALUE) << where;
                if (want == NO_VALUE)
                    continue;
                ASSERT_GT(got, 0.0) << where;
                ASSERT_NEAR(got, want, 1e-9 * std::abs(want)) << where;
            }
        }
}

INSTANTIATE_TEST_SUITE_P(Widths, KAMAKernel, ::testing::ValuesIn(kerneltest::BothWidths),
                         kerneltest::WidthParamName);

// The wide body adds the noise in another order and fuses the average's step: over series
// with missing values, a run of them over an anchor, flat windows and the edges of anchor
// blocks, it leaves the bars the baseline body leaves missing and differs from it by
// rounding alone.
TEST(KAMA, TheWideBodyAgreesWithTheBaselineToRounding)
{
    using kerneltest::M;
    constexpr int Bars = 1300;
    const kerneltest::Bars bars = kerneltest::MakeBars(Bars, true, 5);
    CField& close = *bars.close;
    for (int i = 500; i < 530; ++i)
        close[i] = M;
    for (int i = 760; i < 790; ++i)
        close[i] = 100;
    for (const int n : {1, 2, 7, 8, 9, 10, 100, 300})
    {
        std::vector<double> cells[2];
        for (const kernel::VectorWidth width : kerneltest::BothWidths)
        {
            const kerneltest::VectorWidthScope scope(width);
            const auto out = kerneltest::MakeOutput(0);
            CalcAdaptiveMA(close, *out, 0, n, 2, 30);
            cells[width == kernel::VectorWidth::Wide] = kerneltest::Cells(*out);
        }
        ASSERT_EQ(cells[0].size(), cells[1].size()) << "n " << n;
        int values = 0;
        for (size_t i = 0; i < cells[0].size(); ++i)
        {
            const double baseline = cells[0][i];
            const double wide = cells[1][i];
            ASSERT_EQ(baseline == M, wide == M) << "n " << n << " bar " << i;
            if (baseline == M)
                continue;
            ++values;
            // (Where a window's changes nearly cancel, the running noise's rounding weighs
            // more in the efficiency than a unit in the last place of the average.)
            EXPECT_NEAR(wide, baseline, 1e-8 * std::abs(baseline)) << "n " << n << " bar " << i;
        }
        EXPECT_GT(values, Bars / 2) << "n " << n;
    }
}

// Spikes and huge finite prices: the two bodies leave the same bars missing, give the same
// non-finite cells (NaN, or an infinity of the same sign) and differ by rounding alone
// elsewhere. Prices that swing between +1.7e308 and -1.7e308 in steps the noise of a short
// window still holds reach an average that the step average + weight x (price - average)
// would take past the largest double, where keeping a share of each does not.
TEST(KAMA, BothBodiesAgreeOverSpikesAndHugePrices)
{
    struct Kind
    {
        const char* name;
        std::vector<double> closes;
    };
    std::vector<Kind> kinds;
    for (const double spike : {1e16, 1e20, 1e300})
    {
        std::vector<double> closes = qosctest::WavyCloses(1300);
        closes[400] = spike;
        closes[1000] = spike;
        closes[1001] = spike / 3;
        kinds.push_back({spike == 1e16   ? "spike 1e16"
                         : spike == 1e20 ? "spike 1e20"
                                         : "spike 1e300",
                         closes});
    }
    std::vector<double> swings;
    std::vector<double> nearSquareRoot;
    for (int i = 0; i < 1300; ++i)
    {
        swings.push_back(1.7e308 * std::sin(i * 0.7));
        nearSquareRoot.push_back(1e154 * (2.0 + std::sin(i / 5.0)));
    }
    kinds.push_back({"swings of 1.7e308", swings});
    kinds.push_back({"prices near 1e154", nearSquareRoot});
    const auto kindOf = [](double v)
    {
        if (std::isnan(v))
            return 0;
        if (std::isinf(v))
            return v > 0 ? 1 : -1;
        return v == NO_VALUE ? 2 : 3;
    };
    for (const Kind& kind : kinds)
        for (const int n : {2, 10, 30})
        {
            const auto series = kerneltest::MakeSeries(kind.closes);
            std::vector<double> cells[2];
            for (const kernel::VectorWidth width : kerneltest::BothWidths)
            {
                const kerneltest::VectorWidthScope scope(width);
                const auto out = kerneltest::MakeOutput(0);
                CalcAdaptiveMA(*series, *out, 0, n, 2, 30);
                cells[width == kernel::VectorWidth::Wide] = kerneltest::Cells(*out);
            }
            ASSERT_EQ(cells[0].size(), cells[1].size());
            for (size_t i = 0; i < cells[0].size(); ++i)
            {
                const double baseline = cells[0][i];
                const double wide = cells[1][i];
                const std::string where =
                    std::string(kind.name) + " n " + std::to_string(n) + " bar " + std::to_string(i);
                ASSERT_EQ(kindOf(baseline), kindOf(wide)) << where << ": " << baseline << " against " << wide;
                if (kindOf(baseline) == 3)
                {
                    ASSERT_NEAR(wide, baseline, 1e-8 * std::abs(baseline)) << where;
                }
            }
        }
}

TEST(KAMA, NamesAndRecord)
{
    osctest::PriceRoot root;
    root.instanceId = 2;
    CKAMA saved(&root, nullptr, 6);
    EXPECT_TRUE(saved.overlay);
    EXPECT_EQ(saved.outputs[0]->Name(), "AMA");
    EXPECT_EQ(saved.GetDefaultFileName(), "AMA");
    saved.efficiency = 10;
    saved.slow = 40;
    saved.pen.width = 4;
    saved.Reset();
    EXPECT_EQ(saved.outputs[0]->Name(), "AMA(10,2,40)") << "a reset names the output by the title";
    EXPECT_EQ(saved.GetColor(), RGB(127, 51, 204));
    CKAMA loaded(nullptr, nullptr, -1);
    osctest::ExpectRoundTrip(saved, loaded);
    EXPECT_EQ(loaded.efficiency, 10);
    EXPECT_EQ(loaded.slow, 40);
    EXPECT_EQ(loaded.pen.width, 4);
    EXPECT_EQ(loaded.input.sourceId, 2);
}

class DlgPropKAMATest : public chart_test::ModalDialogTest
{
};

TEST_F(DlgPropKAMATest, TakesThePeriodsWithinTheirBounds)
{
    CDlgPropKAMA dialog(&parent);
    const int result = RunShown(dialog,
                                [&]
                                {
                                    dialog.SetDlgItemText(CDlgPropKAMA::kSlowId, "50");
                                    Click(dialog, IDOK);
                                });
    ASSERT_EQ(result, IDOK);
    EXPECT_EQ(dialog.slow, 50);
    EXPECT_EQ(dialog.efficiency, 13);
    for (const int id : {CDlgPropKAMA::kEfficiencyId, CDlgPropKAMA::kFastId, CDlgPropKAMA::kSlowId})
    {
        CDlgPropKAMA refused(&parent);
        int ignored = 0;
        EXPECT_TRUE(OkStaysOpen(refused, {{id, "1001"}}, ignored)) << id;
    }
}

TEST_F(DlgPropKAMATest, AddedFromTheMenuItDrawsOverTheBars)
{
    studytest::TempFolder folder;
    const std::string previousFolder = GetUserFolder();
    SetUserFolder(folder.path.string());
    chart_test::InstalledFeed feed;
    qosctest::RoadChart chart;
    ASSERT_TRUE(chart.Open(feed, qosctest::WavyBars(60)));
    const COLORREF line = RGB(127, 51, 204);
    EXPECT_EQ(qosctest::CountPixels(chart.GetBarPane(), line), 0);
    qosctest::AddFromMenu<CDlgPropKAMA>(chart, study_ids::kAdaptiveMA);
    SetUserFolder(previousFolder);

    ASSERT_EQ(chart.GetBarPane()->GetStudyCount(), 2);
    auto* ama = dynamic_cast<CKAMA*>(chart.GetBarPane()->GetStudy(1));
    ASSERT_NE(ama, nullptr);
    EXPECT_EQ(ama->GetLastComputed(), 59);
    EXPECT_GT(qosctest::CountPixels(chart.GetBarPane(), line), 20);
}
