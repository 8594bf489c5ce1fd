#pragma once
// The property dialog of the cycle money-flow index: the swings that give
// its length, the display type, the line and the levels.

#include "chart/ColorComboBox.h"
#include "studies/classic/ModMFI.h"
#include "studies/framework/StudyDialog.h"
#include "ui/controls/LineEdit.h"

class CDlgPropModMFI : public CStudyDialog, public CModMFIProperties
{
public:
    static constexpr UINT kTemplateId = 1569;
    static constexpr int kLineId = 1016;
    static constexpr int kDisplayTypeId = 1032;
    static constexpr int kSwingTypeId = 1033;
    static constexpr int kUpperColorId = 1034;
    static constexpr int kUpperId = 1035;
    static constexpr int kLowerId = 1036;
    static constexpr int kLowerColorId = 1037;
    static constexpr int kPivotsId = 1078;
    static constexpr int kPivotsSpinId = 1079;
    static constexpr int kUseAllId = 1570;

    explicit CDlgPropModMFI(CWnd* parent);

    CLineEdit& GetLineEdit() { return m_line; }

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnBlockReloaded() override;

private:
    // Pivots are edited only while "Use All" is not ticked.
    void EnablePivots();

    CLineEdit m_line;
    CColorComboBox m_upperColor;
    CColorComboBox m_lowerColor;
};
