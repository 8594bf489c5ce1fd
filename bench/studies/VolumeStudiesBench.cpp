// Two costs of the candle patterns and the volume analysis on a large chart.
//
// Tick: 100,000 five-minute bars, both studies over the price study; the last bar's
// close moves and the price study recalculates with its dependents from the
// last bar. Baseline: both studies reset and computed over every bar.
// Goal: the tick at most 1/100 of the full pass ("ratio" <= 0.01).
//
// Labels: 2,000 pattern hits, one per bar at a spacing of 1 pixel, painted
// with their outlines and text labels (each pushed up past the labels already
// placed) against the same hits outlined without labels followed by bare Qt
// drawing the same label texts at the same places: the texts dominate either
// side, so what the ratio shows is the study's placement and its text output
// through the layer. Goal: "ratio" <= 1.2.
//
// Measure in an optimised build, e.g.
//   cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKV_BUILD_TESTS=OFF
//   cmake --build build/bench --target bench_studies && build/bench/bench/bench_studies
//   --benchmark_filter='PatternTick|PatternLabels'

#include "bench/PairedRounds.h"
#include "bench/studies/BenchChart.h"

#include "chart/ChartInfo.h"
#include "chart/TimeScalePane.h"
#include "chart/VerticalPriceScale.h"
#include "core/data/DataSet.h"
#include "core/util/DateTime.h"
#include "platform/paint/Dc.h"
#include "platform/paint/GdiObjects.h"
#include "platform/paint/detail/DcAttach.h"
#include "platform/paint/detail/GdiData.h"
#include "studies/classic/CdlPtrn.h"
#include "studies/classic/VolumeAnalysis.h"
#include "studies/framework/Bars.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

namespace
{
using benchchart::HeadlessGui;
using benchchart::QuietFeed;

constexpr int kTickBars = 100000;
// Five-minute bars: 100,000 daily bars would not fit the time range.
constexpr int kInterval = 5;
constexpr int kBarSeconds = kInterval * 60;
constexpr int kHits = 2000;
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
// A tick against the full pass of both studies.
constexpr double kTickGoal = 0.01;
// The labelled paint against the unlabelled one with bare Qt drawing the same label texts.
constexpr double kLabelsGoal = 1.2;

// Candles of varied bodies and shadows, so that the patterns are tested in
// earnest and some of them hit.
void FillCandles(CDataSet* set, int count)
{
    set->Lock();
    const std::int32_t start = MakeLocalTime(2020, 1, 6, 9, 30, 0);
    double price = 100;
    for (int i = 0; i < count; ++i)
    {
        const double open = price;
        price += std::sin(i * 0.37) * 1.5 + std::cos(i * 0.011);
        const double body = std::fabs(price - open);
        set->AppendBar(start + i * kBarSeconds, open, std::max(open, price) + 0.2 + (i % 5) * 0.3 * body,
                       std::min(open, price) - 0.2 - (i % 7) * 0.3 * body, price, 1000 + (i * 37) % 900,
                       DBL_MIN);
    }
    set->Unlock();
}

struct TickScene
{
    TickScene()
    {
        chart.barsToLoad = CChartInfo::kMaxBarsToLoad;
        chart.LoadSymbol("BENCH", 0, kInterval, 1);
        set = chart.GetRequestedDataSet();
        FillCandles(set, kTickBars);
        CChartInfo::OnChartDataSetEvent(CBN_LOADED, set, reinterpret_cast<FeedUserWord>(&chart));
        bars.OnDataSetBound(set);
        bars.Calculate();
    }

