#pragma once
// The property dialog of the commodity channel index: length and source,
// the line, histogram display, the bands with their colours and the zero
// line's colour. It edits its own copy of the settings (its second base).

#include "chart/ColorComboBox.h"
#include "studies/classic/CCI.h"
#include "studies/framework/StudyDialog.h"
#include "ui/controls/LineEdit.h"

class CDlgPropCCI : public CStudyDialog, public CCCIProperties
{
public:
    static constexpr UINT kTemplateId = 294;
    static constexpr int kSourceId = 1032;
    static constexpr int kUpperColorId = 1034;
    static constexpr int kLowerColorId = 1037;
    static constexpr int kLineId = 1016;
    static constexpr int kUpperSpinId = 1018;
    static constexpr int kZeroColorId = 1048;
    static constexpr int kLengthSpinId = 1068;
    static constexpr int kHistogramId = 1137;
    static constexpr int kLengthId = 1584;
    static constexpr int kDisplayTypeId = 1590;
    static constexpr int kUpperId = 1592;
    static constexpr int kLowerId = 1595;
    static constexpr int kLowerSpinId = 1596;

    explicit CDlgPropCCI(CWnd* parent);

    CLineEdit& GetLineEdit() { return m_line; }

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnBlockReloaded() override;

private:
    CLineEdit m_line;
    CColorComboBox m_upperColor;
    CColorComboBox m_lowerColor;
    CColorComboBox m_zeroColor;
};
