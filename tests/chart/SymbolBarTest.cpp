// The chart's symbol bar with a user at the keyboard: confirming a symbol,
// choosing a period from the list, Escape, the chart's announcements, the
// lookup and the tool-bar button.
#include "chart/dialogs/DlgExpression.h"
#include "core/data/SymbolHistory.h"
#include "core/data/SymbolText.h"
#include "core/util/PrivateFonts.h"
#include "platform/window/Application.h"
#include "tests/support/ui/UiTestSupport.h"
#include "ui/controls/DlgSymbolLookup.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace symbolbartest
{
namespace
{
// The chart view's stand-in: hears the tool-bar command.
class ViewWnd : public CWnd
{
public:
    int toggles = 0;

protected:
    // LOWORD of wParam is the command id. The high word is not checked, so the toggle counts
    // whichever notification comes with it; other commands go on to CWnd.
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override
    {
        if (LOWORD(wParam) == CDlgExpression::kToggleToolBarsCommand)
        {
            ++toggles;
            return TRUE;
        }
        return CWnd::OnCommand(wParam, lParam);
    }
};

// Each test gets a fresh bar inside a visible popup. What the bar hands to the chart ends up in
// `handed`, so a test can check both what was handed over and that nothing was.
class SymbolBarTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureGuiApplication();
        GetPrivateFonts().Load();
        history.SetEnabled(true);
        // Every search completes at once with no results, so no test waits for instruments. The
        // search is set outside the fixture, which is why TearDown resets it.
        SetInstrumentSearch([](const std::string&, SearchInstrumentsCompletion done) { done({}); });
        ASSERT_TRUE(view.CreateEx(0, nullptr, "", WS_POPUP | WS_VISIBLE, CRect(0, 0, 600, 300), nullptr, 0));
        bar.m_symbolHandler = [this](const std::string& symbol, int period)
        { handed.emplace_back(symbol, period); };
        ASSERT_TRUE(bar.Create(&view));
        // The starting state the tests count on: a test that changes only the period expects "IBM"
        // back, one that changes only the symbol expects period 0.
        bar.OnCriteria({"IBM", 0});
    }
    void TearDown() override
    {
        // The bar is a child of the view, so it goes first.
        bar.DestroyWindow();
        view.DestroyWindow();
        SetInstrumentSearch({});
    }
    // Clearing sets the text directly, but the new text goes to the inner edit field as user
    // input, so length limit and expansion on typing take part.
    void Type(const std::string& text)
    {
        bar.GetSymbolBox().SetWindowText("");
        uitest::SendText(&bar.GetSymbolBox().GetEditField(), text);
    }
    std::string SymbolText() { return Text(bar.GetSymbolBox()); }
    std::string PeriodText() { return Text(bar.GetPeriodBox()); }
    static std::string Text(CWnd& wnd)
    {
        std::string text;
        wnd.GetWindowText(text);
        return text;
    }

    SymbolHistory history;
    ViewWnd view;
    CDlgExpression bar;
    std::vector<std::pair<std::string, int>> handed;
};

TEST_F(SymbolBarTest, TheSymbolBoxTakesNoMoreThanASymbolExpression)
{
    // 300 characters must exceed kMaxSymbolExpressionLength, or nothing would be cut.
    Type(std::string(300, 'A'));
    EXPECT_EQ(SymbolText(), std::string(kMaxSymbolExpressionLength, 'A'))
        << "a caption with the symbol still shows what follows it";
}

TEST_F(SymbolBarTest, EnterHandsTheSymbolWithTheCurrentPeriodAndCollapses)
{
    EXPECT_FALSE(bar.IsExpanded());
    // The order in which the two arguments are evaluated is not fixed. The lambda collapses the
    // bar again after measuring, so the left side is the collapsed width either way, and the
    // typing below starts from a collapsed bar.
    EXPECT_LT(bar.GetCurrentSize().cx,
              [&]
              {
                  bar.Expand();
                  const int wide = bar.GetCurrentSize().cx;
                  bar.Collapse();
                  return wide;
              }());

    Type("MSFT");
    EXPECT_TRUE(bar.IsExpanded()) << "typing expands the bar";
    uitest::SendKey(&bar.GetSymbolBox().GetEditField(), VK_RETURN);
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(handed[0], std::make_pair(std::string("MSFT"), 0));
    EXPECT_FALSE(bar.IsExpanded());
    EXPECT_EQ(bar.GetSymbol(), "MSFT");

    // An empty symbol box confirms nothing.
    bar.GetSymbolBox().SetWindowText("");
    bar.SendMessage(WM_COMMAND, IDOK);
    EXPECT_EQ(handed.size(), 1u);
    EXPECT_EQ(bar.GetSymbol(), "MSFT");
}

