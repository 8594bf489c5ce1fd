/*
 * Drives the option rows and the model editor through real windows, using clicks, window messages
 * and direct calls, and checks the rows, the field texts and what gets reported. The first group
 * runs inside the whole view on a fake feed, where a change in the panel must reach the view's
 * settings. The second group builds the model panel alone: a signal brings lists in and a callback
 * carries the user's changes out. Rows removed by a click go only once messages are pumped, so
 * those tests pump before they count.
 */
#include "tests/views/decay/DecayViewFixture.h"

#include "core/util/BoostSignal.h"
#include "core/util/DateTime.h"
#include "platform/base/UiThread.h"
#include "tests/support/ui/UiTestSupport.h"
#include "ui/controls/ColorSwatch.h"
#include "views/decay/DecayModelPanel.h"
#include "views/decay/OptionSelectionPanelDecay.h"

#include <gtest/gtest.h>

#include <boost/signals2/connection.hpp>

#include <algorithm>
#include <cfloat>
#include <memory>
#include <string>
#include <vector>

namespace decay_panels_test
{
using decay_view_test::DecayViewFixture;
using decay_view_test::kDay;
using DecayCommon::OptionModel;
using DecayCommon::SelectedOption;

// ---------------------------------------------------------------------------
// Option selection, on the view and the fake feed

class DecaySelectionFixture : public DecayViewFixture
{
protected:
    // The view with its default option (the 90-day call at 100) in one row.
    void OpenWithDefaultOption()
    {
        Open();
        view->SetSymbol("XYZ", 0, 0, 0, 1);
        // The default option depends on the underlying's price, so no row would appear without
        // this quote.
        QuoteUnderlying(101.0);
        // The row arrives through the message loop, hence the pumping with a limit of 30 seconds.
        // A failed assertion leaves only this helper, and the calling test runs on.
        ASSERT_TRUE(uitest::PumpUntil([&] { return Panel().GetRowCount() == 1; }, 30000));
    }
    OptionSelectionPanelDecay& Panel() { return *view->GetSelectionPanel(); }
    SelectedOption Row(std::size_t i)
    {
        // Copies the row's state into a plain value, which stays usable after the row itself is
        // removed.
        OptionSelectorDecay* row = Panel().GetRow(i);
        return {row->GetSelectedExpiration(), row->GetSelectedStrike(), row->IsCallSelected(),
                row->GetColor()};
    }
};

TEST_F(DecaySelectionFixture, AddOptionWalksOutOfTheMoneyThenToOtherExpirations)
{
    OpenWithDefaultOption();
    // With a single row its remove button is disabled, which keeps the list from becoming empty by
    // a click.
    EXPECT_FALSE(Panel().GetRow(0)->GetRemoveButton().IsWindowEnabled()) << "the last option stays";

    struct Case
    {
        std::int32_t expiration;
        double strike;
    };
    // Calls: above 100 first, then below; then the other expiration from 95 upward.
    const Case expected[] = {{far, 105.0}, {far, 95.0}, {near, 95.0}, {near, 100.0}, {near, 105.0}};
    for (const Case& c : expected)
    {
        Panel().OnAddOption();
        const SelectedOption added = Row(Panel().GetRowCount() - 1);
        EXPECT_EQ(added.expiration, c.expiration) << c.strike;
        EXPECT_EQ(added.strike, c.strike);
        EXPECT_TRUE(added.isCall) << "a new row keeps the last row's side";
    }
    // A second row is enough to make the first one removable again.
    EXPECT_TRUE(Panel().GetRow(0)->GetRemoveButton().IsWindowEnabled());
    // The view follows every change with the whole list.
    ASSERT_EQ(view->GetSettings().selectedOptions.size(), 6u);
    // Index 0 is the default option, so index 1 is the first one added.
    EXPECT_EQ(view->GetSettings().selectedOptions[1].strike, 105.0);

    // Colours come from the palette in order, skipping those in use.
    ColorSwatch::InitColorTable();
    const auto& palette = ColorSwatch::GetColorTable();
    // When row 1 was added only row 0 held a colour, so that one alone is passed as taken.
    EXPECT_EQ(Row(1).color, DecayCommon::FirstFreeColor({Row(0).color}));
    EXPECT_NE(std::find(palette.begin(), palette.end(), Row(5).color), palette.end());

    // Every combination taken: nothing more to choose; the tenth row stops "Add Option".
    for (int i = 0; i < 4; ++i)
        Panel().OnAddOption();
    // The default row and the five above make six, and four more reach the limit of ten. Rows are
    // still added although the calls have run out.
    EXPECT_EQ(Panel().GetRowCount(), 10u);
    EXPECT_FALSE(Panel().GetAddButton().IsWindowEnabled());
}

TEST_F(DecaySelectionFixture, PutRowsAddTheNextStrikeBelow)
{
    OpenWithDefaultOption();
    // Replaces the whole list with one put, so the next row added takes its side from a put.
    Panel().ShowSelectedOptions({{far, 100.0, false, RGB(1, 2, 3)}});
    ASSERT_EQ(Panel().GetRowCount(), 1u);
    EXPECT_FALSE(Panel().GetRow(0)->IsCallSelected());
    Panel().OnAddOption();
    const SelectedOption added = Row(1);
    EXPECT_EQ(added.expiration, far);
    // Puts are out of the money below the price, so the walk goes down from 100 to 95 where a call
    // would go up to 105.
    EXPECT_EQ(added.strike, 95.0);
    EXPECT_FALSE(added.isCall);
}

TEST_F(DecaySelectionFixture, EqualListsKeepTheRowsAndRemovalWaitsForTheHandler)
{
    OpenWithDefaultOption();
    Panel().OnAddOption();
    // Kept to compare addresses: a rebuilt row would be a different object even if it showed the
    // same option.
    OptionSelectorDecay* first = Panel().GetRow(0);
    const std::vector<SelectedOption> same = Panel().GetSelection();
    Panel().ShowSelectedOptions(same);
    EXPECT_EQ(Panel().GetRow(0), first) << "an equal list leaves the rows untouched";

    // A real click on the second row's remove button releases that row.
    OptionSelectorDecay* second = Panel().GetRow(1);
    uitest::SendClick(&second->GetRemoveButton(), MK_LBUTTON, CPoint(4, 4));
    // The row must survive its own button's click handler and is released while messages are
    // pumped. `second` must not be used from here on.
    uitest::Pump(20);
    ASSERT_EQ(Panel().GetRowCount(), 1u);
    EXPECT_EQ(view->GetSettings().selectedOptions.size(), 1u);
    // Back to one row, so the remaining one is locked again.
    EXPECT_FALSE(Panel().GetRow(0)->GetRemoveButton().IsWindowEnabled());
}

TEST_F(DecaySelectionFixture, RowsOfferNoExpirationTwoDaysAway)
{
    const std::int32_t soon = TodayLocal() + 2 * kDay;
    // Both expirations carry the same strike and side, so only the date can decide which of them a
    // row offers.
    std::vector<CFakeFeed::ChainOption> chain;
    for (std::int32_t expiry : {soon, far})
        chain.push_back({COption(OptionSymbol(expiry, 100.0, true), "XYZ", 100.0, expiry), true});
    feed.SetOptionChain("ABC", chain);
    Open();
    bool chainShown = false;
    // Declared after `chainShown`, so it disconnects before the flag it refers to goes away. The
    // flag stays set even if an empty list is signalled later.
    const boost::signals2::scoped_connection connection =
        view->chainSignal.connect([&](COptionList* list) { chainShown = chainShown || list != nullptr; });
    view->SetSymbol("ABC", 0, 0, 0, 1);
    ASSERT_TRUE(uitest::PumpUntil([&] { return chainShown; }, 30000));
    // "ABC" never gets a quote here, so the chain alone must not create a row.
    ASSERT_EQ(Panel().GetRowCount(), 0u) << "no default option without a price";
    Panel().OnAddOption();
    ASSERT_EQ(Panel().GetRowCount(), 1u);
    OptionSelectorDecay* row = Panel().GetRow(0);
    // The near date is not in the row's list, so asking for it must leave the far date selected.
    row->SelectExpiration(soon);
    EXPECT_EQ(row->GetSelectedExpiration(), far);
    EXPECT_EQ(row->GetExpirationList()->GetCount(), 1);
}

TEST_F(DecaySelectionFixture, UserModelsShrinkThePanelBesideThePlots)
{
    OpenWithDefaultOption();
    Panel().OnAddOption();
    EXPECT_FALSE(view->GetSelectionLabel().IsWindowVisible());
    EXPECT_FALSE(view->GetModelPanel()->IsWindowVisible());
    // The window is 640 pixels wide at this point, and with user models off the panel takes all of
    // it.
    CRect panelRect;
    Panel().GetWindowRect(&panelRect);
    EXPECT_EQ(panelRect.Width(), 640) << "full width with user models off";

    view->SetUserModels(true);
    EXPECT_TRUE(view->GetSelectionLabel().IsWindowVisible());
    EXPECT_TRUE(view->GetModelsLabel().IsWindowVisible());
    EXPECT_TRUE(view->GetModelPanel()->IsWindowVisible());
    Panel().GetWindowRect(&panelRect);
    // In compact form the panel shows just its first row and the reset button. The other row and
    // the buttons for adding and removing are hidden, not destroyed.
    EXPECT_EQ(panelRect.Height(), OptionSelectionPanelDecay::kCompactHeight);
    EXPECT_TRUE(Panel().GetRow(0)->IsWindowVisible());
    EXPECT_FALSE(Panel().GetRow(1)->IsWindowVisible());
    EXPECT_FALSE(Panel().GetRow(0)->GetRemoveButton().IsWindowVisible());
    EXPECT_FALSE(Panel().GetAddButton().IsWindowVisible());
    EXPECT_TRUE(Panel().GetResetButton().IsWindowVisible());
    // Both panels share one column as wide as the wider of them, and the plots start 8 pixels to
    // its right. Widths of 200 and 260 would put the chart at 268.
    const int width = std::max(Panel().GetPreferredWidth(), view->GetModelPanel()->GetPreferredWidth());
    EXPECT_EQ(view->GetChartRect().left, width + 8);

    view->SetUserModels(false);
    EXPECT_FALSE(view->GetModelPanel()->IsWindowVisible());
    // The hidden row comes back with the full layout, and the chart starts at the left edge again.
    EXPECT_TRUE(Panel().GetRow(1)->IsWindowVisible());
    EXPECT_EQ(view->GetChartRect().left, 0);
}

TEST_F(DecaySelectionFixture, FourRowsOnTwoPerLineStartAThirdLineForAddOption)
{
    OpenWithDefaultOption();
    for (int i = 0; i < 3; ++i)
        Panel().OnAddOption();
    const int w = OptionSelectorDecay::GetPreferredWidth(false);
    // Exactly two rows with their gaps fit on a line. Four rows fill two lines to the last pixel,
    // which pushes the add button to a third.
    const int exact = 2 * (w + OptionSelectionPanelDecay::kRowGap);
    EXPECT_EQ(Panel().GetPreferredHeight(exact), 3 * OptionSelectionPanelDecay::kLinePitch);
    // One button width more lets the add button stand at the end of the second line, so two lines
    // are enough.
    EXPECT_EQ(Panel().GetPreferredHeight(exact + DecayCommon::GlyphButtonSize().cx),
              2 * OptionSelectionPanelDecay::kLinePitch);
    // The same width is now tried on the real view, which has to give the panel the height
    // computed above.
    view->MoveWindow(0, 0, exact, 480);
    CRect panelRect;
    Panel().GetWindowRect(&panelRect);
    ASSERT_EQ(panelRect.Width(), exact);
    EXPECT_EQ(panelRect.Height(), 3 * OptionSelectionPanelDecay::kLinePitch);
    CRect add;
    Panel().GetAddButton().GetWindowRect(&add);
    // Window rectangles are in screen coordinates and must be converted before they are compared
    // with positions inside the panel.
    Panel().ScreenToClient(&add);
    EXPECT_EQ(add.left, 3);
    EXPECT_GE(add.top, 2 * OptionSelectionPanelDecay::kLinePitch);
}

TEST_F(DecaySelectionFixture, ReferenceValuesShowNAUntilBothAreKnown)
{
    OpenWithDefaultOption();
    // DBL_MIN stands for an unknown price, and the empty map means no volatility is known.
    Panel().SetReferenceValues(DBL_MIN, {});
    EXPECT_EQ(Panel().GetPriceText(), "N/A");
    EXPECT_EQ(Panel().GetVolatilityText(), "N/A");
    const SelectedOption first = Row(0);
    // Volatilities are looked up by option key, so the key has to be built from the row's own
    // selection.
    Panel().SetReferenceValues(101.5, {{DecayCommon::KeyOf(first), 0.3125}});
    EXPECT_EQ(Panel().GetPriceText(), "$101.50");
    EXPECT_EQ(Panel().GetVolatilityText(), "31.25%");
    EXPECT_EQ(Panel().GetRow(0)->GetVolatilityText(), "31.25%");
}

// ---------------------------------------------------------------------------
// The model editor, alone

class DecayModelEditorFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureGuiApplication();
        // The callback keeps the latest list the panel reported, so an empty `reported` means
        // nothing has been reported yet.
        panel = std::make_unique<DecayModelPanel>(modelsSignal, [this](const std::vector<OptionModel>& models)
                                                  { reported = models; });
        ASSERT_TRUE(panel->CreateEx(0, nullptr, "Models", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN,
                                    CRect(0, 0, 300, 400), nullptr, 0));
        // The tests below count on these references: a price of 100, where dollars and percent are
        // the same number, and a volatility of 30 percent.
        panel->SetReferenceValues(100.0, 0.30);
    }
    void TearDown() override
    {
        // SetUp may have stopped before the window existed, so both the panel and its handle are
        // checked.
        if (panel && panel->GetSafeHwnd())
            panel->DestroyWindow();
        panel.reset();
    }
    DecayModelScrollPane& List() { return panel->GetList(); }
    DecayOptionModel& RowAt(std::size_t i) { return *List().GetRow(i); }
    // Text typed into a field and the field left, as the user does it.
    void Type(DecayOptionModel& row, UINT id, const std::string& text)
    {
        // Setting the text does not move the focus, so the notice of leaving the field is sent by
        // hand. The row takes the text when that notice arrives.
        row.GetEdit(id).SetWindowText(text);
        row.SendMessage(WM_COMMAND, MAKEWPARAM(id, EN_KILLFOCUS),
                        reinterpret_cast<LPARAM>(row.GetEdit(id).GetSafeHwnd()));
    }
    void Spin(DecayOptionModel& row, UINT spinId, int delta)
    {
        NMUPDOWN change;
        change.hdr.hwndFrom = row.GetSafeHwnd();
        change.hdr.idFrom = spinId;
        change.hdr.code = UDN_DELTAPOS;
        change.iDelta = delta;
        row.SendMessage(WM_NOTIFY, spinId, reinterpret_cast<LPARAM>(&change));
    }

    // The panel is built with this signal, so the signal is declared first and is destroyed after
    // the panel.
    DecayModelScrollPane::ModelsSignal modelsSignal;
    std::unique_ptr<DecayModelPanel> panel;
    std::vector<OptionModel> reported;
};

