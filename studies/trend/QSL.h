#pragma once
// Quen's strength levels: a 5/35 price oscillator in units of its own 100-bar
// standard deviation, with the strength bands it reaches shaded, the
// pull-backs after a strong move marked (the strength extension), and an
// estimate of the same measure on the next higher time frame. A study pane of
// its own. UI thread only.

#include "studies/framework/Study.h"
#include "studies/framework/StudyProperties.h"
#include "ui/theme/PenStyle.h"

#include <array>
#include <cstdint>

class CQSLProperties : public CStudyProperties
{
public:
    static constexpr std::int32_t kTagLevelShown[4] = {438, 439, 440, 441};
    static constexpr std::int32_t kTagEstimateShown = 442;
    static constexpr std::int32_t kTagIntradayMethod = 444;
    static constexpr std::int32_t kTagDailyMethod = 445;
    static constexpr std::int32_t kTagNeutralColor = 193;
    static constexpr std::int32_t kTagExtensionColor = 121;

    // Estimation methods.
    static constexpr int kAuto = 0;
    static constexpr int kFibonacci = 1;
    static constexpr int kDoubling = 2;

    CQSLProperties() { CQSLProperties::SetDefaults(); }

    void SaveFields(CFlexiStore& store) const override;
    // The four level pens, then the estimate pen.
    void SavePenList(CFlexiStore& store) const override;
    void LoadField(const FlexiRecord& record) override;
    void LoadPenList(CFlexiStore& store) override;
    void SetDefaults() override;

    std::array<int, 4> levelShown{};
    int estimateShown = 0;
    int intradayMethod = kDoubling;
    int dailyMethod = kDoubling;
    std::array<CPenStyle, 4> levelPens;
    CPenStyle estimatePen;
    COLORREF neutralColor = RGB(127, 127, 127);
    COLORREF extensionColor = RGB(102, 153, 255);
};

// The two averages of the higher time frame's estimate for a chart of that
// interval code: (8, 55) or (10, 70).
void ChooseEstimatePeriods(int interval, int intradayMethod, int dailyMethod, int& fast, int& slow);

class CQSL : public CStudy, public CQSLProperties
{
public:
    enum Output
    {
        kQSL = 0,
        kOsc = 1,
        kMA1 = 2,
        kMA2 = 3,
        kStdDev = 4,
        kNeutral = 5,
        kEST = 6,
        kEstOsc = 7,
        kEstStdDev = 10,
    };
    static constexpr int kMinBars = 100;
    static constexpr double kStrong = 2.5;
    static constexpr double kBack = 1.0;
    static constexpr double kCancel = 1.0;

    CQSL(CStudy* source, CChartInfo* chart, int instanceId);

    void Calculate() override;
    // The band between +1 and -1 in a gradient of the neutral tint.
    void DrawBackground(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
                        const CTimeScalePane* timeAxis) override;
    void Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
              const CTimeScalePane* timeAxis) override;
    // At least -4 .. +4.
    void GetValueRange(int firstBar, int lastBar) override;
    void FillDataWindow(int bar, DataWindowRows& rows) override;
    void ApplyProperties(const CStudyProperties& block) override;
    int EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew) override;
    void GetTitle(std::string& title) const override;
    bool Load(CFlexiStore& store) override;
    void Save(CFlexiStore& store) const override;

    int GetEstimateFast() const { return m_estimateFast; }
    int GetEstimateSlow() const { return m_estimateSlow; }

private:
    int m_estimateFast = 8;
    int m_estimateSlow = 55;
    // The extension state as it stood before the last bar, where the next
    // calculation re-runs the forming bar.
    int m_state = 0;
    int m_subState = 0;
};
