/*
 * Answers the paths of a fake data service with JSON worked out from a synthetic market.
 * MarketAnswers maps each path to a builder, and AnswerFromMarket installs that map in a service;
 * the builders that need prices share ownership of the market through their captured pointer. A
 * stock's place in the market's list decides its group, the group's code gives its sector, and
 * Members turns a group or sector symbol back into stocks. HistoryOf then adds those stocks' days
 * into one series, which the volume, strength and heat map replies read. Nothing is cached here: a
 * request computes its figures anew from the current time.
 */
#include "tools/demo/DemoDataService.h"

#include "tests/peers/FakeBroker.h"
#include "tests/peers/FakeDataService.h"
#include "tools/demo/DemoMarket.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace demodataservice_detail
{
// Seconds in a day. Day numbers count from 1 January 1970 UTC, so a day number times this is a
// Unix time.
constexpr long long kDay = 86400;

// One entry of the two-level directory. For a group, the sector field holds its parent's code; the
// value 1 marks the entry itself as a sector, so no real sector may have the code 1.
struct Node
{
    int code;
    int sector; // 1 for a sector
    const char* name;
};

// Sectors (codes 11 on) and their groups (100 * (sector - 10) + n), as the heat map numbers them.
const Node kDirectory[] = {
    {11, 1, "Technology"},
    {101, 11, "Software"},
    {102, 11, "Semiconductors & Hardware"},
    {103, 11, "Telecom"},
    {12, 1, "Utilities"},
    {201, 12, "Power & Water"},
    {13, 1, "Health Care"},
    {301, 13, "Pharma & Biotech"},
    {302, 13, "Health Services"},
    {14, 1, "Consumer"},
    {401, 14, "Food"},
    {402, 14, "Retail & Autos"},
    {403, 14, "Media & Leisure"},
    {15, 1, "Industrials"},
    {501, 15, "Transport"},
    {502, 15, "Equipment & Building"},
    {16, 1, "Materials"},
    {601, 16, "Metals & Mining"},
    {602, 16, "Chemicals"},
    {17, 1, "Financials"},
    {701, 17, "Banks & Insurance"},
};

// The group of each stock of the market, in the market's order.
const int kGroupOfStock[] = {401, 502, 501, 201, 301, 501, 101, 301, 601, 103, 401, 502, 201, 102, 402, 102,
                             403, 502, 201, 701, 101, 701, 501, 602, 302, 402, 601, 403, 403, 602, 403, 102};

// The group is found by position, not by symbol, so a stock inserted in the middle of the market's
// list needs an entry at the same place in the table. Stocks past the table's end fall into group
// 101 instead of reading beyond it.
int GroupOf(std::size_t index)
{
    return index < std::size(kGroupOfStock) ? kGroupOfStock[index] : 101;
}

// Reverses the numbering of the directory: group 502 gives 10 + 5 = 15. A new group has to follow
// that numbering, or its stocks are counted under another sector than the one the directory shows.
int SectorOfGroup(int group)
{
    return 10 + group / 100;
}

// The prefixes here and in SectorSymbol keep the two kinds of symbol apart. Members compares
// against the same functions, so the symbols sent out in the lists can be asked for again.
std::string GroupSymbol(int group)
{
    return "$GRP" + std::to_string(group);
}

std::string SectorSymbol(int sector)
{
    return "$SEC" + std::to_string(sector);
}

// Turns a day number into a decimal date read as yyyymmdd, in UTC: day 19723 gives 20240101.
// tm_year counts from 1900 and tm_mon from 0, hence the two corrections.
int DateNumber(long long day)
{
    const std::time_t t = static_cast<std::time_t>(day * kDay);
    std::tm parts{};
    gmtime_r(&t, &parts);
    return (parts.tm_year + 1900) * 10000 + (parts.tm_mon + 1) * 100 + parts.tm_mday;
}

// Read afresh at each call, so code that needs several figures for the same moment should keep one
// value and pass it on.
long long Now()
{
    return static_cast<long long>(std::time(nullptr));
}

// The stocks a symbol stands for: itself, or a group's or a sector's members.
std::vector<const FakeMarketStock*> Members(const std::string& symbol)
{
    // Holds pointers into the market's list, not copies, in the list's order. A stock is tested
    // once and so appears at most once; "$MKT" takes in the whole list, and an unknown symbol
    // leaves the result empty.
    std::vector<const FakeMarketStock*> members;
    const std::vector<FakeMarketStock>& stocks = SyntheticMarketStocks();
    for (std::size_t i = 0; i < stocks.size(); ++i)
        if (stocks[i].symbol == symbol || GroupSymbol(GroupOf(i)) == symbol ||
            SectorSymbol(SectorOfGroup(GroupOf(i))) == symbol || symbol == "$MKT")
            members.push_back(&stocks[i]);
    return members;
}

// A day's option activity of a stock: calls trade more on up days, puts on down days, and
// the open interest drifts slowly.
struct Activity
{
    double callVolume = 0, putVolume = 0, callInterest = 0, putInterest = 0;
    double callPremium = 0, putPremium = 0;
};

// Derives the option figures from the stock's own volume and move, so the same two days give the
// same result. A stock without an option root gets zeros throughout, which lets HistoryOf add it
// to a group's sums without a special case.
Activity ActivityOf(const FakeMarketStock& stock, const DemoMarket::Day& previous, const DemoMarket::Day& day)
{
    Activity activity;
    if (stock.optionRoot == 0)
        return activity;
    // The day's move in units of its own daily volatility; the floor on sigma prevents a division
    // by zero.
    const double move = std::log(day.close / previous.close) / std::max(day.sigma, 1e-4);
    const double contracts = day.volume / 400.0;
    // The clamp keeps the call factor between 0.5 and 1.5. With a volume of 4,000,000 there are
    // 10,000 contracts, and a move of +1 sigma gives 12,500 calls and, on the next line, 10,000 *
    // 0.8 * 0.75 = 6,000 puts.
    activity.callVolume = std::round(contracts * (1.0 + 0.25 * std::clamp(move, -2.0, 2.0)));
    activity.putVolume = std::round(contracts * 0.8 * (1.0 - 0.25 * std::clamp(move, -2.0, 2.0)));
    // Swings between 0.7 and 1.3 over about 57 days (2 pi times 9). Adding the uic shifts the
    // phase, so the stocks do not all peak together.
    const double cycle = 1.0 + 0.3 * std::sin(static_cast<double>(day.day) / 9.0 + stock.uic);
    activity.callInterest = std::round(contracts * 12.0 * cycle);
    activity.putInterest = std::round(contracts * 10.0 * cycle);
    // Premium paid: at the money options are worth about 0.4 sigma of a month.
    const double premium = 100.0 * 0.4 * day.close * day.sigma * std::sqrt(21.0);
    // The premium per contract follows from the daily sigma stretched over 21 days: a close of 50
    // and a sigma of 0.02 give 100 * 0.4 * 50 * 0.02 * 4.58, about 183.
    activity.callPremium = std::round(activity.callVolume * premium);
    activity.putPremium = std::round(activity.putVolume * premium);
    return activity;
}

// The last `count` trading days of a symbol's members, aligned by day.
struct History
{
    // The four vectors run in parallel: index i means the same day in each, oldest first as the
    // trend code expects, and they have equal length.
    std::vector<long long> days;
    std::vector<double> close; // the members' average close, each member at 100 on the first day
    std::vector<double> open;
    std::vector<Activity> activity;
};

// Sums the members day by day into one series of at most `count` days. An unknown symbol, or one
// whose stocks have fewer than two days, gives an empty history, so callers must check the length
// before they index into it.
History HistoryOf(const DemoMarket& market, const std::string& symbol, int count)
{
    History history;
    const std::vector<const FakeMarketStock*> members = Members(symbol);
    // A stock asked for by its own symbol keeps its real prices. The symbol is compared too
    // because a group may hold a single stock, and that group must still be shown as an index
    // starting at 100.
    const bool single = members.size() == 1 && members.front()->symbol == symbol;
    for (const FakeMarketStock* stock : members)
    {
        // One day more than asked for, to compare the first with.
        const std::vector<DemoMarket::Day> days = market.Days(stock->uic, Now(), count + 1);
        // One day alone has no predecessor to measure a move against.
        if (days.size() < 2)
            continue;
        // The first stock with enough days sets the calendar. Later ones are added by position,
        // which relies on the market giving its stocks the same trading days.
        if (history.days.empty())
        {
            for (std::size_t i = 1; i < days.size(); ++i)
                history.days.push_back(days[i].day);
            history.close.assign(history.days.size(), 0.0);
            history.open.assign(history.days.size(), 0.0);
            history.activity.assign(history.days.size(), Activity());
        }
        // Gives each member an equal weight whatever its price. Two members closing at 50 and 20
        // on the first day get the scales 1 and 2.5, so they add 50 each and the index starts at
        // 100.
        const double scale = single ? 1.0 : 100.0 / days[1].close / static_cast<double>(members.size());
        // days[0] serves just as the predecessor of days[1], so days[i] lands in slot i - 1. The
        // second condition stops a stock with more days than the calendar from writing past the
        // end.
        for (std::size_t i = 1; i < days.size() && i - 1 < history.days.size(); ++i)
        {
            history.close[i - 1] += days[i].close * scale;
            history.open[i - 1] += days[i].open * scale;
            const Activity one = ActivityOf(*stock, days[i - 1], days[i]);
            Activity& sum = history.activity[i - 1];
            sum.callVolume += one.callVolume;
            sum.putVolume += one.putVolume;
            sum.callInterest += one.callInterest;
            sum.putInterest += one.putInterest;
            sum.callPremium += one.callPremium;
            sum.putPremium += one.putPremium;
        }
    }
    return history;
}

double Rounded(double value, double unit = 0.01)
{
    return std::round(value / unit) * unit;
}

// Finds single stocks only; a group, sector or unknown symbol gives null, which the caller must
// test.
const FakeMarketStock* StockNamed(const std::string& symbol)
{
    for (const FakeMarketStock& stock : SyntheticMarketStocks())
        if (stock.symbol == symbol)
            return &stock;
    return nullptr;
}

// Keeps empty parts, so "a,,b" gives three and "last," gives "last" and an empty one. An empty
// text gives no parts at all.
std::vector<std::string> SplitCommas(const std::string& text)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (!text.empty() && start <= text.size())
    {
        std::size_t end = text.find(',', start);
        if (end == std::string::npos)
            end = text.size();
        parts.push_back(text.substr(start, end - start));
        // Steps past the comma. After the last part this is size + 1, which ends the loop; a
        // trailing comma leaves it equal to size, which allows one more, empty part.
        start = end + 1;
    }
    return parts;
}