TEST_F(DecayModelEditorFixture, RowsTakeFreeColoursAndTheLimitsHold)
{
    ColorSwatch::InitColorTable();
    const auto& palette = ColorSwatch::GetColorTable();
    for (int i = 0; i < 3; ++i)
        panel->OnAddModel();
    ASSERT_EQ(reported.size(), 3u);
    // With no colour taken at the start, the rows get the palette in its own order.
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(reported[i].color, palette[i]);
    EXPECT_EQ(reported[0], (OptionModel{false, 0.0, 0.0, palette[0]})) << "zero offsets in dollars";

    // A real click on the second row's remove button; the row goes after the handler.
    uitest::SendClick(&RowAt(1).GetRemoveButton(), MK_LBUTTON, CPoint(4, 4));
    uitest::Pump(20);
    ASSERT_EQ(List().GetRowCount(), 2u);
    // The new row goes to the end of the list but takes the colour the removed middle row gave up.
    panel->OnAddModel();
    EXPECT_EQ(reported.back().color, palette[1]) << "the freed colour comes back";

    while (List().GetRowCount() < DecayModelPanel::kMaxModels)
        panel->OnAddModel();
    EXPECT_FALSE(panel->GetAddButton().IsWindowEnabled());
    // Removed by a direct call this time, so the count falls at once and no pumping is needed.
    List().RemoveRow(&RowAt(0));
    EXPECT_TRUE(panel->GetAddButton().IsWindowEnabled());
    // The next row moves up after each removal, so index 0 is valid until one is left.
    while (List().GetRowCount() > 1)
        List().RemoveRow(&RowAt(0));
    EXPECT_FALSE(RowAt(0).GetRemoveButton().IsWindowEnabled()) << "the last model stays";
}

