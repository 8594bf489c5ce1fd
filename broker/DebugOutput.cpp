#include "broker/DebugOutput.h"

#include "broker/BrokerLockOrder.h"

#include <cstdarg>
#include <cstdio>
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
    return previous;
}

void DebugOutput(std::string_view line)
{
    std::lock_guard guard(debugoutput_detail::SinkLock());
    if (debugoutput_detail::Sink())
        debugoutput_detail::Sink()(std::string(line));
}

void DebugOutputF(const char* format, ...)
{
    char buffer[1024];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(buffer, sizeof(buffer), format, arguments);
    va_end(arguments);
    DebugOutput(buffer);
}
