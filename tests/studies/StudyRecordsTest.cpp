/*
 * Writes studies, pane study lists and default-settings files into a temporary folder, reads them
 * back into fresh objects and compares the fields. The store helpers open a store, hand it to a
 * callback and let a test choose template mode or the format version. Loading restores links
 * between studies only as ids, so tests that need a live source call RelinkStudies before they
 * calculate. The later fixture points the process-wide user folder at its temporary one and checks
 * which defaults file wins. Damaged input is made by cutting files short, storing non-finite
 * numbers or using ids out of range.
 */
#include "studies/framework/StudyRecords.h"
#include "chart/tools/LineStudyFactory.h"
#include "core/util/UserFolder.h"
#include "studies/framework/StudyDefaults.h"
#include "tests/chart/LineStudyFakes.h"
#include "tests/studies/StudyFakes.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>

using studytest::FakeProperties;
using studytest::FakeRoot;
using studytest::FakeStudy;
using studytest::TempFolder;

namespace
{
// The fixture registers its prototype under this number and AddTool stamps it on the tools it
// makes; the two must agree for a stored tool to be matched to a type on load.
constexpr int kToolType = 14901;

// The result tells only whether the store opened; whatever the callback does inside goes unchecked
// here.
bool WriteStore(const std::string& path, const std::function<void(CFlexiStore&)>& write,
                bool templateMode = false)
{
    CFlexiStore store;
    if (!store.Open(path, CFlexiStore::modeWrite))
        return false;
    // Has to be set before the callback runs, since Save consults the store while writing.
    store.templateMode = templateMode;
    write(store);
    store.Close();
    return true;
}

// Passes on whatever the callback returns, normally the result of Load. The version replaces the
// one the store holds after opening, so the same bytes can be read as if an older format had
// written them.
template <class F> auto ReadStore(const std::string& path, F read, int version = 105)
{
    CFlexiStore store;
    // An ASSERT would not compile in a function that returns a value, so after a failed open the
    // test is marked failed but the callback still runs.
    EXPECT_TRUE(store.Open(path, CFlexiStore::modeRead));
    store.formatVersion = version;
    return read(store);
}

// The study owns the tool once it is moved into the set for the symbol.
void AddTool(CStudy& study, const std::string& symbol)
{
    auto tool = std::make_unique<line_test::PlainLine>();
    tool->typeId = kToolType;
    tool->AddSegments(1);
    study.lineStudies.AddSet(symbol).tools.push_back(std::move(tool));
}

// Moves parameters, pen, flags, scale and input away from what a new study holds, so that a field
// lost in a round trip shows up. 80.5, 90 and 10 are exact in binary, which lets the tests compare
// them with EXPECT_EQ.
void Edit(FakeStudy& study)
{
    study.period = 21;
    study.level = 80.5;
    study.pen.color = RGB(1, 2, 3);
    study.pen.width = 3;
    study.badgeFlag = 0;
    study.dataWindowFlag = 0;
    study.valueScale.autoScale = false;
    study.valueScale.SetRange(90, 10);
    study.input.outputIndex = 1;
}
} // namespace

// The prototype is registered before each test, because records with drawing tools are loaded by
// type number.
class StudyRecord : public ::testing::Test
{
protected:
    void SetUp() override { line_test::RegisterPlainLine(GetLineStudyPrototypes(), kToolType, 0); }

    // Must stay declared before path, whose initializer calls it; members are initialized in
    // declaration order.
    TempFolder folder;
    std::string path = folder.File("study.kvs");
};

