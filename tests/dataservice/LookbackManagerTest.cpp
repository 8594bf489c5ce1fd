/*
 * Runs the lookback manager against a fake data service and a fake feed, checking how one
 * historical chain download is shared, answered, retried and released. Subscriptions reach the
 * manager through a FeedSubscriptionSet, which hands out option lists and quote records, or
 * directly through Subscribe, Connect and SubscribeOptionValue. Downloads run on worker threads,
 * so a test calls WaitForDownloads before it reads what its callbacks collected. What the manager
 * keeps lives as long as somebody holds it, which the tests follow through its counters. The
 * parsing tests skip subscriptions and give a reply straight to a LookbackContext.
 */
#include "tests/dataservice/DataServiceFixture.h"

#include "core/data/FeedSubscriptionSet.h"
#include "core/util/DateTime.h"
#include "dataservice/lookback/LookbackContext.h"
#include "dataservice/lookback/LookbackManager.h"
#include "dataservice/lookback/WorkerThread.h"
#include "tests/fakes/FakeFeed.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <chrono>
#include <future>
#include <thread>

namespace lookback_test
{
// What the subscribers of one test heard, by callback.
struct Heard
{
    // Callbacks can arrive on a download's thread, so they append under this lock. The tests read
    // the vectors without it, which is sound only after they have waited for the workers and,
    // where it takes part, the feed.
    std::mutex lock;
    std::vector<int> listCodes;
    std::vector<int> quoteCodes;
};

// The user word carries the address of the test's Heard. That object must outlive the
// subscription, which is why the tests declare it before the subscription set.
void OnList(CON_type code, COptionList*, FeedUserWord user)
{
    auto* heard = reinterpret_cast<Heard*>(user);
    std::lock_guard<std::mutex> guard(heard->lock);
    heard->listCodes.push_back(code);
}

void OnQuote(CSN_type code, CSnapshot*, FeedUserWord user)
{
    auto* heard = reinterpret_cast<Heard*>(user);
    std::lock_guard<std::mutex> guard(heard->lock);
    heard->quoteCodes.push_back(code);
}

// Reads one field under the record's own lock, as a download may be writing the record at that
// moment. The result starts at 0.0, so a field that GetValue leaves unwritten reads as zero.
double Value(CSnapshot* handle, int field)
{
    double value = 0.0;
    handle->Lock();
    handle->GetValue(field, value);
    handle->Unlock();
    return value;
}

// Builds one option row in the positional layout of the service's reply. Position is the only key:
// a test that overwrites row[5] changes the last price, and row[8] is gamma. The first three cells
// are Json values so that a test can pass null or text where a number belongs.
Json::Value Row(const Json::Value& type, const Json::Value& expiry, const Json::Value& strike,
                const std::string& symbol)
{
    Json::Value row(Json::arrayValue);
    row.append(type);
    row.append(expiry);
    row.append(strike);
    row.append(150);    // volume
    row.append(2400.0); // open interest
    row.append(3.5);    // last
    row.append(0.25);   // implied volatility
    row.append(0.5);    // delta
    row.append(0.04);   // gamma
    row.append(-0.05);  // theta
    row.append(0.11);   // vega
    row.append(0.02);   // rho
    row.append(3.4);    // bid
    row.append(3.6);    // ask
    row.append(symbol);
    return row;
}

// Stands in for the live valuation worker and only records what it is asked. It drops the
// callback, so no value ever comes back through it.
class FakeValuation : public ILiveOptionValuation
{
public:
    void Add(const std::string& underlying, const std::string& optionSymbol, OptionValueCallback,
             FeedUserWord user) override
    {
        // One string per call makes the comparison short: underlying AAA, option AAA 240119C100
        // and user 5 give "AAA|AAA 240119C100|5".
        added.push_back(underlying + "|" + optionSymbol + "|" + std::to_string(user));
    }
    void RemoveSubscriber(FeedUserWord user) override { removed.push_back(user); }

    std::vector<std::string> added;
    std::vector<FeedUserWord> removed;
};
} // namespace lookback_test

class LookbackManagerTest : public DataServiceFixture
{
protected:
    void SetUp() override
    {
        DataServiceFixture::SetUp();
        // The manager takes the client's raw pointer on the next line, so the client has to exist
        // by then.
        StartSession(MakeClient());
        manager = std::make_unique<LookbackManager>(client.get());
        SetLookbackManager(manager.get());
    }

