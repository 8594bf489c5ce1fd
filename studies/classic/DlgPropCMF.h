#pragma once
// The property dialog of Chaikin money flow: length and the histogram's
// colour (the pen's colour, shown in a colour combo).

#include "chart/ColorComboBox.h"
#include "studies/classic/CMF.h"
#include "studies/framework/StudyDialog.h"

class CDlgPropCMF : public CStudyDialog, public CCMFProperties
{
public:
    static constexpr UINT kTemplateId = 1556;
    static constexpr int kLengthId = 1067;
    static constexpr int kLengthSpinId = 1068;
    static constexpr int kColorId = 1085;

    explicit CDlgPropCMF(CWnd* parent);

protected:
    BOOL OnInitDialog() override;
    // The combo shows and sets the pen's colour, so "Save As Default" writes
    // the chosen colour and "Factory Settings" shows the reloaded one.
    void DoDataExchange(CDataExchange* dx) override;

private:
    CColorComboBox m_color;
};
