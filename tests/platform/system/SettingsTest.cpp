/*
 * Checks the settings store through files in scratch folders, comparing what a store holds in
 * memory with what a second store reads from the same path. Writes report whether the file was
 * saved, yet a value that couldn't be saved still reads back from the store that took it. The
 * tests cover round trips of each value type, defaults for absent or mistyped values, damaged
 * files, and files that can't be written or read.
 */
#include "platform/system/Settings.h"

#include "platform/system/Folders.h"
#include "tests/platform/system/SvcTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

namespace settings_test
{
// A 44-byte placement-like block with every byte value that could upset a text file.
std::vector<std::uint8_t> AwkwardBytes()
{
    std::vector<std::uint8_t> bytes(44);
    // The sum is cut to its low byte: i = 4 gives 148 + 128 = 276, stored as 20, while i = 6 is
    // divisible by 3 and gives 222.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 37 + (i % 3 == 0 ? 0 : 0x80));
    // These four replace computed values with a null, both line-end characters and the sign that
    // separates name from value in the file.
    bytes[0] = 0;
    bytes[1] = '\n';
    bytes[2] = '\r';
    bytes[3] = '=';
    return bytes;
}
} // namespace settings_test

TEST(SettingsStore, EveryKindRoundTripsAndSurvivesReload)
{
    svc_test::ScratchFolder folder;
    // Nothing here creates the cfg folder, so the writes succeed only if the store makes it.
    const std::string path = folder / "cfg/settings.ini";
    const std::vector<std::uint8_t> bytes = settings_test::AwkwardBytes();
    // Outer blanks, non-ASCII letters, quotes, a backslash and a line break followed by "line=2",
    // which would look like an entry of its own if the break were written raw.
    const std::string text = " Straße \"quoted\"\\path\r\nline=2 ";
    {
        // This store is gone before the next one opens the path, so the values checked below must
        // come from the file.
        CSettingsStore store(path);
        EXPECT_TRUE(store.WriteProfileInt("SETTINGS", "SHOWNOTES", 1));
        EXPECT_TRUE(store.WriteProfileInt("SETTINGS", "TOOLBAR", -7));
        EXPECT_TRUE(store.WriteProfileString("DEFAULTS", "SYMBOL", text));
        EXPECT_TRUE(store.WriteProfileBinary("DEFAULTS", "FRAME", bytes.data(), bytes.size()));
        EXPECT_TRUE(store.WriteProfileBinary("Membership", "passcode", "", 0));
    }
    CSettingsStore reloaded(path);
    EXPECT_EQ(reloaded.GetProfileInt("SETTINGS", "SHOWNOTES", 0), 1);
    EXPECT_EQ(reloaded.GetProfileInt("settings", "toolbar", 0), -7); // names ignore letter case
    EXPECT_EQ(reloaded.GetProfileString("DEFAULTS", "SYMBOL", "IBM"), text);
    std::vector<std::uint8_t> back(44);
    EXPECT_TRUE(reloaded.ReadBinaryExact("DEFAULTS", "FRAME", back.data(), back.size()));
    EXPECT_EQ(back, bytes);
    // A binary value of length zero is still present after the reload; it must not be confused
    // with None, the type of a name never written.
    EXPECT_EQ(reloaded.GetValueType("Membership", "passcode"), SettingType::Binary);
    EXPECT_EQ(reloaded.GetValueType("DEFAULTS", "SYMBOL"), SettingType::String);
    EXPECT_EQ(reloaded.GetValueType("DEFAULTS", "PERIOD"), SettingType::None);
}

TEST(SettingsStore, AbsentOrOtherTypeGivesDefaultAndWrongSizeBinaryFails)
{
    svc_test::ScratchFolder folder;
    CSettingsStore store(folder / "settings.ini");
    std::uint8_t block[44] = {};
    EXPECT_FALSE(store.ReadBinaryExact("DEFAULTS", "FRAME", block, sizeof(block)));
    // Stores 40 of the block's 44 bytes, so reads of 44 and even 41 must fail and only the exact
    // size of 40 succeeds.
    ASSERT_TRUE(store.WriteProfileBinary("DEFAULTS", "FRAME", block, 40));
    EXPECT_FALSE(store.ReadBinaryExact("DEFAULTS", "FRAME", block, sizeof(block)));
    EXPECT_FALSE(store.ReadBinaryExact("DEFAULTS", "FRAME", block, 41));
    EXPECT_TRUE(store.ReadBinaryExact("DEFAULTS", "FRAME", block, 40));
    // A value of another type counts as absent: the integer read of a binary gives the default 5,
    // and that of a string below gives 3.
    EXPECT_EQ(store.GetProfileInt("DEFAULTS", "FRAME", 5), 5);
    EXPECT_EQ(store.GetProfileString("DEFAULTS", "THEME", "dark"), "dark");
    store.WriteProfileString("Membership", "password", "old");
    EXPECT_EQ(store.GetProfileInt("Membership", "password", 3), 3);
}

