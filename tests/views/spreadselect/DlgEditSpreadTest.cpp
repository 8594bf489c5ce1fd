/*
 * Exercises the spread editor as a real window over a small fixed option chain, without the panel
 * that normally owns it. The fixture supplies the owner's side: one callback records each result
 * with its OK flag, and another builds a spread for a chosen strategy. Tests load a spread with
 * SetSpread, act on rows and buttons through synchronous WM_COMMAND messages, and then read either
 * the rows or the recorded results. The editor must be opened before anything else is done with
 * it.
 */
#include "views/spreadselect/spreadwidgets/DlgEditSpread.h"

#include "core/data/OptionList.h"
#include "core/util/PrivateFonts.h"
#include "platform/base/UiThread.h"
#include "tests/options/OptionChainFixture.h"
#include "tests/support/ui/UiTestSupport.h"
#include "ui/controls/ComboBox.h"

#include <gtest/gtest.h>

namespace editspread_test
{
using optionchainfixture::ChainEntry;
using optionchainfixture::Day;

class DlgEditSpreadTest : public optionchainfixture::FixedClockTest
{
protected:
    void SetUp() override
    {
        // The base fixture is set up first and torn down last, so the editor's whole life falls
        // within it.
        FixedClockTest::SetUp();
        EnsureGuiApplication();
        if (GetPrivateFonts().toolGlyphs.GetSafeHandle() == nullptr)
            GetPrivateFonts().Load();
        ASSERT_TRUE(parent.CreateEx(0, nullptr, "host", WS_POPUP | WS_VISIBLE, CRect(100, 100, 1100, 700),
                                    nullptr, 0));
        // Six calls, at 100, 105 and 110 for both 15 March and 19 April, plus a single put at 100
        // in March. Tests depend on the gaps, such as the absent put at 105, so adding entries can
        // change their outcome.
        std::vector<ChainEntry> entries;
        for (double strike : {100.0, 105.0, 110.0})
            for (int month : {3, 4})
                entries.push_back({true, strike, 2024, month, month == 3 ? 15 : 19});
        entries.push_back({false, 100.0, 2024, 3, 15});
        optionchainfixture::FillChain(chain, entries);
    }
    void TearDown() override
    {
        editor.reset();
        FixedClockTest::TearDown();
    }

    void Open()
    {
        COptionTable none;
        editor = std::make_unique<DlgEditSpread>(
            &parent, nullptr, &chain, none, nullptr, quotes, lists,
            [this](const OptionSpreadData& data, bool ok) { results.emplace_back(data, ok); },
            [this](int type)
            {
                // Strike 110 and this colour differ from what the tests load, so a row or colour
                // that came from this callback can be told apart.
                OptionSpreadData data = Spread(type, {Leg(110, 1, Day(2024, 4, 19))});
                data.color = RGB(1, 1, 1);
                return data;
            });
        ASSERT_TRUE(editor->CreateEditor(&parent, CPoint(10, 10)));
    }

    // A negative quantity means a sold leg. The symbol carries only the strike, so calls, puts and
    // expirations at one strike share a name.
    OptionSpread::Leg Leg(double strike, int quantity, std::int32_t expiry, bool call = true)
    {
        OptionSpread::Leg leg;
        leg.symbol = "S" + std::to_string(int(strike));
        leg.strike = strike;
        leg.quantity = quantity;
        leg.expiration = expiry;
        leg.isCall = call;
        return leg;
    }
    static OptionSpreadData Spread(StrategyType type, std::vector<OptionSpread::Leg> legs)
    {
        OptionSpreadData data;
        data.spread.legs = std::move(legs);
        data.spread.strategyType = type;
        data.color = RGB(10, 20, 30);
        return data;
    }
    void Command(CWnd* to, UINT id, UINT code = BN_CLICKED)
    {
        // The control id goes in the low word and the notification code in the high word. The
        // message goes straight to the handler, so it arrives even when the button itself is
        // disabled.
        to->SendMessage(WM_COMMAND, MAKEWPARAM(id, code), 0);
    }
    // The user picks another expiration in a row's list.
    void PickExpiration(OptionSelectorSpread* row, std::int32_t expiry)
    {
        // Selecting an entry from code sends no CBN_SELCHANGE in Win32, so the notification a real
        // user would cause is sent by hand.
        row->SelectExpiration(expiry);
        Command(row, OptionSelector::ExpirationListId, CBN_SELCHANGE);
    }

