#pragma once
// The continuous implied volatility (CIV) of the volatility studies: a daily
// series per symbol in three variants (mean "civm", calls "cciv", puts
// "cpiv") that the data service publishes and the program only shows. A
// study fetches it with one group-strength request per bound data set or
// confirmed dialog (never per tick), keeps the reply and copies the values
// into its outputs bar by bar by date during its calculations.
//
// Threads: requests are made and replies read on the UI thread; the reply
// arrives on a data-service worker, which only records it and queues the
// study on its chart for a full recalculation. The record is tied to the
// study's lifetime: once the study is gone a late reply does nothing.

#include "core/data/LockOrder.h"
#include "dataservice/GroupStrengthRequest.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CDataSet;
class CField;
class CStudy;
class DataServiceClient;

// The client that volatility requests go to: the program's own unless a
// test points them elsewhere (null restores the program's).
void SetCivRequestClient(DataServiceClient* client);

// The series code of each CIV kind (0 mean, 1 calls, 2 puts), in request order.
inline const std::vector<std::string>& AllCivCodes()
{
    static const std::vector<std::string> codes = {"civm", "cciv", "cpiv"};
    return codes;
}

// Copies the code's value of every bar from `start` to n - 1 whose date the
// symbol's reply data holds into `output` (cells of other bars keep what
// they hold) and sets the output's count to n. The output must hold n cells.
void MergeCivSeries(const GroupStrengthReply& reply, const std::string& symbol, const std::string& code,
                    const CDataSet& set, CField& output, int start, int n);

class CCivDataPath
{
public:
    explicit CCivDataPath(CStudy& study);
    // Detaches the study: a reply still in flight then does nothing.
    ~CCivDataPath();
    CCivDataPath(const CCivDataPath&) = delete;
    CCivDataPath& operator=(const CCivDataPath&) = delete;

    // UI thread. A new request for the codes of one symbol over the last
    // `barCount` bars replaces the current one (a replaced request may still
    // finish; its reply is dropped).
    void Request(const std::string& symbol, const std::vector<std::string>& codes, int barCount);
    // Drops the current request and its reply.
    void Release();
    // UI thread: true once after a reply arrived; the study then recomputes every bar.
    bool TakeFullRecalc();
    // The complete reply of the current request; null while none arrived,
    // after a failed or empty reply and after a release.
    std::shared_ptr<const CGroupStrengthRequest> GetReply() const;
    // Whether a request was made since the last release.
    bool HasRequest() const;

private:
    struct Link
    {
        lockorder::OrderedLock lock{lockorder::RANK_VIEW, lockorder::ORDER_STUDIES + 10,
                                    "a study's group-strength reply"};
        CStudy* study = nullptr;
        const CGroupStrengthRequest* current = nullptr;
        std::shared_ptr<const CGroupStrengthRequest> complete;
        bool recalcDue = false;
    };
    static void OnReply(const std::weak_ptr<Link>& link,
                        const std::shared_ptr<CGroupStrengthRequest>& request);

    std::shared_ptr<Link> m_link;
};
