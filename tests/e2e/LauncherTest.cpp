// The launcher's decisions: whose settings these are, which redirects it
// follows, and that its authority outlives a run.

#include "platform/system/Crypto.h"
#include "platform/system/HttpClient.h"
#include "platform/system/Settings.h"
#include "tests/peers/TestCertificates.h"
#include "tests/peers/TestHttpServer.h"
#include "tools/demo/DemoPeers.h"
#include "tools/demo/DemoStart.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace
{
// A folder of its own for each object, named by a fresh UUID so that tests running side by side do
// not meet. The destructor also removes it when a failed ASSERT leaves the test early.
struct Folder
{
    Folder() : path((std::filesystem::temp_directory_path() / ("kv-launcher-" + NewUuid())).string())
    {
        std::filesystem::create_directories(path);
    }
    ~Folder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::string path;
};

// Reads in binary so that comparisons see the exact bytes. A file that cannot be opened gives an
// empty string, so callers check `ok` first.
std::string FileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Each case writes only the entries it names: a null host or a mark of -1 leaves that entry
// absent. The same host counts as real with no mark and with a mark of 0, so a zero mark has to be
// treated like a missing one.
TEST(Launcher, RealSettingsAreANamedServiceTheLauncherDidNotWrite)
{
    struct Case
    {
        const char* host;
        int mark; // -1: absent
        bool real;
    };
    const Case cases[] = {
        {nullptr, -1, false},           // a fresh user
        {"data.example.com", -1, true}, // the user's own service
        {"127.0.0.1", 1, false},        // written for the fake peers
        {"data.example.com", 0, true},  // a mark cleared by hand
    };
    for (const Case& c : cases)
    {
        // A new store per case, so no host or mark carries over from the case before.
        Folder folder;
        CSettingsStore settings(folder.path + "/settings.ini");
        if (c.host != nullptr)
            settings.WriteProfileString("DataService", "Host", c.host);
        if (c.mark >= 0)
            settings.WriteProfileInt(DEMO_SECTION, DEMO_PEERS, c.mark);
        EXPECT_EQ(HasRealServiceSettings(settings), c.real) << (c.host ? c.host : "(none)") << " " << c.mark;
    }
}

// Two servers play the sign-in: `page` answers over https with redirects, and `listener` stands
// for the program waiting on plain http. `delivered` counts the requests that reach the listener,
// which shows whether a redirect was really followed and not just reported as such.
TEST(Launcher, FollowsOnlyRedirectsBackToThisMachine)
{
    Folder folder;
    const TestCertificates certificates = MakeTestCertificates(folder.path + "/authority");
    ASSERT_TRUE(certificates.ok) << certificates.error;
    TestHttpServer listener;
    int delivered = 0;
    listener.Handle("/back",
                    [&delivered](const TestHttpRequest&)
                    {
                        ++delivered;
                        return TestHttpResponse{};
                    });
    ASSERT_TRUE(listener.Start());
    TestHttpServer page(certificates.serverCertFile, certificates.serverKeyFile);
    auto redirectTo = [](std::string location)
    {
        // The handler keeps its own copy of the location, as it runs long after this call has
        // returned.
        return [location](const TestHttpRequest&)
        {
            TestHttpResponse response;
            response.status = 302;
            response.headers = {{"Location", location}};
            return response;
        };
    };
    // The port is known only once the listener has started, hence the order.
    const std::string back = "http://localhost:" + std::to_string(listener.Port()) + "/back?code=1";
    page.Handle("/loopback", redirectTo(back));
    page.Handle("/elsewhere", redirectTo("http://signin.example.com:8080/back?code=1"));
    page.Handle("/page", [](const TestHttpRequest&) { return TestHttpResponse{}; });
    ASSERT_TRUE(page.Start());
    // The page's certificate comes from this test's own authority, which the client must know
    // before the https requests below.
    SetHttpExtraCaFile(certificates.caCertFile);

    const std::string base = "https://127.0.0.1:" + std::to_string(page.Port());
    std::string error;
    EXPECT_TRUE(FollowSignInRedirect(base + "/loopback?state=s", &error)) << error;
    EXPECT_EQ(delivered, 1);
    EXPECT_FALSE(FollowSignInRedirect(base + "/elsewhere", &error));
    EXPECT_FALSE(FollowSignInRedirect(base + "/page", &error)) << "no redirect at all";
    EXPECT_FALSE(
        FollowSignInRedirect("http://127.0.0.1:" + std::to_string(page.Port()) + "/loopback", &error))
        << "only https sign-in pages";
    // Still 1 from the first redirect: none of the three refused calls reached the listener.
    EXPECT_EQ(delivered, 1);
    SetHttpExtraCaFile("");
}

TEST(Launcher, KeepsItsAuthorityBetweenRuns)
{
    Folder folder;
    const std::string authority = folder.path + "/authority";
    const TestCertificates first = LoadOrMakeTestCertificates(authority, 3650);
    ASSERT_TRUE(first.ok) << first.error;
    const std::string ca = FileText(first.caCertFile);
    const TestCertificates second = LoadOrMakeTestCertificates(authority, 3650);
    ASSERT_TRUE(second.ok);
    // Compares contents, not paths, since a remade certificate could sit under the same file name.
    EXPECT_EQ(FileText(second.caCertFile), ca);

    // A damaged authority is made afresh.
    std::ofstream(first.caCertFile, std::ios::trunc) << "not a certificate";
    // The temporary stream above closes at the end of its statement, so the damaged text is on
    // disk before this call.
    const TestCertificates third = LoadOrMakeTestCertificates(authority, 3650);
    ASSERT_TRUE(third.ok);
    EXPECT_NE(FileText(third.caCertFile), ca);
    EXPECT_NE(FileText(third.caCertFile), "not a certificate");
}
} // namespace

// The accepted range is 1 to 86400, checked at both ends by 0 and 86401. The whole text has to be
// the number, so "90s" and " 90" are refused instead of read as 90, and 99999999999, too large for
// a 32-bit int, must not wrap into range.
TEST(Launcher, TakesTheBrokersTokenLifeFromTheEnvironmentOnlyAsWholeSeconds)
{
    const struct
    {
        const char* text;
        std::optional<int> seconds;
    } cases[] = {
        {"90", 90},
        {"1", 1},
        {"86400", 86400},
        {"0", std::nullopt},
        {"-5", std::nullopt},
        {"86401", std::nullopt},
        {"1e3", std::nullopt},
        {"90s", std::nullopt},
        {"", std::nullopt},
        {" 90", std::nullopt},
        {"99999999999", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseTokenLifetime(c.text), c.seconds) << '"' << c.text << '"';
    // getenv returns null for a variable that is not set.
    EXPECT_EQ(ParseTokenLifetime(nullptr), std::nullopt);
}