// A value of the group-strength fields for a symbol at day `i` of its history: trends as
// percentage moves, rotation as the change of the medium trend, implied-volatility ranges as
// where the members' volatility stands in its last 90 days (0 to 1).
double StrengthField(const DemoMarket& market, const std::string& field, const History& history,
                     std::size_t i, const std::string& symbol)
{
    // Percentage move over `back` days up to `at`. Near the start of the series it measures from
    // day 0 instead, since the unsigned subtraction would wrap round: at day 10 a 20-day trend
    // covers 10 days.
    const auto change = [&](std::size_t at, std::size_t back)
    {
        const std::size_t from = at >= back ? at - back : 0;
        return history.close[from] > 0 ? 100.0 * (history.close[at] / history.close[from] - 1.0) : 0.0;
    };
    if (field == "last")
        return Rounded(history.close[i]);
    if (field == "mtrend")
        return Rounded(change(i, 20));
    if (field == "ltrend")
        return Rounded(change(i, 60));
    // The medium trend now less the one five days ago: 6% now after 4% then gives 2. In the first
    // five days there is nothing to subtract, so the trend itself is returned.
    if (field == "mrotate")
        return Rounded(change(i, 20) - (i >= 5 ? change(i - 5, 20) : 0.0));
    // A prefix test. These fields are measured at the present time and do not use `i`, so the bars
    // of one reply carry the same reading; the call and put variants are computed alike.
    if (field.rfind("civ", 0) == 0)
    {
        const std::vector<const FakeMarketStock*> members = Members(symbol);
        if (members.empty())
            return 0;
        // Averages each member's implied volatility a month out over its own 90-day historical
        // volatility. The floor of 0.05 keeps a very quiet stock from blowing up the ratio or
        // dividing by zero.
        double sum = 0;
        for (const FakeMarketStock* stock : members)
            sum += market.AtTheMoneyVolatility(stock->uic, Now(), 30.0 / 365.0) /
                   std::max(0.05, market.HistoricalVolatility(stock->uic, Now(), 90));
        const double ratio = sum / static_cast<double>(members.size());
        // Maps a ratio of 0.7 to 0 and 1.5 to 1, with the rest clamped: a ratio of 1.1 gives 0.5.
        // Field names without "rng" get the plain ratio.
        const double range = std::clamp((ratio - 0.7) / 0.8, 0.0, 1.0);
        return Rounded(field.find("rng") != std::string::npos ? range : ratio, 0.001);
    }
    // A field name not known here gets the close, so the reply still has a number under each name
    // asked for.
    return Rounded(history.close[i]);
}

