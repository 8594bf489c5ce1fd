#include "views/spreadselect/CancelSpinlock.h"

#include "core/util/BoostSignal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <vector>

namespace cancelspinlock_test
{
using Signal = boost::signals2::signal<void(int)>;

// A view-like owner: its slot writes into a buffer that the owner frees after cancelling.
class Owner
{
public:
    explicit Owner(Signal& signal) : m_signal(signal) {}

    // The reconnect steps every owner follows on a symbol change.
    void Reconnect()
    {
        auto buffer = std::make_shared<Buffer>();
        Signal::slot_type slot([this, raw = buffer.get()](int value) { Deliver(*raw, value); });
        cancel_spinlock fresh(slot);
        m_token.swap(fresh);
        {
            cancel_spinlock previous;
            previous.swap(fresh);
        } // the previous slot no longer runs and never will
        if (m_buffer)
            m_buffer->freed.store(true);
        m_buffer = std::move(buffer);
        m_token.set_connection(m_signal.connect(slot));
    }

    void Disconnect()
    {
        cancel_spinlock previous;
        previous.swap(m_token);
        {
            cancel_spinlock gone;
            gone.swap(previous);
        }
        if (m_buffer)
            m_buffer->freed.store(true);
    }

    std::atomic<int> deliveries{0};
    std::atomic<int> lateDeliveries{0}; // calls that saw their buffer freed

private:
    struct Buffer
    {
        std::atomic<bool> freed{false};
        std::atomic<int> sum{0};
    };

    void Deliver(Buffer& buffer, int value)
    {
        if (buffer.freed.load())
            ++lateDeliveries;
        buffer.sum.fetch_add(value);
        ++deliveries;
    }

    Signal& m_signal;
    cancel_spinlock m_token;
    std::shared_ptr<Buffer> m_buffer;
};
TEST(CancelSpinlockTest, ATrackedTokenReplacesThePreviousOne)
{
    Signal signal;
    cancel_spinlock token;
    std::vector<int> heard;
    const auto connect = [&](int which)
    {
        const cancel_spinlock_weak_ptr weak = MakeTrackedCancelToken(token);
        token.set_connection(signal.connect(
            [&heard, weak, which](int)
            {
                const cancel_spinlock_shared_ptr alive = weak.lock();
                if (alive.get() != nullptr)
                    heard.push_back(which);
            }));
        return weak;
    };
    const cancel_spinlock_weak_ptr first = connect(1);
    signal(0);
    const cancel_spinlock_weak_ptr second = connect(2);
    signal(0);
    EXPECT_EQ(heard, (std::vector<int>{1, 2})) << "the first slot is gone with its token";
    EXPECT_TRUE(first.expired());
    EXPECT_FALSE(second.expired());
}

} // namespace cancelspinlock_test

using namespace cancelspinlock_test;

TEST(CancelSpinlockTest, AfterCancelTheSlotIsNeitherCalledNorConnected)
{
    Signal signal;
    int calls = 0;
    Signal::slot_type slot([&calls](int) { ++calls; });
    auto token = std::make_unique<cancel_spinlock>(slot);
    const boost::signals2::connection connection = signal.connect(slot);
    token->set_connection(connection);
    signal(1);
    EXPECT_EQ(calls, 1);
    token.reset();
    signal(2);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(connection.connected());
}

TEST(CancelSpinlockTest, AnUntrackedSlotCutOffByExpiryIsDisconnected)
{
    // The token expires while the connection stays on record: the library's expiry check
    // drops the slot at the next delivery.
    Signal signal;
    int calls = 0;
    Signal::slot_type slot([&calls](int) { ++calls; });
    boost::signals2::connection connection;
    {
        cancel_spinlock token(slot);
        connection = signal.connect(slot); // not handed to the token
    }
    signal(1);
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(connection.connected());
}

TEST(CancelSpinlockTest, CancelWaitsForARunningDelivery)
{
    Signal signal;
    std::promise<void> entered;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> returned{false};
    Signal::slot_type slot(
        [&](int)
        {
            entered.set_value();
            released.wait();
            returned.store(true);
        });
    auto token = std::make_unique<cancel_spinlock>(slot);
    token->set_connection(signal.connect(slot));
    std::thread emitter([&] { signal(1); });
    entered.get_future().wait();

    std::atomic<bool> cancelled{false};
    std::thread canceller(
        [&]
        {
            token.reset();
            cancelled.store(true);
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(cancelled.load()); // the delivery still runs
    release.set_value();
    canceller.join();
    EXPECT_TRUE(returned.load());
    emitter.join();
}

TEST(CancelSpinlockTest, PointersOfACancelledToken)
{
    Signal::slot_type slot([](int) {});
    cancel_spinlock_state& expired = cancel_spinlock_expired_state();
    auto token = std::make_unique<cancel_spinlock>(slot);
    const cancel_spinlock_weak_ptr weak = token->weak();
    {
        const cancel_spinlock_shared_ptr live = weak.lock();
        EXPECT_NE(live.get(), nullptr);
        EXPECT_FALSE(weak.expired());
    }
    token.reset(); // no delivery runs: returns at once
    EXPECT_TRUE(weak.expired());
    const std::int32_t references = expired.references.load();
    const std::int32_t inFlight = expired.inFlight.load();
    {
        const cancel_spinlock_shared_ptr strong = weak.lock();
        EXPECT_EQ(strong.get(), nullptr);
        const cancel_spinlock_shared_ptr copy = strong;
        EXPECT_EQ(expired.inFlight.load(), inFlight + 2);
    }
    EXPECT_EQ(expired.references.load(), references);
    EXPECT_EQ(expired.inFlight.load(), inFlight);

    // Held by the slot's tracked pointer and this one: the state outlives its owner.
    const cancel_spinlock_shared_ptr stillThere = weak.lock();
    EXPECT_EQ(stillThere.get(), nullptr);

    cancel_spinlock empty; // destroying an owner without a state only releases
}

// Emitters on several threads while the owner keeps reconnecting: no call ever reaches a
// buffer its owner has freed.
TEST(CancelSpinlockTest, ReconnectingUnderConcurrentDeliveries)
{
    Signal signal;
    Owner owner(signal);
    owner.Reconnect();
    std::atomic<bool> stop{false};
    std::vector<std::thread> emitters;
    for (int i = 0; i < 3; ++i)
        emitters.emplace_back(
            [&]
            {
                while (!stop.load())
                    signal(1);
            });
    for (int round = 0; round < 300; ++round)
        owner.Reconnect();
    // Let deliveries reach the last slot before the end.
    const int before = owner.deliveries.load();
    for (int i = 0; i < 2000 && owner.deliveries.load() == before; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    owner.Disconnect();
    stop.store(true);
    for (std::thread& emitter : emitters)
        emitter.join();
    EXPECT_EQ(owner.lateDeliveries.load(), 0);
    EXPECT_GT(owner.deliveries.load(), before);
}
