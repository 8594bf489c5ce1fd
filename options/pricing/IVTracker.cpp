#include "options/pricing/IVTracker.h"

#include "core/data/LockOrder.h"
#include "core/data/OptionValueEntry.h"
#include "core/util/DateTime.h"
#include "options/pricing/ImpliedVolatilityCache.h"
#include "platform/system/Event.h"
#include "platform/system/TaskGroup.h"

#include <boost/intrusive/set.hpp>
#include <boost/multi_index/global_fun.hpp>
#include <boost/multi_index/hashed_index.hpp>
#include <boost/multi_index/ordered_index.hpp>
#include <boost/multi_index_container.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <deque>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

namespace ivtrackerdetail
{
namespace bmi = boost::multi_index;
namespace bi = boost::intrusive;

// Prices are quoted in cents: a move of exactly one band must count although
// 2.05 - 2.00 is a little below 0.05 in binary.
constexpr double Band = 0.05 - 1e-9;

std::atomic<int> versionCounter{0};

// A chunk of valuations is meant to take about this long: long enough that handing it to a
// chore and its results back costs little beside it, short enough that the first results
// are not held up. It never holds more than MaxChunk options, and hands the rest back once
// it has taken the budget (when a chunk meets solves where cache answers were expected).
constexpr double ChunkSeconds = 200e-6;
constexpr std::size_t MaxChunk = 64;
constexpr double ChunkBudgetSeconds = 2e-3;
// Valuations quicker than this are the cache's answers (about a microsecond; a solve takes
// several): the worker values them itself.
constexpr double QuickValuationSeconds = 1.5e-6;

bool WithinBand(double latest, double valued)
{
    return std::fabs(latest - valued) < Band;
}

bool StrictlyBetween(double x, double a, double b)
{
    return (a < x && x < b) || (b < x && x < a);
}

// An option's place in the work order. It leaves the order by itself when the option is
// erased from the table.
using WorkHook = bi::set_member_hook<bi::link_mode<bi::auto_unlink>>;

// One tracked option and its expiration, from which its days are taken when it
// is valued.
struct TrackedOption
{
    std::shared_ptr<OptionValueEntry> entry;
    std::int32_t expiry = 0;
    // The work order's key, kept in the element so that placing it reads no other memory.
    // The work order is a set of its own, not an index of the table: moving an option in it
    // then neither hashes its symbol nor compares its underlying again. Changed under the
    // quote lock.
    mutable int committedVersion = 0;
    mutable int latestVersion = 0;
    // Being valued: the worker's own mark, in no key, changed under the table lock.
    mutable bool valuing = false;
    mutable WorkHook workHook;
};

const std::string& OptionSymbolOf(const TrackedOption& option)
{
    return option.entry->optionSymbol;
}

const std::string& UnderlyingOf(const TrackedOption& option)
{
    return option.entry->underlyingSymbol;
}

// Pending first; among equals, never valued first; then the oldest change.
using WorkOrderKey = std::tuple<bool, bool, int>;

WorkOrderKey WorkOrderOf(const TrackedOption& option)
{
    return {option.committedVersion >= option.latestVersion, option.committedVersion != 0,
            option.latestVersion};
}

struct WorkOrderLess
{
    bool operator()(const TrackedOption& a, const TrackedOption& b) const
    {
        return WorkOrderOf(a) < WorkOrderOf(b);
    }
};

using WorkOrder =
    bi::multiset<TrackedOption, bi::member_hook<TrackedOption, WorkHook, &TrackedOption::workHook>,
                 bi::compare<WorkOrderLess>, bi::constant_time_size<false>>;

struct ByOption
{
};
struct ByUnderlying
{
};

using OptionTable = bmi::multi_index_container<
    TrackedOption,
    bmi::indexed_by<
        bmi::hashed_unique<bmi::tag<ByOption>,
                           bmi::global_fun<const TrackedOption&, const std::string&, &OptionSymbolOf>>,
        // Ordered, not hashed: a hashed index walks every option of the underlying to check
        // that a modified option stays in place, and a chain holds thousands of them.
        bmi::ordered_non_unique<bmi::tag<ByUnderlying>,
                                bmi::global_fun<const TrackedOption&, const std::string&, &UnderlyingOf>>>>;

// The table's elements never move, and the work order links them where they are.
TrackedOption& Linked(const TrackedOption& option)
{
    return const_cast<TrackedOption&>(option);
}

// Moves the option to its place in the work order after its versions changed.
void Replace(WorkOrder& order, const TrackedOption& option)
{
    OptionValueEntry& entry = *option.entry;
    entry.committedVersion = entry.request->committedVersion;
    entry.latestVersion = entry.request->latestVersion;
    if (option.committedVersion == entry.committedVersion && option.latestVersion == entry.latestVersion)
        return;
    order.erase(order.iterator_to(Linked(option)));
    option.committedVersion = entry.committedVersion;
    option.latestVersion = entry.latestVersion;
    // A valuation committed at the newest prices, the common case, has the newest version of
    // all and goes last: the hint places it without a search.
    order.insert(order.end(), Linked(option));
}

// A subscriber's exception ends at its own call.
OptionValueSignal::slot_type GuardedSlot(IVTracker::Callback callback)
{
    return [callback = std::move(callback)](const std::string& symbol,
                                            const OptionSpreadCalculatedNonsense& results)
    {
        try
        {
            callback(symbol, results);
        }
        catch (...)
        {
        }
    };
}

} // namespace ivtrackerdetail

