// Member ticks of a three-member compound, each recomputing the compound in full, against
// the same ticks into plain member arrays with the same recomputation in plain loops (times
// merged, members aligned by time, the formula applied, bars written), in alternating rounds.
// Goal: the compound within COMPOUND_GOAL of the loops; it also takes the four sets' locks,
// evaluates a parsed expression of any shape and notifies its subscribers.

#include "bench/PairedRounds.h"
#include "core/data/CompoundDataSetHeader.h"
#include "core/data/DataFeed.h"
#include "core/util/DateTime.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cfloat>
#include <iterator>
#include <vector>

namespace compoundbench
{
constexpr int MEMBER_BARS = 1000;
constexpr double COMPOUND_GOAL = 1.5;

// A feed whose history arrives inside the request: members load at once.
class BenchFeed : public IDataFeed
{
public:
    int Connect() override { return 1; }
    void StopAll() override {}
    bool ParseOptionSymbol(const std::string&, std::string&, double&, std::int32_t&, bool&) override
    {
        return false;
    }
    void MarkTimeSalesLoaded(CTimeSales*) override {}
    void SpareF() override {}
    void SpareG(std::uintptr_t, std::uintptr_t) override {}
    void SpareH() override {}
    void RequestOptionList(COptionList*) override {}
    void SubscribeQuote(const std::string&) override {}
    bool RequestAltQuote(const std::string&) override { return false; }
    bool MayRequestQuote(const std::string&) override { return true; }
    void UnsubscribeQuote(CSnapshotCache*) override {}
    void ReleaseAltQuote(const std::string&) override {}

    void RequestHistory(CDataSetHeader* entry) override
    {
        CDataSet& set = *entry->GetDataSet();
        const std::int32_t first = MakeLocalTime(2020, 1, 1, 0, 0, 0);
        const double base = 10.0 + static_cast<double>(set.GetSymbol().size());
        set.Lock();
        set.AddStandardFields();
        set.Resize(MEMBER_BARS);
        for (int i = 0; i < MEMBER_BARS; ++i)
            set.SetBar(i, first + i * SECONDS_PER_DAY, base, base, base, base + i * 0.01, 1000.0, 0.0, false);
        entry->OnLoaded();
        set.Unlock();
    }

    CCompoundDataSetHeader* CompoundOf(CDataSet* set)
    {
        CDataSetHeader* entry = GetDataSetRegistry().FindBySet(set);
        return entry ? entry->GetCompoundSourceA() : nullptr;
    }
};

constexpr int TICKS_PER_ROUND = 1000;

// Each member tick rewrites the last bar of one member; the compound is then recomputed
// in full, as every member notification asks for.
void CompoundOfThreeMembersOnMemberTicks(benchmark::State& state)
{
    BenchFeed feed;
    CDataSet* set = feed.GetDataSet("=IBM-MSFT*2+QQQ/4", 0, false, MEMBER_BARS, 0, 0);
    feed.SubscribeDataSet(set, nullptr, 0);
    CCompoundDataSetHeader* compound = feed.CompoundOf(set);
    if (!compound || set->GetState() != DATASET_LOADED)
    {
        state.SkipWithError("compound did not load");
        return;
    }
    std::vector<CDataSet*> members;
    for (const auto& [text, member] : compound->GetMembers())
        if (member)
            members.push_back(member);

    // The baseline's members: bar times, and open, high, low, close and volume of each.
    const std::int32_t first = MakeLocalTime(2020, 1, 1, 0, 0, 0);
    struct Plain
    {
        std::vector<std::int32_t> times;
        std::vector<double> columns[5];
    };
    std::vector<Plain> plain(3);
    for (std::size_t m = 0; m < plain.size(); ++m)
    {
        for (int i = 0; i < MEMBER_BARS; ++i)
            plain[m].times.push_back(first + i * SECONDS_PER_DAY);
        for (auto& column : plain[m].columns)
            column.assign(MEMBER_BARS, 10.0 + static_cast<double>(m));
    }
    // The same work as the compound's, in plain loops: the members' times merged, each
    // member's close and volume taken at every merged time, the expression applied with
    // missing values kept missing, and the result written as bars.
    Plain combined;
    std::vector<std::int32_t> merged;
    std::vector<double> closes[3];
    std::vector<double> volumes[3];
    const auto recombine = [&]
    {
        combined.times.clear();
        std::int32_t start = 0;
        for (const Plain& member : plain)
        {
            start = std::max(start, member.times.front());
            merged.clear();
            std::set_union(combined.times.begin(), combined.times.end(), member.times.begin(),
                           member.times.end(), std::back_inserter(merged));
            combined.times.swap(merged);
        }
        combined.times.erase(combined.times.begin(),
                             std::lower_bound(combined.times.begin(), combined.times.end(), start));
        const std::size_t n = combined.times.size();
        for (std::size_t m = 0; m < plain.size(); ++m)
        {
            closes[m].resize(n);
            volumes[m].resize(n);
            std::size_t bar = 0;
            for (std::size_t k = 0; k < n; ++k)
            {
                while (bar + 1 < plain[m].times.size() && plain[m].times[bar + 1] <= combined.times[k])
                    ++bar;
                closes[m][k] = plain[m].columns[3][bar];
                volumes[m][k] = plain[m].columns[4][bar];
            }
        }
        for (auto& column : combined.columns)
            column.resize(n);
        for (std::size_t k = 0; k < n; ++k)
        {
            const double a = closes[0][k];
            const double b = closes[1][k];
            const double c = closes[2][k];
            const double value = a == DBL_MIN || b == DBL_MIN || c == DBL_MIN ? DBL_MIN : a - b * 2 + c / 4;
            double volume = DBL_MIN;
            for (const auto& member : volumes)
                if (member[k] != DBL_MIN)
                    volume = volume == DBL_MIN ? member[k] : volume + member[k];
            for (int column = 0; column < 4; ++column)
                combined.columns[column][k] = value;
            combined.columns[4][k] = volume;
        }
        benchmark::DoNotOptimize(combined.columns[3].data());
    };

    int tick = 0;
    int plainTick = 0;
    benchpair::Paired(
        state,
        [&]
        {
            for (int i = 0; i < TICKS_PER_ROUND; ++i, ++tick)
            {
                CDataSet& member = *members[static_cast<std::size_t>(tick) % members.size()];
                member.Lock();
                const int last = member.GetCount() - 1;
                const double price = 50.0 + (tick % 100) * 0.01;
                member.SetBarValues(last, price, price, price, price, 1000.0 + tick);
                member.Unlock();
                compound->Combine();
            }
        },
        [&]
        {
            for (int i = 0; i < TICKS_PER_ROUND; ++i, ++plainTick)
            {
                Plain& member = plain[static_cast<std::size_t>(plainTick) % plain.size()];
                const double price = 50.0 + (plainTick % 100) * 0.01;
                for (int c = 0; c < 4; ++c)
                    member.columns[c].back() = price;
                member.columns[4].back() = 1000.0 + plainTick;
                recombine();
            }
        },
        COMPOUND_GOAL);
    set->Lock();
    benchmark::DoNotOptimize(set->GetValue(COL_CLOSE, set->GetCount() - 1));
    set->Unlock();
    state.SetItemsProcessed(state.iterations() * TICKS_PER_ROUND);
    feed.UnsubscribeDataSet(set, nullptr, 0);
}
BENCHMARK(CompoundOfThreeMembersOnMemberTicks)->Unit(benchmark::kMillisecond);
} // namespace compoundbench
