#include "views/tradeseeker/DlgTradeSeeker.h"

#include "core/util/PrivateFonts.h"
#include "dataservice/GroupSectorDirectory.h"
#include "platform/controls/Controls.h"
#include "platform/controls/MFCTabCtrl.h"
#include "platform/menus/Menu.h"
#include "ui/controls/Button.h"
#include "ui/controls/TabCtrl.h"
#include "ui/theme/ColorScheme.h"
#include "ui/theme/VisualManager.h"
#include "views/tradeseeker/ScanCatalog.h"

#include <boost/signals2/shared_connection_block.hpp>

namespace dlgtradeseekerdetail
{
struct PageSpec
{
    UINT templateId;
    int kind;
};
// Creation order; the bar (526, no kind) is made on its own.
constexpr PageSpec kPages[] = {{411, 2}, {412, 1}, {413, 0}, {572, 3}, {4480, 4}, {4500, 5}, {4509, 6}, {4510, 7}};
constexpr int kOptionPage = 1;
constexpr int kScanListPage = 2;
constexpr int kSignalsPage = 3;
constexpr int kStockPage = 0;

struct TabSpec
{
    int page;
    const char* label;
};
constexpr TabSpec kTabs[] = {{0, "Stock Filters"}, {2, "Scan List"}, {3, "KV EWTP"},   {4, "Earnings"},
                             {5, "Stock Price Range"}, {6, "Mood Gauge"}, {7, "Extra Scans"}};

struct BarBox
{
    int id;
    int width; // dialog units
};
constexpr BarBox kBarBoxes[] = {{4107, 95}, {4109, 95}, {4078, 58},  {2175, 113}, {4510, 85},
                                {4468, 44}, {4462, 79}, {4604, 72}, {4605, 70},  {4158, 93}};

struct SlotSpec
{
    int button;
    UINT first;
    UINT none; // 0: no "None" item
    bool stockOnly;
};
constexpr SlotSpec kSlots[] = {{4080, 43000, 0, false},     {4084, 49000, 49999, true},
                               {4678, 50000, 50999, false}, {4679, 51000, 51999, false},
                               {4680, 52000, 52999, false}, {4681, 53000, 53999, false}};

const char* const kUsExchanges[] = {"All US", "   AMEX", "   NASD", "   NYSE"};
const char* const kEuropeanExchanges[] = {"All European", "   FTSE 350"};

constexpr char kGlyphCollapse = 94;
constexpr char kGlyphExpand = 118;

int SlotOfCommand(UINT id)
{
    for (int slot = 0; slot < DlgTradeSeeker::kSlots; ++slot)
        if (id >= kSlots[slot].first && id <= kSlots[slot].first + 999)
            return slot;
    return -1;
}

int SlotOfButton(int id)
{
    for (int slot = 0; slot < DlgTradeSeeker::kSlots; ++slot)
        if (kSlots[slot].button == id)
            return slot;
    return -1;
}
} // namespace dlgtradeseekerdetail

// ---- Pages ------------------------------------------------------------------

DlgTradeSeeker::MyDialog::MyDialog(DlgTradeSeeker* owner, UINT templateId, int kind)
    : CMXThemedDialog(templateId, nullptr), m_owner(owner), m_templateId(templateId), m_kind(kind)
{
}

BOOL DlgTradeSeeker::MyDialog::OnInitDialog()
{
    for (auto& [id, control] : subclassList)
        if (GetDlgItem(id) != nullptr && control->GetSafeHwnd() == nullptr)
            control->SubclassDlgItem(id, this);
    return CMXThemedDialog::OnInitDialog();
}

BOOL DlgTradeSeeker::MyDialog::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // Every control of a page is the panel's.
    return m_owner->OnCommand(wParam, lParam);
}

// ---- The panel ------------------------------------------------------------------

