// Messages: SendMessage on the UI thread against a direct virtual call doing
// the same work, PostMessage against the toolkit's own event posting.
// Goals: a sent message within 2 times the direct call, which is a floor: the
// message also finds its window by handle and passes through the window
// procedure's dispatch; a posted one within 1.2 times the toolkit's posting,
// which it is built on.

#include "bench/platform/PairedRounds.h"

#include "platform/window/Application.h"
#include "platform/window/Wnd.h"

#include <QCoreApplication>
#include <QEvent>

namespace platformbench
{
namespace
{
constexpr UINT kAdd = WM_APP + 7;
constexpr UINT kWake = WM_APP + 3;

// What a handler does: a little work on the arguments.
class Handler
{
public:
    virtual ~Handler() = default;
    [[gnu::noinline]] virtual LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
};

LRESULT Handler::Handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    return message == kAdd ? static_cast<LRESULT>(wParam) + lParam : 0;
}

// The compiler may not know which handler (or window) it calls: a real virtual call each time.
template <class T> T* Opaque(T* object)
{
    asm volatile("" : "+r"(object));
    return object;
}

// The same handler as a window procedure, the way the program's windows answer messages.
class CAddingWnd : public CWnd
{
public:
    int m_woken = 0;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == kAdd)
            return static_cast<LRESULT>(wParam) + lParam;
        if (message == kWake)
        {
            ++m_woken;
            return 0;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

// Kept out of line so the call stays a virtual call through a pointer.
[[gnu::noinline]] Handler* MakeHandler()
{
    static Handler handler;
    return &handler;
}

constexpr int kCalls = 100000;

void SendMessageSameThread(benchmark::State& state)
{
    EnsureGuiApplication();
    CAddingWnd wnd;
    wnd.CreateEx(0, nullptr, "", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0);
    Handler* handler = MakeHandler();
    LRESULT sum = 0;
    PairedRounds(
        state,
        [&]
        {
            for (int i = 0; i < kCalls; ++i)
                sum += Opaque<CWnd>(&wnd)->SendMessage(kAdd, static_cast<WPARAM>(i), 1);
        },
        [&]
        {
            for (int i = 0; i < kCalls; ++i)
                sum += Opaque(handler)->Handle(kAdd, static_cast<WPARAM>(i), 1);
        },
        2.0);
    benchmark::DoNotOptimize(sum);
    wnd.DestroyWindow();
}
BENCHMARK(SendMessageSameThread)->Unit(benchmark::kMillisecond);

class Receiver : public QObject
{
public:
    static QEvent::Type Type()
    {
        static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
        return type;
    }
    int m_received = 0;
    bool event(QEvent* e) override
    {
        if (e->type() != Type())
            return QObject::event(e);
        ++m_received;
        return true;
    }
};

constexpr int kPosts = 10000;

// Posting and delivering 10,000 wake-ups.
void PostMessageRound(benchmark::State& state)
{
    EnsureGuiApplication();
    CAddingWnd wnd;
    wnd.CreateEx(0, nullptr, "", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0);
    Receiver receiver;
    PairedRounds(
        state,
        [&]
        {
            for (int i = 0; i < kPosts; ++i)
                wnd.PostMessage(kWake, static_cast<WPARAM>(i));
            QCoreApplication::sendPostedEvents();
        },
        [&]
        {
            for (int i = 0; i < kPosts; ++i)
                QCoreApplication::postEvent(&receiver, new QEvent(Receiver::Type()));
            QCoreApplication::sendPostedEvents();
        },
        1.2);
    if (wnd.m_woken != receiver.m_received)
        state.SkipWithError("not every message was delivered");
    wnd.DestroyWindow();
}
BENCHMARK(PostMessageRound)->Unit(benchmark::kMillisecond);
} // namespace
} // namespace platformbench
