#pragma once
// MACD: the difference of a fast and a slow exponential average of the
// study's input, its signal line (an exponential average of the difference)
// and the histogram of difference minus signal, in a study pane of its own
// on a scale that follows all three. UI thread only.

#include "studies/framework/Study.h"
#include "studies/framework/StudyProperties.h"
#include "ui/theme/PenStyle.h"

#include <algorithm>
#include <cstdint>

class CMACDProperties : public CStudyProperties
{
public:
    static constexpr std::int32_t kTagLength1 = 139;
    static constexpr std::int32_t kTagDefaultSource = 141;
    static constexpr std::int32_t kTagLength2 = 147;
    static constexpr std::int32_t kTagSmoothing = 148;
    static constexpr std::int32_t kTagHistogram = 149;
    static constexpr std::int32_t kTagOverlay = 150;

    static constexpr int kMinLength = 1;
    static constexpr int kMaxLength = 1000;

    CMACDProperties() { CMACDProperties::SetDefaults(); }

    void SaveFields(CFlexiStore& store) const override;
    void SavePenList(CFlexiStore& store) const override;
    void LoadField(const FlexiRecord& record) override;
    void LoadPenList(CFlexiStore& store) override;
    void SetDefaults() override;
    // The difference pen follows the input reference in the study record.
    void SaveTrailingPens(CFlexiStore& store) const override;
    void LoadTrailingPens(CFlexiStore& store) override;

    // Whether the MACD and signal lines are drawn.
    bool ShowsLines() const { return !histogram || lineOverlay; }

    // The price field a new study reads; in the dialog's copy, the chosen input.
    int defaultSource = 3;
    int length1 = 12;
    int length2 = 26;
    int smoothing = 9;
    int histogram = 1;
    int lineOverlay = 1;
    CPenStyle macdPen;
    CPenStyle signalPen;
    CPenStyle diffPen;
};

class CMACD : public CStudy, public CMACDProperties
{
public:
    enum Output
    {
        kMACD = 0,
        kSignal = 1,
        kDiff = 2,
        kMA1 = 3,
        kMA2 = 4,
    };

    CMACD(CStudy* source, CChartInfo* chart, int instanceId);

    void Calculate() override;
    void Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
              const CTimeScalePane* timeAxis) override;
    // All three series widen the range, whatever is shown.
    void GetValueRange(int firstBar, int lastBar) override;
    void FillDataWindow(int bar, DataWindowRows& rows) override;
    // Takes the edited settings (not the default source) and follows the input the dialog shows.
    void ApplyProperties(const CStudyProperties& block) override;
    int EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew) override;
    // "MACD(Close,12,26,9)".
    void GetTitle(std::string& title) const override;
    COLORREF GetColor() const override;
    bool Load(CFlexiStore& store) override;
    void Save(CFlexiStore& store) const override;
    // "MACD(Close,12,26)" and "Signal(9)".
    void UpdateOutputNames() override;

    // Bars needed before anything is computed.
    int WarmUp() const { return std::max(length1, length2) + smoothing; }
};
