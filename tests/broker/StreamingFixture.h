/*
 * Runs a feed against the fake broker with short supervisor timings and gathers the codes its
 * quote handles receive. A test calls StartFeed, then Watch for each symbol, since Watch needs the
 * feed, then starts streaming itself and waits on the QuoteWaiter or polls with Eventually. The
 * feed calls back into waiters owned by `quotes`, so they have to stay alive until their handles
 * are unsubscribed.
 */
#pragma once
// The broker feed streaming from the fake broker, its supervisor paced for tests (a cycle of
// 20 ms, streams checked every 100 ms), with the sign-in's instrument lists loaded.

#include "tests/broker/BrokerFixture.h"

#include "core/data/SnapshotCache.h"

#include <chrono>
#include <condition_variable>
#include <thread>

// The codes a quote handle receives.
struct QuoteWaiter
{
    std::mutex lock;
    std::condition_variable changed;
    std::vector<int> codes;

    static void Callback(CSN_type code, CSnapshot*, FeedUserWord user)
    {
        auto* self = reinterpret_cast<QuoteWaiter*>(user);
        std::lock_guard guard(self->lock);
        self->codes.push_back(code);
        self->changed.notify_all();
    }

    // True once `count` codes of `code` have arrived (within twenty seconds).
    bool WaitFor(int code, int count = 1)
    {
        std::unique_lock guard(lock);
        // The predicate counts the codes received so far, so one that came before the call counts
        // too, and a wait for a second CSN_LOADED needs a count of 2.
        return changed.wait_for(guard, std::chrono::seconds(20),
                                [&] { return std::count(codes.begin(), codes.end(), code) >= count; });
    }
    int Count(int code)
    {
        std::lock_guard guard(lock);
        return static_cast<int>(std::count(codes.begin(), codes.end(), code));
    }
};

class StreamingFixture : public BrokerFixture
{
protected:
    BrokerSettings FastSettings() const
    {
        BrokerSettings settings = Settings();
        settings.streamingPort = broker.StreamingPort();
        settings.supervisorCycleMs = 20;
        settings.streamCheckCycles = 5;
        settings.silenceLimitSeconds = 30;
        settings.resubscribePauseMs = 50;
        settings.segmentRetrySeconds = 1;
        return settings;
    }

    CTavroFeed& StartFeed() { return StartFeed(FastSettings()); }

    CTavroFeed& StartFeed(const BrokerSettings& settings)
    {
        MakeFeed(settings);
        feed->LoadSymbolLists({});
        return *feed;
    }

    void TearDown() override
    {
        // Unsubscribing comes first because the feed was given plain pointers to the waiters that
        // clear() destroys. A test may already have reset the feed, hence the checks.
        for (auto& [handle, waiter] : quotes)
            if (feed)
                feed->UnsubscribeSnapshot(handle, QuoteWaiter::Callback,
                                          reinterpret_cast<FeedUserWord>(waiter.get()));
        quotes.clear();
        if (feed)
            feed->StopAll();
        BrokerFixture::TearDown();
    }

    // A streaming quote handle on the symbol.
    std::pair<CSnapshot*, QuoteWaiter*> Watch(const std::string& symbol)
    {
        auto waiter = std::make_unique<QuoteWaiter>();
        CSnapshot* handle = feed->GetSnapshot(symbol, SNAPSHOT_MODE_STREAMING);
        feed->SubscribeSnapshot(handle, QuoteWaiter::Callback, reinterpret_cast<FeedUserWord>(waiter.get()));
        // Taken before the move empties `waiter`; the object keeps its address as `quotes` grows,
        // and the pointer stays valid until `quotes` is cleared.
        QuoteWaiter* raw = waiter.get();
        quotes.emplace_back(handle, std::move(waiter));
        return {handle, raw};
    }

    // DBL_MIN when the field has no value.
    static double Value(CSnapshot* handle, int id)
    {
        double value = 0;
        handle->Lock();
        const bool ok = handle->GetValue(id, value);
        handle->Unlock();
        return ok ? value : DBL_MIN;
    }

    template <typename Condition> bool Eventually(Condition condition, int seconds = 20)
    {
        // Polls every 10 ms, so 20 seconds means up to 2000 sleeps; the condition is tested once
        // more after the last.
        for (int i = 0; i < seconds * 100 && !condition(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return condition();
    }

    std::vector<std::pair<CSnapshot*, std::unique_ptr<QuoteWaiter>>> quotes;
};
