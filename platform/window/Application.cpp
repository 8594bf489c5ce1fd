#include "platform/window/Application.h"

#include "platform/window/Wnd.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QThread>

#include <atomic>
#include <mutex>

namespace app_detail
{
int g_argc = 1;
char g_arg0[] = "kvchart";
char* g_argv[] = {g_arg0, nullptr};

CWinApp* g_app = nullptr;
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
} // namespace app_detail

void EnsureGuiApplication()
{
    if (QCoreApplication::instance() == nullptr)
    {
        new QApplication(app_detail::g_argc, app_detail::g_argv); // lives for the whole process
        // Windows hide when destroyed; only the main window ends the program.
        QApplication::setQuitOnLastWindowClosed(false);
        app_detail::TaskReceiver();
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
    QCoreApplication::postEvent(app_detail::TaskReceiver(), new app_detail::UiTaskEvent(std::move(task)));
}

void PostQuitMessage(int exitCode)
{
    app_detail::g_exitCode = exitCode;
    app_detail::g_quitRequested = true;
    if (QCoreApplication::instance() == nullptr)
        return;
    if (IsUiThread())
        QCoreApplication::exit(exitCode);
    else
        PostToUiThread([exitCode] { QCoreApplication::exit(exitCode); });
}

CWinApp::CWinApp()
{
    app_detail::g_app = this;
}

CWinApp::~CWinApp()
{
    if (app_detail::g_app == this)
        app_detail::g_app = nullptr;
}

BOOL CWinApp::InitInstance()
{
    return TRUE;
}

int CWinApp::Run()
{
    EnsureGuiApplication();
    if (!app_detail::g_quitRequested)
        QApplication::exec();
    app_detail::g_quitRequested = false;
    return ExitInstance();
}

int CWinApp::ExitInstance()
{
    return app_detail::g_exitCode;
}

CWinApp* AfxGetApp()
{
    return app_detail::g_app;
}

CWnd* AfxGetMainWnd()
{
    return app_detail::g_app != nullptr ? app_detail::g_app->m_pMainWnd : nullptr;
}

int AfxWinMain()
{
    EnsureGuiApplication();
    CWinApp* app = AfxGetApp();
    if (app == nullptr)
        return -1;
    if (!app->InitInstance())
    {
        if (app->m_pMainWnd != nullptr)
            app->m_pMainWnd->DestroyWindow();
        return app->ExitInstance();
    }
    return app->Run();
}
