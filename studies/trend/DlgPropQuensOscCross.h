#pragma once
// The property dialog of the QOsc crossover study: the QOsc settings at the
// same controls as the QOsc dialog, and the crossovers with their
// qualification, alert and shading colours.

#include "chart/ColorComboBox.h"
#include "studies/framework/StudyDialog.h"
#include "studies/trend/QOscDialogControls.h"
#include "studies/trend/QuensOscCross.h"

class CDlgPropQuensOscCross : public CStudyDialog, public CQuensOscCrossProperties
{
public:
    static constexpr UINT kTemplateId = 4497;
    static constexpr int kDisplayCrossoversId = 1020;
    static constexpr int kCompletedBarsOnlyId = 1022;
    static constexpr int kQualifiedId = 4549;
    static constexpr int kLevelId = 1019;
    static constexpr int kAudibleAlertId = 1652;
    static constexpr int kCrossUpColorId = 1646;
    static constexpr int kCrossDownColorId = 1647;

    explicit CDlgPropQuensOscCross(CWnd* parent);

    QOscDialogControls& Controls() { return m_controls; }

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnBlockReloaded() override;

private:
    QOscDialogControls m_controls;
    CColorComboBox m_crossUpColor;
    CColorComboBox m_crossDownColor;
};
