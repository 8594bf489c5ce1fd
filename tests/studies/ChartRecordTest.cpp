// The chart's record in pages and templates, the template files with their
// fallback, the "chartLines" paste and the dropped symbol, on real hidden
// chart windows over the fake feed.
#include "studies/framework/StudyChartPane.h"

#include "core/data/DataSet.h"
#include "core/store/FlexiStore.h"
#include "core/util/UserFolder.h"
#include "platform/dialogs/MessageBox.h"
#include "platform/system/Clipboard.h"
#include "studies/framework/BarPane.h"
#include "studies/framework/StudyPane.h"
#include "tests/chart/ChartTestSupport.h"
#include "tests/chart/LineStudyFakes.h"
#include "tests/studies/PaneFakes.h"
#include "tests/support/ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

using chart_test::DailyBars;
using chart_test::InstalledFeed;
using studytest::kPaneStudyCommand;
using studytest::PaneStudy;
using studytest::TempFolder;

namespace
{
// A chart whose stored studies are pane studies.
class RecordChartPane : public CStudyChartPane
{
public:
    RecordChartPane() : CStudyChartPane(kLinkChannelAll, 1) {}

protected:
    // A loaded record hands each stored command id to this override, so the restored studies are
    // fakes that count their calculations. An id other than the fake's gives null, meaning that no
    // study is made for it.
    std::unique_ptr<CStudy> MakeStoredStudy(int commandId) override
    {
        if (commandId != kPaneStudyCommand)
            return nullptr;
        return std::make_unique<PaneStudy>("restored");
    }
};

// Binary mode matters on Windows, where text mode would change line ends while reading and make a
// byte comparison meaningless. A file that does not open gives an empty string.
std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The temporary stream is destroyed at the end of the statement, which flushes and closes the
// file, so the caller can open it for reading at once. An existing file is replaced.
void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// Each test gets its own user folder, fake feed and message box recorder. Charts are locals of the
// test bodies, so their windows are gone before TearDown runs and before the feed is destroyed.
class ChartRecordTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The old folder has to be read before it is replaced, because TearDown puts it back.
        oldFolder = GetUserFolder();
        SetUserFolder(folder.path.string());
        previousHook = SetMessageBoxHook(
            [this](CWnd*, const std::string& text, const std::string&, UINT)
            {
                // Recording the text and answering IDOK keeps a real box from blocking the run,
                // and lets a test check both that a message came and that none did.
                messages.push_back(text);
                return IDOK;
            });
        // The two histories differ in length so that a bar count tells which symbol was loaded: 20
        // bars for IBM, 30 for MSFT.
        feed.SetHistory("IBM", DailyBars(20));
        feed.SetHistory("MSFT", DailyBars(30));
    }
    void TearDown() override
    {
        // The hook captures this fixture, so leaving it installed would let a later message box
        // call into a destroyed object.
        SetMessageBoxHook(previousHook);
        SetUserFolder(oldFolder);
    }

    // The window is created without WS_VISIBLE and stays hidden, and LayoutPanes is called by hand
    // to place the panes. The check is an EXPECT because googletest's ASSERT macros need a
    // function that returns void.
    std::unique_ptr<RecordChartPane> MakeChart()
    {
        auto chart = std::make_unique<RecordChartPane>();
        EXPECT_TRUE(chart->CreateEx(0, nullptr, "", WS_POPUP, CRect(0, 0, 600, 500), nullptr, 0));
        chart->LayoutPanes();
        return chart;
    }
    // Sets the symbol, waits for the feed to finish, then pumps messages until the chart has its
    // data set. A failed ASSERT leaves only this helper, so the calling test still goes on.
    void LoadSymbol(RecordChartPane& chart, const std::string& symbol)
    {
        ASSERT_TRUE(chart.SetSymbol(symbol, 0, 0, 0, 1));
        ASSERT_TRUE(feed.WaitIdle());
        ASSERT_TRUE(uitest::PumpUntil([&] { return chart.GetChartInfo().GetDataSet() != nullptr; }));
        uitest::Pump(20);
    }
    // An overlay on the bar pane, a proportional study pane and one of a fixed height.
    void Furnish(RecordChartPane& chart)
    {
        CChartInfo& info = chart.GetChartInfo();
        // Ids come from the chart's own counter, as for studies added in normal use, so no two
        // studies made here share one.
        auto make = [&](const char* title)
        {
            auto study = std::make_unique<PaneStudy>(title);
            study->instanceId = info.nextStudyId++;
            return study;
        };
        auto overlay = make("overlay");
        // The bar pane already holds the bars study, so with this overlay its study count becomes
        // 2, the number the tests expect after a load.
        overlay->overlay = true;
        chart.GetBarPane()->InsertStudy(std::move(overlay));
        chart.InsertPane(chart.CreateStudyPane(make("lower")), -1);
        chart.InsertPane(chart.CreateStudyPane(make("fixed")), -1);
        ASSERT_EQ(chart.GetPaneCount(), 3);
        // A height of 70 with a share of 0 takes the pane out of the proportional split. The new
        // values are set before LayoutPanes so that it places the panes by them, and 70 also marks
        // this pane after a load.
        chart.GetPane(2)->fixedHeight = 70;
        chart.GetPane(2)->share = 0;
        chart.LayoutPanes();
    }
    // Saves the chart as a page would hold it. The store is closed before the path is returned,
    // because callers open the file again straight away.
    std::string SavePage(CChartPane& chart, const std::string& name)
    {
        const std::string path = folder.File(name);
        CFlexiStore store;
        EXPECT_TRUE(store.Open(path, CFlexiStore::modeWrite));
        chart.SaveChart(store);
        store.Close();
        return path;
    }
    bool LoadPage(CChartPane& chart, const std::string& path)
    {
        CFlexiStore store;
        EXPECT_TRUE(store.Open(path, CFlexiStore::modeRead));
        // A page's chart record is read without a version of its own, so the version has to be set
        // after opening and before LoadChart. Template files differ: their first record is the
        // version.
        store.formatVersion = kChartRecordVersion;
        return chart.LoadChart(store, false);
    }
    // Counts all line studies on the bar pane, whatever their source. That equals the pasted lines
    // here because the tests add no others. The selected count is required by the call but not
    // used.
    int PastedLines(RecordChartPane& chart)
    {
        int total = 0;
        int selected = 0;
        chart.GetBarPane()->CountLineStudies(total, selected);
        return total;
    }

    // Members are destroyed in reverse order, so the feed goes first and the temporary folder
    // last.
    TempFolder folder;
    std::string oldFolder;
    MessageBoxHook previousHook;
    std::vector<std::string> messages;
    InstalledFeed feed;
};

