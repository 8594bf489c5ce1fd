/*
 * Checks how a hosts file and the built-in settings combine into a list of hosts for each segment,
 * how one host is picked and made into a URL, and what is written back. Each test gets its own
 * temporary folder, with settings that name two built-in hosts for data and two for auth, so a
 * keeper without additions counts 2 in each. A keeper reads the file when it is made and writes it
 * when it is destroyed, which is why two tests hold it in an inner scope and look at the file
 * afterwards.
 */
#include "dataservice/HostKeeper.h"

#include "core/util/DateTime.h"
#include "dataservice/DataServiceClient.h"
#include "platform/system/Settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace hostkeeper_test
{
namespace fs = std::filesystem;

// A fixed clock, in seconds, so that the time line written at exit can be compared exactly.
constexpr std::int32_t kNow = 1700000000;

// Owns the folder, the settings and the file path that the keepers of one test share.
class HostKeeperTest : public testing::Test
{
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "kv-hosts-XXXXXX").string();
        // mkdtemp fills in the six X characters in place, so the pattern must be a writable string
        // and holds the real folder name only after the call.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        file = folder + "/hosts.ini";
        settings = std::make_unique<CSettingsStore>(folder + "/settings.ini");
        // A host name and a numeric address per segment: these are the two entries behind every
        // count of 2 in the tests.
        settings->WriteProfileString(DATASERVICE_SECTION, HOSTKEEPER_DATA_HOST, "data.builtin.example");
        settings->WriteProfileString(DATASERVICE_SECTION, HOSTKEEPER_DATA_ADDRESS, "198.51.100.1");
        settings->WriteProfileString(DATASERVICE_SECTION, HOSTKEEPER_AUTH_HOST, "auth.builtin.example");
        settings->WriteProfileString(DATASERVICE_SECTION, HOSTKEEPER_AUTH_ADDRESS, "198.51.100.2");
    }
    void TearDown() override
    {
        std::error_code ignored;
        // Undoes the read-only mode that one test sets. The error_code overloads do not throw when
        // a test never made the file.
        fs::permissions(file, fs::perms::owner_write, fs::perm_options::add, ignored);
        fs::remove_all(folder, ignored);
    }

    // The keeper is given a raw pointer to the settings, so a test must let go of it before the
    // fixture does.
    std::unique_ptr<HostKeeper> MakeKeeper()
    {
        HostKeeperEnvironment environment;
        environment.settings = settings.get();
        environment.file = file;
        environment.now = [] { return kNow; };
        return std::make_unique<HostKeeper>(environment);
    }
    // Binary mode keeps \r\n and \n as they are given, which the cases with line ends depend on.
    void WriteFile(const std::string& text) const { std::ofstream(file, std::ios::binary) << text; }
    std::string ReadFile() const
    {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::string folder;
    std::string file;
    std::unique_ptr<CSettingsStore> settings;
};
} // namespace hostkeeper_test

using hostkeeper_test::HostKeeperTest;
using hostkeeper_test::kNow;
namespace fs = std::filesystem;

