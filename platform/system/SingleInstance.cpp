/*
 * Decides by a file lock which process came first, and gives later ones a local socket to reach
 * it. Acquire takes the lock and then listens; a process it turns away calls
 * ActivateRunningInstance, which sends one line and waits for one back. OnConnection answers from
 * the Qt event loop and then runs the installed handler. Both sides build the paths from name,
 * user id and session key, so these must come out equal in each process.
 */
#include "platform/system/SingleInstance.h"

#include "platform/base/UiThread.h"
#include "platform/system/Folders.h"
#include "platform/system/WorkerThread.h"

#include <QLocalServer>
#include <QLocalSocket>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace single_instance_detail
{
const char kActivate[] = "activate\n";
const char kDone[] = "ok\n";

// Keeps the text a single file name component: a slash becomes an underscore, and "{A-1}" gives
// "_A-1_". The cast matters because isalnum is undefined for negative char values.
std::string Sanitize(const std::string& text)
{
    std::string out;
    for (char c : text)
        out += std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' ? c : '_';
    return out;
}

// The login session, else the display: two logins of one user each get their own instance.
std::string SessionKey()
{
    for (const char* name : {"XDG_SESSION_ID", "WAYLAND_DISPLAY", "DISPLAY"})
    {
        if (const char* value = std::getenv(name); value != nullptr && *value != '\0')
            return Sanitize(value);
    }
    return "0";
}
} // namespace single_instance_detail

struct CSingleInstance::Impl
{
    std::string lockPath;
    std::string socketPath;
    // -1 while the lock is not held; the open descriptor is what keeps it.
    int lockFd = -1;
    std::unique_ptr<QLocalServer> server;
    std::function<void()> handler;

    void OnConnection()
    {
        while (QLocalSocket* socket = server->nextPendingConnection())
        {
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QLocalSocket::readyRead, socket,
                             [this, socket]
                             {
                                 // A request may arrive in pieces; nothing is consumed until its
                                 // newline is there, and readyRead fires again for the rest.
                                 if (!socket->canReadLine())
                                     return;
                                 const bool activate =
                                     socket->readLine(64) == single_instance_detail::kActivate;
                                 // Answered before the handler runs, so a slow handler does not
                                 // use up the caller's timeout. A line other than the request gets
                                 // the same answer but does not reach the handler.
                                 socket->write(single_instance_detail::kDone);
                                 socket->flush();
                                 socket->disconnectFromServer();
                                 if (activate && handler)
                                     handler();
                             });
        }
    }
};

CSingleInstance::CSingleInstance(std::string name) : impl_(std::make_unique<Impl>())
{
    const std::string base = GetRuntimeFolder() + "/" + single_instance_detail::Sanitize(name) + "-" +
                             std::to_string(getuid()) + "-" + single_instance_detail::SessionKey();
    impl_->lockPath = base + ".lock";
    impl_->socketPath = base + ".sock";
}

CSingleInstance::~CSingleInstance()
{
    // The socket goes before the lock. In the other order a new instance could take the lock and
    // create its socket, only for this one to remove it.
    impl_->server.reset(); // closing removes the socket file
    if (impl_->lockFd >= 0)
        close(impl_->lockFd); // releases the lock
}

bool CSingleInstance::Acquire()
{
    if (impl_->lockFd >= 0)
        return true;
    // O_CLOEXEC keeps the descriptor out of programs started from here; an inherited copy would
    // hold the lock after this process ended.
    int fd = open(impl_->lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return true;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0)
    {
        // Read before close, which may change errno. Only EWOULDBLOCK means another holder; other
        // failures let the program run.
        const bool taken = errno == EWOULDBLOCK;
        close(fd);
        return !taken;
    }
    impl_->lockFd = fd;
    EnsureGuiApplication();
    impl_->server = std::make_unique<QLocalServer>();
    impl_->server->setSocketOptions(QLocalServer::UserAccessOption);
    // Done only with the lock held, since otherwise it would remove a running instance's socket.
    QLocalServer::removeServer(QString::fromStdString(impl_->socketPath)); // left by a crashed instance
    QObject::connect(impl_->server.get(), &QLocalServer::newConnection, impl_->server.get(),
                     [impl = impl_.get()] { impl->OnConnection(); });
    impl_->server->listen(QString::fromStdString(impl_->socketPath));
    return true;
}

bool CSingleInstance::ActivateRunningInstance(int timeoutMs)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path must leave room for its terminating zero, which the copy below includes: a 108-byte
    // sun_path takes at most 107 characters.
    if (impl_->socketPath.size() >= sizeof(address.sun_path))
        return false;
    std::memcpy(address.sun_path, impl_->socketPath.c_str(), impl_->socketPath.size() + 1);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    bool answered = false;
    // The kernel can accept a connection while the other process is stuck, so only a reply counts
    // as an answer. MSG_NOSIGNAL turns a closed peer into an error instead of a SIGPIPE that would
    // end this process.
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        send(fd, single_instance_detail::kActivate, sizeof(single_instance_detail::kActivate) - 1,
             MSG_NOSIGNAL) > 0)
    {
        // One deadline for the whole reply: with 3000 ms, a first piece after 1000 leaves 2000 for
        // the next poll.
        const std::uint64_t deadline = GetTickCount64() + static_cast<std::uint64_t>(timeoutMs);
        std::string reply;
        while (reply.find('\n') == std::string::npos)
        {
            const std::uint64_t now = GetTickCount64();
            pollfd item{fd, POLLIN, 0};
            if (now >= deadline || poll(&item, 1, static_cast<int>(deadline - now)) <= 0)
                break;
            char chunk[16];
            ssize_t n = recv(fd, chunk, sizeof(chunk), 0);
            if (n <= 0)
                break;
            reply.append(chunk, static_cast<std::size_t>(n));
        }
        answered = reply == single_instance_detail::kDone;
    }
    close(fd);
    return answered;
}

void CSingleInstance::SetActivateHandler(std::function<void()> handler)
{
    impl_->handler = std::move(handler);
}

const std::string& CSingleInstance::GetLockPath() const
{
    return impl_->lockPath;
}

const std::string& CSingleInstance::GetSocketPath() const
{
    return impl_->socketPath;
}
