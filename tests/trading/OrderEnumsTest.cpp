/*
 * Checks the tables that turn broker texts into order codes and codes into display or request
 * texts. The expected values fix exact, case-sensitive matching, the code a family falls back to
 * when a text is not known, and what out-of-range codes give back. The tests call free functions
 * on literals, so they share no state.
 */
#include "trading/OrderEnums.h"

#include <gtest/gtest.h>

TEST(OrderEnumsTest, BrokerTextsAreComparedExactly)
{
    EXPECT_EQ(OrderStatusFromText("Working"), ORDER_STATUS_WORKING);
    EXPECT_EQ(OrderStatusDisplayText(OrderStatusFromText("Working")), "Working");
    EXPECT_EQ(OrderStatusFromText("WorkingLockedCancelPending"), ORDER_STATUS_WORKING_LOCKED_CANCEL_PENDING);
    EXPECT_EQ(OrderStatusDisplayText(ORDER_STATUS_WORKING_LOCKED_CANCEL_PENDING),
              "Working - Locked - Cancel Pending.");
    // A wrong case, a trailing space, an empty text and a cut-off one must miss, so matching by
    // prefix or with trimming would fail here. The fallback code then displays as empty text.
    for (const char* text : {"working", "Working ", "", "Workin"})
    {
        EXPECT_EQ(OrderStatusFromText(text), ORDER_STATUS_NOT_RECOGNISED) << text;
        EXPECT_EQ(OrderStatusDisplayText(OrderStatusFromText(text)), "") << text;
    }
    EXPECT_EQ(DurationFromText("GoodTillDate"), DURATION_GOOD_TILL_DATE);
    EXPECT_EQ(DurationFromText("goodtillcancel"), DURATION_UNSET);
    EXPECT_EQ(DurationDisplayText(DURATION_UNSET), "");
    EXPECT_EQ(DurationDisplayText(DURATION_GOOD_TILL_CANCEL), "GTC");
    EXPECT_EQ(PositionStatusFromText("Square"), POSITION_STATUS_SQUARE);
    EXPECT_EQ(PositionStatusFromText("Opened"), POSITION_STATUS_NOT_RECOGNISED);
    EXPECT_EQ(OrderTypeFromText("StopIfTraded"), ORDER_TYPE_STOP);
    EXPECT_EQ(OrderTypeFromText("Stop"), ORDER_TYPE_UNSET);
    EXPECT_EQ(OrderTypeDisplayText(ORDER_TYPE_STOP_LIMIT), "Stop Limit");
}

TEST(OrderEnumsTest, LegActionsFromTheBrokersPairOfTexts)
{
    struct Case
    {
        const char* buySell;
        const char* toOpenClose;
        LegAction expected;
    } cases[] = {
        {"Sell", "", LEG_SELL},
        {"Buy", "", LEG_BUY},
        {"Buy", "ToClose", LEG_BUY_TO_CLOSE},
        {"Buy", "ToOpen", LEG_BUY_TO_OPEN},
        {"Anything", "ToOpen", LEG_BUY_TO_OPEN},
        {"Sell", "ToOpen", LEG_SELL_TO_OPEN},
        {"Sell", "ToClose", LEG_SELL_TO_CLOSE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LegActionFromTexts(c.buySell, c.toOpenClose), c.expected)
            << c.buySell << "/" << c.toOpenClose;
    EXPECT_EQ(LegActionDisplayText(LEG_SELL_TO_CLOSE), "Sell to Close");
    EXPECT_EQ(LegActionDisplayText(6), "Unknown");
    EXPECT_EQ(LegActionDisplayText(42), "Unknown");
    // LEG_SELL is read from Sell with an empty second text but is written back as Sell and
    // ToClose, so the pair of texts does not round-trip.
    EXPECT_EQ(LegActionBuySellText(LEG_SELL), "Sell");
    EXPECT_EQ(LegActionToOpenCloseText(LEG_SELL), "ToClose");
}

TEST(OrderEnumsTest, AssetTypes)
{
    EXPECT_EQ(AssetTypeText(4), nullptr);
    EXPECT_STREQ(AssetTypeText(-1), "Strategy");
    EXPECT_STREQ(AssetTypeText(12), "StockIndexOption");
    EXPECT_STREQ(AssetTypeText(3), "ETF");
    // The range runs one past the named codes -1 and 12 on either side, so codes outside the table
    // must answer false.
    for (int code = -2; code <= 13; ++code)
        EXPECT_EQ(IsOptionAssetType(code), code == 2 || code == 7 || code == 12) << code;
    EXPECT_EQ(ActivityCategoryApiText(3), "OrderActivity");
}
