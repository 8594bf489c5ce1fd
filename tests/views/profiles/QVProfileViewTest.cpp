/*
 * Tests the profile table through a real view in a hidden host window, with a fake feed behind it.
 * Typing a symbol into a row queues that row's cells, and each timer step then starts them one at
 * a time, so the tests call OnTimerStep themselves instead of waiting for a timer. They check that
 * the work stays with its row through sorting, that empty rows keep their place at the end, and
 * that saved settings bring back symbols and queue them again.
 */
#include "views/profiles/QVProfileView.h"

#include "core/data/DataSet.h"
#include "core/store/FlexiStore.h"
#include "platform/base/UiThread.h"
#include "tests/core/FlexiStoreTestSupport.h"
#include "tests/fakes/FakeFeed.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qvviewtest
{
// Holds one view per test. The feed is the first member, so it is destroyed last, after the view
// and the host that may still refer to it.
class QVProfileViewTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureGuiApplication();
        ASSERT_TRUE(host.CreateEx(0, nullptr, "host", WS_POPUP, CRect(0, 0, 1200, 600), nullptr, 0));
        view = std::make_unique<CQVProfileView>(-1, &feed);
        ASSERT_TRUE(view->Create(nullptr, "QSL Profile", WS_CHILD | WS_VISIBLE, CRect(0, 0, 1200, 600), &host,
                                 0xE900));
    }
    // The child window goes before its host, and the view object only after its window. WaitIdle
    // comes last, so loads started by the test are finished before the feed itself is destroyed.
    void TearDown() override
    {
        if (view && view->GetSafeHwnd())
            view->DestroyWindow();
        view.reset();
        host.DestroyWindow();
        ASSERT_TRUE(feed.WaitIdle());
    }
    CMXTableCtrl& Table() { return view->GetInfo().GetTable(); }
    // Gives null if the row at this index is not a CQVProfileRow. The index is the place on
    // screen, so after a sort it can mean another row.
    CQVProfileRow* Row(int displayIndex)
    {
        return dynamic_cast<CQVProfileRow*>(Table().GetRowAt(displayIndex));
    }
    // Types into the symbol column as the in-place edit does.
    void TypeSymbol(int displayIndex, const std::string& symbol)
    {
        Table().GetColumnParser(0)->ApplyEdit(displayIndex, Table().GetRowAt(displayIndex), symbol);
    }
    // Timer steps until the queue is done; the number of steps taken.
    int RunQueue(int limit = 1000)
    {
        // The limit turns a queue that never empties into a failed check instead of a test that
        // hangs.
        int steps = 0;
        while (view->GetInfo().IsQueueRunning() && steps < limit)
        {
            view->GetInfo().OnTimerStep();
            ++steps;
        }
        return steps;
    }
    static int CellCount(const CQVProfileRow* row) { return static_cast<int>(row->cells.size()); }
    // Every cell of the row loads the row's own symbol.
    static bool CellsFollowSymbol(const CQVProfileRow* row)
    {
        // A row without cells passes as well, so callers also check the number of cells.
        for (const auto& [id, cell] : row->cells)
            if (!cell->GetDataSet() || cell->GetDataSet()->GetSymbol() != row->symbol)
                return false;
        return true;
    }

    CFakeFeed feed;
    CWnd host;
    std::unique_ptr<CQVProfileView> view;
};
} // namespace qvviewtest

using qvviewtest::QVProfileViewTest;

TEST(QVProfileColumns, NineteenColumnsFromMinutesToWeeksWithTheirTitles)
{
    // There are 18 titles for 19 columns: the symbol column comes first and is checked by its id,
    // so column i is compared with title i - 1.
    const std::vector<std::string> titles = {"1",   "2",         "3",     "5",    "8",    "13",
                                             "21",  "35",        "55",    "90",   "145",  "235",
                                             "380", "Daily Mnr", "Daily", "-102", "-103", "Weekly"};
    const auto& columns = QVProfileColumns();
    ASSERT_EQ(columns.size(), 19u);
    EXPECT_EQ(columns[0].id, kQVSymbolColumnId);
    for (std::size_t i = 1; i < columns.size(); ++i)
        EXPECT_EQ(QVProfileColumnTitle(columns[i].id), titles[i - 1]) << columns[i].id;
}

TEST_F(QVProfileViewTest, AnEmptyRowAlwaysStaysLast)
{
    ASSERT_EQ(Table().GetColumnCount(), 19);
    ASSERT_EQ(Table().GetVisibleRowCount(), 6);
    TypeSymbol(2, "IBM");
    EXPECT_EQ(Table().GetVisibleRowCount(), 6);
    // Row 5 is the last of the six, so filling it has to add a seventh. Filling row 2 above left
    // row 5 empty and added none.
    TypeSymbol(5, "MSFT");
    EXPECT_EQ(Table().GetVisibleRowCount(), 7);
    EXPECT_TRUE(Row(6)->symbol.empty());
    // A row cleared of its symbol loses its cells and queues nothing.
    RunQueue();
    EXPECT_EQ(CellCount(Row(2)), 18);
    TypeSymbol(2, "");
    EXPECT_EQ(CellCount(Row(2)), 0);
    EXPECT_FALSE(view->GetInfo().IsQueueRunning());
}

