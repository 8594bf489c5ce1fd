/*
 * Keeps the dialog side of the options volume settings: it fills the combos, exchanges colors,
 * checks and numbers with their fields, and translates the strike count. That setting is a combo
 * index while the block is in dialog form and a real count in file form, and the two Block methods
 * switch between them. The expiration works differently: it is matched to a list entry when the
 * combos are filled and read back only on OK.
 */
#include "studies/optionsvolume/OptionsVolumeDialog.h"

#include "platform/base/ControlMessages.h"
#include "platform/dialogs/DataExchange.h"
#include "studies/framework/StudyProperties.h"

#include <algorithm>
#include <array>

namespace optionsvolumedialog
{
// Has to stay ascending, because the index search takes the last entry not above the count. The
// texts below must keep the same order and number, since a combo index is used directly as an
// index here.
constexpr std::array<int, 14> kStrikeCounts = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 15, 20, 25, kAllStrikes};
constexpr const char* kStrikeCountTexts[] = {"1", "2", "3",  "4",  "5",  "6",  "7",
                                             "8", "9", "10", "15", "20", "25", "All"};
} // namespace optionsvolumedialog

int StrikeCountChoiceIndexOf(int count)
{
    using optionsvolumedialog::kStrikeCounts;
    // A count between two entries takes the lower one: 17 gives index 10, which stands for 15.
    // Anything below 1 stays at index 0.
    int index = 0;
    for (size_t k = 0; k < kStrikeCounts.size(); ++k)
        if (kStrikeCounts[k] <= count)
            index = static_cast<int>(k);
    return index;
}

int StrikeCountChoiceFromIndex(int index)
{
    using optionsvolumedialog::kStrikeCounts;
    // Clamping makes an index of -1, a combo without a selection, mean 1 strike, and an index past
    // the end mean all strikes.
    return kStrikeCounts[static_cast<size_t>(
        std::clamp(index, 0, static_cast<int>(kStrikeCounts.size()) - 1))];
}

std::vector<OptionExpirationText> ListExpirations(const COptionList& list)
{
    std::vector<OptionExpirationText> out;
    list.GetExpirationList(out, false);
    return out;
}

// Converts in place, so it must alternate with BlockToDialogForm. Index 4 becomes count 5; a
// second call would read that 5 as an index and store 6.
void COptionsVolumeDialog::BlockToFileForm()
{
    if (int* field = StrikeCountField())
        *field = StrikeCountChoiceFromIndex(*field);
}

void COptionsVolumeDialog::BlockToDialogForm()
{
    if (int* field = StrikeCountField())
        *field = StrikeCountChoiceIndexOf(*field);
}

namespace optionsvolumedialog
{
COptionsVolumeDialog* g_openDialog = nullptr;
} // namespace optionsvolumedialog

COptionsVolumeDialog::~COptionsVolumeDialog()
{
    // Cleared only if it still points here, so destroying an older dialog doesn't forget a newer
    // one.
    if (optionsvolumedialog::g_openDialog == this)
        optionsvolumedialog::g_openDialog = nullptr;
}

COptionsVolumeDialog* COptionsVolumeDialog::GetOpenDialog()
{
    return optionsvolumedialog::g_openDialog;
}

void COptionsVolumeDialog::FillCombos()
{
    optionsvolumedialog::g_openDialog = this;
    if (CWnd* combo = GetDlgItem(kStrikeCountComboId))
        for (const char* text : optionsvolumedialog::kStrikeCountTexts)
            combo->SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    CWnd* combo = GetDlgItem(kExpirationComboId);
    if (combo == nullptr || expirations == nullptr)
        return;
    // If no expiry matches, -1 is sent, which clears the combo's selection.
    int selected = -1;
    for (size_t k = 0; k < expirations->size(); ++k)
    {
        combo->SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>((*expirations)[k].text.c_str()));
        if ((*expirations)[k].expiry == selectedExpiration)
            selected = static_cast<int>(k);
    }
    combo->SendMessage(CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
}

