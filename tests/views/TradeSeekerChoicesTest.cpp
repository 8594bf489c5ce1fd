/*
 * Checks the choice tables of the Trade Seeker view. Looking up a code gives the label of the
 * first row that carries it, or null when no row does. A second test pins first labels, a last
 * code and row counts, so an added, dropped or moved row shows up here.
 */
#include "views/tradeseeker/TradeSeekerChoices.h"

#include <gtest/gtest.h>
#include <string>

TEST(TradeSeekerChoicesTest, ShowingACodeSelectsItsFirstRow)
{
    const struct
    {
        ChoiceTable table;
        int code;
        const char* label; // null: no row shows the code
    } cases[] = {
        {MoneynessChoices, 3, "Out of The Money"},
        {RotationDirectionChoices, 3, nullptr},
        {RotationDirectionChoices, -1, "Down"},
        {SignalIntervalChoices, 2, "Weekly"},
        {MoodGaugeIntervalChoices, 1, "Weekly"},
        {EarningsDateRangeChoices, 8, "Specific Dates"},
        {StockPresetChoices, 4246, "Default Values"},
        {OptionPresetChoices, 4358, "ATM Call Exp 1-30, Prob>45 IV>45"},
        {VolatilityRangeTypeChoices, 4, "HV 45"},
    };
    for (const auto& c : cases)
    {
        // Code 3 stands in two Moneyness rows. The lookup stops at the earlier one, "Out of The
        // Money", and does not reach index 4.
        const char* label = ChoiceLabel(c.table, c.code);
        if (!c.label)
            EXPECT_EQ(label, nullptr) << c.code;
        else
            EXPECT_STREQ(label, c.label) << c.code;
    }
    // The second row of code 3 stores 3 as well.
    EXPECT_EQ(MoneynessChoices[4].code, 3);
    EXPECT_STREQ(MoneynessChoices[4].label, "At or Out of The Money");
}

TEST(TradeSeekerChoicesTest, TableShapes)
{
    // The two move tables differ from row 0 on, so a row index of one does not fit the other.
    EXPECT_STREQ(MinMovePercentChoices.front().label, "0");
    EXPECT_EQ(MinMovePercentChoices.size(), 14u);
    EXPECT_STREQ(MaxMovePercentChoices.front().label, "1");
    EXPECT_EQ(MaxMovePercentChoices.size(), 13u);
    EXPECT_EQ(MaxMovePercentChoices.back().code, 25);
    EXPECT_EQ(StrengthLevelChoices.size(), 9u);
    EXPECT_EQ(EarningsDateRangeChoices.size(), 10u);
    EXPECT_EQ(StockPresetChoices.size(), 13u);
}
