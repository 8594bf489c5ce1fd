/*
 * Checks the store from both sides: what it writes is compared with byte images built by hand, and
 * such images are read back through it. The fixture puts an image into a scratch folder and opens
 * it, while two sample owners save and load themselves as real clients would. Loading follows one
 * protocol: BeginGroup, ReadNext until it returns null, EndGroup. Null means a group marker, the
 * end of the data or a failed store, so a loader's loop ends in each case and its fields keep
 * their defaults. Begin and end calls must pair up even when the file lacks the group, and
 * GetMissingLevels shows whether they did.
 */
#include "core/store/FlexiStore.h"
#include "tests/core/FlexiStoreTestSupport.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace flexi_test
{
// A style record that wraps its seven words in two levels of group, as the
// trend-line fill style does.
struct FillStyleRecord
{
    // The defaults are distinct and nonzero, so a test can tell a word left alone (words[6] is 7)
    // from one read as 0 out of a cut record.
    std::int32_t words[7] = {1, 2, 3, 4, 5, 6, 7};

    void Save(CFlexiStore& store) const
    {
        store.BeginGroup();
        store.BeginGroup();
        // Tags run from 129 to 135, one per word; Load turns them back into an index by
        // subtracting 129.
        for (int i = 0; i < 7; ++i)
            store.WriteInt(129 + i, words[i]);
        store.EndGroup();
        store.EndGroup();
    }
    void Load(CFlexiStore& store)
    {
        store.BeginGroup();
        store.BeginGroup();
        // The range check keeps a foreign tag from indexing outside the array: tag 135 gives
        // words[6], while 136 is ignored. Records may come in any order, and a word without a
        // record keeps its value.
        while (const auto* record = store.ReadNext())
            if (record->tag >= 129 && record->tag < 136)
                words[record->tag - 129] = record->GetInt();
        store.EndGroup();
        store.EndGroup();
    }
};

// An owner with records, a nested group and a record after it.
struct ChartRecord
{
    // These defaults differ from the values the tests save, so a field that was never loaded can
    // be recognised afterwards.
    std::int32_t id = -1;
    double scale = 1.0;
    std::string name = "none";
    std::string blob = "default";
    FillStyleRecord fill;
    std::int32_t after = -1;

    void Save(CFlexiStore& store) const
    {
        store.BeginGroup();
        store.WriteInt(1, id);
        store.WriteDouble(2, scale);
        store.WriteString(3, name);
        // The size goes along with the pointer, so zero bytes inside the blob are kept.
        store.WriteBlob(4, blob.data(), blob.size());
        fill.Save(store);
        store.WriteInt(5, after);
        store.EndGroup();
    }
    void Load(CFlexiStore& store)
    {
        store.BeginGroup();
        // This loop ends at the begin marker of the fill's group, because ReadNext returns null
        // there without entering it. The fill then loads itself, and the second loop picks up the
        // records behind its group. If the group is absent, the first loop has already taken every
        // record and the second finds none.
        while (const auto* record = store.ReadNext())
            Take(*record);
        fill.Load(store);
        while (const auto* record = store.ReadNext())
            Take(*record);
        store.EndGroup();
    }
    // Handles one record wherever it stands in the group, which is why both loops of Load can
    // share it. A number cut short arrives as 0, but a cut text or blob gives a null pointer and
    // leaves the field as it was. Unknown tags are ignored.
    void Take(const FlexiRecord& record)
    {
        std::int32_t length = 0;
        switch (record.tag)
        {
        case 1:
            id = record.GetInt();
            break;
        case 2:
            scale = record.GetDouble();
            break;
        case 3:
            if (const char* text = record.GetString())
                name = text;
            break;
        case 4:
            // GetBlob sets length before assign uses it; the blob may contain zero bytes, so the
            // length can't be found from the data.
            if (const auto* data = record.GetBlob(length))
                blob.assign(reinterpret_cast<const char*>(data), static_cast<std::size_t>(length));
            break;
        case 5:
            after = record.GetInt();
            break;
        default:
            break;
        }
    }
};

class FlexiStoreRead : public testing::Test
{
protected:
    // Writes the image to a file and opens it for reading.
    void Open(const Bytes& image)
    {
        // Each call overwrites the same file, so a test that opens several images closes the store
        // in between. A failing ASSERT returns from this helper only, not from the test that
        // called it.
        const auto path = folder.File("fixture.kvp");
        WriteFileBytes(path, image.bytes);
        ASSERT_TRUE(store.Open(path, CFlexiStore::modeRead));
    }
    // Consumes one record whatever its kind. INT32_MIN stands for "no integer here", since 0 is
    // what GetInt gives for other kinds and would hide a mismatch.
    std::int32_t NextInt()
    {
        const auto* record = store.ReadNext();
        return record && record->kind == CFlexiStore::kindInt ? record->GetInt() : INT32_MIN;
    }

    // Declared before the store, so it is destroyed after it and the store is gone before its
    // folder object.
    TempFolder folder;
    CFlexiStore store;
};

// The sign is 0, the exponent field 0x3FF means 2^0 and the top fraction bit adds one half: 1.5.
// Spelling out the bits keeps the expected image independent of how the store converts doubles.
constexpr std::uint64_t kBitsOfOneAndAHalf = 0x3FF8000000000000ull;

TEST_F(FlexiStoreRead, WriterProducesExactLittleEndianBytes)
{
    const auto path = folder.File("layout.kvp");
    {
        CFlexiStore writer;
        ASSERT_TRUE(writer.Open(path, CFlexiStore::modeWrite));
        writer.WriteInt(7, -2);
        writer.BeginGroup();
        // While writing, the count goes up with each open group and is back at 0 once the groups
        // are balanced.
        EXPECT_EQ(writer.GetMissingLevels(), 1);
        writer.WriteDouble(-5, 1.5);
        writer.WriteString(0x01020304, "abc");
        // The length is given because the data starts with a zero byte, which would end it if it
        // were taken as text.
        writer.WriteBlob(4, "\x00\x01", 2);
        // A null pointer with length 0 must give the same bytes as an empty blob: kind, tag and a
        // zero length, with no payload.
        writer.WriteBlob(6, nullptr, 0);
        writer.EndGroup();
        writer.Close();
    }
    const auto expected = Bytes()
                              .Int(7, -2)
                              .Begin()
                              .Double(-5, kBitsOfOneAndAHalf)
                              .String(0x01020304, "abc")
                              .Blob(4, std::string_view("\x00\x01", 2))
                              .Blob(6, "")
                              .End()
                              .bytes;
    EXPECT_EQ(ReadFileBytes(path), expected);
    EXPECT_EQ(expected[1], 7); // the low byte of the tag comes first
}

TEST_F(FlexiStoreRead, EachKindReadsBackWithItsGetters)
{
    Open(Bytes()
             .Int(1, -42)
             .Double(2, kBitsOfOneAndAHalf)
             .String(3, "Größe")
             .Blob(4, std::string_view("a\0b", 3))
             .String(5, "")
             .Blob(6, ""));

    auto* record = store.ReadNext();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->kind, CFlexiStore::kindInt);
    EXPECT_EQ(record->tag, 1);
    EXPECT_EQ(record->GetInt(), -42);
    // The getters are not symmetric: an integer record converts to double, but a double record
    // read with GetInt gives 0 instead of a rounded value.
    EXPECT_EQ(record->GetDouble(), -42.0);
    EXPECT_EQ(record->GetString(), nullptr);

    record = store.ReadNext();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->kind, CFlexiStore::kindDouble);
    EXPECT_EQ(record->GetDouble(), 1.5);
    EXPECT_EQ(record->GetInt(), 0);

    record = store.ReadNext();
    ASSERT_NE(record, nullptr);
    EXPECT_STREQ(record->GetString(), "Größe");
    // The length counts bytes, not characters: five letters, two of which take two bytes in UTF-8,
    // make 7.
    EXPECT_EQ(record->length, 7);
    // Starts at 99 so that the check below proves GetBlob resets the length even when it returns
    // null for a record of another kind.
    std::int32_t length = 99;
    EXPECT_EQ(record->GetBlob(length), nullptr);
    EXPECT_EQ(length, 0);

    record = store.ReadNext();
    ASSERT_NE(record, nullptr);
    ASSERT_NE(record->GetBlob(length), nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(record->GetBlob(length)), 3), std::string("a\0b", 3));
    EXPECT_EQ(length, 3);
    EXPECT_EQ(record->GetString(), nullptr);

    record = store.ReadNext(); // an empty text is a string record, not nothing
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->kind, CFlexiStore::kindString);
    ASSERT_NE(record->GetString(), nullptr);
    EXPECT_STREQ(record->GetString(), "");

    record = store.ReadNext();
    ASSERT_NE(record, nullptr);
    // An empty blob still has a non-null pointer, so callers can tell it from a record that is no
    // blob at all.
    EXPECT_NE(record->GetBlob(length), nullptr);
    EXPECT_EQ(length, 0);

    // Reading the last record whole is not an error; only the next attempt, which finds no data,
    // sets the flag.
    EXPECT_FALSE(store.HasError());
    EXPECT_EQ(store.ReadNext(), nullptr); // the end of the file ends the outermost loop
    EXPECT_TRUE(store.HasError());
}