// Saving, loading and saving again must give the same bytes, so a value that is written but lost
// or changed on loading shows up without a check of its own.
TEST_F(ChartRecordTest, ASavedChartReadsBackToTheSameRecord)
{
    auto saved = MakeChart();
    LoadSymbol(*saved, "MSFT");
    Furnish(*saved);
    // The default width is 1, so 4 can only come from the record.
    saved->GetChartInfo().barWidth = 4;
    const std::string first = SavePage(*saved, "first.rec");

    auto restored = MakeChart();
    ASSERT_TRUE(LoadPage(*restored, first));
    // This has to be checked before LoadSymbol below, which sets the same symbol itself and would
    // hide a loss.
    EXPECT_EQ(restored->GetChartInfo().symbol, "MSFT");
    // The scales' ranges come from the data, as they did for the saved chart.
    LoadSymbol(*restored, "MSFT");
    EXPECT_EQ(restored->GetChartInfo().barWidth, 4);
    ASSERT_EQ(restored->GetPaneCount(), 3);
    EXPECT_EQ(restored->GetBarPane()->GetStudyCount(), 2);
    EXPECT_EQ(restored->GetPane(2)->fixedHeight, 70);
    // Every restored study got an instance id above the ones read.
    for (int i = 0; i < restored->GetPaneCount(); ++i)
        for (CStudy* study : restored->GetPane(i)->GetStudies())
            EXPECT_NE(study->instanceId, -1);

    const std::string second = SavePage(*restored, "second.rec");
    EXPECT_EQ(ReadBytes(first), ReadBytes(second));
}

