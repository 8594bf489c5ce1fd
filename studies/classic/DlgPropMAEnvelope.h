#pragma once
// The property dialog of the moving-average envelope: for each of the two
// averages its length, price field, percentage shift (spun in steps of 0.1),
// bar offset and line. It edits its own copy of the settings and refuses two
// identical averages.

#include "studies/classic/MAEnvelope.h"
#include "studies/framework/StudyDialog.h"
#include "ui/controls/LineEdit.h"

#include <array>

class CDlgPropMAEnvelope : public CStudyDialog, public CMAEnvelopeProperties
{
public:
    static constexpr UINT kTemplateId = 1661;
    // One row per average.
    struct Row
    {
        int lengthId;
        int lengthSpinId;
        int sourceId;
        int shiftId;
        int shiftSpinId;
        int offsetId;
        int offsetSpinId;
        int lineId;
    };
    static constexpr std::array<Row, 2> kRows{Row{1827, 1824, 1821, 1822, 1825, 1823, 1826, 1016},
                                              Row{1831, 1832, 1835, 1828, 1829, 1833, 1834, 1017}};
    static constexpr double kShiftStep = 0.1;

    explicit CDlgPropMAEnvelope(CWnd* parent);

    // "Moving averages cannot be identical" for two equal averages.
    void Validate(std::string& error) override;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    // OK refuses what Apply refuses.
    void OnOK() override;
    // The shift spins step the shown percentage by 0.1.
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    void OnBlockReloaded() override;

private:
    void ShowShift(size_t row);

    std::array<CLineEdit, 2> m_lines;
};
