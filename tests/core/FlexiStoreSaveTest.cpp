#include "core/store/FlexiStore.h"
#include "tests/core/FlexiStoreTestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>

#include <sys/resource.h>
#include <sys/stat.h>

namespace flexi_test
{
// A store whose file layer fails once `limit` bytes have been written, as
// a full disk does.
class FailingStore : public CFlexiStore
{
public:
    explicit FailingStore(std::size_t limit) : m_limit(limit) {}
    std::ptrdiff_t WriteSome(const std::uint8_t* data, std::size_t count) override
    {
        if (m_written + count > m_limit)
        {
            errno = ENOSPC;
            return -1;
        }
        m_written += count;
        return CFlexiStore::WriteSome(data, count);
    }

private:
    std::size_t m_limit;
    std::size_t m_written = 0;
};

// A save routine in the usual shape: open, write, close; a file error
// aborts the save and is reported as false.
bool SavePage(CFlexiStore& store, const std::string& path, int records)
{
    try
    {
        if (!store.Open(path, CFlexiStore::modeWrite))
            return false;
        store.BeginGroup();
        for (int i = 0; i < records; ++i)
        {
            store.WriteInt(1, i);
            store.WriteString(2, "record text");
        }
        store.EndGroup();
        store.Close();
        return true;
    }
    catch (const CStoreFileException&)
    {
        return false;
    }
}

class FlexiStoreSave : public testing::Test
{
protected:
    void SetUp() override
    {
        path = folder.File("Default.kvp");
        old = Bytes().Begin().Int(1, 1234).End().bytes;
        WriteFileBytes(path, old);
    }

    TempFolder folder;
    std::string path;
    std::vector<std::uint8_t> old;
};

TEST_F(FlexiStoreSave, CompletedSaveReplacesTheFile)
{
    CFlexiStore store;
    ASSERT_TRUE(SavePage(store, path, 3));
    const auto bytes = ReadFileBytes(path);
    EXPECT_EQ(bytes.size(), 2 + 3 * (9 + 17u));
    EXPECT_EQ(folder.EntryCount(), 1u); // no temporary file left beside it
}

TEST_F(FlexiStoreSave, FailedWriteKeepsTheOldFile)
{
    // Fail at the first record, in the middle, and at the end marker, as the
    // save closes; and, in a save larger than what is held back before it
    // goes to the disk, while records are still being written.
    struct Case
    {
        std::size_t limit;
        int records;
    };
    for (const Case c : {Case{0, 3000}, Case{1, 3000}, Case{500, 3000}, Case{70000, 3000},
                         Case{1 + 26 * 3000, 3000}, Case{500, 100000}, Case{2'000'000, 100000}})
    {
        SCOPED_TRACE(c.limit);
        {
            FailingStore store(c.limit);
            EXPECT_FALSE(SavePage(store, path, c.records));
        }
        EXPECT_EQ(ReadFileBytes(path), old);
        EXPECT_EQ(folder.EntryCount(), 1u);
    }
}

TEST_F(FlexiStoreSave, SaveNeverClosedIsDiscarded)
{
    {
        CFlexiStore store;
        ASSERT_TRUE(store.Open(path, CFlexiStore::modeWrite));
        store.WriteInt(1, 1);
    }
    EXPECT_EQ(ReadFileBytes(path), old);
    EXPECT_EQ(folder.EntryCount(), 1u);
}

TEST_F(FlexiStoreSave, SaveThatCannotStartReportsWhy)
{
    CFlexiStore store;
    CStoreFileException reason;
    EXPECT_FALSE(store.Open(folder.File("no such folder/Page.kvp"), CFlexiStore::modeWrite, &reason));
    EXPECT_EQ(reason.m_osError, ENOENT);
    EXPECT_FALSE(reason.m_path.empty());

    std::filesystem::create_directory(folder.path / "Page.kvp");
    EXPECT_FALSE(store.Open(folder.File("Page.kvp"), CFlexiStore::modeWrite, &reason));
    EXPECT_EQ(reason.m_osError, EISDIR);
    EXPECT_THROW(store.WriteInt(1, 1), CStoreFileException);
}

TEST_F(FlexiStoreSave, SaveKeepsPermissionsAndLinks)
{
    ::chmod(path.c_str(), 0640);
    const auto link = folder.File("Link.kvp");
    std::filesystem::create_symlink(path, link);
    CFlexiStore store;
    ASSERT_TRUE(SavePage(store, link, 2));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_NE(ReadFileBytes(path), old);
    struct stat info
    {
    };
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

// A real write failure: the file-size limit makes write() fail with EFBIG.
// It runs in a forked child so the limit touches nothing else.
TEST_F(FlexiStoreSave, DiskWriteFailureKeepsTheOldFile)
{
    auto saveUnderLimit = [&]
    {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{16 * 1024, 16 * 1024};
        setrlimit(RLIMIT_FSIZE, &limit);
        bool saved = true;
        {
            CFlexiStore store;
            saved = SavePage(store, path, 20000);
        }
        // A caller that swallows the write error and closes anyway must
        // not commit the partial file either.
        CFlexiStore careless;
        bool closeThrew = false;
        if (careless.Open(path, CFlexiStore::modeWrite))
        {
            try
            {
                for (int i = 0; i < 400000; ++i) // more than is held back before a write to the disk
                    careless.WriteInt(1, i);
            }
            catch (const CStoreFileException&)
            {
            }
            try
            {
                careless.Close();
            }
            catch (const CStoreFileException&)
            {
                closeThrew = true;
            }
        }
        const bool intact = ReadFileBytes(path) == old && folder.EntryCount() == 1;
        std::exit(!saved && closeThrew && intact ? 0 : 1);
    };
    EXPECT_EXIT(saveUnderLimit(), testing::ExitedWithCode(0), "");
    EXPECT_EQ(ReadFileBytes(path), old);
}
} // namespace flexi_test
