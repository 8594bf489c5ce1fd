/*
 * Turns a live option symbol into a contract and passes the subscription to the tracker. Add
 * resolves the symbol through the current feed, makes sure the worker is running and then
 * registers the callback. A symbol that cannot be resolved is answered at once with a failure
 * record and does not reach the tracker. InstallLiveOptionValuation connects the process-wide
 * objects to the lookback manager.
 */
#include "options/pricing/LiveOptionValuation.h"

#include "core/data/OptionList.h"

#include <cstdint>
#include <utility>

bool ResolveLiveOption(IDataFeed& feed, const std::string& underlyingSymbol, const std::string& optionSymbol,
                       OptionDescriptor& option)
{
    std::string root;
    double strike = 0.0;
    std::int32_t expiry = 0;
    bool isCall = false;
    if (feed.ParseOptionSymbol(optionSymbol, root, strike, expiry, isCall))
    {
        // The parser reports no expiration type, so the weekly and long-dated flags are false on
        // this path.
        option.Set(optionSymbol, std::string(), isCall, strike, expiry, false, false);
        return true;
    }
    COptionList* list = feed.GetOptionList(underlyingSymbol);
    bool found = false;
    feed.WithOptionList(list,
                        [&](COptionList& chain)
                        {
                            // The lock is held until the fields are copied, because listed refers
                            // to an entry of the chain.
                            chain.Lock();
                            const auto [inCalls, listed] = chain.FindOptionBySymbol(optionSymbol);
                            if (listed)
                            {
                                option.Set(optionSymbol, std::string(), inCalls, listed->strike,
                                           listed->expiry, listed->expirationType == EXPIRATION_WEEKLY,
                                           listed->expirationType == EXPIRATION_LONG_DATED);
                                found = true;
                            }
                            chain.Unlock();
                        });
    return found;
}

LiveOptionValuation::LiveOptionValuation(IVTracker& tracker, IVTracker::FeedSource feed,
                                         std::function<void()> ensureRunning)
    : m_tracker(tracker), m_feed(feed ? std::move(feed) : IVTracker::FeedSource(GetDataFeed)),
      m_ensureRunning(std::move(ensureRunning))
{
}

void LiveOptionValuation::Add(const std::string& underlyingSymbol, const std::string& optionSymbol,
                              OptionValueCallback callback, FeedUserWord user)
{
    if (!callback)
        return;
    IDataFeed* feed = m_feed();
    OptionDescriptor option;
    if (!feed || !ResolveLiveOption(*feed, underlyingSymbol, optionSymbol, option))
    {
        callback(optionSymbol, FailedOptionValue());
        return;
    }
    // Runs only after the symbol is resolved, so a failed one does not start the worker.
    if (m_ensureRunning)
        m_ensureRunning();
    m_tracker.Add(underlyingSymbol, option, std::move(callback), user);
}

void LiveOptionValuation::RemoveSubscriber(FeedUserWord user)
{
    m_tracker.RemoveSubscriber(user);
}

void InstallLiveOptionValuation(LookbackManager& manager)
{
    // The manager receives a bare pointer, so the object must outlive this call; a repeated call
    // passes the same object.
    static LiveOptionValuation valuation(GetOptionValueWorkerQueue(), {}, StartOptionValueWorker);
    manager.SetLiveValuation(&valuation);
}