TEST_F(FlexiStoreRead, LongTextIsCutTo255Bytes)
{
    const auto path = folder.File("text.kvp");
    // The length of a text is stored in one byte, so 255 is the most a string record can hold.
    const std::string longText(300, 'x');
    // 254 ASCII bytes and a two-byte character: the byte cut splits it.
    const std::string splitText = std::string(254, 'y') + "\xC3\xA9";
    {
        CFlexiStore writer;
        ASSERT_TRUE(writer.Open(path, CFlexiStore::modeWrite));
        writer.WriteString(1, longText);
        writer.WriteString(2, splitText);
        writer.WriteString(3, "");
        writer.Close();
    }
    const auto bytes = ReadFileBytes(path);
    // Each record has 6 bytes ahead of its text: kind, four tag bytes and the length. Two full
    // texts and the empty one make 2 * 261 + 6 = 528.
    ASSERT_EQ(bytes.size(), 2 * (6 + 255) + 6u);
    EXPECT_EQ(bytes[5], 255);
    EXPECT_EQ(bytes[bytes.size() - 1], 0); // the empty text's length byte

    ASSERT_TRUE(store.Open(path, CFlexiStore::modeRead));
    auto* record = store.ReadNext();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->GetString(), longText.substr(0, 255));
    record = store.ReadNext();
    ASSERT_NE(record, nullptr);
    // Of the 256 bytes the first 255 come back, so the text ends in the lone lead byte 0xC3.
    // Callers must be ready for an incomplete UTF-8 character at the end of a cut text.
    EXPECT_EQ(record->GetString(), splitText.substr(0, 255));
    record = store.ReadNext();
    ASSERT_NE(record, nullptr);
    EXPECT_STREQ(record->GetString(), "");
}

