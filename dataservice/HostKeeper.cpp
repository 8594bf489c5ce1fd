#include "dataservice/HostKeeper.h"

#include "core/util/DateTime.h"
#include "core/util/UserFolder.h"
#include "dataservice/DataServiceClient.h"
#include "platform/system/Settings.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <strings.h>
#include <system_error>
#include <tuple>

namespace hostkeeper_detail
{
// A hosts file is a handful of lines; anything much larger is not ours.
constexpr std::uintmax_t MAX_FILE_BYTES = 64 * 1024;
constexpr std::size_t MAX_LINE = 1024;
constexpr std::size_t MAX_HOST = 253;

// Handed out in turn by every keeper of the process.
std::atomic<std::int32_t> g_useCounter{0};

// A host name, an IPv4 address or a bracketed IPv6 address, with an optional
// port: nothing that could change what a URL built on it addresses.
bool IsPlainHost(const std::string& host)
{
    if (host.empty() || host.size() > MAX_HOST)
        return false;
    return std::all_of(host.begin(), host.end(),
                       [](unsigned char c) {
                           return std::isalnum(c) != 0 || c == '.' || c == '-' || c == ':' || c == '[' ||
                                  c == ']';
                       });
}

// The value after a key: quoted, or to the end of the line; blanks around it dropped.
std::string ReadValue(const std::string& text, std::size_t start)
{
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos)
        end = text.size();
    while (start < end && (text[start] == ' ' || text[start] == '\t'))
        ++start;
    if (start < end && (text[start] == '"' || text[start] == '\''))
    {
        const std::size_t close = text.find(text[start], start + 1);
        if (close != std::string::npos && close < end)
            return text.substr(start + 1, close - start - 1);
        ++start; // an unclosed quotation runs to the end of the line
    }
    while (end > start && (text[end - 1] == ' ' || text[end - 1] == '\t'))
        --end;
    return text.substr(start, end - start);
}

// Where `key` starts the text or a line of it; npos when it does not.
std::size_t FindAtLineStart(const std::string& text, const std::string& key)
{
    std::size_t at = text.find(key);
    while (at != std::string::npos)
    {
        if (at == 0 || text[at - 1] == '\n' || text[at - 1] == '\r')
            return at;
        at = text.find(key, at + 1);
    }
    return std::string::npos;
}

bool IsReadOnly(const std::string& file)
{
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(file, error);
    if (error || !std::filesystem::exists(status))
        return false;
    using std::filesystem::perms;
    return (status.permissions() & (perms::owner_write | perms::group_write | perms::others_write)) ==
           perms::none;
}
} // namespace hostkeeper_detail

HostKeeper::HostKeeper(HostKeeperEnvironment environment)
    : m_file(std::move(environment.file)), m_now(std::move(environment.now))
{
    if (!m_now)
        m_now = [] { return NowLocal(); };
    if (m_file.empty())
        m_file = GetUserFolder() + "/" + HOSTS_FILE_NAME;
    CSettingsStore& settings = environment.settings != nullptr ? *environment.settings : GetAppSettings();
    m_builtIn[0][0] =
        settings.GetProfileString(DATASERVICE_SECTION, HOSTKEEPER_DATA_HOST, HOSTKEEPER_DEFAULT_DATA_HOST);
    m_builtIn[0][1] = settings.GetProfileString(DATASERVICE_SECTION, HOSTKEEPER_DATA_ADDRESS,
                                                HOSTKEEPER_DEFAULT_DATA_ADDRESS);
    m_builtIn[1][0] =
        settings.GetProfileString(DATASERVICE_SECTION, HOSTKEEPER_AUTH_HOST, HOSTKEEPER_DEFAULT_AUTH_HOST);
    m_builtIn[1][1] = settings.GetProfileString(DATASERVICE_SECTION, HOSTKEEPER_AUTH_ADDRESS,
                                                HOSTKEEPER_DEFAULT_AUTH_ADDRESS);
    m_random.seed(static_cast<std::uint32_t>(m_now()));
    BuildDefaultSegments();
    LoadHostsFile();
}