    void TearDown() override
    {
        // The order matters: workers may still be using the manager and the client, so they finish
        // first. Then the manager is uninstalled, then destroyed, and only after that does the
        // base fixture take down what the manager points to.
        EXPECT_TRUE(WorkerThread::WaitForAll(60000));
        SetLookbackManager(nullptr);
        manager.reset();
        DataServiceFixture::TearDown();
    }

    bool WaitForDownloads() { return WorkerThread::WaitForAll(60000); }

    // The day asked for; the fake service answers "AsOf" 2024-01-05 whatever is asked.
    const std::int32_t asked = MakeLocalTime(2024, 1, 8, 0, 0, 0);
    CFakeFeed feed;
    std::unique_ptr<LookbackManager> manager;
};

// The slash in BRK/B and those in the date are percent-encoded, so January 5, 2024 becomes
// 01%2F05%2F24. A date of -1 means no past day: the asofdate key stays in the query with an empty
// value.
TEST_F(LookbackManagerTest, DownloadQueries)
{
    struct Case
    {
        std::int32_t date;
        const char* query;
    };
    const Case cases[] = {
        {MakeLocalTime(2024, 1, 5, 0, 0, 0), "&symbol=BRK%2FB&asofdate=01%2F05%2F24&includebidask=1"},
        {-1, "&symbol=BRK%2FB&asofdate=&includebidask=1"},
    };
    for (const Case& item : cases)
    {
        LookbackContext context({"token", "BRK/B", item.date}, {}, *manager, *client);
        EXPECT_EQ(context.BuildQuery(), item.query);
    }
}

// The reply says 2024-01-05 for a request of 2024-01-08: the subscribers of the
// request still hear it, and the request's end releases everything it filed.
TEST_F(LookbackManagerTest, AnAnswerForAnotherDateReachesTheRequestedDatesSubscribers)
{
    lookback_test::Heard heard;
    const auto user = reinterpret_cast<FeedUserWord>(&heard);
    const std::int32_t expiry = MakeLocalTime(2024, 1, 19, 0, 0, 0);
    // The feed's chain has a single call while the service's has three calls and three puts, so
    // the list sizes below tell which source filled a list.
    feed.SetOptionChain("AAA", {{COption("AAA 240119C100", "AAA", 100.0, expiry), true}});
    {
        FeedSubscriptionSet set(&feed);
        // The date chooses the source: a past day goes to the lookback manager and -1 to the feed.
        // The same symbol therefore gives two different lists.
        COptionList* list = set.GetOptionList("AAA", asked);
        COptionList* live = set.GetOptionList("AAA", -1);
        CSnapshot* underlying = set.GetSnapshot("AAA", "AAA", asked);
        CSnapshot* option = set.GetSnapshot("AAA 240119P95", "AAA", asked);
        ASSERT_TRUE(list && live && underlying && option);
        EXPECT_NE(list, live);
        ASSERT_TRUE(set.SubscribeOptionList(list, lookback_test::OnList, user));
        ASSERT_TRUE(set.SubscribeOptionList(live, lookback_test::OnList, user));
        ASSERT_TRUE(set.SubscribeQuote(underlying, lookback_test::OnQuote, user));
        ASSERT_TRUE(set.SubscribeQuote(option, lookback_test::OnQuote, user));
        // Two sources have to settle before anything is read: the past chain comes from a worker,
        // the live one from the feed.
        ASSERT_TRUE(WaitForDownloads());
        ASSERT_TRUE(feed.WaitIdle());

        // One code for each of the two lists, and below one for each of the two quote records; a
        // repeated delivery would make a vector longer and fail the comparison.
        EXPECT_EQ(heard.listCodes, (std::vector<int>{CON_LOADED, CON_LOADED}));
        EXPECT_EQ(heard.quoteCodes, (std::vector<int>{CSN_LOADED, CSN_LOADED}));
        EXPECT_EQ(list->state, OPTIONLIST_LOADED);
        EXPECT_EQ(list->symbol, "AAA");
        ASSERT_EQ(list->calls.size(), 3u);
        ASSERT_EQ(list->puts.size(), 3u);
        EXPECT_EQ(list->puts[0]->symbol, "AAA 240119P95");
        EXPECT_EQ(list->puts[0]->root, "AAA");
        EXPECT_EQ(list->puts[0]->expiry, expiry);
        EXPECT_EQ(live->calls.size(), 1u); // the live chain came from the feed
        EXPECT_DOUBLE_EQ(lookback_test::Value(underlying, SSX_LAST), 101.5);
        EXPECT_DOUBLE_EQ(lookback_test::Value(option, SSX_BID), 1.9);
        EXPECT_DOUBLE_EQ(lookback_test::Value(option, SSX_OPEN_INTEREST), 2400.0);
        // Quotes of a past day are served by the manager, so the feed was not asked to open a
        // record for them.
        EXPECT_EQ(feed.GetQuoteRecordCount(), 0);
        // The list and both quotes name the same underlying and day, so their three subscriptions
        // share one download.
        EXPECT_EQ(service.CountCalls("/data/lookback"), 1);
        // Three calls, three puts and the underlying make 7. The reply filed a record for each
        // option, not just for the one subscribed to.
        EXPECT_EQ(manager->GetSnapshotCount(), 7);
    }
    // The set was destroyed at the closing brace, which ended its subscriptions. The feed is left
    // to go idle before the counters are read.
    ASSERT_TRUE(feed.WaitIdle());
    EXPECT_EQ(manager->GetDownloadCount(), 0);
    EXPECT_EQ(manager->GetSnapshotCount(), 0);
    EXPECT_EQ(manager->GetOptionListCount(), 0);
}