// Enter in a field takes the typed text at once, before the field loses the focus.
TEST_F(DecayModelEditorFixture, EnterTakesTheTypedOffset)
{
    panel->OnAddModel();
    DecayOptionModel& row = RowAt(0);
    CWnd& edit = row.GetEdit(DecayOptionModel::kPriceOffsetId);
    edit.SetFocus();
    // The focus may arrive only after some messages, and the Enter key below is meant for the
    // field that has it.
    ASSERT_TRUE(uitest::PumpUntil([&] { return CWnd::GetFocus() == &edit; }, 5000));
    edit.SetWindowText("7");
    MSG enter{};
    enter.hwnd = edit.GetSafeHwnd();
    enter.message = WM_KEYDOWN;
    enter.wParam = VK_RETURN;
    // The key goes straight to the row's message filter. The field keeps the focus, so the result
    // cannot come from the handling of a lost focus.
    row.PreTranslateMessage(&enter);
    EXPECT_EQ(row.GetFieldText(DecayOptionModel::kPriceValueId), "$107.00");
    ASSERT_FALSE(reported.empty());
    EXPECT_EQ(reported.back().priceOffset, 7.0);
}

TEST_F(DecayModelEditorFixture, OffsetsAndValuesFollowEachOtherInBothUnits)
{
    panel->OnAddModel();
    DecayOptionModel& row = RowAt(0);
    Type(row, DecayOptionModel::kPriceOffsetId, "5");
    EXPECT_EQ(row.GetFieldText(DecayOptionModel::kPriceOffsetId), "+5.00");
    EXPECT_EQ(row.GetFieldText(DecayOptionModel::kPriceValueId), "$105.00");
    // The row's own colour is put into the expected model, so the comparison covers the unit and
    // the two offsets.
    EXPECT_EQ(reported.back(), (OptionModel{false, 5.0, 0.0, reported.back().color}));

    // Switches the unit from dollars to percent. At a reference of 100 the numbers stay the same,
    // and only the flag and the caption show the change.
    row.SendMessage(WM_COMMAND, MAKEWPARAM(DecayOptionModel::kUnitId, BN_CLICKED), 0);
    EXPECT_EQ(row.GetFieldText(DecayOptionModel::kPriceValueId), "$105.00");
    EXPECT_EQ(row.GetFieldText(DecayOptionModel::kPriceOffsetId), "+5.00");
    EXPECT_TRUE(reported.back().isPercent);
    std::string caption;
    row.GetUnitButton().GetWindowText(caption);
    EXPECT_EQ(caption, "%");
    row.SendMessage(WM_COMMAND, MAKEWPARAM(DecayOptionModel::kUnitId, BN_CLICKED), 0);
    EXPECT_EQ(row.GetFieldText(DecayOptionModel::kPriceOffsetId), "+5.00");
    EXPECT_FALSE(reported.back().isPercent);

    // Volatility: offsets in points over 30 %, and typed text taken as typed.
    Type(row, DecayOptionModel::kVolatilityValueId, "25");
    // 25 percent typed against a reference of 30 is an offset of -5 points, reported as the
    // fraction -0.05.
    EXPECT_EQ(row.GetFieldText(DecayOptionModel::kVolatilityOffsetId), "-5.00");
    EXPECT_NEAR(reported.back().volatilityOffset, -0.05, 1e-12);
    // A price below 0 is held at 0, the floor the offsets keep too.
    Type(row, DecayOptionModel::kPriceValueId, "-3");
    EXPECT_EQ(row.GetFieldText(DecayOptionModel::kPriceValueId), "$0.00");
}