TEST_F(SymbolBarTest, ChoosingAPeriodFromTheListHandsItAtOnce)
{
    CPeriodComboBox& periods = bar.GetPeriodBox();
    const int hour = periods.FindStringExact(-1, "1 Hour");
    ASSERT_GE(hour, 0);
    // Selecting from code sends no CBN_SELCHANGE, unlike a user's choice, so the notification is
    // sent by hand next.
    periods.SetCurSel(hour);
    bar.SendMessage(WM_COMMAND, MAKEWPARAM(CDlgExpression::kPeriodId, CBN_SELCHANGE),
                    reinterpret_cast<LPARAM>(periods.GetSafeHwnd()));
    ASSERT_EQ(handed.size(), 1u);
    // Periods count minutes here: "1 Hour" arrives as 60.
    EXPECT_EQ(handed[0], std::make_pair(std::string("IBM"), 60));
    EXPECT_EQ(bar.GetPeriod(), 60);
}

TEST_F(SymbolBarTest, EscapeAndAnnouncementsPutBackWhatTheChartShows)
{
    bar.OnCriteria({"IBM", 5});
    EXPECT_EQ(PeriodText(), "5");
    Type("XYZ");
    bar.GetPeriodBox().SetWindowText("Weekly");
    // The key goes to the symbol box alone, yet both boxes must return to the last announced
    // criteria.
    uitest::SendKey(&bar.GetSymbolBox().GetEditField(), VK_ESCAPE);
    EXPECT_EQ(SymbolText(), "IBM");
    EXPECT_EQ(PeriodText(), "5");
    EXPECT_FALSE(bar.IsExpanded());

    // The chart announces a new symbol while the user is typing.
    Type("QQ");
    ASSERT_TRUE(bar.IsExpanded());
    // Period -1 is shown as "Weekly".
    bar.OnCriteria({"AAPL", -1});
    EXPECT_FALSE(bar.IsExpanded());
    EXPECT_EQ(SymbolText(), "AAPL");
    EXPECT_EQ(PeriodText(), "Weekly");
    EXPECT_TRUE(handed.empty());
}

TEST_F(SymbolBarTest, EntriesStartedByTheChartExpandTheBar)
{
    bar.BeginSymbolEntry("S");
    EXPECT_TRUE(bar.IsExpanded());
    EXPECT_EQ(SymbolText(), "S");
    // The low word is the selection's start, the high word its end. Both being 1 means a bare
    // caret behind "S", so further typing appends.
    const DWORD caret = bar.GetSymbolBox().GetEditSel();
    EXPECT_EQ(LOWORD(caret), 1);
    EXPECT_EQ(HIWORD(caret), 1);

    // An announcement collapses the bar, so the expansion checked next comes from
    // BeginPeriodEntry.
    bar.OnCriteria({"IBM", 0});
    bar.BeginPeriodEntry(15, true);
    EXPECT_TRUE(bar.IsExpanded());
    EXPECT_EQ(PeriodText(), "15");
    EXPECT_TRUE(handed.empty()) << "showing the period is not choosing it";
}

TEST_F(SymbolBarTest, TheLookupFillsTheBoxAndConfirms)
{
    uitest::SendClick(bar.GetDlgItem(CDlgExpression::kLookupId), MK_LBUTTON, CPoint(3, 3));
    ASSERT_TRUE(bar.IsLookupOpen());
    DlgSymbolLookup* first = bar.GetLookup();
    uitest::SendClick(bar.GetDlgItem(CDlgExpression::kLookupId), MK_LBUTTON, CPoint(3, 3));
    EXPECT_EQ(bar.GetLookup(), first) << "one lookup at a time";

    first->onSymbolChosen("QQQ");
    EXPECT_FALSE(bar.IsLookupOpen());
    // The lookup closes at once, but the symbol is handed over only while messages are pumped.
    ASSERT_TRUE(uitest::PumpUntil([&] { return !handed.empty(); }));
    EXPECT_EQ(handed[0], std::make_pair(std::string("QQQ"), 0));

    // Nothing chosen: the box goes back to the chart's symbol.
    uitest::SendClick(bar.GetDlgItem(CDlgExpression::kLookupId), MK_LBUTTON, CPoint(3, 3));
    ASSERT_TRUE(bar.IsLookupOpen());
    // Without a differing text the box would already read "QQQ" and the wait below would prove
    // nothing.
    bar.GetSymbolBox().SetWindowText("ZZ");
    bar.GetLookup()->onSymbolChosen("");
    ASSERT_TRUE(uitest::PumpUntil([&] { return SymbolText() == "QQQ"; }));
    EXPECT_EQ(handed.size(), 1u);
}

TEST_F(SymbolBarTest, TheToolBarButtonAsksTheViewAndFollowsIt)
{
    uitest::SendClick(&bar.GetToolBarButton(), MK_LBUTTON, CPoint(3, 3));
    EXPECT_EQ(view.toggles, 1);
    // The click only sends the command. The glyph stays 'F' until SetToolBarButton reports the new
    // state.
    EXPECT_EQ(bar.GetToolBarButton().GetGlyph(), 'F');
    bar.SetToolBarButton(false);
    EXPECT_EQ(bar.GetToolBarButton().GetGlyph(), 'G');
}
} // namespace
} // namespace symbolbartest