// ---- The valuation state -------------------------------------------------------

bool IsOptionValueSettled(const IVCurrentState& state)
{
    using ivtrackerdetail::WithinBand;
    if (state.latestUnderlying == 0.0 || state.latestOptionPrice == 0.0)
        return true;
    return WithinBand(state.latestUnderlying, state.valuedUnderlying) &&
           WithinBand(state.latestOptionPrice, state.valuedOptionPrice);
}

bool IsOptionValuePending(const IVCurrentState& state)
{
    return state.committedVersion < state.latestVersion;
}

int NextOptionValueVersion()
{
    return ivtrackerdetail::versionCounter.fetch_add(1) + 1;
}

OptionValueUpdate UpdateOptionValueQuote(IVCurrentState& state, OptionValuePrice which, double price)
{
    const bool settledBefore = IsOptionValueSettled(state);
    (which == OptionValuePrice::Underlying ? state.latestUnderlying : state.latestOptionPrice) = price;
    const bool settledAfter = IsOptionValueSettled(state);
    if (settledAfter && !settledBefore)
        state.committedVersion = state.latestVersion = NextOptionValueVersion();
    else if (!settledAfter && settledBefore)
        state.latestVersion = NextOptionValueVersion();
    return {settledAfter, settledAfter != settledBefore};
}

bool CommitOptionValue(IVCurrentState& state, double underlying, double optionPrice,
                       const OptionSpreadCalculatedNonsense& results)
{
    using namespace ivtrackerdetail;
    if (IsOptionValueSettled(state))
        return false;
    if (WithinBand(underlying, state.valuedUnderlying) && WithinBand(optionPrice, state.valuedOptionPrice))
        return false;
    const bool staleOption = underlying == state.latestUnderlying && optionPrice != state.latestOptionPrice &&
                             StrictlyBetween(state.valuedOptionPrice, optionPrice, state.latestOptionPrice);
    const bool staleUnderlying = optionPrice == state.latestOptionPrice &&
                                 StrictlyBetween(state.valuedUnderlying, underlying, state.latestUnderlying);
    if (staleOption || staleUnderlying)
    {
        state.committedVersion = versionCounter.load();
        state.latestVersion = NextOptionValueVersion();
        return false;
    }
    state.committedVersion = NextOptionValueVersion();
    state.valuedUnderlying = underlying;
    state.valuedOptionPrice = optionPrice;
    const bool newest = underlying == state.latestUnderlying && optionPrice == state.latestOptionPrice;
    state.latestVersion = newest ? state.committedVersion : NextOptionValueVersion();
    state.results = results;
    return true;
}

int DaysToExpiration(std::int32_t expiry, std::int32_t now)
{
    return static_cast<int>((static_cast<std::int64_t>(expiry) - now) / 86400);
}

OptionSpreadCalculatedNonsense FailedOptionValue()
{
    const double inf = std::numeric_limits<double>::infinity();
    return {inf, inf, inf, inf, inf, inf};
}

// ---- The tracker ---------------------------------------------------------------

// A chunk queued for the valuers. Each valuer claims its options one at a time, and the one
// that ends its last option hands the chunk on to be committed: a valuer the system holds up
// holds up the option it claimed, while the others value the rest.
struct IVTracker::SharedChunk
{
    Chunk items;
    std::atomic<std::size_t> next{0};  // the first option no valuer has claimed
    std::atomic<std::size_t> ended{0}; // options valued or handed back
};

