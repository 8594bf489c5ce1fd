/*
 * Runs an instrument feed against a fake broker and checks how its symbol table is filled: from
 * paged exchange lists, from keyword search plus details, by instrument id and from option chains.
 * Tests set up broker data or queue replies that replace the normal ones, trigger a look-up on the
 * fixture's feed, then check both the resulting records and the requests the broker logged. Record
 * pointers are compared for identity, while fields are read through ReadInstrument. Option chains
 * report through a callback, which ListWaiter turns into a blocking wait. The last three tests
 * replay variants of valid replies to show that a bad shape spoils no more than its own look-up.
 */
#include "tests/broker/BrokerFixture.h"
#include "tests/broker/ReplyShapes.h"

#include "core/data/OptionList.h"
#include "core/util/DateTime.h"
#include "core/util/JsonAccess.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <thread>

namespace instruments_test
{
using namespace std::chrono_literals;

// Waits for an option list's first notification.
struct ListWaiter
{
    std::mutex lock;
    std::condition_variable changed;
    std::vector<int> codes;

    // Has the plain function signature a subscription takes, so the waiter itself travels as the
    // user word and is cast back here. The code is stored under the lock because Wait may be
    // reading the vector on another thread.
    static void Callback(CON_type code, COptionList*, FeedUserWord user)
    {
        auto* self = reinterpret_cast<ListWaiter*>(user);
        std::lock_guard guard(self->lock);
        self->codes.push_back(code);
        self->changed.notify_all();
    }

    // Returns the first code received, even if more have followed, or 0 when none arrives within
    // 20 seconds.
    int Wait()
    {
        std::unique_lock guard(lock);
        // The predicate is tested before sleeping, so a notification that came between subscribing
        // and this call is not missed, and spurious wake-ups are ignored.
        changed.wait_for(guard, 20s, [&] { return !codes.empty(); });
        return codes.empty() ? 0 : codes.front();
    }
};

// Builds an element as the list and search replies carry it. The instrument id is under
// "Identifier" here, whereas details and option elements use "Uic".
Json::Value Stock(const std::string& symbol, int uic, int group)
{
    Json::Value element(Json::objectValue);
    element["AssetType"] = "Stock";
    element["Symbol"] = symbol;
    element["Description"] = symbol + " Inc";
    element["ExchangeId"] = "NYSE";
    element["Identifier"] = uic;
    element["GroupId"] = group;
    element["CurrencyCode"] = "USD";
    return element;
}

class InstrumentsTest : public BrokerFixture
{
protected:
    // Runs the whole sign-in load. Progress texts are appended in the order they are reported, or
    // dropped when no vector is given.
    void LoadLists(std::vector<std::string>* progress = nullptr)
    {
        feed->LoadSymbolLists(
            [&](const std::string& text)
            {
                if (progress)
                    progress->push_back(text);
            });
    }

    // Matches the resource exactly, without its query. The trailing slash matters:
    // "ref/v1/instruments" is a list page, "ref/v1/instruments/" a keyword search.
    std::vector<FakeBrokerCall> CallsOf(const std::string& resource)
    {
        std::vector<FakeBrokerCall> out;
        for (const FakeBrokerCall& call : broker.Calls())
            if (call.resource == resource)
                out.push_back(call);
        return out;
    }

    // Polls until the condition holds (at most ten seconds).
    template <typename Condition> bool Eventually(Condition condition)
    {
        for (int i = 0; i < 1000 && !condition(); ++i)
            std::this_thread::sleep_for(10ms);
        // The condition is evaluated afresh for the result, so it should be one that stays true
        // once it has become true.
        return condition();
    }
};
} // namespace instruments_test

using namespace std::chrono_literals;
using instruments_test::InstrumentsTest;
using instruments_test::ListWaiter;
using instruments_test::Stock;