void COptionsVolumeDialog::OnOK()
{
    // Only OK reads the expiration: "Apply" keeps the previous one.
    if (CWnd* combo = GetDlgItem(kExpirationComboId); combo != nullptr && expirations != nullptr)
    {
        const auto index = static_cast<int>(combo->SendMessage(CB_GETCURSEL, 0, 0));
        // Without a selection the combo returns -1, and the previous expiration is kept.
        if (index >= 0 && index < static_cast<int>(expirations->size()))
            selectedExpiration = (*expirations)[static_cast<size_t>(index)].expiry;
    }
    CStudyDialog::OnOK();
}

int StrikeCountOfBlock(const CStudyProperties& block, int field)
{
    // The type tells which form the field is in: a dialog block holds a combo index, any other
    // block already holds the count.
    return dynamic_cast<const COptionsVolumeDialog*>(&block) != nullptr ? StrikeCountChoiceFromIndex(field) : field;
}

std::int32_t ExpirationOfBlock(const CStudyProperties& block, std::int32_t current)
{
    const auto* dialog = dynamic_cast<const COptionsVolumeDialog*>(&block);
    return dialog != nullptr ? dialog->selectedExpiration : current;
}

void COptionsVolumeDialog::ExchangeColors(CDataExchange* dx, std::initializer_list<ColorBinding> bindings)
{
    size_t k = 0;
    for (const ColorBinding& binding : bindings)
    {
        // Combo objects are created on the first exchange and then reused by position, so the
        // bindings must come in the same order each time. Holding them by pointer keeps their
        // addresses fixed while the vector grows.
        if (m_colorCombos.size() <= k)
            m_colorCombos.push_back(std::make_unique<CColorComboBox>());
        DDX_ColorCombo(dx, binding.id, *m_colorCombos[k++]);
        DDX_ColorComboValue(dx, binding.id, *binding.field);
    }
}

void COptionsVolumeDialog::ExchangeChecks(CDataExchange* dx, std::initializer_list<CheckBinding> bindings)
{
    for (const CheckBinding& binding : bindings)
        DDX_Check(dx, binding.id, *binding.field);
}

void COptionsVolumeDialog::ExchangeRangedInts(CDataExchange* dx, std::initializer_list<RangedInt> bindings)
{
    for (const RangedInt& binding : bindings)
    {
        DDX_Text(dx, binding.id, *binding.field);
        // The range check must directly follow the exchange of the same control, because MFC
        // returns the focus to the control exchanged last when a check fails.
        DDV_MinMaxInt(dx, *binding.field, binding.low, binding.high);
    }
}

void COptionsVolumeDialog::FillCombo(int id, std::initializer_list<const char*> items)
{
    // A dialog template that lacks the control is simply passed over.
    if (CWnd* combo = GetDlgItem(id))
        for (const char* item : items)
            combo->SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
}

BOOL COptionsVolumeDialog::InitVolumeMapDialog(std::initializer_list<const char*> models)
{
    // The items go in before the base class initializes the dialog, so a selection made there
    // finds them.
    FillCombos();
    FillCombo(4050, models);
    FillCombo(2113, {"8", "9", "10", "11", "12", "14", "16", "18", "21", "24", "36", "48", "60", "72"});
    const BOOL result = CStudyDialog::OnInitDialog();
    // The skip-day spins stop at 60 while typing accepts up to 90.
    const int spins[][3] = {{1068, 1, 24}, {1075, 1, 12}, {2089, 1, 60}, {2092, 1, 60},
                            {1069, 1, 15}, {1077, 1, 10}, {1194, 0, 100}};
    // Each row holds a control id followed by the two ends of its range.
    for (const auto& spin : spins)
        SetSpinRange(this, spin[0], spin[1], spin[2]);
    return result;
}