Json::Value SymbolList(const FakeDataServiceCall&)
{
    Json::Value reply(Json::objectValue);
    reply["Version"] = 1;
    Json::Value data(Json::arrayValue);
    const std::vector<FakeMarketStock>& stocks = SyntheticMarketStocks();
    for (std::size_t i = 0; i < stocks.size(); ++i)
    {
        // The same index must serve the stock and its group, as GroupOf knows stocks by position
        // alone.
        const int group = GroupOf(i);
        data.append(FakeSymbolListRecord(
            {stocks[i].symbol, stocks[i].description, group, SectorOfGroup(group), GroupSymbol(group),
             SectorSymbol(SectorOfGroup(group)), i % 3 == 0 ? "NASDAQ" : "NYSE", stocks[i].optionRoot != 0}));
    }
    reply["Data"] = data;
    return reply;
}

Json::Value GroupSector(const FakeDataServiceCall&)
{
    std::vector<FakeDirectoryEntry> entries;
    // Sectors and groups go out in one flat list; the sector code in each entry lets the receiver
    // rebuild the tree, and the symbol's form follows the entry's level.
    for (const Node& node : kDirectory)
        entries.push_back({node.code, node.sector,
                           node.sector == 1 ? SectorSymbol(node.code) : GroupSymbol(node.code), node.name});
    return FakeGroupSectorReply(entries);
}

