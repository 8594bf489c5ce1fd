// The moving-average study: its values against the kernel (in full, resumed
// and shifted), the title and default-file name, the value range with its
// badge and the Data Window row, its record, its dialog, and the whole road
// from the "Add Study" command on a chart fed by the fake feed.
#include "studies/classic/MovingAverage.h"

#include "chart/ChartInfo.h"
#include "core/util/UserFolder.h"
#include "platform/base/ControlMessages.h"
#include "studies/classic/DlgPropMA.h"
#include "studies/framework/BarPane.h"
#include "studies/framework/MovingAverages.h"
#include "studies/framework/StudyChartPane.h"
#include "studies/framework/StudyDefaults.h"
#include "studies/framework/StudyFactory.h"
#include "tests/chart/ChartTestSupport.h"
#include "tests/chart/ModalDialogTest.h"
#include "tests/studies/StudyFakes.h"
#include "tests/support/ui/UiTestSupport.h"
#include "ui/theme/DrawUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

using studytest::FakeRoot;
using studytest::FakeStudy;
using studytest::ReadFileBytes;
using studytest::TempFolder;

namespace
{
// Consecutive values make the expected averages easy to work out: the mean of a window is halfway
// between its first and last value.
std::vector<double> Ramp(int count, double first = 1.0)
{
    std::vector<double> values;
    for (int i = 0; i < count; ++i)
        values.push_back(first + i);
    return values;
}

// The kernel run once over the whole input: what the study must hold.
std::vector<double> KernelValues(const std::vector<double>& input, int length, int offset, int type)
{
    FakeRoot root(input);
    root.Calculate();
    CField expected("expected");
    CalcMovingAverage(*root.outputs[0], expected, 0, length, offset, type);
    std::vector<double> values;
    for (int i = 0; i < expected.count(); ++i)
        values.push_back(expected.value(i));
    return values;
}

std::vector<double> Values(const CField& field)
{
    std::vector<double> values;
    for (int i = 0; i < field.count(); ++i)
        values.push_back(field.value(i));
    return values;
}
} // namespace

// KernelValues gives the reference for each case. It is matched by a study that sees the whole
// input at once and by one that sees it grow, so resuming from earlier results must lead to
// exactly the same values.
TEST(MovingAverage, HoldsTheKernelsValuesWhetherComputedAtOnceOrBarByBar)
{
    struct Case
    {
        int type;
        int length;
        int offset;
    };
    // Type 7 is not one of the named types used here; the case asks only that study and kernel
    // treat it alike. Length 1 with offset 5 has a shift longer than the window.
    const Case cases[] = {
        {MA_SIMPLE, 10, 0}, {MA_EXPONENTIAL, 4, 0}, {MA_WEIGHTED, 3, 2}, {MA_SIMPLE, 1, 5}, {7, 3, 0},
    };
    std::vector<double> input = Ramp(30, 50.0);
    input[12] = NO_VALUE; // a missing bar inside the windows
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << "type " << c.type << " length " << c.length << " offset " << c.offset);
        const std::vector<double> expected = KernelValues(input, c.length, c.offset, c.type);

        FakeRoot root(input);
        CMovingAverage whole(&root, nullptr, 2);
        whole.type = c.type;
        whole.length = c.length;
        whole.offset = c.offset;
        root.Calculate();
        // Compared with exact equality, not a tolerance, so the study may not differ from the
        // kernel even by rounding.
        EXPECT_EQ(Values(*whole.outputs[0]), expected);
        // The last computed bar counts input bars, not output slots, so it is 29 for the shifted
        // cases too.
        EXPECT_EQ(whole.GetLastComputed(), 29);

        // Growing bar by bar, the last bar rewritten each time as ticks do.
        FakeRoot growing({});
        CMovingAverage resumed(&growing, nullptr, 3);
        resumed.type = c.type;
        resumed.length = c.length;
        resumed.offset = c.offset;
        for (size_t n = 1; n <= input.size(); ++n)
        {
            // Each length is calculated twice. The first pass sees -1.0 in the last place, far
            // from the real 50 to 79, and the second must replace everything that pass wrote. At
            // bar 12 the final value is NO_VALUE, so there a present price turns into a missing
            // one.
            growing.values.assign(input.begin(), input.begin() + static_cast<long>(n));
            growing.values.back() = -1.0; // a tick, then the final price
            growing.Calculate();
            growing.values.back() = input[n - 1];
            growing.Calculate();
        }
        EXPECT_EQ(Values(*resumed.outputs[0]), expected);
    }
}