DlgTradeSeeker::DlgTradeSeeker(bool& expanded, std::function<void()> relayout, CWnd* parent)
    : CMXThemedDialog(kTemplateId, parent), m_expanded(expanded), m_relayout(std::move(relayout))
{
    using namespace dlgtradeseekerdetail;
    for (const PageSpec& spec : kPages)
        m_pages.push_back(std::make_unique<MyDialog>(this, spec.templateId, spec.kind));
    m_pages[kScanListPage]->subclassList.push_back({kScanListId, &m_scanList});
    m_bar = std::make_unique<MyDialog>(this, kBarTemplateId, -1);
    m_tabs = std::make_unique<CMXThemedTabCtrl>();
    m_slotNames.fill("Default Filter");
    for (const char* name : kUsExchanges)
        m_exchanges.emplace_back(name);
    for (const char* name : kEuropeanExchanges)
        m_exchanges.emplace_back(name);
    ReadSlotNames();
}

DlgTradeSeeker::~DlgTradeSeeker()
{
    m_criteriaConnection.disconnect();
    m_apply = nullptr;
    m_onModified = nullptr;
    m_saveResults = nullptr;
}

void DlgTradeSeeker::ConnectView(TradeSeekerDialogSignals& view)
{
    m_criteriaConnection = view.CriteriaSignal.connect(
        [this](const TradeSeekerCriteria& criteria, bool store) { SetCriteria(criteria, store); });
    view.GetCriteriaChangedSlot(m_apply);
    view.GetModifiedSlot(m_onModified);
    view.GetSaveResultsSlot(m_saveResults);
    view.ScanKindSignal.connect([this](bool option, bool money) { ShowOptionFilters(option, money); });
    view.PriceVolumeScanSignal.connect([this](bool show) { ShowPriceVolumeFields(show); });
    // Kept here: the directory outlives the panel.
    m_directoryConnection = GroupSectorDirectory::GetInstance().ConnectChanged([this] { RefreshGroupLabel(); });
}

void DlgTradeSeeker::OnDestroy()
{
    m_directoryConnection.disconnect();
    CMXThemedDialog::OnDestroy();
}

BOOL DlgTradeSeeker::OnInitDialog()
{
    using namespace dlgtradeseekerdetail;
    m_updating = true;
    CRect client;
    GetClientRect(&client);
    m_initialClient = client.Size();
    m_toggle.SubclassDlgItem(kToggleId, this);
    const BOOL result = CMXThemedDialog::OnInitDialog();

    m_tabs->Create(CRect(0, 0, 10, 10), this, kTabControlId);
    m_tabs->EnableAutoColor(FALSE);
    for (auto& page : m_pages)
    {
        page->Create(page->GetTemplateId(), m_tabs.get());
        m_pageKinds.push_back(page->GetKind());
    }
    m_bar->Create(kBarTemplateId, this);
    LayoutBar();

    CRect toggle;
    CRect save;
    if (CWnd* control = GetDlgItem(kToggleId))
    {
        control->GetWindowRect(&toggle);
        ScreenToClient(&toggle);
    }
    if (CWnd* control = GetDlgItem(kSaveButtonId))
    {
        control->GetWindowRect(&save);
        ScreenToClient(&save);
    }
    const int top = toggle.bottom;
    m_tabs->MoveWindow(0, top, save.right + 550, std::max(0, static_cast<int>(client.Height()) - top));
    CRect bar;
    m_bar->GetWindowRect(&bar);
    m_bar->MoveWindow(0, top, bar.Width(), bar.Height());

    for (const TabSpec& tab : kTabs)
        m_tabs->AddTab(m_pages[tab.page].get(), tab.label);
    CRect area;
    m_tabs->GetClientRect(&area);
    area.top += m_tabs->GetTabsHeight();
    m_pages[kOptionPage]->SetParent(m_tabs.get());
    m_pages[kOptionPage]->MoveWindow(area);
    m_pages[kOptionPage]->ShowWindow(SW_HIDE);

    CRect hint;
    m_pages[kOptionPage]->GetClientRect(&hint);
    m_optionHint.CreateEx(0, "Static", kOptionHint, WS_CHILD | SS_CENTER | SS_CENTERIMAGE, hint,
                          m_pages[kOptionPage].get(), 0xFFFF);
    m_optionHint.SetFont(GetFont(), FALSE);

    if (auto* etf = Combo(2113))
    {
        for (const char* item : EtfSelectionItems)
            etf->AddString(item);
        etf->SetCurSel(0);
    }
    if (auto* average = Combo(2115))
    {
        for (const char* item : CallPutAverageItems)
            average->AddString(item);
        average->SetCurSel(0);
    }
    if (auto* target = Combo(kSaveResultsListId))
    {
        for (const char* item : ExportTargetItems)
            target->AddString(item);
        target->SetCurSel(0);
    }
    for (const auto& [id, tip] : {std::pair<int, const char*>{1, "Run Scan"}, {2, "Cancel"}, {kSaveButtonId, "Save Scan Results"}})
        if (auto* button = dynamic_cast<CMFCButton*>(GetDlgItem(id)))
            button->SetTooltip(tip);
    for (const auto& [page, id, tip] : {std::tuple<int, int, const char*>{kScanListPage, 4386, "Clear List"},
                                        {kStockPage, 4243, "Select Preset Stock Filters"},
                                        {kOptionPage, 4356, "Select an Option Filter"}})
        if (auto* button = dynamic_cast<CMFCButton*>(m_pages[page]->GetDlgItem(id)))
            button->SetTooltip(tip);

    ShowEarningsDates();
    ShowPreviousEarningsDates();
    SetText(kGroupSectorId, "All US Stocks");
    RebuildExchangeList();
    FillChoiceCombos();

    m_modified = false;
    if (m_onModified)
        m_onModified(false);
    ShowControl(IDCANCEL, false);
    m_updating = false;

    UpdateExpandedLayout();
    ApplySchemeColours();
    for (const int spin : {4532, 4517})
        if (CWnd* control = FindControl(spin))
        {
            control->SendMessage(UDM_SETRANGE32, 0, 100);
            control->EnableWindow(TRUE);
        }
    return result;
}

