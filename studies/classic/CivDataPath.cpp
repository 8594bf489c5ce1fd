/*
 * Fetches a volatility series from the data service and hands it to a study across two threads.
 * Request registers a new request as the current one and sends it; OnReply accepts a reply only if
 * it belongs to that request, stores it and queues the study. The study then learns of it through
 * TakeFullRecalc, reads it with GetReply and copies values with MergeCivSeries. All shared state
 * sits in a Link guarded by its own lock, which callbacks reach through a weak pointer.
 */
#include "studies/classic/CivDataPath.h"

#include "chart/ChartInfo.h"
#include "core/data/DataSet.h"
#include "core/data/Field.h"
#include "dataservice/DataServiceClient.h"
#include "studies/framework/Study.h"

#include <atomic>

namespace
{
std::atomic<DataServiceClient*> g_civClient{nullptr};

DataServiceClient& CivClient()
{
    // Null stands for the program's own client, so the override needs no separate flag.
    DataServiceClient* client = g_civClient.load();
    return client != nullptr ? *client : DataServiceClient::GetInstance();
}
} // namespace

void SetCivRequestClient(DataServiceClient* client)
{
    g_civClient.store(client);
}

void MergeCivSeries(const GroupStrengthReply& reply, const std::string& symbol, const std::string& code,
                    const CDataSet& set, CField& output, int start, int n)
{
    const Json::Value& data = reply.FindSymbolData(symbol);
    // Held over the whole loop so that the bars' times cannot change between reads.
    DataSetLock lock(&set);
    for (int i = std::max(start, 0); i < n; ++i)
    {
        double value = NO_VALUE;
        if (GroupStrengthReply::GetValue(data, set.GetTime(i), code, value))
            output[i] = value;
    }
    // The count is set even if no bar had a value; unmatched cells below n then count with their
    // old contents.
    output.SetCount(n);
}

CCivDataPath::CCivDataPath(CStudy& study) : m_link(std::make_shared<Link>())
{
    m_link->study = &study;
}

CCivDataPath::~CCivDataPath()
{
    // Waits for an OnReply that is already using the study; one that gets the lock later finds a
    // null study and stops.
    std::lock_guard guard(m_link->lock);
    m_link->study = nullptr;
    m_link->current = nullptr;
    m_link->complete.reset();
}

void CCivDataPath::Request(const std::string& symbol, const std::vector<std::string>& codes, int barCount)
{
    // The callback holds the link weakly, so a pending request does not keep it alive.
    const std::weak_ptr<Link> link = m_link;
    auto request = std::make_shared<CGroupStrengthRequest>([link](std::shared_ptr<CGroupStrengthRequest> done)
                                                           { OnReply(link, done); });
    request->barCount = barCount;
    for (const std::string& code : codes)
        request->AddField(code);
    request->AddSymbol(symbol);
    {
        // The reply handler compares against the current request on its thread.
        std::lock_guard guard(m_link->lock);
        // Recorded before sending, or a quick reply would not match and would be dropped. The lock
        // is released before the send because the reply handler takes it too.
        m_link->current = request.get();
        m_link->complete.reset();
    }
    CivClient().RequestGroupStrength(request);
}

void CCivDataPath::Release()
{
    std::lock_guard guard(m_link->lock);
    m_link->current = nullptr;
    m_link->complete.reset();
    m_link->recalcDue = false;
}

bool CCivDataPath::TakeFullRecalc()
{
    std::lock_guard guard(m_link->lock);
    // Read and cleared under one lock, so a reply arriving in between is not lost.
    const bool due = m_link->recalcDue;
    m_link->recalcDue = false;
    return due;
}

std::shared_ptr<const CGroupStrengthRequest> CCivDataPath::GetReply() const
{
    std::lock_guard guard(m_link->lock);
    // The caller's shared pointer keeps the reply alive even if a later Request or Release drops
    // it here.
    return m_link->complete;
}

bool CCivDataPath::HasRequest() const
{
    std::lock_guard guard(m_link->lock);
    return m_link->current != nullptr;
}

// Worker thread: records the reply and queues the study; the outputs are
// written only by the calculation that follows on the UI thread.
void CCivDataPath::OnReply(const std::weak_ptr<Link>& weak,
                           const std::shared_ptr<CGroupStrengthRequest>& request)
{
    const std::shared_ptr<Link> link = weak.lock();
    if (!link || !request)
        return;
    // Held while queueing so that the study (and its chart) cannot go away meanwhile.
    std::lock_guard guard(link->lock);
    if (link->study == nullptr || link->current != request.get() || !request->valid)
        return;
    link->complete = request;
    link->recalcDue = true;
    if (CChartInfo* chart = link->study->chart)
        chart->QueueSegmentRefresh2(link->study);
}
