#include "core/data/CompoundDataSetHeader.h"
#include "core/data/DataFeed.h"
#include "core/util/DateTime.h"

#include <benchmark/benchmark.h>

namespace compoundbench
{
constexpr int MEMBER_BARS = 1000;
constexpr int TICKS = 10000;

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

    for (auto _ : state)
    {
        for (int tick = 0; tick < TICKS; ++tick)
        {
            CDataSet& member = *members[static_cast<std::size_t>(tick) % members.size()];
            member.Lock();
            const int last = member.GetCount() - 1;
            const double price = 50.0 + (tick % 100) * 0.01;
            member.SetBarValues(last, price, price, price, price, 1000.0 + tick);
            member.Unlock();
            compound->Combine();
        }
    }
    set->Lock();
    benchmark::DoNotOptimize(set->GetValue(COL_CLOSE, set->GetCount() - 1));
    set->Unlock();
    state.SetItemsProcessed(state.iterations() * TICKS);
    state.counters["recomputes/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * TICKS, benchmark::Counter::kIsRate);
    feed.UnsubscribeDataSet(set, nullptr, 0);
}
BENCHMARK(CompoundOfThreeMembersOnMemberTicks)->Unit(benchmark::kMillisecond)->Iterations(1);
} // namespace compoundbench
