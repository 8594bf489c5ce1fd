#pragma once
// The path of a message sent on the UI thread, inline in every sender: what a send reads of
// its window, the message being handled (for Default()) and the call of the window procedure.
// Free of toolkit types: Wnd.h includes it after the window class.

#include "platform/base/Types.h"
#include "platform/base/detail/UiThreadState.h"
#include "platform/window/HandlerExceptions.h"

#include <atomic>

class CWnd;

namespace wnd_detail
{
// The part of a window's state that a send reads; the window's state (WndImpl) begins with it.
struct SendState
{
    std::atomic<HWND> handle{nullptr};
    // A procedure put in place of the window's own handling (SubclassWindowProc); null: its own.
    LRESULT (*windowProc)(HWND, UINT, WPARAM, LPARAM) = nullptr;
};

// A message being handled, linked to the one it interrupted.
struct HandledMessage
{
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    const HandledMessage* outer;
};
// The message being handled on the UI thread; null outside any handler. Hidden: the layer is
// linked into the program, so every sender reaches it at a fixed offset rather than through
// the global offset table.
extern const HandledMessage* g_handling [[gnu::visibility("hidden")]];

// Calls the window procedure with the message recorded for Default(), linked to the message
// it interrupts, `outer` (none when Outermost).
template <bool Outermost>
[[gnu::always_inline]] inline LRESULT DispatchFrame(CWnd* wnd, const SendState& state, UINT message,
                                                    WPARAM wParam, LPARAM lParam,
                                                    const HandledMessage* outer);

// A message sent from within a handler, out of line: the usual send, from outside any, then
// keeps no register across the call.
[[gnu::noinline]] LRESULT DispatchNested(CWnd* wnd, UINT message, WPARAM wParam, LPARAM lParam,
                                         const HandledMessage* outer);

// Calls the window procedure with the message recorded for Default(). The interrupted
// message is restored from a register rather than read back from the frame: back-to-back
// sends would otherwise chain a store and a load of the frame and of the shared state
// through memory from one send to the next. Outside any handler, where a send usually comes
// from, there is none to restore: the frame is unlinked to a constant, which the predicted
// branch gives before the load of the shared state completes, so that no send waits for
// the last one's restoring store.
[[gnu::always_inline]] inline LRESULT Dispatch(CWnd* wnd, const SendState& state, UINT message, WPARAM wParam,
                                               LPARAM lParam)
{
    const HandledMessage* const outer = g_handling;
    if (outer != nullptr) [[unlikely]]
        return DispatchNested(wnd, message, wParam, lParam, outer);
    return DispatchFrame<true>(wnd, state, message, wParam, lParam, nullptr);
}

// SendMessage asked for off the UI thread: refused (see RefusedOffUiThread).
LRESULT SendOffUiThread(CWnd& wnd, UINT message, WPARAM wParam, LPARAM lParam);
} // namespace wnd_detail

// Needs the window class: Wnd.h includes this header after it.
template <bool Outermost>
[[gnu::always_inline]] inline LRESULT wnd_detail::DispatchFrame(CWnd* wnd, const SendState& state,
                                                                UINT message, WPARAM wParam, LPARAM lParam,
                                                                const HandledMessage* outer)
{
    // Field by field: a brace-initialised frame would also clear its padding.
    HandledMessage frame;
    frame.message = message;
    frame.wParam = wParam;
    frame.lParam = lParam;
    frame.outer = Outermost ? nullptr : outer;
    g_handling = &frame;
    LRESULT result;
    // Nothing a handler throws may reach the toolkit's event loop, which would end
    // the program: it is reported here, once, where it leaves the handler. Every
    // way out of the handler thus comes back here and the frame is unlinked below,
    // with no destructor that would keep the result and the message in saved
    // registers on the common path (the report reads the message from the frame),
    // which keeps the interrupted message alone.
    try
    {
        // may delete `wnd`, and the state with it
        if (const auto proc = state.windowProc; proc != nullptr) [[unlikely]]
            result = proc(state.handle.load(), message, wParam, lParam);
        else
            result = wnd->WindowProc(message, wParam, lParam);
    }
    catch (...)
    {
        result = ReportHandlerException(frame.message);
    }
    g_handling = Outermost ? nullptr : outer;
    return result;
}

// The UI thread goes straight to the window procedure; anything else to a cold path.
inline LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!ui_thread_detail::t_onUiThread) [[unlikely]]
        return wnd_detail::SendOffUiThread(*this, message, wParam, lParam);
    // The UI thread sets and clears the handle itself: its own last store is what it reads.
    if (m_send->handle.load(std::memory_order_relaxed) == nullptr) [[unlikely]]
        return 0;
    return wnd_detail::Dispatch(this, *m_send, message, wParam, lParam);
}
