// V Trend: the stop against a plain calculation of its rules (full and bar
// by bar with a forming last bar), the equal-close and short-history edges,
// the pen per bar, record, dialog, and the road from the chart's menu to the
// line in a pane of its own.
#include "studies/trend/QSUTrend.h"

#include "studies/framework/StudyFactory.h"
#include "studies/trend/DlgPropQSUTrend.h"
#include "tests/chart/ModalDialogTest.h"
#include "tests/studies/QOscTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace vtrendtest
{
struct Plain
{
    std::vector<double> line;
    std::vector<double> pos;
};

// The stop as the user's guide states it, bar by bar.
Plain PlainVTrend(const std::vector<double>& h, const std::vector<double>& l, const std::vector<double>& c,
                  int n, int lookback, double k)
{
    const size_t count = c.size();
    Plain out{std::vector<double>(count, NO_VALUE), std::vector<double>(count, NO_VALUE)};
    const size_t first = static_cast<size_t>(std::max(n, lookback) - 1);
    if (count <= first)
        return out;
    std::vector<double> atr(count, NO_VALUE);
    const auto tr = [&](size_t i)
    { return i == 0 ? h[i] - l[i] : std::max(h[i], c[i - 1]) - std::min(l[i], c[i - 1]); };
    double sum = 0;
    for (size_t i = 0; i < static_cast<size_t>(n); ++i)
        sum += tr(i);
    atr[static_cast<size_t>(n) - 1] = sum / n;
    for (size_t i = static_cast<size_t>(n); i < count; ++i)
        atr[i] = (atr[i - 1] * (n - 1) + tr(i)) / n;
    const auto window = [&](size_t j, double& lo, double& hi)
    {
        const auto from = c.begin() + static_cast<long>(j + 1 - static_cast<size_t>(lookback));
        lo = *std::min_element(from, c.begin() + static_cast<long>(j + 1));
        hi = *std::max_element(from, c.begin() + static_cast<long>(j + 1));
    };
    double lo = 0;
    double hi = 0;
    window(first, lo, hi);
    double down = lo + k * atr[first];
    double up = hi - k * atr[first];
    int state = 0;
    for (size_t j = first; j < count; ++j)
    {
        window(j, lo, hi);
        const double a = atr[j];
        const double close = c[j];
        double v = NO_VALUE;
        if (state == 1)
        {
            const double before = up;
            up = std::max(up, std::max(close, hi) - k * a);
            v = before > close ? (state = -1, down = close + k * a) : up;
        }
        else if (state == -1)
        {
            const double before = down;
            down = std::min(down, std::min(close, lo) + k * a);
            v = close > before ? (state = 1, up = close - k * a) : down;
        }
        else if (close > down)
            v = (state = 1, up = close - k * a);
        else if (close < up)
            v = (state = -1, down = close + k * a);
        out.line[j] = v;
        if (v != NO_VALUE)
            out.pos[j] = close < v ? 1.0 : -1.0;
    }
    return out;
}

struct Case
{
    const char* name;
    int bars;
    int atrPeriod;
    int lookback;
    double multiplier;
};

// Sets the stop's parameters on a study built over the root.
void Configure(CQSUTrend& study, const Case& c)
{
    study.atrPeriod = c.atrPeriod;
    study.lookback = c.lookback;
    study.multiplier = c.multiplier;
}
} // namespace vtrendtest

