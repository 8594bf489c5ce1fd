#pragma once
// The one-row header at the head of the option views: the symbol entry box
// with completion from the recent symbols, the symbol-lookup button, a
// "Load" button shown while the user edits the symbol, the instrument's
// name, the underlying's last price and net change, and the symbol's
// historical and continuous implied volatilities.
//
// The header never loads anything itself: it tells its owner which symbol
// the user entered and shows what the owner's signals and the feed push into
// it. The owner raises its symbol and quote signals on the UI thread; the
// volatility record may arrive on any thread and is handed to the UI thread.

#include "core/util/BoostSignal.h"
#include "dataservice/lookback/HistoricalVolatilityLoader.h"
#include "options/headers/SymbolEntry.h"

#include <boost/signals2/connection.hpp>
#include <boost/signals2/shared_connection_block.hpp>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CSnapshot;

using HeaderSymbolSignal = boost::signals2::signal<void(const std::string& symbol)>;
using HeaderQuoteSignal = boost::signals2::signal<void(const CSnapshot* quote, bool force)>;
using VolatilitySlot = std::function<void(const SymbolHeaderResponse& record)>;
using SubscribeVolatilityFunction =
    std::function<boost::signals2::connection(const char* symbol, VolatilitySlot slot)>;
using SymbolEnteredFunction = std::function<void(std::string& symbol)>;
// Told when "Load" is shown (true) or hidden (false); the answer is not used.
using LoadButtonFunction = std::function<bool(bool shown)>;

class DlgSymbolHeader : public CSymbolEntryDialog
{
public:
    static constexpr UINT kTemplateId = 501;
    static constexpr int kNameId = 2081;
    static constexpr int kLastId = 1856;
    static constexpr int kNetId = 1857;
    static constexpr int kHv5Id = 2073;
    static constexpr int kHv20Id = 2074;
    static constexpr int kHv45Id = 2080;
    static constexpr int kHv60Id = 2075;
    static constexpr int kHv90Id = 2076;
    static constexpr int kHv180Id = 2082;
    static constexpr int kCivCallsId = 2077;
    static constexpr int kCivPutsId = 2078;
    // Posted to the header when volatility records arrived off the UI thread.
    static constexpr UINT kVolatilityMessage = WM_APP + 9;

    // The volatility record comes from the global feed.
    DlgSymbolHeader(HeaderSymbolSignal& symbolSignal, HeaderQuoteSignal& quoteSignal,
                    SymbolEnteredFunction onSymbolEntered, LoadButtonFunction onLoadButton, CWnd* parent);
    // The owner supplies the source of the volatility record.
    DlgSymbolHeader(HeaderSymbolSignal& symbolSignal, HeaderQuoteSignal& quoteSignal,
                    SubscribeVolatilityFunction subscribeVolatility, SymbolEnteredFunction onSymbolEntered,
                    LoadButtonFunction onLoadButton, CWnd* parent);
    ~DlgSymbolHeader() override;

    // Set by the owner while it shows data as of a past date: the last price turns red.
    bool historical = false;

    // Slots of the owner's signals (UI thread).
    void OnSymbolChanged(const std::string& symbol);
    void OnQuoteUpdated(const CSnapshot* quote, bool force);
    // Applied only while the box holds the record's symbol (UI thread).
    void OnVolatilityRecord(const SymbolHeaderResponse& record);

    // Type-ahead from the owner's view: shows "Load", focuses the box and puts the text in.
    void ShowAndNotify(const std::string& text);

    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    void NotifyLoadButton(bool shown) override;
    void NotifySymbolEntered(std::string& symbol) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    CBrush* OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) override;
    void OnDestroy() override;

private:
    struct VolatilityInbox;

    void TakePostedRecords();

    SymbolEnteredFunction m_onSymbolEntered;
    LoadButtonFunction m_onLoadButton;
    std::vector<boost::signals2::scoped_connection> m_connections;
    std::vector<boost::signals2::shared_connection_block> m_blocks;
    boost::signals2::scoped_connection m_volatilityConnection;
    std::shared_ptr<VolatilityInbox> m_inbox;
    SubscribeVolatilityFunction m_subscribeVolatility;
};
