// Studies read the chart's data set on the UI thread while a feed thread appends streamed
// bars to it. Each append may move the set's columns and time axis, so every read holds the
// set's lock; under the address sanitizer no read reaches freed cells.
#include "chart/ChartInfo.h"
#include "core/data/DataSet.h"
#include "core/util/DateTime.h"
#include "studies/classic/ProbabilityEnvelope.h"
#include "studies/classic/VolumeAnalysis.h"
#include "studies/framework/Bars.h"
#include "studies/framework/StudyFactory.h"
#include "studies/framework/VolatilityKernels.h"
#include "tests/fakes/FakeFeed.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace streamedread_test
{
using Bar = CFakeFeed::Bar;

constexpr int kHistoryBars = 60;
// Enough for the set's columns and time axis to move many times while the study reads them.
constexpr int kStreamedBars = 12000;
constexpr int kReadPasses = 150;

std::int32_t Day(int i)
{
    return MakeLocalTime(1990, 1, 2, 0, 0, 0) + i * SECONDS_PER_DAY;
}

Bar DayBar(int i)
{
    const double close = 50.0 + i % 7;
    return {Day(i), close - 1, close + 2, close - 2, close, 1000.0 + i, 0.0};
}

class FeedHolder : public CFakeFeed
{
public:
    FeedHolder() { SetDataFeed(this); }
    ~FeedHolder() override { SetDataFeed(nullptr); }
};
} // namespace streamedread_test

TEST(StreamedBarsRead, StudiesReadTheSetWhileTheFeedAppendsBars)
{
    namespace t = streamedread_test;
    t::FeedHolder feed;
    std::vector<t::Bar> history;
    for (int i = 0; i < t::kHistoryBars; ++i)
        history.push_back(t::DayBar(i));
    feed.SetHistory("IBM", history);
    CChartInfo chart{kLinkChannelAll, 1, {}, 1};
    ASSERT_TRUE(chart.LoadSymbol("IBM", 0, 0, 0));
    ASSERT_TRUE(feed.WaitIdle());
    CDataSet* set = chart.GetDataSet();
    ASSERT_NE(set, nullptr);

    // Readers of the bars (copied by the price study), of the columns and of the time axis.
    CBars bars(&chart, 0);
    bars.OnDataSetBound(set);
    std::unique_ptr<CStudy> made = CreateStudy(study_ids::kProbabilityCone, &bars, &chart, 2);
    auto* cone = dynamic_cast<CProbabilityEnvelope*>(made.get());
    ASSERT_NE(cone, nullptr);
    for (ProbabilityLevel& level : cone->levels)
    {
        level.enabled = 1;
        level.probability = 68.0;
        level.source = ProbabilityLevel::kHistorical;
        level.useLibor = 0;
    }
    cone->OnDataSetBound(set);
    CVolumeAnalysis analysis(nullptr, &chart, 1);
    analysis.OnDataSetBound(set);
    // A second thread streams the bars through the feed's worker while this one reads every
    // bar again and again.
    std::thread streamer(
        [&feed]
        {
            for (int i = t::kHistoryBars; i < t::kHistoryBars + t::kStreamedBars; ++i)
                feed.PushBar("IBM", t::DayBar(i));
        });
    for (int pass = 0; pass < t::kReadPasses; ++pass)
    {
        cone->Reset();
        bars.Calculate();
        analysis.Reset();
        analysis.Calculate();
        ProjectTargetDate(*set, 60.0, 0.01, true, 45, 0.0);
        ASSERT_GE(chart.GetBarCount(), t::kHistoryBars);
    }
    streamer.join();
    ASSERT_TRUE(feed.WaitIdle());

    // Days that are no trading days are dropped by the set, so most bars are there, not all.
    const int total = chart.GetBarCount();
    EXPECT_GT(total, t::kHistoryBars + t::kStreamedBars / 2);
    analysis.Reset();
    analysis.Calculate();
    EXPECT_EQ(analysis.GetLastComputed(), total - 1);
}
