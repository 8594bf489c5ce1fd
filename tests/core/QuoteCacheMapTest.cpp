#include "core/data/QuoteCacheMap.h"
#include "core/util/DisplayFormat.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

namespace quotemaptest
{
// Marks the records it makes for compound symbols so the test can tell them apart.
class CompoundFeed : public IQuoteCacheOwner
{
public:
    int GetDecimals(const std::string& symbol) override { return symbol == "ES" ? 4 : 2; }
    std::unique_ptr<CSnapshotCache> CreateCompoundCache(const std::string& symbol) override
    {
        made.push_back(symbol);
        auto cache = std::make_unique<CSnapshotCache>(symbol, this);
        cache->kind = 99;
        return cache;
    }
    std::vector<std::string> made;
};
} // namespace quotemaptest

TEST(QuoteCacheMapTest, RecordsAreFoundByExactSymbol)
{
    QuoteCacheMap map;
    EXPECT_EQ(map.Find("IBM"), nullptr);
    map.Lock();
    CSnapshotCache* ibm = map.Create("IBM");
    CSnapshotCache* lower = map.Create("ibm");
    map.Unlock();
    ASSERT_NE(ibm, nullptr);
    EXPECT_NE(ibm, lower) << "symbols compare case-sensitively";
    EXPECT_EQ(map.Find("IBM"), ibm);
    EXPECT_EQ(map.Create("IBM"), ibm) << "a symbol keeps its one record";
    EXPECT_TRUE(map.Contains(ibm));
    EXPECT_EQ(map.GetCount(), 2);
}

// The streamed quotes' look-up: the record comes back locked, and the map's lock is let go.
TEST(QuoteCacheMapTest, FindAndLockHandsBackTheRecordAndLetsTheMapGo)
{
    QuoteCacheMap map;
    CSnapshotCache* ibm = map.Create("IBM");
    EXPECT_EQ(map.FindAndLock("ibm"), nullptr);
    ASSERT_EQ(map.FindAndLock("IBM"), ibm);
    auto count = std::async(std::launch::async, [&] { return map.GetCount(); });
    const bool mapFree = count.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    if (!mapFree)
        map.Unlock(); // lets the other thread end
    EXPECT_TRUE(mapFree);
    EXPECT_EQ(count.get(), 1);
    ibm->Unlock();
}

TEST(QuoteCacheMapTest, EraseHandsOverOnlyTheRecordItself)
{
    QuoteCacheMap map;
    CSnapshotCache* ibm = map.Create("IBM");
    CSnapshotCache stranger("IBM");
    EXPECT_EQ(map.Erase(&stranger), nullptr) << "another record of the same text stays";
    EXPECT_EQ(map.Find("IBM"), ibm);

    std::unique_ptr<CSnapshotCache> taken = map.Erase(ibm);
    EXPECT_EQ(taken.get(), ibm);
    EXPECT_EQ(map.Find("IBM"), nullptr);
    EXPECT_FALSE(map.Contains(ibm));
    EXPECT_EQ(map.Erase(ibm).release(), nullptr);
}

// A hint is taken for the record it names only while no record has left the map: an erased
// record is deleted by whoever took it, so a hint that outlived it would lock freed memory.
TEST(QuoteCacheMapTest, HintsStandUntilARecordLeavesTheMap)
{
    QuoteCacheMap map;
    CSnapshotCache* ibm = map.Create("IBM");
    CSnapshotCache* msft = map.Create("MSFT");
    QuoteCacheHint hint;
    EXPECT_EQ(map.LockHinted(hint), nullptr) << "an empty hint names nothing";
    EXPECT_EQ(map.FindAndLock("XYZ", hint), nullptr);
    ASSERT_EQ(map.FindAndLock("IBM", hint), ibm);
    ibm->Unlock();
    EXPECT_EQ(hint.cache, ibm);

    map.Create("AAPL");
    ASSERT_EQ(map.LockHinted(hint), ibm) << "a record coming in leaves hints standing";
    ibm->Unlock();

    const std::unique_ptr<CSnapshotCache> taken = map.Erase(msft);
    EXPECT_EQ(map.LockHinted(hint), nullptr) << "another record leaving ends the hint as well";
    ASSERT_EQ(map.FindAndLock("IBM", hint), ibm);
    ibm->Unlock();
    ASSERT_EQ(map.LockHinted(hint), ibm);
    ibm->Unlock();
}

TEST(QuoteCacheMapTest, CountsRecordsByState)
{
    QuoteCacheMap map;
    map.Create("A")->SetLoaded();
    map.Create("B")->SetLoaded();
    map.Create("C")->state = SNAPSHOT_REQUESTED;
    map.Create("D");
    EXPECT_EQ(map.CountInState(SNAPSHOT_LOADED), 2);
    EXPECT_EQ(map.CountInState(SNAPSHOT_NEW), 1);
    EXPECT_EQ(map.CountInState(SNAPSHOT_FAILED), 0);
}

TEST(QuoteCacheMapTest, CompoundSymbolsGetTheFeedsRecord)
{
    quotemaptest::CompoundFeed feed;
    QuoteCacheMap map(&feed);
    EXPECT_EQ(map.Create("=IBM-MSFT")->kind, 99);
    EXPECT_EQ(map.Create("IBM")->kind, 0);
    EXPECT_EQ(feed.made, std::vector<std::string>{"=IBM-MSFT"});

    QuoteCacheMap plainOnly;
    EXPECT_EQ(plainOnly.Create("=IBM-MSFT")->kind, 0) << "without a feed the record is plain";
}

TEST(QuoteCacheMapTest, QuoteFormatUsesTheDecimalsOfTheSymbolsRecord)
{
    quotemaptest::CompoundFeed feed;
    {
        QuoteCacheMap map(&feed);
        map.InstallFormatDecimals();
        map.Create("ES");
        CSnapshotCache* ibm = map.Create("IBM");
        EXPECT_EQ(ResolveQuoteFormat(1001, "ES"), 4);
        EXPECT_EQ(ResolveQuoteFormat(1001, "IBM"), 2);
        ibm->SetDecimals(3); // the broker stream sets them when the record loads
        EXPECT_EQ(ResolveQuoteFormat(1001, "IBM"), 3);
        EXPECT_EQ(ResolveQuoteFormat(1001, "MSFT"), 2) << "no record: the default";
        EXPECT_EQ(ResolveQuoteFormat(7, "ES"), 7);
        // Reading while a record is locked must not need the map's lock.
        ibm->Lock();
        EXPECT_EQ(ResolveQuoteFormat(1001, "IBM"), 3);
        ibm->Unlock();
    }
    EXPECT_EQ(ResolveQuoteFormat(1001, "ES"), 2) << "the lookup leaves with its map";
}
