/*
 * Obtains a symbol's historical volatilities in percent, from the data service or, when its six
 * figures are all 0, from the closes of a price data set. StartSymbolHeaderRequest creates a
 * loader with a disarm handle and has RequestRunner run it in a shared task group. OnResponse
 * either delivers the reply's figures or turns to ComputeFromBars, which subscribes to a data set
 * and waits for its bars. m_lock guards the callbacks and the ownership of that set, so a disarm
 * from another thread can end the wait and silence the loader.
 */
#include "dataservice/lookback/HistoricalVolatilityLoader.h"

#include "core/data/DataFeed.h"
#include "core/data/DataSet.h"
#include "core/util/DateTime.h"
#include "core/util/JsonAccess.h"
#include "core/util/QueryText.h"
#include "dataservice/DataServiceClient.h"
#include "platform/system/TaskGroup.h"

#include <cfloat>
#include <cmath>
#include <mutex>
#include <vector>

namespace volatilityloaderdetail
{
using Guard = std::lock_guard<lockorder::OrderedLock>;

// About 15.87: a deviation of 0.01 per return becomes 0.1587, reported as 15.87 percent.
const double kAnnualisationFactor = std::sqrt(252.0);
// Numbers of returns, matched by position with the targets in ComputeVolatilityFromBars; change
// both lists together.
const int kPeriods[6] = {5, 20, 45, 60, 90, 180};

// A fraction from the service in percent; a missing value stays missing.
double Percent(const Json::Value& reply, const char* key)
{
    // 0.25 becomes 25. Scaling DBL_MIN as well would give a number that later tests no longer
    // recognise as missing.
    const double value = JsonGetDouble(reply, key);
    return value == DBL_MIN ? DBL_MIN : value * 100.0;
}

// ln(x / the last present close before it); 0 when either is 0; missing where
// x or every earlier close is missing.
std::vector<double> LogReturns(const CField& closes)
{
    // One cell per close, so positions match. Closes of 100, missing, 110 give missing, missing,
    // ln(1.1) = 0.0953: the gap is bridged, and the first close has no return.
    std::vector<double> returns(static_cast<std::size_t>(std::max(closes.count(), 0)), DBL_MIN);
    double previous = DBL_MIN;
    for (int i = 0; i < closes.count(); ++i)
    {
        const double x = closes.value(i);
        if (x == DBL_MIN)
            continue;
        // A close of 0 also becomes the next previous one, so 100, 0, 110 gives 0 in both later
        // cells instead of an infinity.
        if (previous != DBL_MIN)
            returns[static_cast<std::size_t>(i)] =
                (x == 0.0 || previous == 0.0) ? 0.0 : std::log(x / previous);
        previous = x;
    }
    return returns;
}

// Over the last n cells (missing ones skipped): sqrt((Q - S^2 / n) / (n - 1)),
// annualised. Returns that sum to exactly 0 still vary; only a period without
// any return gives 0.
double LatestVolatility(const std::vector<double>& returns, int n)
{
    const std::size_t count = returns.size();
    // With 3 returns and n = 5 the unsigned difference would wrap, so the window starts at 0.
    const std::size_t first = count > static_cast<std::size_t>(n) ? count - static_cast<std::size_t>(n) : 0;
    double sum = 0.0;
    double squares = 0.0;
    int present = 0;
    for (std::size_t i = first; i < count; ++i)
    {
        if (returns[i] == DBL_MIN)
            continue;
        sum += returns[i];
        squares += returns[i] * returns[i];
        ++present;
    }
    // n below 2 would make the divisor n - 1 zero or negative.
    if (present == 0 || n < 2)
        return 0.0;
    // n stays the full period, so a skipped cell weighs like a return of 0. For n = 5 and returns
    // 0.01, -0.01, 0.01, -0.01, 0: Q = 0.0004, S = 0, the variance is 0.0001 and the result 0.01 *
    // 15.87 = 0.1587.
    const double variance = (squares - sum * sum / n) / (n - 1);
    // Rounding can leave a tiny negative variance when the returns are all equal; that gives 0,
    // not a NaN.
    return variance > 0.0 ? std::sqrt(variance) * kAnnualisationFactor : 0.0;
}

// One group for the process, created on first use, so WaitForAll covers the tasks of every
// RequestRunner.
CTaskGroup& Tasks()
{
    static CTaskGroup tasks;
    return tasks;
}
} // namespace volatilityloaderdetail

