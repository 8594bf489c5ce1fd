// A trend line over a million bars of history, drawn and hit-tested with a
// hundred bars on screen, against a line over just those hundred bars: the
// cost should follow what is on screen, not the line's length in bars.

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

void Draw(benchmark::State& state, int firstBar, int lastBar)
{
    Scene scene;
    scene.timeAxis.origin = 500000;
    LineSegment seg = scene.Line(firstBar, lastBar);
    const CRect plot(0, 0, 800, 400);
    for (auto _ : state)
        seg.Draw(&scene.dc, plot, scene.valueAxis, &scene.timeAxis, scene.scale);
}

void HitTest(benchmark::State& state, int firstBar, int lastBar)
{
    Scene scene;
    scene.timeAxis.origin = 500000;
    const LineSegment seg = scene.Line(firstBar, lastBar);
    int x = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(seg.HitTest(scene.valueAxis, &scene.timeAxis, scene.scale, x, 200));
        x = (x + 7) % 800;
    }
}

void BM_DrawLineOverVisibleBars(benchmark::State& state)
{
    Draw(state, 500000, 500099);
}
void BM_DrawLineOverMillionBars(benchmark::State& state)
{
    Draw(state, 0, 1000000);
}
void BM_HitTestLineOverVisibleBars(benchmark::State& state)
{
    HitTest(state, 500000, 500099);
}
void BM_HitTestLineOverMillionBars(benchmark::State& state)
{
    HitTest(state, 0, 1000000);
}

BENCHMARK(BM_DrawLineOverVisibleBars);
BENCHMARK(BM_DrawLineOverMillionBars);
BENCHMARK(BM_HitTestLineOverVisibleBars);
BENCHMARK(BM_HitTestLineOverMillionBars);
} // namespace
