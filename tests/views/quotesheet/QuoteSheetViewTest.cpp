/*
 * Drives real quote sheet windows with messages and commands against a fake feed, and checks rows,
 * columns, painting and files. The fixture gives each test a host window, a temporary user folder
 * and services that record what the sheet asks for instead of doing it. Quotes arrive on the
 * feed's thread, so a test typically sets rows, streams a quote, pumps messages until a condition
 * holds and then checks; values written by that thread are read there under the row lock. Tests
 * that touch process-wide hooks put them back. The position dialog is tested apart from the sheet,
 * on a fixture for modal dialogs.
 */
#include "views/quotesheet/QuoteSheetView.h"

#include "chart/ViewShell.h"
#include "core/data/CompoundSymbol.h"
#include "core/data/SymbolText.h"
#include "core/links/LinkManager.h"
#include "core/store/FlexiStore.h"
#include "core/util/PrivateFonts.h"
#include "core/util/UserFolder.h"
#include "dataservice/lookback/WorkerThread.h"
#include "platform/base/UiThread.h"
#include "platform/controls/CommonControls.h"
#include "platform/dialogs/MessageBox.h"
#include "platform/menus/Menu.h"
#include "platform/window/DragDrop.h"
#include "platform/window/NonClient.h"
#include "tests/chart/ModalDialogTest.h"
#include "tests/core/FlexiStoreTestSupport.h"
#include "tests/fakes/FakeFeed.h"
#include "tests/support/TempFolder.h"
#include "tests/support/ui/SymbolChangeSupport.h"
#include "tests/support/ui/UiTestSupport.h"
#include "ui/controls/DlgSymbolLookup.h"
#include "ui/controls/InPlaceEdit.h"
#include "ui/theme/VisualManager.h"
#include "views/quotesheet/DlgPosition.h"
#include "views/quotesheet/DlgQSColors.h"
#include "views/quotesheet/MyPositionsView.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>

namespace qsview_test
{
// Owns the environment of one sheet. The user folder and the message box hook are process-wide, so
// SetUp keeps the previous ones and TearDown restores them; a test that makes further views closes
// them itself or leaves that to their scope.
class QuoteSheetViewTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureGuiApplication();
        // The program loads its fonts at start; column widths in dialog units are measured with them.
        if (GetPrivateFonts().toolGlyphs.GetSafeHandle() == nullptr)
            GetPrivateFonts().Load();
        previousUserFolder = GetUserFolder();
        SetUserFolder(folder.path.string());
        // Answers OK at once and keeps the text, so a refusal cannot block the test in a modal box
        // and can be compared afterwards.
        previousHook = SetMessageBoxHook(
            [this](CWnd*, const std::string& text, const std::string&, UINT)
            {
                messages.push_back(text);
                return IDOK;
            });
        ASSERT_TRUE(host.CreateEx(0, nullptr, "host", WS_POPUP, CRect(0, 0, 900, 600), nullptr, 0));
        view = Make<CQuoteSheetView>();
    }
    // The view goes first, while its host, feed, hook and folder are still there for what it does
    // on closing. Waiting for the feed comes last, so that work already queued on its thread ends
    // before the fixture's members are destroyed.
    void TearDown() override
    {
        Close(view);
        host.DestroyWindow();
        SetMessageBoxHook(previousHook);
        SetUserFolder(previousUserFolder);
        ASSERT_TRUE(feed.WaitIdle());
    }

    QuoteSheetServices Services()
    {
        QuoteSheetServices services;
        services.feed = &feed;
        // Only keeps the context. No info reply ever comes by itself: a test gives one by calling
        // OnResult on the stored context, in the order and with the status it wants.
        services.submitInfo = [this](std::shared_ptr<QuoteSheetContext> context)
        { contexts.push_back(context); };
        // Ends a drag at once, so that a press on something draggable does not enter the
        // platform's modal drag loop.
        services.startDrag = [](CWnd*, const CDropData&, DROPEFFECT) { return DROPEFFECT_NONE; };
        // Plays a user who confirms: it notes what the sheet offered, then replaces it with the
        // test's answer.
        services.positionDialog = [this](PositionDialogValues& values)
        {
            shownPosition = values;
            values = answerPosition;
            return true;
        };
        services.handOffs.openViewForSymbol = [this](UINT command, const std::string& symbol, int)
        { opened.emplace_back(command, symbol); };
        services.handOffs.openRiskGraph = [this](const std::string& symbol, const OptionSpread& spread, int)
        {
            // The hand-off for risk graphs passes no command, so 34470 is written here to let both
            // kinds share one list.
            opened.emplace_back(34470, symbol);
            spreads.push_back(spread);
        };
        return services;
    }

    // Works for any view built from an id and the services. The view is created visible, since a
    // sheet's rows on screen decide what it subscribes.
    template <class View> std::unique_ptr<View> Make()
    {
        auto made = std::make_unique<View>(-1, Services());
        EXPECT_TRUE(made->Create(nullptr, "Quote Sheet", WS_CHILD | WS_VISIBLE, CRect(0, 0, 900, 600), &host,
                                 0xE900));
        return made;
    }

    // The window is destroyed before the object. An empty pointer or a view without a window is
    // accepted, so TearDown can call this after a test has already closed its view.
    template <class View> void Close(std::unique_ptr<View>& closing)
    {
        if (closing && closing->GetSafeHwnd() != nullptr)
            closing->DestroyWindow();
        closing.reset();
    }

    // Every row on screen holds a live quote and nothing else does.
    bool OnlyVisibleRowsLive(CQuoteSheetView& sheet)
    {
        const auto& rows = sheet.CurrentList().rows;
        for (int i = 0; i < static_cast<int>(rows.size()); ++i)
        {
            // With 5 visible rows from row 3 on, rows 3 to 7 are inside and 8 is not.
            const bool inside =
                i >= sheet.GetFirstVisibleRow() && i < sheet.GetFirstVisibleRow() + sheet.GetVisibleRows();
            if (rows[i]->text.empty())
                continue;
            // Fails in both directions: a visible row without a quote, and a hidden row that still
            // holds one.
            if ((rows[i]->live != nullptr) != inside)
                return false;
        }
        return true;
    }

    // Appends S0, S1 and so on; an index of -1 means the end of the list.
    void FillRows(CQuoteSheetView& sheet, int count)
    {
        for (int i = 0; i < count; ++i)
            sheet.SetRowSymbol("S" + std::to_string(i), -1);
    }

    std::string Text(int row) const { return view->CurrentList().rows[row]->text; }

    // A quote whose last price is the given value, streamed to the symbol once its record is
    // subscribed.
    void Stream(const std::string& symbol, double last, double bid = DBL_MIN, double ask = DBL_MIN)
    {
        CFakeFeed::Quote quote;
        quote.last = last;
        quote.bid = bid;
        quote.ask = ask;
        quote.volume = 100;
        quote.time = 36000;
        // ASSERT_TRUE leaves only this helper: after a timeout no quote is pushed and the test
        // goes on to its own wait.
        ASSERT_TRUE(uitest::PumpUntil([&] { return feed.GetStreamingSymbols().count(symbol) > 0; }, 5000))
            << symbol;
        feed.PushQuote(symbol, quote);
    }

    testsupport::TempFolder folder;
    std::string previousUserFolder;
    MessageBoxHook previousHook;
    std::vector<std::string> messages;
    // Declared before the host and the view, so that it is destroyed after them: they hold a
    // pointer to it through the services.
    CFakeFeed feed;
    CWnd host;
    std::unique_ptr<CQuoteSheetView> view;
    // In the order of the requests, so a test can answer the first one late by its index.
    std::vector<std::shared_ptr<QuoteSheetContext>> contexts;
    std::vector<std::pair<UINT, std::string>> opened;
    std::vector<OptionSpread> spreads;
    PositionDialogValues shownPosition;
    PositionDialogValues answerPosition;
};

// Callback for a second owner of a snapshot. The same function and user word are passed again to
// unsubscribe.
void Ignore(CSN_type, CSnapshot*, FeedUserWord) {}

// Records whether a view marked the page modified.
struct PageShell : IViewShell
{
    CWnd* GetMainWindow() override { return nullptr; }
    bool IsPageModified() const override { return modified; }
    void MarkPageModified() override { modified = true; }
    std::string GetAppTitle() const override { return {}; }
    std::unique_ptr<CPrintJob> RunPrintDialog(CWnd*, DWORD) override { return nullptr; }
    void FloatView(CBaseChartWnd*) override {}
    bool modified = false;
};

// The first column that shows the field, or -1. A column may be empty and then has no parser,
// hence the null check.
int ColumnOf(CQuoteSheetView& sheet, int fieldId)
{
    const auto& columns = sheet.CurrentList().columns;
    for (int c = 0; c < static_cast<int>(columns.size()); ++c)
        if (columns[c]->parser != nullptr && columns[c]->parser->GetFieldId() == fieldId)
            return c;
    return -1;
}
} // namespace qsview_test

using qsview_test::QuoteSheetViewTest;

TEST_F(QuoteSheetViewTest, NewSheetHasOnePortfolioWithTheDefaultColumns)
{
    EXPECT_EQ(view->GetTabCount(), 1);
    EXPECT_EQ(view->CurrentList().name, "Portfolio 1");
    std::vector<std::string> titles;
    for (const auto& column : view->CurrentList().columns)
        titles.push_back(column->parser->title);
    EXPECT_EQ(titles, (std::vector<std::string>{"Symbol", "Name", "Open", "High", "Low", "Last", "Net",
                                                "Net %", "Volume"}));
    EXPECT_GT(view->GetVisibleRows(), 5);

    // A company's name shows whole in the Name column, not cut to "Nova Semic".
    CFont font;
    // Measures with the font the sheet draws with at its current size, so the check holds on
    // screens of other resolutions. The spaces stand for the margins on both sides of the text.
    CreateFontForHeight(&font, PointsToLogicalHeight(view->GetFontSize()), false, false, false);
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CFont* old = dc.SelectObject(&font);
    const int name = dc.GetTextExtent(" Nova Semiconductors ").cx;
    // The old font goes back before the DC and the new font are destroyed, as GDI does not delete
    // a font that is still selected.
    dc.SelectObject(old);
    EXPECT_GE(view->CurrentList().columns[1]->width, name);
}

