#include "dataservice/lookback/LookbackManager.h"

#include "core/data/SnapshotCache.h"
#include "dataservice/DataServiceClient.h"
#include "dataservice/lookback/HistoricalVolatilityLoader.h"
#include "dataservice/lookback/LookbackContext.h"

#include <limits>
#include <mutex>

namespace lookbackmanagerdetail
{
using Guard = std::lock_guard<lockorder::OrderedLock>;

// What the live valuation gives for a quote it cannot solve.
OptionSpreadCalculatedNonsense FailedValuation()
{
    const double inf = std::numeric_limits<double>::infinity();
    return OptionSpreadCalculatedNonsense{inf, inf, inf, inf, inf, inf};
}
} // namespace lookbackmanagerdetail

bool LookbackManager::RegistryKey::operator<(const RegistryKey& other) const
{
    if (request < other.request)
        return true;
    if (other.request < request)
        return false;
    return user < other.user;
}

LookbackManager& LookbackManager::GetInstance()
{
    static LookbackManager instance;
    return instance;
}

LookbackManager::LookbackManager(DataServiceClient* client) : m_client(client) {}

// Downloads still running and registrations still held must be gone first.
// The answers and lists go before the quote records their master handles release.
LookbackManager::~LookbackManager()
{
    std::map<LookbackRequest, Download> downloads;
    std::map<DateSymbol, SnapshotEntry> snapshots;
    std::map<DateSymbol, std::shared_ptr<COptionList>> lists;
    {
        lookbackmanagerdetail::Guard guard(m_lock);
        downloads.swap(m_downloads);
        snapshots.swap(m_snapshots);
        lists.swap(m_optionLists);
        m_registry.clear();
        m_valueSlots.clear();
    }
    downloads.clear();
    snapshots.clear();
}

DataServiceClient& LookbackManager::GetClient() const
{
    return m_client ? *m_client : DataServiceClient::GetInstance();
}

const LookbackRequest* LookbackManager::RequestOf(const LookbackRegistration& registration)
{
    return static_cast<const LookbackRequest*>(registration.get());
}

// ---- Lists and quote records ---------------------------------------------------

COptionList* LookbackManager::GetOptionList(const std::string& symbol, int asOfDate)
{
    lookbackmanagerdetail::Guard guard(m_lock);
    std::shared_ptr<COptionList>& list = m_optionLists[{asOfDate, symbol}];
    if (!list)
        list = std::make_shared<COptionList>(symbol);
    return list.get();
}

// A new record is made, and its master handle taken, before the lock: a record's lock is
// never taken under the manager's. One made in vain (another thread got there first) goes
// after the lock is released.
std::shared_ptr<CSnapshot> LookbackManager::FindOrCreateSnapshot(const std::string& symbol,
                                                                 const std::string& underlying, int asOfDate)
{
    std::shared_ptr<CSnapshot> made;
    {
        lookbackmanagerdetail::Guard guard(m_lock);
        const auto found = m_snapshots.find({asOfDate, symbol});
        if (found != m_snapshots.end() && found->second.master)
            return found->second.master;
    }
    auto* cache = new CSnapshotCache(symbol);
    made = std::shared_ptr<CSnapshot>(cache->AddHandle(),
                                      [this](CSnapshot* handle) { ReleaseSnapshot(handle, nullptr); });
    std::shared_ptr<CSnapshot> master;
    {
        lookbackmanagerdetail::Guard guard(m_lock);
        SnapshotEntry& entry = m_snapshots[{asOfDate, symbol}];
        if (!entry.master)
        {
            entry.master = made;
            entry.underlying = underlying;
        }
        master = entry.master;
    }
    return master;
}

CSnapshot* LookbackManager::GetSnapshot(const std::string& symbol, const std::string& underlying,
                                        int asOfDate)
{
    // The master handle held here keeps the record alive while a handle is added.
    const std::shared_ptr<CSnapshot> master = FindOrCreateSnapshot(symbol, underlying, asOfDate);
    return master->GetOwner()->AddHandle();
}

