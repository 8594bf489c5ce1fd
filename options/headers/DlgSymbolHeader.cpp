#include "options/headers/DlgSymbolHeader.h"

#include "core/data/DataFeed.h"
#include "core/data/SymbolHistory.h"
#include "core/util/NumberText.h"
#include "core/util/WindowText.h"
#include "options/headers/SymbolEntry.h"
#include "platform/base/UiThread.h"
#include "ui/theme/VisualManager.h"

#include <mutex>
#include <utility>

namespace
{
constexpr int kValueIds[] = {
    DlgSymbolHeader::kNameId,     DlgSymbolHeader::kLastId,    DlgSymbolHeader::kNetId,
    DlgSymbolHeader::kHv5Id,      DlgSymbolHeader::kHv20Id,    DlgSymbolHeader::kHv45Id,
    DlgSymbolHeader::kHv60Id,     DlgSymbolHeader::kHv90Id,    DlgSymbolHeader::kHv180Id,
    DlgSymbolHeader::kCivCallsId, DlgSymbolHeader::kCivPutsId,
};

boost::signals2::connection SubscribeWithGlobalFeed(const char* symbol, VolatilitySlot slot)
{
    IDataFeed* feed = GetDataFeed();
    if (feed == nullptr || symbol == nullptr)
        return {};
    return feed->ConnectSymbolSignal(symbol, std::move(slot));
}
} // namespace

// Records that arrived off the UI thread wait here for the header's window;
// the slot holds the box, not the header, so a record after the window is
// gone finds nobody to post to.
struct DlgSymbolHeader::VolatilityInbox
{
    std::mutex lock;
    HWND window = nullptr;
    std::vector<SymbolHeaderResponse> records;
};

DlgSymbolHeader::DlgSymbolHeader(HeaderSymbolSignal& symbolSignal, HeaderQuoteSignal& quoteSignal,
                                 SymbolEnteredFunction onSymbolEntered, LoadButtonFunction onLoadButton,
                                 CWnd* parent)
    : DlgSymbolHeader(symbolSignal, quoteSignal, SubscribeWithGlobalFeed, std::move(onSymbolEntered),
                      std::move(onLoadButton), parent)
{
}

DlgSymbolHeader::DlgSymbolHeader(HeaderSymbolSignal& symbolSignal, HeaderQuoteSignal& quoteSignal,
                                 SubscribeVolatilityFunction subscribeVolatility,
                                 SymbolEnteredFunction onSymbolEntered, LoadButtonFunction onLoadButton,
                                 CWnd* parent)
    : CMXThemedDialog(kTemplateId, parent), m_onSymbolEntered(std::move(onSymbolEntered)),
      m_onLoadButton(std::move(onLoadButton)), m_inbox(std::make_shared<VolatilityInbox>()),
      m_symbolBox([this](const std::string& text) { OnCompletionSelected(text); }), m_lookupButton('A'),
      m_subscribeVolatility(std::move(subscribeVolatility))
{
    m_connections.emplace_back(
        symbolSignal.connect([this](const std::string& symbol) { OnSymbolChanged(symbol); }));
    m_connections.emplace_back(
        quoteSignal.connect([this](const CSnapshot* quote, bool force) { OnQuoteUpdated(quote, force); }));
    // The slots stay quiet until the controls exist.
    for (const auto& connection : m_connections)
        m_blocks.emplace_back(connection);
    m_symbolBox.m_textChanged = [this] { OnSymbolEdited(); };
    m_symbolBox.m_escape = [this](CComboCompletion*, const std::string&) { OnCancel(); };
    m_symbolBox.m_candidateSource = [](std::set<std::string>& candidates)
    { FillFromSymbolHistory(candidates); };
}

DlgSymbolHeader::~DlgSymbolHeader()
{
    {
        std::lock_guard guard(m_inbox->lock);
        m_inbox->window = nullptr;
    }
    m_volatilityConnection.disconnect();
    m_connections.clear();
    if (GetSafeHwnd() != nullptr)
        DestroyWindow();
}

