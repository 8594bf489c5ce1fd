#pragma once
// The trade seeker's filter panel, along the top of its view: up to six
// catalogued scans, the stock filter row, and the further filters on seven
// tab pages (expanded) or as one row of enable switches (collapsed). It owns
// no scanning: Run Scan turns the controls into criteria and hands them to
// the view through the function the view gave it; the view hands criteria
// back through SetCriteria.
//
// The collapsed bar repeats check boxes of the pages under the same ids, so
// every filter control is reached through FindControl, which searches the
// form that is showing.
//
// UI thread only.

#include "ui/controls/Button.h"
#include "ui/controls/ThemedDialog.h"
#include "views/tradeseeker/SymbolListEditControl.h"
#include "views/tradeseeker/TradeSeekerChoices.h"
#include "views/tradeseeker/TradeSeekerDialogSignals.h"

#include <boost/signals2/connection.hpp>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

class CCmdUI;
class CComboBox;
class CMFCTabCtrl;

class DlgTradeSeeker : public CMXThemedDialog
{
public:
    static constexpr UINT kTemplateId = 525;
    static constexpr UINT kBarTemplateId = 526;
    static constexpr int kTabControlId = 2102;
    static constexpr int kToggleId = 1677;
    static constexpr int kScanListId = 4079;
    static constexpr int kUseScanListId = 4078;
    static constexpr int kSaveResultsListId = 4383;
    static constexpr int kSaveButtonId = 4384;
    static constexpr int kExchangeId = 4086;
    static constexpr int kGroupSectorId = 4087;
    static constexpr int kStrengthLevelsBoxId = 4510;
    static constexpr UINT kGroupSectorBase = 41000;
    static constexpr int kSlots = TradeSeekerCriteria::SCAN_SLOTS;
    static constexpr const char* kOptionHint = "Select an Option Scan to view option filters";

    // One tab page (or the collapsed bar): its template, page kind (-1 for
    // the bar) and the controls it subclasses by id. Its commands go to the panel.
    class MyDialog : public CMXThemedDialog
    {
    public:
        MyDialog(DlgTradeSeeker* owner, UINT templateId, int kind);
        BOOL OnInitDialog() override;
        UINT GetTemplateId() const { return m_templateId; }
        int GetKind() const { return m_kind; }
        std::vector<std::pair<int, CWnd*>> subclassList;

    protected:
        BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    private:
        DlgTradeSeeker* m_owner;
        UINT m_templateId;
        int m_kind;
    };

    // `expanded` is the view's page-record flag, which the panel reads and
    // flips; `relayout` lays the view out again after a flip.
    DlgTradeSeeker(bool& expanded, std::function<void()> relayout, CWnd* parent = nullptr);
    ~DlgTradeSeeker() override;

    // Connects the view's signals and takes its three functions.
    void ConnectView(TradeSeekerDialogSignals& view);

    // Operations of the view.
    void SetCriteria(const TradeSeekerCriteria& value, bool store);
    void ReadCriteria(TradeSeekerCriteria& out);
    // Each typed number of the filters is a plain number in its range (an empty field means no
    // limit); false, with the field named and focused, at the first that is not.
    bool CheckTypedNumbers();
    void ShowOptionFilters(bool optionScan, bool moneyPercentScan);
    void ShowPriceVolumeFields(bool show);
    void RefreshGroupLabel();
    CSize GetPanelSize() const;
    void MarkModified();
    void ClearModified();
    bool IsModified() const { return m_modified; }
    void SelectPageByKind(int kind);
    int ActivePageKind() const;
    bool IsExpanded() const { return m_expanded; }

    // The edit commands the view routes to the scan list.
    void CutScanList();
    bool CopyScanList();
    void PasteScanList();
    bool SelectAllScanList();
    void CanCutScanList(CCmdUI* ui);
    bool CanCopyScanList(CCmdUI* ui);
    void CanPasteScanList(CCmdUI* ui);
    bool CanSelectAllScanList(CCmdUI* ui);
    void AddScanListSymbols(const char* text);

    // The control of that id in the form that is showing, else null.
    CWnd* FindControl(int id) const;
    void WriteSwitches(const TradeSeekerCriteria& value);
    void ReadSwitches(TradeSeekerCriteria& out);

