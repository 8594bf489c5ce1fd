// Comparison studies whose other symbol shares a data set with the compound combine: the
// study holds the chart's set and the other set while the feed's compound worker holds the
// compound and its members. Both must take the sets in one order, or the first tick freezes
// the chart. Each scenario runs under a watchdog that ends the process on a deadlock.
#include "chart/ChartInfo.h"
#include "core/data/DataFeed.h"
#include "core/data/DataSet.h"
#include "studies/classic/CompareChart.h"
#include "studies/classic/RelativeStrength.h"
#include "studies/framework/StudyChartPane.h"
#include "studies/framework/StudyFactory.h"
#include "studies/trend/NormalizedPct.h"
#include "tests/chart/ChartTestSupport.h"
#include "tests/chart/ModalDialogTest.h"
#include "tests/support/Watchdog.h"
#include "tests/support/ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace comparelocktest
{
constexpr int kBars = 250;
constexpr int kTicks = 300;
constexpr double kLastIbm = 210.0;
constexpr double kLastSpy = 145.0;

class Chart : public CStudyChartPane
{
public:
    Chart() : CStudyChartPane(kLinkChannelAll, 1) {}
};

// Daily bars from 2 January 2024 with closes from `base` up by one a day.
std::vector<CFakeFeed::Bar> Bars(double base)
{
    std::vector<CFakeFeed::Bar> bars = chart_test::DailyBars(kBars);
    for (size_t k = 0; k < bars.size(); ++k)
    {
        const double close = base + static_cast<double>(k);
        bars[k] = {bars[k].time, close, close + 1, close - 1, close, 1000, DBL_MIN};
    }
    return bars;
}

void OnHeldSet(CBN_type, CDataSet*, FeedUserWord) {}

struct Case
{
    const char* name;
    int command;
    const char* chartSymbol;
    const char* otherSymbol;
    // A compound held open elsewhere (another chart), or none.
    const char* heldCompound;
    // Sets the study's other symbol.
    std::function<void(CStudy&, const std::string&)> setSymbol;
};

class CompareLockOrder : public chart_test::ModalDialogTest
{
protected:
    void SetUp() override
    {
        chart_test::ModalDialogTest::SetUp();
        ASSERT_TRUE(chart.CreateEx(0, nullptr, "", WS_POPUP, CRect(0, 0, 600, 400), nullptr, 0));
        chart.LayoutPanes();
        feed.SetHistory("IBM", Bars(100.0));
        feed.SetHistory("SPY", Bars(40.0));
    }
    void TearDown() override
    {
        if (held != nullptr)
            feed.UnsubscribeDataSet(held, &OnHeldSet, 0);
        chart.DestroyWindow();
        feed.WaitIdle();
        chart_test::ModalDialogTest::TearDown();
    }

    // Ticks of both members on the feed's threads while the study compares on this one.
    void Run(const Case& c)
    {
        if (chart.GetChartInfo().symbol != c.chartSymbol)
        {
            ASSERT_TRUE(chart.SetSymbol(c.chartSymbol, 0, 0, 0, 0));
        }
        ASSERT_TRUE(feed.WaitIdle());
        ASSERT_TRUE(uitest::PumpUntil([&] { return chart.GetRoadCounts().loads >= 1; }));
        if (c.heldCompound != nullptr)
        {
            // The chart's keys, so that its members are the sets the chart and the study hold.
            held = feed.GetDataSet(c.heldCompound, 0, false, chart.GetChartInfo().barsToLoad, 0, 0);
            ASSERT_NE(held, nullptr);
            feed.SubscribeDataSet(held, &OnHeldSet, 0);
        }
        std::unique_ptr<CStudy> made =
            CreateStudy(c.command, chart.GetDefaultSource(), &chart.GetChartInfo(), 9);
        ASSERT_NE(made, nullptr);
        CStudy* study = made.get();
        c.setSymbol(*study, c.otherSymbol);
        chart.AddStudy(made.release());
        ASSERT_TRUE(feed.WaitIdle());
        ASSERT_TRUE(uitest::PumpUntil([&] { return study->IsComputed(); }));

        testsupport::Watchdog watchdog(std::string("comparison ticks, ") + c.name, std::chrono::seconds(120));
        CFakeFeed::Bar ibm = Bars(100.0).back();
        CFakeFeed::Bar spy = Bars(40.0).back();
        for (int i = 0; i < kTicks; ++i)
        {
            ibm.close = ibm.high = 200.0 + i % 7;
            spy.close = spy.high = 150.0 + i % 5;
            feed.PushBar("IBM", ibm);
            feed.PushBar("SPY", spy);
            study->Calculate();
            uitest::Pump(0);
        }
        // The feed's idle wait takes the compound work along. The feed's workers apply ticks in
        // any order: the last ones go alone.
        ASSERT_TRUE(feed.WaitIdle());
        ibm.close = ibm.high = kLastIbm;
        spy.close = spy.high = kLastSpy;
        feed.PushBar("IBM", ibm);
        ASSERT_TRUE(feed.WaitIdle());
        feed.PushBar("SPY", spy);
        ASSERT_TRUE(feed.WaitIdle());
        EXPECT_TRUE(uitest::PumpUntil([&] { return study->IsComputed(); }));
        placed = study;
    }

    chart_test::InstalledFeed feed;
    Chart chart;
    CDataSet* held = nullptr;
    // The study of the last run.
    CStudy* placed = nullptr;
};

void SetCompareSymbol(CStudy& study, const std::string& symbol)
{
    if (auto* compare = dynamic_cast<CCompareChart*>(&study))
        compare->symbol = symbol;
    else if (auto* strength = dynamic_cast<CRelativeStrength*>(&study))
        strength->symbol = symbol;
    else if (auto* normalized = dynamic_cast<CNormalizedPct*>(&study))
        normalized->compareSymbol = symbol;
}
} // namespace comparelocktest