TEST_F(InstrumentsTest, SignInListsArePagedAndOptionRootsLinked)
{
    // Together with AAA and BBB this makes more than the 1000 elements of one page, so a second
    // request is needed. Ids run from 1000 to 2499.
    for (int i = 0; i < 1500; ++i)
        broker.AddInstrument("NYSE", Stock("S" + std::to_string(1000 + i) + ":xnys", 1000 + i, 900));
    broker.AddInstrument("NYSE", Stock("NIL:xnys", 0, 901)); // no instrument id: not entered
    MakeFeed();
    std::vector<std::string> progress;
    LoadLists(&progress);

    // The exact order is checked. The option roots come last, when the stocks they are linked to
    // are already in the table.
    EXPECT_EQ(progress, (std::vector<std::string>{"Getting Symbols for NYSE", "Getting Symbols for NASDAQ",
                                                  "Getting Symbols for AMEX", "Getting Symbols for ARCA",
                                                  "Getting Symbols for SBFX", "Getting Option Root List"}));
    std::vector<std::string> nyseTargets;
    for (const FakeBrokerCall& call : CallsOf("ref/v1/instruments"))
        if (call.Get("ExchangeId") == "NYSE")
            nyseTargets.push_back(call.target);
    // Whole targets are compared, so parameter order counts too. The second page is the first
    // target with "&$skip=1000" added, and no third request follows the short second page.
    EXPECT_EQ(nyseTargets, (std::vector<std::string>{
                               "ref/v1/instruments?$top=1000&AssetTypes=Stock&ExchangeId=NYSE",
                               "ref/v1/instruments?$top=1000&AssetTypes=Stock&ExchangeId=NYSE&$skip=1000"}));
    // 1502 NYSE stocks, CCC, DDD and the FX pair.
    EXPECT_EQ(feed->GetInstrumentCount(), 1502 + 3);
    EXPECT_EQ(feed->FindInstrument("NIL"), nullptr);
    // S2499 is the last of the generated stocks (1000 + 1499), so finding it shows that the second
    // page was read to its end. The key has lost the ":xnys" suffix.
    EXPECT_EQ(feed->FindInstrumentId("S2499"), 2499);

    const InstrumentRecord aaa = feed->ReadInstrument(feed->FindInstrument("AAA"));
    EXPECT_EQ(aaa.symbol, "AAA:xnys");
    EXPECT_EQ(aaa.optionRootId, 5001);
    EXPECT_TRUE(aaa.detailsLoaded); // stocks of the lists need no details request
    EXPECT_EQ(feed->ReadInstrument(feed->FindInstrument("BBB")).optionRootId, 0); // index roots are not used
    const InstrumentRecord fx = feed->ReadInstrument(feed->FindInstrument("EURUSD"));
    EXPECT_EQ(fx.assetTypeCode, ASSET_FX_SPOT);
    EXPECT_FALSE(fx.detailsLoaded);
    EXPECT_EQ(feed->GetAssetTypeName(201), "FxSpot");
    EXPECT_EQ(feed->GetAssetTypeName(999), "Unknown");
    // Covers the entire load, including the FX pair, whose details stay unloaded until something
    // asks for them.
    EXPECT_EQ(broker.CountCalls("ref/v1/instruments/details"), 0);
}

TEST_F(InstrumentsTest, FailedPageEndsTheListWithWhatCameBefore)
{
    for (int i = 0; i < 1500; ++i)
        broker.AddInstrument("NYSE", Stock("S" + std::to_string(1000 + i) + ":xnys", 1000 + i, 900));
    // The skip parameter ties the 404 to the second page. The first page is answered normally and
    // its 1000 entries stay in the table.
    broker.QueueReply("ref/v1/instruments?$top=1000&AssetTypes=Stock&ExchangeId=NYSE&$skip=1000", {404, ""});
    MakeFeed();
    feed->GetPagedInstruments("NYSE", false);
    EXPECT_EQ(feed->GetInstrumentCount(), 1000);
}