Json::Value QuoteSheetInfo(const FakeDataServiceCall&)
{
    Json::Value data(Json::arrayValue);
    const std::vector<FakeMarketStock>& stocks = SyntheticMarketStocks();
    for (std::size_t i = 0; i < stocks.size(); ++i)
    {
        Json::Value info(Json::objectValue);
        info["Symbol"] = stocks[i].symbol;
        info["Name"] = stocks[i].description;
        info["Group"] = GroupOf(i);
        data.append(info);
    }
    Json::Value reply(Json::objectValue);
    reply["Data"] = data;
    return reply;
}
// The basic stock scans the market can answer by their own measure: the day's gainers or
// losers by points or percent, and the busiest stocks, best first; any other scan lists every
// stock in the list's order.
Json::Value RankedByScan(const Json::Value& rows, const std::vector<std::string>& scanNumbers)
{
    enum class Measure
    {
        Points,
        Percent,
        Volume
    };
    // Ties a scan number to what it ranks by. The sign turns losses into positive values, so one
    // filter and one descending sort serve gainers and losers alike.
    struct Ranking
    {
        long number;
        Measure measure;
        int sign; // +1 gainers (and volume), -1 losers
    };
    constexpr Ranking kRankings[] = {{660, Measure::Points, 1},
                                     {670, Measure::Points, -1},
                                     {680, Measure::Percent, 1},
                                     {690, Measure::Percent, -1},
                                     {700, Measure::Volume, 1}};
    // Stays null when no number matches. With several matching numbers the last one wins, as
    // neither loop stops at a match.
    const Ranking* ranking = nullptr;
    for (const std::string& text : scanNumbers)
        for (const Ranking& candidate : kRankings)
            if (std::atol(text.c_str()) == candidate.number)
                ranking = &candidate;
    if (ranking == nullptr)
        return rows;
    // The sort key of a row, larger meaning better. For scan 690, a last of 48 and a change of -2
    // give a previous close of 50 and a key of -0.04 * -1 = 0.04. Without a positive previous
    // close the key is 0, which avoids the division and drops the row below.
    const auto measure = [ranking](const Json::Value& row)
    {
        const double change = row["change"].asDouble();
        const double previous = row["last"].asDouble() - change;
        switch (ranking->measure)
        {
        case Measure::Points:
            return change * ranking->sign;
        case Measure::Percent:
            return previous > 0 ? change / previous * ranking->sign : 0.0;
        case Measure::Volume:
            return row["vol"].asDouble();
        }
        return 0.0;
    };
    // Point and percent scans keep rows that moved the right way; unchanged stocks have a key of 0
    // and fall out. The volume scan keeps every row.
    std::vector<Json::Value> kept;
    for (const Json::Value& row : rows)
        if (ranking->measure == Measure::Volume || measure(row) > 0)
            kept.push_back(row);
    // A stable sort, so rows with equal keys stay in the market's order and the reply does not
    // shuffle them.
    std::stable_sort(kept.begin(), kept.end(),
                     [&measure](const Json::Value& a, const Json::Value& b)
                     { return measure(a) > measure(b); });
    Json::Value ranked(Json::arrayValue);
    for (Json::Value& row : kept)
        ranked.append(std::move(row));
    return ranked;
}

} // namespace demodataservice_detail