BOOL DlgSymbolHeader::OnInitDialog()
{
    m_symbolBox.SubclassDlgItem(kSymbolBoxId, this);
    m_lookupButton.SubclassDlgItem(kLookupId, this);
    m_load.SubclassDlgItem(kLoadId, this);
    CMXThemedDialog::OnInitDialog();
    {
        std::lock_guard guard(m_inbox->lock);
        m_inbox->window = GetSafeHwnd();
    }
    m_lookupButton.m_nFlatStyle = CMFCButton::BUTTONSTYLE_NOBORDERS;
    m_lookupButton.SetTooltip("Symbol Lookup");
    OnColorSchemeChanged();
    m_blocks.clear();
    NextDlgCtrl();
    return FALSE;
}

void DlgSymbolHeader::OnColorSchemeChanged()
{
    if (m_load.GetSafeHwnd() != nullptr)
        m_load.SetFaceColor(GetColorScheme().actionButtonFace);
}

std::string DlgSymbolHeader::BoxText() const
{
    std::string text;
    if (m_symbolBox.GetSafeHwnd() != nullptr)
        m_symbolBox.GetWindowText(text);
    return text;
}

void DlgSymbolHeader::ShowLoad(bool show)
{
    if (m_loadShown == show)
        return;
    if (m_onLoadButton)
        m_onLoadButton(show);
    m_loadShown = show;
    if (m_load.GetSafeHwnd() != nullptr)
        m_load.ShowWindow(show ? SW_SHOW : SW_HIDE);
}

void DlgSymbolHeader::OnSymbolChanged(const std::string& symbol)
{
    m_busy = true;
    m_symbolBox.SetText(symbol, false);
    m_currentSymbol = symbol;
    for (int id : kValueIds)
        SetDlgItemText(id, "");
    if (m_subscribeVolatility)
    {
        // A record may arrive on a feed thread: only the inbox is touched there.
        const std::shared_ptr<VolatilityInbox> inbox = m_inbox;
        const HWND self = GetSafeHwnd();
        VolatilitySlot slot = [inbox, self, this](const SymbolHeaderResponse& record)
        {
            if (IsUiThread())
            {
                std::unique_lock guard(inbox->lock);
                const bool alive = inbox->window == self && self != nullptr;
                guard.unlock();
                if (alive)
                    OnVolatilityRecord(record);
                return;
            }
            std::lock_guard guard(inbox->lock);
            if (inbox->window == nullptr)
                return;
            const bool first = inbox->records.empty();
            inbox->records.push_back(record);
            if (first)
                ::PostMessage(inbox->window, kVolatilityMessage, 0, 0);
        };
        boost::signals2::connection next = m_subscribeVolatility(symbol.c_str(), std::move(slot));
        m_volatilityConnection = boost::signals2::scoped_connection(next);
    }
    m_busy = false;
}

void DlgSymbolHeader::TakePostedRecords()
{
    std::vector<SymbolHeaderResponse> records;
    {
        std::lock_guard guard(m_inbox->lock);
        records.swap(m_inbox->records);
    }
    for (const SymbolHeaderResponse& record : records)
        OnVolatilityRecord(record);
}

void DlgSymbolHeader::OnQuoteUpdated(const CSnapshot* quote, bool force)
{
    SetWindowQuoteText(GetDlgItem(kNameId), quote, force, 1);
    SetWindowQuoteField(GetDlgItem(kLastId), quote, true, 5);
    SetWindowQuoteField(GetDlgItem(kNetId), quote, true, 9);
}

void DlgSymbolHeader::OnVolatilityRecord(const SymbolHeaderResponse& record)
{
    if (GetSafeHwnd() == nullptr || BoxText() != record.symbol)
        return;
    const std::pair<int, double> values[] = {
        {kHv5Id, record.hv5},          {kHv20Id, record.hv20},      {kHv45Id, record.hv45},
        {kHv60Id, record.hv60},        {kHv90Id, record.hv90},      {kHv180Id, record.hv180},
        {kCivCallsId, record.civCall}, {kCivPutsId, record.civPut},
    };
    for (const auto& [id, value] : values)
        SetDlgItemText(id, FormatDoubleOrDefault(value, 0.0, "").c_str());
}

