#pragma once
// The property dialog of the average true range: length, offset and type of
// the average, its line, and the percentage bands of its range with their
// look-back, percentages and colours. It edits its own copy of the settings.

#include "chart/ColorComboBox.h"
#include "studies/classic/ATR.h"
#include "studies/framework/StudyDialog.h"
#include "ui/controls/LineEdit.h"

class CDlgPropATR : public CStudyDialog, public CATRProperties
{
public:
    static constexpr UINT kTemplateId = 221;
    static constexpr int kLineId = 1016;
    static constexpr int kBandsId = 1020;
    static constexpr int kLengthId = 1067;
    static constexpr int kLengthSpinId = 1068;
    static constexpr int kOffsetId = 1069;
    static constexpr int kOffsetSpinId = 1070;
    static constexpr int kTypeId = 1080;
    static constexpr int kLookBackSpinId = 1596;
    static constexpr int kUpperSpinId = 1597;
    static constexpr int kLowerSpinId = 1598;
    static constexpr int kLookBackId = 1654;
    static constexpr int kUpperId = 1656;
    static constexpr int kLowerId = 1657;
    static constexpr int kRangeColorId = 1659;
    static constexpr int kUpperColorId = 1662;
    static constexpr int kLowerColorId = 1665;
    static constexpr int kSolidLinesId = 1668;

    explicit CDlgPropATR(CWnd* parent);

    CLineEdit& GetLineEdit() { return m_line; }

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnBlockReloaded() override;

private:
    CLineEdit m_line;
    CColorComboBox m_rangeColor;
    CColorComboBox m_upperColor;
    CColorComboBox m_lowerColor;
};
