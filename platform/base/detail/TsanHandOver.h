#pragma once

// Hand-overs made through code ThreadSanitizer does not see (the toolkit's event queue, oneTBB's
// task queues are not built with it): the sender releases on an address that travels with the
// work, the receiver acquires on it before it touches the work. Only TSan builds do anything.

#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
#endif

namespace tsan_handover
{
inline void Release(void* address)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_release(address);
#else
    (void)address;
#endif
}

inline void Acquire(void* address)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(address);
#else
    (void)address;
#endif
}
} // namespace tsan_handover
