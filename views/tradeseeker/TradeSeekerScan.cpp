/*
 * Turns scan criteria into the text of a server query, turns the JSON reply into rows and column
 * keys, and carries one request from sending to callback. BuildScanQuery adds the scan numbers and
 * price limits, then either the fund items or the stock, option, signal and earnings filters, and
 * last the sort, symbol and size items. TradeSeekerContext sends that text, has ParseScanReply
 * unpack the answer and reports through its result or ended callback. The callbacks are called and
 * cleared under m_lock, because a reply and Detach may come from different threads.
 */
#include "views/tradeseeker/TradeSeekerScan.h"

#include "broker/TavroFeed.h"
#include "core/util/DateTime.h"
#include "core/util/NumberText.h"
#include "core/util/QueryText.h"
#include "dataservice/DataServiceClient.h"
#include "dataservice/PassThroughRequests.h"
#include "platform/system/Event.h"

#include <boost/tokenizer.hpp>
#include <climits>
#include <cmath>
#include <mutex>

// ---- Values ---------------------------------------------------------------

double ResultValue::AsDouble() const
{
    // The value holds one of three alternatives: 0 a double, 1 a text, 2 an int. Text is the one
    // left when the two tests fail, so it is converted last.
    if (IsNumber())
        return std::get<0>(m_value);
    if (IsWhole())
        return std::get<2>(m_value);
    return TextToNumber(std::get<1>(m_value));
}

int ResultValue::AsInt() const
{
    if (IsWhole())
        return std::get<2>(m_value);
    double number = IsNumber() ? std::get<0>(m_value) : std::trunc(TextToNumber(std::get<1>(m_value)));
    // The bounds lie one beyond the int range because the cast cuts off the fraction: 2147483647.9
    // passes and becomes 2147483647, while 2147483648 gives 0. Casting a double outside the range
    // would be undefined behaviour. The test is written as a negation so that NaN, for which both
    // comparisons are false, also ends here.
    if (!(number > INT_MIN - 1.0 && number < INT_MAX + 1.0))
        return 0; // out of range or NaN: no meaningful whole number
    return static_cast<int>(number);
}

std::string ResultValue::AsText() const
{
    return IsText() ? std::get<1>(m_value) : std::string();
}

// Returns a copy, and a default ResultValue for a missing key, so callers that must tell "missing"
// from a value need Find.
ResultValue ScanResultRow::Value(const std::string& key) const
{
    const ResultValue* value = Find(key);
    return value ? *value : ResultValue();
}

// The pointer leads into the row's value map and is good only while that map lives. A row without
// a map behaves like one without the key.
const ResultValue* ScanResultRow::Find(const std::string& key) const
{
    if (!values)
        return nullptr;
    auto found = values->find(key);
    return found == values->end() ? nullptr : &found->second;
}

// ---- Query ----------------------------------------------------------------

