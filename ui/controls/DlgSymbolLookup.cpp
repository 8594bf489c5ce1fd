#include "ui/controls/DlgSymbolLookup.h"

#include "core/data/LockOrder.h"
#include "core/data/SymbolText.h"
#include "platform/base/UiThread.h"
#include "ui/table/ColumnParser.h"
#include "ui/table/TableRow.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <utility>

namespace
{
SearchInstrumentsFunction& InstalledSearch()
{
    static SearchInstrumentsFunction search;
    return search;
}

struct ColumnSpec
{
    const char* title;
    int width; // dialog units
};

// In column-id order; a row's cells are kept in the same order.
constexpr ColumnSpec kColumns[DlgSymbolLookup::columnCount] = {
    {"Symbol", 48}, {"Company Name", 160}, {"Exchange", 56}, {"Type", 56}, {"Country", 48}, {"Currency", 48},
};

CMXStringRow* MakeRow(const CSearchInstrument& hit)
{
    auto* row = new CMXStringRow(DlgSymbolLookup::columnCount);
    row->cells[DlgSymbolLookup::colSymbol] = hit.symbol;
    row->cells[DlgSymbolLookup::colCompanyName] = hit.description;
    row->cells[DlgSymbolLookup::colExchange] = hit.exchangeId;
    row->cells[DlgSymbolLookup::colType] = hit.assetType;
    row->cells[DlgSymbolLookup::colCountry] = hit.issuerCountry;
    row->cells[DlgSymbolLookup::colCurrency] = hit.currencyCode;
    return row;
}
} // namespace

void SetInstrumentSearch(SearchInstrumentsFunction search)
{
    InstalledSearch() = std::move(search);
}

const SearchInstrumentsFunction& GetInstrumentSearch()
{
    return InstalledSearch();
}

// What a search completion may touch, from any thread, for as long as it
// lives: the completion holds the box, never the dialog. The dialog clears
// `window` when its window goes, so a late answer finds nobody to post to.
// Only the answer to the latest search is taken; an earlier, slower one would
// otherwise replace the hits of the text the user searched for last.
struct DlgSymbolLookup::Inbox
{
    lockorder::OrderedLock lock{lockorder::RANK_LEAF, 0, "the symbol lookup's inbox"};
    HWND window = nullptr;
    unsigned search = 0; // the latest search
    bool ready = false;  // `hits` hold its answer, not yet shown
    std::vector<CSearchInstrument> hits;
};

DlgSymbolLookup::DlgSymbolLookup(std::string initialText, CWnd* parent, SearchInstrumentsFunction search)
    : CMXThemedChromeDialog(kTemplateId, parent, true), m_search(std::move(search)),
      m_inbox(std::make_shared<Inbox>()), m_searchText(std::move(initialText)),
      m_table(CMXTableCtrl::ParserFactory(), [](CPoint, int, int, bool) {})
{
}

DlgSymbolLookup::~DlgSymbolLookup()
{
    {
        std::lock_guard guard(m_inbox->lock);
        m_inbox->window = nullptr;
    }
    // The controls are members: their windows go with the dialog's before the members do.
    if (GetSafeHwnd() != nullptr)
        DestroyWindow();
}

BOOL DlgSymbolLookup::OnInitDialog()
{
    // The members take the template's controls before the themed
    // initialisation, which leaves controls already wrapped alone.
    m_edit.SubclassDlgItem(kEditId, this);
    m_searchButton.SubclassDlgItem(kSearchId, this);
    m_ok.SubclassDlgItem(IDOK, this);
    m_cancel.SubclassDlgItem(IDCANCEL, this);
    m_table.SubclassDlgItem(kTableId, this);
    m_throbber.SubclassDlgItem(kThrobberId, this);
    CMXThemedChromeDialog::OnInitDialog();
    ModifyStyleEx(WS_EX_COMPOSITED, 0);
    {
        std::lock_guard guard(m_inbox->lock);
        m_inbox->window = GetSafeHwnd();
    }

    if (m_throbber.GetSafeHwnd() != nullptr)
    {
        CSize size;
        m_throbber.GetPlacement(size, false, true);
    }
    if (m_table.GetSafeHwnd() != nullptr)
    {
        m_table.GetWindowRect(&m_tableRect);
        ScreenToClient(&m_tableRect);
    }
    if (m_ok.GetSafeHwnd() != nullptr)
    {
        m_ok.GetWindowRect(&m_okRect);
        ScreenToClient(&m_okRect);
    }

    m_noMatches.Create("", WS_CHILD | SS_CENTER | SS_NOPREFIX, CRect(0, 0, 0, 0), this, kNoMatchesId);
    m_noMatches.SetFont(GetFont());
    PlaceNoMatches();

    m_table.onDoubleClick = [this](CPoint point, int column, int row) { OnDoubleClick(point, column, row); };
    m_table.clickMarksRow = true;
    for (int id = 0; id < columnCount; ++id)
        m_table.AddColumn(new CMXStringColumnParser(kColumns[id].title, id), id, kColumns[id].width);

    m_edit.LimitText(kMaxSymbolExpressionLength); // a symbol or a few words of a name
    m_edit.SetWindowText(m_searchText);
    if (!m_searchText.empty())
        OnSearch();
    else
        SetDefID(kSearchId);
    return TRUE;
}

