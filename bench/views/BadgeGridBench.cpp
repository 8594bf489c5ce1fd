// The group rotation's badge grid with 2,000 badges of 10 days each in a 1,200 x 800 window.
// "Grid" hands the count to the grid (bands built, a copy of every record taken), then paints
// the bands in view, as a new reply does. "PlainLoop" paints the same visible cards at the same
// places from the list itself. The two alternate in the rounds of one run; the counter `ratio`
// is grid time over plain time.
// Goal: ratio at most 2.

#include "bench/PairedRounds.h"
#include "platform/base/UiThread.h"
#include "platform/paint/Dc.h"
#include "platform/paint/GdiObjects.h"
#include "views/grouprotation/BadgeWindow.h"

#include <benchmark/benchmark.h>

#include <boost/make_shared.hpp>

#include <chrono>
#include <cstdlib>
#include <vector>

namespace BadgeGridBench
{
constexpr int Count = 2000;
constexpr int Width = 1200;
constexpr int Height = 800;

std::vector<strength_badge_s> MakeBadges()
{
    std::vector<strength_badge_s> badges(Count);
    for (int i = 0; i < Count; ++i)
    {
        badges[i].symbol = "S" + std::to_string(i);
        badges[i].name = "Company " + std::to_string(i);
        badges[i].kind = strength_badge_s::kindStock;
        for (int d = 0; d < 10; ++d)
        {
            strength_point_s point;
            point.mtrend = ((i + d) % 13) - 6.0;
            badges[i].points.push_back(point);
        }
    }
    return badges;
}

struct Surface
{
    Surface()
    {
        dc.CreateCompatibleDC(nullptr);
        bitmap.CreateBitmap32(Width, Height);
        dc.SelectObject(&bitmap);
    }
    CDC dc;
    CBitmap bitmap;
};

double RunGrid(const std::vector<strength_badge_s>& badges, Surface& surface)
{
    GridOfBadgesWE grid;
    grid.badgeSource = [&badges](int index) { return boost::make_shared<strength_badge_s>(badges[index]); };
    const auto start = std::chrono::steady_clock::now();
    grid.SetBadgeCount(Count, GroupStrengthCriteria::pageGroup);
    grid.GetRequiredSize(CSize(Width, Height));
    grid.SetRect(0, 0, Width, Height);
    Gdiplus::Graphics graphics(&surface.dc);
    graphics.SetSmoothingMode(Gdiplus::SmoothingModeHighQuality);
    BadgePaintTarget target{&graphics, &surface.dc, 0};
    grid.Paint(target, 0, Height);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double RunPlain(const std::vector<strength_badge_s>& badges, Surface& surface)
{
    badgeparts parts;
    const auto start = std::chrono::steady_clock::now();
    const CSize badge = parts.MeasureBadge();
    const CSize tail = parts.MeasureTail();
    const int perBand = 2 + (Width - badge.cx - tail.cx) / tail.cx;
    Gdiplus::Graphics graphics(&surface.dc);
    graphics.SetSmoothingMode(Gdiplus::SmoothingModeHighQuality);
    BadgePaintTarget target{&graphics, &surface.dc, 0};
    for (int i = 0; i < Count; ++i)
    {
        const int band = i / perBand;
        const int top = band * (badge.cy + 5);
        if (top >= Height)
            break;
        const int column = i % perBand;
        const int left = column == 0 ? 0 : badge.cx + (column - 1) * tail.cx + 5;
        parts.PaintBadge(target, CRect(left, top, left + badge.cx, top + badge.cy),
                         boost::make_shared<strength_badge_s>(badges[i]));
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void GridAgainstPlainLoop(benchmark::State& state)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    EnsureGuiApplication();
    const std::vector<strength_badge_s> badges = MakeBadges();
    Surface surface;
    benchpair::PairedTimed(
        state, [&] { return RunGrid(badges, surface); }, [&] { return RunPlain(badges, surface); }, 2.0);
}
BENCHMARK(GridAgainstPlainLoop)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
} // namespace BadgeGridBench
