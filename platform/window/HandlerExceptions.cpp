/*
 * Turns the exception in flight inside a catch block into one call of a replaceable reporter, held
 * in an atomic pointer, and a result the dispatch can return.
 */
#include "platform/window/HandlerExceptions.h"

#include "platform/base/Messages.h"

#include <atomic>
#include <cstdio>
#include <exception>

namespace handler_exceptions_detail
{
void WriteToStandardError(UINT message, const char* what)
{
    std::fprintf(stderr, "A message handler failed (message 0x%04X): %s\n", message, what);
}

std::atomic<HandlerExceptionReporter> g_reporter{nullptr};
} // namespace handler_exceptions_detail

HandlerExceptionReporter SetHandlerExceptionReporter(HandlerExceptionReporter reporter)
{
    return handler_exceptions_detail::g_reporter.exchange(reporter);
}

LRESULT wnd_detail::ReportHandlerException(UINT message) noexcept
{
    const char* what = "an exception of unknown type";
    try
    {
        // Rethrows the exception being handled so that the clauses below can tell its type. The
        // text from what() outlives them because the caller's catch block still holds the same
        // exception object.
        throw;
    }
    catch (const std::exception& error)
    {
        what = error.what();
    }
    catch (...)
    {
    }
    HandlerExceptionReporter reporter = handler_exceptions_detail::g_reporter.load();
    if (reporter == nullptr)
        reporter = handler_exceptions_detail::WriteToStandardError;
    try
    {
        reporter(message, what);
    }
    catch (...)
    {
        // A reporter that fails reports nothing more.
    }
    return message == WM_CREATE ? -1 : 0;
}
