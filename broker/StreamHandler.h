#pragma once

#include <json/json.h>

// Receives the messages of one streaming subscription, found by its reference id. Called on
// the streaming connection's thread without any feed lock held; handlers take their own.
class IStreamHandler
{
public:
    virtual ~IStreamHandler() = default;
    // One JSON payload (an element of an array payload is handed over one at a time).
    virtual int Handle(const Json::Value& message, int referenceId) = 0;
};
