// Every number the program reads from its files, set to the extremes of its kind,
// found without a list: the tagged-record store tells each integer and double a
// loader reads, and the harness sets every (record, tag) pair it was told of to
// zero, minus one, the kind's limits and, for doubles, NaN, the infinities and
// ±1e300. The files are the program's own: a page of every view kind (charts
// holding every study and every drawing tool), and the files beside it. After
// each load every view paints within a bound, what the program keeps is finite,
// and the file is as it was written; the sanitizer build reports nothing.
// A new view, study, drawing tool or tag is covered without a change here.
#include "app/PageFile.h"
#include "app/ViewKinds.h"
#include "tests/app/AppFixture.h"
#include "tests/app/StoredNumbers.h"
#include "tests/core/FlexiStoreTestSupport.h"
#include "tests/support/StdRegex.h"
#include "tests/support/ui/UiTestSupport.h"

#include "chart/BaseFrame.h"
#include "chart/ChartPane.h"
#include "chart/ChartView.h"
#include "chart/MultiChartView.h"
#include "chart/PriceScalePane.h"
#include "chart/TimeScalePane.h"
#include "chart/tools/ComputedLineTools.h"
#include "chart/tools/FibonacciLines.h"
#include "chart/tools/LineStudyFactory.h"
#include "chart/tools/StraightLines.h"
#include "core/data/DataFeed.h"
#include "core/util/BoostSignal.h"
#include "core/util/DateTime.h"
#include "core/util/PrivateFonts.h"
#include "options/pricing/IVTracker.h"
#include "platform/base/UiThread.h"
#include "platform/dialogs/CommonDialogs.h"
#include "platform/dialogs/DataExchange.h"
#include "platform/dialogs/Dialog.h"
#include "platform/dialogs/MessageBox.h"
#include "studies/framework/AddStudy.h"
#include "studies/framework/BarPane.h"
#include "studies/framework/Study.h"
#include "studies/framework/StudyChartPane.h"
#include "studies/framework/StudyDialog.h"
#include "studies/framework/StudyFactory.h"
#include "trading/account/AccountView.h"
#include "trading/ticket/TradeTicketView.h"
#include "views/quotesheet/MyPositionsView.h"
#include "views/quotesheet/QuoteSheetView.h"
#include "views/spreadselect/SpreadFilterSettings.h"
#include "views/tradeseeker/DlgTradeSeeker.h"
#include "views/tradeseeker/TradeSeekerCriteria.h"
#include "views/tradeseeker/TradeSeekerView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace storednumbers_test
{
using namespace stored_numbers;

constexpr UINT kCloseAllCommand = 34475;
// Studies per chart: each chart of the page is a unit of the schedule, and a few
// studies each keep a round's load short.
constexpr std::size_t kStudiesPerChart = 6;
// Extremes each pair meets alone (every pair meets every extreme together with the
// others in the first rounds).
constexpr std::size_t kExtremesAlone = 2;
// Rounds of pairs alone for one unit: a record with more pairs changes several of them in
// a round, which keeps the run to minutes in the sanitizer build.
constexpr std::size_t kMaxAloneRounds = 12;
// Rounds of every pair at once, each at one of the first extremes of its kind.
constexpr std::size_t kAllAtOnce = 4;
// The same for a study's defaults: every study a round adds goes through its dialog, which
// holds most numbers to its ranges before the study sees them.
constexpr std::size_t kDefaultsAllAtOnce = 3;
constexpr std::size_t kMaxDefaultsRounds = 3;
// The study defaults are shared out over this many tests.
constexpr int kDefaultsShards = 2;
// The page's units are shared out over this many tests, which run side by side.
constexpr int kPageShards = 4;
// The trade seeker's option-filter preset slots, and the command of its panel that loads the first.
constexpr int kOptionFilterSlots = 5;
constexpr UINT kFirstOptionFilterSlotCommand = 34629;

// A view's record in a page: its kind record and the one group after it.
struct ViewBlock
{
    std::size_t begin = 0; // the kind record's kind byte
    std::size_t groupStart = 0;
    std::size_t end = 0; // past the group's end marker
    bool floating = false;
};

// The end of the group whose start marker is at `start`, past its end marker.
std::size_t GroupEnd(const std::vector<std::uint8_t>& bytes, std::size_t start)
{
    int depth = 0;
    std::size_t at = start;
    while (at < bytes.size())
    {
        const std::uint8_t kind = bytes[at++];
        if (kind == CFlexiStore::kindGroupStart)
        {
            ++depth;
            continue;
        }
        if (kind == CFlexiStore::kindGroupEnd)
        {
            if (--depth == 0)
                return at;
            continue;
        }
        at += 4;
        if (kind == CFlexiStore::kindBlob)
            at += 4 + static_cast<std::size_t>(Int32At(bytes, at));
        else if (kind == CFlexiStore::kindInt)
            at += 4;
        else if (kind == CFlexiStore::kindDouble)
            at += 8;
        else if (kind == CFlexiStore::kindString)
            at += 1u + bytes[at];
    }
    return bytes.size();
}

// The views of a page as the program saves it: the version, the child views' group,
// the floating views' group, an empty group.
std::vector<ViewBlock> ViewBlocks(const std::vector<std::uint8_t>& page)
{
    std::vector<ViewBlock> blocks;
    std::size_t at = 9; // past the version record
    for (const bool floating : {false, true})
    {
        const std::size_t groupEnd = GroupEnd(page, at);
        at += 1;
        while (at < groupEnd - 1)
        {
            ViewBlock block;
            block.begin = at;
            block.groupStart = at + 9;
            block.end = GroupEnd(page, block.groupStart);
            block.floating = floating;
            blocks.push_back(block);
            at = block.end;
        }
        at = groupEnd;
    }
    return blocks;
}

// A page of the blocks given, cut from `source`, in their order.
std::vector<std::uint8_t> PageOf(const std::vector<std::uint8_t>& source,
                                 const std::vector<ViewBlock>& blocks)
{
    std::vector<std::uint8_t> page(source.begin(), source.begin() + 9);
    for (const bool floating : {false, true})
    {
        page.push_back(CFlexiStore::kindGroupStart);
        for (const ViewBlock& block : blocks)
            if (block.floating == floating)
                page.insert(page.end(), source.begin() + static_cast<std::ptrdiff_t>(block.begin),
                            source.begin() + static_cast<std::ptrdiff_t>(block.end));
        page.push_back(CFlexiStore::kindGroupEnd);
    }
    page.push_back(CFlexiStore::kindGroupStart);
    page.push_back(CFlexiStore::kindGroupEnd);
    return page;
}

// What the world is made of, saved by the program once per test process: the page and
// every file the user folder holds beside it (templates, defaults, layouts, presets), by
// their path in the user folder.
struct World
{
    std::vector<std::uint8_t> page;
    std::map<std::string, std::vector<std::uint8_t>> files;
    std::vector<int> studiesPlaced;
    std::vector<int> toolsPlaced;
};

// Every file under the folder, by its path below it.
std::map<std::string, std::vector<std::uint8_t>> FilesUnder(const std::string& folder)
{
    std::map<std::string, std::vector<std::uint8_t>> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, error))
        if (entry.is_regular_file(error))
            files[std::filesystem::relative(entry.path(), folder).string()] =
                flexi_test::ReadFileBytes(entry.path().string());
    return files;
}