struct IVTracker::Table
{
    // Pending options first, oldest change first; it links the table's elements, so it is
    // declared first and goes last.
    ivtrackerdetail::WorkOrder work;
    ivtrackerdetail::OptionTable options;
    // Counts the options erased from the table (under both locks): while it has not moved, an
    // option taken for valuation is still where the work item points.
    std::uint64_t erased = 0;
    // Held across the delivery of results, so that a subscriber once removed is never called:
    // it comes before the subscribers' own locks (views', studies'), and no feed entry is
    // locked under it.
    lockorder::OrderedLock tableLock{lockorder::RANK_TIME_SALES, 1, "the IV tracker's table lock"};
    // Guards the table's contents; taken after the table lock, and by the feed's quote
    // callbacks with a quote record locked. A leaf.
    lockorder::OrderedLock quoteLock{lockorder::RANK_LEAF, 0, "the IV tracker's quote lock"};
    CEvent wake{false, true}; // quote changes and Stop; reset by TakeNext when idle
    std::atomic<bool> stop{false};
    FeedSource feed;
    Clock clock;
    int parallel = 1;

    // The worker's own: the requests being valued (at most maxInFlight), the chores that
    // value chunks of them and how many chores may run at once.
    std::size_t inFlight = 0;
    std::size_t maxInFlight = 0;
    std::unique_ptr<CTaskGroup> chores;
    int slots = 0;
    // Shared with the chores under the finished lock: chunks queued for them, how many
    // chores run, and finished valuations waiting to be committed (reserved for every
    // option in flight, so a chore never allocates).
    lockorder::OrderedLock finishedLock{lockorder::RANK_LEAF, 0, "the IV tracker's finished list"};
    // Chunks stay queued until every option of theirs is claimed.
    std::deque<std::shared_ptr<SharedChunk>> queued;
    int runners = 0;
    std::vector<OptionValueWorkItem> finished;
    std::vector<OptionValueWorkItem> committing;
    // A moving average of how long valuations take; solves are assumed until measured.
    double typicalSeconds = 1.0;
    bool measured = false;
};

IVTracker::IVTracker(FeedSource feed, Clock clock) : m_table(std::make_unique<Table>())
{
    m_table->feed = feed ? std::move(feed) : FeedSource(GetDataFeed);
    m_table->clock = clock ? std::move(clock) : Clock(NowLocal);
}

// The quote handles go back to the feed after the locks are released.
IVTracker::~IVTracker()
{
    ivtrackerdetail::OptionTable released;
    std::lock_guard table(m_table->tableLock);
    std::lock_guard quote(m_table->quoteLock);
    m_table->work.clear();
    released.swap(m_table->options);
}

FeedUserWord IVTracker::GetQuoteUserWord()
{
    return reinterpret_cast<FeedUserWord>(static_cast<OptionValueWorkerQueue*>(this));
}

void IVTracker::Add(const std::string& underlyingSymbol, const OptionDescriptor& option, Callback callback,
                    FeedUserWord group)
{
    using namespace ivtrackerdetail;
    if (option.symbol.empty() || !callback)
        return;
    Table& t = *m_table;
    OptionValueSignal::slot_type slot = GuardedSlot(std::move(callback));
    bool underlyingIsNew = false;
    {
        std::lock_guard table(t.tableLock);
        std::unique_lock quote(t.quoteLock);
        auto& bySymbol = t.options.get<ByOption>();
        const auto found = bySymbol.find(option.symbol);
        if (found != bySymbol.end())
        {
            const std::shared_ptr<OptionValueEntry> entry = found->entry;
            entry->signal->connect(group, slot, boost::signals2::at_back);
            const bool valued = entry->request->committedVersion != 0;
            quote.unlock();
            if (valued)
                DeliverOptionValue(OptionValueSlot([&slot](const OptionValueEntry& valuedEntry,
                                                           const OptionSpreadCalculatedNonsense& results)
                                                   { slot(valuedEntry.optionSymbol, results); },
                                                   option.symbol),
                                   {entry});
            return;
        }

        auto entry = std::make_shared<OptionValueEntry>(option.symbol, underlyingSymbol);
        IVCurrentState& state = *entry->request;
        state.call = option.isCall;
        state.strike = option.strike;
        state.days = DaysToExpiration(option.expiry, t.clock());
        auto& byUnderlying = t.options.get<ByUnderlying>();
        const auto sibling = byUnderlying.find(underlyingSymbol);
        underlyingIsNew = sibling == byUnderlying.end();
        if (!underlyingIsNew)
        {
            entry->quotes->underlying = sibling->entry->quotes->underlying;
            UpdateOptionValueQuote(state, OptionValuePrice::Underlying,
                                   sibling->entry->request->latestUnderlying);
        }
        entry->committedVersion = state.committedVersion;
        entry->latestVersion = state.latestVersion;
        entry->signal->connect(group, slot, boost::signals2::at_back);
        TrackedOption tracked;
        tracked.entry = std::move(entry);
        tracked.expiry = option.expiry;
        tracked.committedVersion = state.committedVersion;
        tracked.latestVersion = state.latestVersion;
        const auto inserted = t.options.insert(std::move(tracked));
        t.work.insert(Linked(*inserted.first));
    }
    AttachHandles(underlyingSymbol, option.symbol, underlyingIsNew);
}

