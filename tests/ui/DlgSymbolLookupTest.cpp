// The symbol lookup: what a search sends and shows, what the user's choice
// returns, and how answers from a worker thread reach (or miss) the dialog.
#include "ControlTestSupport.h"

#include "ui/controls/DlgSymbolLookup.h"
#include "ui/table/TableRow.h"

#include <chrono>
#include <map>
#include <mutex>
#include <thread>

namespace ui_tests
{
namespace
{
// Answers each keyword on a worker thread after its delay; records every keyword.
class FakeSearch
{
public:
    // As it stands by default, an answer comes without delay and holds no hits.
    struct Answer
    {
        int delayMs = 0;
        std::vector<CSearchInstrument> hits;
    };

    // A thread that is still joinable when destroyed ends the program, so the workers are waited
    // for first.
    ~FakeSearch() { JoinAll(); }

    void Set(const std::string& keyword, Answer answer) { m_answers[keyword] = std::move(answer); }

    SearchInstrumentsFunction Function()
    {
        // The returned function keeps a pointer to this object, which must therefore outlive
        // whoever holds the function.
        return [this](const std::string& keyword, SearchInstrumentsCompletion completion)
        {
            // A keyword without a prepared answer gets the default one, which is how tests get a
            // search that finds nothing.
            Answer answer;
            if (const auto it = m_answers.find(keyword); it != m_answers.end())
                answer = it->second;
            std::lock_guard guard(m_lock);
            m_keywords.push_back(keyword);
            m_threads.emplace_back(
                [answer, completion = std::move(completion)]
                {
                    std::this_thread::sleep_for(std::chrono::milliseconds(answer.delayMs));
                    completion(answer.hits);
                });
        };
    }

    std::vector<std::string> Keywords()
    {
        std::lock_guard guard(m_lock);
        return m_keywords;
    }

    void JoinAll()
    {
        std::vector<std::thread> threads;
        {
            // The threads are taken out under the lock but joined without it, so a slow answer
            // does not block a new search. A second call finds the list empty and returns at once.
            std::lock_guard guard(m_lock);
            threads.swap(m_threads);
        }
        for (std::thread& t : threads)
            t.join();
    }

private:
    std::map<std::string, Answer> m_answers; // set before searching
    std::mutex m_lock;
    std::vector<std::string> m_keywords;
    std::vector<std::thread> m_threads;
};

const CSearchInstrument kAcme{"Stock", "ACME", "Acme Corporation", "NYSE", "US", "USD"};
const CSearchInstrument kAcmeFuture{"ContractFutures", "ACMEZ6", "Acme December", "CME", "", "USD"};
const CSearchInstrument kBeta{"Stock", "BETA", "Beta Holdings", "NASDAQ", "US", "USD"};

std::vector<std::string> RowCells(CMXTableCtrl& table, int row)
{
    // A missing row and a row of another kind both fail the cast and give an empty vector, so
    // comparisons fail cleanly; indexing the result needs a check of the row count first.
    const auto* r = dynamic_cast<const CMXStringRow*>(table.GetRowAt(row));
    return r != nullptr ? r->cells : std::vector<std::string>{};
}

class DlgSymbolLookupTest : public ControlTest
{
protected:
    // The dialog goes first, so answers still on their way meet a dialog that is gone. The workers
    // are then joined, and the last pump handles what they may have posted before the parent is
    // destroyed.
    void TearDown() override
    {
        dialog.reset();
        search.JoinAll();
        uitest::Pump(0);
    }

    // A lookup over the parent, with the fake search and a recording callback.
    void Open(const std::string& text)
    {
        dialog = std::make_unique<DlgSymbolLookup>(text, &parent, search.Function());
        // With a text given, creating the dialog already starts the search, so the prepared
        // answers must be set before this helper is called.
        ASSERT_TRUE(dialog->Create(DlgSymbolLookup::kTemplateId, &parent));
        dialog->ShowWindow(SW_SHOW);
        dialog->onSymbolChosen = [this](const std::string& symbol) { chosen.push_back(symbol); };
    }
    bool WaitIdle()
    {
        return uitest::PumpUntil([this] { return !dialog->IsSearching(); });
    }
    CWnd* Item(int id) { return dialog->GetDlgItem(id); }
    void Type(const std::string& text) { Item(DlgSymbolLookup::kEditId)->SetWindowText(text); }
    // A click on the middle of a displayed row.
    void ClickRow(int row, bool twice)
    {
        const CRect rect = dialog->GetTable().GetCellRect(0, row);
        if (twice)
            uitest::SendDoubleClick(&dialog->GetTable(), MK_LBUTTON, rect.CenterPoint());
        else
            uitest::SendClick(&dialog->GetTable(), MK_LBUTTON, rect.CenterPoint());
    }