bool DlgSymbolLookup::IsSearching() const
{
    return m_throbber.IsRunning();
}

void DlgSymbolLookup::ShowNoMatches(const std::string& text)
{
    if (m_noMatches.GetSafeHwnd() == nullptr)
        return;
    m_noMatches.SetWindowText(text);
    m_noMatches.ShowWindow(text.empty() ? SW_HIDE : SW_SHOW);
    if (!text.empty())
        m_noMatches.SetWindowPos(&CWnd::wndTop, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

// One text line across the table, a third of the way down its rows.
void DlgSymbolLookup::PlaceNoMatches()
{
    if (m_noMatches.GetSafeHwnd() == nullptr || m_table.GetSafeHwnd() == nullptr)
        return;
    CRect table;
    m_table.GetWindowRect(&table);
    ScreenToClient(&table);
    CRect edit;
    m_edit.GetWindowRect(&edit); // one line of the dialog's font
    const int line = std::max(edit.Height(), 12);
    const int top = table.top + std::max(line, table.Height() / 3);
    m_noMatches.MoveWindow(CRect(table.left + 2, top, table.right - 2, top + line), TRUE);
}

void DlgSymbolLookup::OnSearch()
{
    ShowNoMatches({});
    m_table.RemoveAllRows();
    m_table.UpdateScrollBars();
    m_table.Invalidate();
    m_throbber.Start();
    m_edit.GetWindowText(m_searchText);

    unsigned search = 0;
    {
        std::lock_guard guard(m_inbox->lock);
        search = ++m_inbox->search;
        m_inbox->ready = false;
        m_inbox->hits.clear();
    }
    SearchInstrumentsCompletion completion = [inbox = m_inbox, search](std::vector<CSearchInstrument> hits)
    {
        std::lock_guard guard(inbox->lock);
        if (inbox->window == nullptr || inbox->search != search)
            return;
        inbox->hits = std::move(hits);
        inbox->ready = true;
        // Under the lock: the window cannot go between the check and the post.
        ::PostMessage(inbox->window, kResultsMessage, 0, 0);
    };

    const SearchInstrumentsFunction& run = m_search ? m_search : GetInstrumentSearch();
    if (!run)
    {
        completion({});
        return;
    }
    try
    {
        run(m_searchText, completion);
    }
    catch (const std::exception&)
    {
        // A search that could not start answers like one that found nothing.
        completion({});
    }
}

void DlgSymbolLookup::OnResultsReady()
{
    std::vector<CSearchInstrument> hits;
    {
        std::lock_guard guard(m_inbox->lock);
        if (!m_inbox->ready)
            return; // a post for an answer that a newer search has replaced
        m_inbox->ready = false;
        hits.swap(m_inbox->hits);
    }
    m_throbber.Stop();
    // A search that found nothing says so where the hits would be.
    ShowNoMatches(hits.empty() ? "No symbol found for \"" + m_searchText + "\"." : std::string());
    for (const CSearchInstrument& hit : hits)
        m_table.AddRow(MakeRow(hit));
    m_table.UpdateScrollBars();
    m_table.Invalidate(FALSE);
    Invalidate(FALSE);
}

void DlgSymbolLookup::Choose(const std::string& symbol)
{
    if (!onSymbolChosen)
        return;
    // A copy: the opener may install another callback while this one runs.
    const auto callback = onSymbolChosen;
    callback(symbol);
}

void DlgSymbolLookup::OnOK()
{
    std::string symbol;
    if (const auto* row = dynamic_cast<const CMXStringRow*>(m_table.GetRowAt(m_table.GetMarkedRow())))
        symbol = row->Cell(colSymbol);
    Choose(symbol);
}

void DlgSymbolLookup::OnCancel()
{
    Choose(std::string());
}

void DlgSymbolLookup::OnDoubleClick(CPoint, int, int)
{
    if (m_table.GetRowAt(m_table.GetMarkedRow()) != nullptr)
        OnOK();
}

BOOL DlgSymbolLookup::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    if (id == kSearchId && code == BN_CLICKED)
    {
        OnSearch();
        return TRUE;
    }
    if (id == kEditId && code == EN_SETFOCUS)
        SetDefID(kSearchId);
    else if (id == kEditId && code == EN_KILLFOCUS)
        m_firstClick = false;
    return CMXThemedChromeDialog::OnCommand(wParam, lParam);
}

BOOL DlgSymbolLookup::PreTranslateMessage(MSG* msg)
{
    if (msg != nullptr && msg->message == WM_LBUTTONDOWN && !m_firstClick && m_edit.GetSafeHwnd() != nullptr)
    {
        CPoint point(GET_X_LPARAM(msg->lParam), GET_Y_LPARAM(msg->lParam));
        CRect editRect;
        m_edit.GetWindowRect(&editRect);
        if (CWnd* target = CWnd::FromHandle(msg->hwnd))
        {
            target->ClientToScreen(&point);
            if (editRect.PtInRect(point))
            {
                m_edit.SetFocus();
                m_edit.SetSel(0, m_edit.GetWindowTextLength());
                m_edit.SendMessage(EM_SCROLLCARET);
                m_firstClick = true;
                return TRUE;
            }
        }
    }
    return CMXThemedChromeDialog::PreTranslateMessage(msg);
}

void DlgSymbolLookup::OnSize(UINT type, int cx, int cy)
{
    CMXThemedChromeDialog::OnSize(type, cx, cy);
    if (m_table.GetSafeHwnd() == nullptr || m_tableRect.IsRectNull())
        return;
    const int left = m_tableRect.left;
    CRect rect = m_tableRect;
    rect.right = std::max(cx - left, left);
    rect.bottom = std::max(cy - left, static_cast<int>(m_tableRect.top));
    m_table.MoveWindow(rect, TRUE);
    PlaceNoMatches();
}

void DlgSymbolLookup::OnDestroy()
{
    {
        std::lock_guard guard(m_inbox->lock);
        m_inbox->window = nullptr;
    }
    CMXThemedChromeDialog::OnDestroy();
}

LRESULT DlgSymbolLookup::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    case kResultsMessage:
        OnResultsReady();
        return 0;
    case WM_ACTIVATE:
        // Clicking elsewhere cancels the lookup, once.
        if (LOWORD(wParam) == WA_INACTIVE && !m_closing)
        {
            m_closing = true;
            OnCancel();
        }
        break;
    default:
        break;
    }
    return CMXThemedChromeDialog::WindowProc(message, wParam, lParam);
}

