/*
 * Keeps a check list and a bit set of strategy types in step. Setup gives each string it adds an
 * entry at the same index of m_items, and loads and saves walk the two side by side. SetSelection
 * pushes a bit set into the check marks; a click pulls the marks back into m_selection and hands
 * that to the owner's callback. Both directions go through DoDataExchange, with the save flag
 * choosing which.
 */
#include "views/spreadselect/SpreadSelectCombo.h"

#include "options/spread/StrategyCatalog.h"
#include "platform/base/ControlMessages.h"

#include <algorithm>
#include <exception>

SpreadSelectCombo::SpreadSelectCombo()
{
    // Bits are numbered by the strategy type's own value, so the array gets its size before the
    // three default types are set.
    m_selection.Create(strategy_type::SetBitCount);
    for (StrategyType type :
         {strategy_type::BullCallSpread, strategy_type::BullPutSpread, strategy_type::BearCallSpread})
        m_selection.SetBit(type);
}

void SpreadSelectCombo::AddItem(const char* text, Item item)
{
    // A failed insertion must not add to m_items, or the later entries would sit one index away
    // from their strings.
    const int index = AddString(text);
    if (index < 0)
        return;
    SetCheck(index, false);
    m_items.push_back(item);
}

void SpreadSelectCombo::Setup()
{
    SetNoneText(kSummaryText);
    SetSeveralText(kSummaryText);
    SetOneItemText(kSummaryText);
    const struct
    {
        int sentiment;
        const char* heading;
    } groups[] = {
        {STRATEGY_BULLISH, "Bullish"}, {STRATEGY_BEARISH, "Bearish"}, {STRATEGY_NEUTRAL, "Neutral"}};
    for (const auto& group : groups)
    {
        AddItem(group.heading, {1, groupHeading});
        for (const StrategyInfo& row : StrategyCatalog::GetAll())
        {
            // Catalog rows without a display name, unclassified ones and those not selectable get
            // no item, so a user cannot tick them here.
            if (row.sentiment != group.sentiment || row.displayName.empty() ||
                row.type == strategy_type::NotClassified || !row.selectable)
                continue;
            AddItem(row.displayName.c_str(), {row.type, strategy});
        }
    }
    if (AddAllItem("Close") >= 0)
        m_items.push_back({1, closeItem});

    // The open list shows every item with room to spare.
    CRect rect;
    GetWindowRect(&rect);
    // With 20 items the control becomes 22 item heights tall; SWP_NOMOVE keeps its position.
    const int height = GetItemHeight(0) * (GetCount() + 2);
    SetWindowPos(nullptr, 0, 0, rect.Width(), height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    UpdateData(false);
}

void SpreadSelectCombo::SetSelection(const CBitArray& selection)
{
    m_selection.ClearAll();
    for (int bit = 0; bit < m_selection.GetBitCount(); ++bit)
        if (selection.TestBit(bit))
            m_selection.SetBit(bit);
    UpdateData(false);
}

void SpreadSelectCombo::UpdateData(bool save)
{
    CDataExchange dx(this, save ? TRUE : FALSE);
    DoDataExchange(&dx);
}

void SpreadSelectCombo::DoDataExchange(CDataExchange* dx)
{
    const int count = std::min(GetCount(), static_cast<int>(m_items.size()));
    // Saving rebuilds the set from nothing, so a type that has no item in the list loses its bit.
    if (dx->m_bSaveAndValidate)
        m_selection.ClearAll();
    for (int index = 0; index < count; ++index)
    {
        const Item& item = m_items[static_cast<std::size_t>(index)];
        const bool isStrategy = item.kind == strategy;
        if (!dx->m_bSaveAndValidate)
            SetCheck(index, isStrategy && m_selection.TestBit(item.value));
        else if (isStrategy && GetCheck(index))
            m_selection.SetBit(item.value);
    }
}

BOOL SpreadSelectCombo::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    if (message == WM_COMMAND && HIWORD(wParam) == CBN_SELCHANGE)
    {
        OnSelChange();
        return TRUE;
    }
    return CMultiSelectComboBox::OnChildNotify(message, wParam, lParam, result);
}

void SpreadSelectCombo::OnSelChange()
{
    // Without a callback the ticks are not read back either, and GetSelection keeps the earlier
    // bits.
    if (!selectionCallback)
        return;
    UpdateData(true);
    try
    {
        selectionCallback(m_selection);
    }
    catch (const std::exception&)
    {
        // The owner's failure stays with the owner; the picker keeps working.
    }
}
