#include "core/data/CompoundDataSetHeader.h"

#include "core/data/DataFeed.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>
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

// The buffers of one recomputation, kept from one to the next so that a tick on a member
// allocates nothing. Used only with the compound's set locked.
struct CombineWork
{
    std::vector<std::int32_t> times;
    std::vector<std::int32_t> merged;
    // The evaluation stack: the first `depth` entries are in use, the others are kept buffers.
    std::vector<Series> stack;
    std::size_t depth = 0;
    std::vector<double> zeros; // open interest of every bar

    Series& Push(std::size_t n)
    {
        if (depth == stack.size())
            stack.emplace_back();
        Series& series = stack[depth++];
        series.value.resize(n);
        series.volume.resize(n);
        return series;
    }
};

// A member's bars read in place, under its lock.
struct MemberBars
{
    const std::int32_t* times = nullptr;
    int count = 0;
    const double* close = nullptr;
    int closeCount = 0;
    const double* volume = nullptr;
    int volumeCount = 0;
};

// False without bars or without a close or volume column.
bool ReadMember(const CDataSet& set, MemberBars& out)
{
    const CField* close = set.GetField(COL_CLOSE);
    const CField* volume = set.GetField(COL_VOLUME);
    const std::span<const std::int32_t> axis = set.GetTimeAxis();
    out.count = std::min(set.GetCount(), static_cast<int>(axis.size()));
    if (out.count <= 0 || !close || !volume)
        return false;
    out.times = axis.data();
    out.close = close->Values();
    out.closeCount = close->count();
    out.volume = volume->Values();
    out.volumeCount = volume->count();
    return true;
}

// A missing volume adds nothing; two missing volumes stay missing.
inline double AddVolumes(double left, double right)
{
    if (left == DBL_MIN)
        return right;
    if (right == DBL_MIN)
        return left;
    return left + right;
}

// One operator over two values, exactly as ApplyCompoundOperator gives it (a missing input or
// a result that is no finite number gives the missing value), written without branches so
// that the column loops vectorise; the result of a missing input is computed and dropped.
template <int Code> inline double Apply(double left, double right)
{
    double result = 0.0;
    if constexpr (Code == COMPOUND_ADD)
        result = left + right;
    else if constexpr (Code == COMPOUND_SUBTRACT)
        result = left - right;
    else if constexpr (Code == COMPOUND_MULTIPLY)
        result = left * right;
    else
        result = left / right;
    // std::fabs(result) <= DBL_MAX is std::isfinite: false for infinities and NaN alike.
    const bool keep = (left != DBL_MIN) & (right != DBL_MIN) & (std::fabs(result) <= DBL_MAX);
    return keep ? result : DBL_MIN;
}

// The compiler vectorises, at the optimisation level the program is built with, only loops
// that need no remainder loop: the column loops run their bulk in a multiple of four and the
// rest after it.
inline std::size_t Bulk(std::size_t n)
{
    return n & ~std::size_t(3);
}

// Two volumes at a time: the compiler does not vectorise the three-way choice of AddVolumes.
using VolumePair = double __attribute__((vector_size(16)));

void AddVolumeColumns(double* __restrict volume, const double* __restrict right, std::size_t n)
{
    const VolumePair missing = {DBL_MIN, DBL_MIN};
    const VolumePair nothing = {-0.0, -0.0}; // adds nothing to any value, the sign of a zero included
    std::size_t k = 0;
    for (; k + 2 <= n; k += 2)
    {
        VolumePair left;
        VolumePair other;
        std::memcpy(&left, volume + k, sizeof left);
        std::memcpy(&other, right + k, sizeof other);
        const auto leftKept = left != missing;
        const auto otherKept = other != missing;
        const VolumePair sum = (leftKept ? left : nothing) + (otherKept ? other : nothing);
        const VolumePair result = (leftKept | otherKept) ? sum : missing;
        std::memcpy(volume + k, &result, sizeof result);
    }
    for (; k < n; ++k)
        volume[k] = AddVolumes(volume[k], right[k]);
}

template <int Code>
void ApplyValueColumns(double* __restrict value, const double* __restrict right, std::size_t n)
{
    const std::size_t bulk = Bulk(n);
    for (std::size_t k = 0; k < bulk; ++k)
        value[k] = Apply<Code>(value[k], right[k]);
    for (std::size_t k = bulk; k < n; ++k)
        value[k] = Apply<Code>(value[k], right[k]);
}

template <int Code> void ApplyColumns(Series& left, const Series& right)
{
    AddVolumeColumns(left.volume.data(), right.volume.data(), left.volume.size());
    ApplyValueColumns<Code>(left.value.data(), right.value.data(), left.value.size());
}

// The newest series combined into the one below it. An operator code that has no meaning
// leaves every value missing, as the per-value operator does.
void ApplyOperator(int code, Series& left, const Series& right)
{
    switch (code)
    {
    case COMPOUND_ADD:
        ApplyColumns<COMPOUND_ADD>(left, right);
        return;
    case COMPOUND_SUBTRACT:
        ApplyColumns<COMPOUND_SUBTRACT>(left, right);
        return;
    case COMPOUND_MULTIPLY:
        ApplyColumns<COMPOUND_MULTIPLY>(left, right);
        return;
    case COMPOUND_DIVIDE:
        ApplyColumns<COMPOUND_DIVIDE>(left, right);
        return;
    default:
        for (std::size_t k = 0; k < left.value.size(); ++k)
        {
            left.volume[k] = AddVolumes(left.volume[k], right.volume[k]);
            left.value[k] = DBL_MIN;
        }
        return;
    }
}

