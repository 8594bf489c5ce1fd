#pragma once
// A short crash report for fatal signals (SIGSEGV, SIGABRT, SIGFPE, SIGILL,
// SIGBUS): the signal, the time and a backtrace, written to
// "<folder>/<program>-crash-<UTC time>-<pid>.txt"; then the signal's default
// action proceeds. A normal exit writes nothing.

#include <string>

// `folder` empty: the temporary folder. Returns false when the handlers could not be installed.
bool InstallCrashHandler(const std::string& programName, const std::string& folder = {});