void AnswerFromMarket(FakeDataService& service, std::shared_ptr<const DemoMarket> market)
{
    // The map is a temporary that lives until the loop ends, so its builders can be moved out
    // rather than copied.
    for (auto& [path, builder] : MarketAnswers(std::move(market)))
        service.SetBuilder(path, std::move(builder));
}

// Builds the answers without a service, for callers that want to install them themselves. The
// lambdas hold the market by shared pointer, so it lives as long as any of them; it must not be
// null, as they use it unchecked.
std::map<std::string, FakeDataService::Builder> MarketAnswers(std::shared_ptr<const DemoMarket> market)
{
    using namespace demodataservice_detail;
    std::map<std::string, FakeDataService::Builder> answers;
    answers["/data/symbollist"] = SymbolList;
    answers["/data/groupsector"] = GroupSector;
    answers["/data/quotesheetinfo"] = QuoteSheetInfo;

    // Historical volatility of the closes and the options' implied volatility a month out.
    answers["/data/spreadsymbolheader"] = [market](const FakeDataServiceCall& call)
    {
        Json::Value reply(Json::objectValue);
        const std::string symbol = call.Get("symbol");
        reply["Symbol"] = symbol;
        const FakeMarketStock* stock = StockNamed(symbol);
        // An unknown symbol, or a group's, gets a reply with nothing but the symbol in it.
        if (stock == nullptr)
            return reply;
        for (int days : {5, 20, 45, 60, 90, 180})
            reply["HV" + std::to_string(days)] =
                Rounded(market->HistoricalVolatility(stock->uic, Now(), days), 0.0001);
        // One moment for the price and both implied volatilities, so that they belong together.
        const long long now = Now();
        reply["CIVCall"] = Rounded(market->AtTheMoneyVolatility(stock->uic, now, 30.0 / 365.0), 0.0001);
        // Puts a little above calls: the smile's skew.
        const double price = market->Stock(stock->uic, now).last;
        // Reads the volatility at a strike 3% under the price: with a price of 100, at 97.
        reply["CIVPut"] = Rounded(market->Volatility(stock->uic, now, price * 0.97, 30.0 / 365.0), 0.0001);
        return reply;
    };

    // The options' daily volume, premium and open interest.
    answers["/data/ovmstudy"] = [market](const FakeDataServiceCall& call)
    {
        // Text that is not a number reads as 0 and becomes one bar; the upper limit bounds the
        // work of a request.
        const int bars = std::clamp(std::atoi(call.Get("numbars").c_str()), 1, 500);
        const History history = HistoryOf(*market, call.Get("symbol"), bars);
        Json::Value data(Json::arrayValue);
        for (std::size_t i = 0; i < history.days.size(); ++i)
        {
            const Activity& day = history.activity[i];
            Json::Value bar(Json::objectValue);
            bar["BarDate"] = DateNumber(history.days[i]);
            bar["CallVolume"] = day.callVolume;
            bar["PutVolume"] = day.putVolume;
            bar["CallPV"] = day.callPremium;
            bar["PutPV"] = day.putPremium;
            bar["CallOI"] = day.callInterest;
            bar["PutOI"] = day.putInterest;
            data.append(bar);
        }
        Json::Value reply(Json::objectValue);
        // Must name the keys set on each bar above.
        reply["Fields"] = "BarDate,CallVolume,PutVolume,CallPV,PutPV,CallOI,PutOI";
        reply["Data"] = data;
        return reply;
    };

    answers["/data/groupstrength"] = [market](const FakeDataServiceCall& call)
    {
        const std::vector<std::string> fields = SplitCommas(call.Get("Fields"));
        const int bars = std::clamp(std::atoi(call.Get("NumBars").c_str()), 1, 250);
        std::vector<std::string> symbols = call.GetAll("Symbols");
        // The two flags count only when no symbols are named; either one then asks for the groups
        // of the directory, leaving out the sectors.
        if (symbols.empty() && (call.Has("OnlyRotating") || call.Has("OnlyStrength")))
            for (const Node& node : kDirectory)
                if (node.sector != 1)
                    symbols.push_back(GroupSymbol(node.code));
        Json::Value entries(Json::arrayValue);
        for (const std::string& symbol : symbols)
        {
            // Enough days behind the first bar for the longest trend.
            const History history = HistoryOf(*market, symbol, bars + 60);
            if (history.days.empty())
                continue;
            Json::Value data(Json::objectValue);
            // Skips the days fetched only as a base for the trends: with 20 bars and 80 days the
            // first bar is day 60, whose long trend reaches back to day 0. The comparison comes
            // first because the unsigned subtraction would wrap on a short history.
            const std::size_t first = history.days.size() > static_cast<std::size_t>(bars)
                                          ? history.days.size() - static_cast<std::size_t>(bars)
                                          : 0;
            for (std::size_t i = first; i < history.days.size(); ++i)
            {
                Json::Value values(Json::objectValue);
                for (const std::string& field : fields)
                    values[field] = StrengthField(*market, field, history, i, symbol);
                // Keyed by date; with eight digits, the text order of the keys is also the order
                // of the days.
                data[std::to_string(DateNumber(history.days[i]))] = values;
            }
            Json::Value entry(Json::objectValue);
            entry["Symbol"] = symbol;
            entry["Data"] = data;
            if (std::find(fields.begin(), fields.end(), "last") != fields.end())
            {
                // Cannot wrap below zero, since symbols with an empty history were skipped above.
                const std::size_t last = history.days.size() - 1;
                entry["AdditionalData"]["last"] = Rounded(history.close[last]);
                entry["AdditionalData"]["civc90rng"] =
                    StrengthField(*market, "civc90rng", history, last, symbol);
                entry["AdditionalData"]["civp90rng"] =
                    StrengthField(*market, "civp90rng", history, last, symbol);
            }
            entries.append(entry);
        }
        Json::Value reply(Json::objectValue);
        reply["GroupStrength"] = entries;
        return reply;
    };

    answers["/data/optionsvolumeheatmap"] = [market](const FakeDataServiceCall& call)
    {
        // One symbol's recent days, used for sectors, groups and stocks alike. Sectors and groups
        // come out as an index starting at 100, single stocks at their real prices. An unknown
        // symbol gives an empty list.
        const auto values = [&](const std::string& symbol)
        {
            const History history = HistoryOf(*market, symbol, 11);
            Json::Value list(Json::arrayValue);
            for (std::size_t i = 0; i < history.days.size(); ++i)
            {
                Json::Value record(Json::objectValue);
                record["Date"] = DateNumber(history.days[i]);
                record["CallVolume"] = history.activity[i].callVolume;
                record["PutVolume"] = history.activity[i].putVolume;
                record["CallOpenInterest"] = history.activity[i].callInterest;
                record["PutOpenInterest"] = history.activity[i].putInterest;
                record["Open"] = Rounded(history.open[i]);
                record["Close"] = Rounded(history.close[i]);
                list.append(record);
            }
            return list;
        };
        // A missing number reads as 0, which selects the overview of sectors; any other value
        // selects the stocks of that group.
        const int group = std::atoi(call.Get("group").c_str());
        Json::Value reply(Json::objectValue);
        if (group == 0)
        {
            Json::Value sectors(Json::arrayValue);
            for (const Node& node : kDirectory)
            {
                if (node.sector != 1)
                    continue;
                Json::Value sector(Json::objectValue);
                sector["Name"] = node.name;
                sector["Code"] = node.code;
                sector["Values"] = values(SectorSymbol(node.code));
                Json::Value groups(Json::arrayValue);
                // A second pass over the directory picks out this sector's groups by their parent
                // code, so the entries need not stand next to their sector.
                for (const Node& member : kDirectory)
                    if (member.sector == node.code)
                    {
                        Json::Value entry(Json::objectValue);
                        entry["Name"] = member.name;
                        entry["Code"] = member.code;
                        entry["Values"] = values(GroupSymbol(member.code));
                        groups.append(entry);
                    }
                sector["Groups"] = groups;
                sectors.append(sector);
            }
            reply["Sectors"] = sectors;
        }
        else
        {
            Json::Value symbols(Json::arrayValue);
            const std::vector<FakeMarketStock>& stocks = SyntheticMarketStocks();
            for (std::size_t i = 0; i < stocks.size(); ++i)
            {
                // Stocks without options would show empty cells here, though their prices still
                // count in the group's index.
                if (GroupOf(i) != group || stocks[i].optionRoot == 0)
                    continue;
                Json::Value symbol(Json::objectValue);
                symbol["Symbol"] = stocks[i].symbol;
                symbol["Description"] = stocks[i].description;
                symbol["LastPrice"] = market->Stock(stocks[i].uic, Now()).last;
                symbol["Values"] = values(stocks[i].symbol);
                symbols.append(symbol);
            }
            reply["GroupCode"] = group;
            reply["Symbols"] = symbols;
        }
        // The group and type are echoed from the request; the type has no effect on the figures.
        reply["Group"] = group;
        reply["Type"] = call.Get("type");
        return reply;
    };

    // Scans over the market: stocks with their day and a bullish score from their trend;
    // option scans a call of each optionable stock a strike above the money, first expiry.
    answers["/data/scan"] = [market](const FakeDataServiceCall& call)
    {
        // One number from 2000000 up is enough to make the whole request an option scan, which
        // changes both the fields and the rows.
        bool optionScan = false;
        for (const std::string& number : call.GetAll("scannum"))
            optionScan = optionScan || std::atol(number.c_str()) >= 2000000;
        // Left empty, this means no restriction: the whole market is scanned.
        const std::vector<std::string> wanted = call.GetAll("symbols");
        Json::Value reply(Json::objectValue);
        reply["Fields"] =
            optionScan ? "sym,undersym,strike,expiration,corp,avgvol20" : "sym,avgvol20,sector,bullscore";
        reply["FieldOrder"] = optionScan ? "sym,undersym,strike,expiration,corp,last,volnok,avgvol20nok"
                                         : "sym,last,change,vol,avgvol20,sector,bullscore";
        Json::Value data(Json::arrayValue);
        const long long now = Now();
        const std::vector<FakeMarketStock>& stocks = SyntheticMarketStocks();
        for (std::size_t i = 0; i < stocks.size(); ++i)
        {
            const FakeMarketStock& stock = stocks[i];
            if (!wanted.empty() && std::find(wanted.begin(), wanted.end(), stock.symbol) == wanted.end())
                continue;
            if (optionScan && stock.optionRoot == 0)
                continue;
            const std::vector<DemoMarket::Day> days = market->Days(stock.uic, now, 21);
            // The trend and the average need at least two days, so a stock with a shorter history
            // is left out.
            if (days.size() < 2)
                continue;
            double average = 0;
            for (const DemoMarket::Day& day : days)
                average += day.volume;
            average = std::round(average / static_cast<double>(days.size()));
            const FakeStockQuote quote = market->Stock(stock.uic, now);
            Json::Value result(Json::objectValue);
            result["sym"] = stock.symbol;
            result["avgvol20"] = average;
            if (optionScan)
            {
                const double step = market->StrikeStep(quote.last);
                result["undersym"] = stock.symbol;
                // Rounds up to the next strike: a price of 52.3 with a step of 2.5 gives 21 * 2.5
                // = 52.5. A price exactly on a strike stays there.
                result["strike"] = std::ceil(quote.last / step) * step;
                // The market's first expiry: the next Friday.
                long long friday = now - now % kDay + ((8 - ((now / kDay) % 7)) % 7) * kDay;
                // Day 0 was a Thursday, so a remainder of 1 by 7 is a Friday. Monday, day 19723,
                // has remainder 4 and gets 8 - 4 = 4 days, to Friday. On a Friday itself the sum
                // is 0 days, so a week is added and the expiry is later than today.
                if (friday <= now - now % kDay)
                    friday += 7 * kDay;
                result["expiration"] = DateNumber(friday / kDay);
                result["corp"] = "C";
            }
            else
            {
                result["last"] = quote.last;
                // RankedByScan works the previous close back out of this and the last price, so
                // both must be in the row.
                result["change"] = Rounded(quote.last - quote.previousClose);
                result["vol"] = quote.volume;
                result["sector"] = SectorOfGroup(GroupOf(i));
                // The move over the whole window in units of the volatility expected for that many
                // days, which makes calm and lively stocks comparable.
                const double trend = std::log(days.back().close / days.front().close) /
                                     (days.back().sigma * std::sqrt(static_cast<double>(days.size())));
                // No trend scores 50; two sigmas either way reach 0 or 100. A trend of 0.5 gives
                // 62.5.
                result["bullscore"] = Rounded(std::clamp(50.0 + 25.0 * trend, 0.0, 100.0), 0.1);
            }
            data.append(result);
        }
        // Option rows carry no change or volume to rank by, so they stay in the market's order.
        if (!optionScan)
            data = RankedByScan(data, call.GetAll("scannum"));
        reply["Data"] = data;
        return reply;
    };
    return answers;
}