// Four panes are written and two must remain: the bar pane and the one with height 70. Finding 70
// at index 1 shows that the loader read past both rejected panes and was still in step for the
// last one.
TEST_F(ChartRecordTest, PanesOfUnknownKindOrWithoutStudiesAreLeftOut)
{
    auto source = MakeChart();
    Furnish(*source);
    // This pane has no study and is never inserted into the chart, so the test owns it and writes
    // it by hand.
    std::unique_ptr<CDataPane> empty = source->CreateStudyPane(nullptr);

    const std::string path = folder.File("kinds.rec");
    {
        CFlexiStore store;
        ASSERT_TRUE(store.Open(path, CFlexiStore::modeWrite));
        // The outer group holds the chart's settings, and the inner one the pane count followed by
        // a kind and a body for each pane.
        store.BeginGroup();
        source->GetChartInfo().Save(store, 0);
        store.BeginGroup();
        // The count covers the panes that will be dropped as well, since it must match the four
        // kind and body pairs that follow.
        store.WriteInt(kTagPaneCount, 4);
        store.WriteInt(kTagPaneKind, 0);
        source->GetPane(0)->Save(store);
        // Kind 7 stands before a complete, valid pane body, so only the kind can be the reason to
        // leave it out.
        store.WriteInt(kTagPaneKind, 7);
        source->GetPane(1)->Save(store);
        store.WriteInt(kTagPaneKind, 1);
        empty->Save(store);
        store.WriteInt(kTagPaneKind, 1);
        source->GetPane(2)->Save(store);
        store.EndGroup();
        store.EndGroup();
        store.Close();
    }
    auto restored = MakeChart();
    EXPECT_TRUE(LoadPage(*restored, path));
    ASSERT_EQ(restored->GetPaneCount(), 2);
    EXPECT_EQ(restored->GetPane(1)->fixedHeight, 70);
}

// Cuts the record at 0, 7, 14 and so on, always short of its full length, and each cut must make
// the load fail while the chart keeps its bar pane and bars study. Length 0 is a file that opens
// but holds nothing.
TEST_F(ChartRecordTest, DamagedRecordBytesFailCleanly)
{
    auto saved = MakeChart();
    Furnish(*saved);
    const std::string whole = ReadBytes(SavePage(*saved, "whole.rec"));
    const std::string path = folder.File("cut.rec");
    for (size_t length = 0; length < whole.size(); length += 7)
    {
        SCOPED_TRACE(length);
        WriteBytes(path, whole.substr(0, length));
        // A new chart for each cut keeps the result of one failed load from affecting the next.
        auto restored = MakeChart();
        EXPECT_FALSE(LoadPage(*restored, path));
        // The pane count is an ASSERT because the next line uses the bar pane without a null
        // check.
        ASSERT_GE(restored->GetPaneCount(), 1);
        EXPECT_NE(restored->GetBarPane()->GetFirstStudy(), nullptr) << "the bars study stays";
    }

    // A pane count no chart holds is refused before anything is built.
    {
        CFlexiStore store;
        ASSERT_TRUE(store.Open(path, CFlexiStore::modeWrite));
        store.BeginGroup();
        saved->GetChartInfo().Save(store, 0);
        store.BeginGroup();
        // 1 << 30 is 1073741824, and no pane follows it. The single pane counted at the end is the
        // one that a new chart starts with.
        store.WriteInt(kTagPaneCount, 1 << 30);
        store.EndGroup();
        store.EndGroup();
        store.Close();
    }
    auto restored = MakeChart();
    EXPECT_FALSE(LoadPage(*restored, path));
    EXPECT_EQ(restored->GetPaneCount(), 1);
}