TEST_F(StudyRecord, RoundTripsEveryPart)
{
    FakeRoot root({1, 2}, 7);
    FakeStudy saved(&root, 12, "A");
    Edit(saved);
    AddTool(saved, "IBM");
    ASSERT_TRUE(WriteStore(path, [&](CFlexiStore& s) { saved.Save(s); }));

    // Starts with no source and id -1, so the 12 and the source id 7 checked below can only come
    // from the file.
    FakeStudy loaded(nullptr, -1, "A");
    ASSERT_TRUE(ReadStore(path, [&](CFlexiStore& s) { return loaded.Load(s); }));
    EXPECT_EQ(loaded.instanceId, 12);
    EXPECT_EQ(loaded.period, 21);
    EXPECT_EQ(loaded.level, 80.5);
    EXPECT_EQ(loaded.pen.color, static_cast<std::int32_t>(RGB(1, 2, 3)));
    EXPECT_EQ(loaded.pen.width, 3);
    EXPECT_EQ(loaded.badgeFlag, 0);
    EXPECT_EQ(loaded.dataWindowFlag, 0);
    EXPECT_FALSE(loaded.valueScale.autoScale);
    EXPECT_EQ(loaded.valueScale.max, 90);
    EXPECT_EQ(loaded.valueScale.min, 10);
    // The link is stored as the root's id, 7. Without a relink there is no pointer to check yet,
    // just this number.
    EXPECT_EQ(loaded.input.sourceId, 7);
    EXPECT_EQ(loaded.input.outputIndex, 1);
    EXPECT_EQ(loaded.lineStudies.Count().second, 1);
}

// Template mode is set on the writing side alone: the tool is left out when saving, while the rest
// of the record, such as id 3, still loads through an ordinary store.
TEST_F(StudyRecord, TemplateModeCarriesNoDrawingTools)
{
    FakeStudy saved(nullptr, 3, "A");
    AddTool(saved, "IBM");
    ASSERT_TRUE(WriteStore(
        path, [&](CFlexiStore& s) { saved.Save(s); }, true));
    FakeStudy loaded(nullptr, -1, "A");
    ASSERT_TRUE(ReadStore(path, [&](CFlexiStore& s) { return loaded.Load(s); }));
    EXPECT_EQ(loaded.lineStudies.Count().second, 0);
    EXPECT_EQ(loaded.instanceId, 3);
}

TEST_F(StudyRecord, OlderRecordWithoutInputGroupLinksToStudyZero)
{
    FakeStudy saved(nullptr, 4, "A");
    // Makes the fake save its record without the input group, as the older format did.
    saved.withInput = false;
    ASSERT_TRUE(WriteStore(path, [&](CFlexiStore& s) { saved.Save(s); }));

    FakeRoot root({3, 4}, 0);
    FakeStudy loaded(nullptr, -1, "A");
    ASSERT_TRUE(ReadStore(path, [&](CFlexiStore& s) { return loaded.Load(s); }));
    EXPECT_EQ(loaded.input.sourceId, 0);
    int next = 1;
    // Id 0 is resolved to the root that carries it. Calculating the root then reaches the linked
    // study, whose second value is the root's 4 times the factor of 1.
    RelinkStudies({&root, &loaded}, next);
    EXPECT_EQ(loaded.input.source, &root);
    root.Calculate();
    EXPECT_EQ(loaded.outputs[0]->value(1), 4);
}

// The record holds a parameter block that the loading type does not have. Load must step over
// those entries and still deliver the id and the badge flag.
TEST_F(StudyRecord, StudyWithoutBlockSkipsTheBlocksRecords)
{
    FakeStudy saved(nullptr, 9, "A");
    saved.badgeFlag = 0;
    ASSERT_TRUE(WriteStore(path, [&](CFlexiStore& s) { saved.Save(s); }));
    FakeRoot loaded({}, -1);
    ASSERT_TRUE(ReadStore(path, [&](CFlexiStore& s) { return loaded.Load(s); }));
    EXPECT_EQ(loaded.instanceId, 9);
    EXPECT_EQ(loaded.badgeFlag, 0);
}

