/*
 * Jobs pass through a locked deque to one lazily started worker, which sleeps on m_wake and
 * signals m_idle when the deque runs dry; stopping is final, as nothing clears m_stopping.
 */
#include "core/data/CompoundWorkQueue.h"

CompoundWorkQueue::~CompoundWorkQueue()
{
    Stop();
}

void CompoundWorkQueue::Post(std::function<void()> job)
{
    std::lock_guard guard(m_lock);
    if (m_stopping)
        return;
    m_jobs.push_back(std::move(job));
    if (!m_thread.joinable())
        m_thread = std::thread([this] { Work(); });
    m_wake.notify_one();
}

void CompoundWorkQueue::Wait()
{
    std::unique_lock guard(m_lock);
    // A running job has already left the deque, so empty alone is not idle.
    m_idle.wait(guard, [this] { return m_stopping || (m_jobs.empty() && !m_running); });
}

void CompoundWorkQueue::Stop()
{
    std::thread thread;
    {
        std::lock_guard guard(m_lock);
        m_stopping = true;
        m_jobs.clear();
        // Swapped out under the lock but joined after it, because the worker needs the lock to
        // finish.
        thread.swap(m_thread);
        m_wake.notify_all();
        m_idle.notify_all();
    }
    // A job that calls Stop cannot join its own thread.
    if (thread.joinable() && thread.get_id() != std::this_thread::get_id())
        thread.join();
    else if (thread.joinable())
        thread.detach();
}

void CompoundWorkQueue::Work()
{
    std::unique_lock guard(m_lock);
    for (;;)
    {
        m_wake.wait(guard, [this] { return m_stopping || !m_jobs.empty(); });
        if (m_stopping)
            return;
        std::function<void()> job = std::move(m_jobs.front());
        m_jobs.pop_front();
        m_running = true;
        // Unlocked so the job itself may call Post.
        guard.unlock();
        job();
        guard.lock();
        m_running = false;
        if (m_jobs.empty())
            m_idle.notify_all();
    }
}