using comparelocktest::CompareLockOrder;

TEST_F(CompareLockOrder, ACompoundOfTheChartsOwnSymbolOrAnOpenCompoundNeverFreezesTheChart)
{
    using comparelocktest::Case;
    using comparelocktest::SetCompareSymbol;
    const Case cases[] = {
        {"comparative chart of =IBM-SPY on IBM", study_ids::kCompareChart, "IBM", "=IBM-SPY", nullptr,
         SetCompareSymbol},
        {"relative strength of =IBM-SPY on IBM", study_ids::kRelativeStrength, "IBM", "=IBM-SPY", nullptr,
         SetCompareSymbol},
        {"normalized percent of =IBM-SPY on IBM", study_ids::kNormalizedPct, "IBM", "=IBM-SPY", nullptr,
         SetCompareSymbol},
        {"comparative chart of IBM on SPY, =IBM-SPY open", study_ids::kCompareChart, "SPY", "IBM", "=IBM-SPY",
         SetCompareSymbol},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Run(c);
        if (held != nullptr)
            feed.UnsubscribeDataSet(held, &comparelocktest::OnHeldSet, 0);
        held = nullptr;
        chart.RemovePlacedStudy(placed);
        placed = nullptr;
        ASSERT_TRUE(feed.WaitIdle());
    }
}

TEST_F(CompareLockOrder, TheComparativeChartOfACompoundShowsTheCompoundsCloses)
{
    const comparelocktest::Case c{
        "comparative chart of =IBM-SPY on IBM", study_ids::kCompareChart, "IBM", "=IBM-SPY", nullptr,
        comparelocktest::SetCompareSymbol};
    Run(c);
    const CStudy* study = placed;
    ASSERT_NE(study, nullptr);
    const double expected = comparelocktest::kLastIbm - comparelocktest::kLastSpy;
    EXPECT_TRUE(uitest::PumpUntil(
        [&] { return study->outputs[CCompareChart::kClose]->value(comparelocktest::kBars - 1) == expected; }))
        << study->outputs[CCompareChart::kClose]->value(comparelocktest::kBars - 1);
    EXPECT_EQ(study->outputs[CCompareChart::kClose]->value(0), 60.0) << "IBM 100 less SPY 40";
}
