#include "core/data/CompoundDataSetHeader.h"

#include "core/data/DataFeed.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

namespace compounddatasetdetail
{
std::atomic<std::uint64_t> nextSerial{1};

// Values of one operand at every time of the time set (the series share that axis).
struct Series
{
    std::vector<double> value;
    std::vector<double> volume;
};

// A missing volume adds nothing; two missing volumes stay missing.
double AddVolumes(double left, double right)
{
    if (left == DBL_MIN)
        return right;
    if (right == DBL_MIN)
        return left;
    return left + right;
}

double Apply(int code, double left, double right)
{
    return ApplyCompoundOperator(code, left, right);
}

// The compound's set and every member set, for holding them together in lock order.
std::vector<const CDataSet*> CombineSets(const CDataSet& compound,
                                         const std::map<std::string, CDataSet*>& members)
{
    std::vector<const CDataSet*> sets{&compound};
    for (const auto& [text, set] : members)
        sets.push_back(set);
    return sets;
}

// Every bar time of every member from the latest first-bar time on, ascending, at most
// `limit` of the newest (no limit when limit <= 0).
std::vector<std::int32_t> BuildTimes(const std::map<std::string, CDataSet*>& members, int limit)
{
    std::int32_t start = 0;
    std::vector<std::int32_t> times;
    std::vector<std::int32_t> own;
    std::vector<std::int32_t> merged;
    for (const auto& [text, set] : members)
    {
        if (!set || set->GetCount() == 0)
            continue;
        start = std::max(start, set->GetTime(0));
        own.clear();
        for (int i = 0; i < set->GetCount(); ++i)
            own.push_back(set->GetTime(i));
        merged.clear();
        std::set_union(times.begin(), times.end(), own.begin(), own.end(), std::back_inserter(merged));
        times.swap(merged);
    }
    times.erase(times.begin(), std::lower_bound(times.begin(), times.end(), start));
    if (limit > 0 && static_cast<int>(times.size()) > limit)
        times.erase(times.begin(), times.end() - limit);
    return times;
}

// The member's close and volume at its last bar at or before each time; false without bars.
bool MemberSeries(const CDataSet& set, const std::vector<std::int32_t>& times, Series& out)
{
    const int count = set.GetCount();
    const CField* close = set.GetField(COL_CLOSE);
    const CField* volume = set.GetField(COL_VOLUME);
    if (count == 0 || !close || !volume)
        return false;
    out.value.resize(times.size());
    out.volume.resize(times.size());
    int bar = 0;
    for (std::size_t k = 0; k < times.size(); ++k)
    {
        while (bar + 1 < count && set.GetTime(bar + 1) <= times[k])
            ++bar;
        out.value[k] = close->value(bar);
        out.volume[k] = volume->value(bar);
    }
    return true;
}

// Runs the postfix list; false when an operand cannot be computed.
bool Evaluate(const CompoundExpression& expression, const std::map<std::string, CDataSet*>& members,
              const std::vector<std::int32_t>& times, std::vector<Series>& stack)
{
    for (const CompoundElement& element : expression)
    {
        switch (element.Kind())
        {
        case COMPOUND_SYMBOL:
        {
            Series series;
            if (element.SymbolText().empty())
            {
                series.value.assign(times.size(), 1.0);
                series.volume.assign(times.size(), 0.0);
            }
            else
            {
                const auto it = members.find(element.SymbolText());
                if (it == members.end() || !it->second || !MemberSeries(*it->second, times, series))
                    return false;
            }
            stack.push_back(std::move(series));
            break;
        }
        case COMPOUND_COEFFICIENT:
            if (stack.empty())
                return false;
            for (double& value : stack.back().value)
                value = Apply(COMPOUND_MULTIPLY, value, element.CoefficientValue());
            break;
        case COMPOUND_OPERATOR:
        {
            if (stack.size() < 2)
                return false;
            const Series right = std::move(stack.back());
            stack.pop_back();
            Series& left = stack.back();
            for (std::size_t k = 0; k < left.value.size(); ++k)
            {
                left.volume[k] = AddVolumes(left.volume[k], right.volume[k]);
                left.value[k] = Apply(element.OperatorCode(), left.value[k], right.value[k]);
            }
            break;
        }
        case COMPOUND_BASE:
            break;
        }
    }
    return true;
}

void WriteSeries(CDataSet& set, const std::vector<std::int32_t>& times, const Series& series)
{
    const int n = static_cast<int>(times.size());
    if (set.GetFieldCount() == 0)
        set.AddStandardFields();
    set.Resize(n);
    for (int i = 0; i < n; ++i)
    {
        const double value = series.value[static_cast<std::size_t>(i)];
        set.SetBar(i, times[static_cast<std::size_t>(i)], value, value, value, value,
                   series.volume[static_cast<std::size_t>(i)], 0.0, false);
    }
    set.TruncateBars(n);
    set.FillProjectedTimes(n);
}
} // namespace compounddatasetdetail

