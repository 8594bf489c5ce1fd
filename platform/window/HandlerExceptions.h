#pragma once
// Exceptions that escape a message handler. The window dispatch catches each
// one where it leaves the handler, reports it once through the reporter and
// lets the program run on: the message's result is then -1 for WM_CREATE (the
// window is not created) and 0 for every other message.

#include "platform/base/Types.h"

// what: the exception's text, or a generic text for one that is no
// std::exception. Runs on the UI thread, inside the dispatch.
using HandlerExceptionReporter = void (*)(UINT message, const char* what);

// Installs the reporter and returns the previous one; null restores the
// default, which writes one line to the standard error.
HandlerExceptionReporter SetHandlerExceptionReporter(HandlerExceptionReporter reporter);

namespace wnd_detail
{
// Reports the exception being handled and gives the message's failure result.
// Call only inside a catch block.
LRESULT ReportHandlerException(UINT message) noexcept;
} // namespace wnd_detail
