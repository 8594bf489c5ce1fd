/*
 * Fetches a symbol's earnings and turns the JSON reply into one list of records. BuildUrl forms
 * the query, the reply lands in the value that GetReplyValue exposes, and OnStatus then parses it
 * or empties the response before calling the completion. The current and the previous reports use
 * different keys, so each has its own parser, and both feed the same sorted vector.
 */
#include "dataservice/EarningsRequest.h"

#include "core/util/DateTime.h"
#include "core/util/JsonAccess.h"
#include "core/util/QueryText.h"

#include <algorithm>

namespace earningsdetail
{
// True only for a key that exists and isn't null. The object check comes first because find is
// meant for objects, and a reply may hold another type.
bool Present(const Json::Value& object, const char* key)
{
    const Json::Value* value =
        object.isObject() ? object.find(key, key + std::char_traits<char>::length(key)) : nullptr;
    return value && !value->isNull();
}

// Keeps a real zero apart from a missing value: an estimate count of 0 stays 0, while a null or
// absent one becomes -1.
std::int32_t IntOrNone(const Json::Value& object, const char* key)
{
    return Present(object, key) ? JsonGetInt(object, key) : -1;
}

// The reply writes a date as one number, for example 20240315 for 15 March 2024.
std::int32_t DateOf(const Json::Value& object, const char* key)
{
    return DateFromYyyymmdd(JsonGetInt(object, key));
}

// The QR1 keys describe the upcoming report and QR2 supplies only the date of the one after it.
// Actual and surprise figures keep their "absent" defaults.
EarningsRecord ParseCurrent(const Json::Value& current)
{
    EarningsRecord record;
    record.reportDate = DateOf(current, "EXP_RPT_DATE_QR1");
    record.periodEndDate = DateOf(current, "PER_END_DATE_QR1");
    record.timeOfDayCode = IntOrNone(current, "TIME_OF_DAY_CODE");
    record.nextReportDate = DateOf(current, "EXP_RPT_DATE_QR2");
    record.epsMeanEstimate = JsonGetDouble(current, "EPS_MEAN_EST_QR1");
    return record;
}

// Leaves timeOfDayCode and nextReportDate at -1, as only the current report fills them.
EarningsRecord ParsePrevious(const Json::Value& previous)
{
    EarningsRecord record;
    record.reportDate = DateOf(previous, "ACT_RPT_DATE");
    record.periodEndDate = DateOf(previous, "PER_END_DATE");
    record.epsMeanEstimate = JsonGetDouble(previous, "EPS_MEAN_EST");
    record.actualEps = JsonGetDouble(previous, "EPS_ACT");
    record.adjustedActualEps = JsonGetDouble(previous, "EPS_ACT_ZACKS_ADJ");
    record.surpriseAmount = JsonGetDouble(previous, "EPS_AMT_DIFF_SURP");
    record.surprisePercent = JsonGetDouble(previous, "EPS_PCT_DIFF_SURP");
    record.estimateStdDev = JsonGetDouble(previous, "EPS_STD_DEV_EST");
    record.estimateCount = IntOrNone(previous, "EPS_CNT_EST");
    record.fiscalYear = IntOrNone(previous, "PER_FISC_YEAR");
    record.fiscalQuarter = IntOrNone(previous, "PER_FISC_QTR");
    record.calendarYear = IntOrNone(previous, "PER_CAL_YEAR");
    record.calendarQuarter = IntOrNone(previous, "PER_CAL_QTR");
    return record;
}
} // namespace earningsdetail

// The response is created here, so GetResponse and the completion have an object even if the call
// fails.
CEarningsRequest::CEarningsRequest(std::string symbol, Completion completion)
    : m_response(std::make_shared<CEarningsResponse>()), m_completion(std::move(completion)),
      m_symbol(std::move(symbol))
{
}

void CEarningsRequest::BuildUrl(std::string& path, const std::string& userName, const std::string& token,
                                const std::string& productCode) const
{
    path = BuildCommonQuery("/data/earnings", userName, token, productCode);
    AppendQueryValue(path, "&symbol=", m_symbol);
}

// Replaces earlier records. A reply with neither section still counts as replied, with an empty
// list.
void CEarningsRequest::ParseReply(const Json::Value& reply, CEarningsResponse& response)
{
    response.replied = 1;
    response.records.clear();
    if (earningsdetail::Present(reply, "CurrentEarnings"))
        response.records.push_back(earningsdetail::ParseCurrent(reply["CurrentEarnings"]));
    // Iterating a JSON object would visit its member values, so anything but an array is skipped.
    if (earningsdetail::Present(reply, "PreviousEarnings") && reply["PreviousEarnings"].isArray())
    {
        for (const Json::Value& previous : reply["PreviousEarnings"])
            response.records.push_back(earningsdetail::ParsePrevious(previous));
    }
    // The stable sort keeps the current report ahead of a previous one with the same date; a date
    // of -1 sorts last.
    std::stable_sort(response.records.begin(), response.records.end(),
                     [](const EarningsRecord& a, const EarningsRecord& b)
                     { return a.reportDate > b.reportDate; });
}

void CEarningsRequest::OnStatus(int status)
{
    if (status == 200)
    {
        ParseReply(m_reply, *m_response);
    }
    else
    {
        // Lets the receiver tell a failed call (replied 0) from a symbol without earnings (replied
        // 1, no records).
        m_response->replied = 0;
        m_response->records.clear();
    }
    if (m_completion)
        m_completion(m_response);
}
