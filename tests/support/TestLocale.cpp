#include "tests/support/TestLocale.h"

#include <clocale>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <locale.h>
#include <mutex>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace test_locale
{
namespace
{
namespace fs = std::filesystem;

bool Available(const std::string& name)
{
    const locale_t locale = newlocale(LC_ALL_MASK, name.c_str(), static_cast<locale_t>(nullptr));
    if (locale == static_cast<locale_t>(nullptr))
        return false;
    freelocale(locale);
    return true;
}

// localedef -i de_DE -f UTF-8 <folder>/de_DE.UTF-8, quietly.
bool Compile(const std::string& name, const std::string& folder)
{
    const auto dot = name.find('.');
    if (dot == std::string::npos)
        return false;
    std::string program = "localedef";
    std::string inputFlag = "-i", input = name.substr(0, dot);
    std::string charmapFlag = "-f", charmap = name.substr(dot + 1);
    std::string output = folder + "/" + name;
    char* argv[] = {program.data(), inputFlag.data(), input.data(), charmapFlag.data(),
                    charmap.data(), output.data(),    nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return false;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
    {
    }
    // localedef reports warnings with status 1 but still writes the locale.
    return WIFEXITED(status) && WEXITSTATUS(status) <= 1;
}

// Compiled locales are kept beside the test programs, so that every test
// process of a build (each test runs in a process of its own) compiles a
// locale once at most.
fs::path CacheFolder()
{
    std::error_code ec;
    const fs::path program = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : program.parent_path() / "test-locales";
}

// <cache>/<name>/<name>: the folder LOCPATH names for the locale. It appears
// whole or not at all (compiled aside, then renamed), so test processes that
// compile the same locale at once never see half of one.
fs::path CompiledFolder(const std::string& name)
{
    const fs::path cache = CacheFolder();
    if (cache.empty())
        return {};
    const fs::path folder = cache / name;
    std::error_code ec;
    if (fs::is_directory(folder / name, ec))
        return folder;
    const fs::path aside = cache / (name + ".tmp-" + std::to_string(::getpid()));
    fs::create_directories(aside, ec);
    if (ec || !Compile(name, aside.string()))
    {
        fs::remove_all(aside, ec);
        return {};
    }
    fs::rename(aside, folder, ec);
    if (ec) // another process was first
        fs::remove_all(aside, ec);
    return fs::is_directory(folder / name, ec) ? folder : fs::path();
}
} // namespace

// The C library remembers a locale it did not find under a LOCPATH, so
// LOCPATH grows by the new folder: the longer path is looked up afresh.
bool EnsureLocale(const std::string& name)
{
    static std::mutex mutex;
    std::lock_guard guard(mutex);
    if (Available(name))
        return true;
    const fs::path folder = CompiledFolder(name);
    if (folder.empty())
        return false;
    const char* path = std::getenv("LOCPATH");
    const std::string paths =
        path != nullptr && *path != '\0' ? std::string(path) + ":" + folder.string() : folder.string();
    setenv("LOCPATH", paths.c_str(), 1);
    return Available(name);
}

ScopedLocale::ScopedLocale(const std::string& name)
{
    if (const char* current = std::setlocale(LC_ALL, nullptr))
        m_previous = current;
    m_set = EnsureLocale(name) && std::setlocale(LC_ALL, name.c_str()) != nullptr;
}

ScopedLocale::~ScopedLocale()
{
    if (m_set)
        std::setlocale(LC_ALL, m_previous.c_str());
}
} // namespace test_locale