TEST_F(FlexiStoreRead, TextEndsAtItsFirstZeroByte)
{
    // The record holds five payload bytes, but text and length stop at the zero, giving 2. All
    // five must still be consumed, or the integer behind them would be read from the wrong place.
    Open(Bytes().String(1, std::string_view("ab\0cd", 5)).Int(2, 9));
    auto* record = store.ReadNext();
    ASSERT_NE(record, nullptr);
    EXPECT_STREQ(record->GetString(), "ab");
    EXPECT_EQ(record->length, 2);
    EXPECT_EQ(NextInt(), 9);
}

TEST_F(FlexiStoreRead, EmptyFileLeavesEveryLoaderWithDefaults)
{
    Open(Bytes());
    EXPECT_EQ(store.ReadNext(), nullptr);
    EXPECT_TRUE(store.HasError());
    // On a store that has already failed, BeginGroup counts a missing level and EndGroup takes it
    // off again, so paired calls leave the count at 0.
    store.BeginGroup();
    store.EndGroup();
    EXPECT_EQ(store.GetMissingLevels(), 0);

    ChartRecord chart;
    chart.Load(store);
    EXPECT_EQ(chart.id, -1);
    EXPECT_EQ(chart.name, "none");
    EXPECT_EQ(store.GetMissingLevels(), 0);
}

