/*
 * Builds the fixed data that the group rotation tests share: JSON replies in the shape the
 * directory, the symbol list and the strength request take in, and badges made directly for tests
 * that need no reply. MarketTables feeds the first two replies to its own tables through OnReply,
 * so no network is involved. ReplyElement makes one entry of a strength reply, and Symbols turns a
 * badge list into plain strings for comparing.
 */
#pragma once
// A small market for the group rotation tests: market 20000 "$MKT" with two sectors, three
// groups (one name with an ampersand) and four stocks, loaded into a directory and a symbol
// list of the test's own.

#include "dataservice/GroupSectorDirectory.h"
#include "dataservice/SymbolList.h"
#include "tests/support/TempFolder.h"
#include "views/grouprotation/StrengthBadge.h"

#include <json/json.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace grouprotation_test
{
inline Json::Value DirectoryReply()
{
    struct Row
    {
        int group;
        int sector;
        const char* symbol;
        const char* name;
    };
    // Sector holds the number of the parent: 20000, the same as Start, marks a sector, while 11 or
    // 12 puts a group under that sector. Software & Services is thus 101 under 11 under 20000.
    const Row rows[] = {
        {11, 20000, "$SEC11", "Technology"}, {101, 11, "$GRP101", "Software & Services"},
        {102, 11, "$GRP102", "Hardware"},    {12, 20000, "$SEC12", "Energy"},
        {201, 12, "$GRP201", "Oil & Gas"},
    };
    Json::Value reply(Json::objectValue);
    reply["Start"] = 20000;
    reply["Symbol"] = "$MKT";
    reply["Description"] = "All Markets";
    Json::Value info(Json::arrayValue);
    for (const Row& row : rows)
    {
        Json::Value entry(Json::objectValue);
        entry["Group"] = row.group;
        entry["Sector"] = row.sector;
        entry["Symbol"] = row.symbol;
        entry["Name"] = row.name;
        info.append(entry);
    }
    reply["Info"] = info;
    return reply;
}

inline Json::Value SymbolListReply()
{
    struct Row
    {
        const char* symbol;
        const char* name;
        int group;
        bool optionable;
    };
    // The group numbers must match those in DirectoryReply. Group 102 gets no stock and CCC alone
    // is not optionable, so there is an empty group and a mixed one to test with.
    const Row rows[] = {
        {"AAA", "Alpha Corp", 101, true},
        {"BBB", "Beta Inc", 101, true},
        {"CCC", "Gamma Ltd", 101, false},
        {"DDD", "Delta Energy", 201, true},
    };
    Json::Value data(Json::arrayValue);
    for (const Row& row : rows)
    {
        Json::Value record(Json::objectValue);
        record["Symbol"] = row.symbol;
        record["Name"] = row.name;
        record["Group"] = row.group;
        record["Optionable"] = row.optionable;
        data.append(record);
    }
    Json::Value reply(Json::objectValue);
    reply["Version"] = 1;
    reply["Data"] = data;
    return reply;
}

// The directory and the symbol list, loaded (or not) on demand.
struct MarketTables
{
    MarketTables() : symbols(folder.path.string()) {}
    void LoadDirectory() { directory.OnReply(200, DirectoryReply()); }
    void LoadSymbols() { symbols.OnReply(200, SymbolListReply()); }
    void LoadAll()
    {
        LoadDirectory();
        LoadSymbols();
    }

    // Must stay declared before symbols, whose constructor takes its path; reverse destruction
    // then keeps the folder until symbols is gone.
    testsupport::TempFolder folder;
    GroupSectorDirectory directory;
    SymbolList symbols;
};

// A "GroupStrength" element: points (mtrend, ltrend, mrotate) on consecutive OLE days from
// 45000, and "last" when given.
inline Json::Value ReplyElement(const std::string& symbol, const std::vector<std::vector<double>>& points,
                                const double* last = nullptr)
{
    Json::Value element(Json::objectValue);
    element["Symbol"] = symbol;
    Json::Value data(Json::objectValue);
    // Each point must hold all three values. The first goes under the key "45000" and the second
    // under "45001"; with no points Data stays an empty object, not a null.
    for (std::size_t i = 0; i < points.size(); ++i)
    {
        Json::Value values(Json::objectValue);
        values["mtrend"] = points[i][0];
        values["ltrend"] = points[i][1];
        values["mrotate"] = points[i][2];
        data[std::to_string(45000 + i)] = values;
    }
    element["Data"] = data;
    // A null pointer leaves AdditionalData out altogether, which is a different case from a last
    // of zero.
    if (last != nullptr)
    {
        Json::Value extra(Json::objectValue);
        extra["last"] = *last;
        extra["civc90rng"] = 1.5;
        extra["civp90rng"] = 2.5;
        element["AdditionalData"] = extra;
    }
    return element;
}

inline strength_badge_s Badge(const std::string& symbol, int kind, const std::string& name = {},
                              std::vector<double> mtrends = {})
{
    strength_badge_s badge;
    badge.symbol = symbol;
    // An empty name falls back to the symbol, so a label has text either way.
    badge.name = name.empty() ? symbol : name;
    badge.kind = kind;
    for (double value : mtrends)
    {
        strength_point_s point;
        point.mtrend = value;
        badge.points.push_back(point);
    }
    return badge;
}

inline std::vector<std::string> Symbols(const StrengthBadgeList& list)
{
    std::vector<std::string> out;
    // A badge without a symbol is listed by its name, so it still shows up in a comparison.
    for (const strength_badge_s& badge : list)
        out.push_back(badge.symbol.empty() ? badge.name : badge.symbol);
    return out;
}
} // namespace grouprotation_test