// Source and target use different symbols, so the test can tell what came from the template
// (colors, panes, studies) from what the target must keep (its symbol and data).
TEST_F(ChartRecordTest, ATemplateKeepsTheChartsSymbolAndTakesItsLook)
{
    auto source = MakeChart();
    LoadSymbol(*source, "MSFT");
    Furnish(*source);
    source->GetChartInfo().GetOwnColors().chartBackground = RGB(1, 2, 3);
    const std::string path = folder.File("look.kcl");
    ASSERT_TRUE(source->SaveTemplate(path, false));

    auto target = MakeChart();
    LoadSymbol(*target, "IBM");
    // The address is kept only for comparison: the same data set after the load means that the
    // template did not make the chart fetch its bars again.
    CDataSet* set = target->GetChartInfo().GetDataSet();
    ASSERT_TRUE(target->LoadTemplate(path));
    uitest::Pump(20);

    CChartInfo& chart = target->GetChartInfo();
    EXPECT_EQ(chart.symbol, "IBM");
    EXPECT_EQ(chart.GetDataSet(), set);
    EXPECT_EQ(chart.GetOwnColors().chartBackground, RGB(1, 2, 3));
    ASSERT_EQ(target->GetPaneCount(), 3);
    EXPECT_EQ(target->GetBarPane()->GetStudyCount(), 2);
    // The cast passes over the bars study and picks out the restored fakes. No symbol is set after
    // the load, so their calculations must come from loading the template or from the messages
    // pumped after it.
    for (int i = 0; i < target->GetPaneCount(); ++i)
        for (CStudy* study : target->GetPane(i)->GetStudies())
            if (auto* restored = dynamic_cast<PaneStudy*>(study))
            {
                EXPECT_GT(restored->calculations, 0) << "calculated on the chart's own data";
            }

    // A template holds no symbol.
    EXPECT_EQ(ReadBytes(path).find("MSFT"), std::string::npos);

    // The Data Window follows the template: hidden by one without it, shown by one with it.
    target->ShowDataWindow(true);
    // The style bit is tested because IsWindowVisible also requires every parent window to be
    // visible, and the chart windows here are hidden.
    ASSERT_TRUE((target->GetDataWindow()->GetStyle() & WS_VISIBLE) != 0);
    ASSERT_TRUE(target->LoadTemplate(path));
    EXPECT_FALSE((target->GetDataWindow()->GetStyle() & WS_VISIBLE) != 0);
    // The first template was saved before this call and so has no Data Window. The second is saved
    // after it, which gives the loads one template of each kind.
    source->ShowDataWindow(true);
    const std::string withDataWindow = folder.File("data.kcl");
    ASSERT_TRUE(source->SaveTemplate(withDataWindow, false));
    ASSERT_TRUE(target->LoadTemplate(withDataWindow));
    EXPECT_TRUE((target->GetDataWindow()->GetStyle() & WS_VISIBLE) != 0);
}

