/*
 * Runs the controls shared by the replay study dialogs, working on the settings block that Look()
 * returns. Calculation, shading and colours go through DoDataExchange, while the strategy is
 * written as soon as it is picked: the button opens a menu, the menu command returns through
 * OnCommand, and ChooseStrategy stores the type and renames the button. The line control works on
 * the block's pen.
 */
#include "studies/optionsvolume/DlgPropOptionsReplay.h"

#include "options/spread/StrategyCatalog.h"
#include "options/spread/StrategyTypeMenu.h"
#include "platform/base/ControlMessages.h"
#include "platform/dialogs/DataExchange.h"
#include "ui/theme/VisualManager.h"

BOOL CReplayStudyDialog::OnInitDialog()
{
    if (CWnd* combo = GetDlgItem(kCalculationId))
        for (const char* item : {"Dollar Value", "Dollar Change", "Percent Change"})
            combo->SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
    // The line and the button must be attached to their windows before they are set up below.
    m_line.SubclassDlgItem(kLineId, this);
    m_strategyButton.SubclassDlgItem(kStrategyButtonId, this);
    const BOOL result = CStudyDialog::OnInitDialog();
    m_line.SetBackground(chartBackground);
    m_line.Init(this, &Look().pen);
    ShowStrategy();
    return result;
}

void CReplayStudyDialog::DoDataExchange(CDataExchange* dx)
{
    CStudyDialog::DoDataExchange(dx);
    CReplayCommonProperties& look = Look();
    DDX_CBIndex(dx, kCalculationId, look.calculation);
    DDX_Check(dx, kShadeId, look.shade);
    const std::pair<int, CColorComboBox*> combos[] = {
        {kAboveId, &m_above}, {kBelowId, &m_below}, {kZeroLineId, &m_zero}, {kMarkColorId, &m_mark}};
    // Paired by position with the combos above, so both arrays need the same order: the third
    // entry of each is the zero line.
    COLORREF* fields[] = {&look.aboveColor, &look.belowColor, &look.zeroColor, &look.markColor};
    for (size_t i = 0; i < std::size(combos); ++i)
    {
        // A dialog template without one of these colour controls is accepted, and that colour
        // keeps its value.
        if (GetDlgItem(combos[i].first) == nullptr)
            continue;
        DDX_ColorCombo(dx, combos[i].first, *combos[i].second);
        DDX_ColorComboValue(dx, combos[i].first, *fields[i]);
    }
}

std::string CReplayStudyDialog::GetStrategyButtonText()
{
    const StrategyInfo* row = StrategyCatalog::Find(Look().strategyType);
    // A type the catalog does not know shows the prompt instead of a name.
    return row != nullptr ? StrategyCatalog::GetDisplayName(row->type) : std::string("Select a Spread");
}

void CReplayStudyDialog::ShowStrategy()
{
    if (m_strategyButton.GetSafeHwnd() != nullptr)
        m_strategyButton.SetWindowText(GetStrategyButtonText().c_str());
}

void CReplayStudyDialog::ChooseStrategy(int code)
{
    const StrategyInfo* row = StrategyCatalog::Find(static_cast<StrategyType>(code));
    // An unusable code leaves the previous strategy and the button text as they were.
    if (row == nullptr || row->type == strategy_type::NotClassified)
        return;
    Look().strategyType = row->type;
    ShowStrategy();
}

void CReplayStudyDialog::OnBlockReloaded()
{
    // Hands the pen over again after the block was reloaded, and the redraw below makes the
    // control show it.
    m_line.Init(this, &Look().pen);
    if (m_line.GetSafeHwnd() != nullptr)
        m_line.Invalidate();
    ShowStrategy();
}

BOOL CReplayStudyDialog::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    if (id == kStrategyButtonId)
    {
        std::unique_ptr<CMenu> menu = StrategyTypeMenu::Instance().Build(true);
        CRect button;
        m_strategyButton.GetWindowRect(&button);
        // A shown menu belongs to the pop-up until it closes.
        HMENU handle = menu->Detach();
        // After Detach the CMenu object no longer destroys the menu, so if the pop-up was not
        // shown the handle has to be freed here.
        if (!ShowPopupMenu(handle, button.left, button.bottom, this))
            ::DestroyMenu(handle);
        return TRUE;
    }
    // A menu command has a zero lParam, while a control sends its window handle. The test keeps a
    // control whose id lies between 3 and 51 from being taken for a strategy.
    if (id >= kFirstStrategyCommand && id <= kLastStrategyCommand && lParam == 0)
    {
        ChooseStrategy(id);
        return TRUE;
    }
    return CStudyDialog::OnCommand(wParam, lParam);
}
