#pragma once
// The "/data/ovmstudy" request of the options-volume map study. The study builds the query
// tail and reads the raw reply the client stores in the response.

#include "core/data/DataServiceRequest.h"

#include <functional>
#include <json/json.h>
#include <memory>
#include <string>

struct COVMStudyResponse
{
    bool ok = false;
    Json::Value reply;
};

class COVMStudyRequest : public CDataServiceRequest
{
public:
    using Completion = std::function<void(std::shared_ptr<COVMStudyResponse> response)>;

    // The query tail's values are percent-encoded by the requester (AppendQueryValue).
    COVMStudyRequest(std::shared_ptr<COVMStudyResponse> response, Completion completion,
                     std::string queryTail);

    void BuildUrl(std::string& path, const std::string& userName, const std::string& token,
                  const std::string& productCode) const override;
    Json::Value& GetReplyValue() override { return m_response->reply; }
    // Also for a cancelled call, which leaves ok false.
    void OnStatus(int status) override { Complete(status); }

    void Complete(int status);

private:
    std::shared_ptr<COVMStudyResponse> m_response;
    Completion m_completion;
    std::string m_queryTail;
};