TEST_F(QuoteSheetViewTest, OnlyVisibleRowsStreamAndAScrollResubscribesOnceAfterItSettles)
{
    const int visible = view->GetVisibleRows();
    // Four pages, so that two page steps still land on a full page of rows.
    FillRows(*view, 4 * visible);
    ASSERT_TRUE(uitest::PumpUntil([&] { return OnlyVisibleRowsLive(*view); }, 5000));
    // Two pages at once: the page passed over is never subscribed.
    view->SendMessage(WM_VSCROLL, SB_PAGEDOWN);
    view->SendMessage(WM_VSCROLL, SB_PAGEDOWN);
    // No message has been pumped since the two scrolls, so a delayed resubscription cannot have
    // run yet.
    EXPECT_EQ(view->CurrentList().rows[visible]->live, nullptr) << "nothing changes before the delay";
    ASSERT_TRUE(
        uitest::PumpUntil([&] { return view->CurrentList().rows[2 * visible]->live != nullptr; }, 5000));
    EXPECT_TRUE(OnlyVisibleRowsLive(*view));
    // Lets the feed finish its queued work, so the counts below are final. With 20 visible rows,
    // S21 lies on the page that was passed over and must count 0, and S41 on the page reached and
    // must count 1.
    ASSERT_TRUE(feed.WaitIdle());
    EXPECT_EQ(feed.GetQuoteSubscribeCount("S" + std::to_string(visible + 1)), 0);
    EXPECT_EQ(feed.GetQuoteSubscribeCount("S" + std::to_string(2 * visible + 1)), 1);
}

// A scroll message holds 16 bits of the row: a list past 32,767 rows scrolls to where the
// thumb is, not to a negative row.
TEST_F(QuoteSheetViewTest, AThumbDragPastSixteenBitsScrollsWhereTheThumbIs)
{
    // Enough rows for the last one to lie well past 32,767.
    for (int i = 0; i < 40000; ++i)
        view->SetRowSymbol("", -1);
    const CMXScrollBars& bars = view->GetScrollBars();
    ASSERT_TRUE(bars.IsBarVisible(true));
    // Asks for the thumb's place on each call, because the drag before has moved it.
    const auto drag = [&](int dy)
    {
        const CPoint from = bars.GetThumbRect(true).CenterPoint();
        view->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(from.x, from.y));
        view->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(from.x, from.y + dy));
        view->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(from.x, from.y + dy));
    };
    // The way the thumb can travel, without the arrow buttons at both ends. Nine tenths of it lead
    // to about row 36,000 of 40,000, which no longer fits a signed 16-bit number.
    const int track = bars.GetBar(true).rect.Height() - 2 * GetSystemMetrics(SM_CYVSCROLL);
    drag(track * 9 / 10);
    EXPECT_GT(view->GetFirstVisibleRow(), 32767);
    EXPECT_EQ(view->GetFirstVisibleRow(), bars.GetBar(true).trackPos);
    // Far below the end of the track, so the position must be held at the last index, 39,999.
    drag(10000);
    EXPECT_EQ(view->GetFirstVisibleRow(), 39999) << "the last row, not past it";
}

TEST_F(QuoteSheetViewTest, AQuoteUpdateHighlightsItsCellsAndComputesTheProfit)
{
    view->SetRow("IBM", 10, 100, QS_ROW_QUOTE, QS_GROUP_NONE, 0, nullptr);
    // Ten bought at 100 make (101 - 100) * 10 = 10; the next quote at 102 doubles that to 20.
    Stream("IBM", 101);
    QuoteSheetRow& row = *view->CurrentList().rows[0];
    ASSERT_TRUE(uitest::PumpUntil(
        [&]
        {
            // The feed's thread writes the profit under the row lock.
            std::lock_guard guard(view->GetRowLock());
            return row.profit == 10.0;
        },
        5000));
    CFakeFeed::Quote next;
    next.last = 102;
    feed.PushQuote("IBM", next);
    const int last = qsview_test::ColumnOf(*view, SSX_LAST);
    ASSERT_TRUE(uitest::PumpUntil(
        [&]
        {
            // The profit and the highlight are both written from the feed's side, so they are read
            // together under the lock.
            std::lock_guard guard(view->GetRowLock());
            return row.profit == 20.0 && row.GetHighlight(last) != 0;
        },
        5000));
    // The company name did not change with the second quote. Only cells whose value changed may
    // light up, so this one has no tick.
    EXPECT_EQ(row.GetHighlight(qsview_test::ColumnOf(*view, SSX_NAME)), 0u);
}

TEST_F(QuoteSheetViewTest, RowsOfOneSymbolShareItsInfoUntilTheLastGoes)
{
    view->SetRowSymbol("IBM", 0);
    view->SetRowSymbol("IBM", 1);
    EXPECT_EQ(view->CurrentList().rows[0]->info, view->CurrentList().rows[1]->info);
    // Two requests went out although both rows share one record.
    ASSERT_EQ(contexts.size(), 2u);
    Json::Value reply;
    reply["Data"][0]["Symbol"] = "IBM";
    reply["Data"][0]["ATR14"] = 2.5;
    // Only the second request is answered, and the value is read through row 0: the reply belongs
    // to the symbol, not to the row that asked.
    contexts.back()->OnResult(200, reply);
    ASSERT_TRUE(uitest::PumpUntil([&] { return view->CurrentList().rows[0]->info->atr14 == 2.5; }, 5000));
    // The second IBM row moves up to index 0. It still uses the record, so the map keeps its entry
    // and the value; the next deletion takes both away.
    view->DeleteRow(0);
    EXPECT_EQ(view->GetInfoMapSize(), 1u);
    EXPECT_EQ(view->CurrentList().rows[0]->info->atr14, 2.5);
    view->DeleteRow(0);
    EXPECT_EQ(view->GetInfoMapSize(), 0u);
    // A reply to a request whose rows are all gone reaches nobody.
    contexts.front()->OnResult(200, reply);
    // Gives a wrongly delivered reply time to be handled while the view still exists.
    uitest::Pump(50);
}

TEST_F(QuoteSheetViewTest, ARowsNewSymbolTakesOnlyItsOwnInfoAndAFailureLosesNoOtherReply)
{
    const auto reply = [](const std::string& symbol, double atr)
    {
        Json::Value value;
        value["Data"][0]["Symbol"] = symbol;
        value["Data"][0]["ATR14"] = atr;
        return value;
    };
    // Describes one situation whose replies are then played in different orders. The contexts are
    // indexed by request: 0 is IBM, 1 is MSFT and 2 is AAPL.
    uitest::SymbolChangeScenario scenario;
    scenario.start = [&]
    {
        // Each run needs a new sheet and an empty context list, or the indices used in the steps
        // would point at requests of an earlier run.
        Close(view);
        contexts.clear();
        view = Make<CQuoteSheetView>();
        view->SetRowSymbol("IBM", 0);
        view->SetRowSymbol("MSFT", 1);
        ASSERT_EQ(contexts.size(), 2u);
    };
    // The first row moves on to AAPL while IBM's and MSFT's requests are out.
    scenario.change = [&]
    {
        view->SetRowSymbol("AAPL", 0);
        ASSERT_EQ(contexts.size(), 3u);
    };
    scenario.steps = {
        {"IBM's late reply", [&] { contexts[0]->OnResult(200, reply("IBM", 9.5)); }},
        {"MSFT's reply", [&] { contexts[1]->OnResult(200, reply("MSFT", 2.5)); }},
        {"AAPL's request fails", [&] { contexts[2]->OnResult(500, Json::Value()); }},
    };
    // MSFT's value is the one reply that has to arrive, so it marks the run as finished.
    scenario.ready = [&] { return view->CurrentList().rows[1]->info->atr14 == 2.5; };
    scenario.check = [&]
    {
        const auto& rows = view->CurrentList().rows;
        EXPECT_EQ(rows[0]->text, "AAPL");
        EXPECT_EQ(rows[0]->info->atr14, DBL_MIN) << "IBM's info on AAPL's row";
        // The map holds AAPL and MSFT: IBM's entry went when its only row changed, and the failed
        // request did not remove AAPL's.
        EXPECT_EQ(view->GetInfoMapSize(), 2u);
    };
    scenario.timeoutMs = 3000;
    uitest::RunSymbolChangeInEveryOrder(scenario);
}