namespace
{
bool IsOpen(double upper)
{
    return upper == TRADESEEKER_NO_LIMIT;
}

void AppendTwoDecimals(std::string& query, std::string_view key, double value)
{
    AppendQueryValue(query, key, FormatDoubleOrDefault(value, 0.0, "0.0"));
}

// Leaves out +infinity and also 0 and below, so an upper limit of 0 means no limit and not
// "nothing above 0". NaN fails the comparison and is left out too.
void AppendUpper(std::string& query, std::string_view key, double value)
{
    if (!IsOpen(value) && value > 0)
        AppendTwoDecimals(query, key, value);
}

// A lower limit of 0 or less adds no parameter. That does not suit delta, where negative limits
// are meaningful, so the delta limits are handled separately.
void AppendLower(std::string& query, std::string_view key, double value)
{
    if (value > 0)
        AppendTwoDecimals(query, key, value);
}

const char* TrueFalse(bool value)
{
    return value ? "true" : "false";
}

// An interval outside 0 to 16 counts as offset 0, the same as table entries 0 and 1, so it does
// not make the scan code invalid. The array reference makes the compiler insist on 17 entries.
int IntervalOffset(int interval, const int (&table)[17])
{
    return interval >= 0 && interval <= 16 ? table[interval] : 0;
}

void AppendStockFilters(std::string& query, const TradeSeekerCriteria& c)
{
    const TradeSeekerStockFilter& s = c.stock;
    // The block switch governs what is nested in it: rotation, medium and long strength are sent
    // only while it is on, even if their own switches are set. The group block below works the
    // same way.
    if (s.stockRotationStrengthOn)
    {
        query += "&stockrotationfilter=true";
        if (s.stockRotationOn)
        {
            AppendQueryValue(query, "&stockrotationdirection=", s.stockRotationDirection);
            AppendQueryValue(query, "&stockrotationdays=", s.stockRotationDays);
        }
        if (s.stockMediumStrengthOn)
            AppendQueryValue(query, "&stockmediumstrength=", s.stockMediumStrength);
        if (s.stockLongStrengthOn)
            AppendQueryValue(query, "&stocklongstrength=", s.stockLongStrength);
    }
    if (s.volatilityRangeOn && s.volatilityRangeValue != -1)
    {
        AppendQueryValue(query, "&svrngtype=", s.volatilityRangeType);
        AppendQueryValue(query, "&svrngcmp=", s.volatilityRangeCompare);
        AppendQueryValue(query, "&svrngval=", s.volatilityRangeValue);
        AppendQueryValue(query, "&svrnglookback=", s.volatilityRangeLookback);
    }
    if (s.groupRotationStrengthOn)
    {
        query += "&grouprotationfilter=true";
        if (s.groupRotationOn)
        {
            AppendQueryValue(query, "&grouprotationdirection=", s.groupRotationDirection);
            AppendQueryValue(query, "&grouprotationdays=", s.groupRotationDays);
        }
        if (s.groupMediumStrengthOn)
            AppendQueryValue(query, "&groupmediumstrength=", s.groupMediumStrength);
        if (s.groupLongStrengthOn)
            AppendQueryValue(query, "&grouplongstrength=", s.groupLongStrength);
    }
    // The two minimums are sent only for a price-volume scan; in other scans they stay in the
    // criteria without effect.
    if (c.IsPriceVolumeScan())
    {
        if (s.minTotalCallPriceVolume > 0)
            AppendQueryValue(query, "&mintotalcallpv=", s.minTotalCallPriceVolume);
        if (s.minTotalPutPriceVolume > 0)
            AppendQueryValue(query, "&mintotalputpv=", s.minTotalPutPriceVolume);
    }
}

void AppendMoneyPercent(std::string& query, const TradeSeekerOptionFilter& f)
{
    AppendLower(query, "&optminmoneypercent=", f.minMoneynessRatio);
    AppendUpper(query, "&optmaxmoneypercent=", f.maxMoneynessRatio);
}

void AppendOptionFilters(std::string& query, const TradeSeekerCriteria& c)
{
    const TradeSeekerOptionFilter& f = c.option;
    if (f.callsPuts != 0)
        AppendQueryValue(query, "&optcallput=", f.callsPuts);
    // A money-percent scan takes its limits from the ratio pair alone. In other option scans a
    // chosen moneyness replaces the pair, and only "all" (0) sends the pair, so the two are not
    // sent together. With the defaults the pair is 1.04 to 1.06.
    if (c.IsMoneyPercentScan())
    {
        AppendMoneyPercent(query, f);
    }
    else
    {
        if (f.moneyness != 0)
            AppendQueryValue(query, "&optmoney=", f.moneyness);
        else
            AppendMoneyPercent(query, f);
        if (f.ignoreWeeklyOptions)
            query += "&optignoreweekly=1";
    }
    // Only the range pairs below depend on this switch; calls or puts, moneyness and the weekly
    // setting above are sent without it.
    if (!f.optionFilterOn)
        return;
    query += "&optfilter=true";
    // Each range pair also needs its own bit. The default mask 0x361 has 0x1, 0x20 and 0x40 set
    // among the bits tested here, so price, average volume and open interest are applied, while
    // days, probability, volatility, delta and average open interest are not.
    auto on = [&](int bit) { return c.IsOptionSubFilterOn(bit); };
    if (on(OPTION_SUBFILTER_PRICE))
    {
        AppendUpper(query, "&optmaxprice=", f.maxOptionPrice);
        AppendLower(query, "&optminprice=", f.minOptionPrice);
    }
    if (on(OPTION_SUBFILTER_AVERAGE_VOLUME))
        AppendLower(query, "&optminavgvol=", f.minAverageOptionVolume);
    if (on(OPTION_SUBFILTER_OPEN_INTEREST))
        AppendLower(query, "&optminoi=", f.minOpenInterest);
    if (on(OPTION_SUBFILTER_AVERAGE_OPEN_INTEREST))
        AppendLower(query, "&optminavgoi=", f.minAverageOpenInterest);
    if (on(OPTION_SUBFILTER_DAYS))
    {
        AppendLower(query, "&optmindaystoexpire=", f.minDaysToExpiry);
        AppendUpper(query, "&optmaxdaystoexpire=", f.maxDaysToExpiry);
    }
    if (on(OPTION_SUBFILTER_PROBABILITY))
    {
        AppendLower(query, "&optminitmprob=", f.minProbability);
        AppendUpper(query, "&optmaxitmprob=", f.maxProbability);
    }
    if (on(OPTION_SUBFILTER_IV))
    {
        AppendLower(query, "&optminiv=", f.minImpliedVolatility);
        AppendUpper(query, "&optmaxiv=", f.maxImpliedVolatility);
    }
    // Compared with the infinities directly, since 0 and negative numbers are real delta limits:
    // the default -0.85 has to reach the query, and AppendLower would drop it.
    if (on(OPTION_SUBFILTER_DELTA))
    {
        if (f.minDelta != -TRADESEEKER_NO_LIMIT)
            AppendTwoDecimals(query, "&optmindelta=", f.minDelta);
        if (f.maxDelta != TRADESEEKER_NO_LIMIT)
            AppendTwoDecimals(query, "&optmaxdelta=", f.maxDelta);
    }
}

void AppendSignalAndEarnings(std::string& query, const TradeSeekerCriteria& c)
{
    const TradeSeekerSignalScans& g = c.signals;
    if (g.ewtpOn)
    {
        // The code functions return 0 for a combination they do not know; the parameter is then
        // left out although the scan is switched on.
        if (int code = EwtpScanCode(g.ewtpDirection, g.ewtpTerm, g.ewtpSignalWindow, g.ewtpInterval))
            AppendQueryValue(query, "&ewtpscannum=", code);
    }
    if (g.qslOn)
    {
        if (int code = QslScanCode(g.qslLevel, g.qslInterval))
            AppendQueryValue(query, "&qslscannum=", code);
    }
    if (g.qslCrossReferenceOn)
    {
        if (int code = QslScanCode(g.qslCrossReferenceLevel, g.qslCrossReferenceInterval))
            AppendQueryValue(query, "&qslscannum2=", code);
    }
    const TradeSeekerEarningsFilter& e = c.earnings;
    if (e.earningsOn)
    {
        query += "&earningsfilter=true";
        AppendQueryValue(query, "&earningsinclude=", TrueFalse(e.include));
        AppendQueryValue(query, "&earningsdaterange=", e.dateRange);
        // The two dates belong to range 8 only; with other ranges they stay unsent, whatever they
        // hold. The previous-earnings block does the same with range 17.
        if (e.dateRange == 8)
        {
            AppendQueryValue(query, "&earningsstartdate=", FormatDate(e.startDate, false));
            AppendQueryValue(query, "&earningsenddate=", FormatDate(e.endDate, false));
        }
    }
    if (e.advancedEarningsOn)
    {
        query += "&earningsadvancedfilter=true";
        AppendQueryValue(query, "&earningslookback=", e.lookback);
        AppendQueryValue(query, "&earningsbase=", e.base);
        AppendQueryValue(query, "&earningsnumdays=", e.daysAfter);
        AppendQueryValue(query, "&earningsmin=", e.minMovePercent);
        AppendQueryValue(query, "&earningsmax=", e.maxMovePercent);
    }
    if (e.previousEarningsOn)
    {
        query += "&earningspreviousfilter=true";
        AppendQueryValue(query, "&earningspreviousinclude=", TrueFalse(e.previousInclude));
        AppendQueryValue(query, "&earningspreviouspositive=", TrueFalse(e.previousPositive));
        AppendQueryValue(query, "&earningspreviousnegative=", TrueFalse(e.previousNegative));
        AppendQueryValue(query, "&earningspreviousdaterange=", e.previousDateRange);
        if (e.previousDateRange == 17)
        {
            AppendQueryValue(query, "&earningspreviousstartdate=", FormatDate(e.previousStartDate, false));
            AppendQueryValue(query, "&earningspreviousenddate=", FormatDate(e.previousEndDate, false));
        }
    }
}

// Runs for fund scans as well as stock scans, so the price range and Mood Gauge filters are sent
// for both, unlike the filters in AppendStockFilters.
void AppendClosingItems(std::string& query, const TradeSeekerCriteria& c)
{
    // One parameter per key, in the order of the vector, so the first key comes first in the
    // query. A descending key gets a minus sign in front: "last" becomes "-last".
    for (const TradeSeekerSortKey& sort : c.sortKeys)
        AppendQueryValue(query, "&sortby=", (sort.ascending ? "" : "-") + sort.key);
    if (c.useScanList)
    {
        for (const std::string& symbol : c.scanList) // a std::set: ascending byte order
            AppendQueryValue(query, "&symbols=", symbol);
    }
    const TradeSeekerStockFilter& s = c.stock;
    if (s.priceRangeOn)
    {
        query += "&sprfilter=true";
        AppendQueryValue(query, "&sprdays=", s.priceRangeLookback);
        AppendQueryValue(query, "&sprmax=", s.priceRangeMaxPercent);
        AppendQueryValue(query, "&sprmin=", s.priceRangeMinPercent);
    }
    if (s.moodGaugeOn)
    {
        query += "&mmfilter=true";
        for (int side = 0; side < 2; ++side)
        {
            for (int code : MoodGaugeScanCodes(s, side))
                AppendQueryValue(query, "&mmscans=", code);
        }
    }
    // 500 is the default of the criteria and is not sent; any other count is.
    if (c.price.numberOfRows != 500)
        AppendQueryValue(query, "&numrows=", c.price.numberOfRows);
    // A minimum of 0 switches the call/put average filter off, so the choice of average is sent
    // only together with a positive minimum.
    if (c.price.minValue > 0)
    {
        AppendQueryValue(query, "&cpexp=", c.price.callPutAverage);
        AppendQueryValue(query, "&minval=", c.price.minValue);
    }
}
} // namespace