// The study needs length plus offset bars. With the default length of 10, nine bars are one short;
// with offset 5, fourteen are refused and fifteen are enough. The dependent records its calls in
// calcs, which shows that a refused pass does not go on to it.
TEST(MovingAverage, AnInputShorterThanLengthAndOffsetComputesNothingAndLeavesTheDependents)
{
    std::vector<FakeStudy::Calc> calcs;
    FakeRoot root(Ramp(9));
    CMovingAverage average(&root, nullptr, 2);
    FakeStudy dependent(&average, 3, "dep", &calcs);
    root.Calculate();
    EXPECT_FALSE(average.IsComputed());
    EXPECT_EQ(average.outputs[0]->count(), 0);
    EXPECT_TRUE(calcs.empty());

    // Enough bars for the length but not for the shift as well.
    average.offset = 5;
    root.values = Ramp(14);
    root.Calculate();
    EXPECT_FALSE(average.IsComputed());

    root.values = Ramp(15);
    root.Calculate();
    EXPECT_EQ(average.GetLastComputed(), 14);
    EXPECT_EQ(average.outputs[0]->count(), 20) << "the last value stands five slots right of the last bar";
    // Slot 19 belongs to bar 14, five to the left: the mean of 6 to 15 is 10.5. Slot 14 belongs to
    // bar 9 with the mean of 1 to 10, and the slot before it has no average.
    EXPECT_DOUBLE_EQ(average.outputs[0]->value(19), 10.5);
    EXPECT_DOUBLE_EQ(average.outputs[0]->value(14), 5.5) << "the first average, of bar 9";
    EXPECT_EQ(average.outputs[0]->value(13), NO_VALUE);
    ASSERT_EQ(calcs.size(), 1u);
}

TEST(MovingAverage, TitleNamesInputLengthOffsetAndType)
{
    struct Case
    {
        const char* series;
        int type;
        int length;
        int offset;
        const char* title;
    };
    const Case cases[] = {
        {"Close", MA_SIMPLE, 10, 0, "MA(Close,10,0)"},
        {"High", MA_EXPONENTIAL, 20, 5, "MA(High,20,5,Exp)"},
        {"Low", MA_WEIGHTED, 3, 1, "MA(Low,3,1,Wted)"},
    };
    for (const Case& c : cases)
    {
        FakeRoot root({1, 2, 3});
        root.outputs[0]->SetName(c.series);
        CMovingAverage average(&root, nullptr, 2);
        average.type = c.type;
        average.length = c.length;
        average.offset = c.offset;
        std::string title;
        average.GetTitle(title);
        EXPECT_EQ(title, c.title);
        average.UpdateOutputNames();
        EXPECT_EQ(average.outputs[0]->Name(), c.title);
    }
}

TEST(MovingAverage, IsBuiltByItsCommandWithDefaultsAndShipsItsFactoryFileAsMA)
{
    FakeRoot root({1, 2, 3});
    root.numberFormat = 2;
    std::unique_ptr<CStudy> made = CreateStudy(study_ids::kMovingAverage, &root, nullptr, 4);
    auto* average = dynamic_cast<CMovingAverage*>(made.get());
    ASSERT_NE(average, nullptr);
    EXPECT_TRUE(average->overlay);
    EXPECT_EQ(average->input.source, &root);
    EXPECT_EQ(average->input.sourceId, 0);
    EXPECT_EQ(average->numberFormat, 4) << "two more decimals than the source";
    EXPECT_EQ(average->GetColor(), RGB(204, 51, 51));
    std::string title;
    average->GetTitle(title);
    EXPECT_EQ(title, "MA(Close,10,0)");

    TempFolder folder;
    const std::string previous = GetUserFolder();
    // BuildDefaultFilePaths takes the user folder as it is at the moment of the call, so the
    // folder is switched just around it and put back before the paths are checked.
    SetUserFolder(folder.path.string());
    StudyDefaultFiles files;
    average->BuildDefaultFilePaths(files);
    SetUserFolder(previous);
    EXPECT_EQ(files.userPath, folder.path.string() + "/Study Defaults/UserMA.kvs");
    EXPECT_EQ(files.factoryPath, folder.path.string() + "/Study Defaults/FactoryMA.kvs");

    const std::vector<StudyDefaultsEntry>& shipped = GetShippedStudyDefaults();
    EXPECT_TRUE(std::any_of(shipped.begin(), shipped.end(), [](const auto& e) { return e.name == "MA"; }));
}

