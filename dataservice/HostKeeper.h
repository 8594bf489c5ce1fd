#pragma once
// The host keeper: server hosts per segment of the maker's service (the data
// servers, and the authorization servers under "AUTH_"), each host under its
// key in "hosts.ini" of the user folder, and a host or URL handed out per
// segment. Each segment has two built-in hosts (settings, never written to the
// file); the file adds the user's own. The file is read when the keeper is made
// and written back, with the user's hosts only, when it goes.
//
// "hosts.ini": one host per line, "<segment>HOST<digit><letter>=<host>" (digit
// '1' to '9', letter 'A' to 'Y'), the value plain to the end of the line or in
// single or double quotation marks; a later line with the same key replaces an
// earlier one. Written, it ends with "time=" and the time of writing.

#include "core/data/LockOrder.h"
#include "platform/system/CriticalSection.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

class CSettingsStore;

// Settings of the built-in hosts (deployment values, in the data-service section).
inline constexpr const char* HOSTKEEPER_DATA_HOST = "HostKeeperDataHost";
inline constexpr const char* HOSTKEEPER_DATA_ADDRESS = "HostKeeperDataAddress";
inline constexpr const char* HOSTKEEPER_AUTH_HOST = "HostKeeperAuthHost";
inline constexpr const char* HOSTKEEPER_AUTH_ADDRESS = "HostKeeperAuthAddress";
inline constexpr const char* HOSTKEEPER_DEFAULT_DATA_HOST = "data-host-not-configured.invalid";
inline constexpr const char* HOSTKEEPER_DEFAULT_DATA_ADDRESS = "192.0.2.1";
inline constexpr const char* HOSTKEEPER_DEFAULT_AUTH_HOST = "auth-host-not-configured.invalid";
inline constexpr const char* HOSTKEEPER_DEFAULT_AUTH_ADDRESS = "192.0.2.2";

inline constexpr const char* HOSTS_FILE_NAME = "hosts.ini";
inline constexpr const char* HOST_KEY_BASE = "HOST";
inline constexpr const char* AUTH_SEGMENT = "AUTH_";

class IHostKeeper
{
public:
    virtual ~IHostKeeper() = default;
    // Offers the line to each segment in order; the first that finds its key
    // stores the host. True when one did.
    virtual bool AddHostLine(const std::string& line, const std::string& keyBase) = 0;
    // The same test without storing.
    virtual bool HasHostLine(const std::string& line, const std::string& keyBase) = 0;
    // A host of the segment (name compared without case): available ones first,
    // then the smaller key digit, then the one handed out longest ago. Empty
    // when the segment is unknown or has none.
    virtual std::string GetHost(const std::string& segment) = 0;
    // Every tracker of that host, in every segment; an available host becomes
    // the data-server text.
    virtual void SetAvailable(const std::string& host, bool available) = 0;
    virtual void SetAllAvailable(bool available) = 0;
    // "https://" host "/" path for a segment (null: the path unchanged); empty
    // when the segment has no host.
    virtual std::string BuildUrl(const std::string& path, const char* segment) = 0;
    // Both segments with only their built-in hosts, without reading the file.
    virtual void ResetToDefaults() = 0;
    virtual bool IsFileReadOnly() = 0;
    virtual int GetHostCount(const std::string& segment) = 0;
    virtual std::string GetDataServerText() = 0;
};

// One host of a segment.
struct HostTracker
{
    std::string host;
    char keyDigit = '1';
    std::int32_t priority = 0;    // breaks ties among equal hosts
    std::int32_t useSequence = 0; // 0 = never handed out
    std::uint8_t available = 1;
    char keyLetter = 'A';
    std::uint8_t builtIn = 0;
    std::uint8_t segmentFlag = 0;
};

struct HostSegment
{
    std::string name;         // "" the data servers, "AUTH_" the authorization servers
    std::uint8_t segmentFlag; // 1 data, 0 authorization
    std::vector<std::unique_ptr<HostTracker>> hosts;
};

// Where the keeper finds what it depends on; empty members take the program's own.
struct HostKeeperEnvironment
{
    CSettingsStore* settings = nullptr; // null: GetAppSettings()
    std::string file;                   // empty: "hosts.ini" in GetUserFolder()
    std::function<std::int32_t()> now;  // null: NowLocal
};

class HostKeeper : public IHostKeeper
{
public:
    explicit HostKeeper(HostKeeperEnvironment environment = {});
    // Writes the user's hosts back to the file.
    ~HostKeeper() override;
    HostKeeper(const HostKeeper&) = delete;
    HostKeeper& operator=(const HostKeeper&) = delete;

    // The process-wide keeper, made (and the file read) on first use.
    static HostKeeper& GetInstance();

    bool AddHostLine(const std::string& line, const std::string& keyBase) override;
    bool HasHostLine(const std::string& line, const std::string& keyBase) override;
    std::string GetHost(const std::string& segment) override;
    void SetAvailable(const std::string& host, bool available) override;
    void SetAllAvailable(bool available) override;
    std::string BuildUrl(const std::string& path, const char* segment) override;
    void ResetToDefaults() override;
    bool IsFileReadOnly() override;
    int GetHostCount(const std::string& segment) override;
    std::string GetDataServerText() override;

    // The lines the file would get now, without the "time=" line; empty when
    // there is nothing of the user's to keep.
    std::string FormatHostLines();
    // Writes the file now (as at exit); false when nothing was written.
    bool WriteHostsFile();

private:
    struct FoundKey
    {
        char digit = 0;
        char letter = 0;
        std::string host;
    };
    static bool FindKey(const HostSegment& segment, const std::string& line, const std::string& keyBase,
                        FoundKey& found);
    HostSegment* FindSegment(const std::string& name);
    void BuildDefaultSegments();
    void LoadHostsFile();
    std::unique_ptr<HostTracker> MakeTracker(std::string host, char digit, char letter, bool builtIn,
                                             std::uint8_t segmentFlag);

    lockorder::OrderedLock m_lock{lockorder::RANK_LEAF, 0, "the host keeper"};
    std::vector<std::unique_ptr<HostSegment>> m_segments;
    std::atomic<bool> m_keepFile{false};
    std::string m_dataServerText;
    std::string m_file;
    std::function<std::int32_t()> m_now;
    std::string m_builtIn[2][2]; // [segment][name, address]
    std::minstd_rand m_random;
};
