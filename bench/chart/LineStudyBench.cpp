// A trend line over a million bars of history, drawn and hit-tested with a
// hundred bars on screen, against a line over just those hundred bars, in
// alternating rounds of one benchmark: the cost should follow what is on screen,
// not the line's length in bars. Goal: the long line within 1.5x of the short.

#include "bench/PairedRounds.h"

#include "chart/tools/LineStudy.h"
#include "platform/base/UiThread.h"
#include "platform/paint/Gdi.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace
{
// 100 bars on screen, 8 pixels apart, starting at bar `origin`.
class BenchAxis : public ITimeScaleMapping
{
public:
    int IndexToX(int index) const override { return 8 * (index - origin) + 4; }
    int XToIndex(int x) const override { return x / 8 + origin; }
    int TimeToIndex(std::int32_t time) const override { return time; }
    std::int32_t IndexToTime(int index) const override { return index; }
    int GetFirstVisibleIndex() const override { return origin; }
    int GetLastVisibleIndex() const override { return origin + 99; }
    int GetBarSpacing() const override { return 8; }
    int origin = 0;
};

struct Scene
{
    Scene()
    {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        EnsureGuiApplication();
        dc.CreateCompatibleDC(nullptr);
        bitmap.CreateCompatibleBitmap(&dc, 800, 400);
        dc.SelectObject(&bitmap);
        valueAxis.height = 400;
        scale.SetRange(2000, 0);
        valueAxis.AddScale(&scale);
    }
    LineSegment Line(int firstBar, int lastBar)
    {
        LineSegment seg;
        seg.flags = 1;
        seg.first = LinePoint{firstBar, 100, firstBar};
        seg.second = LinePoint{lastBar, 1900, lastBar};
        return seg;
    }
    CBitmap bitmap;
    CDC dc;
    CVerticalPriceScale valueAxis;
    ValueScale scale;
    BenchAxis timeAxis;
};

constexpr int kVisibleFirst = 500000;
constexpr int kVisibleLast = 500099;
constexpr int kPerRound = 200;
constexpr double kGoal = 1.5;

void BM_DrawLineOverMillionBars(benchmark::State& state)
{
    Scene scene;
    scene.timeAxis.origin = kVisibleFirst;
    LineSegment whole = scene.Line(0, 1000000);
    LineSegment visible = scene.Line(kVisibleFirst, kVisibleLast);
    const CRect plot(0, 0, 800, 400);
    const auto draw = [&](LineSegment& seg)
    {
        for (int i = 0; i < kPerRound; ++i)
            seg.Draw(&scene.dc, plot, scene.valueAxis, &scene.timeAxis, scene.scale);
    };
    benchpair::Paired(
        state, [&] { draw(whole); }, [&] { draw(visible); }, kGoal);
}

void BM_HitTestLineOverMillionBars(benchmark::State& state)
{
    Scene scene;
    scene.timeAxis.origin = kVisibleFirst;
    const LineSegment whole = scene.Line(0, 1000000);
    const LineSegment visible = scene.Line(kVisibleFirst, kVisibleLast);
    const auto hitTest = [&](const LineSegment& seg)
    {
        int x = 0;
        for (int i = 0; i < kPerRound; ++i)
        {
            benchmark::DoNotOptimize(seg.HitTest(scene.valueAxis, &scene.timeAxis, scene.scale, x, 200));
            x = (x + 7) % 800;
        }
    };
    benchpair::Paired(
        state, [&] { hitTest(whole); }, [&] { hitTest(visible); }, kGoal);
}

BENCHMARK(BM_DrawLineOverMillionBars)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HitTestLineOverMillionBars)->Unit(benchmark::kMicrosecond);

} // namespace
