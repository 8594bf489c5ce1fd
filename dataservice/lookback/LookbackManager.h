#pragma once
// The process-wide owner of the as-of-date side of market data: per (date,
// symbol) the historical option chain and quote records, the registrations of
// the subscribers of each download, one download per request and its answer,
// which every connected subscriber receives. Live data (date -1) never comes
// here, except option values, which go to the live valuation worker.
//
// The manager's lock is a leaf: lists and quote records are locked, made and let go,
// and the answers' slots called, after it is released. Slots run on the download's
// thread and must not touch windows; each slot hears an answer once.

#include "core/data/FeedCallback.h"
#include "core/data/LockOrder.h"
#include "core/data/LookbackManagerInterface.h"
#include "core/data/OptionSpreadCalculatedNonsense.h"
#include "core/util/BoostSignal.h"
#include "dataservice/lookback/LookbackResponse.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

class CSnapshot;
class DataServiceClient;

using OptionValueCallback =
    std::function<void(const std::string& optionSymbol, const OptionSpreadCalculatedNonsense& values)>;

// The live valuation worker as the manager reaches it; the options layer
// installs it (LookbackManager::SetLiveValuation).
class ILiveOptionValuation
{
public:
    virtual ~ILiveOptionValuation() = default;
    // Queues the option for streaming valuation; the callback runs on the worker.
    virtual void Add(const std::string& underlyingSymbol, const std::string& optionSymbol,
                     OptionValueCallback callback, FeedUserWord user) = 0;
    // Disconnects the user's callbacks from every queued option.
    virtual void RemoveSubscriber(FeedUserWord user) = 0;
};

class LookbackManager : public ILookbackManager
{
public:
    using ResponseSlot = std::function<void(const LookbackResponse& response)>;

    static LookbackManager& GetInstance();

    // client: the data-service client of the downloads; null: the process-wide one.
    explicit LookbackManager(DataServiceClient* client = nullptr);
    ~LookbackManager() override;
    LookbackManager(const LookbackManager&) = delete;
    LookbackManager& operator=(const LookbackManager&) = delete;

    // The manager's own list of (symbol, date); created empty (state new) when missing.
    COptionList* GetOptionList(const std::string& symbol, int asOfDate) override;
    // A new handle (the caller's) on the quote record of (symbol, date).
    CSnapshot* GetSnapshot(const std::string& symbol, const std::string& underlying, int asOfDate) override;
    // The master handle of the quote record of (symbol, date); an existing record
    // keeps the underlying it was made with.
    std::shared_ptr<CSnapshot> FindOrCreateSnapshot(const std::string& symbol, const std::string& underlying,
                                                    int asOfDate);

    // The registration of (session token, symbol, date) for the user word: its own
    // if still held, else one held by another user word of the same key, else new.
    LookbackRegistration Subscribe(const std::string& symbol, int asOfDate, FeedUserWord user) override;
    // Calls the slot with the answer, at once when it is there. Starts the
    // download when the registered request has none running and no answer yet,
    // so a request whose download failed is asked for again.
    void Connect(const LookbackRegistration& request, LookbackSlot slot, FeedUserWord user) override;
    // The slot's connection; an empty one when nobody registered would hear the answer.
    boost::signals2::connection ConnectResponse(const LookbackRegistration& request, ResponseSlot slot,
                                                FeedUserWord user);

    void ReleaseSnapshot(CSnapshot* handle, LookbackRegistration request) override;
    void ReleaseOptionList(COptionList* list, OptionListCallback callback, FeedUserWord user,
                           LookbackRegistration request) override;
    void ReleaseDataSet(CDataSet* set, LookbackRegistration request) override;

    // Date -1: the live valuation worker. Any other date: the option's values from
    // the download of (underlying, date), the failed-valuation record (six
    // +infinity) when the chain does not hold the option. The slot stays connected
    // only while the user word holds a registration of (underlying, date)
    // elsewhere, normally its option-list subscription: subscribe that first.
    // Subscribing an option again replaces the user word's slot for it.
    void SubscribeOptionValue(const std::string& underlying, const std::string& optionSymbol,
                              OptionValueCallback callback, FeedUserWord user, int asOfDate);
    // Hands the user word to the live valuation worker; touches no lookback state.
    void ReleaseCachedValuation(FeedUserWord user);
    void SetLiveValuation(ILiveOptionValuation* valuation);

    // The completion of every download; a null response is a failed download.
    void OnResponse(const LookbackRequest& request, std::shared_ptr<LookbackResponse> response);

    // The earliest date the service serves; -1 until the login sets it.
    void SetEarliestDate(std::int32_t date);
    std::int32_t GetEarliestDate() const;

    // Sizes of the maps, for the connection window and tests.
    int GetDownloadCount() const;
    int GetSnapshotCount() const;
    int GetOptionListCount() const;
    // Slots connected to the downloads' answers.
    int GetResponseSlotCount() const;

private:
    using ResponseSignal = boost::signals2::signal<void(const LookbackResponse&),
                                                   boost::signals2::optional_last_value<void>, FeedUserWord>;
    using DateSymbol = std::pair<std::int32_t, std::string>;

    struct Download
    {
        std::shared_ptr<const LookbackResponse> response; // empty until the answer arrives
        std::shared_ptr<ResponseSignal> signal = std::make_shared<ResponseSignal>();
        bool running = false;
    };
    struct RegistryKey
    {
        LookbackRequest request;
        FeedUserWord user = 0;
        bool operator<(const RegistryKey& other) const;
    };
    struct Registration
    {
        std::weak_ptr<const LookbackRequest> registration;
        const LookbackRequest* address = nullptr; // identifies it once it has expired
    };
    struct SnapshotEntry
    {
        std::shared_ptr<CSnapshot> master;
        std::string underlying;
    };

    // The registration's end (its deleter): drops the user words that held it and,
    // with no slot left, the request's download, list and quote records.
    void Release(const LookbackRequest* request);
    // Lock held: what Release drops from the maps; the caller lets it go after the lock.
    void ReleaseLocked(const LookbackRequest* request, Download& ended, std::shared_ptr<COptionList>& list,
                       std::vector<std::shared_ptr<CSnapshot>>& masters);
    void StartDownload(const LookbackRequest& request);
    bool KeyInUse(const LookbackRequest& request) const;
    DataServiceClient& GetClient() const;
    static const LookbackRequest* RequestOf(const LookbackRegistration& registration);

    std::map<LookbackRequest, Download> m_downloads;
    std::map<RegistryKey, Registration> m_registry;
    mutable lockorder::OrderedLock m_lock{lockorder::RANK_LEAF, 0, "the look-back manager's lock"};
    std::map<DateSymbol, SnapshotEntry> m_snapshots;
    std::map<DateSymbol, std::shared_ptr<COptionList>> m_optionLists;
    // The option-value slot of each (request, user word, option), so that a new subscription
    // of the same option replaces the old slot rather than adding one.
    std::map<std::tuple<LookbackRequest, FeedUserWord, std::string>, boost::signals2::connection>
        m_valueSlots;
    std::atomic<std::int32_t> m_earliestDate{-1};
    DataServiceClient* m_client;
    std::atomic<ILiveOptionValuation*> m_liveValuation{nullptr};
};

// Start-up: the process-wide manager becomes the data model's historical side
// (SetLookbackManager) and takes the earliest date from the client's login reply;
// the volatility loader becomes the symbol headers' service (SetSymbolHeaderService).
void InstallLookbackServices(DataServiceClient& client);