TEST_F(FlexiStoreRead, UnknownNestedGroupIsPassedOverWhole)
{
    // An owner from a newer version: record, unknown nested groups, record.
    Open(Bytes()
             .Begin()
             .Int(1, 10)
             .Begin()
             .Int(1, 666)
             .Begin()
             .String(1, "deep")
             .End()
             .Blob(9, "zz")
             .End()
             .Int(5, 555)
             .End()
             .Int(77, 3));
    ChartRecord chart;
    store.BeginGroup();
    while (const auto* record = store.ReadNext())
        chart.Take(*record); // stops at the unknown group
    // EndGroup skips whatever is left of the group: the unknown group with the one inside it, then
    // the record 555 and the end marker. Nested markers have to be matched on the way, or the
    // first end marker met would be taken for this group's own.
    store.EndGroup();
    EXPECT_EQ(chart.id, 10);
    EXPECT_EQ(chart.after, -1);
    EXPECT_EQ(NextInt(), 3); // the enclosing level goes on behind the group
    EXPECT_FALSE(store.HasError());
}

TEST_F(FlexiStoreRead, MissingGroupsOfAnOlderFileKeepDefaults)
{
    // The chart's group lacks the fill style (and its inner level) and the
    // record after it; the enclosing owner's group ends right after it.
    Open(Bytes().Begin().Begin().Int(1, 8).End().End().Int(77, 4));
    store.BeginGroup(); // the enclosing owner
    // Null here means the chart's begin marker is next; it stays unread for chart.Load to enter.
    EXPECT_EQ(store.ReadNext(), nullptr);
    ChartRecord chart;
    // The chart enters its group and reads 8. Both fill levels then meet the end marker and count
    // as missing, and their two EndGroup calls only undo that count. The marker is still there for
    // the chart's own EndGroup.
    chart.Load(store);
    EXPECT_EQ(chart.id, 8);
    EXPECT_EQ(chart.fill.words[6], 7);
    EXPECT_EQ(chart.after, -1);

    FillStyleRecord missing; // a second nested owner the file never held
    // Set to something other than the default 1, so the check shows that Load leaves the current
    // value alone and doesn't reset it.
    missing.words[0] = 100;
    missing.Load(store);
    EXPECT_EQ(missing.words[0], 100);
    EXPECT_EQ(store.GetMissingLevels(), 0);

    EXPECT_EQ(store.ReadNext(), nullptr);
    store.EndGroup();
    EXPECT_EQ(NextInt(), 4);
    EXPECT_FALSE(store.HasError());
}

TEST_F(FlexiStoreRead, ChainOfMissingGroupsUnwindsLevelByLevel)
{
    Open(Bytes().Begin().Int(1, 1).End().Int(77, 5));
    store.BeginGroup();
    EXPECT_EQ(NextInt(), 1);
    store.BeginGroup(); // meets the end marker: missing
    store.BeginGroup(); // inside a missing group: missing too
    EXPECT_EQ(store.GetMissingLevels(), 2);
    EXPECT_EQ(store.ReadNext(), nullptr);
    // Each EndGroup first takes off a missing level; the real end marker is consumed only when
    // none is left, by the third call.
    store.EndGroup();
    store.EndGroup();
    EXPECT_EQ(store.GetMissingLevels(), 0);
    EXPECT_EQ(store.ReadNext(), nullptr); // the enclosing group has ended
    store.EndGroup();
    EXPECT_EQ(NextInt(), 5);
}

