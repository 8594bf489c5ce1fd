/*
 * Shows a symbol's name, last price, net change and volatility figures in a dialog with a symbol
 * entry box. Two signals drive it: a symbol change empties the fields and subscribes to the new
 * symbol's volatility records, and a quote update fills name, last and net. Volatility records may
 * come on another thread; those wait in a shared inbox until a posted message lets the UI thread
 * take them. The inbox's window handle tells the slot whether the dialog still exists, so it is
 * set in OnInitDialog and cleared before the connections are dropped.
 */
#include "options/headers/DlgSymbolHeader.h"

#include "core/data/DataFeed.h"
#include "core/data/LockOrder.h"
#include "core/data/SymbolHistory.h"
#include "core/util/NumberText.h"
#include "core/util/WindowText.h"
#include "platform/base/UiThread.h"
#include "ui/theme/VisualManager.h"

#include <mutex>
#include <utility>

namespace
{
// The fields emptied on a symbol change. A new value field belongs here too, or it keeps the
// previous symbol's figure until a new one arrives.
constexpr int kValueIds[] = {
    DlgSymbolHeader::kNameId,     DlgSymbolHeader::kLastId,    DlgSymbolHeader::kNetId,
    DlgSymbolHeader::kHv5Id,      DlgSymbolHeader::kHv20Id,    DlgSymbolHeader::kHv45Id,
    DlgSymbolHeader::kHv60Id,     DlgSymbolHeader::kHv90Id,    DlgSymbolHeader::kHv180Id,
    DlgSymbolHeader::kCivCallsId, DlgSymbolHeader::kCivPutsId,
};

boost::signals2::connection SubscribeWithGlobalFeed(const char* symbol, VolatilitySlot slot)
{
    // The feed is looked up at each subscription, not once per header. Without a feed the
    // connection is empty and the volatility fields stay blank.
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
    // A leaf: a record is queued and a message posted under it, nothing more.
    lockorder::OrderedLock lock{lockorder::RANK_LEAF, 0, "a symbol header's volatility inbox"};
    // Null before the dialog is initialised and after it is destroyed; records from other threads
    // are dropped then.
    HWND window = nullptr;
    // Not empty means that a message for the window has already been posted.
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
    : CSymbolEntryDialog(kTemplateId, parent), m_onSymbolEntered(std::move(onSymbolEntered)),
      m_onLoadButton(std::move(onLoadButton)), m_inbox(std::make_shared<VolatilityInbox>()),
      m_subscribeVolatility(std::move(subscribeVolatility))
{
    m_connections.emplace_back(
        symbolSignal.connect([this](const std::string& symbol) { OnSymbolChanged(symbol); }));
    m_connections.emplace_back(
        quoteSignal.connect([this](const CSnapshot* quote, bool force) { OnQuoteUpdated(quote, force); }));
    // The slots stay quiet until the controls exist.
    for (const auto& connection : m_connections)
        m_blocks.emplace_back(connection);
}

DlgSymbolHeader::~DlgSymbolHeader()
{
    {
        // Disconnecting does not wait for a slot already running on another thread. Such a slot
        // holds the inbox itself and finds the window null here, so it posts nothing.
        std::lock_guard guard(m_inbox->lock);
        m_inbox->window = nullptr;
    }
    m_volatilityConnection.disconnect();
    m_connections.clear();
    // Destroyed while this class is still whole, so that its own OnDestroy runs; from a base
    // destructor the virtual call would no longer reach it.
    if (GetSafeHwnd() != nullptr)
        DestroyWindow();
}

BOOL DlgSymbolHeader::OnInitDialog()
{
    BindSymbolEntry();
    CSymbolEntryDialog::OnInitDialog();
    {
        std::lock_guard guard(m_inbox->lock);
        m_inbox->window = GetSafeHwnd();
    }
    StyleLookupButton();
    OnColorSchemeChanged();
    // Unblocks the two signal slots now that the controls exist. Signals sent while they were
    // blocked are not replayed.
    m_blocks.clear();
    NextDlgCtrl();
    // FALSE tells Windows to leave the focus where NextDlgCtrl put it.
    return FALSE;
}

void DlgSymbolHeader::OnSymbolChanged(const std::string& symbol)
{
    m_busy = true;
    // The box gets the new symbol before the subscription is made, because OnVolatilityRecord
    // compares records with the box's text, and a record could arrive from within the subscribing
    // call.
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
                // The header pointer is used only once the inbox confirms that the window of this
                // subscription still stands. The lock is let go before the call, since nothing but
                // queueing and posting may happen under it.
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
            // One message serves a whole batch: if three records arrive before the window reacts,
            // only the first posts, and TakePostedRecords takes all three.
            const bool first = inbox->records.empty();
            inbox->records.push_back(record);
            if (first)
                ::PostMessage(inbox->window, kVolatilityMessage, 0, 0);
        };
        boost::signals2::connection next = m_subscribeVolatility(symbol.c_str(), std::move(slot));
        // The new subscription is made first; assigning it then disconnects the previous symbol's.
        // An empty connection ends the old one as well.
        m_volatilityConnection = boost::signals2::scoped_connection(next);
    }
    m_busy = false;
}