// A stored id outside what a chart's counter can reach is numbered afresh when the
// pane relinks, instead of pushing the counter past INT_MAX.
TEST_F(StudyRecord, AnInstanceIdOutOfRangeIsNumberedAfresh)
{
    // The id written, the id after Load, the id after relinking with the counter at 5, and the
    // counter afterwards.
    struct Case
    {
        int stored;
        int loaded;
        int relinked;
        int next;
    };
    // kMaxStudyInstanceId is the last id accepted; one more loads as -1, then takes 5 from the
    // counter and leaves it at 6. A valid 7 is kept and lifts the counter from 5 to 8, so the next
    // new study cannot collide with it.
    const Case cases[] = {
        {INT_MAX, -1, 5, 6},
        {INT_MIN, -1, 5, 6},
        {-2, -1, 5, 6},
        {kMaxStudyInstanceId + 1, -1, 5, 6},
        {kMaxStudyInstanceId, kMaxStudyInstanceId, kMaxStudyInstanceId, kMaxStudyInstanceId + 1},
        {7, 7, 7, 8}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.stored);
        FakeStudy saved(nullptr, c.stored, "A");
        ASSERT_TRUE(WriteStore(path, [&](CFlexiStore& s) { saved.Save(s); }));
        // Starting from 3 shows that a refused id is replaced by -1 and does not simply leave the
        // old one standing.
        FakeStudy loaded(nullptr, 3, "A");
        ASSERT_TRUE(ReadStore(path, [&](CFlexiStore& s) { return loaded.Load(s); }));
        EXPECT_EQ(loaded.instanceId, c.loaded);
        int next = 5;
        RelinkStudies({&loaded}, next);
        EXPECT_EQ(loaded.instanceId, c.relinked);
        EXPECT_EQ(next, c.next);
    }
}

// A parameter that is infinite or no number is damage: the field keeps what it had, in a page's
// study record and in a defaults file alike (a study's lines and levels would be drawn from it).
TEST_F(StudyRecord, AParameterThatIsNoNumberKeepsTheFieldsValue)
{
    for (const double stored :
         {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
          -std::numeric_limits<double>::infinity()})
    {
        SCOPED_TRACE(stored);
        FakeStudy saved(nullptr, 4, "A");
        saved.level = stored;
        ASSERT_TRUE(WriteStore(path, [&](CFlexiStore& s) { saved.Save(s); }));
        FakeStudy loaded(nullptr, 3, "A");
        ASSERT_TRUE(ReadStore(path, [&](CFlexiStore& s) { return loaded.Load(s); }));
        EXPECT_EQ(loaded.level, FakeProperties::kDefaultLevel);
        // The id changes from 3 to 4, so only the bad field is passed over and the rest of the
        // record is taken.
        EXPECT_EQ(loaded.instanceId, 4);

        FakeProperties block;
        block.level = stored;
        ASSERT_TRUE(block.SaveFile(path));
        FakeProperties read;
        // LoadFile still reports success: one refused number does not fail the whole file.
        ASSERT_TRUE(read.LoadFile(path));
        EXPECT_EQ(read.level, FakeProperties::kDefaultLevel);
    }
}

// Tries each proper prefix of a full record, from 0 bytes to one byte short. ReadStore expects
// even the empty file to open, so the refusal has to come from Load.
TEST_F(StudyRecord, TruncatedRecordFailsCleanly)
{
    FakeRoot root({1}, 7);
    FakeStudy saved(&root, 12, "A");
    Edit(saved);
    AddTool(saved, "IBM");
    ASSERT_TRUE(WriteStore(path, [&](CFlexiStore& s) { saved.Save(s); }));
    const auto size = std::filesystem::file_size(path);
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    for (std::size_t cut = 0; cut < size; ++cut)
    {
        const std::string cutPath = folder.File("cut.kvs");
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before it is read below.
        std::ofstream(cutPath, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(cut));
        FakeStudy loaded(nullptr, -1, "A");
        EXPECT_FALSE(ReadStore(cutPath, [&](CFlexiStore& s) { return loaded.Load(s); })) << "cut at " << cut;
    }
}

