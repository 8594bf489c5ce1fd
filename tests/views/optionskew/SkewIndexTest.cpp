/*
 * Drives SkewIndex the way a view would: Erase loads a set of points, SetValue records results by
 * symbol, and Replace merges them into the calls and puts sets that the tests then read. Loading
 * comes first, because SetValue answers false for a symbol the index does not hold. One test
 * stores values from a worker thread while the main thread merges. The last test needs no index
 * and checks the walking order of a SkewDisplaySet alone.
 */
#include "views/optionskew/SkewIndex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace skewindextest
{
// Even numbers are calls and odd ones puts, so the tests look for P2 in calls and P3 in puts. The
// value keeps its default, which the index counts as not valued yet.
SkewPointSet MakePoints(int count)
{
    SkewPointSet points;
    for (int i = 0; i < count; ++i)
    {
        SkewPoint point;
        point.symbol = "P" + std::to_string(i);
        point.strike = 100 + i;
        point.expiry = 1000;
        point.call = i % 2 == 0;
        points.Insert(point);
    }
    return points;
}

std::vector<std::string> SymbolsOf(const std::vector<SkewPoint>& points)
{
    std::vector<std::string> symbols;
    for (const SkewPoint& point : points)
        symbols.push_back(point.symbol);
    return symbols;
}

TEST(SkewIndexTest, ResultsMoveTheirPointToTheFrontOnceBetweenMerges)
{
    SkewIndex index;
    SkewPointSet points = MakePoints(4);
    index.Erase(points, {});
    EXPECT_EQ(SymbolsOf(index.GetSequence()), (std::vector<std::string>{"P0", "P1", "P2", "P3"}));

    // From P0 P1 P2 P3, the first result gives P2 P0 P1 P3 and the second P3 P2 P0 P1. The third
    // only changes the value of P2.
    EXPECT_TRUE(index.SetValue("P2", 20, false));
    EXPECT_TRUE(index.SetValue("P3", 30, false));
    EXPECT_TRUE(index.SetValue("P2", 21, false)) << "already stamped since the merge: stays where it is";
    EXPECT_EQ(SymbolsOf(index.GetSequence()), (std::vector<std::string>{"P3", "P2", "P0", "P1"}));
    EXPECT_FALSE(index.SetValue("GONE", 1, false));

    index.Replace();
    // Three accepted values make stamp 3; the rejected GONE does not advance it.
    EXPECT_EQ(index.GetAppliedStamp(), 3u);
    ASSERT_NE(index.calls.Find("P2"), nullptr);
    EXPECT_EQ(index.calls.Find("P2")->value, 21);
    ASSERT_NE(index.puts.Find("P3"), nullptr);
    EXPECT_EQ(index.calls.Find("P0"), nullptr) << "never valued: not merged";

    // After the merge an old point moves to the front again.
    EXPECT_TRUE(index.SetValue("P2", 22, false));
    EXPECT_EQ(SymbolsOf(index.GetSequence()).front(), "P2");
    index.Replace();
    EXPECT_EQ(index.calls.Find("P2")->value, 22);
    EXPECT_EQ(index.puts.Find("P3")->value, 30);
}

TEST(SkewIndexTest, MarketLockFreezesOnceEveryPointHasAValue)
{
    SkewIndex index;
    SkewPointSet points = MakePoints(2);
    index.Erase(points, {});
    EXPECT_TRUE(index.SetValue("P0", 1, true)) << "P1 still unvalued: merge";
    // False does not mean the value is lost: the 2 stored here is what puts shows after the merge
    // below.
    EXPECT_FALSE(index.SetValue("P1", 2, true)) << "all valued: locked values stay";
    EXPECT_FALSE(index.SetValue("P0", 3, true));
    EXPECT_TRUE(index.SetValue("P0", 4, false)) << "unlocked: merge again";
    index.Replace();
    EXPECT_EQ(index.calls.Find("P0")->value, 4);
    EXPECT_EQ(index.puts.Find("P1")->value, 2);
}

TEST(SkewIndexTest, EraseSubscribesWithoutHoldingTheMutexAndDropsOldPoints)
{
    SkewIndex index;
    SkewPointSet first = MakePoints(3);
    index.Erase(first, {});
    ASSERT_TRUE(index.SetValue("P1", 5, false));

    SkewPointSet second;
    // The side is left at its default, and the lookup in calls at the end relies on that default
    // being a call.
    SkewPoint point;
    point.symbol = "NEW";
    second.Insert(point);
    std::vector<std::string> subscribed;
    // A tracker that already has a result answers inside the subscription.
    index.Erase(second,
                [&](const SkewPoint& added)
                {
                    subscribed.push_back(added.symbol);
                    // Enters the index again while Erase is still running, so a non-recursive
                    // mutex held across the callback would block on itself here.
                    EXPECT_TRUE(index.SetValue(added.symbol, 7, false));
                });
    EXPECT_EQ(subscribed, (std::vector<std::string>{"NEW"}));
    EXPECT_EQ(second.Size(), 3u) << "the previous points leave with the container passed in";
    EXPECT_EQ(index.GetPointCount(), 1u);
    EXPECT_FALSE(index.SetValue("P1", 6, false));
    index.Replace();
    EXPECT_EQ(index.calls.Find("NEW")->value, 7);
}

TEST(SkewIndexTest, ValuesFromAWorkerThreadAllReachTheDisplaySets)
{
    constexpr int kPoints = 200;
    SkewIndex index;
    SkewPointSet points = MakePoints(kPoints);
    index.Erase(points, {});
    std::atomic<bool> done{false};
    std::thread worker(
        [&]
        {
            for (int round = 1; round <= 5; ++round)
            {
                for (int i = 0; i < kPoints; ++i)
                    index.SetValue("P" + std::to_string(i), round * 1000 + i, false);
            }
            done = true;
        });
    // Merges overlap with the worker's SetValue calls until the flag is set.
    while (!done.load())
        index.Replace();
    worker.join();
    // Values stored after the loop's last merge may still be waiting. With the worker joined, this
    // merge picks up the rest.
    index.Replace();
    for (int i = 0; i < kPoints; ++i)
    {
        const SkewDisplaySet& side = i % 2 == 0 ? index.calls : index.puts;
        const SkewPoint* shown = side.Find("P" + std::to_string(i));
        ASSERT_NE(shown, nullptr) << i;
        // Only the last round may show: P7 must hold 5 * 1000 + 7 = 5007, on the put side.
        EXPECT_EQ(shown->value, 5000 + i) << i;
    }
}

TEST(SkewIndexTest, DisplaySetWalksCurvesInOrder)
{
    SkewDisplaySet set;
    const auto add = [&](const char* symbol, double strike, std::int32_t expiry)
    {
        SkewPoint point;
        point.symbol = symbol;
        point.strike = strike;
        point.expiry = expiry;
        set.Upsert(point);
    };
    add("A", 105, 20);
    add("B", 100, 20);
    add("C", 100, 10);
    add("D", 95, 10);
    std::string walked;
    set.ForEachOfExpiry(true, 20, [&](const SkewPoint& point) { walked += point.symbol; });
    walked += "|";
    set.ForEachOfStrike(true, 100, [&](const SkewPoint& point) { walked += point.symbol; });
    walked += "|";
    set.ForEach([&](const SkewPoint& point) { walked += point.symbol; });
    // Expiry 20 runs by rising strike (B 100, A 105) and strike 100 by rising expiry (C 10, B 20).
    // The full walk DCBA fits both expiry-first and strike-first sorting, so it does not tell them
    // apart.
    EXPECT_EQ(walked, "BA|CB|DCBA");
}
} // namespace skewindextest
