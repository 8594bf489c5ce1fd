// The drawing-tool factory and the defaults file: building tools from their
// prototypes, the file's round trip, entries of unknown types, damaged files
// and the defaults dialog.
#include "chart/tools/LineStudyFactory.h"
#include "core/store/FlexiStore.h"
#include "tests/chart/LineStudyFakes.h"
#include "tests/core/FlexiStoreTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace
{
using line_test::Prototype;
using line_test::RegisterPlainLine;

// Checks how drawing-tool prototypes travel through the defaults file and how new tools are built
// from them. The fixture keeps two prototype sets over one temporary path: one is edited and
// saved, the other loads the result, so a value seen on the loading side can only have come from
// the file. Saving depends on the defaultsChanged flag, which edits raise and a successful save
// clears, so a test has to raise it before it expects a file. The factory test at the end works in
// memory, without the fixture.
class LineDefaultsTest : public ::testing::Test
{
protected:
    // Both sides learn the same three types, so a test that needs a type known to one side alone
    // registers it afterwards, before saving.
    void SetUp() override
    {
        for (LineStudyPrototypes* f : {&saved, &loaded})
        {
            RegisterPlainLine(*f, line_tool::kTrendLine, LineSegment::kTrend);
            RegisterPlainLine(*f, line_tool::kRectangle, LineSegment::kRectangle);
            RegisterPlainLine(*f, line_tool::kProfitLine, LineSegment::kProfitLevel);
        }
    }
    // Gives the saving side's prototypes settings of their own and writes the file.
    void EditAndSave()
    {
        // The values differ from the built-in ones (setting 0, width 2) and from one another, so a
        // mixed-up or skipped entry shows.
        Prototype(saved, line_tool::kTrendLine)->setting = 11;
        Prototype(saved, line_tool::kTrendLine)->Segment(0).style.width = 5;
        Prototype(saved, line_tool::kRectangle)->setting = 22;
        Prototype(saved, line_tool::kProfitLine)->setting = 33;
        Prototype(saved, line_tool::kProfitLine)->Segment(0).style.positiveColor = 0x0000FF;
        // Without this flag SaveDefaults returns true and writes no file, and the tests that read
        // the path would find nothing.
        saved.defaultsChanged = true;
        ASSERT_TRUE(saved.SaveDefaults(path));
    }

    flexi_test::TempFolder folder;
    // Initialised from folder, so it must stay declared after it: members are initialised in
    // declaration order.
    std::string path = folder.File(LineStudyPrototypes::kFileName);
    LineStudyPrototypes saved;
    LineStudyPrototypes loaded;
};

TEST_F(LineDefaultsTest, RoundTripIncludesTheProfitLine)
{
    EditAndSave();
    // A successful save clears the flag, and the load below leaves the flag of its own side clear
    // too.
    EXPECT_FALSE(saved.defaultsChanged);
    EXPECT_TRUE(loaded.LoadDefaults(path));
    EXPECT_FALSE(loaded.defaultsChanged);
    EXPECT_EQ(Prototype(loaded, line_tool::kTrendLine)->setting, 11);
    EXPECT_EQ(Prototype(loaded, line_tool::kTrendLine)->Segment(0).style.width, 5);
    EXPECT_EQ(Prototype(loaded, line_tool::kRectangle)->setting, 22);
    EXPECT_EQ(Prototype(loaded, line_tool::kProfitLine)->setting, 33);
    EXPECT_EQ(Prototype(loaded, line_tool::kProfitLine)->Segment(0).style.positiveColor, 0x0000FF);
    EXPECT_EQ(Prototype(loaded, line_tool::kProfitLine)->typeId, line_tool::kProfitLine);
}

TEST_F(LineDefaultsTest, EntriesStandInTheFileOrder)
{
    EditAndSave();
    CFlexiStore store;
    ASSERT_TRUE(store.Open(path, CFlexiStore::modeRead));
    std::vector<int> types;
    // Walks the raw records instead of loading prototypes. PlainLine writes one type record per
    // tool, so the collected numbers give the order of the entries.
    while (const FlexiRecord* r = ReadNextRecord(store))
        if (r->tag == line_tags::kType)
            types.push_back(r->GetInt());
    // The loop ends on a null record, so the error state is checked to tell a proper end from a
    // failed read.
    EXPECT_FALSE(store.HasError());
    EXPECT_EQ(types,
              (std::vector<int>{line_tool::kTrendLine, line_tool::kRectangle, line_tool::kProfitLine}));
}

TEST_F(LineDefaultsTest, EntryOfATypeThisProgramDoesNotKnowIsPassedOver)
{
    RegisterPlainLine(saved, line_tool::kRay,
                      LineSegment::kRay); // stands between the trend line and the rectangle
    EditAndSave();
    // An unknown type does not count as a failed load.
    EXPECT_TRUE(loaded.LoadDefaults(path));
    EXPECT_EQ(Prototype(loaded, line_tool::kTrendLine)->setting, 11);
    // The rectangle stands after the unknown ray, so its value proves that reading resumed exactly
    // at the next entry.
    EXPECT_EQ(Prototype(loaded, line_tool::kRectangle)->setting, 22);
    EXPECT_EQ(Prototype(loaded, line_tool::kProfitLine)->setting, 33);
}

TEST_F(LineDefaultsTest, MissingFileKeepsTheBuiltInDefaultsAndIsWrittenAtExit)
{
    // A missing file gives false and raises the flag, which is what makes the later SaveDefaults
    // create the file.
    EXPECT_FALSE(loaded.LoadDefaults(path));
    EXPECT_TRUE(loaded.defaultsChanged);
    EXPECT_EQ(Prototype(loaded, line_tool::kTrendLine)->setting, 0);
    EXPECT_TRUE(loaded.SaveDefaults(path));
    EXPECT_TRUE(std::filesystem::exists(path));
}

TEST_F(LineDefaultsTest, UnchangedDefaultsAreNotWritten)
{
    // True here means that nothing failed, not that a file was written: the flag is still clear,
    // so the save is skipped.
    EXPECT_TRUE(saved.SaveDefaults(path));
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(LineDefaultsTest, TruncatedFileLeavesEveryPrototypeWholeOldOrNew)
{
    EditAndSave();
    const auto whole = flexi_test::ReadFileBytes(path);
    // Tries each proper prefix of the file, from zero bytes up to one byte short of the whole.
    for (size_t cut = 0; cut < whole.size(); ++cut)
    {
        flexi_test::WriteFileBytes(path, std::vector<std::uint8_t>(whole.begin(), whole.begin() + cut));
        // Fresh prototypes for each cut, because values loaded from the previous prefix would hide
        // an entry that this one fails to deliver.
        LineStudyPrototypes f;
        RegisterPlainLine(f, line_tool::kTrendLine, LineSegment::kTrend);
        RegisterPlainLine(f, line_tool::kRectangle, LineSegment::kRectangle);
        RegisterPlainLine(f, line_tool::kProfitLine, LineSegment::kProfitLevel);
        // The result is ignored, since the test is about the state the prototypes are left in.
        f.LoadDefaults(path);
        const auto* trend = Prototype(f, line_tool::kTrendLine);
        const auto* rectangle = Prototype(f, line_tool::kRectangle);
        const auto* profit = Prototype(f, line_tool::kProfitLine);
        // Each prototype is either untouched or fully read, and entries are read in order.
        EXPECT_TRUE((trend->setting == 0 && trend->Segment(0).style.width == 2) ||
                    (trend->setting == 11 && trend->Segment(0).style.width == 5))
            << cut;
        // PlainLine writes its setting after its segments, so a non-zero setting implies that the
        // colour before it was read as well.
        EXPECT_TRUE(profit->setting == 0 || profit->Segment(0).style.positiveColor == 0x0000FF) << cut;
        // A later entry may be new only if the one before it is: a loaded rectangle implies trend
        // setting 11, and a loaded profit line implies rectangle setting 22.
        EXPECT_TRUE(rectangle->setting == 0 || trend->setting == 11) << cut;
        EXPECT_TRUE(profit->setting == 0 || rectangle->setting == 22) << cut;
        ASSERT_EQ(trend->SegmentCount(), 1) << cut;
    }
}

TEST_F(LineDefaultsTest, FileThatCannotBeWrittenKeepsTheFlag)
{
    // The flag must be up, or SaveDefaults would return true without trying the path.
    saved.defaultsChanged = true;
    EXPECT_FALSE(saved.SaveDefaults(folder.File("no-such-folder/LineDefaults.cfg")));
    // The flag survives the failure, so a later save still has something to write.
    EXPECT_TRUE(saved.defaultsChanged);
}

TEST_F(LineDefaultsTest, EditingMarksTheDefaultsChangedOnlyForKnownTypes)
{
    // This type is not registered, so the edit is refused and the flag stays clear.
    EXPECT_FALSE(saved.EditDefaults(line_tool::kRewind, nullptr));
    EXPECT_FALSE(saved.defaultsChanged);
    EXPECT_TRUE(saved.EditDefaults(line_tool::kProfitLine, nullptr));
    EXPECT_TRUE(saved.defaultsChanged);
    // 99 is what the edit callback set by RegisterPlainLine stores in the prototype.
    EXPECT_EQ(Prototype(saved, line_tool::kProfitLine)->setting, 99);

    LineToolType noDialog; // as the text note
    noDialog.prototype = std::make_unique<line_test::PlainLine>();
    loaded.Register(line_tool::kText, std::move(noDialog));
    // A registered type without an edit callback still answers true, but the flag stays clear: the
    // result says that the type is known, not that its defaults changed.
    EXPECT_TRUE(loaded.EditDefaults(line_tool::kText, nullptr));
    EXPECT_FALSE(loaded.defaultsChanged);
}

TEST(LineFactoryTest, BuildsFromThePrototypeAtThePointOrEmpty)
{
    LineStudyPrototypes factory;
    RegisterPlainLine(factory, line_tool::kTrendLine, LineSegment::kTrend);
    Prototype(factory, line_tool::kTrendLine)->Segment(0).style.width = 4;
    Prototype(factory, line_tool::kTrendLine)->setting = 6;

    // Time and index name the same bar: 1180 = 1000 + 60 * 3.
    auto tool = factory.Create(line_tool::kTrendLine, nullptr, 1180, 12.5, 3);
    ASSERT_TRUE(tool);
    EXPECT_EQ(tool->typeId, line_tool::kTrendLine);
    ASSERT_EQ(tool->SegmentCount(), 1);
    const LineSegment& seg = tool->Segment(0);
    // 7 is visible (1), selected (2) and with handles (4), the state of a tool that has just been
    // started.
    EXPECT_EQ(seg.flags, 7);
    EXPECT_EQ(seg.style.width, 4);
    EXPECT_EQ(seg.first, (LinePoint{1180, 12.5, 3}));
    // Both ends start on the same point.
    EXPECT_EQ(seg.second, seg.first);
    EXPECT_EQ(static_cast<line_test::PlainLine&>(*tool).setting, 6);

    // Time -1 and value DBL_MIN mean "no starting point": the tool is cloned, loses the
    // prototype's segment and gets no new one, so it is non-null but empty.
    auto empty = factory.Create(line_tool::kTrendLine, nullptr, -1, DBL_MIN, -1);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->SegmentCount(), 0);

    // None of these ids is registered in this factory, so there is no prototype to clone and the
    // result is null.
    for (int id : {line_tool::kPointer, 14010, line_tool::kRewind, line_tool::kRay, 99999})
        EXPECT_EQ(factory.Create(id, nullptr, 1180, 12.5, 3), nullptr) << id;
}
} // namespace
