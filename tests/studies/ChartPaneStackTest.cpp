// The chart window with its pane stack, on real hidden windows: panes share
// the height by percent, splitter drags and study moves change the stack,
// the chart follows a fake feed from the load through ticks and bar-stream
// events, commands reach their handlers, and the CSV export.
#include "studies/framework/StudyChartPane.h"

#include "chart/PriceScalePane.h"
#include "chart/TimeScalePane.h"
#include "chart/dialogs/DlgCalcDate.h"
#include "chart/dialogs/DlgTrainingMode.h"
#include "core/data/DataSet.h"
#include "core/util/PrivateFonts.h"
#include "options/spread/OptionSpread.h"
#include "platform/window/Application.h"
#include "studies/framework/BarPane.h"
#include "studies/framework/Bars.h"
#include "studies/framework/ChartShell.h"
#include "studies/framework/StudyPane.h"
#include "tests/chart/ChartTestSupport.h"
#include "tests/chart/LineStudyFakes.h"
#include "tests/studies/PaneFakes.h"
#include "tests/support/TestLocale.h"
#include "tests/support/ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using chart_test::DailyBars;
using chart_test::InstalledFeed;
using studytest::FakeStudy;
using studytest::PaneStudy;
using studytest::TempFolder;

namespace
{
constexpr int kWidth = 600;
constexpr int kHeight = 500;

class TestChartPane : public CStudyChartPane
{
public:
    TestChartPane() : CStudyChartPane(kLinkChannelAll, 1) {}
    int answer = IDNO;
    std::vector<std::string> questions;
    bool ctrl = false;
    // Acts as the user in the target-date dialog; its result.
    std::function<int(CDlgCalcDate&)> targetDateUser;

protected:
    int Ask(const std::string& text) override
    {
        questions.push_back(text);
        return answer;
    }
    bool CtrlHeld() const override { return ctrl; }
    int RunTargetDateDialog(CDlgCalcDate& dialog) override
    {
        return targetDateUser ? targetDateUser(dialog) : IDCANCEL;
    }
};

// Exports its value at each bar; DBL_MIN before `firstValue`.
class ExportStudy : public PaneStudy
{
public:
    ExportStudy() : PaneStudy("export") {}
    int GetExportHeaders(std::vector<std::string>& headers) const override
    {
        headers.push_back("Value");
        return 1;
    }
    int GetExportValues(int bar, std::vector<double>& values) const override
    {
        values.push_back(bar < firstValue ? DBL_MIN : 1000.5 + bar);
        return 1;
    }
    int firstValue = 0;
};

// Records the input choices its dialog is offered.
class ChoiceStudy : public PaneStudy
{
public:
    ChoiceStudy() : PaneStudy("choices") {}
    int EditProperties(CWnd*, const StudyInputChoices& choices, bool) override
    {
        offered = static_cast<int>(choices.size());
        return kStudyDialogCancel;
    }
    int offered = -1;
};

class ChartStackTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(pane.CreateEx(0, nullptr, "", WS_POPUP, CRect(0, 0, kWidth, kHeight), nullptr, 0));
        pane.LayoutPanes();
    }

    // A proportional study pane with one study, appended to the stack.
    CDataPane* AddPane(const std::string& title = "study")
    {
        CDataPane* added = pane.InsertPane(pane.CreateStudyPane(std::make_unique<PaneStudy>(title)), -1);
        pane.LayoutPanes();
        return added;
    }
    int Available()
    {
        return kHeight - pane.GetChartInfo().timeAxisHeight -
               CStudyChartPane::kGap * (pane.GetPaneCount() - 1);
    }
    std::vector<std::string> Titles()
    {
        std::vector<std::string> titles;
        for (int i = 1; i < pane.GetPaneCount(); ++i)
            for (CStudy* study : pane.GetPane(i)->GetStudies())
            {
                std::string title;
                study->GetTitle(title);
                titles.push_back(std::to_string(i) + ":" + title);
            }
        return titles;
    }

    // As in the program, the fonts are loaded before any chart is made: the
    // glyph font sizes the corner buttons and the corner that holds them.
    struct FontsLoaded
    {
        FontsLoaded()
        {
            EnsureGuiApplication();
            GetPrivateFonts().Load();
        }
    } fonts;
    InstalledFeed feed;
    TestChartPane pane;
};

TEST_F(ChartStackTest, TheBarPaneAloneTakesEverythingAboveTheTimeAxis)
{
    ASSERT_EQ(pane.GetPaneCount(), 1);
    const CChartInfo& chart = pane.GetChartInfo();
    const CRect bars = pane.GetPaneRect(0);
    EXPECT_EQ(bars, CRect(0, 0, kWidth - chart.maxScaleLabelWidth, kHeight - chart.timeAxisHeight));
    EXPECT_DOUBLE_EQ(pane.GetPane(0)->share, 100.0);
    ASSERT_NE(pane.GetBarPane()->GetFirstStudy(), nullptr);
    EXPECT_EQ(pane.GetBarPane()->GetFirstStudy()->commandId, ID_STUDY_BARS);
}