// Adds three parts: a base for direction and term, a step for the signal window and an offset for
// the interval. Up, term 3, window 0, interval 1 gives 5090 + 0 + 0 = 5090; down, term 2, window
// 3, interval 3 gives 5210 + 20 + 200000 = 205230. Any direction other than 1 counts as down. A
// term outside 1 to 5, or a window other than 0, 1, 3 or 5, gives 0 for no code.
int EwtpScanCode(int direction, int term, int signalWindow, int interval)
{
    static const int kUpBases[] = {5010, 5050, 5090, 5130, 5330};
    static const int kDownBases[] = {5170, 5210, 5250, 5290, 5370};
    static const int kIntervals[17] = {0,    0,    100000, 200000, 300000, 50,   1050, 2050, 3050,
                                       4050, 5050, 6050,   7050,   4150,   4250, 4350, 4450};
    // Must precede the table lookup below, which uses term - 1 as index into five entries.
    if (term < 1 || term > 5)
        return 0;
    int window = 0;
    switch (signalWindow)
    {
    case 0:
        window = 0;
        break;
    case 1:
        window = 10;
        break;
    case 3:
        window = 20;
        break;
    case 5:
        window = 30;
        break;
    default:
        return 0;
    }
    const int base = direction == 1 ? kUpBases[term - 1] : kDownBases[term - 1];
    return base + window + IntervalOffset(interval, kIntervals);
}

