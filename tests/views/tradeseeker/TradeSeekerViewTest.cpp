// The trade seeker view on the fake feed, with scans answered by the test:
// the scan cycle and its caption, replies that no longer belong to the last
// scan, failed scans, rows and their live quotes, header sorting, the row
// menu on a recording shell, exports and the page record.
#include "views/tradeseeker/TradeSeekerView.h"

#include "core/store/FlexiStore.h"
#include "core/util/UserFolder.h"
#include "dataservice/PassThroughRequests.h"
#include "options/spread/OptionSpread.h"
#include "platform/base/UiThread.h"
#include "platform/menus/CmdUI.h"
#include "platform/menus/Menu.h"
#include "platform/system/Clipboard.h"
#include "platform/window/Application.h"
#include "platform/window/NonClient.h"
#include "studies/framework/ChartShell.h"
#include "tests/fakes/FakeFeed.h"
#include "tests/support/TempFolder.h"
#include "tests/support/ui/SymbolChangeSupport.h"
#include "tests/support/ui/UiTestSupport.h"
#include "ui/table/GridCtrl.h"
#include "ui/theme/ColorScheme.h"
#include "ui/theme/VisualManager.h"
#include "views/tradeseeker/DlgTradeSeeker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace tradeseekerview_test
{
// Turns the shell calls a view makes into lines of text, in the order they come, so that a test
// can compare a whole sequence with one vector and an extra or swapped call shows up. The two
// methods with empty bodies leave no trace, so a call to them goes unnoticed here.
class RecordingShell : public IChartShell
{
public:
    void OpenViewForSymbol(UINT command, const std::string& symbol, int channel) override
    {
        calls.push_back("view " + std::to_string(command) + " " + symbol + " " + std::to_string(channel));
    }
    void OpenOptionChainAsOf(const std::string&, std::int32_t, int) override {}
    void OpenStrategyBuilder(const std::string&, double, std::int32_t, int) override {}
    void SendOptionOrderToTicket(const ChartTicketOrder& order) override
    {
        // The strike is cut to a whole number, so 100.5 would read as 100. A call on XYZ with side
        // 0 and strike 100 gives "option ticket XYZ 0 C 100".
        calls.push_back("option ticket " + order.symbol + " " + std::to_string(order.side) + " " +
                        (order.isCall ? "C" : "P") + " " + std::to_string(static_cast<int>(order.strike)));
    }
    void SendStockOrderToTicket(const ChartTicketOrder& order) override
    {
        // DBL_MIN, the smallest positive normal double, stands for a price that was not set. Both
        // prices must hold it; a zero in either one would be recorded as "prices".
        const bool noPrices = order.limitPrice == DBL_MIN && order.stopPrice == DBL_MIN;
        calls.push_back("stock ticket " + order.symbol + " " + std::to_string(order.side) + " " +
                        std::to_string(order.type) + (noPrices ? " no prices" : " prices"));
    }
    void OpenRiskGraph(const std::string& symbol, const OptionSpread& spread, int) override
    {
        // Of the spread just the number of legs and the strategy type are kept; a test that cares
        // about the legs themselves has to record more.
        calls.push_back("risk " + symbol + " legs " + std::to_string(spread.legs.size()) + " type " +
                        std::to_string(spread.strategyType));
    }
    void OpenProjection(const std::string& symbol, const OptionSpread& spread, int) override
    {
        calls.push_back("projection " + symbol + " legs " + std::to_string(spread.legs.size()) + " type " +
                        std::to_string(spread.strategyType));
    }
    std::vector<std::string> calls;
};

// One row of a scan reply. The underlying is read only when Reply builds an option reply, so stock
// rows leave it empty.
struct Row
{
    std::string symbol;
    std::string underlying; // option rows
};

// A reply of the data service to a scan.
std::shared_ptr<CTradeSeekerResponse> Reply(const std::vector<Row>& rows, bool options = false)
{
    // Builds a successful reply. Apart from the symbol a stock row carries no values, although
    // name, last and change are declared as columns; a last price therefore has to come from a
    // streamed quote.
    auto response = std::make_shared<CTradeSeekerResponse>();
    response->ok = 1;
    Json::Value& reply = response->reply;
    reply["Fields"] = options ? "sym,last,change,name,undersym,corp,strike,expiration" : "sym,last,change,name";
    // The order the columns are expected to take on screen, which differs from the order in
    // Fields. For options the expiration is in Fields but not here, so it is data without a column
    // of its own.
    reply["FieldOrder"] = options ? "sym,undersym,corp,strike,name,last,change" : "sym,name,last,change";
    // Created as an array so that a reply without rows carries an empty list; a default
    // Json::Value would be null.
    Json::Value data(Json::arrayValue);
    int strike = 100;
    for (const Row& row : rows)
    {
        Json::Value element;
        element["sym"] = row.symbol;
        if (options)
        {
            element["undersym"] = row.underlying;
            element["corp"] = "C";
            // Strikes count up from 100 in reply order, so the first option row has strike 100,
            // the second 101. The row command test relies on that 100.
            element["strike"] = strike++;
            element["expiration"] = 20300315;
        }
        data.append(element);
    }
    reply["Data"] = data;
    return response;
}

// Makes distinct symbols by counting in base 26: 0 is SAA, 1 is SAB, 26 is SBA and 199 is SHR. The
// second letter runs past Z from 676 rows on. In the table row 0 is the header, so symbol i stands
// in row i + 1.
std::vector<Row> Stocks(int count)
{
    std::vector<Row> rows;
    for (int i = 0; i < count; ++i)
        rows.push_back({std::string("S") + static_cast<char>('A' + i / 26) + static_cast<char>('A' + i % 26), ""});
    return rows;
}

// Hosts one view in a popup window and holds everything the view talks to. Scans are not answered
// by themselves: each started request lands in contexts, and the test decides when, in what order
// and from which thread its reply comes.
class ViewFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureGuiApplication();
        // The user folder outlives the test, so the old value is kept for TearDown to put back;
        // later tests would otherwise go on with this test's temporary folder.
        previousFolder = GetUserFolder();
        SetUserFolder(folder.path.string());
        SetChartShell(&shell);
        // A failure here skips the test body but still runs TearDown, which is why TearDown checks
        // whether there is a view.
        ASSERT_TRUE(host.CreateEx(0, nullptr, "host", WS_POPUP | WS_VISIBLE, CRect(0, 0, 1300, 800), nullptr, 0));
    }
    void TearDown() override
    {
        // The view's window goes before the view object and before its parent window. A test can
        // also end with no view or with a view whose window was not created.
        if (view && view->GetSafeHwnd())
            view->DestroyWindow();
        view.reset();
        host.DestroyWindow();
        // The shell is a member of the fixture, so the global pointer to it is cleared before the
        // fixture goes away.
        SetChartShell(nullptr);
        SetUserFolder(previousFolder);
        // Waited for after the view is gone but while the feed, the shell and the recorded
        // contexts still exist.
        feed.WaitIdle();
        uitest::Pump(0);
    }
    // The callbacks hold this and the address of the feed, so a view built with them must not
    // outlive the fixture. Two views may share them; their scans then end up in the same contexts
    // list.
    TradeSeekerView::Services Services()
    {
        TradeSeekerView::Services services;
        services.feed = &feed;
        services.sessionToken = [this]
        {
            // The exchange empties onToken before the old function runs, so it runs once even if
            // it leads to another look-up of the token.
            if (onToken)
                std::exchange(onToken, nullptr)();
            return token;
        };
        services.startScan = [this](std::shared_ptr<TradeSeekerContext> context)
        {
            // Recorded before a possible immediate answer, so contexts.back() is already the
            // request being answered.
            contexts.push_back(context);
            // This is the fastest reply there can be: it arrives inside startScan, before the view
            // has returned from starting the scan. The value stays set, so later scans of the same
            // test would be answered too.
            if (answerAtOnce)
                context->OnResponse(answerAtOnce);
            // The start itself succeeds in every test here; a failed scan is played by a reply
            // whose ok is 0.
            return true;
        };
        services.openFile = [this](const std::string& path) { opened.push_back(path); };
        services.report = [this](const std::string& text) { reports.push_back(text); };
        return services;
    }
    // Creates the view but does not open it; tests call AfterOpening themselves so that they can
    // change the record first. A failed assertion in this helper returns from the helper, not from
    // the calling test.
    void MakeView(int channel = -1)
    {
        view = std::make_unique<TradeSeekerView>(channel, Services());
        ASSERT_TRUE(view->Create(nullptr, "matrix", WS_CHILD | WS_VISIBLE, CRect(0, 0, 1280, 760), &host, 100));
    }
    // The reply arrives on a worker thread, as the data service's does.
    void Answer(const std::shared_ptr<TradeSeekerContext>& context, std::shared_ptr<CTradeSeekerResponse> reply)
    {
        // Capturing by reference works because the worker is joined before Answer returns. By then
        // the reply is handed over but not shown: the view shows it once the UI thread handles its
        // messages.
        std::thread worker([&] { context->OnResponse(reply); });
        worker.join();
    }
    // Pumps messages until the view stops waiting. A failed scan ends the waiting as well, so
    // tests check the row count too.
    bool Shown()
    {
        return uitest::PumpUntil([&] { return !view->IsWaiting(); }, 5000);
    }
    // Opens the view, which starts its scan, and answers the newest request. Meant for the first
    // scan of a view; later scans are answered with Answer and Shown.
    void RunAndAnswer(const std::vector<Row>& rows, bool options = false)
    {
        view->AfterOpening(1);
        ASSERT_FALSE(contexts.empty());
        Answer(contexts.back(), Reply(rows, options));
        ASSERT_TRUE(Shown());
    }
    // Asks the view for the cell as the table would when drawing, without needing a paint. Row 0
    // holds the headers and the first result is row 1.
    std::string Cell(int row, int column)
    {
        CGridCell cell;
        view->OnGetCellInfo(row, column, cell);
        return cell.GetText();
    }
    // The position among the displayed keys is also the table's column number. It is -1 for a
    // column that is not shown, and the callers do not check for that.
    int ColumnOf(const std::string& key)
    {
        const auto& keys = view->GetRecord().displayedColumnKeys;
        for (std::size_t i = 0; i < keys.size(); ++i)
            if (keys[i] == key)
                return static_cast<int>(i);
        return -1;
    }
    // The picture itself is dropped. Painting makes the table report its visible rows, and the
    // view subscribes to quotes for those, so tests paint before they count handles or push a
    // price.
    void Paint() { uitest::PrintWindowToImage(view->GetTable()); }
    // Streams a last price to a shown row's symbol and waits for the table to repaint it.
    void StreamLast(const std::string& symbol, double last)
    {
        // The order matters: the paint subscribes the row, the wait lets the feed finish with
        // that, and only then is the repaint count noted. Noted earlier, a repaint caused by the
        // subscription could pass for the one this price brings.
        Paint();
        ASSERT_TRUE(uitest::PumpUntil([&] { return feed.WaitIdle(10); }, 20000));
        CFakeFeed::Quote quote;
        quote.last = last;
        quote.time = 1000;
        const int repaints = view->GetRepaintCount();
        feed.PushQuote(symbol, quote);
        ASSERT_TRUE(uitest::PumpUntil([&] { return view->GetRepaintCount() > repaints; }, 5000));
    }
    // A press, one move with the button held, and the release there.
    void DragBy(CPoint from, CSize by)
    {
        uitest::SendMouseDown(view->GetTable(), MK_LBUTTON, from);
        uitest::SendMouseMove(view->GetTable(), from + by, MK_LBUTTON);
        uitest::SendMouseUp(view->GetTable(), MK_LBUTTON, from + by);
    }

    testsupport::TempFolder folder;
    std::string previousFolder;
    RecordingShell shell;
    CFakeFeed feed;
    CWnd host;
    std::string token = "session-1";
    // Runs once at the next look-up of the session token (as a scan starts).
    std::function<void()> onToken;
    std::shared_ptr<CTradeSeekerResponse> answerAtOnce;
    std::vector<std::shared_ptr<TradeSeekerContext>> contexts;
    std::vector<std::string> opened;
    std::vector<std::string> reports;
    // Declared last and so destroyed first, ahead of the feed, the shell and the host it refers
    // to.
    std::unique_ptr<TradeSeekerView> view;
};