TEST(SettingsStore, DamagedFileKeepsGoodValuesAndSetsTheRestAside)
{
    svc_test::ScratchFolder folder;
    const std::string path = folder / "settings.ini";
    // One good entry, one line that is no entry, and one integer whose text isn't a number.
    ASSERT_TRUE(WriteFileAtomically(path, "[SETTINGS]\nASKSAVE=int:1\ngarbage line\nLASTOPENED=int:x\n"));
    CSettingsStore store(path);
    EXPECT_EQ(store.GetProfileInt("SETTINGS", "ASKSAVE", 0), 1);
    ASSERT_TRUE(store.WriteProfileInt("SETTINGS", "CLEARTICKET", 1));
    std::string aside;
    // The rejected text is looked for only after a successful write, when it must exist beside the
    // settings file under the added ".damaged" ending.
    ASSERT_TRUE(ReadWholeFile(path + ".damaged", aside));
    EXPECT_NE(aside.find("garbage line"), std::string::npos);
    EXPECT_EQ(CSettingsStore(path).GetProfileInt("SETTINGS", "CLEARTICKET", 0), 1);
}

TEST(SettingsStore, FailedSaveLeavesThePreviousFileIntact)
{
    svc_test::ScratchFolder folder;
    const std::string path = folder / "settings.ini";
    CSettingsStore store(path);
    ASSERT_TRUE(store.WriteProfileInt("SETTINGS", "TOOLBAR", 3));
    ASSERT_TRUE(SetReadOnly(path, true));
    EXPECT_FALSE(store.WriteProfileInt("SETTINGS", "TOOLBAR", 4));
    EXPECT_EQ(store.GetProfileInt("SETTINGS", "TOOLBAR", 0), 4); // kept in memory
    // A new store reads the disk, where 3 must remain although the first store now holds 4.
    EXPECT_EQ(CSettingsStore(path).GetProfileInt("SETTINGS", "TOOLBAR", 0), 3);
}

// A settings file that is there but cannot be read is never replaced by the next write, which
// would leave it holding that one value: writes stay in memory until the file reads again.
TEST(SettingsStore, AFileThatCannotBeReadIsNeverReplaced)
{
    svc_test::ScratchFolder folder;
    const std::string path = folder / "settings.ini";
    const std::string kept = "[SETTINGS]\nASKSAVE=int:0\nTOOLBAR=int:1\n";
    // Each case pairs the action that makes the file unreadable with the one that undoes it, so
    // one loop body serves every cause.
    struct Case
    {
        const char* name;
        std::function<void()> makeUnreadable;
        std::function<void()> mend;
    };
    std::vector<Case> cases = {
        {"larger than any settings file",
         [&]
         {
             ASSERT_TRUE(WriteFileAtomically(path, kept));
             // Growing the file to 17 MiB pads it with zero bytes after the text; shrinking it
             // back to the text's 39 bytes restores the exact content.
             std::filesystem::resize_file(path, 17 * 1024 * 1024);
         },
         [&] { std::filesystem::resize_file(path, kept.size()); }},
    };
    if (geteuid() != 0) // the superuser reads any file
        cases.push_back({"not readable by the user",
                         [&]
                         {
                             ASSERT_TRUE(WriteFileAtomically(path, kept));
                             std::filesystem::permissions(path, std::filesystem::perms::none);
                         },
                         [&] { std::filesystem::permissions(path, std::filesystem::perms::owner_all); }});
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        c.makeUnreadable();
        // The size comes from the file's metadata, so it can be taken even without read
        // permission, and a replacement holding one short entry would change it.
        const std::uintmax_t size = std::filesystem::file_size(path);
        CSettingsStore store(path);
        EXPECT_TRUE(store.IsUnreadable());
        EXPECT_FALSE(store.WriteProfileInt("SETTINGS", "CLEARTICKET", 1));
        EXPECT_EQ(store.GetProfileInt("SETTINGS", "CLEARTICKET", 0), 1); // kept in memory
        EXPECT_EQ(std::filesystem::file_size(path), size);
        EXPECT_FALSE(FileExists(path + ".damaged"));

        c.mend();
        // Reload picks up the mended file in the same store; the default of 1 below differs from
        // the stored 0, so a value that wasn't read would show.
        EXPECT_TRUE(store.Reload());
        EXPECT_FALSE(store.IsUnreadable());
        EXPECT_EQ(store.GetProfileInt("SETTINGS", "ASKSAVE", 1), 0);
        EXPECT_TRUE(store.WriteProfileInt("SETTINGS", "CLEARTICKET", 1));
        // The write after the reload must keep the entries it didn't touch, so TOOLBAR is still 1
        // on disk.
        EXPECT_EQ(CSettingsStore(path).GetProfileInt("SETTINGS", "TOOLBAR", 0), 1);
    }
    // A folder where the file should be.
    const std::string folderPath = folder / "folder.ini";
    ASSERT_TRUE(CreateDirectory(folderPath));
    CSettingsStore store(folderPath);
    EXPECT_TRUE(store.IsUnreadable());
    EXPECT_FALSE(store.WriteProfileInt("SETTINGS", "TOOLBAR", 1));
}

TEST(SettingsStore, DefaultPathFollowsTheConfigurationFolder)
{
    // The path is only composed, never opened, so this folder need not exist; the variable gets
    // its former state back when the test ends.
    svc_test::ScopedEnv config("XDG_CONFIG_HOME", "/cfg/home");
    EXPECT_EQ(DefaultSettingsPath("Korvane"), "/cfg/home/Korvane/settings.ini");
}
