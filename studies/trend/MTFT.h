#pragma once
// The multi-time-frame trend: the QOsc line and its StdDev series of an
// input, computed over the price bars and offered to other studies as an
// input. It draws nothing and has no dialog. UI thread only.

#include "studies/trend/QOscStudy.h"

// The first QOsc settings, with one pen (stored, drawn nowhere) and no bands.
class CMTFTProperties : public CQuensOscProperties
{
public:
    void SavePenList(CFlexiStore& store) const override;
    void LoadPenList(CFlexiStore& store) override;
};

class CMTFT : public CStudy, public CMTFTProperties
{
public:
    enum Output
    {
        kQOsc = 0,
        kMA1 = 1,
        kMA2 = 2,
        kStdDev = 3,
    };

    CMTFT(CStudy* source, CChartInfo* chart, int instanceId);

    void Calculate() override;
    void Draw(CDC*, const CRect&, const CVerticalPriceScale&, const CTimeScalePane*) override {}
    // The QOsc over the visible bars and zero, without badges.
    void GetValueRange(int firstBar, int lastBar) override;
    void FillDataWindow(int, DataWindowRows&) override {}
    void ApplyProperties(const CStudyProperties&) override {}
    // OK at once: the study is added with its built-in settings.
    int EditProperties(CWnd*, const StudyInputChoices&, bool) override { return kStudyDialogOk; }
    // "MTFT(Close,5,35)".
    void GetTitle(std::string& title) const override;
    bool Load(CFlexiStore& store) override;
    void Save(CFlexiStore& store) const override;
    void UpdateOutputNames() override;
};
