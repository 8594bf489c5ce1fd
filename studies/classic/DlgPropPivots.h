#pragma once
// The property dialog of the pivots: one row per strength (shown, length,
// minimum percent, colour) and the switches for all pivots. "Apply" refuses
// a stronger strength that is not longer than a weaker one shown with it;
// OK takes the values as they are. It edits its own copy of the settings.

#include "chart/ColorComboBox.h"
#include "studies/classic/Pivots.h"
#include "studies/framework/StudyDialog.h"

#include <array>

class CDlgPropPivots : public CStudyDialog, public CPivotsProperties
{
public:
    static constexpr UINT kTemplateId = 1555;
    struct RowIds
    {
        int show;
        int length;
        int lengthSpin;
        int minPercent;
        int color;
    };
    static constexpr std::array<RowIds, 3> kRows = {
        {{1248, 1249, 1250, 1251, 1252}, {1253, 1254, 1255, 1256, 1257}, {1258, 1259, 1260, 1261, 1262}}};
    static constexpr int kLabelsId = 1714;
    static constexpr int kApplyMinPercentId = 1837;
    static constexpr int kMarkersId = 1840;

    explicit CDlgPropPivots(CWnd* parent);

    // "Length of <stronger> must be greater than length of <weaker>" for the
    // first pair of shown strengths out of order; empty when they are in order.
    void Validate(std::string& error) override;

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnBlockReloaded() override;

private:
    // A row's controls follow its check box.
    void EnableRow(size_t row);

    std::array<CColorComboBox, 3> m_colors;
};
