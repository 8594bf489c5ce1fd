#include "core/data/OptionList.h"
#include "core/data/OptionTable.h"
#include "core/util/DateTime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace optionlisttest
{
std::vector<int>& Codes()
{
    static std::vector<int> codes;
    return codes;
}

void OnList(CON_type code, COptionList*, FeedUserWord)
{
    Codes().push_back(code);
}

TEST(OptionListExpiration, TypesByWeekdayAndThirdFriday)
{
    struct Case
    {
        int year, month, day;
        int type;
    };
    const Case cases[] = {
        {2019, 3, 15, EXPIRATION_MONTHLY}, // the 1st is a Friday: third Friday the 15th
        {2019, 3, 14, EXPIRATION_MONTHLY}, // the Thursday before it
        {2019, 3, 8, EXPIRATION_WEEKLY},   {2019, 3, 22, EXPIRATION_WEEKLY},
        {2020, 2, 21, EXPIRATION_MONTHLY}, // the 1st is a Saturday: third Friday the 21st
        {2024, 3, 18, EXPIRATION_WEEKLY},  // a Monday
        {2024, 3, 9, EXPIRATION_MONTHLY},  // a Saturday, whatever its date
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.year << "-" << c.month << "-" << c.day);
        EXPECT_EQ(ExpirationTypeOfDate(MakeLocalTime(c.year, c.month, c.day, 0, 0, 0)), c.type);
    }
    COption unnamed("", "IBM", 100.0, MakeLocalTime(2024, 3, 18, 0, 0, 0), EXPIRATION_WEEKLY);
    unnamed.UpdateExpirationType();
    EXPECT_EQ(unnamed.expirationType, EXPIRATION_MONTHLY);
}

TEST(OptionListSubscribers, DuplicatesAreRefused)
{
    Codes().clear();
    COptionList list("IBM");
    list.AddSubscriber(OnList, 1);
    list.AddSubscriber(OnList, 1);
    list.AddSubscriber(nullptr, 2);
    EXPECT_EQ(list.GetSubscriberCount(), 1);
    EXPECT_TRUE(list.AddOption(new COption("A", "IBM", 100.0, 1000), true));
    EXPECT_FALSE(list.AddOption(new COption("B", "IBM", 100.0, 1000), true));
    EXPECT_TRUE(list.AddOption(new COption("C", "IBM", 100.0, 1000), false));
    EXPECT_TRUE(list.NotifyFailed());
    EXPECT_EQ(Codes(), std::vector<int>({CON_FAILED}));
    list.RemoveSubscriber(OnList, 1);
    EXPECT_FALSE(list.NotifyFailed());
}

// Idle limits by registry size: fewer than 25 lists 1800 s, 25 to 49 600 s, 50 or more 300 s.
TEST(OptionListRegistryPurge, IdleListsGoByRegistrySize)
{
    struct Case
    {
        int lists;
        int limit;
    };
    const std::int32_t now = 1'000'000;
    for (const Case& c : {Case{24, 1800}, Case{25, 600}, Case{49, 600}, Case{50, 300}})
    {
        SCOPED_TRACE(c.lists);
        COptionListRegistry registry;
        std::vector<COptionList*> lists;
        for (int i = 0; i < c.lists; ++i)
            lists.push_back(registry.Create("S" + std::to_string(i), now));
        registry.MarkReleased(lists[0], now - c.limit - 1); // past the limit
        registry.MarkReleased(lists[1], now - c.limit);     // exactly at the cutoff
        registry.MarkReleased(lists[2], now - c.limit - 1);
        lists[2]->AddSubscriber(OnList, 0); // in use again
        registry.Create("NEW", now);
        EXPECT_EQ(registry.Find("S0"), nullptr);
        EXPECT_EQ(registry.Find("S1"), lists[1]);
        EXPECT_EQ(registry.Find("S2"), lists[2]);
        EXPECT_EQ(registry.GetCount(), c.lists);
    }
}
// A view may still hold an idle list and copy it under the list's lock while another view's
// Create purges it: the purge empties the list under that lock too, so the copy sees the
// list whole or empty, never half deleted.
TEST(OptionListRegistryPurge, EmptiesAListWhileAnotherThreadCopiesIt)
{
    const std::int32_t now = 1'000'000;
    COptionListRegistry registry;
    COptionList* idle = registry.Create("IBM", now);
    {
        std::lock_guard<COptionList> guard(*idle);
        idle->AddOption(new COption("IBM/C100", "IBM", 100.0, now + 86400), true);
        idle->AddOption(new COption("IBM/P100", "IBM", 100.0, now + 86400), false);
        idle->SetLoaded();
    }
    registry.MarkReleased(idle, now - 1801);
    // A flag that orders nothing: only the list's lock may order the copy and the purge.
    std::atomic<bool> copying{false};
    std::size_t copied = 99;
    std::thread view(
        [&]
        {
            COptionTable table;
            copying.store(true, std::memory_order_relaxed);
            idle->CopyToTable(table);
            copied = table.GetCount();
        });
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!copying.load(std::memory_order_relaxed) && std::chrono::steady_clock::now() < limit)
        std::this_thread::yield();
    registry.Create("NEW", now);
    view.join();
    EXPECT_TRUE(copied == 0 || copied == 2) << copied;
    EXPECT_EQ(registry.Find("IBM"), nullptr);
    std::lock_guard<COptionList> guard(*idle);
    EXPECT_TRUE(idle->calls.empty() && idle->puts.empty());
    EXPECT_EQ(idle->state, OPTIONLIST_NEW);
}
} // namespace optionlisttest
