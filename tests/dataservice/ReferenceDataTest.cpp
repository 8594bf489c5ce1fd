/*
 * Checks the symbol list and the group and sector directory, two tables that a client fills from a
 * fake data service, and the lookups, menus and texts built on them. Most tests go through Fetch,
 * which sends one request and waits for it, so the table can be read at once. The symbol list also
 * has a cache file, and the version decides between the file and the reply. In the start-up path a
 * worker thread merely announces a message, and OnReferenceDataMessage then raises the change
 * signals on the thread that calls it.
 */
#include "tests/dataservice/DataServiceFixture.h"

#include "core/util/DisplayFormat.h"
#include "dataservice/GroupSectorDirectory.h"
#include "dataservice/ReferenceData.h"
#include "dataservice/SymbolList.h"
#include "platform/menus/Menu.h"

#include <atomic>
#include <thread>

namespace referencedata_test
{
// A missing file reads as empty text, which lets a test compare "no file" with an empty expected
// cache. Binary mode keeps the bytes as they are, so an untouched file compares equal.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A cache as the list writes it: the given version and one record per symbol.
std::string CacheText(int version, const std::vector<std::string>& symbols)
{
    Json::Value document(Json::objectValue);
    document["Version"] = version;
    // Set to an array up front, so that a cache without symbols has an empty list there and not
    // null.
    document["Data"] = Json::Value(Json::arrayValue);
    for (const std::string& symbol : symbols)
    {
        Json::Value record(Json::objectValue);
        record["Symbol"] = symbol;
        record["Group"] = 101;
        record["Optionable"] = true;
        document["Data"].append(record);
    }
    Json::StreamWriterBuilder builder;
    // No indentation puts the document on a single line.
    builder["indentation"] = "";
    return Json::writeString(builder, document);
}

std::vector<std::string> SymbolsOf(const SymbolList& list)
{
    std::vector<std::string> symbols;
    for (const SymbolListRecord& record : list.GetRecords())
        symbols.push_back(record.symbol);
    return symbols;
}
} // namespace referencedata_test

class ReferenceDataTest : public DataServiceFixture
{
protected:
    void TearDown() override
    {
        // The announcer is shared by the whole process, and the one a test installs captures that
        // test's locals, so none may stay for the next test.
        SetReferenceDataAnnouncer({});
        DataServiceFixture::TearDown();
    }

    // Runs one request of the table through the client, as start-up does.
    void Fetch(IDataServiceTable& table, bool symbolList)
    {
        // The first call creates the client and later ones reuse it, so one test can fetch both
        // tables in turn.
        DataServiceClient& target = client ? *client : MakeClient();
        StartSession(target);
        if (symbolList)
        {
            // The table is set before the request goes out, as the reply is written into it. The
            // client is given its address, so it must stay alive until the wait at the end.
            target.SetSymbolListTable(&table);
            // A failed ASSERT leaves only this helper; the calling test carries on with an
            // unfilled table.
            ASSERT_TRUE(target.RequestSymbolList([] {}));
        }
        else
        {
            target.SetGroupSectorTable(&table);
            ASSERT_TRUE(target.RequestGroupSectors([] {}));
        }
        // The request is handled on another thread. Without this wait the test would read the
        // table while it is being filled.
        target.WaitForQueuedRequests();
    }

    std::string CachePath() const { return folder + "/symbollist.json"; }
};