TEST_F(FlexiStoreRead, RecordsBeforeAGroupArePassedOver)
{
    // BeginGroup skips records of each kind until it meets a begin marker. The record of unknown
    // kind 9 is passed over as five bytes, kind and tag, since nothing says how long a payload
    // would be.
    Open(Bytes()
             .Int(1, 1)
             .Double(2, kBitsOfOneAndAHalf)
             .String(3, "skip")
             .Blob(4, "blob")
             .Head(9, 5)
             .Begin()
             .Int(6, 6)
             .End()
             .Int(7, 7));
    store.BeginGroup();
    EXPECT_EQ(NextInt(), 6);
    store.EndGroup();
    EXPECT_EQ(NextInt(), 7);
}

TEST_F(FlexiStoreRead, UnknownKindIsATagOnlyRecord)
{
    // Kinds 9, 0 and 0xFD all come back as kind 0 with their tag kept and getters that yield 0 or
    // null. This isn't a read failure, so reading goes on.
    Open(Bytes().Head(9, 42).Int(5, 6).Head(0, 43).Head(0xFD, 44).Int(8, 9));
    const auto* record = store.ReadNext();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->kind, 0);
    EXPECT_EQ(record->tag, 42);
    EXPECT_EQ(record->GetInt(), 0);
    EXPECT_EQ(record->GetString(), nullptr);
    EXPECT_EQ(NextInt(), 6); // the bytes after the tag are the next item
    EXPECT_EQ(store.ReadNext()->tag, 43);
    EXPECT_EQ(store.ReadNext()->tag, 44);
    EXPECT_EQ(NextInt(), 9);
    EXPECT_FALSE(store.HasError());
}

TEST_F(FlexiStoreRead, FillStyleWithTwoLevelsSurvivesSaveAndLoad)
{
    const auto path = folder.File("chart.kvp");
    ChartRecord saved;
    saved.id = 12;
    saved.scale = -0.25;
    saved.name = "Chart 1";
    // The blob contains 0x00 and 0xFF, the latter being the end marker's value as well. Payload
    // bytes are taken by length and must not be searched for markers.
    saved.blob = std::string("\x01\x00\xFF", 3);
    saved.after = 99;
    for (int i = 0; i < 7; ++i)
        saved.fill.words[i] = 1000 * i - 3;
    {
        CFlexiStore writer;
        ASSERT_TRUE(writer.Open(path, CFlexiStore::modeWrite));
        // The fill is saved alone first, so its bytes start the file and can be compared as a
        // prefix: seven integer records of 9 bytes and four markers, 67 in all.
        saved.fill.Save(writer);
        saved.Save(writer);
        EXPECT_EQ(writer.GetMissingLevels(), 0);
        writer.Close();
    }
    Bytes fill;
    fill.Begin().Begin();
    for (int i = 0; i < 7; ++i)
        fill.Int(129 + i, saved.fill.words[i]);
    fill.End().End();
    const auto bytes = ReadFileBytes(path);
    // Must come before std::equal, which gets no end for the second range and would run past a
    // shorter file.
    ASSERT_GE(bytes.size(), fill.bytes.size());
    EXPECT_TRUE(std::equal(fill.bytes.begin(), fill.bytes.end(), bytes.begin()));

    ASSERT_TRUE(store.Open(path, CFlexiStore::modeRead));
    FillStyleRecord fillLoaded;
    ChartRecord loaded;
    // Owners have to load in the order they were saved; each EndGroup leaves the store right in
    // front of the next owner's group.
    fillLoaded.Load(store);
    loaded.Load(store);
    EXPECT_FALSE(store.HasError());
    EXPECT_EQ(std::memcmp(fillLoaded.words, saved.fill.words, sizeof fillLoaded.words), 0);
    EXPECT_EQ(loaded.id, 12);
    EXPECT_EQ(loaded.scale, -0.25);
    EXPECT_EQ(loaded.name, "Chart 1");
    EXPECT_EQ(loaded.blob, saved.blob);
    EXPECT_EQ(std::memcmp(loaded.fill.words, saved.fill.words, sizeof loaded.fill.words), 0);
    EXPECT_EQ(loaded.after, 99);
    EXPECT_EQ(store.ReadNext(), nullptr);
    EXPECT_EQ(store.GetMissingLevels(), 0);
}

