/*
 * Checks where the folder lookups point for a given environment and how the file helpers treat
 * missing, existing and read-only paths. Environment variables are redirected for a test, and
 * files are written inside a scratch folder, so the user's real folders stay out of it.
 */
#include "platform/system/Folders.h"

#include "tests/platform/system/SvcTestSupport.h"

#include <gtest/gtest.h>

TEST(Folders, DocumentsComeFromUserDirsElseHomeDocuments)
{
    svc_test::ScratchFolder folder;
    svc_test::ScopedEnv home("HOME", folder.Path());
    svc_test::ScopedEnv config("XDG_CONFIG_HOME", folder / "config");
    EXPECT_EQ(GetDocumentsFolder(), folder / "Documents");

    // The config folder has not been created at this point, so the write has to make it. The entry
    // then shows that $HOME is expanded and the closing slash removed.
    ASSERT_TRUE(WriteFileAtomically(folder / "config/user-dirs.dirs",
                                    "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                                    "XDG_DOCUMENTS_DIR=\"$HOME/Papiere/\"\n"));
    EXPECT_EQ(GetDocumentsFolder(), folder / "Papiere");

    // The changed file counts on the next call, so the lookup must not keep its earlier answer.
    ASSERT_TRUE(WriteFileAtomically(folder / "config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"/srv/docs\"\n"));
    EXPECT_EQ(GetDocumentsFolder(), "/srv/docs");
}

TEST(Folders, OtherFoldersFollowTheEnvironment)
{
    svc_test::ScopedEnv home("HOME", "/home/u");
    svc_test::ScopedEnv data("XDG_DATA_HOME", std::nullopt);
    svc_test::ScopedEnv temp("TMPDIR", "/scratch/");
    EXPECT_EQ(GetLocalAppDataFolder(), "/home/u/.local/share");
    EXPECT_EQ(GetTempFolder(), "/scratch");
    svc_test::ScopedEnv data2("XDG_DATA_HOME", "/data");
    EXPECT_EQ(GetLocalAppDataFolder(), "/data");
    const std::string program = GetProgramFolder();
    ASSERT_FALSE(program.empty());
    // Unlike the temp folder above, which loses its slash, this one ends in a slash so that a file
    // name can be appended directly.
    EXPECT_EQ(program.back(), '/');
    EXPECT_TRUE(FileExists(program + "platform_tests"));
}

TEST(Folders, CreateDirectoryMakesParentsAndAcceptsExisting)
{
    svc_test::ScratchFolder folder;
    const std::string deep = folder / "a/b/c";
    EXPECT_TRUE(CreateDirectory(deep));
    EXPECT_TRUE(FileExists(deep));
    EXPECT_TRUE(CreateDirectory(deep));
    // A regular file in the way is a failure, both as the last part of the path and as a parent.
    ASSERT_TRUE(WriteFileAtomically(folder / "file", "x"));
    EXPECT_FALSE(CreateDirectory(folder / "file"));
    EXPECT_FALSE(CreateDirectory(folder / "file/sub"));
}

TEST(Folders, ReadOnlyAttributeAndAtomicWrites)
{
    svc_test::ScratchFolder folder;
    const std::string path = folder / "hosts.json";
    // Starts as true so that the false expected further down has to come from a call.
    bool readOnly = true;
    EXPECT_FALSE(GetReadOnly(path, readOnly));
    ASSERT_TRUE(WriteFileAtomically(path, "one"));
    ASSERT_TRUE(GetReadOnly(path, readOnly));
    EXPECT_FALSE(readOnly);
    ASSERT_TRUE(SetReadOnly(path, true));
    ASSERT_TRUE(GetReadOnly(path, readOnly));
    EXPECT_TRUE(readOnly);
    EXPECT_FALSE(WriteFileAtomically(path, "two")); // a read-only file is not replaced
    ASSERT_TRUE(SetReadOnly(path, false));
    EXPECT_TRUE(WriteFileAtomically(path, "three"));
    std::string content;
    ASSERT_TRUE(ReadWholeFile(path, content));
    EXPECT_EQ(content, "three");
    EXPECT_TRUE(DeleteFile(path));
    EXPECT_FALSE(FileExists(path));
    EXPECT_FALSE(DeleteFile(path));
    // No temporary file is left behind.
    EXPECT_TRUE(std::filesystem::is_empty(folder.Path()));
}

TEST(Folders, BackslashPathsUseThePlatformSeparator)
{
    EXPECT_EQ(ToNativePath("Korvane User Files\\Import Lists\\a.txt"),
              "Korvane User Files/Import Lists/a.txt");
}