TEST_F(ReferenceDataTest, SymbolListComesFromTheCacheOrTheReplyByVersion)
{
    using referencedata_test::CacheText;
    struct Case
    {
        const char* name;
        std::string cache; // empty: no file
        FakeFault fault;
        std::vector<std::string> symbols; // the records afterwards
        int version;
        bool rewritten; // the file now holds the service's reply
    };
    // The symbols in the fake service's own reply, whose version is 13.
    const std::vector<std::string> served = {"AAA", "BBB", "CCC", "DDD"};
    // A cache of version 12 gives way to the served 13, and one of version 13 keeps its OLD
    // record. A damaged cache does not count even when it names version 13, and a failing service
    // leaves the old records in use. Five thousand open brackets nest deeper than JsonCpp accepts
    // by default, which its reader reports by throwing.
    const Case cases[] = {
        {"no cache", "", FakeFault::None, served, 13, true},
        {"same version", CacheText(13, {"OLD"}), FakeFault::None, {"OLD"}, 13, false},
        {"older version", CacheText(12, {"OLD"}), FakeFault::None, served, 13, true},
        {"service fails", CacheText(12, {"OLD"}), FakeFault::Json500, {"OLD"}, 12, false},
        {"service fails, no cache", "", FakeFault::Html500, {}, 0, false},
        {"damaged cache", "{\"Version\": 13, \"Data\": [", FakeFault::None, served, 13, true},
        {"cache without records", "{\"Version\": 13}", FakeFault::None, served, 13, true},
        {"cache too deep", std::string(5000, '['), FakeFault::None, served, 13, true},
    };
    for (const Case& item : cases)
    {
        SCOPED_TRACE(item.name);
        // Removes the file of the previous case, so that "no cache" means an absent file. The
        // case's own file is written before the list is made, ready for whenever the list reads
        // it.
        std::filesystem::remove(CachePath());
        if (!item.cache.empty())
            std::ofstream(CachePath(), std::ios::binary) << item.cache;
        service.ClearFaults();
        service.SetFault(item.fault);
        SymbolList list(folder);
        Fetch(list, true);
        // Loaded means that the attempt is over, not that there are records: it holds even with
        // neither a cache nor a reply.
        EXPECT_TRUE(list.IsLoaded());
        EXPECT_EQ(referencedata_test::SymbolsOf(list), item.symbols);
        EXPECT_EQ(list.GetVersion(), item.version);
        const std::string file = referencedata_test::ReadFile(CachePath());
        // This name occurs in the service's reply but in none of the caches above, so finding it
        // proves a rewrite. Otherwise the file must match byte for byte what was put there.
        if (item.rewritten)
            EXPECT_NE(file.find("\"Beta & Sons\""), std::string::npos) << file;
        else
            EXPECT_EQ(file, item.cache);
    }
    // The query carried the cached version each time.
    std::vector<std::string> versions;
    // Calls are recorded in the order of the cases: no file asks with version 0, then come the
    // caches of 13 and 12. Using at() makes a missing call throw instead of reading past the end.
    for (const FakeDataServiceCall& call : service.Calls())
        versions.push_back(call.Get("version"));
    EXPECT_EQ(versions.at(0), "0");
    EXPECT_EQ(versions.at(1), "13");
    EXPECT_EQ(versions.at(2), "12");
}

TEST_F(ReferenceDataTest, AReplyWithoutRecordsNeverReplacesTheCache)
{
    // The service answers normally here, but the object is empty. Success alone must not be enough
    // to overwrite good records.
    service.SetReply("/data/symbollist", Json::Value(Json::objectValue)); // {"Version" missing, no "Data"}
    const std::string cache = referencedata_test::CacheText(12, {"OLD"});
    std::ofstream(CachePath(), std::ios::binary) << cache;
    SymbolList list(folder);
    Fetch(list, true);
    EXPECT_EQ(referencedata_test::SymbolsOf(list), std::vector<std::string>{"OLD"});
    EXPECT_EQ(referencedata_test::ReadFile(CachePath()), cache);
}

TEST_F(ReferenceDataTest, SymbolListRecordsAndLookups)
{
    Json::Value reply(Json::objectValue);
    reply["Version"] = 3;
    Json::Value data(Json::arrayValue);
    Json::Value full(Json::objectValue);
    full["Symbol"] = "AAA";
    full["InternalSym"] = "AAA.N";
    full["Name"] = "Alpha";
    full["Group"] = "101"; // numbers may come as text
    full["GroupIndex"] = "$GRP101";
    full["Sector"] = 11;
    full["SectorIndex"] = "$SEC11";
    full["Optionable"] = "true";
    full["FundType"] = 2;
    full["FundDirection"] = -1;
    data.append(full);
    // Only the symbol is given, to show the defaults: group 0, not optionable, empty name.
    Json::Value bare(Json::objectValue);
    bare["Symbol"] = "BBB";
    data.append(bare);
    // Shares the symbol AAA. Duplicates are kept, so the list counts 3 and Find returns the
    // earlier one.
    Json::Value second = full;
    second["Name"] = "Alpha again";
    data.append(second);
    reply["Data"] = data;
    service.SetReply("/data/symbollist", reply);

    SymbolList list(folder);
    EXPECT_EQ(list.Find("AAA"), nullptr);
    Fetch(list, true);
    ASSERT_EQ(list.GetCount(), 3u);
    const SymbolListRecord* alpha = list.Find("AAA");
    ASSERT_NE(alpha, nullptr);
    EXPECT_EQ(alpha->name, "Alpha"); // the first match
    EXPECT_EQ(alpha->internalSymbol, "AAA.N");
    EXPECT_EQ(alpha->groupId, 101);
    EXPECT_EQ(alpha->sectorIndex, "$SEC11");
    EXPECT_TRUE(alpha->optionable);
    EXPECT_EQ(alpha->fundDirection, -1);
    const SymbolListRecord* beta = list.Find("BBB");
    ASSERT_NE(beta, nullptr);
    EXPECT_EQ(beta->groupId, 0);
    EXPECT_FALSE(beta->optionable);
    EXPECT_TRUE(beta->name.empty());
    // Lookup by symbol is case-sensitive.
    EXPECT_EQ(list.Find("aaa"), nullptr);
    // The entry put in beforehand shows that the call appends and does not clear. AAA then appears
    // twice, once per record, while BBB is neither optionable nor in group 101.
    std::vector<std::string> optionable{"X"};
    list.GetOptionableSymbolsOfGroup(101, optionable);
    EXPECT_EQ(optionable, (std::vector<std::string>{"X", "AAA", "AAA"}));
}