TEST_F(ViewFixture, ANewViewRunsTheDefaultScanAndShowsItsRows)
{
    MakeView();
    EXPECT_EQ(view->GetViewKind(), 5);
    view->AfterOpening(1);
    ASSERT_EQ(contexts.size(), 1u);
    EXPECT_EQ(contexts[0]->GetRequest().criteria.scanNumbers[0], 660);
    EXPECT_EQ(contexts[0]->GetRequest().sessionToken, "session-1");
    std::string caption;
    // The view puts its scan's name on the parent window, so the caption is read from the host;
    // the view itself was created with the title "matrix".
    host.GetWindowText(caption);
    EXPECT_EQ(caption, "Matrix: Basic Scan: Top Point Gainers");
    EXPECT_TRUE(view->IsWaiting());
    EXPECT_TRUE(view->IsRerunTimerRunning());
    // While the first scan runs the table holds the header row alone.
    EXPECT_EQ(view->GetTable()->GetRowCount(), 1);

    // Four reply rows with AAA twice leave three results, which with the header make the four
    // table rows expected below.
    Answer(contexts[0], Reply({{"AAA", ""}, {"BBB", ""}, {"AAA", ""}, {"CCC", ""}}));
    // Shown at once, before any paint: no quote is taken until the table reports its visible rows.
    view->SendMessage(TradeSeekerView::kPendingMessage);
    EXPECT_FALSE(view->IsWaiting());
    EXPECT_EQ(view->GetQuoteHandleCount(), 0u);
    EXPECT_EQ(view->GetRecord().displayedColumnKeys, (std::vector<std::string>{"sym", "name", "last", "change"}));
    // The repeated symbol takes no row: the last reply row is still shown.
    EXPECT_EQ(view->GetTable()->GetRowCount(), 4);
    EXPECT_EQ(Cell(1, 0), "AAA");
    EXPECT_EQ(Cell(3, 0), "CCC");
    EXPECT_EQ(Cell(0, 1), "Name");
    // Striped in pairs of rows.
    CGridCell first;
    CGridCell third;
    // Row 1 is compared with row 3 because the colour changes after each second row: rows 1 and 2
    // look alike, row 3 starts the next stripe.
    view->OnGetCellInfo(1, 1, first);
    view->OnGetCellInfo(3, 1, third);
    EXPECT_NE(first.GetBackClr(), third.GetBackClr());
}