// The ramp runs from 1 to 20 and the length is 5, so the first average is 3.0 at bar 4 and the
// last is (16 + 17 + 18 + 19 + 20) / 5 = 18.0 at bar 19. These are the two ends of the range.
TEST(MovingAverage, RangeBadgeAndDataWindowFollowTheVisibleBars)
{
    FakeRoot root(Ramp(20));
    CMovingAverage average(&root, nullptr, 2);
    average.length = 5;
    average.Reset(); // as the chart does after a change: the output takes the title
    root.Calculate();

    average.GetValueRange(0, 19);
    EXPECT_DOUBLE_EQ(average.rangeLow, 3.0);
    EXPECT_DOUBLE_EQ(average.rangeHigh, 18.0);
    ASSERT_EQ(average.valueScale.usedBadges, 2);
    const ValueScaleBadge* badge = average.valueScale.GetBadge(1);
    EXPECT_DOUBLE_EQ(badge->value, 18.0);
    EXPECT_EQ(badge->fillColor, RGB(204, 51, 51));
    EXPECT_EQ(badge->textColor, ContrastTextColor(RGB(204, 51, 51), RGB(255, 255, 255), RGB(0, 0, 0)));

    // Visible bars before the first value and past the last: the badge shows the last present one.
    average.GetValueRange(2, 25);
    EXPECT_DOUBLE_EQ(average.rangeLow, 3.0);
    EXPECT_DOUBLE_EQ(average.valueScale.GetBadge(1)->value, 18.0);
    // Nothing in view that was computed: the range stays.
    average.rangeHigh = 99;
    // 99 is a marker that a rewritten range would lose. One view starts past the last bar 19, the
    // other ends before bar 0; neither may touch it.
    average.GetValueRange(21, 30);
    average.GetValueRange(-5, -1);
    EXPECT_DOUBLE_EQ(average.rangeHigh, 99.0);

    DataWindowRows rows;
    // Both calls write to the same rows. Bar 19 adds one, bar 20 has no value and adds none, so
    // the count is 1, and with dataWindowFlag at 0 it stays there.
    average.FillDataWindow(19, rows);
    average.FillDataWindow(20, rows);
    ASSERT_EQ(rows.GetCount(), 1);
    EXPECT_STREQ(rows.GetRow(0).name, "MA(Close,5,0)");
    EXPECT_DOUBLE_EQ(rows.GetRow(0).value, 18.0);
    EXPECT_EQ(rows.GetRow(0).colour, static_cast<int>(RGB(204, 51, 51)));
    EXPECT_EQ(rows.GetRow(0).decimals, average.numberFormat);
    average.dataWindowFlag = 0;
    average.FillDataWindow(19, rows);
    EXPECT_EQ(rows.GetCount(), 1);
}

