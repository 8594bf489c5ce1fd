/*
 * Writes a short text report with a backtrace when the process gets a fatal signal, then lets the
 * signal take its default action. Installation builds the path prefix, makes a first backtrace
 * call, sets an alternate stack and registers one handler for the listed signals. The handler adds
 * the UTC time and process id to the prefix, creates the file and writes the header and frames
 * using fixed buffers. The formatting helpers share a used count that marks where the next piece
 * goes, which must start at zero for a new buffer.
 */
#include "platform/system/CrashReport.h"

#include "platform/system/Folders.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

namespace crash_detail
{
// Everything the handler needs is prepared here, before any crash: the
// handler itself may only use async-signal-safe calls.
char g_prefix[1024];
char g_stack[64 * 1024];
const int kSignals[] = {SIGSEGV, SIGABRT, SIGFPE, SIGILL, SIGBUS};

const char* SignalName(int signal)
{
    switch (signal)
    {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGABRT:
        return "SIGABRT";
    case SIGFPE:
        return "SIGFPE";
    case SIGILL:
        return "SIGILL";
    case SIGBUS:
        return "SIGBUS";
    default:
        return "signal";
    }
}

// Appends text to a fixed buffer.
void Append(char* buffer, std::size_t size, std::size_t& used, const char* text)
{
    // One byte is kept for the terminator, so text that does not fit is cut and the buffer stays a
    // valid string.
    while (*text != '\0' && used + 1 < size)
        buffer[used++] = *text++;
    buffer[used] = '\0';
}

void AppendNumber(char* buffer, std::size_t size, std::size_t& used, long long value, int width)
{
    char digits[24];
    int count = 0;
    bool negative = value < 0;
    unsigned long long magnitude = negative ? 0ULL - static_cast<unsigned long long>(value) : value;
    do
    {
        digits[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0 && count < 20);
    // Digits are collected last first, so padding is appended here and ends up in front: 7 with
    // width 2 is stored as 7, 0 and comes out as 07. The width must stay below 24 to fit both
    // buffers.
    while (count < width)
        digits[count++] = '0';
    if (negative)
        Append(buffer, size, used, "-");
    char text[24];
    for (int i = 0; i < count; ++i)
        text[i] = digits[count - 1 - i];
    text[count] = '\0';
    Append(buffer, size, used, text);
}

// UTC calendar date of a day count since 1970 (civil-from-days), without the C library.
void CivilFromDays(long long days, long long& year, int& month, int& day)
{
    // Moves day zero to 1 March of year 0, so that a leap day falls at the end of a counted year.
    // Day 0 becomes 719468, giving era 4, year 369 of the era, day 306 and mp 10, hence 1 January
    // 1970.
    days += 719468;
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const long long dayOfEra = days - era * 146097;
    const long long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const long long mp = (5 * dayOfYear + 2) / 153;
    day = static_cast<int>(dayOfYear - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // January and February belong to the counted year that began the March before, so they need
    // one more.
    year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
}

// "YYYYMMDD-HHMMSS" of the current UTC time.
void AppendTimeStamp(char* buffer, std::size_t size, std::size_t& used)
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const long long seconds = now.tv_sec;
    long long year = 0;
    int month = 0;
    int day = 0;
    CivilFromDays(seconds / 86400, year, month, day);
    const long long ofDay = seconds % 86400;
    AppendNumber(buffer, size, used, year, 4);
    AppendNumber(buffer, size, used, month, 2);
    AppendNumber(buffer, size, used, day, 2);
    Append(buffer, size, used, "-");
    AppendNumber(buffer, size, used, ofDay / 3600, 2);
    AppendNumber(buffer, size, used, ofDay / 60 % 60, 2);
    AppendNumber(buffer, size, used, ofDay % 60, 2);
}

void WriteAll(int fd, const char* text, std::size_t length)
{
    while (length > 0)
    {
        ssize_t n = write(fd, text, length);
        if (n <= 0)
            return;
        text += n;
        length -= static_cast<std::size_t>(n);
    }
}

void OnFatalSignal(int signal)
{
    const int savedErrno = errno;
    char path[1200];
    std::size_t used = 0;
    Append(path, sizeof(path), used, g_prefix);
    AppendTimeStamp(path, sizeof(path), used);
    Append(path, sizeof(path), used, "-");
    AppendNumber(path, sizeof(path), used, getpid(), 1);
    Append(path, sizeof(path), used, ".txt");
    // O_EXCL makes this fail rather than overwrite an existing report; the signal is raised again
    // either way.
    const int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0)
    {
        char head[256];
        std::size_t length = 0;
        Append(head, sizeof(head), length, "Fatal signal ");
        AppendNumber(head, sizeof(head), length, signal, 1);
        Append(head, sizeof(head), length, " (");
        Append(head, sizeof(head), length, SignalName(signal));
        Append(head, sizeof(head), length, ") in process ");
        AppendNumber(head, sizeof(head), length, getpid(), 1);
        Append(head, sizeof(head), length, " at ");
        AppendTimeStamp(head, sizeof(head), length);
        Append(head, sizeof(head), length, " UTC\nBacktrace:\n");
        WriteAll(fd, head, length);
        void* frames[64];
        const int count = backtrace(frames, 64);
        // Writes straight to the descriptor, where backtrace_symbols would allocate with malloc,
        // which may be unusable after a crash.
        backtrace_symbols_fd(frames, count, fd);
        close(fd);
    }
    errno = savedErrno;
    // The handler was reset on entry: the signal now takes its default action.
    raise(signal);
}
} // namespace crash_detail

bool InstallCrashHandler(const std::string& programName, const std::string& folder)
{
    const std::string prefix = (folder.empty() ? GetTempFolder() : folder) + "/" + programName + "-crash-";
    if (prefix.size() >= sizeof(crash_detail::g_prefix))
        return false;
    std::memcpy(crash_detail::g_prefix, prefix.c_str(), prefix.size() + 1);
    // backtrace loads its unwinder on first use; do that now, not in the handler.
    void* warmUp[4];
    backtrace(warmUp, 4);
    // A stack overflow still leaves room to write the report.
    stack_t stack{};
    stack.ss_sp = crash_detail::g_stack;
    stack.ss_size = sizeof(crash_detail::g_stack);
    sigaltstack(&stack, nullptr);
    struct sigaction action
    {
    };
    action.sa_handler = &crash_detail::OnFatalSignal;
    sigemptyset(&action.sa_mask);
    // The signal stays blocked while its handler runs, so the one raised there is delivered, with
    // the default action, once the handler returns.
    action.sa_flags = SA_RESETHAND | SA_ONSTACK;
    bool ok = true;
    // sigaction comes first in the expression so that an earlier failure does not skip the
    // remaining signals.
    for (int signal : crash_detail::kSignals)
        ok = sigaction(signal, &action, nullptr) == 0 && ok;
    return ok;
}
