#pragma once
// The property dialog of the directional movement study: the DI length and
// ADX smoothing (1..1000), which parts are shown and the three lines. It
// edits its own copy of the settings.

#include "studies/classic/DirectionalMovement.h"
#include "studies/framework/StudyDialog.h"
#include "ui/controls/LineEdit.h"

class CDlgPropDirectionalMovement : public CStudyDialog, public CDirectionalMovementProperties
{
public:
    static constexpr UINT kTemplateId = 218;
    static constexpr int kPlusLineId = 1016;
    static constexpr int kMinusLineId = 1017;
    static constexpr int kADXLineId = 1018;
    static constexpr int kShowDIId = 1021;
    static constexpr int kShowADXId = 1022;
    static constexpr int kLengthId = 1072;
    static constexpr int kLengthSpinId = 1073;
    static constexpr int kSmoothingId = 1076;
    static constexpr int kSmoothingSpinId = 1077;

    explicit CDlgPropDirectionalMovement(CWnd* parent);

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnBlockReloaded() override;

private:
    void BindLines();

    CLineEdit m_plusLine;
    CLineEdit m_minusLine;
    CLineEdit m_adxLine;
};
