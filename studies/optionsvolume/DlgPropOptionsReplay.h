#pragma once
// The property dialogs of the two replay studies share the strategy button
// ("Select a Spread", then the chosen type's name, which opens the
// strategy-type pop-up), the calculation combo, the line and the colours;
// "Options Replay" has no more than that.

#include "chart/ColorComboBox.h"
#include "studies/framework/StudyDialog.h"
#include "studies/optionsvolume/OptionsReplay.h"
#include "ui/controls/Button.h"
#include "ui/controls/LineEdit.h"

class CReplayStudyDialog : public CStudyDialog
{
public:
    static constexpr int kStrategyButtonId = 4196;
    static constexpr int kCalculationId = 1263;
    static constexpr int kLineId = 1016;
    static constexpr int kShadeId = 1968;
    static constexpr int kAboveId = 1034;
    static constexpr int kBelowId = 1037;
    static constexpr int kZeroLineId = 1048;
    static constexpr int kMarkColorId = 1086;
    static constexpr int kFirstStrategyCommand = 3;
    static constexpr int kLastStrategyCommand = 51;

    CReplayStudyDialog(UINT templateId, CWnd* parent) : CStudyDialog(templateId, parent) {}

    // A strategy picked from the pop-up: taken unless it is "unclassified" or unknown.
    void ChooseStrategy(int code);
    std::string GetStrategyButtonText();

protected:
    // The block the dialog edits.
    virtual CReplayCommonProperties& Look() = 0;

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnBlockReloaded() override;

private:
    void ShowStrategy();

    CMXMenuButton m_strategyButton;
    CLineEdit m_line;
    CColorComboBox m_above;
    CColorComboBox m_below;
    CColorComboBox m_zero;
    CColorComboBox m_mark;
};

class CDlgPropOptionsReplay : public CReplayStudyDialog, public COptionsReplayProperties
{
public:
    static constexpr UINT kTemplateId = 4440;

    explicit CDlgPropOptionsReplay(CWnd* parent) : CReplayStudyDialog(kTemplateId, parent) {}

protected:
    CReplayCommonProperties& Look() override { return *this; }
};
