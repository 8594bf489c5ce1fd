#pragma once
// The feed's diagnostics: lines for the developer, never for the user, and never holding a
// token, a header or a body. By default they go nowhere; the application or a test installs
// a sink. Safe to call from any thread.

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