// Saves a chain in which b takes its input from a and a from the root. The root is the pane's
// fixed study and is loaded into the object passed in, while the other two are created through the
// maker.
TEST_F(StudyRecord, PaneStudyListRestoresAndRelinks)
{
    FakeRoot root({1, 2, 3}, 0);
    root.numberFormat = 2;
    FakeStudy a(&root, 1, "A");
    a.period = 5;
    FakeStudy b(&a, 2, "B");
    b.factor = 2;
    std::vector<CStudy*> pane{&root, &a, &b};
    ASSERT_TRUE(WriteStore(path, [&](CFlexiStore& s) { SaveStudies(s, pane); }));

    FakeRoot root2({1, 2, 3}, -1);
    std::vector<std::unique_ptr<CStudy>> restored;
    std::vector<int> asked;
    const StudyMaker make = [&](int commandId) -> std::unique_ptr<CStudy>
    {
        asked.push_back(commandId);
        return std::make_unique<FakeStudy>(nullptr, -1, "R");
    };
    ASSERT_TRUE(ReadStore(path, [&](CFlexiStore& s) { return LoadStudies(s, {&root2}, make, restored); }));
    // Two requests for three studies: the fixed root is never asked for.
    EXPECT_EQ(asked, (std::vector<int>{32801, 32801}));
    ASSERT_EQ(restored.size(), 2u);
    EXPECT_EQ(root2.instanceId, 0);

    std::vector<CStudy*> all{&root2, restored[0].get(), restored[1].get()};
    int next = 1;
    // Before this the restored studies know their sources by id only. The stored ids 0, 1 and 2
    // are kept, so the counter goes from 1 to 3, one past the highest.
    RelinkStudies(all, next);
    EXPECT_EQ(next, 3);
    EXPECT_EQ(restored[0]->input.source, &root2);
    EXPECT_EQ(restored[1]->input.source, restored[0].get());
    EXPECT_EQ(static_cast<FakeStudy&>(*restored[0]).period, 5);
    root2.Calculate();
    EXPECT_EQ(restored[1]->outputs[0]->value(2), 3); // factor is not stored: 3 * 1
}

// Builds the list by hand: two fixed records, then a group with a count and pairs of command id
// and record. The same bytes are then read under three versions.
TEST_F(StudyRecord, PaneStudyListOfOlderVersionsAndUnknownTypes)
{
    FakeStudy a(nullptr, 4, "A");
    // Versions 103 and 104 wrote the fixed studies' records without a group.
    ASSERT_TRUE(WriteStore(path,
                           [&](CFlexiStore& s)
                           {
                               FakeRoot fixed({}, 0);
                               fixed.Save(s);
                               FakeRoot second({}, 1);
                               second.Save(s);
                               s.BeginGroup();
                               s.WriteInt(study_tags::kRemovableCount, 2);
                               // The maker returns null for this id, yet its record has to be
                               // skipped whole, or the next command id would be read from the
                               // wrong place.
                               s.WriteInt(study_tags::kCommandId, 40000); // a type this build does not know
                               a.Save(s);
                               s.WriteInt(study_tags::kCommandId, 32801);
                               a.Save(s);
                               s.EndGroup();
                           }));
    const StudyMaker make = [](int commandId) -> std::unique_ptr<CStudy>
    {
        if (commandId != 32801)
            return nullptr;
        return std::make_unique<FakeStudy>(nullptr, -1, "R");
    };

    struct Case
    {
        int version;
        // Id expected in the second fixed study. Under 102 it keeps its initial -1, as only the
        // first fixed study is filled.
        int secondId;
    } cases[] = {{103, 1}, {104, 1}, {102, -1}};
    for (const Case& c : cases)
    {
        FakeRoot r1({}, -1);
        FakeRoot r2({}, -1);
        std::vector<std::unique_ptr<CStudy>> restored;
        ReadStore(
            path,
            [&](CFlexiStore& s) {
                return LoadStudies(s, {&r1, &r2}, make, restored);
            },
            c.version);
        EXPECT_EQ(r1.instanceId, 0) << c.version;
        EXPECT_EQ(r2.instanceId, c.secondId) << c.version;
        // The bytes follow the layout of 103 and 104, so for 102 neither the result nor the
        // removable studies are checked.
        if (c.version >= 103)
        {
            // One of the two entries survives, the one with the known type.
            ASSERT_EQ(restored.size(), 1u) << c.version;
            EXPECT_EQ(restored[0]->instanceId, 4);
        }
    }
}

