#include "core/data/FeedSubscriptionSet.h"

#include "core/data/DataFeed.h"
#include "core/data/LookbackManagerInterface.h"

#include <atomic>
#include <mutex>
#include <thread>

namespace subscriptionsetdetail
{
using Guard = std::lock_guard<lockorder::OrderedLock>;

std::atomic<std::uint64_t> nextLockOrder{lockorder::ORDER_SUBSCRIPTION_SETS};

bool ReplyIsGood(const HistoricalChainReply& reply)
{
    return reply.status == "1" && reply.firstResult == "0" && reply.secondResult == "0";
}

// Whether the subscriber of one historical subscription may still be told, and how many
// tellings are running. Close() stops new ones and waits for those running on other
// threads; one running on the closing thread (a subscriber that lets go while it is told)
// is not waited for.
class Delivery
{
public:
    template <class Tell> void Run(Tell tell)
    {
        const Telling telling(*this);
        if (!m_closed.load())
            tell();
    }

    void Close()
    {
        m_closed.store(true);
        const int own = t_telling == this ? 1 : 0;
        while (m_running.load() > own)
            std::this_thread::yield();
    }

private:
    // Counts one telling as running, on this thread, for its scope (a throw included).
    class Telling
    {
    public:
        explicit Telling(Delivery& delivery) : m_delivery(delivery), m_outer(t_telling)
        {
            m_delivery.m_running.fetch_add(1);
            t_telling = &m_delivery;
        }
        ~Telling()
        {
            t_telling = m_outer;
            m_delivery.m_running.fetch_sub(1);
        }
        Telling(const Telling&) = delete;
        Telling& operator=(const Telling&) = delete;

    private:
        Delivery& m_delivery;
        const Delivery* m_outer;
    };

    std::atomic<int> m_running{0};
    std::atomic<bool> m_closed{false};
    static thread_local const Delivery* t_telling;
};

thread_local const Delivery* Delivery::t_telling = nullptr;

// Fills an empty list from the reply; a list that already holds options keeps them.
// Returns the code for the subscriber.
CON_type ApplyChainReply(COptionList& list, const HistoricalChainReply& reply)
{
    list.Lock();
    CON_type code = CON_LOADED;
    if (!ReplyIsGood(reply))
    {
        list.state = OPTIONLIST_FAILED;
        code = CON_FAILED;
    }
    else if (list.calls.empty() && list.puts.empty())
    {
        list.symbol = reply.underlying;
        for (const HistoricalChainReply::Option& option : reply.options)
            list.AppendCopy(option.option, option.isCall ? list.calls : list.puts, true);
        list.SortOptions();
        list.state = OPTIONLIST_LOADED;
    }
    list.Unlock();
    return code;
}
} // namespace subscriptionsetdetail

FeedSubscriptionSet::FeedSubscriptionSet() : FeedSubscriptionSet(GetDataFeed()) {}

FeedSubscriptionSet::FeedSubscriptionSet(IDataFeed* feed)
    : m_feed(feed), m_lock(lockorder::RANK_LEAF,
                           subscriptionsetdetail::nextLockOrder.fetch_add(1, std::memory_order_relaxed),
                           "a subscription set")
{
}

// Members go in reverse order: the lock, the origins, then the subscriptions, whose last
// handles run their release actions.
FeedSubscriptionSet::~FeedSubscriptionSet() = default;

FeedSubscriptionSet::Step FeedSubscriptionSet::Prepare(const void* object, FeedSubscriptionSet* shareFrom,
                                                       Origin& origin)
{
    if (m_subscriptions.count(object))
        return Step::Held;
    // The share-from set belongs to the same owner and thread; its map is read as it is.
    if (shareFrom && shareFrom != this)
    {
        const auto it = shareFrom->m_subscriptions.find(object);
        if (it != shareFrom->m_subscriptions.end())
        {
            m_subscriptions.emplace(object, it->second);
            return Step::Shared;
        }
    }
    const auto found = m_origins.find(object);
    if (found == m_origins.end())
        return Step::Live;
    origin = found->second;
    return Step::Historical;
}

