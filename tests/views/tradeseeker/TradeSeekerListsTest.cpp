// The trade seeker's symbol texts: the scan list control's merge of pasted
// text, the panel's parse of the scan list into the criteria's symbol set,
// and the row sets built from a reply.
#include "views/tradeseeker/DlgTradeSeeker.h"
#include "views/tradeseeker/ResultRowSet.h"
#include "views/tradeseeker/SymbolListEditControl.h"

#include "platform/controls/Controls.h"
#include "platform/system/Clipboard.h"
#include "platform/window/Application.h"
#include "tests/fakes/FakeFeed.h"
#include "tests/support/ui/UiTestSupport.h"
#include "platform/base/UiThread.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace tradeseekerlists_test
{
// The list's text before the paste, the pasted text, and the whole list expected afterwards.
struct MergeCase
{
    const char* name;
    const char* current;
    const char* pasted;
    const char* expected;
};

// A symbol is made of letters, dots, slashes and inner blanks. Any other character ends it, and
// what follows is dropped up to the next comma or line break: "ABC1D" gives ABC, and D does not
// become a symbol of its own. The result is capitalised, sorted and joined with CR LF, without a
// break at the end.
TEST(SymbolListMerge, CleansSortsAndMakesUnique)
{
    const MergeCase cases[] = {
        {"comma list into an empty list", "", "msft, aapl", "AAPL\r\nMSFT"},
        {"spreadsheet column: the tab ends the symbol", "", "IBM\tInternational Business\r\nMSFT\tMicrosoft",
         "IBM\r\nMSFT"},
        {"dots and slashes stay", "", "BRK.B\nBF/B", "BF/B\r\nBRK.B"},
        {"a digit ends the symbol", "", "ABC1D", "ABC"},
        {"a repeated symbol stays once", "IBM", "IBM", "IBM"},
        {"numbers and blank lines go", "", "12.50\r\n\r\n,,\r\nXOM", "XOM"},
        {"inner blanks stay, trailing ones go", "", "  general motors  ", "GENERAL MOTORS"},
        {"the typed lines are merged too", "ZZZ\r\nAAA", "mmm", "AAA\r\nMMM\r\nZZZ"},
    };
    for (const MergeCase& c : cases)
        EXPECT_EQ(SymbolListEditControl::MergeSymbols(c.current, c.pasted), c.expected) << c.name;
}

TEST(SymbolListMerge, PasteDropsTheSelectionAndMergesTheClipboard)
{
    EnsureGuiApplication();
    CWnd host;
    ASSERT_TRUE(host.CreateEx(0, nullptr, "host", WS_POPUP | WS_VISIBLE, CRect(0, 0, 200, 200), nullptr, 0));
    SymbolListEditControl list;
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_WANTRETURN, CRect(0, 0, 150, 150), &host, 4079));
    list.SetWindowText("AAA\r\nBBB\r\nCCC");
    // Positions count each line break as one character, because the control stores LF: AAA is 0 to
    // 2, its break 3, and BBB starts at 4.
    list.SetSel(4, 7); // "BBB"
    ASSERT_TRUE(SetClipboardText("ddd, aaa"));
    list.SendMessage(WM_PASTE);
    std::string text;
    list.GetWindowText(text);
    // The edit window keeps its lines with LF.
    EXPECT_EQ(text, "AAA\nCCC\nDDD");
    list.DestroyWindow();
    host.DestroyWindow();
}

// The expected result is a set, so neither the order nor repeats in the text matter.
struct ParseCase
{
    const char* name;
    const char* text;
    std::set<std::string> expected;
};

// Unlike the merge, the parse changes neither case nor blanks, so " MSFT" keeps its leading blank.
// A backslash before a quote gives a plain quote; before an unknown character or at the very end
// it costs that one token, and the others remain. A final line break adds no empty symbol.
TEST(ScanListParse, SplitsQuotesAndDropsBrokenTokens)
{
    const ParseCase cases[] = {
        {"empty", "", {}},
        {"separators and a repeat", "IBM;MSFT;IBM", {"IBM", "MSFT"}},
        {"lines with CR LF", "IBM\r\nMSFT\r\n", {"IBM", "MSFT"}},
        {"blanks stay in the token", "IBM, MSFT", {"IBM", " MSFT"}},
        {"quotes keep separators", "\"A,B\"\tC", {"A,B", "C"}},
        {"an escaped quote", "A\\\"B", {"A\"B"}},
        {"a trailing escape drops only its token", "IBM\r\nMSFT\\", {"IBM"}},
        {"an unknown escape drops only its token", "IB\\xM,MSFT", {"MSFT"}},
    };
    for (const ParseCase& c : cases)
        EXPECT_EQ(DlgTradeSeeker::ParseScanList(c.text), c.expected) << c.name;
}