// Takes the quote handles of a new option (and of its underlying when no other
// option of it is tracked) outside the locks, hands them to the table and
// subscribes them.
void IVTracker::AttachHandles(const std::string& underlyingSymbol, const std::string& optionSymbol,
                              bool underlyingIsNew)
{
    using namespace ivtrackerdetail;
    Table& t = *m_table;
    IDataFeed* feed = t.feed();
    if (!feed)
        return;
    const auto release = [feed](CSnapshot* handle)
    {
        if (handle)
            feed->ReleaseSnapshot(handle);
    };
    std::shared_ptr<CSnapshot> underlyingHandle;
    if (underlyingIsNew)
        underlyingHandle = std::shared_ptr<CSnapshot>(feed->GetSnapshot(underlyingSymbol, 2), release);
    std::shared_ptr<CSnapshot> optionHandle(feed->GetSnapshot(optionSymbol, 2), release);

    std::vector<std::shared_ptr<CSnapshot>> replaced; // released after the locks
    bool underlyingKept = false;
    bool optionKept = false;
    {
        std::lock_guard table(t.tableLock);
        std::lock_guard quote(t.quoteLock);
        if (underlyingHandle)
        {
            auto range = t.options.get<ByUnderlying>().equal_range(underlyingSymbol);
            for (auto it = range.first; it != range.second; ++it)
            {
                replaced.push_back(std::exchange(it->entry->quotes->underlying, underlyingHandle));
                underlyingKept = true;
            }
        }
        auto& bySymbol = t.options.get<ByOption>();
        const auto found = bySymbol.find(optionSymbol);
        if (found != bySymbol.end() && optionHandle)
        {
            replaced.push_back(std::exchange(found->entry->quotes->option, optionHandle));
            optionKept = true;
        }
    }
    const FeedUserWord word = GetQuoteUserWord();
    if (optionKept)
        feed->SubscribeSnapshot(optionHandle.get(), &OptionValueWorkerQueue::OnOptionQuote, word);
    if (underlyingKept)
        feed->SubscribeSnapshot(underlyingHandle.get(), &OptionValueWorkerQueue::OnUnderlyingQuote, word);
}

void IVTracker::RemoveSubscriber(FeedUserWord group)
{
    using namespace ivtrackerdetail;
    Table& t = *m_table;
    std::vector<std::shared_ptr<OptionValueQuotes>> released; // dropped after the locks
    std::lock_guard table(t.tableLock);
    std::lock_guard quote(t.quoteLock);
    auto& bySymbol = t.options.get<ByOption>();
    for (auto it = bySymbol.begin(); it != bySymbol.end();)
    {
        it->entry->signal->disconnect(group);
        if (it->entry->signal->num_slots() != 0)
        {
            ++it;
            continue;
        }
        released.push_back(it->entry->quotes);
        it = bySymbol.erase(it);
        ++t.erased;
    }
}

void IVTracker::Remove(const std::string& optionSymbol, FeedUserWord group)
{
    using namespace ivtrackerdetail;
    Table& t = *m_table;
    std::shared_ptr<OptionValueQuotes> released; // dropped after the locks
    std::lock_guard table(t.tableLock);
    std::lock_guard quote(t.quoteLock);
    auto& bySymbol = t.options.get<ByOption>();
    const auto found = bySymbol.find(optionSymbol);
    if (found == bySymbol.end())
        return;
    found->entry->signal->disconnect(group);
    if (found->entry->signal->num_slots() != 0)
        return;
    released = found->entry->quotes;
    bySymbol.erase(found);
    ++t.erased;
}

void IVTracker::SetParallelValuations(int count)
{
    m_table->parallel = std::max(1, count);
}

int IVTracker::GetParallelValuations() const
{
    return m_table->parallel;
}

void IVTracker::ClearStop()
{
    m_table->stop = false;
}

void IVTracker::Stop()
{
    m_table->stop = true;
    m_table->wake.SetEvent();
}

