#pragma once
// Critical sections as the program uses them: recursive (a thread may enter
// again), with a non-blocking try, and a scoped lock. They also satisfy the
// standard Lockable requirements, so std::lock_guard works with them.

#include <mutex>

class CCriticalSection
{
public:
    CCriticalSection() = default;
    CCriticalSection(const CCriticalSection&) = delete;
    CCriticalSection& operator=(const CCriticalSection&) = delete;

    void Lock() { mutex_.lock(); }
    void Unlock() { mutex_.unlock(); }
    bool TryLock() { return mutex_.try_lock(); }

    void lock() { Lock(); }
    void unlock() { Unlock(); }
    bool try_lock() { return TryLock(); }

private:
    std::recursive_mutex mutex_;
};

// Holds a critical section for a scope; Unlock ends the hold early.
class CSingleLock
{
public:
    explicit CSingleLock(CCriticalSection* section, bool initialLock = false);
    ~CSingleLock();
    CSingleLock(const CSingleLock&) = delete;
    CSingleLock& operator=(const CSingleLock&) = delete;

    void Lock();
    void Unlock();
    bool IsLocked() const { return locked_; }

private:
    CCriticalSection* section_;
    bool locked_ = false;
};