// A symbol missing from the table costs two requests: a keyword search that yields the id, then a
// details request for that id. The record is then kept, so the next look-up costs none.
TEST_F(InstrumentsTest, UnknownSymbolIsFoundBySearchWithItsDetails)
{
    MakeFeed();
    const InstrumentRecord* record = feed->GetInstrument("ZZZ");
    ASSERT_NE(record, nullptr);
    const InstrumentRecord zzz = feed->ReadInstrument(record);
    EXPECT_EQ(zzz.keySymbol, "ZZZ");
    EXPECT_EQ(zzz.instrumentId, 109);
    EXPECT_TRUE(zzz.detailsLoaded);
    // Session times are seconds since midnight: 9:30 is 34200 and 16:00 is 57600.
    EXPECT_EQ(zzz.sessionStart, 9 * 3600 + 30 * 60);
    EXPECT_EQ(zzz.sessionEnd, 16 * 3600);
    const auto search = CallsOf("ref/v1/instruments/");
    ASSERT_EQ(search.size(), 1u);
    EXPECT_EQ(search[0].Get("AssetTypes"), "Stock,ContractFutures");
    EXPECT_EQ(search[0].Get("Keywords"), "ZZZ");
    const auto details = CallsOf("ref/v1/instruments/details");
    ASSERT_EQ(details.size(), 1u);
    EXPECT_EQ(details[0].Get("FieldGroups"), "TradingSessions");
    EXPECT_EQ(details[0].Get("AssetTypes"), "Stock");
    EXPECT_EQ(details[0].Get("Uics"), "109");

    EXPECT_EQ(feed->GetInstrument("ZZZ"), record); // from the table now
    // Still the search and the details request from the first look-up. The count is checked before
    // "zzz" is tried, since that key is not in the table and leads to a new search.
    EXPECT_EQ(broker.Calls().size(), 2u);
    EXPECT_EQ(feed->GetInstrument("zzz"), nullptr); // the reply's symbol is upper-cased first
}

// Both stocks match the keyword, but the first one is "QQQ:xnas", which is not the symbol asked
// for. The exact match behind it is not considered, and nothing is entered in the table.
TEST_F(InstrumentsTest, OnlyTheFirstStockOfASearchDecides)
{
    broker.AddInstrument("ALPHA", Stock("QQQ:xnas", 300, 30));
    broker.AddInstrument("BETA", Stock("QQQ", 301, 30));
    MakeFeed();
    EXPECT_EQ(feed->GetInstrument("QQQ"), nullptr);
    EXPECT_EQ(feed->GetInstrumentCount(), 0);
}

TEST_F(InstrumentsTest, DecimalsFromDetailsAndByInstrumentId)
{
    Json::Value details(Json::objectValue);
    details["Uic"] = 109;
    details["Symbol"] = "ZZZ";
    details["Format"]["Decimals"] = 2;
    details["Format"]["Format"] = "AllowDecimalPips";
    details["PriceToContractFactor"] = 10;
    broker.SetDetails(109, details);
    // The same object is reused, so instrument 110 keeps the Format and contract factor of 109.
    // The differing decimals below therefore come from the look-up path, not from the data.
    details["Uic"] = 110;
    details["Symbol"] = "YYY:xnys";
    details["UnderlyingUic"] = 109;
    details["UnderlyingAssetType"] = "Stock";
    details["Exchange"]["ExchangeId"] = "NYSE";
    broker.SetDetails(110, details);
    MakeFeed();

    const InstrumentRecord zzz = feed->ReadInstrument(feed->GetInstrument("ZZZ"));
    // Looked up by symbol, "AllowDecimalPips" adds one digit to the 2 decimals given.
    EXPECT_EQ(zzz.decimals, 3);
    EXPECT_DOUBLE_EQ(zzz.priceToContractFactor, 10.0);

    const InstrumentRecord* byUic = feed->GetInstrumentByUic(110, "Stock");
    ASSERT_NE(byUic, nullptr);
    const InstrumentRecord yyy = feed->ReadInstrument(byUic);
    EXPECT_EQ(yyy.decimals, 2); // no pip adjustment here
    // Look-up by id keeps the exchange suffix in the key, upper-cased, unlike the list load, which
    // enters "AAA:xnys" as "AAA".
    EXPECT_EQ(yyy.keySymbol, "YYY:XNYS");
    EXPECT_EQ(yyy.exchangeId, "NYSE");
    // UnderlyingUic 109 resolves to the very record that the symbol look-up entered, not to a
    // second one for the same instrument.
    EXPECT_EQ(yyy.underlying, feed->GetInstrument("ZZZ"));
    EXPECT_EQ(feed->GetInstrumentByUic(110, "Stock"), byUic);
    EXPECT_EQ(feed->GetInstrumentByUic(111, "Stock"), nullptr);
}

