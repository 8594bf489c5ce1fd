/*
 * Creates the Qt application on demand and lets a caller wait while events keep being handled.
 * PumpEvents is the same wait with a condition that stays false, so it runs to its time limit.
 */
#include "platform/Application.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>

namespace
{
// QApplication keeps referring to argc and argv, so they need static storage.
int g_argc = 1;
char g_arg0[] = "kvchart";
char* g_argv[] = {g_arg0, nullptr};
} // namespace

void EnsureGuiApplication()
{
    if (QCoreApplication::instance() == nullptr)
        new QApplication(g_argc, g_argv); // lives for the whole process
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
        // With a timeout of 0 the loop leaves here before handling an event.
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
