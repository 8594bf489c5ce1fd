#include "studies/classic/CompareDataSet.h"

#include "chart/ChartInfo.h"
#include "core/data/DataFeed.h"
#include "core/data/DataSet.h"
#include "studies/framework/Study.h"

#include <algorithm>
#include <cstdint>

namespace
{
void CompareDataSetCallback(CBN_type, CDataSet*, FeedUserWord user)
{
    // Feed thread: nothing but asking the chart to bring the study back.
    auto* study = reinterpret_cast<CStudy*>(user);
    if (study->chart != nullptr)
        study->chart->QueueSegmentRefresh2(study);
}
} // namespace

CCompareDataSet::CCompareDataSet(CStudy& study) : m_study(study) {}

CCompareDataSet::~CCompareDataSet()
{
    Release();
}

void CCompareDataSet::Release()
{
    if (m_set != nullptr && m_feed != nullptr)
        m_feed->UnsubscribeDataSet(m_set, &CompareDataSetCallback, reinterpret_cast<FeedUserWord>(&m_study));
    m_set = nullptr;
    m_feed = nullptr;
}

void CCompareDataSet::MarkReset()
{
    lastIndex = 0;
    m_resetPending = true;
}

CDataSet* CCompareDataSet::Fetch(const std::string& symbol)
{
    CChartInfo* chart = m_study.chart;
    CDataSet* own = chart != nullptr ? chart->GetDataSet() : nullptr;
    if (own == nullptr)
        return nullptr;
    if (m_resetPending)
    {
        Release();
        m_resetPending = false;
    }
    else if (m_set != nullptr)
        return m_set;
    own->Lock();
    const int bars = own->GetCount();
    own->Unlock();
    IDataFeed* feed = GetDataFeed();
    if (symbol.empty() || bars <= 0 || feed == nullptr)
        return nullptr;
    // No set lock is held here: the feed takes its registry lock before a set's.
    m_set = feed->GetDataSet(symbol, own->GetInterval(), own->IsIntradaySession(), chart->barsToLoad,
                             own->GetExtraKey(), own->GetPriceSide());
    if (m_set == nullptr)
        return nullptr;
    m_feed = feed;
    // A set already loaded calls back at once, which queues the comparison.
    feed->SubscribeDataSet(m_set, &CompareDataSetCallback, reinterpret_cast<FeedUserWord>(&m_study));
    return nullptr;
}

bool CCompareDataSet::Bind(const std::string& symbol)
{
    CChartInfo* chart = m_study.chart;
    CDataSet* own = chart != nullptr ? chart->GetDataSet() : nullptr;
    IDataFeed* feed = GetDataFeed();
    CDataSet* set = nullptr;
    if (own != nullptr && feed != nullptr && !symbol.empty())
        set = feed->GetDataSet(symbol, own->GetInterval(), own->IsIntradaySession(), chart->barsToLoad,
                               own->GetExtraKey(), own->GetPriceSide());
    if (set != nullptr && set == m_set)
    {
        // The same set: only the reference just taken goes back.
        feed->UnsubscribeDataSet(set, nullptr, 0);
        return false;
    }
    Release();
    m_resetPending = false;
    lastIndex = 0;
    if (set == nullptr)
        return true;
    m_set = set;
    m_feed = feed;
    feed->SubscribeDataSet(m_set, &CompareDataSetCallback, reinterpret_cast<FeedUserWord>(&m_study));
    return true;
}

int CCompareDataSet::CompareWithChart(const std::string& symbol,
                                      const std::function<int(const CDataSet&, const CDataSet&)>& compare)
{
    const CDataSet* other = Fetch(symbol);
    const CDataSet* own = m_study.chart != nullptr ? m_study.chart->GetDataSet() : nullptr;
    if (other == nullptr || own == nullptr)
        return 0;
    // In the sets' lock order, not the chart's first: the other symbol may be a compound of
    // the chart's own, whose combine holds the compound while it takes its members.
    DataSetLocks locks{own, other};
    return compare(*own, *other);
}

int CCompareDataSet::FirstBar(const CStudy& study, int n, int m)
{
    const bool resume = study.IsComputed() && study.GetLastComputed() == n - 1 && lastIndex == m - 1;
    if (!resume)
        lastIndex = 0;
    return std::max(resume ? study.GetLastComputed() : 0, n - std::min(n, m));
}