// What a hosts file adds to each segment, and what is written back at exit
// (the user's hosts only, then the time line; nothing when there are none).
TEST_F(HostKeeperTest, HostsFileLinesAndWhatIsWrittenBack)
{
    struct Case
    {
        const char* name;
        const char* text;
        // Both counts include the two built-in hosts, so 3 means that the file added one.
        int dataHosts;
        int authHosts;
        const char* written; // without the time line; null: the file is left as it was
    };
    // In the quoted case HOST3C and HOST5E raise data from 2 to 4, and AUTH_HOST4D raises auth
    // from 2 to 3. The output drops quotes, blanks and carriage returns and puts the data hosts
    // before the auth hosts. HOST8Y is a key that a built-in host already holds, so the file's
    // line takes its place and the count stays 2.
    const Case cases[] = {
        {"one host in each segment", "HOST1A=data1.example\nAUTH_HOST2B=auth2.example\n", 3, 3,
         "HOST1A=data1.example\nAUTH_HOST2B=auth2.example\n"},
        {"an empty value adds nothing", "HOST1A=\nAUTH_HOST1A=  \n", 2, 2, nullptr},
        {"a later key replaces an earlier one", "HOST1A=first.example\nHOST1A=second.example\n", 3, 2,
         "HOST1A=second.example\n"},
        {"quoted values and line ends",
         "HOST3C=\"q.example\"\r\nAUTH_HOST4D='a.example'\r\nHOST5E= s.example \n", 4, 3,
         "HOST3C=q.example\nHOST5E=s.example\nAUTH_HOST4D=a.example\n"},
        {"keys must start the line", " HOST1A=x.example\nXHOST1B=y.example\n#AUTH_HOST1C=z.example\n", 2, 2,
         nullptr},
        {"only digits 1-9 and letters A-Y", "HOST1Z=x.example\nHOST0A=y.example\nhost1a=z.example\n", 2, 2,
         nullptr},
        {"a value that is no plain host",
         "HOST1A=evil.example/path?q\nHOST1B=user@evil.example\nHOST1C=a b\n", 2, 2, nullptr},
        {"host with a port", "HOST9Y=[::1]:8443\n", 3, 2, "HOST9Y=[::1]:8443\n"},
        {"the built-in keys replaced by the file", "HOST8Y=mine.example\n", 2, 2, "HOST8Y=mine.example\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        WriteFile(c.text);
        {
            // The keeper must be gone before the file is read below, since its destruction does
            // the writing.
            auto keeper = MakeKeeper();
            EXPECT_EQ(keeper->GetHostCount(""), c.dataHosts);
            // A segment name is matched without regard to case, while the keys in the file are
            // not: host1a is ignored above.
            EXPECT_EQ(keeper->GetHostCount("auth_"), c.authHosts);
            EXPECT_EQ(keeper->FormatHostLines(), c.written ? c.written : "");
        }
        // When no line was accepted, the whole original text must survive, rejected lines
        // included.
        const std::string expected = c.written
                                         ? std::string(c.written) + "time=" + FormatDateAndTime(kNow, false)
                                         : std::string(c.text);
        EXPECT_EQ(ReadFile(), expected);
        EXPECT_EQ(ReadFile().find("builtin"), std::string::npos);
    }
}

TEST_F(HostKeeperTest, AReadOnlyOrMissingFileIsLeftAlone)
{
    {
        auto keeper = MakeKeeper(); // no file: built-in hosts only, nothing written
        EXPECT_EQ(keeper->GetHostCount(""), 2);
        EXPECT_FALSE(keeper->IsFileReadOnly());
    }
    EXPECT_FALSE(fs::exists(file));

    WriteFile("HOST1A=data1.example\n");
    fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    {
        auto keeper = MakeKeeper();
        EXPECT_TRUE(keeper->IsFileReadOnly());
        EXPECT_EQ(keeper->GetHostCount(""), 3);
        // Gives the keeper one more host to save, so an unchanged file proves that the read-only
        // mode was respected.
        keeper->AddHostLine("HOST2A=data2.example", HOST_KEY_BASE);
    }
    EXPECT_EQ(ReadFile(), "HOST1A=data1.example\n");
}

TEST_F(HostKeeperTest, HostsArePickedByAvailabilityKeyDigitAndUse)
{
    // The lowest digit is preferred, so the HOST2 pair comes before HOST3, and the built-in hosts
    // come after both.
    WriteFile("HOST2A=two-a.example\nHOST2B=two-b.example\nHOST3A=three.example\n");
    auto keeper = MakeKeeper();
    // The two digit-2 hosts take turns, the others wait.
    const std::string first = keeper->GetHost("");
    const std::string second = keeper->GetHost("");
    EXPECT_NE(first, second);
    EXPECT_TRUE(first == "two-a.example" || first == "two-b.example") << first;
    EXPECT_TRUE(second == "two-a.example" || second == "two-b.example") << second;
    // Among equals the least used host is next, so the third call returns to the first one.
    EXPECT_EQ(keeper->GetHost(""), first);

    keeper->SetAvailable("two-a.example", false);
    keeper->SetAvailable("two-b.example", false);
    // A host that was never marked either way can still be picked, but it does not become the
    // server text until it is marked available.
    EXPECT_EQ(keeper->GetHost(""), "three.example");
    EXPECT_EQ(keeper->GetDataServerText(), "") << "only an available host becomes the text";
    keeper->SetAllAvailable(false);
    // rfind with position 0 tests for a prefix, as either of the two hosts may be next.
    EXPECT_EQ(keeper->GetHost("").rfind("two-", 0), 0u) << "all unavailable: the key digit decides again";
    keeper->SetAvailable("data.builtin.example", true);
    // Availability outranks the key digit: the only available host wins although digits 2 and 3
    // come before it.
    EXPECT_EQ(keeper->GetHost(""), "data.builtin.example");
    EXPECT_EQ(keeper->GetDataServerText(), "data.builtin.example");

    EXPECT_EQ(keeper->GetHost("AUTH_"), "auth.builtin.example");
    // An unknown segment gives an empty name and a count of 0.
    EXPECT_EQ(keeper->GetHost("OTHER_"), "");
    EXPECT_EQ(keeper->GetHostCount("OTHER_"), 0);
}

TEST_F(HostKeeperTest, UrlsAreSecureForBothSegments)
{
    auto keeper = MakeKeeper();
    // Digit 1 comes before the built-in hosts, which makes the host in the URLs below predictable.
    keeper->AddHostLine("HOST1A=data1.example", HOST_KEY_BASE);
    keeper->AddHostLine("AUTH_HOST1A=auth1.example", HOST_KEY_BASE);
    EXPECT_EQ(keeper->BuildUrl("data/quotes", ""), "https://data1.example/data/quotes");
    EXPECT_EQ(keeper->BuildUrl("authorization/login", AUTH_SEGMENT),
              "https://auth1.example/authorization/login");
    // A null segment returns the path unchanged, whereas an unknown segment gives an empty URL.
    EXPECT_EQ(keeper->BuildUrl("data/quotes", nullptr), "data/quotes");
    EXPECT_EQ(keeper->BuildUrl("data/quotes", "OTHER_"), "");

    // Judges the line as if it were to be added, but keeps nothing: the count of 3 is the built-in
    // pair plus auth1.example.
    EXPECT_TRUE(keeper->HasHostLine("AUTH_HOST2C=x.example", HOST_KEY_BASE));
    EXPECT_FALSE(keeper->HasHostLine("AUTH_HOST2C=", HOST_KEY_BASE));
    EXPECT_EQ(keeper->GetHostCount(AUTH_SEGMENT), 3) << "asking stores nothing";

    // Drops the added hosts and keeps the built-in pair, so there is nothing left to write.
    keeper->ResetToDefaults();
    EXPECT_EQ(keeper->GetHostCount(""), 2);
    EXPECT_EQ(keeper->GetHostCount(AUTH_SEGMENT), 2);
    EXPECT_EQ(keeper->FormatHostLines(), "");
}
