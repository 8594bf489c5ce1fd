/*
 * Owns one data set together with its subscribers and the identity of its current history request.
 * BeginHistoryRequest issues a ticket, MatchesReply tells whether a reply still belongs to the
 * newest one, and OnLoaded or FailAll settles the set's state and informs the subscribers.
 * Callbacks run with the set's lock held; since that lock is recursive, they may read the set or
 * change the subscriber list from the same thread. OnLoaded may also add a bar for the current
 * day, taken from the quote record.
 */
#include "core/data/DataSetHeader.h"

#include "core/data/SnapshotCache.h"
#include "core/util/DateTime.h"

#include <algorithm>

namespace datasetheaderdetail
{
// Process-wide, so a generation never repeats whatever the request ids do.
std::atomic<std::uint64_t> nextGeneration{1};

// Holds a data set's (recursive) lock for a scope.
class SetLock
{
public:
    explicit SetLock(const CDataSet& set) : m_set(set) { m_set.Lock(); }
    ~SetLock() { m_set.Unlock(); }
    SetLock(const SetLock&) = delete;
    SetLock& operator=(const SetLock&) = delete;

private:
    const CDataSet& m_set;
};

class QuoteLock
{
public:
    explicit QuoteLock(const CSnapshot& quote) : m_quote(quote) { m_quote.Lock(); }
    ~QuoteLock() { m_quote.Unlock(); }
    QuoteLock(const QuoteLock&) = delete;
    QuoteLock& operator=(const QuoteLock&) = delete;

private:
    const CSnapshot& m_quote;
};

// A failed read gives the missing marker whatever the call left in value. The caller holds the
// quote's lock.
double QuoteValue(const CSnapshot& quote, int id)
{
    double value = DBL_MIN;
    return quote.GetValue(id, value) ? value : DBL_MIN;
}
} // namespace datasetheaderdetail

CDataSetHeader::CDataSetHeader(std::string symbol, int interval, bool intradaySession,
                               std::uint16_t requestId, int requestedBars, int extraKey, int priceSide)
    : m_requestId(requestId), m_requestedBars(requestedBars),
      m_dataSet(
          std::make_unique<CDataSet>(std::move(symbol), interval, intradaySession, extraKey, priceSide)),
      m_extraKey(extraKey)
{
}

CDataSetHeader::~CDataSetHeader() = default;

// The list changes under the set's lock as well as the registry's, because notifications
// walk it on feed threads holding only the set's lock.
void CDataSetHeader::AddSubscriber(DataSetCallback callback, FeedUserWord user)
{
    if (!callback)
        return;
    datasetheaderdetail::SetLock lock(*m_dataSet);
    // The pair is the identity: one callback may be listed with several user words, but a repeated
    // pair is ignored, so a single RemoveSubscriber undoes it.
    for (const CNotify& notify : m_subscribers)
        if (notify.callback == callback && notify.user == user)
            return;
    m_subscribers.push_back({callback, user});
}

void CDataSetHeader::RemoveSubscriber(DataSetCallback callback, FeedUserWord user)
{
    datasetheaderdetail::SetLock lock(*m_dataSet);
    const auto it = std::find_if(m_subscribers.begin(), m_subscribers.end(),
                                 [&](const CNotify& notify)
                                 { return notify.callback == callback && notify.user == user; });
    if (it != m_subscribers.end())
        m_subscribers.erase(it);
}

int CDataSetHeader::GetSubscriberCount() const
{
    datasetheaderdetail::SetLock lock(*m_dataSet);
    return static_cast<int>(m_subscribers.size());
}

// Answers one caller directly, without looking at the list or changing the set's state.
void CDataSetHeader::NotifyLoaded(DataSetCallback callback, FeedUserWord user)
{
    if (!callback)
        return;
    datasetheaderdetail::SetLock lock(*m_dataSet);
    callback(CBN_LOADED, m_dataSet.get(), user);
}

void CDataSetHeader::NotifyFailed(DataSetCallback callback, FeedUserWord user)
{
    if (!callback)
        return;
    datasetheaderdetail::SetLock lock(*m_dataSet);
    callback(CBN_FAILED, m_dataSet.get(), user);
}

// By index: a subscriber added from a callback must not invalidate the walk.
void CDataSetHeader::NotifyAll(CBN_type code)
{
    datasetheaderdetail::SetLock lock(*m_dataSet);
    for (std::size_t i = 0; i < m_subscribers.size(); ++i)
    {
        // Copied because the callback may change the list and move or erase the element. The size
        // is read again on each pass, so a subscriber added during the walk also receives this
        // code.
        const CNotify notify = m_subscribers[i];
        notify.callback(code, m_dataSet.get(), notify.user);
    }
}