void WriteFilesUnder(const std::string& folder, const std::map<std::string, std::vector<std::uint8_t>>& files)
{
    for (const auto& [name, bytes] : files)
    {
        const std::filesystem::path path = std::filesystem::path(folder) / name;
        std::filesystem::create_directories(path.parent_path());
        flexi_test::WriteFileBytes(path.string(), bytes);
    }
}

// Daily bars that rise and fall, so that every study has turns and ranges to work on.
std::vector<CFakeFeed::Bar> PriceHistory()
{
    std::vector<CFakeFeed::Bar> bars;
    const std::int32_t start = MakeLocalTime(2025, 1, 2, 0, 0, 0);
    for (int i = 0; i < 150; ++i)
    {
        const double price = 120.0 + 15.0 * std::sin(i / 9.0) + 0.1 * i;
        bars.push_back({start + i * SECONDS_PER_DAY, price - 0.5, price + 1.5, price - 1.5, price,
                        1000.0 + 37 * (i % 11), DBL_MIN});
    }
    return bars;
}

class StoredNumberHarness : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureGuiApplication();
        if (GetPrivateFonts().toolGlyphs.GetSafeHandle() == nullptr)
            GetPrivateFonts().Load();
        apptest::SetStrikeLadder(test.services->feed, "IBM", 100, 140, 5,
                                 MakeLocalTime(2027, 3, 19, 0, 0, 0));
        test.services->feed.SetHistory("IBM", PriceHistory());
        SetTradeTicketServicesSource(
            [this]
            {
                TradeTicketServices services;
                services.feed = &test.services->feed;
                services.broker.findInstrumentId = [](const std::string&) { return 21; };
                services.broker.getOptionRootId = [](const std::string&) { return 7; };
                services.broker.canTradeMultileg = [](const std::string&) { return true; };
                services.broker.accountCount = [] { return 1; };
                services.accountNames = [] { return std::vector<std::string>{"Main"}; };
                services.messageBox = [this](const std::string& text) { boxes.push_back(text); };
                return services;
            });
        accounts.resize(1);
        accounts[0].accountId = "ACC-1";
        accounts[0].displayName = "Main";
        SetAccountViewServicesSource(
            [this]
            {
                AccountViewServices services;
                services.source = AccountSource{&accountLock, &accounts};
                services.connectAccountSignal = [this](AccountViewPending::SlotFunction slot)
                { return accountData.connect(slot); };
                services.sectors.sectorOf = [](const std::string&) { return -1; };
                services.sectors.sectorName = [](int) { return std::string(); };
                services.sectors.connectChanged = [](std::function<void()>)
                { return boost::signals2::connection(); };
                return services;
            });
        ASSERT_NE(apptest::StartWithRealPages(test, 1200, 800), nullptr);
        frame = test.services->frame;
        previousBox = SetMessageBoxHook(
            [this](CWnd*, const std::string& text, const std::string&, UINT)
            {
                boxes.push_back(text);
                return IDOK;
            });
        SetLineTextPrompt(
            [](CWnd*, LineText& text)
            {
                text.lines = {"note"};
                return true;
            });
        SetDataExchangeMessageHook([this](const std::string& message) { refusals.push_back(message); });
        // As the program does after its login.
        RegisterStraightLineTools(GetLineStudyPrototypes());
        RegisterFibonacciTools(GetLineStudyPrototypes());
    }
    void TearDown() override
    {
        frame->SendMessage(WM_COMMAND, kCloseAllCommand);
        EXPECT_TRUE(test.services->feed.WaitIdle());
        EXPECT_TRUE(StopOptionValueWorker(10000));
        ReopenOptionValueWorker();
        SetLineTextPrompt(nullptr);
        SetDataExchangeMessageHook(nullptr);
        SetMessageBoxHook(previousBox);
        // The drawing tools' defaults back to the built-in ones for the tests after this one.
        RegisterStraightLineTools(GetLineStudyPrototypes());
        RegisterFibonacciTools(GetLineStudyPrototypes());
        RegisterComputedLineTools(GetLineStudyPrototypes());
        SetDataFeed(nullptr);
        SetAccountViewServicesSource({});
        SetTradeTicketServicesSource({});
    }

    std::vector<CBaseChartWnd*> Views() const
    {
        std::vector<CBaseChartWnd*> views = apptest::ViewsOf<CBaseChartWnd>(*frame);
        return views;
    }
    void Settle()
    {
        ASSERT_TRUE(test.services->feed.WaitIdle());
        uitest::Pump(0);
    }
    void CloseAll()
    {
        frame->SendMessage(WM_COMMAND, kCloseAllCommand);
        Settle();
    }

    // The page of every view kind, with charts holding every study and every drawing
    // tool, as the program saves it.
    const World& TheWorld()
    {
        static World world;
        if (!world.page.empty())
            return world;
        for (const ViewKindInfo& info : GetViewKinds())
        {
            if (info.construct != nullptr && info.kind != kViewKindChart)
            {
                EXPECT_NE(frame->OpenNewView(info.kind, -1), nullptr) << "view kind " << info.kind;
            }
        }
        std::vector<int> studies;
        for (const StudyTypeInfo& type : GetStudyTypes())
            if (type.create != nullptr)
                studies.push_back(type.commandId);
        CStudyChartPane* first = nullptr;
        for (std::size_t i = 0; i < studies.size() || first == nullptr; i += kStudiesPerChart)
        {
            CStudyChartPane* chart = OpenChart();
            if (chart == nullptr)
                break;
            if (first == nullptr)
                first = chart;
            for (std::size_t k = i; k < std::min(studies.size(), i + kStudiesPerChart); ++k)
            {
                CChartInfo& info = chart->GetChartInfo();
                std::unique_ptr<CStudy> study =
                    CreateStudy(studies[k], chart->GetDefaultSource(), &info, info.nextStudyId++);
                if (study == nullptr)
                    continue;
                chart->AddStudy(study.release());
                world.studiesPlaced.push_back(studies[k]);
            }
            Settle();
        }
        if (first != nullptr)
            world.toolsPlaced = DrawEveryTool(*first);
        Settle();
        uitest::Pump(50);
        const std::string path = test.folder.path + "/World.kvp";
        EXPECT_TRUE(frame->SavePage(path, false));
        world.page = flexi_test::ReadFileBytes(path);
        SaveFilesBesideThePage(first);
        world.files = FilesUnder(test.app->GetUserFolder());
        CloseAll();
        return world;
    }

    // The files the program keeps beside its pages, each written by the program's own save:
    // the default chart template, the quote-sheet template, My Positions, the account
    // tables' layouts, the spread filters' defaults, the drawing-tool defaults.
    void SaveFilesBesideThePage(CStudyChartPane* chart)
    {
        const std::string user = test.app->GetUserFolder();
        if (chart != nullptr)
        {
            EXPECT_TRUE(chart->SaveTemplate(user + "/" + kChartTemplateFile, true));
        }
        for (CBaseChartWnd* view : Views())
        {
            if (auto* positions = dynamic_cast<CMyPositionsView*>(view))
            {
                std::string error;
                EXPECT_TRUE(positions->WritePositions(CMyPositionsView::GetPositionsPath(), error)) << error;
            }
            else if (auto* sheet = dynamic_cast<CQuoteSheetView*>(view))
            {
                EXPECT_TRUE(sheet->SaveTemplate(user + "/QuoteTemplate.def"));
            }
            else if (auto* account = dynamic_cast<CAccountView*>(view))
            {
                EXPECT_TRUE(account->Info().Positions().SaveLayoutFile(user));
                EXPECT_TRUE(account->Info().Orders().SaveLayoutFile(user));
            }
        }
        SpreadFilterSettings().SaveDefault();
        for (int slot = 1; slot <= kOptionFilterSlots; ++slot)
            TradeSeekerOptionFilter().SavePreset(slot);
        LineStudyPrototypes& tools = GetLineStudyPrototypes();
        tools.defaultsChanged = true;
        EXPECT_TRUE(tools.SaveDefaults(user + "/" + LineStudyPrototypes::kFileName));
    }

    // Runs `act` on the dialog that the next modal loop shows, found through the keyboard
    // focus; `act` must end it.
    static void OnNextDialog(std::function<void(CDialog&)> act, int attempts = 500)
    {
        PostToUiThread(
            [act, attempts]
            {
                CWnd* wnd = CWnd::GetFocus();
                while (wnd != nullptr && dynamic_cast<CDialog*>(wnd) == nullptr)
                    wnd = wnd->GetParent();
                if (wnd != nullptr)
                    act(*static_cast<CDialog*>(wnd));
                else if (attempts > 0)
                    OnNextDialog(act, attempts - 1);
            });
    }
    static void Press(CDialog& dialog, int id)
    {
        CWnd* button = dialog.GetDlgItem(id);
        dialog.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                           reinterpret_cast<LPARAM>(button != nullptr ? button->GetSafeHwnd() : nullptr));
    }
    // OK on the next dialog; Cancel when it refuses what it shows.
    void ConfirmNextDialog()
    {
        OnNextDialog(
            [this](CDialog& dialog)
            {
                const std::size_t said = refusals.size() + boxes.size();
                Press(dialog, IDOK);
                if (refusals.size() + boxes.size() != said && dialog.GetSafeHwnd() != nullptr)
                    Press(dialog, IDCANCEL);
            });
    }
    // Adds a study of the command as the "Add Study" menu does, confirming its dialog.
    void AddStudyAsNew(CStudyChartPane& chart, int commandId)
    {
        ConfirmNextDialog();
        AddStudyToChart(chart, chart.GetChartInfo(), commandId);
    }
    // Every placed study's settings as its defaults, through its dialog's "Save As Default".
    void SaveStudyDefaults(const std::vector<CStudyChartPane*>& charts)
    {
        for (CStudyChartPane* chart : charts)
            for (const std::vector<CStudy*>& pane : chart->GetPaneStudies())
                for (CStudy* study : pane)
                {
                    if (study == chart->GetDefaultSource())
                        continue;
                    OnNextDialog(
                        [](CDialog& dialog)
                        {
                            Press(dialog, IDC_STUDY_SAVE_DEFAULT);
                            Press(dialog, IDCANCEL);
                        });
                    study->EditProperties(chart, BuildStudyInputChoices(chart->GetPaneStudies(), *study),
                                          false);
                }
    }

    // A new view of the kind through its command, which starts it from its defaults.
    void OpenAsTheUserDoes(int kind)
    {
        if (const ViewKindInfo* info = FindViewKind(kind))
            frame->SendMessage(WM_COMMAND, info->command);
        Settle();
    }

    CStudyChartPane* OpenChart()
    {
        auto* view = dynamic_cast<CMultiChartView*>(frame->OpenNewView(kViewKindChart, -1));
        if (view == nullptr || view->GetActivePage() == nullptr)
            return nullptr;
        Settle();
        auto* chart = dynamic_cast<CStudyChartPane*>(&view->GetActivePage()->GetChartPane());
        if (chart == nullptr || !chart->SetSymbol("IBM", 0, 0, 0, 1))
            return nullptr;
        Settle();
        uitest::PumpUntil([chart] { return chart->GetChartInfo().GetDataSet() != nullptr; }, 2000);
        return chart;
    }

    // One tool of every type the drawing-tool factory builds, drawn on the chart's
    // price study as the pane places a tool: created at one bar, dragged to and
    // released at others.
    std::vector<int> DrawEveryTool(CStudyChartPane& chart)
    {
        std::vector<int> drawn;
        CBarPane* pane = chart.GetBarPane();
        CStudy* study = chart.GetDefaultSource();
        const CTimeScalePane* time = chart.GetTimeScale();
        if (pane == nullptr || study == nullptr || time == nullptr)
            return drawn;
        const CVerticalPriceScale& axis = pane->ScalePaneFor(*study).GetAxis();
        const int bars = chart.GetChartInfo().GetBarCount();
        if (bars < 20)
            return drawn;
        CRect rect = chart.GetPaneRect(0);
        const auto point = [&](int bar, int y)
        { return std::make_pair(bar, study->ValueAtPoint(axis, y, bar)); };
        const std::vector<std::pair<int, double>> points = {point(bars - 18, rect.top + rect.Height() / 3),
                                                            point(bars - 10, rect.top + rect.Height() / 2),
                                                            point(bars - 4, rect.top + rect.Height() / 4)};
        for (const int type : kLineDefaultsOrder)
        {
            std::unique_ptr<CLineStudy> tool = ::CreateLineStudy(
                type, study, time->IndexToTime(points[0].first), points[0].second, points[0].first);
            if (tool == nullptr)
                continue;
            if ((tool->flags & CLineStudy::kCompleteAtCreation) == 0)
                for (std::size_t k = 1; k < points.size(); ++k)
                {
                    const auto [bar, value] = points[k];
                    const int x = time->IndexToX(bar);
                    const int y = axis.ValueToY(study->valueScale, value);
                    tool->OnMouseDrag(study, axis, time, time->IndexToTime(bar), value, bar, 0, x, y);
                    if (tool->OnMouseUp(study, axis, time, time->IndexToTime(bar), value, bar, 0, x, y) == 1)
                        break;
                }
            tool->flags = 0;
            study->pendingLine = std::move(tool);
            if (study->CommitPendingLine())
                drawn.push_back(type);
        }
        chart.InvalidatePanes(true);
        return drawn;
    }

    // Every view paints, within a bound far above what a sound paint takes even in the
    // sanitizer build.
    void PaintEveryView(const std::string& changes)
    {
        for (CBaseChartWnd* view : Views())
        {
            const auto start = std::chrono::steady_clock::now();
            CRect client;
            view->GetClientRect(&client);
            EXPECT_EQ(uitest::PrintWindowToImage(view).pixels.empty(), client.IsRectEmpty());
            EXPECT_LT(std::chrono::steady_clock::now() - start, flexi_test::kSlowPaint)
                << "view " << view->GetViewKind() << changes;
        }
    }
    // What the open views keep, as a save writes it: no double is infinite or no number.
    // The doubles the open views keep, as a save writes them, each with the record it
    // stands in (without the places of its groups among their siblings).
    std::vector<std::pair<std::string, double>> KeptDoubles()
    {
        std::vector<std::pair<std::string, double>> kept;
        const std::string path = test.folder.path + "/Kept.kvp";
        EXPECT_TRUE(frame->SavePage(path, false));
        const std::vector<std::uint8_t> bytes = flexi_test::ReadFileBytes(path);
        static const std::regex places("#[0-9]+");
        for (const auto& [at, number] : PlaceNumbers(bytes))
            if (number.kind == CFlexiStore::kindDouble)
            {
                double value = 0;
                std::memcpy(&value, &bytes[static_cast<std::size_t>(at)], sizeof value);
                kept.emplace_back(std::regex_replace(number.record, places, ""), value);
            }
        return kept;
    }
    // The records in which the program itself keeps an infinity of the files as written:
    // the trade seeker's criteria store an open limit as an infinity.
    void NoteInfinitiesByDesign()
    {
        for (const auto& [place, value] : KeptDoubles())
            if (std::isinf(value))
                infiniteByDesign.insert(place);
    }
    // What the open views keep: no double is no number, nor infinite in a record where the
    // program keeps no infinity of its own.
    void ExpectKeptDoublesFinite(const std::string& changes)
    {
        for (const auto& [place, value] : KeptDoubles())
            EXPECT_TRUE(std::isfinite(value) || (std::isinf(value) && infiniteByDesign.count(place) != 0))
                << place << " = " << value << changes;
    }

    apptest::AppUnderTest test;
    apptest::FakeMainFrame* frame = nullptr;
    std::set<std::string> infiniteByDesign;
    MessageBoxHook previousBox;
    std::vector<std::string> boxes;
    std::vector<std::string> refusals;
    lockorder::OrderedLock accountLock{lockorder::RANK_VIEW, brokerlocks::ORDER_ACCOUNTS,
                                       "the test's account lock"};
    std::vector<TavroAccount> accounts;
    boost::signals2::signal<void(const std::string&, int)> accountData;
};