TEST_F(ChartStackTest, StudyPanesShareAtMostThreeQuartersAndTheBarPaneKeepsTheRest)
{
    for (int i = 0; i < 4; ++i)
        AddPane();
    for (int i = 1; i <= 4; ++i)
    {
        EXPECT_DOUBLE_EQ(pane.GetPane(i)->share, 18.75);
        EXPECT_EQ(pane.GetPaneRect(i).Height(), static_cast<int>(18.75 / 100 * Available()));
    }
    EXPECT_DOUBLE_EQ(pane.GetPane(0)->share, 25.0);
    // Gaps of 8 between the panes; the last pane ends on the time axis.
    EXPECT_EQ(pane.GetPaneRect(4).bottom, kHeight - pane.GetChartInfo().timeAxisHeight);
    for (int i = 1; i <= 4; ++i)
        EXPECT_EQ(pane.GetPaneRect(i).top - pane.GetPaneRect(i - 1).bottom, CStudyChartPane::kGap);
}

TEST_F(ChartStackTest, EqualizeGivesEachStudyPaneAQuarterUpToThreeQuartersInAll)
{
    struct Case
    {
        int panes;
        double share;
    };
    for (const Case c : {Case{2, 25.0}, Case{5, 15.0}})
    {
        SCOPED_TRACE(c.panes);
        pane.OnChartCommand(ID_REMOVE_ALL_STUDIES);
        for (int i = 0; i < c.panes; ++i)
            AddPane();
        pane.GetPane(1)->share = 3.0;
        pane.SendMessage(WM_COMMAND, ID_EQUALIZE_PANES, 0);
        for (int i = 1; i <= c.panes; ++i)
            EXPECT_DOUBLE_EQ(pane.GetPane(i)->share, c.share);
        EXPECT_DOUBLE_EQ(pane.GetPane(0)->share, 100.0 - c.panes * c.share);
    }
}

TEST_F(ChartStackTest, ASplitterDragResizesThePaneBelowItWithinItsLimits)
{
    AddPane();
    AddPane();
    const CRect lower = pane.GetPaneRect(2);
    const int gapY = lower.top - 3;
    ASSERT_TRUE(pane.HitSplitter(gapY, false, true));

    pane.BeginSplitterDrag(gapY);
    pane.DragSplitter(gapY - 40);
    EXPECT_NEAR(pane.GetPaneRect(2).top, lower.top - 40, 3);
    EXPECT_GT(pane.GetPane(2)->share, 25.0);
    EXPECT_NEAR(pane.GetPane(0)->share + pane.GetPane(1)->share + pane.GetPane(2)->share, 100.0, 1e-9);

    // Lower than 16 pixels: nothing.
    const double before = pane.GetPane(2)->share;
    pane.DragSplitter(pane.GetPaneRect(2).bottom - 10);
    EXPECT_DOUBLE_EQ(pane.GetPane(2)->share, before);
    // Leaving the bar pane under 10 percent: nothing.
    pane.DragSplitter(30);
    EXPECT_DOUBLE_EQ(pane.GetPane(2)->share, before);
    EXPECT_GE(pane.GetPane(0)->share, CStudyChartPane::kMinBarShare);
}

TEST_F(ChartStackTest, AFixedHeightPaneKeepsItsHeightAndTakesNoStudy)
{
    AddPane("a");
    CDataPane* fixed = AddPane("b");
    fixed->fixedHeight = 60;
    pane.LayoutPanes();
    EXPECT_EQ(pane.GetPaneRect(2).Height(), 60);
    const int gapY = pane.GetPaneRect(2).top - 3;
    EXPECT_FALSE(pane.HitSplitter(gapY, false, true));
    EXPECT_TRUE(pane.HitSplitter(gapY, false, false));

    pane.GetChartInfo().studyPaneSignal(CChartInfo::STUDY_PANE_DRAG, nullptr); // no source: ignored
    EXPECT_FALSE(pane.IsDraggingStudy());
    const CRect target = pane.GetPaneRect(2);
    EXPECT_EQ(pane.HitStudyDropTarget(target.left + 5, target.top + 5), CStudyChartPane::kDropNowhere);
    EXPECT_EQ(pane.HitStudyDropTarget(target.left + 5, gapY), CStudyChartPane::kDropNowhere);
    EXPECT_EQ(pane.HitStudyDropTarget(-5, 10), CStudyChartPane::kDropNowhere);
}

