// The table control with 2,000 rows by 20 columns. Painting it scrolled to
// the middle is paired with painting a table that holds only the rows one
// page shows, so the ratio says whether drawing grows with the rows it does
// not show (goal: within 1.1). Sorting it by a header is paired with a
// bare std::sort of the same keys, so the ratio is what the parser calls and
// the relayout cost (goal: within 2, a virtual call per comparison included).

#include "bench/PairedRounds.h"
#include "core/util/PrivateFonts.h"
#include "platform/paint/Gdi.h"
#include "platform/window/Application.h"
#include "ui/table/TableCtrl.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace table_bench
{
namespace
{
constexpr int kRows = 2000;
constexpr int kColumns = 20;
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

// The same pseudo-random keys every run.
class Sequence
{
public:
    unsigned Next()
    {
        m_state = m_state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<unsigned>(m_state >> 33);
    }

private:
    unsigned long long m_state = 42;
};

std::vector<std::vector<std::string>> MakeCells(int rows)
{
    Sequence random;
    std::vector<std::vector<std::string>> cells(static_cast<size_t>(rows));
    for (auto& row : cells)
        for (int c = 0; c < kColumns; ++c)
            row.push_back("K" + std::to_string(random.Next() % 1000000));
    return cells;
}

struct TableFixture
{
    explicit TableFixture(int rows)
        : table([](int id) -> CMXColumnParser* { return new CMXStringColumnParser("Column", id); }, {})
    {
        EnsureUi();
        parent.CreateEx(0, nullptr, "", WS_POPUP, CRect(0, 0, kWidth, kHeight), nullptr, 0);
        table.Create(CMXTableCtrl::kClassName, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, kWidth, kHeight),
                     &parent, 1);
        for (int c = 0; c < kColumns; ++c)
            table.AddColumn(c, 40);
        for (const auto& row : MakeCells(rows))
        {
            auto* r = new CMXStringRow(kColumns);
            r->cells = row;
            table.AddRow(r);
        }
    }
    CWnd parent;
    CMXTableCtrl table;
};

void Paired(benchmark::State& state, const std::function<void()>& ours, const std::function<void()>& baseline,
            double goal)
{
    benchpair::Paired(state, ours, baseline, goal);
}

// Painting is to stay within a tenth of painting the one page alone.
constexpr double kPaintGoal = 1.1;
// Sorting through the column parser is to stay within twice the bare sort of the same keys.
constexpr double kSortGoal = 2.0;

void PaintTableScrolledToTheMiddle(benchmark::State& state)
{
    TableFixture full(kRows);
    full.table.SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, kRows / 2));
    // The baseline holds only what one page shows.
    TableFixture page(full.table.GetLastVisibleRow() - full.table.GetFirstRow() + 1);
    if (full.table.GetFirstRow() != kRows / 2)
    {
        state.SkipWithError("the table did not scroll to the middle");
        return;
    }
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CBitmap bitmap;
    bitmap.CreateCompatibleBitmap(&dc, kWidth, kHeight);
    dc.SelectObject(&bitmap);
    const auto paint = [&dc](CMXTableCtrl& table)
    {
        const int saved = dc.SaveDC();
        table.DrawPane(&dc);
        dc.RestoreDC(saved);
    };
    Paired(
        state, [&] { paint(full.table); }, [&] { paint(page.table); }, kPaintGoal);
}
BENCHMARK(PaintTableScrolledToTheMiddle)->Unit(benchmark::kMicrosecond);

void SortTableByAHeader(benchmark::State& state)
{
    TableFixture fixture(kRows);
    // Each round sorts by the other of two columns, so every sort starts from
    // an order that is random for its key.
    std::vector<std::vector<std::string>> cells = MakeCells(kRows);
    std::vector<const std::vector<std::string>*> keys;
    for (const auto& row : cells)
        keys.push_back(&row);
    int tableColumn = 0;
    int bareColumn = 0;
    Paired(
        state,
        [&]
        {
            tableColumn = 1 - tableColumn;
            fixture.table.SetSortState(tableColumn, false);
            fixture.table.Resort();
        },
        [&]
        {
            bareColumn = 1 - bareColumn;
            const auto c = static_cast<size_t>(bareColumn);
            std::sort(keys.begin(), keys.end(),
                      [c](const auto* a, const auto* b) { return (*a)[c] < (*b)[c]; });
        },
        kSortGoal);
    state.counters["first_row"] = fixture.table.GetFirstRow();
}
BENCHMARK(SortTableByAHeader)->Unit(benchmark::kMicrosecond);
} // namespace
} // namespace table_bench
