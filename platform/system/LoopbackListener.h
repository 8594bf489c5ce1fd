#pragma once
// A one-shot HTTP listener on 127.0.0.1 for the browser's sign-in redirect:
// it takes the first request that arrives on a port the system picks (and that
// the filter, when given, accepts), answers it with the given page, reports it
// on the UI thread and closes the connection. Requests the filter refuses are
// answered "404 Not Found" and listening goes on, so a stray caller cannot use
// up the one request. Connections after the one taken are closed unanswered.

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
    // True for the request awaited; runs on the UI thread.
    using Filter = std::function<bool(const LoopbackRequest&)>;

    CLoopbackListener();
    ~CLoopbackListener();
    CLoopbackListener(const CLoopbackListener&) = delete;
    CLoopbackListener& operator=(const CLoopbackListener&) = delete;

    // On the UI thread: listens and returns the port, 0 on failure. `page` is
    // the HTML body of the answer; `handler` runs on the UI thread, once.
    // Without a filter the first request is taken, whatever it is.
    int Start(const std::string& page, Handler handler, Filter accept = {});
    // Stops listening and drops open connections. Safe inside the handler.
    void Close();

    int GetPort() const;
    // The address listened on ("127.0.0.1"), empty when not listening.
    std::string GetAddress() const;

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};
