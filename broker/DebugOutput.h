#pragma once
// The feed's diagnostics: lines for the developer, never for the user, and never holding a
// token, a header or a body. By default they go nowhere; the application or a test installs
// a sink. Safe to call from any thread.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

using DebugOutputSink = std::function<void(const std::string& line)>;

// Returns the sink it replaces; an empty sink drops the lines.
DebugOutputSink SetDebugOutputSink(DebugOutputSink sink);
void DebugOutput(std::string_view line);
// printf-style, for the feed's fixed texts; numbers are written without the locale's help
// only through %d, %s and %c, which are all the feed's lines use.
void DebugOutputF(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The file in the user folder that the diagnostics go to when the settings ask for them.
inline constexpr const char* DEBUG_OUTPUT_FILE = "DebugOutput.log";

// Writes every line to a file as well, each after the wall-clock time it was written; when the
// file grows past `maxBytes` it is moved aside to `path` + ".old" (replacing an earlier one)
// and begun anew, so a session of any length keeps at most twice that. Replaces the sink;
// false (and no sink) when the file cannot be opened for appending.
bool StartDebugOutputFile(const std::string& path, std::size_t maxBytes = std::size_t{8} << 20);
