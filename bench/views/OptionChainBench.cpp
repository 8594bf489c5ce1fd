// The option chain's table on a large chain (eight expirations of 400 strikes, every strike
// shown) against a small one (one expiration whose strikes just fill the visible rows), in
// the same run, each first in every other round: building the table, a full repaint of the
// visible table into an image, and the flash tick after 500 quote updates of visible options.
// Goal: the large chain within 1.5 times the small one for the repaint and the tick, since
// painting follows the visible rows only.

#include "core/data/OptionList.h"
#include "core/data/SnapshotCache.h"
#include "core/util/DateTime.h"
#include "core/util/PrivateFonts.h"
#include "platform/paint/Dc.h"
#include "platform/paint/GdiObjects.h"
#include "platform/system/WorkerThread.h"
#include "platform/window/Application.h"
#include "ui/table/TableCtrl.h"
#include "views/optionchain/OptionChainData.h"
#include "views/optionchain/OptionChainTable.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace OptionChainBench
{
constexpr int Width = 1380;
constexpr int Height = 700;

struct Chain
{
    Chain(int expirationCount, int strikeCount)
    {
        list.symbol = "XYZ";
        const std::int32_t first = TodayLocal() + 20 * 86400;
        for (int e = 0; e < expirationCount; ++e)
        {
            const std::int32_t expiry = first + 7 * 86400 * e;
            expirations.push_back(expiry);
            for (int s = 0; s < strikeCount; ++s)
                for (bool call : {true, false})
                    list.AddOption(new COption("XYZ/" + std::to_string(expiry) + (call ? "C" : "P") + std::to_string(s),
                                               "XYZ", 50.0 + s, expiry),
                                   call);
        }
        list.SetLoaded();
        criteria.strikesPerSide = -1;
        criteria.anchorStrikes = {0.0};
        criteria.expirations = expirations;
        SetupOptionChainColumns(table, {}, {});
        table.CreateEx(0, CMXTableCtrl::kClassName, "Option Chain Table", WS_POPUP, CRect(0, 0, Width, Height),
                       nullptr, 0);
        Build();
        dc.CreateCompatibleDC(nullptr);
        bitmap.CreateCompatibleBitmap(&dc, Width, Height);
        dc.SelectObject(&bitmap);
        Subscribe();
    }
    ~Chain()
    {
        table.RemoveAllRows();
        table.DestroyWindow();
    }
    void Build()
    {
        table.RemoveAllRows();
        groups.clear();
        ChainGroupInputs inputs;
        inputs.underlying = "XYZ";
        inputs.price = 250;
        inputs.reference = TodayLocal();
        inputs.criteria = &criteria;
        for (const std::int32_t expiry : expirations)
        {
            std::set<double> strikes;
            list.CollectStrikes(strikes, expiry);
            if (auto group = BuildChainExpiration(list, expiry, strikes, inputs))
                groups.emplace(expiry, std::move(group));
        }
        for (const auto& [expiry, group] : groups)
        {
            auto* row = new COptionChainRow(group.get());
            for (const auto& [key, strikeRow] : group->rows)
                row->AddChild(new COptionChainSubRow(strikeRow.get()));
            table.AddRow(row);
        }
        table.RecountRows();
        table.UpdateScrollBars();
    }
    // Quote records for the options of the visible rows, as the view subscribes them.
    void Subscribe()
    {
        visible.clear();
        for (int i = table.GetFirstRow(); i <= table.GetLastVisibleRow(); ++i)
        {
            auto* sub = dynamic_cast<COptionChainSubRow*>(table.GetRowAt(i));
            if (sub == nullptr || sub->data->IsGap())
                continue;
            for (COptionChainStrikeData* data : {sub->data->call.get(), sub->data->put.get()})
            {
                auto& record = records.emplace_back(std::make_unique<CSnapshotCache>(data->descriptor.symbol));
                data->quote = record->AddHandle();
                visible.push_back(data);
            }
        }
    }
    void Repaint() { table.DrawPane(&dc); }
    // 500 quote updates of visible options, each watched as the view's callback does, then
    // the flash tick: expired watches ended and the table repainted.
    void Tick(int round)
    {
        static constexpr int kWatched[] = {5, 10, 12};
        for (int i = 0; i < 500; ++i)
        {
            COptionChainStrikeData* data = visible[static_cast<std::size_t>(i) % visible.size()];
            CSnapshotCache* record = data->quote->GetOwner();
            record->Lock();
            record->BeginUpdate();
            record->UpdateFieldWithTick(1.0 + 0.01 * ((i + round) % 50), record->bid, record->tickBid, 10);
            record->EndUpdate(true);
            data->quote->WatchFields(kWatched, 3, GetTickCount64() + 2000);
            record->Unlock();
        }
        const std::uint64_t now = GetTickCount64();
        for (COptionChainStrikeData* data : visible)
            data->quote->ExpireWatches(now);
        Repaint();
    }

    COptionList list{"XYZ"};
    OptionChainCriteria criteria;
    std::vector<std::int32_t> expirations;
    std::map<std::int32_t, std::unique_ptr<OptionChainExpiration>> groups;
    CMXTableCtrl table{nullptr, nullptr};
    std::vector<std::unique_ptr<CSnapshotCache>> records;
    std::vector<COptionChainStrikeData*> visible;
    CDC dc;
    CBitmap bitmap;
};

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

void LargeAgainstSmall(benchmark::State& state)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    EnsureGuiApplication();
    if (GetPrivateFonts().toolGlyphs.GetSafeHandle() == nullptr)
        GetPrivateFonts().Load();
    Chain large(8, 400);
    // One expiration whose strikes just fill the rows the large table shows.
    Chain small(1, large.table.GetLastVisibleRow() - large.table.GetFirstRow());
    double build[2] = {}, repaint[2] = {}, tick[2] = {};
    int round = 0;
    for (auto _ : state)
    {
        Chain* chains[2] = {&large, &small};
        for (int turn = 0; turn < 2; ++turn)
        {
            const int c = round % 2 == 0 ? turn : 1 - turn;
            Chain& chain = *chains[c];
            const auto t0 = Clock::now();
            chain.Repaint();
            const auto t1 = Clock::now();
            chain.Tick(round);
            const auto t2 = Clock::now();
            repaint[c] += Seconds(t0, t1);
            tick[c] += Seconds(t1, t2);
        }
        ++round;
        state.SetIterationTime(repaint[0] / round);
    }
    // The builds, once per run (they replace the rows and their quote handles).
    for (int c = 0; c < 2; ++c)
    {
        Chain& chain = c == 0 ? large : small;
        for (COptionChainStrikeData* data : chain.visible)
            data->quote = nullptr;
        chain.visible.clear();
        const auto t0 = Clock::now();
        chain.Build();
        build[c] = Seconds(t0, Clock::now());
    }
    state.counters["build large/small"] = build[0] / build[1];
    state.counters["repaint large/small"] = repaint[0] / repaint[1];
    state.counters["tick large/small"] = tick[0] / tick[1];
    state.counters["goal"] = 1.5;
}
BENCHMARK(LargeAgainstSmall)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
} // namespace OptionChainBench
