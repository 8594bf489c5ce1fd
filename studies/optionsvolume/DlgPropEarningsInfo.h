#pragma once
// The property dialog of the earnings marks: the glyph colour, and whether a
// line in its own colour runs through each report day.

#include "chart/ColorComboBox.h"
#include "studies/framework/StudyDialog.h"
#include "studies/optionsvolume/EarningsInfo.h"

class CDlgPropEarningsInfo : public CStudyDialog, public CEarningsInfoProperties
{
public:
    static constexpr UINT kTemplateId = 4438;
    static constexpr int kTextColorId = 1846;
    static constexpr int kDrawLineId = 1020;
    static constexpr int kLineColorId = 1086;

    explicit CDlgPropEarningsInfo(CWnd* parent) : CStudyDialog(kTemplateId, parent) {}

protected:
    void DoDataExchange(CDataExchange* dx) override;

private:
    CColorComboBox m_textColor;
    CColorComboBox m_lineColor;
};