TEST_F(QuoteSheetViewTest, SortWaitsForOffScreenQuotesAndKeepsGroupsInPlace)
{
    const int visible = view->GetVisibleRows();
    // S0 and the following rows fill the screen, so ZZ, AA, the label and MM lie below it, without
    // quotes of their own.
    FillRows(*view, visible);
    view->SetRowSymbol("ZZ", -1);
    view->SetRowSymbol("AA", -1);
    view->SetRow("LBL", 0, DBL_MIN, QS_ROW_LABEL, QS_GROUP_HEADER, -1, nullptr);
    view->SetRowSymbol("MM", -1);
    const int count = static_cast<int>(view->CurrentList().rows.size());
    // The off-screen symbols stream for another owner, so their records load while the sort waits.
    std::vector<CSnapshot*> held;
    for (const char* symbol : {"ZZ", "AA", "MM"})
    {
        held.push_back(feed.GetSnapshot(symbol, SNAPSHOT_MODE_STREAMING));
        feed.SubscribeSnapshot(held.back(), &qsview_test::Ignore, 0);
    }
    const int last = qsview_test::ColumnOf(*view, SSX_LAST);
    view->ChangeSortKeys(last, false);
    view->StartSort();
    EXPECT_TRUE(view->IsSorting());
    EXPECT_TRUE(view->HasSortOverlay());
    // ZZ, AA and MM are waited for. The label is off screen too, but has no quote to wait for.
    EXPECT_EQ(view->GetWaitingCount(), 3u);
    // The prices are chosen to expose a sort across the label: MM's 2 would fall between ZZ's 1
    // and AA's 3.
    Stream("ZZ", 1);
    Stream("AA", 3);
    Stream("MM", 2);
    ASSERT_TRUE(uitest::PumpUntil([&] { return !view->IsSorting(); }, 15000));
    // The second owner's subscriptions are given back by hand, each with the function and word it
    // was made with.
    for (CSnapshot* handle : held)
        feed.UnsubscribeSnapshot(handle, &qsview_test::Ignore, 0);
    EXPECT_FALSE(view->HasSortOverlay());
    // ZZ and AA form a run before the label: ordered by last price. MM stays after the label.
    EXPECT_EQ(Text(0), "ZZ");
    EXPECT_EQ(Text(1), "AA");
    EXPECT_EQ(Text(2), "S0") << "rows without a price go last, in their order";
    // With 20 visible rows there are 24 in all: the label stays at 22 and MM at 23.
    EXPECT_EQ(Text(count - 2), "LBL");
    EXPECT_EQ(Text(count - 1), "MM");
    // Quotes a row took just for the sort must be released once it is done.
    for (const auto& row : view->CurrentList().rows)
        EXPECT_EQ(row->snapshot, nullptr);

    view->ChangeSortKeys(0, false);
    // A click without Control on another column replaces the keys, so the one for the last price
    // is gone.
    EXPECT_EQ(view->GetSortKeys().size(), 1u);
    view->StartSort();
    // The symbol is the row's own text, so nothing has to be loaded first.
    EXPECT_FALSE(view->IsSorting()) << "a sort by the symbol column does not wait";
    EXPECT_EQ(Text(0), "AA");
    EXPECT_EQ(Text(count - 1), "MM");
}

TEST_F(QuoteSheetViewTest, SortKeysFollowClicksWithAndWithoutControl)
{
    view->ChangeSortKeys(2, false);
    // The flag says that Control was held: the column is added as a second key instead of
    // replacing the first.
    view->ChangeSortKeys(3, true);
    ASSERT_EQ(view->GetSortKeys().size(), 2u);
    // Further clicks on the same column go from ascending to descending and then remove the key.
    // The clicks on column 2 below follow the same cycle without Control.
    view->ChangeSortKeys(3, true);
    EXPECT_FALSE(view->GetSortKeys()[1].ascending);
    view->ChangeSortKeys(3, true);
    EXPECT_EQ(view->GetSortKeys().size(), 1u);
    view->ChangeSortKeys(2, false);
    EXPECT_FALSE(view->GetSortKeys()[0].ascending);
    view->ChangeSortKeys(2, false);
    EXPECT_TRUE(view->GetSortKeys().empty());
    // The new column is the last one and has no parser, hence no value to sort by.
    view->RunCommand(CQuoteSheetView::ID_QS_INSERT_COLUMN);
    view->ChangeSortKeys(static_cast<int>(view->CurrentList().columns.size()) - 1, false);
    EXPECT_TRUE(view->GetSortKeys().empty()) << "an empty column sorts nothing";
}

TEST_F(QuoteSheetViewTest, PastingAGroupInsertsItsRowsAndASubtotalAndRefusalsSayWhy)
{
    for (int i = 0; i < 7; ++i)
        view->SetRowSymbol("R" + std::to_string(i), -1);
    // Nothing is selected yet, so the paste has no destination and must leave the rows alone.
    view->Paste("IBM");
    EXPECT_EQ(messages, (std::vector<std::string>{"You must select a destination row before pasting."}));
    view->SetSelection(5, -1);
    // Adds four rows before row 5: the header, two legs and a subtotal that is not in the text.
    // The 7 rows become 11 and R5 moves from 5 to 9.
    view->Paste("&Strategy=Strangle\r\n&Symbol=IBM&Contracts=2&Entry=1.5\r\n&Symbol=MSFT&Contracts=-2\r\n");
    ASSERT_EQ(view->CurrentList().rows.size(), 11u);
    const auto& rows = view->CurrentList().rows;
    EXPECT_EQ(rows[5]->text, "Strangle");
    EXPECT_EQ(rows[5]->displayKind, QS_ROW_LABEL);
    EXPECT_EQ(rows[6]->text, "IBM");
    EXPECT_EQ(rows[6]->size, 2);
    EXPECT_EQ(rows[6]->entry, 1.5);
    EXPECT_EQ(rows[7]->size, -2);
    EXPECT_EQ(rows[8]->displayKind, QS_ROW_SUBTOTAL);
    EXPECT_EQ(rows[8]->groupRole, QS_GROUP_END);
    EXPECT_EQ(rows[9]->text, "R5");
    // Row 6 is now the IBM leg. Overwriting it with a plain symbol would break up the group, so
    // the paste is refused.
    view->SetSelection(6, -1);
    view->Paste("AAPL");
    EXPECT_EQ(messages.back(), "You can not paste into a group.");
    view->SetSelection(1, -1);
    view->Paste("AAPL,MSFT");
    EXPECT_EQ(Text(1), "AAPL");
    EXPECT_EQ(Text(2), "MSFT");
    EXPECT_EQ(Text(3), "R3") << "plain symbols overwrite";
}

TEST_F(QuoteSheetViewTest, RiskGraphOfAGroupSendsItsLegsAndRowCommandsOpenViews)
{
    view->SetSelection(0, -1);
    // Makes a header at 0, stock legs at 1 and 2 and a subtotal at 3, in a sheet that was empty.
    view->Paste("&Strategy=Two\r\n&Symbol=IBM&Contracts=100\r\n&Symbol=MSFT\r\n");
    // A leg is enough as the starting point, since the group's range is found from any of its
    // rows.
    view->SetHotIndex(1);
    view->RunCommand(CQuoteSheetView::ID_QS_RISK_GRAPH);
    EXPECT_EQ(messages, (std::vector<std::string>{"You can only have one stock leg."}));
    EXPECT_TRUE(spreads.empty());
    // Lies past the end of the list, so the rows between are created as well.
    view->SetRowSymbol("IBM", 6);
    Stream("IBM", 10);
    ASSERT_TRUE(uitest::PumpUntil([&] { return view->CurrentList().rows[6]->live != nullptr; }, 5000));
    view->SetHotIndex(6);
    view->RunCommand(CQuoteSheetView::ID_QS_CHART);
    // A count of one also shows that the refused risk graph opened nothing.
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], (std::pair<UINT, std::string>{34465, "IBM"}));
}

TEST_F(QuoteSheetViewTest, EditPositionStartsFromTheLastPriceAndZeroClears)
{
    view->SetRowSymbol("IBM", 0);
    Stream("IBM", 42);
    QuoteSheetRow& row = *view->CurrentList().rows[0];
    ASSERT_TRUE(uitest::PumpUntil(
        [&] { return row.live != nullptr && row.live->GetState() == SNAPSHOT_LOADED; }, 5000));
    view->SetHotIndex(0);
    // Symbol, size, entry and direction, where direction 0 is short. The dialog deals in sizes
    // without a sign, so 300 is stored as -300 and read back below as 300 with direction 0.
    answerPosition = {"IBM", 300, 40, 0};
    view->RunCommand(CQuoteSheetView::ID_QS_EDIT_POSITION);
    // The row has no position yet, so the dialog was offered the last price as its entry and long
    // as its direction.
    EXPECT_EQ(shownPosition.entry, 42);
    EXPECT_EQ(shownPosition.direction, 1);
    EXPECT_EQ(row.size, -300);
    EXPECT_EQ(row.entry, 40);
    // Short 300 at 40 with the last price at 42: (42 - 40) * -300 = -600, computed at once without
    // a new quote.
    EXPECT_EQ(row.profit, -600);
    view->RunCommand(CQuoteSheetView::ID_QS_EDIT_POSITION);
    EXPECT_EQ(shownPosition.size, 300);
    EXPECT_EQ(shownPosition.direction, 0);
    // A size of 0 removes the position, so the entry of 40 given with it must not be stored.
    answerPosition = {"IBM", 0, 40, 1};
    view->RunCommand(CQuoteSheetView::ID_QS_EDIT_POSITION);
    EXPECT_EQ(row.size, 0);
    EXPECT_EQ(row.entry, DBL_MIN);
    EXPECT_EQ(row.profit, DBL_MIN);
}

