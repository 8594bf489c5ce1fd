#pragma once
// The money-flow index, a 0..100 oscillator of the typical price weighted by
// volume, in a study pane of its own with an upper and a lower level.
// UI thread only.

#include "studies/framework/Study.h"
#include "studies/framework/StudyProperties.h"
#include "ui/theme/PenStyle.h"

#include <cstdint>

class CMFIProperties : public CStudyProperties
{
public:
    static constexpr std::int32_t kTagLength = 139;
    static constexpr std::int32_t kTagDisplayType = 142;
    static constexpr std::int32_t kTagUpperLevel = 143;
    static constexpr std::int32_t kTagLowerLevel = 144;
    static constexpr std::int32_t kTagUpperColor = 145;
    static constexpr std::int32_t kTagLowerColor = 146;

    static constexpr int kMinLength = 1;
    static constexpr int kMaxLength = 1000;

    // Display types.
    static constexpr int kLine = 0;
    static constexpr int kLineWithBands = 1;
    static constexpr int kLineWithBandsAndShading = 2;
    static constexpr int kLineWithShading = 3;

    CMFIProperties() { CMFIProperties::SetDefaults(); }

    void SaveFields(CFlexiStore& store) const override;
    void SavePenList(CFlexiStore& store) const override;
    void LoadField(const FlexiRecord& record) override;
    void LoadPenList(CFlexiStore& store) override;
    void SetDefaults() override;

    int length = 21;
    int displayType = kLineWithBands;
    CPenStyle pen;
    double upperLevel = 80.0;
    double lowerLevel = 20.0;
    COLORREF upperColor = RGB(51, 102, 204);
    COLORREF lowerColor = RGB(204, 51, 51);
};

class CMFI : public CStudy, public CMFIProperties
{
public:
    static constexpr int kHighColumn = 1;
    static constexpr int kLowColumn = 2;
    static constexpr int kCloseColumn = 3;
    static constexpr int kVolumeColumn = 6;

    CMFI(CStudy* source, CChartInfo* chart, int instanceId);

    void Calculate() override;
    void Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
              const CTimeScalePane* timeAxis) override;
    void GetValueRange(int firstBar, int lastBar) override;
    void FillDataWindow(int bar, DataWindowRows& rows) override;
    void ApplyProperties(const CStudyProperties& block) override;
    int EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew) override;
    // "MFI(21)".
    void GetTitle(std::string& title) const override;
    COLORREF GetColor() const override { return static_cast<COLORREF>(pen.color); }
    bool Load(CFlexiStore& store) override;
    void Save(CFlexiStore& store) const override;
};

// Shared by the money-flow indexes: the index line with its levels and level
// shading by display type, the fixed 0..100 scale with the badge of the last
// visible bar, and the Data Window row.
void DrawIndexByDisplayType(const CStudy& study, CDC* dc, const CRect& plot,
                            const CVerticalPriceScale& valueAxis, const CTimeScalePane* timeAxis,
                            const CField& index, const CMFIProperties& look);
void GetIndexValueRange(CStudy& study, int firstBar, int lastBar, const CField& index, COLORREF fill);
void FillIndexDataWindow(const CStudy& study, int bar, const CField& index, COLORREF colour,
                         DataWindowRows& rows);