TEST_F(FlexiStoreRead, DamagedBlobLengthIsAReadFailure)
{
    struct Case
    {
        const char* name;
        std::int32_t length;
    };
    // The last case is the tightest: 10 bytes claimed, 9 present. A huge or negative length must
    // be refused before it is used to move the position or to reserve memory.
    const Case cases[] = {{"huge", 0x7FFFFFFF}, {"negative", -9}, {"one past the end", 10}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The blob claims `length` bytes; only 9 follow (an integer record).
        const auto image = Bytes().Head(1, 3).Int32(c.length).Int(4, 5);
        Open(image);
        const auto* record = store.ReadNext();
        ASSERT_NE(record, nullptr);
        // The failed record is still handed out once, reduced to its tag with kind 0, and the
        // error flag is set by then. The next read gives null, which ends a loader's loop.
        EXPECT_EQ(record->kind, 0);
        EXPECT_EQ(record->tag, 3);
        EXPECT_TRUE(store.HasError());
        EXPECT_EQ(store.ReadNext(), nullptr);
        store.Close();

        // Passing over the same record while looking for a group.
        Open(image);
        // The skipping path has its own length to check. With no group found, the level counts as
        // missing and still needs its EndGroup.
        store.BeginGroup();
        EXPECT_TRUE(store.HasError());
        store.EndGroup();
        EXPECT_EQ(store.ReadNext(), nullptr);
        store.Close();
    }
}

TEST_F(FlexiStoreRead, BlobReachingExactlyTheEndIsWhole)
{
    // The counterpart of the damaged lengths: 5 bytes claimed and 5 present. Reaching the end
    // exactly is no error.
    Open(Bytes().Blob(3, "12345"));
    const auto* record = store.ReadNext();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->kind, CFlexiStore::kindBlob);
    EXPECT_EQ(record->length, 5);
    EXPECT_FALSE(store.HasError());
}

// A file too large to be held whole is read a window at a time: records
// that straddle two windows, at many offsets, and blobs longer than a window
// read as in a small file, whether they are decoded or passed over.
TEST_F(FlexiStoreRead, FileLargerThanMemoryWindowsReadsAcrossThem)
{
    const std::string longBlob((1 << 20) + 17, 'b');
    // Lengths cycle through 0 to 199 bytes, so record borders keep shifting; the letter changes
    // too, so a text from a neighbouring object doesn't match.
    auto textOf = [](int i) { return std::string(static_cast<std::size_t>(i % 200), static_cast<char>('a' + i % 26)); };
    // Every 5000th object gets the long blob; the others get up to 36 leading bytes of their text,
    // fewer if the text is shorter. The result is a view, so the text passed in must outlive it,
    // as the named locals below do.
    auto blobOf = [&](int i, const std::string& text)
    { return i % 5000 == 0 ? std::string_view(longBlob) : std::string_view(text).substr(0, i % 37); };
    Bytes image;
    image.bytes.reserve(66u << 20);
    int count = 0;
    // The last object may carry the image past 65 MiB, so the number of objects is counted instead
    // of computed.
    for (; image.bytes.size() < (65u << 20); ++count)
    {
        const auto text = textOf(count);
        image.Begin().Int(1, count).String(2, text).Blob(3, blobOf(count, text));
        image.Begin().Int(4, count).Double(5, std::bit_cast<std::uint64_t>(count * 0.5)).End();
        image.Int(6, -count).End();
    }
    Open(image);

    // Every other object passes over its nested group and what follows it.
    int objects = 0;
    // Failures are counted and checked once at the end, so a broken reader doesn't print a message
    // for each of thousands of objects.
    int mismatches = 0;
    for (; objects < count && !store.HasError(); ++objects)
    {
        const int i = objects;
        const auto text = textOf(i);
        store.BeginGroup();
        const auto* record = store.ReadNext();
        mismatches += !(record && record->tag == 1 && record->GetInt() == i);
        record = store.ReadNext();
        mismatches += !(record && record->GetString() && text == record->GetString());
        record = store.ReadNext();
        std::int32_t length = 0;
        const auto* data = record ? record->GetBlob(length) : nullptr;
        mismatches += !(data && std::string_view(reinterpret_cast<const char*>(data),
                                                 static_cast<std::size_t>(length)) == blobOf(i, text));
        mismatches += store.ReadNext() != nullptr; // the nested group
        // Odd objects open the nested group and read the record behind it. Even ones go straight
        // to the outer EndGroup, which has to skip both, possibly across a window border.
        if (i % 2 == 1)
        {
            store.BeginGroup();
            record = store.ReadNext();
            mismatches += !(record && record->tag == 4 && record->GetInt() == i);
            record = store.ReadNext();
            mismatches += !(record && record->GetDouble() == i * 0.5);
            store.EndGroup();
            record = store.ReadNext();
            mismatches += !(record && record->GetInt() == -i);
        }
        store.EndGroup();
    }
    EXPECT_EQ(objects, count);
    EXPECT_EQ(mismatches, 0);
    EXPECT_FALSE(store.HasError());
    // Nothing is left and no error is set, because the loop never tries to read past the last end
    // marker.
    EXPECT_EQ(store.GetRemaining(), 0);
}