// A quote on the feed's thread recomputes every subtotal of the sheet under the row lock, also
// those of groups whose quote records the painting of that row never locks.
TEST_F(QuoteSheetViewTest, SubtotalsArePaintedWhileTheFeedThreadRecomputesThem)
{
    // Two parts, each a quote and its subtotal. The quotes have no group role and are summed all
    // the same, and the sum starts again after a subtotal, so the second one shows 10 and not 20.
    view->SetRow("IBM", 10, 100, QS_ROW_QUOTE, QS_GROUP_NONE, 0, nullptr);
    view->SetRow("", 0, DBL_MIN, QS_ROW_SUBTOTAL, QS_GROUP_END, 1, nullptr);
    view->SetRow("MSFT", 10, 100, QS_ROW_QUOTE, QS_GROUP_NONE, 2, nullptr);
    view->SetRow("", 0, DBL_MIN, QS_ROW_SUBTOTAL, QS_GROUP_END, 3, nullptr);
    auto& columns = view->CurrentList().columns;
    // Puts a profit column on screen, so that painting really reads the subtotals.
    columns.insert(columns.begin() + 1, std::make_unique<QuoteSheetColumn>(view.get(), "P/L", 40, 7, 0, 2));
    Stream("IBM", 101);
    Stream("MSFT", 101);
    const QuoteSheetRow& first = *view->CurrentList().rows[1];
    const QuoteSheetRow& second = *view->CurrentList().rows[3];
    // Compares both values under one lock, so they belong to the same state of the sheet.
    const auto subtotals = [&](double a, double b)
    {
        std::lock_guard guard(view->GetRowLock());
        return first.profit == a && second.profit == b;
    };
    ASSERT_TRUE(uitest::PumpUntil([&] { return subtotals(10.0, 10.0); }, 5000));
    // Each round pushes a quote for the feed's thread and paints here meanwhile. The last price
    // ends at 121, which gives (121 - 100) * 10 = 210 for MSFT, while IBM's part stays at 10.
    for (int i = 1; i <= 20; ++i)
    {
        CFakeFeed::Quote next;
        next.last = 101 + i;
        feed.PushQuote("MSFT", next);
        EXPECT_FALSE(uitest::PrintWindowToImage(view.get()).pixels.empty());
    }
    ASSERT_TRUE(uitest::PumpUntil([&] { return subtotals(10.0, 210.0); }, 5000));
}

TEST_F(QuoteSheetViewTest, MidpointBasisRenamesProfitColumnsAndNeedsBidAndAsk)
{
    view->SetRow("IBM", 1, 10, QS_ROW_QUOTE, QS_GROUP_NONE, 0, nullptr);
    view->CurrentList().columns.push_back(std::make_unique<QuoteSheetColumn>(view.get(), "P/L", 40, 7, 0, 2));
    // A bid but no ask: the profit from the last price is 12 - 10 = 2, and a midpoint cannot be
    // formed.
    Stream("IBM", 12, 11, DBL_MIN);
    QuoteSheetRow& row = *view->CurrentList().rows[0];
    ASSERT_TRUE(uitest::PumpUntil(
        [&]
        {
            // The feed's thread writes the profit under the row lock.
            std::lock_guard guard(view->GetRowLock());
            return row.profit == 2.0;
        },
        5000));
    view->RunCommand(CQuoteSheetView::ID_QS_MIDPOINT);
    EXPECT_EQ(view->CurrentList().columns.back()->parser->title, "P/L (Mid)");
    EXPECT_EQ(row.profit, 2.0) << "without an ask no midpoint profit is computed";
    view->RunCommand(CQuoteSheetView::ID_QS_MIDPOINT);
    // Switching back does not restore the bare title: from the first switch on, the title names
    // its basis.
    EXPECT_EQ(view->CurrentList().columns.back()->parser->title, "P/L (Last)");
}

TEST_F(QuoteSheetViewTest, SwitchingTheBasisTakesTheRowsQuotesInTheRecordsOrder)
{
    // MSFT's quote record is made first, IBM's after it for the row above: the rows' order is
    // not the records' order, which every thread follows when it holds several.
    view->SetRow("MSFT", 1, 10, QS_ROW_QUOTE, QS_GROUP_NONE, 1, nullptr);
    view->SetRow("IBM", 1, 10, QS_ROW_QUOTE, QS_GROUP_NONE, 0, nullptr);
    view->CurrentList().columns.push_back(std::make_unique<QuoteSheetColumn>(view.get(), "P/L", 40, 7, 0, 2));
    // MSFT's midpoint equals its last price, (13 + 15) / 2 = 14, so its profit stays 4 under both
    // bases. IBM's is (11 + 15) / 2 = 13 against a last price of 12, so its profit goes from 2 to
    // 3.
    Stream("MSFT", 14, 13, 15);
    Stream("IBM", 12, 11, 15);
    QuoteSheetRow& ibm = *view->CurrentList().rows[0];
    QuoteSheetRow& msft = *view->CurrentList().rows[1];
    ASSERT_TRUE(uitest::PumpUntil(
        [&]
        {
            std::lock_guard guard(view->GetRowLock());
            return ibm.profit == 2.0 && msft.profit == 4.0;
        },
        5000));
    view->RunCommand(CQuoteSheetView::ID_QS_MIDPOINT);
    EXPECT_EQ(ibm.profit, 3.0);
    EXPECT_EQ(msft.profit, 4.0);
    view->RunCommand(CQuoteSheetView::ID_QS_MIDPOINT);
    // Read right after the command: changing the basis recomputes the rows itself and does not
    // wait for a quote.
    EXPECT_EQ(ibm.profit, 2.0);
}

TEST_F(QuoteSheetViewTest, TypingDroppingAndImportingFillRows)
{
    // The arguments are the row, the key that ended the edit and the text. Enter (13) stores it
    // trimmed and in capitals, Escape (27) below drops it. Typing into row 3 of an empty sheet
    // also creates rows 0 to 2.
    view->OnEditEnded(3, 13, "  ibm ");
    ASSERT_EQ(view->CurrentList().rows.size(), 4u);
    EXPECT_EQ(Text(3), "IBM");
    EXPECT_EQ(view->GetSelectionStart(), 4);
    view->OnEditEnded(0, 27, "msft");
    EXPECT_EQ(Text(0), "");

    const CRect row5 = view->CellRect(5, 0);
    // Row 5 lies past the end, yet its cell has a place to drop on. The company name after the tab
    // and the bare number give no rows, so the list ends at 7.
    view->DropText("msft\tMicrosoft\r\naapl\r\n12345", row5.CenterPoint());
    EXPECT_EQ(Text(5), "MSFT");
    EXPECT_EQ(Text(6), "AAPL");
    EXPECT_EQ(view->CurrentList().rows.size(), 7u);

    const std::string list = folder.File("in.lst");
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the import opens it.
    std::ofstream(list) << "goog,Alphabet\nnvda\n";
    // Appends after the last row. Here a comma sets off a company name, whereas in pasted text it
    // separates symbols.
    view->ImportSymbols(list);
    EXPECT_EQ(Text(7), "GOOG");
    EXPECT_EQ(Text(8), "NVDA");

    const std::string out = folder.File("Export.lst");
    ASSERT_TRUE(view->ExportSymbols(out));
    std::ifstream in(out);
    const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Rows without a symbol are left out, so 9 rows give 5 lines.
    EXPECT_EQ(written, "IBM\nMSFT\nAAPL\nGOOG\nNVDA\n");
}

TEST_F(QuoteSheetViewTest, ColumnCommandsNeverTouchTheFirstColumn)
{
    auto& columns = view->CurrentList().columns;
    const std::size_t count = columns.size();
    // The hot index serves commands on columns as well as on rows. For the column commands below
    // it means the first column, which must always remain the symbol.
    view->SetHotIndex(0);
    view->RunCommand(CQuoteSheetView::ID_QS_DELETE_COLUMN);
    view->RunCommand(CQuoteSheetView::ID_QS_CLEAR_COLUMN);
    EXPECT_EQ(columns.size(), count);
    EXPECT_EQ(columns[0]->parser->title, "Symbol");
    view->RunCommand(CQuoteSheetView::ID_QS_FIELD_FIRST + 30);
    EXPECT_EQ(columns[0]->parser->title, "Symbol");
    EXPECT_EQ(columns[1]->parser->title, "ATR14") << "a field chosen on the first column goes to the second";
}

TEST_F(QuoteSheetViewTest, PortfoliosAreNamedAfterTheLargestNumberAndTheLastCannotGo)
{
    // The only portfolio cannot be deleted, since a sheet always needs a current list.
    view->RunCommand(CQuoteSheetView::ID_QS_DELETE_PORTFOLIO);
    EXPECT_EQ(view->GetTabCount(), 1);
    view->CurrentList().name = "Portfolio 2";
    view->AddPortfolio("Growth");
    // The next number is one above the largest in use, not the number of tabs: "Portfolio 2" is
    // the only numbered name left, and a name like "Growth" does not count.
    EXPECT_EQ(view->NextPortfolioName(), "Portfolio 3");
    // A new portfolio becomes the current tab, so the row below is set on it.
    EXPECT_EQ(view->GetCurrentTab(), 1);
    view->SetRowSymbol("IBM", 0);
    view->SwitchTab(0);
    EXPECT_EQ(view->GetTab(1).rows[0]->live, nullptr) << "a tab that is left lets its quotes go";
    // Deletes the tab on show; the other one moves to index 0 and becomes current.
    view->DeletePortfolio(0);
    EXPECT_EQ(view->GetTabCount(), 1);
    EXPECT_EQ(view->CurrentList().name, "Growth");
}

