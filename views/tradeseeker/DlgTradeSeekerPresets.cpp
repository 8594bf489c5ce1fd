// The filter panel's stock and option presets, the option-filter slots and
// the scan list.
#include "views/tradeseeker/DlgTradeSeeker.h"

#include "core/store/FlexiStore.h"
#include "core/util/UserFolder.h"
#include "platform/controls/Controls.h"
#include "platform/controls/MFCTabCtrl.h"
#include "platform/dialogs/CommonDialogs.h"
#include "platform/menus/CmdUI.h"
#include "platform/menus/Menu.h"
#include "platform/system/Clipboard.h"
#include "ui/theme/VisualManager.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>

namespace dlgtradeseekerpresetsdetail
{
// The name of slot index n is stored under tag 684 + n, so the five names take tags 684 to 688.
// ReadSlotNames and WriteSlotNames both count from here.
constexpr int kFirstNameTag = 684;
constexpr UINT kSlotIds[5] = {34629, 34631, 34633, 34635, 34637};
constexpr UINT kSlotReset = 34638;
constexpr int kOptionNameId = 4354;
constexpr int kSaveNameId = 4161;
// A list file is a column of symbols; anything larger is not one.
constexpr std::uintmax_t kMaxImportBytes = 4u << 20;

// Turns a menu id into a slot number from 1 to 5, or 0 for an id that is no slot, kSlotReset
// included. For 34635 the match is at index 3, so the result is 4: SavePreset and LoadPreset take
// the 4, while m_slotNames is indexed with 3.
int SlotOf(UINT id)
{
    for (int slot = 0; slot < 5; ++slot)
        if (kSlotIds[slot] == id)
            return slot + 1;
    return 0;
}

// Keeps what stands before the first comma, tab, colon or semicolon, trims it and puts it in
// capitals, so "abc , 12" becomes "ABC". A line without a separator is used whole, because substr
// accepts npos as a length. A blank line gives an empty string.
std::string ImportLine(const std::string& line)
{
    std::string text = line.substr(0, line.find_first_of(",\t:;"));
    const size_t first = text.find_first_not_of(" \r");
    const size_t last = text.find_last_not_of(" \r");
    text = first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
    // toupper is undefined for negative values other than EOF, hence the unsigned char parameter.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}
} // namespace dlgtradeseekerpresetsdetail

// ---- Stock and option presets ------------------------------------------------

void DlgTradeSeeker::OnStockPresetMenu()
{
    HMENU menu = ::LoadMenu(4245);
    if (menu == nullptr)
        return;
    // The popup has to be detached before its parent goes: DestroyMenu also destroys the submenus
    // still attached, and ShowMenuBelow needs this one afterwards.
    HMENU popup = ::GetSubMenu(menu, 0);
    ::RemoveMenu(menu, 0, MF_BYPOSITION);
    ::DestroyMenu(menu);
    ShowMenuBelow(popup, 4243);
}

// Replaces the stock filter with a preset and carries the option filter over, as value is filled
// by ReadCriteria and handed back whole to SetCriteria. The preset id is written after Reset so
// that it holds. An id without a case applies a reset stock filter that carries just the id.
void DlgTradeSeeker::OnStockPreset(UINT id)
{
    TradeSeekerCriteria value;
    ReadCriteria(value);
    OnFilterControlChanged(static_cast<int>(id));
    TradeSeekerStockFilter& stock = value.stock;
    stock.Reset();
    m_stockPresetId = static_cast<int>(id);
    stock.stockPresetId = static_cast<int>(id);
    const auto stockRotation = [&](int direction) {
        stock.stockRotationStrengthOn = true;
        stock.stockRotationOn = true;
        stock.stockRotationDirection = direction;
        stock.stockRotationDays = 3;
    };
    const auto groupRotation = [&](int direction) {
        stock.groupRotationStrengthOn = true;
        stock.groupRotationOn = true;
        stock.groupRotationDirection = direction;
        stock.groupRotationDays = 3;
    };
    switch (id)
    {
    case 4251:
        stockRotation(1);
        break;
    case 4252:
        stockRotation(-1);
        break;
    case 4253:
        stockRotation(1);
        groupRotation(1);
        break;
    case 4254:
        stockRotation(-1);
        groupRotation(-1);
        break;
    case 4255:
        stockRotation(1);
        stock.stockLongStrengthOn = true;
        stock.stockLongStrength = 3;
        break;
    case 4256:
        stockRotation(-1);
        stock.stockLongStrengthOn = true;
        stock.stockLongStrength = -3;
        break;
    // Unlike the other cases this one leaves stockRotationOn and groupRotationOn alone and so sets
    // no direction or day count. It combines the two rotation strength flags with a medium
    // strength of 3 for stock and group.
    case 4257:
        stock.stockRotationStrengthOn = true;
        stock.stockMediumStrengthOn = true;
        stock.stockMediumStrength = 3;
        stock.groupRotationStrengthOn = true;
        stock.groupMediumStrengthOn = true;
        stock.groupMediumStrength = 3;
        break;
    default:
        break;
    }
    SetCriteria(value, false);
}

void DlgTradeSeeker::ShowStockPresetName()
{
    const char* label = ChoiceLabel(StockPresetChoices, m_stockPresetId);
    SetText(4301, label ? label : "");
}

// Both known ids start from a reset option filter: 4357 applies it as it is, 4358 puts the
// at-the-money call preset on top. For another id the changed criteria stay local, and just
// m_optionPresetId keeps the choice.
void DlgTradeSeeker::OnOptionPreset(UINT id)
{
    TradeSeekerCriteria value;
    ReadCriteria(value);
    OnFilterControlChanged(static_cast<int>(id));
    value.option.Reset();
    m_optionPresetId = static_cast<int>(id);
    value.option.optionPresetId = static_cast<int>(id);
    if (id == 4357)
        SetCriteria(value, false);
    else if (id == 4358)
    {
        value.option.ApplyAtmCallPreset();
        SetCriteria(value, false);
    }
}

// ---- Option-filter slots ----------------------------------------------------------

std::string DlgTradeSeeker::FilterNamesPath()
{
    return GetUserFolder() + "/FILTER_NAMES.cof";
}

// Names without a usable record keep their present value, and so do all five when the file can't
// be opened. Tags outside 684 to 688 are skipped; if a tag occurs twice, the later record wins.
void DlgTradeSeeker::ReadSlotNames()
{
    CFlexiStore store;
    if (!store.Open(FilterNamesPath(), CFlexiStore::modeRead))
        return;
    while (const FlexiRecord* record = store.ReadNext())
    {
        const int slot = record->tag - dlgtradeseekerpresetsdetail::kFirstNameTag;
        if (slot >= 0 && slot < 5 && record->GetString() != nullptr)
            m_slotNames[slot] = record->GetString();
    }
}

void DlgTradeSeeker::WriteSlotNames() const
{
    CFlexiStore store;
    if (!store.Open(FilterNamesPath(), CFlexiStore::modeWrite))
        return;
    // A CStoreFileException from a write or from Close ends in Abort and goes no further, so
    // callers learn nothing of a failed save.
    try
    {
        for (int slot = 0; slot < 5; ++slot)
            store.WriteString(dlgtradeseekerpresetsdetail::kFirstNameTag + slot, m_slotNames[slot]);
        store.Close();
    }
    catch (const CStoreFileException&)
    {
        store.Abort();
    }
}

void DlgTradeSeeker::OnLoadOptionFilterMenu()
{
    HMENU menu = ::LoadMenu(4512);
    if (menu == nullptr)
        return;
    HMENU popup = ::GetSubMenu(menu, 0);
    ::RemoveMenu(menu, 0, MF_BYPOSITION);
    ::DestroyMenu(menu);
    // The menu resource knows nothing of the user's names, so they are put in each time before the
    // popup is shown. The command ids stay the same, which lets SlotOf recognise the choice.
    for (int slot = 0; slot < 5; ++slot)
        ::ModifyMenu(popup, dlgtradeseekerpresetsdetail::kSlotIds[slot], MF_BYCOMMAND | MF_STRING,
                     dlgtradeseekerpresetsdetail::kSlotIds[slot], m_slotNames[slot].c_str());
    ShowMenuBelow(popup, 4356);
    m_slotSaveMode = false;
}

void DlgTradeSeeker::OnSaveOptionFilterMenu()
{
    OnLoadOptionFilterMenu();
    // Must come after the call above, which shows the same menu but ends by clearing the flag.
    // OnOptionFilterSlot reads it to decide between saving and loading.
    m_slotSaveMode = true;
}

// Serves both menus. Saving stores the current option filter and the typed name under the slot,
// then writes all the names to disk. Loading resets the option filter first, then fills it from
// the slot, or leaves it at its defaults for kSlotReset.
void DlgTradeSeeker::OnOptionFilterSlot(UINT id)
{
    using namespace dlgtradeseekerpresetsdetail;
    TradeSeekerCriteria value;
    ReadCriteria(value);
    OnFilterControlChanged(static_cast<int>(id));
    const int slot = SlotOf(id);
    if (slot == 0 && id != kSlotReset)
        return;
    if (m_slotSaveMode)
    {
        const std::string name = GetText(kSaveNameId);
        if (slot != 0)
        {
            m_slotNames[slot - 1] = name;
            value.option.SavePreset(slot);
        }
        SetText(kOptionNameId, name);
        WriteSlotNames();
    }
    else
    {
        value.option.Reset();
        m_optionPresetId = static_cast<int>(id);
        value.option.optionPresetId = static_cast<int>(id);
        if (slot != 0)
        {
            value.option.LoadPreset(slot);
            SetText(kOptionNameId, m_slotNames[slot - 1]);
            SetText(kSaveNameId, m_slotNames[slot - 1]);
        }
        else
        {
            SetText(kOptionNameId, "Default Values");
            SetText(kSaveNameId, "");
        }
    }
    SetCriteria(value, false);
}

// ---- Scan list -----------------------------------------------------------------

std::set<std::string> DlgTradeSeeker::ParseScanList(const std::string& text)
{
    // Splits at tabs, commas, semicolons and line ends, but not at blanks or inside quotes. The
    // text A,"B,C";D\x gives A and B,C: the quoted comma is kept, and D falls away for its unknown
    // escape. The set sorts the symbols and removes duplicates.
    std::set<std::string> symbols;
    std::string token;
    bool escaped = false;
    bool quoted = false;
    bool broken = false;
    // Inside the loop escaped is already false when this runs. It can be true only at the final
    // call, when the text ends in a lone backslash, and then the last token is dropped.
    const auto finish = [&] {
        // A token with an escape that means nothing is dropped, not the whole list.
        if (!broken && !escaped && !token.empty())
            symbols.insert(token);
        token.clear();
        escaped = false;
        broken = false;
    };
    for (const char c : text)
    {
        // Tested before quotes and separators, so an escaped character can't act as either. An
        // escaped comma therefore doesn't split: it spoils the token it stands in.
        if (escaped)
        {
            if (c == '\\' || c == '"' || c == '\'')
                token.push_back(c);
            else if (c == 'n')
                token.push_back('\n');
            else
                broken = true;
            escaped = false;
        }
        else if (c == '\\')
            escaped = true;
        else if (c == '"' || c == '\'')
            quoted = !quoted;
        else if (!quoted && (c == '\t' || c == ',' || c == ';' || c == '\r' || c == '\n'))
            finish();
        else
            token.push_back(c);
    }
    // The last token usually has no separator behind it and would be lost without this call.
    finish();
    return symbols;
}

void DlgTradeSeeker::OnScanListEdited()
{
    // Changes made while m_updating is set aren't the user's and must not tick the box.
    if (m_updating)
        return;
    SetCheck(kUseScanListId, true);
}

void DlgTradeSeeker::OnClearScanList()
{
    if (m_scanList.GetSafeHwnd())
    {
        m_scanList.SetSel(0, -1);
        m_scanList.Clear();
    }
    // Unticked last, because an edit notification from Clear that reaches OnScanListEdited would
    // tick the box again.
    SetCheck(kUseScanListId, false);
}

void DlgTradeSeeker::OnImportScanList()
{
    const std::string initial = GetUserFolder() + "/Import Lists/*.lst;*.txt";
    CFileDialog dialog(TRUE, ".lst;*.txt", initial.c_str(), OFN_HIDEREADONLY, nullptr, this);
    if (dialog.DoModal() != IDOK)
        return;
    ImportScanListFile(dialog.GetPathName());
}

bool DlgTradeSeeker::ImportScanListFile(const std::string& path)
{
    std::error_code error;
    // The error_code overload reports a missing file without throwing. Both checks come before the
    // list is touched, so a refused file leaves the list and its check box as they were.
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error || size > dlgtradeseekerpresetsdetail::kMaxImportBytes)
        return false;
    std::ifstream file(path);
    if (!file)
        return false;
    std::string list;
    std::string line;
    // Each file line becomes one list line, even an empty one; ParseScanList skips empty tokens.
    while (std::getline(file, line))
        list += dlgtradeseekerpresetsdetail::ImportLine(line) + "\r\n";
    m_scanList.SetWindowText(list);
    SetCheck(kUseScanListId, true);
    return true;
}

