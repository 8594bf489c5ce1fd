// Every study type's record with extreme numbers in its numeric records: it
// loads (or is refused), calculates and paints on a chart, and the sanitizer
// build reports nothing. Damaged or foreign pages must not hang a paint or
// reach an undefined cast.
#include "core/store/FlexiStore.h"
#include "studies/framework/StudyChartPane.h"
#include "studies/framework/StudyFactory.h"
#include "tests/chart/ChartTestSupport.h"
#include "tests/chart/ModalDialogTest.h"
#include "tests/core/FlexiStoreTestSupport.h"
#include "tests/support/ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace studyrecordproperty_test
{
// Where each integer and double record of a tagged-record image holds its value.
struct NumericRecord
{
    std::size_t at = 0;
    std::uint8_t kind = 0;
};

std::vector<NumericRecord> NumericRecords(const std::vector<std::uint8_t>& bytes)
{
    std::vector<NumericRecord> found;
    const auto int32At = [&bytes](std::size_t at)
    {
        std::uint32_t value = 0;
        for (int i = 0; i < 4 && at + i < bytes.size(); ++i)
            value |= static_cast<std::uint32_t>(bytes[at + i]) << (8 * i);
        return static_cast<std::int32_t>(value);
    };
    std::size_t at = 0;
    while (at < bytes.size())
    {
        const std::uint8_t kind = bytes[at++];
        if (kind == CFlexiStore::kindGroupStart || kind == CFlexiStore::kindGroupEnd)
            continue;
        at += 4; // the tag
        switch (kind)
        {
        case CFlexiStore::kindBlob:
            at += 4 + static_cast<std::size_t>(std::max(int32At(at), 0));
            break;
        case CFlexiStore::kindInt:
            found.push_back({at, kind});
            at += 4;
            break;
        case CFlexiStore::kindDouble:
            found.push_back({at, kind});
            at += 8;
            break;
        case CFlexiStore::kindString:
            at += at < bytes.size() ? 1u + bytes[at] : 0u;
            break;
        default:
            break;
        }
    }
    return found;
}

// One extreme per record kind, written into every numeric record at once.
struct Extreme
{
    const char* name;
    std::int32_t intValue;
    double doubleValue;
};

std::vector<std::uint8_t> WithExtreme(std::vector<std::uint8_t> bytes,
                                      const std::vector<NumericRecord>& records, const Extreme& extreme)
{
    for (const NumericRecord& record : records)
    {
        if (record.kind == CFlexiStore::kindInt)
        {
            const auto value = static_cast<std::uint32_t>(extreme.intValue);
            for (int i = 0; i < 4; ++i)
                bytes[record.at + i] = static_cast<std::uint8_t>(value >> (8 * i));
        }
        else
        {
            std::uint64_t bits = 0;
            std::memcpy(&bits, &extreme.doubleValue, sizeof bits);
            for (int i = 0; i < 8; ++i)
                bytes[record.at + i] = static_cast<std::uint8_t>(bits >> (8 * i));
        }
    }
    return bytes;
}

class Chart : public CStudyChartPane
{
public:
    Chart() : CStudyChartPane(kLinkChannelAll, 1) {}
};

class StudyRecordProperty : public chart_test::ModalDialogTest
{
protected:
    void SetUp() override
    {
        chart_test::ModalDialogTest::SetUp();
        ASSERT_TRUE(chart.CreateEx(0, nullptr, "", WS_POPUP, CRect(0, 0, 600, 400), nullptr, 0));
        chart.LayoutPanes();
        feed.SetHistory("IBM", chart_test::DailyBars(60));
        ASSERT_TRUE(chart.SetSymbol("IBM", 0, 0, 0, 0));
        ASSERT_TRUE(feed.WaitIdle());
        ASSERT_TRUE(uitest::PumpUntil([&] { return chart.GetRoadCounts().loads >= 1; }));
    }
    void TearDown() override
    {
        chart.DestroyWindow();
        chart_test::ModalDialogTest::TearDown();
    }
    void PaintEveryPane()
    {
        for (int k = 0; k < chart.GetPaneCount(); ++k)
            if (CDataPane* pane = chart.GetPane(k))
            {
                pane->Invalidate();
                const uitest::WindowImage image = uitest::PrintWindowToImage(pane);
                EXPECT_FALSE(image.pixels.empty());
            }
    }

    chart_test::InstalledFeed feed;
    Chart chart;
    flexi_test::TempFolder folder;
    std::string path = folder.File("study.kvs");
};

TEST_F(StudyRecordProperty, ExtremeNumbersLoadCalculateAndPaintWithinBounds)
{
    const Extreme extremes[] = {
        {"nan", -1, NAN},          {"+inf", INT_MAX, INFINITY}, {"-inf", INT_MIN, -INFINITY},
        {"+huge", INT_MAX, 1e300}, {"-huge", INT_MIN, -1e300},  {"zero", 0, 0.0},
        {"negative", -1, -1.0},
    };
    for (const StudyTypeInfo& type : GetStudyTypes())
    {
        // The price study is the chart's own, and a second roadblock is refused by design.
        if (type.create == nullptr || type.commandId == study_ids::kBars)
            continue;
        std::unique_ptr<CStudy> saved =
            CreateStudyOfType(type, chart.GetDefaultSource(), &chart.GetChartInfo(), 500);
        if (saved == nullptr)
            continue;
        {
            CFlexiStore store;
            ASSERT_TRUE(store.Open(path, CFlexiStore::modeWrite));
            saved->Save(store);
            store.Close();
        }
        const std::vector<std::uint8_t> bytes = flexi_test::ReadFileBytes(path);
        const std::vector<NumericRecord> records = NumericRecords(bytes);
        for (const Extreme& extreme : extremes)
        {
            SCOPED_TRACE(std::to_string(type.commandId) + " " + extreme.name);
            flexi_test::WriteFileBytes(path, WithExtreme(bytes, records, extreme));
            std::unique_ptr<CStudy> loaded = CreateStudyOfType(type, nullptr, &chart.GetChartInfo(), -1);
            ASSERT_NE(loaded, nullptr);
            CFlexiStore store;
            ASSERT_TRUE(store.Open(path, CFlexiStore::modeRead));
            if (!loaded->Load(store))
                continue;
            // Linked as a page links it: to the price study when the stored link still fits.
            loaded->instanceId = 501;
            loaded->input.sourceId = chart.GetDefaultSource()->instanceId;
            StudyInputChoices choices;
            chart.GetDefaultSource()->ListOutputs(choices);
            loaded->RelinkSource(choices);
            CStudy* placed = loaded.get();
            chart.AddStudy(loaded.release());
            PaintEveryPane();
            chart.RemovePlacedStudy(placed);
            uitest::Pump(0);
        }
    }
}
} // namespace studyrecordproperty_test
