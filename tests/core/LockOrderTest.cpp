// The lock-order check: two data sets taken against their order stop the process with both
// places named, and the sets taken together through DataSetLocks pass in any order given.
#include "core/data/LockOrder.h"
#include "core/data/DataSet.h"

#include <gtest/gtest.h>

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
        "Lock order broken: a data set .* taken while holding a data set(.|\n)*Taken here(.|\n)*The lock "
        "held "
        "was taken here");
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