// Does not lock the set itself; ComputeFromBars holds the set's lock around the call. Without a
// close field the returns are empty and all six figures are 0.
SymbolVolatilityInfo ComputeVolatilityFromBars(const CDataSet& set)
{
    namespace d = volatilityloaderdetail;
    SymbolVolatilityInfo info;
    info.symbol = set.GetSymbol();
    info.date = TodayLocal();
    const CField* closes = set.GetField(COL_CLOSE);
    const std::vector<double> returns = closes ? d::LogReturns(*closes) : std::vector<double>();
    double* targets[6] = {&info.hv5, &info.hv20, &info.hv45, &info.hv60, &info.hv90, &info.hv180};
    for (int i = 0; i < 6; ++i)
        *targets[i] = 100.0 * d::LatestVolatility(returns, d::kPeriods[i]);
    return info;
}

HistoricalVolatilityLoader::HistoricalVolatilityLoader(SymbolHeaderRequest request, Completion completion,
                                                       MessageFunction message, DataServiceClient* client,
                                                       IDataFeed* feed)
    : m_request(std::move(request)), m_completion(std::move(completion)), m_message(std::move(message)),
      m_client(client), m_feed(feed)
{
}

HistoricalVolatilityLoader::~HistoricalVolatilityLoader()
{
    // The feed was given this object's address as its user word, so the subscription has to end
    // before the object does.
    CDataSet* set = nullptr;
    {
        volatilityloaderdetail::Guard guard(m_lock);
        set = TakeDataSet();
    }
    UnsubscribeDataSet(set);
}

IDataFeed* HistoricalVolatilityLoader::GetFeed() const
{
    return m_feed ? m_feed : GetDataFeed();
}

std::shared_ptr<void>
HistoricalVolatilityLoader::MakeDisarmHandle(const std::shared_ptr<HistoricalVolatilityLoader>& loader)
{
    std::weak_ptr<HistoricalVolatilityLoader> weak = loader;
    return std::shared_ptr<void>(new int(0),
                                 [weak](void* token)
                                 {
                                     delete static_cast<int*>(token);
                                     if (const std::shared_ptr<HistoricalVolatilityLoader> alive =
                                             weak.lock())
                                         alive->Disarm();
                                 });
}

void HistoricalVolatilityLoader::Disarm()
{
    CDataSet* set = nullptr;
    {
        volatilityloaderdetail::Guard guard(m_lock);
        // Set in the same locked step that takes the data set: ComputeFromBars either has stored
        // its set already, and it is taken here, or sees the flag and gives the set back itself.
        m_disarmed = true;
        set = TakeDataSet();
        m_completion = nullptr;
        m_message = nullptr;
        m_barsEvent.SetEvent(); // a wait for bars ends at once: nobody would hear its outcome
    }
    UnsubscribeDataSet(set);
}

// Lock held. The data set is taken once, by whoever gets here first, and only that one gives
// it back.
CDataSet* HistoricalVolatilityLoader::TakeDataSet()
{
    CDataSet* set = m_dataSet;
    m_dataSet = nullptr;
    m_watched.store(nullptr);
    return set;
}

// Takes the feed's registry: never with the loader's lock held.
void HistoricalVolatilityLoader::UnsubscribeDataSet(CDataSet* set)
{
    if (!set)
        return;
    if (IDataFeed* feed = GetFeed())
        feed->UnsubscribeDataSet(set, &HistoricalVolatilityLoader::OnDataSet,
                                 reinterpret_cast<FeedUserWord>(this));
}

