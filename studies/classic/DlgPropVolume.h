#pragma once
// The property dialog of the volume and open-interest histograms: the up and
// down colours and the moving average. The caption names the variant.

#include "chart/ColorComboBox.h"
#include "studies/classic/Volume.h"
#include "studies/framework/StudyDialog.h"
#include "ui/controls/LineEdit.h"

#include <string>

class CDlgPropVolume : public CStudyDialog, public CVolumeProperties
{
public:
    static constexpr UINT kTemplateId = 196;
    static constexpr int kLineId = 1016;
    static constexpr int kUpColorId = 1307;
    static constexpr int kDownColorId = 1308;
    static constexpr int kDisplayAverageId = 1603;
    static constexpr int kLengthSpinId = 1824;
    static constexpr int kLengthId = 1827;

    explicit CDlgPropVolume(CWnd* parent);

    CLineEdit& GetLineEdit() { return m_line; }

    // Replaces the template's caption when not empty.
    std::string caption;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnBlockReloaded() override;

private:
    CLineEdit m_line;
    CColorComboBox m_upColor;
    CColorComboBox m_downColor;
};