void DlgTradeSeeker::OnSaveResults()
{
    auto* target = Combo(kSaveResultsListId);
    const int index = target ? target->GetCurSel() : -1;
    if (m_saveResults)
        m_saveResults(index);
    // Only the first entry goes on to show the scan list. The callback has run by now for every
    // index, including -1 for no combo box or no selection.
    if (index != 0)
        return;
    if (!m_expanded)
        OnToggleExpanded();
    // The tab is found by its window, so its position need not match the index in m_pages.
    for (int tab = 0; tab < m_tabs->GetTabsNum(); ++tab)
        if (m_tabs->GetTabWnd(tab) == m_pages[2].get())
            m_tabs->SetActiveTab(tab);
    SetCheck(kUseScanListId, true);
}

void DlgTradeSeeker::CutScanList()
{
    if (!m_updating)
        MarkModified();
    m_scanList.Cut();
}

bool DlgTradeSeeker::CopyScanList()
{
    if (!ScanListHasFocus())
        return false;
    m_scanList.Copy();
    return true;
}

void DlgTradeSeeker::PasteScanList()
{
    if (!m_updating)
        MarkModified();
    m_scanList.OnPaste();
}

bool DlgTradeSeeker::SelectAllScanList()
{
    if (!ScanListHasFocus())
        return false;
    m_scanList.SetSel(0, -1);
    return true;
}

