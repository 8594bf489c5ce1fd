#pragma once
// What the data-service client needs of the request objects whose calls it runs. The
// client lives in a higher layer; the data model's own requests derive from this.

#include <json/json.h>
#include <memory>
#include <string>

class CEvent;

// One call of a "/data/..." endpoint, shared between its owner and the task
// or thread that runs it.
class CDataServiceRequest
{
public:
    virtual ~CDataServiceRequest() = default;

    // Path and query: the common query (BuildCommonQuery) followed by the
    // request's own keys, every value percent-encoded.
    virtual void BuildUrl(std::string& path, const std::string& userName, const std::string& token,
                          const std::string& productCode) const = 0;
    // Filled with the parsed reply.
    virtual Json::Value& GetReplyValue() = 0;
    // None for the requests that cannot be cancelled.
    virtual std::shared_ptr<CEvent> GetCancelEvent() const { return nullptr; }
    // The status step: the call's result (HTTP status or a negative code),
    // whatever it is; it calls the owner's completion.
    virtual void OnStatus(int status) = 0;
    // The reply step of a queued historical request; the status step by default.
    virtual void OnReply(int status) { OnStatus(status); }
};
