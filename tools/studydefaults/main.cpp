// Build step: writes the factory default-settings file of every study
// from the study's own built-in defaults into the given folder.

#include "studies/framework/StudyDefaults.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

// Studies whose settings lay out text make fontconfig load its configuration, which it
// keeps for the whole process; the leak checker of a sanitizer build is not to count it.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    // A build step has no screen: some studies' defaults measure text, which needs the
    // toolkit, so it runs headless unless told otherwise.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const std::string folder = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec)
    {
        std::fprintf(stderr, "cannot create %s: %s\n", folder.c_str(), ec.message().c_str());
        return 1;
    }
    std::vector<std::string> written;
    std::string error;
    if (!WriteFactoryDefaults(GetShippedStudyDefaults(), folder, written, error))
    {
        std::fprintf(stderr, "cannot write the factory defaults: %s\n", error.c_str());
        return 1;
    }
    std::printf("%zu factory default files written to %s\n", written.size(), folder.c_str());
    return 0;
}