bool IVTracker::TakeNext(OptionValueWorkItem& item)
{
    Chunk chunk;
    if (!TakeChunk(chunk, 1, false))
        return false;
    item = std::move(chunk.front());
    return true;
}

// Up to `count` pending options of the work order that are not being valued, in one pass
// under the locks. A pending option whose prices are back within the band of its last
// valuation has nothing to value: its mark is cleared and the options behind it are looked
// at. False, with the wake-up event reset, when there is no work.
bool IVTracker::TakeChunk(Chunk& chunk, std::size_t count, bool mark)
{
    using namespace ivtrackerdetail;
    Table& t = *m_table;
    std::lock_guard table(t.tableLock);
    std::lock_guard quote(t.quoteLock);
    WorkOrder& order = t.work;
    std::optional<std::int32_t> now; // read once per chunk, when the first option is taken
    for (auto it = order.begin(); it != order.end() && chunk.size() < count;)
    {
        const OptionValueEntry& entry = *it->entry;
        IVCurrentState& state = *entry.request;
        if (!IsOptionValuePending(state))
            break; // pending options come first
        if (it->valuing)
        {
            ++it;
            continue;
        }
        if (IsOptionValueSettled(state))
        {
            // Back within the band of its last valuation: nothing to value.
            const auto next = std::next(it);
            state.committedVersion = state.latestVersion;
            Replace(order, *it);
            it = next;
            continue;
        }
        if (!now)
            now = t.clock();
        OptionValueWorkItem& item = chunk.emplace_back();
        item.optionSymbol = entry.optionSymbol;
        item.state = state;
        item.state.days = DaysToExpiration(it->expiry, *now);
        item.request = entry.request;
        item.tracked = &*it;
        item.erased = t.erased;
        if (mark)
        {
            it->valuing = true;
            ++t.inFlight;
        }
        ++it;
    }
    if (chunk.empty())
        t.wake.ResetEvent();
    return !chunk.empty();
}

// Lets the chunk's options be taken again: an option left marked would never be valued
// again. An option removed meanwhile has no mark left; one added again is a new request.
void IVTracker::Unmark(const Chunk& chunk) noexcept
{
    using namespace ivtrackerdetail;
    Table& t = *m_table;
    std::lock_guard table(t.tableLock);
    std::lock_guard quote(t.quoteLock);
    for (const OptionValueWorkItem& item : chunk)
    {
        --t.inFlight;
        if (const TrackedOption* option = Tracked(item))
            option->valuing = false;
    }
}