// The record goes with its last handle: then its entry is gone, or this was the
// master, so no other thread can reach it. A handle is added only while the master is
// held, so the count cannot climb back from nothing; the record's own lock is enough.
void LookbackManager::ReleaseSnapshot(CSnapshot* handle, LookbackRegistration request)
{
    if (!handle)
        return;
    CSnapshotCache* cache = handle->GetOwner();
    int left = 0;
    {
        cache->Lock();
        cache->RemoveHandle(handle);
        left = cache->GetHandleCount();
        cache->Unlock();
    }
    delete handle;
    if (left == 0)
        delete cache;
}

void LookbackManager::ReleaseOptionList(COptionList* list, OptionListCallback callback, FeedUserWord user,
                                        LookbackRegistration request)
{
    std::shared_ptr<COptionList> held; // keeps the list alive between the two locks
    {
        lookbackmanagerdetail::Guard guard(m_lock);
        for (const auto& [key, entry] : m_optionLists)
            if (entry.get() == list)
                held = entry;
    }
    if (!held)
        return;
    list->Lock(); // the list's subscribers change under its lock
    list->RemoveSubscriber(callback, user);
    const bool unused = list->GetSubscriberCount() == 0;
    list->Unlock();
    if (!unused)
        return;
    {
        lookbackmanagerdetail::Guard guard(m_lock);
        for (auto it = m_optionLists.begin(); it != m_optionLists.end(); ++it)
            if (it->second == held)
            {
                m_optionLists.erase(it);
                break;
            }
    }
    held.reset(); // the list goes here, after the manager's lock
}

void LookbackManager::ReleaseDataSet(CDataSet* set, LookbackRegistration request)
{
    // Historical data sets are not served: the subscription only kept the request alive.
}

// ---- Registrations and downloads -----------------------------------------------

LookbackRegistration LookbackManager::Subscribe(const std::string& symbol, int asOfDate, FeedUserWord user)
{
    const LookbackRequest key{GetClient().GetSessionToken(), symbol, asOfDate};
    lookbackmanagerdetail::Guard guard(m_lock);
    const auto own = m_registry.find(RegistryKey{key, user});
    if (own != m_registry.end())
    {
        if (std::shared_ptr<const LookbackRequest> alive = own->second.registration.lock())
            return alive;
    }
    std::shared_ptr<const LookbackRequest> registration;
    for (auto it = m_registry.lower_bound(RegistryKey{key, 0});
         it != m_registry.end() && it->first.request == key; ++it)
    {
        registration = it->second.registration.lock();
        if (registration)
            break;
    }
    if (!registration)
    {
        registration = std::shared_ptr<const LookbackRequest>(new LookbackRequest(key),
                                                              [this](const LookbackRequest* request)
                                                              {
                                                                  Release(request);
                                                                  delete request;
                                                              });
    }
    m_registry[RegistryKey{key, user}] = Registration{registration, registration.get()};
    return registration;
}

void LookbackManager::Connect(const LookbackRegistration& request, LookbackSlot slot, FeedUserWord user)
{
    if (!slot)
        return;
    ConnectResponse(
        request, [slot = std::move(slot)](const LookbackResponse& response) { slot(response); }, user);
}

boost::signals2::connection LookbackManager::ConnectResponse(const LookbackRegistration& registration,
                                                             ResponseSlot slot, FeedUserWord user)
{
    const LookbackRequest* request = RequestOf(registration);
    if (!request || !slot)
        return {};
    // The answer is delivered after the manager's lock is let go, by the download's thread or by
    // this one when the answer was there; a slot connected between the two hears it once.
    auto heard = std::make_shared<std::atomic<bool>>(false);
    ResponseSlot once = [heard, slot = std::move(slot)](const LookbackResponse& response)
    {
        if (!heard->exchange(true))
            slot(response);
    };
    bool start = false;
    std::shared_ptr<const LookbackResponse> answered;
    boost::signals2::connection connection;
    {
        lookbackmanagerdetail::Guard guard(m_lock);
        auto it = m_downloads.find(*request);
        if (it == m_downloads.end())
        {
            // Nobody registered would hear the answer: nothing to fetch.
            if (!m_registry.count(RegistryKey{*request, user}))
                return {};
            it = m_downloads.emplace(*request, Download{}).first;
        }
        Download& download = it->second;
        connection = download.signal->connect(user, once, boost::signals2::at_back);
        if (download.response)
            answered = download.response;
        else if (!download.running)
            start = download.running = true;
    }
    if (answered)
        once(*answered);
    if (start)
        StartDownload(*request);
    return connection;
}