TEST_F(InstrumentsTest, MalformedRepliesCacheNothing)
{
    MakeFeed();
    // This JSON is cut off in the middle. The question mark limits the queued reply to searches,
    // since a details request has "details" at that place.
    broker.QueueReply("ref/v1/instruments/?", {200, R"({"Data":[{"AssetType":"Stock",)"});
    EXPECT_EQ(feed->GetInstrument("ZZZ"), nullptr);
    EXPECT_EQ(feed->GetInstrumentCount(), 0);
    EXPECT_FALSE(feed->IsExiting());

    // The search succeeds this time and only the details are unreadable. The record is entered
    // anyway with detailsLoaded false, and that flag makes the next look-up repeat the details
    // request.
    broker.QueueReply("ref/v1/instruments/details", {200, "[[[[["});
    const InstrumentRecord* record = feed->GetInstrument("ZZZ");
    ASSERT_NE(record, nullptr);
    EXPECT_FALSE(feed->ReadInstrument(record).detailsLoaded);
    EXPECT_EQ(feed->GetInstrument("ZZZ"), record); // asks for the details again
    EXPECT_TRUE(feed->ReadInstrument(record).detailsLoaded);
    EXPECT_EQ(broker.CountCalls("ref/v1/instruments/details"), 2);
}

TEST_F(InstrumentsTest, OptionSpaceFillsTheChainAndEntersTheOptions)
{
    MakeFeed();
    LoadLists();
    // A duplicate of the 40 call and an option of another underlying are both left out.
    Json::Value reply;
    // Fetches the broker's own option space as a template, so that the test only has to add the
    // two unwanted options to a realistic reply.
    ASSERT_EQ(feed->RestRequest(HTTP_VERB_GET, true,
                                "/sim/openapi/ref/v1/instruments/contractoptionspaces/5001", nullptr, reply),
              200);
    Json::Value duplicate = reply["OptionSpace"][0]["SpecificOptions"][0];
    // Same expiry, strike and side as the first option but another id. The id 7001 checked below
    // shows that the first entry wins.
    duplicate["Uic"] = 7999;
    reply["OptionSpace"][0]["SpecificOptions"].append(duplicate);
    duplicate["UnderlyingUic"] = 555;
    duplicate["StrikePrice"] = 50;
    reply["OptionSpace"][0]["SpecificOptions"].append(duplicate);
    broker.SetOptionSpace(5001, reply);

    COptionList* list = feed->GetOptionList("AAA");
    ListWaiter waiter;
    feed->SubscribeOptionList(list, ListWaiter::Callback, reinterpret_cast<FeedUserWord>(&waiter));
    ASSERT_EQ(waiter.Wait(), CON_LOADED);
    // Six calls and six puts are what remains without the two added options. The front and back
    // symbols show the order: 18 January 2030 at 40 comes first, 25 January 2030 at 45 last.
    EXPECT_EQ(list->calls.size(), 6u);
    EXPECT_EQ(list->puts.size(), 6u);
    EXPECT_EQ(list->calls.front()->symbol, "AAA/18F30C40:XCBF");
    EXPECT_EQ(list->calls.back()->symbol, "AAA/25F30C45:XCBF");
    for (const COption* option : list->calls)
        EXPECT_EQ(option->expirationType, ExpirationTypeOfDate(option->expiry)) << option->symbol;

    const InstrumentRecord* option = feed->FindInstrument("AAA/18F30C40:XCBF");
    ASSERT_NE(option, nullptr);
    const InstrumentRecord call = feed->ReadInstrument(option);
    EXPECT_EQ(call.symbol, "AAA/18F30C40:xcbf");
    EXPECT_EQ(call.instrumentId, 7001);
    EXPECT_EQ(call.assetType, "StockOption");
    EXPECT_EQ(call.description, "Alpha Corp Jan2030 40 C");
    EXPECT_DOUBLE_EQ(call.priceToContractFactor, 100.0);
    EXPECT_EQ(call.underlying, feed->FindInstrument("AAA"));
    EXPECT_EQ(call.expiry, MakeLocalTime(2030, 1, 18, 0, 0, 0));
    // This would be the symbol of the option with underlying 555 and strike 50, so it was kept out
    // of the instrument table as well as the chain.
    EXPECT_EQ(feed->FindInstrument("AAA/18F30C50:XCBF"), nullptr);
    EXPECT_TRUE(feed->CanTradeMultileg("AAA"));
    EXPECT_EQ(feed->GetOptionRootId("AAA"), 5001);
    feed->UnsubscribeOptionList(list, ListWaiter::Callback, reinterpret_cast<FeedUserWord>(&waiter));
}

