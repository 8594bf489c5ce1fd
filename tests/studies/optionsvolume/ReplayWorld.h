/*
 * Joins a chart, a fake option service and the replay studies' outside services, so that a test
 * can replay studies against prices known in advance. SetUp installs the lookback manager, the
 * strategy builder and the client as shared settings, and TearDown waits for running work before
 * it takes them away. A test opens the chart first, then adds or edits a study; requests for
 * option histories reach History, and SettleHistory waits for the answers. The chart length and
 * the left-out days are read by History, so they must be set before requests start.
 */
#pragma once
// A daily chart of "IBM" (bars from 2024-01-02, closes 100, 101, ...) whose
// replay studies take their chains from the fake service's dated chain
// (strikes 95, 100, 105), their spreads from a fake strategy builder (a
// straddle of the strike nearest the price, or 100 shares for "Long Stock")
// and the option histories from the fake service: every contract is priced
// on every chart day from the start, calls at 2 + 0.1 x day, puts at 1.

#include "dataservice/lookback/LookbackManager.h"
#include "dataservice/lookback/WorkerThread.h"
#include "options/spread/StrategyType.h"
#include "studies/framework/StudyFactory.h"
#include "studies/optionsvolume/ReplayServices.h"
#include "tests/studies/CivRoadSupport.h"

#include <cmath>
#include <cstdio>
#include <set>

namespace replayworld
{
class ReplayWorld : public studytest::CivRoadTest
{
protected:
    void SetUp() override
    {
        // The base comes first because the lines below need its client and service.
        CivRoadTest::SetUp();
        lookback = std::make_unique<LookbackManager>(client.get());
        SetLookbackManager(lookback.get());
        SetReplayStrategyBuilder(&Straddle);
        SetReplayDataServiceClient(client.get());
        service.SetBuilder("/data/optionshistorical",
                           [this](const FakeDataServiceCall& call) { return History(call); });
    }
    void TearDown() override
    {
        // Waits before anything is unhooked: a request still running could call History, which
        // reads this fixture's members. EXPECT instead of ASSERT lets the cleanup go on after a
        // timeout.
        EXPECT_TRUE(WorkerThread::WaitForAll(60000));
        client->WaitForQueuedRequests();
        SetReplayStrategyBuilder(nullptr);
        SetReplayDataServiceClient(nullptr);
        SetLookbackManager(nullptr);
        // Goes before the base teardown, since the manager was given a bare pointer to client.
        lookback.reset();
        CivRoadTest::TearDown();
    }

    static void Straddle(const CBitArray& strategies, const OptionListIndexed& chain, double price, int,
                         std::vector<OptionSpread>& out, std::int32_t)
    {
        OptionSpread spread;
        // Stock is settled before the chain's sides are looked at, so it gets its spread even from
        // a chain without options.
        if (strategies.TestBit(strategy_type::LongStock))
        {
            OptionSpread::Leg stock;
            stock.symbol = chain.symbol;
            stock.isStock = true;
            stock.quantity = 100;
            spread.legs.push_back(stock);
            spread.strategyType = strategy_type::LongStock;
            out.push_back(spread);
            return;
        }
        if (chain.calls.empty() || chain.puts.empty())
            return;
        // Needs a side with at least one strike. The strict comparison keeps the strike met first
        // on a tie: at 102.5, strikes 100 and 105 are equally far.
        const auto nearest = [price](const OptionSideIndexed& side)
        {
            auto best = side.strikes.begin();
            for (auto it = side.strikes.begin(); it != side.strikes.end(); ++it)
                if (std::fabs(it->first - price) < std::fabs(best->first - price))
                    best = it;
            return best->second;
        };
        spread.legs.push_back(
            OptionSpread::Leg::LegFromOption(*nearest(*chain.calls.begin()->second), 1, {}));
        spread.legs.push_back(OptionSpread::Leg::LegFromOption(*nearest(*chain.puts.begin()->second), 1, {}));
        spread.strategyType = strategy_type::LongStraddle;
        out.push_back(spread);
    }

