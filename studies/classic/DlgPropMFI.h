/*
 * Declares a dialog that is at the same time a set of money-flow settings, so its exchange works
 * directly on inherited members such as length and upperLevel. The ids name the template's
 * controls, and the control members serve the line and the two level colours.
 */
#pragma once
// The property dialog of the money-flow index: length, display type, the
// line and the two levels with their colours.

#include "chart/ColorComboBox.h"
#include "studies/classic/MFI.h"
#include "studies/classic/OscillatorBands.h"
#include "studies/framework/StudyDialog.h"
#include "ui/controls/LineEdit.h"

class CDlgPropMFI : public CStudyDialog, public CMFIProperties
{
public:
    static constexpr UINT kTemplateId = 1562;
    static constexpr int kLineId = 1016;
    static constexpr int kDisplayTypeId = 1032;
    static constexpr int kUpperColorId = 1034;
    static constexpr int kUpperId = 1035;
    static constexpr int kLowerId = 1036;
    static constexpr int kLowerColorId = 1037;
    static constexpr int kLengthId = 1067;
    static constexpr int kLengthSpinId = 1068;

    explicit CDlgPropMFI(CWnd* parent);

    // Refers to a member, so it must not outlive the dialog.
    CLineEdit& GetLineEdit() { return m_line; }

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnBlockReloaded() override;

private:
    CLineEdit m_line;
    CColorComboBox m_upperColor;
    CColorComboBox m_lowerColor;
};