TEST_F(FlexiStoreRead, ShortPayloadComesBackOnceWithItsTag)
{
    struct Case
    {
        const char* name;
        Bytes image;
    };
    // Each payload stops early: 2 of 4 integer bytes, 7 of 8 double bytes, 2 of 5 text bytes, no
    // length byte at all, and 2 of the 4 bytes of a blob's length.
    const Case cases[] = {
        {"integer", Bytes().Head(2, 11).Raw({1, 2})},
        {"double", Bytes().Head(3, 11).Raw({1, 2, 3, 4, 5, 6, 7})},
        {"string", Bytes().Head(4, 11).Raw({5, 'a', 'b'})},
        {"string length", Bytes().Head(4, 11)},
        {"blob", Bytes().Head(1, 11).Raw({1, 0})},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Open(c.image);
        const auto* record = store.ReadNext();
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->kind, 0);
        EXPECT_EQ(record->tag, 11);
        EXPECT_EQ(record->GetInt(), 0);
        EXPECT_EQ(record->GetString(), nullptr);
        EXPECT_TRUE(store.HasError());
        EXPECT_EQ(store.ReadNext(), nullptr);
        store.Close();
    }
}

// Every prefix of a real file loads without a crash: each field holds its
// saved value, its default, or 0 from a record cut inside its payload.
TEST_F(FlexiStoreRead, TruncatedFileAtEveryOffsetKeepsDefaults)
{
    const auto fullPath = folder.File("full.kvp");
    ChartRecord saved;
    saved.id = 12;
    saved.scale = 2.5;
    saved.name = "Daily";
    saved.blob = "payload";
    saved.after = 33;
    for (int i = 0; i < 7; ++i)
        saved.fill.words[i] = 50 + i;
    {
        CFlexiStore writer;
        ASSERT_TRUE(writer.Open(fullPath, CFlexiStore::modeWrite));
        writer.WriteInt(100, 7);
        saved.Save(writer);
        writer.WriteInt(101, 8);
        writer.Close();
    }
    const auto full = ReadFileBytes(fullPath);
    const ChartRecord defaults;
    // Both ends are included: size 0 is an empty file and the last pass loads the whole one.
    for (std::size_t size = 0; size <= full.size(); ++size)
    {
        SCOPED_TRACE(size);
        const auto path = folder.File("cut.kvp");
        WriteFileBytes(path, {full.begin(), full.begin() + static_cast<std::ptrdiff_t>(size)});
        CFlexiStore reader;
        ASSERT_TRUE(reader.Open(path, CFlexiStore::modeRead));
        std::int32_t head = -1, tail = -1;
        // Stops at the chart's begin marker, so head sees only the record before the chart; tail
        // below sees only what follows it.
        while (const auto* record = reader.ReadNext())
            head = record->GetInt();
        ChartRecord loaded;
        loaded.Load(reader);
        while (const auto* record = reader.ReadNext())
            tail = record->GetInt();

        // Holds at every cut, even between a begin marker and its end, because the loaders pair
        // their calls whatever the file contains.
        EXPECT_EQ(reader.GetMissingLevels(), 0);
        EXPECT_TRUE(head == -1 || head == 7 || head == 0);
        EXPECT_TRUE(tail == -1 || tail == 8 || tail == 0);
        EXPECT_TRUE(loaded.id == defaults.id || loaded.id == saved.id || loaded.id == 0);
        EXPECT_TRUE(loaded.scale == defaults.scale || loaded.scale == saved.scale || loaded.scale == 0.0);
        // Unlike the numbers, texts and blobs have no third outcome: a cut record gives a null
        // pointer, so the default stays.
        EXPECT_TRUE(loaded.name == defaults.name || loaded.name == saved.name);
        EXPECT_TRUE(loaded.blob == defaults.blob || loaded.blob == saved.blob);
        EXPECT_TRUE(loaded.after == defaults.after || loaded.after == saved.after || loaded.after == 0);
        for (int i = 0; i < 7; ++i)
        {
            const auto word = loaded.fill.words[i];
            EXPECT_TRUE(word == defaults.fill.words[i] || word == saved.fill.words[i] || word == 0);
        }
        // Without these checks a reader that returned nothing but defaults would pass. The last
        // word is 50 + 6 = 56.
        if (size == full.size())
        {
            EXPECT_EQ(tail, 8);
            EXPECT_EQ(loaded.after, 33);
            EXPECT_EQ(loaded.fill.words[6], 56);
        }
    }
}

