// The multi-time-frame trend study: its QOsc equal to the QOsc study's, a
// dependent recalculated after it, record and name, and the chart's menu
// adding it at once, without a dialog, over the price bars.
#include "studies/trend/MTFT.h"

#include "core/util/UserFolder.h"
#include "studies/framework/StudyFactory.h"
#include "studies/trend/QuensOsc.h"
#include "tests/studies/QOscTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

TEST(MTFT, ComputesTheFamilysQOscAndItsDependentsFollow)
{
    osctest::PriceRoot root = qosctest::WavyRoot(260);
    std::unique_ptr<CStudy> made = CreateStudy(study_ids::kMultiTimeFrameTrend, &root, nullptr, 2);
    auto* mtft = dynamic_cast<CMTFT*>(made.get());
    ASSERT_NE(mtft, nullptr);
    mtft->type = MA_EXPONENTIAL;
    CQuensOsc reference(&root, nullptr, 3);
    reference.type = MA_EXPONENTIAL;
    // A QOsc of the MTFT's QOsc: it must see the MTFT's values of this round.
    CQuensOsc dependent(mtft, nullptr, 4);
    dependent.length1 = 2;
    dependent.length2 = 3;
    root.Calculate();
    EXPECT_EQ(mtft->outputs[CMTFT::kQOsc]->value(0), reference.outputs[CQuensOsc::kQOsc]->value(0));
    for (const int o : {CMTFT::kQOsc, CMTFT::kMA1, CMTFT::kMA2, CMTFT::kStdDev})
        osctest::ExpectSeries(*mtft->outputs[static_cast<size_t>(o)],
                              qosctest::Values(*reference.outputs[static_cast<size_t>(o)]));
    EXPECT_EQ(dependent.GetLastComputed(), 259);
    const std::vector<double> line = qosctest::Values(*mtft->outputs[CMTFT::kQOsc]);
    EXPECT_NEAR(dependent.outputs[CQuensOsc::kMA1]->value(259), (line[258] + line[259]) / 2, 1e-9);

    mtft->type = MA_SIMPLE;
    mtft->UpdateOutputNames();
    EXPECT_EQ(mtft->outputs[CMTFT::kQOsc]->Name(), "MTFT(Close,5,35)");
    EXPECT_EQ(mtft->GetDefaultFileName(), "MTFT");
    EXPECT_EQ(mtft->EditProperties(nullptr, {}, true), kStudyDialogOk) << "no dialog";

    mtft->length2 = 50;
    mtft->histogram = 0;
    mtft->pen.color = static_cast<std::int32_t>(RGB(1, 2, 3));
    CMTFT loaded(nullptr, nullptr, -1);
    osctest::ExpectRoundTrip(*mtft, loaded);
    EXPECT_EQ(loaded.length2, 50);
    EXPECT_EQ(loaded.histogram, 0);
    EXPECT_EQ(loaded.pen.color, static_cast<std::int32_t>(RGB(1, 2, 3)));
}

TEST(MTFT, TheMenuAddsItAtOnceOverThePriceBars)
{
    studytest::TempFolder folder;
    const std::string previousFolder = GetUserFolder();
    SetUserFolder(folder.path.string());
    // A user default file is not read: the study comes with its built-in settings.
    CMTFTProperties defaults;
    defaults.length1 = 9;
    std::filesystem::create_directories(folder.path / "Study Defaults");
    ASSERT_TRUE(defaults.SaveFile((folder.path / "Study Defaults" / "UserMTFT.kvs").string()));
    chart_test::InstalledFeed feed;
    qosctest::RoadChart chart;
    ASSERT_TRUE(chart.Open(feed, qosctest::WavyBars(120)));
    chart.SendMessage(WM_COMMAND, static_cast<WPARAM>(study_ids::kMultiTimeFrameTrend), 0);
    SetUserFolder(previousFolder);
    EXPECT_EQ(chart.GetPaneCount(), 1);
    CMTFT* mtft = qosctest::FindPaneStudy<CMTFT>(chart, 0);
    ASSERT_NE(mtft, nullptr);
    EXPECT_EQ(mtft->length1, 5);
    EXPECT_EQ(mtft->GetLastComputed(), 119);
    EXPECT_NE(mtft->outputs[CMTFT::kQOsc]->value(119), NO_VALUE);
}
