// The external data study: the file's header as fields with their colours,
// the rules of its lines (empty items, the date's year pivot, later lines
// winning on a bar, surplus values), a weekly chart that shows nothing, the
// fixed -180..180 range, arrow heads above and below the line at level
// crossings, its record and its dialogs.
#include "studies/classic/Ext.h"

#include "chart/ChartInfo.h"
#include "core/data/DataSet.h"
#include "core/util/DateTime.h"
#include "core/util/UserFolder.h"
#include "studies/classic/DlgPropExt.h"
#include "studies/framework/DataPane.h"
#include "studies/framework/StudyChartPane.h"
#include "studies/framework/StudyDefaults.h"
#include "studies/framework/StudyFactory.h"
#include "tests/chart/ChartTestSupport.h"
#include "tests/chart/ModalDialogTest.h"
#include "tests/studies/OscillatorTestSupport.h"
#include "tests/support/ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace exttest
{
class Chart : public CStudyChartPane
{
public:
    Chart() : CStudyChartPane(kLinkChannelAll, 1) {}
};

// "ExtData.csv" in a temporary user folder for the lifetime of the object.
class DataFile
{
public:
    explicit DataFile(const std::string& text) : previous(GetUserFolder())
    {
        SetUserFolder(folder.path.string());
        std::ofstream(folder.File("ExtData.csv"), std::ios::binary) << text;
    }
    ~DataFile() { SetUserFolder(previous); }

    studytest::TempFolder folder;
    std::string previous;
};

// "m/d/yyyy" of the chart's bar i (daily bars from 2 January 2024).
std::string DateOfBar(int i)
{
    return FormatDate(MakeLocalTime(2024, 1, 2, 0, 0, 0) + i * SECONDS_PER_DAY, true);
}

// A daily (or weekly) chart of IBM with the study added, the file in place.
class ExtRoad : public chart_test::ModalDialogTest
{
protected:
    void Open(int interval)
    {
        ASSERT_TRUE(chart.CreateEx(0, nullptr, "", WS_POPUP, CRect(0, 0, 600, 400), nullptr, 0));
        chart.LayoutPanes();
        feed.SetHistory("IBM", chart_test::DailyBars(60));
        ASSERT_TRUE(chart.SetSymbol("IBM", 0, interval, 0, 0));
        ASSERT_TRUE(feed.WaitIdle());
        ASSERT_TRUE(uitest::PumpUntil([&] { return chart.GetRoadCounts().loads >= 1; }));
        std::unique_ptr<CStudy> made =
            CreateStudy(study_ids::kExt, chart.GetDefaultSource(), &chart.GetChartInfo(), 9);
        study = dynamic_cast<CExt*>(made.get());
        ASSERT_NE(study, nullptr);
        chart.AddStudy(made.release());
    }
    void TearDown() override
    {
        chart.DestroyWindow();
        chart_test::ModalDialogTest::TearDown();
    }

    chart_test::InstalledFeed feed;
    Chart chart;
    CExt* study = nullptr;
};
} // namespace exttest

using exttest::DataFile;
using exttest::DateOfBar;

TEST(Ext, TheHeaderGivesTheFieldsWithTheirColoursInTurn)
{
    const DataFile file("Date,A,,B,C, D,E,F,G,H\r\n");
    const std::vector<ExtField> fields = CExt::ReadFieldNames(CExt::GetDataFilePath());
    ASSERT_EQ(fields.size(), 8u) << "the empty item makes no field";
    EXPECT_EQ(fields[0].name, "A");
    EXPECT_EQ(fields[1].name, "B");
    EXPECT_EQ(fields[3].name, " D") << "taken as written";
    EXPECT_EQ(fields[7].name, "H");
    const COLORREF colors[] = {RGB(51, 102, 204), RGB(51, 204, 51), RGB(204, 51, 51)};
    for (size_t k = 0; k < 3; ++k)
        EXPECT_EQ(static_cast<COLORREF>(fields[k].pen.color), colors[k]) << k;
    EXPECT_EQ(static_cast<COLORREF>(fields[6].pen.color), RGB(255, 204, 0));
    EXPECT_EQ(static_cast<COLORREF>(fields[7].pen.color), colors[0]) << "the eighth field starts again";
    EXPECT_EQ(fields[7].columnIndex, 7);
    EXPECT_EQ(fields[0].pen.width, 3);
    EXPECT_EQ(fields[0].shown, 1);

    CExt study(nullptr, nullptr, 2);
    ASSERT_EQ(study.outputs.size(), 8u);
    EXPECT_EQ(study.outputs[1]->Name(), "B");
    std::string title;
    study.GetTitle(title);
    EXPECT_EQ(title, "External");
    const std::vector<StudyDefaultsEntry>& shipped = GetShippedStudyDefaults();
    EXPECT_TRUE(
        std::none_of(shipped.begin(), shipped.end(), [](const auto& e) { return e.name == "External"; }))
        << "no default-settings files";

    const DataFile none("");
    EXPECT_TRUE(CExt::ReadFieldNames(CExt::GetDataFilePath()).empty());
}