TEST_F(DecayModelEditorFixture, RebuiltRowsKeepTheirUnitsAndFloors)
{
    // A list as the view would send it: percent, a price offset of -150 and a volatility offset of
    // -0.5, both beyond what a row may hold.
    modelsSignal(std::vector<OptionModel>{{true, -150.0, -0.5, RGB(1, 2, 3)}});
    ASSERT_EQ(List().GetRowCount(), 1u);
    DecayOptionModel& row = RowAt(0);
    std::string caption;
    row.GetUnitButton().GetWindowText(caption);
    EXPECT_EQ(caption, "%");
    // The price offset stops at -100 percent, which is a price of 0. The volatility would be 30 -
    // 50 = -20 points and is held at 1 percent.
    EXPECT_EQ(row.GetFieldText(DecayOptionModel::kPriceOffsetId), "-100.00");
    EXPECT_EQ(row.GetFieldText(DecayOptionModel::kPriceValueId), "$0.00");
    EXPECT_EQ(row.GetFieldText(DecayOptionModel::kVolatilityValueId), "1.00%");
    EXPECT_TRUE(reported.empty()) << "a list from the view is not reported back";

    // The same list again leaves the rows alone.
    modelsSignal(std::vector<OptionModel>{{true, -150.0, -0.5, RGB(1, 2, 3)}});
    // The fields show the held values, not the ones sent, yet the same list still has to count as
    // equal. Otherwise each repeat would rebuild the rows.
    EXPECT_EQ(List().GetRow(0), &row);
}

