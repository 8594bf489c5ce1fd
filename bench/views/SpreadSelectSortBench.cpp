// Spread select's sort by "Opt Sprd Filter" with "Gamma (Target)" on: 500
// four-leg candidates, each verdict valuing every leg by the 1200-step tree
// at the target. Baseline: valuing each of those 2000 legs once by the tree.
// The sort computes a row's verdict once, not per comparison.
// The two run in alternating rounds of one benchmark.
// Goal: the sort at most 1.5x the legs priced once ("ratio" <= 1.5).

#include "bench/PairedRounds.h"
#include "options/pricing/OptionValue.h"
#include "ui/table/GridCtrl.h"
#include "views/spreadselect/SpreadSelectInfo.h"

#include "core/data/SnapshotCache.h"
#include "tests/views/spreadselect/SilentSpreadSelectPeers.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace SpreadSelectSortBench
{
constexpr int Candidates = 500;
constexpr int LegsPerCandidate = 4;
// The dates are fixed instead of read from the clock, so each run values the same terms: 40 days
// from today to expiry and 30 from the target date to expiry, the 30 that the baseline gives the
// tree.
constexpr std::int32_t Today = 1718409600;
constexpr std::int32_t Expiry = Today + 40 * 86400;
constexpr std::int32_t TargetDate = Today + 10 * 86400;

// 500 condor-like candidates with quoted, valued legs of distinct strikes.
struct Scene
{
    // Members are destroyed from the bottom up: info goes first, while the host, hub, grid and
    // quotes it was given still exist, and the handles go before the records they were built on.
    spreadselect_test::SilentHost host;
    spreadselect_test::SilentHub hub;
    CGridCtrl grid;
    std::vector<std::unique_ptr<CSnapshotCache>> records;
    std::vector<std::unique_ptr<CSnapshot>> handles;
    std::unique_ptr<SpreadSelectInfo> info;

    Scene()
    {
        SpreadSelectServices services;
        // Valuation requests are dropped here, so the loop below sets each leg's valuation by
        // hand.
        services.addValuation = [](const std::string&, const OptionDescriptor&, auto, FeedUserWord) {};
        services.removeOwner = [](FeedUserWord) {};
        services.connectVolatility = [](const std::string&, auto) { return boost::signals2::connection(); };
        // The 3.0 percent here is the 0.03 that the baseline passes to the tree; keep the two
        // equal.
        services.interestRatePercent = [] { return 3.0; };
        services.today = [] { return Today; };
        info = std::make_unique<SpreadSelectInfo>(host, hub, -1, services);
        info->SetGrid(&grid);
        // Text width is taken as 6 pixels a character, so a 10-character probe gives 60 and no
        // font is measured.
        info->SetupColumns([](const std::string& probe) { return static_cast<int>(probe.size()) * 6; }, 14);
        SymbolVolatilityInfo header;
        header.hv45 = 30;
        header.hv60 = 30;
        info->SetVolatilityInfo(header);
        info->SetLastPrice(100);
        SpreadSelectSettings& criteria = info->criteria;
        criteria.useOptionSpreadFilters = true;
        criteria.targetPrice = 100;
        criteria.targetDate = TargetDate;
        SpreadFilterSettings& filters = criteria.optionSpreadFilters;
        // The reset comes before the three switches below, since it would overwrite them if it ran
        // later.
        filters.ResetToFactory();
        filters.m_onlySimpleStrategies = 0;
        filters.m_netGreeksEnabled = 1;
        filters.m_targetGammaEnabled = 1;

        std::vector<OptionSpread> candidates;
        for (int c = 0; c < Candidates; ++c)
        {
            OptionSpread spread;
            spread.strategyType = strategy_type::LongIronCondor;
            for (int l = 0; l < LegsPerCandidate; ++l)
            {
                OptionSpread::Leg leg;
                leg.isCall = l >= 2;
                // Candidate 0 has strikes 60, 70, 80 and 90, and each further candidate lies 0.1
                // higher, up to 109.9 for the lowest strike of candidate 499. The first two legs
                // are puts and the last two calls; the outer legs are bought and the inner ones
                // sold.
                leg.strike = 60 + c * 0.1 + l * 10;
                leg.expiration = Expiry;
                leg.quantity = l == 0 || l == 3 ? 1 : -1;
                // Strikes recur between candidates (70 is leg 1 of candidate 0 and leg 0 of
                // candidate 100), so the symbol is made of the candidate and leg numbers to give
                // each leg a record of its own.
                leg.symbol = "XYZ/" + std::to_string(c) + "/" + std::to_string(l);
                auto record = std::make_unique<CSnapshotCache>(leg.symbol);
                record->bid = 1.0 + l * 0.1;
                record->ask = 1.2 + l * 0.1;
                record->multiplier = 100;
                record->state = SNAPSHOT_LOADED;
                auto handle = std::make_unique<CSnapshot>(record.get());
                info->AddLegQuote(leg.symbol, handle.get());
                info->SetValuation(handle.get(), {0.3, 0.02, 0.0, 0.1, -0.02, 0.3});
                // Moving the pointers into the vectors leaves the records and handles where they
                // are, so the addresses given to info above stay valid.
                records.push_back(std::move(record));
                handles.push_back(std::move(handle));
                spread.legs.push_back(leg);
            }
            candidates.push_back(spread);
        }
        info->SetCandidates(std::move(candidates));
        // The extra row is the fixed header, which makes 501 rows for 500 candidates.
        grid.SetRowCount(Candidates + 1);
        grid.SetFixedRowCount(1);
    }
    ~Scene() { info->Shutdown(); }

    // Looks the column up by its id, so the benchmark doesn't depend on the column order; -1 means
    // that the column isn't there.
    int FilterColumn() const
    {
        const auto& columns = info->GetColumns();
        for (std::size_t i = 0; i < columns.size(); ++i)
            if (columns[i].id == kColSpreadFilter)
                return static_cast<int>(i);
        return -1;
    }
};

void SortByOptionSpreadFilter(benchmark::State& state)
{
    Scene scene;
    const int column = scene.FilterColumn();
    bool ascending = true;
    double underlying = 100.0;
    benchpair::Paired(
        state,
        [&]
        {
            // A fresh target each round: nothing of the previous sort can serve.
            scene.info->criteria.targetPrice += 0.01;
            // The direction flips after each sort, so a round doesn't start from rows already in
            // the order it asks for.
            scene.grid.SetSortKeys({{column, ascending}});
            scene.info->SortRows();
            ascending = !ascending;
            benchmark::DoNotOptimize(scene.grid.GetRowOrder().data());
        },
        [&]
        {
            // Steps as the target price does above: both start at 100 and rise by 0.01 before use,
            // so the nth call of either side values at 100 + n * 0.01.
            underlying += 0.01;
            for (int c = 0; c < Candidates; ++c)
                for (int l = 0; l < LegsPerCandidate; ++l)
                {
                    double values[7] = {};
                    // The strike and the put or call choice repeat the formulas of the Scene
                    // constructor; change them together, or the two sides no longer price the same
                    // legs.
                    OptionValueGreeksBinomial("a", l >= 2 ? "c" : "p", underlying, 60 + c * 0.1 + l * 10, 30,
                                              0.03, 0, 0, 0.3, values);
                    benchmark::DoNotOptimize(values[2]);
                }
        },
        1.5);
}
BENCHMARK(SortByOptionSpreadFilter)->Unit(benchmark::kMillisecond)->Iterations(3);
} // namespace SpreadSelectSortBench