// Decides how a subscription starts. A live one is registered here with a handle whose
// release calls `releaseLive` on the feed. False when there is nothing more to do: the
// object is held already, it was shared from another set, or there is no feed.
bool FeedSubscriptionSet::Register(void* object, FeedSubscriptionSet* shareFrom, Origin& origin,
                                   std::function<void(IDataFeed*, void*)> releaseLive)
{
    subscriptionsetdetail::Guard guard(m_lock);
    const Step step = Prepare(object, shareFrom, origin);
    if (step == Step::Held || step == Step::Shared)
        return false;
    if (step == Step::Live)
    {
        IDataFeed* feed = m_feed;
        if (!feed)
            return false;
        m_subscriptions.emplace(
            object, Handle(object, [feed, release = std::move(releaseLive)](void* p) { release(feed, p); }));
    }
    return true;
}

bool FeedSubscriptionSet::Insert(const void* object, const std::function<Handle()>& makeHandle)
{
    subscriptionsetdetail::Guard guard(m_lock);
    if (m_subscriptions.count(object))
        return false;
    m_subscriptions.emplace(object, makeHandle());
    return true;
}

bool FeedSubscriptionSet::SubscribeQuote(CSnapshot* handle, SnapshotCallback callback, FeedUserWord user,
                                         FeedSubscriptionSet* shareFrom)
{
    if (!handle)
        return false;
    Origin origin;
    if (!Register(handle, shareFrom, origin,
                  [](IDataFeed* feed, void* p) { feed->ReleaseSnapshot(static_cast<CSnapshot*>(p)); }))
        return false;
    if (origin.asOfDate == -1)
    {
        m_feed->SubscribeSnapshot(handle, callback, user);
        return true;
    }
    ILookbackManager* lookback = GetLookbackManager();
    if (!lookback)
        return false;
    LookbackRegistration request = lookback->Subscribe(origin.requestSymbol, origin.asOfDate, user);
    // Each release hands its copy of the registration on, so that it ends with the release:
    // the reply slot's weak reference keeps the handle's deleter (and what it holds) alive.
    Handle shared;
    const bool inserted =
        Insert(handle,
               [&]
               {
                   shared =
                       Handle(handle, [lookback, request](void* p) mutable
                              { lookback->ReleaseSnapshot(static_cast<CSnapshot*>(p), std::move(request)); });
                   return shared;
               });
    if (!inserted)
        return false;
    // The slot holds the handle weakly: once the set has let it go, the reply tells nobody.
    std::weak_ptr<void> weak = shared;
    shared.reset();
    lookback->Connect(
        request,
        [weak, callback, user](const HistoricalChainReply&)
        {
            const Handle alive = weak.lock();
            auto* quote = static_cast<CSnapshot*>(alive.get());
            if (quote && quote->GetOwner() && quote->GetState() == SNAPSHOT_LOADED && callback)
                callback(CSN_LOADED, quote, user);
        },
        user);
    return true;
}

bool FeedSubscriptionSet::SubscribeOptionList(COptionList* list, OptionListCallback callback,
                                              FeedUserWord user, FeedSubscriptionSet* shareFrom)
{
    if (!list)
        return false;
    Origin origin;
    if (!Register(list, shareFrom, origin,
                  [callback, user](IDataFeed* feed, void* p)
                  { feed->UnsubscribeOptionList(static_cast<COptionList*>(p), callback, user); }))
        return false;
    if (origin.asOfDate == -1)
    {
        m_feed->SubscribeOptionList(list, callback, user);
        return true;
    }
    ILookbackManager* lookback = GetLookbackManager();
    if (!lookback)
        return false;
    LookbackRegistration request = lookback->Subscribe(origin.requestSymbol, origin.asOfDate, user);
    // A reply arrives on the look-back manager's thread, which holds the subscription while
    // it delivers: that alone would let it call on into a subscriber whose sets have let go
    // of it, and which may be gone. So the handle the sets hold closes the delivery when
    // the last of them lets go, and waits for one in progress on another thread (it holds
    // no lock then, as releasing a list already requires).
    auto delivery = std::make_shared<subscriptionsetdetail::Delivery>();
    Handle release;
    {
        subscriptionsetdetail::Guard guard(m_lock);
        if (m_subscriptions.count(list))
            return false;
        release = Handle(list,
                         [lookback, callback, user, request](void* p) mutable {
                             lookback->ReleaseOptionList(static_cast<COptionList*>(p), callback, user,
                                                         std::move(request));
                         });
        m_subscriptions.emplace(list, Handle(list,
                                             [release, delivery](void*) mutable
                                             {
                                                 delivery->Close();
                                                 release.reset();
                                             }));
        list->AddSubscriber(callback, user);
    }
    std::weak_ptr<void> weak = release;
    release.reset();
    lookback->Connect(
        request,
        [weak, delivery, callback, user](const HistoricalChainReply& reply)
        {
            const Handle alive = weak.lock();
            auto* held = static_cast<COptionList*>(alive.get());
            if (!held)
                return;
            const CON_type code = subscriptionsetdetail::ApplyChainReply(*held, reply);
            if (callback)
                delivery->Run([&] { callback(code, held, user); });
        },
        user);
    return true;
}