// One unit of the page: a view's record and the pairs its loaders read in it.
struct PageUnit
{
    ViewBlock block;
    std::vector<Pair> pairs;
    std::vector<std::vector<Change>> rounds;
};

class StoredNumberPage : public StoredNumberHarness, public testing::WithParamInterface<int>
{
};

TEST_P(StoredNumberPage, EveryNumberAViewReadsLoadsBoundedPaintsAndLeavesTheFile)
{
    const World& world = TheWorld();
    ASSERT_FALSE(world.page.empty());
    WriteFilesUnder(test.app->GetUserFolder(), world.files);
    const std::string path = test.folder.path + "/Page.kvp";
    flexi_test::WriteFileBytes(path, world.page);

    // What the views read of their records, told by the store.
    std::set<NumberRead> taken;
    {
        ReadRecorder recorder;
        ASSERT_TRUE(frame->LoadPage(path, 1, false));
        Settle();
        uitest::Pump(50);
        taken = recorder.Taken();
    }
    NoteInfinitiesByDesign();
    const std::size_t opened = Views().size();
    CloseAll();

    const std::map<std::int64_t, PlacedNumber> placed = PlaceNumbers(world.page);
    const std::vector<ViewBlock> blocks = ViewBlocks(world.page);
    EXPECT_EQ(blocks.size(), opened);
    std::vector<PageUnit> units(blocks.size());
    std::size_t pairCount = 0;
    std::size_t numberCount = 0;
    std::set<std::string> records;
    for (std::size_t u = 0; u < blocks.size(); ++u)
    {
        units[u].block = blocks[u];
        std::vector<PlacedNumber> numbers;
        for (const NumberRead& read : taken)
        {
            if (read.path != path || read.at < static_cast<std::int64_t>(blocks[u].begin) ||
                read.at >= static_cast<std::int64_t>(blocks[u].end))
                continue;
            auto found = placed.find(read.at);
            if (found == placed.end())
                continue;
            PlacedNumber number = found->second;
            number.record = "view " + std::to_string(u) + number.record;
            numbers.push_back(number);
        }
        numberCount += numbers.size();
        units[u].pairs = PairsOf(numbers);
        for (const Pair& pair : units[u].pairs)
            records.insert(pair.record);
        pairCount += units[u].pairs.size();
        units[u].rounds = Schedule(units[u].pairs, kAllAtOnce, kExtremesAlone, kMaxAloneRounds);
    }
    // The count the closing note gives: (record, tag) pairs found and tried over the page.
    if (GetParam() == 0)
        std::cout << "[ stored numbers ] page: " << numberCount << " numbers read, " << pairCount
                  << " (record, tag) pairs in " << records.size() << " records of " << blocks.size()
                  << " views\n";
    EXPECT_GT(pairCount, 1000u);

    std::size_t roundCount = 0;
    for (std::size_t u = 0; u < units.size(); ++u)
        if (static_cast<int>(u % kPageShards) == GetParam())
            roundCount = std::max(roundCount, units[u].rounds.size());
    const std::string damaged = test.folder.path + "/Damaged.kvp";
    for (std::size_t r = 0; r < roundCount; ++r)
    {
        std::vector<std::uint8_t> bytes = world.page;
        std::vector<ViewBlock> pending;
        std::string changes;
        for (std::size_t u = 0; u < units.size(); ++u)
        {
            if (static_cast<int>(u % kPageShards) != GetParam() || r >= units[u].rounds.size())
                continue;
            Apply(bytes, units[u].rounds[r]);
            pending.push_back(units[u].block);
            changes += Describe(units[u].rounds[r]);
        }
        const std::vector<std::uint8_t> image = PageOf(bytes, pending);
        flexi_test::WriteFileBytes(damaged, image);
        boxes.clear();
        frame->LoadPage(damaged, 1, false);
        Settle();
        PaintEveryView(changes);
        ExpectKeptDoublesFinite(changes);
        EXPECT_EQ(flexi_test::ReadFileBytes(damaged), image) << changes;
        CloseAll();
        if (HasFatalFailure())
            return;
    }
}