TEST_F(InstrumentsTest, UnderlyingWithoutOptionRootFailsWithoutARequest)
{
    MakeFeed();
    LoadLists();
    // Drops the requests made by the list load, so an empty log afterwards means that the
    // subscription itself sent nothing. BBB has option root id 0, and the subscriber is still told
    // of the failure.
    broker.ClearCalls();
    COptionList* list = feed->GetOptionList("BBB");
    ListWaiter waiter;
    feed->SubscribeOptionList(list, ListWaiter::Callback, reinterpret_cast<FeedUserWord>(&waiter));
    EXPECT_EQ(waiter.Wait(), CON_FAILED);
    EXPECT_TRUE(broker.Calls().empty());
    // The feed holds the address of a local waiter, so the subscription has to end before the
    // waiter goes out of scope.
    feed->UnsubscribeOptionList(list, ListWaiter::Callback, reinterpret_cast<FeedUserWord>(&waiter));
}

TEST_F(InstrumentsTest, KeywordSearchNamesKnownStocksByTheirKeyAndEncodesTheQuery)
{
    MakeFeed();
    LoadLists();
    std::vector<TavroSearchHit> hits;
    feed->SearchInstruments("AAA", [&](std::vector<TavroSearchHit> found) { hits = std::move(found); });
    // The hits are read straight after the call, which relies on SearchInstruments running the
    // callback before it returns.
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].symbol, "AAA"); // "AAA:xnys" is the table's AAA
    EXPECT_EQ(hits[0].description, "Alpha Corp");

    feed->SearchInstruments("A&B=C D/?#",
                            [&](std::vector<TavroSearchHit> found) { hits = std::move(found); });
    // The vector still held the AAA hit, so being empty shows that the callback ran again and
    // replaced it.
    EXPECT_TRUE(hits.empty());
    const FakeBrokerCall last = broker.Calls().back();
    EXPECT_EQ(last.resource, "ref/v1/instruments/");
    EXPECT_EQ(last.Get("Keywords"), "A&B=C D/?#");
    // Unencoded, the "&" would end the keyword at "A" and start a parameter named B, and the "#"
    // would cut off the rest as a fragment.
    EXPECT_FALSE(last.Has("B"));
    EXPECT_EQ(last.Get("AssetTypes"), "Stock,ContractFutures,FxSpot");
}

TEST_F(InstrumentsTest, KeywordSearchAnswersOnceWithoutHitsOnAnyFailure)
{
    MakeFeed();
    LoadLists();
    // One reply for each level of failure: an error status, a top level that is no object, a
    // "Data" that is no array, and text that is not JSON. A normal reply would give one hit for
    // AAA.
    const FakeBrokerReply replies[] = {
        {400, R"({"Message":"bad"})"}, {200, "[1, 2]"}, {200, R"({"Data": 7})"}, {200, "not json"}};
    for (const FakeBrokerReply& reply : replies)
    {
        broker.QueueReply("ref/v1/instruments/?", reply);
        std::promise<std::vector<TavroSearchHit>> answered;
        std::atomic<int> calls = 0;
        feed->StartInstrumentSearch("AAA",
                                    [&](std::vector<TavroSearchHit> found)
                                    {
                                        // Setting a promise twice throws std::future_error, so
                                        // only the first answer is passed on. Further ones show up
                                        // in the counter.
                                        if (++calls == 1)
                                            answered.set_value(std::move(found));
                                    });
        auto answer = answered.get_future();
        ASSERT_EQ(answer.wait_for(10s), std::future_status::ready) << reply.body;
        EXPECT_TRUE(answer.get().empty()) << reply.body;
        EXPECT_EQ(calls, 1) << reply.body;
    }
}