void LookbackManager::StartDownload(const LookbackRequest& request)
{
    const LookbackRequest key = request;
    auto context = std::make_shared<LookbackContext>(
        key,
        [this](const LookbackRequest& done, std::shared_ptr<LookbackResponse> response)
        { OnResponse(done, std::move(response)); },
        *this, GetClient());
    if (!LookbackContext::Start(context))
        OnResponse(key, nullptr);
}

// The slots lock lists and quote records and take their subscribers' locks: they are called
// after the manager's lock is let go.
void LookbackManager::OnResponse(const LookbackRequest& request, std::shared_ptr<LookbackResponse> response)
{
    std::shared_ptr<ResponseSignal> signal;
    {
        lookbackmanagerdetail::Guard guard(m_lock);
        const auto it = m_downloads.find(request);
        if (it == m_downloads.end())
            return;
        it->second.running = false;
        if (!response)
            return; // failed: the next Connect asks again
        it->second.response = response;
        // A slot may end the request and so the entry: the emission keeps its own copies.
        signal = it->second.signal;
    }
    (*signal)(*response);
}

// Lock held. Another live registration of the same underlying and date (a later
// one, or one of another session) still needs the list and the quote records.
bool LookbackManager::KeyInUse(const LookbackRequest& request) const
{
    const LookbackRequest first{std::string(), request.symbol, request.asOfDate};
    for (auto it = m_registry.lower_bound(RegistryKey{first, 0}); it != m_registry.end(); ++it)
    {
        const LookbackRequest& held = it->first.request;
        if (held.symbol != request.symbol || held.asOfDate != request.asOfDate)
            break;
        if (!it->second.registration.expired())
            return true;
    }
    return false;
}

// What the request held (its answer, list and master handles) goes after the lock is
// released: letting go of a list or a quote record takes its lock.
void LookbackManager::Release(const LookbackRequest* request)
{
    // Declared so that the answer and the list go before the quote records.
    std::vector<std::shared_ptr<CSnapshot>> masters;
    std::shared_ptr<COptionList> list;
    Download ended;
    lookbackmanagerdetail::Guard guard(m_lock);
    ReleaseLocked(request, ended, list, masters);
}

void LookbackManager::ReleaseLocked(const LookbackRequest* request, Download& ended,
                                    std::shared_ptr<COptionList>& list,
                                    std::vector<std::shared_ptr<CSnapshot>>& masters)
{
    std::vector<FeedUserWord> users;
    for (auto it = m_registry.lower_bound(RegistryKey{*request, 0});
         it != m_registry.end() && it->first.request == *request;)
    {
        if (it->second.address == request)
        {
            users.push_back(it->first.user);
            it = m_registry.erase(it);
        }
        else
        {
            ++it;
        }
    }
    for (FeedUserWord user : users)
        for (auto slot = m_valueSlots.lower_bound({*request, user, std::string()});
             slot != m_valueSlots.end() && std::get<0>(slot->first) == *request &&
             std::get<1>(slot->first) == user;)
            slot = m_valueSlots.erase(slot);
    const auto download = m_downloads.find(*request);
    if (download != m_downloads.end())
    {
        for (FeedUserWord user : users)
            download->second.signal->disconnect(user);
        if (download->second.signal->num_slots() > 0)
            return;
    }
    if (KeyInUse(*request))
        return;
    if (download != m_downloads.end())
    {
        ended = std::move(download->second);
        m_downloads.erase(download);
    }
    const auto listEntry = m_optionLists.find({request->asOfDate, request->symbol});
    if (listEntry != m_optionLists.end())
    {
        list = std::move(listEntry->second);
        m_optionLists.erase(listEntry);
    }
    for (auto it = m_snapshots.lower_bound({request->asOfDate, std::string()});
         it != m_snapshots.end() && it->first.first == request->asOfDate;)
    {
        if (it->second.underlying == request->symbol)
        {
            masters.push_back(std::move(it->second.master));
            it = m_snapshots.erase(it);
        }
        else
        {
            ++it;
        }
    }
}

