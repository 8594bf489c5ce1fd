#include "dataservice/GroupStrengthRequest.h"

#include "core/util/DateTime.h"
#include "core/util/JsonAccess.h"
#include "core/util/QueryText.h"

#include <algorithm>

namespace groupstrengthdetail
{
const Json::Value& Null()
{
    static const Json::Value none;
    return none;
}

const Json::Value& Member(const Json::Value& object, const char* key)
{
    if (!object.isObject())
        return Null();
    const Json::Value* value = object.find(key, key + std::char_traits<char>::length(key));
    return value ? *value : Null();
}
} // namespace groupstrengthdetail

const Json::Value& GroupStrengthReply::GetEntries() const
{
    return groupstrengthdetail::Member(reply, "GroupStrength");
}

const Json::Value& GroupStrengthReply::FindSymbolData(const std::string& symbol) const
{
    const Json::Value& entries = GetEntries();
    if (!valid || !entries.isArray())
        return groupstrengthdetail::Null();
    for (const Json::Value& entry : entries)
    {
        if (JsonGetString(entry, "Symbol") == symbol)
            return groupstrengthdetail::Member(entry, "Data");
    }
    return groupstrengthdetail::Null();
}

bool GroupStrengthReply::GetValue(const Json::Value& data, std::int32_t day, const std::string& field,
                                  double& out)
{
    if (!data.isObject())
        return false;
    const std::string key = std::to_string(ToYyyymmdd(day));
    const Json::Value* values = data.find(key.data(), key.data() + key.size());
    if (!values)
        return false;
    out = JsonGetDouble(*values, field);
    return true;
}

bool GroupStrengthReply::GetSymbolValue(const std::string& symbol, std::int32_t day, const std::string& field,
                                        double& out) const
{
    return GetValue(FindSymbolData(symbol), day, field, out);
}

CGroupStrengthRequest::CGroupStrengthRequest(Completion completion) : m_completion(std::move(completion)) {}

bool CGroupStrengthRequest::HasSymbol(const std::string& symbol) const
{
    return std::find(m_symbols.begin(), m_symbols.end(), symbol) != m_symbols.end();
}

// The field names are encoded one by one, so that their "," separators stay.
void CGroupStrengthRequest::BuildUrl(std::string& path, const std::string& userName, const std::string& token,
                                     const std::string& productCode) const
{
    path = BuildCommonQuery("/data/groupstrength", userName, token, productCode);
    AppendQueryValue(path, "&NumBars=", barCount);
    if (!m_fields.empty())
    {
        path += "&Fields=";
        for (std::size_t i = 0; i < m_fields.size(); ++i)
            path += (i == 0 ? "" : ",") + PercentEncode(m_fields[i]);
    }
    for (const std::string& symbol : m_symbols)
        AppendQueryValue(path, "&Symbols=", symbol);
    if (asOfDate != -1)
        AppendQueryValue(path, "&AsOfDate=", FormatIsoDate(asOfDate));
    if (rotationFilter != 0)
    {
        path += "&OnlyRotating=true";
        AppendQueryValue(path, "&RotationDirection=", rotationFilter > 0 ? 1 : -1);
    }
    else if (strengthFilter != 0)
    {
        path += "&OnlyStrength=true";
        AppendQueryValue(path, "&StrengthDirection=", strengthFilter > 0 ? 1 : -1);
    }
}

void CGroupStrengthRequest::OnStatus(int status)
{
    if (status == 200)
    {
        const Json::Value& entries = GetEntries();
        valid = entries.isArray() && !entries.empty() ? 1 : 0;
    }
    if (m_completion)
        m_completion(weak_from_this().lock());
}
