// A trade-seeker scan reply of 5,000 rows and 40 fields (numbers, whole numbers
// and texts mixed, as the service sends them): read and parsed into result rows,
// against a plain JSON read of the same text, in the same iteration.
// Goal: the full parse takes at most 2.5 times the plain JSON read.
//
// The result table, each against a baseline in the same run:
//  - a 5,000-row reply read, parsed and shown (rows built, the visible rows
//    painted) against a plain JSON read plus the same visible cells drawn as
//    plain text. Goal: at most 3 times the baseline.
//  - the 125 ms repaint while every visible row's quote ticks (quote writes,
//    the view's quote callbacks, highlight windows, the pending-bit handler and
//    the timer's repaint) against the same repaint without ticks. Goal: at most
//    1.5 times that paint.

#include "bench/studies/BenchChart.h"
#include "bench/ui/PairedBench.h"
#include "core/data/SnapshotCache.h"
#include "dataservice/PassThroughRequests.h"
#include "platform/paint/Dc.h"
#include "platform/paint/GdiObjects.h"
#include "platform/window/Application.h"
#include "ui/table/GridCtrl.h"
#include "views/tradeseeker/TradeSeekerView.h"
#include "views/tradeseeker/TradeSeekerScan.h"

#include <benchmark/benchmark.h>
#include <json/json.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace ScanReplyBench
{
constexpr int Rows = 5000;
constexpr int Fields = 40;

const std::string& ReplyText()
{
    static const std::string text = []
    {
        Json::Value reply(Json::objectValue);
        std::string fields = "sym";
        for (int f = 1; f < Fields; ++f)
            fields += ",field" + std::to_string(f);
        reply["Fields"] = fields;
        reply["FieldOrder"] = "sym,last,change,vol," + fields.substr(4);
        Json::Value data(Json::arrayValue);
        for (int r = 0; r < Rows; ++r)
        {
            Json::Value row(Json::objectValue);
            row["sym"] = "S" + std::to_string(r);
            for (int f = 1; f < Fields; ++f)
            {
                const std::string key = "field" + std::to_string(f);
                if (f % 3 == 0)
                    row[key] = r * 10 + f;
                else if (f % 3 == 1)
                    row[key] = r * 0.37 + f / 7.0;
                else
                    row[key] = "text" + std::to_string(f);
            }
            data.append(row);
        }
        reply["Data"] = data;
        return Json::writeString(Json::StreamWriterBuilder(), reply);
    }();
    return text;
}

Json::Value Read(const std::string& text)
{
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value value;
    reader->parse(text.data(), text.data() + text.size(), &value, nullptr);
    return value;
}

void BM_ScanReplyParse(benchmark::State& state)
{
    const std::string& text = ReplyText();
    uibench::Paired(
        state, "parse_us",
        [&]
        {
            TradeSeekerResponse response;
            ParseScanReply(Read(text), false, response);
            benchmark::DoNotOptimize(response.rows.data());
        },
        [&]
        {
            Json::Value value = Read(text);
            benchmark::DoNotOptimize(&value);
        },
        2.5);
}
BENCHMARK(BM_ScanReplyParse)->Unit(benchmark::kMillisecond)->Iterations(10);
} // namespace ScanReplyBench

