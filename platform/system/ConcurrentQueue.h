#pragma once
// An unbounded queue that many threads may push to and pop from at once.
// Popping never blocks: TryPop answers false when the queue is empty.

#include <cstddef>
#include <deque>
#include <mutex>
#include <utility>

template <typename T> class CConcurrentQueue
{
public:
    void Push(const T& item)
    {
        std::lock_guard<std::mutex> guard(lock_);
        items_.push_back(item);
    }
    void Push(T&& item)
    {
        std::lock_guard<std::mutex> guard(lock_);
        items_.push_back(std::move(item));
    }
    bool TryPop(T& item)
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (items_.empty())
            return false;
        item = std::move(items_.front());
        items_.pop_front();
        return true;
    }
    std::size_t Size() const
    {
        std::lock_guard<std::mutex> guard(lock_);
        return items_.size();
    }
    bool Empty() const { return Size() == 0; }
    void Clear()
    {
        std::lock_guard<std::mutex> guard(lock_);
        items_.clear();
    }

private:
    mutable std::mutex lock_;
    std::deque<T> items_;
};
