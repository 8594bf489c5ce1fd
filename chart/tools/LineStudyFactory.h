#pragma once
// Drawing tools by command id: every tool type registers how a tool of it is
// built, its prototype (the default tool whose settings new tools copy) and
// how that prototype's entry of the defaults file is read, written and
// edited. The prototypes persist in "LineDefaults.cfg" in the user folder,
// read once at start-up and written at exit when they changed.
//
// UI thread only.

#include "chart/tools/LineStudy.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

class CFlexiStore;
class CWnd;

// Command ids of the drawing-tool buttons.
namespace line_tool
{
constexpr int kPointer = 14000;
constexpr int kTrendLine = 14001;
constexpr int kRay = 14002;
constexpr int kExtendedLine = 14003;
constexpr int kRetracement = 14004;
constexpr int kExtension = 14005;
constexpr int kSpeedResist = 14006;
constexpr int kProfitLine = 14007;
constexpr int kText = 14008;
constexpr int kRegression = 14009;
constexpr int kMagicLines = 14011;
constexpr int kZone = 14012;
constexpr int kCurve = 14013;
constexpr int kRectangle = 14014;
constexpr int kEllipse = 14015;
constexpr int kRewind = 14016;
constexpr int kSpeedBumps = 14017;
constexpr int kMagicLinesB = 14018;
} // namespace line_tool

// The types in the order their entries stand in the defaults file. The
// profit line comes last so that files of versions that left it out read the
// same.
extern const int kLineDefaultsOrder[16];

// How one tool type is built and how its prototype is kept.
struct LineToolType
{
    // A new tool at the clicked point; time -1 or value DBL_MIN asks for an
    // empty tool (about to read a stored one). Gets the type's prototype.
    // Null when no tool is made (a dialog was cancelled).
    std::function<std::unique_ptr<CLineStudy>(const CLineStudy& prototype, ILineStudyOwner* owner,
                                              std::int32_t time, double value, int index)>
        create;
    // The default tool; null for a type without defaults.
    std::unique_ptr<CLineStudy> prototype;
    // Reads the prototype's entry after its 142 record (base record, then its
    // settings group). False when the entry is damaged.
    std::function<bool(CLineStudy& prototype, CFlexiStore& store)> readDefaults;
    // Writes the whole entry: the 142 record, the base record and the settings group.
    std::function<void(const CLineStudy& prototype, CFlexiStore& store)> writeDefaults;
    // The defaults dialog; true when the user confirmed and the prototype
    // changed. Null for a type whose defaults are not edited.
    std::function<bool(CWnd* parent, CLineStudy& prototype)> editDefaults;
};

class LineStudyPrototypes
{
public:
    static constexpr const char* kFileName = "LineDefaults.cfg";

    // Replaces the type's registration.
    void Register(int typeId, LineToolType type);
    bool IsRegistered(int typeId) const { return m_types.count(typeId) != 0; }
    CLineStudy* GetPrototype(int typeId);

    // A tool of that type, or null for an id without a tool.
    std::unique_ptr<CLineStudy> Create(int typeId, ILineStudyOwner* owner, std::int32_t time, double value,
                                       int index) const;

    // Reads the file into the prototypes. A missing or unreadable file
    // keeps the built-in defaults and marks them changed so the file is
    // written at exit. An entry that is damaged leaves its prototype as it
    // was; an entry of a type this program does not know is passed over.
    // False when the file could not be read to its end.
    bool LoadDefaults(const std::string& path);
    // Writes the file when the defaults changed. False when it could not be
    // written; the old file then stays.
    bool SaveDefaults(const std::string& path);
    // The defaults dialog of a type; true for a registered tool type (also
    // when the user cancelled or it has no dialog), false for any other id.
    bool EditDefaults(int typeId, CWnd* parent);

    bool defaultsChanged = false;

private:
    std::map<int, LineToolType> m_types;
};

// The program's prototypes, alive until exit.
LineStudyPrototypes& GetLineStudyPrototypes();

// Shorthands over the program's prototypes and the user folder's file.
std::unique_ptr<CLineStudy> CreateLineStudy(int typeId, ILineStudyOwner* owner, std::int32_t time,
                                            double value, int index);
void LoadLineDefaults();
void SaveLineDefaults();
bool EditLineDefaults(int typeId, CWnd* parent);

// Helpers for the tool types' defaults entries: a settings group of integer
// and double records by tag. Reading skips other tags and keeps a value
// whose record is missing.
struct LineSetting
{
    std::int32_t tag;
    std::int32_t* intValue = nullptr;
    double* doubleValue = nullptr;
};
void ReadLineSettings(CFlexiStore& store, std::initializer_list<LineSetting> settings);
void WriteLineSettings(CFlexiStore& store, std::initializer_list<LineSetting> settings);
// A limit length read from a file is added to bar indices while the limit is
// on: it is held to [minimum, maximum] then. With the limit off nothing adds
// it, and it stays as saved.
void BoundLimitLength(std::int32_t limit, std::int32_t& length, std::int32_t minimum, std::int32_t maximum);

// The start of most new tools: `count` segments of the kind at the clicked
// point with the style of the prototype's first segment; the first carries
// flags 7 (visible, selected, handles), the others `otherFlags`.
void StartToolAt(CLineStudy& tool, const CLineStudy& prototype, int count, std::int32_t kind,
                 std::int32_t time, double value, int index, std::int32_t otherFlags = 7);

// The next record of the current group, passing over any groups before it
// (the unread rest of an entry or tool this program does not know). Null at
// the end of the group or of the file, or on a read failure.
struct FlexiRecord;
const FlexiRecord* ReadNextRecord(CFlexiStore& store);
