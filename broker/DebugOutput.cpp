/*
 * Passes diagnostic lines to one process-wide sink, which may be empty. DebugOutputF formats into
 * a buffer and hands over to DebugOutput, which calls the sink while holding the sink lock;
 * SetDebugOutputSink swaps the sink under that same lock. StartDebugOutputFile installs a sink
 * that shares ownership of a FileSink, which stamps the lines, appends them and rotates the file
 * by size.
 */
#include "broker/DebugOutput.h"

#include "broker/BrokerLockOrder.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <memory>
#include <mutex>

namespace debugoutput_detail
{
lockorder::OrderedLock& SinkLock()
{
    static lockorder::OrderedLock lock{lockorder::RANK_LEAF, brokerlocks::ORDER_DEBUG_SINK,
                                       "the debugger-output sink"};
    return lock;
}

DebugOutputSink& Sink()
{
    static DebugOutputSink sink;
    return sink;
}
} // namespace debugoutput_detail

DebugOutputSink SetDebugOutputSink(DebugOutputSink sink)
{
    std::lock_guard guard(debugoutput_detail::SinkLock());
    DebugOutputSink previous = std::move(debugoutput_detail::Sink());
    debugoutput_detail::Sink() = std::move(sink);
    // Handed out rather than destroyed here, so the old sink's destructor, which may close a file,
    // runs after the lock is released.
    return previous;
}

void DebugOutput(std::string_view line)
{
    std::lock_guard guard(debugoutput_detail::SinkLock());
    // The sink runs under the lock, so lines from several threads do not mix; it must not call
    // DebugOutput itself.
    if (debugoutput_detail::Sink())
        debugoutput_detail::Sink()(std::string(line));
}

void DebugOutputF(const char* format, ...)
{
    char buffer[1024];
    va_list arguments;
    va_start(arguments, format);
    // Longer texts are cut at 1023 characters.
    std::vsnprintf(buffer, sizeof(buffer), format, arguments);
    va_end(arguments);
    DebugOutput(buffer);
}

namespace debugoutput_detail
{
// Called under the sink lock only, so it needs none of its own.
class FileSink
{
public:
    FileSink(std::string path, std::size_t maxBytes) : m_path(std::move(path)), m_maxBytes(maxBytes) {}
    ~FileSink()
    {
        if (m_file != nullptr)
            std::fclose(m_file);
    }
    FileSink(const FileSink&) = delete;
    FileSink& operator=(const FileSink&) = delete;

    bool Open()
    {
        m_file = std::fopen(m_path.c_str(), "ab");
        if (m_file == nullptr)
            return false;
        const long size = std::ftell(m_file);
        // What is already in the file counts towards the limit.
        m_written = size > 0 ? static_cast<std::size_t>(size) : 0;
        return true;
    }

    void Write(const std::string& line)
    {
        if (m_file == nullptr)
            return;
        // Tested before the write, so the line that crosses the limit still goes in whole and the
        // next one rotates the file.
        if (m_written >= m_maxBytes && !Rotate())
            return;
        char stamp[32];
        const auto now = std::chrono::system_clock::now();
        const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
        const long long millis =
            std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
        std::tm local{};
        localtime_r(&seconds, &local);
        const int stampLength =
            std::snprintf(stamp, sizeof(stamp), "%04d-%02d-%02d %02d:%02d:%02d.%03lld ", local.tm_year + 1900,
                          local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, millis);
        // The lines end in CR LF for the debugger; the file has one line end of this platform.
        std::size_t length = line.size();
        while (length > 0 && (line[length - 1] == '\n' || line[length - 1] == '\r'))
            --length;
        std::fwrite(stamp, 1, static_cast<std::size_t>(stampLength), m_file);
        std::fwrite(line.data(), 1, length, m_file);
        std::fputc('\n', m_file);
        // Written through at once: the lines matter most when the program is about to fail.
        std::fflush(m_file);
        // Counts what was written above: "abc\r\n" adds 24 for the stamp, 3 for the text and 1 for
        // the line end.
        m_written += static_cast<std::size_t>(stampLength) + length + 1;
    }

private:
    bool Rotate()
    {
        std::fclose(m_file);
        // Stays null if the reopening below fails, and Write then drops the later lines.
        m_file = nullptr;
        const std::string old = m_path + ".old";
        std::rename(m_path.c_str(), old.c_str());
        // "wb" begins an empty file even when the rename failed, so the size limit holds either
        // way.
        m_file = std::fopen(m_path.c_str(), "wb");
        m_written = 0;
        return m_file != nullptr;
    }

    std::string m_path;
    std::size_t m_maxBytes;
    std::FILE* m_file = nullptr;
    std::size_t m_written = 0;
};
} // namespace debugoutput_detail

bool StartDebugOutputFile(const std::string& path, std::size_t maxBytes)
{
    auto file = std::make_shared<debugoutput_detail::FileSink>(path, maxBytes);
    if (!file->Open())
        return false;
    // std::function needs a copyable callable and FileSink cannot be copied, so the sink shares
    // it; the file closes when the last copy of the sink goes.
    SetDebugOutputSink([file](const std::string& line) { file->Write(line); });
    return true;
}
