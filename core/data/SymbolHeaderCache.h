#pragma once
// The volatility-header cache: per symbol one data-service request for the historical and
// implied volatilities the option views show in their symbol header, a signal through which
// any number of windows receive the reply, and the last reply for late subscribers. Replies
// older than five minutes are asked for again when a window connects.

#include "core/data/LockOrder.h"
#include "core/util/BoostSignal.h"

#include <boost/signals2/connection.hpp>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>

// The data service's reply; the data-service layer defines it.
struct SymbolHeaderResponse;

using SymbolHeaderSlot = std::function<void(const SymbolHeaderResponse& response)>;
using SymbolHeaderSignal = boost::signals2::signal<void(const SymbolHeaderResponse& response)>;

// What the cache needs of the data service. The data-service layer installs it.
class ISymbolHeaderService
{
public:
    using Completion = std::function<void(std::shared_ptr<const SymbolHeaderResponse> response)>;

    virtual ~ISymbolHeaderService() = default;
    // Builds the historical-volatility request of (symbol, yyyymmdd or -1) with the
    // data-service client and schedules it on the data service's task collection; returns
    // at once with the request, which the cache keeps. The completion runs on the task's
    // thread, with the reply.
    virtual std::shared_ptr<void> StartSymbolHeaderRequest(const std::string& symbol, int asOfYyyymmdd,
                                                           Completion completion) = 0;
};

// The installed service, or null (nothing is requested then).
ISymbolHeaderService* GetSymbolHeaderService();
void SetSymbolHeaderService(ISymbolHeaderService* service);

// One symbol's request, signal and last reply.
struct CIVRequestAndSignalInfo
{
    std::int32_t lastRequestTime = 0; // local seconds; 0 until the first request
    SymbolHeaderSignal signal;
    // Guarded by the entry's lock.
    std::shared_ptr<void> request;
    std::shared_ptr<const SymbolHeaderResponse> lastResponse;
    mutable lockorder::OrderedLock lock{lockorder::RANK_LEAF, 0, "a symbol header's entry"};
};

class CSymbolHeaderCache
{
public:
    using Clock = std::function<std::int32_t()>;

    static constexpr int REFRESH_SECONDS = 300;

    // The clock gives local seconds; NowLocal when none is given.
    explicit CSymbolHeaderCache(Clock clock = {});
    ~CSymbolHeaderCache();
    CSymbolHeaderCache(const CSymbolHeaderCache&) = delete;
    CSymbolHeaderCache& operator=(const CSymbolHeaderCache&) = delete;

    // Connects the slot to the symbol's signal. A cached reply is emitted at once on the
    // calling thread (to every slot); otherwise the cache is purged and refreshed.
    boost::signals2::connection Connect(const std::string& symbol, SymbolHeaderSlot slot);
    // Drops entries nobody listens to and asks again for replies older than five minutes.
    void Purge();
    int GetEntryCount() const;

private:
    using Key = std::pair<std::string, std::int32_t>; // (symbol, as-of date; -1 current)
    using Entry = std::shared_ptr<CIVRequestAndSignalInfo>;

    static void OnReply(const std::weak_ptr<CIVRequestAndSignalInfo>& weakEntry,
                        const std::shared_ptr<const SymbolHeaderResponse>& response);

    std::map<Key, Entry> m_entries;
    // A leaf: an entry's lock is taken only after it is released.
    mutable lockorder::OrderedLock m_lock{lockorder::RANK_LEAF, 0, "the symbol-header cache"};
    Clock m_clock;
};
