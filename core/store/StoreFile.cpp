/*
 * Buffered file access over POSIX calls, in a read mode or a write mode chosen by OpenForRead or
 * OpenForWrite and ended by Close or Abort. Both modes share one buffer and the logical position
 * m_position. Reads are served from the buffer, which ReadFromDisk refills. Writes gather in the
 * buffer and go through WriteToDisk to a temporary file, which Commit syncs, closes and renames
 * over the target. The open functions report failure by returning false and filling the optional
 * error; later failures throw through Fail.
 */
#include "core/store/StoreFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace store_file_detail
{
// The least size of the write buffer; a larger one left from an earlier read is kept by
// ReserveBuffer.
constexpr std::size_t kBufferSize = 1024 * 1024;
// A file up to this size is read whole by the first read, so its records are
// decoded where they lie; a larger one is read a window at a time.
constexpr std::int64_t kWholeFileLimit = 64 * 1024 * 1024;
constexpr std::size_t kLargeFileWindow = 1024 * 1024;

std::string DescribeError(const std::string& what, int osError)
{
    return osError != 0 ? what + ": " + std::strerror(osError) : what;
}

// A save of a symbolic link replaces the file it points to, as writing in
// place did, and leaves the link itself alone.
std::filesystem::path ResolveSaveTarget(const std::string& path)
{
    std::filesystem::path target(path);
    std::error_code ec;
    if (std::filesystem::is_symlink(target, ec))
    {
        auto resolved = std::filesystem::weakly_canonical(target, ec);
        // When the link cannot be resolved, the path is used as it was given.
        if (!ec)
            return resolved;
    }
    return target;
}

std::string RandomSuffix()
{
    static thread_local std::mt19937 generator{std::random_device{}()};
    // Eight digits of four random bits each give 32 bits, and OpenForWrite tries again on a clash.
    const char* digits = "0123456789abcdef";
    std::string suffix(8, '0');
    for (auto& c : suffix)
        c = digits[generator() & 0xF];
    return suffix;
}

void SyncFolder(const std::filesystem::path& folder)
{
    // A target named without a folder has an empty parent path, which stands for the current
    // directory.
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd); // best effort: the data itself is already synced
    ::close(fd);
}
} // namespace store_file_detail

CStoreFileException::CStoreFileException(const std::string& what, int osError, std::string path)
    : std::runtime_error(store_file_detail::DescribeError(what, osError)), m_osError(osError),
      m_path(std::move(path))
{
}

CStoreFile::CStoreFile() = default;

CStoreFile::~CStoreFile()
{
    Abort();
}

