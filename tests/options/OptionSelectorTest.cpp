/*
 * Drives a real OptionSelector window, with its expiration, strike and side lists, through the
 * signals its owner would raise. A chain enters as an index followed by the chain signal, a price
 * through the snapshot cache followed by the quote signal, and the results are read back from the
 * combo boxes. The first price after a chain picks the at-the-money strike; later ones move only
 * the two marks until a reset. The owner's callback records into a shared vector, which stays
 * empty for changes made in code and fills on simulated clicks.
 */
#include "options/lists/OptionSelector.h"

#include "core/data/OptionTable.h"
#include "core/data/SnapshotCache.h"
#include "core/util/PrivateFonts.h"
#include "platform/base/UiThread.h"
#include "tests/options/OptionChainFixture.h"
#include "tests/support/ui/UiTestSupport.h"
#include "ui/controls/ComboBox.h"
#include "ui/controls/StrikeComboBox.h"

#include <gtest/gtest.h>

#include <cfloat>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace optionselectortest
{
using optionchainfixture::ChainEntry;
using optionchainfixture::Day;

const std::int32_t MAR15 = Day(2024, 3, 15);
const std::int32_t MAR22 = Day(2024, 3, 22); // a weekly
const std::int32_t APR19 = Day(2024, 4, 19);

// Both sides of one expiration at each strike.
std::vector<ChainEntry> Both(int year, int month, int day, const std::vector<double>& strikes)
{
    std::vector<ChainEntry> entries;
    for (const double strike : strikes)
    {
        entries.push_back({true, strike, year, month, day});
        entries.push_back({false, strike, year, month, day});
    }
    return entries;
}

std::vector<ChainEntry> Join(std::vector<ChainEntry> a, const std::vector<ChainEntry>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class OptionSelectorTest : public optionchainfixture::FixedClockTest
{
protected:
    void SetUp() override
    {
        FixedClockTest::SetUp();
        EnsureGuiApplication();
        // Loaded only while the glyph handle is null, so later tests in the same process need not
        // load the fonts again.
        if (GetPrivateFonts().toolGlyphs.GetSafeHandle() == nullptr)
            GetPrivateFonts().Load();
        // The selector is a child window and needs this parent first. If creation fails, the rest
        // of SetUp and the test body are skipped, but TearDown still runs, with a null selector.
        ASSERT_TRUE(parent.CreateEx(0, nullptr, "parent", WS_POPUP | WS_VISIBLE, CRect(100, 100, 500, 300),
                                    nullptr, 0));
        // The last argument starts the side on Call. The callback compares its sender with
        // selector, which is still null while the constructor runs, so a call from there would
        // fail the test.
        selector = std::make_unique<OptionSelector>(
            resetSignal, quoteSignal, chainSignal,
            [this](OptionSelector* from, OptionSelector::ChangeHint hint)
            {
                EXPECT_EQ(from, selector.get());
                changes.push_back(hint);
            },
            true);
        ASSERT_TRUE(
            selector->CreateEx(0, nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 310, 24), &parent, 1));
    }
    void TearDown() override
    {
        // changes is declared after selector and would be destroyed before it. Ending the selector
        // here keeps what its callback uses alive until the window is gone.
        selector.reset();
        FixedClockTest::TearDown();
    }

    // Loads the chain through the owner's signal, with its index.
    void LoadChain(COptionList& list, const std::vector<ChainEntry>& entries)
    {
        // The index is built from a table copied out of the filled list and handed over before the
        // signal, so it is already in place when the selector hears of the chain.
        optionchainfixture::FillChain(list, entries);
        COptionTable table;
        list.CopyToTable(table);
        selector->SetIndexedList(std::make_shared<const OptionListIndexed>(table));
        chainSignal(&list);
    }
    void Quote(double last)
    {
        // The signal carries the handle, not the price, so the cache must hold the new price
        // before it is raised.
        cache.last = last;
        quoteSignal(&handle);
    }
    std::pair<std::string, std::string> Marks() const
    {
        // The call's at-the-money strike comes first, then the put's; both are empty until a price
        // is known.
        return {selector->GetStrikeList()->m_highlight1, selector->GetStrikeList()->m_highlight2};
    }
    static std::vector<std::string> Texts(CComboBox& combo)
    {
        std::vector<std::string> texts(combo.GetCount());
        for (int i = 0; i < combo.GetCount(); ++i)
            combo.GetLBText(i, texts[i]);
        return texts;
    }
    static std::vector<bool> Availability(const CMXComboBoxExtended& combo)
    {
        std::vector<bool> available;
        for (int i = 0; i < combo.GetCount(); ++i)
            available.push_back(combo.IsItemAvailable(i));
        return available;
    }
    // Opens a list as a user does, then closes it again.
    static void Drop(CComboBox& combo)
    {
        // The click leaves the list open: the caller closes it with ShowDropDown(FALSE) or clicks
        // an item in it. A failed assertion ends only this helper, not the calling test.
        uitest::SendClick(&combo, MK_LBUTTON, CPoint(10, 8));
        ASSERT_TRUE(combo.GetDroppedState());
    }

    // The signals are declared before selector, which receives them on construction, so they
    // outlive it.
    OptionSelector::ResetSignal resetSignal;
    OptionSelector::QuoteSignal quoteSignal;
    OptionSelector::OptionListSignal chainSignal;
    CSnapshotCache cache{"XYZ"};
    // Built on cache, which therefore has to be declared before it.
    CSnapshot handle{&cache};
    CWnd parent;
    std::unique_ptr<OptionSelector> selector;
    std::vector<OptionSelector::ChangeHint> changes;
};

TEST_F(OptionSelectorTest, QuotesSelectTheAtTheMoneyStrikeOnceAndThenOnlyMoveTheMarks)
{
    COptionList list("XYZ");
    LoadChain(list, Both(2024, 3, 15, {95, 100}));
    EXPECT_EQ(selector->GetSelectedStrike(), 0.0) << "no price yet";
    EXPECT_EQ(Marks(), std::make_pair(std::string(), std::string()));

    // At 99 the call's in-the-money 95 is 4 away against 1, past the 2.8 limit, so both marks are
    // 100. At 97 they split. At 96 the put's 100 is 4 away against 1, so both are 95. The
    // selection made at 99 stays.
    const struct
    {
        double last;
        std::string callMark, putMark;
    } steps[] = {{99, "100.00", "100.00"}, {97, "95.00", "100.00"}, {96, "95.00", "95.00"}};
    for (const auto& step : steps)
    {
        Quote(step.last);
        EXPECT_EQ(selector->GetSelectedStrike(), 100.0) << "at " << step.last;
        EXPECT_EQ(Marks(), std::make_pair(step.callMark, step.putMark)) << "at " << step.last;
    }
    EXPECT_TRUE(changes.empty());
}

TEST_F(OptionSelectorTest, ListsShowTheChainAndLoadItOnlyOnceUntilReset)
{
    COptionList first("XYZ");
    // Strikes are listed across expirations: 97.50 exists only as a Mar 22 call, yet it shows
    // while Mar 15 is selected.
    LoadChain(first, Join(Both(2024, 3, 15, {95, 100}), {{true, 97.5, 2024, 3, 22}}));
    EXPECT_EQ(Texts(*selector->GetExpirationList()),
              (std::vector<std::string>{"Mar 15, 2024", "Mar 22, 2024 w"}));
    EXPECT_EQ(Texts(*selector->GetStrikeList()), (std::vector<std::string>{"95.00", "97.50", "100.00"}));
    EXPECT_EQ(selector->GetSelectedExpiration(), MAR15);
    EXPECT_TRUE(selector->IsCallSelected());

    COptionList second("ABC");
    optionchainfixture::FillChain(second, Both(2024, 4, 19, {50}));
    chainSignal(&second);
    EXPECT_EQ(Texts(*selector->GetStrikeList()), (std::vector<std::string>{"95.00", "97.50", "100.00"}))
        << "a second chain needs a reset first";

    // Leaving Call first lets the check below show that a reset goes back to it.
    selector->SetCall(false);
    resetSignal();
    EXPECT_EQ(selector->GetSelectedExpiration(), 0);
    EXPECT_EQ(selector->GetStrikeList()->GetCount(), 0);
    EXPECT_FALSE(selector->GetExpirationList()->IsWindowEnabled());
    EXPECT_TRUE(selector->IsCallSelected());
    EXPECT_FALSE(selector->IsAvailable(MAR15, 95, true)) << "the old chain is gone";

    COptionList third("XYZ");
    LoadChain(third, Both(2024, 4, 19, {90, 110}));
    EXPECT_TRUE(selector->GetExpirationList()->IsWindowEnabled());
    EXPECT_EQ(selector->GetSelectedStrike(), 0.0) << "the reset forgot the price";
    // At 108 the call's 90 is 18 away against 2 for 110, a ratio of 9, so 110 is picked.
    Quote(108);
    EXPECT_EQ(selector->GetSelectedStrike(), 110.0) << "selected again after the reset";
}

TEST_F(OptionSelectorTest, SetOptionListTakesThePriceFromTheUnderlyingsQuote)
{
    COptionList list("XYZ");
    optionchainfixture::FillChain(list, Both(2024, 3, 15, {95, 100}));
    COptionTable table;
    list.CopyToTable(table);
    selector->SetIndexedList(std::make_shared<const OptionListIndexed>(table));
    // The price goes into the cache with no quote signal, so the 95 below comes from SetOptionList
    // reading the handle. The put's 100 is 4 away against 1, so its mark is 95 too.
    cache.last = 96;
    selector->SetOptionList(&list, &handle);
    EXPECT_EQ(selector->GetSelectedStrike(), 95.0);
    EXPECT_EQ(Marks(), std::make_pair(std::string("95.00"), std::string("95.00")));

    // Without a quote the price is forgotten and the marks stay as they were.
    selector->SetOptionList(&list, nullptr);
    Quote(DBL_MIN);
    EXPECT_EQ(selector->GetSelectedStrike(), 95.0);
    EXPECT_EQ(Marks(), std::make_pair(std::string("95.00"), std::string("95.00")));
}

// A control that fills the lists its own way still hears the owner's chain signal.
class FixedChoiceSelector : public OptionSelector
{
public:
    using OptionSelector::OptionSelector;
    // Runs in place of the normal loading when the chain signal arrives, and ignores the list
    // passed in. Both vectors have to be set before FillListsFromVectors, which fills the combo
    // boxes from them.
    void LoadOptionList(COptionList*) override
    {
        expirations = {{APR19, "Apr 19, 2024"}};
        strikes = {90, 110};
        FillListsFromVectors();
    }
};

TEST_F(OptionSelectorTest, DerivedControlsFillTheListsFromTheirOwnVectors)
{
    // The selector from SetUp is destroyed first, so that two never share the signals and the
    // parent window. Its replacement has no owner callback.
    selector.reset();
    selector = std::make_unique<FixedChoiceSelector>(resetSignal, quoteSignal, chainSignal, nullptr, false);
    ASSERT_TRUE(selector->CreateEx(0, nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 310, 24), &parent, 1));
    EXPECT_FALSE(selector->IsCallSelected()) << "started on Put";

    COptionList list("XYZ");
    // The chain offers Mar 15 with 95 and 100; none of it appears, since the override supplies its
    // own date and strikes.
    LoadChain(list, Both(2024, 3, 15, {95, 100}));
    EXPECT_EQ(Texts(*selector->GetExpirationList()), (std::vector<std::string>{"Apr 19, 2024"}));
    EXPECT_EQ(Texts(*selector->GetStrikeList()), (std::vector<std::string>{"90.00", "110.00"}));
    EXPECT_EQ(selector->GetSelectedExpiration(), APR19);
}

