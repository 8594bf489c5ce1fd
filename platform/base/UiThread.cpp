#include "platform/base/UiThread.h"

#include "platform/base/detail/TsanHandOver.h"
#include "platform/base/detail/UiThreadState.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QThread>

#include <atomic>
#include <clocale>
#include <cstdlib>
#include <mutex>
#include <string>

namespace ui_thread_detail
{
int g_argc = 1;
char g_arg0[] = "kvchart";
char* g_argv[] = {g_arg0, nullptr};

std::atomic<bool> g_quitRequested{false};
std::atomic<int> g_exitCode{0};
// Bumped when a quit request is served, so a quit still in the queue from an
// earlier request cannot end a later loop.
std::atomic<unsigned> g_quitGeneration{0};
// Whether the current request has reached the loops (they were told to end).
std::atomic<bool> g_quitServed{false};
// Whether the application object's message loop runs, and whether the toolkit
// was told to quit while it did not. The toolkit then ends every loop started
// later at once, until its main loop has run again.
bool g_mainLoopRunning = false;
bool g_toolkitQuitOutsideMainLoop = false;

// The UI thread, known without asking the toolkit: set once by the thread that
// creates the application; other threads learn they are not it on first ask.
std::atomic<bool> g_appCreatedHere{false};
constinit thread_local bool t_onUiThread = false;

// The scale factor the user asked the toolkit for. The program scales itself
// by the DPI it is told, as a DPI-aware program does, so the toolkit draws at
// device pixels and the factor goes into the reported DPI instead.
double g_userScale = 1.0;

void TakeOverToolkitScaling()
{
    if (const char* factor = std::getenv("QT_SCALE_FACTOR"); factor != nullptr && *factor != '\0')
    {
        // Parsed without the locale: the toolkit's own reading is locale-free too.
        const double value = QByteArray(factor).toDouble();
        if (value > 0.0)
            g_userScale = value;
        unsetenv("QT_SCALE_FACTOR");
    }
    setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
}

// Carries a task to the UI thread; posted events to one receiver keep their order.
class UiTaskEvent : public QEvent
{
public:
    static QEvent::Type TaskType()
    {
        static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
        return type;
    }
    // The toolkit's queue orders the post before the delivery, but ThreadSanitizer does not
    // see its synchronisation: what the poster did before posting is released with the event
    // and acquired before the task runs.
    explicit UiTaskEvent(std::function<void()> task) : QEvent(TaskType()), m_task(std::move(task))
    {
        tsan_handover::Release(this);
    }
    void Run()
    {
        tsan_handover::Acquire(this);
        m_task();
    }

private:
    std::function<void()> m_task;
};

class UiTaskReceiver : public QObject
{
public:
    bool event(QEvent* e) override
    {
        if (e->type() != UiTaskEvent::TaskType())
            return QObject::event(e);
        static_cast<UiTaskEvent*>(e)->Run();
        return true;
    }
};

UiTaskReceiver* TaskReceiver()
{
    static std::once_flag once;
    static UiTaskReceiver* receiver = nullptr;
    std::call_once(once,
                   []
                   {
                       receiver = new UiTaskReceiver; // lives for the whole process
                       receiver->moveToThread(QCoreApplication::instance()->thread());
                   });
    return receiver;
}
} // namespace ui_thread_detail

void EnsureGuiApplication()
{
    if (QCoreApplication::instance() == nullptr)
    {
        ui_thread_detail::TakeOverToolkitScaling();
        ui_thread_detail::t_onUiThread = true;
        ui_thread_detail::g_appCreatedHere = true;
        new QApplication(ui_thread_detail::g_argc, ui_thread_detail::g_argv); // lives for the whole process
        // The toolkit takes the C library's locale from the environment. Numbers
        // in files, keys and replies are written and read with a '.', so the
        // numeric part stays "C"; text, collation and money follow the user.
        std::setlocale(LC_NUMERIC, "C");
        // Windows hide when destroyed; only the main window ends the program.
        QApplication::setQuitOnLastWindowClosed(false);
        ui_thread_detail::TaskReceiver();
    }
}

bool IsUiThread()
{
    if (ui_thread_detail::t_onUiThread)
        return true;
    if (ui_thread_detail::g_appCreatedHere.load(std::memory_order_acquire))
        return false;
    // An application made outside EnsureGuiApplication: ask the toolkit.
    auto* app = QCoreApplication::instance();
    return app != nullptr && QThread::currentThread() == app->thread();
}

bool PumpEventsUntil(const std::function<bool()>& done, int timeoutMs)
{
    EnsureGuiApplication();
    QElapsedTimer clock;
    clock.start();
    while (!done())
    {
        if (clock.elapsed() >= timeoutMs)
            return done();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

void PumpEvents(int ms)
{
    PumpEventsUntil([] { return false; }, ms);
}

void PostToUiThread(std::function<void()> task)
{
    if (QCoreApplication::instance() == nullptr)
        return; // no UI thread yet: nothing could own the target
    QCoreApplication::postEvent(ui_thread_detail::TaskReceiver(),
                                new ui_thread_detail::UiTaskEvent(std::move(task)));
}

void PostQuitMessage(int exitCode)
{
    ui_thread_detail::g_exitCode = exitCode;
    ui_thread_detail::g_quitRequested = true;
    if (QCoreApplication::instance() == nullptr)
    {
        ui_thread_detail::g_quitServed = true; // no queue yet: nothing is waiting
        return;
    }
    // Queued behind what was posted before, which is served first, as WM_QUIT
    // comes only after the messages already in the queue.
    const unsigned generation = ui_thread_detail::g_quitGeneration.load();
    PostToUiThread(
        [exitCode, generation]
        {
            if (ui_thread_detail::g_quitRequested && ui_thread_detail::g_quitGeneration.load() == generation)
            {
                ui_thread_detail::g_quitServed = true;
                if (!ui_thread_detail::g_mainLoopRunning)
                    ui_thread_detail::g_toolkitQuitOutsideMainLoop = true;
                QCoreApplication::exit(exitCode);
            }
        });
}

bool ui_thread_detail::QuitRequested()
{
    return g_quitRequested;
}

bool ui_thread_detail::QuitServed()
{
    return g_quitRequested && g_quitServed;
}

void ui_thread_detail::ClearQuitRequest()
{
    g_quitRequested = false;
    g_quitServed = false;
    ++g_quitGeneration;
    // Events driven by hand (tests, waits before the main loop) served a quit:
    // one turn of the toolkit's main loop makes it forget, so that a dialog
    // or menu opened later runs its loop instead of ending at once.
    if (g_toolkitQuitOutsideMainLoop && IsUiThread() && QThread::currentThread()->loopLevel() == 0)
    {
        g_toolkitQuitOutsideMainLoop = false;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
        QCoreApplication::exec();
    }
}

void ui_thread_detail::SetMainLoopRunning(bool running)
{
    g_mainLoopRunning = running;
    if (running)
        g_toolkitQuitOutsideMainLoop = false; // the main loop's start forgets an earlier quit
}

double ui_thread_detail::UserScaleFactor()
{
    return g_userScale;
}

int ui_thread_detail::QuitExitCode()
{
    return g_exitCode;
}
