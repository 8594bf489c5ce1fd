// The strategy-type picker: its groups and items from the catalogue, the
// closed box's fixed text, and what clicks in the open list hand the owner.
#include "views/spreadselect/SpreadSelectCombo.h"

#include "core/util/PrivateFonts.h"
#include "platform/window/Application.h"
#include "tests/support/ui/UiTestSupport.h"
#include "tests/views/spreadselect/SpreadSelectTestSupport.h"
#include "platform/base/UiThread.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace spreadselectcombo_test
{
using spreadselect_test::TypesOf;

// Runs the picker as a real child window in a host, so that clicks pass through the same messages
// as a user's. Each test starts from a newly created box with its default selection.
class SpreadSelectComboTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureGuiApplication();
        GetPrivateFonts().Load();
        ASSERT_TRUE(
            host.CreateEx(0, nullptr, "host", WS_POPUP | WS_VISIBLE, CRect(0, 0, 400, 300), nullptr, 0));
        ASSERT_TRUE(combo.Create(WS_VISIBLE | WS_VSCROLL, CRect(10, 10, 230, 200), &host, 4390));
        combo.Setup();
    }
    void TearDown() override
    {
        combo.DestroyWindow();
        host.DestroyWindow();
    }
    std::vector<std::string> Texts()
    {
        std::vector<std::string> texts;
        for (int i = 0; i < combo.GetCount(); ++i)
        {
            std::string text;
            combo.GetLBText(i, text);
            texts.push_back(text);
        }
        return texts;
    }
    // A missing text marks the test as failed but does not stop it, and the caller gets -1.
    int IndexOf(const std::string& text)
    {
        const std::vector<std::string> texts = Texts();
        for (std::size_t i = 0; i < texts.size(); ++i)
            if (texts[i] == text)
                return static_cast<int>(i);
        ADD_FAILURE() << "no item " << text;
        return -1;
    }
    // The texts come back in list order, not in the order they were ticked, so the expected lists
    // must follow the list too.
    std::vector<std::string> Ticked()
    {
        std::vector<std::string> ticked;
        const std::vector<std::string> texts = Texts();
        for (int i = 0; i < combo.GetCount(); ++i)
            if (combo.GetCheck(i))
                ticked.push_back(texts[static_cast<std::size_t>(i)]);
        return ticked;
    }
    std::string Shown()
    {
        std::string text;
        combo.GetWindowText(text);
        return text;
    }
    // A click on the item in the open list, as the user makes it.
    void ClickItem(const std::string& text)
    {
        const int index = IndexOf(text);
        // The box is clicked only when it is closed, because a click on an open one would close it
        // again. After a click on an item the list stays open, so several items can be ticked in a
        // row.
        if (!combo.GetDroppedState())
            uitest::SendClick(&combo, MK_LBUTTON, CPoint(10, 8));
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(combo.GetDroppedState());
        CMXComboListBox& list = combo.GetDropList();
        // Scrolls first, since the rectangle of an item outside the visible part would give a
        // point where the click cannot land. The rectangle has to be fetched after the scrolling.
        list.SetTopIndex(index);
        CRect item;
        list.GetItemRect(index, &item);
        // Clicks in a row land apart, so that none of them makes a double click.
        const int offset = (clicks++ % 3 - 1) * 40;
        uitest::SendClick(&list, MK_LBUTTON, item.CenterPoint() + CSize(offset, 0));
    }

    // Kept in the fixture and not in ClickItem, so the offsets go on changing from one call to the
    // next.
    int clicks = 0;

    CWnd host;
    SpreadSelectCombo combo;
};

