#pragma once
// What the data-service client needs of the objects whose calls it runs: the
// request objects of the analytics and historical endpoints (their base lives
// in core), and the two reference tables (symbol list, group/sector directory).

#include "core/data/DataServiceRequest.h"

#include <json/json.h>
#include <string>

// A process-wide table fetched once per run.
class IDataServiceTable
{
public:
    virtual ~IDataServiceTable() = default;
    virtual void BuildQuery(std::string& path, const std::string& userName, const std::string& token,
                            const std::string& productCode) = 0;
    // Called on the worker thread with the call's result and the parsed reply.
    virtual void OnReply(int status, const Json::Value& reply) = 0;
};