// Levels 1 to 4 give bases 3440 to 3470, -1 to -4 give 3480 to 3510, and 0 gives 3520; other
// levels return 0. Level -2 with interval 2 is 3480 + 10 + 100000 = 103490, and level 1 with
// interval 3 is 203440.
int QslScanCode(int level, int interval)
{
    static const int kIntervals[17] = {0,    0,    100000, 200000, 300000, 21,   1021, 2021, 3021,
                                       4021, 5021, 6021,   7021,   5321,   5321, 5521, 5621};
    int base = 0;
    if (level >= 1 && level <= 4)
        base = 3440 + (level - 1) * 10;
    else if (level <= -1 && level >= -4)
        base = 3480 + (-level - 1) * 10;
    else if (level == 0)
        base = 3520;
    else
        return 0;
    return base + IntervalOffset(interval, kIntervals);
}

// Returns up to three codes for one side, which must be 0 or 1 as it indexes the arrays directly.
// With the defaults side 0 gives 9010 for confirmation 1 and 9040 for stage 2, and side 1 gives
// none because its switches are off. An interval outside 0 to 3 gives an empty list.
std::vector<int> MoodGaugeScanCodes(const TradeSeekerStockFilter& stock, int side)
{
    std::vector<int> codes;
    const int interval = stock.moodGaugeInterval[side];
    if (interval < 0 || interval > 3)
        return codes;
    const int base = 9000 + interval * 100000;
    if (stock.moodGaugeConfirmationOn[side])
    {
        if (stock.moodGaugeConfirmation[side] == 1)
            codes.push_back(base + 10);
        else if (stock.moodGaugeConfirmation[side] == 2)
            codes.push_back(base + 20);
    }
    if (stock.moodGaugeStageOn[side])
    {
        // The stage steps jump from 50 to 70 because 60 is the near-EMA code added below.
        static const int kStages[] = {30, 40, 50, 70};
        const int stage = stock.moodGaugeStage[side];
        if (stage >= 1 && stage <= 4)
            codes.push_back(base + kStages[stage - 1]);
    }
    if (stock.moodGaugeNearEma[side])
        codes.push_back(base + 60);
    return codes;
}