TEST_F(ReferenceDataTest, DirectoryTreeIndexAndLookups)
{
    GroupSectorDirectory directory;
    // An empty directory still answers: lookups give a record named "Unknown" and the index is -1,
    // so callers need no check for loading first.
    EXPECT_FALSE(directory.IsLoaded());
    EXPECT_EQ(directory.FindGroup(101).name, "Unknown");
    EXPECT_EQ(directory.GetGroupName(101), "Unknown");
    EXPECT_EQ(directory.IndexOf(101), -1);

    Fetch(directory, false);
    ASSERT_TRUE(directory.IsLoaded());
    // Market, sector 11 with groups 101 and 102, sector 12 with group 201.
    const std::int32_t order[] = {1, 11, 101, 102, 12, 201};
    // The index walks the tree depth first, each sector followed by its own groups. Position and
    // record must agree in both directions.
    ASSERT_EQ(directory.GetIndexCount(), 6);
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ(directory.IdAt(i), order[i]);
        EXPECT_EQ(directory.GetGroupAt(i).index, i);
    }
    // One past the end and one before the start: both are answered with an empty result and no
    // access outside the index.
    EXPECT_EQ(directory.IdAt(6), 0);
    EXPECT_EQ(directory.GetGroupAt(-1).kind, GROUPSECTOR_NONE);

    EXPECT_EQ(directory.GetMarketName(), "Market");
    EXPECT_EQ(directory.GetDisplayName(1), "Market");
    EXPECT_EQ(directory.GetMarket().menuText, "All");
    EXPECT_EQ(directory.GetName(101), "Software & Services");
    // The display name doubles the ampersand because a Windows menu takes a single one as the mark
    // of a shortcut letter. GetName returns the text unchanged.
    EXPECT_EQ(directory.GetDisplayName(101), "Software && Services");
    EXPECT_EQ(directory.GetSectorName(12), "Energy");
    // Sectors and groups share one range of ids, but each of these lookups accepts only its own
    // kind: 101 is a group, so as a sector it is unknown.
    EXPECT_EQ(directory.GetSectorName(101), "Unknown");
    EXPECT_EQ(directory.GetGroupName(11), "Unknown");
    // What is matched here is the index symbol, not the readable name, and case counts.
    EXPECT_EQ(directory.FindByName("$GRP201").id, 201);
    EXPECT_EQ(directory.FindByName("$MKT").kind, GROUPSECTOR_ROOT);
    EXPECT_EQ(directory.FindByName("$grp201").name, "Unknown");
    EXPECT_EQ(directory.FindSectorOfGroupSymbol("$GRP102").id, 11);
    EXPECT_EQ(directory.FindGroupInSectors(201).kind, GROUPSECTOR_NESTED);
    EXPECT_EQ(directory.FindGroupInSectors(12).kind, GROUPSECTOR_NONE);

    std::vector<std::string> symbols;
    directory.ListSectorSymbols(symbols);
    EXPECT_EQ(symbols, (std::vector<std::string>{"$SEC11", "$SEC12"}));
    symbols.clear();
    directory.ListGroupSymbolsOfSector(11, symbols);
    EXPECT_EQ(symbols, (std::vector<std::string>{"$GRP101", "$GRP102"}));

    std::vector<std::string> names;
    // The group list is sorted by name across sectors, giving 102, 201, 101, unlike the tree order
    // above.
    for (const GroupSectorRecord* group : directory.GetGroupList())
        names.push_back(group->name);
    EXPECT_EQ(names, (std::vector<std::string>{"Hardware", "Oil & Gas", "Software & Services"}));
}

