#pragma once
// The quote side of the option-valuation service: the two quote callbacks that feed the
// service an option's own price and its underlying's last price, and wake the worker only
// when a request leaves its settled band. The service's queue implements the operations
// the callbacks need; the callbacks take the quote record's lock first (they run under
// it), then the queue's quote lock, and wake the worker after releasing that lock.

#include "core/data/FeedCallback.h"
#include "core/data/LockOrder.h"
#include "core/data/SnapshotCache.h"

#include <string>

// What storing one price told about a request.
struct OptionValueUpdate
{
    bool settled = true;  // both prices within 0.05 of the valued ones, or a price still 0
    bool changed = false; // settled flipped with this price
};

class OptionValueWorkerQueue
{
public:
    virtual ~OptionValueWorkerQueue() = default;

    // Subscribed on the option's own quote handle with the queue as user word.
    static void OnOptionQuote(CSN_type code, CSnapshot* handle, FeedUserWord queue);
    // Subscribed on the underlying's quote handle with the queue as user word.
    static void OnUnderlyingQuote(CSN_type code, CSnapshot* handle, FeedUserWord queue);

    // The option's price of an update: the bid/ask midpoint, the one side present, else the
    // last; false when the bid and the ask did not change or no price is there.
    static bool ReadOptionPrice(const CSnapshot& handle, double& price);

protected:
    // The lock the quote callbacks take: a leaf, checked as they take it.
    virtual lockorder::OrderedLock& GetQuoteLock() = 0;
    // Quote lock held: stores the price as the current option price of the request of that
    // option symbol and, when its settled state changed, re-places it in the work order.
    // False when no request has that symbol.
    virtual bool UpdateOptionPrice(const std::string& optionSymbol, double price,
                                   OptionValueUpdate& update) = 0;
    // Quote lock held: the same with the underlying's last for every request of that
    // underlying, in index order; true when any of them became unsettled.
    virtual bool UpdateUnderlyingPrice(const std::string& underlyingSymbol, double last) = 0;
    // Signals the worker's wake event.
    virtual void WakeWorker() = 0;

private:
    void OptionQuote(const std::string& symbol, double price);
    void UnderlyingQuote(const std::string& symbol, double last);
};
