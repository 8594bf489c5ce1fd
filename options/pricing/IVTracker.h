#pragma once
// The streaming valuation service of the options views. A view hands it an
// option with its underlying and a callback; the tracker subscribes to the
// live quotes of both and, whenever either price has moved by 0.05 or more
// since the option was last valued, the worker re-solves the option's implied
// volatility and greeks and calls every subscriber of that option. One option
// shown in several windows is tracked and valued once.
//
// Threads: feed threads run the quote callbacks (quote lock only); view
// threads run Add and the removals; the worker thread runs Run, which takes
// options oldest change first in chunks (one option each while valuations are
// solves, up to a few dozen while they are the cache's answers) and queues them
// for chores of a task group; with nothing finished to commit it values queued
// options itself rather than wait for a chore, so at most `parallel` valuations
// run at a time. The chores and the worker take a chunk's options one at a
// time, so a chore held up by the system holds up one option, not its chunk.
// While valuations are the cache's answers, which wait for the cache's one lock,
// the worker values its chunks itself. It commits the results chunk by chunk in the order they
// finish. Subscriber callbacks run on the worker thread (and, for an option
// already valued, on the adding thread inside Add) with the table lock held:
// they must not block on a window; views set a pending bit and post.
//
// Lock order: the table lock, then the quote lock. Quote handles are taken
// from and released to the feed outside both locks; valuations run outside
// both locks.

#include "core/data/DataFeed.h"
#include "core/data/IVCurrentState.h"
#include "core/data/OptionDescriptor.h"
#include "core/data/OptionSpreadCalculatedNonsense.h"
#include "core/data/OptionValueWorkerQueue.h"
#include "core/data/WorkerTask.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// ---- The valuation state of one option -----------------------------------------

// Which price of an option a quote brings.
enum class OptionValuePrice
{
    Underlying,
    Option,
};

// Both latest prices within 0.05 of the valued ones, or a latest price still 0:
// nothing to value.
bool IsOptionValueSettled(const IVCurrentState& state);
// A change waits for valuation: committedVersion < latestVersion.
bool IsOptionValuePending(const IVCurrentState& state);

// The next number of the process-wide version counter; later changes get larger
// numbers whatever thread takes them.
int NextOptionValueVersion();

// Records a new price. An option that becomes unsettled gets a pending version;
// one that settles again has nothing pending.
OptionValueUpdate UpdateOptionValueQuote(IVCurrentState& state, OptionValuePrice which, double price);

// Accepts or discards a finished valuation made at the prices (underlying,
// optionPrice). Discarded: when the option is settled now, when its option
// price is 0, when the valuation's prices are within the band of the last
// valued ones, or when the result is stale (the prices have since crossed back
// over the last valued price; the option is then pending again). Accepted: the
// results are copied and the option stays pending when its latest prices are
// newer than the valuation's.
bool CommitOptionValue(IVCurrentState& state, double underlying, double optionPrice,
                       const OptionSpreadCalculatedNonsense& results);

// Whole days from now to the expiration (local seconds), rounded towards 0, as
// the cache keys quotes; below 0 once the expiration day has passed.
int DaysToExpiration(std::int32_t expiry, std::int32_t now);

// The results of a valuation that failed: +infinity in all six places, which
// subscribers show as missing.
OptionSpreadCalculatedNonsense FailedOptionValue();

// ---- The tracker ---------------------------------------------------------------

namespace ivtrackerdetail
{
struct TrackedOption;
}

// One option handed to the worker: its symbol and a copy of its state, with
// the days to expiration as of the moment it was taken.
struct OptionValueWorkItem
{
    std::string optionSymbol;
    IVCurrentState state;
    double valuationSeconds = 0.0; // how long its valuation took
    // The request it was taken from: its results apply to that request alone, not to one
    // made again for the same symbol while it was being valued.
    std::shared_ptr<const IVCurrentState> request;
    bool valued = false; // false: handed back unvalued; the option stays pending
    // The tracker's element it was taken from, and how many options the tracker had erased
    // then: the element is found again without its symbol while that count stays.
    const ivtrackerdetail::TrackedOption* tracked = nullptr;
    std::uint64_t erased = 0;
};

class IVTracker : public OptionValueWorkerQueue
{
public:
    using Callback =
        std::function<void(const std::string& optionSymbol, const OptionSpreadCalculatedNonsense& results)>;
    // Fills the state's results from its latest prices; may be called on several
    // threads at once. An exception fails that option alone.
    using ValuationStep = std::function<void(IVCurrentState& state)>;
    using Clock = std::function<std::int32_t()>;
    // Where quote handles come from; null: the option's prices never arrive.
    using FeedSource = std::function<IDataFeed*()>;