void DlgSymbolHeader::TakePostedRecords()
{
    std::vector<SymbolHeaderResponse> records;
    {
        std::lock_guard guard(m_inbox->lock);
        // Swapping empties the inbox under the lock, so the next record to arrive posts a new
        // message. The records are shown after the lock is released, in order of arrival, so a
        // later one for the same symbol overwrites an earlier one.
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
    // A record can be queued for A and taken after the header has moved to B; without this test,
    // A's figures would appear under B.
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

void DlgSymbolHeader::ShowAndNotify(const std::string& text)
{
    ShowLoad(true);
    SetFocus();
    m_symbolBox.SetFocus();
    m_symbolBox.SetText(text, false);
    m_symbolBox.Complete(BoxText());
    // Read again after Complete, which may have changed the text. Equal start and end select
    // nothing and put the caret last, at 3 for "ABC", so further typing appends.
    const int length = static_cast<int>(BoxText().size());
    m_symbolBox.SetEditSel(length, length);
}

void DlgSymbolHeader::NotifyLoadButton(bool shown)
{
    // The callback is optional, and calling an empty std::function would throw.
    if (m_onLoadButton)
        m_onLoadButton(shown);
}

void DlgSymbolHeader::NotifySymbolEntered(std::string& symbol)
{
    if (m_onSymbolEntered)
        m_onSymbolEntered(symbol);
}

BOOL DlgSymbolHeader::PreTranslateMessage(MSG* msg)
{
    // The lookup key is tried before the dialog's own key handling; TRUE means the message is used
    // up and not dispatched.
    if (TakeLookupKey(msg))
        return TRUE;
    return CSymbolEntryDialog::PreTranslateMessage(msg);
}

CBrush* DlgSymbolHeader::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor)
{
    // The base supplies the background brush and goes first, so that a text colour it may set does
    // not replace the one chosen below.
    CBrush* brush = CSymbolEntryDialog::OnCtlColor(dc, wnd, ctlColor);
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
        // The sign is taken from the text on display: "-0.35" gets the falling colour, while
        // "0.00" and an empty field get the rising one.
        dc->SetTextColor(!text.empty() && text[0] == '-' ? scheme.fallingValue : scheme.risingValue);
    }
    return brush;
}

void DlgSymbolHeader::OnDestroy()
{
    {
        // Cleared before the handle becomes invalid, since the window can be destroyed long before
        // the header object is.
        std::lock_guard guard(m_inbox->lock);
        m_inbox->window = nullptr;
    }
    m_connections.clear();
    m_volatilityConnection.disconnect();
    CSymbolEntryDialog::OnDestroy();
}

LRESULT DlgSymbolHeader::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Handled ahead of the base class, on the window's own thread, where the controls may be
    // written.
    if (message == kVolatilityMessage)
    {
        TakePostedRecords();
        return 0;
    }
    return CSymbolEntryDialog::WindowProc(message, wParam, lParam);
}