// The text is expected in column 7, but a stock reply from the helper has just four columns, so
// both column lists are replaced by eight. The two table rows are the header and the "(none)" row.
TEST_F(ViewFixture, AnEmptyResultShowsOneRowReadingNone)
{
    MakeView();
    view->AfterOpening(1);
    auto reply = Reply({});
    reply->reply["FieldOrder"] = "sym,name,last,change,high,low,open,vol";
    reply->reply["Fields"] = "sym,name,last,change,high,low,open,vol";
    Answer(contexts[0], reply);
    ASSERT_TRUE(Shown());
    EXPECT_EQ(view->GetTable()->GetRowCount(), 2);
    EXPECT_EQ(Cell(1, 7), "(none)");
    EXPECT_EQ(Cell(1, 0), "");
}

TEST_F(ViewFixture, ARepliesOfAnEarlierScanIsNeverShown)
{
    MakeView();
    view->AfterOpening(1);
    const TradeSeekerRequest first = contexts[0]->GetRequest();
    // The user changes a filter while the request runs.
    TradeSeekerCriteria changed = view->GetCriteria();
    changed.earnings.earningsOn = true;
    // The premise of the test: the two criteria compare equal and still give different queries. A
    // view that told scans apart by comparing criteria alone would take the first reply for the
    // new one's.
    ASSERT_TRUE(changed == first.criteria) << "a filter the criteria comparison does not look at";
    ASSERT_NE(BuildScanQuery(changed), BuildScanQuery(first.criteria));
    view->OnCriteriaChanged(changed, TradeSeekerCriteria::MODIFY_ALL);
    ASSERT_EQ(contexts.size(), 2u);

    // The old request was detached; its reply, even handed in directly, is dropped.
    Answer(contexts[0], Reply(Stocks(3)));
    // Calls the view directly, past the detached context, so that the view's own check of the
    // request is tested and not just the detaching.
    view->OnScanResult(first, *std::make_shared<TradeSeekerResponse>());
    uitest::Pump(50);
    EXPECT_TRUE(view->IsWaiting());
    EXPECT_EQ(view->GetPendingBits(), 0u);

    // A reply sent in another session is dropped too.
    TradeSeekerRequest otherSession = contexts[1]->GetRequest();
    // A copy of the current request that differs in the token alone, so the session is the one
    // thing that can make the view drop it.
    otherSession.sessionToken = "session-0";
    view->OnScanResult(otherSession, TradeSeekerResponse());
    EXPECT_EQ(view->GetPendingBits(), 0u);

    // After the dropped replies the proper one must still get through. Two rows instead of three
    // tell which reply is on screen.
    Answer(contexts[1], Reply(Stocks(2)));
    ASSERT_TRUE(Shown());
    EXPECT_EQ(view->GetResultRowCount(), 2u);
}

