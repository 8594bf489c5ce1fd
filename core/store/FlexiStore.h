#pragma once
// The tagged-record file format of every page, template, default and
// preset: a little-endian stream of typed, tagged records and nestable
// groups. Each owner saves its own group with its own tags and loads it
// with a tolerant reader that skips unknown records and groups and keeps
// its defaults where a group is missing, so files of older and newer
// versions load without a version number.
//
// Items (one kind byte, then):
//   1 blob     tag int32, length int32, the bytes
//   2 integer  tag int32, value int32
//   3 double   tag int32, IEEE 754 binary64
//   4 string   tag int32, length uint8, the bytes (no terminator)
//   0xFE       group start
//   0xFF       group end
//   other      tag int32 and nothing more

#include "core/store/StoreFile.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The record last read; overwritten by every ReadNext.
struct FlexiRecord
{
    std::uint8_t kind = 0; // 0 none, 1 blob, 2 integer, 3 double, 4 string
    std::int32_t tag = 0;
    std::int32_t intValue = 0;      // kind 2
    double doubleValue = 0.0;       // kind 3, and kind 2 converted
    std::vector<std::uint8_t> data; // kind 1: the blob; kind 4: the text and a zero byte
    std::int32_t length = 0;        // kind 1: blob length; kind 4: text length
    // Kind 1: the blob where it lies in the file's bytes in memory, in place
    // of a copy in `data`; nullptr when it was copied.
    const std::uint8_t* blobBytes = nullptr;

    std::int32_t GetInt() const { return intValue; }
    double GetDouble() const { return doubleValue; }
    // The text of a string record, or nullptr. Valid until the next read.
    const char* GetString() const
    {
        if (kind != 4 || data.empty()) // not a string
            return nullptr;
        return reinterpret_cast<const char*>(data.data());
    }
    // The bytes of a blob record, or nullptr with `length` 0. Valid until
    // the next read.
    const std::uint8_t* GetBlob(std::int32_t& blobLength) const
    {
        static constexpr std::uint8_t noBytes = 0;
        if (kind != 1) // not a blob
        {
            blobLength = 0;
            return nullptr;
        }
        blobLength = length;
        if (blobBytes != nullptr)
            return blobBytes;
        return data.empty() ? &noBytes : data.data();
    }
    void Reset()
    {
        kind = 0;
        tag = 0;
        intValue = 0;
        doubleValue = 0.0;
        data.clear(); // keeps the capacity for the next record
        length = 0;
        blobBytes = nullptr;
    }
};

class CFlexiStore : public CStoreFile
{
public:
    enum : int
    {
        modeWrite = 0,
        modeRead = 1
    };
    enum : std::uint8_t
    {
        kindNone = 0,
        kindBlob = 1,
        kindInt = 2,
        kindDouble = 3,
        kindString = 4,
        kindGroupStart = 0xFE,
        kindGroupEnd = 0xFF
    };
    static constexpr std::size_t maxStringLength = 255;

    CFlexiStore();
    ~CFlexiStore() override;

    // modeRead opens an existing file and clears the reading state; on
    // failure the error flag is set. modeWrite starts a save that replaces
    // the file at Close (see CStoreFile). `error` receives the reason.
    bool Open(const std::string& path, int mode, CStoreFileException* error = nullptr);

    // Writers throw CStoreFileException when the file layer fails; the
    // caller's save routine handles it and the old file stays untouched.
    void WriteBlob(std::int32_t tag, const void* data, std::size_t length);
    void WriteInt(std::int32_t tag, std::int32_t value);
    void WriteDouble(std::int32_t tag, double value);
    // UTF-8 text, stored byte for byte; longer text is cut to 255 bytes.
    void WriteString(std::int32_t tag, std::string_view text);

    // Writing: opens or closes a group. Reading: enters the next group of
    // the current one (passing over records before it) or leaves the
    // current group (passing over whatever remained in it).
    void BeginGroup();
    void EndGroup();

    // Reading: the next record of the current group, or nullptr at the end
    // of the group, at a nested group, inside a missing group or on a read
    // failure. A record whose payload is short or damaged comes back once
    // with kind 0 and sets the error flag.
    const FlexiRecord* ReadNext();

    bool HasError() const { return m_error; }
    int GetMode() const { return m_mode; }
    // Reading: groups entered that the file does not hold. Writing: groups
    // open.
    int GetMissingLevels() const { return m_missingLevels; }

    // Set by the owner of the file: the format version of the page or
    // template being read (its record 100; 0 when unknown), and whether the
    // save writes a chart template, which leaves out per-symbol content.
    int formatVersion = 0;
    bool templateMode = false;
    // Set while the user's default chart template is written: the chart
    // leaves out its link channel, which belongs to the chart, not the look.
    bool defaultTemplate = false;

private:
    template <typename Encode>
    void Put(std::size_t size, const Encode& encode);
    const FlexiRecord* ReadNextPieceByPiece();
    const FlexiRecord* TakeString(const std::uint8_t* at, std::size_t size);
    void TakeText(const std::uint8_t* text, std::size_t count);
    std::uint8_t SkipToMarkerBuffered();
    bool ReadMarkerOrSkip(std::uint8_t& marker);
    void SkipRecord(std::uint8_t kind);
    bool ReadExact(void* buffer, std::size_t count);
    bool ReadKindByte(std::uint8_t& kind);
    void ReadPayload(std::uint8_t kind);
    bool ReadBlobLength(std::int32_t& length);

    int m_mode = modeWrite;
    bool m_error = false;
    bool m_groupEndSeen = false;
    bool m_nestedGroupPending = false;
    int m_missingLevels = 0;
    FlexiRecord m_record;
};
