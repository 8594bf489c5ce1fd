// The quote sheet's two hot paths, each against a baseline in alternating rounds of one run.
// "Tick burst": one update of every quote of a 50-row, 20-column sheet through the view's quote
// callback, then the repaint of the sheet, against painting the same 1,000 cells as plain text.
// Goal: at most 2 times the plain painting.
// "Two-key sort": a stable sort of 5,000 rows by size then entry through the columns' parsers,
// against a plain stable sort of the same values. Goal: at most 5 times the plain sort.

#include "bench/PairedRounds.h"
#include "core/data/SnapshotCache.h"
#include "core/util/NumberText.h"
#include "platform/base/UiThread.h"
#include "platform/paint/Dc.h"
#include "platform/paint/GdiObjects.h"
#include "views/quotesheet/QuoteSheetView.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

// The view's quote callback, which the feed would call.
struct QuoteSheetViewAccess
{
    static SnapshotCallback Callback() { return &CQuoteSheetView::QuoteCallback; }
};

namespace QuoteSheetBench
{
constexpr int Rows = 50;
constexpr int Columns = 20;
constexpr int Width = 2000;
constexpr int Height = 1200;

struct Sheet
{
    Sheet()
    {
        EnsureGuiApplication();
        host.CreateEx(0, nullptr, "bench", WS_POPUP, CRect(0, 0, Width, Height), nullptr, 0);
        view = std::make_unique<CQuoteSheetView>(-1);
        view->Create(nullptr, "Quote Sheet", WS_CHILD | WS_VISIBLE, CRect(0, 0, Width, Height), &host,
                     0xE900);
        auto& list = view->CurrentList();
        const int fields[] = {5, 10, 12, 9, 2, 3, 4, 14, 7, 11, 13};
        while (static_cast<int>(list.columns.size()) < Columns)
        {
            const int field = fields[list.columns.size() % std::size(fields)];
            list.columns.push_back(
                std::make_unique<QuoteSheetColumn>(view.get(), "F", 90, field == 7 ? 3 : 2, field, 2));
        }
        for (int i = 0; i < Rows; ++i)
        {
            caches.push_back(std::make_unique<CSnapshotCache>("S" + std::to_string(i)));
            CSnapshotCache& cache = *caches.back();
            CSnapshot* handle = cache.AddHandle();
            handle->SetMode(SNAPSHOT_MODE_STREAMING);
            handle->SetCallback(QuoteSheetViewAccess::Callback(), reinterpret_cast<FeedUserWord>(view.get()));
            auto row = std::make_unique<QuoteSheetRow>();
            row->text = cache.symbol;
            row->live = handle;
            list.rows.push_back(std::move(row));
            Tick(cache, 100.0 + i);
        }
        dc.CreateCompatibleDC(nullptr);
        bitmap.CreateCompatibleBitmap(&dc, Width, Height);
        dc.SelectObject(&bitmap);
    }
    ~Sheet()
    {
        // The handles belong to the caches here, not to a feed.
        for (auto& row : view->CurrentList().rows)
            row->live = nullptr;
        view->DestroyWindow();
        host.DestroyWindow();
    }

    static void Tick(CSnapshotCache& cache, double price)
    {
        cache.Lock();
        cache.BeginUpdate();
        cache.UpdateFieldWithTick(price, cache.last, cache.tickLast, SSX_LAST);
        cache.UpdateFieldWithTick(price - 0.01, cache.bid, cache.tickBid, SSX_BID);
        cache.UpdateFieldWithTick(price + 0.01, cache.ask, cache.tickAsk, SSX_ASK);
        cache.UpdateField(price * 10, cache.volume, SSX_VOLUME);
        cache.time = 36000;
        cache.EndUpdate(true);
        cache.Unlock();
    }

    CWnd host;
    std::unique_ptr<CQuoteSheetView> view;
    std::vector<std::unique_ptr<CSnapshotCache>> caches;
    CDC dc;
    CBitmap bitmap;
};

// The same cells as already formatted text on a plain background.
void PaintPlain(CDC& dc, const std::vector<std::string>& texts, int rowHeight)
{
    for (int r = 0; r < Rows; ++r)
        for (int c = 0; c < Columns; ++c)
        {
            CRect cell(c * 90, 30 + r * rowHeight, (c + 1) * 90, 30 + (r + 1) * rowHeight);
            dc.FillSolidRect(&cell, RGB(255, 255, 255));
            dc.DrawText(texts[r * Columns + c], &cell, DT_RIGHT | DT_SINGLELINE | DT_NOPREFIX);
        }
}

void TickBurst(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    Sheet sheet;
    std::vector<std::string> texts;
    for (int i = 0; i < Rows * Columns; ++i)
        texts.push_back(NumberToText(100.0 + i, 2));
    double price = 100.0;
    benchpair::PairedTimed(
        state,
        [&]
        {
            price = price > 150 ? 100 : price + 0.05;
            const auto start = Clock::now();
            for (int i = 0; i < Rows; ++i)
                Sheet::Tick(*sheet.caches[i], price + i);
            sheet.view->DrawPane(&sheet.dc);
            return benchpair::Seconds(Clock::now() - start);
        },
        [&]
        {
            const auto start = Clock::now();
            PaintPlain(sheet.dc, texts, sheet.view->GetRowHeight());
            return benchpair::Seconds(Clock::now() - start);
        },
        2.0);
}
BENCHMARK(TickBurst)->UseManualTime()->Unit(benchmark::kMillisecond);

void TwoKeySort(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    Sheet sheet;
    auto& list = sheet.view->CurrentList();
    for (auto& row : list.rows)
        row->live = nullptr;
    list.rows.clear();
    list.columns.clear();
    list.columns.push_back(std::make_unique<QuoteSheetColumn>(sheet.view.get(), "Symbol", 60, 19, 0, -1));
    list.columns.push_back(std::make_unique<QuoteSheetColumn>(sheet.view.get(), "Size", 60, 5, 0, -1));
    list.columns.push_back(std::make_unique<QuoteSheetColumn>(sheet.view.get(), "Entry", 60, 6, 0, 2));
    constexpr int Count = 5000;
    std::vector<std::pair<double, double>> values;
    unsigned seed = 7;
    for (int i = 0; i < Count; ++i)
    {
        seed = seed * 1103515245u + 12345u;
        values.emplace_back(static_cast<double>((seed >> 16) % 50),
                            static_cast<double>((seed >> 4) % 1000) / 10);
    }
    sheet.view->ChangeSortKeys(1, false);
    sheet.view->ChangeSortKeys(2, true);
    // Each side sorts the rows in their first order again; the copies are not timed.
    benchpair::PairedTimed(
        state,
        [&]
        {
            list.rows.clear();
            for (const auto& [size, entry] : values)
            {
                auto row = std::make_unique<QuoteSheetRow>();
                row->size = size;
                row->entry = entry;
                list.rows.push_back(std::move(row));
            }
            const auto start = Clock::now();
            sheet.view->SortRows();
            return benchpair::Seconds(Clock::now() - start);
        },
        [&]
        {
            std::vector<std::pair<double, double>> plain = values;
            const auto start = Clock::now();
            std::stable_sort(plain.begin(), plain.end());
            const double took = benchpair::Seconds(Clock::now() - start);
            benchmark::DoNotOptimize(plain.data());
            return took;
        },
        5.0);
}
BENCHMARK(TwoKeySort)->UseManualTime()->Unit(benchmark::kMillisecond);
} // namespace QuoteSheetBench