// A line is refused once it passes 64 KiB, without being read whole first: a
// file with no line end at all (here an endless one) ends the read.
TEST(Ext, ALineIsReadNoFurtherThanItsLimit)
{
    EXPECT_TRUE(CExt::ReadFieldNames("/dev/zero").empty());
    const DataFile longHeader("Date," + std::string(64 * 1024, 'A') + "\r\n");
    EXPECT_TRUE(CExt::ReadFieldNames(CExt::GetDataFilePath()).empty());
    const DataFile atTheLimit("Date," + std::string(64 * 1024 - 5, 'A') + "\r\n");
    EXPECT_EQ(CExt::ReadFieldNames(CExt::GetDataFilePath()).size(), 1u);
}

TEST(Ext, DatesTakeTheYearPivot)
{
    struct Case
    {
        const char* text;
        int year;
    };
    for (const Case c : {Case{"1/2/37", 2037}, Case{"1/2/15", 2015}, Case{"1/2/2015", 2015}})
        EXPECT_EQ(ParseDateText(c.text), MakeLocalTime(c.year, 1, 2, 0, 0, 0)) << c.text;
    // A two-digit year past the pivot is a 1900s year, before any chart's bars.
    EXPECT_EQ(ParseDateText("1/2/39"), -1);
    EXPECT_EQ(ParseDateText("1-2-2015"), -1);
}

using exttest::ExtRoad;

TEST_F(ExtRoad, FileLinesLandOnTheirBarsByTheRulesOfTheFile)
{
    const DataFile file("Date,A,B\n" + DateOfBar(0) + ",3,4\n" + DateOfBar(3) +
                        ",,7\n" +                       // the empty item does not count: A = 7
                        DateOfBar(5) + ",1,1\n" +       //
                        DateOfBar(5) + ",2,2\n" +       // a later line wins on its bar
                        DateOfBar(6) + ",5,6,99,98\n" + // surplus values are ignored
                        DateOfBar(7) + ",x,-2.5\n" +    // a non-number reads as 0
                        "12/31/2023,9,9\n" +            // before the first bar
                        "not a date,9,9\n");
    Open(0);
    ASSERT_TRUE(study->IsComputed());
    const CField& a = *study->outputs[0];
    const CField& b = *study->outputs[1];
    EXPECT_EQ(a.value(0), 3.0);
    EXPECT_EQ(b.value(0), 4.0);
    EXPECT_EQ(a.value(3), 7.0);
    EXPECT_EQ(b.value(3), NO_VALUE);
    EXPECT_EQ(a.value(5), 2.0);
    EXPECT_EQ(a.value(6), 5.0);
    EXPECT_EQ(b.value(6), 6.0);
    EXPECT_EQ(a.value(7), 0.0);
    EXPECT_EQ(b.value(7), -2.5);
    EXPECT_EQ(a.value(1), NO_VALUE) << "bars without a line stay empty";

    study->GetValueRange(0, 59);
    EXPECT_EQ(study->rangeHigh, 180.0);
    EXPECT_EQ(study->rangeLow, -180.0);
    ASSERT_EQ(study->valueScale.usedBadges, 3);
    EXPECT_EQ(study->valueScale.GetBadge(1)->value, 0.0) << "A's last value";

    // An unchecked field keeps its output but loses its badge and its row.
    study->settings.fields[1].shown = 0;
    study->GetValueRange(0, 59);
    EXPECT_EQ(study->valueScale.usedBadges, 2);
    DataWindowRows rows;
    study->FillDataWindow(6, rows);
    ASSERT_EQ(rows.GetCount(), 1);
    EXPECT_STREQ(rows.GetRow(0).name, "A");
    StudyInputChoices choices;
    study->ListOutputs(choices);
    EXPECT_EQ(choices.size(), 2u);
}

