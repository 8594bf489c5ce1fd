/*
 * Serves synthetic market data as JSON over TLS, with repeatable values computed from fixed tables
 * and the request. A request for a path with a builder goes through Serve, which decodes it, looks
 * up the fault and delay for its host, informs the observer, checks authorization and runs the
 * builder; a fault may replace, compress or shorten the reply. Logging in hands out the two tokens
 * that data requests must carry. lock_ guards the builders, faults, delays and observer, which may
 * change while the server runs. Files registered through ServeFile bypass all of this.
 */
#include "tests/peers/FakeDataService.h"

#include "core/util/QueryText.h"
#include "tests/peers/TestCertificates.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace fakedataservice_detail
{
std::string Compact(const Json::Value& value)
{
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, value);
}

// The error shape shared by a refused login, which uses code 1, and by the 401 and 500 replies in
// Serve.
Json::Value Error(int code, const std::string& message)
{
    Json::Value reply(Json::objectValue);
    reply["Error"] = code;
    reply["ErrorMessage"] = message;
    return reply;
}

// ---- Synthetic data ----------------------------------------------------

struct SymbolRow
{
    const char* symbol;
    const char* name;
    // Group and sector hold codes that also appear in kDirectory: 101 and 11 there are "$GRP101"
    // and "$SEC11". A new symbol needs matching directory rows to keep the two tables consistent.
    int group;
    int sector;
    // Option scans skip symbols where this is false.
    bool optionable;
};

// The symbol list, scans and quote sheet info all read this table, so a change here shows up in
// all three replies.
const SymbolRow kSymbols[] = {
    {"AAA", "Alpha Corp", 101, 11, true},
    {"BBB", "Beta & Sons", 101, 11, true},
    {"CCC", "Gamma Holdings", 102, 11, false},
    {"DDD", "Delta Energy", 201, 12, true},
};

struct DirectoryRow
{
    // The first number is the entry's own code and the second its parent. {11, 1} is a sector,
    // marked by parent 1, and {101, 11} is a group inside sector 11.
    int group;
    int sector;
    const char* symbol;
    const char* name;
};

const DirectoryRow kDirectory[] = {
    {11, 1, "$SEC11", "Technology"},   {101, 11, "$GRP101", "Software & Services"},
    {102, 11, "$GRP102", "Hardware"},  {12, 1, "$SEC12", "Energy"},
    {201, 12, "$GRP201", "Oil & Gas"},
};

// A caller that already has the current version gets the version number alone, without "Data". A
// missing or non-numeric version reads as 0 and so gets the full list unless the current version
// is itself 0.
Json::Value SymbolList(const FakeDataServiceCall& call, int version)
{
    Json::Value reply(Json::objectValue);
    reply["Version"] = version;
    if (std::atoi(call.Get("version").c_str()) == version)
        return reply;
    Json::Value data(Json::arrayValue);
    for (const SymbolRow& row : kSymbols)
    {
        // The index names are built from the codes and have to match the symbols in kDirectory, as
        // "$GRP101" does for group 101.
        data.append(FakeSymbolListRecord({row.symbol, row.name, row.group, row.sector,
                                          "$GRP" + std::to_string(row.group),
                                          "$SEC" + std::to_string(row.sector), "NYSE", row.optionable}));
    }
    reply["Data"] = data;
    return reply;
}

Json::Value GroupSector(const FakeDataServiceCall&)
{
    std::vector<FakeDirectoryEntry> entries;
    for (const DirectoryRow& row : kDirectory)
        entries.push_back({row.group, row.sector, row.symbol, row.name});
    return FakeGroupSectorReply(entries);
}

