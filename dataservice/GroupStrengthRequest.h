#pragma once
// The "/data/groupstrength" request: named daily values (strength, rotation,
// ...) of a list of symbols. Run queued (DataServiceClient::RequestGroupStrength);
// the completion runs on the client's worker thread, always, with the request,
// which carries the reply. Make the request with std::make_shared.
//
// Reply: {"GroupStrength": [{"Symbol": text, "Data": {"yyyymmdd": {field: number}}}]}.

#include "core/data/DataServiceRequest.h"

#include <cstdint>
#include <functional>
#include <json/json.h>
#include <memory>
#include <string>
#include <vector>

class GroupStrengthReply
{
public:
    // The "Data" object of the first entry of that symbol (exact comparison);
    // a null value when the reply is not valid or no entry matches.
    const Json::Value& FindSymbolData(const std::string& symbol) const;
    // day: local seconds of the day. True when the data holds the day; out is
    // then the field's number, DBL_MIN when the field is missing or not numeric.
    static bool GetValue(const Json::Value& data, std::int32_t day, const std::string& field, double& out);
    bool GetSymbolValue(const std::string& symbol, std::int32_t day, const std::string& field,
                        double& out) const;
    // The "GroupStrength" array (null when absent).
    const Json::Value& GetEntries() const;

    std::uint8_t valid = 0; // a status-200 reply with at least one entry
    Json::Value reply;
};

class CGroupStrengthRequest : public CDataServiceRequest,
                              public GroupStrengthReply,
                              public std::enable_shared_from_this<CGroupStrengthRequest>
{
public:
    using Completion = std::function<void(std::shared_ptr<CGroupStrengthRequest> request)>;

    explicit CGroupStrengthRequest(Completion completion);

    void AddField(const std::string& name) { m_fields.push_back(name); }
    void AddSymbol(const std::string& symbol) { m_symbols.push_back(symbol); }
    bool HasSymbol(const std::string& symbol) const;

    void BuildUrl(std::string& path, const std::string& userName, const std::string& token,
                  const std::string& productCode) const override;
    Json::Value& GetReplyValue() override { return reply; }
    void OnStatus(int status) override;

    std::int32_t barCount = 0;
    std::int32_t asOfDate = -1; // local seconds; -1 = the newest data
    // 0 off; positive rising, negative falling. The rotation filter wins.
    std::int32_t rotationFilter = 0;
    std::int32_t strengthFilter = 0;

private:
    Completion m_completion;
    std::vector<std::string> m_fields;
    std::vector<std::string> m_symbols;
};