bool OpenSymbolLookup(std::shared_ptr<DlgSymbolLookup>& holder, const std::string& initialText, CWnd* parent,
                      std::function<void(const std::string& symbol)> onChosen)
{
    if (holder)
        return false;
    auto dialog = std::make_shared<DlgSymbolLookup>(initialText, parent);
    if (!dialog->Create(DlgSymbolLookup::kTemplateId, parent))
        return false;
    dialog->ShowWindow(SW_SHOW);
    const std::weak_ptr<DlgSymbolLookup> weak = dialog;
    // `holder` outlives the dialog's callbacks: releasing it frees the dialog,
    // and a dialog being freed cannot be locked here any more.
    dialog->onSymbolChosen = [&holder, weak, onChosen = std::move(onChosen)](const std::string& symbol)
    {
        std::shared_ptr<DlgSymbolLookup> self = weak.lock();
        if (!self || holder != self)
            return; // answered already
        holder.reset();
        self->ShowWindow(SW_HIDE);
        // The window and the dialog go once the handler that called back has returned.
        PostToUiThread(
            [self]
            {
                if (self->GetSafeHwnd() != nullptr)
                    self->DestroyWindow();
            });
        if (onChosen)
            onChosen(symbol);
    };
    holder = std::move(dialog);
    return true;
}