TEST_F(InstrumentsTest, NoLockIsHeldWhileALookupIsInFlight)
{
    MakeFeed();
    LoadLists();
    broker.HoldCalls("ref/v1/instruments/?");
    std::thread lookup([&] { feed->GetInstrument("ZZZ"); });
    // Waits until the search has reached the broker and is held there. Without this the reader
    // could finish before the look-up had even started.
    ASSERT_TRUE(Eventually([&] { return broker.CountCalls("ref/v1/instruments/") == 1; }));
    auto reader = std::async(std::launch::async,
                             [&]
                             {
                                 // These calls are answered from the table, BBB included, because
                                 // list stocks already have their details. They can block only on
                                 // a lock kept by the waiting look-up.
                                 return feed->FindInstrumentId("AAA") == 101 && !feed->IsIndexSymbol("AAA") &&
                                        feed->GetInstrument("BBB") != nullptr &&
                                        feed->GetInstrumentCount() > 0;
                             });
    // The outcome is stored and asserted later, because a failed assertion returns at once: the
    // held call must be released and the thread joined first, as destroying a joinable std::thread
    // terminates the program.
    const bool answered = reader.wait_for(10s) == std::future_status::ready;
    broker.ReleaseCalls();
    lookup.join();
    ASSERT_TRUE(answered);
    EXPECT_TRUE(reader.get());
    EXPECT_NE(feed->FindInstrument("ZZZ"), nullptr);
}

// A list page of another shape ends that list only: the lists after it still load.
TEST_F(InstrumentsTest, ListPagesOfAnyShapeEndOnlyTheirOwnList)
{
    Json::Value valid;
    ASSERT_TRUE(ParseBrokerJson(R"({"Data":[],"__next":null})", valid));
    valid["Data"].append(Stock("AAA:xnys", 101, 11));
    for (const reply_shapes::Shape& shape : reply_shapes::AllShapes(valid, {"Data", "__next"}))
    {
        SCOPED_TRACE(shape.name);
        broker.QueueReply("ref/v1/instruments?$top=1000&AssetTypes=Stock&ExchangeId=NYSE", {200, shape.body});
        // A new feed for each shape starts with an empty table, so an AAA loaded by an earlier
        // shape cannot satisfy the check.
        MakeFeed();
        EXPECT_NO_THROW(LoadLists());
        Json::Value page;
        // The expectation is worked out from the body itself: AAA is listed exactly when the body
        // parses and "Data" is an array. A wrongly typed "__next" therefore does not cost the page
        // its entries.
        const bool listed = ParseBrokerJson(shape.body, page) && JsonMember(page, "Data").isArray();
        EXPECT_EQ(feed->FindInstrument("AAA") != nullptr, listed);
        for (const char* symbol : {"CCC", "DDD", "EURUSD"})
            EXPECT_NE(feed->FindInstrument(symbol), nullptr) << symbol;
        broker.ClearQueuedReplies();
    }
}