// The old scan's reply arriving while a changed scan starts, as the new request is being
// recorded: it is still the old one's and is never shown as the new result.
TEST_F(ViewFixture, AnOldReplyArrivingAsAChangedScanStartsIsNotShown)
{
    MakeView();
    view->AfterOpening(1);
    TradeSeekerCriteria changed = view->GetCriteria();
    changed.scanNumbers[0] = 670;
    const std::shared_ptr<TradeSeekerContext> old = contexts[0];
    // The token is looked up in the middle of OnCriteriaChanged, so this reply hits the view after
    // it has begun to change scans and before startScan has recorded the new context.
    onToken = [&] { old->OnResponse(Reply(Stocks(3))); };
    view->OnCriteriaChanged(changed, TradeSeekerCriteria::MODIFY_ALL);
    // Services empties the function when it runs it, so an empty onToken proves that the old reply
    // really came at that moment.
    ASSERT_FALSE(onToken) << "the reply came in while the scan started";
    ASSERT_EQ(contexts.size(), 2u);
    uitest::Pump(50);
    EXPECT_TRUE(view->IsWaiting());
    EXPECT_EQ(view->GetResultRowCount(), 0u);

    Answer(contexts[1], Reply(Stocks(2)));
    ASSERT_TRUE(Shown());
    EXPECT_EQ(view->GetResultRowCount(), 2u);
}

// The new reply arrives before OnCriteriaChanged has returned. If the view threw away the old
// pending result after starting the new scan instead of before, it would lose the new reply as
// well and wait until Shown times out.
TEST_F(ViewFixture, AFastReplyToAChangedScanIsNotDroppedWithTheOldResult)
{
    MakeView();
    view->AfterOpening(1);
    // The first result is announced but not yet shown when the criteria change.
    Answer(contexts[0], Reply(Stocks(5)));
    ASSERT_NE(view->GetPendingBits(), 0u);
    TradeSeekerCriteria changed = view->GetCriteria();
    changed.scanNumbers[0] = 670;
    // Set after the view has opened, so the first scan is not answered by it. Two rows against the
    // old five show whose result won.
    answerAtOnce = Reply(Stocks(2));
    view->OnCriteriaChanged(changed, TradeSeekerCriteria::MODIFY_ALL);
    ASSERT_TRUE(Shown());
    EXPECT_EQ(view->GetResultRowCount(), 2u);
}

TEST_F(ViewFixture, TheOldScansAnnouncedEndDoesNotEndTheChangedScan)
{
    auto failed = std::make_shared<CTradeSeekerResponse>();
    failed->ok = 0;
    uitest::SymbolChangeScenario scenario;
    scenario.start = [&]
    {
        // Start may run again for another order of the steps, so it first removes the view of the
        // run before.
        if (view && view->GetSafeHwnd() != nullptr)
            view->DestroyWindow();
        view.reset();
        // Emptied so that index 0 is this run's old scan and index 1 its changed one, as the steps
        // below assume.
        contexts.clear();
        MakeView();
        view->AfterOpening(1);
        ASSERT_EQ(contexts.size(), 1u);
        // The first scan fails; the view has not yet handled its end when the user moves on.
        Answer(contexts[0], failed);
        // Nothing has been pumped since the failure, so its end is still waiting to be handled
        // when the criteria change.
        ASSERT_NE(view->GetPendingBits(), 0u);
    };
    scenario.change = [&]
    {
        TradeSeekerCriteria changed = view->GetCriteria();
        changed.scanNumbers[0] = 670;
        view->OnCriteriaChanged(changed, TradeSeekerCriteria::MODIFY_ALL);
        ASSERT_EQ(contexts.size(), 2u);
        // Checked before and after pumping: first that the change itself did not apply the old
        // end, then that a message still queued for it finds nothing to do.
        EXPECT_TRUE(view->IsWaiting()) << "the old scan's end ended the new one";
        uitest::Pump(50);
        EXPECT_TRUE(view->IsWaiting()) << "the old scan's end ended the new one";
    };
    scenario.steps = {
        {"old scan's late reply", [&] { Answer(contexts[0], Reply(Stocks(3))); }},
        {"new scan's reply", [&] { Answer(contexts[1], Reply(Stocks(2))); }},
    };
    // Ready when the view stops waiting; only the reply in contexts[1] may bring that about, in
    // whichever order the two steps run.
    scenario.ready = [&] { return !view->IsWaiting(); };
    scenario.check = [&]
    {
        EXPECT_EQ(view->GetCriteria().scanNumbers[0], 670);
        EXPECT_EQ(view->GetResultRowCount(), 2u);
    };
    scenario.timeoutMs = 5000;
    uitest::RunSymbolChangeInEveryOrder(scenario);
}