TEST_F(LookbackManagerTest, AFailedDownloadIsAskedForAgainByTheNextRequest)
{
    lookback_test::Heard heard;
    lookback_test::Heard others[2];
    const auto user = reinterpret_cast<FeedUserWord>(&heard);
    service.SetFault(FakeFault::Json500);
    // This set lives to the end of the test, so its list subscription is still waiting when a
    // later request succeeds.
    FeedSubscriptionSet first(&feed);
    COptionList* list = first.GetOptionList("AAA", asked);
    ASSERT_TRUE(first.SubscribeOptionList(list, lookback_test::OnList, user));
    ASSERT_TRUE(WaitForDownloads());
    // A failed download is silent: the subscriber gets no code and the list keeps its initial
    // state, which leaves the request open for another try.
    EXPECT_TRUE(heard.listCodes.empty());
    EXPECT_EQ(list->state, OPTIONLIST_NEW);

    service.ClearFaults();
    FeedSubscriptionSet second(&feed);
    // A quote of the same underlying and day is enough to start the second download. Its answer
    // also reaches the list subscriber whose own download failed.
    CSnapshot* underlying = second.GetSnapshot("AAA", "AAA", asked);
    ASSERT_TRUE(second.SubscribeQuote(underlying, lookback_test::OnQuote,
                                      reinterpret_cast<FeedUserWord>(&others[0])));
    ASSERT_TRUE(WaitForDownloads());
    // The failed call counts too: one that failed and one that answered.
    EXPECT_EQ(service.CountCalls("/data/lookback"), 2);
    EXPECT_EQ(heard.listCodes, std::vector<int>{CON_LOADED});
    EXPECT_EQ(others[0].quoteCodes, std::vector<int>{CSN_LOADED});
    EXPECT_EQ(list->state, OPTIONLIST_LOADED);

    // Answered, the request is not fetched again.
    FeedSubscriptionSet third(&feed);
    // The third subscriber is served from the answer already held. The call count stays at 2, and
    // the first subscriber is not told a second time.
    ASSERT_TRUE(third.SubscribeOptionList(third.GetOptionList("AAA", asked), lookback_test::OnList,
                                          reinterpret_cast<FeedUserWord>(&others[1])));
    ASSERT_TRUE(WaitForDownloads());
    EXPECT_EQ(service.CountCalls("/data/lookback"), 2);
    EXPECT_EQ(heard.listCodes, std::vector<int>{CON_LOADED});
    EXPECT_EQ(others[1].listCodes, std::vector<int>{CON_LOADED});
}

