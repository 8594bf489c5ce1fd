// The lock-order check: locks taken against the order stop the process with both places
// named, and the sets or records taken together through DataSetLocks or QuoteRecordLocks pass
// in any order given.
#include "core/data/LockOrder.h"
#include "core/data/DataSet.h"
#include "core/data/FeedSubscriptionSet.h"
#include "core/data/OptionList.h"
#include "core/data/QuoteCacheMap.h"
#include "core/data/SnapshotCache.h"
#include "core/data/TimeSales.h"
#include "core/util/DisplayFormat.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>

namespace lockordertest
{
constexpr const char* kBothPlaces = "(.|\n)*Taken here(.|\n)*The lock held was taken here";
} // namespace lockordertest

TEST(LockOrderDeathTest, SetsTakenAgainstTheirOrderStopTheProcessAndDataSetLocksNeverDo)
{
    if constexpr (!lockorder::CHECKED)
        GTEST_SKIP() << "the order is checked in debug builds and with KV_LOCK_ORDER_CHECKS";
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    CDataSet earlier("AAA", 1, false, 0, 0);
    CDataSet later("BBB", 1, false, 0, 0);
    ASSERT_LT(earlier.GetLockOrder(), later.GetLockOrder());
    EXPECT_DEATH(
        {
            later.Lock();
            earlier.Lock();
        },
        std::string("Lock order broken: a data set .* taken while holding a data set") +
            lockordertest::kBothPlaces);
    {
        DataSetLocks locks{&later, &earlier, &later, nullptr};
    }
    // In order, again while held (recursive), and after letting go in any order.
    earlier.Lock();
    later.Lock();
    earlier.Lock();
    earlier.Unlock();
    earlier.Unlock();
    later.Unlock();
    later.Lock();
    later.Unlock();
}

// The quote records, the quote-cache map, option lists and time and sales entries: each rule
// broken once, and the records' own order kept by QuoteRecordLocks.
TEST(LockOrderDeathTest, RecordsMapListsAndTimeSalesTakenAgainstTheOrderStopTheProcess)
{
    if constexpr (!lockorder::CHECKED)
        GTEST_SKIP() << "the order is checked in debug builds and with KV_LOCK_ORDER_CHECKS";
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    CSnapshotCache earlier("AAA");
    CSnapshotCache later("BBB");
    ASSERT_LT(earlier.GetLockOrder(), later.GetLockOrder());
    QuoteCacheMap map;
    CDataSet set("AAA", 1, false, 0, 0);
    COptionList list("AAA");
    COptionList otherList("BBB");
    CTimeSales timeSales(TimeSalesKey{"AAA"});

    const struct
    {
        const char* name;
        std::function<void()> take;
        const char* message;
    } cases[] = {
        {"a record made earlier after a later one",
         [&]
         {
             later.Lock();
             earlier.Lock();
         },
         "a quote record .* taken while holding a quote record"},
        {"the map after a record",
         [&]
         {
             earlier.Lock();
             map.Lock();
         },
         "the quote-cache map .* taken while holding a quote record"},
        {"an option list after a data set",
         [&]
         {
             set.Lock();
             list.Lock();
         },
         "an option list .* taken while holding a data set"},
        {"two option lists",
         [&]
         {
             list.Lock();
             otherList.Lock();
         },
         "an option list .* taken while holding an option list"},
        {"a record after a time and sales entry",
         [&]
         {
             timeSales.Lock();
             earlier.Lock();
         },
         "a quote record .* taken while holding a time and sales entry"},
        {"an option list after a record",
         [&]
         {
             earlier.Lock();
             list.Lock();
         },
         "an option list .* taken while holding a quote record"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_DEATH(c.take(), std::string("Lock order broken: ") + c.message + lockordertest::kBothPlaces);
    }

    // The order kept: map, set, record, time and sales; records given in any order.
    map.Lock();
    set.Lock();
    {
        QuoteRecordLocks records({&later, nullptr, &earlier, &later});
        timeSales.Lock();
        timeSales.Unlock();
    }
    set.Unlock();
    map.Unlock();
    // An option list before a data set (a list's subscriber locks its chart's set).
    list.Lock();
    set.Lock();
    earlier.Lock();
    earlier.Unlock();
    set.Unlock();
    list.Unlock();
}

// The core's ordered leaves: a decimals lookup, which runs under the display formats' lock,
// stops the process when it takes a plain leaf or climbs back up the order. Resolving a
// symbol's decimals through the installed quote map, naming a group, and swapping two
// subscription sets either way are all allowed while a plain leaf is held.
TEST(LockOrderDeathTest, CoreLeavesAfterThePlainOnesStopTheProcessWhenTheOrderIsBroken)
{
    if constexpr (!lockorder::CHECKED)
        GTEST_SKIP() << "the order is checked in debug builds and with KV_LOCK_ORDER_CHECKS";
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    CDataSet set("AAA", 1, false, 0, 0);
    lockorder::OrderedLock leaf(lockorder::RANK_LEAF, 0, "a leaf lock");

    const struct
    {
        const char* name;
        std::function<int(const std::string&)> lookup;
        const char* message;
    } cases[] = {
        {"a data set in the decimals lookup",
         [&](const std::string&)
         {
             set.Lock();
             set.Unlock();
             return 2;
         },
         "a data set .* taken while holding the display formats' lookups"},
        {"a plain leaf in the decimals lookup",
         [&](const std::string&)
         {
             std::lock_guard held(leaf);
             return 2;
         },
         "a leaf lock .* taken while holding the display formats' lookups"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_DEATH(
            {
                SetFormatSymbolDecimalsLookup(c.lookup);
                ResolveQuoteFormat(1001, "AAA");
            },
            std::string("Lock order broken: ") + c.message + lockordertest::kBothPlaces);
    }

    QuoteCacheMap map;
    map.InstallFormatDecimals();
    map.Create("AAA")->SetDecimals(4);
    SetFormatGroupNameLookup(
        [&](int)
        {
            std::lock_guard held(leaf);
            return std::string("Semiconductors");
        });
    FeedSubscriptionSet first(nullptr);
    FeedSubscriptionSet second(nullptr);
    {
        std::lock_guard held(leaf);
        EXPECT_EQ(ResolveQuoteFormat(1001, "AAA"), 4);
        first.Swap(second);
        second.Swap(first);
    }
    std::string name;
    FormatPrice(name, 12, 1004);
    EXPECT_EQ(name, "Semiconductors");
    SetFormatGroupNameLookup(nullptr);
}

// A process-wide object going at exit (a client singleton shutting down) takes checked locks
// after the thread's own objects are destroyed: the check still works then, and the process
// ends normally.
TEST(LockOrderDeathTest, LocksTakenByStaticsGoingAtExitAreStillChecked)
{
    if constexpr (!lockorder::CHECKED)
        GTEST_SKIP() << "the order is checked in debug builds and with KV_LOCK_ORDER_CHECKS";
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    EXPECT_EXIT(
        {
            static lockorder::OrderedLock view(lockorder::RANK_VIEW, 0, "a view's lock");
            static lockorder::OrderedLock leaf(lockorder::RANK_LEAF, 0, "a leaf lock");
            struct GoesAtExit
            {
                ~GoesAtExit()
                {
                    std::lock_guard outer(view);
                    std::lock_guard inner(leaf);
                }
            };
            {
                std::lock_guard first(leaf);
            }
            static GoesAtExit goesAtExit;
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}