TEST_F(ViewFixture, AFailedScanEndsTheScanAndTheTimerRunsOn)
{
    MakeView();
    RunAndAnswer(Stocks(3));
    view->OnCriteriaChanged(view->GetCriteria(), TradeSeekerCriteria::MODIFY_ALL); // same criteria: rows stay
    EXPECT_EQ(view->GetResultRowCount(), 3u);
    // The three results are still held, but during the rerun the table shows just its header.
    EXPECT_EQ(view->GetTable()->GetRowCount(), 1);
    auto failed = std::make_shared<CTradeSeekerResponse>();
    failed->ok = 0;
    Answer(contexts.back(), failed);
    ASSERT_TRUE(Shown());
    EXPECT_FALSE(view->GetThrobber().IsWindowVisible());
    // The failure drops the old results and leaves the header and one row with no result behind
    // it.
    EXPECT_EQ(view->GetTable()->GetRowCount(), 2);
    EXPECT_EQ(view->GetResultRowCount(), 0u);
    EXPECT_TRUE(view->IsRerunTimerRunning());
    // The timer's next run starts a new request.
    view->SendMessage(WM_TIMER, TradeSeekerView::kRerunTimerId);
    // The opening, the repeated criteria and the timer have each started one scan.
    EXPECT_EQ(contexts.size(), 3u);
    EXPECT_TRUE(view->IsWaiting());
}

TEST_F(ViewFixture, ScrollingSubscribesExactlyTheVisibleRows)
{
    MakeView();
    RunAndAnswer(Stocks(200));
    Paint();
    const int first = view->GetVisibleFirstRow();
    const int last = view->GetVisibleLastRow();
    // Guards the rest of the test: more than a handful of rows must fit, and far fewer than the
    // 200 results, or the counts below would prove nothing.
    ASSERT_EQ(first, 1);
    ASSERT_GT(last, 5);
    ASSERT_LT(last, 100);
    // Both ends count, so rows 1 to 30 would need 30 handles.
    EXPECT_EQ(view->GetQuoteHandleCount(), static_cast<std::size_t>(last - first + 1));
    EXPECT_TRUE(view->GetRowQuote(first));
    EXPECT_FALSE(view->GetRowQuote(last + 1));

    view->GetTable()->OnVScroll(SB_PAGEDOWN, 0);
    // Scrolling alone is not enough; the paint reports the new range, and then the rows that left
    // it give up their quotes.
    Paint();
    EXPECT_GT(view->GetVisibleFirstRow(), first);
    EXPECT_EQ(view->GetQuoteHandleCount(),
              static_cast<std::size_t>(view->GetVisibleLastRow() - view->GetVisibleFirstRow() + 1));
    EXPECT_FALSE(view->GetRowQuote(first));
    EXPECT_TRUE(view->GetRowQuote(view->GetVisibleFirstRow()));

    // While the frame is resized the change waits for the end of the resize.
    view->OnBeginSizeMove();
    view->GetTable()->OnVScroll(SB_TOP, 0);
    Paint();
    // Row 1 has been painted again but has no quote until the resize ends. OnEndSizeMove then
    // catches up without another paint.
    EXPECT_FALSE(view->GetRowQuote(1));
    view->OnEndSizeMove();
    EXPECT_TRUE(view->GetRowQuote(1));
}

TEST_F(ViewFixture, AChangedLastIsHighlightedForTwoSeconds)
{
    MakeView();
    RunAndAnswer(Stocks(3));
    // SAB is the second of the three symbols and so stands in table row 2.
    StreamLast("SAB", 10);
    const QuoteHandle handle = view->GetRowQuote(2);
    ASSERT_TRUE(handle);
    const int lastColumn = ColumnOf("last");
    CGridCell cell;
    view->OnGetCellInfo(2, lastColumn, cell);
    EXPECT_EQ(cell.GetText(), "10.00");
    EXPECT_EQ(cell.GetBackClr(), GetColorScheme().markedCellBackground);
    // The highlight ends at a tick after its window closed.
    ASSERT_TRUE(uitest::PumpUntil(
        [&]
        {
            // The quote's lock is held just for the read and released before pumping goes on. The
            // 6000 limit leaves room beyond the two seconds the highlight lasts.
            handle->Lock();
            const bool watching = handle->IsWatching(5);
            handle->Unlock();
            return !watching;
        },
        6000));
}

