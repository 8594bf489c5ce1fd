#pragma once
// A one-shot HTTP listener on 127.0.0.1 for the browser's sign-in redirect:
// it takes the first request that arrives on a port the system picks, answers
// it with the given page, reports it on the UI thread and closes the
// connection. Later connections are closed unanswered.

#include <functional>
#include <memory>
#include <string>

struct LoopbackRequest
{
    std::string method;
    std::string path;
    std::string query; // without the '?'
    std::string raw;   // the request's bytes as received (line and headers)
};

class CLoopbackListener
{
public:
    using Handler = std::function<void(const LoopbackRequest&)>;

    CLoopbackListener();
    ~CLoopbackListener();
    CLoopbackListener(const CLoopbackListener&) = delete;
    CLoopbackListener& operator=(const CLoopbackListener&) = delete;

    // On the UI thread: listens and returns the port, 0 on failure. `page` is
    // the HTML body of the answer; `handler` runs on the UI thread, once.
    int Start(const std::string& page, Handler handler);
    // Stops listening and drops open connections. Safe inside the handler.
    void Close();

    int GetPort() const;
    // The address listened on ("127.0.0.1"), empty when not listening.
    std::string GetAddress() const;

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};
