#pragma once
// The file layer under the tagged-record store: a buffered file that reads
// with short counts at the end, seeks relative to the current position, and
// saves through a temporary file beside the target that replaces it only
// when the whole save has completed, so a failed save never damages the
// file that was there before.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

// The reason a file operation failed: what was attempted, the system error
// number (0 when none applies) and the file's path.
class CStoreFileException : public std::runtime_error
{
public:
    CStoreFileException() : std::runtime_error(std::string()) {}
    CStoreFileException(const std::string& what, int osError, std::string path);

    int m_osError = 0;
    std::string m_path;
};

class CStoreFile
{
public:
    CStoreFile();
    // An open save that was never closed is discarded: the old file stays.
    virtual ~CStoreFile();
    CStoreFile(const CStoreFile&) = delete;
    CStoreFile& operator=(const CStoreFile&) = delete;

    // Opens an existing regular file read-only.
    bool OpenForRead(const std::string& path, CStoreFileException* error = nullptr);
    // Starts a save of `path`: the bytes go to a new temporary file in the
    // same folder until Close.
    bool OpenForWrite(const std::string& path, CStoreFileException* error = nullptr);

    // Reads up to `count` bytes; returns fewer only at the end of the file.
    // Throws CStoreFileException on an I/O error.
    std::size_t Read(void* buffer, std::size_t count);
    // Throws CStoreFileException on failure (disk full, I/O error).
    void Write(const void* data, std::size_t count);
    // Moves relative to the current position and returns the new one; a
    // position past the end is allowed (reads there come short). Throws
    // when the position would become negative.
    std::int64_t Seek(std::int64_t offset);
    // Reading: closes the file. Writing: flushes, syncs and replaces the
    // target with the new file; on any failure the temporary file is
    // removed, the old file is kept and CStoreFileException is thrown. A
    // save that already failed in Write is never committed.
    virtual void Close();
    // Closes without saving; never throws.
    void Abort() noexcept;

    bool IsOpen() const { return m_fd >= 0; }
    bool IsWriting() const { return m_writing; }
    std::int64_t GetPosition() const { return m_position; }
    // Reading: the file's size when it was opened. Writing: bytes written.
    std::int64_t GetLength() const { return m_writing ? m_position : m_size; }
    // Bytes between the current position and the end (0 when past it).
    std::int64_t GetRemaining() const { return m_position < m_size ? m_size - m_position : 0; }
    const std::string& GetFilePath() const { return m_path; }

protected:
    // Reading: the bytes of the file, as long as it was when opened, that
    // are in memory from the current position on, and how many they are (0
    // when none: Read then fetches them). Valid until the next Read.
    const std::uint8_t* BufferedRest(std::size_t& count) const
    {
        // Before the buffer, the offset wraps to a count larger than any.
        const auto offset = static_cast<std::uint64_t>(m_position - m_bufferStart);
        count = offset < m_memoryCount ? m_memoryCount - static_cast<std::size_t>(offset) : 0;
        return count > 0 ? m_buffer.get() + offset : m_buffer.get();
    }
    // Reading: passes over bytes that BufferedRest has shown.
    void Advance(std::size_t count) { m_position += static_cast<std::int64_t>(count); }

    // Writing: room for `count` bytes in the write buffer, counted as written
    // and to be filled by the caller; nullptr where the buffer has not that
    // much room left or the save is not open or has failed: Write then takes
    // the bytes, or reports why it cannot.
    std::uint8_t* WriteSpace(std::size_t count)
    {
        if (!m_writing || m_writeFailed || count > m_bufferSize - m_bufferUsed)
            return nullptr;
        auto* out = m_buffer.get() + m_bufferUsed;
        m_bufferUsed += count;
        m_position += static_cast<std::int64_t>(count); // the length too, while writing
        return out;
    }

    // Writes some of the bytes to the open file, as write() does: the count
    // written, or -1 with errno set. A full disk shows here.
    virtual std::ptrdiff_t WriteSome(const std::uint8_t* data, std::size_t count);

private:
    void ReserveBuffer(std::size_t size);
    void FlushWriteBuffer();
    void WriteToDisk(const std::uint8_t* data, std::size_t count);
    std::size_t ReadFromDisk(void* buffer, std::size_t count, std::int64_t offset);
    void Commit();
    void DiscardTemp() noexcept;
    [[noreturn]] void Fail(const std::string& what, int osError);

    int m_fd = -1;
    bool m_writing = false;
    bool m_writeFailed = false;
    bool m_createsFile = false; // writing: no file had the target's name
    std::string m_path;     // the file the caller named (writing: the target)
    std::string m_tempPath; // writing: the temporary file that replaces it
    std::int64_t m_size = 0;
    std::int64_t m_position = 0;
    // Reading: the whole file where it is of a usual size, read at the first
    // Read in one call; a larger one a window at a time. Writing: the bytes
    // not yet written. Never zeroed: only bytes read or written are used.
    std::unique_ptr<std::uint8_t[]> m_buffer;
    std::size_t m_bufferSize = 0;
    std::size_t m_readWindow = 0; // reading: bytes fetched by one read from the disk
    std::int64_t m_bufferStart = 0; // reading: file offset of m_buffer[0]
    std::size_t m_readUsed = 0;     // reading: bytes of the file in m_buffer
    std::size_t m_memoryCount = 0;  // reading: those of them within the file's length as opened
    std::size_t m_bufferUsed = 0;   // writing: bytes waiting in m_buffer
};
