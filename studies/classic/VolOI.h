#pragma once
// Volume as a histogram with its moving average and open interest as a
// shaded area, in one study pane, with a two-line legend for the bar under
// the cross hairs. The option views place it under their per-strike charts;
// it has no dialog and its settings are never stored. UI thread only.

#include "studies/framework/Study.h"
#include "studies/framework/StudyProperties.h"
#include "ui/theme/PenStyle.h"

class CVolOIProperties : public CStudyProperties
{
public:
    CVolOIProperties() { CVolOIProperties::SetDefaults(); }

    // Never stored: a saved study always comes back with the defaults.
    void SaveFields(CFlexiStore&) const override {}
    void SavePenList(CFlexiStore&) const override {}
    void LoadField(const FlexiRecord&) override {}
    void LoadPenList(CFlexiStore&) override {}
    void SetDefaults() override;

    COLORREF volumeColor = RGB(204, 204, 51);
    COLORREF openInterestColor = RGB(51, 102, 204);
    int length = 20;
    CPenStyle pen;
};

class CVolOI : public CStudy, public CVolOIProperties
{
public:
    enum Output
    {
        kVolume = 0,
        kOpenInterest = 1,
        kAverage = 2,
    };
    static constexpr int kVolumeColumn = 6;
    static constexpr int kOpenInterestColumn = 7;
    static constexpr int kDisplayFormat = 4000;

    CVolOI(CStudy* source, CChartInfo* chart, int instanceId);

    void Calculate() override;
    void DrawBackground(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
                        const CTimeScalePane* timeAxis) override;
    void Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
              const CTimeScalePane* timeAxis) override;
    void GetValueRange(int firstBar, int lastBar) override;
    void FillDataWindow(int bar, DataWindowRows& rows) override;
    void ApplyProperties(const CStudyProperties&) override {}
    // Nothing to edit: answers OK.
    int EditProperties(CWnd*, const StudyInputChoices&, bool) override { return kStudyDialogOk; }
    void GetTitle(std::string& title) const override { title = "Vol/OI"; }
    COLORREF GetColor() const override { return volumeColor; }
    bool Load(CFlexiStore& store) override;
    void Save(CFlexiStore& store) const override;
};