TEST_F(ChartStackTest, DraggedStudiesLandWhereTheyAreDropped)
{
    CDataPane* first = AddPane("a");
    CDataPane* second = AddPane("b");
    second->InsertStudy(std::make_unique<PaneStudy>("c"));
    pane.LayoutPanes();

    // "c" (study 1 of pane 2) onto pane 1.
    const auto drag = [&](CDataPane* from, int study, CPoint to)
    {
        pane.BeginStudyDrag(from, study);
        ASSERT_TRUE(pane.IsDraggingStudy());
        pane.DropStudy(to.x, to.y);
    };
    drag(second, 1, pane.GetPaneRect(1).CenterPoint());
    EXPECT_EQ(Titles(), (std::vector<std::string>{"1:a", "1:c", "2:b"}));

    // Onto its own pane: nothing.
    drag(second, 0, pane.GetPaneRect(2).CenterPoint());
    EXPECT_EQ(Titles(), (std::vector<std::string>{"1:a", "1:c", "2:b"}));

    // The only study of pane 2 onto the bar pane: a new pane under it, the emptied one goes.
    drag(second, 0, pane.GetPaneRect(0).CenterPoint());
    EXPECT_EQ(Titles(), (std::vector<std::string>{"1:b", "2:a", "2:c"}));
    EXPECT_EQ(pane.GetPaneCount(), 3);

    // Onto the time axis: a new pane at the bottom.
    drag(first, 1, CPoint(pane.GetPaneRect(0).left + 10, kHeight - 3));
    EXPECT_EQ(Titles(), (std::vector<std::string>{"1:b", "2:a", "3:c"}));
}

TEST_F(ChartStackTest, SeparatingStudiesGivesEachItsOwnPaneInOrder)
{
    CDataPane* source = AddPane("a");
    AddPane("z");
    source->InsertStudy(std::make_unique<PaneStudy>("b"));
    source->InsertStudy(std::make_unique<PaneStudy>("c"));
    pane.GetChartInfo().EmitStudyPaneMsg(CChartInfo::STUDY_PANE_SPLIT, static_cast<CStudyPane*>(source));
    EXPECT_EQ(Titles(), (std::vector<std::string>{"1:a", "2:b", "3:c", "4:z"}));
    double studyShares = 0;
    for (int i = 1; i < pane.GetPaneCount(); ++i)
        studyShares += pane.GetPane(i)->share;
    EXPECT_LE(studyShares, 75.0 + 1e-9);
}

TEST_F(ChartStackTest, RemovingAPaneThatFeedsAnotherAsksFirst)
{
    CDataPane* sourcePane = AddPane("source");
    CStudy* source = sourcePane->GetFirstStudy();
    auto dependent = std::make_unique<FakeStudy>(source, 5, "dependent");
    pane.InsertPane(pane.CreateStudyPane(std::move(dependent)), -1);

    pane.answer = IDNO;
    EXPECT_FALSE(pane.RemovePane(sourcePane));
    EXPECT_EQ(pane.questions.size(), 1u);
    EXPECT_EQ(pane.GetPaneCount(), 3);

    pane.answer = IDYES;
    EXPECT_TRUE(pane.RemovePane(sourcePane));
    EXPECT_EQ(pane.GetPaneCount(), 2);
    EXPECT_FALSE(pane.RemovePane(pane.GetPane(0))) << "the bar pane stays";
}

TEST_F(ChartStackTest, AStudyPaneOffersTheOutputsOfTheWholeChart)
{
    CDataPane* own = pane.InsertPane(pane.CreateStudyPane(std::make_unique<ChoiceStudy>()), -1);
    auto* study = static_cast<ChoiceStudy*>(own->GetFirstStudy());
    own->EditStudy(0);
    StudyInputChoices expected;
    static_cast<CBars*>(pane.GetDefaultSource())->ListOutputs(expected, false);
    EXPECT_EQ(study->offered, static_cast<int>(expected.size())) << "the bars' outputs, not the study's own";
}

// ---------------------------------------------------------------------------
// The data road

class ChartRoadTest : public ChartStackTest
{
protected:
    // A dependent study of the bars in its own pane, logging each calculation.
    void AddDependent()
    {
        auto study = std::make_unique<FakeStudy>(pane.GetDefaultSource(), 7, "dep", &calcs);
        study->overlay = false;
        dependent = study.get();
        pane.AddStudy(study.release());
    }
    void Load(const std::string& symbol, int bars)
    {
        feed.SetHistory(symbol, DailyBars(bars));
        ASSERT_TRUE(pane.SetSymbol(symbol, 0, 0, 0, 0));
        ASSERT_TRUE(feed.WaitIdle());
        ASSERT_TRUE(uitest::PumpUntil([&] { return pane.GetRoadCounts().loads >= 1; }));
        uitest::Pump(20);
    }
    void Settle()
    {
        ASSERT_TRUE(feed.WaitIdle());
        ASSERT_TRUE(uitest::PumpUntil([&] { return pane.GetPending() == 0; }));
        uitest::Pump(20);
    }
    CFakeFeed::Bar BarAt(int index, double close)
    {
        CFakeFeed::Bar bar = DailyBars(index + 1).back();
        bar.close = close;
        bar.high = close + 1;
        return bar;
    }

    std::vector<FakeStudy::Calc> calcs;
    FakeStudy* dependent = nullptr;
};