void IVTracker::Run(const ValuationStep& step)
{
    using namespace ivtrackerdetail;
    Table& t = *m_table;
    // This thread values too, so the chores are one fewer than the valuations at once.
    t.slots = std::min(t.parallel, GetTaskPoolConcurrency()) - 1;
    if (t.slots > 0 && !t.chores)
        t.chores = std::make_unique<CTaskGroup>();
    t.maxInFlight = (2 * static_cast<std::size_t>(std::max(t.slots, 0)) + 2) * MaxChunk;
    t.finished.reserve(t.maxInFlight);
    t.committing.reserve(t.maxInFlight);
    while (!t.stop)
    {
        try
        {
            if (!WorkOnce(step))
                WaitForWork();
        }
        catch (...)
        {
            // A worker that ended here would freeze every valuation of the process
            // for good; the option whose turn failed stays pending and is taken
            // again. The pause keeps a failure that repeats from spinning.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    if (t.chores)
    {
        try
        {
            t.chores->Wait();
        }
        catch (...)
        {
            // The chores catch their own failures; nothing is left to report to.
        }
    }
    {
        std::lock_guard finished(t.finishedLock);
        t.queued.clear();
        t.finished.clear();
        t.runners = 0;
    }
    // A later Run takes every option afresh.
    std::lock_guard table(t.tableLock);
    std::lock_guard quote(t.quoteLock);
    for (const ivtrackerdetail::TrackedOption& option : t.options)
        option.valuing = false;
    t.inFlight = 0;
}

// One step of the worker, false when there is nothing to do: commits what the chores
// finished; else keeps the chores' queue fed; else values a queued chunk's options here
// rather than wait for a chore to come for them. Without chores, and while valuations are
// the cache's answers, it takes and values chunks itself: those all wait for the cache's
// one lock, so chores would add the hand-over and their contention for that lock, and no
// speed.
bool IVTracker::WorkOnce(const ValuationStep& step)
{
    Table& t = *m_table;
    if (CommitFinished())
        return true;
    std::shared_ptr<SharedChunk> chunk;
    const bool chores = t.chores && !(t.typicalSeconds < ivtrackerdetail::QuickValuationSeconds);
    if (chores && QueuedChunks() <= t.slots && TakeAndMark(chunk))
    {
        Enqueue(step, chunk);
        return true;
    }
    if (t.chores)
    {
        // Also what was queued before the valuations turned quick.
        std::lock_guard finished(t.finishedLock);
        chunk = Front();
    }
    if (!chunk && (chores || !TakeAndMark(chunk)))
        return false;
    if (ValueChunk(step, *chunk))
        Commit(chunk->items);
    return true;
}

// Waits for a quote change or a finished chunk, unless a finished chunk already waits or
// the worker was stopped: either may have come just before finding no work reset the
// wake-up event, and a stop whose wake-up was reset would leave the worker waiting for good.
void IVTracker::WaitForWork()
{
    Table& t = *m_table;
    {
        std::lock_guard finished(t.finishedLock);
        if (!t.finished.empty())
            return;
    }
    if (t.stop)
        return;
    t.wake.Wait(INFINITE);
}

// A chunk of the next options to value, marked as being valued; false when none waits.
bool IVTracker::TakeAndMark(std::shared_ptr<SharedChunk>& chunk)
{
    Table& t = *m_table;
    if (t.chores && t.inFlight >= t.maxInFlight)
        return false;
    std::size_t count = ChunkSize();
    if (t.chores)
        count = std::min(count, t.maxInFlight - t.inFlight);
    chunk = std::make_shared<SharedChunk>();
    chunk->items.reserve(count); // items are not moved as the chunk fills
    return TakeChunk(chunk->items, count, true);
}

// Chunks with options left to claim: those whose options are all claimed leave the queue
// first, so that the chores' queue is fed while they value its last options.
int IVTracker::QueuedChunks()
{
    Table& t = *m_table;
    std::lock_guard finished(t.finishedLock);
    Front();
    return static_cast<int>(t.queued.size());
}

// Queues the chunk for the chores and starts one more chore while fewer run than may.
void IVTracker::Enqueue(const ValuationStep& step, const std::shared_ptr<SharedChunk>& chunk)
{
    Table& t = *m_table;
    bool startRunner = false;
    try
    {
        std::lock_guard finished(t.finishedLock);
        t.queued.push_back(chunk);
        if (t.runners < t.slots)
        {
            ++t.runners;
            startRunner = true;
        }
    }
    catch (...)
    {
        Unmark(chunk->items);
        throw;
    }
    if (!startRunner)
        return;
    try
    {
        t.chores->RunQueued([this, &step] { RunChunks(step); }, [this] { EndRunner(); });
    }
    catch (...)
    {
        // No chore could be queued: this thread values the chunk when it finds it queued.
        EndRunner();
    }
}

// The first queued chunk with options left to claim; the chunks before it, whose options
// are all claimed, leave the queue. Under the finished lock.
std::shared_ptr<IVTracker::SharedChunk> IVTracker::Front()
{
    Table& t = *m_table;
    while (!t.queued.empty())
    {
        const SharedChunk& chunk = *t.queued.front();
        if (chunk.next.load(std::memory_order_relaxed) < chunk.items.size())
            return t.queued.front();
        t.queued.pop_front();
    }
    return nullptr;
}

// A chore's life: the options of queued chunks until none is left or the worker stops.
void IVTracker::RunChunks(const ValuationStep& step)
{
    Table& t = *m_table;
    for (;;)
    {
        std::shared_ptr<SharedChunk> chunk;
        {
            std::lock_guard finished(t.finishedLock);
            if (!t.stop)
                chunk = Front();
            // Ends under the lock that Enqueue counts the chores under, so that a chunk queued
            // from now on starts a new one.
            if (!chunk)
            {
                --t.runners;
                return;
            }
        }
        if (ValueChunk(step, *chunk))
            Finish(chunk->items);
    }
}

void IVTracker::EndRunner()
{
    Table& t = *m_table;
    std::lock_guard finished(t.finishedLock);
    --t.runners;
}

// Values the chunk's options as this valuer claims them, in order. Once this valuer has
// spent the chunk's budget on them (the valuations were slower than expected) or the worker
// stops, the options not claimed go back unvalued and stay pending. The clock is read once
// per option: where one valuation ends the next begins. True when this valuer ended the
// chunk's last option: the chunk is then its to hand on, every option valued or handed back.
bool IVTracker::ValueChunk(const ValuationStep& step, SharedChunk& chunk) const
{
    using SteadyClock = std::chrono::steady_clock;
    const std::size_t size = chunk.items.size();
    std::size_t ended = 0;
    double spent = 0.0;
    SteadyClock::time_point start = SteadyClock::now();
    for (;;)
    {
        if (m_table->stop || spent >= ivtrackerdetail::ChunkBudgetSeconds)
        {
            const std::size_t rest = chunk.next.exchange(size, std::memory_order_relaxed);
            ended += rest < size ? size - rest : 0;
            break;
        }
        const std::size_t claimed = chunk.next.fetch_add(1, std::memory_order_relaxed);
        if (claimed >= size)
            break;
        OptionValueWorkItem& item = chunk.items[claimed];
        if (Value(step, item))
        {
            const SteadyClock::time_point end = SteadyClock::now();
            item.valuationSeconds = std::chrono::duration<double>(end - start).count();
            start = end;
        }
        item.valued = true;
        spent += item.valuationSeconds;
        ++ended;
    }
    // The options this valuer ended are seen by whichever valuer ends the last one.
    return ended != 0 && chunk.ended.fetch_add(ended, std::memory_order_acq_rel) + ended == size;
}

// An option already expired is not solved: it shows as failed. False when nothing was
// solved.
bool IVTracker::ValueOrThrow(const ValuationStep& step, OptionValueWorkItem& item) const
{
    if (item.state.days < 0)
    {
        item.state.results = FailedOptionValue();
        return false;
    }
    step(item.state);
    return true;
}

// A valuation that throws fails that option alone.
bool IVTracker::Value(const ValuationStep& step, OptionValueWorkItem& item) const
{
    try
    {
        return ValueOrThrow(step, item);
    }
    catch (...)
    {
        item.state.results = FailedOptionValue();
        return true;
    }
}

// Options per chunk: as many as take about ChunkSeconds at the typical pace, one
// while valuations are solves.
std::size_t IVTracker::ChunkSize() const
{
    using namespace ivtrackerdetail;
    const double typical = m_table->typicalSeconds;
    if (!(typical * static_cast<double>(MaxChunk) > ChunkSeconds))
        return MaxChunk;
    return std::max<std::size_t>(1, static_cast<std::size_t>(ChunkSeconds / typical));
}

// The first measurement replaces the assumption that valuations are solves.
void IVTracker::NoteDuration(double seconds)
{
    Table& t = *m_table;
    t.typicalSeconds = t.measured ? 0.8 * t.typicalSeconds + 0.2 * seconds : seconds;
    t.measured = true;
}

// On a chore: hands the finished chunk to the worker. The list has room for every
// option in flight, so this does not allocate (nor throw).
void IVTracker::Finish(Chunk& chunk) noexcept
{
    Table& t = *m_table;
    {
        std::lock_guard finished(t.finishedLock);
        for (OptionValueWorkItem& item : chunk)
            t.finished.push_back(std::move(item));
    }
    t.wake.SetEvent();
}

// False when no chunk had finished.
bool IVTracker::CommitFinished()
{
    Table& t = *m_table;
    {
        std::lock_guard finished(t.finishedLock);
        t.committing.swap(t.finished);
    }
    if (t.committing.empty())
        return false;
    try
    {
        Commit(t.committing);
    }
    catch (...)
    {
        t.committing.clear();
        throw;
    }
    t.committing.clear();
    return true;
}

// Accepted results go to the option's subscribers with the table lock held, so
// a subscriber that has been removed is never called. Results go only to the
// request that was valued: an option removed and added again meanwhile is a new
// request, valued on its own.
void IVTracker::Commit(Chunk& chunk)
{
    using namespace ivtrackerdetail;
    Table& t = *m_table;
    for (const OptionValueWorkItem& item : chunk)
        if (item.valued)
            NoteDuration(item.valuationSeconds);
    std::lock_guard table(t.tableLock);
    for (const OptionValueWorkItem& item : chunk)
    {
        std::shared_ptr<OptionValueSignal> signal;
        OptionSpreadCalculatedNonsense results;
        {
            std::lock_guard quote(t.quoteLock);
            --t.inFlight;
            const TrackedOption* option = Tracked(item);
            if (!option)
                continue; // removed meanwhile
            option->valuing = false;
            if (t.stop || !item.valued)
                continue; // handed back unvalued: it stays pending
            IVCurrentState& state = *option->entry->request;
            const bool accepted = CommitOptionValue(state, item.state.latestUnderlying,
                                                    item.state.latestOptionPrice, item.state.results);
            Replace(t.work, *option);
            if (!accepted)
                continue;
            signal = option->entry->signal;
            results = state.results;
        }
        try
        {
            (*signal)(item.optionSymbol, results);
        }
        catch (...)
        {
            // The slots catch their own failures; the signal itself may fail to allocate.
        }
    }
}

// The option the item was taken from, null when it has been removed (an option added again
// meanwhile is a new request). Under the table lock. Where no option has been erased since the
// item was taken, its element is still where the item points, and no symbol is looked up.
const ivtrackerdetail::TrackedOption* IVTracker::Tracked(const OptionValueWorkItem& item) const
{
    using namespace ivtrackerdetail;
    const Table& t = *m_table;
    if (item.tracked && item.erased == t.erased)
        return item.tracked->entry->request == item.request ? item.tracked : nullptr;
    const auto& bySymbol = t.options.get<ByOption>();
    const auto found = bySymbol.find(item.optionSymbol);
    if (found == bySymbol.end() || found->entry->request != item.request)
        return nullptr;
    return &*found;
}

int IVTracker::GetTrackedCount() const
{
    std::lock_guard quote(m_table->quoteLock);
    return static_cast<int>(m_table->options.size());
}

bool IVTracker::GetState(const std::string& optionSymbol, IVCurrentState& state) const
{
    using namespace ivtrackerdetail;
    std::lock_guard quote(m_table->quoteLock);
    const auto& bySymbol = m_table->options.get<ByOption>();
    const auto found = bySymbol.find(optionSymbol);
    if (found == bySymbol.end())
        return false;
    state = *found->entry->request;
    return true;
}

lockorder::OrderedLock& IVTracker::GetQuoteLock()
{
    return m_table->quoteLock;
}

bool IVTracker::UpdateOptionPrice(const std::string& optionSymbol, double price, OptionValueUpdate& update)
{
    using namespace ivtrackerdetail;
    auto& bySymbol = m_table->options.get<ByOption>();
    const auto found = bySymbol.find(optionSymbol);
    if (found == bySymbol.end())
        return false;
    update = UpdateOptionValueQuote(*found->entry->request, OptionValuePrice::Option, price);
    if (update.changed)
        Replace(m_table->work, *found);
    return true;
}

bool IVTracker::UpdateUnderlyingPrice(const std::string& underlyingSymbol, double last)
{
    using namespace ivtrackerdetail;
    auto& byUnderlying = m_table->options.get<ByUnderlying>();
    bool unsettled = false;
    const auto range = byUnderlying.equal_range(underlyingSymbol);
    for (auto it = range.first; it != range.second; ++it)
    {
        const OptionValueUpdate update =
            UpdateOptionValueQuote(*it->entry->request, OptionValuePrice::Underlying, last);
        if (!update.changed)
            continue;
        Replace(m_table->work, *it);
        unsettled = unsettled || !update.settled;
    }
    return unsettled;
}

void IVTracker::WakeWorker()
{
    m_table->wake.SetEvent();
}

// ---- The process-wide service --------------------------------------------------

namespace ivtrackerdetail
{
struct ProcessTracker : IVTracker
{
    ProcessTracker() { SetParallelValuations(GetTaskPoolConcurrency()); }
};

// The tracker is built first, so it outlives the worker record at exit.
struct ProcessWorker : WorkerTask
{
    ProcessWorker()
    {
        IVTracker& tracker = GetOptionValueWorkerQueue();
        run = [&tracker] { tracker.Run([](IVCurrentState& state) { ValueOptionState(state); }); };
        stop = [&tracker] { tracker.Stop(); };
    }
};
} // namespace ivtrackerdetail

IVTracker& GetOptionValueWorkerQueue()
{
    static ivtrackerdetail::ProcessTracker tracker;
    return tracker;
}

WorkerTask& GetOptionValueWorker()
{
    static ivtrackerdetail::ProcessWorker worker;
    return worker;
}

void StartOptionValueWorker()
{
    StartWorkerTask(GetOptionValueWorker());
}

bool StopOptionValueWorker(unsigned timeoutMs)
{
    WorkerTask& worker = GetOptionValueWorker();
    StopWorkerTask(worker);
    if (!worker.thread)
        return true;
    return worker.thread->Join(timeoutMs);
}

void ReopenOptionValueWorker()
{
    WorkerTask& worker = GetOptionValueWorker();
    const std::int32_t state = worker.state.load();
    if (state != WORKER_STOPPING && state != WORKER_STOPPED_BEFORE_START)
        return;
    if (worker.thread && !worker.thread->Join(0))
        return; // still ending: it stays stopped
    worker.thread.reset();
    worker.started.ResetEvent();
    GetOptionValueWorkerQueue().ClearStop();
    worker.state.store(WORKER_NOT_STARTED);
}