namespace TradeSeekerTableBench
{
constexpr int Rows = 5000;
constexpr int Width = 1400;
constexpr int Height = 800;
const char* const Keys[] = {"sym", "name", "last", "change", "vol", "high", "low", "open", "avgvol20", "sector"};

std::string Symbol(int row)
{
    std::string text = "S";
    for (int n = row; n > 0 || text.size() == 1; n /= 26)
        text += static_cast<char>('A' + n % 26);
    return text;
}

const std::string& ReplyText()
{
    static const std::string text = []
    {
        Json::Value reply(Json::objectValue);
        std::string fields;
        for (const char* key : Keys)
            fields += std::string(fields.empty() ? "" : ",") + key;
        reply["Fields"] = fields;
        reply["FieldOrder"] = fields;
        Json::Value data(Json::arrayValue);
        for (int r = 0; r < Rows; ++r)
        {
            Json::Value row(Json::objectValue);
            row["sym"] = Symbol(r);
            row["name"] = "Company " + std::to_string(r);
            row["last"] = 10 + r * 0.01;
            row["change"] = (r % 7) * 0.13 - 0.4;
            row["vol"] = 1000 + r;
            row["high"] = 11 + r * 0.01;
            row["low"] = 9 + r * 0.01;
            row["open"] = 10.5 + r * 0.01;
            row["avgvol20"] = 5000 + r * 3;
            row["sector"] = r % 40;
            data.append(row);
        }
        reply["Data"] = data;
        return Json::writeString(Json::StreamWriterBuilder(), reply);
    }();
    return text;
}

struct Bench
{
    explicit Bench(IDataFeed* feed)
    {
        // Headless unless a display is chosen, as the other view benchmarks run.
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        EnsureGuiApplication();
        TradeSeekerView::Services services;
        services.feed = feed;
        services.sessionToken = [] { return std::string("token"); };
        services.startScan = [](std::shared_ptr<TradeSeekerContext>) { return true; };
        view = std::make_unique<TradeSeekerView>(-1, services);
        view->CreateEx(0, nullptr, "Matrix", WS_POPUP, CRect(0, 0, Width, Height), nullptr, 0);
        view->RunScan();
        dc.CreateCompatibleDC(nullptr);
        bitmap.CreateCompatibleBitmap(&dc, Width, Height);
        dc.SelectObject(&bitmap);
    }
    ~Bench() { view->DestroyWindow(); }
    // The reply as the worker thread hands it over, then the UI thread's handler.
    void Show(const std::string& text)
    {
        TradeSeekerResponse response;
        ParseScanReply(ScanReplyBench::Read(text), false, response);
        view->OnScanResult(view->GetLastRequest(), response);
        view->OnPendingUpdate();
    }
    void Paint() { view->GetTable()->OnDraw(&dc); }

    std::unique_ptr<TradeSeekerView> view;
    CDC dc;
    CBitmap bitmap;
};

// The same visible cells as text, one DrawText each, with the grid's cell sizes.
void PaintPlain(CDC& dc, const Json::Value& reply, CGridCtrl& grid)
{
    dc.FillSolidRect(0, 0, Width, Height, RGB(255, 255, 255));
    const CCellRange visible = grid.GetVisibleNonFixedCellRange();
    const Json::Value& data = reply["Data"];
    int top = grid.GetRowHeight(0);
    for (int row = visible.minRow; row <= visible.maxRow && row - 1 < static_cast<int>(data.size()); ++row)
    {
        int left = 0;
        const Json::Value& element = data[row - 1];
        for (int column = 0; column < grid.GetColumnCount(); ++column)
        {
            const Json::Value& value = element[Keys[column]];
            const std::string text = value.isString() ? value.asString() : value.toStyledString();
            CRect cell(left, top, left + grid.GetColumnWidth(column), top + grid.GetRowHeight(row));
            dc.DrawText(text, &cell, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
            left = cell.right;
        }
        top += grid.GetRowHeight(row);
    }
}

void BM_ScanReplyShown(benchmark::State& state)
{
    Bench bench(nullptr);
    const std::string& text = ReplyText();
    uibench::Paired(
        state, "shown_us",
        [&]
        {
            bench.Show(text);
            bench.Paint();
        },
        [&]
        {
            const Json::Value reply = ScanReplyBench::Read(text);
            PaintPlain(bench.dc, reply, *bench.view->GetTable());
        },
        3.0);
}
BENCHMARK(BM_ScanReplyShown)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_TickingRepaint(benchmark::State& state)
{
    benchchart::QuietFeed feed;
    Bench bench(&feed);
    bench.Show(ReplyText());
    bench.Paint(); // the cache hint takes the visible rows' quotes
    const int first = bench.view->GetVisibleFirstRow();
    const int last = bench.view->GetVisibleLastRow();
    double price = 10;
    uibench::Paired(
        state, "ticking_us",
        [&]
        {
            price += 0.01;
            for (int row = first; row <= last; ++row)
            {
                const QuoteHandle quote = bench.view->GetRowQuote(row);
                CSnapshotCache* cache = quote ? quote->GetOwner() : nullptr;
                if (cache == nullptr)
                    continue;
                cache->Lock();
                cache->BeginUpdate();
                cache->UpdateFieldWithTick(price + row, cache->last, cache->tickLast, SSX_LAST);
                cache->time = cache->time + 1;
                cache->changed.SetBit(SSX_TIME);
                cache->EndUpdate(true);
                cache->Unlock();
            }
            bench.view->OnPendingUpdate();
            bench.view->ExpireHighlights();
            bench.Paint();
        },
        [&] { bench.Paint(); }, 1.5);
    state.counters["visible_quotes"] = static_cast<double>(bench.view->GetQuoteHandleCount());
}
BENCHMARK(BM_TickingRepaint)->Unit(benchmark::kMicrosecond)->Iterations(200);
} // namespace TradeSeekerTableBench