// The bar width tells which file was used: 7 for the factory template, 3 for the user's own.
TEST_F(ChartRecordTest, TheDefaultTemplateFallsBackToTheFactoryOne)
{
    auto maker = MakeChart();
    maker->GetChartInfo().barWidth = 7;
    ASSERT_TRUE(maker->SaveTemplate(folder.File(kFactoryChartTemplateFile), false));
    maker->GetChartInfo().barWidth = 3;
    // Saved under another name so that the user's template stays absent until the last case copies
    // this file into place.
    const std::string user = folder.File("user.kcl");
    ASSERT_TRUE(maker->SaveTemplate(user, false));

    const std::string userPath = folder.File(kChartTemplateFile);
    struct Case
    {
        const char* name;
        std::function<void()> prepare;
        int barWidth;
    };
    // Each case leaves the user's path in a different state. A directory of that name makes
    // opening fail although the path exists, and the damaged file opens but is no valid template,
    // so both must lead to the factory file.
    const Case cases[] = {
        {"missing", [&] { std::filesystem::remove_all(userPath); }, 7},
        {"cannot be opened", [&] { std::filesystem::create_directory(userPath); }, 7},
        {"damaged", [&] { WriteBytes(userPath, "\x02garbage"); }, 7},
        {"good", [&] { std::filesystem::copy_file(user, userPath); }, 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The path is cleared before each case because copy_file throws if its target exists.
        // remove_all also deletes the directory that an earlier case made.
        std::filesystem::remove_all(userPath);
        c.prepare();
        auto chart = MakeChart();
        // The result is true for the fallback as well, so only the bar width shows which template
        // was taken.
        EXPECT_TRUE(chart->LoadDefaultTemplate());
        EXPECT_EQ(chart->GetChartInfo().barWidth, c.barWidth);
    }

    // Neither file: the chart's defaults, and a failure.
    std::filesystem::remove_all(userPath);
    std::filesystem::remove(folder.File(kFactoryChartTemplateFile));
    auto chart = MakeChart();
    // 9 is neither a template's width nor the default, so reading 1 afterwards proves that the
    // failed load reset the chart and did not just leave it alone.
    chart->GetChartInfo().barWidth = 9;
    EXPECT_FALSE(chart->LoadDefaultTemplate());
    EXPECT_EQ(chart->GetChartInfo().barWidth, 1);
}

// Saves through the menu command, then reads the file record by record: the version must come
// first, and no link channel record may appear at the level searched.
TEST_F(ChartRecordTest, SaveAsDefaultWritesTheUsersTemplateWithoutTheLinkChannel)
{
    auto chart = MakeChart();
    Furnish(*chart);
    chart->OnChartCommand(ID_CHART_TEMPLATE_SAVE_DEFAULT);
    const std::string path = folder.File(kChartTemplateFile);
    ASSERT_TRUE(std::filesystem::exists(path));

    CFlexiStore store;
    ASSERT_TRUE(store.Open(path, CFlexiStore::modeRead));
    const FlexiRecord* first = store.ReadNext();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->tag, kTagRecordVersion);
    EXPECT_EQ(first->GetInt(), kChartRecordVersion);
    // Steps two groups deep to reach the chart's settings. The loop then runs until ReadNext
    // returns null.
    store.BeginGroup();
    store.BeginGroup();
    while (const FlexiRecord* record = store.ReadNext())
        EXPECT_NE(record->tag, CChartInfo::kTagLinkChannel);
}

TEST_F(ChartRecordTest, ChartLinesTextIsParsedOrRefused)
{
    ChartLines lines;
    // Of the four entries two are kept. The second has no price, and the third has the smallest
    // normal double, which counts as none. The fourth has a price but no thickness and is kept
    // with thickness 0.
    ASSERT_TRUE(ParseChartLines(R"({"type":"chartLines","symbol":"IBM","source":"gammasqz","removePrev":true,
        "lines":[{"color":255,"thickness":3,"price":105.5},{"color":1,"thickness":1},
                 {"color":2,"thickness":2,"price":2.2250738585072014e-308},{"color":65280,"price":95}]})",
                                lines));
    EXPECT_EQ(lines.symbol, "IBM");
    EXPECT_EQ(lines.source, "gammasqz");
    EXPECT_TRUE(lines.removePrevious);
    ASSERT_EQ(lines.lines.size(), 2u) << "entries without a price are skipped";
    EXPECT_EQ(lines.lines[0].color, 255u);
    EXPECT_EQ(lines.lines[0].thickness, 3);
    EXPECT_DOUBLE_EQ(lines.lines[0].price, 105.5);
    EXPECT_EQ(lines.lines[1].thickness, 0);

    // The refused texts cover empty input, broken JSON, JSON that is not an object, a wrong or
    // absent type, a string of 2097152 characters and arrays nested 100 deep.
    const std::string refused[] = {
        "",
        "not json",
        "null",
        "[1,2]",
        R"({"type":"other","lines":[]})",
        R"({"symbol":"IBM"})",
        std::string(R"({"type":"chartLines","x":")") + std::string(2 << 20, 'a') + "\"}",
        std::string(100, '[') + std::string(100, ']'),
    };
    for (const std::string& text : refused)
    {
        // Only the first 40 characters go into the trace, which keeps the huge text out of a
        // failure report.
        SCOPED_TRACE(text.substr(0, 40));
        EXPECT_FALSE(ParseChartLines(text, lines));
    }
}