TEST(MovingAverage, RecordRoundTripsByteForByte)
{
    TempFolder folder;
    FakeRoot root({1, 2, 3}, 9);
    CMovingAverage saved(&root, nullptr, 12);
    saved.type = MA_WEIGHTED;
    saved.length = 20;
    saved.offset = 5;
    saved.source = 1;
    saved.pen.color = static_cast<std::int32_t>(RGB(1, 2, 3));
    saved.pen.width = 4;
    saved.pen.markerType = 2;
    saved.badgeFlag = 0;
    saved.input.outputIndex = 1;
    const auto save = [](const CStudy& study, const std::string& path)
    {
        CFlexiStore store;
        ASSERT_TRUE(store.Open(path, CFlexiStore::modeWrite));
        study.Save(store);
        store.Close();
    };
    save(saved, folder.File("first.kvs"));

    CMovingAverage loaded(nullptr, nullptr, -1);
    {
        CFlexiStore store;
        ASSERT_TRUE(store.Open(folder.File("first.kvs"), CFlexiStore::modeRead));
        ASSERT_TRUE(loaded.Load(store));
        store.Close();
    }
    EXPECT_EQ(loaded.instanceId, 12);
    EXPECT_EQ(loaded.type, MA_WEIGHTED);
    EXPECT_EQ(loaded.length, 20);
    EXPECT_EQ(loaded.offset, 5);
    EXPECT_EQ(loaded.source, 1);
    EXPECT_EQ(loaded.pen.color, saved.pen.color);
    EXPECT_EQ(loaded.pen.width, 4);
    EXPECT_EQ(loaded.pen.markerType, 2);
    EXPECT_EQ(loaded.badgeFlag, 0);
    EXPECT_EQ(loaded.input.outputIndex, 1);
    // The link to the source is kept as an id: the loaded study was given no source object, yet
    // knows the 9 of the root.
    EXPECT_EQ(loaded.input.sourceId, 9);

    save(loaded, folder.File("second.kvs"));
    const std::string first = ReadFileBytes(folder.File("first.kvs"));
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(first, ReadFileBytes(folder.File("second.kvs")));
}

// A block saved with values out of bounds must load with length in 1 to 1000 and offset in 0 to
// 500. The nearest bound is taken, so length 0 becomes 1 and 2000000000 becomes 1000. The last
// case sits on both upper bounds and must not change.
TEST(MovingAverage, StoredLengthAndOffsetOutsideTheDialogsBoundsAreBroughtInside)
{
    struct Case
    {
        int length;
        int offset;
        int loadedLength;
        int loadedOffset;
    };
    const Case cases[] = {
        {0, -3, 1, 0},
        {2000000000, 2000000000, 1000, 500},
        {1000, 500, 1000, 500},
    };
    TempFolder folder;
    for (const Case& c : cases)
    {
        CMovingAverage written(nullptr, nullptr, 1);
        written.length = c.length;
        written.offset = c.offset;
        ASSERT_TRUE(written.SaveFile(folder.File("block.kvs")));
        CMovingAverage read(nullptr, nullptr, 1);
        ASSERT_TRUE(read.LoadFile(folder.File("block.kvs")));
        EXPECT_EQ(read.length, c.loadedLength) << c.length;
        EXPECT_EQ(read.offset, c.loadedOffset) << c.offset;
    }
}

// ---------------------------------------------------------------------------
// The dialog

