/*
 * Turns quote callbacks into price updates for the valuation queue. Each callback recovers the
 * queue from its user word, drops failed or irrelevant notices and reads a price from the record;
 * a private step then stores it under the quote lock and decides whether to wake the worker. The
 * change bits are reset when the record's next update begins, so they have to be tested inside the
 * callback.
 */
#include "core/data/OptionValueWorkerQueue.h"

#include <cfloat>
#include <mutex>

namespace optionvaluequeuedetail
{
bool Changed(const CSnapshot& handle, int id)
{
    const CSnapshotCache* cache = handle.GetOwner();
    return cache && cache->changed.TestBit(id);
}

bool Read(const CSnapshot& handle, int id, double& value)
{
    return handle.GetValue(id, value) && value != DBL_MIN;
}
} // namespace optionvaluequeuedetail

bool OptionValueWorkerQueue::ReadOptionPrice(const CSnapshot& handle, double& price)
{
    using optionvaluequeuedetail::Read;
    // An update that touches neither side is ignored, even if the last price moved. A handle that
    // joins a loaded record passes, because NotifyNewHandle marks the whole field range as changed
    // first.
    if (!optionvaluequeuedetail::Changed(handle, SSX_BID) &&
        !optionvaluequeuedetail::Changed(handle, SSX_ASK))
        return false;
    double bid = DBL_MIN;
    double ask = DBL_MIN;
    // Zero counts as a present side: bid 0 and ask 0.10 give 0.05. With bid 2.00 and no ask the
    // price is 2.00.
    const bool hasBid = Read(handle, SSX_BID, bid);
    const bool hasAsk = Read(handle, SSX_ASK, ask);
    if (hasBid && hasAsk)
        price = (bid + ask) * 0.5;
    else if (hasBid)
        price = bid;
    else if (hasAsk)
        price = ask;
    else
        return Read(handle, SSX_LAST, price);
    return true;
}

void OptionValueWorkerQueue::OnOptionQuote(CSN_type code, CSnapshot* handle, FeedUserWord user)
{
    auto* queue = reinterpret_cast<OptionValueWorkerQueue*>(user);
    double price = DBL_MIN;
    if (!queue || !handle || code == CSN_FAILED || !ReadOptionPrice(*handle, price))
        return;
    queue->OptionQuote(handle->GetSymbol(), price);
}

void OptionValueWorkerQueue::OnUnderlyingQuote(CSN_type code, CSnapshot* handle, FeedUserWord user)
{
    auto* queue = reinterpret_cast<OptionValueWorkerQueue*>(user);
    if (!queue || !handle || code == CSN_FAILED || !optionvaluequeuedetail::Changed(*handle, SSX_LAST))
        return;
    double last = DBL_MIN;
    if (!optionvaluequeuedetail::Read(*handle, SSX_LAST, last) || last == 0.0)
        return;
    queue->UnderlyingQuote(handle->GetSymbol(), last);
}

void OptionValueWorkerQueue::OptionQuote(const std::string& symbol, double price)
{
    OptionValueUpdate update;
    {
        std::lock_guard<lockorder::OrderedLock> guard(GetQuoteLock());
        if (!UpdateOptionPrice(symbol, price, update))
            return;
    }
    // A flip back to settled leaves nothing to value, so only a change to unsettled wakes the
    // worker.
    if (update.changed && !update.settled)
        WakeWorker();
}

void OptionValueWorkerQueue::UnderlyingQuote(const std::string& symbol, double last)
{
    bool unsettled = false;
    {
        std::lock_guard<lockorder::OrderedLock> guard(GetQuoteLock());
        unsettled = UpdateUnderlyingPrice(symbol, last);
    }
    if (unsettled)
        WakeWorker();
}