void DlgTradeSeeker::LayoutBar()
{
    using namespace dlgtradeseekerdetail;
    int x = 6;
    for (const BarBox& box : kBarBoxes)
    {
        if (CWnd* control = m_bar->GetDlgItem(box.id))
            control->MoveWindow(DlgUnits::XToPixels(x), DlgUnits::YToPixels(2), DlgUnits::XToPixels(box.width),
                                DlgUnits::YToPixels(9));
        x += box.width + 6;
    }
    CRect bar;
    m_bar->GetWindowRect(&bar);
    m_bar->MoveWindow(0, 0, DlgUnits::XToPixels(x), bar.Height());
}

void DlgTradeSeeker::ApplySchemeColours()
{
    if (auto* run = dynamic_cast<CMFCButton*>(GetDlgItem(IDOK)))
        run->SetFaceColor(GetColorScheme().actionButtonFace);
}

CSize DlgTradeSeeker::GetPanelSize() const
{
    if (m_expanded || !m_bar->GetSafeHwnd())
        return m_initialClient;
    CRect bar;
    m_bar->GetWindowRect(&bar);
    ScreenToClient(&bar);
    return CSize(m_initialClient.cx, bar.bottom);
}

void DlgTradeSeeker::UpdateExpandedLayout()
{
    if (!GetSafeHwnd())
        return;
    m_tabs->ShowWindow(m_expanded ? SW_SHOW : SW_HIDE);
    m_bar->ShowWindow(m_expanded ? SW_HIDE : SW_SHOW);
    if (auto* toggle = dynamic_cast<CMXGlyphButton*>(GetDlgItem(kToggleId)))
    {
        toggle->SetGlyph(m_expanded ? dlgtradeseekerdetail::kGlyphCollapse : dlgtradeseekerdetail::kGlyphExpand);
        toggle->SetTooltip(m_expanded ? "Collapse" : "Expand");
        toggle->Invalidate();
    }
    Invalidate();
    ShowOptionFilters(m_current.IsOptionScan(), m_current.IsMoneyPercentScan());
    ShowPriceVolumeFields(m_current.IsPriceVolumeScan());
}

void DlgTradeSeeker::OnToggleExpanded()
{
    TradeSeekerCriteria switches;
    ReadSwitches(switches);
    m_expanded = !m_expanded;
    WriteSwitches(switches);
    UpdateExpandedLayout();
    if (m_relayout)
        m_relayout();
}

CWnd* DlgTradeSeeker::FindControl(int id) const
{
    if (!m_expanded && m_bar->GetSafeHwnd())
        if (CWnd* control = m_bar->GetDlgItem(id))
            return control;
    for (const auto& page : m_pages)
        if (page->GetSafeHwnd())
            if (CWnd* control = page->GetDlgItem(id))
                return control;
    return GetSafeHwnd() ? GetDlgItem(id) : nullptr;
}

