// The records of the options-volume studies: each parameter block writes its
// tags in its order, and the buy/sell map's study record (with both pens)
// reads back into a new study.

#include "core/store/FlexiStore.h"
#include "studies/optionsvolume/BuySellOptionsVolumeMap.h"
#include "studies/optionsvolume/IntraOptionsVolumeMap.h"
#include "studies/optionsvolume/KVOptionsVolumeSentiment.h"
#include "studies/optionsvolume/OptionsVolumeStudyProperties.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace ovrecords_test
{
// Saves the block, opens the same file again and collects the tags in the order ReadNext hands
// them out, until it returns null. The checks are EXPECTs, so a failed save or open is reported
// but the helper still returns a list for the caller to compare.
std::vector<std::int32_t> TagsOf(const CStudyProperties& block, const std::string& path)
{
    EXPECT_TRUE(block.SaveFile(path));
    CFlexiStore store;
    std::vector<std::int32_t> tags;
    EXPECT_TRUE(store.Open(path, CFlexiStore::modeRead));
    // The records are read from two groups deep, so both groups are entered before the first
    // ReadNext.
    store.BeginGroup();
    store.BeginGroup();
    while (const FlexiRecord* record = store.ReadNext())
        tags.push_back(record->tag);
    store.Close();
    return tags;
}
} // namespace ovrecords_test

// Whole lists are compared, so a tag that is missing, added or moved fails the test. The blocks
// are saved to one path in turn, so the later lists match only if a save replaces the earlier
// contents.
TEST(OptionsVolumeRecords, BlocksWriteTheirTagsInTheirOrder)
{
    testsupport::TempFolder folder;
    const std::string path = folder.File("tags.kvs");
    using Tags = std::vector<std::int32_t>;
    EXPECT_EQ(ovrecords_test::TagsOf(CIntraOptionsVolumeMapProperties(), path),
              (Tags{375, 225, 112, 128, 382, 383, 391, 392, 352, 456, 457, 480, 481,
                    458, 459, 389, 395, 482, 483, 842, 843, 844, 845, 384, 388, 371,
                    171, 361, 115, 162, 420, 396, 497, 476, 374, 398, 438, 819, 160}));
    EXPECT_EQ(ovrecords_test::TagsOf(CKVOptionsVolumeSentimentProperties(), path),
              (Tags{375, 382, 383, 352, 389, 842, 844, 438, 440}));
    EXPECT_EQ(ovrecords_test::TagsOf(CIntraOptionsVolumeSentimentProperties(), path),
              (Tags{375, 225, 112, 382, 383, 458, 459, 352, 389, 842, 843, 844, 845,
                    476, 374, 398, 438, 819, 128, 852, 853, 231, 298, 799, 815, 440}));
    EXPECT_EQ(ovrecords_test::TagsOf(CIntraUnderlyingVolumeSentimentProperties(), path),
              (Tags{842, 843, 844, 845, 128, 819, 857}));
    EXPECT_EQ(ovrecords_test::TagsOf(CQPOptionsVolumeMapProperties(), path),
              (Tags{375, 385, 450, 451, 112, 381, 419, 452, 453, 128, 382, 383, 391, 392,
                    840, 841, 352, 389, 384, 388, 390, 420, 449, 371, 171, 336, 115}));
}

TEST(OptionsVolumeRecords, TextAndRangedFieldsReadBack)
{
    testsupport::TempFolder folder;
    CIntraOptionsVolumeSentimentProperties written;
    written.callsSound = "/sounds/up.wav";
    written.buySellMode = 4;
    written.basisFactor = 0.6;
    ASSERT_TRUE(written.SaveFile(folder.File("s.kvs")));
    CIntraOptionsVolumeSentimentProperties read;
    ASSERT_TRUE(read.LoadFile(folder.File("s.kvs")));
    EXPECT_EQ(read.callsSound, "/sounds/up.wav");
    // putsSound was never set: the text of callsSound must not spill into it, and an empty text
    // has to come back empty.
    EXPECT_TRUE(read.putsSound.empty());
    EXPECT_EQ(read.buySellMode, 4);
    // Compared without a tolerance: 0.6 has no exact binary form, so a value shortened on its way
    // through the file would differ here.
    EXPECT_EQ(read.basisFactor, 0.6);

    // A hand-edited file cannot put a width outside what the dialog allows.
    CIntraOptionsVolumeMapProperties wide;
    // The fields are set past their limits directly and the save still succeeds; after loading,
    // 500 has become 24 and -4 has become 0.
    wide.widthFactor = 500;
    wide.offsetChart = -4;
    ASSERT_TRUE(wide.SaveFile(folder.File("m.kvs")));
    CIntraOptionsVolumeMapProperties held;
    ASSERT_TRUE(held.LoadFile(folder.File("m.kvs")));
    EXPECT_EQ(held.widthFactor, 24);
    EXPECT_EQ(held.offsetChart, 0);
}

TEST(OptionsVolumeRecords, BuySellMapStudyRecordRoundTrip)
{
    testsupport::TempFolder folder;
    const std::string path = folder.File("study.kvs");
    // The study that reads is built with instance id 1, so the 12 expected later can only come
    // from the record.
    CBuySellOptionsVolumeMap written(nullptr, nullptr, 12);
    written.callsColor = RGB(1, 2, 3);
    written.strikeCount = 0x7FFFFFFF;
    written.accumulate = 0;
    written.sellSide = 1;
    written.splitFactor = 0.65;
    written.futureBars = 40;
    // The two pens get different fields changed, width and colour on the call line and marker type
    // on the put line, so a record that mixed them up would show.
    written.oppositeCallLine.width = 3;
    written.oppositeCallLine.color = static_cast<std::int32_t>(RGB(9, 8, 7));
    written.oppositePutLine.markerType = 2;
    {
        CFlexiStore store;
        ASSERT_TRUE(store.Open(path, CFlexiStore::modeWrite));
        written.Save(store);
        store.Close();
    }
    CBuySellOptionsVolumeMap read(nullptr, nullptr, 1);
    {
        CFlexiStore store;
        ASSERT_TRUE(store.Open(path, CFlexiStore::modeRead));
        ASSERT_TRUE(read.Load(store));
        store.Close();
    }
    EXPECT_EQ(read.instanceId, 12);
    EXPECT_EQ(read.callsColor, RGB(1, 2, 3));
    EXPECT_EQ(read.strikeCount, 0x7FFFFFFF);
    EXPECT_EQ(read.accumulate, 0);
    EXPECT_EQ(read.sellSide, 1);
    EXPECT_EQ(read.splitFactor, 0.65);
    EXPECT_EQ(read.futureBars, 40);
    EXPECT_EQ(read.oppositeCallLine.width, 3);
    EXPECT_EQ(read.oppositeCallLine.color, static_cast<std::int32_t>(RGB(9, 8, 7)));
    EXPECT_EQ(read.oppositePutLine.markerType, 2);
    // putsColor was not changed before saving, so it must still equal the default of a fresh
    // parameter block.
    EXPECT_EQ(read.putsColor, CBuySellOptionsVolumeMapProperties().putsColor);
}