    FakeSearch search;
    std::unique_ptr<DlgSymbolLookup> dialog;
    std::vector<std::string> chosen;
};

TEST_F(DlgSymbolLookupTest, OpeningWithATextSearchesOnceAndShowsTheHitsInReplyOrder)
{
    // The hits are given in the order type, symbol, name, exchange, country, currency, while a
    // table row starts with the symbol and has the type fourth.
    search.Set("acme", {20, {kAcme, kAcmeFuture}});
    Open("acme");
    EXPECT_TRUE(dialog->IsSearching());
    EXPECT_TRUE(dialog->GetThrobber().IsWindowVisible());
    ASSERT_TRUE(WaitIdle());
    EXPECT_FALSE(dialog->GetThrobber().IsWindowVisible());
    // Exactly one entry shows that filling in the opening text did not start a second search.
    EXPECT_EQ(search.Keywords(), std::vector<std::string>{"acme"});

    CMXTableCtrl& table = dialog->GetTable();
    ASSERT_EQ(table.GetColumnCount(), 6);
    const char* titles[] = {"Symbol", "Company Name", "Exchange", "Type", "Country", "Currency"};
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ(table.GetColumn(i)->id, i);
        EXPECT_EQ(table.GetColumnParser(i)->title, titles[i]);
    }
    ASSERT_EQ(table.GetTopLevelRowCount(), 2);
    EXPECT_EQ(RowCells(table, 0),
              (std::vector<std::string>{"ACME", "Acme Corporation", "NYSE", "Stock", "US", "USD"}));
    EXPECT_EQ(RowCells(table, 1),
              (std::vector<std::string>{"ACMEZ6", "Acme December", "CME", "ContractFutures", "", "USD"}));
    EXPECT_TRUE(chosen.empty());
}

TEST_F(DlgSymbolLookupTest, ASearchThatFindsNothingSaysSoOverTheTable)
{
    search.Set("acme", {0, {kAcme}});
    Open("Tech");
    ASSERT_TRUE(WaitIdle());
    uitest::Pump(20);
    CWnd* note = Item(DlgSymbolLookup::kNoMatchesId);
    ASSERT_NE(note, nullptr);
    std::string text;
    note->GetWindowText(text);
    EXPECT_EQ(text, "No symbol found for \"Tech\".");
    EXPECT_TRUE(uitest::ToolkitShows(note));
    CRect shown;
    note->GetWindowRect(&shown);
    CRect table;
    dialog->GetTable().GetWindowRect(&table);
    CRect inside;
    // The intersection equals the note's own rectangle only if the note lies wholly inside the
    // table.
    EXPECT_TRUE(inside.IntersectRect(shown, table) && inside == shown) << "where the hits would be";

    Type("acme");
    dialog->OnSearch();
    ASSERT_TRUE(WaitIdle());
    uitest::Pump(20);
    EXPECT_FALSE(uitest::ToolkitShows(note)) << "hits take the note away";
    EXPECT_EQ(dialog->GetTable().GetTopLevelRowCount(), 1);
}

TEST_F(DlgSymbolLookupTest, WithoutATextNothingIsSearchedUntilEnterOrSearch)
{
    search.Set("b&t ?", {0, {kBeta}});
    Open("");
    // Gives a search started by mistake the time to show itself before its absence is checked.
    uitest::Pump(20);
    EXPECT_TRUE(search.Keywords().empty());
    EXPECT_FALSE(dialog->IsSearching());
    // The low word of the reply is the id of the default button, the one Enter presses; the high
    // word only says that there is one.
    EXPECT_EQ(LOWORD(dialog->GetDefID()), DlgSymbolLookup::kSearchId);

    // Enter in the edit searches, with the keyword exactly as typed.
    Type("b&t ?");
    Item(DlgSymbolLookup::kEditId)->SetFocus();
    uitest::SendKey(Item(DlgSymbolLookup::kEditId), VK_RETURN);
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(search.Keywords(), std::vector<std::string>{"b&t ?"});
    EXPECT_EQ(dialog->GetTable().GetTopLevelRowCount(), 1);
    EXPECT_TRUE(chosen.empty());

    // Every press searches, the empty text too; the table empties meanwhile.
    Type("");
    uitest::SendClick(Item(DlgSymbolLookup::kSearchId), MK_LBUTTON, CPoint(5, 5));
    // Checked before any messages are pumped, so it sees the table emptied by the press itself and
    // not by the answer.
    EXPECT_EQ(dialog->GetTable().GetTopLevelRowCount(), 0);
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(search.Keywords(), (std::vector<std::string>{"b&t ?", ""}));
    EXPECT_EQ(dialog->GetTable().GetTopLevelRowCount(), 0);
}

TEST_F(DlgSymbolLookupTest, TheChoiceReturnsTheSelectedSymbolOrNothing)
{
    enum Action
    {
        okWithoutRow,
        okOnSecondRow,
        doubleClickSecondRow,
        doubleClickHeader,
        cancel,
    };
    struct Case
    {
        Action action;
        std::vector<std::string> chosen;
    };
    // OK without a selected row and Cancel both report an empty symbol, while a double click on
    // the header reports nothing at all, hence the empty list.
    const Case cases[] = {
        {okWithoutRow, {""}},
        {okOnSecondRow, {"ACMEZ6"}},
        {doubleClickSecondRow, {"ACMEZ6"}},
        {doubleClickHeader, {}},
        {cancel, {""}},
    };
    search.Set("acme", {0, {kAcme, kAcmeFuture}});
    for (const Case& c : cases)
    {
        chosen.clear();
        Open("acme");
        ASSERT_TRUE(WaitIdle());
        switch (c.action)
        {
        case okWithoutRow:
            uitest::SendClick(Item(IDOK), MK_LBUTTON, CPoint(5, 5));
            break;
        case okOnSecondRow:
            ClickRow(1, false);
            uitest::SendClick(Item(IDOK), MK_LBUTTON, CPoint(5, 5));
            break;
        case doubleClickSecondRow:
            ClickRow(1, true);
            break;
        case doubleClickHeader:
            uitest::SendDoubleClick(&dialog->GetTable(), MK_LBUTTON,
                                    dialog->GetTable().GetHeaderCellRect(1).CenterPoint());
            break;
        case cancel:
            uitest::SendClick(Item(IDCANCEL), MK_LBUTTON, CPoint(5, 5));
            break;
        }
        EXPECT_EQ(chosen, c.chosen) << "case " << c.action;
        // The dialog never closes itself.
        EXPECT_TRUE(dialog->IsWindowVisible()) << "case " << c.action;
        dialog.reset();
    }
}

TEST_F(DlgSymbolLookupTest, ClickingAnotherWindowCancelsOnce)
{
    Open("");
    // The dialog is made active first, so that activating the parent really takes the activation
    // away from it.
    uitest::ActivateWindow(dialog.get());
    uitest::ActivateWindow(&parent);
    ASSERT_TRUE(uitest::PumpUntil([&] { return !chosen.empty(); }));
    // Two more rounds of gaining and losing the activation must not report again: the list still
    // holds the single empty symbol.
    for (int i = 0; i < 2; ++i)
    {
        dialog->SendMessage(WM_ACTIVATE, WA_ACTIVE, 0);
        dialog->SendMessage(WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(parent.GetSafeHwnd()));
    }
    EXPECT_EQ(chosen, std::vector<std::string>{""});
}

TEST_F(DlgSymbolLookupTest, TheFirstClickIntoTheEditSelectsItAllAndTheNextPlacesTheCaret)
{
    Open("");
    Type("ACME");
    auto* edit = static_cast<CEdit*>(Item(DlgSymbolLookup::kEditId));
    // Puts the focus elsewhere, so that the next click is the one that brings it into the edit.
    Item(IDOK)->SetFocus();
    uitest::SendUserClick(edit, MK_LBUTTON, CPoint(3, 3));
    int start = -1, end = -1;
    edit->GetSel(start, end);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 4);
    EXPECT_EQ(CWnd::GetFocus(), edit);