// The text begins with "&", as does each parameter, so it can only continue a query that already
// has a beginning.
std::string BuildScanQuery(const TradeSeekerCriteria& c)
{
    std::string query;
    // The first scan number is sent even when it is 0; the further slots count as empty unless
    // they are positive.
    AppendQueryValue(query, "&scannum=", c.scanNumbers[0]);
    for (int slot = 1; slot < TradeSeekerCriteria::SCAN_SLOTS; ++slot)
    {
        if (c.scanNumbers[slot] > 0)
            AppendQueryValue(query, "&scannum=", c.scanNumbers[slot]);
    }
    const TradeSeekerPriceFilter& p = c.price;
    AppendUpper(query, "&maxprice=", p.maxPrice);
    AppendLower(query, "&minprice=", p.minPrice);
    AppendLower(query, "&minatr=", p.minAtr);
    AppendUpper(query, "&maxatr=", p.maxAtr);
    // Selection 1, stocks and ETFs together, is expressed by leaving the parameter out; 0 and 2
    // are sent.
    if (p.etfSelection != 1)
        AppendQueryValue(query, "&etfsel=", p.etfSelection);
    AppendLower(query, "&minavgvolume=", p.minAverageVolume);
    if (!c.etfScan && !c.exchange.empty())
    {
        // The server gets the name without its spaces: "All US" becomes "AllUS". A fund scan sends
        // no exchange at all.
        std::string exchange;
        for (char ch : c.exchange)
        {
            if (ch != ' ')
                exchange += ch;
        }
        AppendQueryValue(query, "&exchange=", exchange);
    }
    if (c.groupSectorId != 0)
    {
        int id = c.groupSectorId;
        // A fund scan keeps only the hundreds of the id, so 1203 is sent as 1200; a multiple of
        // 100 passes unchanged.
        if (c.etfScan && id % 100 != 0)
            id = id / 100 * 100;
        AppendQueryValue(query, "&groupsector=", id);
    }
    if (c.etfScan)
    {
        query += "&isetfscan=true";
        if (c.fundDirection != 0)
            AppendQueryValue(query, "&funddir=", c.fundDirection);
        if (!c.fundFamily.empty() && c.fundFamily != "All")
            AppendQueryValue(query, "&fundfam=", c.fundFamily);
        if (!c.fundCategory.empty() && c.fundCategory != "All")
            AppendQueryValue(query, "&fundcat=", c.fundCategory);
    }
    else
    {
        AppendStockFilters(query, c);
        // The option settings take effect only if the first or second scan is an option scan, even
        // when the option filter is switched on.
        if (c.IsOptionScan())
            AppendOptionFilters(query, c);
        AppendSignalAndEarnings(query, c);
    }
    AppendClosingItems(query, c);
    return query;
}

