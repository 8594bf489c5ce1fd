#pragma once
// The property dialog of the Used study: length and minimum percent of the
// swings (with buttons for the three standard presets), the line thickness
// and the four bands with their colours. It edits its own copy of the
// settings; it has no "Apply".

#include "chart/ColorComboBox.h"
#include "studies/classic/Used.h"
#include "studies/framework/StudyDialog.h"
#include "ui/controls/LineEdit.h"

#include <array>

class CDlgPropUsed : public CStudyDialog, public CUsedProperties
{
public:
    static constexpr UINT kTemplateId = 296;
    static constexpr int kWeakId = 1004;
    static constexpr int kUpper1SpinId = 1018;
    static constexpr int kUpper2Id = 1032;
    static constexpr int kLengthSpinId = 1068;
    static constexpr int kThicknessId = 1310;
    static constexpr int kLengthId = 1584;
    static constexpr int kLower2Id = 1595;
    static constexpr int kUpper2SpinId = 1596;
    static constexpr int kUpper1Id = 1607;
    static constexpr int kMinPercentId = 1611;
    static constexpr int kMediumId = 1613;
    static constexpr int kStrongId = 1614;
    static constexpr int kLower1Id = 1620;
    static constexpr int kUpperColor1Id = 1621;
    static constexpr int kUpperColor2Id = 1622;
    static constexpr int kLowerColor1Id = 1623;
    static constexpr int kLowerColor2Id = 1624;
    static constexpr int kLower1SpinId = 1629;
    static constexpr int kLower2SpinId = 1631;

    explicit CDlgPropUsed(CWnd* parent);

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnBlockReloaded() override;

private:
    // A preset's length and minimum percent into their controls.
    void ShowPreset(int preset);

    CLineThicknessEdit m_thickness;
    std::array<CColorComboBox, 4> m_colors;
};
