/*
 * Gives study tests a small calculation chain to run without a real indicator. A root copies its
 * stored values into its output, and a derived study wired to it by SetSource reads that output
 * through BeginCalculate, writes three output fields and closes with EndCalculate. The derived
 * study is also its own parameter block, so loading and saving hand the same object to the base
 * class as properties. Calculations go to a log owned by the caller; draw, range and reset results
 * stay in public members for tests to read. The root must be calculated before a study that reads
 * it has bars to copy.
 */
#pragma once
// Small concrete studies for the study-base tests: a root that publishes
// fixed bars, and a study that copies its input and logs each calculation.

#include "core/store/FlexiStore.h"
#include "studies/framework/Study.h"
#include "studies/framework/StudyProperties.h"
#include "tests/support/TempFolder.h"
#include "ui/theme/PenStyle.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace studytest
{
// A root study: its one output holds the given values; it has no source.
class FakeRoot : public CStudy
{
public:
    explicit FakeRoot(std::vector<double> bars, int id = 0) : CStudy(nullptr, id), values(std::move(bars))
    {
        commandId = 33799;
        removable = false;
        numberFormat = 2;
        input.sourceId = -1;
        AddField(outputs, "Close", FIELD_PRIMARY);
    }

    void Calculate() override
    {
        const int n = static_cast<int>(values.size());
        // The cells have to exist before the loop writes them by index; the count follows once
        // they are filled.
        GrowFields(outputs, 0, n, kSpareCells, false);
        for (int i = 0; i < n; ++i)
            (*outputs[0])[i] = values[static_cast<size_t>(i)];
        outputs[0]->SetCount(n);
        // With no bars the count is set to 0 and the closing step is left out.
        if (n > 0)
            EndCalculate(n);
    }
    void Draw(CDC*, const CRect&, const CVerticalPriceScale&, const CTimeScalePane*) override {}
    void GetValueRange(int, int) override {}
    void FillDataWindow(int, DataWindowRows&) override {}
    int EditProperties(CWnd*, const StudyInputChoices&, bool) override { return kStudyDialogCancel; }
    void GetTitle(std::string& title) const override { title = "Bars"; }
    bool Load(CFlexiStore& store) override { return LoadStudyRecord(store, nullptr); }
    void Save(CFlexiStore& store) const override { SaveStudyRecord(store, nullptr, false); }

    std::vector<double> values;
};

// The parameter block of FakeStudy: 139 period, 143 level, one pen.
class FakeProperties : public CStudyProperties
{
public:
    static constexpr int kDefaultPeriod = 14;
    static constexpr double kDefaultLevel = 70.0;

    // The qualified name makes plain that this class's version runs; a virtual call in a
    // constructor would not reach a derived override either.
    FakeProperties() { FakeProperties::SetDefaults(); }

    void SaveFields(CFlexiStore& store) const override
    {
        store.WriteInt(139, period);
        store.WriteDouble(143, level);
    }
    void SavePenList(CFlexiStore& store) const override { pen.Save(store); }
    void LoadField(const FlexiRecord& record) override
    {
        // A tag other than these two is ignored, and a field whose tag is absent keeps its earlier
        // value.
        if (record.tag == 139)
            period = record.GetInt();
        else if (record.tag == 143)
            level = record.GetDouble();
    }
    void LoadPenList(CFlexiStore& store) override { pen.Load(store); }
    void SetDefaults() override
    {
        period = kDefaultPeriod;
        level = kDefaultLevel;
        pen.Init();
        pen.color = RGB(0, 0, 255);
    }

    int period = 0;
    double level = 0;
    CPenStyle pen;
};

// Copies its input (times `factor`) from the last computed bar on; each
// calculation is logged by name with the first bar it computed.
class FakeStudy : public CStudy, public FakeProperties
{
public:
    struct Calc
    {
        std::string name;
        int from;
    };

    // The log is borrowed and must outlive the study. A null source leaves it without an input;
    // otherwise it reads the source's primary output.
    FakeStudy(CStudy* source, int id, std::string studyName, std::vector<Calc>* calcLog = nullptr)
        : CStudy(nullptr, id), name(std::move(studyName)), log(calcLog)
    {
        commandId = 32801;
        AddField(outputs, "Value", FIELD_PRIMARY);
        AddField(outputs, "Signal", 0);
        AddField(outputs, "Hidden", FIELD_NO_INPUT);
        if (source != nullptr)
            SetSource(source, source->GetPrimaryOutputIndex());
    }

    void Calculate() override
    {
        int from = 0;
        // Without an input series nothing is logged or written, so a log entry proves that a
        // calculation got past this point.
        const COperator* in = BeginCalculate(warmUp, from);
        if (in == nullptr)
            return;
        if (log != nullptr)
            log->push_back({name, from});
        const int n = in->count();
        for (int i = from; i < n; ++i)
        {
            // A missing bar stays missing in the three outputs. With factor 2, an input of 10
            // gives 20, 25 and 15.
            const double v = in->value(i);
            (*outputs[0])[i] = v == NO_VALUE ? NO_VALUE : v * factor;
            (*outputs[1])[i] = v == NO_VALUE ? NO_VALUE : v * factor + 5;
            (*outputs[2])[i] = v == NO_VALUE ? NO_VALUE : v * factor - 5;
        }
        SetFieldCounts(outputs, n);
        EndCalculate(n);
    }
    void Draw(CDC*, const CRect&, const CVerticalPriceScale&, const CTimeScalePane*) override
    {
        // Reset first, so a draw without a computed span leaves 0, while -1 means no draw has run.
        drawnBars = 0;
        int from = 0;
        int to = 0;
        if (!GetComputedSpan(firstVisible, lastVisible, from, to))
            return;
        for (int i = from; i <= to; ++i)
            if (outputs[0]->value(i) != NO_VALUE)
                ++drawnBars;
    }
    void GetValueRange(int first, int last) override
    {
        if (!IsComputed())
        {
            // Before any calculation the range is a fixed 0 to 1; later, a request without a
            // computed span keeps the previous range.
            rangeHigh = 1;
            rangeLow = 0;
            return;
        }
        int from = 0;
        int to = 0;
        if (!GetComputedSpan(first, last, from, to))
            return;
        double low = DBL_MAX;
        double high = -DBL_MAX;
        SeriesMinMax(*outputs[0], from, to, low, high);
        rangeHigh = high;
        rangeLow = low;
    }
    void FillDataWindow(int, DataWindowRows&) override {}
    int EditProperties(CWnd*, const StudyInputChoices&, bool) override { return kStudyDialogCancel; }
    void GetTitle(std::string& out) const override
    {
        // An explicit title wins; otherwise name "A" with period 14 gives "A(14)".
        out = title.empty() ? name + "(" + std::to_string(period) + ")" : title;
    }
    bool Load(CFlexiStore& store) override { return LoadStudyRecord(store, this); }
    void Save(CFlexiStore& store) const override { SaveStudyRecord(store, this, withInput); }
    void Reset() override
    {
        CStudy::Reset();
        ++resets;
    }

    std::string name;
    std::string title;
    std::vector<Calc>* log;
    double factor = 1.0;
    int warmUp = 1;
    bool withInput = true;
    int resets = 0;
    int firstVisible = 0;
    int lastVisible = 1000;
    int drawnBars = -1;
};

// Every byte of a file (empty when it cannot be read).
inline std::string ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

using TempFolder = testsupport::TempFolder;
} // namespace studytest
