#pragma once
// Shares the daily options-volume table of an underlying between the charts
// that ask for it: one fetch per distinct request, its reply kept for the
// subscribers that come later. A failed fetch is told to the subscribers (an
// empty reply) and the next subscription of that request fetches again.

#include "dataservice/lookback/OptionsVolumeMapStudy.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

class DataServiceClient;

class OptionsVolumeMapStudyManager
{
public:
    // reply: null when the fetch failed. Runs under the manager lock (on a
    // worker thread, or inside Subscribe); it must not call back into the manager.
    using Callback = std::function<void(const OptionsVolumeMapStudyRequest& key,
                                        std::shared_ptr<OptionsVolumeMapStudyResponse> reply)>;

    static OptionsVolumeMapStudyManager& Instance();

    // client: null for the process-wide one.
    explicit OptionsVolumeMapStudyManager(DataServiceClient* client = nullptr);
    ~OptionsVolumeMapStudyManager();
    OptionsVolumeMapStudyManager(const OptionsVolumeMapStudyManager&) = delete;
    OptionsVolumeMapStudyManager& operator=(const OptionsVolumeMapStudyManager&) = delete;

    void SetClient(DataServiceClient* client);
    // The data-service session token of the client the fetches go to.
    std::string GetToken() const;

    // UI thread; never waits for the network. group identifies the subscriber
    // (the address of its own request). A stored reply is handed over at once.
    void Subscribe(Callback callback, const OptionsVolumeMapStudyRequest& request, const void* group);
    // Once it returns, no callback of this subscriber runs any more.
    void Unsubscribe(const OptionsVolumeMapStudyRequest& request, const void* group);

    // Worker side: the reply, or the failure, of one fetch of `key`.
    void OnResponse(const OptionsVolumeMapStudyRequest& key, std::shared_ptr<OptionsVolumeMapStudyResponse> reply);

    // For tests and diagnostics.
    bool HasEntry(const OptionsVolumeMapStudyRequest& key) const;
    std::size_t GetSubscriberCount(const OptionsVolumeMapStudyRequest& key) const;

    struct Core; // the state, kept alive by the fetches still running

private:
    std::shared_ptr<Core> m_core; // shared with the fetches still running
};