// ---- Reply ----------------------------------------------------------------

bool SplitFieldList(const std::string& text, std::vector<std::string>& keys)
{
    keys.clear();
    if (text.empty())
        return true;
    using Separator = boost::escaped_list_separator<char>;
    try
    {
        // Backslash escapes, comma separates, and either kind of quote keeps a comma inside a key:
        // a,"b,c" gives the two keys a and b,c.
        boost::tokenizer<Separator> tokens(
            text, Separator(std::string("\\"), std::string(","), std::string("\"'")));
        for (const std::string& key : tokens)
            keys.push_back(key);
    }
    catch (const boost::escaped_list_error&)
    {
        // Drops the keys gathered before the bad escape, so a failed call does not leave half a
        // list behind.
        keys.clear();
        return false;
    }
    return true;
}

namespace
{
bool ReadMember(const Json::Value& element, const std::string& key, ResultValue& out)
{
    const Json::Value* member = element.find(key.data(), key.data() + key.size());
    if (!member)
        return false;
    // Whole numbers are tested first because isDouble also accepts them; in the other order they
    // would all be stored as doubles. A whole number too large for int fails isInt and is kept as
    // a double. Null, arrays and objects count as no value, and out stays as it was.
    if (member->isInt())
        out = ResultValue(member->asInt());
    else if (member->isDouble())
        out = ResultValue(member->asDouble());
    else if (member->isString())
        out = ResultValue(member->asString());
    else
        return false;
    return true;
}

std::string TextMember(const Json::Value& reply, const char* key)
{
    const Json::Value& value = reply[key];
    return value.isString() ? value.asString() : std::string();
}

// Replaces the row's symbol by one built from underlying, strike, expiration and call/put. If one
// of these is missing, empty or 0, the function returns early and the symbol read from "sym"
// stays. The parts come from the row's values, so they are found only if the reply named them in
// "Fields".
void RenameOptionRow(ScanResultRow& row, const ResultValueMap& values)
{
    auto text = [&](const char* key)
    {
        auto found = values.find(key);
        return found == values.end() ? std::string() : found->second.AsText();
    };
    auto value = [&](const char* key)
    {
        auto found = values.find(key);
        return found == values.end() ? ResultValue() : found->second;
    };
    const std::string underlying = text("undersym");
    if (underlying.empty())
        return;
    const double strike = value("strike").AsDouble();
    if (strike == 0)
        return;
    const std::string callPut = text("corp");
    if (callPut.empty())
        return;
    const int expiration = value("expiration").AsInt();
    if (expiration == 0)
        return;
    row.symbol =
        CTavroFeed::MakeOptionSymbol(underlying, strike, DateFromYyyymmdd(expiration), callPut == "C");
}
} // namespace

bool ParseScanReply(const Json::Value& reply, bool optionScan, TradeSeekerResponse& response)
{
    // Cleared first, so a reply that is refused leaves an empty response and not the content of an
    // earlier one.
    response = TradeSeekerResponse();
    if (!reply.isObject())
        return false;
    std::vector<std::string> fields;
    std::vector<std::string> order;
    if (!SplitFieldList(TextMember(reply, "Fields"), fields) ||
        !SplitFieldList(TextMember(reply, "FieldOrder"), order))
        return false;

    // The columns offered are these basic keys plus the ones the reply lists, in the sequence of
    // "FieldOrder". A key missing from that order does not become a column, and a key found only
    // there is ignored.
    std::set<std::string> keySet = {"last", "change", "name", "open", "high", "low"};
    keySet.insert(optionScan ? "volnok" : "vol");
    keySet.insert(fields.begin(), fields.end());
    // Option scans use separate volume columns: "volnok" in place of "vol" above, and
    // "avgvol20nok" in place of "avgvol20" if the reply listed it.
    if (optionScan && keySet.erase("avgvol20") > 0)
        keySet.insert("avgvol20nok");
    for (const std::string& key : order)
    {
        if (keySet.count(key) > 0)
            response.fieldKeys.push_back(key);
    }

    const Json::Value& data = reply["Data"];
    // A reply without a "Data" array still counts as a success: the column keys are kept and there
    // are no rows.
    if (!data.isArray())
        return true;
    response.rows.reserve(data.size());
    for (const Json::Value& element : data)
    {
        // One element that is neither an object nor null discards the whole reply, including rows
        // already read. A null element is accepted and becomes a row with an empty symbol and no
        // values.
        if (!element.isObject() && !element.isNull())
        {
            response = TradeSeekerResponse();
            return false;
        }
        ScanResultRow row;
        auto values = std::make_shared<ResultValueMap>();
        if (element.isObject())
        {
            for (const std::string& key : fields)
            {
                // The symbol goes into the row itself and not into the value map, so looking up
                // "sym" in the row finds nothing.
                if (key == "sym")
                {
                    row.symbol = TextMember(element, "sym");
                    continue;
                }
                if (values->count(key) > 0)
                    continue; // the first value stays
                ResultValue value;
                if (ReadMember(element, key, value))
                    values->emplace(key, std::move(value));
            }
        }
        // Must follow the field loop, since it reads the collected values and overrides the symbol
        // set there.
        if (optionScan)
            RenameOptionRow(row, *values);
        row.values = std::move(values);
        response.rows.push_back(std::move(row));
    }
    return true;
}

