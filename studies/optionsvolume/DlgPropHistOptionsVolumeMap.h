#pragma once
// The property dialog of "KV Options Sentiment": the request (strikes, front
// month), the model and display, the lengths, the thresholds, the ratio
// groups with their bands and deviation bands, the reversal, the colours and
// the fourteen lines. The deviation multipliers step by 0.1 on their spins.

#include "chart/ColorComboBox.h"
#include "studies/framework/StudyDialog.h"
#include "studies/optionsvolume/HistOptionsVolumeMap.h"
#include "ui/controls/LineEdit.h"

#include <memory>
#include <vector>

class CDlgPropHistOptionsVolumeMap : public CStudyDialog, public CHistOptionsVolumeMapProperties
{
public:
    static constexpr UINT kTemplateId = 4429;
    static constexpr int kPutCallMultiplierId = 1653;
    static constexpr int kPutCallMultiplierSpinId = 1080;
    static constexpr int kCallPutMultiplierId = 1664;
    static constexpr int kCallPutMultiplierSpinId = 1082;

    explicit CDlgPropHistOptionsVolumeMap(CWnd* parent);

    // The line-style control of a pen (by its index in the pen list), null before the dialog exists.
    CLineEdit* GetLineEdit(int pen) const;
    // One spin step of a deviation multiplier: value − 0.1 × delta, on the 0.1 grid.
    static double StepMultiplier(double value, int delta);

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    void OnBlockReloaded() override;

private:
    void BindLines();
    void ShowMultipliers();

    std::vector<std::unique_ptr<CLineEdit>> m_lines;
    std::vector<std::unique_ptr<CColorComboBox>> m_colors;
};