// ---- Row sets -------------------------------------------------------------------

TradeSeekerResponse Reply(const std::vector<std::pair<std::string, std::string>>& rows)
{
    TradeSeekerResponse reply;
    for (const auto& [symbol, underlying] : rows)
    {
        ScanResultRow row;
        row.symbol = symbol;
        auto values = std::make_shared<ResultValueMap>();
        // A row without an underlying gets no such key at all, rather than an empty value.
        if (!underlying.empty())
            (*values)["undersym"] = ResultValue(underlying);
        row.values = values;
        reply.rows.push_back(row);
    }
    return reply;
}

// Puts the row number in front of the symbol, so one comparison checks numbers, symbols and
// sequence together.
std::vector<std::string> Symbols(const ResultRowSet& set)
{
    std::vector<std::string> symbols;
    set.ForEach([&](const TradeSeekerRow& row)
                { symbols.push_back(std::to_string(row.order) + " " + row.quoteSymbol); });
    return symbols;
}

// The second A is skipped before a number is given out, so C becomes row 3 and not 4.
TEST(ResultRowSets, RepeatedSymbolsTakeNoRowNumber)
{
    ResultRowSet rows;
    ResultRowSet underlyings;
    BuildRowSets(Reply({{"A", ""}, {"B", ""}, {"A", ""}, {"C", ""}}), false, rows, underlyings);
    // The last row stays reachable and no number is left empty.
    EXPECT_EQ(Symbols(rows), (std::vector<std::string>{"1 A", "2 B", "3 C"}));
    EXPECT_TRUE(underlyings.Empty());
}

// An underlying takes the number of the first row that names it, so Y gets 4 here and gaps between
// the numbers are normal.
TEST(ResultRowSets, OneUnderlyingRowPerUnderlyingAtItsFirstRow)
{
    ResultRowSet rows;
    ResultRowSet underlyings;
    BuildRowSets(Reply({{"X/1C", "X"}, {"X/2C", "X"}, {"X/3P", "X"}, {"Y/1C", "Y"}}), true, rows, underlyings);
    EXPECT_EQ(rows.Size(), 4u);
    EXPECT_EQ(Symbols(underlyings), (std::vector<std::string>{"1 X", "4 Y"}));
}

// Rows are numbered from 1 and both ends of the visible range count, so 1 to 2 asks for two
// handles.
TEST(ResultRowSets, VisibleRowsHoldHandlesNewBeforeOld)
{
    CFakeFeed feed;
    ResultRowSet rows;
    ResultRowSet underlyings;
    BuildRowSets(Reply({{"A", ""}, {"B", ""}, {"C", ""}, {"D", ""}, {"E", ""}}), false, rows, underlyings);
    std::vector<QuoteHandle> subscribe;
    std::vector<QuoteHandle> release;
    rows.UpdateVisible(1, 2, feed, subscribe, release);
    EXPECT_EQ(subscribe.size(), 2u);
    EXPECT_TRUE(release.empty());
    // Emptied so that the next count covers only the second pass.
    subscribe.clear();
    // Scrolling by a page: both old rows go and two new ones come in one pass.
    rows.UpdateVisible(3, 4, feed, subscribe, release);
    EXPECT_EQ(subscribe.size(), 2u);
    EXPECT_EQ(release.size(), 2u);
    // Row 1 has given up its handle, which now sits in the release list. The caller can therefore
    // subscribe the new rows before it lets go of the old ones.
    EXPECT_FALSE(rows.Find(1)->quote);
    EXPECT_TRUE(rows.Find(3)->quote);
    EXPECT_EQ(subscribe[0]->GetSymbol(), "C");
    // The lists and the rows drop their handles while the feed still exists, and the feed is then
    // given time to finish its work.
    subscribe.clear();
    release.clear();
    rows.Clear();
    feed.WaitIdle();
}
} // namespace tradeseekerlists_test