TEST_F(ChartRoadTest, AChartFollowsTheFeedFromTheLoadThroughTicksAndStreamEvents)
{
    AddDependent();
    ASSERT_EQ(pane.GetPaneCount(), 2);
    Load("IBM", 50);
    const CStudy* bars = pane.GetDefaultSource();
    EXPECT_EQ(pane.GetRoadCounts().loads, 1);
    EXPECT_EQ(bars->GetLastComputed(), 49);
    ASSERT_FALSE(calcs.empty());
    EXPECT_EQ(calcs.back().from, 0);
    EXPECT_EQ(dependent->GetLastComputed(), 49);

    // Ten ticks of the last bar before the window runs: one update, from the last bar on.
    calcs.clear();
    for (int i = 0; i < 10; ++i)
        feed.PushBar("IBM", BarAt(49, 200.0 + i));
    Settle();
    EXPECT_EQ(pane.GetRoadCounts().updates, 1);
    ASSERT_EQ(calcs.size(), 1u);
    EXPECT_GE(calcs[0].from, 48) << "incremental, not from the start";
    // The feed's two workers may write the ticks in any order; the study follows the last written.
    EXPECT_GE(dependent->outputs[0]->value(49), 200.0);
    EXPECT_DOUBLE_EQ(dependent->outputs[0]->value(49), bars->outputs[CBars::kClose]->value(49));

    // A new bar: the axis follows and the studies grow by one.
    calcs.clear();
    feed.PushBar("IBM", BarAt(50, 300.0));
    Settle();
    EXPECT_EQ(pane.GetRoadCounts().updates, 2);
    EXPECT_EQ(bars->GetLastComputed(), 50);
    ASSERT_EQ(calcs.size(), 1u);
    EXPECT_GE(calcs[0].from, 49);

    // An older bar rewritten by the stream: everything again, from the start.
    calcs.clear();
    feed.PushBar("IBM", BarAt(10, 42.0));
    Settle();
    EXPECT_EQ(pane.GetRoadCounts().fullRecalcs, 1);
    ASSERT_EQ(calcs.size(), 1u);
    EXPECT_EQ(calcs[0].from, 0);
    EXPECT_DOUBLE_EQ(dependent->outputs[0]->value(10), 42.0);
}

TEST_F(ChartRoadTest, TheThrobberRunsOnlyUntilANewSymbolLoads)
{
    Load("IBM", 20);
    EXPECT_FALSE(pane.IsWaitingForData());

    feed.SetHistory("MSFT", DailyBars(30));
    feed.SetAnswerDelay(50);
    ASSERT_TRUE(pane.SetSymbol("MSFT", 0, 0, 0, 0));
    EXPECT_TRUE(pane.IsWaitingForData());
    EXPECT_TRUE(pane.GetThrobber().IsRunning());
    Settle();
    ASSERT_TRUE(uitest::PumpUntil([&] { return !pane.IsWaitingForData(); }));
    EXPECT_FALSE(pane.GetThrobber().IsRunning());
    EXPECT_EQ(pane.GetDefaultSource()->GetLastComputed(), 29);

    // Back to a symbol the feed holds loaded: its bars at once, no waiting.
    TestChartPane other;
    ASSERT_TRUE(other.CreateEx(0, nullptr, "", WS_POPUP, CRect(0, 0, 300, 300), nullptr, 0));
    ASSERT_TRUE(other.SetSymbol("MSFT", 0, 0, 0, 0));
    EXPECT_FALSE(other.IsWaitingForData());
}

// ---------------------------------------------------------------------------
// Commands

TEST_F(ChartStackTest, CommandsReachTheirHandlers)
{
    CChartInfo& chart = pane.GetChartInfo();
    int changes = 0;
    chart.changed.connect([&] { ++changes; });
    struct Case
    {
        UINT id;
        std::function<bool()> holds;
    };
    const Case cases[] = {
        {ID_CHART_LINE, [&] { return chart.chartType == ID_CHART_LINE; }},
        {ID_GRID, [&] { return chart.grid == 0; }},
        {ID_LOG_SCALE,
         [&] { return chart.logScale == 1 && pane.GetBarPane()->GetPrimaryScale().GetAxis().logarithmic; }},
        {ID_CROSS_HAIRS, [&] { return chart.crossHairs == 0; }},
        {ID_AUTO_SCALE, [&] { return !pane.GetDefaultSource()->valueScale.autoScale; }},
        {14005, [&] { return GetSelectedLineTool() == 14005; }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.id);
        const int before = changes;
        pane.SendMessage(WM_COMMAND, c.id, 0);
        EXPECT_TRUE(c.holds());
        if (c.id < 14000 || c.id > 14999)
        {
            EXPECT_GT(changes, before);
        }
    }
    SetSelectedLineTool(14000);

    // Both toggles at once: on when either is off, off when both are on.
    chart.crossHairs = 0;
    chart.dataWindow = 1;
    pane.OnChartCommand(ID_CHART_CROSS_HAIRS_AND_DATA_WINDOW);
    EXPECT_TRUE(chart.crossHairs == 1 && chart.dataWindow == 1);
    pane.OnChartCommand(ID_CHART_CROSS_HAIRS_AND_DATA_WINDOW);
    EXPECT_TRUE(chart.crossHairs == 0 && chart.dataWindow == 0);

    // "Remove All Studies" keeps the bars study and the bar pane only.
    AddPane();
    pane.GetBarPane()->InsertStudy(std::make_unique<PaneStudy>("overlay"));
    pane.SendMessage(WM_COMMAND, ID_REMOVE_ALL_STUDIES, 0);
    EXPECT_EQ(pane.GetPaneCount(), 1);
    EXPECT_EQ(pane.GetBarPane()->GetStudyCount(), 1);

    // A study command the factory does not know adds nothing, and takes an id.
    const int nextId = chart.nextStudyId;
    pane.SendMessage(WM_COMMAND, 32858, 0);
    EXPECT_EQ(pane.GetPaneCount(), 1);
    EXPECT_EQ(chart.nextStudyId, nextId + 1);
}