// ---- Option values -------------------------------------------------------------

void LookbackManager::SubscribeOptionValue(const std::string& underlying, const std::string& optionSymbol,
                                           OptionValueCallback callback, FeedUserWord user, int asOfDate)
{
    if (asOfDate == -1)
    {
        if (ILiveOptionValuation* valuation = m_liveValuation.load())
            valuation->Add(underlying, optionSymbol, std::move(callback), user);
        return;
    }
    if (!callback)
        return;
    const LookbackRegistration registration = Subscribe(underlying, asOfDate, user);
    const LookbackRequest* request = RequestOf(registration);
    if (!request)
        return;
    const auto key = std::make_tuple(*request, user, optionSymbol);
    {
        // Views subscribe their visible options again on every scroll: the option's old slot goes.
        lookbackmanagerdetail::Guard guard(m_lock);
        const auto old = m_valueSlots.find(key);
        if (old != m_valueSlots.end())
        {
            old->second.disconnect();
            m_valueSlots.erase(old);
        }
    }
    boost::signals2::connection connection = ConnectResponse(
        registration,
        [callback, optionSymbol](const LookbackResponse& response)
        {
            OptionSpreadCalculatedNonsense values = lookbackmanagerdetail::FailedValuation();
            for (const LookbackOption& option : response.lookbackOptions)
            {
                if (option.option && option.option->symbol == optionSymbol)
                {
                    values = *option.values;
                    break;
                }
            }
            callback(optionSymbol, values);
        },
        user);
    if (connection.connected())
    {
        lookbackmanagerdetail::Guard guard(m_lock);
        m_valueSlots[key] = connection;
    }
}

void LookbackManager::ReleaseCachedValuation(FeedUserWord user)
{
    if (ILiveOptionValuation* valuation = m_liveValuation.load())
        valuation->RemoveSubscriber(user);
}

void LookbackManager::SetLiveValuation(ILiveOptionValuation* valuation)
{
    m_liveValuation.store(valuation);
}

// ---- Earliest date and counts --------------------------------------------------

void LookbackManager::SetEarliestDate(std::int32_t date)
{
    m_earliestDate.store(date);
}

std::int32_t LookbackManager::GetEarliestDate() const
{
    return m_earliestDate.load();
}

int LookbackManager::GetDownloadCount() const
{
    lookbackmanagerdetail::Guard guard(m_lock);
    return static_cast<int>(m_downloads.size());
}

int LookbackManager::GetSnapshotCount() const
{
    lookbackmanagerdetail::Guard guard(m_lock);
    return static_cast<int>(m_snapshots.size());
}

int LookbackManager::GetOptionListCount() const
{
    lookbackmanagerdetail::Guard guard(m_lock);
    return static_cast<int>(m_optionLists.size());
}

int LookbackManager::GetResponseSlotCount() const
{
    lookbackmanagerdetail::Guard guard(m_lock);
    std::size_t slots = 0;
    for (const auto& [request, download] : m_downloads)
        slots += download.signal->num_slots();
    return static_cast<int>(slots);
}

void InstallLookbackServices(DataServiceClient& client)
{
    LookbackManager& manager = LookbackManager::GetInstance();
    SetLookbackManager(&manager);
    client.SetEarliestDateSink([&manager](std::int32_t date) { manager.SetEarliestDate(date); });
    SetSymbolHeaderService(&SymbolHeaderService::GetInstance());
}
