// The projected spread value study on a daily chart: the whole range gets a
// value at once and refines in the background, an unchanged input schedules
// nothing, an intraday chart computes nothing.
#include "views/projection/ProjectedSpreadValue.h"
#include "views/projection/ProjectionBreakEven.h"

#include "chart/TimeScalePane.h"
#include "core/data/DataSet.h"
#include "tests/studies/StudyFakes.h"
#include "tests/views/projection/ProjectionTestSupport.h"
#include "views/projection/ProjectionLineStudy.h"
#include "views/projection/VolatilityProjection.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <chrono>
#include <cmath>
#include <thread>

namespace projected_value_test
{
// Feeds the study from two projections, one of the underlying and one of its volatility, each
// built on a fake root of 30 constant values. A spread sent through the signal is what starts a
// calculation.
class ProjectedSpreadValueTest : public projtest::ProjectionChartFixture
{
protected:
    void SetUp() override
    {
        LoadChart("IBM", projtest::Rising(30));
        chart.RebuildFonts();
        chart.timeScalePane = &time;
        ASSERT_TRUE(parent.CreateEx(0, nullptr, "", WS_POPUP, CRect(0, 0, 500, 400), nullptr, 0));
        ASSERT_TRUE(time.Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 300, 400, 330), &parent, 2));
        time.UpdateVisibleRange(false);
        // The roots are calculated before the projection studies that read them, and both
        // projections before the study that combines them.
        closes.chart = &chart;
        closes.Calculate();
        vols.chart = &chart;
        vols.Calculate();
        underlying = std::make_unique<CProjectionLineStudy>(&chart, 1, "Projected Underlying", &closes);
        volatility =
            std::make_unique<CVolatilityProjectionLineStudy>(&chart, 2, "Projected Volatility", &vols);
        // The slot of the 30th and last bar on the time scale. Projections run 40 slots past it,
        // which covers the longest expiry used here, 30.
        lastBar = time.TimeToIndex(chart.GetDataSet()->GetTime(29));
        underlying->SetProjectionRange(lastBar, lastBar + 40);
        volatility->SetProjectionRange(lastBar, lastBar + 40);
        underlying->Calculate();
        volatility->Calculate();
        study = std::make_unique<CProjectedSpreadValue>(underlying.get(), volatility.get(), &signal,
                                                        LegQuoteLookup{}, &chart, 3);
    }
    // The study goes first, while the projections, signal and chart it points to still exist. The
    // chart then drops its pointer to the time pane, which is a member of this fixture and is
    // destroyed before the base's members.
    void TearDown() override
    {
        study.reset();
        chart.timeScalePane = nullptr;
    }

    // One long call at 130 that expires the given number of time scale slots after the last bar.
    // Taking the date from the scale makes the expiration fall exactly on a slot.
    OptionSpreadData CallSpread(int daysAhead)
    {
        OptionSpread::Leg call;
        call.isCall = true;
        call.strike = 130.0;
        call.quantity = 1;
        call.multiplier = 100.0;
        call.expiration = time.IndexToTime(lastBar + daysAhead);
        OptionSpreadData data;
        data.spread.legs = {call};
        return data;
    }

    // Returns true once every segment has its result, and also when there is no worker or its
    // queue has run empty. It returns false when five seconds have passed.
    bool WaitIdle()
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (study->GetRunner().Current() && study->GetRunner().Current()->worker &&
               !study->GetRunner().Current()->worker->work.empty() &&
               std::chrono::steady_clock::now() < until)
        {
            study->GetValueRange(0, lastBar + 40);
            if (study->GetRunner().Current()->results.size() == study->GetRunner().Current()->segments.size())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return std::chrono::steady_clock::now() < until;
    }

    CWnd parent;
    CTimeScalePane time{&chart};
    // A constant close of 129 fixes the expected end of the projection: max(129 - 130, 0) = 0 for
    // the 130 call.
    studytest::FakeRoot closes{std::vector<double>(30, 129.0)};
    studytest::FakeRoot vols{std::vector<double>(30, 0.3)};
    std::unique_ptr<CProjectionLineStudy> underlying;
    std::unique_ptr<CVolatilityProjectionLineStudy> volatility;
    ProjectionSpreadSignal signal;
    std::unique_ptr<CProjectedSpreadValue> study;
    int lastBar = -1;
};