INSTANTIATE_TEST_SUITE_P(Shards, StoredNumberPage, testing::Range(0, kPageShards));

// A file beside the pages and the view kinds that read it when a new view of theirs opens.
struct FileUnit
{
    std::string name; // below the user folder
    std::set<int> readers;
    std::vector<Pair> pairs;
    std::vector<std::vector<Change>> rounds;
};

// Each new view reads the files it starts from (templates, layouts, defaults): every number
// it reads there, set to the extremes, opens a view that paints within a bound and keeps
// finite numbers, and leaves the file as it was.
TEST_F(StoredNumberHarness, EveryNumberANewViewReadsOfItsFilesLoadsBoundedPaintsAndLeavesTheFile)
{
    const World& world = TheWorld();
    ASSERT_FALSE(world.files.empty());
    const std::string user = test.app->GetUserFolder();
    WriteFilesUnder(user, world.files);

    std::map<std::string, FileUnit> units;
    std::vector<int> kinds;
    for (const ViewKindInfo& info : GetViewKinds())
        if (info.construct != nullptr)
            kinds.push_back(info.kind);
    for (const int kind : kinds)
    {
        std::set<NumberRead> taken;
        {
            ReadRecorder recorder;
            OpenAsTheUserDoes(kind);
            taken = recorder.Taken();
        }
        NoteInfinitiesByDesign();
        CloseAll();
        WriteFilesUnder(user, world.files); // a view may write its files when it closes
        std::map<std::string, std::vector<PlacedNumber>> numbers;
        for (const NumberRead& read : taken)
        {
            if (read.path.rfind(user + "/", 0) != 0)
                continue;
            const std::string name = read.path.substr(user.size() + 1);
            const auto file = world.files.find(name);
            if (file == world.files.end())
                continue;
            units[name].name = name;
            units[name].readers.insert(kind);
            const std::map<std::int64_t, PlacedNumber> placed = PlaceNumbers(file->second);
            if (const auto found = placed.find(read.at); found != placed.end())
                numbers[name].push_back(found->second);
        }
        for (auto& [name, list] : numbers)
            if (units[name].pairs.empty())
                units[name].pairs = PairsOf(list);
    }
    std::size_t pairCount = 0;
    std::size_t roundCount = 0;
    for (auto& [name, unit] : units)
    {
        unit.rounds = Schedule(unit.pairs, kAllAtOnce, kExtremesAlone, kMaxAloneRounds);
        pairCount += unit.pairs.size();
        roundCount = std::max(roundCount, unit.rounds.size());
        std::cout << "[ stored numbers ] " << name << ": " << unit.pairs.size() << " (record, tag) pairs\n";
    }
    EXPECT_GE(units.size(), 5u);

    for (std::size_t r = 0; r < roundCount; ++r)
    {
        std::map<std::string, std::vector<std::uint8_t>> images;
        std::set<int> readers;
        std::string changes;
        for (const auto& [name, unit] : units)
        {
            if (r >= unit.rounds.size())
                continue;
            std::vector<std::uint8_t> bytes = world.files.at(name);
            Apply(bytes, unit.rounds[r]);
            images[name] = std::move(bytes);
            readers.insert(*unit.readers.begin());
            changes += "\n " + name + ":" + Describe(unit.rounds[r]);
        }
        WriteFilesUnder(user, images);
        boxes.clear();
        for (const int kind : readers)
            OpenAsTheUserDoes(kind);
        PaintEveryView(changes);
        ExpectKeptDoublesFinite(changes);
        for (const auto& [name, bytes] : images)
            EXPECT_EQ(flexi_test::ReadFileBytes(user + "/" + name), bytes) << name << changes;
        CloseAll();
        WriteFilesUnder(user, world.files);
        if (HasFatalFailure())
            return;
    }
}