TEST(QSUTrend, FollowsThePlainRulesAtOnceAndWithAFormingLastBar)
{
    using vtrendtest::Case;
    const Case cases[] = {
        {"defaults", 200, 66, 10, 2.625},
        {"short ATR, long lookback", 120, 5, 12, 1.5},
        {"tight stop", 80, 3, 2, 0.5},
        // Without a multiplier the line of a flip bar is its close.
        {"no distance", 60, 4, 3, 0.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        osctest::PriceRoot whole = qosctest::WavyRoot(c.bars);
        std::unique_ptr<CStudy> made = CreateStudy(study_ids::kVTrend, &whole, nullptr, 2);
        auto& full = dynamic_cast<CQSUTrend&>(*made);
        vtrendtest::Configure(full, c);
        whole.Calculate();
        const vtrendtest::Plain expected = vtrendtest::PlainVTrend(whole.highs, whole.lows, whole.closes,
                                                                   c.atrPeriod, c.lookback, c.multiplier);
        osctest::ExpectSeries(*full.outputs[CQSUTrend::kLine], expected.line, 1e-9);
        osctest::ExpectSeries(*full.outputs[CQSUTrend::kPos], expected.pos);

        // Each new bar first ticks far off, flipping the trend, then settles:
        // the bar is worked again from the state before it.
        osctest::PriceRoot growing({}, {}, {});
        CQSUTrend resumed(&growing, nullptr, 3);
        vtrendtest::Configure(resumed, c);
        for (size_t n = 1; n <= whole.closes.size(); ++n)
        {
            for (const double jump : {40.0, -40.0, 0.0})
            {
                growing.closes.assign(whole.closes.begin(), whole.closes.begin() + static_cast<long>(n));
                growing.highs.assign(whole.highs.begin(), whole.highs.begin() + static_cast<long>(n));
                growing.lows.assign(whole.lows.begin(), whole.lows.begin() + static_cast<long>(n));
                growing.closes.back() += jump;
                growing.highs.back() += jump;
                growing.lows.back() += jump;
                growing.Calculate();
            }
        }
        for (size_t o = 0; o < full.outputs.size(); ++o)
            osctest::ExpectSeries(*resumed.outputs[o], qosctest::Values(*full.outputs[o]), 1e-9);
    }
}

TEST(QSUTrend, EdgesOfTheLineAndItsPen)
{
    // Fewer bars than the ATR period: no line.
    osctest::PriceRoot shortRoot = qosctest::WavyRoot(65);
    CQSUTrend none(&shortRoot, nullptr, 2);
    shortRoot.Calculate();
    EXPECT_FALSE(none.IsComputed());

    osctest::PriceRoot root = qosctest::WavyRoot(60);
    CQSUTrend study(&root, nullptr, 3);
    study.atrPeriod = 4;
    study.lookback = 3;
    study.multiplier = 0.0;
    root.Calculate();
    const CField& line = *study.outputs[CQSUTrend::kLine];
    const CField& pos = *study.outputs[CQSUTrend::kPos];
    int flips = 0;
    for (int i = 4; i < 60; ++i)
    {
        if (line.value(i) == NO_VALUE || line.value(i) != root.closes[static_cast<size_t>(i)])
            continue;
        ++flips;
        EXPECT_EQ(pos.value(i), -1.0) << "a close on the line counts as at or above it, bar " << i;
        EXPECT_EQ(study.SignalAt(i), CQSUTrend::kUpSignal) << i;
    }
    EXPECT_GT(flips, 0);
    for (int i = 0; i < 60; ++i)
        EXPECT_EQ(study.SignalAt(i), pos.value(i) == 1.0 ? CQSUTrend::kDownSignal : CQSUTrend::kUpSignal)
            << i;
    EXPECT_EQ(study.SignalAt(0), CQSUTrend::kUpSignal) << "no value takes the up pen";

    // A rising series is above the first down stop at once: the line starts at bar max(N, L) - 1.
    osctest::PriceRoot rising({}, {}, {});
    for (int i = 0; i < 30; ++i)
    {
        rising.closes.push_back(100.0 + i);
        rising.highs.push_back(101.0 + i);
        rising.lows.push_back(99.0 + i);
    }
    CQSUTrend trend(&rising, nullptr, 4);
    trend.atrPeriod = 5;
    trend.lookback = 8;
    trend.multiplier = 3.0;
    rising.Calculate();
    const CField& stops = *trend.outputs[CQSUTrend::kLine];
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(stops.value(i) != NO_VALUE, i >= 7) << i;
    EXPECT_LT(stops.value(29), rising.closes[29]) << "below the closes in a rising trend";
    EXPECT_EQ(trend.outputs[CQSUTrend::kPos]->value(29), -1.0);
}

TEST(QSUTrend, RecordRoundTripsAndKeepsStoredPeriodsInBounds)
{
    osctest::PriceRoot root;
    CQSUTrend saved(&root, nullptr, 6);
    EXPECT_EQ(saved.outputs[CQSUTrend::kLine]->Name(), "V Trend");
    EXPECT_EQ(saved.outputs[CQSUTrend::kAtr]->Name(), "WVI");
    EXPECT_EQ(saved.outputs[CQSUTrend::kPos]->Name(), "Pos");
    EXPECT_EQ(saved.upPen.color, static_cast<std::int32_t>(RGB(51, 204, 51)));
    EXPECT_EQ(saved.downPen.color, static_cast<std::int32_t>(RGB(204, 51, 51)));
    EXPECT_EQ(saved.numberFormat, 2);
    saved.atrPeriod = 20;
    saved.lookback = 5;
    saved.multiplier = 1.75;
    saved.upPen.width = 4;
    saved.downPen.color = static_cast<std::int32_t>(RGB(1, 2, 3));
    saved.showMarkers = 0;
    saved.markerThickness = 30;
    CQSUTrend loaded(nullptr, nullptr, -1);
    osctest::ExpectRoundTrip(saved, loaded);
    EXPECT_EQ(loaded.instanceId, 6);
    EXPECT_EQ(loaded.atrPeriod, 20);
    EXPECT_EQ(loaded.lookback, 5);
    EXPECT_EQ(loaded.multiplier, 1.75);
    EXPECT_EQ(loaded.upPen.width, 4);
    EXPECT_EQ(loaded.downPen.color, static_cast<std::int32_t>(RGB(1, 2, 3)));
    EXPECT_EQ(loaded.showMarkers, 0);
    EXPECT_EQ(loaded.markerThickness, 30);
    EXPECT_EQ(loaded.input.outputIndex, 3) << "a restored study takes the close again";

    saved.atrPeriod = 2000000000;
    saved.lookback = -5;
    saved.markerThickness = 5000;
    CQSUTrend clamped(nullptr, nullptr, -1);
    studytest::TempFolder folder;
    osctest::WriteStore(folder.File("big.kvs"), [&](CFlexiStore& s) { saved.Save(s); });
    ASSERT_TRUE(osctest::ReadStudy(folder.File("big.kvs"), clamped));
    EXPECT_EQ(clamped.atrPeriod, CQSUTrendProperties::kMaxPeriod);
    EXPECT_EQ(clamped.lookback, CQSUTrendProperties::kMinPeriod);
    EXPECT_EQ(clamped.markerThickness, CQSUTrendProperties::kMaxThickness);
}

class DlgPropQSUTrendTest : public chart_test::ModalDialogTest
{
};

TEST_F(DlgPropQSUTrendTest, TakesTheMarkersAndRefusesThicknessOutsideItsRange)
{
    CDlgPropQSUTrend dialog(&parent);
    dialog.atrPeriod = 30;
    const int result = RunShown(dialog,
                                [&]
                                {
                                    dialog.CheckDlgButton(CDlgPropQSUTrend::kMarkersId, BST_UNCHECKED);
                                    dialog.SetDlgItemText(CDlgPropQSUTrend::kThicknessId, "25");
                                    Click(dialog, IDOK);
                                });
    ASSERT_EQ(result, IDOK);
    EXPECT_EQ(dialog.showMarkers, 0);
    EXPECT_EQ(dialog.markerThickness, 25);
    EXPECT_EQ(dialog.atrPeriod, 30) << "not shown, passed through";
    for (const char* text : {"0", "101"})
    {
        CDlgPropQSUTrend refused(&parent);
        int ignored = 0;
        EXPECT_TRUE(OkStaysOpen(refused, {{CDlgPropQSUTrend::kThicknessId, text}}, ignored)) << text;
    }
}

TEST_F(DlgPropQSUTrendTest, AddedFromTheMenuItDrawsBothSidesInItsOwnPane)
{
    chart_test::InstalledFeed feed;
    qosctest::RoadChart chart;
    ASSERT_TRUE(chart.Open(feed, qosctest::WavyBars(260)));
    qosctest::AddFromMenuWithFactoryDefaults<CDlgPropQSUTrend>(chart, study_ids::kVTrend);

    ASSERT_EQ(chart.GetPaneCount(), 2);
    CQSUTrend* study = qosctest::FindPaneStudy<CQSUTrend>(chart, 1);
    ASSERT_NE(study, nullptr);
    EXPECT_EQ(study->GetLastComputed(), 259);
    EXPECT_GT(qosctest::CountPixels(chart.GetPane(1), RGB(51, 204, 51)), 20);
    EXPECT_GT(qosctest::CountPixels(chart.GetPane(1), RGB(204, 51, 51)), 20);
}