TEST_F(SpreadSelectComboTest, ListsTheShownStrategiesUnderTheirSentiments)
{
    const std::vector<std::string> texts = Texts();
    const std::vector<std::string> bullish = {"Bullish",
                                              "Long Stock",
                                              "Long Call",
                                              "Short Put",
                                              "Covered Call",
                                              "Bull Call Spread (Vertical)",
                                              "Bull Put Spread (Vertical)",
                                              "Bull Call Diagonal Spread",
                                              "Synthetic Long Stock",
                                              "Put Ratio Spread",
                                              "Call Ratio Backspread",
                                              "Bull Put Diagonal Spread",
                                              "Bearish"};
    // Makes sure that the 13 entries taken from the front below exist.
    ASSERT_GT(texts.size(), bullish.size());
    // The expected list ends with the next heading, so a strategy added at the end of the first
    // group would be noticed as well.
    EXPECT_EQ(std::vector<std::string>(texts.begin(), texts.begin() + 13), bullish);
    EXPECT_EQ(texts.back(), "Close");
    for (const char* hidden : {"Long Strip", "Short Strap"})
        EXPECT_EQ(std::count(texts.begin(), texts.end(), hidden), 0) << hidden;

    const std::vector<SpreadSelectCombo::Item>& items = combo.GetItems();
    // Items and texts share one index, which is what allows an item to be looked up by its text
    // below.
    ASSERT_EQ(items.size(), texts.size());
    EXPECT_EQ(items[0].kind, SpreadSelectCombo::groupHeading);
    EXPECT_EQ(items[IndexOf("Neutral")].kind, SpreadSelectCombo::groupHeading);
    // The value is the strategy's type number, the same 6 that appears in the selection when this
    // item is clicked.
    EXPECT_EQ(items[IndexOf("Long Straddle")].value, 6);
    EXPECT_EQ(items.back().kind, SpreadSelectCombo::closeItem);

    // These three are ticked from the start and are the types 3, 4 and 5 in the tests below.
    EXPECT_EQ(Ticked(), (std::vector<std::string>{"Bull Call Spread (Vertical)", "Bull Put Spread (Vertical)",
                                                  "Bear Call Spread"}));
    EXPECT_EQ(Shown(), "Select Spread Type(s)");
}

TEST_F(SpreadSelectComboTest, ClicksInTheOpenListHandTheOwnerTheTickedTypes)
{
    std::vector<std::set<int>> calls;
    combo.selectionCallback = [&](const CBitArray& selection) { calls.push_back(TypesOf(selection)); };

    ClickItem("Long Straddle");
    ASSERT_EQ(calls.size(), 1u);
    // The callback gets the whole selection and not just the item clicked: the three defaults and
    // the new 6.
    EXPECT_EQ(calls.back(), (std::set<int>{3, 4, 5, 6}));

    ClickItem("Neutral");
    ASSERT_EQ(calls.size(), 2u);
    // A heading still causes a call, but with an unchanged set. Its tick is only in the list, so
    // what is ticked and what is selected differ for a while.
    EXPECT_EQ(calls.back(), (std::set<int>{3, 4, 5, 6})) << "a heading selects nothing";
    EXPECT_TRUE(combo.GetCheck(IndexOf("Neutral"))) << "until the selection is shown again";

    ClickItem("Close");
    EXPECT_FALSE(combo.GetDroppedState());
    EXPECT_EQ(TypesOf(combo.GetSelection()), (std::set<int>{3, 4, 5, 6}));
    // Whether "Close" itself causes a call is left open; what counts is that every call carried
    // the same set.
    for (const std::set<int>& call : calls)
        EXPECT_EQ(call, (std::set<int>{3, 4, 5, 6}));

    // Setting the same selection again redraws the ticks from the set, which removes the stray one
    // on the heading.
    combo.SetSelection(combo.GetSelection());
    EXPECT_FALSE(combo.GetCheck(IndexOf("Neutral")));
    EXPECT_EQ(Shown(), "Select Spread Type(s)");
}

TEST_F(SpreadSelectComboTest, AnEmptySelectionUnticksEverything)
{
    // No type is set in this array, so SetSelection has to clear the three ticks the box starts
    // with. The closed box keeps its fixed text even with nothing selected.
    CBitArray none;
    none.Create(52);
    combo.SetSelection(none);
    EXPECT_TRUE(Ticked().empty());
    EXPECT_EQ(Shown(), "Select Spread Type(s)");
}

// The tick appears in the list, but without an owner to hand it to the selection stays at the
// defaults 3, 4 and 5. An owner must therefore set the callback before clicks can count.
TEST_F(SpreadSelectComboTest, WithoutACallbackNothingIsTaken)
{
    ClickItem("Long Call");
    EXPECT_TRUE(combo.GetCheck(IndexOf("Long Call")));
    EXPECT_EQ(TypesOf(combo.GetSelection()), (std::set<int>{3, 4, 5}));
}
} // namespace spreadselectcombo_test