TEST_F(OptionSelectorTest, SelectingInCodeFindsListedEntriesAndNeverCallsBack)
{
    COptionList list("XYZ");
    LoadChain(list, Join(Both(2024, 3, 15, {95, 97.5, 100}), Both(2024, 4, 19, {100})));

    selector->SelectStrike(97.5);
    EXPECT_EQ(selector->GetSelectedStrike(), 97.5);
    // A value that is not listed leaves the previous choice in place; it neither clears it nor
    // moves to the nearest strike.
    selector->SelectStrike(98);
    EXPECT_EQ(selector->GetSelectedStrike(), 97.5) << "not in the list";
    selector->SelectExpiration(APR19);
    EXPECT_EQ(selector->GetSelectedExpiration(), APR19);
    selector->SelectExpiration(MAR22);
    EXPECT_EQ(selector->GetSelectedExpiration(), APR19) << "not in the list";
    selector->SetCall(false);
    EXPECT_FALSE(selector->IsCallSelected());

    // April has no 97.50: the current choice is marked unavailable in all three lists.
    for (CMXComboBoxExtended* combo :
         {selector->GetExpirationList(), static_cast<CMXComboBoxExtended*>(selector->GetStrikeList()),
          selector->GetSideList()})
        EXPECT_FALSE(combo->IsItemAvailable(combo->GetCurSel()));
    // April does have a put at 100, so the current row becomes available again, without the list
    // being opened.
    selector->SelectStrike(100);
    EXPECT_TRUE(selector->GetStrikeList()->IsItemAvailable(selector->GetStrikeList()->GetCurSel()));
    EXPECT_TRUE(changes.empty());
}