// ---- Pages and tabs -----------------------------------------------------------

void DlgTradeSeeker::SelectPageByKind(int kind)
{
    for (std::size_t position = 0; position < m_pageKinds.size(); ++position)
        if (m_pageKinds[position] == kind)
        {
            if (static_cast<int>(position) < m_tabs->GetTabsNum())
                m_tabs->SetActiveTab(static_cast<int>(position));
            return;
        }
}

int DlgTradeSeeker::ActivePageKind() const
{
    const int active = m_tabs->GetActiveTab();
    if (active < 0 || active >= static_cast<int>(m_pageKinds.size()))
        return 2;
    return m_pageKinds[active];
}

// ---- Modified state, Run Scan and Cancel ------------------------------------------

void DlgTradeSeeker::MarkModified()
{
    if (m_modified)
        return;
    m_modified = true;
    if (m_onModified)
        m_onModified(true);
    ShowControl(IDCANCEL, true);
}

void DlgTradeSeeker::ClearModified()
{
    if (!m_modified)
        return;
    m_modified = false;
    if (m_onModified)
        m_onModified(false);
    ShowControl(IDCANCEL, false);
}

void DlgTradeSeeker::OnFilterControlChanged(int id)
{
    if (m_updating)
        return;
    MarkModified();
    if (id >= 4088 && id <= 4125)
    {
        m_stockPresetId = 0;
        ShowStockPresetName();
    }
    if (id >= 4143 && id <= 4157 && id != 4150 && id != 4152 && id != 4156 && id != 4157)
        m_optionPresetId = 0;
}

void DlgTradeSeeker::OnOK()
{
    if (!CheckTypedNumbers())
        return;
    TradeSeekerCriteria value;
    ReadCriteria(value);
    m_current = value;
    ClearModified();
    if (m_apply)
    {
        // The view's echo of the criteria while it starts the scan must not reach the controls.
        boost::signals2::shared_connection_block block(m_criteriaConnection);
        m_apply(value, TradeSeekerCriteria::MODIFY_ALL);
    }
}

void DlgTradeSeeker::OnCancel()
{
    SetCriteria(m_current, true);
    ClearModified();
}

BOOL DlgTradeSeeker::PreTranslateMessage(MSG* msg)
{
    if (m_modified && msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE))
    {
        if (auto* exchange = Combo(kExchangeId); exchange && exchange->GetDroppedState())
            exchange->ShowDropDown(FALSE);
        if (msg->wParam == VK_ESCAPE)
        {
            SendMessage(WM_COMMAND, IDCANCEL);
            return TRUE;
        }
        if (!ScanListHasFocus())
        {
            SendMessage(WM_COMMAND, IDOK);
            return TRUE;
        }
    }
    return CMXThemedDialog::PreTranslateMessage(msg);
}

bool DlgTradeSeeker::ScanListHasFocus() const
{
    return m_scanList.GetSafeHwnd() != nullptr && CWnd::GetFocus() == &m_scanList;
}

// ---- Commands --------------------------------------------------------------------

BOOL DlgTradeSeeker::OnCommand(WPARAM wParam, LPARAM lParam)
{
    try
    {
        return DispatchCommand(wParam, lParam);
    }
    catch (const std::exception&)
    {
        // A command that fails leaves the panel as it was.
        return TRUE;
    }
}