    // Handlers, public so the window's commands and tests reach them alike.
    void OnToggleExpanded();
    void OnFilterControlChanged(int id);
    void OnScanSlotMenu(int slot);
    void OnScanChosen(int slot, UINT id);
    void OnGroupSectorMenu();
    void OnGroupSectorChosen(UINT id);
    void OnStockPresetMenu();
    void OnStockPreset(UINT id);
    void OnOptionPreset(UINT id);
    void OnLoadOptionFilterMenu();
    void OnSaveOptionFilterMenu();
    void OnOptionFilterSlot(UINT id);
    void OnScanListEdited();
    void OnClearScanList();
    void OnImportScanList();
    // Reads a list file into the scan list; false when it cannot be read.
    bool ImportScanListFile(const std::string& path);
    void OnSaveResults();
    void OnEarningsRangeChanged();
    void OnPreviousEarningsRangeChanged();
    void OnPickDate(int buttonId);
    // A day picked on a date button's calendar (local midnight).
    void ApplyPickedDate(int buttonId, std::int32_t day);

    // The scan list text as a sorted set of symbols; a token that ends in a
    // lone escape character is dropped.
    static std::set<std::string> ParseScanList(const std::string& text);
    // "None" for 0, else " " + category + ": " + title.
    static std::string ScanSlotLabel(int scanNumber);
    // The group/sector menu: "All US Stocks", the sectors with their groups, "All Groups".
    static HMENU BuildGroupSectorMenu(UINT base);
    // The file of the slot names.
    static std::string FilterNamesPath();

    const TradeSeekerCriteria& GetCurrentCriteria() const { return m_current; }
    int GetScanNumber(int slot) const { return m_scanNumbers[slot]; }
    int GetGroupSectorId() const { return m_groupSectorId; }
    int GetStockPresetId() const { return m_stockPresetId; }
    int GetOptionPresetId() const { return m_optionPresetId; }
    const std::array<std::string, 5>& GetSlotNames() const { return m_slotNames; }
    bool IsSlotSaveMode() const { return m_slotSaveMode; }
    std::int32_t GetDate(int buttonId) const;
    CMFCTabCtrl& GetTabs() { return *m_tabs; }
    MyDialog& GetPage(int index) { return *m_pages[index]; }
    MyDialog& GetBar() { return *m_bar; }
    SymbolListEditControl& GetScanListControl() { return m_scanList; }

    BOOL OnInitDialog() override;
    // The Run Scan button takes the scheme's action colour again.
    void OnColorSchemeChanged() override { ApplySchemeColours(); }
    void OnOK() override;
    void OnCancel() override;
    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnDestroy() override;

private:
    friend class MyDialog;
    BOOL DispatchCommand(WPARAM wParam, LPARAM lParam);
    void LayoutBar();
    void UpdateExpandedLayout();
    void RebuildExchangeList();
    void ShowEarningsDates();
    void ShowPreviousEarningsDates();
    void ShowStockPresetName();
    void ApplySchemeColours();
    void FillChoiceCombos();
    void ShowMenuBelow(HMENU menu, int buttonId);
    bool ScanListHasFocus() const;
    std::int32_t& DateOf(int buttonId);
    void ReadSlotNames();
    void WriteSlotNames() const;

    // Typed access through FindControl.
    CComboBox* Combo(int id) const;
    void SetText(int id, const std::string& text);
    std::string GetText(int id) const;
    void SetCheck(int id, bool checked);
    bool GetCheck(int id) const;
    void ShowControl(int id, bool show);
    void EnableControl(int id, bool enable);
    void ShowChoice(int id, ChoiceTable table, int code);
    int ReadChoice(int id) const;

    bool& m_expanded;
    std::function<void()> m_relayout;
    std::vector<std::unique_ptr<MyDialog>> m_pages; // 411, 412, 413, 572, 4480, 4500, 4509, 4510
    std::unique_ptr<MyDialog> m_bar;
    std::unique_ptr<CMFCTabCtrl> m_tabs;
    std::vector<int> m_pageKinds; // kinds in page order, the bar left out
    SymbolListEditControl m_scanList;
    CMXGlyphButton m_toggle;
    CWnd m_optionHint;

    TradeSeekerCriteria m_current;
    std::array<int, kSlots> m_scanNumbers{};
    int m_groupSectorId = 0;
    int m_stockPresetId = 0;
    int m_optionPresetId = 0;
    std::int32_t m_startDate = -1;
    std::int32_t m_endDate = -1;
    std::int32_t m_previousStartDate = -1;
    std::int32_t m_previousEndDate = -1;
    bool m_modified = false;
    bool m_updating = false;
    std::array<std::string, 5> m_slotNames;
    bool m_slotSaveMode = false;
    std::vector<std::string> m_exchanges;
    CSize m_initialClient;

    TradeSeekerDialogSignals::CriteriaChangedSlot m_apply;
    TradeSeekerDialogSignals::ModifiedSlot m_onModified;
    TradeSeekerDialogSignals::SaveResultsSlot m_saveResults;
    boost::signals2::connection m_criteriaConnection;
    boost::signals2::scoped_connection m_directoryConnection;
};