    static double CallPrice(int day) { return 2.0 + 0.1 * day; }

    // Each contract's days from the as-of date on, as the service answers.
    Json::Value History(const FakeDataServiceCall& call)
    {
        int month = 0, dayOfMonth = 0, year = 0;
        std::sscanf(call.Get("asofdate").c_str(), "%d/%d/%d", &month, &dayOfMonth, &year);
        // The year has two digits: 1/2/24 becomes 2024 * 10000 + 100 + 2 = 20240102.
        const std::int32_t asOf = DateFromYyyymmdd((2000 + year) * 10000 + month * 100 + dayOfMonth);
        Json::Value data(Json::arrayValue);
        for (const std::string& symbol : call.GetAll("symbols"))
        {
            // Searches the last four characters alone, so a C in the underlying's name does not
            // count; an ending such as C100 marks a call.
            const bool isCall = symbol.find('C', symbol.size() - 4) != std::string::npos;
            Json::Value days(Json::arrayValue);
            for (int day = 0; day < chartBars; ++day)
            {
                if (missingDays.count(day) != 0 || DayTime(day) < asOf)
                    continue;
                Json::Value row(Json::objectValue);
                row["BarDate"] = ToYyyymmdd(DayTime(day));
                row["Last"] = isCall ? CallPrice(day) : 1.0;
                days.append(row);
            }
            // A contract with no day left still gets its element, with an empty list.
            Json::Value element(Json::objectValue);
            element["Symbol"] = symbol;
            element["OptionsHistoricalInfo"] = days;
            data.append(element);
        }
        Json::Value reply(Json::objectValue);
        reply["Data"] = data;
        return reply;
    }

    void OpenDailyChart(Chart& chart, int bars)
    {
        // Set before the symbol loads, because History prices days below this count.
        chartBars = bars;
        ASSERT_TRUE(chart.CreateEx(0, nullptr, "", WS_POPUP, CRect(0, 0, 600, 400), nullptr, 0));
        chart.LayoutPanes();
        feed.SetHistory("IBM", chart_test::DailyBars(bars));
        ASSERT_TRUE(chart.SetSymbol("IBM", 0, 0, 0, 0));
        ASSERT_TRUE(feed.WaitIdle());
        ASSERT_TRUE(uitest::PumpUntil([&] { return chart.GetRoadCounts().loads >= 1; }));
    }

    template <class Study> Study* Add(Chart& chart, int commandId)
    {
        std::unique_ptr<CStudy> made =
            CreateStudy(commandId, chart.GetDefaultSource(), &chart.GetChartInfo(), 9);
        // On a type mismatch the result is null and made destroys the study; otherwise the chart
        // takes it over and the returned pointer is only borrowed.
        auto* study = dynamic_cast<Study*>(made.get());
        if (study != nullptr)
            chart.AddStudy(made.release());
        return study;
    }

    // What the chart pane does after OK in a study's dialog.
    template <class Study, class Block> static void Apply(Chart& chart, Study& study, const Block& edited)
    {
        study.ApplyProperties(edited);
        study.Reset();
        study.OnDataSetBound(chart.GetChartInfo().GetDataSet());
        study.Calculate();
    }

    // Pumps until the service was asked `calls` times for histories and all answered.
    bool SettleHistory(int calls)
    {
        const bool asked =
            uitest::PumpUntil([&] { return service.CountCalls("/data/optionshistorical") >= calls; }, 5000);
        // Runs after a timeout too, so no request is left open when the caller sees false.
        client->WaitForQueuedRequests();
        uitest::Pump(50);
        return asked;
    }

    std::unique_ptr<LookbackManager> lookback;
    int chartBars = kBars;
    // Chart day indexes for which History sends no row at all, instead of a zero price.
    std::set<int> missingDays;
};
} // namespace replayworld