bool FeedSubscriptionSet::SubscribeDataSet(CDataSet* set, DataSetCallback callback, FeedUserWord user,
                                           FeedSubscriptionSet* shareFrom)
{
    if (!set)
        return false;
    Origin origin;
    if (!Register(set, shareFrom, origin,
                  [callback, user](IDataFeed* feed, void* p)
                  { feed->UnsubscribeDataSet(static_cast<CDataSet*>(p), callback, user); }))
        return false;
    if (origin.asOfDate == -1)
    {
        m_feed->SubscribeDataSet(set, callback, user);
        return true;
    }
    ILookbackManager* lookback = GetLookbackManager();
    if (!lookback)
        return false;
    LookbackRegistration request = lookback->Subscribe(origin.requestSymbol, origin.asOfDate, user);
    return Insert(set,
                  [&]
                  {
                      return Handle(
                          set, [lookback, request](void* p) mutable
                          { lookback->ReleaseDataSet(static_cast<CDataSet*>(p), std::move(request)); });
                  });
}

bool FeedSubscriptionSet::SubscribeTimeSales(CTimeSales* entry, TimeSalesNotify callback, FeedUserWord user,
                                             FeedSubscriptionSet* shareFrom)
{
    if (!entry)
        return false;
    Origin origin;
    if (!Register(entry, shareFrom, origin,
                  [callback, user](IDataFeed* feed, void* p)
                  { feed->UnsubscribeTimeSales(static_cast<CTimeSales*>(p), callback, user); }))
        return false;
    // Entries have no historical side: a registered one is always live.
    m_feed->SubscribeTimeSales(entry, TIMESALES_RECORD_ALL, callback, user);
    return true;
}

COptionList* FeedSubscriptionSet::GetOptionList(const std::string& symbol, int asOfDate)
{
    if (asOfDate == -1)
        return m_feed ? m_feed->GetOptionList(symbol) : nullptr;
    ILookbackManager* lookback = GetLookbackManager();
    if (!lookback)
        return nullptr;
    COptionList* list = lookback->GetOptionList(symbol, asOfDate);
    if (list)
    {
        subscriptionsetdetail::Guard guard(m_lock);
        m_origins[list] = {symbol, asOfDate};
    }
    return list;
}

CSnapshot* FeedSubscriptionSet::GetSnapshot(const std::string& symbol, const std::string& requestSymbol,
                                            int asOfDate)
{
    if (asOfDate == -1)
        return m_feed ? m_feed->GetSnapshot(symbol, SNAPSHOT_MODE_STREAMING) : nullptr;
    ILookbackManager* lookback = GetLookbackManager();
    if (!lookback)
        return nullptr;
    CSnapshot* handle = lookback->GetSnapshot(symbol, requestSymbol, asOfDate);
    if (handle)
    {
        subscriptionsetdetail::Guard guard(m_lock);
        m_origins[handle] = {requestSymbol, asOfDate};
    }
    return handle;
}

void FeedSubscriptionSet::Clear()
{
    HandleMap old;
    {
        subscriptionsetdetail::Guard guard(m_lock);
        m_origins.clear();
        old.swap(m_subscriptions);
    }
    old.clear();
}

void FeedSubscriptionSet::Swap(FeedSubscriptionSet& other)
{
    if (&other == this)
        return;
    const bool otherFirst = other.m_lock.GetOrder() < m_lock.GetOrder();
    subscriptionsetdetail::Guard first(otherFirst ? other.m_lock : m_lock);
    subscriptionsetdetail::Guard second(otherFirst ? m_lock : other.m_lock);
    m_subscriptions.swap(other.m_subscriptions);
    m_origins.swap(other.m_origins);
}

bool FeedSubscriptionSet::Holds(const void* object) const
{
    subscriptionsetdetail::Guard guard(m_lock);
    return m_subscriptions.count(object) != 0;
}

int FeedSubscriptionSet::GetCount() const
{
    subscriptionsetdetail::Guard guard(m_lock);
    return static_cast<int>(m_subscriptions.size());
}