void DlgSymbolHeader::OnSymbolEdited()
{
    if (m_busy || m_loadShown)
        return;
    ShowLoad(true);
}

void DlgSymbolHeader::OnCompletionSelected(const std::string& text)
{
    m_symbolBox.SetText(text, false);
    OnOK();
}

void DlgSymbolHeader::OnOK()
{
    const std::string text = BoxText();
    if (text.empty())
        return;
    ShowLoad(false);
    m_currentSymbol = symbol_entry::Trimmed(text);
    std::string entered = m_currentSymbol;
    if (m_onSymbolEntered)
        m_onSymbolEntered(entered);
}

void DlgSymbolHeader::OnCancel()
{
    m_symbolBox.SetText(m_currentSymbol, false);
    ShowLoad(false);
}

void DlgSymbolHeader::ShowAndNotify(const std::string& text)
{
    ShowLoad(true);
    SetFocus();
    m_symbolBox.SetFocus();
    m_symbolBox.SetText(text, false);
    m_symbolBox.Complete(BoxText());
    const int length = static_cast<int>(BoxText().size());
    m_symbolBox.SetEditSel(length, length);
}

void DlgSymbolHeader::OnSymbolLookup()
{
    CWnd* parent = GetParent();
    OpenSymbolLookup(m_lookup, BoxText(), parent,
                     [this](const std::string& symbol) { OnLookupResult(symbol); });
}

void DlgSymbolHeader::OnLookupResult(const std::string& symbol)
{
    // Posted, so that the lookup has gone before the symbol loads.
    if (!symbol.empty())
    {
        m_symbolBox.SetText(symbol, false);
        PostMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    }
    else
    {
        PostMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    }
}

BOOL DlgSymbolHeader::PreTranslateMessage(MSG* msg)
{
    if (msg != nullptr && msg->message == WM_KEYDOWN && msg->wParam == symbol_entry::kLookupKey &&
        GetKeyState(VK_SHIFT) < 0)
    {
        SendMessage(WM_COMMAND, MAKEWPARAM(kLookupId, BN_CLICKED), 0);
        return TRUE;
    }
    return CMXThemedDialog::PreTranslateMessage(msg);
}

BOOL DlgSymbolHeader::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(wParam) == kLookupId && HIWORD(wParam) == BN_CLICKED)
    {
        OnSymbolLookup();
        return TRUE;
    }
    return CMXThemedDialog::OnCommand(wParam, lParam);
}

CBrush* DlgSymbolHeader::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor)
{
    CBrush* brush = CMXThemedDialog::OnCtlColor(dc, wnd, ctlColor);
    if (wnd == nullptr || dc == nullptr)
        return brush;
    const CMXColorScheme& scheme = GetColorScheme();
    const int id = wnd->GetDlgCtrlID();
    if (id == kLastId && historical)
        dc->SetTextColor(scheme.fallingValue);
    else if (id == kNetId)
    {
        std::string text;
        wnd->GetWindowText(text);
        dc->SetTextColor(!text.empty() && text[0] == '-' ? scheme.fallingValue : scheme.risingValue);
    }
    return brush;
}

void DlgSymbolHeader::OnDestroy()
{
    {
        std::lock_guard guard(m_inbox->lock);
        m_inbox->window = nullptr;
    }
    m_connections.clear();
    m_volatilityConnection.disconnect();
    CMXThemedDialog::OnDestroy();
}

LRESULT DlgSymbolHeader::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kVolatilityMessage)
    {
        TakePostedRecords();
        return 0;
    }
    return CMXThemedDialog::WindowProc(message, wParam, lParam);
}
