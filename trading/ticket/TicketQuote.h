#pragma once
// The option quote a ticket line follows. The feed's worker only sets pending
// bits under the lock and posts one message per batch to the line's window; the
// UI thread takes the bits and the values together.

#include "core/data/SnapshotCache.h"
#include "platform/base/Types.h"
#include "platform/system/CriticalSection.h"
#include "trading/TradingLockOrder.h"

#include <cfloat>
#include <cstdint>
#include <string>

class IDataFeed;

namespace ticket_quote
{
constexpr std::uint32_t kLast = 1;
constexpr std::uint32_t kBid = 2;
constexpr std::uint32_t kAsk = 4;
constexpr std::uint32_t kLoaded = 8;
constexpr std::uint32_t kFailed = 16;

// What an event of the feed brings: every price on a load, the changed ones on an
// update, kFailed on a failure; 0 for nothing the line shows.
std::uint32_t EventBits(int code, const CSnapshot& quote);

struct Prices
{
    double last = DBL_MIN;
    double bid = DBL_MIN;
    double ask = DBL_MIN;
};

// The record's last, bid and ask, DBL_MIN where it has none.
Prices Read(CSnapshot& quote);
} // namespace ticket_quote

class CTicketQuote
{
public:
    CTicketQuote() = default;
    ~CTicketQuote();
    CTicketQuote(const CTicketQuote&) = delete;
    CTicketQuote& operator=(const CTicketQuote&) = delete;

    // Where the first event of a batch is posted; nullptr when the window goes.
    void SetTarget(HWND window, UINT message);

    // Follows `symbol`'s streaming quote after dropping the one before; false when
    // the feed has no record for it.
    bool Follow(IDataFeed& feed, const std::string& symbol);
    void Drop();
    bool HasQuote() const;

    // The bits gathered since the last take and the current prices; false
    // without a quote.
    bool Take(std::uint32_t& pending, ticket_quote::Prices& prices);

private:
    static void OnEvent(CSN_type code, CSnapshot* handle, FeedUserWord user);

    mutable lockorder::OrderedLock m_lock{lockorder::RANK_VIEW, tradinglocks::ORDER_TICKET_QUOTE,
                                          "a ticket's quote line"}; // all below
    IDataFeed* m_feed = nullptr;
    CSnapshot* m_quote = nullptr;
    std::uint32_t m_pending = 0;
    HWND m_window = nullptr;
    UINT m_message = 0;
};