// ---------------------------------------------------------------------------
// Export

TEST(ChartDumpFileName, ReplacesWhatCannotStandInAFileName)
{
    const std::pair<std::string, std::string> cases[] = {
        {"IBM", "ChartDump-IBM.csv"},
        {"EURUSD:FXSPOT", "ChartDump-EURUSD_FXSPOT.csv"},
        {"AAPL/17F24C190:xcbf", "ChartDump-AAPL_17F24C190_xcbf.csv"},
        {"..", "ChartDump-__.csv"},
        {"A\\B*?\"<>|", "ChartDump-A_B______.csv"},
    };
    for (const auto& [symbol, name] : cases)
        EXPECT_EQ(ChartDumpFileName(symbol), name) << symbol;
}

TEST_F(ChartRoadTest, TheExportWritesOneLinePerBarWithValuesAndLeavesMissingCellsEmpty)
{
    feed.SetHistory("AB/C:D", DailyBars(4));
    Load("AB/C:D", 4);
    auto study = std::make_unique<ExportStudy>();
    study->firstValue = 1;
    pane.GetBarPane()->InsertStudy(std::move(study));

    TempFolder folder;
    std::string path;
    {
        // Numbers in the file never follow the user's decimal comma.
        test_locale::ScopedLocale german("de_DE.UTF-8");
        ASSERT_TRUE(pane.ExportChartCsv(folder.path.string(), &path));
    }
    EXPECT_EQ(std::filesystem::path(path).filename(), "ChartDump-AB_C_D.csv");
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    const std::string lines = text.str();
    const std::string header = lines.substr(0, lines.find("\r\n"));
    EXPECT_EQ(header.rfind("Date,Time, Open, High, Low, Close", 0), 0u) << header;
    EXPECT_EQ(header.substr(header.size() - 7), ", Value");
    // Bar 0 has no value: an empty cell, never "0.00".
    EXPECT_NE(lines.find("01/02/24, 00:00:00, 100.00, 101.00, 99.00, 100.00"), std::string::npos) << lines;
    const std::string first =
        lines.substr(header.size() + 2, lines.find("\r\n", header.size() + 2) - header.size() - 2);
    EXPECT_EQ(first.substr(first.size() - 2), ", ") << first;
    EXPECT_NE(lines.find(", 1001.50\r\n01/04/24"), std::string::npos) << lines;
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 1 + 4);
}

// The hidden test windows show nothing on screen: whether the window itself is shown.
bool Shown(const CWnd& wnd)
{
    return (wnd.GetStyle() & WS_VISIBLE) != 0;
}

// ---------------------------------------------------------------------------
// Data Window, cursor time and the windows in the chart

TEST_F(ChartRoadTest, TheDataWindowShowsTheCursorBarAndStaysInsideTheChart)
{
    Load("IBM", 50);
    CChartInfo& chart = pane.GetChartInfo();
    CCrosshairWnd* window = pane.GetDataWindow();
    ASSERT_NE(window, nullptr);

    // Another chart marks a time: this chart's cursor goes to that bar.
    pane.OnCursorTime(DailyBars(11).back().time);
    EXPECT_EQ(pane.GetTimeScale()->GetMarkedIndex(), 10);

    pane.SendMessage(WM_COMMAND, ID_DATA_WINDOW, 0);
    EXPECT_EQ(chart.dataWindow, 1);
    EXPECT_TRUE(Shown(*window));
    CRect rect;
    window->GetWindowRect(&rect);
    pane.ScreenToClient(&rect);
    EXPECT_EQ(rect.TopLeft(), CPoint(0, 0)) << "first shown at the top left of the data area";
    // The bars study's open, high, low and close at bar 10.
    EXPECT_EQ(chart.dataWindowRows.barTime, DailyBars(11).back().time);
    ASSERT_GE(chart.dataWindowRows.GetCount(), 4);
    EXPECT_DOUBLE_EQ(chart.dataWindowRows.GetRow(3).value, 110.0);

    // A frozen cross hairs keeps its bar.
    chart.crosshairFrozen = true;
    pane.OnCursorTime(DailyBars(21).back().time);
    EXPECT_EQ(pane.GetTimeScale()->GetMarkedIndex(), 10);
    chart.crosshairFrozen = false;

    // Moved to the far corner, then the chart shrinks: it stays inside.
    window->SetWindowPos(nullptr, kWidth - rect.Width(), kHeight - rect.Height(), 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER);
    pane.SetWindowPos(nullptr, 0, 0, 300, 250, SWP_NOMOVE | SWP_NOZORDER);
    uitest::Pump(20);
    window->GetWindowRect(&rect);
    pane.ScreenToClient(&rect);
    EXPECT_LE(rect.right, 300);
    EXPECT_LE(rect.bottom, 250);
    EXPECT_GE(rect.left, 0);
    EXPECT_GE(rect.top, 0);

    // Shown again after hiding: where the user left it.
    pane.ShowDataWindow(false);
    EXPECT_FALSE(Shown(*window));
    pane.ShowDataWindow(true);
    CRect again;
    window->GetWindowRect(&again);
    pane.ScreenToClient(&again);
    EXPECT_EQ(again.TopLeft(), rect.TopLeft());
}