TEST_F(FlexiStoreRead, FailedOpenLeavesLoadersWithDefaults)
{
    CStoreFileException reason;
    // A failed Open leaves the store in its error state, where loading is still allowed and
    // changes nothing. The cause comes back through the optional third argument.
    EXPECT_FALSE(store.Open(folder.File("absent.kvp"), CFlexiStore::modeRead, &reason));
    EXPECT_TRUE(store.HasError());
    EXPECT_EQ(reason.m_osError, ENOENT);
    ChartRecord chart;
    chart.Load(store);
    EXPECT_EQ(chart.id, -1);
    EXPECT_EQ(store.ReadNext(), nullptr);

    EXPECT_FALSE(store.Open(folder.path.string(), CFlexiStore::modeRead, &reason));
    EXPECT_EQ(reason.m_osError, EISDIR);
}

TEST_F(FlexiStoreRead, SpecialDoublesKeepTheirBits)
{
    const auto path = folder.File("doubles.kvp");
    const double values[] = {std::numeric_limits<double>::min(), -0.0,
                             std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN(), 1e308};
    {
        CFlexiStore writer;
        ASSERT_TRUE(writer.Open(path, CFlexiStore::modeWrite));
        for (double v : values)
            writer.WriteDouble(1, v);
        writer.Close();
    }
    ASSERT_TRUE(store.Open(path, CFlexiStore::modeRead));
    for (double v : values)
    {
        const auto* record = store.ReadNext();
        ASSERT_NE(record, nullptr);
        const double read = record->GetDouble();
        // Compared as bytes because == would fail for NaN, which never equals itself, and would
        // accept 0.0 in place of -0.0.
        EXPECT_EQ(std::memcmp(&read, &v, sizeof v), 0) << v;
    }
}
} // namespace flexi_test