// The parameters in parentheses, spaces and slashes drop out of the title, so "Money Flow / Index
// (14)" gives "MoneyFlowIndex". ROC and ADX-DMI cannot be formed from their titles that way; these
// types have names of their own.
TEST(StudyDefaultFileNames, FromTheTitle)
{
    struct Case
    {
        int commandId;
        const char* title;
        const char* name;
    } cases[] = {
        {32801, "RSI(14)", "RSI"},
        {32820, "Money Flow / Index (14)", "MoneyFlowIndex"},
        {32820, "On Balance Volume", "OnBalanceVolume"},
        {32803, "Rate of Change(10)", "ROC"},
        {32808, "ADX (14)", "ADX-DMI"},
    };
    for (const Case& c : cases)
    {
        FakeStudy study(nullptr, 1, "X");
        study.commandId = c.commandId;
        study.title = c.title;
        EXPECT_EQ(study.GetDefaultFileName(), c.name) << c.title;
    }
}

// Gives each test an empty defaults folder and the file paths of a study titled "RSI(14)". The
// user folder is process-wide state, so the old one is put back afterwards for the tests that
// follow.
class StudyDefaultsFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        oldFolder = GetUserFolder();
        // The folder and the title both go into the paths, so they must be set before
        // BuildDefaultFilePaths.
        SetUserFolder(folder.path.string());
        std::filesystem::create_directories(folder.path / "Study Defaults");
        study.title = "RSI(14)";
        study.BuildDefaultFilePaths(files);
    }
    void TearDown() override { SetUserFolder(oldFolder); }

    // Writes just the given fields inside the two nested groups that a defaults file has. Unlike
    // SaveFile, this can leave fields out or add unknown ones.
    void WriteUser(const std::function<void(CFlexiStore&)>& fields)
    {
        ASSERT_TRUE(WriteStore(files.userPath,
                               [&](CFlexiStore& s)
                               {
                                   s.BeginGroup();
                                   s.BeginGroup();
                                   fields(s);
                                   s.EndGroup();
                                   s.EndGroup();
                               }));
    }
    // Goes through SaveFile, so the file holds the complete block.
    void WriteFactory(int period, double level)
    {
        FakeProperties block;
        block.period = period;
        block.level = level;
        ASSERT_TRUE(block.SaveFile(files.factoryPath));
    }

    TempFolder folder;
    std::string oldFolder;
    FakeStudy study{nullptr, 1, "RSI"};
    StudyDefaultFiles files;
};

TEST_F(StudyDefaultsFolder, PathsLieInTheStudyDefaultsFolder)
{
    EXPECT_EQ(files.userPath, (folder.path / "Study Defaults" / "UserRSI.kvs").string());
    EXPECT_EQ(files.factoryPath, (folder.path / "Study Defaults" / "FactoryRSI.kvs").string());
}