void DlgTradeSeeker::CanCutScanList(CCmdUI* ui)
{
    // Both stay 0 when the list has no window, so the test for a non-empty selection fails and the
    // command is disabled.
    int start = 0;
    int end = 0;
    if (m_scanList.GetSafeHwnd())
        m_scanList.GetSel(start, end);
    ui->Enable(ScanListHasFocus() && end > start);
}

bool DlgTradeSeeker::CanCopyScanList(CCmdUI* ui)
{
    if (!ScanListHasFocus())
    {
        ui->Enable(FALSE);
        return false;
    }
    int start = 0;
    int end = 0;
    m_scanList.GetSel(start, end);
    ui->Enable(end > start);
    return true;
}

void DlgTradeSeeker::CanPasteScanList(CCmdUI* ui)
{
    ui->Enable(ScanListHasFocus() && ::IsClipboardFormatAvailable(CF_TEXT));
}

bool DlgTradeSeeker::CanSelectAllScanList(CCmdUI* ui)
{
    // Without the focus ui is left untouched, whereas CanCopyScanList disables the command before
    // it returns false.
    const bool focus = ScanListHasFocus();
    if (focus)
        ui->Enable(TRUE);
    return focus;
}

void DlgTradeSeeker::AddScanListSymbols(const char* text)
{
    if (!m_updating)
        MarkModified();
    m_scanList.InsertSymbols(text);
}