// State and notifications share one hold of the lock, so no other thread can change the state
// before the subscribers have been told.
void CDataSetHeader::FailAll()
{
    datasetheaderdetail::SetLock lock(*m_dataSet);
    m_dataSet->SetState(DATASET_FAILED);
    NotifyAll(CBN_FAILED);
}

void CDataSetHeader::NotifyLastBarChanged()
{
    NotifyAll(CBN_LAST_BAR_CHANGED);
}

void CDataSetHeader::NotifyBarAppended()
{
    NotifyAll(CBN_BAR_APPENDED);
}

void CDataSetHeader::NotifyStreamEvent()
{
    NotifyAll(CBN_STREAM_EVENT);
}

bool CDataSetHeader::IsLoaded() const
{
    datasetheaderdetail::SetLock lock(*m_dataSet);
    return m_dataSet->GetState() == DATASET_LOADED;
}

void CDataSetHeader::OnLoaded()
{
    datasetheaderdetail::SetLock lock(*m_dataSet);
    const int count = m_dataSet->GetCount();
    // A reply without bars counts as a failure; subscribers then get CBN_FAILED and no CBN_LOADED.
    if (count == 0)
    {
        m_dataSet->SetState(DATASET_FAILED);
        NotifyAll(CBN_FAILED);
        return;
    }
    m_dataSet->SetState(DATASET_LOADED);
    // Must come before AppendCurrentDay, which compares the quote's time with the first projected
    // slot. The state is already DATASET_LOADED when the callbacks run, and an appended bar is
    // announced before CBN_LOADED.
    m_dataSet->FillProjectedTimes(count);
    if (AppendCurrentDay())
        NotifyAll(CBN_BAR_APPENDED);
    NotifyAll(CBN_LOADED);
}

// Daily, weekly and monthly history ends with the last finished session; today's bar comes
// from the quote. Lock order: the data set (held), then the quote record.
bool CDataSetHeader::AppendCurrentDay()
{
    CDataSet& set = *m_dataSet;
    const CSnapshot* quote = set.GetQuote();
    if (!quote || set.GetInterval() > 0)
        return false;
    // Held until the bar is appended, so its time, prices and volume come from one state of the
    // record.
    datasetheaderdetail::QuoteLock quoteLock(*quote);
    int t = -1;
    if (quote->GetState() != SNAPSHOT_LOADED || !quote->GetInt(SSX_TIME, t) || t < 0)
        return false;
    // GetTime at the bar count is the first projected slot. After a daily bar for Friday it is
    // Saturday 00:00: a quote from Friday afternoon is earlier and adds nothing, one from Monday
    // passes. A quote from before the session start is refused too.
    if (!set.AfterSessionStart(t % SECONDS_PER_DAY) || t < set.GetTime(set.GetCount()))
        return false;
    SnapshotPrices prices;
    prices.last = datasetheaderdetail::QuoteValue(*quote, SSX_LAST);
    prices.open = datasetheaderdetail::QuoteValue(*quote, SSX_OPEN);
    prices.high = datasetheaderdetail::QuoteValue(*quote, SSX_HIGH);
    prices.low = datasetheaderdetail::QuoteValue(*quote, SSX_LOW);
    // Without a last price there is no bar to show, only empty cells.
    if (prices.last == DBL_MIN || !set.SnapshotDiffers(prices))
        return false;
    // The last price becomes the close and also replaces a missing open, high or low; missing
    // volume or open interest stays missing.
    return set.AppendBar(t, prices.open, prices.high, prices.low, prices.last,
                         datasetheaderdetail::QuoteValue(*quote, SSX_VOLUME),
                         datasetheaderdetail::QuoteValue(*quote, SSX_OPEN_INTEREST));
}

// Storing the new generation makes earlier tickets of this header stale, even though they carry
// the same request id.
HistoryRequestTicket CDataSetHeader::BeginHistoryRequest()
{
    const std::uint64_t generation = datasetheaderdetail::nextGeneration.fetch_add(1);
    m_generation.store(generation);
    return {m_requestId, generation};
}

bool CDataSetHeader::MatchesReply(const HistoryRequestTicket& ticket) const
{
    // Generation 0 is never issued, as the counter starts at 1, so an empty ticket cannot match.
    // If generation 8 follows 7, a late reply to 7 is rejected.
    return ticket.generation != 0 && ticket.requestId == m_requestId &&
           ticket.generation == m_generation.load();
}