TEST_F(LookbackManagerTest, RegistrationsAreSharedAndEndWithTheirLastHolder)
{
    std::vector<FeedUserWord> heard;
    // Makes a slot that notes its own number, so the vector shows which slots ran and in what
    // order.
    const auto slotOf = [&heard](FeedUserWord user)
    { return [&heard, user](const HistoricalChainReply&) { heard.push_back(user); }; };
    // A registration is keyed by underlying and day. The user word, 2 or 1 here, plays no part in
    // it, so both calls return the same object.
    LookbackRegistration first = manager->Subscribe("AAA", asked, 2);
    LookbackRegistration second = manager->Subscribe("AAA", asked, 1);
    EXPECT_EQ(first, second);
    EXPECT_EQ(manager->Subscribe("AAA", asked, 2), first);
    // This registration is a temporary that ends with the statement, and the call count of 1
    // further down shows no download for BBB.
    EXPECT_NE(manager->Subscribe("BBB", asked, 2), first);
    // Group 2 is connected before group 1 on purpose: order of connection would give {2, 1}, while
    // the slots are expected to run as {1, 2}.
    manager->Connect(first, slotOf(2), 2);
    manager->Connect(second, slotOf(1), 1);
    ASSERT_TRUE(WaitForDownloads());
    EXPECT_EQ(heard, (std::vector<FeedUserWord>{1, 2})); // groups in ascending order
    EXPECT_EQ(service.CountCalls("/data/lookback"), 1);

    // A slot connected after the answer hears it at once.
    manager->Connect(first, slotOf(3), 2);
    EXPECT_EQ(heard.back(), 3u);

    // Quote records of another date or another underlying stay when the request ends.
    std::shared_ptr<CSnapshot> otherDate = manager->FindOrCreateSnapshot("X", "AAA", asked + 86400);
    std::shared_ptr<CSnapshot> otherUnderlying = manager->FindOrCreateSnapshot("Y", "BBB", asked);
    // One of two holders lets go, so the request stays. It ends when the second one is reset.
    first.reset();
    EXPECT_EQ(manager->GetDownloadCount(), 1);
    second.reset();
    EXPECT_EQ(manager->GetDownloadCount(), 0);
    // What remains are the two records the test itself holds, X of the next day and Y of BBB.
    // Those of AAA's answer went with the registration.
    EXPECT_EQ(manager->GetSnapshotCount(), 2);
    otherDate.reset();
    otherUnderlying.reset();

    // Subscribing again after the end gets a fresh registration and a fresh download.
    LookbackRegistration again = manager->Subscribe("AAA", asked, 2);
    manager->Connect(again, slotOf(4), 2);
    ASSERT_TRUE(WaitForDownloads());
    EXPECT_EQ(heard.back(), 4u);
    EXPECT_EQ(service.CountCalls("/data/lookback"), 2);
}

TEST_F(LookbackManagerTest, OptionValuesOfAPastDayOrTheFailedRecord)
{
    // Infinity stands for a value that is not known, both for an option missing from the chain and
    // for a greek missing from a row.
    const double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        const char* option;
        double delta;
        double impliedVolatility;
    };
    const Case cases[] = {
        {"AAA 240119P100", -0.5, 0.25}, {"AAA 240119P101", inf, inf}, // not in the chain
    };
    for (const Case& item : cases)
    {
        SCOPED_TRACE(item.option);
        // Declared before the registration, so it is destroyed after it at the end of each pass:
        // the slot refers to this vector and must not outlive it.
        std::vector<std::pair<std::string, OptionSpreadCalculatedNonsense>> heard;
        // The list subscription keeps the registration that the value slot lives by.
        LookbackRegistration list = manager->Subscribe("AAA", asked, 9);
        // The last argument sends this down the past-day path. An option that is not in the chain
        // still gets its one callback, with the failed record, so a caller is not left waiting.
        manager->SubscribeOptionValue(
            "AAA", item.option,
            [&heard](const std::string& symbol, const OptionSpreadCalculatedNonsense& values)
            { heard.emplace_back(symbol, values); },
            9, asked);
        ASSERT_TRUE(WaitForDownloads());
        ASSERT_EQ(heard.size(), 1u);
        EXPECT_EQ(heard[0].first, item.option);
        EXPECT_EQ(heard[0].second.delta, item.delta);
        EXPECT_EQ(heard[0].second.impliedVolatility, item.impliedVolatility);
        // Gamma has to be infinite exactly when delta is, which shows that the failed record is
        // filled throughout and a found one is not.
        EXPECT_EQ(std::isinf(heard[0].second.gamma), std::isinf(item.delta));
    }
}

