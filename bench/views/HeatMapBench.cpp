// The heat map's cells: "Tree" weighs a group of 1,000 symbol cells (with 11
// days of values each), lays them out squarified in a 1600 x 1000 image and
// paints every cell (gradient, three text lines, volume bars). "Baseline"
// paints 1,000 gradient rectangles at the same places with the same three
// text lines in a plain loop. The two alternate in the rounds of one run; the
// counter `ratio` is tree time over baseline time.
// Goal: ratio at most 2.

#include "bench/PairedRounds.h"
#include "core/util/DisplayFormat.h"
#include "core/util/PrivateFonts.h"
#include "platform/base/UiThread.h"
#include "platform/paint/Dc.h"
#include "platform/paint/GdiObjects.h"
#include "ui/theme/DrawUtils.h"
#include "ui/theme/VisualManager.h"
#include "views/grouprotation/HeatMapCells.h"
#include "views/grouprotation/HeatMapSettings.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>

namespace HeatMapBench
{
// The image holds 1,600,000 pixels for 1,000 cells, so a cell gets 1,600 on average, about 40 by
// 40.
constexpr int Cells = 1000;
constexpr int Width = 1600;
constexpr int Height = 1000;

std::unique_ptr<CHeatMapItem> MakeGroup(const HeatMapSettings& settings)
{
    auto group = std::make_unique<CHeatMapItem>(settings, CHeatMapItem::kGroup);
    // The fixed seed gives the same volumes in every run, so runs compare like with like.
    std::mt19937 random(7);
    for (int i = 0; i < Cells; ++i)
    {
        auto cell = std::make_unique<CHeatMapItem>(settings, CHeatMapItem::kSymbol);
        cell->symbol = "S" + std::to_string(i);
        cell->description = "Symbol number " + std::to_string(i);
        cell->name = cell->symbol + " - " + cell->description;
        Json::Value node(Json::objectValue);
        for (int day = 0; day < 11; ++day)
        {
            Json::Value record(Json::objectValue);
            // The days run from 20240102 to 20240112, so plain addition stays within one month.
            record["Date"] = 20240102 + day;
            record["CallVolume"] = static_cast<int>(random() % 50000);
            record["PutVolume"] = static_cast<int>(random() % 50000);
            record["CallOpenInterest"] = static_cast<int>(random() % 90000);
            record["PutOpenInterest"] = static_cast<int>(random() % 90000);
            // Prices depend on the cell, not the day: cell 0 opens at 20.0 and closes at 20.5,
            // cell 49 at 69.0 and 69.5, then the cycle repeats.
            record["Open"] = 20.0 + i % 50;
            record["Close"] = 20.5 + i % 50;
            node["Values"].append(record);
        }
        cell->ParseValues(node);
        group->AddChild(std::move(cell));
    }
    return group;
}

// The drawing target shared by both sides. The DC is created first because the bitmap is made
// compatible with it, and selecting the bitmap sends the drawing there.
struct Canvas
{
    CDC dc;
    CBitmap bitmap;
    Canvas()
    {
        dc.CreateCompatibleDC(nullptr);
        bitmap.CreateCompatibleBitmap(&dc, Width, Height);
        dc.SelectObject(&bitmap);
    }
};

// Times weighing, layout and drawing together. The rectangles it leaves in the cells are what
// PaintBaseline later reads.
double PaintTree(CHeatMapItem* group, Canvas& canvas, int textHeight)
{
    const auto start = std::chrono::steady_clock::now();
    WeighHeatMapChildren(group);
    // Collected after the weighing, so the layout gets the children in their new order. The
    // pointers don't own; the group keeps the cells.
    std::vector<CMXTreeMapItem*> cells;
    for (const auto& child : group->GetChildren())
        cells.push_back(child.get());
    TreeMapRect free{0.0, 0.0, static_cast<double>(Width), static_cast<double>(Height)};
    TreeMapLayout::LayoutChildren(cells, free);
    const CMXColorScheme& scheme = GetColorScheme();
    for (CMXTreeMapItem* cell : cells)
        cell->DrawCell(&canvas.dc, cell->GetPixelRect(), scheme, textHeight, false);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Does no layout of its own: it needs the rectangles of an earlier PaintTree on the same group.
// Formatting the texts counts in its time.
double PaintBaseline(CHeatMapItem* group, Canvas& canvas)
{
    const auto start = std::chrono::steady_clock::now();
    CDC& dc = canvas.dc;
    // The saved state is restored at the end, so the font, colour and background mode set here
    // don't leak into the next tree painting.
    const int saved = dc.SaveDC();
    dc.SelectObject(&GetPrivateFonts().font10Bold);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(RGB(204, 204, 204));
    const int line = GetPrivateFonts().metrics10.tmHeight;
    for (const auto& child : group->GetChildren())
    {
        // The cast holds because MakeGroup adds only CHeatMapItem children.
        const auto* cell = static_cast<const CHeatMapItem*>(child.get());
        const CRect rect = cell->GetPixelRect();
        FillGradientRect(&dc, rect, RGB(64, 127, 255), RGB(51, 102, 204), false);
        std::string price;
        FormatPrice(price, cell->lastPrice, 2);
        std::string volume;
        FormatPrice(volume, cell->latestTotalVolume, 4000);
        dc.TextOut(rect.left + 4, rect.top + 4, cell->name);
        dc.TextOut(rect.left + 4, rect.top + 4 + line, "Last Price: " + price);
        dc.TextOut(rect.left + 4, rect.top + 4 + 2 * line, volume);
    }
    dc.RestoreDC(saved);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void TreeAgainstBaseline(benchmark::State& state)
{
    // The last argument 0 keeps a platform already set in the environment. Qt reads the variable
    // when the application is created, so this must come first.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    EnsureGuiApplication();
    if (GetPrivateFonts().font10.GetSafeHandle() == nullptr)
        GetPrivateFonts().Load();
    // Declared before the group so that it outlives it: PaintTree receives no settings, so the
    // changed sort method can reach it only through the items.
    HeatMapSettings settings;
    std::unique_ptr<CHeatMapItem> group = MakeGroup(settings);
    Canvas canvas;
    const int textHeight = GetPrivateFonts().metrics10.tmHeight;
    benchpair::PairedTimed(
        state,
        [&]
        {
            // Each round sorts the children anew from another order.
            settings.sortMethod = settings.sortMethod == 2 ? 3 : 2;
            return PaintTree(group.get(), canvas, textHeight);
        },
        [&] { return PaintBaseline(group.get(), canvas); }, 2.0);
}
// Manual time counts only the seconds the two sides report, which leaves out building the group.
BENCHMARK(TreeAgainstBaseline)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
} // namespace HeatMapBench
