#pragma once
// The "Symbol Lookup" window (template 288): a modeless, resizable dialog in
// which the user types part of a symbol or a company name, searches the
// broker's instrument directory and picks one hit.
//
// The dialog never closes itself: OK, Cancel, a double-click on a row and
// deactivation only call the symbol-chosen callback (an empty text when the
// user chose nothing); the opener then destroys the window and frees the
// dialog. OpenSymbolLookup does all of that for an opener that keeps one
// shared reference.
//
// The search itself lives in a layer above this one: the program installs it
// once at start-up with SetInstrumentSearch. Its completion may run on any
// thread; the dialog takes the hits over under a lock and fills its table on
// the UI thread. A completion that arrives after the dialog is gone, or that
// answers a search the user has already replaced, is dropped.

#include "ui/controls/Button.h"
#include "ui/controls/Edit.h"
#include "ui/controls/ThemedDialog.h"
#include "ui/controls/Throbber.h"
#include "ui/table/TableCtrl.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// One hit of the instrument search, six texts in the broker's order.
struct CSearchInstrument
{
    std::string assetType;
    std::string symbol;
    std::string description;
    std::string exchangeId;
    std::string issuerCountry;
    std::string currencyCode;

    bool operator==(const CSearchInstrument&) const = default;
};

// Called exactly once per search, on any thread, with the hits in reply
// order (none on any failure).
using SearchInstrumentsCompletion = std::function<void(std::vector<CSearchInstrument>)>;
// Searches for the keyword exactly as the user typed it (encoding it for the
// wire is the search's job) and answers through the completion.
using SearchInstrumentsFunction =
    std::function<void(const std::string& keyword, SearchInstrumentsCompletion completion)>;

// The search every lookup dialog uses; empty until the program sets it. With
// no search set a lookup answers at once with no hits. Set it on the UI thread
// before any lookup opens.
void SetInstrumentSearch(SearchInstrumentsFunction search);
const SearchInstrumentsFunction& GetInstrumentSearch();

class DlgSymbolLookup : public CMXThemedChromeDialog
{
public:
    static constexpr UINT kTemplateId = 288;
    static constexpr int kEditId = 1576;
    static constexpr int kSearchId = 1577;
    static constexpr int kTableId = 1578;
    static constexpr int kThrobberId = 2111;
    // The line over the empty table that says a search found nothing.
    static constexpr int kNoMatchesId = 2112;
    // Posted to the dialog when a search answered.
    static constexpr UINT kResultsMessage = WM_APP + 6;

    // Columns of the result table: id, title, width in dialog units.
    enum Column : int
    {
        colSymbol = 0,
        colCompanyName,
        colExchange,
        colType,
        colCountry,
        colCurrency,
        columnCount
    };

    // The search is the installed one unless `search` is given (tests).
    DlgSymbolLookup(std::string initialText, CWnd* parent, SearchInstrumentsFunction search = {});
    ~DlgSymbolLookup() override;

    // Called with the chosen symbol, or an empty text when the user chose
    // nothing. Empty until the opener installs it.
    std::function<void(const std::string& symbol)> onSymbolChosen;

    const std::string& GetSearchText() const { return m_searchText; }
    bool IsSearching() const;
    CMXTableCtrl& GetTable() { return m_table; }
    CMXThrobber& GetThrobber() { return m_throbber; }

    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    void OnOK() override;
    void OnCancel() override;

    // Runs a search with the edit's text (the "Search" button).
    void OnSearch();

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnDestroy() override;

private:
    struct Inbox;

    void OnResultsReady();
    // Shows `text` over the table (hidden when empty).
    void ShowNoMatches(const std::string& text);
    void PlaceNoMatches();
    void OnDoubleClick(CPoint point, int column, int row);
    void Choose(const std::string& symbol);

    SearchInstrumentsFunction m_search;
    std::shared_ptr<Inbox> m_inbox;
    std::string m_searchText;
    CMXThrobber m_throbber;
    CMXTableCtrl m_table;
    CStatic m_noMatches;
    CMXEdit m_edit;
    CMXButton m_ok;
    CMXButton m_cancel;
    CMXButton m_searchButton;
    CRect m_tableRect;
    CRect m_okRect;
    bool m_firstClick = false;
    bool m_closing = false;
};

// The opener's side. Does nothing and answers false while `holder` holds an
// open lookup. Otherwise makes a lookup with `initialText`, shows it modeless
// over `parent` and keeps it in `holder`; when the user chooses (or cancels)
// the window is destroyed, `holder` is released and then `onChosen` gets the
// symbol, an empty text when nothing was chosen.
bool OpenSymbolLookup(std::shared_ptr<DlgSymbolLookup>& holder, const std::string& initialText, CWnd* parent,
                      std::function<void(const std::string& symbol)> onChosen);
