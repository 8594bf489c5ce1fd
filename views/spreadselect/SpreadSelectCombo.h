#pragma once
// The spread select header's strategy-type picker: a drop list of check
// boxes, grouped under "Bullish", "Bearish" and "Neutral", that always reads
// "Select Spread Type(s)" when closed. A click in the open list toggles an
// item and hands the owner the ticked types. UI thread only.

#include "core/util/BitArray.h"
#include "platform/dialogs/DataExchange.h"
#include "ui/controls/ComboBox.h"

#include <cstdint>
#include <functional>
#include <vector>

class SpreadSelectCombo : public CMultiSelectComboBox
{
public:
    enum ItemKind
    {
        groupHeading = 0,
        strategy = 1,
        closeItem = 2,
    };
    struct Item
    {
        std::int32_t value = 1; // the strategy type of a strategy item, else 1
        ItemKind kind = strategy;
    };
    using SelectionCallback = std::function<void(const CBitArray& selection)>;

    static constexpr const char* kSummaryText = "Select Spread Type(s)";

    SpreadSelectCombo();

    // Fills the items; once, after the window exists.
    void Setup();
    // Takes a copy of the bits and shows them.
    void SetSelection(const CBitArray& selection);
    const CBitArray& GetSelection() const { return m_selection; }
    const std::vector<Item>& GetItems() const { return m_items; }

    // Loading ticks exactly the strategy items whose type is selected;
    // saving selects the types of the ticked strategy items.
    void DoDataExchange(CDataExchange* dx);
    void UpdateData(bool save);

    // Called after every click on an item of the open list; may be empty.
    SelectionCallback selectionCallback;

protected:
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

private:
    void AddItem(const char* text, Item item);
    void OnSelChange();

    std::vector<Item> m_items;
    CBitArray m_selection;
};
