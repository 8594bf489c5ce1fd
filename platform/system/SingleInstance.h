#pragma once
// One running instance per user and session. The first start holds a lock
// that disappears with its process and listens for later starts; a later start
// finds the lock taken, asks the running instance to bring its main window
// forward, and ends.

#include <functional>
#include <memory>
#include <string>

class CSingleInstance
{
public:
    // `name`: the program's fixed instance name (a GUID, say).
    explicit CSingleInstance(std::string name);
    ~CSingleInstance();
    CSingleInstance(const CSingleInstance&) = delete;
    CSingleInstance& operator=(const CSingleInstance&) = delete;

    // True when this process is the first instance; it then listens for later
    // starts (on the UI thread, whose event loop must run). When no lock can
    // be made at all the program runs as if it were alone.
    bool Acquire();

    // In a later start: asks the running instance to come forward; true once it answered.
    bool ActivateRunningInstance(int timeoutMs = 3000);

    // The running instance calls this on the UI thread for every later start.
    // Until one is installed (during the login, say), requests are answered and dropped.
    void SetActivateHandler(std::function<void()> handler);

    const std::string& GetLockPath() const;
    const std::string& GetSocketPath() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
