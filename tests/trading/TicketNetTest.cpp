/*
 * Checks how the prices of a spread's legs become one net figure, and which label goes with it.
 * Each leg goes in with quantity, direction, bid, ask and mid; a bid side, an ask side and a mid
 * come out, or no value when a net cannot be formed. Money received is positive and money paid
 * negative, and the quantities are reduced by their common divisor, so the net is for the smallest
 * unit of the spread.
 */
#include "trading/ticket/TicketNet.h"

#include <gtest/gtest.h>

TEST(TicketNet, MultiLegNetIsPerUnitOfTheSpreadWithCreditPositive)
{
    // Buy 1 call at 2.00/2.20, sell 1 call at 1.00/1.10.
    const std::vector<NetLeg> debit = {{1, false, 2.00, 2.20, 2.10}, {1, true, 1.00, 1.10, 1.05}};
    const auto net = ComputeNet(debit);
    ASSERT_TRUE(net);
    // A bought leg is set against the opposite side of the sold one: -(2.00 - 1.10) = -0.90 here,
    // and -(2.20 - 1.00) = -1.20 for the ask side.
    EXPECT_NEAR(net->bidSide, -0.90, 1e-9);
    EXPECT_NEAR(net->askSide, -1.20, 1e-9);
    EXPECT_NEAR(net->mid, -1.05, 1e-9);

    // Buy the first leg, sell the rest, every leg quoted 1 / 1 / 1: the mid is the net per unit.
    struct Case
    {
        std::vector<double> quantities;
        std::optional<double> mid;
    };
    for (const Case& c : {Case{{2, 4}, (4 - 2) / 2.0}, // divisor 2: per one-and-two
                          Case{{2, 4, 3}, 4 + 3 - 2},  // divisor 1
                          Case{{0, 4}, std::nullopt}}) // a leg of quantity 0: no net
    {
        std::vector<NetLeg> legs;
        for (std::size_t i = 0; i < c.quantities.size(); ++i)
            legs.push_back({c.quantities[i], i > 0, 1, 1, 1});
        const auto result = ComputeNet(legs);
        ASSERT_EQ(result.has_value(), c.mid.has_value());
        if (result)
        {
            EXPECT_NEAR(result->mid, *c.mid, 1e-9);
        }
    }
    // DBL_MIN stands for a missing price, and one such bid leaves the whole spread without a net.
    EXPECT_FALSE(ComputeNet({{1, false, 2, 2.2, 2.1}, {1, true, DBL_MIN, 1.1, 1.05}}));
    EXPECT_FALSE(ComputeNet(debit, true));
}

TEST(TicketNet, ComboCountsTheStockInHundreds)
{
    // Buy 100 shares at 50.00/50.10 and sell 1 call at 2.00/2.10.
    const auto net = ComputeComboNet({100, false, 50.00, 50.10, 50.05}, {1, true, 2.00, 2.10, 2.05});
    ASSERT_TRUE(net);
    // 100 shares weigh as one unit against one contract: -(50.00 - 2.10) = -47.90.
    EXPECT_NEAR(net->bidSide, -47.90, 1e-9);
    EXPECT_NEAR(net->askSide, -48.10, 1e-9);
    EXPECT_NEAR(net->mid, -48.00, 1e-9);

    const auto twice = ComputeComboNet({200, false, 50.00, 50.10, 50.05}, {2, true, 2.00, 2.10, 2.05});
    ASSERT_TRUE(twice);
    EXPECT_NEAR(twice->mid, -48.00, 1e-9);
    EXPECT_FALSE(ComputeComboNet({0, false, 50, 50.1, 50.05}, {1, true, 2, 2.1, 2.05}));
}

TEST(TicketNet, TheLabelFollowsTheSignOfTheMid)
{
    EXPECT_EQ(NetLabel(-1.05, DBL_MIN, ""), "Net Debit");
    EXPECT_EQ(NetLabel(0, DBL_MIN, ""), "Net Credit");
    EXPECT_EQ(NetLabel(-0.5, -1, "Net Debit"), "Net Debit");
    EXPECT_EQ(NetLabel(0.5, -1, "Net Debit"), "Net Credit");
    EXPECT_EQ(NetLabel(-0.5, 0.2, "Net Credit"), "Net Debit");
}