// Reads of one file beside the pages, grouped into its pairs.
std::vector<Pair> PairsReadIn(const std::set<NumberRead>& taken, const std::string& path,
                              const std::vector<std::uint8_t>& bytes)
{
    const std::map<std::int64_t, PlacedNumber> placed = PlaceNumbers(bytes);
    std::vector<PlacedNumber> numbers;
    for (const NumberRead& read : taken)
        if (read.path == path)
            if (const auto found = placed.find(read.at); found != placed.end())
                numbers.push_back(found->second);
    return PairsOf(numbers);
}

// A new study starts from its defaults file: every number it reads there, set to the
// extremes, adds a study that paints within a bound and keeps finite numbers, and the file
// stays as it was.
class StoredNumberDefaults : public StoredNumberHarness, public testing::WithParamInterface<int>
{
};

TEST_P(StoredNumberDefaults, EveryNumberANewStudyReadsOfItsDefaultsLoadsBoundedPaintsAndLeavesTheFile)
{
    const World& world = TheWorld();
    const std::string user = test.app->GetUserFolder();
    WriteFilesUnder(user, world.files);
    // Each study's settings saved as its defaults, from the page's charts.
    const std::string page = test.folder.path + "/Page.kvp";
    flexi_test::WriteFileBytes(page, world.page);
    ASSERT_TRUE(frame->LoadPage(page, 1, false));
    Settle();
    std::vector<CStudyChartPane*> charts;
    for (CBaseChartWnd* view : Views())
        if (auto* multi = dynamic_cast<CMultiChartView*>(view);
            multi != nullptr && multi->GetActivePage() != nullptr)
            if (auto* chart = dynamic_cast<CStudyChartPane*>(&multi->GetActivePage()->GetChartPane()))
                charts.push_back(chart);
    SaveStudyDefaults(charts);
    CloseAll();
    std::map<std::string, std::vector<std::uint8_t>> defaults;
    for (auto& [name, bytes] : FilesUnder(user))
        if (name.rfind("Study Defaults/User", 0) == 0)
            defaults[name] = std::move(bytes);
    ASSERT_FALSE(defaults.empty());

    // Which defaults file each study type reads.
    std::map<std::string, FileUnit> units;
    std::map<std::string, int> studyOf;
    std::vector<int> mine;
    for (std::size_t k = 0; k < world.studiesPlaced.size(); ++k)
        if (static_cast<int>(k % kDefaultsShards) == GetParam())
            mine.push_back(world.studiesPlaced[k]);
    for (std::size_t i = 0; i < mine.size(); i += kStudiesPerChart)
    {
        CStudyChartPane* chart = OpenChart();
        ASSERT_NE(chart, nullptr);
        for (std::size_t k = i; k < std::min(mine.size(), i + kStudiesPerChart); ++k)
        {
            std::set<NumberRead> taken;
            {
                ReadRecorder recorder;
                AddStudyAsNew(*chart, mine[k]);
                taken = recorder.Taken();
            }
            NoteInfinitiesByDesign();
            for (const auto& [name, bytes] : defaults)
            {
                std::vector<Pair> pairs = PairsReadIn(taken, user + "/" + name, bytes);
                if (pairs.empty())
                    continue;
                units[name].name = name;
                units[name].pairs = std::move(pairs);
                studyOf[name] = mine[k];
            }
        }
        CloseAll();
    }
    std::size_t pairCount = 0;
    std::size_t roundCount = 0;
    for (auto& [name, unit] : units)
    {
        unit.rounds = Schedule(unit.pairs, kDefaultsAllAtOnce, kExtremesAlone, kMaxDefaultsRounds);
        pairCount += unit.pairs.size();
        roundCount = std::max(roundCount, unit.rounds.size());
    }
    std::cout << "[ stored numbers ] study defaults: " << pairCount << " (record, tag) pairs in "
              << units.size() << " files\n";
    EXPECT_GE(units.size(), mine.size() / 2);

    for (std::size_t r = 0; r < roundCount; ++r)
    {
        std::map<std::string, std::vector<std::uint8_t>> images;
        std::vector<int> pending;
        std::string changes;
        for (const auto& [name, unit] : units)
        {
            if (r >= unit.rounds.size())
                continue;
            std::vector<std::uint8_t> bytes = defaults.at(name);
            Apply(bytes, unit.rounds[r]);
            images[name] = std::move(bytes);
            pending.push_back(studyOf.at(name));
            changes += "\n " + name + ":" + Describe(unit.rounds[r]);
        }
        WriteFilesUnder(user, images);
        boxes.clear();
        for (std::size_t i = 0; i < pending.size(); i += kStudiesPerChart)
        {
            CStudyChartPane* chart = OpenChart();
            ASSERT_NE(chart, nullptr);
            for (std::size_t k = i; k < std::min(pending.size(), i + kStudiesPerChart); ++k)
                AddStudyAsNew(*chart, pending[k]);
        }
        Settle();
        PaintEveryView(changes);
        ExpectKeptDoublesFinite(changes);
        for (const auto& [name, bytes] : images)
            EXPECT_EQ(flexi_test::ReadFileBytes(user + "/" + name), bytes) << name << changes;
        CloseAll();
        WriteFilesUnder(user, defaults);
        if (HasFatalFailure())
            return;
    }
}

