#pragma once
// The cycle RSI: Wilder's RSI whose length is the average spacing of the
// price's latest swing highs and lows (found with one of three swing
// presets), in a study pane of its own on a fixed 0..100 scale. It has no
// menu item; pages that hold it load it. UI thread only.

#include "studies/classic/OscillatorBands.h"
#include "studies/framework/Study.h"
#include "studies/framework/StudyProperties.h"
#include "ui/theme/PenStyle.h"

#include <cstdint>

class CModRSIProperties : public CStudyProperties
{
public:
    static constexpr std::int32_t kTagDisplayType = 142;
    static constexpr std::int32_t kTagUpperLevel = 143;
    static constexpr std::int32_t kTagLowerLevel = 144;
    static constexpr std::int32_t kTagUpperColor = 145;
    static constexpr std::int32_t kTagLowerColor = 146;
    static constexpr std::int32_t kTagSwingType = 235;
    static constexpr std::int32_t kTagPivots = 236;
    static constexpr std::int32_t kTagUseAll = 237;

    static constexpr int kMinPivots = 2;
    static constexpr int kMaxPivots = 300;

    CModRSIProperties() { CModRSIProperties::SetDefaults(); }

    void SaveFields(CFlexiStore& store) const override;
    void SavePenList(CFlexiStore& store) const override;
    void LoadField(const FlexiRecord& record) override;
    void LoadPenList(CFlexiStore& store) override;
    void SetDefaults() override;

    OscillatorBands Bands() const;
    // The swing points the length is averaged over.
    int PivotCount() const { return useAll ? kMaxPivots : pivots; }

    int swingType = 1; // "Medium"
    int pivots = 6;
    int useAll = 0;
    int displayType = oscillator_display::kLineWithBands;
    CPenStyle pen;
    double upperLevel = 70.0;
    double lowerLevel = 30.0;
    COLORREF upperColor = RGB(127, 127, 127);
    COLORREF lowerColor = RGB(127, 127, 127);
};

class CModRSI : public CStudy, public CModRSIProperties
{
public:
    enum Output
    {
        kRSI = 0,
        kUpper = 1,
        kLower = 2,
    };
    static constexpr int kDefaultInputIndex = 3;

    CModRSI(CStudy* source, CChartInfo* chart, int instanceId);

    // Nothing is computed without a source that has High and Low (its outputs 1 and 2).
    void Calculate() override;
    void Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
              const CTimeScalePane* timeAxis) override;
    void GetValueRange(int firstBar, int lastBar) override;
    void FillDataWindow(int bar, DataWindowRows& rows) override;
    // The dialog's values are taken back by EditProperties alone.
    void ApplyProperties(const CStudyProperties& block) override;
    int EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew) override;
    // "Mod RSI(<derived length>)".
    void GetTitle(std::string& title) const override;
    COLORREF GetColor() const override;
    bool Load(CFlexiStore& store) override;
    void Save(CFlexiStore& store) const override;
    void Reset() override;

    // The length the last pass derived from the swings; 0 before the first
    // pass and while fewer than two swings exist.
    int GetDerivedLength() const { return m_derivedLength; }

private:
    int m_derivedLength = 0;
    double m_averageGain = 0;
    double m_averageLoss = 0;
};