TEST_F(ChartStackTest, DisplaySwitchesWithCtrlReachEveryChart)
{
    TestChartPane other;
    ASSERT_TRUE(other.CreateEx(0, nullptr, "", WS_POPUP, CRect(0, 0, 300, 300), nullptr, 0));
    CChartInfo& mine = pane.GetChartInfo();
    CChartInfo& theirs = other.GetChartInfo();
    mine.crossHairs = theirs.crossHairs = 1;
    mine.dataWindow = theirs.dataWindow = 0;

    // Without Ctrl only this chart changes.
    pane.SendMessage(WM_COMMAND, ID_CROSS_HAIRS, 0);
    EXPECT_EQ(mine.crossHairs, 0);
    EXPECT_EQ(theirs.crossHairs, 1);

    pane.ctrl = true;
    pane.SendMessage(WM_COMMAND, ID_CROSS_HAIRS, 0);
    pane.SendMessage(WM_COMMAND, ID_DATA_WINDOW, 0);
    EXPECT_EQ(theirs.crossHairs, 1);
    EXPECT_EQ(theirs.dataWindow, 1);
    EXPECT_TRUE(Shown(*other.GetDataWindow()));
    pane.SendMessage(WM_COMMAND, ID_DATA_WINDOW, 0);
    EXPECT_EQ(theirs.dataWindow, 0);
    EXPECT_FALSE(Shown(*other.GetDataWindow()));
}

TEST_F(ChartStackTest, TheCornerButtonsSitUnderThePriceScaleAndCommandTheChart)
{
    const CChartInfo& chart = pane.GetChartInfo();
    const CRect corner(kWidth - chart.maxScaleLabelWidth, kHeight - chart.timeAxisHeight, kWidth, kHeight);
    const UINT ids[] = {ID_CHART_HOME, ID_CHART_RESET, ID_CHART_ZOOM_IN, ID_CHART_ZOOM_OUT};
    std::vector<CRect> placed;
    for (int i = 0; i < CChartPane::kButtonCount; ++i)
    {
        CMXGlyphButton& button = pane.GetCornerButton(i);
        ASSERT_NE(button.GetSafeHwnd(), nullptr);
        EXPECT_EQ(button.GetDlgCtrlID(), static_cast<int>(ids[i]));
        CRect rect;
        button.GetWindowRect(&rect);
        pane.ScreenToClient(&rect);
        EXPECT_TRUE(CRect().IntersectRect(rect, corner))
            << i << " " << rect.left << "," << rect.top << " " << rect.Width() << "x" << rect.Height()
            << " in " << corner.left << "," << corner.top;
        for (const CRect& earlier : placed)
            EXPECT_FALSE(CRect().IntersectRect(rect, earlier)) << i;
        placed.push_back(rect);
    }
    const int spacing = chart.barSpacing;
    uitest::SendClick(&pane.GetCornerButton(CChartPane::kButtonZoomIn), MK_LBUTTON, CPoint(2, 2));
    uitest::Pump(20);
    EXPECT_EQ(chart.barSpacing, spacing + 1);
}

TEST_F(ChartRoadTest, ShiftArrowsRunTheReplayControlInTheBarPane)
{
    Load("IBM", 100);
    CDlgTrainingMode* control = pane.GetReplayControl();
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->GetParent(), pane.GetBarPane());
    EXPECT_FALSE(Shown(*control));

    pane.OnChartKey(VK_LEFT, true, false);
    EXPECT_TRUE(Shown(*control));
    EXPECT_EQ(pane.GetChartInfo().GetBarCount(), 99);
    pane.OnChartKey(VK_RIGHT, true, false);
    EXPECT_FALSE(Shown(*control)) << "nothing hidden any more: replay ends";

    pane.OnChartKey(VK_LEFT, true, false);
    pane.OnChartKey(VK_LEFT, true, false);
    // The control's own Stop button ends replay.
    control->SendMessage(WM_COMMAND, CDlgTrainingMode::kStopId, 0);
    EXPECT_FALSE(pane.GetChartInfo().IsReplayOn());
    EXPECT_FALSE(Shown(*control));
    EXPECT_EQ(pane.GetChartInfo().GetBarCount(), 100);
}