    // The editor is declared after the parent, chain and signals it is given, so it is destroyed
    // before them.
    CWnd parent;
    COptionList chain{"IBM"};
    SpreadQuoteSignal quotes;
    SpreadOptionListSignal lists;
    std::unique_ptr<DlgEditSpread> editor;
    std::vector<std::pair<OptionSpreadData, bool>> results;
};

TEST_F(DlgEditSpreadTest, OptionRowsStopAtEightAndCopyTheLastRow)
{
    Open();
    editor->SetSpread(Spread(strategy_type::LongCall, {Leg(105, -3, Day(2024, 4, 19))}));
    // One loaded row plus seven clicks makes eight; the last two clicks must be ignored by the
    // handler itself.
    for (int i = 0; i < 9; ++i)
        Command(editor.get(), DlgEditSpread::kOptionLegId);
    EXPECT_EQ(editor->GetOptionRowCount(), 8u);
    EXPECT_FALSE(editor->GetOptionLegButton().IsWindowEnabled());
    // Row 7 came from a chain of copies, so it shows that side, quantity, strike and expiration
    // all survive. The loaded -3 reads back as a sale of 3.
    const auto copy = editor->GetOptionRow(7)->ReadLeg();
    EXPECT_FALSE(copy->buy);
    EXPECT_EQ(copy->quantity, 3);
    EXPECT_EQ(copy->strike, 105.0);
    EXPECT_EQ(copy->expiration, Day(2024, 4, 19));

    Command(editor->GetOptionRow(3), LegRowControls::kRemoveId);
    EXPECT_EQ(editor->GetOptionRowCount(), 7u);
    EXPECT_TRUE(editor->GetOptionLegButton().IsWindowEnabled());
    uitest::Pump(20);

    // The limit of eight applies to adding rows, not to loading: all nine legs appear, but the
    // button stays disabled.
    std::vector<OptionSpread::Leg> nine;
    for (int i = 0; i < 9; ++i)
        nine.push_back(Leg(100, 1, Day(2024, 3, 15)));
    editor->SetSpread(Spread(strategy_type::NotClassified, nine));
    EXPECT_EQ(editor->GetOptionRowCount(), 9u) << "a loaded spread shows every leg";
    EXPECT_FALSE(editor->GetOptionLegButton().IsWindowEnabled());
}

TEST_F(DlgEditSpreadTest, FirstRowExpirationMovesTheOthersExceptInCalendars)
{
    Open();
    const std::int32_t mar = Day(2024, 3, 15);
    const std::int32_t apr = Day(2024, 4, 19);
    // Both strikes have calls in March and April, so either row can take either expiration.
    editor->SetSpread(Spread(strategy_type::BullCallSpread, {Leg(100, 1, mar), Leg(105, -1, mar)}));
    PickExpiration(editor->GetOptionRow(1), apr);
    EXPECT_EQ(editor->GetOptionRow(0)->GetSelectedExpiration(), mar) << "a later row moves nothing";
    PickExpiration(editor->GetOptionRow(0), apr);
    EXPECT_EQ(editor->GetOptionRow(1)->GetSelectedExpiration(), apr);

    editor->SetSpread(Spread(strategy_type::CallCalendarSpread, {Leg(100, -1, mar), Leg(100, 1, apr)}));
    PickExpiration(editor->GetOptionRow(0), apr);
    EXPECT_EQ(editor->GetOptionRow(1)->GetSelectedExpiration(), apr);
    // Row 1 stands in April, so moving row 0 back to March would pull it along if calendars
    // followed the usual rule.
    PickExpiration(editor->GetOptionRow(0), mar);
    EXPECT_EQ(editor->GetOptionRow(1)->GetSelectedExpiration(), apr) << "calendars keep their expirations";
}

TEST_F(DlgEditSpreadTest, StockLegButtonFollowsTheStockRow)
{
    Open();
    editor->SetSpread(Spread(strategy_type::LongCall, {}));
    EXPECT_TRUE(editor->GetStockLegButton().IsWindowEnabled());
    Command(editor.get(), DlgEditSpread::kStockLegId);
    ASSERT_NE(editor->GetStockRow(), nullptr);
    EXPECT_FALSE(editor->GetStockLegButton().IsWindowEnabled());
    // Removal is sent to the row, not the editor. The row pointer is fetched anew each time
    // because it is null once the row is gone.
    Command(editor->GetStockRow(), LegRowControls::kRemoveId);
    EXPECT_EQ(editor->GetStockRow(), nullptr);
    EXPECT_TRUE(editor->GetStockLegButton().IsWindowEnabled());
    uitest::Pump(20);
}

TEST_F(DlgEditSpreadTest, OkDropsUnmatchedLegsAndCancelGivesTheSpreadAsLastSet)
{
    Open();
    const std::int32_t mar = Day(2024, 3, 15);
    OptionSpreadData start = Spread(strategy_type::BullCallSpread, {Leg(100, 1, mar), Leg(105, -1, mar)});
    start.active = false;
    editor->SetSpread(start);
    // This edit and the colour change are made before Cancel on purpose: Cancel must report the
    // spread without them, while the later OK must include them.
    editor->GetOptionRow(1)->SetCall(false); // no put at 105
    editor->GetColorButton().SetColor(RGB(5, 5, 5));

    Command(editor.get(), IDCANCEL);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_FALSE(results[0].second);
    EXPECT_EQ(results[0].first.color, RGB(10, 20, 30));
    EXPECT_EQ(results[0].first.spread.legs.size(), 2u);

    // Cancel left the edits in place, so OK now reports them. The unmatched row at 105 is dropped,
    // the remaining bought call is classified as Long Call instead of Bull Call Spread, and the
    // spread becomes active although it was loaded inactive.
    Command(editor.get(), IDOK);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_TRUE(results[1].second);
    EXPECT_TRUE(results[1].first.active);
    EXPECT_EQ(results[1].first.color, RGB(5, 5, 5));
    ASSERT_EQ(results[1].first.spread.legs.size(), 1u);
    EXPECT_EQ(results[1].first.spread.legs[0].strike, 100.0);
    EXPECT_EQ(results[1].first.spread.strategyType, strategy_type::LongCall);
    EXPECT_TRUE(editor->GetSafeHwnd() != nullptr) << "the editor never closes itself";

    // Rows with quantity 0 yield no legs. OK still succeeds and reports an empty spread, which is
    // how it differs from Cancel.
    for (std::size_t i = 0; i < editor->GetOptionRowCount(); ++i)
        editor->GetOptionRow(i)->Controls().quantityEdit.SetWindowText("0");
    Command(editor.get(), IDOK);
    EXPECT_TRUE(results.back().first.spread.legs.empty());
    EXPECT_TRUE(results.back().second);
}

TEST_F(DlgEditSpreadTest, ChosenStrategyReplacesRowsAndKeepsTheColour)
{
    Open();
    editor->SetSpread(Spread(strategy_type::LongCall, {Leg(100, 1, Day(2024, 3, 15))}));
    // Type 0 stands for no choice, so the strike stays at 100.
    editor->OnStrategyChosen(0);
    EXPECT_EQ(editor->GetSpread().spread.legs[0].strike, 100.0) << "a dismissed menu changes nothing";
    // The strategy is the one already shown, yet the rows are rebuilt from the callback: the
    // strike goes from 100 to 110, while the callback's own colour is ignored.
    editor->OnStrategyChosen(strategy_type::LongCall);
    EXPECT_EQ(editor->GetSpread().spread.legs[0].strike, 110.0);
    EXPECT_EQ(editor->GetSpread().color, RGB(10, 20, 30));
    std::string caption;
    editor->GetStrategyButton().GetWindowText(caption);
    EXPECT_EQ(caption, "Long Call");
}

TEST_F(DlgEditSpreadTest, DraggingStopsAtTheParentsEdge)
{
    Open();
    editor->SetSpread(Spread(strategy_type::LongCall, {}));
    CRect parentRect;
    parent.GetWindowRect(&parentRect);
    // The rectangle is 200 wide and 100 high and starts 30 pixels left of the parent, but lies
    // within its top edge.
    CRect proposed(parentRect.left - 30, parentRect.top + 10, parentRect.left + 170, parentRect.top + 110);
    // WM_MOVING passes the proposed rectangle by pointer and the handler corrects it in place.
    // With the parent at 100, left goes from 70 to 100 and top stays at 110.
    editor->SendMessage(WM_MOVING, 0, reinterpret_cast<LPARAM>(&proposed));
    EXPECT_EQ(proposed.left, parentRect.left);
    EXPECT_EQ(proposed.top, parentRect.top + 10);
}
} // namespace editspread_test