HostKeeper::~HostKeeper()
{
    // Nothing may leave a destructor that runs at exit.
    try
    {
        WriteHostsFile();
    }
    catch (...)
    {
    }
}

HostKeeper& HostKeeper::GetInstance()
{
    static HostKeeper keeper;
    return keeper;
}

std::unique_ptr<HostTracker> HostKeeper::MakeTracker(std::string host, char digit, char letter, bool builtIn,
                                                     std::uint8_t segmentFlag)
{
    auto tracker = std::make_unique<HostTracker>();
    tracker->host = std::move(host);
    tracker->keyDigit = digit;
    tracker->keyLetter = letter;
    tracker->priority = static_cast<std::int32_t>(m_random() & 0x7FFFFFFF);
    tracker->builtIn = builtIn ? 1 : 0;
    tracker->segmentFlag = segmentFlag;
    return tracker;
}

void HostKeeper::BuildDefaultSegments()
{
    m_segments.clear();
    const struct
    {
        const char* name;
        std::uint8_t flag;
    } segments[] = {{"", 1}, {AUTH_SEGMENT, 0}};
    for (int i = 0; i < 2; ++i)
    {
        auto segment = std::make_unique<HostSegment>();
        segment->name = segments[i].name;
        segment->segmentFlag = segments[i].flag;
        // Above every key of the file: the name first, then the address.
        segment->hosts.push_back(MakeTracker(m_builtIn[i][0], '8', 'Y', true, segment->segmentFlag));
        segment->hosts.push_back(MakeTracker(m_builtIn[i][1], '9', 'Z', true, segment->segmentFlag));
        m_segments.push_back(std::move(segment));
    }
}

void HostKeeper::LoadHostsFile()
{
    namespace d = hostkeeper_detail;
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(m_file, error);
    if (error || size > d::MAX_FILE_BYTES)
        return;
    std::ifstream in(m_file, std::ios::binary);
    std::string line;
    while (std::getline(in, line))
    {
        if (line.size() <= d::MAX_LINE)
            AddHostLine(line, HOST_KEY_BASE);
    }
    m_keepFile = d::IsReadOnly(m_file);
}

bool HostKeeper::FindKey(const HostSegment& segment, const std::string& line, const std::string& keyBase,
                         FoundKey& found)
{
    namespace d = hostkeeper_detail;
    const std::string prefix = segment.name + keyBase;
    if (line.find(prefix) == std::string::npos)
        return false;
    for (char digit = '1'; digit <= '9'; ++digit)
    {
        for (char letter = 'A'; letter <= 'Y'; ++letter)
        {
            const std::string key = prefix + digit + letter + "=";
            const std::size_t at = d::FindAtLineStart(line, key);
            if (at == std::string::npos)
                continue;
            std::string host = d::ReadValue(line, at + key.size());
            if (!d::IsPlainHost(host))
                continue;
            found = {digit, letter, std::move(host)};
            return true;
        }
    }
    return false;
}

bool HostKeeper::AddHostLine(const std::string& line, const std::string& keyBase)
{
    std::lock_guard guard(m_lock);
    for (auto& segment : m_segments)
    {
        FoundKey found;
        if (!FindKey(*segment, line, keyBase, found))
            continue;
        auto& hosts = segment->hosts;
        hosts.erase(std::remove_if(hosts.begin(), hosts.end(),
                                   [&](const std::unique_ptr<HostTracker>& tracker) {
                                       return tracker->keyDigit == found.digit &&
                                              tracker->keyLetter == found.letter;
                                   }),
                    hosts.end());
        hosts.push_back(
            MakeTracker(std::move(found.host), found.digit, found.letter, false, segment->segmentFlag));
        return true;
    }
    return false;
}