// A value slot is keyed by option and user word. Without the replacement each scroll of a chain
// would add slots that live until the registration ends.
TEST_F(LookbackManagerTest, SubscribingAnOptionAgainReplacesItsValueSlot)
{
    LookbackRegistration list = manager->Subscribe("AAA", asked, 9);
    std::vector<std::string> heard;
    const auto subscribe = [&](const std::string& option, FeedUserWord user)
    {
        manager->SubscribeOptionValue(
            "AAA", option,
            [&heard](const std::string& symbol, const OptionSpreadCalculatedNonsense&)
            { heard.push_back(symbol); },
            user, asked);
    };
    // What a chain's resubscriptions do on every scroll: the same visible options again.
    for (int scroll = 0; scroll < 3; ++scroll)
    {
        // Three passes over two options make six subscriptions but leave two slots.
        subscribe("AAA 240119P100", 9);
        subscribe("AAA 240119C100", 9);
    }
    EXPECT_EQ(manager->GetResponseSlotCount(), 2) << "one slot per option";
    // User 10 asks for an option that user 9 already has. The user word is part of the key, so the
    // count goes from 2 to 3 instead of a slot being replaced.
    LookbackRegistration other = manager->Subscribe("AAA", asked, 10);
    subscribe("AAA 240119P100", 10);
    EXPECT_EQ(manager->GetResponseSlotCount(), 3) << "another user word has its own";
    ASSERT_TRUE(WaitForDownloads());
    // The same replacement has to hold once the answer is in, when a subscription can be served at
    // once.
    for (int scroll = 0; scroll < 3; ++scroll)
        subscribe("AAA 240119P100", 9);
    EXPECT_EQ(manager->GetResponseSlotCount(), 3);
    EXPECT_NE(std::find(heard.begin(), heard.end(), "AAA 240119C100"), heard.end())
        << "the kept slot heard the answer";

    // Both variables hold the same registration, so the slots go with the second reset, not the
    // first.
    list.reset();
    other.reset();
    EXPECT_EQ(manager->GetResponseSlotCount(), 0);
}

TEST_F(LookbackManagerTest, LiveOptionValuesGoToTheValuationWorker)
{
    lookback_test::FakeValuation valuation;
    manager->SubscribeOptionValue("AAA", "AAA 240119C100", {}, 5, -1); // nothing installed: nothing happens
    manager->SetLiveValuation(&valuation);
    // With a date of -1 the call is passed to the installed valuation. The record below has a
    // single entry, so the earlier call, made with nothing installed, was not saved up for later.
    manager->SubscribeOptionValue("AAA", "AAA 240119C100", {}, 5, -1);
    manager->ReleaseCachedValuation(5);
    EXPECT_EQ(valuation.added, std::vector<std::string>{"AAA|AAA 240119C100|5"});
    EXPECT_EQ(valuation.removed, std::vector<FeedUserWord>{5});
    // A live value leaves no trace in the manager: no download, quote record or list.
    EXPECT_EQ(manager->GetDownloadCount() + manager->GetSnapshotCount() + manager->GetOptionListCount(), 0);
    EXPECT_EQ(service.CountCalls("/data/lookback"), 0);
}

// The value -1 marks a date that has not been set, so a caller must test for it before using it as
// a time.
TEST_F(LookbackManagerTest, EarliestDateIsUnsetUntilTheLogin)
{
    EXPECT_EQ(manager->GetEarliestDate(), -1);
    manager->SetEarliestDate(MakeLocalTime(2015, 1, 2, 0, 0, 0));
    EXPECT_EQ(manager->GetEarliestDate(), MakeLocalTime(2015, 1, 2, 0, 0, 0));
}

