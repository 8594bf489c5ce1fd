// The price stream updating one quote record that fifty views follow, each view's
// callback doing what a view does on the feed thread: note the change under its lock,
// set a pending bit and post to its window unless a post is already on its way. The
// baseline hands the same prices to the same views without the record, in alternating
// rounds of the same run, so the ratio is what the record's update and notification cost.
// Goal: within 1.5 times the direct calls: the record also keeps each field's tick
// direction and change bits and walks its handles. The feed runs on a thread of its own
// while this thread, the UI thread, delivers the posts and clears the bits.

#include "bench/PairedRounds.h"

#include "core/data/SnapshotCache.h"
#include "core/util/BitFlags.h"
#include "platform/base/UiThread.h"
#include "platform/system/CriticalSection.h"
#include "platform/window/Wnd.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

namespace quotebench
{
constexpr int VIEWS = 50;
constexpr int UPDATES = 200000; // per round
constexpr UINT WM_QUOTE_CHANGED = WM_APP + 3;
constexpr std::uint32_t PENDING_QUOTE = 0x1;

class CQuoteView : public CWnd
{
public:
    // The feed thread's side.
    static void OnQuote(CSN_type, CSnapshot*, FeedUserWord user)
    {
        reinterpret_cast<CQuoteView*>(user)->NoteChange();
    }

    void NoteChange()
    {
        CSingleLock lock(&m_lock, true);
        ++m_changes;
        if (m_pending.Test(PENDING_QUOTE))
            return;
        m_pending.Set(PENDING_QUOTE);
        ++m_posts;
        PostMessage(WM_QUOTE_CHANGED);
    }

    // The UI thread's side: take the work (a real view would repaint now).
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message != WM_QUOTE_CHANGED)
            return CWnd::WindowProc(message, wParam, lParam);
        CSingleLock lock(&m_lock, true);
        m_pending.Clear(PENDING_QUOTE);
        return 0;
    }

    long Posts()
    {
        CSingleLock lock(&m_lock, true);
        return m_posts;
    }

private:
    CCriticalSection m_lock;
    CBitFlags m_pending;
    long m_changes = 0;
    long m_posts = 0;
};

using Views = std::vector<std::unique_ptr<CQuoteView>>;

Views MakeViews()
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0); // no display needed unless one is asked for
    EnsureGuiApplication();
    Views views;
    for (int i = 0; i < VIEWS; ++i)
    {
        views.push_back(std::make_unique<CQuoteView>());
        views.back()->CreateEx(0, nullptr, "", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0);
    }
    return views;
}

// Runs `feed` on its own thread while this thread delivers the posts, then the rest.
template <typename Feed> void RunFeedWithUiThread(Feed feed)
{
    std::atomic<bool> done{false};
    std::thread worker(
        [&]
        {
            feed();
            done = true;
        });
    PumpEventsUntil([&done] { return done.load(); }, INT_MAX);
    worker.join();
    PumpEvents(20);
}

// One record updated UPDATES times the way the price stream writes it, with VIEWS
// streaming handles subscribed, each update notifying every handle; against the same prices
// into a plain record under a lock and the same views called directly.
void UpdateOneRecordWithFiftyViews(benchmark::State& state)
{
    Views views = MakeViews();
    const auto ours = [&]
    {
        CSnapshotCache cache("IBM");
        for (const auto& view : views)
        {
            CSnapshot* handle = cache.AddHandle();
            handle->SetMode(SNAPSHOT_MODE_STREAMING);
            cache.AddModeCount(SNAPSHOT_MODE_STREAMING);
            handle->SetCallback(&CQuoteView::OnQuote, reinterpret_cast<FeedUserWord>(view.get()));
        }
        cache.time = 36000;
        cache.SetLoaded();
        RunFeedWithUiThread(
            [&cache]
            {
                for (int i = 0; i < UPDATES; ++i)
                {
                    cache.Lock();
                    cache.BeginUpdate();
                    const double price = 100.0 + (i % 200) * 0.01;
                    cache.UpdateFieldWithTick(price, cache.last, cache.tickLast, SSX_LAST);
                    cache.changed.SetBit(SSX_TRADE);
                    cache.UpdateFieldWithTick(price - 0.01, cache.bid, cache.tickBid, SSX_BID);
                    cache.UpdateFieldWithTick(price + 0.01, cache.ask, cache.tickAsk, SSX_ASK);
                    cache.EndUpdate(true);
                    cache.Unlock();
                }
            });
    };
    const auto direct = [&]
    {
        CCriticalSection recordLock;
        double prices[3] = {};
        RunFeedWithUiThread(
            [&]
            {
                for (int i = 0; i < UPDATES; ++i)
                {
                    CSingleLock lock(&recordLock, true);
                    const double price = 100.0 + (i % 200) * 0.01;
                    prices[0] = price;
                    prices[1] = price - 0.01;
                    prices[2] = price + 0.01;
                    benchmark::DoNotOptimize(prices);
                    for (const auto& view : views)
                        CQuoteView::OnQuote(CSN_UPDATED, nullptr, reinterpret_cast<FeedUserWord>(view.get()));
                }
            });
    };
    benchpair::Paired(state, ours, direct, 1.5);
    state.SetItemsProcessed(state.iterations() * UPDATES);
}
BENCHMARK(UpdateOneRecordWithFiftyViews)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
} // namespace quotebench