// ---- Context --------------------------------------------------------------

TradeSeekerContext::TradeSeekerContext(TradeSeekerRequest request, ResultCallback result, EndedCallback ended)
    : m_request(std::move(request)), m_result(std::move(result)), m_ended(std::move(ended)),
      m_done(std::make_unique<CEvent>(true, true))
{
}

// Defined here, where Event.h supplies the complete CEvent that destroying m_done needs.
TradeSeekerContext::~TradeSeekerContext() = default;

void TradeSeekerContext::SendRequest()
{
    SendRequest(DataServiceClient::GetInstance());
}

void TradeSeekerContext::SendRequest(DataServiceClient& client)
{
    // A context sends one request only; m_response marks it as used, and a second call returns
    // without doing anything.
    if (m_response)
        return;
    // Reset before the request goes out, so a reply that arrives at once cannot have its SetEvent
    // undone.
    m_done->ResetEvent();
    m_response = std::make_shared<CTradeSeekerResponse>();
    // The callback holds a plain this pointer, so the context must still exist when the reply
    // arrives. The query is built here from the context's own request, and the request object is
    // kept in a member beyond this call.
    m_requestHandle = std::make_shared<CTradeSeekerRequest>(
        m_response, [this](std::shared_ptr<CTradeSeekerResponse> response) { OnResponse(response); },
        BuildScanQuery(m_request.criteria));
    try
    {
        client.ExecuteRequest(*m_requestHandle);
    }
    catch (...)
    {
        // A worker thread must not end by an exception: the scan simply failed.
        std::lock_guard guard(m_lock);
        if (m_ended)
            m_ended(m_request);
    }
}

bool TradeSeekerContext::ParseResponse(const Json::Value& reply, TradeSeekerResponse& response) const
{
    // Whether the rows are options is decided by the criteria that were sent, not by anything in
    // the reply.
    return ParseScanReply(reply, m_request.criteria.IsOptionScan(), response);
}

void TradeSeekerContext::OnResponse(const std::shared_ptr<CTradeSeekerResponse>& response)
{
    TradeSeekerResponse parsed;
    // A missing response, a cleared ok field and a reply that cannot be parsed are treated alike.
    // Parsing runs before the lock is taken, so Detach has to wait at most for a callback and not
    // for the parsing of a long reply.
    const bool ok = response && response->ok != 0 && ParseResponse(response->reply, parsed);
    {
        std::lock_guard guard(m_lock);
        if (!ok)
        {
            // Nothing to show: the view only hears that this scan ended.
            if (m_ended)
                m_ended(m_request);
            return;
        }
        // After Detach the callback is empty and the parsed rows are simply dropped.
        if (m_result)
            m_result(m_request, parsed);
    }
    m_done->SetEvent();
}

// Takes the same lock under which the callbacks run, so it waits for one in progress on another
// thread, and none starts after it returns. A callback must therefore not wait for a thread that
// is calling Detach, or both would hang.
void TradeSeekerContext::Detach()
{
    std::lock_guard guard(m_lock);
    m_result = nullptr;
    m_ended = nullptr;
}
