#pragma once
// The property dialog of MACD: the two lengths and the source, the signal's
// smoothing, how the difference is shown, and the three lines. It edits its
// own copy of the settings; the "Source:" list travels in the copy's default
// source.

#include "studies/classic/MACD.h"
#include "studies/framework/StudyDialog.h"
#include "ui/controls/LineEdit.h"

class CDlgPropMACD : public CStudyDialog, public CMACDProperties
{
public:
    static constexpr UINT kTemplateId = 191;
    static constexpr int kMACDLineId = 1016;
    static constexpr int kSignalLineId = 1017;
    static constexpr int kDiffLineId = 1018;
    static constexpr int kSourceId = 1066;
    static constexpr int kLength1Id = 1072;
    static constexpr int kLength1SpinId = 1073;
    static constexpr int kLength2Id = 1074;
    static constexpr int kLength2SpinId = 1075;
    static constexpr int kSmoothingId = 1076;
    static constexpr int kSmoothingSpinId = 1077;
    static constexpr int kHistogramId = 1137;
    static constexpr int kOverlayId = 1138;

    explicit CDlgPropMACD(CWnd* parent);

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnBlockReloaded() override;

private:
    CLineEdit m_macdLine;
    CLineEdit m_signalLine;
    CLineEdit m_diffLine;
};