TEST_F(QuoteSheetViewTest, PageAndTemplateRoundTrip)
{
    view->SetRowSymbol("IBM", 0);
    view->SetRow("MSFT", -5, 20, QS_ROW_QUOTE, QS_GROUP_NONE, 1, nullptr);
    view->AddPortfolio("Second");
    view->SetRowSymbol("AAPL", 0);
    view->RunCommand(CQuoteSheetView::ID_QS_MIDPOINT);
    // Font size, colours and the flag for the global theme. The 0 makes the sheet use its own
    // colours, which is checked after loading as well.
    FormatDialogValues format{"12", view->GetOwnColors(), 0};
    format.colors.grid = RGB(1, 2, 3);
    view->ApplyFormat(format);
    view->SetLocked(true);
    const std::string page = folder.File("page.def");
    {
        CFlexiStore store;
        ASSERT_TRUE(store.Open(page, CFlexiStore::modeWrite));
        view->SaveSettings(store);
        store.Close();
    }
    auto restored = Make<CQuoteSheetView>();
    {
        CFlexiStore store;
        ASSERT_TRUE(store.Open(page, CFlexiStore::modeRead));
        restored->LoadSettings(store, 1);
    }
    EXPECT_EQ(restored->GetTabCount(), 2);
    // The second tab was showing when the page was saved, so the current tab is part of the
    // record.
    EXPECT_EQ(restored->GetCurrentTab(), 1);
    EXPECT_EQ(restored->GetTab(0).rows[1]->size, -5);
    EXPECT_EQ(restored->GetTab(1).rows[0]->text, "AAPL");
    EXPECT_EQ(restored->GetFontSize(), 12);
    EXPECT_EQ(restored->GetOwnColors().grid, RGB(1, 2, 3));
    EXPECT_FALSE(restored->GetUseGlobalTheme());
    EXPECT_TRUE(restored->IsMidpoint());
    EXPECT_TRUE(restored->IsLocked());

    const std::string path = folder.File("sheet.kql");
    ASSERT_TRUE(view->SaveTemplate(path));
    // Has two tabs and a row of its own, to show that a template changes the look and the basis
    // but leaves names and rows alone.
    auto other = Make<CQuoteSheetView>();
    other->SetRowSymbol("KEEP", 0);
    other->AddPortfolio("Other");
    ASSERT_TRUE(other->LoadTemplate(path));
    EXPECT_EQ(other->GetTabCount(), 2);
    EXPECT_EQ(other->GetTab(0).rows[0]->text, "KEEP");
    EXPECT_TRUE(other->IsMidpoint());
    EXPECT_EQ(other->GetFontSize(), 12);
    // Both extra views are children of the host and use the fixture's feed, so they are closed
    // here, before TearDown removes either.
    Close(other);
    Close(restored);
}

// The page record with an extreme number in each numeric record in turn: the sheet
// loads it (or keeps its own values) and paints.
TEST_F(QuoteSheetViewTest, AnExtremeNumberInAnyRecordOfThePageLoadsAndPaints)
{
    view->SetRowSymbol("IBM", 0);
    view->SetRow("MSFT", -5, 20, QS_ROW_QUOTE, QS_GROUP_NONE, 1, nullptr);
    view->AddPortfolio("Second");
    view->SetRowSymbol("AAPL", 0);
    const std::string page = folder.File("page.def");
    {
        CFlexiStore store;
        ASSERT_TRUE(store.Open(page, CFlexiStore::modeWrite));
        view->SaveSettings(store);
        store.Close();
    }
    const std::vector<std::uint8_t> bytes = flexi_test::ReadFileBytes(page);
    // Guards the loop below: with no numeric records found it would pass without testing anything.
    ASSERT_GT(flexi_test::NumericRecords(bytes).size(), 10u);
    const std::string mutatedPath = folder.File("mutated.def");
    for (const flexi_test::DamagedImage& image : flexi_test::DamagedImages(bytes))
    {
        SCOPED_TRACE(image.name);
        flexi_test::WriteFileBytes(mutatedPath, image.bytes);
        // A new view for each image, so that values of one damaged page cannot hide the effect of
        // the next.
        auto restored = Make<CQuoteSheetView>();
        {
            CFlexiStore store;
            ASSERT_TRUE(store.Open(mutatedPath, CFlexiStore::modeRead));
            restored->LoadSettings(store, 1);
        }
        // Checked for every image, also those where another number is damaged: whatever was read,
        // the size must be one the sheet can draw.
        EXPECT_GE(restored->GetFontSize(), CQuoteSheetView::kMinFontSize);
        EXPECT_LE(restored->GetFontSize(), CQuoteSheetView::kMaxFontSize);
        // A paint that loops as often as a damaged number says would still end with an image; the
        // time limit catches it.
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(uitest::PrintWindowToImage(restored.get()).pixels.empty());
        EXPECT_LT(std::chrono::steady_clock::now() - start, flexi_test::kSlowPaint);
        Close(restored);
    }
}

TEST_F(QuoteSheetViewTest, FormatTakesOnlyFontSizesOfSixOrMore)
{
    // Above 200 points (typed "inf" included) the sheet cannot draw either.
    for (const char* size : {"5", "abc", "", "nan", "inf", "1e300", "201", "-1e9"})
    {
        // The size is refused without refusing the rest: the font stays at 10 while the new colour
        // is taken. "nan" needs care, as it fails every comparison and so slips past a check made
        // only of "below 6 or above 200".
        FormatDialogValues format{size, view->GetOwnColors(), 1};
        format.colors.upText = RGB(9, 9, 9);
        view->ApplyFormat(format);
        EXPECT_EQ(view->GetFontSize(), 10) << size;
        EXPECT_EQ(view->GetOwnColors().upText, RGB(9, 9, 9));
    }
    // Both limits are valid sizes themselves.
    view->ApplyFormat({"6", view->GetOwnColors(), 1});
    EXPECT_EQ(view->GetFontSize(), 6);
    view->ApplyFormat({"200", view->GetOwnColors(), 1});
    EXPECT_EQ(view->GetFontSize(), 200);
}

TEST_F(QuoteSheetViewTest, MyPositionsKeepsItsTabsInItsFileAndTheLastClosedWins)
{
    auto first = Make<CMyPositionsView>();
    first->SetRowSymbol("IBM", 0);
    auto second = Make<CMyPositionsView>();
    second->SetRowSymbol("MSFT", 0);
    // Both views keep their tabs in the same file and write it when they close. The one closed
    // second overwrites the other's IBM with MSFT; the two are not merged.
    Close(first);
    Close(second);
    auto reopened = Make<CMyPositionsView>();
    reopened->OnDefaults();
    EXPECT_EQ(reopened->CurrentList().rows[0]->text, "MSFT");
    reopened->AddPortfolio("More");
    EXPECT_EQ(reopened->CurrentList().columns.size(), 9u) << "a new tab has the default columns";
    Close(reopened);
}

TEST_F(QuoteSheetViewTest, MyPositionsReportsAFileItCannotWrite)
{
    // A folder with the file's name makes the write fail on every account, where a read-only mark
    // would depend on rights.
    std::filesystem::create_directory(folder.path / "MyPositions.def");
    auto positions = Make<CMyPositionsView>();
    positions->SetRowSymbol("IBM", 0);
    Close(positions);
    // The failure shows up while the view is closing, so the message must come then, once, and
    // name the file.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("MyPositions.def"), std::string::npos);
}

TEST_F(QuoteSheetViewTest, MendedEdgesNotesFontSizePrevCloseAndDeletedPortfolios)
{
    // A note longer than the store keeps is held to 255 bytes when it is taken.
    auto services = Services();
    services.textDialog = [](const std::string& title, std::string& text)
    {
        EXPECT_EQ(title, "Notes");
        text = std::string(300, 'n');
        return true;
    };
    auto noted = std::make_unique<CQuoteSheetView>(-1, services);
    ASSERT_TRUE(
        noted->Create(nullptr, "Quote Sheet", WS_CHILD | WS_VISIBLE, CRect(0, 0, 900, 600), &host, 0xE901));
    noted->SetRowSymbol("IBM", 0);
    noted->SetHotIndex(0);
    noted->RunCommand(CQuoteSheetView::ID_QS_EDIT_NOTES);
    EXPECT_EQ(noted->CurrentList().rows[0]->notes, std::string(255, 'n'));
    Close(noted);

    // A stored font size the sheet cannot use reads as the default.
    const std::string path = folder.File("small.kql");
    {
        CFlexiStore store;
        ASSERT_TRUE(store.Open(path, CFlexiStore::modeWrite));
        // The smallest template that carries a font size: a version, two nested groups and the
        // size record. 3 is below the minimum of 6, so the sheet goes to 10 and does not clamp to
        // 6.
        store.WriteInt(CQuoteSheetView::kTagVersion, 100);
        store.BeginGroup();
        store.BeginGroup();
        store.WriteDouble(CQuoteSheetView::kTagFontSize, 3);
        store.EndGroup();
        store.EndGroup();
        store.Close();
    }
    ASSERT_TRUE(view->LoadTemplate(path));
    EXPECT_EQ(view->GetFontSize(), 10);

    // "Prev Close" is a price column that sorts by its value.
    view->SetHotIndex(1);
    view->RunCommand(33914);
    EXPECT_EQ(view->CurrentList().columns[1]->parser->typeCode, QP_INDEXED_DOUBLE);

    qsview_test::PageShell shell;
    // The shell is a local object behind a process-wide pointer, so the pointer is cleared before
    // the test ends.
    SetViewShell(&shell);
    view->AddPortfolio("Second");
    // Adding a portfolio may have marked the page already. Clearing the flag makes the deletion
    // alone answer for it.
    shell.modified = false;
    view->DeletePortfolio(1);
    SetViewShell(nullptr);
    EXPECT_TRUE(shell.modified);
}

TEST_F(QuoteSheetViewTest, ContextMenusGrayWhatTheLineCannotDo)
{
    view->SetRowSymbol("IBM", 0);
    // The sheet has one row, so this cell belongs to an empty line below it.
    const CRect pastEnd = view->CellRect(3, 1);
    HMENU menu = view->BuildContextMenu(pastEnd.CenterPoint());
    ASSERT_NE(menu, nullptr);
    CMenu* popup = CMenu::FromHandle(menu);
    // The row commands have no row to work on. Deleting the portfolio is grayed for another
    // reason: it is the only one.
    for (UINT id : {CQuoteSheetView::ID_QS_DELETE_ROW, CQuoteSheetView::ID_QS_CLEAR_ROW,
                    CQuoteSheetView::ID_QS_EDIT_POSITION, CQuoteSheetView::ID_QS_RISK_GRAPH,
                    CQuoteSheetView::ID_QS_DELETE_PORTFOLIO})
        EXPECT_TRUE((popup->GetMenuState(id, MF_BYCOMMAND) & MF_GRAYED) != 0) << id;
    EXPECT_FALSE((popup->GetMenuState(CQuoteSheetView::ID_QS_INSERT_ROW, MF_BYCOMMAND) & MF_GRAYED) != 0);
    // The caller owns the menu it was given. FromHandle only wraps the handle and does not destroy
    // it.
    DestroyMenu(menu);

    view->SetLocked(true);
    EXPECT_EQ(view->BuildContextMenu(pastEnd.CenterPoint()), nullptr)
        << "a locked sheet offers nothing there";
    // The lock also holds for a command sent without a menu, so the single row stays alone.
    view->RunCommand(CQuoteSheetView::ID_QS_INSERT_ROW);
    EXPECT_EQ(view->CurrentList().rows.size(), 1u);
}