TEST_F(ProjectedSpreadValueTest, TheWholeRangeHasValuesAtOnceAndEndsAtTheIntrinsicValue)
{
    // The values are read right after the signal, before any wait, so the first pass has to finish
    // inside this call.
    signal(CallSpread(30), true);
    const CField& value = *study->outputs[0];
    // Slots 0 to lastBar + 30 make lastBar + 31 entries; the field ends at expiration, not at the
    // end of the 40 slot range.
    ASSERT_EQ(value.count(), lastBar + 31);
    for (int i = lastBar; i <= lastBar + 30; ++i)
        EXPECT_TRUE(std::isfinite(value.value(i)) && value.value(i) != DBL_MIN) << i;
    // DBL_MIN marks a slot without a value.
    EXPECT_EQ(value.value(lastBar - 1), DBL_MIN);
    // 129 at expiration against a strike of 130: worthless.
    EXPECT_NEAR(value.value(lastBar + 30), 0.0, 1e-9);
    // Shows that the multiplier is applied. The call is worth roughly 0.4 * 129 * 0.3 * sqrt(30 /
    // 365), about 4.4, less about half a point for being out of the money: some 4 a share, or 400
    // a contract.
    EXPECT_GT(value.value(lastBar), 100.0);
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(study->outputs.size(), 6u);
    std::string title;
    study->mode = 3;
    study->GetTitle(title);
    EXPECT_EQ(title, "Projected Values: Theta");
}

TEST_F(ProjectedSpreadValueTest, UnchangedInputSchedulesNothingAndIntradayComputesNothing)
{
    signal(CallSpread(30), true);
    const auto state = study->GetRunner().Current();
    study->Calculate();
    // The same state object means that no new work was scheduled.
    EXPECT_EQ(study->GetRunner().Current(), state);

    const double before = study->outputs[0]->value(lastBar + 5);
    chart.interval = 5;
    // The expiry changes from 30 to 20 slots, so the input is new and only the intraday interval
    // can stop the calculation. The state is dropped, while the values already drawn stay.
    signal(CallSpread(20), true);
    EXPECT_EQ(study->GetRunner().Current(), nullptr);
    EXPECT_EQ(study->outputs[0]->value(lastBar + 5), before);
}

class ProjectionBreakEvenTest : public ProjectedSpreadValueTest
{
protected:
    // The base comes first because it creates the volatility study and the chart set-up used here.
    // TearDown runs in the opposite order.
    void SetUp() override
    {
        ProjectedSpreadValueTest::SetUp();
        breakEven =
            std::make_unique<CProjectionBreakEven>(volatility.get(), &signal, LegQuoteLookup{}, &chart, 4);
    }
    void TearDown() override
    {
        breakEven.reset();
        ProjectedSpreadValueTest::TearDown();
    }
    // Polls until the upper line has a value at the last real bar. The count is checked first,
    // since the field may still be too short to read there.
    bool WaitForBreakEvens()
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < until)
        {
            breakEven->GetValueRange(0, lastBar + 40);
            const CField& upper = *breakEven->outputs[0];
            if (upper.count() > lastBar && upper.value(lastBar) != DBL_MIN)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    std::unique_ptr<CProjectionBreakEven> breakEven;
};

TEST_F(ProjectionBreakEvenTest, ALongCallBreaksEvenNearStrikePlusPremiumFromTheLastRealBarOn)
{
    auto data = CallSpread(10);
    // The price paid sets the level: at expiration the call breaks even at 130 + 2.5 = 132.50.
    data.spread.legs[0].price = 2.5;
    signal(data, true);
    ASSERT_TRUE(WaitForBreakEvens());
    const CField& upper = *breakEven->outputs[0];
    const CField& lower = *breakEven->outputs[1];
    // One root per bar: both lines hold it. The day before expiration the
    // call still has time value, so it lies a little below 132.50.
    EXPECT_DOUBLE_EQ(upper.value(lastBar + 9), lower.value(lastBar + 9));
    EXPECT_LT(upper.value(lastBar + 9), 132.5);
    EXPECT_GT(upper.value(lastBar + 9), 131.0);
    // The last real bar shows its own result; the bar before it nothing.
    EXPECT_NE(upper.value(lastBar), DBL_MIN);
    EXPECT_EQ(upper.value(lastBar - 1), DBL_MIN);

    // A hidden study empties its lines and reports NaN as its range.
    breakEven->shown = false;
    breakEven->Calculate();
    EXPECT_EQ(breakEven->outputs[0]->count(), 0);
    breakEven->GetValueRange(0, lastBar + 40);
    EXPECT_TRUE(std::isnan(breakEven->rangeHigh));
}
} // namespace projected_value_test
