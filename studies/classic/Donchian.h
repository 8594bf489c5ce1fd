#pragma once
// Donchian channels over the price bars: the highest high and the lowest low
// of the last bars and, when shown, their mean. UI thread only.

#include "studies/framework/Study.h"
#include "studies/framework/StudyProperties.h"
#include "ui/theme/PenStyle.h"

#include <cstdint>

class CDonchianProperties : public CStudyProperties
{
public:
    static constexpr std::int32_t kTagLength = 139;
    static constexpr std::int32_t kTagShowMean = 128;

    static constexpr int kMinLength = 1;
    static constexpr int kMaxLength = 1000;

    CDonchianProperties() { CDonchianProperties::SetDefaults(); }

    void SaveFields(CFlexiStore& store) const override;
    void SavePenList(CFlexiStore& store) const override;
    void LoadField(const FlexiRecord& record) override;
    void LoadPenList(CFlexiStore& store) override;
    void SetDefaults() override;

    int length = 21;
    int showMean = 1;
    CPenStyle channelPen; // the high and the low line
    CPenStyle meanPen;
};

class CDonchian : public CStudy, public CDonchianProperties
{
public:
    enum Output
    {
        kHigh = 0,
        kLow = 1,
        kMean = 2,
    };
    static constexpr int kHighInput = 1;
    static constexpr int kLowInput = 2;

    CDonchian(CStudy* source, CChartInfo* chart, int instanceId);

    void Calculate() override;
    void Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
              const CTimeScalePane* timeAxis) override;
    void GetValueRange(int firstBar, int lastBar) override;
    // Future slots show the last present values.
    void FillDataWindow(int bar, DataWindowRows& rows) override;
    void ApplyProperties(const CStudyProperties& block) override;
    int EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew) override;
    // "Donchian Channels(21)".
    void GetTitle(std::string& title) const override;
    COLORREF GetColor() const override;
    bool Load(CFlexiStore& store) override;
    void Save(CFlexiStore& store) const override;
    // "DonchHigh(21)", "DonchLow(21)", "DonchMean(21)".
    void UpdateOutputNames() override;
};