TEST_F(LookbackManagerTest, ReplyRowsIntoOptionsAndQuotes)
{
    using lookback_test::Row;
    const double inf = std::numeric_limits<double>::infinity();
    Json::Value reply(Json::objectValue);
    // This day differs from the requested one. The response takes its date from here, while the
    // quote records are filed under the day that was asked for.
    reply["AsOf"] = 20240105;
    reply["Sym"] = "aaa"; // only names the record: it is the requested symbol's
    // Text is deliberate: a price sent as a string must still be read as 101.5.
    reply["Last"] = "101.5";
    Json::Value rows(Json::arrayValue);
    rows.append(Row("C", 20240119, 100.0, "AAA 240119C100"));
    rows.append(Row("C", 20240119, 100.0, "AAA 240119C100")); // identical: one record
    Json::Value differs = Row("C", 20240119, 100.0, "AAA 240119C100");
    differs[5] = 3.6; // another last price: a record of its own
    rows.append(differs);
    rows.append(Row("c", 20240119, 105.0, "AAA 240119P105"));    // only "C" is a call
    rows.append(Row("Call", 20240119, 110.0, "AAA 240119P110")); // likewise
    Json::Value nullGreek = Row("P", 20240119, 95.0, "AAA 240119P95");
    nullGreek[8] = Json::Value(); // gamma
    rows.append(nullGreek);
    // The row stops after the strike. It is kept, because type, expiration and strike are what an
    // option needs; the rest takes default values.
    Json::Value shortRow(Json::arrayValue);
    shortRow.append("P");
    shortRow.append(20240119);
    shortRow.append(90.0);
    rows.append(shortRow);                                           // no symbol, no greeks
    rows.append(Row("P", 20240119, 0.0, "AAA 240119P0"));            // strike 0: dropped
    rows.append(Row("P", 0, 85.0, "AAA 240119P85"));                 // no expiration: dropped
    rows.append(Row("P", "x", 80.0, "NOBLANK"));                     // unreadable expiration: dropped
    rows.append(Row("P", 20240119, Json::Value(), "AAA 240119P75")); // no strike: dropped
    rows.append(Row("P", 20240119, 70.0, "NOBLANK70"));
    reply["OptionData"] = rows;

    LookbackContext context({"token", "AAA", asked}, {}, *manager, *client);
    LookbackResponse response;
    context.ParseResponse(reply, response);
    EXPECT_EQ(response.date, MakeLocalTime(2024, 1, 5, 0, 0, 0));
    EXPECT_EQ(response.underlying, "AAA");
    EXPECT_EQ(response.underlyingQuote->GetSymbol(), "AAA");
    EXPECT_DOUBLE_EQ(response.underlyingQuote->GetLastPrice(), 101.5);
    std::string name;
    response.underlyingQuote->GetText(SSX_NAME, name);
    EXPECT_EQ(name, "aaa");

    std::vector<std::string> symbols;
    for (const LookbackOption& option : response.lookbackOptions)
        symbols.push_back(option.option->symbol + (option.isCall ? " call" : " put"));
    // Twelve rows, less one duplicate and four dropped, leave seven. They come sorted by symbol as
    // text, not in order of arrival: the empty symbol leads, and P95 follows P110 because '9'
    // sorts after '1'.
    EXPECT_EQ(symbols, (std::vector<std::string>{" put", "AAA 240119C100 call", "AAA 240119C100 call",
                                                 "AAA 240119P105 put", "AAA 240119P110 put",
                                                 "AAA 240119P95 put", "NOBLANK70 put"}));
    ASSERT_EQ(response.options.size(), symbols.size());
    for (const LookbackOption& option : response.lookbackOptions)
    {
        if (option.option->symbol == "AAA 240119P95")
        {
            // One null cell costs only its own value; delta in the same row is read as usual.
            EXPECT_EQ(option.values->gamma, inf);
            EXPECT_DOUBLE_EQ(option.values->delta, 0.5);
        }
        if (option.option->symbol.empty())
        {
            // Missing greeks become infinity but a missing volume becomes zero, so the two cannot
            // be tested for in the same way.
            EXPECT_EQ(option.values->impliedVolatility, inf);
            EXPECT_EQ(option.values->rho, inf);
            EXPECT_EQ(option.volume, 0.0);
        }
        // The root is the part of the symbol before the blank. NOBLANK70 and the empty symbol have
        // no blank and so no root. The rfind from position 0 is a starts-with test.
        EXPECT_EQ(option.option->root, option.option->symbol.rfind("AAA ", 0) == 0 ? "AAA" : "");
    }
    // Dropped rows still wrote their quote records; all are filed under the requested date.
    CSnapshot* dropped = manager->GetSnapshot("AAA 240119P85", "AAA", asked);
    EXPECT_DOUBLE_EQ(lookback_test::Value(dropped, SSX_LAST), 3.5);
    EXPECT_EQ(dropped->GetState(), SNAPSHOT_LOADED);
    // Gives back the hold that GetSnapshot took above.
    manager->ReleaseSnapshot(dropped, nullptr);
    // The underlying, nine different option symbols and the short row's empty symbol make 11. The
    // three C100 rows share one record, as records are keyed by symbol and not by row.
    EXPECT_EQ(manager->GetSnapshotCount(), 11);
}