// A search or details reply of another shape gives no record, or a record whose details a
// later look-up asks for again; a details element with wrongly typed members still loads.
TEST_F(InstrumentsTest, SearchAndDetailsRepliesOfAnyShapeGiveARecordOrNone)
{
    MakeFeed();
    Json::Value search, details;
    ASSERT_EQ(feed->RestRequest(HTTP_VERB_GET, true, "/sim/openapi/ref/v1/instruments/?Keywords=ZZZ", nullptr,
                                search),
              200);
    ASSERT_EQ(feed->RestRequest(HTTP_VERB_GET, true,
                                "/sim/openapi/ref/v1/instruments/details?AssetTypes=Stock&Uics=109", nullptr,
                                details),
              200);
    for (const reply_shapes::Shape& shape : reply_shapes::AllShapes(search, {"Data"}))
    {
        SCOPED_TRACE("search: " + shape.name);
        broker.QueueReply("ref/v1/instruments/?", {200, shape.body});
        MakeFeed();
        const InstrumentRecord* record = nullptr;
        EXPECT_NO_THROW(record = feed->GetInstrument("ZZZ"));
        EXPECT_EQ(record, nullptr);
        broker.ClearQueuedReplies();
    }
    std::vector<reply_shapes::Shape> shapes = reply_shapes::AllShapes(details, {"Data"});
    for (reply_shapes::Shape& shape : reply_shapes::WrongTypedKeys(
             details["Data"][0], {"Format", "TradingSessions", "RelatedOptionRootsEnhanced",
                                  "PriceToContractFactor", "Exchange"}))
    {
        // Puts the altered element back into an otherwise valid reply, so the damage is confined
        // to single members. The "element " prefix in the name later marks the shapes that are
        // expected to load.
        Json::Value reply = details;
        ASSERT_TRUE(ParseBrokerJson(shape.body, reply["Data"][0]));
        shapes.push_back({"element " + shape.name, WriteCompactJson(reply), true});
    }
    for (const reply_shapes::Shape& shape : shapes)
    {
        SCOPED_TRACE("details: " + shape.name);
        const bool loads = shape.name.rfind("element ", 0) == 0;
        // Queued twice because two feeds each request the details once: the first through the
        // symbol, the second through the id.
        broker.QueueReply("ref/v1/instruments/details", {200, shape.body}, 2);
        MakeFeed();
        const InstrumentRecord* record = nullptr;
        EXPECT_NO_THROW(record = feed->GetInstrument("ZZZ"));
        ASSERT_NE(record, nullptr);
        // With bad details the symbol look-up still has a record from the search, only without
        // details. The look-up by id further down has no other source and gives null.
        EXPECT_EQ(feed->ReadInstrument(record).detailsLoaded, loads);
        MakeFeed();
        EXPECT_NO_THROW(record = feed->GetInstrumentByUic(109, "Stock"));
        EXPECT_EQ(record != nullptr, loads);
        broker.ClearQueuedReplies();
    }
}

// An option space of another shape fails the chain (code 2) rather than leaving it requested;
// wrongly typed members beside a good "OptionSpace" still load it.
TEST_F(InstrumentsTest, OptionSpacesOfAnyShapeLoadOrFailTheChain)
{
    MakeFeed();
    LoadLists();
    Json::Value valid;
    ASSERT_EQ(feed->RestRequest(HTTP_VERB_GET, true,
                                "/sim/openapi/ref/v1/instruments/contractoptionspaces/5001", nullptr, valid),
              200);
    for (const reply_shapes::Shape& shape :
         reply_shapes::AllShapes(valid, {"OptionSpace", "Symbol", "Exchange", "PriceToContractFactor",
                                         "CanParticipateInMultiLegOrder"}))
    {
        SCOPED_TRACE(shape.name);
        broker.QueueReply("ref/v1/instruments/contractoptionspaces/5001", {200, shape.body});
        Json::Value reply;
        // Only "OptionSpace" decides: it has to be an array, whatever the types of the members
        // beside it.
        const bool loads = ParseBrokerJson(shape.body, reply) && JsonMember(reply, "OptionSpace").isArray();
        // One feed serves all the shapes, so the loop depends on a new subscription requesting the
        // chain again after the previous one has ended, whether that one loaded or failed.
        COptionList* list = feed->GetOptionList("AAA");
        ListWaiter waiter;
        feed->SubscribeOptionList(list, ListWaiter::Callback, reinterpret_cast<FeedUserWord>(&waiter));
        EXPECT_EQ(waiter.Wait(), loads ? CON_LOADED : CON_FAILED);
        feed->UnsubscribeOptionList(list, ListWaiter::Callback, reinterpret_cast<FeedUserWord>(&waiter));
        broker.ClearQueuedReplies();
    }
    EXPECT_FALSE(feed->IsExiting());
}