BOOL DlgTradeSeeker::DispatchCommand(WPARAM wParam, LPARAM lParam)
{
    using namespace dlgtradeseekerdetail;
    const UINT id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    const bool command = code == 0;
    const int slotButton = SlotOfButton(static_cast<int>(id));
    const int slotCommand = SlotOfCommand(id);
    if (command && id == 4243)
        OnStockPresetMenu();
    else if (command && id == kToggleId)
        OnToggleExpanded();
    else if (command && id == kGroupSectorId)
        OnGroupSectorMenu();
    else if (command && id >= 41000 && id <= 42999)
        OnGroupSectorChosen(id);
    else if (code == EN_CHANGE && id == kScanListId)
        OnScanListEdited();
    else if (command && slotButton >= 0)
        OnScanSlotMenu(slotButton);
    else if (command && slotCommand >= 0)
        OnScanChosen(slotCommand, id);
    else if ((code == EN_CHANGE || code == CBN_SELCHANGE || code == 5) && id >= 4078 && id <= 4157)
        OnFilterControlChanged(static_cast<int>(id));
    else if (code == BN_CLICKED && ((id >= 4101 && id <= 4109) || id == 4078))
        OnFilterControlChanged(static_cast<int>(id));
    else if (command && id == kSaveButtonId)
        OnSaveResults();
    else if (command && id == 4386)
        OnClearScanList();
    else if (command && id == 2083)
        OnImportScanList();
    else if (command && id == 4356)
        OnLoadOptionFilterMenu();
    else if (command && id == 4379)
        OnSaveOptionFilterMenu();
    else if (command && id >= 4246 && id <= 4257)
        OnStockPreset(id);
    else if (command && id >= 4356 && id <= 4379)
        OnOptionPreset(id);
    else if (command && id >= 34629 && id <= 34638)
        OnOptionFilterSlot(id);
    else if (command && (id == 4472 || id == 4482 || id == 4486 || id == 4488))
        OnPickDate(static_cast<int>(id));
    else if ((code == CBN_SELCHANGE || code == CBN_EDITCHANGE) && id == 4469)
        OnEarningsRangeChanged();
    else if ((code == CBN_SELCHANGE || code == CBN_EDITCHANGE) && id == 4483)
        OnPreviousEarningsRangeChanged();
    else
        return CMXThemedDialog::OnCommand(wParam, lParam);
    return TRUE;
}

// ---- Scan slots ------------------------------------------------------------------

std::string DlgTradeSeeker::ScanSlotLabel(int scanNumber)
{
    if (scanNumber == 0)
        return "None";
    const ScanCatalog& catalog = ScanCatalog::Instance();
    return " " + catalog.CategoryOf(scanNumber) + ": " + catalog.TitleOf(scanNumber);
}

void DlgTradeSeeker::ShowMenuBelow(HMENU menu, int buttonId)
{
    CRect rect;
    if (CWnd* button = FindControl(buttonId))
        button->GetWindowRect(&rect);
    if (!ShowPopupMenu(menu, rect.left, rect.bottom, this))
        ::DestroyMenu(menu);
}

void DlgTradeSeeker::OnScanSlotMenu(int slot)
{
    const auto& spec = dlgtradeseekerdetail::kSlots[slot];
    std::unique_ptr<CMenu> menu =
        ScanCatalog::Instance().BuildScanMenu(spec.first, spec.none != 0, spec.none, spec.stockOnly);
    if (menu)
        ShowMenuBelow(menu->Detach(), spec.button);
}

void DlgTradeSeeker::OnScanChosen(int slot, UINT id)
{
    using namespace dlgtradeseekerdetail;
    const SlotSpec& spec = dlgtradeseekerdetail::kSlots[slot];
    const bool none = id == spec.none || id == spec.first + 999;
    const int number = none ? 0 : ScanCatalog::Instance().ScanNumberAt(static_cast<int>(id - spec.first));
    m_scanNumbers[slot] = number;
    if (slot == 0 && m_tabs->GetActiveTab() != 1 && !TradeSeekerCriteria::IsOptionScanNumber(number))
    {
        // An option scan would show the option filters, which have no tab.
        if (m_tabs->GetActiveTab() != 2)
            m_tabs->SetActiveTab(0);
        if (TradeSeekerCriteria::IsOptionScanNumber(m_scanNumbers[1]))
        {
            m_scanNumbers[1] = 0;
            SetText(dlgtradeseekerdetail::kSlots[1].button, ScanSlotLabel(0));
        }
    }
    SetText(spec.button, ScanSlotLabel(number));
    RebuildExchangeList();
    OnOK();
}

void DlgTradeSeeker::RebuildExchangeList()
{
    auto* combo = Combo(kExchangeId);
    if (!combo)
        return;
    std::string chosen;
    if (combo->GetCurSel() >= 0)
        combo->GetLBText(combo->GetCurSel(), chosen);
    combo->ResetContent();
    for (const std::string& entry : m_exchanges)
        combo->AddString(entry.c_str());
    const int index = combo->FindStringExact(-1, chosen.c_str());
    combo->SetCurSel(index >= 0 ? index : 0);
}