TEST_F(QuoteSheetViewTest, AChangedCellShowsTheHighlightThenFades)
{
    // Plain white without bands and a pure blue highlight, so that one pixel tells the two states
    // apart.
    FormatDialogValues format{"10", view->GetOwnColors(), 0};
    format.colors.background = RGB(255, 255, 255);
    format.colors.bandHeight = 0;
    format.colors.highlightBk = RGB(0, 0, 255);
    view->ApplyFormat(format);
    view->SetRowSymbol("IBM", 0);
    Stream("IBM", 10);
    QuoteSheetRow& row = *view->CurrentList().rows[0];
    ASSERT_TRUE(uitest::PumpUntil(
        [&] { return row.live != nullptr && row.live->GetState() == SNAPSHOT_LOADED; }, 5000));
    const int last = qsview_test::ColumnOf(*view, SSX_LAST);
    const CRect cell = view->CellRect(0, last);
    // A point in the cell's corner, so that the background is read and not the digits.
    const CPoint probe(cell.left + 2, cell.top + 2);
    // The first quote of a row must not light it up: only a change from a known value does.
    EXPECT_EQ(uitest::PrintWindowToImage(view.get()).Pixel(probe.x, probe.y), RGB(255, 255, 255));
    CFakeFeed::Quote next;
    next.last = 11;
    feed.PushQuote("IBM", next);
    ASSERT_TRUE(uitest::PumpUntil(
        [&]
        {
            std::lock_guard guard(view->GetRowLock());
            return row.GetHighlight(last) != 0;
        },
        5000));
    // Within the 3 s of the highlight the cell shows (close to) the full highlight colour.
    COLORREF shown = 0;
    // The colour fades while it is shown, so the check allows a mix: white has a red part of 255
    // and full highlight 0, and under 120 is mostly highlight. The 2.5 s limit stays within the
    // highlight's life.
    EXPECT_TRUE(uitest::PumpUntil(
        [&]
        {
            shown = uitest::PrintWindowToImage(view.get()).Pixel(probe.x, probe.y);
            return GetBValue(shown) > 200 && GetRValue(shown) < 120;
        },
        2500))
        << std::hex << shown;
}

TEST_F(QuoteSheetViewTest, HeaderDragsResizeAndMoveColumnsAndAClickSorts)
{
    const CRect name = view->CellRect(0, 1);
    const int y = view->GetTableRect().top + view->GetHeaderHeight() / 2;
    const int width = view->CurrentList().columns[1]->width;
    // Grips the right edge of column 1 and pulls it left by the whole width, which would make the
    // column 0 pixels wide.
    uitest::SendMouseDown(view.get(), MK_LBUTTON, CPoint(name.right, y));
    uitest::SendMouseMove(view.get(), CPoint(name.right - width, y), MK_LBUTTON);
    uitest::SendMouseUp(view.get(), MK_LBUTTON, CPoint(name.right - width, y));
    EXPECT_GE(view->CurrentList().columns[1]->width, 10) << "never narrower than 10 pixels";
    // The button went up over the header, but a resize must not be taken for a click that sorts.
    EXPECT_TRUE(view->GetSortKeys().empty());

    // Read after the resize, since the columns to the right have moved.
    const CRect open = view->CellRect(0, 2);
    uitest::SendMouseDown(view.get(), MK_LBUTTON, CPoint(open.CenterPoint().x, y));
    uitest::SendMouseUp(view.get(), MK_LBUTTON, CPoint(open.CenterPoint().x, y));
    ASSERT_EQ(view->GetSortKeys().size(), 1u);
    EXPECT_EQ(view->GetSortKeys()[0].column, 2);

    const CRect symbol = view->CellRect(0, 0);
    uitest::SendMouseDown(view.get(), MK_LBUTTON, CPoint(symbol.CenterPoint().x, y));
    // The first column is dragged onto the third. It has to stay in front, as the column commands
    // rely on the symbol being there.
    uitest::SendMouseMove(view.get(), CPoint(open.CenterPoint().x, y), MK_LBUTTON);
    uitest::SendMouseUp(view.get(), MK_LBUTTON, CPoint(open.CenterPoint().x, y));
    EXPECT_EQ(view->CurrentList().columns[0]->parser->title, "Symbol") << "the first column stays";
}

TEST_F(QuoteSheetViewTest, FormatDialogPalettesAndBandHeightValidation)
{
    int applied = 0;
    std::vector<std::string> refusals;
    // The hook is process-wide and refers to the local list, so it is removed at the end of the
    // test.
    SetDataExchangeMessageHook([&refusals](const std::string& message) { refusals.push_back(message); });
    CDlgQSColors dialog([&applied](const FormatDialogValues&) { ++applied; }, view.get());
    dialog.m_values = {"10", view->GetOwnColors(), 1};
    // Created without a modal loop, so the test can change fields and apply in turn.
    ASSERT_TRUE(dialog.Create(CDlgQSColors::kTemplateId, view.get()));
    dialog.UpdateData(FALSE);
    dialog.ChoosePalette(1);
    // A palette replaces all the colours with the band height, and turns off the global theme,
    // which would otherwise hide them. The font size is not part of it.
    EXPECT_EQ(dialog.m_values.colors, ColorsFromPalette(GetMXVisualManager()->GetListPalette(1)));
    EXPECT_EQ(dialog.m_values.colors.bandHeight, 1);
    EXPECT_EQ(dialog.m_values.useGlobalTheme, 0);
    EXPECT_EQ(dialog.m_values.fontSize, "10");
    EXPECT_TRUE(dialog.ApplyNow());
    EXPECT_EQ(applied, 1);
    // One past the limit of 100. The refusal has to come before the callback, so that no part of
    // the format reaches the sheet.
    dialog.SetDlgItemText(CDlgQSColors::kBandHeightId, "101");
    EXPECT_FALSE(dialog.ApplyNow());
    EXPECT_EQ(applied, 1) << "a band height over 100 changes nothing";
    EXPECT_EQ(refusals.size(), 1u);
    dialog.DestroyWindow();
    SetDataExchangeMessageHook({});
}

// The view's open lookup, which only the view holds.
struct QuoteSheetViewAccess
{
    // Returns a shared pointer, so a test that keeps it can still look at the dialog after the
    // sheet has let go.
    static std::shared_ptr<DlgSymbolLookup> Lookup(CQuoteSheetView& sheet) { return sheet.m_lookup; }
};

namespace qsview_test
{
// The tab strip of a sheet and the centre of one of its tabs, in the strip's coordinates.
CTabCtrl& TabStrip(CQuoteSheetView& sheet)
{
    auto* strip = dynamic_cast<CTabCtrl*>(sheet.GetDlgItem(CQuoteSheetView::kTabStripId));
    EXPECT_NE(strip, nullptr);
    return *strip;
}

CPoint TabCentre(CTabCtrl& strip, int tab)
{
    CRect rect;
    EXPECT_TRUE(strip.GetItemRect(tab, &rect));
    return rect.CenterPoint();
}

std::vector<std::string> TabNames(CQuoteSheetView& sheet)
{
    std::vector<std::string> names;
    for (int i = 0; i < sheet.GetTabCount(); ++i)
        names.push_back(sheet.GetTab(i).name);
    return names;
}
} // namespace qsview_test

TEST_F(QuoteSheetViewTest, PressingATabAndReleasingOverAnotherMovesItThere)
{
    // The platform's own drag: the strip reports the click with the button up.
    QuoteSheetServices services = Services();
    // With no drag service the sheet handles the drag through the platform, which is what this
    // test is about; the fixture's service would end it at once.
    services.startDrag = nullptr;
    // Services cannot be exchanged on an existing view, so the sheet is built again, with the same
    // id and size.
    Close(view);
    view = std::make_unique<CQuoteSheetView>(-1, services);
    ASSERT_TRUE(
        view->Create(nullptr, "Quote Sheet", WS_CHILD | WS_VISIBLE, CRect(0, 0, 900, 600), &host, 0xE900));
    view->AddPortfolio("A");
    view->AddPortfolio("B");
    view->AddPortfolio("C");
    const std::vector<std::string> start = qsview_test::TabNames(*view);
    ASSERT_EQ(start.size(), 4u);
    qsview_test::PageShell shell;
    SetViewShell(&shell);
    CTabCtrl& strip = qsview_test::TabStrip(*view);

    struct Case
    {
        const char* name;
        int pressed;
        CPoint released;
        std::vector<std::string> order;
        int current;
    };
    CRect last;
    ASSERT_TRUE(strip.GetItemRect(3, &last));
    // The cases run on one sheet, and each starts from the order the one before left. Moving tab 0
    // onto tab 2 turns 0,1,2,3 into 1,2,0,3; moving that tab back onto 1 gives 1,0,2,3; past the
    // last tab, the first of these goes to the end: 0,2,3,1.
    const Case cases[] = {
        {"onto a later tab",
         0,
         qsview_test::TabCentre(strip, 2),
         {start[1], start[2], start[0], start[3]},
         2},
        {"onto an earlier tab",
         2,
         qsview_test::TabCentre(strip, 1),
         {start[1], start[0], start[2], start[3]},
         1},
        {"on itself", 1, qsview_test::TabCentre(strip, 1), {start[1], start[0], start[2], start[3]}, 1},
        {"past the last tab",
         0,
         CPoint(last.right + 20, last.CenterPoint().y),
         {start[0], start[2], start[3], start[1]},
         3},
    };
    for (const Case& c : cases)
    {
        uitest::SendMouseDown(&strip, MK_LBUTTON, qsview_test::TabCentre(strip, c.pressed));
        // The press alone already selects the tab, before any move.
        ASSERT_EQ(view->GetCurrentTab(), c.pressed) << c.name;
        shell.modified = false;
        uitest::SendMouseUp(&strip, MK_LBUTTON, c.released);
        EXPECT_EQ(qsview_test::TabNames(*view), c.order) << c.name;
        EXPECT_EQ(view->GetCurrentTab(), c.current) << c.name;
        // The strip's own selection must follow the sheet's, or the marked tab and the rows shown
        // would differ.
        EXPECT_EQ(strip.GetCurSel(), c.current) << c.name;
        // A release on the same tab is only a click, so the page is not marked as changed.
        EXPECT_EQ(shell.modified, c.pressed != c.current) << c.name;
    }
    SetViewShell(nullptr);
}

