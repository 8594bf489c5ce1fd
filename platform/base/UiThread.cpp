#include "platform/base/UiThread.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QThread>

#include <atomic>
#include <clocale>
#include <mutex>

namespace ui_thread_detail
{
int g_argc = 1;
char g_arg0[] = "kvchart";
char* g_argv[] = {g_arg0, nullptr};

std::atomic<bool> g_quitRequested{false};
std::atomic<int> g_exitCode{0};

// Carries a task to the UI thread; posted events to one receiver keep their order.
class UiTaskEvent : public QEvent
{
public:
    static QEvent::Type TaskType()
    {
        static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
        return type;
    }
    explicit UiTaskEvent(std::function<void()> task) : QEvent(TaskType()), m_task(std::move(task)) {}
    void Run() { m_task(); }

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
        return;
    if (IsUiThread())
        QCoreApplication::exit(exitCode);
    else
        PostToUiThread([exitCode] { QCoreApplication::exit(exitCode); });
}

bool ui_thread_detail::QuitRequested()
{
    return g_quitRequested;
}

void ui_thread_detail::ClearQuitRequest()
{
    g_quitRequested = false;
}

int ui_thread_detail::QuitExitCode()
{
    return g_exitCode;
}
