/*
 * Keeps the part of a profile view that talks to the feed, the symbol link, the page record and
 * the window. Feed callbacks recover the view from their user word and record bits under the
 * pending lock; the first bit of a burst posts a message, which WindowProc hands to OnDataReady. A
 * symbol arrives by link, drop, page record or the shell's default. On the way out, subscriptions
 * are let go before the pointers that the callbacks compare against are cleared.
 */
#include "views/profiles/ProfileFeedView.h"

#include "chart/ViewShell.h"
#include "core/data/DataFeed.h"
#include "core/links/LinkManager.h"
#include "core/store/FlexiStore.h"
#include "options/headers/DlgSymbolHeader.h"
#include "platform/window/DragDrop.h"
#include "platform/window/NonClient.h"
#include "ui/controls/ControlFonts.h"
#include "ui/theme/ColorScheme.h"
#include "ui/theme/VisualManager.h"
#include "views/profiles/ProfileRegistry.h"
#include "views/profiles/ProfileSymbolInput.h"

#include <boost/signals2/shared_connection_block.hpp>

#include <cfloat>
#include <mutex>

namespace profilefeedviewdetail
{
constexpr int kViewBand = 0;
constexpr int kHeaderBand = 1;

// Reverses the cast of UserWord. The word is the bare address of the view, so it is valid only
// while the view exists; subscriptions must end before the view does.
ProfileFeedView* ViewOf(FeedUserWord user)
{
    return reinterpret_cast<ProfileFeedView*>(user);
}
} // namespace profilefeedviewdetail

ProfileFeedView::ProfileFeedView(int viewKind, const char* title, int linkChannel, IDataFeed* feed)
    : m_feed(feed ? feed : GetDataFeed()), m_linkChannel(linkChannel), m_subscriptions(m_feed),
      m_tradeSubscriptions(m_feed), m_title(title)
{
    m_viewKind = viewKind;
}

ProfileFeedView::~ProfileFeedView()
{
    ReleaseSubscriptions();
}

// Runs in the destructor's body, while the lock and the maps that callbacks use still exist. After
// ReleaseFeedAndInput both sets have already been swapped for empty ones.
void ProfileFeedView::ReleaseSubscriptions()
{
    m_subscriptions.Clear();
    m_tradeSubscriptions.Clear();
}

// ---- Window ----------------------------------------------------------------------------

LRESULT ProfileFeedView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kDataReadyMessage)
    {
        OnDataReady();
        return 0;
    }
    return CBaseChartWnd::WindowProc(message, wParam, lParam);
}

void ProfileFeedView::OnGetMinMaxInfo(MINMAXINFO* info)
{
    // The base goes first, so its other limits stay and only the minimum track size is replaced
    // here.
    CBaseChartWnd::OnGetMinMaxInfo(info);
    if (info)
    {
        info->ptMinTrackSize.x = kMinTrackWidth;
        info->ptMinTrackSize.y = kMinTrackHeight;
    }
}

CBrush* ProfileFeedView::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor)
{
    return ThemedCtlColor(dc, wnd, ctlColor, profilefeedviewdetail::kHeaderBand, 0);
}

void ProfileFeedView::DrawPane(CDC* dc)
{
    CRect client;
    GetClientRect(&client);
    const CMXColorScheme& scheme = GetColorScheme();
    dc->FillSolidRect(&client, scheme.BandColor(profilefeedviewdetail::kViewBand));
    if (!m_band.IsRectEmpty())
        dc->FillSolidRect(&m_band, scheme.BandColor(profilefeedviewdetail::kHeaderBand));
}

void ProfileFeedView::CreateSymbolInput(ProfileRegistry& hub)
{
    // The target is kept only when it registers, so a non-null m_dropTarget can be revoked later
    // without asking. Its function captures the view, which must therefore outlive the
    // registration.
    auto* target = new ProfileTextDropTarget([this](const std::string& text) { OnDropText(text); });
    if (!target->Register(this))
        delete target;
    else
        m_dropTarget.reset(target);

    m_header = std::make_unique<DlgSymbolHeader>(hub.symbolChangedSignal, hub.snapshotSignal,
                                                 hub.SymbolEnteredFn(), hub.BusyFn(), this);
    m_header->Create(DlgSymbolHeader::kTemplateId, this);
    if (CFont* font = SharedUiFont())
        m_header->SetFont(font);
    m_header->ShowWindow(SW_SHOW);
    CRect client;
    m_header->GetClientRect(&client);
    m_headerSize = client.Size();
}