void CompoundMemberCallback(CBN_type code, CDataSet*, FeedUserWord user)
{
    if (user != 0)
        reinterpret_cast<CCompoundDataSetHeader*>(user)->OnMemberNotified(code);
}

CCompoundDataSetHeader::CCompoundDataSetHeader(IDataFeed& feed, std::string symbol, int interval,
                                               std::uint16_t requestId, int requestedBars, int extraKey,
                                               int priceSide)
    : CDataSetHeader(symbol, interval, false, requestId, requestedBars, extraKey, priceSide), m_feed(feed),
      m_expression(ParseCompoundSymbol(symbol)), m_serial(compounddatasetdetail::nextSerial.fetch_add(1))
{
    for (const CompoundElement& element : m_expression)
    {
        if (element.Kind() != COMPOUND_SYMBOL || m_members.count(element.SymbolText()) != 0)
            continue;
        const std::string& text = element.SymbolText();
        m_members[text] = text.empty()
                              ? nullptr
                              : m_feed.GetDataSet(text, interval, false, requestedBars, extraKey, priceSide);
    }
}

CCompoundDataSetHeader::~CCompoundDataSetHeader() = default;

void CCompoundDataSetHeader::LoadMembers()
{
    bool anySet = false;
    m_loadingMembers.store(true);
    for (const auto& [text, set] : m_members)
        if (set)
        {
            anySet = true;
            m_feed.SubscribeDataSet(set, CompoundMemberCallback, reinterpret_cast<FeedUserWord>(this));
        }
    m_loadingMembers.store(false);
    // Nothing could ever load it: an expression that did not parse or holds only numbers.
    if (!anySet)
    {
        FailAll();
        return;
    }
    // Members that answered at once are combined here rather than one by one.
    Combine();
}

void CCompoundDataSetHeader::ReleaseMembers()
{
    std::map<std::string, CDataSet*> members;
    members.swap(m_members);
    for (const auto& [text, set] : members)
        if (set)
            m_feed.UnsubscribeDataSet(set, CompoundMemberCallback, reinterpret_cast<FeedUserWord>(this));
}

void CCompoundDataSetHeader::OnMemberNotified(CBN_type code)
{
    if (code == CBN_PROPERTIES_CHANGED || m_loadingMembers.load())
        return;
    m_feed.QueueCompoundCombine(this);
}

void CCompoundDataSetHeader::Combine()
{
    // Not the compound first: a chart comparing with this compound holds one member (its own
    // set) and takes the compound, so every set goes in the one lock order.
    DataSetLocks locks(compounddatasetdetail::CombineSets(*GetDataSet(), m_members));
    CombineLocked();
}

void CCompoundDataSetHeader::CombineLocked()
{
    CDataSet& set = *GetDataSet();
    bool waiting = false;
    bool failed = false;
    for (const auto& [text, member] : m_members)
    {
        if (!member)
            continue;
        const int state = member->GetState();
        failed = failed || state == DATASET_FAILED;
        waiting = waiting || state == DATASET_NEW || state == DATASET_REQUESTED;
    }
    // A member that failed can never be combined: the compound fails rather than wait.
    if (failed)
    {
        if (set.GetState() != DATASET_FAILED)
            FailAll();
        return;
    }
    if (waiting)
        return;
    const std::vector<std::int32_t> times = compounddatasetdetail::BuildTimes(m_members, GetRequestedBars());
    std::vector<compounddatasetdetail::Series> stack;
    if (!compounddatasetdetail::Evaluate(m_expression, m_members, times, stack) || stack.size() != 1 ||
        times.empty())
    {
        if (set.GetState() != DATASET_FAILED)
            FailAll();
        return;
    }
    compounddatasetdetail::WriteSeries(set, times, stack.back());
    if (set.GetState() == DATASET_LOADED)
        NotifyLastBarChanged();
    else
        OnLoaded();
}
