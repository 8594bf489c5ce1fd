#include "platform/paint/detail/LruMap.h"

#include <gtest/gtest.h>

#include <string>

namespace lru_map_tests
{
using Map = gdi_detail::LruMap<std::string, int>;

// A full map keeps what was used lately and drops only the oldest entry; a
// cache that starts again when full would lose the texts a table redraws.
TEST(LruMap, FullMapDropsOnlyTheLeastRecentlyUsed)
{
    Map map(3);
    map.Insert("a", 1);
    map.Insert("b", 2);
    map.Insert("c", 3);
    ASSERT_NE(map.Find("a"), nullptr); // "b" is now the oldest
    map.Insert("d", 4);
    EXPECT_EQ(map.Size(), 3u);
    EXPECT_EQ(map.Find("b"), nullptr);
    ASSERT_NE(map.Find("a"), nullptr);
    EXPECT_EQ(*map.Find("a"), 1);
    EXPECT_EQ(*map.Find("c"), 3);
    EXPECT_EQ(*map.Find("d"), 4);
}

TEST(LruMap, ReplacingAnEntryKeepsTheSizeAndRenewsIt)
{
    Map map(2);
    map.Insert("a", 1);
    map.Insert("b", 2);
    EXPECT_EQ(map.Insert("a", 10), 10);
    EXPECT_EQ(map.Size(), 2u);
    map.Insert("c", 3); // "b" is the oldest now
    EXPECT_EQ(map.Find("b"), nullptr);
    EXPECT_EQ(*map.Find("a"), 10);
}

// A working set that fits is never evicted, however many one-off entries pass.
TEST(LruMap, ReusedEntriesSurviveAStreamOfOneOffEntries)
{
    Map map(100);
    for (int round = 0; round < 50; ++round)
    {
        for (int i = 0; i < 50; ++i)
        {
            const std::string key = "kept" + std::to_string(i);
            if (map.Find(key) == nullptr)
            {
                ASSERT_EQ(round, 0) << key << " was evicted";
                map.Insert(key, i);
            }
        }
        for (int i = 0; i < 40; ++i)
            map.Insert("once" + std::to_string(round * 40 + i), -1);
    }
    EXPECT_EQ(map.Size(), 100u);
}

TEST(LruMap, ZeroCapacityStillHoldsOneEntry)
{
    Map map(0);
    map.Insert("a", 1);
    map.Insert("b", 2);
    EXPECT_EQ(map.Size(), 1u);
    EXPECT_EQ(*map.Find("b"), 2);
}
} // namespace lru_map_tests
