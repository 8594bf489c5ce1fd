#pragma once
// The Ichimoku cloud over the price bars: the conversion and base lines, the
// two leading spans moved right by the offset with the cloud between them,
// and the lagging line moved left by it. UI thread only.

#include "studies/framework/Study.h"
#include "studies/framework/StudyProperties.h"
#include "ui/theme/PenStyle.h"

#include <cstdint>

class CIchimokuProperties : public CStudyProperties
{
public:
    static constexpr std::int32_t kTagTenkanLength = 423;
    static constexpr std::int32_t kTagKijunLength = 424;
    static constexpr std::int32_t kTagSpanBLength = 426;
    static constexpr std::int32_t kTagOffset = 140;

    static constexpr int kMinLength = 1;
    static constexpr int kMaxLength = 1000;
    static constexpr int kMaxOffset = 1000;
    static constexpr int kLineCount = 5;

    CIchimokuProperties() { CIchimokuProperties::SetDefaults(); }

    void SaveFields(CFlexiStore& store) const override;
    void SavePenList(CFlexiStore& store) const override;
    void LoadField(const FlexiRecord& record) override;
    void LoadPenList(CFlexiStore& store) override;
    void SetDefaults() override;

    int tenkanLength = 9;
    int kijunLength = 26;
    int spanBLength = 52;
    int offset = 26;
    // Tenkan-sen, Kijun-sen, Senkou Span A, Senkou Span B, Chikou Span.
    CPenStyle pens[kLineCount];
};

class CIchimoku : public CStudy, public CIchimokuProperties
{
public:
    enum Output
    {
        kTenkan = 0,
        kKijun = 1,
        kSpanA = 2,
        kSpanB = 3,
        kChikou = 4,
    };
    static constexpr int kHighInput = 1;
    static constexpr int kLowInput = 2;
    static constexpr int kCloseInput = 3;
    // How far the cloud's tints go from the chart's background toward the spans' colours.
    static constexpr int kCloudAlpha = 95;

    CIchimoku(CStudy* source, CChartInfo* chart, int instanceId);

    void Calculate() override;
    // The cloud, under everything else.
    void DrawBackground(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
                        const CTimeScalePane* timeAxis) override;
    void Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
              const CTimeScalePane* timeAxis) override;
    void GetValueRange(int firstBar, int lastBar) override;
    void FillDataWindow(int bar, DataWindowRows& rows) override;
    void ApplyProperties(const CStudyProperties& block) override;
    int EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew) override;
    void GetTitle(std::string& title) const override;
    // The chart's text colour.
    COLORREF GetColor() const override;
    bool Load(CFlexiStore& store) override;
    void Save(CFlexiStore& store) const override;

    COLORREF GetCloudColor(int span) const;
};