INSTANTIATE_TEST_SUITE_P(Shards, StoredNumberDefaults, testing::Range(0, kDefaultsShards));

// The drawing-tool defaults are read at start-up, and every new tool copies its type's: every
// number read there, set to the extremes, gives tools that paint within a bound and keep
// finite numbers, and the file stays as it was.
TEST_F(StoredNumberHarness, EveryNumberTheDrawingToolDefaultsHoldGivesToolsThatPaintBounded)
{
    const World& world = TheWorld();
    const std::string user = test.app->GetUserFolder();
    WriteFilesUnder(user, world.files);
    const std::string name = LineStudyPrototypes::kFileName;
    const std::string path = user + "/" + name;
    ASSERT_EQ(world.files.count(name), 1u);

    std::set<NumberRead> taken;
    {
        ReadRecorder recorder;
        LoadLineDefaults();
        taken = recorder.Taken();
    }
    const std::vector<Pair> pairs = PairsReadIn(taken, path, world.files.at(name));
    std::cout << "[ stored numbers ] " << name << ": " << pairs.size() << " (record, tag) pairs\n";
    EXPECT_GT(pairs.size(), 50u);
    const std::string kept = test.folder.path + "/KeptDefaults.cfg";
    for (const std::vector<Change>& round : Schedule(pairs, kAllAtOnce, kExtremesAlone, kMaxAloneRounds))
    {
        const std::string changes = Describe(round);
        std::vector<std::uint8_t> bytes = world.files.at(name);
        Apply(bytes, round);
        flexi_test::WriteFileBytes(path, bytes);
        LoadLineDefaults();
        CStudyChartPane* chart = OpenChart();
        ASSERT_NE(chart, nullptr);
        DrawEveryTool(*chart);
        Settle();
        PaintEveryView(changes);
        ExpectKeptDoublesFinite(changes);
        GetLineStudyPrototypes().defaultsChanged = true;
        ASSERT_TRUE(GetLineStudyPrototypes().SaveDefaults(kept));
        const std::vector<std::uint8_t> keptBytes = flexi_test::ReadFileBytes(kept);
        for (const auto& [at, number] : PlaceNumbers(keptBytes))
            if (number.kind == CFlexiStore::kindDouble)
            {
                double value = 0;
                std::memcpy(&value, &keptBytes[static_cast<std::size_t>(at)], sizeof value);
                EXPECT_TRUE(std::isfinite(value)) << number.record << " tag " << number.tag << changes;
            }
        EXPECT_EQ(flexi_test::ReadFileBytes(path), bytes) << changes;
        CloseAll();
        if (HasFatalFailure())
            return;
    }
}

