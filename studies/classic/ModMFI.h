#pragma once
// The cycle money-flow index: the money-flow index whose length is the
// average spacing of the recent swing highs and lows of the price. The
// swing points are kept as hidden outputs. UI thread only.

#include "studies/classic/MFI.h"

#include <cstdint>

class CModMFIProperties : public CMFIProperties
{
public:
    static constexpr std::int32_t kTagSwingType = 235;
    static constexpr std::int32_t kTagPivots = 236;
    static constexpr std::int32_t kTagUseAll = 237;

    static constexpr int kMinPivots = 2;
    static constexpr int kMaxPivots = 300;

    CModMFIProperties() { CModMFIProperties::SetDefaults(); }

    void SaveFields(CFlexiStore& store) const override;
    void LoadField(const FlexiRecord& record) override;
    void SetDefaults() override;

    // 0 "Weak", 1 "Medium", 2 "Strong".
    int swingType = 1;
    int pivots = 6;
    int useAll = 0;
    // The period the last pass found; not edited, not stored.
    int derivedLength = -1;
};

class CModMFI : public CStudy, public CModMFIProperties
{
public:
    enum Output
    {
        kIndex = 0,
        kUpper = 1,
        kLower = 2,
    };

    CModMFI(CStudy* source, CChartInfo* chart, int instanceId);

    void Calculate() override;
    void Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
              const CTimeScalePane* timeAxis) override;
    void GetValueRange(int firstBar, int lastBar) override;
    void FillDataWindow(int bar, DataWindowRows& rows) override;
    // Every parameter but the derived length.
    void ApplyProperties(const CStudyProperties& block) override;
    int EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew) override;
    // "Mod MFI(<derived length>)".
    void GetTitle(std::string& title) const override;
    COLORREF GetColor() const override { return static_cast<COLORREF>(pen.color); }
    bool Load(CFlexiStore& store) override;
    void Save(CFlexiStore& store) const override;
};
