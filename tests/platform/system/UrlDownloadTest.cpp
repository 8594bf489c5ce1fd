/*
 * Downloads from a local HTTPS server into a temporary folder and checks what is left on disk. The
 * fixture starts the server with a test certificate, makes the HTTP client accept its issuer, and
 * creates the folder; teardown undoes this in turn. Each test installs a handler for a path or
 * passes a bad address, calls DownloadUrlToFile, then compares the outcome with the presence of
 * the target and of its ".part" companion.
 */
#include "platform/system/UrlDownload.h"
#include "platform/system/HttpClient.h"
#include "tests/peers/TestCertificates.h"
#include "tests/peers/TestHttpServer.h"
#include "tests/platform/system/SvcTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

namespace download_test
{
namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class UrlDownloadTest : public testing::Test
{
protected:
    void SetUp() override
    {
        const TestCertificates& certificates = SharedTestCertificates();
        ASSERT_TRUE(certificates.ok) << certificates.error;
        server_ = std::make_unique<TestHttpServer>(certificates.serverCertFile, certificates.serverKeyFile);
        ASSERT_TRUE(server_->Start());
        // The server's certificate comes from a test authority, so the client needs that
        // authority's file before the first request. The setting is global to the client, which is
        // why TearDown clears it.
        SetHttpExtraCaFile(certificates.caCertFile);
        // The process id keeps test processes that run at the same time out of each other's
        // folder. Removing the folder first clears what an earlier run with the same id may have
        // left.
        folder_ = fs::temp_directory_path() / ("kv-download-" + std::to_string(::getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override
    {
        SetHttpExtraCaFile("");
        server_->Stop();
        fs::remove_all(folder_);
    }
    std::string Url(const std::string& path) const
    {
        // The port is read from the running server, so this may be called only after SetUp has
        // started it.
        return "https://127.0.0.1:" + std::to_string(server_->Port()) + path;
    }
    std::string Target() const { return (folder_ / "Setup.bin").string(); }

    std::unique_ptr<TestHttpServer> server_;
    fs::path folder_;

private:
    // As a member it is constructed before SetUp and destroyed after TearDown, so the variable
    // covers the whole life of the server.
    svc_test::ScopedEnv noProxy_{"no_proxy", std::string("127.0.0.1,localhost")};
};
} // namespace download_test

using download_test::UrlDownloadTest;
namespace fs = std::filesystem;

// Whatever ends a download early leaves no file behind, not even the partial one.
TEST_F(UrlDownloadTest, OnlyAWholeReplyBecomesTheFile)
{
    const std::string body(200000, 'x');
    struct Case
    {
        const char* name;
        TestHttpResponse response;
        UrlDownloadResult result;
        // Cases that give no fourth value keep this default; "too large" sets 1000, far below its
        // body of 200000 bytes.
        std::uint64_t limit = URL_DOWNLOAD_DEFAULT_LIMIT;
    };
    TestHttpResponse whole;
    whole.body = body;
    TestHttpResponse cutShort = whole;
    // Announces 400000 bytes but sends 200000, so the connection ends before the promised length
    // is reached.
    cutShort.contentLength = static_cast<long long>(body.size()) * 2;
    TestHttpResponse missing;
    missing.status = 404;
    missing.body = "not here";
    TestHttpResponse dropped;
    dropped.closeWithoutReply = true;
    const Case cases[] = {
        {"whole", whole, UrlDownloadResult::Complete},
        {"cut short", cutShort, UrlDownloadResult::Failed},
        {"not found", missing, UrlDownloadResult::Failed},
        {"dropped", dropped, UrlDownloadResult::Failed},
        {"too large", whole, UrlDownloadResult::Failed, 1000},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The file of a completed case would otherwise still be there and make a failing case look
        // as if it had written one.
        fs::remove(Target());
        // The handler captures its own copy, so it does not depend on the loop variable when the
        // server calls it.
        const TestHttpResponse response = c.response;
        server_->Handle("/file", [response](const TestHttpRequest&) { return response; });
        const UrlDownloadOutcome outcome = DownloadUrlToFile(
            Url("/file"), Target(), [](std::uint64_t, std::uint64_t) { return true; }, c.limit);
        EXPECT_EQ(outcome.result, c.result);
        // An error text and a completed download exclude each other: every failing case has to
        // explain itself.
        EXPECT_EQ(outcome.error.empty(), c.result == UrlDownloadResult::Complete) << outcome.error;
        EXPECT_EQ(fs::exists(Target()), c.result == UrlDownloadResult::Complete);
        EXPECT_FALSE(fs::exists(Target() + ".part"));
        if (c.result == UrlDownloadResult::Complete)
        {
            EXPECT_EQ(download_test::ReadFile(Target()), body);
        }
    }
}

TEST_F(UrlDownloadTest, ProgressSeesTheAnnouncedLengthAndCanAbort)
{
    TestHttpResponse slow;
    slow.body = std::string(100000, 'y');
    slow.delayMidBodyMs = 30000; // Stop interrupts the pause
    server_->Handle("/slow", [slow](const TestHttpRequest&) { return slow; });
    std::uint64_t lastTotal = 0;
    std::uint64_t lastReceived = 0;
    const UrlDownloadOutcome outcome = DownloadUrlToFile(Url("/slow"), Target(),
                                                         [&](std::uint64_t received, std::uint64_t total)
                                                         {
                                                             lastTotal = total;
                                                             lastReceived = received;
                                                             // Goes on while nothing has arrived and stops at the
                                                             // first report with data. The server is then still
                                                             // pausing in mid body, so the abort hits a partly
                                                             // received file.
                                                             return received == 0;
                                                         });
    EXPECT_EQ(outcome.result, UrlDownloadResult::Aborted);
    EXPECT_EQ(lastTotal, 100000u);
    EXPECT_GT(lastReceived, 0u);
    EXPECT_FALSE(fs::exists(Target()));
    EXPECT_FALSE(fs::exists(Target() + ".part"));
}

TEST_F(UrlDownloadTest, OnlySecureAddressesAreFetched)
{
    for (const char* url : {"http://127.0.0.1/file", "file:///etc/passwd", "ftp://127.0.0.1/file", ""})
    {
        // The target path is valid and no progress callback is given, which leaves the address as
        // the reason for the failure.
        const UrlDownloadOutcome outcome = DownloadUrlToFile(url, Target(), {});
        EXPECT_EQ(outcome.result, UrlDownloadResult::Failed) << url;
        EXPECT_FALSE(fs::exists(Target())) << url;
    }
    EXPECT_EQ(server_->RequestCount(), 0);
}