TEST_F(QVProfileViewTest, ThreeSymbolsStartFiftyFourCellsOnePerTick)
{
    TypeSymbol(0, "AAA");
    TypeSymbol(1, "BBB");
    TypeSymbol(3, "CCC");
    EXPECT_TRUE(view->GetInfo().IsQueueRunning());
    int started = 0;
    int steps = 0;
    while (view->GetInfo().IsQueueRunning())
    {
        // Counting the cells around each step shows what that one step did. Row 2 stays empty
        // between the typed rows and is left out.
        const int before = CellCount(Row(0)) + CellCount(Row(1)) + CellCount(Row(3));
        view->GetInfo().OnTimerStep();
        const int after = CellCount(Row(0)) + CellCount(Row(1)) + CellCount(Row(3));
        ASSERT_LE(after - before, 1);
        started += after - before;
        ++steps;
    }
    // 3 rows with 18 cells each make 54. The equal number of steps shows that no step was idle and
    // that the queue stops right after the last cell.
    EXPECT_EQ(started, 54);
    EXPECT_EQ(steps, 54);
    for (const int row : {0, 1, 3})
        EXPECT_TRUE(CellsFollowSymbol(Row(row)));
}

TEST_F(QVProfileViewTest, AResortWhileRowsWaitKeepsEachRowsWorkOnThatRow)
{
    TypeSymbol(0, "ZZZ");
    TypeSymbol(1, "AAA");
    TypeSymbol(2, "MMM");
    // Five steps are fewer than the 18 cells of one row, so all three rows still have work waiting
    // when the sort moves them.
    for (int i = 0; i < 5; ++i)
        view->GetInfo().OnTimerStep();
    // Sorting by symbol puts AAA first while ZZZ is half done and AAA not started.
    Table().SetSortState(kQVSymbolColumnId, false);
    Table().Resort();
    ASSERT_EQ(Row(0)->symbol, "AAA");
    // The remaining steps run on the new order. A queue that remembered display indices would now
    // fill the wrong rows, leaving some short of 18 cells.
    RunQueue();
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(CellCount(Row(i)), 18) << Row(i)->symbol;
        EXPECT_TRUE(CellsFollowSymbol(Row(i))) << Row(i)->symbol;
    }
}

TEST_F(QVProfileViewTest, SortingBySymbolPutsRowsWithoutOneLast)
{
    TypeSymbol(1, "MMM");
    TypeSymbol(3, "AAA");
    // Both directions are needed: simply reversing the ascending order would bring the empty rows
    // to the top.
    for (const bool descending : {false, true})
    {
        Table().SetSortState(kQVSymbolColumnId, descending);
        Table().Resort();
        EXPECT_EQ(Row(0)->symbol, descending ? "MMM" : "AAA");
        EXPECT_EQ(Row(1)->symbol, descending ? "AAA" : "MMM");
        for (int i = 2; i < Table().GetVisibleRowCount(); ++i)
            EXPECT_TRUE(Row(i)->symbol.empty());
    }
}

TEST_F(QVProfileViewTest, APageRestoresSymbolsColumnsAndChannelAndQueuesTheRows)
{
    TypeSymbol(0, "AAA");
    TypeSymbol(1, "BBB");
    RunQueue();
    view->SetLinkChannel(3);
    flexi_test::TempFolder folder;
    const std::string path = folder.File("qsl.kvp");
    {
        // The store lives in its own block and is closed there, so the file is complete before the
        // second view opens it for reading.
        CFlexiStore store;
        ASSERT_TRUE(store.Open(path, CFlexiStore::modeWrite));
        view->SaveSettings(store);
        store.Close();
    }
    CQVProfileView loaded(-1, &feed);
    ASSERT_TRUE(loaded.Create(nullptr, "QSL Profile", WS_CHILD, CRect(0, 0, 1200, 600), &host, 0xE901));
    {
        CFlexiStore store;
        ASSERT_TRUE(store.Open(path, CFlexiStore::modeRead));
        loaded.LoadSettings(store, 1);
    }
    EXPECT_EQ(loaded.GetLinkChannel(), 3);
    CMXTableCtrl& table = loaded.GetInfo().GetTable();
    ASSERT_EQ(table.GetColumnCount(), 19);
    EXPECT_EQ(table.GetColumn(14)->id, 2000);
    ASSERT_EQ(table.GetVisibleRowCount(), 6);
    EXPECT_EQ(dynamic_cast<CQVProfileRow*>(table.GetRowAt(0))->symbol, "AAA");
    EXPECT_EQ(dynamic_cast<CQVProfileRow*>(table.GetRowAt(1))->symbol, "BBB");
    // The cells are not expected to be there after loading; they are started again from the
    // symbols, which takes 2 * 18 = 36 steps, well under the limit of 100 below.
    EXPECT_TRUE(loaded.GetInfo().IsQueueRunning());
    int steps = 0;
    while (loaded.GetInfo().IsQueueRunning() && steps < 100)
    {
        loaded.GetInfo().OnTimerStep();
        ++steps;
    }
    EXPECT_EQ(CellCount(dynamic_cast<CQVProfileRow*>(table.GetRowAt(1))), 18);
    // TearDown only knows the fixture's view, so this second child of the host has to be destroyed
    // here.
    loaded.DestroyWindow();
}
