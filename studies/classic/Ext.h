#pragma once
// The external data study: numbers the user keeps in "ExtData.csv" in the
// user folder (a date column, then one column per field) shown as lines in a
// study pane of a daily chart, each with up to four transition levels whose
// crossings are marked with arrow heads. The fields come from the file's
// header when the study is made; the values are read once after each reset.
// It keeps no default-settings files. UI thread only.

#include "studies/framework/Study.h"
#include "studies/framework/StudyProperties.h"
#include "ui/theme/PenStyle.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// One field (column) of the file.
struct ExtField
{
    int columnIndex = 0;
    int shown = 1;
    std::string name;
    // 0 marks a level that is not used.
    std::array<double, 4> levels{};
    CPenStyle pen;
};

// The colour of the field in column k: seven colours in turn.
COLORREF ExtFieldColor(int column);

// The parameter block is the field list, kept in the pen-list part of the
// record; it has no plain fields and no built-in defaults.
class CExtProperties : public CStudyProperties
{
public:
    static constexpr std::int32_t kTagFieldCount = 165;
    static constexpr std::int32_t kTagColumn = 135;
    static constexpr std::int32_t kTagShown = 128;
    static constexpr std::int32_t kTagName = 172;
    static constexpr std::int32_t kTagFirstLevel = 438;
    // Outside bytes: more fields than this in a record or a file is damage.
    static constexpr int kMaxFields = 256;

    void SaveFields(CFlexiStore&) const override {}
    void SavePenList(CFlexiStore& store) const override;
    void LoadField(const FlexiRecord&) override {}
    void LoadPenList(CFlexiStore& store) override;
    void SetDefaults() override {}

    void AssignFields(const std::vector<ExtField>& other) { fields = other; }

    std::vector<ExtField> fields;
};

// The field list is held, not inherited, so that no default-settings file
// is ever made for it.
class CExt : public CStudy
{
public:
    static constexpr int kDefaultInputIndex = 3;

    // Reads the field names from the file's header.
    CExt(CStudy* source, CChartInfo* chart, int instanceId);

    // "<user folder>/ExtData.csv".
    static std::string GetDataFilePath();
    // The fields of the file's header, each with its column's colour; none
    // without a file or a header.
    static std::vector<ExtField> ReadFieldNames(const std::string& path);
    // One line's items: empty items do not count.
    static std::vector<std::string> SplitItems(const std::string& line);

    // Reads the file once after a reset, on daily charts only.
    void Calculate() override;
    void Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
              const CTimeScalePane* timeAxis) override;
    // Always covers -180..180.
    void GetValueRange(int firstBar, int lastBar) override;
    void FillDataWindow(int bar, DataWindowRows& rows) override;
    // The dialog's result is taken in EditProperties.
    void ApplyProperties(const CStudyProperties&) override {}
    int EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew) override;
    // "External".
    void GetTitle(std::string& title) const override;
    bool Load(CFlexiStore& store) override;
    void Save(CFlexiStore& store) const override;
    // One output per field, named after it, then the base reset.
    void Reset() override;

    CExtProperties settings;

private:
    void RebuildOutputs();
    // Lines past the length limit are skipped and told to the user.
    void ReadValues(const CDataSet& set);
    // A message box after the calculation, unless the same text was shown last.
    void ReportOnce(const std::string& text);

    std::string m_reported;
};