TEST_F(QuoteSheetViewTest, ADraggedTabMovesOntoAnotherTabAndOverTheRowsCopies)
{
    // Where the drag goes, and what each place answered.
    std::vector<CPoint> path;
    std::vector<DROPEFFECT> effects;
    QuoteSheetServices services = Services();
    // Stands in for the drag loop: delivers the data to each point of the path in turn and reports
    // the last answer as the result of the drag.
    services.startDrag = [&](CWnd* source, const CDropData& data, DROPEFFECT allowed)
    {
        EXPECT_EQ(allowed, static_cast<DROPEFFECT>(DROPEFFECT_MOVE));
        for (const CPoint& point : path)
            effects.push_back(DeliverDrop(source, data, point));
        return effects.empty() ? DROPEFFECT_NONE : effects.back();
    };
    Close(view);
    view = std::make_unique<CQuoteSheetView>(-1, services);
    ASSERT_TRUE(
        view->Create(nullptr, "Quote Sheet", WS_CHILD | WS_VISIBLE, CRect(0, 0, 900, 600), &host, 0xE900));
    view->AddPortfolio("A");
    const std::vector<std::string> start = qsview_test::TabNames(*view);
    CTabCtrl& strip = qsview_test::TabStrip(*view);
    CRect stripRect;
    // Tab centres are in the strip's coordinates, while drops are delivered in the sheet's. The
    // strip's corner, taken from screen to sheet coordinates, is the offset between them.
    strip.GetWindowRect(&stripRect);
    view->ScreenToClient(&stripRect);
    CPoint onFirst = qsview_test::TabCentre(strip, 0);
    onFirst.Offset(stripRect.left, stripRect.top);
    CPoint onSecond = qsview_test::TabCentre(strip, 1);
    onSecond.Offset(stripRect.left, stripRect.top);
    // Row -1 is the header line.
    const CPoint inHeader = view->CellRect(-1, 0).CenterPoint();

    path = {onFirst, inHeader, view->CellRect(3, 0).CenterPoint()};
    uitest::SendClick(&strip, MK_LBUTTON, qsview_test::TabCentre(strip, 0));
    EXPECT_EQ(effects, (std::vector<DROPEFFECT>{DROPEFFECT_NONE, DROPEFFECT_NONE, DROPEFFECT_COPY}))
        << "its own tab and the header refuse; the rows take the name as text";
    EXPECT_EQ(qsview_test::TabNames(*view), start);

    effects.clear();
    // The second tab is now pressed and dropped on the first, which swaps them. The moved tab
    // stays current and so ends at index 0.
    path = {onFirst};
    uitest::SendClick(&strip, MK_LBUTTON, qsview_test::TabCentre(strip, 1));
    EXPECT_EQ(effects, std::vector<DROPEFFECT>{DROPEFFECT_MOVE});
    EXPECT_EQ(qsview_test::TabNames(*view), (std::vector<std::string>{start[1], start[0]}));
    EXPECT_EQ(view->GetCurrentTab(), 0);
}

TEST_F(QuoteSheetViewTest, TheSheetKeepsItsOwnCursorAndLeavesChildrenTheirs)
{
    CWnd& strip = qsview_test::TabStrip(*view);
    const HCURSOR sizing = LoadCursor(nullptr, IDC_SIZEWE);
    struct Case
    {
        const char* name;
        HWND over;
        UINT hit;
        LRESULT answer;
    };
    // Windows asks a child's parent first and takes TRUE as "the cursor is set". The sheet must
    // answer TRUE for its own area, scroll bars included, and FALSE for a child, which then
    // chooses its own cursor.
    const Case cases[] = {
        {"over the sheet", view->GetSafeHwnd(), HTCLIENT, TRUE},
        {"over its scroll bar", view->GetSafeHwnd(), HTVSCROLL, TRUE},
        {"over the tab strip", strip.GetSafeHwnd(), HTCLIENT, FALSE},
    };
    for (const Case& c : cases)
    {
        // Set again before each case, so that a change made in one does not carry over.
        SetCursor(sizing);
        EXPECT_EQ(view->SendMessage(WM_SETCURSOR, reinterpret_cast<WPARAM>(c.over),
                                    MAKELPARAM(c.hit, WM_MOUSEMOVE)),
                  c.answer)
            << c.name;
        EXPECT_EQ(GetCursor(), sizing) << c.name << ": the cursor stays as the sheet set it";
    }
}

TEST_F(QuoteSheetViewTest, ACompoundSymbolWithACommaTakesItsNormalFormOnceItLoads)
{
    // A row as a page or template stores it, not yet in its normal form.
    view->SetRow("=,IBM+MSFT", 0, DBL_MIN, QS_ROW_QUOTE, QS_GROUP_NONE, -1, nullptr);
    // A plain row on a symbol that is also part of the compound one: the rewrite must not touch
    // it.
    view->SetRowSymbol("IBM", -1);
    // The compound quote is computed from both parts, so both have to stream before it can load.
    // The text before the comma is then filled in, here with IBM.
    Stream("IBM", 42);
    Stream("MSFT", 21);
    ASSERT_TRUE(uitest::PumpUntil([&] { return Text(0) == "=IBM,IBM+MSFT"; }, 5000)) << Text(0);
    EXPECT_EQ(Text(1), "IBM");
    Stream("MSFT", 22);
    ASSERT_TRUE(uitest::PumpUntil(
        [&]
        {
            // The pointer can be null for a while, as the row drops the old record and subscribes
            // the new text.
            CSnapshot* live = view->CurrentList().rows[0]->live;
            return live != nullptr && live->GetState() == SNAPSHOT_LOADED;
        },
        5000))
        << "the replaced row streams under its new text";
}

TEST_F(QuoteSheetViewTest, SelectingALoadedRowWithTheMousePublishesItOnTheLinkChannel)
{
    std::vector<std::string> published;
    // The connection ends with this object, which is destroyed before the list its callback writes
    // to.
    boost::signals2::scoped_connection listening = LinkManager::GetInstance().Connect(
        2, [&](const LinkPayload& payload) { published.push_back(payload.GetText()); });
    view->SetRowSymbol("IBM", -1);
    view->SetRowSymbol("MSFT", -1);
    // Joining a channel publishes the selected row, if there is one.
    view->SetLinkChannel(2);
    EXPECT_TRUE(published.empty()) << "nothing is selected";
    Stream("IBM", 42);
    ASSERT_TRUE(uitest::PumpUntil(
        [&] { return view->CurrentList().rows[0]->live->GetState() == SNAPSHOT_LOADED; }, 5000));

    // Clicks in the second column, as a user would pick a row.
    const auto click = [&](int row)
    {
        const CPoint point = view->CellRect(row, 1).CenterPoint();
        uitest::SendMouseDown(view.get(), MK_LBUTTON, point);
        uitest::SendMouseUp(view.get(), MK_LBUTTON, point);
    };
    click(0);
    EXPECT_EQ(published, std::vector<std::string>{"IBM"});
    // A row without a loaded quote publishes nothing, since its symbol may not exist.
    click(1);
    EXPECT_EQ(published, std::vector<std::string>{"IBM"}) << "MSFT has no quote yet";
    // Goes back to IBM, whose quote is loaded. Nothing but the use of a key can therefore be the
    // reason that nothing is published.
    uitest::SendKeyDown(view.get(), VK_UP);
    ASSERT_EQ(view->GetSelectionStart(), 0);
    EXPECT_EQ(published, std::vector<std::string>{"IBM"}) << "keys select without publishing";
    view->SetLinkChannel(LinkManager::kNoLink);
    click(0);
    EXPECT_EQ(published, std::vector<std::string>{"IBM"}) << "no channel";
}

