#pragma once
// The property dialog of the options over/under-priced study: which implied
// volatility, the historic volatility's length, price field and type, both
// lines, the two colours and the histogram display.

#include "chart/ColorComboBox.h"
#include "studies/classic/VolaDiff.h"
#include "studies/framework/StudyDialog.h"
#include "ui/controls/LineEdit.h"

class CDlgPropVolaDiff : public CStudyDialog, public CVolaDiffProperties
{
public:
    static constexpr UINT kTemplateId = 1600;
    static constexpr int kCivLineId = 1016;
    static constexpr int kHistLineId = 1017;
    static constexpr int kLengthId = 1032;
    static constexpr int kHistogramId = 1137;
    static constexpr int kOverColorId = 1307;
    static constexpr int kUnderColorId = 1308;
    static constexpr int kCivKindId = 1765;
    static constexpr int kHistTypeId = 1766;
    static constexpr int kLengthSpinId = 1773;
    static constexpr int kHistSourceId = 1780;

    explicit CDlgPropVolaDiff(CWnd* parent);

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnBlockReloaded() override;

private:
    CLineEdit m_civLine;
    CLineEdit m_histLine;
    CColorComboBox m_overColor;
    CColorComboBox m_underColor;
};
