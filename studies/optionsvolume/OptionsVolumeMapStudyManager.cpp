/*
 * Keeps one entry per distinct request, with the stored reply, the subscribers by group and the id
 * of the running fetch. Subscribe adds to the entry and starts a worker run only when there is
 * neither a reply nor a running fetch. The run ends in Finish, which stores a successful reply and
 * calls the subscribers. One lock covers entries, client and fetch ids, callbacks included. An
 * entry goes with its last subscriber, and its stored reply goes with it.
 */
#include "studies/optionsvolume/OptionsVolumeMapStudyManager.h"

#include "dataservice/DataServiceClient.h"
#include "dataservice/lookback/WorkerThread.h"

struct OptionsVolumeMapStudyManager::Core
{
    struct Entry
    {
        std::shared_ptr<OptionsVolumeMapStudyResponse> reply;
        std::map<const void*, Callback> subscribers;
        std::uint64_t fetch = 0; // the running fetch; 0 when none runs
    };

    // Held while the subscribers hear a reply: it comes before the studies' own locks.
    mutable lockorder::OrderedLock lock{lockorder::RANK_VIEW, lockorder::ORDER_STUDIES + 1,
                                        "the options-volume map replies"};
    std::map<OptionsVolumeMapStudyRequest, Entry> entries;
    DataServiceClient* client = nullptr;
    // Starts at 1 so that no real fetch carries the id 0, which means none.
    std::uint64_t nextFetch = 1;

    // Under the lock: a fetch for the entry, or nothing when none could start.
    void StartFetch(const std::shared_ptr<Core>& self, const OptionsVolumeMapStudyRequest& key, Entry& entry);
    void Finish(const OptionsVolumeMapStudyRequest& key, std::uint64_t fetch,
                std::shared_ptr<OptionsVolumeMapStudyResponse> reply);
};

namespace ovmmanagerdetail
{
// One fetch: the context answers only on success, so its run ending without a
// reply is the failure.
struct Fetch
{
    std::shared_ptr<OptionsVolumeMapStudyContext> context;
    // Weak, so a running fetch does not prolong the state's life: once the manager is gone, lock()
    // yields null and the result is dropped.
    std::weak_ptr<OptionsVolumeMapStudyManager::Core> core;
    std::uint64_t id = 0;
    bool answered = false;
};
} // namespace ovmmanagerdetail

void OptionsVolumeMapStudyManager::Core::StartFetch(const std::shared_ptr<Core>& self,
                                                    const OptionsVolumeMapStudyRequest& key, Entry& entry)
{
    auto fetch = std::make_shared<ovmmanagerdetail::Fetch>();
    fetch->core = self;
    fetch->id = nextFetch++;
    // The context's callback takes the raw pointer because the fetch owns the context, and a
    // shared one would form a cycle. Both lambdas therefore rely on the fetch handed to
    // WorkerThread::Start below staying alive for the run.
    ovmmanagerdetail::Fetch* raw = fetch.get();
    fetch->context = std::make_shared<OptionsVolumeMapStudyContext>(
        key,
        [raw](const OptionsVolumeMapStudyRequest& request, std::shared_ptr<OptionsVolumeMapStudyResponse> reply)
        {
            raw->answered = true;
            if (auto owner = raw->core.lock())
                owner->Finish(request, raw->id, std::move(reply));
        },
        client);
    entry.fetch = fetch->id;
    const bool started = WorkerThread::Start(
        [raw, key]
        {
            raw->context->Run();
            if (!raw->answered)
                if (auto owner = raw->core.lock())
                    owner->Finish(key, raw->id, nullptr);
        },
        fetch);
    if (!started)
        entry.fetch = 0; // nothing runs: the next subscription tries again
}