TEST_F(ReferenceDataTest, SiblingMenusListTheParentsChildren)
{
    GroupSectorDirectory directory;
    Fetch(directory, false);
    struct Case
    {
        std::int32_t id;
        std::vector<std::pair<UINT, std::string>> items;
    };
    // An item's command id is the base of 1000 plus the entry's position in the index. Group 102
    // is at position 3 and its sibling 101 at 2, hence 1003 and 1002. The market has no parent and
    // 999 does not exist, so both give an empty menu.
    const Case cases[] = {
        {102, {{1002, "Software && Services"}, {1003, "Hardware"}}},
        {12, {{1001, "Technology"}, {1004, "Energy"}}},
        {1, {}},
        {999, {}},
    };
    for (const Case& item : cases)
    {
        SCOPED_TRACE(item.id);
        HMENU menu = directory.CreateSiblingMenu(item.id, 1000);
        // Even without siblings the result is a real menu handle, which the caller has to destroy.
        ASSERT_NE(menu, nullptr);
        std::vector<std::pair<UINT, std::string>> items;
        for (int i = 0; i < GetMenuItemCount(menu); ++i)
            items.emplace_back(GetMenuItemID(menu, i), GetMenuText(menu, i, MF_BYPOSITION));
        EXPECT_EQ(items, item.items);
        DestroyMenu(menu);
    }
}

TEST_F(ReferenceDataTest, AFailedOrShapelessDirectoryReplyChangesNothing)
{
    // The first pass makes the request fail; the second lets it succeed with an object that has
    // none of the expected fields. Both must leave the directory unloaded.
    for (bool fail : {true, false})
    {
        SCOPED_TRACE(fail);
        service.ClearFaults();
        if (fail)
            service.SetFault(FakeFault::Json500);
        else
            service.SetReply("/data/groupsector", Json::Value(Json::objectValue));
        GroupSectorDirectory directory;
        Fetch(directory, false);
        EXPECT_FALSE(directory.IsLoaded());
        EXPECT_EQ(directory.GetMarketName(), "Unknown");
        EXPECT_EQ(directory.GetIndexCount(), 0);
    }
}

// Readers on another thread see no directory or the whole of it, never a part.
TEST_F(ReferenceDataTest, ReadersNeverSeeAHalfBuiltDirectory)
{
    GroupSectorDirectory directory;
    Fetch(directory, false);
    Json::Value reply;
    ASSERT_EQ(Get("/data/groupsector", reply), 200);
    GroupSectorDirectory fresh;
    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    std::thread reader(
        [&]
        {
            while (!done.load())
            {
                // The three reads are separate calls, and a new directory may arrive between them.
                // Every reply is the same, so any complete one gives 6 entries, "Oil & Gas" at
                // position 5 and two groups under sector 11. Zero is allowed for the time before
                // the first reply.
                const int count = fresh.GetIndexCount();
                const bool whole = count == 0 || (count == 6 && fresh.GetGroupAt(5).name == "Oil & Gas" &&
                                                  fresh.FindSector(11).children.size() == 2);
                torn += whole ? 0 : 1;
            }
        });
    // Replaces the directory 200 times on this thread, to give the reader many chances to catch a
    // change halfway.
    for (int i = 0; i < 200; ++i)
        fresh.OnReply(200, reply);
    done = true;
    reader.join();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_EQ(fresh.GetIndexCount(), 6);
}

