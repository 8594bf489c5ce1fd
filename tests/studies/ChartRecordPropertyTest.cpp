// A chart's page record with an extreme number in each of its numeric records
// in turn (the chart's settings, its panes, its studies and their pens): the
// chart loads it (or refuses it), takes its bars and paints, and the sanitizer
// build reports nothing.
#include "studies/framework/StudyChartPane.h"

#include "core/store/FlexiStore.h"
#include "studies/framework/StudyFactory.h"
#include "tests/chart/ChartTestSupport.h"
#include "tests/chart/ModalDialogTest.h"
#include "tests/core/FlexiStoreTestSupport.h"
#include "tests/support/ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace chartrecordproperty_test
{
// The value offsets of the integer and double records of a tagged-record image.
std::vector<std::pair<std::size_t, std::uint8_t>> NumericRecords(const std::vector<std::uint8_t>& bytes)
{
    std::vector<std::pair<std::size_t, std::uint8_t>> found;
    std::size_t at = 0;
    while (at < bytes.size())
    {
        const std::uint8_t kind = bytes[at++];
        if (kind == CFlexiStore::kindGroupStart || kind == CFlexiStore::kindGroupEnd)
            continue;
        at += 4; // the tag
        if (kind == CFlexiStore::kindBlob && at + 4 <= bytes.size())
        {
            std::uint32_t length = 0;
            std::memcpy(&length, &bytes[at], 4);
            at += 4 + length;
        }
        else if (kind == CFlexiStore::kindInt || kind == CFlexiStore::kindDouble)
        {
            found.emplace_back(at, kind);
            at += kind == CFlexiStore::kindInt ? 4 : 8;
        }
        else if (kind == CFlexiStore::kindString && at < bytes.size())
            at += 1u + bytes[at];
    }
    return found;
}

void Put(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint64_t value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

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
        uitest::Pump(20);
        return true;
    }
    void PaintEveryPane(Chart& chart)
    {
        for (int k = 0; k < chart.GetPaneCount(); ++k)
            if (CDataPane* pane = chart.GetPane(k))
                EXPECT_FALSE(uitest::PrintWindowToImage(pane).pixels.empty());
    }

    chart_test::InstalledFeed feed;
    flexi_test::TempFolder folder;
    std::string path = folder.File("chart.rec");
};

TEST_F(ChartRecordProperty, AnExtremeNumberInAnyRecordLoadsBoundedAndPaints)
{
    feed.SetHistory("IBM", chart_test::DailyBars(60));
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
        CFlexiStore store;
        ASSERT_TRUE(store.Open(path, CFlexiStore::modeWrite));
        saved->SaveChart(store);
        store.Close();
        saved->DestroyWindow();
    }
    const std::vector<std::uint8_t> bytes = flexi_test::ReadFileBytes(path);
    const auto records = NumericRecords(bytes);
    ASSERT_GT(records.size(), 20u);

    const struct
    {
        std::int32_t intValue;
        double doubleValue;
    } extremes[] = {{INT_MIN, NAN}, {INT_MAX, INFINITY}, {-1, -1e300}, {0, 1e300}};
    for (std::size_t r = 0; r < records.size(); ++r)
        for (const auto& extreme : extremes)
        {
            SCOPED_TRACE("record " + std::to_string(r) + " of " + std::to_string(records.size()) + ": " +
                         std::to_string(extreme.intValue));
            std::vector<std::uint8_t> mutated = bytes;
            if (records[r].second == CFlexiStore::kindInt)
                Put(mutated, records[r].first, static_cast<std::uint32_t>(extreme.intValue), 4);
            else
            {
                std::uint64_t bits = 0;
                std::memcpy(&bits, &extreme.doubleValue, sizeof bits);
                Put(mutated, records[r].first, bits, 8);
            }
            const std::string mutatedPath = folder.File("mutated.rec");
            flexi_test::WriteFileBytes(mutatedPath, mutated);
            std::unique_ptr<Chart> chart = OpenChart();
            CFlexiStore store;
            ASSERT_TRUE(store.Open(mutatedPath, CFlexiStore::modeRead));
            store.formatVersion = kChartRecordVersion;
            if (chart->LoadChart(store, false))
            {
                EXPECT_TRUE(ShowBars(*chart));
                PaintEveryPane(*chart);
            }
            chart->DestroyWindow();
            uitest::Pump(0);
        }
}
} // namespace chartrecordproperty_test
