/*
 * Checks web addresses and local paths before handing them to one opener, and plays sounds through
 * a separate player process or the desktop's beep. OpenUrl, OpenDocument and OpenFolder each
 * validate their argument, then meet in Hand, where an installed opener takes precedence over the
 * desktop. PlaySound asks an installed player first in the same way. The opener, the player and
 * the process now playing are static objects without a lock, so calls that touch them must not
 * overlap on different threads.
 */
#include "platform/system/Shell.h"

#include "platform/base/UiThread.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include <utility>

namespace shell_detail
{
namespace
{
UrlOpener& Opener()
{
    static UrlOpener opener;
    return opener;
}

SoundPlayer& Player()
{
    static SoundPlayer player;
    return player;
}

bool Hand(const std::string& url)
{
    // A copy, so the function being run stays alive even if it installs another opener meanwhile.
    const UrlOpener opener = Opener();
    if (opener)
        return opener(url);
    EnsureGuiApplication();
    return QDesktopServices::openUrl(QUrl(QString::fromStdString(url), QUrl::StrictMode));
}

bool Fail(std::string* error, const char* why)
{
    if (error != nullptr)
        *error = why;
    return false;
}

// A wave file starts with "RIFF", four size bytes, then "WAVE" at offset 8. A missing, unreadable
// or shorter file gives false too, so PlaySound treats all of these alike.
bool IsWave(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(12);
    return head.size() == 12 && head.startsWith("RIFF") && head.mid(8, 4) == "WAVE";
}

// One sound at a time, as the system's own player does.
QPointer<QProcess>& Current()
{
    // Becomes null by itself once a finished process is deleted, so Stop does not reach a dead
    // object.
    static QPointer<QProcess> current;
    return current;
}

void Stop()
{
    if (QProcess* p = Current().data())
    {
        p->kill();
        p->waitForFinished(1000);
        p->deleteLater();
    }
    Current() = nullptr;
}

BOOL PlayFile(const QString& path, bool wait)
{
    // Looked up before Stop, so that without a player the sound already running goes on.
    const QString player = QStandardPaths::findExecutable(QStringLiteral("aplay"));
    if (player.isEmpty())
        return FALSE;
    Stop();
    auto* process = new QProcess;
    process->setProgram(player);
    // The "--" ends the options: a path beginning with a dash is still read as a file name.
    process->setArguments({QStringLiteral("-q"), QStringLiteral("--"), path});
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start();
    if (!process->waitForStarted(2000))
    {
        delete process;
        return FALSE;
    }
    if (wait)
    {
        // Blocks for at most 60 seconds; deleting a QProcess that still runs kills it, which cuts
        // off a longer sound.
        process->waitForFinished(60000);
        const bool ok = process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0;
        delete process;
        return ok ? TRUE : FALSE;
    }
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    Current() = process;
    return TRUE;
}

BOOL PlayDefault()
{
    EnsureGuiApplication();
    QApplication::beep();
    return TRUE;
}
} // namespace
} // namespace shell_detail

UrlOpener SetUrlOpener(UrlOpener opener)
{
    return std::exchange(shell_detail::Opener(), std::move(opener));
}

bool OpenUrl(const std::string& url, std::string* error)
{
    const QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
    if (!parsed.isValid())
        return shell_detail::Fail(error, "not a valid address");
    const QString scheme = parsed.scheme().toLower();
    if (scheme != QStringLiteral("http") && scheme != QStringLiteral("https"))
        return shell_detail::Fail(error, "only http and https addresses are opened");
    if (parsed.host().isEmpty())
        return shell_detail::Fail(error, "the address has no host");
    // Passes on the parsed form rather than the caller's text, so what is opened is what was
    // checked.
    if (!shell_detail::Hand(parsed.toString(QUrl::FullyEncoded).toStdString()))
        return shell_detail::Fail(error, "the browser could not be started");
    return true;
}

bool OpenDocument(const std::string& path, std::string* error)
{
    const QFileInfo info(QString::fromStdString(path));
    if (!info.exists() || !info.isFile())
        return shell_detail::Fail(error, "the file does not exist");
    // Encoding keeps special characters part of the path when Hand parses the text again: "a
    // b#1.txt" travels as "a%20b%231.txt".
    const QUrl url = QUrl::fromLocalFile(info.absoluteFilePath());
    if (!shell_detail::Hand(url.toString(QUrl::FullyEncoded).toStdString()))
        return shell_detail::Fail(error, "no application could open the file");
    return true;
}

bool OpenFolder(const std::string& path, std::string* error)
{
    const QFileInfo info(QString::fromStdString(path));
    if (!info.exists() || !info.isDir())
        return shell_detail::Fail(error, "the folder does not exist");
    const QUrl url = QUrl::fromLocalFile(info.absoluteFilePath());
    if (!shell_detail::Hand(url.toString(QUrl::FullyEncoded).toStdString()))
        return shell_detail::Fail(error, "no application could show the folder");
    return true;
}

SoundPlayer SetSoundPlayer(SoundPlayer player)
{
    return std::exchange(shell_detail::Player(), std::move(player));
}

BOOL PlaySound(const char* sound, void* /*module*/, DWORD flags)
{
    if (const SoundPlayer player = shell_detail::Player())
        return player(sound, flags);
    if (sound == nullptr || (flags & SND_PURGE))
    {
        shell_detail::Stop();
        return TRUE;
    }
    // SND_SYNC is 0 and cannot be tested for, so waiting is the absence of SND_ASYNC. Flags
    // 0x00020001 mean a file played without waiting.
    const bool wait = !(flags & SND_ASYNC);
    if (flags & SND_FILENAME)
    {
        const QString path = QString::fromUtf8(sound);
        if (shell_detail::IsWave(path))
            return shell_detail::PlayFile(path, wait);
        return (flags & SND_NODEFAULT) ? FALSE : shell_detail::PlayDefault();
    }
    // System sounds have no files of their own here: the desktop's beep stands in.
    return shell_detail::PlayDefault();
}

BOOL MessageBeep(UINT /*type*/)
{
    return shell_detail::PlayDefault();
}
