/*
 * Edits the three pivot strengths as table rows: kRows holds the control ids and levels the values
 * under the same index, so one loop can serve all the rows. A click on a row's check box changes
 * only which controls are enabled; the values move in DoDataExchange. Validate works on levels, so
 * it sees the values of the last exchange, not text still in the edits.
 */
#include "studies/classic/DlgPropPivots.h"

#include "platform/base/ControlMessages.h"
#include "platform/dialogs/DataExchange.h"

CDlgPropPivots::CDlgPropPivots(CWnd* parent) : CStudyDialog(kTemplateId, parent) {}

void CDlgPropPivots::Validate(std::string& error)
{
    error.clear();
    static constexpr const char* kNames[] = {"weak", "medium", "strong"};
    const auto outOfOrder = [this](int weaker, int stronger)
    {
        const Level& a = levels[static_cast<size_t>(weaker)];
        const Level& b = levels[static_cast<size_t>(stronger)];
        // Equal lengths also fail: medium 10 with strong 10 is refused, 10 with 11 passes. A
        // hidden strength is never compared.
        return a.show && b.show && a.length >= b.length;
    };
    // The weak and strong pair is needed for when medium is hidden: weak 20 and strong 10 would
    // then match no other rule. The first failing pair gives the message.
    const std::pair<int, int> rules[] = {{kWeak, kMedium}, {kWeak, kStrong}, {kMedium, kStrong}};
    for (const auto& [weaker, stronger] : rules)
        if (outOfOrder(weaker, stronger))
        {
            error = std::string("Length of ") + kNames[stronger] + " must be greater than length of " +
                    kNames[weaker];
            return;
        }
}

BOOL CDlgPropPivots::OnInitDialog()
{
    const BOOL result = CStudyDialog::OnInitDialog();
    for (size_t row = 0; row < kRows.size(); ++row)
    {
        SetSpinRange(this, kRows[row].lengthSpin, kMinLength, kMaxLength);
        EnableRow(row);
    }
    return result;
}

BOOL CDlgPropPivots::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (HIWORD(wParam) == BN_CLICKED)
        for (size_t row = 0; row < kRows.size(); ++row)
            if (LOWORD(wParam) == kRows[row].show)
                EnableRow(row);
    return CStudyDialog::OnCommand(wParam, lParam);
}

void CDlgPropPivots::DoDataExchange(CDataExchange* dx)
{
    CStudyDialog::DoDataExchange(dx);
    for (size_t row = 0; row < kRows.size(); ++row)
    {
        const RowIds& ids = kRows[row];
        Level& level = levels[row];
        DDX_Check(dx, ids.show, level.show);
        DDX_Text(dx, ids.length, level.length);
        DDV_MinMaxInt(dx, level.length, kMinLength, kMaxLength);
        DDX_Text(dx, ids.minPercent, level.minPercent);
        DDV_MinMaxDouble(dx, level.minPercent, kMinPercent, kMaxPercent);
        DDX_ColorCombo(dx, ids.color, m_colors[row]);
        DDX_ColorComboValue(dx, ids.color, level.color);
    }
    DDX_Check(dx, kApplyMinPercentId, applyMinPercent);
    DDX_Check(dx, kLabelsId, displayLabels);
    DDX_Check(dx, kMarkersId, displayMarkers);
}

void CDlgPropPivots::OnBlockReloaded()
{
    // The factory settings show every strength, so every row is editable.
    for (size_t row = 0; row < kRows.size(); ++row)
        EnableRow(row);
}

void CDlgPropPivots::EnableRow(size_t row)
{
    const RowIds& ids = kRows[row];
    const int controls[] = {ids.length, ids.lengthSpin, ids.minPercent, ids.color};
    // The 4 is the size of controls and must grow with it.
    EnableWhenChecked(this, ids.show, controls, 4);
}