// A study pane whose selected drawing tool can be deleted, counting the asks.
class LinePane : public CStudyPane
{
public:
    LinePane(CChartInfo* chart, bool selected, int* asks)
        : CStudyPane(chart), m_selected(selected), m_asks(asks)
    {
    }
    bool DeleteSelectedLine(bool) override
    {
        ++*m_asks;
        const bool had = m_selected;
        m_selected = false;
        return had;
    }

private:
    bool m_selected;
    int* m_asks;
};

TEST_F(ChartStackTest, DeleteGoesToTheFirstPaneWithASelectedLine)
{
    int asks = 0;
    for (const bool selected : {false, true, true})
    {
        auto line = std::make_unique<LinePane>(&pane.GetChartInfo(), selected, &asks);
        line->InsertStudy(std::make_unique<PaneStudy>("lines"));
        pane.InsertPane(std::move(line), -1);
    }
    uitest::SendKey(&pane, VK_DELETE);
    // The first study pane, then the one that deletes; the third is not asked.
    EXPECT_EQ(asks, 2);
    uitest::SendKey(&pane, VK_DELETE);
    EXPECT_EQ(asks, 2 + 3);
}

TEST_F(ChartStackTest, TheStudyCountPerApplicationCoversEveryOpenChart)
{
    pane.GetBarPane()->InsertStudy(std::make_unique<PaneStudy>("overlay"));
    const int command = pane.GetBarPane()->GetStudy(1)->commandId;
    const int before = CStudyChartPane::CountStudiesInOpenCharts(command);
    {
        TestChartPane other;
        ASSERT_TRUE(other.CreateEx(0, nullptr, "", WS_POPUP, CRect(0, 0, 300, 300), nullptr, 0));
        other.GetBarPane()->InsertStudy(std::make_unique<PaneStudy>("overlay"));
        EXPECT_EQ(CStudyChartPane::CountStudiesInOpenCharts(command), before + 1);
        other.DestroyWindow();
    }
    EXPECT_EQ(CStudyChartPane::CountStudiesInOpenCharts(command), before);

    CStudyChartPane::SetApplicationStudyCounter([](int) { return 7; });
    EXPECT_EQ(pane.CountStudiesInApplication(command), 7);
    CStudyChartPane::SetApplicationStudyCounter(nullptr);
}

// ---------------------------------------------------------------------------
// Entries to other views and the trade ticket

class FakeChartShell : public IChartShell
{
public:
    FakeChartShell() { SetChartShell(this); }
    ~FakeChartShell() override { SetChartShell(nullptr); }
    void OpenViewForSymbol(UINT command, const std::string& symbol, int) override
    {
        calls.push_back("view " + std::to_string(command) + " " + symbol);
    }
    void OpenOptionChainAsOf(const std::string& symbol, std::int32_t asOf, int) override
    {
        calls.push_back("chain " + symbol + " " + std::to_string(asOf));
    }
    void OpenStrategyBuilder(const std::string& symbol, double, std::int32_t date, int) override
    {
        calls.push_back("builder " + symbol + " " + std::to_string(date));
    }
    void SendOptionOrderToTicket(const ChartTicketOrder& order) override { orders.push_back(order); }
    void SendStockOrderToTicket(const ChartTicketOrder& order) override { orders.push_back(order); }
    void OpenRiskGraph(const std::string& symbol, const OptionSpread& spread, int) override
    {
        calls.push_back("risk " + symbol);
        legs = spread.legs;
    }

    std::vector<std::string> calls;
    std::vector<ChartTicketOrder> orders;
    std::vector<OptionSpread::Leg> legs;
};

TEST_F(ChartRoadTest, SendToOpensTheViewOnTheChartsSymbol)
{
    FakeChartShell shell;
    pane.SendMessage(WM_COMMAND, ID_SEND_TO_DECAY, 0);
    EXPECT_TRUE(shell.calls.empty()) << "no symbol yet";

    Load("IBM", 50);
    CTimeScalePane& time = *pane.GetTimeScale();
    pane.SendMessage(WM_COMMAND, ID_SEND_TO_DECAY, 0);
    pane.SendMessage(WM_COMMAND, ID_SEND_TO_OPTION_CHAIN, 0);
    // A cursor on a past bar: the chain as of that day.
    pane.OnCursorTime(DailyBars(6).back().time);
    pane.SendMessage(WM_COMMAND, ID_SEND_TO_OPTION_CHAIN, 0);
    // The strategy builder only from a projected future bar.
    pane.SendMessage(WM_COMMAND, ID_STRATEGY_BUILDER, 0);
    ASSERT_TRUE(time.SetMarkerTime(time.IndexToTime(55)));
    pane.SendMessage(WM_COMMAND, ID_STRATEGY_BUILDER, 0);
    const std::vector<std::string> expected = {"view 34473 IBM", "view 34468 IBM",
                                               "chain IBM " + std::to_string(DailyBars(6).back().time),
                                               "builder IBM " + std::to_string(time.IndexToTime(55))};
    EXPECT_EQ(shell.calls, expected);
}

