#pragma once
// What the option and trade profiles share: the feed state of one underlying (its daily
// bars, live quote, option chain and the recorded trades handed on so far), the pending word
// the feed callbacks fill, the symbol header and drop target, the symbol link and the page
// record. Each profile decides what the pending bits do (OnDataReady) and how a symbol loads.
//
// Feed callbacks run on feed threads: they only record pending bits under the pending lock
// and post one 0x8003 per burst; the UI thread does the rest in a fixed order.

#include "chart/BaseChartWnd.h"
#include "core/data/FeedSubscriptionSet.h"
#include "core/data/LockOrder.h"
#include "core/data/OptionTable.h"
#include "core/data/TimeSales.h"
#include "options/lists/OptionListIndexed.h"

#include <boost/signals2/connection.hpp>

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>

class CDropTarget;
class DlgSymbolHeader;
class IDataFeed;
class LinkPayload;
class ProfileRegistry;

class ProfileFeedView : public CBaseChartWnd
{
public:
    static constexpr UINT kDataReadyMessage = 0x8003;
    static constexpr int kMinTrackWidth = 280;
    static constexpr int kMinTrackHeight = 500;
    static constexpr int kDailyBars = 15;
    // Tags of the page record.
    static constexpr int kTagSymbol = 102;
    static constexpr int kTagLinkChannel = 357;

    // Work for the UI thread.
    enum PendingBits : std::int32_t
    {
        kQuoteChanged = 0x01,
        kOptionListCopied = 0x02,
        kFirstLastPrice = 0x04,
        kTradesRecorded = 0x08,
        kDailyBarsLoaded = 0x40,
    };

    using PrintPosition = std::list<TimeSalesPrint>::const_iterator;
    using TradeEntryMap = std::map<CTimeSales*, PrintPosition>;

    ~ProfileFeedView() override;

    void DrawPane(CDC* dc) override;
    void SaveSettings(CFlexiStore& store) override;
    void AfterOpening(int how) override;

    // A typed or linked symbol.
    virtual void SetSymbolText(const std::string& text) = 0;
    int OnLinkPayload(const LinkPayload& payload);
    // A dropped text: upper-cased, cut at the first tab.
    void OnDropText(const std::string& text);

    // The UI-thread steps of the pending bits.
    virtual void OnDataReady() = 0;

    // Feed callbacks (the user word is the view, see UserWord).
    static void DataSetCallback(CBN_type code, CDataSet* set, FeedUserWord user);
    static void QuoteCallback(CSN_type code, CSnapshot* handle, FeedUserWord user);
    static void OptionListCallback(CON_type code, COptionList* list, FeedUserWord user);
    static void TimeSalesCallback(CSN_type code, CTimeSales* entry, FeedUserWord user);
    void OnOptionList(COptionList* list);

    const std::string& GetSymbol() const { return m_symbol; }
    TradeEntryMap GetTradeEntries() const;
    DlgSymbolHeader* GetHeader() const { return m_header.get(); }
    const CRect& GetBandRect() const { return m_band; }
    // How many 0x8003 messages were posted; tests check one per burst.
    int GetPostedCount() const;

protected:
    // The feed defaults to the process-wide one; the title is followed by the symbol.
    ProfileFeedView(int viewKind, const char* title, int linkChannel, IDataFeed* feed);

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnGetMinMaxInfo(MINMAXINFO* info) override;
    CBrush* OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) override;

    // From WM_CREATE after the base creation: the drop target, and the symbol header on the
    // hub's signals and functions (its client size kept).
    void CreateSymbolInput(ProfileRegistry& hub);
    // From WM_DESTROY before the base's: every subscription and what the callbacks read let
    // go, the drop target revoked, the header destroyed.
    void ReleaseFeedAndInput();
    // A view destroyed without its window still lets go of the feed before its members go.
    void ReleaseSubscriptions();
    // The symbol and link channel of the page record, then the link joined.
    void ReadPageRecord(CFlexiStore& store);

    FeedUserWord UserWord() { return reinterpret_cast<FeedUserWord>(this); }
    // Called with the pending lock held.
    void SetPending(std::int32_t bits);
    void ConnectLink();
    void PublishOnOwnChannel();
    void SetTitle();

    IDataFeed* m_feed;
    std::unique_ptr<DlgSymbolHeader> m_header;
    std::unique_ptr<CDropTarget> m_dropTarget;
    boost::signals2::scoped_connection m_linkConnection;
    CSize m_headerSize;
    CRect m_band;
    std::string m_symbol;
    int m_linkChannel;

    // Data path; the pending lock guards what the feed callbacks touch.
    mutable lockorder::OrderedLock m_pendingLock{lockorder::RANK_LEAF, 0, "a profile view's pending lock"};
    std::int32_t m_pending = 0;
    int m_posted = 0;
    bool m_waitingOptionList = false;
    bool m_waitingLastPrice = false;
    bool m_waitingDailyBars = false;
    COptionList* m_optionList = nullptr;
    COptionTable m_optionTable;
    std::shared_ptr<const OptionListIndexed> m_indexed;
    CSnapshot* m_quote = nullptr;
    CDataSet* m_dataSet = nullptr;
    TradeEntryMap m_tradeEntries;
    FeedSubscriptionSet m_subscriptions;
    FeedSubscriptionSet m_tradeSubscriptions;

private:
    std::string m_title;
};