TEST_F(StudyDefaultsFolder, NewStudyTakesUserFileOverFactoryAndBuiltIn)
{
    FakeProperties block;
    StudyDefaultFiles out;
    // Neither file: the built-in defaults.
    block.period = 3;
    // The 3 set above is overwritten, which shows that built-in values are applied even when there
    // is no file; missing files are no error.
    EXPECT_TRUE(study.ApplyDefaultFiles(block, out, true));
    EXPECT_EQ(block.period, FakeProperties::kDefaultPeriod);
    EXPECT_EQ(out.userPath, files.userPath);

    WriteFactory(30, 60);
    EXPECT_TRUE(study.ApplyDefaultFiles(block, out, true));
    EXPECT_EQ(block.period, 30);

    // The user file wins; a field it lacks keeps the built-in default, not the factory value.
    WriteUser(
        [](CFlexiStore& s)
        {
            // Field 139 holds the period, as the 9 expected below shows.
            s.WriteInt(139, 9);
            s.WriteInt(777, 1); // a field of another version of the block
        });
    EXPECT_TRUE(study.ApplyDefaultFiles(block, out, true));
    EXPECT_EQ(block.period, 9);
    // The factory file with level 60 is still there, so the two files are not layered: once a user
    // file exists, the factory one is not consulted.
    EXPECT_EQ(block.level, FakeProperties::kDefaultLevel);

    // An existing study keeps its own parameters.
    block.period = 44;
    // With false the block is left alone, although both files exist and hold other periods.
    EXPECT_TRUE(study.ApplyDefaultFiles(block, out, false));
    EXPECT_EQ(block.period, 44);
}

TEST_F(StudyDefaultsFolder, SaveAsDefaultThenDamagedFileFallsBackToBuiltIn)
{
    FakeProperties edited;
    edited.period = 50;
    edited.pen.color = RGB(9, 9, 9);
    ASSERT_TRUE(edited.SaveFile(files.userPath));
    FakeProperties block;
    StudyDefaultFiles out;
    EXPECT_TRUE(study.ApplyDefaultFiles(block, out, true));
    EXPECT_EQ(block.period, 50);
    EXPECT_EQ(block.pen.color, static_cast<std::int32_t>(RGB(9, 9, 9)));

    // Cut the file short: the load fails and leaves none of its values behind.
    std::filesystem::resize_file(files.userPath, std::filesystem::file_size(files.userPath) - 3);
    // The cut takes the last three bytes, so earlier fields such as the period may already have
    // been read when the load fails. The block must then return to the built-in values as a whole,
    // not keep a mix of both.
    EXPECT_FALSE(study.ApplyDefaultFiles(block, out, true));
    EXPECT_EQ(block.period, FakeProperties::kDefaultPeriod);
    EXPECT_EQ(block.pen.color, static_cast<std::int32_t>(RGB(0, 0, 255)));

    // A folder that cannot be written reports the error.
    std::string error;
    // SaveFile does not create the missing folder; it returns false and fills in the text.
    EXPECT_FALSE(edited.SaveFile(folder.File("missing/UserRSI.kvs"), &error));
    EXPECT_FALSE(error.empty());
}

// The maker returns a block with period 1, but the file must hold the built-in period, so a maker
// cannot leak its own values into a factory file.
TEST(FactoryStudyDefaults, WrittenFromTheBuiltInDefaults)
{
    TempFolder folder;
    std::vector<StudyDefaultsEntry> entries{{"RSI", []
                                             {
                                                 auto block = std::make_unique<FakeProperties>();
                                                 block->period = 1; // the writer applies the defaults
                                                 return block;
                                             }}};
    std::vector<std::string> written;
    std::string error;
    ASSERT_TRUE(WriteFactoryDefaults(entries, folder.path.string(), written, error)) << error;
    EXPECT_EQ(written, std::vector<std::string>{"FactoryRSI.kvs"});
    FakeProperties loaded;
    // Moved off the default so that the match below has to come from the file.
    loaded.period = 0;
    ASSERT_TRUE(loaded.LoadFile(folder.File("FactoryRSI.kvs")));
    EXPECT_EQ(loaded.period, FakeProperties::kDefaultPeriod);

    EXPECT_FALSE(WriteFactoryDefaults(entries, folder.File("no/such/folder"), written, error));
}