void ProfileFeedView::ReleaseFeedAndInput()
{
    {
        // The swap empties the member at once, and the old subscriptions go with the local set at
        // the end of the block. The pending lock is not held here because the callbacks take it
        // themselves.
        FeedSubscriptionSet released(m_feed);
        released.Swap(m_subscriptions);
    }
    {
        FeedSubscriptionSet released(m_feed);
        released.Swap(m_tradeSubscriptions);
    }
    {
        std::lock_guard guard(m_pendingLock);
        // With these pointers null, a late quote or option list call no longer matches what the
        // view holds and is dropped.
        m_indexed.reset();
        m_tradeEntries.clear();
        m_dataSet = nullptr;
        m_quote = nullptr;
        m_optionList = nullptr;
    }
    if (m_dropTarget)
        m_dropTarget->Revoke();
    if (m_header && m_header->GetSafeHwnd())
        m_header->DestroyWindow();
}

void ProfileFeedView::AfterOpening(int how)
{
    std::string symbol;
    int period = 0;
    // Only the shell's symbol is used; the period it also returns is not passed on.
    GetShellDefaultSymbol(symbol, period);
    SetSymbol(symbol, 0, 0, 0, how);
}

// ---- Symbol, links and drops -----------------------------------------------------------

int ProfileFeedView::OnLinkPayload(const LinkPayload& payload)
{
    const std::string& text = payload.GetText();
    // A symbol the view already shows is not loaded again when it comes back over the link.
    if (text != m_symbol)
        SetSymbolText(text);
    return m_viewKind;
}

void ProfileFeedView::ConnectLink()
{
    // Assigning to the scoped connection drops the one held before, so a second call moves the
    // view to its current channel instead of listening twice.
    m_linkConnection = LinkManager::GetInstance().Connect(m_linkChannel, [this](const LinkPayload& payload)
                                                          { OnLinkPayload(payload); });
}

void ProfileFeedView::PublishOnOwnChannel()
{
    if (m_linkChannel == LinkManager::kNoLink || m_symbol.empty())
        return;
    // The view must not hear its own publication.
    boost::signals2::shared_connection_block block(m_linkConnection);
    LinkManager::GetInstance().PublishText(m_linkChannel, m_symbol);
}

void ProfileFeedView::OnDropText(const std::string& text)
{
    // There is no comparison with the current symbol, so dropping the same one sets it again. A
    // text "msft", a tab and "x" arrives as "MSFT".
    SetSymbol(DroppedProfileSymbol(text), 0, 0, 0, 1);
}

void ProfileFeedView::SetTitle()
{
    if (!GetSafeHwnd())
        return;
    const std::string title = m_title + ": " + m_symbol;
    SetWindowText(title.c_str());
    SetFrameTitle(title.c_str());
}

// ---- Page record -----------------------------------------------------------------------

void ProfileFeedView::SaveSettings(CFlexiStore& store)
{
    // The nesting of groups is the record's layout: ReadPageRecord opens and closes the same
    // groups in the same order, including the empty one, so both must change together.
    store.BeginGroup();
    SavePlacement(store);
    store.BeginGroup();
    store.BeginGroup();
    store.WriteString(kTagSymbol, m_symbol);
    store.WriteInt(kTagLinkChannel, m_linkChannel);
    store.EndGroup();
    store.BeginGroup();
    store.EndGroup();
    store.EndGroup();
    store.EndGroup();
}

void ProfileFeedView::ReadPageRecord(CFlexiStore& store)
{
    store.BeginGroup();
    LoadPlacement(store);
    store.BeginGroup();
    store.BeginGroup();
    while (const FlexiRecord* record = store.ReadNext())
    {
        // A symbol record without a string leaves m_symbol as it was, and other tags are passed
        // over. The symbol is only stored here, not loaded.
        if (record->tag == kTagSymbol && record->GetString())
            m_symbol = record->GetString();
        else if (record->tag == kTagLinkChannel)
            m_linkChannel = record->GetInt();
    }
    store.EndGroup();
    store.BeginGroup();
    store.EndGroup();
    store.EndGroup();
    store.EndGroup();
    if (m_linkChannel != LinkManager::kNoLink)
    {
        // Joined first, so that PublishOnOwnChannel has the view's own connection to block while
        // it publishes the restored symbol.
        ConnectLink();
        PublishOnOwnChannel();
    }
}