TEST_F(OptionSelectorTest, OpeningAListMarksWhatExistsWithTheOtherChoicesKept)
{
    COptionList list("XYZ");
    // Mar 22 and Apr 19 hold only a 110 call, May 17 only a 110 put. Four dates and the strikes
    // 95, 100 and 110 are listed, with Mar 15 and Call selected.
    LoadChain(list, Join(Both(2024, 3, 15, {95, 100}),
                         {{true, 110, 2024, 3, 22}, {true, 110, 2024, 4, 19}, {false, 110, 2024, 5, 17}}));

    // No price: no strike is selected, and no option has strike 0.
    Drop(*selector->GetExpirationList());
    selector->GetExpirationList()->ShowDropDown(FALSE);
    EXPECT_EQ(Availability(*selector->GetExpirationList()), (std::vector<bool>{false, false, false, false}));
    // Row 1 is Mar 22. The hint joins that row with the strike and side selected now, and the
    // row's own text keeps its weekly mark.
    EXPECT_EQ(selector->GetUnavailableHint(1, selector->GetExpirationList()),
              "The 0.00 Call is not available for Mar 22, 2024 w.\nPlease choose another strike.");

    selector->SelectStrike(110);
    Drop(*selector->GetStrikeList());
    selector->GetStrikeList()->ShowDropDown(FALSE);
    // Each strike is tested as a Mar 15 call, the current date and side.
    EXPECT_EQ(Availability(*selector->GetStrikeList()), (std::vector<bool>{true, true, false}));
    // Only the call expirations holding 110, earliest first, without the weekly mark.
    const std::string strikeHint = "The 110.00 Call is not available for Mar 15, 2024.\n"
                                   "Please choose another expiration:\nMar 22, 2024\nApr 19, 2024";
    // May 17 is not suggested, because its 110 is a put.
    EXPECT_EQ(selector->GetUnavailableHint(2, selector->GetStrikeList()), strikeHint);
    ASSERT_TRUE(selector->GetStrikeList()->m_tipProvider);
    EXPECT_EQ(selector->GetStrikeList()->m_tipProvider(2, selector->GetStrikeList()), strikeHint)
        << "the open list shows the selector's hint";

    Drop(*selector->GetSideList());
    selector->GetSideList()->ShowDropDown(FALSE);
    // With Mar 15 and 110 kept, neither side exists, so even the selected Call is marked
    // unavailable.
    EXPECT_EQ(Availability(*selector->GetSideList()), (std::vector<bool>{false, false}));
    EXPECT_EQ(selector->GetUnavailableHint(1, selector->GetSideList()),
              "The 110.00 Put is not available for Mar 15, 2024.\nPlease choose another strike.");
    EXPECT_EQ(selector->GetUnavailableHint(0, nullptr), "");
}