    // Far enough from the first click not to make a double click with it.
    uitest::SendUserClick(edit, MK_LBUTTON, CPoint(60, 3));
    edit->GetSel(start, end);
    EXPECT_EQ(start, end);
}

TEST_F(DlgSymbolLookupTest, TheTableKeepsItsMarginsAndNeverTurnsNegative)
{
    Open("");
    CRect table;
    dialog->GetTable().GetWindowRect(&table);
    dialog->ScreenToClient(&table);
    const int left = table.left;
    const int top = table.top;

    struct Case
    {
        int cx, cy;
        CRect expected;
    };
    // The left margin also applies on the right and at the bottom. If left were 10, a width of 19
    // would put the right edge at 9, left of the table's start, so it is held at 10 and the table
    // has no width. The height is held at the top in the same way.
    const Case cases[] = {
        {600, 300, CRect(left, top, 600 - left, 300 - left)},
        {left, 10, CRect(left, top, left, top)},
        {2 * left - 1, top + left - 1, CRect(left, top, left, top)},
    };
    for (const Case& c : cases)
    {
        // Sends the size message alone with the wanted client size; the window itself keeps its
        // size, so even sizes too small for a real window can be tried.
        dialog->SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(c.cx, c.cy));
        CRect now;
        dialog->GetTable().GetWindowRect(&now);
        dialog->ScreenToClient(&now);
        EXPECT_EQ(now, c.expected) << c.cx << " x " << c.cy;
    }
}

