/*
 * Checks the application's support helpers: bounded formatting, binary settings, the printer's
 * stored blocks and the user folders. The tests that store anything do so in a fresh temporary
 * folder, so no value carries over from one test to the next. Within a test the steps do build on
 * one another: what an earlier step wrote stays in place, and a later one overwrites only what it
 * changes.
 */
#include "app/AppSupport.h"
#include "tests/app/AppFixture.h"

#include "platform/system/Folders.h"
#include "platform/system/Settings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

TEST(AppSupport, FormatString256FailsRatherThanCutting)
{
    char buffer[256];
    EXPECT_EQ(FormatString256(buffer, "%s %d", "page", 7), 6);
    EXPECT_STREQ(buffer, "page 7");
    const std::string tooLong(300, 'x');
    // The 300 characters do not fit the 256 bytes, so the result is -1 rather than a length such
    // as the 6 of "page 7".
    EXPECT_EQ(FormatString256(buffer, "%s", tooLong.c_str()), -1);
}

TEST(AppSupport, BinaryValuesReadOnlyAtTheirExactSize)
{
    apptest::TempFolder folder;
    CSettingsStore settings(folder.path + "/s.ini");
    const std::uint32_t stored[2] = {1, 2};
    ASSERT_TRUE(WriteRegistryBinary(settings, "DEFAULTS", "X", stored, sizeof stored));
    // One slot more than is stored, so the 12-byte read below has room even if it were wrongly
    // accepted.
    std::uint32_t read[3] = {9, 9, 9};
    EXPECT_TRUE(ReadRegistryBinary(settings, "DEFAULTS", "X", read, 8));
    EXPECT_EQ(read[1], 2u);
    // Exactly 8 bytes are stored: 12 asks for too many and 4 for too few, and both are refused.
    EXPECT_FALSE(ReadRegistryBinary(settings, "DEFAULTS", "X", read, 12));
    EXPECT_FALSE(ReadRegistryBinary(settings, "DEFAULTS", "X", read, 4));
    EXPECT_FALSE(ReadRegistryBinary(settings, "DEFAULTS", "Missing", read, 8));
}

TEST(AppSupport, PrinterBlocksAreKeptOnlyWhenBothReadBack)
{
    apptest::TempFolder folder;
    CSettingsStore settings(folder.path + "/s.ini");
    const std::uint8_t mode[4] = {1, 2, 3, 4};
    const std::uint8_t names[2] = {5, 6};
    settings.WriteProfileInt("PRINTER", "DEVMODESIZE", 4);
    settings.WriteProfileBinary("PRINTER", "DEVMODE", mode, 4);
    settings.WriteProfileInt("PRINTER", "DEVNAMESSIZE", 3); // does not match the 2 stored
    settings.WriteProfileBinary("PRINTER", "DEVNAMES", names, 2);
    PrinterSettings printer;
    printer.Load(settings);
    // The four mode bytes do match their stored size, yet they are dropped along with the names.
    EXPECT_TRUE(printer.devMode.empty());
    EXPECT_TRUE(printer.devNames.empty());

    settings.WriteProfileInt("PRINTER", "DEVNAMESSIZE", 2);
    // Loads into the same object again; correcting the one size is enough, as both blocks are
    // still stored.
    printer.Load(settings);
    EXPECT_EQ(printer.devMode.size(), 4u);
    EXPECT_EQ(printer.devNames.size(), 2u);
}

// A stored size is bounded before anything is allocated for it: a damaged one must neither take
// memory at every start nor keep it, and a block at the bound still reads back.
TEST(AppSupport, APrinterBlockSizeBeyondAnyPrinterAllocatesNothing)
{
    apptest::TempFolder folder;
    CSettingsStore settings(folder.path + "/s.ini");
    const std::vector<std::uint8_t> largest(PrinterSettings::kMaxBlockBytes, 7);
    const std::uint8_t names[2] = {5, 6};
    settings.WriteProfileBinary("PRINTER", "DEVMODE", largest.data(), largest.size());
    settings.WriteProfileInt("PRINTER", "DEVNAMESSIZE", 2);
    settings.WriteProfileBinary("PRINTER", "DEVNAMES", names, 2);
    for (const int size : {INT32_MAX, PrinterSettings::kMaxBlockBytes + 1, -1, 0})
    {
        SCOPED_TRACE(size);
        settings.WriteProfileInt("PRINTER", "DEVMODESIZE", size);
        PrinterSettings printer;
        printer.Load(settings);
        EXPECT_TRUE(printer.devMode.empty());
        // An empty vector can still hold memory, so its capacity is checked too.
        EXPECT_LE(printer.devMode.capacity(), largest.size());
        EXPECT_TRUE(printer.devNames.empty());
    }
    for (const char* entry : {"DEVMODESIZE", "DEVNAMESSIZE"})
    {
        SCOPED_TRACE(entry);
        // Both sizes are made valid first, so each pass spoils just the one entry it names.
        settings.WriteProfileInt("PRINTER", "DEVMODESIZE", PrinterSettings::kMaxBlockBytes);
        settings.WriteProfileInt("PRINTER", "DEVNAMESSIZE", 2);
        settings.WriteProfileInt("PRINTER", entry, INT32_MAX);
        PrinterSettings printer;
        printer.Load(settings);
        EXPECT_LE(printer.devMode.capacity(), largest.size());
        EXPECT_LE(printer.devNames.capacity(), largest.size());
    }
    // The last pass left this size at INT32_MAX but had already reset DEVMODESIZE to the bound, so
    // only this one needs restoring.
    settings.WriteProfileInt("PRINTER", "DEVNAMESSIZE", 2);
    PrinterSettings printer;
    printer.Load(settings);
    EXPECT_EQ(printer.devMode, largest);
    EXPECT_EQ(printer.devNames.size(), 2u);
}

TEST(AppSupport, UserFoldersFallBackToTheProgramFolder)
{
    apptest::TempFolder folder;
    const std::string program = folder.path + "/program/";
    ASSERT_TRUE(CreateDirectory(program));
    const AppFolders folders = InitUserFolders(program, "", "");
    EXPECT_EQ(folders.user, folder.path + "/program/" + GetAppTitle() + " User Files");
    EXPECT_EQ(folders.localAppData, folders.user);
    EXPECT_TRUE(FileExists(folders.importLists));
    EXPECT_TRUE(FileExists(folders.studyDefaults));

    // A setup program left by an earlier update goes.
    ASSERT_TRUE(WriteFileAtomically(folders.user + "/WebSetup.exe", "old"));
    // The second call runs over folders that already exist and must still remove the planted file.
    InitUserFolders(program, "", "");
    EXPECT_FALSE(FileExists(folders.user + "/WebSetup.exe"));
}