// ---- Feed callbacks --------------------------------------------------------------------

void ProfileFeedView::SetPending(std::int32_t bits)
{
    // Only the change from zero posts. A quote (0x01) posts once; an option list (0x02) arriving
    // before the UI thread has run makes the word 0x03 without a second message. OnDataReady has
    // to take the bits and zero the word, or no later burst is announced.
    const bool post = m_pending == 0;
    m_pending |= bits;
    if (post)
    {
        ++m_posted;
        PostMessage(kDataReadyMessage);
    }
}

int ProfileFeedView::GetPostedCount() const
{
    std::lock_guard guard(m_pendingLock);
    return m_posted;
}

ProfileFeedView::TradeEntryMap ProfileFeedView::GetTradeEntries() const
{
    // The map is copied so the caller can walk it without the lock; the copied positions still
    // point into the print lists they came from.
    std::lock_guard guard(m_pendingLock);
    return m_tradeEntries;
}

void ProfileFeedView::DataSetCallback(CBN_type code, CDataSet* set, FeedUserWord user)
{
    ProfileFeedView* view = profilefeedviewdetail::ViewOf(user);
    std::lock_guard guard(view->m_pendingLock);
    // A call for the bars of an earlier symbol no longer matches m_dataSet. Codes other than
    // CBN_LOADED leave the view waiting.
    if (set != view->m_dataSet || code != CBN_LOADED)
        return;
    view->m_waitingDailyBars = false;
    view->SetPending(kDailyBarsLoaded);
}

void ProfileFeedView::QuoteCallback(CSN_type, CSnapshot* handle, FeedUserWord user)
{
    ProfileFeedView* view = profilefeedviewdetail::ViewOf(user);
    std::lock_guard guard(view->m_pendingLock);
    if (handle == nullptr || handle != view->m_quote)
        return;
    std::int32_t bits = kQuoteChanged;
    // DBL_MIN stands for no price. The first real last price after a wait gives 0x01 | 0x04 =
    // 0x05; later quotes give 0x01 until the flag is set again.
    double last = DBL_MIN;
    // The feed calls with the quote record locked.
    if (view->m_waitingLastPrice && handle->GetState() == SNAPSHOT_LOADED &&
        handle->GetValue(SSX_LAST, last) && last != DBL_MIN)
    {
        bits |= kFirstLastPrice;
        view->m_waitingLastPrice = false;
    }
    view->SetPending(bits);
}

void ProfileFeedView::OptionListCallback(CON_type, COptionList* list, FeedUserWord user)
{
    profilefeedviewdetail::ViewOf(user)->OnOptionList(list);
}

void ProfileFeedView::OnOptionList(COptionList* list)
{
    {
        // The list is checked, copied without the lock, then checked again, because the view may
        // have moved to another list during the copy. The lock is free meanwhile for other
        // callbacks.
        std::lock_guard guard(m_pendingLock);
        if (list == nullptr || list != m_optionList || list->GetSubscriberCount() < 1)
            return;
    }
    COptionTable copy;
    list->CopyToTable(copy);
    std::lock_guard guard(m_pendingLock);
    if (list != m_optionList)
        return;
    // Emptied first, so that options of the former table do not mix with the new ones.
    m_optionTable.FreeEntries();
    m_optionTable.underlying = copy.underlying;
    copy.ForEach(
        [this](const OptionDescriptor& option)
        {
            m_optionTable.Insert(option);
            return true;
        });
    m_waitingOptionList = false;
    SetPending(kOptionListCopied);
}

void ProfileFeedView::TimeSalesCallback(CSN_type, CTimeSales*, FeedUserWord user)
{
    ProfileFeedView* view = profilefeedviewdetail::ViewOf(user);
    std::lock_guard guard(view->m_pendingLock);
    // The entry is not examined: the bit says that trades were recorded somewhere, not in which
    // entry.
    view->SetPending(kTradesRecorded);
}