// Under the thread sanitizer these show the hand-over races, if any.
TEST_F(DlgSymbolLookupTest, OnlyTheLatestOfOverlappingSearchesIsShown)
{
    search.Set("slow", {150, {kAcme}});
    search.Set("fast", {0, {kBeta}});
    Open("slow");
    Type("fast");
    // Starts the second search while the first worker still sleeps, so the older answer comes in
    // last.
    uitest::SendClick(Item(DlgSymbolLookup::kSearchId), MK_LBUTTON, CPoint(5, 5));
    ASSERT_TRUE(WaitIdle());
    search.JoinAll(); // the slow answer has arrived too
    // The late answer gets its chance to be handled here; BETA must still be the only row.
    uitest::Pump(20);
    ASSERT_EQ(dialog->GetTable().GetTopLevelRowCount(), 1);
    EXPECT_EQ(RowCells(dialog->GetTable(), 0)[0], "BETA");
    EXPECT_FALSE(dialog->IsSearching());
}

TEST_F(DlgSymbolLookupTest, AnAnswerAfterTheDialogIsGoneReachesNothing)
{
    search.Set("slow", {50, {kAcme}});
    Open("slow");
    dialog.reset();
    // The answer is delivered after the dialog is destroyed, and the pump then handles anything it
    // left in the queue. There is no value to check: the test passes by getting through these
    // steps.
    search.JoinAll();
    uitest::Pump(20);
    SUCCEED();
}

TEST_F(DlgSymbolLookupTest, ManyAnswersRacingTheUiThreadAreEachShownOrDropped)
{
    search.Set("a", {1, {kAcme}});
    Open("a");
    // The answers take about as long as each pump, so they arrive before, during and after the
    // next press. Every one holds a single hit, so one row at the end shows that results replace
    // each other and do not add up.
    for (int i = 0; i < 20; ++i)
    {
        uitest::SendClick(Item(DlgSymbolLookup::kSearchId), MK_LBUTTON, CPoint(5, 5));
        uitest::Pump(1);
    }
    ASSERT_TRUE(WaitIdle());
    search.JoinAll();
    uitest::Pump(10);
    EXPECT_EQ(dialog->GetTable().GetTopLevelRowCount(), 1);
}

// The opener's side: one lookup at a time, freed after the answer.
TEST_F(DlgSymbolLookupTest, TheOpenerHoldsOneLookupAndLetsGoAfterTheAnswer)
{
    SetInstrumentSearch(search.Function());
    std::shared_ptr<DlgSymbolLookup> holder;
    std::vector<std::string> answers;
    auto onChosen = [&](const std::string& symbol) { answers.push_back(symbol); };
    ASSERT_TRUE(OpenSymbolLookup(holder, "", &parent, onChosen));
    // A weak pointer watches the first lookup without keeping it alive.
    const std::weak_ptr<DlgSymbolLookup> first = holder;
    // While the holder is occupied a second opening is refused, and the lookup already there stays
    // untouched.
    EXPECT_FALSE(OpenSymbolLookup(holder, "x", &parent, onChosen));
    EXPECT_EQ(holder, first.lock());

    uitest::SendClick(holder->GetDlgItem(IDCANCEL), MK_LBUTTON, CPoint(5, 5));
    EXPECT_EQ(holder, nullptr);
    EXPECT_EQ(answers, std::vector<std::string>{""});
    // The holder is empty as soon as the click returns, but the dialog object may live on until
    // later messages are handled, so its end is waited for.
    ASSERT_TRUE(uitest::PumpUntil([&] { return first.expired(); }));

    // With the previous one gone a new lookup opens.
    EXPECT_TRUE(OpenSymbolLookup(holder, "", &parent, onChosen));
    holder.reset();
    // The installed function points into this fixture's fake search, so it is removed before the
    // fixture is destroyed.
    SetInstrumentSearch({});
}
} // namespace
} // namespace ui_tests
