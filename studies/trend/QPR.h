#pragma once
// Quen's pattern reversal: in the chart's Heikin-Ashi bars, a pullback, a
// move of at least a set length and a second pullback that holds beyond the
// first one's extreme before the move resumes, confirmed by the QOsc line;
// each pattern draws an entry zone of two lines half an average true range
// apart. An overlay that leaves the price scale alone. UI thread only.

#include "studies/framework/Study.h"
#include "studies/framework/StudyProperties.h"

#include <cstdint>

class CQPRProperties : public CStudyProperties
{
public:
    static constexpr std::int32_t kTagTrendLength = 139;
    static constexpr std::int32_t kTagTrendStop = 415;
    static constexpr std::int32_t kTagReversalLength = 140;
    static constexpr std::int32_t kTagSignalLength = 148;
    static constexpr std::int32_t kTagAtrLength = 409;
    static constexpr std::int32_t kTagHardStop = 162;
    static constexpr std::int32_t kTagLongColor = 296;
    static constexpr std::int32_t kTagShortColor = 297;
    static constexpr std::int32_t kTagThickness = 111;
    static constexpr std::int32_t kTagLength1 = 163;
    static constexpr std::int32_t kTagLength2 = 147;
    static constexpr std::int32_t kTagType = 142;
    static constexpr std::int32_t kTagSource = 141;
    static constexpr std::int32_t kTagStdDevLength = 397;
    static constexpr std::int32_t kTagLongStdDev = 320;
    static constexpr std::int32_t kTagShortStdDev = 321;
    static constexpr std::int32_t kTagAudibleAlert = 298;

    CQPRProperties() { CQPRProperties::SetDefaults(); }

    void SaveFields(CFlexiStore& store) const override;
    void LoadField(const FlexiRecord& record) override;
    void SetDefaults() override;

    int trendLength = 5;
    int trendStop = 3;
    int reversalLength = 3;
    int signalLength = 2;
    int atrLength = 14;
    double hardStopPercent = 0.0;
    int source = 3;
    int type = 0;
    int length1 = 5;
    int length2 = 35;
    int stdDevLength = 100;
    double longStdDev = 1.0;
    double shortStdDev = 1.0;
    int audibleAlert = 0;
    COLORREF longColor = RGB(51, 204, 204);
    COLORREF shortColor = RGB(204, 51, 204);
    int thickness = 4;
};

class CQPR : public CStudy, public CQPRProperties
{
public:
    enum Output
    {
        kLong = 0,
        kShort = 1,
        kATR = 2,
        kQOsc = 3,
        kMA1 = 4,
        kMA2 = 5,
        kStdDev = 6,
    };

    CQPR(CStudy* source, CChartInfo* chart, int instanceId);

    // The averages every update; the pattern search once per added bar.
    void Calculate() override;
    // The entry zones of the patterns.
    void DrawBackground(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
                        const CTimeScalePane* timeAxis) override;
    void Draw(CDC*, const CRect&, const CVerticalPriceScale&, const CTimeScalePane*) override {}
    // An empty range: the price scale ignores the study.
    void GetValueRange(int firstBar, int lastBar) override;
    void FillDataWindow(int, DataWindowRows&) override {}
    void ApplyProperties(const CStudyProperties& block) override;
    int EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew) override;
    void GetTitle(std::string& title) const override { title = "Quen's Pattern Reversal"; }
    bool Load(CFlexiStore& store) override;
    void Save(CFlexiStore& store) const override;
    void UpdateOutputNames() override {}
    // The whole history is searched again.
    void Reset() override;

    // The bar where the last Long (Short) pattern's opening run ended, -1 for none.
    int GetLastLongPattern() const { return m_lastLong; }
    int GetLastShortPattern() const { return m_lastShort; }

private:
    struct Bars;
    void SearchLong(const Bars& bars, int first, int end);
    void SearchShort(const Bars& bars, int first, int end);
    bool FindLongPattern(const Bars& bars, int i, double stop);
    bool FindShortPattern(const Bars& bars, int i, double stop);

    int m_lastLong = -1;
    int m_lastShort = -1;
    // The range the Short search carries past its last pattern into the next run.
    double m_shortCarry = NO_VALUE;
};
