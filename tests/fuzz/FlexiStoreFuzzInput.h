#pragma once
// The fuzz entry of the tagged-record store, shared by the libFuzzer target
// and the unit test that runs it on seeded inputs. Every input is used three
// ways: as a file for a tolerant owner that walks every group, as a file for
// a random sequence of reader calls, and as a script of records that is
// saved and must read back exactly.

#include "core/store/FlexiStore.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

namespace flexi_fuzz
{
[[noreturn]] inline void CheckFailed(const char* what)
{
    std::fprintf(stderr, "tagged-record store check failed: %s\n", what);
    std::abort();
}

#define FLEXI_FUZZ_CHECK(condition)                                                                          \
    do                                                                                                       \
    {                                                                                                        \
        if (!(condition))                                                                                    \
            ::flexi_fuzz::CheckFailed(#condition);                                                           \
    } while (0)

// Scratch files live in memory where the system offers it.
inline std::string ScratchPath(const char* name)
{
    static const std::filesystem::path folder = []
    {
        std::error_code ec;
        const std::filesystem::path memory("/dev/shm");
        return std::filesystem::is_directory(memory, ec) ? memory : std::filesystem::temp_directory_path();
    }();
    return (folder / ("flexistore-fuzz-" + std::to_string(::getpid()) + "-" + name)).string();
}

// One step of a walk: a record, or the start or end of a group.
struct Event
{
    char type = 'r'; // 'r', '(' or ')'
    std::uint8_t kind = 0;
    std::int32_t tag = 0;
    std::int32_t intValue = 0;
    std::uint64_t doubleBits = 0;
    std::string bytes;
    bool operator==(const Event&) const = default;
};

inline Event GroupEvent(char type)
{
    Event event;
    event.type = type;
    return event;
}

inline void CheckRecord(const FlexiRecord& record, std::int64_t fileSize)
{
    std::int32_t length = -1;
    const auto* blob = record.GetBlob(length);
    FLEXI_FUZZ_CHECK(record.kind <= CFlexiStore::kindString);
    FLEXI_FUZZ_CHECK((blob != nullptr) == (record.kind == CFlexiStore::kindBlob));
    FLEXI_FUZZ_CHECK(length >= 0 && length <= fileSize);
    FLEXI_FUZZ_CHECK((record.GetString() != nullptr) == (record.kind == CFlexiStore::kindString));
    if (const char* text = record.GetString())
        FLEXI_FUZZ_CHECK(std::strlen(text) == static_cast<std::size_t>(record.length) &&
                         record.length <= 255);
    if (record.kind == CFlexiStore::kindNone)
        FLEXI_FUZZ_CHECK(record.GetInt() == 0 && record.GetDouble() == 0.0);
}

inline Event ToEvent(const FlexiRecord& record)
{
    Event event;
    event.kind = record.kind;
    event.tag = record.tag;
    event.intValue = record.GetInt();
    const double value = record.GetDouble();
    std::memcpy(&event.doubleBits, &value, sizeof value);
    std::int32_t length = 0;
    if (const auto* blob = record.GetBlob(length))
        event.bytes.assign(reinterpret_cast<const char*>(blob), static_cast<std::size_t>(length));
    if (const char* text = record.GetString())
        event.bytes = text;
    return event;
}

// Reads the whole file as an owner that knows every nested group would,
// recording what it meets, until the file ends.
inline void Walk(CFlexiStore& store, std::vector<Event>& events, long budget)
{
    for (;;)
    {
        FLEXI_FUZZ_CHECK(--budget > 0); // the reader always moves on
        if (const auto* record = store.ReadNext())
        {
            CheckRecord(*record, store.GetLength());
            events.push_back(ToEvent(*record));
            continue;
        }
        if (store.HasError())
            return;
        FLEXI_FUZZ_CHECK(store.GetMissingLevels() == 0);
        store.BeginGroup();
        if (store.GetMissingLevels() == 1)
        {
            // The current group's end marker was consumed: no group to enter.
            store.EndGroup();
            store.EndGroup();
            FLEXI_FUZZ_CHECK(store.GetMissingLevels() == 0);
            events.push_back(GroupEvent(')'));
            continue;
        }
        events.push_back(GroupEvent('('));
    }
}

inline void WriteScratch(const std::string& path, const std::uint8_t* data, std::size_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// Takes bytes from the input in order; zeros once it is used up.
class ScriptReader
{
public:
    ScriptReader(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    bool AtEnd() const { return m_next >= m_size; }
    std::uint64_t Take(int count)
    {
        std::uint64_t value = 0;
        for (int i = 0; i < count; ++i)
            value |= static_cast<std::uint64_t>(m_next < m_size ? m_data[m_next++] : 0) << (8 * i);
        return value;
    }
    std::string TakeText(std::size_t length)
    {
        std::string text;
        for (std::size_t i = 0; i < length; ++i)
            text.push_back(m_next < m_size ? static_cast<char>(m_data[m_next++]) : 'x');
        return text;
    }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_next = 0;
};

// Saves the records the input describes and checks they read back exactly.
inline void CheckRoundTrip(const std::uint8_t* data, std::size_t size)
{
    const auto path = ScratchPath("roundtrip.kvp");
    std::vector<Event> expected;
    {
        CFlexiStore writer;
        FLEXI_FUZZ_CHECK(writer.Open(path, CFlexiStore::modeWrite));
        ScriptReader script(data, size);
        int open = 0;
        while (!script.AtEnd())
        {
            Event event;
            event.tag = static_cast<std::int32_t>(script.Take(4));
            switch (script.Take(1) % 6)
            {
            case 0:
                event.kind = CFlexiStore::kindInt;
                event.intValue = static_cast<std::int32_t>(script.Take(4));
                writer.WriteInt(event.tag, event.intValue);
                {
                    const double asDouble = event.intValue;
                    std::memcpy(&event.doubleBits, &asDouble, sizeof asDouble);
                }
                break;
            case 1:
            {
                event.kind = CFlexiStore::kindDouble;
                event.doubleBits = script.Take(8);
                double value = 0.0;
                std::memcpy(&value, &event.doubleBits, sizeof value);
                writer.WriteDouble(event.tag, value);
                break;
            }
            case 2:
            {
                event.kind = CFlexiStore::kindString;
                const auto text = script.TakeText(script.Take(1) * 2);
                writer.WriteString(event.tag, text);
                event.bytes = text.substr(0, 255).c_str(); // cut, then up to the first zero
                break;
            }
            case 3:
                event.kind = CFlexiStore::kindBlob;
                event.bytes = script.TakeText(script.Take(2) % 4096);
                writer.WriteBlob(event.tag, event.bytes.data(), event.bytes.size());
                break;
            case 4:
                writer.BeginGroup();
                ++open;
                event = GroupEvent('(');
                break;
            default:
                if (open == 0)
                    continue;
                writer.EndGroup();
                --open;
                event = GroupEvent(')');
                break;
            }
            expected.push_back(event);
        }
        for (; open > 0; --open)
        {
            writer.EndGroup();
            expected.push_back(GroupEvent(')'));
        }
        FLEXI_FUZZ_CHECK(writer.GetMissingLevels() == 0);
        writer.Close();
    }
    CFlexiStore reader;
    FLEXI_FUZZ_CHECK(reader.Open(path, CFlexiStore::modeRead));
    std::vector<Event> events;
    Walk(reader, events, 4 * static_cast<long>(reader.GetLength()) + 64);
    FLEXI_FUZZ_CHECK(reader.GetRemaining() == 0);
    FLEXI_FUZZ_CHECK(events == expected);
}

// Random reader calls in any order never crash nor lose count of levels.
inline void CheckRandomCalls(CFlexiStore& store, std::size_t size, std::uint32_t seed)
{
    std::minstd_rand random(seed);
    for (std::size_t step = 0; step < 2 * size + 16; ++step)
    {
        switch (random() % 3)
        {
        case 0:
            if (const auto* record = store.ReadNext())
                CheckRecord(*record, store.GetLength());
            break;
        case 1:
            store.BeginGroup();
            break;
        default:
            store.EndGroup();
            break;
        }
        FLEXI_FUZZ_CHECK(store.GetMissingLevels() >= 0);
    }
}

inline int FlexiStoreFuzzInput(const std::uint8_t* data, std::size_t size)
{
    const auto path = ScratchPath("input.kvp");
    WriteScratch(path, data, size);
    {
        CFlexiStore store;
        FLEXI_FUZZ_CHECK(store.Open(path, CFlexiStore::modeRead));
        std::vector<Event> events;
        Walk(store, events, 4 * static_cast<long>(size) + 64);
        FLEXI_FUZZ_CHECK(store.HasError());
    }
    {
        CFlexiStore store;
        FLEXI_FUZZ_CHECK(store.Open(path, CFlexiStore::modeRead));
        std::uint32_t seed = 2166136261u;
        for (std::size_t i = 0; i < size; ++i)
            seed = (seed ^ data[i]) * 16777619u;
        CheckRandomCalls(store, size, seed);
    }
    CheckRoundTrip(data, size);
    return 0;
}
} // namespace flexi_fuzz