TEST_F(OptionSelectorTest, UserChoicesReachTheOwnerWithTheirHint)
{
    COptionList list("XYZ");
    LoadChain(list, Join(Both(2024, 3, 15, {95, 100}), Both(2024, 4, 19, {95, 100})));
    // Selects 100 without calling the owner, so changes holds just the two clicks that follow.
    Quote(99);
    ASSERT_EQ(selector->GetSelectedStrike(), 100.0);

    CMXComboBoxExtended& side = *selector->GetSideList();
    Drop(side);
    CRect item;
    // Item rectangles are taken from the open list, so it has to be dropped first. Row 1 is Put.
    side.GetDropList().GetItemRect(1, &item);
    uitest::SendClick(&side.GetDropList(), MK_LBUTTON, item.CenterPoint());
    EXPECT_FALSE(selector->IsCallSelected());

    CMXComboBoxExtended& expirations = *selector->GetExpirationList();
    Drop(expirations);
    // Row 1 is Apr 19, the later of the two listed dates.
    expirations.GetDropList().GetItemRect(1, &item);
    uitest::SendClick(&expirations.GetDropList(), MK_LBUTTON, item.CenterPoint());
    EXPECT_EQ(selector->GetSelectedExpiration(), APR19);
    uitest::Pump(20);

    // One hint per click, in the order of the clicks.
    EXPECT_EQ(changes, (std::vector<OptionSelector::ChangeHint>{OptionSelector::SideChanged,
                                                                OptionSelector::ExpirationChanged}));
}
} // namespace optionselectortest