TEST_F(DecayModelEditorFixture, SpinsStepByATenthAndStopAtTheFloor)
{
    panel->OnAddModel();
    DecayOptionModel& row = RowAt(0);
    Spin(row, DecayOptionModel::kPriceOffsetSpinId, -1); // the up arrow
    EXPECT_EQ(row.GetFieldText(DecayOptionModel::kPriceOffsetId), "+0.10");
    EXPECT_EQ(row.GetFieldText(DecayOptionModel::kPriceValueId), "$100.10");

    // Down from 30 % by 0.1 point per step stops at 1 %.
    for (int i = 0; i < 300; ++i)
        Spin(row, DecayOptionModel::kVolatilityOffsetSpinId, 1);
    // 29 points lie between 30 and 1 percent, which takes 290 steps of 0.1. The last ten steps
    // must change nothing.
    EXPECT_EQ(row.GetFieldText(DecayOptionModel::kVolatilityValueId), "1.00%");
    EXPECT_EQ(row.GetFieldText(DecayOptionModel::kVolatilityOffsetId), "-29.00");

    // A field showing "N/A" starts from 0.
    row.GetEdit(DecayOptionModel::kPriceOffsetId).SetWindowText("N/A");
    // One step up from a field without a number counts from 0 and gives +0.10.
    Spin(row, DecayOptionModel::kPriceOffsetSpinId, -1);
    EXPECT_EQ(row.GetFieldText(DecayOptionModel::kPriceOffsetId), "+0.10");
}