bool HostKeeper::HasHostLine(const std::string& line, const std::string& keyBase)
{
    std::lock_guard guard(m_lock);
    FoundKey found;
    return std::any_of(m_segments.begin(), m_segments.end(),
                       [&](const std::unique_ptr<HostSegment>& segment)
                       { return FindKey(*segment, line, keyBase, found); });
}

HostSegment* HostKeeper::FindSegment(const std::string& name)
{
    for (auto& segment : m_segments)
    {
        if (strcasecmp(segment->name.c_str(), name.c_str()) == 0)
            return segment.get();
    }
    return nullptr;
}

std::string HostKeeper::GetHost(const std::string& segmentName)
{
    std::lock_guard guard(m_lock);
    HostSegment* segment = FindSegment(segmentName);
    if (segment == nullptr || segment->hosts.empty())
        return {};
    auto order = [](const std::unique_ptr<HostTracker>& tracker) {
        return std::make_tuple(!tracker->available, tracker->keyDigit, tracker->useSequence,
                               tracker->priority);
    };
    const auto chosen = std::min_element(segment->hosts.begin(), segment->hosts.end(),
                                         [&](const auto& a, const auto& b) { return order(a) < order(b); });
    (*chosen)->useSequence = ++hostkeeper_detail::g_useCounter;
    return (*chosen)->host;
}

void HostKeeper::SetAvailable(const std::string& host, bool available)
{
    std::lock_guard guard(m_lock);
    for (auto& segment : m_segments)
    {
        for (auto& tracker : segment->hosts)
        {
            if (tracker->host == host)
                tracker->available = available ? 1 : 0;
        }
    }
    if (available)
        m_dataServerText = host;
}

void HostKeeper::SetAllAvailable(bool available)
{
    std::lock_guard guard(m_lock);
    for (auto& segment : m_segments)
    {
        for (auto& tracker : segment->hosts)
            tracker->available = available ? 1 : 0;
    }
}

std::string HostKeeper::BuildUrl(const std::string& path, const char* segment)
{
    if (segment == nullptr)
        return path;
    const std::string host = GetHost(segment);
    if (host.empty())
        return {};
    // Both segments carry credentials or the user's data: never in the clear.
    return "https://" + host + "/" + path;
}

void HostKeeper::ResetToDefaults()
{
    std::lock_guard guard(m_lock);
    BuildDefaultSegments();
}

bool HostKeeper::IsFileReadOnly()
{
    return m_keepFile.load();
}

int HostKeeper::GetHostCount(const std::string& segmentName)
{
    std::lock_guard guard(m_lock);
    const HostSegment* segment = FindSegment(segmentName);
    return segment != nullptr ? static_cast<int>(segment->hosts.size()) : 0;
}

std::string HostKeeper::GetDataServerText()
{
    std::lock_guard guard(m_lock);
    return m_dataServerText;
}

std::string HostKeeper::FormatHostLines()
{
    std::lock_guard guard(m_lock);
    std::string lines;
    for (const auto& segment : m_segments)
    {
        for (const auto& tracker : segment->hosts)
        {
            if (tracker->builtIn || tracker->segmentFlag != segment->segmentFlag)
                continue;
            lines += segment->name + HOST_KEY_BASE + tracker->keyDigit + tracker->keyLetter + "=" +
                     tracker->host + "\n";
        }
    }
    return lines;
}

bool HostKeeper::WriteHostsFile()
{
    namespace d = hostkeeper_detail;
    const std::string lines = FormatHostLines();
    if (lines.empty() || m_keepFile.load() || d::IsReadOnly(m_file))
        return false;
    // Written beside and then moved over, so a failed write never leaves half a file.
    const std::string temporary = m_file + ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << lines << "time=" << FormatDateAndTime(m_now(), false);
        out.flush();
        if (!out)
        {
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            return false;
        }
    }
    std::error_code error;
    std::filesystem::rename(temporary, m_file, error);
    if (error)
    {
        std::filesystem::remove(temporary, error);
        return false;
    }
    return true;
}