// Two downloads write the same quote records while a reader reads them; run
// under ThreadSanitizer, an unlocked write shows as a race.
TEST_F(LookbackManagerTest, QuoteWritesTakeTheRecordsLock)
{
    // The reply is fetched once, directly through the client, so that both writers parse the same
    // JSON and only the quote records are contended.
    auto answer = std::make_shared<CLookbackResponse>();
    CLookbackRequest call(answer, {}, "&symbol=AAA");
    client->ExecuteRequest(call);
    ASSERT_EQ(answer->ok, 1);
    const Json::Value reply = answer->reply;
    LookbackContext first({"one", "AAA", asked}, {}, *manager, *client);
    LookbackContext second({"two", "AAA", asked}, {}, *manager, *client);
    // Held for the whole test, so the writers keep meeting this one record although each pass
    // drops its response.
    CSnapshot* reader = manager->GetSnapshot("AAA 240119C100", "AAA", asked);
    std::atomic<bool> done{false};
    std::thread reading(
        [&]
        {
            while (!done.load())
                lookback_test::Value(reader, SSX_LAST);
        });
    std::vector<std::thread> writers;
    for (LookbackContext* context : {&first, &second})
    {
        // The context pointer is captured by value because the loop variable changes with the next
        // pass. The reply is shared by reference and is const.
        writers.emplace_back(
            [context, &reply]
            {
                for (int i = 0; i < 20; ++i)
                {
                    LookbackResponse response;
                    context->ParseResponse(reply, response);
                }
            });
    }
    // The writers are joined before the flag is set, so the reader keeps reading for as long as
    // anything is being written.
    for (std::thread& writer : writers)
        writer.join();
    done = true;
    reading.join();
    EXPECT_DOUBLE_EQ(lookback_test::Value(reader, SSX_LAST), 4.0);
    manager->ReleaseSnapshot(reader, nullptr);
}

// The answer's slots lock lists and quote records and take their owners' locks: they run with
// the manager's lock released, on the download's thread and, for a slot connected after the
// answer, on the connecting one. Another thread asking the manager meanwhile is not held up.
TEST_F(LookbackManagerTest, SlotsRunWithTheManagersLockReleased)
{
    // Needs no lock: the first slot has finished by the end of WaitForDownloads, and the second is
    // connected only after that.
    std::vector<bool> answered; // for each slot call: whether another thread got the manager's lock
    std::vector<std::thread> askers; // joined once the slots have returned
    // The slot starts a thread that needs the manager's lock and waits for it. If the lock were
    // held around the slot, that thread could not proceed until the slot returned; the limit of 20
    // seconds turns such a deadlock into a false entry.
    const auto askFromAnotherThread = [&](const HistoricalChainReply&)
    {
        // Shared with the asking thread, which may still set the promise after the slot has given
        // up waiting and returned.
        auto got = std::make_shared<std::promise<void>>();
        std::future<void> done = got->get_future();
        askers.emplace_back(
            [this, got]
            {
                manager->GetDownloadCount();
                got->set_value();
            });
        answered.push_back(done.wait_for(std::chrono::seconds(20)) == std::future_status::ready);
    };
    LookbackRegistration registration = manager->Subscribe("AAA", asked, 4);
    manager->Connect(registration, askFromAnotherThread, 4);
    ASSERT_TRUE(WaitForDownloads());
    // The answer is already there, so this slot runs on the test's own thread before Connect
    // returns. That makes it fine to join the askers right away.
    manager->Connect(registration, askFromAnotherThread, 4);
    for (std::thread& asker : askers)
        asker.join();
    EXPECT_EQ(answered, (std::vector<bool>{true, true}));
}
