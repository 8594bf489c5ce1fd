#pragma once
// The cycle stochastic: the stochastic whose %K length is the average
// spacing, in bars, of the price's latest swing highs and lows (found with
// one of three swing presets), in a study pane of its own on a fixed 0..100
// scale. It has no menu item; pages that hold it load it. UI thread only.

#include "studies/classic/Stochastic.h"

class CModStochasticProperties : public CStochasticProperties
{
public:
    static constexpr std::int32_t kTagSwingType = 235;
    static constexpr std::int32_t kTagPivots = 236;
    static constexpr std::int32_t kTagUseAll = 237;
    static constexpr int kMinPivots = 2;
    static constexpr int kMaxPivots = 300;

    CModStochasticProperties() { CModStochasticProperties::SetDefaults(); }

    void SaveFields(CFlexiStore& store) const override;
    // The %K length is derived, never read.
    void LoadField(const FlexiRecord& record) override;
    void SetDefaults() override;

    // The swing points the length is averaged over.
    int PivotCount() const { return useAll ? kMaxPivots : pivots; }

    int swingType = 1; // "Medium"
    int pivots = 6;
    int useAll = 0;
};

class CModStochastic : public CStudy, public CModStochasticProperties
{
public:
    enum Output
    {
        kK = 0,
        kD = 1,
        kRaw = 2,
        kUpper = 3,
        kLower = 4,
    };
    static constexpr int kDefaultInputIndex = 3;

    CModStochastic(CStudy* source, CChartInfo* chart, int instanceId);

    // Nothing is computed without a source that has High and Low (its outputs 1 and 2).
    void Calculate() override;
    void Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
              const CTimeScalePane* timeAxis) override;
    void GetValueRange(int firstBar, int lastBar) override;
    void FillDataWindow(int bar, DataWindowRows& rows) override;
    // The dialog's values are taken back by EditProperties alone.
    void ApplyProperties(const CStudyProperties& block) override;
    int EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew) override;
    // "Mod Stoch(<derived length>,1,3)".
    void GetTitle(std::string& title) const override;
    COLORREF GetColor() const override;
    bool Load(CFlexiStore& store) override;
    void Save(CFlexiStore& store) const override;

    // The %K length the last pass derived from the swings; -1 before the
    // first pass, 0 while fewer than two swings exist (nothing is shown then).
    int GetDerivedLength() const { return m_derivedLength; }

private:
    int m_derivedLength = -1;
};