TEST_F(QuoteSheetViewTest, SymbolLookupStartsFromTheHotRowAndSetsTheChosenSymbol)
{
    std::vector<std::string> searched;
    const SearchInstrumentsFunction previous = GetInstrumentSearch();
    // Notes the keyword and completes at once with no results, so no request leaves the test. The
    // previous search is put back at the end.
    SetInstrumentSearch(
        [&](const std::string& keyword, SearchInstrumentsCompletion done)
        {
            searched.push_back(keyword);
            done({});
        });
    view->SetRowSymbol("IBM", -1);
    view->SetRowSymbol("MSFT", -1);
    ASSERT_TRUE(uitest::PumpUntil([&] { return view->CurrentList().rows[0]->live != nullptr; }, 5000));

    view->SetHotIndex(0);
    view->RunCommand(CQuoteSheetView::ID_QS_SYMBOL_LOOKUP);
    const std::shared_ptr<DlgSymbolLookup> lookup = QuoteSheetViewAccess::Lookup(*view);
    ASSERT_NE(lookup, nullptr);
    EXPECT_TRUE(lookup->IsWindowVisible());
    EXPECT_EQ(searched, std::vector<std::string>{"IBM"}) << "the hot row's text searched at once";
    // Moves the hot row while the dialog is open, to show below that the choice goes to the row it
    // was opened for.
    view->SetHotIndex(1);
    view->RunCommand(CQuoteSheetView::ID_QS_SYMBOL_LOOKUP);
    EXPECT_EQ(QuoteSheetViewAccess::Lookup(*view), lookup) << "one lookup at a time";

    // Called directly, as the dialog does when a symbol is picked. The text is stored in its
    // normal form, like a typed one.
    lookup->onSymbolChosen("=,aapl+ibm");
    EXPECT_EQ(Text(0), NormalizeCompoundSymbol("=,aapl+ibm")) << "the row of the hot index when it opened";
    EXPECT_EQ(Text(1), "MSFT");
    // The window does not go within the callback, which still runs inside the dialog, but with a
    // later message. The pointer held here keeps the object readable until then.
    ASSERT_TRUE(uitest::PumpUntil([&] { return lookup->GetSafeHwnd() == nullptr; }, 5000));
    EXPECT_EQ(QuoteSheetViewAccess::Lookup(*view), nullptr);

    // Without a hot row nothing is searched and the choice is appended; a cancel changes nothing.
    view->SetHotIndex(-1);
    view->RunCommand(CQuoteSheetView::ID_QS_SYMBOL_LOOKUP);
    ASSERT_NE(QuoteSheetViewAccess::Lookup(*view), nullptr);
    EXPECT_EQ(searched.size(), 1u);
    const auto chosen = QuoteSheetViewAccess::Lookup(*view);
    chosen->onSymbolChosen("AAPL");
    // A second choice before the dialog is gone changes nothing.
    chosen->onSymbolChosen("IBM");
    // The two rows and the one appended; a fourth would mean that the second choice got through.
    ASSERT_EQ(view->CurrentList().rows.size(), 3u);
    EXPECT_EQ(Text(2), "AAPL");
    ASSERT_TRUE(uitest::PumpUntil([&] { return QuoteSheetViewAccess::Lookup(*view) == nullptr; }, 5000));
    view->SetHotIndex(0);
    view->RunCommand(CQuoteSheetView::ID_QS_SYMBOL_LOOKUP);
    QuoteSheetViewAccess::Lookup(*view)->onSymbolChosen("");
    EXPECT_EQ(Text(0), NormalizeCompoundSymbol("=,aapl+ibm"));
    EXPECT_EQ(view->CurrentList().rows.size(), 3u);
    ASSERT_TRUE(uitest::PumpUntil([&] { return QuoteSheetViewAccess::Lookup(*view) == nullptr; }, 5000));
    SetInstrumentSearch(previous);
}

namespace qsview_test
{
// Runs the dialog through the modal test base and adds what the size field needs: a click on the
// spin and its text.
class DlgPositionTest : public chart_test::ModalDialogTest
{
protected:
    static void SpinUp(CWnd& spin)
    {
        CRect client;
        spin.GetClientRect(&client);
        // A point at the top right of the control hits its up arrow. The button is released at
        // once, so the arrow does not start to repeat.
        spin.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(client.right - 2, 1));
        spin.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(client.right - 2, 1));
    }
    static std::string SizeText(CWnd& dialog)
    {
        std::string text;
        dialog.GetDlgItem(CDlgPosition::kSizeId)->GetWindowText(text);
        return text;
    }
};
} // namespace qsview_test

using qsview_test::DlgPositionTest;

TEST_F(DlgPositionTest, TheSpinStepsByAHundredUpToTenThousandAndATypedSizeStands)
{
    CDlgPosition dialog(&parent);
    std::vector<std::string> seen;
    // The dialog runs its modal loop here, and the function works on it while it is open. Texts
    // are collected first and compared after the loop has ended.
    const int result = RunShown(dialog,
                                [&]
                                {
                                    CWnd& spin = *dialog.GetDlgItem(CDlgPosition::kSpinId);
                                    seen.push_back(SizeText(dialog));
                                    SpinUp(spin);
                                    seen.push_back(SizeText(dialog));
                                    SpinUp(spin);
                                    seen.push_back(SizeText(dialog));
                                    // 9950 + 100 would be 10050, which the spin holds at 10000;
                                    // one more step must not move it or wrap to the start.
                                    dialog.SetDlgItemText(CDlgPosition::kSizeId, "9950");
                                    SpinUp(spin);
                                    seen.push_back(SizeText(dialog));
                                    SpinUp(spin);
                                    seen.push_back(SizeText(dialog));
                                    // Neither a multiple of 100 nor from the spin: typed sizes are
                                    // not rounded to its steps. The price is filled in as well,
                                    // because OK checks both fields.
                                    dialog.SetDlgItemText(CDlgPosition::kSizeId, "150");
                                    dialog.SetDlgItemText(CDlgPosition::kPriceId, "12.5");
                                    Click(dialog, IDOK);
                                });
    ASSERT_EQ(result, IDOK);
    EXPECT_EQ(seen, (std::vector<std::string>{"0", "100", "200", "10000", "10000"}));
    EXPECT_EQ(dialog.m_size, 150);
    EXPECT_TRUE(refusals.empty());
}

TEST_F(QuoteSheetViewTest, ASymbolTheFeedDoesNotKnowSaysSoAcrossItsRow)
{
    view->OnEditEnded(0, 13, "zzzz");
    ASSERT_TRUE(uitest::PumpUntil([&] { return feed.GetStreamingSymbols().count("ZZZZ") > 0; }, 5000));
    // The row is already subscribed, so the failure reaches it the way a real refusal would.
    feed.FailQuote("ZZZZ");
    ASSERT_TRUE(uitest::PumpUntil(
        [&]
        {
            const CSnapshot* live = view->CurrentList().rows[0]->live;
            return live != nullptr && live->GetState() == SNAPSHOT_FAILED;
        },
        5000));
    // Lets the sheet handle the failure and repaint before the picture is taken.
    uitest::Pump(50);
    // The name column, where a known symbol shows its company: the refusal's words reach it.
    const CRect name = view->CellRect(0, 1);
    const uitest::WindowImage image = uitest::PrintWindowToImage(view.get());
    // A corner pixel serves as the background colour, so the check holds under any theme. The
    // loops count pixels that differ from it and leave out the cell's last line and column, where
    // a border would count as writing.
    const COLORREF background = image.Pixel(name.right - 2, name.top + 1);
    int written = 0;
    for (int y = name.top; y < name.bottom - 1; ++y)
        for (int x = name.left; x < name.right - 1; ++x)
            written += image.Pixel(x, y) != background ? 1 : 0;
    EXPECT_GT(written, 20) << "a failed symbol's row is not left blank";
}

TEST_F(QuoteSheetViewTest, TheSymbolEditorTakesNoMoreThanASymbolsLength)
{
    // A typed character opens the editor and is its first text.
    view->SendMessage(WM_CHAR, 'I');
    CWnd* editor = nullptr;
    for (CWnd* child : view->GetChildren())
        if (dynamic_cast<CMXInPlaceEdit*>(child) != nullptr)
            editor = child;
    ASSERT_NE(editor, nullptr);
    uitest::SendText(editor, std::string(300, 'A'));
    std::string typed;
    editor->GetWindowText(typed);
    EXPECT_EQ(typed.size(), static_cast<size_t>(kMaxSymbolExpressionLength));
}

TEST_F(DlgPositionTest, APriceOrSizeOutsideItsRangeIsRefusedByName)
{
    const struct
    {
        int field;
        const char* typed;
        const char* message;
    } cases[] = {
        {CDlgPosition::kPriceId, "1e308", "Price: Please enter a number."},
        {CDlgPosition::kPriceId, "99999999999", "Price: Please enter a number between 0.0001 and 10000000."},
        {CDlgPosition::kPriceId, "0", "Price: Please enter a number between 0.0001 and 10000000."},
        {CDlgPosition::kSizeId, "99999999999", "Size: Please enter a number between 0 and 10000000."},
    };
    for (const auto& c : cases)
    {
        CDlgPosition dialog(&parent);
        // Both fields start with valid values, so the typed one is the only reason to refuse, and
        // exactly one message is expected.
        dialog.m_size = 100;
        dialog.m_entry = 25;
        int result = 0;
        refusals.clear();
        // The dialog must stay open after OK, so the user can correct the field.
        EXPECT_TRUE(OkStaysOpen(dialog, {{c.field, c.typed}}, result)) << c.typed;
        EXPECT_EQ(refusals, std::vector<std::string>{c.message}) << c.typed;
    }
}

// A typed key opens the symbol editor in the sheet's own font: the sheet answers WM_GETFONT with
// the font object, as every window does, never with the bare handle.
TEST_F(QuoteSheetViewTest, TheSymbolEditorTakesTheSheetsFont)
{
    view->SendMessage(WM_CHAR, 'I');
    CWnd* editor = nullptr;
    for (CWnd* child : view->GetChildren())
        if (dynamic_cast<CMXInPlaceEdit*>(child) != nullptr)
            editor = child;
    ASSERT_NE(editor, nullptr);
    CFont* font = editor->GetFont();
    ASSERT_NE(font, nullptr);
    // The same object, not just an equal font: the editor shares the sheet's font, which therefore
    // has to outlive it.
    ASSERT_EQ(font, view->GetFont());
    LOGFONT shown{};
    ASSERT_NE(font->GetLogFont(&shown), 0);
    CFont expected;
    // Built here from the sheet's font size, without using the sheet's own font. Height and face
    // are compared, since two equal fonts still have different handles.
    ASSERT_TRUE(
        CreateFontForHeight(&expected, PointsToLogicalHeight(view->GetFontSize()), false, false, false));
    LOGFONT wanted{};
    expected.GetLogFont(&wanted);
    EXPECT_EQ(shown.lfHeight, wanted.lfHeight);
    EXPECT_STREQ(shown.lfFaceName, wanted.lfFaceName);
}