// A line past 64 KiB is skipped to its end and named to the user once; the lines
// after it are read. A line of exactly the limit is a line like any other.
TEST_F(ExtRoad, AnOverlongLineIsSkippedAndTheLinesAfterItAreRead)
{
    constexpr size_t kLimit = 64 * 1024;
    const auto padded = [](const std::string& start, size_t length)
    { return start + std::string(length - start.size(), ' '); };
    const DataFile file("Date,A\r\n" +                                   //
                        DateOfBar(0) + ",1\r\n" +                        // line 2
                        padded(DateOfBar(1) + ",2", 70000) + "\r\n" +    // line 3: cut at the limit
                        DateOfBar(2) + ",3\r\n" +                        //
                        padded(DateOfBar(3) + ",4", kLimit + 1) + "\n" + // line 5: read whole
                        DateOfBar(4) + ",5\n" +                          //
                        padded(DateOfBar(5) + ",6", kLimit) + "\r\n" +   // at the limit
                        DateOfBar(6) + ",7\n");
    Open(0);
    ASSERT_TRUE(study->IsComputed());
    const CField& a = *study->outputs[0];
    const double expected[] = {1, NO_VALUE, 3, NO_VALUE, 5, 6, 7};
    for (int bar = 0; bar < 7; ++bar)
        EXPECT_EQ(a.value(bar), expected[bar]) << "bar " << bar;
    ASSERT_TRUE(uitest::PumpUntil([&] { return !boxes.empty(); }, 5000));
    EXPECT_EQ(boxes, std::vector<std::string>{"Lines 3 and 5 of \"" + CExt::GetDataFilePath() +
                                              "\" are longer than 64 KiB and were skipped."});

    study->Reset();
    study->Calculate();
    ASSERT_TRUE(study->IsComputed());
    EXPECT_EQ(study->outputs[0]->value(2), 3.0);
    uitest::Pump(50);
    EXPECT_EQ(boxes.size(), 1u) << "a read after a reset does not tell it again";
}

TEST_F(ExtRoad, AWeeklyChartShowsNoExternalData)
{
    const DataFile file("Date,A\n" + DateOfBar(0) + ",3\n");
    Open(-1);
    EXPECT_FALSE(study->IsComputed());
    EXPECT_EQ(study->outputs[0]->count(), 0);
}

TEST_F(ExtRoad, CrossingsGetAnArrowAboveTheLineGoingUpAndBelowItGoingDown)
{
    // A rises from 10 to 20 and falls back to 10; 15 is crossed once each way.
    std::string text = "Date,A\n";
    for (int i = 0; i <= 20; ++i)
        text += DateOfBar(i) + "," + std::to_string(i <= 10 ? 10 + i : 30 - i) + "\n";
    const DataFile file(text);
    Open(0);
    ASSERT_TRUE(study->IsComputed());
    ExtField& field = study->settings.fields[0];
    const COLORREF colour = static_cast<COLORREF>(field.pen.color);
    CDataPane* pane = chart.GetPane(1);
    const uitest::WindowImage plain = uitest::PrintWindowToImage(pane);
    field.levels[0] = 15.0;
    pane->Invalidate();
    const uitest::WindowImage marked = uitest::PrintWindowToImage(pane);
    ASSERT_EQ(plain.pixels.size(), marked.pixels.size());

    // Rows of the line and of the arrow pixels, by column.
    struct Column
    {
        std::vector<int> line;
        std::vector<int> arrow;
    };
    std::vector<Column> columns(static_cast<size_t>(marked.width));
    for (int y = 0; y < marked.height; ++y)
        for (int x = 0; x < marked.width; ++x)
        {
            const size_t at = static_cast<size_t>(y * marked.width + x);
            if (plain.pixels[at] == colour)
                columns[static_cast<size_t>(x)].line.push_back(y);
            else if (marked.pixels[at] == colour)
                columns[static_cast<size_t>(x)].arrow.push_back(y);
        }
    // Two groups of arrow columns: the left one above the line, the right one below.
    std::vector<int> arrowColumns;
    for (int x = 0; x < marked.width; ++x)
        if (!columns[static_cast<size_t>(x)].arrow.empty() && !columns[static_cast<size_t>(x)].line.empty())
            arrowColumns.push_back(x);
    ASSERT_FALSE(arrowColumns.empty());
    const int split = (arrowColumns.front() + arrowColumns.back()) / 2;
    int above = 0, below = 0, wrong = 0;
    for (int x : arrowColumns)
    {
        const Column& c = columns[static_cast<size_t>(x)];
        const int top = *std::min_element(c.line.begin(), c.line.end());
        const int bottom = *std::max_element(c.line.begin(), c.line.end());
        for (int y : c.arrow)
        {
            if (x < split && y < top)
                ++above;
            else if (x > split && y > bottom)
                ++below;
            else
                ++wrong;
        }
    }
    EXPECT_GT(above, 10);
    EXPECT_GT(below, 10);
    EXPECT_LE(wrong, (above + below) / 10);
}