TEST_F(ReferenceDataTest, ArrivalsAreAnnouncedAndSignalledOnTheAnnouncedThread)
{
    DataServiceClient& target = MakeClient();
    StartSession(target);
    SymbolList list(folder);
    GroupSectorDirectory directory;
    std::mutex lock;
    std::vector<UINT> announced;
    std::vector<std::thread::id> announcingThreads;
    SetReferenceDataAnnouncer(
        [&](UINT message)
        {
            // The announcer is called on the client's worker thread, so the vectors are filled
            // under a lock.
            std::lock_guard<std::mutex> guard(lock);
            announced.push_back(message);
            announcingThreads.push_back(std::this_thread::get_id());
        });
    std::atomic<int> listChanged{0};
    std::atomic<int> directoryChanged{0};
    // Scoped connections declared after the counters disconnect before the counters are destroyed.
    boost::signals2::scoped_connection a = list.ConnectChanged([&] { ++listChanged; });
    boost::signals2::scoped_connection b = directory.ConnectChanged([&] { ++directoryChanged; });

    RequestReferenceData(target, list, directory);
    target.WaitForQueuedRequests();
    // The two replies may arrive in either order, so the messages are sorted before they are
    // compared.
    std::sort(announced.begin(), announced.end());
    EXPECT_EQ(announced, (std::vector<UINT>{WM_GROUPSECTOR_LOADED, WM_SYMBOLLIST_LOADED}));
    EXPECT_TRUE(list.IsLoaded());
    EXPECT_TRUE(directory.IsLoaded());
    // The worker thread only announces; the signals belong to the main window's handler.
    EXPECT_EQ(listChanged.load() + directoryChanged.load(), 0);

    // Each message raises only its own table's signal, so the list counter stays at zero here.
    EXPECT_EQ(OnReferenceDataMessage(WM_GROUPSECTOR_LOADED, list, directory), 0);
    EXPECT_EQ(directoryChanged.load(), 1);
    EXPECT_EQ(listChanged.load(), 0);
    OnReferenceDataMessage(WM_SYMBOLLIST_LOADED, list, directory);
    EXPECT_EQ(listChanged.load(), 1);
    // A message number that belongs to neither table raises nothing, and the total stays at 2.
    OnReferenceDataMessage(0x8003, list, directory);
    EXPECT_EQ(listChanged.load() + directoryChanged.load(), 2);
}

TEST_F(ReferenceDataTest, SymbolKindsComeFromTheListAndTheDirectory)
{
    SymbolList list(folder);
    GroupSectorDirectory directory;
    Fetch(list, true);
    Fetch(directory, false);
    ReferenceDataKindSource kinds(list, directory);
    // Installs a pointer to a local for the whole process, so it has to be withdrawn at the end of
    // the test, before the object goes.
    SetSymbolKindSource(&kinds);
    struct Case
    {
        const char* symbol;
        int kind;
        const char* sector; // GetSymbolDescription at the sector level
    };
    // The sector is found by different routes: for AAA through its list record, for $GRP201
    // through its parent, while $SEC12 is its own. The market lies above the sectors and ZZZ is
    // unknown, so both give an empty text.
    const Case cases[] = {
        {"AAA", SYMBOL_KIND_INSTRUMENT, "$SEC11"}, {"$GRP201", SYMBOL_KIND_GROUP, "$SEC12"},
        {"$SEC12", SYMBOL_KIND_SECTOR, "$SEC12"},  {"$MKT", SYMBOL_KIND_MARKET, ""},
        {"ZZZ", SYMBOL_KIND_UNKNOWN, ""},
    };
    for (const Case& item : cases)
    {
        SCOPED_TRACE(item.symbol);
        EXPECT_EQ(GetSymbolKind(item.symbol), item.kind);
        std::string sector;
        GetSymbolDescription(sector, item.symbol, SYMBOL_KIND_SECTOR);
        EXPECT_EQ(sector, item.sector);
    }
    SetSymbolKindSource(nullptr);
}

TEST_F(ReferenceDataTest, AScansSectorAndGroupNumbersShowTheDirectorysNames)
{
    // FormatPrice takes no directory, so the names must be in the process-wide instance and not in
    // a local one.
    GroupSectorDirectory& directory = GroupSectorDirectory::GetInstance();
    Fetch(directory, false);
    ASSERT_TRUE(directory.IsLoaded());
    struct Case
    {
        double value;
        int code;
        const char* shown;
    };
    // The code selects the table: with 1004 the number 11 is looked up as a sector, with 1005 the
    // number 101 as a group. An id that is not found shows "Unknown", but 0 shows nothing. The
    // ampersand is not doubled in this text.
    const Case cases[] = {
        {11, 1004, "Technology"},
        {101.0, 1005, "Software & Services"},
        {999, 1004, "Unknown"},
        {0, 1004, ""},
    };
    for (const Case& c : cases)
    {
        std::string text;
        FormatPrice(text, c.value, c.code);
        EXPECT_EQ(text, c.shown) << c.value;
    }
    // The process-wide directory goes back to knowing no entry.
    Json::Value empty(Json::objectValue);
    // A bare object would leave the directory as it was, so the reply carries its fields with an
    // empty list of entries.
    empty["Start"] = 1;
    empty["Info"] = Json::Value(Json::arrayValue);
    directory.OnReply(200, empty);
}