// The integers of the settings the program asks for, whether the file holds them or not.
std::set<std::pair<std::string, std::string>>& SettingsAskedFor()
{
    static std::set<std::pair<std::string, std::string>> asked;
    return asked;
}

void NoteSettingAskedFor(const std::string& section, const std::string& entry)
{
    SettingsAskedFor().emplace(section, entry);
}

// A start, a paint of the frame and a close of the program on the settings as they are.
void StartShowAndClose(apptest::AppUnderTest& test, const std::string& changes)
{
    ASSERT_TRUE(test.app->InitInstance()) << changes;
    CMainFrame* frame = test.app->GetMainFrame();
    ASSERT_NE(frame, nullptr) << changes;
    const auto start = std::chrono::steady_clock::now();
    uitest::PrintWindowToImage(frame);
    EXPECT_LT(std::chrono::steady_clock::now() - start, flexi_test::kSlowPaint) << changes;
    frame->SendMessage(WM_CLOSE);
    test.app->ExitInstance();
}

// Every integer the program asks its settings for at start-up and close, set to the extremes
// of an int: the program starts, paints its frame within a bound and closes.
TEST(StoredNumberSettings, EveryIntegerTheProgramReadsOfItsSettingsStartsAndClosesIt)
{
    EnsureGuiApplication();
    std::vector<std::string> boxes;
    const MessageBoxHook previous = SetMessageBoxHook(
        [&boxes](CWnd*, const std::string& text, const std::string&, UINT)
        {
            boxes.push_back(text);
            return IDOK;
        });
    const std::uint8_t block[64] = {};
    const auto withPrinter = [&block](CSettingsStore& settings)
    {
        settings.WriteProfileInt("PRINTER", "DEVMODESIZE", sizeof block);
        settings.WriteProfileBinary("PRINTER", "DEVMODE", block, sizeof block);
        settings.WriteProfileInt("PRINTER", "DEVNAMESSIZE", sizeof block);
        settings.WriteProfileBinary("PRINTER", "DEVNAMES", block, sizeof block);
    };
    SettingsAskedFor().clear();
    {
        apptest::AppUnderTest test;
        withPrinter(test.services->settings);
        SetSettingsIntReadHook(&NoteSettingAskedFor);
        StartShowAndClose(test, "as saved");
        SetSettingsIntReadHook(nullptr);
    }
    const std::set<std::pair<std::string, std::string>> asked = SettingsAskedFor();
    std::cout << "[ stored numbers ] settings: " << asked.size() << " integers asked for\n";
    EXPECT_GE(asked.size(), 8u);
    for (const auto& [section, entry] : asked)
        for (const Extreme& extreme : ExtremesOf(CFlexiStore::kindInt))
        {
            const std::string changes = section + "/" + entry + " = " + extreme.name;
            SCOPED_TRACE(changes);
            apptest::AppUnderTest test;
            withPrinter(test.services->settings);
            test.services->settings.WriteProfileInt(section, entry, static_cast<std::int32_t>(extreme.bits));
            StartShowAndClose(test, changes);
            if (testing::Test::HasFatalFailure())
                break;
        }
    SetMessageBoxHook(previous);
}