// ---- Group and sector ----------------------------------------------------------------

HMENU DlgTradeSeeker::BuildGroupSectorMenu(UINT base)
{
    const GroupSectorDirectory& directory = GroupSectorDirectory::GetInstance();
    HMENU menu = ::CreatePopupMenu();
    ::AppendMenu(menu, MF_STRING, base, "All US Stocks");
    for (const GroupSectorRecord& sector : directory.GetMarket().children)
    {
        HMENU sub = ::CreatePopupMenu();
        ::AppendMenu(sub, MF_STRING, base + static_cast<UINT>(sector.index), "All");
        for (const GroupSectorRecord& group : sector.children)
            ::AppendMenu(sub, MF_STRING, base + static_cast<UINT>(group.index), group.name.c_str());
        ::AppendMenu(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), sector.name.c_str());
    }
    const std::vector<const GroupSectorRecord*> groups = directory.GetGroupList();
    if (!groups.empty())
    {
        HMENU sub = ::CreatePopupMenu();
        for (const GroupSectorRecord* group : groups)
            ::AppendMenu(sub, MF_STRING, base + static_cast<UINT>(group->index), group->name.c_str());
        ::AppendMenu(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), "All Groups");
    }
    return menu;
}

void DlgTradeSeeker::OnGroupSectorMenu()
{
    ShowMenuBelow(BuildGroupSectorMenu(kGroupSectorBase), kGroupSectorId);
}

void DlgTradeSeeker::OnGroupSectorChosen(UINT id)
{
    if (!m_updating)
        MarkModified();
    const int index = static_cast<int>(id - kGroupSectorBase);
    if (index == 0)
    {
        m_groupSectorId = 0;
        SetText(kGroupSectorId, "All US Stocks");
        return;
    }
    const GroupSectorRecord& record = GroupSectorDirectory::GetInstance().GetGroupAt(index);
    m_groupSectorId = record.id;
    SetText(kGroupSectorId, record.name);
}

void DlgTradeSeeker::RefreshGroupLabel()
{
    if (!GetSafeHwnd())
        return;
    if (m_groupSectorId == 0)
    {
        SetText(kGroupSectorId, "All US Stocks");
        return;
    }
    const GroupSectorRecord& record = GroupSectorDirectory::GetInstance().FindGroup(m_groupSectorId);
    SetText(kGroupSectorId, record.index >= 0 ? record.name : std::string());
}

// ---- Control access ----------------------------------------------------------------

CComboBox* DlgTradeSeeker::Combo(int id) const
{
    return dynamic_cast<CComboBox*>(FindControl(id));
}

void DlgTradeSeeker::SetText(int id, const std::string& text)
{
    if (CWnd* control = FindControl(id))
        control->SetWindowText(text);
}

std::string DlgTradeSeeker::GetText(int id) const
{
    std::string text;
    if (CWnd* control = FindControl(id))
        control->GetWindowText(text);
    return text;
}

void DlgTradeSeeker::SetCheck(int id, bool checked)
{
    if (CWnd* control = FindControl(id))
        control->SendMessage(BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED);
}

bool DlgTradeSeeker::GetCheck(int id) const
{
    CWnd* control = FindControl(id);
    return control != nullptr && control->SendMessage(BM_GETCHECK) == BST_CHECKED;
}

void DlgTradeSeeker::ShowControl(int id, bool show)
{
    if (CWnd* control = FindControl(id))
        control->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

void DlgTradeSeeker::EnableControl(int id, bool enable)
{
    if (CWnd* control = FindControl(id))
        control->EnableWindow(enable ? TRUE : FALSE);
}

void DlgTradeSeeker::ShowChoice(int id, ChoiceTable table, int code)
{
    if (auto* combo = Combo(id))
        combo->SetCurSel(FindChoiceIndex(table, code));
}

int DlgTradeSeeker::ReadChoice(int id) const
{
    auto* combo = Combo(id);
    const int selected = combo ? combo->GetCurSel() : -1;
    return selected < 0 ? 0 : static_cast<int>(static_cast<std::intptr_t>(combo->GetItemData(selected)));
}