class DlgPropMATest : public chart_test::ModalDialogTest
{
protected:
    static int Selection(CWnd& dialog, int comboId)
    {
        return static_cast<int>(dialog.GetDlgItem(comboId)->SendMessage(CB_GETCURSEL, 0, 0));
    }
    static void Select(CWnd& dialog, int comboId, int index)
    {
        dialog.GetDlgItem(comboId)->SendMessage(CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    }
    static std::string Text(CWnd& dialog, int id)
    {
        std::string text;
        dialog.GetDlgItemText(id, text);
        return text;
    }
};

// The lambda runs while the dialog is open: it first records what the controls show, then enters
// new values and presses OK. The checks after RunShown compare the record with the old settings
// and the dialog's fields with the new ones.
TEST_F(DlgPropMATest, ShowsTheSettingsAndTakesBackWhatWasEntered)
{
    CDlgPropMA dialog(&parent);
    dialog.length = 20;
    dialog.offset = 5;
    dialog.type = MA_EXPONENTIAL;
    dialog.source = 2;
    dialog.pen.width = 3;
    dialog.chartBackground = RGB(0, 0, 0);
    std::vector<std::string> shown;
    std::vector<int> selections;
    // RGB(0, 0, 0) is 0, so the start value of 1 makes the check fail if the background is never
    // read.
    COLORREF lineBackground = 1;
    int lineWidth = 0;
    const int result = RunShown(
        dialog,
        [&]
        {
            shown = {Text(dialog, CDlgPropMA::kLengthId), Text(dialog, CDlgPropMA::kOffsetId)};
            selections = {Selection(dialog, CDlgPropMA::kTypeId), Selection(dialog, CDlgPropMA::kSourceId)};
            lineBackground = dialog.GetLineEdit().GetBackground();
            lineWidth = dialog.GetLineEdit().Spin().GetPos32();
            dialog.SetDlgItemText(CDlgPropMA::kLengthId, "30");
            dialog.SetDlgItemText(CDlgPropMA::kOffsetId, "7");
            Select(dialog, CDlgPropMA::kTypeId, MA_WEIGHTED);
            Select(dialog, CDlgPropMA::kSourceId, 5);
            Click(dialog, IDOK);
        });
    ASSERT_EQ(result, IDOK);
    EXPECT_EQ(shown, (std::vector<std::string>{"20", "5"}));
    EXPECT_EQ(selections, (std::vector<int>{MA_EXPONENTIAL, 2}));
    EXPECT_EQ(lineBackground, RGB(0, 0, 0)) << "the line is shown on the chart's background";
    EXPECT_EQ(lineWidth, 3);
    EXPECT_EQ(dialog.length, 30);
    EXPECT_EQ(dialog.offset, 7);
    EXPECT_EQ(dialog.type, MA_WEIGHTED);
    EXPECT_EQ(dialog.source, 5);
}

TEST_F(DlgPropMATest, RefusesALengthOrOffsetOutsideItsRange)
{
    // The first three cases lie one step outside a bound. The last puts both fields on their upper
    // bounds and must close the dialog, which is why only i < 3 is expected to stay open.
    const std::vector<std::pair<int, std::string>> cases[] = {
        {{CDlgPropMA::kLengthId, "0"}},
        {{CDlgPropMA::kLengthId, "1001"}},
        {{CDlgPropMA::kOffsetId, "501"}},
        {{CDlgPropMA::kLengthId, "1000"}, {CDlgPropMA::kOffsetId, "500"}},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        CDlgPropMA dialog(&parent);
        int result = 0;
        const bool stayed = OkStaysOpen(dialog, cases[i], result);
        EXPECT_EQ(stayed, i < 3) << cases[i].front().second;
    }
}

// The button writes the defaults straight into the dialog's fields and controls. The dialog is
// then closed with Cancel, so the type and colour checked at the end come from the button and not
// from OK.
TEST_F(DlgPropMATest, FactorySettingsShowTheBuiltInDefaults)
{
    CDlgPropMA dialog(&parent);
    dialog.length = 30;
    dialog.type = MA_WEIGHTED;
    dialog.pen.width = 6;
    dialog.pen.color = static_cast<std::int32_t>(RGB(0, 0, 255));
    std::string length;
    int lineWidth = 0;
    RunShown(dialog,
             [&]
             {
                 Click(dialog, IDC_STUDY_FACTORY_SETTINGS);
                 length = Text(dialog, CDlgPropMA::kLengthId);
                 lineWidth = dialog.GetLineEdit().Spin().GetPos32();
                 Click(dialog, IDCANCEL);
             });
    EXPECT_EQ(length, "10");
    EXPECT_EQ(lineWidth, 2) << "the line editor follows the reloaded pen";
    EXPECT_EQ(dialog.type, MA_SIMPLE);
    EXPECT_EQ(dialog.pen.color, static_cast<std::int32_t>(RGB(204, 51, 51)));
}

// ---------------------------------------------------------------------------
// The road: from the "Add Study" command to the pixels of the bar pane

namespace
{
class RoadChart : public CStudyChartPane
{
public:
    RoadChart() : CStudyChartPane(kLinkChannelAll, 1) {}
};

CFakeFeed::Bar BarAt(int index, double close)
{
    // The last of index + 1 daily bars is the fake history's own bar for that index, so pushing
    // the result rewrites that bar instead of adding one. High is moved along with the close
    // because the test averages highs.
    CFakeFeed::Bar bar = chart_test::DailyBars(index + 1).back();
    bar.close = close;
    bar.high = close + 1;
    return bar;
}

int CountPixels(const uitest::WindowImage& image, COLORREF colour)
{
    return static_cast<int>(std::count(image.pixels.begin(), image.pixels.end(), colour));
}
} // namespace

TEST_F(DlgPropMATest, AddedFromTheMenuItDrawsOverTheBarsAndFollowsTicks)
{
    TempFolder folder;
    const std::string previousFolder = GetUserFolder();
    SetUserFolder(folder.path.string());
    // The user's saved defaults: five bars of the highs.
    std::filesystem::create_directories(folder.path / "Study Defaults");
    // Length 5 and source 1 differ from the built-in 10 and Close, so the later title MA(High,5,0)
    // proves that this file was read.
    CMovingAverageProperties defaults;
    defaults.length = 5;
    defaults.source = 1;
    ASSERT_TRUE(defaults.SaveFile(folder.File("Study Defaults/UserMA.kvs")));

    chart_test::InstalledFeed feed;
    RoadChart chart;
    ASSERT_TRUE(chart.CreateEx(0, nullptr, "", WS_POPUP, CRect(0, 0, 600, 400), nullptr, 0));
    chart.LayoutPanes();
    feed.SetHistory("IBM", chart_test::DailyBars(50));
    ASSERT_TRUE(chart.SetSymbol("IBM", 0, 0, 0, 0));
    ASSERT_TRUE(feed.WaitIdle());
    // The message loop has to be pumped until the chart has counted a load; before that there are
    // no bars to average.
    ASSERT_TRUE(uitest::PumpUntil([&] { return chart.GetRoadCounts().loads >= 1; }));
    CBarPane* bars = chart.GetBarPane();
    const COLORREF line = CMovingAverageProperties::kDefaultColor;
    // No pixel has the line colour beforehand, so those found after the command come from the
    // average.
    EXPECT_EQ(CountPixels(uitest::PrintWindowToImage(bars), line), 0);

    // The command opens a modal dialog and SendMessage does not return until it is closed, so the
    // action that presses OK has to be set up first.
    WhileShown(
        [&]
        {
            CDlgPropMA* dialog = nullptr;
            uitest::PumpUntil(
                [&]
                {
                    // The focus may be on a control inside the dialog, so the parents are climbed
                    // until the dialog itself is found.
                    for (CWnd* wnd = CWnd::GetFocus(); wnd != nullptr && dialog == nullptr;
                         wnd = wnd->GetParent())
                        dialog = dynamic_cast<CDlgPropMA*>(wnd);
                    return dialog != nullptr;
                },
                5000);
            if (dialog != nullptr)
                Click(*dialog, IDOK);
        });
    chart.SendMessage(WM_COMMAND, study_ids::kMovingAverage, 0);
    // The user folder is needed up to here, since the command reads the saved defaults; it is
    // restored before the checks on the result.
    SetUserFolder(previousFolder);

    ASSERT_EQ(bars->GetStudyCount(), 2);
    auto* average = dynamic_cast<CMovingAverage*>(bars->GetStudy(1));
    ASSERT_NE(average, nullptr);
    std::string title;
    average->GetTitle(title);
    EXPECT_EQ(title, "MA(High,5,0)") << "the saved source is followed";
    EXPECT_EQ(average->GetLastComputed(), 49);
    // The highs of bars 45 to 49 are 146 to 150, with a mean of 148.
    EXPECT_DOUBLE_EQ(average->outputs[0]->value(49), 148.0);
    EXPECT_GT(CountPixels(uitest::PrintWindowToImage(bars), line), 20);

    feed.PushBar("IBM", BarAt(49, 200.0));
    ASSERT_TRUE(feed.WaitIdle());
    // Waits both for nothing pending and for an update counted; an empty queue alone could mean
    // that the tick had not arrived yet.
    ASSERT_TRUE(
        uitest::PumpUntil([&] { return chart.GetPending() == 0 && chart.GetRoadCounts().updates >= 1; }));
    // The pushed bar has close 200 and high 201, which replaces 150 in the window: 791 / 5 =
    // 158.2. Bar 48 averages 145 to 149 and must stay at 147.
    EXPECT_DOUBLE_EQ(average->outputs[0]->value(49), (146.0 + 147 + 148 + 149 + 201) / 5);
    EXPECT_DOUBLE_EQ(average->outputs[0]->value(48), 147.0);
}