TEST_F(DecayModelEditorFixture, ALineScrollsATenthOfTheRange)
{
    for (int i = 0; i < 10; ++i)
        panel->OnAddModel();
    panel->MoveWindow(0, 0, 300, 200);
    // The scroll range depends on the new size, so the layout has to be done before any scrolling.
    panel->Layout();
    // Of the 200 pixels of height, 52 are not available to the list, which leaves 148 for the
    // visible rows.
    const int page = 200 - 52;
    // The farthest offset is the height of all ten rows less the visible part, so the last row
    // ends at the bottom edge.
    const int max = 10 * DecayModelScrollPane::kRowPitch - page;
    List().OnVScroll(SB_TOP, 0);
    List().OnVScroll(SB_THUMBPOSITION, 0);
    EXPECT_EQ(List().GetScrollOffset(), 0);
    List().OnVScroll(SB_LINEDOWN, 0);
    // A line step is a whole number of pixels: a range of 155 would move by 15.
    EXPECT_EQ(List().GetScrollOffset(), max / 10);
    List().OnVScroll(SB_BOTTOM, 0);
    EXPECT_EQ(List().GetScrollOffset(), max);
    List().OnVScroll(SB_LINEDOWN, 0);
    EXPECT_EQ(List().GetScrollOffset(), max) << "no further than the end";
    CRect add;
    panel->GetAddButton().GetWindowRect(&add);
    panel->ScreenToClient(&add);
    // The button keeps its place 22 pixels above the bottom edge, at 178, however long the list
    // is.
    EXPECT_EQ(add.top, 200 - 22) << "the cut list puts the button at the bottom";
}
} // namespace decay_panels_test