Json::Value Earnings(const FakeDataServiceCall&)
{
    Json::Value current(Json::objectValue);
    // Dates travel as plain integers in year, month, day order: 20300425 is 25 April 2030.
    current["EXP_RPT_DATE_QR1"] = 20300425;
    current["PER_END_DATE_QR1"] = 20300331;
    current["TIME_OF_DAY_CODE"] = 1;
    current["EXP_RPT_DATE_QR2"] = 20300725;
    current["EPS_MEAN_EST_QR1"] = 1.25;
    Json::Value previous(Json::arrayValue);
    const int reportDates[] = {20240125, 20231025, 20230725};
    for (int i = 0; i < 3; ++i)
    {
        Json::Value quarter(Json::objectValue);
        quarter["ACT_RPT_DATE"] = reportDates[i];
        quarter["PER_END_DATE"] = reportDates[i] - 25;
        // Estimates run 1.0, 1.1, 1.2 from the newest quarter back. The actual figure stays 0.05
        // above each, which is the difference that EPS_AMT_DIFF_SURP reports.
        quarter["EPS_MEAN_EST"] = 1.0 + 0.1 * i;
        quarter["EPS_ACT"] = 1.05 + 0.1 * i;
        quarter["EPS_ACT_ZACKS_ADJ"] = 1.04 + 0.1 * i;
        quarter["EPS_AMT_DIFF_SURP"] = 0.05;
        // Sent as text although the values around it are numbers, so a client has to read both
        // forms.
        quarter["EPS_PCT_DIFF_SURP"] = "4.5";
        quarter["EPS_STD_DEV_EST"] = 0.02;
        quarter["EPS_CNT_EST"] = 12;
        // Integer division drops month and day: 20231025 / 10000 is 2023.
        quarter["PER_FISC_YEAR"] = reportDates[i] / 10000;
        quarter["PER_FISC_QTR"] = 4 - i;
        quarter["PER_CAL_YEAR"] = reportDates[i] / 10000;
        quarter["PER_CAL_QTR"] = 4 - i;
        previous.append(quarter);
    }
    Json::Value reply(Json::objectValue);
    reply["CurrentEarnings"] = current;
    reply["PreviousEarnings"] = previous;
    return reply;
}

