/*
 * Fills the level and type lists of a dialog and enables or disables further controls according to
 * the selected type. Both functions look controls up by id and skip those the dialog lacks.
 */
#include "studies/classic/VolatilityLevelDialog.h"

#include "platform/base/ControlMessages.h"
#include "platform/window/Wnd.h"
#include "studies/classic/CivLevel.h"

namespace
{
constexpr const char* kVolatilityKinds[] = {"Continuous Implied Mean", "Continuous Implied Calls",
                                            "Continuous Implied Puts", "Historic Volatility"};
// Index of "Historic Volatility" in the array above, so it must move with that entry.
constexpr int kHistoricKind = 3;
} // namespace

void FillVolatilityLevelCombos(CWnd* dialog, int levelId, int kindId)
{
    if (CWnd* levels = dialog->GetDlgItem(levelId))
        for (const char* name : kCivLevelNames)
            levels->SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    if (CWnd* kinds = dialog->GetDlgItem(kindId))
        for (const char* name : kVolatilityKinds)
            kinds->SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
}

void EnableForHistoricKind(CWnd* dialog, int kindId, std::initializer_list<int> ids)
{
    CWnd* kinds = dialog->GetDlgItem(kindId);
    // With nothing selected CB_GETCURSEL gives CB_ERR (-1), which counts as not historic, as does
    // a missing list.
    const bool historic = kinds != nullptr && kinds->SendMessage(CB_GETCURSEL, 0, 0) == kHistoricKind;
    for (int id : ids)
        if (CWnd* control = dialog->GetDlgItem(id))
            control->EnableWindow(historic ? TRUE : FALSE);
}
