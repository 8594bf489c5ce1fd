/*
 * Plays a market data feed for tests: it answers history and option chain requests from scripted
 * data, with made-up bars where no history is scripted, and passes on the quotes and bars a test
 * pushes. Requests are recorded and turned into timed jobs, which worker threads run, so answers
 * come on another thread than the request. Pushed quotes and bars go through queues drained by one
 * job each, which keeps their order. One lock guards the jobs and another the script and the
 * record; the two are not held together. After StopAll no further job is accepted.
 */
#include "tests/fakes/FakeFeed.h"

#include "core/util/DateTime.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace fakefeeddetail
{
using Clock = std::chrono::steady_clock;

constexpr int DEFAULT_SYNTHETIC_BARS = 100;
// Upper limit on made-up bars, however many are requested; scripted bars are not cut.
constexpr int MAX_SYNTHETIC_BARS = 500;

// Seconds between two bars. A positive interval is in minutes, so 5 gives 300; -1 is a week, -2 a
// flat thirty days without regard to the calendar, and anything else, zero included, is a day.
std::int32_t BarSpacing(int interval)
{
    if (interval > 0)
        return interval * 60;
    if (interval == -1)
        return 7 * SECONDS_PER_DAY;
    if (interval == -2)
        return 30 * SECONDS_PER_DAY;
    return SECONDS_PER_DAY;
}

// Rising prices on a regular time axis ending early in 2024.
std::vector<CFakeFeed::Bar> SyntheticBars(int interval, int requested)
{
    // A request for 30 bars gets 30, one for 2000 gets 500, and one for zero or fewer gets the
    // default of 100.
    const int count = requested > 0 ? std::min(requested, MAX_SYNTHETIC_BARS) : DEFAULT_SYNTHETIC_BARS;
    const std::int32_t spacing = BarSpacing(interval);
    const std::int32_t last = MakeLocalTime(2024, 1, 2, interval > 0 ? 15 : 0, 0, 0);
    std::vector<CFakeFeed::Bar> bars(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
    {
        CFakeFeed::Bar& bar = bars[static_cast<std::size_t>(i)];
        const double base = 100.0 + 0.5 * i;
        // Counts back from the fixed last time, so that the series ends at the same moment
        // whatever its length. Three five-minute bars lie at last - 600, last - 300 and last.
        bar.time = last - (count - 1 - i) * spacing;
        bar.open = base;
        bar.high = base + 1.0;
        bar.low = base - 1.0;
        bar.close = base + 0.25;
        bar.volume = 1000.0 + i;
        bar.openInterest = 0.0;
    }
    return bars;
}

// Expects the caller to hold the set's lock. The fields are added before the resize and the bars
// set after it, since each step works on what the one before has made.
void WriteBars(CDataSet& set, const std::vector<CFakeFeed::Bar>& bars)
{
    set.AddStandardFields();
    set.Resize(static_cast<int>(bars.size()));
    for (std::size_t i = 0; i < bars.size(); ++i)
    {
        const CFakeFeed::Bar& bar = bars[i];
        set.SetBar(static_cast<int>(i), bar.time, bar.open, bar.high, bar.low, bar.close, bar.volume,
                   bar.openInterest, false);
    }
}
} // namespace fakefeeddetail

// What callers and worker threads share. Each part belongs to one of the two locks, and the
// methods release the record lock before they post a job.
struct CFakeFeed::State
{
    // Work queue: jobs by due time, FIFO among equal times.
    std::mutex jobLock;
    std::condition_variable wake;
    // Signalled when the last running job ends with none left in the queue, and on stopping;
    // WaitIdle sleeps on it.
    std::condition_variable idle;
    // A multimap places a new entry behind those with the same key, which gives the first-in,
    // first-out order among equal times.
    std::multimap<fakefeeddetail::Clock::time_point, std::function<void()>> jobs;
    // Jobs taken from the queue but not finished. Without this count an empty queue would look
    // idle while the last answer is still being written.
    int running = 0;
    bool stopping = false;
    std::vector<std::thread> workers;

    // Script and what the broker saw. Taken after the feed's locks, never before them.
    mutable std::mutex recordLock;
    std::map<std::string, std::vector<Bar>> history;
    // Bars for one symbol at one interval; they take precedence over the symbol's general history.
    std::map<std::pair<std::string, int>, std::vector<Bar>> intervalHistory;
    std::set<std::string> failingHistory;
    std::map<std::string, std::vector<ChainOption>> chains;
    // Applies to history and chain answers only; quotes, bars and subscription requests are posted
    // without delay.
    int delayMs = 0;
    bool connected = true;
    std::set<std::string> refused;
    std::vector<std::string> pendingQuoteRequests;
    bool flushQueued = false;
    // Items written one drain job at a time, in the order they were queued, as a stream
    // delivers them: a job an item would let the two workers swap neighbours.
    template <class Item> struct OrderedQueue
    {
        std::deque<Item> items;
        // True from the moment a drain job is posted until it finds the queue empty, so there is
        // at most one such job for a queue.
        bool draining = false;
    };
    OrderedQueue<std::pair<std::string, Quote>> quotes;
    OrderedQueue<std::pair<HistoryRequestTicket, Bar>> streamedBars;
    // Symbols whose subscription has been applied; a quote for any other symbol is dropped when it
    // is written.
    std::set<std::string> streaming;
    std::map<std::string, int> subscribes;
    std::map<std::string, int> unsubscribes;
    std::vector<std::vector<std::string>> batches;
    std::map<std::string, int> historyRequests;
    std::map<std::string, int> chainRequests;
    std::set<std::pair<std::string, std::uint16_t>> barStreams;
    // Has the same keys as barStreams. The ticket is what lets a pushed bar find its way back to
    // the history entry that asked for it.
    std::map<std::pair<std::string, std::uint16_t>, HistoryRequestTicket> streamTickets;
    std::vector<std::pair<std::string, std::uint16_t>> stoppedBarStreams;

    void Post(std::function<void()> job, int delayMs)
    {
        std::lock_guard guard(jobLock);
        // After stopping, jobs are dropped without a word, so late requests during shut-down do no
        // work.
        if (stopping)
            return;
        jobs.emplace(fakefeeddetail::Clock::now() + std::chrono::milliseconds(delayMs), std::move(job));
        wake.notify_one();
    }

    // Queues `added` on `queue`; the one drain job hands each item to `write` outside the
    // record lock, after `beforeEach` ran under it.
    template <class Item, class Write, class BeforeEach>
    void QueueInOrder(OrderedQueue<Item>& queue, std::vector<Item> added, Write write, BeforeEach beforeEach)
    {
        {
            std::lock_guard guard(recordLock);
            for (Item& item : added)
                queue.items.push_back(std::move(item));
            // The drain job under way will reach the new items as well, because it looks for more
            // under this same lock before it ends.
            if (queue.draining)
                return;
            queue.draining = true;
        }
        Post(
            [this, &queue, write, beforeEach]
            {
                for (;;)
                {
                    Item next;
                    {
                        std::lock_guard guard(recordLock);
                        // Runs before the check for an empty queue, and so once more on the final
                        // pass, when nothing is left to write.
                        beforeEach();
                        if (queue.items.empty())
                        {
                            // Cleared under the same lock as the check. If the lock were released
                            // in between, an item added at that moment would still see a drain job
                            // and would then wait with none to write it.
                            queue.draining = false;
                            return;
                        }
                        next = std::move(queue.items.front());
                        queue.items.pop_front();
                    }
                    // The record lock is free here because writing a quote takes it again, which
                    // would block for good on a std::mutex, and because the feed's locks have to
                    // be taken before it.
                    write(next);
                }
            },
            0);
    }

    // The loop of a worker thread. The job lock is held except while waiting or running a job, and
    // after each wait the queue is examined afresh, since another worker may have taken the job,
    // an earlier one may have come in, or the feed may be stopping.
    void Work()
    {
        std::unique_lock guard(jobLock);
        while (!stopping)
        {
            if (jobs.empty())
            {
                wake.wait(guard);
                continue;
            }
            // Copied and not referenced: the entry can be erased by another worker while this one
            // sleeps until its time.
            const auto due = jobs.begin()->first;
            if (due > fakefeeddetail::Clock::now())
            {
                wake.wait_until(guard, due);
                continue;
            }
            // Taken out and counted as running before the lock is released, so no second worker
            // gets the same job and WaitIdle never sees a gap between queued and running.
            std::function<void()> job = std::move(jobs.begin()->second);
            jobs.erase(jobs.begin());
            ++running;
            guard.unlock();
            // Runs without the job lock, so that the job can post others and the remaining workers
            // can go on.
            job();
            guard.lock();
            --running;
            if (jobs.empty() && running == 0)
                idle.notify_all();
        }
    }
};

CFakeFeed::CFakeFeed(int workerThreads) : m_state(std::make_unique<State>())
{
    // Zero or a negative number still gives one worker, as otherwise no request would ever be
    // answered. The threads start after the state is complete, because they use it at once.
    for (int i = 0; i < std::max(1, workerThreads); ++i)
        m_state->workers.emplace_back([this] { m_state->Work(); });
}

CFakeFeed::~CFakeFeed()
{
    // Joins the workers before the state they use is destroyed. After an earlier StopAll the
    // threads are no longer joinable and are skipped.
    StopAll();
}

int CFakeFeed::Connect()
{
    return 1;
}

// Queued work that has not started is dropped; running work finishes first.
void CFakeFeed::StopAll()
{
    {
        std::lock_guard guard(m_state->jobLock);
        // Set under the lock, so a worker cannot check the flag, miss the wake-up and then sleep
        // on. Those in WaitIdle are woken too and treat the stop as idle.
        m_state->stopping = true;
        m_state->jobs.clear();
        m_state->wake.notify_all();
        m_state->idle.notify_all();
    }
    // Joined without the job lock, which a worker needs once more after its running job.
    for (std::thread& worker : m_state->workers)
        if (worker.joinable())
            worker.join();
    // Comes after the joins, since the last quote written may have set off a recomputation.
    WaitCompoundWork();
}

void CFakeFeed::SetHistory(const std::string& symbol, std::vector<Bar> bars)
{
    std::lock_guard guard(m_state->recordLock);
    m_state->history[symbol] = std::move(bars);
}

void CFakeFeed::SetHistory(const std::string& symbol, int interval, std::vector<Bar> bars)
{
    std::lock_guard guard(m_state->recordLock);
    m_state->intervalHistory[{symbol, interval}] = std::move(bars);
}

// Failure takes precedence over scripted bars. It is looked up when the answer runs and not when
// the request is made, so it can still be changed while a delayed answer waits.
void CFakeFeed::SetHistoryFails(const std::string& symbol, bool fails)
{
    std::lock_guard guard(m_state->recordLock);
    if (fails)
        m_state->failingHistory.insert(symbol);
    else
        m_state->failingHistory.erase(symbol);
}

// Holds for requests made from now on; answers already queued keep their time until
// ReleaseAnswers.
void CFakeFeed::SetAnswerDelay(int milliseconds)
{
    std::lock_guard guard(m_state->recordLock);
    m_state->delayMs = std::max(0, milliseconds);
}

void CFakeFeed::ReleaseAnswers()
{
    {
        std::lock_guard guard(m_state->recordLock);
        m_state->delayMs = 0;
    }
    std::lock_guard guard(m_state->jobLock);
    const auto now = fakefeeddetail::Clock::now();
    decltype(m_state->jobs) due;
    for (auto& [time, job] : m_state->jobs)
        due.emplace(std::min(time, now), std::move(job));
    m_state->jobs.swap(due);
    // The workers may be asleep until the old times, so all are woken to look again.
    m_state->wake.notify_all();
}

void CFakeFeed::SetOptionChain(const std::string& symbol, std::vector<ChainOption> options)
{
    std::lock_guard guard(m_state->recordLock);
    m_state->chains[symbol] = std::move(options);
}

// Changes only what IsConnected answers; queued jobs and pushed data go on as before.
void CFakeFeed::SetConnected(bool connected)
{
    std::lock_guard guard(m_state->recordLock);
    m_state->connected = connected;
}

void CFakeFeed::SetRefusedSymbol(const std::string& symbol, bool refused)
{
    std::lock_guard guard(m_state->recordLock);
    if (refused)
        m_state->refused.insert(symbol);
    else
        m_state->refused.erase(symbol);
}

bool CFakeFeed::IsConnected()
{
    std::lock_guard guard(m_state->recordLock);
    return m_state->connected;
}

bool CFakeFeed::IsRefusedSymbol(const std::string& symbol)
{
    std::lock_guard guard(m_state->recordLock);
    return m_state->refused.count(symbol) != 0;
}

bool CFakeFeed::WaitIdle(int timeoutMs)
{
    {
        std::unique_lock guard(m_state->jobLock);
        // Delayed answers count as work, so a delay longer than the timeout gives false. Once the
        // feed is stopped the wait succeeds at once.
        if (!m_state->idle.wait_for(
                guard, std::chrono::milliseconds(timeoutMs),
                [this] { return m_state->stopping || (m_state->jobs.empty() && m_state->running == 0); }))
            return false;
    }
    // Compound recomputations start from answers, never the other way round.
    WaitCompoundWork();
    return true;
}

bool CFakeFeed::ParseOptionSymbol(const std::string&, std::string&, double&, std::int32_t&, bool&)
{
    return false;
}

void CFakeFeed::MarkTimeSalesLoaded(CTimeSales* entry)
{
    // Nothing is requested: the entry is loaded on the spot with whatever it holds.
    entry->SetState(TIMESALES_LOADED);
}

// ---- History ---------------------------------------------------------------------------

// Runs under the registry lock: the ticket ties the answer to this request of this entry.
void CFakeFeed::RequestHistory(CDataSetHeader* entry)
{
    CDataSet& set = *entry->GetDataSet();
    const HistoryRequestTicket ticket = entry->BeginHistoryRequest();
    set.Lock();
    set.SetState(DATASET_REQUESTED);
    set.Unlock();
    // The symbol, interval and number of bars are copied into the job, which may run after the
    // entry is gone.
    const std::string symbol = set.GetSymbol();
    const int interval = set.GetInterval();
    const int bars = entry->GetRequestedBars();
    int delay = 0;
    {
        std::lock_guard guard(m_state->recordLock);
        ++m_state->historyRequests[symbol];
        delay = m_state->delayMs;
    }
    m_state->Post([this, ticket, symbol, interval, bars] { AnswerHistory(ticket, symbol, interval, bars); },
                  delay);
}

void CFakeFeed::AnswerHistory(const HistoryRequestTicket& ticket, const std::string& symbol, int interval,
                              int requested)
{
    bool fails = false;
    std::vector<Bar> bars;
    {
        // The script is copied and the lock released before the registry lock is taken below, as
        // the record lock must not be held while a feed lock is acquired.
        std::lock_guard guard(m_state->recordLock);
        fails = m_state->failingHistory.count(symbol) != 0;
        const auto own = m_state->intervalHistory.find({symbol, interval});
        const auto it = m_state->history.find(symbol);
        if (own != m_state->intervalHistory.end())
            bars = own->second;
        else if (it != m_state->history.end())
            bars = it->second;
    }
    // An empty scripted series counts as none and is filled with made-up bars as well.
    if (!fails && bars.empty())
        bars = fakefeeddetail::SyntheticBars(interval, requested);
    // The registry lock is held throughout, so the entry cannot go while it is written.
    WithHistoryEntry(ticket,
                     [&](CDataSetHeader& entry)
                     {
                         CDataSet& set = *entry.GetDataSet();
                         set.Lock();
                         if (fails)
                             entry.FailAll();
                         else
                         {
                             fakefeeddetail::WriteBars(set, bars);
                             entry.OnLoaded();
                         }
                         set.Unlock();
                         // A failed request opens no bar stream, so pushed bars do not reach it.
                         if (fails)
                             return;
                         // Taken after the set is unlocked but within the registry lock, which is
                         // the permitted order. The key includes the request id, so two charts of
                         // one symbol get a stream each.
                         std::lock_guard guard(m_state->recordLock);
                         m_state->barStreams.insert({symbol, ticket.requestId});
                         m_state->streamTickets[{symbol, ticket.requestId}] = ticket;
                     });
}

void CFakeFeed::StopBarStreaming(const std::string& symbol, std::uint16_t requestId)
{
    // Bars pushed later skip this stream, while those already queued still carry its ticket. The
    // stop is recorded even if no such stream was open.
    std::lock_guard guard(m_state->recordLock);
    m_state->barStreams.erase({symbol, requestId});
    m_state->streamTickets.erase({symbol, requestId});
    m_state->stoppedBarStreams.push_back({symbol, requestId});
}

void CFakeFeed::PushBar(const std::string& symbol, const Bar& bar)
{
    std::vector<std::pair<HistoryRequestTicket, Bar>> added;
    {
        std::lock_guard guard(m_state->recordLock);
        // The bar is queued once for each open stream of the symbol, so with two intervals loaded
        // it is written twice. Without a stream it is dropped.
        for (const auto& [stream, ticket] : m_state->streamTickets)
            if (stream.first == symbol)
                added.emplace_back(ticket, bar);
    }
    if (!added.empty())
        m_state->QueueInOrder(
            m_state->streamedBars, std::move(added),
            [this](const std::pair<HistoryRequestTicket, Bar>& next) { WriteStreamedBar(next.first, next.second); },
            [] {});
}

// A bar leaves the queue before it is written, so zero does not yet mean that the last one has
// arrived; WaitIdle tells that.
std::size_t CFakeFeed::QueuedBars() const
{
    std::lock_guard guard(m_state->recordLock);
    return m_state->streamedBars.items.size();
}

// As the broker's bar stream writes: registry lock, then the set's, then the subscribers.
void CFakeFeed::WriteStreamedBar(const HistoryRequestTicket& ticket, const Bar& bar)
{
    WithHistoryEntry(
        ticket,
        [&](CDataSetHeader& entry)
        {
            CDataSet& set = *entry.GetDataSet();
            set.Lock();
            const int count = set.GetCount();
            const std::int32_t aligned = set.AlignTime(bar.time);
            // Both answers have to be found before AppendBar, which changes the set they are read
            // from.
            const bool last = count > 0 && aligned == set.GetTime(count - 1);
            const bool known =
                count > 0 && aligned <= set.GetTime(count - 1) && set.FindIndexExact(aligned) >= 0;
            // Picks one notice for the subscribers. With the last bar at 10:05, a bar appended
            // after it is reported as new, one that aligns to 10:05 as a change of the last bar,
            // and one matching an earlier bar as a mere stream event. An older time that matches
            // no bar is passed over in silence.
            if (set.AppendBar(bar.time, bar.open, bar.high, bar.low, bar.close, bar.volume, bar.openInterest))
                entry.NotifyBarAppended();
            else if (last)
                entry.NotifyLastBarChanged();
            else if (known)
                entry.NotifyStreamEvent();
            set.Unlock();
        });
}

// ---- Option chains ---------------------------------------------------------------------

void CFakeFeed::RequestOptionList(COptionList* list)
{
    // Copied because the list may be gone when the job runs. The pointer is then used only to look
    // the list up, and the key tells whether it is still the same one.
    const std::string key = list->key;
    int delay = 0;
    {
        std::lock_guard guard(m_state->recordLock);
        ++m_state->chainRequests[key];
        delay = m_state->delayMs;
    }
    m_state->Post([this, list, key] { AnswerOptionList(list, key); }, delay);
}

void CFakeFeed::AnswerOptionList(COptionList* list, const std::string& key)
{
    bool scripted = false;
    std::vector<ChainOption> options;
    {
        std::lock_guard guard(m_state->recordLock);
        const auto it = m_state->chains.find(key);
        scripted = it != m_state->chains.end();
        if (scripted)
            options = it->second;
    }
    WithOptionList(list,
                   [&](COptionList& held)
                   {
                       // The state is checked too, so a list that has been answered already is not
                       // filled a second time.
                       if (held.key != key || held.state != OPTIONLIST_REQUESTED)
                           return; // another list now lives at this address
                       // A symbol without a script fails, whereas one scripted with no options
                       // loads as an empty chain; that is why the flag is kept apart from the
                       // options.
                       if (!scripted)
                       {
                           held.NotifyFailed();
                           return;
                       }
                       for (const ChainOption& option : options)
                           held.AddOption(new COption(option.option), option.isCall);
                       held.SetLoaded();
                   });
}

// ---- Quotes ----------------------------------------------------------------------------

void CFakeFeed::SubscribeQuote(const std::string& symbol)
{
    QueueQuoteRequest("+" + symbol);
}

void CFakeFeed::UnsubscribeQuote(CSnapshotCache* entry)
{
    QueueQuoteRequest("-" + entry->symbol);
}

// Requests pile up until a worker applies them all at once.
void CFakeFeed::QueueQuoteRequest(const std::string& request)
{
    {
        std::lock_guard guard(m_state->recordLock);
        m_state->pendingQuoteRequests.push_back(request);
        // One flush is enough for any number of requests, since it applies whatever has piled up
        // by the time it runs.
        if (m_state->flushQueued)
            return;
        m_state->flushQueued = true;
    }
    m_state->Post([this] { FlushQuoteRequests(); }, 0);
}

void CFakeFeed::FlushQuoteRequests()
{
    std::lock_guard guard(m_state->recordLock);
    // Cleared under the same lock that empties the list, so a request made afterwards queues a
    // flush of its own.
    m_state->flushQueued = false;
    ApplyQuoteRequests();
}

// The caller holds the record lock. It also runs before each queued quote, often with nothing
// pending, and for that reason an empty batch is not recorded.
void CFakeFeed::ApplyQuoteRequests()
{
    std::vector<std::string> batch;
    batch.swap(m_state->pendingQuoteRequests);
    for (const std::string& request : batch)
    {
        const std::string symbol = request.substr(1);
        if (request[0] == '+')
        {
            m_state->streaming.insert(symbol);
            ++m_state->subscribes[symbol];
        }
        else
        {
            // Streaming is a set and not a count: after "+A", "+A", "-A" the symbol no longer
            // streams, with two subscriptions and one cancellation counted.
            m_state->streaming.erase(symbol);
            ++m_state->unsubscribes[symbol];
        }
    }
    if (!batch.empty())
        m_state->batches.push_back(std::move(batch));
}

void CFakeFeed::PushQuote(const std::string& symbol, const Quote& quote)
{
    m_state->QueueInOrder(
        m_state->quotes, {{symbol, quote}},
        [this](const std::pair<std::string, Quote>& next) { WriteQuote(next.first, next.second); },
        // A quote is pushed after the subscriptions asked for before it, as a server sends
        // it after the requests that preceded it; with two workers the flush job could
        // otherwise run after this one.
        [this] { ApplyQuoteRequests(); });
}

// Acts at once on the caller's thread, so it can overtake quotes that are still queued. A symbol
// without a record is ignored.
void CFakeFeed::FailQuote(const std::string& symbol)
{
    QuoteCacheMap& map = GetQuoteCacheMap();
    map.Lock();
    CSnapshotCache* cache = map.Find(symbol);
    if (cache == nullptr)
    {
        map.Unlock();
        return;
    }
    // The record is locked before the map is released, so it cannot be removed in between.
    cache->Lock();
    map.Unlock();
    cache->SetFailed();
    cache->Unlock();
}

// As the broker's stream writes: map lock, record lock, map unlocked, one update frame.
void CFakeFeed::WriteQuote(const std::string& symbol, const Quote& quote)
{
    QuoteCacheMap& map = GetQuoteCacheMap();
    map.Lock();
    CSnapshotCache* cache = map.Find(symbol);
    if (!cache)
    {
        map.Unlock();
        return;
    }
    cache->Lock();
    map.Unlock();
    bool streams = false;
    {
        std::lock_guard guard(m_state->recordLock);
        streams = m_state->streaming.count(symbol) != 0;
    }
    if (!streams)
    {
        cache->Unlock();
        return;
    }
    CSnapshotCache& q = *cache;
    q.BeginUpdate();
    // The decimals are set only until the record is loaded; later quotes leave them alone.
    if (q.GetState() != SNAPSHOT_LOADED)
        q.SetDecimals(quote.decimals);
    // DBL_MIN marks a field the quote does not carry, so a quote with only bid and ask is no
    // trade. A trade is flagged below even if its price and size repeat the last ones.
    const bool trade = quote.last != DBL_MIN || quote.lastSize != DBL_MIN;
    q.UpdateFieldWithTick(quote.last, q.last, q.tickLast, SSX_LAST);
    q.UpdateFieldWithTick(quote.lastSize, q.lastSize, q.tickLastSize, SSX_LAST_SIZE);
    q.UpdateFieldWithTick(quote.bid, q.bid, q.tickBid, SSX_BID);
    q.UpdateFieldWithTick(quote.bidSize, q.bidSize, q.tickBidSize, SSX_BID_SIZE);
    q.UpdateFieldWithTick(quote.ask, q.ask, q.tickAsk, SSX_ASK);
    q.UpdateFieldWithTick(quote.askSize, q.askSize, q.tickAskSize, SSX_ASK_SIZE);
    q.UpdateField(quote.volume, q.volume, SSX_VOLUME);
    q.UpdateFieldWithTick(quote.netChange, q.netChange, q.tickNetChange, SSX_NET_CHANGE);
    q.UpdateField(quote.prevClose, q.prevClose, SSX_PREV_CLOSE);
    q.UpdateField(quote.openInterest, q.openInterest, SSX_OPEN_INTEREST);
    // A negative time means that the quote has none, and a repeated time is not flagged as a
    // change.
    if (quote.time >= 0 && quote.time != q.time)
    {
        q.time = quote.time;
        q.changed.SetBit(SSX_TIME);
    }
    if (trade)
        q.changed.SetBit(SSX_TRADE);
    q.EndUpdate(true);
    // The list is copied under the lock and the dependents are told after its release, so they are
    // not notified while this record is still locked.
    const std::vector<CCompoundSnapshotCache*> dependents = q.GetDependents();
    cache->Unlock();
    for (CCompoundSnapshotCache* dependent : dependents)
        NotifyCompoundDependent(dependent, cache);
}

// ---- Record ----------------------------------------------------------------------------

int CFakeFeed::GetQuoteRecordCount()
{
    return GetQuoteCacheMap().GetCount();
}

// Returns a copy, as the workers go on changing the set. Requests not yet flushed are missing from
// it, so a test waits for idle first.
std::set<std::string> CFakeFeed::GetStreamingSymbols() const
{
    std::lock_guard guard(m_state->recordLock);
    return m_state->streaming;
}

int CFakeFeed::GetQuoteSubscribeCount(const std::string& symbol) const
{
    std::lock_guard guard(m_state->recordLock);
    // Looked up with find, so asking for an unknown symbol gives zero and adds no entry.
    const auto it = m_state->subscribes.find(symbol);
    return it == m_state->subscribes.end() ? 0 : it->second;
}

int CFakeFeed::GetQuoteUnsubscribeCount(const std::string& symbol) const
{
    std::lock_guard guard(m_state->recordLock);
    const auto it = m_state->unsubscribes.find(symbol);
    return it == m_state->unsubscribes.end() ? 0 : it->second;
}

// Each inner list holds the requests applied together, in order and with their sign, such as "+A"
// followed by "-B".
std::vector<std::vector<std::string>> CFakeFeed::GetQuoteBatches() const
{
    std::lock_guard guard(m_state->recordLock);
    return m_state->batches;
}

int CFakeFeed::GetHistoryRequestCount(const std::string& symbol) const
{
    std::lock_guard guard(m_state->recordLock);
    const auto it = m_state->historyRequests.find(symbol);
    return it == m_state->historyRequests.end() ? 0 : it->second;
}

int CFakeFeed::GetOptionListRequestCount(const std::string& symbol) const
{
    std::lock_guard guard(m_state->recordLock);
    const auto it = m_state->chainRequests.find(symbol);
    return it == m_state->chainRequests.end() ? 0 : it->second;
}

std::set<std::pair<std::string, std::uint16_t>> CFakeFeed::GetBarStreams() const
{
    std::lock_guard guard(m_state->recordLock);
    return m_state->barStreams;
}

// Keeps the stops in the order they came, repeated ones included, unlike the set of streams now
// open.
std::vector<std::pair<std::string, std::uint16_t>> CFakeFeed::GetStoppedBarStreams() const
{
    std::lock_guard guard(m_state->recordLock);
    return m_state->stoppedBarStreams;
}