TEST(Ext, RecordRoundTripsTheFieldListByteForByte)
{
    const DataFile file("Date,A,B\n");
    CExt saved(nullptr, nullptr, 4);
    saved.settings.fields[0].name = "Renamed";
    saved.settings.fields[0].levels = {15.5, 0, -3, 0};
    saved.settings.fields[1].shown = 0;
    saved.settings.fields[1].pen.width = 5;
    const DataFile other("Date,X\n");
    CExt loaded(nullptr, nullptr, -1);
    ASSERT_EQ(loaded.settings.fields.size(), 1u);
    osctest::ExpectRoundTrip(saved, loaded);
    ASSERT_EQ(loaded.settings.fields.size(), 2u) << "the stored list replaces the header's";
    EXPECT_EQ(loaded.settings.fields[0].name, "Renamed");
    EXPECT_EQ(loaded.settings.fields[0].levels[0], 15.5);
    EXPECT_EQ(loaded.settings.fields[0].levels[2], -3.0);
    EXPECT_EQ(loaded.settings.fields[1].shown, 0);
    EXPECT_EQ(loaded.settings.fields[1].pen.width, 5);
    EXPECT_EQ(loaded.settings.fields[1].columnIndex, 1);
    EXPECT_EQ(loaded.outputs[0]->Name(), "Renamed");
}

class DlgPropExtTest : public chart_test::ModalDialogTest
{
};

TEST_F(DlgPropExtTest, CountsTheFieldsTakesTheChecksAndEditsAFieldOnDoubleClick)
{
    CDlgPropExt empty(&parent);
    std::string count;
    bool okEnabled = true;
    RunShown(empty,
             [&]
             {
                 empty.GetDlgItemText(CDlgPropExt::kCountId, count);
                 okEnabled = empty.GetDlgItem(IDOK)->IsWindowEnabled();
                 Click(empty, IDCANCEL);
             });
    EXPECT_EQ(count, "0 Fields found");
    EXPECT_FALSE(okEnabled);

    CDlgPropExt dialog(&parent);
    dialog.fields.resize(2);
    dialog.fields[0].name = "A";
    dialog.fields[1].name = "B";
    dialog.fields[1].levels = {15, 0, 0, 0};
    dialog.editField = [](ExtField& field)
    {
        field.name = "Edited";
        return true;
    };
    std::string second;
    const int result = RunShown(dialog,
                                [&]
                                {
                                    dialog.GetDlgItemText(CDlgPropExt::kCountId, count);
                                    dialog.GetList().GetText(1, second);
                                    dialog.GetList().SetCurSel(0);
                                    dialog.OnFieldDoubleClick();
                                    dialog.GetList().SetCheck(1, BST_UNCHECKED);
                                    Click(dialog, IDOK);
                                });
    ASSERT_EQ(result, IDOK);
    EXPECT_EQ(count, "2 Fields found");
    EXPECT_EQ(second, "B (15, 0, 0, 0)");
    EXPECT_EQ(dialog.fields[0].name, "Edited");
    EXPECT_EQ(dialog.fields[0].shown, 1);
    EXPECT_EQ(dialog.fields[1].shown, 0);
}
