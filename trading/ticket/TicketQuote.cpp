/*
 * Follows one streaming quote at a time and hands its changes from the feed's callback to the UI
 * thread as a set of bits. OnEvent collects the bits, and Take clears them and reads the prices
 * from the record at that moment, so several updates may be seen as one. Follow drops the earlier
 * quote first, and events for a handle that is no longer the current one are ignored.
 */
#include "trading/ticket/TicketQuote.h"

#include "core/data/DataFeed.h"

namespace ticket_quote
{
std::uint32_t EventBits(int code, const CSnapshot& quote)
{
    switch (code)
    {
    case CSN_LOADED:
        return kLoaded | kLast | kBid | kAsk;
    case CSN_FAILED:
    case 5: // the record was dropped by the feed
        return kFailed;
    case CSN_UPDATED:
    {
        // An update that touches none of the three prices gives 0, and OnEvent then neither stores
        // nor posts.
        std::uint32_t bits = 0;
        if (quote.HasField(SSX_LAST))
            bits |= kLast;
        if (quote.HasField(SSX_BID))
            bits |= kBid;
        if (quote.HasField(SSX_ASK))
            bits |= kAsk;
        return bits;
    }
    default:
        return 0;
    }
}

Prices Read(CSnapshot& quote)
{
    Prices prices;
    // One hold of the record's lock covers the three reads, so the prices belong to the same
    // moment.
    quote.Lock();
    if (!quote.GetValue(SSX_LAST, prices.last))
        prices.last = DBL_MIN;
    if (!quote.GetValue(SSX_BID, prices.bid))
        prices.bid = DBL_MIN;
    if (!quote.GetValue(SSX_ASK, prices.ask))
        prices.ask = DBL_MIN;
    quote.Unlock();
    return prices;
}
} // namespace ticket_quote

CTicketQuote::~CTicketQuote()
{
    // The feed was given this object's address as its user word, so the subscription must end
    // before the object does.
    Drop();
}

void CTicketQuote::SetTarget(HWND window, UINT message)
{
    std::unique_lock guard(m_lock);
    m_window = window;
    m_message = message;
}

bool CTicketQuote::Follow(IDataFeed& feed, const std::string& symbol)
{
    Drop();
    CSnapshot* quote = feed.GetSnapshot(symbol, SNAPSHOT_MODE_STREAMING);
    if (quote == nullptr)
        return false;
    {
        // Stored before subscribing: OnEvent ignores a handle other than m_quote, so an event
        // delivered during the subscription would be lost.
        std::unique_lock guard(m_lock);
        m_feed = &feed;
        m_quote = quote;
    }
    feed.SubscribeSnapshot(quote, &OnEvent, reinterpret_cast<FeedUserWord>(this));
    return true;
}

// The handle leaves under the lock and is unsubscribed after: the feed may be
// delivering to this line, and its callback takes the same lock.
void CTicketQuote::Drop()
{
    CSnapshot* quote = nullptr;
    IDataFeed* feed = nullptr;
    {
        std::unique_lock guard(m_lock);
        quote = m_quote;
        feed = m_feed;
        m_quote = nullptr;
        m_feed = nullptr;
        // Bits of the old quote must not be taken for changes of the next one.
        m_pending = 0;
    }
    if (quote != nullptr && feed != nullptr)
        feed->UnsubscribeSnapshot(quote, &OnEvent, reinterpret_cast<FeedUserWord>(this));
}

bool CTicketQuote::HasQuote() const
{
    std::unique_lock guard(m_lock);
    return m_quote != nullptr;
}

bool CTicketQuote::Take(std::uint32_t& pending, ticket_quote::Prices& prices)
{
    CSnapshot* quote = nullptr;
    {
        std::unique_lock guard(m_lock);
        pending = m_pending;
        m_pending = 0;
        quote = m_quote;
    }
    if (quote == nullptr)
        return false;
    // Read after m_lock is released, so the record's own lock is not taken inside it here.
    prices = ticket_quote::Read(*quote);
    return true;
}

void CTicketQuote::OnEvent(CSN_type code, CSnapshot* handle, FeedUserWord user)
{
    auto* self = reinterpret_cast<CTicketQuote*>(user);
    if (self == nullptr || handle == nullptr)
        return;
    std::unique_lock guard(self->m_lock);
    if (handle != self->m_quote)
        return;
    const std::uint32_t bits = ticket_quote::EventBits(code, *handle);
    if (bits == 0)
        return;
    // A bid event on an empty set posts; an ask event before the next Take only adds its bit, and
    // that Take gets 2 | 4 = 6.
    const bool idle = self->m_pending == 0;
    self->m_pending |= bits;
    // Under the lock: the window cannot go between the check and the post.
    if (idle && self->m_window != nullptr)
        ::PostMessage(self->m_window, self->m_message, 0, 0);
}