void ApplyCoefficient(Series& series, double coefficient)
{
    double* value = series.value.data();
    const std::size_t n = series.value.size();
    const std::size_t bulk = Bulk(n);
    for (std::size_t k = 0; k < bulk; ++k)
        value[k] = Apply<COMPOUND_MULTIPLY>(value[k], coefficient);
    for (std::size_t k = bulk; k < n; ++k)
        value[k] = Apply<COMPOUND_MULTIPLY>(value[k], coefficient);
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
std::span<const std::int32_t> BuildTimes(const std::map<std::string, CDataSet*>& members, int limit,
                                         CombineWork& work)
{
    std::int32_t start = 0;
    std::vector<std::int32_t>& times = work.times;
    std::vector<std::int32_t>& merged = work.merged;
    times.clear();
    for (const auto& [text, set] : members)
    {
        if (!set)
            continue;
        const std::span<const std::int32_t> own = set->GetTimeAxis().first(
            static_cast<std::size_t>(std::min(set->GetCount(), set->GetTimeAxisSize())));
        if (own.empty())
            continue;
        start = std::max(start, own.front());
        merged.resize(times.size() + own.size());
        const auto end = std::set_union(times.begin(), times.end(), own.begin(), own.end(), merged.begin());
        merged.erase(end, merged.end());
        times.swap(merged);
    }
    auto first = std::lower_bound(times.begin(), times.end(), start);
    if (limit > 0 && times.end() - first > limit)
        first = times.end() - limit;
    return {first, times.end()};
}

// One walk over the member's bars and the times together. Checked: a column shorter than the
// bars reads as missing past its end.
template <bool Checked>
void AlignMember(const MemberBars& bars, std::span<const std::int32_t> times, Series& out)
{
    double* __restrict value = out.value.data();
    double* __restrict volume = out.volume.data();
    const std::int32_t* memberTimes = bars.times;
    const int last = bars.count - 1;
    int bar = 0;
    for (std::size_t k = 0; k < times.size(); ++k)
    {
        const std::int32_t t = times[k];
        while (bar < last && memberTimes[bar + 1] <= t)
            ++bar;
        if constexpr (Checked)
        {
            value[k] = bar < bars.closeCount ? bars.close[bar] : NO_VALUE;
            volume[k] = bar < bars.volumeCount ? bars.volume[bar] : NO_VALUE;
        }
        else
        {
            value[k] = bars.close[bar];
            volume[k] = bars.volume[bar];
        }
    }
}

// The member's close and volume at its last bar at or before each time; false without bars.
bool MemberSeries(const CDataSet& set, std::span<const std::int32_t> times, Series& out)
{
    MemberBars bars;
    if (!ReadMember(set, bars))
        return false;
    if (bars.closeCount >= bars.count && bars.volumeCount >= bars.count)
        AlignMember<false>(bars, times, out);
    else
        AlignMember<true>(bars, times, out);
    return true;
}

// Runs the postfix list over whole columns; false when an operand cannot be computed.
bool Evaluate(const CompoundExpression& expression, const std::map<std::string, CDataSet*>& members,
              std::span<const std::int32_t> times, CombineWork& work)
{
    const std::size_t n = times.size();
    work.depth = 0;
    for (const CompoundElement& element : expression)
    {
        switch (element.Kind())
        {
        case COMPOUND_SYMBOL:
        {
            Series& series = work.Push(n);
            if (element.SymbolText().empty())
            {
                std::fill(series.value.begin(), series.value.end(), 1.0);
                std::fill(series.volume.begin(), series.volume.end(), 0.0);
                break;
            }
            const auto it = members.find(element.SymbolText());
            if (it == members.end() || !it->second || !MemberSeries(*it->second, times, series))
                return false;
            break;
        }
        case COMPOUND_COEFFICIENT:
            if (work.depth == 0)
                return false;
            ApplyCoefficient(work.stack[work.depth - 1], element.CoefficientValue());
            break;
        case COMPOUND_OPERATOR:
            if (work.depth < 2)
                return false;
            ApplyOperator(element.OperatorCode(), work.stack[work.depth - 2], work.stack[work.depth - 1]);
            --work.depth;
            break;
        case COMPOUND_BASE:
            break;
        }
    }
    return true;
}

void WriteSeries(CDataSet& set, std::span<const std::int32_t> times, const Series& series, CombineWork& work)
{
    work.zeros.resize(times.size(), 0.0);
    const std::span<const double> value = series.value;
    set.ReplaceBars(times, {value, value, value, value, series.volume, work.zeros});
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
      m_expression(ParseCompoundSymbol(symbol)),
      m_work(std::make_unique<compounddatasetdetail::CombineWork>()),
      m_serial(compounddatasetdetail::nextSerial.fetch_add(1))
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
    compounddatasetdetail::CombineWork& work = *m_work;
    const std::span<const std::int32_t> times =
        compounddatasetdetail::BuildTimes(m_members, GetRequestedBars(), work);
    if (!compounddatasetdetail::Evaluate(m_expression, m_members, times, work) || work.depth != 1 ||
        times.empty())
    {
        if (set.GetState() != DATASET_FAILED)
            FailAll();
        return;
    }
    compounddatasetdetail::WriteSeries(set, times, work.stack.front(), work);
    if (set.GetState() == DATASET_LOADED)
        NotifyLastBarChanged();
    else
        OnLoaded();
}