void OptionsVolumeMapStudyManager::Core::Finish(const OptionsVolumeMapStudyRequest& key, std::uint64_t fetch,
                                                std::shared_ptr<OptionsVolumeMapStudyResponse> reply)
{
    std::lock_guard<lockorder::OrderedLock> guard(lock);
    auto found = entries.find(key);
    if (found == entries.end())
        return; // every subscriber has left
    Entry& entry = found->second;
    // A success counts whichever fetch brought it. Say fetch 1 runs, the last subscriber leaves
    // and a new one starts fetch 2: if 1 succeeds, its reply is stored and told while entry.fetch
    // stays 2; if 1 fails, nobody hears of it.
    if (reply)
        entry.reply = reply;
    else if (entry.fetch != fetch)
        return; // an older fetch's failure says nothing of the running one
    if (entry.fetch == fetch)
        entry.fetch = 0;
    // Calling under the lock makes Unsubscribe wait for a round in progress. A callback that
    // subscribed or unsubscribed here would alter the map being walked.
    for (auto& [group, callback] : entry.subscribers)
        if (callback)
            callback(key, reply);
}

OptionsVolumeMapStudyManager& OptionsVolumeMapStudyManager::Instance()
{
    static OptionsVolumeMapStudyManager manager;
    return manager;
}

OptionsVolumeMapStudyManager::OptionsVolumeMapStudyManager(DataServiceClient* client)
    : m_core(std::make_shared<Core>())
{
    m_core->client = client;
}

OptionsVolumeMapStudyManager::~OptionsVolumeMapStudyManager() = default;

void OptionsVolumeMapStudyManager::SetClient(DataServiceClient* client)
{
    std::lock_guard<lockorder::OrderedLock> guard(m_core->lock);
    m_core->client = client;
}

std::string OptionsVolumeMapStudyManager::GetToken() const
{
    DataServiceClient* client = nullptr;
    {
        std::lock_guard<lockorder::OrderedLock> guard(m_core->lock);
        // Only the pointer is read under the lock; the client is asked for its token after the
        // release.
        client = m_core->client;
    }
    return (client != nullptr ? *client : DataServiceClient::GetInstance()).GetSessionToken();
}

void OptionsVolumeMapStudyManager::Subscribe(Callback callback, const OptionsVolumeMapStudyRequest& request,
                                             const void* group)
{
    std::lock_guard<lockorder::OrderedLock> guard(m_core->lock);
    auto [found, made] = m_core->entries.try_emplace(request);
    Core::Entry& entry = found->second;
    // A group that subscribes again to the same request replaces its callback and still counts
    // once.
    entry.subscribers[group] = callback;
    if (entry.reply)
    {
        if (callback)
            callback(request, entry.reply);
        return;
    }
    // Passes the map's own key and entry, which stay in place while other requests come and go.
    if (entry.fetch == 0) // new, or its last fetch failed
        m_core->StartFetch(m_core, found->first, entry);
}

void OptionsVolumeMapStudyManager::Unsubscribe(const OptionsVolumeMapStudyRequest& request, const void* group)
{
    std::lock_guard<lockorder::OrderedLock> guard(m_core->lock);
    auto found = m_core->entries.find(request);
    if (found == m_core->entries.end())
        return;
    found->second.subscribers.erase(group);
    if (found->second.subscribers.empty())
        m_core->entries.erase(found); // a reply still on its way is dropped
}

void OptionsVolumeMapStudyManager::OnResponse(const OptionsVolumeMapStudyRequest& key,
                                              std::shared_ptr<OptionsVolumeMapStudyResponse> reply)
{
    // Borrows the running fetch's id so that a null reply passes Finish's check for older fetches.
    // The lock is released first because Finish takes it itself.
    std::uint64_t fetch = 0;
    {
        std::lock_guard<lockorder::OrderedLock> guard(m_core->lock);
        auto found = m_core->entries.find(key);
        if (found != m_core->entries.end())
            fetch = found->second.fetch;
    }
    m_core->Finish(key, fetch, std::move(reply));
}

bool OptionsVolumeMapStudyManager::HasEntry(const OptionsVolumeMapStudyRequest& key) const
{
    std::lock_guard<lockorder::OrderedLock> guard(m_core->lock);
    return m_core->entries.count(key) != 0;
}

std::size_t OptionsVolumeMapStudyManager::GetSubscriberCount(const OptionsVolumeMapStudyRequest& key) const
{
    std::lock_guard<lockorder::OrderedLock> guard(m_core->lock);
    auto found = m_core->entries.find(key);
    return found == m_core->entries.end() ? 0 : found->second.subscribers.size();
}