std::string HistoricalVolatilityLoader::BuildQuery() const
{
    std::string query;
    AppendQueryValue(query, "&symbol=", m_request.symbol);
    if (m_request.asOfDate != -1)
        AppendQueryValue(query, "&asofdate=", m_request.asOfDate);
    return query;
}

void HistoricalVolatilityLoader::Run()
{
    // An existing reply object marks a request already made; a second run sends nothing.
    if (m_reply)
        return;
    m_reply = std::make_shared<CSymbolHeaderResponse>();
    m_call = std::make_shared<CSymbolHeaderRequest>(
        m_reply, [this](std::shared_ptr<CSymbolHeaderResponse> reply) { OnResponse(std::move(reply)); },
        BuildQuery());
    DataServiceClient& client = m_client ? *m_client : DataServiceClient::GetInstance();
    client.ExecuteRequest(*m_call);
}

void HistoricalVolatilityLoader::OnResponse(std::shared_ptr<CSymbolHeaderResponse> reply)
{
    namespace d = volatilityloaderdetail;
    if (!reply || !reply->ok)
        return;
    const Json::Value& values = reply->reply;
    SymbolVolatilityInfo info;
    info.statusText = "1";
    info.thirdText = info.fourthText = info.fifthText = "0";
    info.symbol = JsonGetString(values, "Symbol");
    info.hv5 = d::Percent(values, "HV5");
    info.hv20 = d::Percent(values, "HV20");
    info.hv45 = d::Percent(values, "HV45");
    info.hv60 = d::Percent(values, "HV60");
    info.hv90 = d::Percent(values, "HV90");
    info.hv180 = d::Percent(values, "HV180");
    info.civCall = d::Percent(values, "CIVCall");
    info.civPut = d::Percent(values, "CIVPut");
    const double historical[6] = {info.hv5, info.hv20, info.hv45, info.hv60, info.hv90, info.hv180};
    for (double value : historical)
    {
        // One figure other than exactly 0 is enough to deliver the reply as it stands; the CIV
        // figures have no say. When the closes are used instead, the reply's CIV figures are not
        // carried over.
        if (value != 0.0)
        {
            Deliver(info);
            return;
        }
    }
    ComputeFromBars();
}

void HistoricalVolatilityLoader::Deliver(const SymbolVolatilityInfo& info)
{
    // The completion runs with the lock held, so Disarm waits for a call in progress and none
    // starts after it.
    volatilityloaderdetail::Guard guard(m_lock);
    if (m_completion)
        m_completion(m_request, info);
}

void HistoricalVolatilityLoader::OnDataSet(CBN_type code, CDataSet* set, FeedUserWord user)
{
    auto* loader = reinterpret_cast<HistoricalVolatilityLoader*>(user);
    // Works without the loader's lock and only wakes the waiting thread; whether the bars are
    // loaded is tested after the wait.
    if (loader && set && set == loader->m_watched.load())
        loader->m_barsEvent.SetEvent();
}

