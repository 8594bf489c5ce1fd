// The grid control with 500 virtual rows by 40 columns. Painting it scrolled
// to the middle is paired with painting a grid that holds only the rows one
// page shows, so the ratio says whether drawing grows with the rows it does
// not show (goal: within 1.1). Sorting it by two keys is paired with a
// bare std::stable_sort of the same two keys, the second compared as numbers
// as the grid does, so the ratio is the cost of reading the cells through the
// callback and telling numbers from texts (goal: within 1.5).

#include "bench/PairedRounds.h"
#include "core/util/PrivateFonts.h"
#include "platform/paint/Gdi.h"
#include "platform/window/Application.h"
#include "ui/table/GridCtrl.h"

#include <benchmark/benchmark.h>

#include <charconv>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

namespace grid_bench
{
namespace
{
constexpr int kRows = 500;
constexpr int kColumns = 40;
constexpr int kWidth = 1400;
constexpr int kHeight = 800;

const bool kOffscreen = []
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    return true;
}();

void EnsureUi()
{
    EnsureGuiApplication();
    if (GetPrivateFonts().font10.GetSafeHandle() == nullptr)
        GetPrivateFonts().Load();
}

// The same pseudo-random cells every run; few distinct values in the first
// two columns, so the second key decides many ties.
std::vector<std::vector<std::string>> MakeCells(int rows)
{
    unsigned long long state = 42;
    const auto next = [&state]
    {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<unsigned>(state >> 33);
    };
    std::vector<std::vector<std::string>> cells(static_cast<size_t>(rows));
    for (auto& row : cells)
    {
        row.push_back("K" + std::to_string(next() % 20));
        row.push_back(std::to_string(next() % 1000) + "." + std::to_string(next() % 100));
        for (int c = 2; c < kColumns; ++c)
            row.push_back(std::to_string(next() % 1000000));
    }
    return cells;
}

struct GridFixture
{
    explicit GridFixture(int rows) : cells(MakeCells(rows))
    {
        EnsureUi();
        parent.CreateEx(0, nullptr, "", WS_POPUP, CRect(0, 0, kWidth, kHeight), nullptr, 0);
        grid.Create(CGridCtrl::kClassName, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, kWidth, kHeight), &parent,
                    1);
        grid.SetVirtualMode(true);
        grid.SetCallbackFunc(
            [this](int row, int column, CGridCell& cell)
            {
                if (row == 0)
                    cell.SetText("Column " + std::to_string(column));
                else
                    cell.SetText(cells[static_cast<size_t>(row - 1)][static_cast<size_t>(column)]);
            });
        grid.SetRowCount(rows + 1);
        grid.SetColumnCount(kColumns);
        grid.SetFixedRowCount(1);
        grid.SetFixedColumnCount(1);
    }
    std::vector<std::vector<std::string>> cells;
    CWnd parent;
    CGridCtrl grid;
};

void Paired(benchmark::State& state, const std::function<void()>& ours, const std::function<void()>& baseline,
            double goal)
{
    benchpair::Paired(state, ours, baseline, goal);
}

// Painting is to stay within a tenth of painting the one page alone.
constexpr double kPaintGoal = 1.1;
// Sorting is to stay within half as much again as the bare sort of the same keys.
constexpr double kSortGoal = 1.5;

void PaintVirtualGridScrolledToTheMiddle(benchmark::State& state)
{
    GridFixture full(kRows);
    full.grid.EnsureVisible(kRows / 2, 1);
    const CCellRange shown = full.grid.GetVisibleNonFixedCellRange();
    if (shown.maxRow < kRows / 2)
    {
        state.SkipWithError("the grid did not scroll to the middle");
        return;
    }
    // The baseline holds only what one page shows.
    GridFixture page(shown.maxRow - shown.minRow + 1);
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CBitmap bitmap;
    bitmap.CreateCompatibleBitmap(&dc, kWidth, kHeight);
    dc.SelectObject(&bitmap);
    const auto paint = [&dc](CGridCtrl& grid)
    {
        const int saved = dc.SaveDC();
        grid.DrawPane(&dc);
        dc.RestoreDC(saved);
    };
    Paired(
        state, [&] { paint(full.grid); }, [&] { paint(page.grid); }, kPaintGoal);
    state.counters["rows_shown"] = shown.maxRow - shown.minRow + 1;
}
BENCHMARK(PaintVirtualGridScrolledToTheMiddle)->Unit(benchmark::kMicrosecond);

void SortVirtualGridByTwoKeys(benchmark::State& state)
{
    GridFixture fixture(kRows);
    // Each round flips the direction of the primary key.
    bool gridAscending = true;
    bool bareAscending = true;
    std::vector<int> order(kRows);
    const auto& cells = fixture.cells;
    struct BareKey
    {
        std::string text;
        double number = 0;
    };
    std::vector<BareKey> keys(kRows);
    Paired(
        state,
        [&]
        {
            gridAscending = !gridAscending;
            fixture.grid.SetSortKeys({{0, gridAscending}, {1, true}});
            fixture.grid.SortByKeys();
        },
        [&]
        {
            // The same order the grid makes: the first key as text, the second as a number,
            // each read once per row.
            bareAscending = !bareAscending;
            for (size_t row = 0; row < cells.size(); ++row)
            {
                keys[row].text = cells[row][0];
                const std::string& number = cells[row][1];
                std::from_chars(number.data(), number.data() + number.size(), keys[row].number);
            }
            std::iota(order.begin(), order.end(), 0);
            std::stable_sort(order.begin(), order.end(),
                             [&](int a, int b)
                             {
                                 const BareKey& x = keys[static_cast<size_t>(a)];
                                 const BareKey& y = keys[static_cast<size_t>(b)];
                                 if (x.text != y.text)
                                     return bareAscending ? x.text < y.text : y.text < x.text;
                                 return x.number < y.number;
                             });
        },
        kSortGoal);
    benchmark::DoNotOptimize(order.data());
    // Both must leave the rows in the same order.
    for (int row = 0; row < kRows; ++row)
        if (fixture.grid.GetDataRow(row + 1) != order[static_cast<size_t>(row)] + 1)
        {
            state.SkipWithError("the grid's order differs from the bare sort's");
            break;
        }
}
BENCHMARK(SortVirtualGridByTwoKeys)->Unit(benchmark::kMicrosecond);
} // namespace
} // namespace grid_bench