TEST_F(ViewFixture, HeaderClicksCycleTheSortAndCtrlAddsKeys)
{
    MakeView();
    RunAndAnswer(Stocks(3));
    const int sym = ColumnOf("sym");
    const int name = ColumnOf("name");
    // Writes the sort keys as one text in order of priority, such as "sym+ name- ", with + for
    // ascending and a space after each key.
    const auto keys = [&]
    {
        std::string text;
        for (const TradeSeekerSortKey& key : view->GetCriteria().sortKeys)
            text += key.key + (key.ascending ? "+ " : "- ");
        return text;
    };
    CRect header;
    ASSERT_TRUE(view->GetTable()->GetCellRect(0, sym, &header));
    // The first click goes through the mouse to show that the header is wired to the sort; the
    // following ones call OnHeaderSort directly.
    uitest::SendClick(view->GetTable(), MK_LBUTTON, header.CenterPoint());
    EXPECT_EQ(keys(), "sym+ ");
    // Sorting is left to the scan: each change of the keys sends a new request whose query carries
    // "sortby", and the part disappears once no key is left.
    EXPECT_EQ(contexts.size(), 2u);
    EXPECT_NE(BuildScanQuery(contexts.back()->GetRequest().criteria).find("sortby"), std::string::npos);
    view->OnHeaderSort(sym, false);
    EXPECT_EQ(keys(), "sym- ");
    view->OnHeaderSort(sym, false);
    EXPECT_EQ(keys(), "");
    EXPECT_EQ(BuildScanQuery(contexts.back()->GetRequest().criteria).find("sortby"), std::string::npos);

    // Ctrl builds a sort on several columns.
    Answer(contexts.back(), Reply(Stocks(3)));
    ASSERT_TRUE(Shown());
    view->OnHeaderSort(sym, false);
    view->OnHeaderSort(name, true);
    EXPECT_EQ(keys(), "sym+ name+ ");
    Answer(contexts.back(), Reply(Stocks(3)));
    ASSERT_TRUE(Shown());
    // The table's own sort marks, given by column number, are read after the reply to the sorted
    // scan has been shown.
    EXPECT_EQ(view->GetTable()->GetSortKeys(),
              (std::vector<GridSortKey>{{sym, true}, {name, true}}));
    // With Ctrl a key keeps its place while it turns from ascending to descending, and the next
    // click removes it without touching the others.
    view->OnHeaderSort(sym, true);
    EXPECT_EQ(keys(), "sym- name+ ");
    view->OnHeaderSort(sym, true);
    EXPECT_EQ(keys(), "name+ ");

    // "Last" is not sortable: nothing changes and no scan starts.
    const std::size_t scans = contexts.size();
    EXPECT_FALSE(view->OnHeaderSort(ColumnOf("last"), false));
    EXPECT_EQ(contexts.size(), scans);
}

TEST_F(ViewFixture, RowMenuOfAnOptionScanAndItsCommands)
{
    MakeView(2);
    TradeSeekerCriteria criteria = view->GetCriteria();
    criteria.scanNumbers[0] = 2003820;
    // Written straight into the record before the view opens, so the first scan already runs with
    // it and no second request is needed.
    view->GetRecord().criteria = criteria;
    RunAndAnswer({{"XYZ/1", "XYZ"}, {"XYZ/2", "XYZ"}, {"ABC/1", "ABC"}}, true);
    // Three option rows over two underlyings, XYZ and ABC.
    EXPECT_EQ(view->GetUnderlyingRowCount(), 2u);

    HMENU menu = view->MakeRowMenu(true);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(::GetMenuItemID(menu, 0), 34582u);
    EXPECT_EQ(::GetMenuItemID(menu, 1), 34583u);
    // GetMenuState answers -1 for a command the menu does not contain, so these two lines check
    // that the commands are absent, not that they are greyed.
    EXPECT_EQ(::GetMenuState(menu, 34465, MF_BYCOMMAND), static_cast<UINT>(-1));
    EXPECT_EQ(::GetMenuState(menu, 34511, MF_BYCOMMAND), static_cast<UINT>(-1));
    ::DestroyMenu(menu);
    // With trading switched off the menu no longer begins with 34582. The flag goes back on before
    // the row commands run.
    feed.SetTradingFlag(false);
    menu = view->MakeRowMenu(false);
    EXPECT_NE(::GetMenuItemID(menu, 0), 34582u);
    EXPECT_NE(::GetMenuState(menu, 34465, MF_BYCOMMAND), static_cast<UINT>(-1));
    ::DestroyMenu(menu);
    feed.SetTradingFlag(true);

    const std::string option = view->FindRow(1)->quoteSymbol;
    view->RunRowCommand(34470, 1);
    view->RunRowCommand(34474, 1);
    view->RunRowCommand(34582, 1);
    view->RunRowCommand(34468, 3);
    // Row commands of an option scan act on the underlying: rows 1 and 3 give XYZ and ABC. The
    // final 2 is the link channel the view was made with.
    EXPECT_EQ(shell.calls,
              (std::vector<std::string>{"risk XYZ legs 1 type 25", "projection XYZ legs 1 type 25",
                                        "option ticket XYZ 0 C 100", "view 34468 ABC 2"}));
    // Saving to the scan list gives the underlyings, one per option row.
    EXPECT_EQ(view->BuildSymbolList("\r\n", true), "XYZ\r\nXYZ\r\nABC\r\n");
    EXPECT_EQ(view->BuildSymbolList("\n", false).substr(0, option.size()), option);
}

// Command 34474 opened a projection in the option scan; for a stock row it is passed on as a plain
// view command with the symbol and channel 1.
TEST_F(ViewFixture, StockRowCommandsGoToTheShell)
{
    MakeView(1);
    RunAndAnswer(Stocks(3));
    view->RunRowCommand(34583, 2);
    view->RunRowCommand(34465, 1);
    view->RunRowCommand(34474, 1);
    EXPECT_EQ(shell.calls, (std::vector<std::string>{"stock ticket SAB 2 0 no prices", "view 34465 SAA 1",
                                                     "view 34474 SAA 1"}));
}