// The feed's registry and the data set's lock are taken with the loader's lock released: the
// loader owns the set between taking it here and giving it back, so a disarm meanwhile does
// not release it under the reading (it finds no set to release).
void HistoricalVolatilityLoader::ComputeFromBars()
{
    IDataFeed* feed = GetFeed();
    {
        volatilityloaderdetail::Guard guard(m_lock);
        if (m_disarmed || !feed)
            return;
    }
    CDataSet* subscribed = feed->GetDataSet(m_request.symbol, 0, false, 100, 0, 0);
    if (!subscribed)
        return;
    // Stored before subscribing, so a notification that arrives during the subscription is already
    // recognised.
    m_watched.store(subscribed);
    feed->SubscribeDataSet(subscribed, &HistoricalVolatilityLoader::OnDataSet,
                           reinterpret_cast<FeedUserWord>(this));
    bool kept = false;
    {
        volatilityloaderdetail::Guard guard(m_lock);
        // A disarm since the first test found no m_dataSet to take, so the set is still this
        // method's to give back.
        if (!m_disarmed)
        {
            m_dataSet = subscribed;
            kept = true;
        }
        else
            m_watched.store(nullptr);
    }
    if (!kept)
    {
        UnsubscribeDataSet(subscribed); // disarmed meanwhile
        return;
    }
    // Ends on a notification, on Disarm or at the time limit. The lock must be free here, or
    // Disarm could not get in to signal.
    const bool signalled = m_barsEvent.Wait(m_barWaitMs) == WAIT_OBJECT_0;
    CDataSet* set = nullptr;
    {
        volatilityloaderdetail::Guard guard(m_lock);
        set = TakeDataSet();
    }
    if (!set)
        return; // disarmed meanwhile
    set->Lock();
    // A notification alone is not enough, and after a time-out the state is not consulted. State
    // and bars are read under one hold of the set's lock, so they belong together.
    const bool loaded = signalled && set->GetState() == DATASET_LOADED;
    SymbolVolatilityInfo info;
    if (loaded)
        info = ComputeVolatilityFromBars(*set);
    set->Unlock();
    // The figures are already in info, so the set can go back before the completion runs.
    UnsubscribeDataSet(set);
    if (loaded)
        Deliver(info);
    else
    {
        volatilityloaderdetail::Guard guard(m_lock);
        if (m_message)
            m_message("No Data Found");
    }
}

RequestRunner::RequestRunner(HistoricalVolatilityLoader* loader,
                             std::shared_ptr<HistoricalVolatilityLoader> shared)
    : m_loader(loader), m_shared(std::move(shared))
{
}

void RequestRunner::Run()
{
    // Copied to locals because the runner may be a temporary that is gone before the task starts.
    // keep holds the loader alive for the task; with a null shared pointer the caller has to do
    // that.
    HistoricalVolatilityLoader* loader = m_loader;
    std::shared_ptr<HistoricalVolatilityLoader> keep = m_shared;
    volatilityloaderdetail::Tasks().Run(
        [loader, keep]
        {
            try
            {
                if (loader)
                    loader->Run();
            }
            catch (...)
            {
                // The chore's edge: a failed load delivers nothing.
            }
        });
}

void RequestRunner::WaitForAll()
{
    try
    {
        volatilityloaderdetail::Tasks().Wait();
    }
    catch (...)
    {
    }
}

SymbolHeaderService& SymbolHeaderService::GetInstance()
{
    static SymbolHeaderService instance;
    return instance;
}

SymbolHeaderService::SymbolHeaderService(DataServiceClient* client, IDataFeed* feed)
    : m_client(client), m_feed(feed)
{
}

std::shared_ptr<void> SymbolHeaderService::StartSymbolHeaderRequest(const std::string& symbol,
                                                                    int asOfYyyymmdd, Completion completion)
{
    DataServiceClient& client = m_client ? *m_client : DataServiceClient::GetInstance();
    SymbolHeaderRequest request{symbol, asOfYyyymmdd, client.GetSessionToken()};
    // No message callback is passed, so a caller of this service hears nothing when the bars do
    // not load.
    auto loader = std::make_shared<HistoricalVolatilityLoader>(
        std::move(request),
        [completion](SymbolHeaderRequest, SymbolVolatilityInfo info)
        {
            if (completion)
                completion(std::make_shared<const SymbolHeaderResponse>(std::move(info)));
        },
        nullptr, &client, m_feed);
    // The caller must keep this handle for as long as it wants the answer: releasing the last copy
    // disarms the loader and also ends a wait for bars.
    std::shared_ptr<void> disarm = HistoricalVolatilityLoader::MakeDisarmHandle(loader);
    RequestRunner(loader.get(), loader).Run();
    return disarm;
}
