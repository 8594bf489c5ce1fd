/*
 * Tests the order and equality of option descriptors and the table that stores them. Small
 * builders make single descriptors, and a generator makes a list full of ties on which the
 * ordering rules are checked for each triple. The order looks at contract terms and the stock
 * flag, while equality also looks at the symbol, so two unequal descriptors can tie. In the table,
 * the first entry for a symbol or contract stays.
 */
#include "core/data/OptionDescriptor.h"
#include "core/data/OptionTable.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace optiondescriptortest
{
OptionDescriptor Option(const std::string& symbol, bool isCall, double strike, std::int32_t expiry,
                        bool weekly = false, bool longDated = false)
{
    return OptionDescriptor(symbol, "O:" + symbol, isCall, strike, expiry, weekly, longDated);
}

OptionDescriptor Stock(const std::string& symbol)
{
    OptionDescriptor stock(symbol, "", true, 0.0, 0, false, false);
    stock.isStock = true;
    return stock;
}

// Few distinct values per field, so that ties and near-ties are common.
std::vector<OptionDescriptor> Generate(int count)
{
    std::mt19937 random(12345);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    std::vector<OptionDescriptor> out;
    for (int i = 0; i < count; ++i)
    {
        // pick(n) gives 0 to n - 1, so strikes are 50, 55 or 60 and expiries lie whole days (86400
        // s) apart.
        OptionDescriptor d = Option("S" + std::to_string(pick(3)), pick(2) == 0, 50.0 + 5.0 * pick(3),
                                    1000000 + 86400 * pick(3), pick(2) == 0, pick(2) == 0);
        d.isStock = pick(5) == 0;
        d.key = "K" + std::to_string(pick(2));
        out.push_back(d);
    }
    return out;
}

TEST(OptionDescriptorOrder, IsAStrictWeakOrdering)
{
    const std::vector<OptionDescriptor> all = Generate(72);
    auto equivalent = [](const OptionDescriptor& a, const OptionDescriptor& b)
    { return !(a < b) && !(b < a); };
    for (const OptionDescriptor& a : all)
    {
        EXPECT_FALSE(a < a);
        for (const OptionDescriptor& b : all)
        {
            if (a < b)
            {
                EXPECT_FALSE(b < a);
            }
            for (const OptionDescriptor& c : all)
            {
                if (a < b && b < c)
                {
                    EXPECT_TRUE(a < c);
                }
                if (equivalent(a, b) && equivalent(b, c))
                {
                    EXPECT_TRUE(equivalent(a, c));
                }
            }
        }
    }
}

// Each a wins on one field and has the later symbol, so a sort by symbol would fail. In the second
// case a put at 200 sorts before a call at 1, because its expiry of 100 comes before 200 and
// expiry outranks strike and side.
TEST(OptionDescriptorOrder, FollowsStockExpiryStrikeSideThenExpirationKind)
{
    struct Case
    {
        OptionDescriptor a;
        OptionDescriptor b;
    };
    // In each case a sorts before b, and b never before a.
    const std::vector<Case> cases = {
        {Stock("IBM"), Option("A", true, 1.0, 1)},
        {Option("Z", false, 200.0, 100), Option("A", true, 1.0, 200)},
        {Option("Z", false, 100.0, 100), Option("A", true, 110.0, 100)},
        {Option("Z", true, 100.0, 100), Option("A", false, 100.0, 100)},
        {Option("Z", true, 100.0, 100, false, true), Option("A", true, 100.0, 100)},
        {Option("Z", true, 100.0, 100, true, false), Option("A", true, 100.0, 100)},
        // Long-dated and weekly at once: long-dated decides.
        {Option("Z", true, 100.0, 100, false, true), Option("A", true, 100.0, 100, true, false)},
    };
    for (std::size_t i = 0; i < cases.size(); ++i)
    {
        EXPECT_TRUE(cases[i].a < cases[i].b) << i;
        EXPECT_FALSE(cases[i].b < cases[i].a) << i;
        // Precedes runs the other way from operator<: b.Precedes(a) holds where a < b.
        EXPECT_TRUE(cases[i].b.Precedes(cases[i].a)) << i;
        EXPECT_FALSE(cases[i].a.Precedes(cases[i].b)) << i;
    }
}

// A std::set using this order would keep only one of these two, although their symbols differ.
TEST(OptionDescriptorOrder, SymbolsAndKeysTakeNoPart)
{
    OptionDescriptor a = Option("AAA", true, 100.0, 100, true, false);
    OptionDescriptor b = Option("ZZZ", true, 100.0, 100, true, false);
    b.key = "other";
    EXPECT_FALSE(a < b);
    EXPECT_FALSE(b < a);
}

TEST(OptionDescriptorEquality, IgnoresOnlyTheKey)
{
    const OptionDescriptor base = Option("IBM240315C100", true, 100.0, 100);
    OptionDescriptor sameButKey = base;
    sameButKey.key = "different";
    EXPECT_EQ(base, sameButKey);

    OptionDescriptor otherSymbol = base;
    // Only the case of the letters differs, so symbols compare case-sensitively.
    otherSymbol.symbol = "ibm240315C100";
    OptionDescriptor weekly = base;
    weekly.weekly = true;
    OptionDescriptor stock = base;
    stock.isStock = true;
    EXPECT_NE(base, otherSymbol);
    EXPECT_NE(base, weekly);
    EXPECT_NE(base, stock);
}

TEST(OptionDescriptorSet, KeepsTheStockFlag)
{
    OptionDescriptor d = Stock("IBM");
    // Set replaces the contract terms but not isStock, so a stock descriptor reused for an option
    // stays marked as a stock until the flag is cleared separately.
    d.Set("IBM C", "key", false, 90.0, 500, true, false);
    EXPECT_TRUE(d.isStock);
    EXPECT_FALSE(d.isCall);
    EXPECT_EQ(d.strike, 90.0);
    EXPECT_TRUE(d.weekly);
}

TEST(OptionTable, RefusesASecondSymbolOrContract)
{
    COptionTable table;
    table.underlying = "IBM";
    table.Insert(Option("C100", true, 100.0, 100));
    table.Insert(Option("P100", false, 100.0, 100)); // a put beside the call
    // Same side, strike and expiry as C100 under a new symbol: Insert refuses it and returns the
    // entry already held.
    const OptionDescriptor& kept = table.Insert(Option("C100b", true, 100.0, 100));
    EXPECT_EQ(kept.symbol, "C100");
    EXPECT_EQ(table.Insert(Option("C100", true, 105.0, 100)).strike, 100.0);
    EXPECT_EQ(table.GetCount(), 2u);
    ASSERT_NE(table.FindByContract(false, 100.0, 100), nullptr);
    EXPECT_EQ(table.FindByContract(false, 100.0, 100)->symbol, "P100");
    EXPECT_EQ(table.FindBySymbol("missing"), nullptr);
}

TEST(OptionTable, ForEachVisitsInInsertionOrderUntilFalse)
{
    COptionTable table;
    // The character code serves as the strike and keeps the three contracts distinct; with one
    // shared strike the table would refuse the second and third.
    for (const char* symbol : {"B", "A", "C"})
        table.Insert(Option(symbol, true, symbol[0], 100));
    std::string seen;
    table.ForEach([&](const OptionDescriptor& d) { return seen += d.symbol, true; });
    EXPECT_EQ(seen, "BAC");
    int visits = 0;
    table.ForEach([&](const OptionDescriptor&) { return ++visits, false; });
    EXPECT_EQ(visits, 1);

    table.Clear();
    EXPECT_TRUE(table.IsEmpty());
    // B was held before Clear, so a count of 1 shows that its symbol no longer blocks a new entry.
    table.Insert(Option("B", true, 1.0, 1));
    EXPECT_EQ(table.GetCount(), 1u);
}
} // namespace optiondescriptortest