TEST_F(ChartRecordTest, PastedLinesReplaceTheirSourcesOrAddToThem)
{
    // The extended line's prototype is registered before the first paste, so that it is there when
    // lines are created.
    line_test::RegisterPlainLine(GetLineStudyPrototypes(), line_tool::kExtendedLine, LineSegment::kExtended);
    auto chart = MakeChart();
    // This is a printf format whose %s takes the removePrev value, so any other percent sign would
    // have to be doubled. The result must fit the 512 byte buffer below, as cut-off JSON would be
    // ignored without a message.
    const char* text = R"({"type":"chartLines","symbol":"IBM","source":"gammasqz","removePrev":%s,
        "lines":[{"color":255,"thickness":3,"price":105},{"color":65280,"thickness":1,"price":110}]})";
    auto paste = [&](bool removePrevious)
    {
        char buffer[512];
        std::snprintf(buffer, sizeof buffer, text, removePrevious ? "true" : "false");
        ASSERT_TRUE(SetClipboardText(buffer));
        chart->OnChartCommand(ID_CHART_PASTE);
    };

    // No bars yet: nothing, and no message.
    paste(true);
    EXPECT_EQ(PastedLines(*chart), 0);

    LoadSymbol(*chart, "IBM");
    // The second paste removes the two lines that the first one left for the same source, so 2
    // remain. The paste without removal then adds two more, which makes 4.
    paste(true);
    paste(true);
    EXPECT_EQ(PastedLines(*chart), 2);
    paste(false);
    EXPECT_EQ(PastedLines(*chart), 4);

    // Text that is not "chartLines" is ignored without a word.
    ASSERT_TRUE(SetClipboardText("{\"type\":\"chartLines\""));
    chart->OnChartCommand(ID_CHART_PASTE);
    EXPECT_EQ(PastedLines(*chart), 4);
    // The list has been filling since the test began, so this also shows that the paste without
    // bars raised no message.
    EXPECT_TRUE(messages.empty());

    // Lines of another symbol are refused with a message.
    ChartLines other;
    ASSERT_TRUE(ParseChartLines(R"({"type":"chartLines","symbol":"MSFT","lines":[{"price":1}]})", other));
    // Called directly, not through the clipboard, so that the refusal can be seen in the return
    // value as well as in the message.
    EXPECT_FALSE(chart->PasteChartLines(other));
    EXPECT_EQ(PastedLines(*chart), 4);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Symbols Don't Match.\nLines can not be pasted.");
}

TEST_F(ChartRecordTest, ADroppedSymbolLoadsTheChart)
{
    // The symbol is the text before the first tab, trimmed and in upper case. In the third text
    // only a blank stands before the tab, so the result is empty even though IBM follows.
    EXPECT_EQ(SymbolFromDroppedText("msft\tMicrosoft Corp"), "MSFT");
    EXPECT_EQ(SymbolFromDroppedText("  ibm \r\n"), "IBM");
    EXPECT_EQ(SymbolFromDroppedText(" \t IBM"), "");

    auto chart = MakeChart();
    int chosen = 0;
    chart->GetChartInfo().symbolChosenCallback = [&] { ++chosen; };
    CDropData data;
    data.text = "msft\tMicrosoft Corp";
    // The symbol changes and the callback runs during the drop itself, while the bars arrive only
    // after the feed has answered.
    EXPECT_EQ(DeliverDrop(chart.get(), data, CPoint(50, 50)), DROPEFFECT_COPY);
    EXPECT_EQ(chart->GetChartInfo().symbol, "MSFT");
    EXPECT_EQ(chosen, 1);
    ASSERT_TRUE(feed.WaitIdle());
    ASSERT_TRUE(uitest::PumpUntil([&] { return chart->GetChartInfo().GetDataSet() != nullptr; }));
    // 30 bars is the MSFT history, so the data belongs to the dropped symbol.
    EXPECT_EQ(chart->GetChartInfo().GetDataSet()->GetCount(), 30);

    // Without text nothing is offered.
    EXPECT_EQ(DeliverDrop(chart.get(), CDropData(), CPoint(50, 50)), DROPEFFECT_NONE);
}
} // namespace