TEST_F(ChartRoadTest, TheTradeTicketEntriesFillTheTicketAtTheContextPrice)
{
    FakeChartShell shell;
    pane.SendMessage(WM_COMMAND, ID_TICKET_BUY_MARKET, 0);
    EXPECT_TRUE(shell.orders.empty()) << "no data set yet";

    Load("IBM", 20);
    pane.GetChartInfo().targetPrice = 123.5;
    struct Case
    {
        UINT id;
        int side;
        int type;
        double limit;
        double stop;
    };
    const Case cases[] = {
        {ID_TICKET_BUY_MARKET, 0, 0, DBL_MIN, DBL_MIN}, {ID_TICKET_SELL_MARKET, 2, 0, DBL_MIN, DBL_MIN},
        {ID_TICKET_BUY_LIMIT, 0, 1, 123.5, DBL_MIN},    {ID_TICKET_SELL_LIMIT, 2, 1, 123.5, DBL_MIN},
        {ID_TICKET_BUY_STOP, 0, 2, DBL_MIN, 123.5},     {ID_TICKET_SELL_STOP, 2, 2, DBL_MIN, 123.5},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.id);
        shell.orders.clear();
        pane.SendMessage(WM_COMMAND, c.id, 0);
        ASSERT_EQ(shell.orders.size(), 1u);
        const ChartTicketOrder& order = shell.orders[0];
        EXPECT_FALSE(order.option);
        EXPECT_EQ(order.symbol, "IBM");
        EXPECT_EQ(order.side, c.side);
        EXPECT_EQ(order.type, c.type);
        EXPECT_EQ(order.limitPrice, c.limit);
        EXPECT_EQ(order.stopPrice, c.stop);
    }
}

TEST_F(ChartRoadTest, ATargetDateDropsAPinWithTheDateAndPrice)
{
    Load("IBM", 50);
    pane.GetChartInfo().targetPrice = 130.0;
    const std::int32_t date = DailyBars(40).back().time;
    line_test::RegisterPlainLine(GetLineStudyPrototypes(), line_tool::kText, LineSegment::kText);
    std::string pinned;
    SetTextNoteEditor(
        [&](CWnd*, LineText& text)
        {
            pinned = text.lines.empty() ? "" : text.lines[0];
            return false;
        });
    double offered = 0;
    pane.targetDateUser = [&](CDlgCalcDate& dialog)
    {
        offered = dialog.m_targetPrice;
        dialog.m_targetDate = date;
        return IDOK;
    };
    pane.SendMessage(WM_COMMAND, ID_TARGET_DATE, 0);
    EXPECT_DOUBLE_EQ(offered, 130.0);
    EXPECT_EQ(pinned, "Date " + FormatDate(date, false) + " - Price 130.00");

    // A target never reached drops nothing; neither does Close.
    pinned.clear();
    pane.targetDateUser = [&](CDlgCalcDate&) { return IDOK; };
    pane.SendMessage(WM_COMMAND, ID_TARGET_DATE, 0);
    pane.targetDateUser = [&](CDlgCalcDate& dialog)
    {
        dialog.m_targetDate = date;
        return IDCANCEL;
    };
    pane.SendMessage(WM_COMMAND, ID_TARGET_DATE, 0);
    EXPECT_EQ(pinned, "");
    SetTextNoteEditor(nullptr);
}

namespace chartpaneshapetest
{
constexpr int kMarkedBars = 1234;

// A chart of its own shape: a marked price study and every pane 40 pixels high.
class ShapedChartPane : public CStudyChartPane
{
public:
    ShapedChartPane() : CStudyChartPane(kLinkChannelAll, 1) {}
    void LayoutPanes() override
    {
        ++layouts;
        for (int i = 0; i < GetPaneCount(); ++i)
            SetPaneRect(i, CRect(0, 40 * i, 100, 40 * i + 40));
    }
    int layouts = 0;

protected:
    std::unique_ptr<CStudy> MakeBarsStudy() override
    {
        auto bars = std::make_unique<CBars>(&GetChartInfo(), 0);
        bars->commandId = kMarkedBars;
        return bars;
    }
};
} // namespace chartpaneshapetest

TEST(ChartPaneShape, ASubclassMakesTheBarsStudyAndLaysOutEveryPaneItsOwnWay)
{
    EnsureGuiApplication();
    GetPrivateFonts().Load();
    InstalledFeed feed;
    chartpaneshapetest::ShapedChartPane pane;
    ASSERT_TRUE(pane.CreateEx(0, nullptr, "", WS_POPUP, CRect(0, 0, kWidth, kHeight), nullptr, 0));
    ASSERT_NE(pane.GetBarPane()->GetFirstStudy(), nullptr);
    EXPECT_EQ(pane.GetBarPane()->GetFirstStudy()->commandId, chartpaneshapetest::kMarkedBars);
    EXPECT_GT(pane.layouts, 0);

    pane.InsertPane(pane.CreateStudyPane(std::make_unique<PaneStudy>("study")), -1);
    const int before = pane.layouts;
    pane.SetWindowPos(nullptr, 0, 0, kWidth, kHeight + 10, SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_GT(pane.layouts, before);
    EXPECT_EQ(pane.GetPaneRect(1), CRect(0, 40, 100, 80));
    pane.DestroyWindow();
}
} // namespace
