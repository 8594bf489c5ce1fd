/*
 * Downloads one options-volume table and turns the JSON answer into rows keyed by bar date. Start
 * puts Run on a worker thread; Run builds the query, keeps the reply and call objects as members
 * and executes the call, whose callback leads to OnResponse. A good reply is parsed into a new
 * response and handed to the completion before the event is set. That callback holds a plain
 * pointer to the context, which must therefore outlive the call.
 */
#include "dataservice/lookback/OptionsVolumeMapStudy.h"

#include "core/util/JsonAccess.h"
#include "core/util/QueryText.h"
#include "dataservice/DataServiceClient.h"
#include "dataservice/lookback/WorkerThread.h"

#include <boost/tokenizer.hpp>
#include <mutex>

namespace ovmstudydetail
{
// 0 is no value and goes as an empty text.
void AppendNumber(std::string& query, const char* key, std::int32_t value)
{
    // The key is sent even without a value; -1 is an ordinary value and goes out as a number.
    if (value == 0)
        query += key;
    else
        AppendQueryValue(query, key, value);
}

// The names read before a malformed escape or quote are kept.
std::vector<std::string> SplitFields(const std::string& text)
{
    std::vector<std::string> names;
    if (text.empty())
        return names;
    using Separator = boost::escaped_list_separator<char>;
    const boost::tokenizer<Separator> tokens(text, Separator("\\", ",", "\"'"));
    try
    {
        for (const std::string& name : tokens)
            names.push_back(name);
    }
    catch (const boost::escaped_list_error&)
    {
    }
    return names;
}
} // namespace ovmstudydetail

OptionsVolumeMapStudyContext::OptionsVolumeMapStudyContext(OptionsVolumeMapStudyRequest request,
                                                           Completion completion, DataServiceClient* client)
    : m_request(std::move(request)), m_completion(std::move(completion)), m_client(client)
{
}

bool OptionsVolumeMapStudyContext::Start(const std::shared_ptr<OptionsVolumeMapStudyContext>& context)
{
    // The callable gets a raw pointer; the shared pointer passed as owner keeps the context alive
    // until Run has returned.
    OptionsVolumeMapStudyContext* raw = context.get();
    return WorkerThread::Start([raw] { raw->Run(); }, context);
}

std::string OptionsVolumeMapStudyContext::BuildQuery() const
{
    std::string query;
    ovmstudydetail::AppendNumber(query, "&numbars=", m_request.numbars);
    AppendQueryValue(query, "&symbol=", m_request.symbol);
    ovmstudydetail::AppendNumber(query, "&expswitchdays=", m_request.expswitchdays);
    ovmstudydetail::AppendNumber(query, "&atmplusminus=", m_request.atmplusminus);
    return query;
}

void OptionsVolumeMapStudyContext::Run()
{
    if (m_request.symbol.empty())
        return;
    m_event.ResetEvent();
    // m_reply doubles as the mark that a request was already made.
    if (m_reply)
        return;
    m_reply = std::make_shared<COVMStudyResponse>();
    m_call = std::make_shared<COVMStudyRequest>(
        m_reply, [this](std::shared_ptr<COVMStudyResponse> reply) { OnResponse(std::move(reply)); },
        BuildQuery());
    DataServiceClient& client = m_client ? *m_client : DataServiceClient::GetInstance();
    client.ExecuteRequest(*m_call);
}

void OptionsVolumeMapStudyContext::OnResponse(std::shared_ptr<COVMStudyResponse> reply)
{
    if (!reply || !reply->ok)
        return;
    auto response = std::make_shared<OptionsVolumeMapStudyResponse>();
    ParseReply(reply->reply, *response);
    // The completion is set once, at construction: it is called with no lock held.
    if (m_completion)
        m_completion(m_request, response);
    m_event.SetEvent();
}

void OptionsVolumeMapStudyContext::ParseReply(const Json::Value& reply,
                                              OptionsVolumeMapStudyResponse& response)
{
    response.fields = ovmstudydetail::SplitFields(JsonGetString(reply, "Fields"));
    // find takes the key's begin and end and accepts only an object or null, hence the isObject
    // test. Without a Data array the fields are kept and the rows stay empty.
    const Json::Value* data = reply.isObject() ? reply.find("Data", "Data" + 4) : nullptr;
    if (!data || !data->isArray())
        return;
    for (const Json::Value& bar : *data)
    {
        std::int32_t barDate = 0;
        std::map<std::string, double> values;
        for (const std::string& name : response.fields)
        {
            // BarDate becomes the row's key, not one of its values: a bar with BarDate 7, A 12 and
            // B "x" gives row 7 holding only A = 12.
            if (name == "BarDate")
            {
                barDate = JsonGetInt(bar, "BarDate");
                continue;
            }
            const Json::Value* value =
                bar.isObject() ? bar.find(name.data(), name.data() + name.size()) : nullptr;
            if (value && value->isNumeric())
                values.emplace(name, value->asDouble()); // a name listed twice keeps its first value
        }
        response.rows.emplace(barDate, std::move(values)); // the first bar of a date wins
    }
}
