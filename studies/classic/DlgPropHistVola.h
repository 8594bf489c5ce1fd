#pragma once
// The property dialog of the historic volatility: length, sample or
// population deviation, the price field it is taken of, and the line.

#include "studies/classic/HistVola.h"
#include "studies/framework/StudyDialog.h"
#include "ui/controls/LineEdit.h"

class CDlgPropHistVola : public CStudyDialog, public CHistVolaProperties
{
public:
    static constexpr UINT kTemplateId = 1553;
    static constexpr int kLineId = 1016;
    static constexpr int kTypeId = 1032;
    static constexpr int kSourceId = 1066;
    static constexpr int kLengthId = 1067;
    static constexpr int kLengthSpinId = 1068;

    explicit CDlgPropHistVola(CWnd* parent);

    CLineEdit& GetLineEdit() { return m_line; }

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnBlockReloaded() override;

private:
    CLineEdit m_line;
};