// Empty parts are kept: "a,,b" gives three parts and "a," gives "a" and an empty one, because
// start may equal the text's size once more. An empty text gives no parts at all.
std::vector<std::string> SplitCommas(const std::string& text)
{
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    while (!text.empty() && start <= text.size())
    {
        std::string::size_type end = text.find(',', start);
        if (end == std::string::npos)
            end = text.size();
        parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// The group rotation's side of the endpoint: its filter pages name no symbols and get the
// directory's groups back, and a request that asks for "last" gets each symbol's price and
// implied-volatility ranges under "AdditionalData".
std::vector<std::string> GroupStrengthSymbols(const FakeDataServiceCall& call)
{
    std::vector<std::string> symbols = call.GetAll("Symbols");
    // Symbols named in the request take precedence. Otherwise either filter key brings in the
    // directory rows whose parent is not 1, which are $GRP101, $GRP102 and $GRP201. With neither,
    // the reply has no entries.
    if (symbols.empty() && (call.Has("OnlyRotating") || call.Has("OnlyStrength")))
        for (const DirectoryRow& row : kDirectory)
            if (row.sector != 1)
                symbols.push_back(row.symbol);
    return symbols;
}

// Leaves the entry untouched unless "last" is among the fields. The values grow with the symbol's
// position: index 2 gives 12.0, 0.5 and 1.0.
void AddGroupStrengthExtras(const std::vector<std::string>& fields, int index, Json::Value& entry)
{
    if (std::find(fields.begin(), fields.end(), "last") == fields.end())
        return;
    Json::Value extra(Json::objectValue);
    extra["last"] = 10.0 + index;
    extra["civc90rng"] = 0.25 * index;
    extra["civp90rng"] = 0.5 * index;
    entry["AdditionalData"] = extra;
}

Json::Value GroupStrength(const FakeDataServiceCall& call)
{
    std::vector<std::string> fields = SplitCommas(call.Get("Fields"));
    // A missing or non-numeric count reads as 0 and is raised to one bar. The cap of five keeps
    // the day keys between 20240102 and 20240106.
    int bars = std::max(1, std::min(5, std::atoi(call.Get("NumBars").c_str())));
    Json::Value entries(Json::arrayValue);
    int index = 0;
    for (const std::string& symbol : GroupStrengthSymbols(call))
    {
        Json::Value data(Json::objectValue);
        for (int day = 0; day < bars; ++day)
        {
            Json::Value values(Json::objectValue);
            // Each value encodes its position, so a test can work out what to expect: the second
            // symbol, third day and second field give 20 + 2 + 0.5 = 22.5. A field named twice
            // keeps the later value.
            for (std::size_t f = 0; f < fields.size(); ++f)
                values[fields[f]] = 10.0 * (index + 1) + day + 0.5 * static_cast<double>(f);
            data[std::to_string(20240102 + day)] = values;
        }
        Json::Value entry(Json::objectValue);
        entry["Symbol"] = symbol;
        entry["Data"] = data;
        AddGroupStrengthExtras(fields, index, entry);
        entries.append(entry);
        ++index;
    }
    Json::Value reply(Json::objectValue);
    reply["GroupStrength"] = entries;
    return reply;
}

// ---- Options-volume heat map ------------------------------------------
// "/data/optionsvolumeheatmap": group 0 is the directory, 11 sectors (codes
// 11 to 21) of 14 groups each (sector code s: groups 100 (s - 10) + 1 to + 14),
// 154 groups in all; any other group code answers that group's symbols,
// HeatMapSymbolCount of them (26 to 299). Every node has 11 days of values.

int HeatMapSymbolCount(int groupCode)
{
    // The last two digits of the code set the size: 101 gives 5 + 21 = 26 symbols and 114 gives 5
    // + 294 = 299. The cap takes effect from 15 upwards. A negative code can give a negative
    // count, for which HeatMapGroup lists no symbols.
    return std::min(300, 5 + (groupCode % 100) * 21);
}

// The seed alone decides the volumes and open interest, so a node gets the same numbers on each
// request. The dates run from 20240102 to 20240112 and stay within one month.
Json::Value HeatMapValues(int seed, double price)
{
    Json::Value values(Json::arrayValue);
    for (int day = 0; day < 11; ++day)
    {
        Json::Value record(Json::objectValue);
        record["Date"] = 20240102 + day;
        // The remainder spreads the seeds over a range and the day term adds a steady rise. Seed
        // 11 gives 500 + 583 = 1083 on the first day and 1093 on the second.
        record["CallVolume"] = 500 + (seed * 53) % 700 + day * 10;
        record["PutVolume"] = 500 + (seed * 29) % 700 + day * 5;
        record["CallOpenInterest"] = 4000 + (seed * 17) % 900 + day * 20;
        record["PutOpenInterest"] = 3000 + (seed * 31) % 1100 + day * 15;
        record["Open"] = price;
        // The seed modulo 3 makes the close half a point lower, equal or half a point higher than
        // the open; seed 11 leaves remainder 2 and closes higher.
        record["Close"] = price + 0.5 * (seed % 3 - 1);
        values.append(record);
    }
    return values;
}

Json::Value HeatMapDirectory()
{
    Json::Value sectors(Json::arrayValue);
    for (int s = 1; s <= 11; ++s)
    {
        Json::Value sector(Json::objectValue);
        sector["Name"] = "Sector " + std::to_string(s);
        sector["Code"] = 10 + s;
        sector["Values"] = HeatMapValues(10 + s, 100.0);
        Json::Value groups(Json::arrayValue);
        for (int g = 1; g <= 14; ++g)
        {
            // Group codes use s and not the sector's code: the sector with code 11 holds 101 to
            // 114, and the one with code 21 holds 1101 to 1114.
            const int code = 100 * s + g;
            Json::Value group(Json::objectValue);
            group["Name"] = "Group " + std::to_string(code);
            group["Code"] = code;
            group["Values"] = HeatMapValues(code, 50.0);
            groups.append(group);
        }
        sector["Groups"] = groups;
        sectors.append(sector);
    }
    Json::Value reply(Json::objectValue);
    reply["Sectors"] = sectors;
    return reply;
}

Json::Value HeatMapGroup(int code)
{
    Json::Value symbols(Json::arrayValue);
    for (int i = 0; i < HeatMapSymbolCount(code); ++i)
    {
        Json::Value symbol(Json::objectValue);
        // The names carry group and position, so group 101 runs from "H101S0" to "H101S25" and
        // names do not repeat between groups.
        symbol["Symbol"] = "H" + std::to_string(code) + "S" + std::to_string(i);
        symbol["Description"] = "Heat " + std::to_string(code) + " #" + std::to_string(i);
        symbol["LastPrice"] = 10 + i;
        // Seeded by position only, so symbols at the same position in different groups have equal
        // values. The opening price equals LastPrice.
        symbol["Values"] = HeatMapValues(i, 10.0 + i);
        symbols.append(symbol);
    }
    Json::Value reply(Json::objectValue);
    reply["GroupCode"] = code;
    reply["Symbols"] = symbols;
    return reply;
}

Json::Value HeatMap(const FakeDataServiceCall& call)
{
    // A missing or non-numeric group reads as 0 and therefore gets the directory.
    const int group = std::atoi(call.Get("group").c_str());
    Json::Value reply = group == 0 ? HeatMapDirectory() : HeatMapGroup(group);
    // The group and type are echoed in both kinds of reply, so a client can match a reply to its
    // request.
    reply["Group"] = group;
    reply["Type"] = call.Get("type");
    return reply;
}

// A trade-seeker scan: stock scans list every symbol with a few result
// fields; option scans (any scan number from 2000000) one call per optionable
// symbol. "symbols" keys restrict the rows to those symbols.
Json::Value Scan(const FakeDataServiceCall& call)
{
    bool optionScan = false;
    // One option scan number is enough to turn the whole request into an option scan, even when
    // stock scan numbers come with it.
    for (const std::string& number : call.GetAll("scannum"))
        optionScan = optionScan || std::atol(number.c_str()) >= 2000000;
    const std::vector<std::string> wanted = call.GetAll("symbols");
    Json::Value reply(Json::objectValue);
    // "Fields" names exactly the keys the rows below carry, while "FieldOrder" also names columns
    // that have no value in them, such as "last". Adding a key to the rows means adding it here.
    reply["Fields"] =
        optionScan ? "sym,undersym,strike,expiration,corp,avgvol20" : "sym,avgvol20,sector,bullscore";
    reply["FieldOrder"] = optionScan ? "sym,undersym,strike,expiration,corp,last,volnok,avgvol20nok"
                                     : "sym,last,change,vol,avgvol20,sector,bullscore";
    Json::Value data(Json::arrayValue);
    for (const SymbolRow& row : kSymbols)
    {
        // An empty list means no restriction. A requested symbol that is not in the table is
        // skipped silently and yields no row.
        if (!wanted.empty() && std::find(wanted.begin(), wanted.end(), row.symbol) == wanted.end())
            continue;
        if (optionScan && !row.optionable)
            continue;
        Json::Value result(Json::objectValue);
        result["sym"] = row.symbol;
        result["avgvol20"] = 1234567;
        if (optionScan)
        {
            result["undersym"] = row.symbol;
            result["strike"] = 100.0;
            result["expiration"] = 20250117;
            result["corp"] = "C";
        }
        else
        {
            result["sector"] = row.sector;
            // The divisor is a double to keep the fraction: group 101 gives 10.1.
            result["bullscore"] = row.group / 10.0;
        }
        data.append(result);
    }
    reply["Data"] = data;
    return reply;
}

Json::Value SymbolHeader(const FakeDataServiceCall& call)
{
    Json::Value reply(Json::objectValue);
    reply["Symbol"] = call.Get("symbol");
    const char* keys[] = {"HV5", "HV20", "HV45", "HV60", "HV90", "HV180"};
    double value = 0.18;
    // The values rise in steps of 0.01 in key order, from 0.18 for HV5 to about 0.23 for HV180.
    for (const char* key : keys)
    {
        reply[key] = value;
        value += 0.01;
    }
    reply["CIVCall"] = 0.31;
    // Text here, while CIVCall is a number, so a client must cope with both in one reply.
    reply["CIVPut"] = "0.33";
    return reply;
}

// Three strikes times two option types give six rows. The symbol is not looked up, so any name
// gets the same figures under its own name.
Json::Value Lookback(const FakeDataServiceCall& call)
{
    std::string symbol = call.Get("symbol");
    Json::Value rows(Json::arrayValue);
    const double strikes[] = {95.0, 100.0, 105.0};
    for (double strike : strikes)
    {
        for (const char* type : {"C", "P"})
        {
            // Rows are arrays without keys, so the order of the appends is the format; moving or
            // inserting one shifts the meaning of those after it.
            Json::Value row(Json::arrayValue);
            row.append(type);
            row.append(20240119);
            row.append(strike);
            row.append(150);
            row.append(2400.0);
            // Falls with the strike for calls and rises for puts; at strike 100 both give 4.0.
            row.append(type[0] == 'C' ? 102.0 - strike + 2.0 : strike - 98.0 + 2.0);
            row.append(0.25);
            row.append(type[0] == 'C' ? 0.5 : -0.5);
            row.append(0.04);
            row.append(-0.05);
            row.append(0.11);
            row.append(0.02);
            row.append(1.9);
            row.append(2.1);
            // Strike 95 of AAA becomes "AAA 240119C95"; the cast drops the decimals that to_string
            // would add for a double.
            row.append(symbol + " 240119" + type + std::to_string(static_cast<int>(strike)));
            rows.append(row);
        }
    }
    Json::Value reply(Json::objectValue);
    reply["AsOf"] = 20240105;
    reply["Sym"] = symbol;
    reply["Last"] = 101.5;
    reply["OptionData"] = rows;
    return reply;
}

Json::Value OvmStudy(const FakeDataServiceCall& call)
{
    // Clamped to 1 to 10 bars, with a missing count read as 0 and raised to 1. Ten bars end at
    // 20240111, so adding to the date number never leaves the month.
    int bars = std::max(1, std::min(10, std::atoi(call.Get("numbars").c_str())));
    Json::Value data(Json::arrayValue);
    for (int i = 0; i < bars; ++i)
    {
        Json::Value bar(Json::objectValue);
        bar["BarDate"] = 20240102 + i;
        bar["CallVolume"] = 1000 + 10 * i;
        bar["PutVolume"] = 900 + 10 * i;
        bar["CallPV"] = 50000.0 + i;
        bar["PutPV"] = 45000.0 + i;
        bar["CallOI"] = 20000 + i;
        bar["PutOI"] = 18000 + i;
        data.append(bar);
    }
    Json::Value reply(Json::objectValue);
    // Has to list the same keys as the bars above.
    reply["Fields"] = "BarDate,CallVolume,PutVolume,CallPV,PutPV,CallOI,PutOI";
    reply["Data"] = data;
    return reply;
}

Json::Value QuoteSheetInfo(const FakeDataServiceCall&)
{
    Json::Value data(Json::arrayValue);
    for (const SymbolRow& row : kSymbols)
    {
        Json::Value info(Json::objectValue);
        info["Symbol"] = row.symbol;
        info["Name"] = row.name;
        info["Group"] = row.group;
        data.append(info);
    }
    Json::Value reply(Json::objectValue);
    reply["Data"] = data;
    return reply;
}

// Gives one element of three days for each "symbols" key, in request order and with duplicates
// repeated. Without such a key "Data" is an empty array, not null.
Json::Value OptionsHistorical(const FakeDataServiceCall& call)
{
    Json::Value data(Json::arrayValue);
    for (const std::string& symbol : call.GetAll("symbols"))
    {
        Json::Value days(Json::arrayValue);
        for (int i = 0; i < 3; ++i)
        {
            Json::Value row(Json::objectValue);
            row["BarDate"] = 20240102 + i;
            row["IV"] = 0.25 + 0.01 * i;
            row["Delta"] = 0.5;
            row["Gamma"] = 0.04;
            row["Theta"] = -0.05;
            row["Vega"] = 0.11;
            row["Rho"] = 0.02;
            days.append(row);
        }
        Json::Value element(Json::objectValue);
        element["Symbol"] = symbol;
        element["OptionsHistoricalInfo"] = days;
        data.append(element);
    }
    Json::Value reply(Json::objectValue);
    reply["Data"] = data;
    return reply;
}
} // namespace fakedataservice_detail

// Returns the first value when a key repeats. A missing key and an empty value both give an empty
// string; Has tells them apart.
std::string FakeDataServiceCall::Get(const std::string& key) const
{
    for (const auto& [name, value] : query)
    {
        if (name == key)
            return value;
    }
    return {};
}

// Keeps request order and duplicates, which the builders carry over into their rows.
std::vector<std::string> FakeDataServiceCall::GetAll(const std::string& key) const
{
    std::vector<std::string> values;
    for (const auto& [name, value] : query)
    {
        if (name == key)
            values.push_back(value);
    }
    return values;
}

bool FakeDataServiceCall::Has(const std::string& key) const
{
    for (const auto& item : query)
    {
        if (item.first == key)
            return true;
    }
    return false;
}

// The builders are in place before Start, so the first request already finds its path.
FakeDataService::FakeDataService()
    : server_(SharedTestCertificates().serverCertFile, SharedTestCertificates().serverKeyFile)
{
    InstallBuilders();
}

// The handlers hold a pointer to this object, so the server is stopped before the members they use
// are destroyed.
FakeDataService::~FakeDataService()
{
    Stop();
}

// Returns false without starting the server when the certificates could not be set up.
bool FakeDataService::Start()
{
    return SharedTestCertificates().ok && server_.Start();
}

void FakeDataService::Stop()
{
    server_.Stop();
}

const std::string& FakeDataService::CaFile() const
{
    return SharedTestCertificates().caCertFile;
}

void FakeDataService::InstallBuilders()
{
    namespace d = fakedataservice_detail;
    // The lambda reads the members at request time, so credentials, tokens and hosts changed after
    // construction apply to the next login.
    SetBuilder("/authorization/login",
               [this](const FakeDataServiceCall& call)
               {
                   // JsonText turns a missing or non-text field into an empty string, so a
                   // malformed body simply fails the comparison. The refusal is an ordinary reply
                   // with error code 1, not an HTTP error status.
                   if (JsonText(call.body, "username") != userName ||
                       JsonText(call.body, "password") != password ||
                       JsonText(call.body, "productcode") != productCode)
                   {
                       Json::Value reply = d::Error(1, "Invalid user name or password.");
                       reply["Response"] = "";
                       return reply;
                   }
                   Json::Value reply(Json::objectValue);
                   reply["Error"] = 0;
                   reply["Response"] = "OK";
                   // Authorized expects these same two tokens on data requests: this one in the
                   // query, the bearer token in the header.
                   reply["Token"] = sessionToken;
                   reply["DataBearerToken"] = dataBearerToken;
                   reply["Libors"]["LIBOR3M"] = std::to_string(libor3m);
                   reply["OptionsLookbackMaximum"] = lookbackMaximum;
                   // A null value leaves "HostFile" out of the reply altogether.
                   if (!loginHosts.isNull())
                       reply["HostFile"]["endpoints"] = loginHosts;
                   return reply;
               });
    SetBuilder("/authorization/logout",
               [](const FakeDataServiceCall&)
               {
                   Json::Value reply(Json::objectValue);
                   reply["Error"] = 0;
                   reply["Response"] = "Logged out";
                   return reply;
               });
    SetBuilder("/data/symbollist",
               [this](const FakeDataServiceCall& call) { return d::SymbolList(call, symbolListVersion); });
    SetBuilder("/data/groupsector", d::GroupSector);
    SetBuilder("/data/earnings", d::Earnings);
    SetBuilder("/data/groupstrength", d::GroupStrength);
    SetBuilder("/data/optionsvolumeheatmap", d::HeatMap);
    SetBuilder("/data/scan", d::Scan);
    SetBuilder("/data/spreadsymbolheader", d::SymbolHeader);
    SetBuilder("/data/lookback", d::Lookback);
    SetBuilder("/data/ovmstudy", d::OvmStudy);
    SetBuilder("/data/quotesheetinfo", d::QuoteSheetInfo);
    SetBuilder("/data/optionshistorical", d::OptionsHistorical);
}

// The object test comes first because JsonCpp does not allow a key lookup on an array or a plain
// value. A number is not converted and gives an empty string.
std::string FakeDataService::JsonText(const Json::Value& object, const char* key)
{
    if (!object.isObject() || !object[key].isString())
        return {};
    return object[key].asString();
}

// Replaces any earlier builder for the path. The builder is stored before the route is registered,
// so a request cannot arrive ahead of it, and lock_ is released before the call into the server.
void FakeDataService::SetBuilder(const std::string& path, Builder builder)
{
    {
        std::lock_guard<std::mutex> guard(lock_);
        builders_[path] = std::move(builder);
    }
    server_.Handle(path, [this, path](const TestHttpRequest& request) { return Serve(path, request); });
}

// The reply is copied into the builder and is the same for any query, but Serve still applies
// faults and authorization to it.
void FakeDataService::SetReply(const std::string& path, const Json::Value& reply)
{
    SetBuilder(path, [reply](const FakeDataServiceCall&) { return reply; });
}

void FakeDataService::ServeFile(const std::string& path, std::string bytes, FakeFileMode mode)
{
    TestHttpResponse response;
    response.headers.emplace_back("Content-Type", "application/octet-stream");
    response.body = std::move(bytes);
    switch (mode)
    {
    case FakeFileMode::Whole:
        break;
    case FakeFileMode::NoLength:
        response.announceLength = false;
        break;
    case FakeFileMode::CutShort:
        // The length is taken before the halving, so a body of 1000 bytes is announced as 1000 and
        // ends after 500.
        response.contentLength = static_cast<long long>(response.body.size());
        response.body.resize(response.body.size() / 2);
        break;
    case FakeFileMode::Slow:
        // Read when the file is registered; a later change to slowPauseMs does not affect this
        // path.
        response.delayMidBodyMs = slowPauseMs;
        break;
    }
    server_.Handle(path, [response](const TestHttpRequest&) { return response; });
}

void FakeDataService::SetObserver(std::function<void(const FakeDataServiceCall&)> observer)
{
    std::lock_guard<std::mutex> guard(lock_);
    observer_ = std::move(observer);
}

// An empty host sets the fault for hosts without an entry of their own. A host's own entry wins,
// so setting None for it exempts it from the general fault. Host names are matched without the
// port.
void FakeDataService::SetFault(FakeFault fault, const std::string& host)
{
    std::lock_guard<std::mutex> guard(lock_);
    faults_[host] = fault;
}

void FakeDataService::SetDelay(int ms, const std::string& host)
{
    std::lock_guard<std::mutex> guard(lock_);
    delays_[host] = ms;
}

// The observer, rawBody and any replaced builders stay as they are.
void FakeDataService::ClearFaults()
{
    std::lock_guard<std::mutex> guard(lock_);
    faults_.clear();
    delays_.clear();
}

FakeDataServiceCall FakeDataService::Decode(const TestHttpRequest& request)
{
    FakeDataServiceCall call;
    call.path = request.path;
    call.host = request.Header("Host");
    // Drops the port, so "localhost:8443" matches faults and delays set for "localhost".
    if (std::string::size_type colon = call.host.rfind(':'); colon != std::string::npos)
        call.host.resize(colon);
    std::string::size_type start = 0;
    const std::string& query = request.query;
    while (start < query.size())
    {
        std::string::size_type end = query.find('&', start);
        if (end == std::string::npos)
            end = query.size();
        std::string item = query.substr(start, end - start);
        std::string::size_type equals = item.find('=');
        // Only the first '=' splits, so "a=b=c" gives key "a" and value "b=c". Without one, substr
        // takes the whole item as the key and the value stays empty.
        std::string key = item.substr(0, equals);
        std::string value = equals == std::string::npos ? std::string() : item.substr(equals + 1);
        // Decoding follows the splitting, so an encoded '&' or '=' stays part of its value.
        call.query.emplace_back(PercentDecode(key), PercentDecode(value));
        start = end + 1;
    }
    if (!request.body.empty())
    {
        Json::CharReaderBuilder builder;
        std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        std::string errors;
        // A body that does not parse is reset to null, so nothing half read reaches a builder.
        if (!reader->parse(request.body.data(), request.body.data() + request.body.size(), &call.body,
                           &errors))
            call.body = Json::Value();
    }
    return call;
}

// Decodes the server's own request list anew each time, so the calls are copies and lock_ is not
// needed.
std::vector<FakeDataServiceCall> FakeDataService::Calls() const
{
    std::vector<FakeDataServiceCall> calls;
    for (const TestHttpRequest& request : server_.Requests())
        calls.push_back(Decode(request));
    return calls;
}

int FakeDataService::CountCalls(const std::string& path) const
{
    int count = 0;
    for (const TestHttpRequest& request : server_.Requests())
        count += request.path == path ? 1 : 0;
    return count;
}

bool FakeDataService::Authorized(const FakeDataServiceCall& call, const TestHttpRequest& request) const
{
    std::string authorization = request.Header("Authorization");
    // Login and logout need the application key, as no session exists before login. Other paths
    // need the data bearer token and also the user name, session token and product code in the
    // query.
    if (call.path.rfind("/authorization/", 0) == 0)
        return authorization == "Bearer " + applicationKey;
    return authorization == "Bearer " + dataBearerToken && call.Get("username") == userName &&
           call.Get("token") == sessionToken && call.Get("productcode") == productCode;
}

TestHttpResponse FakeDataService::Serve(const std::string& path, const TestHttpRequest& request)
{
    namespace d = fakedataservice_detail;
    FakeDataServiceCall call = Decode(request);
    FakeFault fault = FakeFault::None;
    Builder builder;
    TestHttpResponse response;
    std::function<void(const FakeDataServiceCall&)> observer;
    {
        std::lock_guard<std::mutex> guard(lock_);
        // The host's own entry is tried first, then the general one under the empty name. Fault
        // and delay are looked up separately, so a host can have its own delay and still get the
        // general fault.
        auto found = faults_.find(call.host);
        if (found == faults_.end())
            found = faults_.find("");
        if (found != faults_.end())
            fault = found->second;
        auto delay = delays_.find(call.host);
        if (delay == delays_.end())
            delay = delays_.find("");
        if (delay != delays_.end())
            response.delayBeforeMs = delay->second;
        // Builder and observer are copied so that they run without lock_. The mutex is not
        // recursive, and either of them calling SetFault or SetReply under it would deadlock.
        builder = builders_[path];
        observer = observer_;
    }
    // Sees requests that are about to fail or be refused as well. A fault it sets applies from the
    // next request, since this one's has already been read.
    if (observer)
        observer(call);
    response.headers.emplace_back("Content-Type", "application/json");
    // These faults answer before the authorization check, so they also hit requests with wrong
    // credentials. The delay set above still applies to them.
    switch (fault)
    {
    case FakeFault::CloseWithoutReply:
        response.closeWithoutReply = true;
        return response;
    case FakeFault::Json500:
        response.status = 500;
        response.body = d::Compact(d::Error(500, "Internal server error"));
        return response;
    case FakeFault::Html500:
        response.status = 500;
        response.headers[0].second = "text/html";
        response.body = "<html><body><h1>500 Internal Server Error</h1></body></html>";
        return response;
    case FakeFault::EmptyBody:
        return response;
    case FakeFault::RawBody:
    {
        std::lock_guard<std::mutex> guard(lock_);
        response.body = rawBody;
        return response;
    }
    // Gzip, TruncatedGzip and CutShort need a finished body and are handled after the builder has
    // run; a refused request therefore gets its 401 reply unaltered.
    default:
        break;
    }
    if (!Authorized(call, request))
    {
        response.status = 401;
        response.body = d::Compact(d::Error(401, "Not authorized"));
        return response;
    }
    // A path whose builder is empty answers with an empty JSON object.
    response.body = d::Compact(builder ? builder(call) : Json::Value(Json::objectValue));
    if (fault == FakeFault::Gzip || fault == FakeFault::TruncatedGzip)
    {
        response.headers.emplace_back("Content-Encoding", "gzip");
        response.body = GzipCompress(response.body);
        // Halves the compressed bytes without setting contentLength, so it is the gzip stream that
        // ends early. CutShort below announces the full length instead, so there the HTTP body
        // itself falls short.
        if (fault == FakeFault::TruncatedGzip)
            response.body.resize(response.body.size() / 2);
    }
    else if (fault == FakeFault::CutShort)
    {
        response.contentLength = static_cast<long long>(response.body.size());
        response.body.resize(response.body.size() / 2);
    }
    return response;
}

// Builds one full symbol-list record, with fixed values for the fields the entry does not supply.
// The symbol fills both "Symbol" and "InternalSym".
Json::Value FakeSymbolListRecord(const FakeSymbolListEntry& entry)
{
    Json::Value record(Json::objectValue);
    record["Symbol"] = entry.symbol;
    record["InternalSym"] = entry.symbol;
    record["Name"] = entry.name;
    record["Group"] = entry.group;
    record["GroupIndex"] = entry.groupIndex;
    record["Sector"] = entry.sector;
    record["SectorIndex"] = entry.sectorIndex;
    record["Exchange"] = entry.exchange;
    record["ProductCode"] = "EQ";
    record["PriceFormat"] = "2";
    record["Optionable"] = entry.optionable;
    record["FundType"] = 0;
    record["FundFamily"] = "";
    record["FundCategory"] = "";
    record["FundDirection"] = 0;
    return record;
}

// Puts the entries under "Info" in the order given, below a fixed market header. With no entries
// "Info" is an empty array, not null.
Json::Value FakeGroupSectorReply(const std::vector<FakeDirectoryEntry>& entries)
{
    Json::Value reply(Json::objectValue);
    reply["Start"] = 1;
    reply["Symbol"] = "$MKT";
    reply["Description"] = "Market";
    Json::Value info(Json::arrayValue);
    for (const FakeDirectoryEntry& entry : entries)
    {
        Json::Value item(Json::objectValue);
        item["Group"] = entry.group;
        item["Sector"] = entry.sector;
        item["Symbol"] = entry.symbol;
        item["Name"] = entry.name;
        info.append(item);
    }
    reply["Info"] = info;
    return reply;
}