// The trade seeker's option-filter presets, loaded from its panel: every number a preset holds,
// set to the extremes, leaves a view that paints within a bound and keeps finite numbers, and
// the preset file as it was. The five slots' files are one record, read by one loader: the
// first slot's stands for them.
TEST_F(StoredNumberHarness, EveryNumberAnOptionFilterPresetHoldsLoadsBoundedAndLeavesTheFile)
{
    const World& world = TheWorld();
    const std::string user = test.app->GetUserFolder();
    WriteFilesUnder(user, world.files);
    const std::string name =
        std::filesystem::path(TradeSeekerOptionFilter::PresetPath(1)).filename().string();
    ASSERT_EQ(world.files.count(name), 1u) << name;
    const auto loadPreset = [this]
    {
        auto* view = dynamic_cast<TradeSeekerView*>(frame->OpenNewView(TradeSeekerView::kViewKind, -1));
        ASSERT_NE(view, nullptr);
        ASSERT_NE(view->GetPanel(), nullptr);
        view->GetPanel()->SendMessage(WM_COMMAND, kFirstOptionFilterSlotCommand);
        Settle();
    };
    std::set<NumberRead> taken;
    {
        ReadRecorder recorder;
        loadPreset();
        taken = recorder.Taken();
    }
    NoteInfinitiesByDesign();
    CloseAll();
    const std::vector<Pair> pairs = PairsReadIn(taken, user + "/" + name, world.files.at(name));
    std::cout << "[ stored numbers ] option-filter preset: " << pairs.size() << " (record, tag) pairs\n";
    EXPECT_GT(pairs.size(), 10u);
    for (const std::vector<Change>& round : Schedule(pairs, kAllAtOnce, kExtremesAlone, kMaxAloneRounds))
    {
        const std::string changes = Describe(round);
        std::vector<std::uint8_t> bytes = world.files.at(name);
        Apply(bytes, round);
        flexi_test::WriteFileBytes(user + "/" + name, bytes);
        loadPreset();
        PaintEveryView(changes);
        ExpectKeptDoublesFinite(changes);
        EXPECT_EQ(flexi_test::ReadFileBytes(user + "/" + name), bytes) << changes;
        CloseAll();
        if (HasFatalFailure())
            return;
    }
}
} // namespace storednumbers_test
