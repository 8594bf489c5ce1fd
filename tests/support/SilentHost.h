#pragma once
// A loopback host that takes connections and never says a word: the kernel completes each
// connection from the backlog, and nothing ever reads or answers. For the tests of what the
// program does while a peer hangs. It listens on 127.0.0.2, so it can share a port number
// with a fake peer on 127.0.0.1.

#include <arpa/inet.h>
#include <cstdint>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testsupport
{
class SilentHost
{
public:
    // Port 0: a free one (Port() tells which).
    explicit SilentHost(int port = 0)
    {
        m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (m_fd < 0)
            return;
        int yes = 1;
        setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        inet_pton(AF_INET, kAddress, &address.sin_addr);
        socklen_t length = sizeof(address);
        if (bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 && listen(m_fd, 8) == 0 &&
            getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            m_port = ntohs(address.sin_port);
    }
    ~SilentHost()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    SilentHost(const SilentHost&) = delete;
    SilentHost& operator=(const SilentHost&) = delete;

    bool IsListening() const { return m_port > 0; }
    int Port() const { return m_port; }
    // Until a connection waits to be taken, at most `timeoutMs`.
    bool WaitForConnection(int timeoutMs) const
    {
        pollfd item{m_fd, POLLIN, 0};
        return poll(&item, 1, timeoutMs) == 1;
    }

    static constexpr const char* kAddress = "127.0.0.2";

private:
    int m_fd = -1;
    int m_port = 0;
};
} // namespace testsupport
