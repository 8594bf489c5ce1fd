// The options-sentiment study on a chart fed by the fake feed and the fake
// data service: one fetch for two charts, the daily rows on the bars, no new
// fetch for settings that need no data, its title, its record, the menu, and
// a study destroyed while its fetch runs.
#include "studies/optionsvolume/HistOptionsVolumeMap.h"

#include "core/data/Interval.h"
#include "core/store/FlexiStore.h"
#include "dataservice/lookback/WorkerThread.h"
#include "studies/framework/DataPane.h"
#include "platform/base/UiThread.h"
#include "studies/optionsvolume/DlgPropHistOptionsVolumeMap.h"
#include "studies/framework/StudyFactory.h"
#include "studies/optionsvolume/OptionsVolumeMapStudyManager.h"
#include "tests/studies/CivRoadSupport.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace histovm_test
{
// Joins charts on the fake feed to the fake data service through the one shared study manager. A
// study asks for its rows when a data set is bound to it; the manager fetches them on a worker
// thread, and the study computes once the reply has reached it. Tests therefore pump messages
// until IsComputed, and count service calls to tell a fetch from a reuse. The manager outlives
// each test, so its client is set in SetUp and withdrawn in TearDown.
class HistOptionsVolumeMapTest : public studytest::CivRoadTest
{
protected:
    void SetUp() override
    {
        CivRoadTest::SetUp();
        OptionsVolumeMapStudyManager::Instance().SetClient(client.get());
    }
    void TearDown() override
    {
        // Running fetches must end while the client still exists; only then is it taken from the
        // manager and destroyed by the base fixture.
        EXPECT_TRUE(WorkerThread::WaitForAll(60000));
        OptionsVolumeMapStudyManager::Instance().SetClient(nullptr);
        CivRoadTest::TearDown();
    }

    // Creates the study through the factory and hands it to the chart, which owns it from then on.
    // The returned pointer is only for looking at the study and is null if the factory made
    // another type.
    CHistOptionsVolumeMap* AddStudy(Chart& chart)
    {
        std::unique_ptr<CStudy> made = CreateStudy(study_ids::kHistOptionsVolumeMap, chart.GetDefaultSource(),
                                                   &chart.GetChartInfo(), 9);
        auto* study = dynamic_cast<CHistOptionsVolumeMap*>(made.get());
        chart.AddStudy(made.release());
        return study;
    }

    // What the chart pane does after OK in the dialog.
    static void Apply(Chart& chart, CHistOptionsVolumeMap& study, const CHistOptionsVolumeMapProperties& edited)
    {
        study.ApplyProperties(edited);
        // Reset comes before the set is bound again, and Calculate comes last. Binding is the step
        // that can start a fetch; with unchanged request settings the kept reply is still there
        // for Calculate to use.
        study.Reset();
        study.OnDataSetBound(chart.GetChartInfo().GetDataSet());
        study.Calculate();
    }

    int Calls() const { return service.CountCalls("/data/ovmstudy"); }
};

TEST_F(HistOptionsVolumeMapTest, TwoChartsShareOneFetchAndTheRowsLandOnTheirBars)
{
    Chart first, second;
    OpenChart(first);
    OpenChart(second);
    CHistOptionsVolumeMap* a = AddStudy(first);
    ASSERT_NE(a, nullptr);
    // Waits for the first reply before the second study is added, so the second one meets a
    // finished entry and not a fetch in progress.
    ASSERT_TRUE(uitest::PumpUntil([&] { return a->IsComputed(); }));
    CHistOptionsVolumeMap* b = AddStudy(second);
    ASSERT_TRUE(uitest::PumpUntil([&] { return b->IsComputed(); }));
    EXPECT_EQ(Calls(), 1);
    const FakeDataServiceCall call = service.Calls().back();
    EXPECT_EQ(call.Get("symbol"), "IBM");
    EXPECT_EQ(call.Get("numbars"), "300");
    EXPECT_EQ(call.Get("expswitchdays"), "10");
    EXPECT_EQ(call.Get("atmplusminus"), "5");

    // The fake answers ten days from 2024-01-02, the chart's first bar.
    using namespace hist_sentiment;
    // The fake's first day has 1000 calls and 900 puts, so the difference on bar 0 is 100. Puts
    // rise by 10 a day, which gives 930 on bar 3, stored negated.
    EXPECT_EQ(b->outputs[kCallsCV]->value(0), 1000.0);
    EXPECT_EQ(b->outputs[kPutsCV]->value(3), -930.0);
    EXPECT_EQ(b->outputs[kCallsPV]->value(9), 50009.0);
    // The answer ends with its tenth day, on bar 9; later bars stay without a value.
    EXPECT_EQ(b->outputs[kCallsCV]->value(10), NO_VALUE);
    EXPECT_EQ(b->outputs[kDiff]->value(0), 100.0);
}

TEST_F(HistOptionsVolumeMapTest, PaintsCallsAndPutsOrTheDifference)
{
    Chart chart;
    OpenChart(chart);
    CHistOptionsVolumeMap* study = AddStudy(chart);
    ASSERT_TRUE(uitest::PumpUntil([&] { return study->IsComputed(); }));
    // Repaints the study's pane and counts the pixels that match a colour exactly. Invalidate is
    // needed because the test changes display directly, which by itself asks for no repaint.
    const auto count = [&](COLORREF colour)
    {
        chart.GetPane(1)->Invalidate();
        const uitest::WindowImage image = uitest::PrintWindowToImage(chart.GetPane(1));
        return std::count(image.pixels.begin(), image.pixels.end(), colour);
    };
    EXPECT_GT(count(study->callColor), 0);
    EXPECT_GT(count(study->putColor), 0);
    EXPECT_EQ(count(study->diffColor), 0);

    // Only the field changes, with no new calculation: painting picks from outputs that are
    // already there.
    study->display = 1;
    EXPECT_GT(count(study->diffColor), 0);
    EXPECT_EQ(count(study->callColor), 0);
}

TEST_F(HistOptionsVolumeMapTest, OnlyTheStrikesAndTheFrontMonthFetchAgain)
{
    Chart chart;
    OpenChart(chart);
    CHistOptionsVolumeMap* study = AddStudy(chart);
    ASSERT_TRUE(uitest::PumpUntil([&] { return study->IsComputed(); }));
    ASSERT_EQ(Calls(), 1);

    // Copies just the settings part of the study, so every field not changed below keeps its
    // present value.
    CHistOptionsVolumeMapProperties edited = *study;
    edited.display = 2;
    edited.displayRatios = 1;
    edited.smoothing = 0;
    edited.callColor = RGB(1, 2, 3);
    Apply(chart, *study, edited);
    EXPECT_TRUE(study->IsComputed()) << "the kept reply is computed again at once";
    // With smoothing off this is the raw ratio of the first day, 100 x 900 / 1000 = 90.
    EXPECT_EQ(study->outputs[hist_sentiment::kPutCallRatio]->value(0), 90.0);
    // Gives a fetch that was wrongly started time to reach the service before the calls are
    // counted.
    uitest::Pump(50);
    EXPECT_EQ(Calls(), 1);

    // Choice 3 means all strikes and is sent as -1, where the default choice sends 5. The value is
    // part of the request's key, so the kept reply no longer fits.
    edited.strikesChoice = 3;
    Apply(chart, *study, edited);
    ASSERT_TRUE(uitest::PumpUntil([&] { return study->IsComputed(); }));
    EXPECT_EQ(Calls(), 2);
    EXPECT_EQ(service.Calls().back().Get("atmplusminus"), "-1");
    // The key is the old one, with 5 strikes; the token is taken from the new request. The entry
    // must be gone because this study was its only subscriber.
    EXPECT_FALSE(OptionsVolumeMapStudyManager::Instance().HasEntry(
        {"IBM", 300, 10, 5, study->GetRequest()->token}))
        << "the old key's last subscriber left";
}

TEST_F(HistOptionsVolumeMapTest, AWeeklyChartAsksNothingUntilItTurnsDaily)
{
    Chart chart;
    OpenChart(chart);
    // The chart has already loaded its daily bars, so the wait below has to look for a load beyond
    // this count.
    const int loads = chart.GetRoadCounts().loads;
    ASSERT_TRUE(chart.SetSymbol("IBM", 0, INTERVAL_WEEKLY, 0, 0));
    ASSERT_TRUE(uitest::PumpUntil([&] { return chart.GetRoadCounts().loads > loads; }));
    CHistOptionsVolumeMap* study = AddStudy(chart);
    uitest::Pump(100);
    EXPECT_EQ(study->GetRequest(), nullptr);
    EXPECT_EQ(Calls(), 0);

    ASSERT_TRUE(chart.SetSymbol("IBM", 0, INTERVAL_DAILY, 0, 0));
    ASSERT_TRUE(uitest::PumpUntil([&] { return study->IsComputed(); }));
    // A busy machine can bind the daily set before its bars are in and again after, each
    // with its own request; what counts is that the daily chart asks.
    EXPECT_GE(Calls(), 1);
}

TEST_F(HistOptionsVolumeMapTest, AStudyDestroyedWhileItsFetchRunsHearsNothing)
{
    Chart chart;
    OpenChart(chart);
    // Holds the answer back for long enough that the study is gone before it arrives.
    service.SetDelay(300);
    {
        std::unique_ptr<CStudy> made = CreateStudy(study_ids::kHistOptionsVolumeMap, chart.GetDefaultSource(),
                                                   &chart.GetChartInfo(), 9);
        // The study is bound by hand and never given to the chart, so the end of this block
        // destroys it.
        made->OnDataSetBound(chart.GetChartInfo().GetDataSet());
        // Leaving the block only after the service has seen the call makes sure that the fetch is
        // really under way when the study dies.
        ASSERT_TRUE(uitest::PumpUntil([&] { return Calls() == 1; }));
    }
    // First the worker finishes, then the pump runs whatever it posted to this thread. A delivery
    // to the destroyed study would happen here.
    ASSERT_TRUE(WorkerThread::WaitForAll(60000));
    uitest::Pump(50);
}

TEST_F(HistOptionsVolumeMapTest, AddedFromTheChartMenuWithItsDefaults)
{
    Chart chart;
    OpenChart(chart);
    // The new study's dialog opens; OK keeps the study.
    bool dialogSeen = false;
    // Posted before the menu call, because OnAddStudy does not return until the dialog has ended.
    // The dialog's own message loop runs this function, which closes it.
    PostToUiThread(
        [&]
        {
            if (CStudyDialog* open = CStudyDialog::GetOpenStudyDialog())
            {
                dialogSeen = dynamic_cast<CDlgPropHistOptionsVolumeMap*>(open) != nullptr;
                open->EndDialog(kStudyDialogOk);
            }
        });
    chart.OnAddStudy(study_ids::kHistOptionsVolumeMap);
    EXPECT_TRUE(dialogSeen);
    CHistOptionsVolumeMap* study = nullptr;
    // The menu call does not hand back the study, so it is looked up among the chart's panes.
    for (const auto& pane : chart.GetPaneStudies())
        for (CStudy* each : pane)
            if (auto* found = dynamic_cast<CHistOptionsVolumeMap*>(each))
                study = found;
    ASSERT_NE(study, nullptr);
    ASSERT_TRUE(uitest::PumpUntil([&] { return study->IsComputed(); }));
    EXPECT_EQ(Calls(), 1);
}

TEST(HistOptionsVolumeMapStudy, TitleFollowsModelStrikesAndDisplay)
{
    struct Case
    {
        int model, strikes, display, ratios;
        const char* title;
    };
    // The model gives PV, CV or OI for 0, 1 and 2, and the strikes choice gives 3, 5, 8 or All for
    // 0 to 3. Display 2 reads Ratio or AvgRatio depending on displayRatios, as the third and
    // fourth rows show. The PV title has two spaces before its colon.
    const Case cases[] = {
        {1, 1, 0, 0, "KV Options Sentiment :CV(5)-Vol"},
        {0, 3, 1, 0, "KV Options Sentiment  :PV(All)-Diff"},
        {2, 0, 2, 1, "KV Options Sentiment :OI(3)-Ratio"},
        {1, 2, 2, 0, "KV Options Sentiment :CV(8)-AvgRatio"},
    };
    for (const Case& item : cases)
    {
        // No chart or data source is given: the title depends on the settings alone.
        CHistOptionsVolumeMap study(nullptr, nullptr, 1);
        study.model = item.model;
        study.strikesChoice = item.strikes;
        study.display = item.display;
        study.displayRatios = item.ratios;
        std::string title;
        study.GetTitle(title);
        EXPECT_EQ(title, item.title);
    }
}

TEST(HistOptionsVolumeMapStudy, TheRecordKeepsTheFieldsAndPens)
{
    CHistOptionsVolumeMap saved(nullptr, nullptr, 1);
    saved.display = 2;
    saved.putCallUpper = 180.5;
    saved.callPutBands.lookBack = 90;
    saved.putCallBands.deviationMultiplier = 1.5;
    saved.pens[12].width = 5;
    saved.minReversalDistance = 7;
    testsupport::TempFolder folder;
    const std::string path = folder.File("study.kvs");
    {
        // The writing store is closed and gone before the file is opened again for reading.
        CFlexiStore store;
        ASSERT_TRUE(store.Open(path, CFlexiStore::modeWrite));
        saved.Save(store);
        store.Close();
    }
    // A fresh study, so the changed values can only have come from the file.
    CHistOptionsVolumeMap loaded(nullptr, nullptr, 1);
    CFlexiStore store;
    ASSERT_TRUE(store.Open(path, CFlexiStore::modeRead));
    ASSERT_TRUE(loaded.Load(store));
    EXPECT_EQ(loaded.display, 2);
    // This field was not set above; it checks that a default also comes through the record.
    EXPECT_EQ(loaded.numberFormat, 2);
    EXPECT_EQ(loaded.putCallUpper, 180.5);
    EXPECT_EQ(loaded.callPutBands.lookBack, 90);
    EXPECT_EQ(loaded.putCallBands.deviationMultiplier, 1.5);
    EXPECT_EQ(loaded.pens[12].width, 5);
    EXPECT_EQ(loaded.minReversalDistance, 7);
}
} // namespace histovm_test
