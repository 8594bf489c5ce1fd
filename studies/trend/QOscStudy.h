#pragma once
// What the QOsc family shares: the settings that begin every member's
// parameter block, and the study base that computes the QOsc line (the
// difference of a fast and a slow average of one input), the rolling
// standard deviation of its absolute value and the four bands around zero
// the same way for every member, and draws, names, scales and saves them.
// UI thread only.

#include "studies/framework/Study.h"
#include "studies/framework/StudyProperties.h"
#include "studies/trend/QOscBand.h"
#include "ui/theme/PenStyle.h"

#include <array>
#include <cstdint>

class CQuensOscProperties : public CStudyProperties
{
public:
    static constexpr std::int32_t kTagLength1 = 139;
    static constexpr std::int32_t kTagSource = 141;
    static constexpr std::int32_t kTagType = 142;
    static constexpr std::int32_t kTagLength2 = 147;
    static constexpr std::int32_t kTagHistogram = 149;
    static constexpr std::int32_t kTagStdDevLength = 397;

    static constexpr int kMinLength = 1;
    static constexpr int kMaxLength = 1000;
    static constexpr int kBandCount = 4;

    CQuensOscProperties() { CQuensOscProperties::SetDefaults(); }

    void SaveFields(CFlexiStore& store) const override;
    // The QOsc pen, then the four bands in order.
    void SavePenList(CFlexiStore& store) const override;
    void LoadField(const FlexiRecord& record) override;
    void LoadPenList(CFlexiStore& store) override;
    // Of the pens only width and colours: their style and marker stay.
    void SetDefaults() override;

    // Every field of this block, taken from another one.
    void CopyQOscSettings(const CQuensOscProperties& other);

    int source = 3; // position in the input choices
    int type = 0;   // simple, exponential, weighted
    int length1 = 5;
    int length2 = 35;
    int histogram = 1;
    CPenStyle pen;
    int stdDevLength = 100;
    std::array<QOscBand, kBandCount> bands;
};

// The QOsc line of the whole family from bar `from` on: the fast and the slow
// average of the series (of the given type), their difference, and the
// sample standard deviation of its absolute value over the StdDev length.
// The outputs must hold the series' count.
void CalcQOscLine(const COperator& series, CField& qosc, CField& ma1, CField& ma2, CField& stdDev, int from,
                  int length1, int length2, int type, int stdDevLength);

class CQOscStudy : public CStudy
{
public:
    enum Output
    {
        kQOsc = 0,
        kMA1 = 1,
        kMA2 = 2,
        kStdDev = 3,
    };

    void Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
              const CTimeScalePane* timeAxis) override;
    // The QOsc over the visible bars and zero; the bands do not widen it.
    void GetValueRange(int firstBar, int lastBar) override;
    void FillDataWindow(int bar, DataWindowRows& rows) override;
    // Re-links the input when the dialog's source differs.
    void ApplyProperties(const CStudyProperties& block) override;
    // "QOsc(Close,5,35)", ",Exp" or ",Wted" before the bracket for those types.
    void GetTitle(std::string& title) const override;
    COLORREF GetColor() const override;
    bool Load(CFlexiStore& store) override;
    void Save(CFlexiStore& store) const override;
    void UpdateOutputNames() override;
    // The QOsc and the enabled bands; a missing value stays missing (an empty cell).
    int GetExportHeaders(std::vector<std::string>& headers) const override;
    int GetExportValues(int bar, std::vector<double>& values) const override;

    // The output of band 0..3, upper or lower.
    int BandOutput(int band, bool upper) const { return m_firstBand + 2 * band + (upper ? 0 : 1); }

protected:
    // `firstBand` is the output index of band 1's upper line; the outputs
    // between StdDev and it are the member's own.
    CQOscStudy(CChartInfo* chart, int instanceId, int firstBand);

    virtual CQuensOscProperties& Settings() = 0;
    virtual const CQuensOscProperties& Settings() const = 0;

    // Takes the source's primary output and its number format.
    void AdoptSource(CStudy* sourceStudy);
    // Adds the four pairs of band outputs.
    void AddBandOutputs();
    // QOsc, averages, StdDev and bands from the last computed bar to the
    // input's end. The input's count, or 0 when there was nothing to compute
    // (everything then stays as it was); `from` is the first bar recomputed.
    int CalculateQOsc(int& from);

private:
    int m_firstBand;
};
