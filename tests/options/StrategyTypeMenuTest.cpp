/*
 * Builds the strategy menus as real Windows menus and reads them back through the menu API. One
 * helper collects the texts of a menu while checking each item against the strategy catalogue,
 * which leaves the tests to compare order, counts and membership. They cover the full menu with
 * its four submenus, a reduced one without the extra rows, and a menu for a single sentiment.
 */
#include "options/spread/StrategyTypeMenu.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace strategytypemenu_test
{
// The item texts of a submenu; every item must be enabled and carry its row's code.
std::vector<std::string> Items(HMENU menu)
{
    std::vector<std::string> texts;
    for (int i = 0; i < GetMenuItemCount(menu); ++i)
    {
        // The strategy code doubles as the command id. This holds for leaf items only: for an item
        // that opens a submenu GetMenuItemID gives -1.
        const UINT id = GetMenuItemID(menu, i);
        const std::string text = GetMenuText(menu, static_cast<UINT>(i), MF_BYPOSITION);
        // GetMenuState gives -1 on failure, which has both flag bits set, so a failed query is
        // caught here as well.
        EXPECT_EQ(GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION) & (MF_GRAYED | MF_DISABLED), 0u)
            << text;
        const StrategyInfo* row = StrategyCatalog::Find(static_cast<StrategyType>(id));
        EXPECT_TRUE(row && row->displayName == text) << text << " " << id;
        texts.push_back(text);
    }
    return texts;
}
} // namespace strategytypemenu_test

using strategytypemenu_test::Items;

TEST(StrategyTypeMenuTest, SubmenusInCatalogueOrder)
{
    // The submenu handles read below belong to this menu, so it has to stay in scope until the
    // last of them is used.
    const auto menu = StrategyTypeMenu::Instance().Build(true);
    ASSERT_EQ(menu->GetMenuItemCount(), 4);
    const char* titles[] = {"All", "Bullish", "Bearish", "Neutral"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(GetMenuText(*menu, static_cast<UINT>(i), MF_BYPOSITION), titles[i]);

    const auto all = Items(GetSubMenu(*menu, 0));
    // The total is the sum of the sentiment menus: 11 bullish, 12 bearish and 16 neutral.
    EXPECT_EQ(all.size(), 39u);
    EXPECT_EQ(all.front(), "Long Stock");
    EXPECT_EQ(all.back(), "Bull Put Diagonal Spread");
    // Strips and straps are recognised types, but strips must not be offered in the menu.
    for (const std::string& text : all)
        EXPECT_EQ(text.find("Strip"), std::string::npos) << text;
    EXPECT_EQ(Items(GetSubMenu(*menu, 1)),
              (std::vector<std::string>{
                  "Long Stock", "Long Call", "Short Put", "Covered Call", "Bull Call Spread (Vertical)",
                  "Bull Put Spread (Vertical)", "Bull Call Diagonal Spread", "Synthetic Long Stock",
                  "Put Ratio Spread", "Call Ratio Backspread", "Bull Put Diagonal Spread"}));
    EXPECT_EQ(Items(GetSubMenu(*menu, 2)),
              (std::vector<std::string>{"Short Stock", "Long Put", "Short Call", "Collar", "Bear Call Spread",
                                        "Bear Put Spread", "Bear Put Diagonal Spread",
                                        "Synthetic Short Stock", "Married Put", "Call Ratio Spread",
                                        "Put Ratio Backspread", "Bear Call Diagonal Spread"}));
    const auto neutral = Items(GetSubMenu(*menu, 3));
    EXPECT_EQ(neutral.size(), 16u);
    EXPECT_EQ(neutral.front(), "Long Straddle");
    EXPECT_EQ(neutral.back(), "Short Iron Condor");

    // Each strategy appears twice: under "All" and under its sentiment, with the same id.
    std::map<UINT, int> counts;
    for (int s = 0; s < 4; ++s)
    {
        HMENU submenu = GetSubMenu(*menu, s);
        for (int i = 0; i < GetMenuItemCount(submenu); ++i)
            ++counts[GetMenuItemID(submenu, i)];
    }
    // An entry missing from one place, or listed twice in a single submenu, changes its count from
    // 2.
    for (const auto& [id, count] : counts)
        EXPECT_EQ(count, 2) << id;
}

TEST(StrategyTypeMenuTest, WithoutExtraRows)
{
    const auto menu = StrategyTypeMenu::Instance().Build(false);
    const auto all = Items(GetSubMenu(*menu, 0));
    // Ten rows count as extra; the loop below names eight of them.
    EXPECT_EQ(all.size(), 39u - 10u);
    for (const char* extra : {"Long Stock", "Short Stock", "Covered Call", "Collar", "Long Call Condor",
                              "Short Put Condor", "Bear Call Diagonal Spread", "Bull Put Diagonal Spread"})
        EXPECT_EQ(std::find(all.begin(), all.end(), extra), all.end()) << extra;
    // A submenu is there even when empty.
    const auto bullish = StrategyTypeMenu::Instance().BuildSentiment(STRATEGY_BULLISH, false);
    EXPECT_EQ(Items(*bullish).size(), 11u - 3u); // without Long Stock, Covered Call and Bull Put Diagonal
    // A sentiment that matches no row still yields a menu object, just without items.
    EXPECT_EQ(StrategyTypeMenu::Instance().BuildSentiment(7, true)->GetMenuItemCount(), 0);
}
