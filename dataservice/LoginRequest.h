#pragma once
// The login call's request and reply holder, shared between the login dialog
// and the task that runs the call.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class CEvent;

class CLoginResponse
{
public:
    std::uint8_t replied = 0; // 1 when a reply with status 200 was parsed
    std::string responseText;
    std::string errorMessage;
    int errorCode = 0; // 0 = accepted
};

class CLoginRequest
{
public:
    std::shared_ptr<CLoginResponse> response;
    std::function<void()> completion; // runs on the worker thread
    std::shared_ptr<CEvent> cancel;
    std::string userName;
    std::string password;
};
