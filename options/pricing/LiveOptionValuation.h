#pragma once
// The live valuation tracker as the lookback manager reaches it: views and
// studies subscribe option values through LookbackManager::SubscribeOptionValue,
// which passes live ones (as-of date -1) here by option symbol. The contract
// behind a symbol (side, strike, expiration) comes from the feed: its own
// symbol parser, else the option in the underlying's live chain, which the
// subscriber has subscribed first.

#include "core/data/OptionDescriptor.h"
#include "dataservice/lookback/LookbackManager.h"
#include "options/pricing/IVTracker.h"

#include <functional>
#include <string>

// The contract of a live option symbol; false when the feed cannot say.
bool ResolveLiveOption(IDataFeed& feed, const std::string& underlyingSymbol, const std::string& optionSymbol,
                       OptionDescriptor& option);

class LiveOptionValuation : public ILiveOptionValuation
{
public:
    // ensureRunning: called before each subscription (starts the worker once).
    explicit LiveOptionValuation(IVTracker& tracker, IVTracker::FeedSource feed = {},
                                 std::function<void()> ensureRunning = {});

    // An option whose contract cannot be found is not tracked: its callback gets
    // the failed-valuation record (six +infinity) at once, which views show as
    // missing values.
    void Add(const std::string& underlyingSymbol, const std::string& optionSymbol,
             OptionValueCallback callback, FeedUserWord user) override;
    void RemoveSubscriber(FeedUserWord user) override;

private:
    IVTracker& m_tracker;
    IVTracker::FeedSource m_feed;
    std::function<void()> m_ensureRunning;
};

// Start-up, once the process-wide feed is set: the manager's live option values
// go to the process-wide tracker, whose worker starts with the first subscription.
// At exit, after StopOptionValueWorker, the manager is given null again.
void InstallLiveOptionValuation(LookbackManager& manager);