    HeadlessGui gui;
    QuietFeed feed;
    CChartInfo chart{kLinkChannelAll, 1, {}, 1};
    CBars bars{&chart, 0};
    CCdlPtrn patterns{&bars, &chart, 1};
    CVolumeAnalysis analysis{&bars, &chart, 2};
    CDataSet* set = nullptr;
};

void BM_PatternTick(benchmark::State& state)
{
    TickScene scene;
    int tick = 0;
    benchpair::Paired(
        state,
        [&]
        {
            scene.set->Lock();
            const int last = scene.set->GetCount() - 1;
            const double close = 150 + (++tick % 7) * 0.01;
            scene.set->SetBarValues(last, close, close + 1, close - 1, close, 1000 + tick);
            scene.set->Unlock();
            scene.bars.Calculate();
        },
        [&]
        {
            scene.patterns.Reset();
            scene.analysis.Reset();
            scene.patterns.Calculate();
            scene.analysis.Calculate();
        },
        kTickGoal);
}
BENCHMARK(BM_PatternTick)->Unit(benchmark::kMillisecond);

// Bars 0..kHits - 1 on screen at one pixel each.
class DenseAxis : public CTimeScalePane
{
public:
    DenseAxis() : CTimeScalePane(nullptr) {}
    int IndexToX(int index) const override { return kWidth - 1 - (kHits - 1 - index); }
    int GetFirstVisibleIndex() const override { return 0; }
    int GetLastVisibleIndex() const override { return kHits - 1; }
    int GetBarSpacing() const override { return 1; }
};

// The pattern study with a hit of each kind in turn on every bar.
class DenseHits : public CCdlPtrn
{
public:
    explicit DenseHits(CChartInfo* chart) : CCdlPtrn(nullptr, chart, 1)
    {
        for (int i = 0; i < kHits; ++i)
        {
            PatternHit hit;
            hit.pattern = i % kCandlePatternCount;
            hit.firstBar = std::max(0, i - 1);
            hit.lastBar = i;
            hit.high = 100 + std::sin(i * 0.05) * 30;
            hit.low = hit.high - 5;
            hit.labelPrice = hit.high;
            m_hits[i].push_back(hit);
        }
    }
};

// Where the labelled paint puts each label text, and in which colour: the hits' outlines and
// the placement above the labels already placed, worked out once as the study does it.
struct PlacedText
{
    QPointF bottom; // the text cell's bottom, as TA_BOTTOM places it
    QColor colour;
    QString text;
};

std::vector<PlacedText> PlaceLabels(const DenseHits& study, CDC& dc, const CChartInfo& chart,
                                    const CVerticalPriceScale& valueAxis, const DenseAxis& axis,
                                    const CRect& plot)
{
    std::vector<PlacedText> texts;
    std::vector<CRect> placed;
    for (const auto& [bar, hits] : study.GetHits())
        for (const PatternHit& hit : hits)
        {
            const CRect rect = study.HitRect(hit, valueAxis, &axis);
            const char* text = GetCandlePatterns()[static_cast<size_t>(hit.pattern)].label;
            const CSize size = dc.GetTextExtent(text);
            CRect label(rect.left, valueAxis.ValueToY(study.valueScale, hit.labelPrice), 0, 0);
            label.right = label.left + size.cx + chart.spaceWidth;
            label.bottom = label.top + size.cy;
            PlaceLabelAbove(placed, label);
            placed.push_back(label);
            if (label.top <= plot.top || label.top - size.cy >= plot.bottom || label.left >= plot.right ||
                label.right <= plot.left)
                continue;
            const COLORREF colour = study.colors[static_cast<size_t>(hit.pattern)];
            // Bottom-aligned text stands with its descent above the label's top.
            texts.push_back({QPointF(label.left, label.top),
                             QColor(GetRValue(colour), GetGValue(colour), GetBValue(colour)),
                             QString::fromUtf8(text)});
        }
    return texts;
}

void BM_PatternLabels(benchmark::State& state)
{
    HeadlessGui gui;
    CChartInfo chart{kLinkChannelAll, 1, {}, 1};
    chart.RebuildFonts();
    DenseHits labelled(&chart);
    labelled.labels = 1;
    DenseHits plain(&chart);
    plain.labels = 0;
    for (CCdlPtrn* study : {static_cast<CCdlPtrn*>(&labelled), static_cast<CCdlPtrn*>(&plain)})
        study->valueScale.SetRange(200, 0);
    CVerticalPriceScale valueAxis;
    valueAxis.height = kHeight;
    DenseAxis axis;
    // A back buffer like a chart's.
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    image.fill(0xFFFFFFFFu);
    CDC dc;
    CDcAttach::Attach(dc, &image, QPoint(0, 0), QRegion(image.rect()));
    const CRect plot(0, 0, kWidth, kHeight);
    // A chart paints a study's shading pass, then its lines and labels.
    auto paint = [&](CCdlPtrn& study)
    {
        study.DrawBackground(&dc, plot, valueAxis, &axis);
        study.Draw(&dc, plot, valueAxis, &axis);
    };
    CFont* oldFont = dc.SelectObject(&chart.normalFont);
    const std::vector<PlacedText> texts = PlaceLabels(labelled, dc, chart, valueAxis, axis, plot);
    dc.SelectObject(oldFont);
    const QFont font = gdi_detail::FontOf(chart.normalFont)->ToQFont();
    const double descent = QFontMetricsF(font).descent();
    // Bare Qt drawing the same label texts at their places, in their colours and font, on an
    // image of its own: the DC's painter holds the back buffer.
    QImage textImage(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    textImage.fill(0xFFFFFFFFu);
    auto drawTexts = [&]
    {
        QPainter painter(&textImage);
        painter.setFont(font);
        for (const PlacedText& text : texts)
        {
            painter.setPen(text.colour);
            painter.drawText(text.bottom - QPointF(0, descent), text.text);
        }
    };
    benchpair::Paired(
        state, [&] { paint(labelled); },
        [&]
        {
            paint(plain);
            drawTexts();
        },
        kLabelsGoal);
    state.counters["labels"] = static_cast<double>(texts.size());
    CDcAttach::Detach(dc);
}
BENCHMARK(BM_PatternLabels)->Unit(benchmark::kMillisecond);
} // namespace