TEST_F(ViewFixture, ExportsAreWrittenThenOpenedAndAFailedOneIsReported)
{
    MakeView();
    RunAndAnswer(Stocks(3));
    view->OnSaveResults(TradeSeekerView::SAVE_TO_TEXT);
    ASSERT_EQ(opened.size(), 1u);
    const std::filesystem::path path(opened[0]);
    EXPECT_EQ(path.parent_path(), folder.path);
    EXPECT_EQ(path.extension(), ".txt");
    const std::string stem = path.stem().string();
    // Checks the form of the name and not its value: fourteen characters, none of them something
    // other than a digit.
    EXPECT_EQ(stem.size(), 14u);
    EXPECT_EQ(stem.find_first_not_of("0123456789"), std::string::npos);
    // Opened in binary so that the line ends are compared byte for byte. Each symbol has one, the
    // last included.
    std::ifstream file(path, std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    EXPECT_EQ(content.str(), "SAA\r\nSAB\r\nSAC\r\n");

    // The list folder does not exist: nothing is opened, the user is told.
    view->OnSaveResults(TradeSeekerView::SAVE_TO_LIST);
    EXPECT_EQ(opened.size(), 1u);
    ASSERT_EQ(reports.size(), 1u);
    // With the folder in place the same command succeeds; the view does not create it on its own.
    std::filesystem::create_directory(folder.path / "Import Lists");
    view->OnSaveResults(TradeSeekerView::SAVE_TO_LIST);
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(std::filesystem::path(opened[1]).parent_path(), folder.path / "Import Lists");

    // This target is the scan list on the panel and not a file. There the symbols are separated by
    // line ends, with none after the last.
    view->OnSaveResults(TradeSeekerView::SAVE_TO_SCAN_LIST);
    std::string list;
    view->GetPanel()->GetScanListControl().GetWindowText(list);
    EXPECT_EQ(list, "SAA\nSAB\nSAC");
    EXPECT_TRUE(view->GetPanel()->IsModified());
}

TEST_F(ViewFixture, ThePageRecordRoundTrips)
{
    MakeView(3);
    // The values differ from what a new view has, such as 670 against 660, so a load that did
    // nothing could not pass.
    view->GetRecord().criteria.scanNumbers[0] = 670;
    view->GetRecord().criteria.price.minPrice = 7.5;
    view->GetPanel()->OnToggleExpanded();
    view->GetPanel()->SelectPageByKind(0);
    const std::string path = folder.File("page.kvp");
    {
        // The block closes the store before the same file is opened for reading below.
        CFlexiStore store;
        ASSERT_TRUE(store.Open(path, CFlexiStore::modeWrite));
        view->SaveSettings(store);
        store.Close();
    }
    // Made without a link channel, so the 3 expected later can only come from the saved record.
    TradeSeekerView restored(-1, Services());
    ASSERT_TRUE(restored.Create(nullptr, "restored", WS_CHILD | WS_VISIBLE, CRect(0, 0, 1200, 700), &host, 101));
    {
        CFlexiStore store;
        ASSERT_TRUE(store.Open(path, CFlexiStore::modeRead));
        restored.LoadSettings(store, 1);
    }
    EXPECT_EQ(restored.GetCriteria().scanNumbers[0], 670);
    EXPECT_EQ(restored.GetCriteria().price.minPrice, 7.5);
    EXPECT_EQ(restored.GetLinkChannel(), 3);
    EXPECT_EQ(restored.GetRecord().panelExpanded, view->GetRecord().panelExpanded);
    EXPECT_EQ(restored.GetPanel()->ActivePageKind(), 0);
    std::string shown;
    // Reads the control and not the criteria, to show that loading also fills the panel; 7.5
    // appears there as "7.50".
    restored.GetPanel()->FindControl(4081)->GetWindowText(shown);
    EXPECT_EQ(shown, "7.50");
    // A restored view runs its saved scan.
    EXPECT_EQ(contexts.back()->GetRequest().criteria.scanNumbers[0], 670);
    // TearDown knows only the fixture's own view, so this one is destroyed here, while its parent
    // window still exists.
    restored.DestroyWindow();
}

TEST_F(ViewFixture, CollapsingThePanelMovesTheTableUp)
{
    MakeView();
    CRect before;
    view->GetTable()->GetWindowRect(&before);
    view->GetPanel()->OnToggleExpanded();
    CRect after;
    view->GetTable()->GetWindowRect(&after);
    // One toggle from the state a new view opens in. The test is for a difference, so a move in
    // either direction satisfies it.
    EXPECT_NE(after.top, before.top);
    MINMAXINFO info{};
    view->SendMessage(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    // The structure was zeroed before, so this size can only have been filled in by the view's
    // handler.
    EXPECT_EQ(info.ptMinTrackSize, CPoint(415, 260));
}
} // namespace tradeseekerview_test

namespace tradeseekerview_test
{
// Records what an update handler decides.
class RecordingCmdUI : public CCmdUI
{
public:
    explicit RecordingCmdUI(UINT id) { m_nID = id; }
    void Enable(BOOL on = TRUE) override
    {
        enabled = on != FALSE;
        // Tells a command that was switched off from one the handler did not decide about; enabled
        // is false in both cases.
        touched = true;
    }
    bool enabled = false;
    bool touched = false;
};

TEST_F(ViewFixture, EditCommandsFollowThePanelAndTheScanListFocus)
{
    MakeView();
    RunAndAnswer(Stocks(3));
    const auto update = [&](UINT id)
    {
        RecordingCmdUI ui(id);
        // Asks the view for the state of one command the way a menu or toolbar does, then returns
        // the recorder by value.
        view->OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &ui, nullptr);
        return ui;
    };
    // Collapsed: cut, copy and paste are off; select all is left alone.
    ASSERT_FALSE(view->GetRecord().panelExpanded);
    EXPECT_FALSE(update(57635).enabled);
    EXPECT_FALSE(update(57634).enabled);
    EXPECT_FALSE(update(57637).enabled);
    EXPECT_FALSE(update(57642).touched);

    view->GetPanel()->OnToggleExpanded();
    SymbolListEditControl& list = view->GetPanel()->GetScanListControl();
    list.SetWindowText("IBM\r\nXOM");
    list.SetFocus();
    // Selects "IBM". The list has the focus and a selection, and with that cut and copy act on the
    // list.
    list.SetSel(0, 3);
    EXPECT_TRUE(update(57635).enabled);
    EXPECT_TRUE(update(57634).enabled);
    EXPECT_TRUE(update(57642).enabled);

    // Away from the scan list, Copy and Select All act on the table.
    view->GetTable()->SetFocus();
    // Copy is off because no table row is selected yet; after Select All has taken the three rows
    // it is on again.
    EXPECT_FALSE(update(57635).enabled);
    EXPECT_FALSE(update(57634).enabled);
    view->OnCmdMsg(57642, CN_COMMAND, nullptr, nullptr);
    EXPECT_EQ(view->GetTable()->GetSelectedRows().size(), 3u);
    EXPECT_TRUE(update(57634).enabled);
    view->OnCmdMsg(57634, CN_COMMAND, nullptr, nullptr);
    // One line per selected row (the symbol column is the fixed one and is not selected).
    const std::string copied = GetClipboardText();
    EXPECT_EQ(std::count(copied.begin(), copied.end(), '\n'), 3);
}

TEST_F(ViewFixture, ABurstOfQuoteCallbacksPostsOneMessage)
{
    MakeView();
    RunAndAnswer(Stocks(3));
    // The first paint's subscriptions bring callbacks of their own. They must have settled, or
    // their pending bits would be counted with the burst.
    ASSERT_TRUE(uitest::PumpUntil([&] { return feed.WaitIdle(10); }, 20000));
    uitest::Pump(300);
    ASSERT_EQ(view->GetPendingBits(), 0u);
    const int before = view->GetRepaintCount();
    std::thread feedThread(
        [&]
        {
            for (int i = 0; i < 50; ++i)
                view->OnRowQuote(nullptr);
        });
    // The UI thread is blocked in join and pumps nothing, so all 50 callbacks meet an unhandled
    // message and leave just the one bit set.
    feedThread.join();
    EXPECT_EQ(view->GetPendingBits(), TradeSeekerView::kPendingQuotes);
    // One message clears the word, and the burst costs one repaint.
    ASSERT_TRUE(uitest::PumpUntil([&] { return view->GetPendingBits() == 0; }, 5000));
    view->ExpireHighlights();
    const int after = view->GetRepaintCount();
    // The repaint may come while pumping or from the ExpireHighlights call; together they may make
    // one. The second call finds nothing left to repaint.
    EXPECT_EQ(after, before + 1);
    view->ExpireHighlights();
    EXPECT_EQ(view->GetRepaintCount(), after);
}


TEST_F(ViewFixture, ResultRowsDragTheirTextOutAndOnlyColumnsResize)
{
    MakeView();
    RunAndAnswer(Stocks(3));
    StreamLast("SAB", 10);
    CGridCtrl& table = *view->GetTable();
    EXPECT_FALSE(table.GetTitleTips());
    EXPECT_FALSE(table.GetRowResize());
    EXPECT_TRUE(table.GetColumnResize());
    EXPECT_TRUE(table.GetDragAndDrop());
    std::vector<std::string> dragged;
    // Replaces the real drag, which would run a loop of its own, and keeps the text that would
    // have been offered.
    table.startDrag = [&](CWnd*, const CDropData& data, DROPEFFECT)
    {
        dragged.push_back(data.text);
        return DROPEFFECT_COPY;
    };
    const int sym = ColumnOf("sym");
    const int last = ColumnOf("last");
    CRect cell;
    ASSERT_TRUE(table.GetCellRect(2, last, &cell));
    // The row is selected first so that the press lands inside the selection and the move drags it
    // out instead of selecting cells.
    table.SetSelectedRange(CCellRange(2, 0, 2, table.GetColumnCount() - 1));
    ASSERT_EQ(table.GetSelectedRows(), std::vector<int>{2});
    DragBy(cell.CenterPoint(), CSize(0, 40));
    ASSERT_EQ(dragged.size(), 1u);
    EXPECT_NE(dragged[0].find("10.00"), std::string::npos) << dragged[0];

    // The first row's lower edge in the fixed column stays put; a header edge moves.
    CRect rowHead;
    ASSERT_TRUE(table.GetCellRect(1, 0, &rowHead));
    const int height = table.GetRowHeight(1);
    // One pixel inside the lower edge, where a row border would be gripped if rows could be
    // resized.
    DragBy(CPoint(rowHead.CenterPoint().x, rowHead.bottom - 1), CSize(0, 21));
    EXPECT_EQ(table.GetRowHeight(1), height);
    CRect header;
    ASSERT_TRUE(table.GetCellRect(0, sym, &header));
    const int width = table.GetColumnWidth(sym);
    // The same grip on a column border does work, and the width grows by exactly the 25 pixels of
    // the drag.
    DragBy(CPoint(header.right - 1, header.CenterPoint().y), CSize(25, 0));
    EXPECT_EQ(table.GetColumnWidth(sym), width + 25);
    EXPECT_EQ(contexts.size(), 1u) << "a resized header does not sort";
}
} // namespace tradeseekerview_test