bool CStoreFile::OpenForRead(const std::string& path, CStoreFileException* error)
{
    if (IsOpen())
    {
        if (error)
            *error = CStoreFileException("The file is already open", 0, path);
        return false;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info
    {
    };
    // The error number is saved at once, because the ::close below may change errno.
    int osError = 0;
    if (fd < 0)
        osError = errno;
    else if (::fstat(fd, &info) != 0)
        osError = errno;
    else if (!S_ISREG(info.st_mode))
        osError = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
    if (osError != 0)
    {
        if (fd >= 0)
            ::close(fd);
        if (error)
            *error = CStoreFileException("Cannot open the file for reading", osError, path);
        return false;
    }
    m_fd = fd;
    m_writing = false;
    m_path = path;
    m_size = info.st_size;
    m_position = 0;
    // A 10-byte file gets a 4096-byte window, a 3 MiB file one of 3 MiB, and a 65 MiB file one of
    // 1 MiB. The minimum keeps the window above zero for an empty file; with zero, Read would send
    // every request past the buffer.
    m_readWindow = m_size <= store_file_detail::kWholeFileLimit
                       ? std::max(static_cast<std::size_t>(m_size), std::size_t{4096})
                       : store_file_detail::kLargeFileWindow;
    m_bufferStart = 0;
    m_readUsed = 0;
    m_memoryCount = 0;
    m_bufferUsed = 0;
    return true;
}

bool CStoreFile::OpenForWrite(const std::string& path, CStoreFileException* error)
{
    auto report = [&](const char* what, int osError)
    {
        if (error)
            *error = CStoreFileException(what, osError, path);
        return false;
    };
    if (IsOpen())
        return report("The file is already open", 0);

    const auto target = store_file_detail::ResolveSaveTarget(path);
    // A path that ends in a slash names no file.
    if (target.filename().empty())
        return report("Cannot save the file", EISDIR);
    struct stat old
    {
    };
    const bool hadFile = ::stat(target.c_str(), &old) == 0;
    if (hadFile && !S_ISREG(old.st_mode))
        return report("Cannot save the file", S_ISDIR(old.st_mode) ? EISDIR : EINVAL);

    const auto folder = target.parent_path();
    int fd = -1;
    std::string tempPath;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt)
    {
        // The temporary file lies in the target's own folder, so that the rename in Commit need
        // not cross file systems. O_EXCL makes the open fail with EEXIST if the name is taken, and
        // only that error leads to another attempt.
        auto temp = folder / (target.filename().string() + ".tmp-" + store_file_detail::RandomSuffix());
        tempPath = temp.string();
        fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        return report("Cannot create the file", errno);
    if (hadFile)
        ::fchmod(fd, old.st_mode & 07777); // keep the saved file's permissions

    // The descriptor, mode and temporary path are stored before ReserveBuffer, which can throw;
    // Abort in the destructor then still closes and removes the temporary file.
    m_fd = fd;
    m_writing = true;
    m_writeFailed = false;
    m_createsFile = !hadFile;
    m_path = target.string();
    m_tempPath = tempPath;
    m_size = 0;
    m_position = 0;
    ReserveBuffer(store_file_detail::kBufferSize);
    m_readUsed = 0;
    m_memoryCount = 0;
    m_bufferUsed = 0;
    return true;
}

void CStoreFile::ReserveBuffer(std::size_t size)
{
    // The buffer only grows, so m_bufferSize may be larger than the size asked for.
    if (m_bufferSize >= size)
        return;
    m_buffer.reset(); // the old bytes are not needed: free them before taking more
    // If the allocation throws, the size already matches the missing buffer.
    m_bufferSize = 0;
    m_buffer.reset(new std::uint8_t[size]);
    m_bufferSize = size;
}

std::size_t CStoreFile::Read(void* buffer, std::size_t count)
{
    if (!IsOpen() || m_writing)
        Fail("The file is not open for reading", 0);
    auto* out = static_cast<std::uint8_t*>(buffer);
    std::size_t done = 0;
    while (done < count)
    {
        const auto bufferEnd = m_bufferStart + static_cast<std::int64_t>(m_readUsed);
        // Bytes in the buffer are used first, so one request may combine a buffered part with a
        // part from disk.
        if (m_position >= m_bufferStart && m_position < bufferEnd)
        {
            const auto offset = static_cast<std::size_t>(m_position - m_bufferStart);
            const auto n = std::min(count - done, m_readUsed - offset);
            std::memcpy(out + done, m_buffer.get() + offset, n);
            done += n;
            m_position += static_cast<std::int64_t>(n);
            continue;
        }
        const auto wanted = count - done;
        // A request of at least a whole window goes straight into the caller's memory. The buffer
        // and its range stay as they were and remain valid for their own offsets.
        if (wanted >= m_readWindow)
        {
            const auto n = ReadFromDisk(out + done, wanted, m_position);
            done += n;
            m_position += static_cast<std::int64_t>(n);
            if (n < wanted)
                break;
            continue;
        }
        m_readUsed = 0; // a failed read leaves nothing stale behind
        m_memoryCount = 0;
        ReserveBuffer(m_readWindow);
        m_readUsed = ReadFromDisk(m_buffer.get(), m_readWindow, m_position);
        m_bufferStart = m_position;
        // Only bytes within the size seen at opening count for BufferedRest. If a file of 100
        // bytes has grown to 150, m_readUsed is 150 and m_memoryCount 100. After a seek past the
        // end the difference is negative and is clamped to 0.
        m_memoryCount = static_cast<std::size_t>(
            std::clamp<std::int64_t>(m_size - m_bufferStart, 0, static_cast<std::int64_t>(m_readUsed)));
        if (m_readUsed == 0)
            break;
    }
    return done;
}

std::size_t CStoreFile::ReadFromDisk(void* buffer, std::size_t count, std::int64_t offset)
{
    auto* out = static_cast<std::uint8_t*>(buffer);
    std::size_t done = 0;
    while (done < count)
    {
        // pread takes its offset explicitly, so the descriptor's own offset plays no part and Seek
        // needs no system call.
        const auto n = ::pread(m_fd, out + done, count - done, static_cast<off_t>(offset) + done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            Fail("Cannot read the file", errno);
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

void CStoreFile::Write(const void* data, std::size_t count)
{
    if (!IsOpen() || !m_writing)
        Fail("The file is not open for writing", 0);
    if (m_writeFailed)
        Fail("An earlier write to the file failed", 0);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    // Flushing first keeps the bytes in order: whenever the block below goes directly to disk, the
    // buffer is already empty.
    if (m_bufferUsed + count > m_bufferSize)
        FlushWriteBuffer();
    if (count >= m_bufferSize)
        WriteToDisk(bytes, count);
    else
    {
        std::memcpy(m_buffer.get() + m_bufferUsed, bytes, count);
        m_bufferUsed += count;
    }
    m_position += static_cast<std::int64_t>(count);
    m_size = m_position;
}

void CStoreFile::FlushWriteBuffer()
{
    const auto used = m_bufferUsed;
    m_bufferUsed = 0;
    WriteToDisk(m_buffer.get(), used);
}

void CStoreFile::WriteToDisk(const std::uint8_t* data, std::size_t count)
{
    // One call may take only part of the bytes, so the loop goes on with the rest.
    while (count > 0)
    {
        const auto n = WriteSome(data, count);
        if (n < 0 && errno == EINTR)
            continue;
        // A count of zero is treated as an I/O error, since retrying it could loop forever.
        if (n <= 0)
        {
            // The temporary file may now lack bytes, so this flag makes later Write calls and
            // Commit refuse.
            m_writeFailed = true;
            Fail("Cannot write the file", n < 0 ? errno : EIO);
        }
        data += n;
        count -= static_cast<std::size_t>(n);
    }
}

std::ptrdiff_t CStoreFile::WriteSome(const std::uint8_t* data, std::size_t count)
{
    return ::write(m_fd, data, count);
}

std::int64_t CStoreFile::Seek(std::int64_t offset)
{
    if (!IsOpen() || m_writing)
        Fail("The file is not open for reading", 0);
    // The limits are tested before adding, so the sum cannot overflow. From position 10, an offset
    // of -10 gives 0, while -11 throws because 10 < 11.
    if (offset < 0 ? m_position < -offset : offset > INT64_MAX - m_position)
        Fail("Cannot seek in the file", EINVAL);
    m_position += offset;
    return m_position;
}

void CStoreFile::Close()
{
    if (!IsOpen())
        return;
    if (!m_writing)
    {
        Abort();
        return;
    }
    try
    {
        Commit();
    }
    catch (...)
    {
        DiscardTemp();
        throw;
    }
}

void CStoreFile::Commit()
{
    if (m_writeFailed)
        Fail("The file was not saved because a write failed", 0);
    FlushWriteBuffer();
    // The data must reach the disk before the rename; otherwise a crash could leave the target's
    // name on incomplete contents.
    if (::fsync(m_fd) != 0)
        Fail("Cannot write the file", errno);
    // The descriptor is forgotten before it is closed, so that DiscardTemp does not close it a
    // second time if ::close fails.
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0)
        Fail("Cannot write the file", errno);
    if (::rename(m_tempPath.c_str(), m_path.c_str()) != 0)
        Fail("Cannot replace the file", errno);
    // With the path cleared, DiscardTemp has nothing left to unlink.
    m_tempPath.clear();
    // WriteSpace advances m_position but not m_size, so the size is brought up to date before
    // GetLength switches to it.
    m_size = m_position;
    m_writing = false;
    // A new file's name is synced, or a crash could lose the file whole. A
    // file replaced is not: a crash then brings back at worst the whole file
    // that was there before, as after any safe save that has not completed,
    // and the sync would cost the save as much again as the data's own.
    if (m_createsFile)
        store_file_detail::SyncFolder(std::filesystem::path(m_path).parent_path());
}

void CStoreFile::Abort() noexcept
{
    if (m_writing)
    {
        DiscardTemp();
        return;
    }
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_readUsed = 0; // nothing of a closed file reads from memory either
    m_memoryCount = 0;
}

void CStoreFile::DiscardTemp() noexcept
{
    // After a failure late in Commit the descriptor is already -1, while the temporary file still
    // has to be removed.
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    if (!m_tempPath.empty())
        ::unlink(m_tempPath.c_str());
    m_tempPath.clear();
    if (m_writing)
        m_size = m_position;
    m_writing = false;
    m_bufferUsed = 0;
}

void CStoreFile::Fail(const std::string& what, int osError)
{
    throw CStoreFileException(what, osError, m_path);
}
