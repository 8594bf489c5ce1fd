#pragma once

#include "core/data/DataSetHeader.h"
#include "core/data/FeedCallback.h"
#include "core/data/LockOrder.h"
#include "core/data/OptionList.h"
#include "core/data/SnapshotCache.h"
#include "core/data/TimeSales.h"

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

class IDataFeed;

// A view's or study's live subscriptions. Each subscribed object is held through a shared
// handle whose last release undoes the subscription, so clearing or destroying the set
// unsubscribes everything, and an object is subscribed at most once per set. Objects got
// for a past date go to the historical side instead of the feed.
//
// Rebuilding without needless traffic: swap the set with an empty temporary, subscribe what
// is needed now with the temporary as share-from, then destroy the temporary.
class FeedSubscriptionSet
{
public:
    // The feed defaults to the process-wide one (GetDataFeed) at construction.
    FeedSubscriptionSet();
    explicit FeedSubscriptionSet(IDataFeed* feed);
    ~FeedSubscriptionSet();
    FeedSubscriptionSet(const FeedSubscriptionSet&) = delete;
    FeedSubscriptionSet& operator=(const FeedSubscriptionSet&) = delete;

    // True for a new subscription; false when this set, or the share-from set (whose handle
    // is then shared), already holds the object. A quote handle belongs to the set from now on.
    bool SubscribeQuote(CSnapshot* handle, SnapshotCallback callback, FeedUserWord user,
                        FeedSubscriptionSet* shareFrom = nullptr);
    bool SubscribeOptionList(COptionList* list, OptionListCallback callback, FeedUserWord user,
                             FeedSubscriptionSet* shareFrom = nullptr);
    bool SubscribeDataSet(CDataSet* set, DataSetCallback callback, FeedUserWord user,
                          FeedSubscriptionSet* shareFrom = nullptr);
    // A live time-and-sales entry, recorded with mode 0.
    bool SubscribeTimeSales(CTimeSales* entry, TimeSalesNotify callback, FeedUserWord user,
                            FeedSubscriptionSet* shareFrom = nullptr);

    // Date -1 asks the live feed; any other date the historical side.
    COptionList* GetOptionList(const std::string& symbol, int asOfDate);
    CSnapshot* GetSnapshot(const std::string& symbol, const std::string& requestSymbol, int asOfDate);

    // Release actions run after the lock is released.
    void Clear();
    void Swap(FeedSubscriptionSet& other);

    bool Holds(const void* object) const;
    int GetCount() const;

private:
    struct Origin
    {
        std::string requestSymbol;
        int asOfDate = -1;
    };
    using Handle = std::shared_ptr<void>;
    using HandleMap = std::unordered_map<const void*, Handle>;

    enum class Step
    {
        Held,
        Shared,
        Live,
        Historical,
    };
    // Under the lock: whether the object is held, shared from the other set, or new.
    Step Prepare(const void* object, FeedSubscriptionSet* shareFrom, Origin& origin);
    // Makes and inserts the handle unless another thread got there first.
    bool Insert(const void* object, const std::function<Handle()>& makeHandle);
    bool Register(void* object, FeedSubscriptionSet* shareFrom, Origin& origin,
                  std::function<void(IDataFeed*, void*)> releaseLive);

    IDataFeed* m_feed;
    HandleMap m_subscriptions;
    std::unordered_map<const void*, Origin> m_origins;
    // Each set has an order of its own, so that a swap takes two in ascending order.
    mutable lockorder::OrderedLock m_lock;
};
