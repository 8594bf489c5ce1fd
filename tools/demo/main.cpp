// Starts the program. Without real service settings it first starts the fake
// data service and the fake broker on loopback with a synthetic market, points
// the settings at them and prints the demo login; with real settings it only
// starts the program, and no fake peer runs.

#include "app/KVChartApp.h"
#include "app/MainFrame.h"
#include "broker/BrokerTime.h"
#include "platform/system/Folders.h"
#include "platform/system/Settings.h"
#include "tests/peers/FakeBroker.h"
#include "tools/demo/DemoPeers.h"
#include "tools/demo/DemoStart.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
// The program itself takes the switches the launcher does not know.
int RunRealProgram(char** argv)
{
    const std::string program = GetProgramFolder() + "kvchart";
    argv[0] = const_cast<char*>(program.c_str());
    execv(program.c_str(), argv);
    std::fprintf(stderr, "The program %s could not be started: %s\n", program.c_str(), std::strerror(errno));
    return 1;
}

// The program, with one chart when its page is empty.
class DemoApp : public CKVChartApp
{
public:
    using CKVChartApp::CKVChartApp;
    BOOL InitInstance() override
    {
        if (!CKVChartApp::InitInstance())
            return FALSE;
        if (CMainFrame* frame = GetMainFrame())
            OpenChartOnEmptyPage(*frame);
        return TRUE;
    }
};
} // namespace

int main(int argc, char** argv)
{
    // Before the fake peers' threads and the program's: see the program's own start.
    UseExchangeTimeZone();
    bool useBrowser = true;
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--no-browser") == 0)
            useBrowser = false;
        else if (std::strcmp(argv[i], "--help") == 0)
        {
            std::printf("usage: %s [--no-browser]\n"
                        "Runs the program against fake peers on this machine until real service\n"
                        "settings are given in %s; then runs the program against them.\n"
                        "KV_DEMO_TOKEN_LIFETIME=<seconds> sets how long the fake broker's access\n"
                        "tokens live (1200 unless set).\n",
                        argv[0], DefaultSettingsPath("kvchart").c_str());
            return 0;
        }
        else
            arguments.emplace_back(argv[i]);
    }

    if (HasRealServiceSettings(GetAppSettings()))
        return RunRealProgram(argv);

    DemoPeers peers;
    std::string error;
    if (!peers.Start(GetConfigFolder() + "/kvchart/demo-authority", 1000, error))
    {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    if (const char* lifetime = std::getenv("KV_DEMO_TOKEN_LIFETIME"))
    {
        // How long the fake broker's access tokens live, so that a run can cross many
        // refreshes in minutes.
        const std::optional<int> seconds = ParseTokenLifetime(lifetime);
        if (!seconds)
        {
            std::fprintf(stderr, "KV_DEMO_TOKEN_LIFETIME must be a whole number of seconds from %d to %d.\n",
                         kMinTokenLifetime, kMaxTokenLifetime);
            return 1;
        }
        peers.Broker().accessLifetime = *seconds;
    }
    peers.WriteSettings(GetAppSettings());
    std::printf("Running against fake peers on 127.0.0.1 with a synthetic market.\n"
                "Demo login: user \"%s\", password \"%s\" (the login dialog shows them).\n",
                peers.UserName().c_str(), peers.Password().c_str());
    std::fflush(stdout);

    SignInRedirects redirects(peers.Broker(), useBrowser, 5000);
    redirects.Install();
    int exitCode = 0;
    {
        DemoApp app(MakeProgramServices());
        app.SetCommandLine(std::move(arguments));
        exitCode = AfxWinMain();
    }
    peers.Stop();
    return exitCode;
}
