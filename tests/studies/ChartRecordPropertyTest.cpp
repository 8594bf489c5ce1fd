// A chart's page record and a chart template with an extreme number in each of
// their numeric records (the chart's settings, its panes, its studies and their
// pens): the chart loads it (or refuses it), takes its bars and paints, and the
// sanitizer build reports nothing.
#include "studies/framework/StudyChartPane.h"

#include "chart/ChartInfo.h"
#include "core/store/FlexiStore.h"
#include "studies/framework/StudyFactory.h"
#include "studies/framework/StudyRecords.h"
#include "tests/chart/ChartTestSupport.h"
#include "tests/chart/ModalDialogTest.h"
#include "tests/core/FlexiStoreTestSupport.h"
#include "tests/support/ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace chartrecordproperty_test
{
class Chart : public CStudyChartPane
{
public:
    Chart() : CStudyChartPane(kLinkChannelAll, 1) {}
};

class ChartRecordProperty : public chart_test::ModalDialogTest
{
protected:
    std::unique_ptr<Chart> OpenChart()
    {
        auto chart = std::make_unique<Chart>();
        EXPECT_TRUE(chart->CreateEx(0, nullptr, "", WS_POPUP, CRect(0, 0, 600, 400), nullptr, 0));
        chart->LayoutPanes();
        return chart;
    }
    bool ShowBars(Chart& chart)
    {
        if (!chart.SetSymbol("IBM", 0, 0, 0, 1) || !feed.WaitIdle() ||
            !uitest::PumpUntil([&] { return chart.GetChartInfo().GetDataSet() != nullptr; }))
            return false;
        uitest::Pump(0);
        return true;
    }
    // Every pane paints, each within a bound far above what a sound paint takes even in the
    // sanitizer build: a count taken from a damaged record must not make a paint loop for long.
    // A pane that the stored layout (a large font, a pane height) leaves no room has no image.
    void PaintEveryPane(Chart& chart)
    {
        for (int k = 0; k < chart.GetPaneCount(); ++k)
            if (CDataPane* pane = chart.GetPane(k))
            {
                CRect client;
                pane->GetClientRect(&client);
                const auto start = std::chrono::steady_clock::now();
                EXPECT_EQ(uitest::PrintWindowToImage(pane).pixels.empty(), client.IsRectEmpty());
                EXPECT_LT(std::chrono::steady_clock::now() - start, flexi_test::kSlowPaint) << "pane " << k;
            }
    }

    chart_test::InstalledFeed feed;
    flexi_test::TempFolder folder;
    std::string path = folder.File("chart.rec");
};

// A chart inside a page (its owner sets the format version) and a chart template (which
// carries its own, record 100).
TEST_F(ChartRecordProperty, AnExtremeNumberInAnyRecordLoadsBoundedAndPaints)
{
    struct Kind
    {
        const char* name;
        std::function<void(Chart&, const std::string&)> save;
        std::function<bool(Chart&, const std::string&)> load;
    };
    const Kind kinds[] = {
        {"page",
         [](Chart& chart, const std::string& file)
         {
             CFlexiStore store;
             ASSERT_TRUE(store.Open(file, CFlexiStore::modeWrite));
             chart.SaveChart(store);
             store.Close();
         },
         [](Chart& chart, const std::string& file)
         {
             CFlexiStore store;
             EXPECT_TRUE(store.Open(file, CFlexiStore::modeRead));
             store.formatVersion = kChartRecordVersion;
             return chart.LoadChart(store, false);
         }},
        {"template",
         [](Chart& chart, const std::string& file) { ASSERT_TRUE(chart.SaveTemplate(file, false)); },
         [](Chart& chart, const std::string& file) { return chart.LoadTemplate(file); }},
    };
    feed.SetHistory("IBM", chart_test::DailyBars(60));
    const std::string mutatedPath = folder.File("mutated.rec");
    for (const Kind& kind : kinds)
    {
        {
            std::unique_ptr<Chart> saved = OpenChart();
            ASSERT_TRUE(ShowBars(*saved));
            // An overlay with a pen and markers, and a study pane with levels.
            for (const int command : {study_ids::kRSI, study_ids::kMACD})
            {
                std::unique_ptr<CStudy> study =
                    CreateStudy(command, saved->GetDefaultSource(), &saved->GetChartInfo(),
                                saved->GetChartInfo().nextStudyId++);
                ASSERT_NE(study, nullptr) << command;
                saved->AddStudy(study.release());
            }
            kind.save(*saved, path);
            saved->DestroyWindow();
        }
        const std::vector<std::uint8_t> bytes = flexi_test::ReadFileBytes(path);
        ASSERT_GT(flexi_test::NumericRecords(bytes).size(), 20u) << kind.name;

        for (const flexi_test::DamagedImage& image : flexi_test::DamagedImages(bytes))
        {
            SCOPED_TRACE(std::string(kind.name) + " " + image.name);
            flexi_test::WriteFileBytes(mutatedPath, image.bytes);
            std::unique_ptr<Chart> chart = OpenChart();
            if (kind.load(*chart, mutatedPath))
            {
                EXPECT_TRUE(ShowBars(*chart));
                EXPECT_GE(chart->GetChartInfo().fontSize, CChartInfo::kMinFontSize);
                EXPECT_LE(chart->GetChartInfo().fontSize, CChartInfo::kMaxFontSize);
                // Studies numbered from the chart's counter keep it far from overflowing.
                EXPECT_GE(chart->GetChartInfo().nextStudyId, 1);
                EXPECT_LE(chart->GetChartInfo().nextStudyId, kMaxStudyInstanceId + kMaxStoredStudies + 2);
                for (const std::vector<CStudy*>& pane : chart->GetPaneStudies())
                    for (const CStudy* study : pane)
                    {
                        EXPECT_GE(study->instanceId, -1);
                        EXPECT_LE(study->instanceId, kMaxStudyInstanceId + kMaxStoredStudies + 1);
                    }
                PaintEveryPane(*chart);
            }
            chart->DestroyWindow();
            uitest::Pump(0);
        }
    }
}
} // namespace chartrecordproperty_test
