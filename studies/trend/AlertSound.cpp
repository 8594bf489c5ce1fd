/*
 * Sends an alert to a replaceable output held in an atomic pointer or, while that is null, to the
 * platform's PlaySound, which returns at once or blocks until the sound ends. Threads whose owner
 * goes away are parked in a locked list together with a shared flag. A later hand-over joins those
 * whose flag is set, and a separate call joins the whole list.
 */
#include "studies/trend/AlertSound.h"

#include "core/data/LockOrder.h"
#include "platform/system/Shell.h"

#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

namespace
{
std::atomic<IAlertSoundOutput*> g_output{nullptr};

struct AdoptedThread
{
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
};

// Threads still playing when their study went. Left to run at exit rather than waited for.
struct AdoptedThreads
{
    // A leaf: the threads are joined after it is let go.
    lockorder::OrderedLock lock{lockorder::RANK_LEAF, 0, "the adopted alert threads"};
    std::vector<AdoptedThread> threads;
    ~AdoptedThreads()
    {
        // Destroying a std::thread that is still joinable terminates the process, so threads left
        // in the list are detached first.
        for (AdoptedThread& adopted : threads)
            if (adopted.thread.joinable())
                adopted.thread.detach();
    }
};

AdoptedThreads& Adopted()
{
    static AdoptedThreads adopted;
    return adopted;
}

void PlayOnPlatform(const std::string& waveFile, DWORD mode)
{
    if (waveFile.empty())
        PlaySound("SystemAsterisk", nullptr, SND_ALIAS | mode);
    else
        PlaySound(waveFile.c_str(), nullptr, SND_FILENAME | mode);
}
} // namespace

IAlertSoundOutput* SetAlertSoundOutput(IAlertSoundOutput* output)
{
    return g_output.exchange(output);
}

void PlayAlertSound(const std::string& waveFile)
{
    if (IAlertSoundOutput* output = g_output.load())
        output->Play(waveFile);
    else
        PlayOnPlatform(waveFile, SND_ASYNC);
}

void PlayAlertSoundAndWait(const std::string& waveFile, const std::atomic<bool>& stop)
{
    if (IAlertSoundOutput* output = g_output.load())
        output->PlayAndWait(waveFile, stop);
    else
        PlayOnPlatform(waveFile, SND_SYNC);
}

void AdoptAlertThread(std::thread thread, std::shared_ptr<std::atomic<bool>> done)
{
    std::vector<AdoptedThread> finished;
    {
        AdoptedThreads& adopted = Adopted();
        std::lock_guard guard(adopted.lock);
        for (auto it = adopted.threads.begin(); it != adopted.threads.end();)
        {
            if (it->done->load())
            {
                finished.push_back(std::move(*it));
                it = adopted.threads.erase(it);
            }
            else
                ++it;
        }
        // Added after the sweep, so a thread is not joined by its own hand-over even if its flag
        // is already set.
        adopted.threads.push_back({std::move(thread), std::move(done)});
    }
    for (AdoptedThread& thread : finished)
        thread.thread.join();
}

void JoinAdoptedAlertThreads()
{
    std::vector<AdoptedThread> threads;
    {
        AdoptedThreads& adopted = Adopted();
        std::lock_guard guard(adopted.lock);
        // The swap empties the shared list in one step; a thread handed over during the joins
        // below stays there for the next call.
        threads.swap(adopted.threads);
    }
    for (AdoptedThread& adopted : threads)
        adopted.thread.join();
}