    // feed: the process-wide feed by default; clock: NowLocal by default.
    explicit IVTracker(FeedSource feed = {}, Clock clock = {});
    ~IVTracker() override;
    IVTracker(const IVTracker&) = delete;
    IVTracker& operator=(const IVTracker&) = delete;

    // Starts tracking the option if needed and connects the callback in the
    // group, after the group's earlier callbacks. An option valued before calls
    // the new callback at once with its results. A callback that throws loses
    // only its own call.
    void Add(const std::string& underlyingSymbol, const OptionDescriptor& option, Callback callback,
             FeedUserWord group);
    // Disconnects the group's callbacks from every option and stops tracking the
    // options left without one. Once it returns, no callback of the group runs.
    void RemoveSubscriber(FeedUserWord group);
    // The same for one option; an option not tracked changes nothing.
    void Remove(const std::string& optionSymbol, FeedUserWord group);

    // How many valuations may run at once (at least 1): the calling thread of Run
    // and count - 1 chores, fewer where the process may use fewer CPUs; 1 values on
    // the calling thread alone. Set before Run.
    void SetParallelValuations(int count);
    int GetParallelValuations() const;

    // The worker loop; returns when stopped, after the valuations still running
    // have ended (their results are dropped).
    void Run(const ValuationStep& step);
    // Makes Run return at its next wake-up, even with options pending.
    void Stop();
    // Lets Run run again after a Stop; only while no Run is running.
    void ClearStop();

    // The first pending option of the work order that is not being valued, as a
    // work item. A pending option whose prices are back within the band of its
    // last valuation has nothing to value: its mark is cleared and the options
    // behind it are looked at. False, with the wake-up event reset, when there
    // is no work.
    bool TakeNext(OptionValueWorkItem& item);

    // For the connection window and tests.
    int GetTrackedCount() const;
    bool GetState(const std::string& optionSymbol, IVCurrentState& state) const;
    // The user word the quote callbacks are subscribed with.
    FeedUserWord GetQuoteUserWord();

protected:
    lockorder::OrderedLock& GetQuoteLock() override;
    bool UpdateOptionPrice(const std::string& optionSymbol, double price, OptionValueUpdate& update) override;
    bool UpdateUnderlyingPrice(const std::string& underlyingSymbol, double last) override;
    void WakeWorker() override;

private:
    struct Table;
    struct SharedChunk;
    using Chunk = std::vector<OptionValueWorkItem>;

    bool WorkOnce(const ValuationStep& step);
    void WaitForWork();
    bool TakeAndMark(std::shared_ptr<SharedChunk>& chunk);
    bool TakeChunk(Chunk& chunk, std::size_t count, bool mark);
    void Unmark(const Chunk& chunk) noexcept;
    int QueuedChunks();
    void Enqueue(const ValuationStep& step, const std::shared_ptr<SharedChunk>& chunk);
    std::shared_ptr<SharedChunk> Front();
    void RunChunks(const ValuationStep& step);
    void EndRunner();
    bool ValueChunk(const ValuationStep& step, SharedChunk& chunk) const;
    bool ValueOrThrow(const ValuationStep& step, OptionValueWorkItem& item) const;
    bool Value(const ValuationStep& step, OptionValueWorkItem& item) const;
    std::size_t ChunkSize() const;
    void NoteDuration(double seconds);
    void Finish(Chunk& chunk) noexcept;
    bool CommitFinished();
    void Commit(Chunk& chunk);
    const ivtrackerdetail::TrackedOption* Tracked(const OptionValueWorkItem& item) const;
    void AttachHandles(const std::string& underlyingSymbol, const std::string& optionSymbol,
                       bool underlyingIsNew);

    std::unique_ptr<Table> m_table;
};

// ---- The process-wide service --------------------------------------------------

// The one tracker of the process, built on first use; it runs as many
// valuations at once as the process may use CPUs.
IVTracker& GetOptionValueWorkerQueue();

// The worker of the process-wide tracker: its run function is IVTracker::Run
// with ValueOptionState as the valuation step, its stop function IVTracker::Stop.
WorkerTask& GetOptionValueWorker();

// Every view or study that shows live valuations calls this when it is set up:
// the first call starts the worker thread, later ones do nothing.
void StartOptionValueWorker();

// At application exit: stops the worker and waits up to timeoutMs for its
// thread to end. False when the thread is still running after the wait.
bool StopOptionValueWorker(unsigned timeoutMs = 10000);

// At a program's start: a worker that an earlier program of this process stopped at its
// exit, and whose thread has ended, may be started again by the next StartOptionValueWorker.
// Until then a stopped worker stays stopped, so nothing restarts it during an exit.
void ReopenOptionValueWorker();
