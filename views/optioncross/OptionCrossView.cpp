/*
 * Runs a window that shows the calls and puts of one expiration around the money, below a symbol
 * header, a settings form and a chart of the underlying. A new symbol, whether typed, linked or
 * dropped, goes through LoadSymbol, which swaps the feed subscriptions. The feed callbacks mark
 * bits in `pending` under `lock` and post a message, and OnPendingWork picks an expiration once
 * quote and option list are both loaded. SelectExpiration then finds the at-the-money strikes, and
 * BuildRows cuts the lists around them for the panel and the chart.
 */
#include "views/optioncross/OptionCrossView.h"

#include "chart/ChartPane.h"
#include "chart/ViewShell.h"
#include "core/data/CompoundSymbol.h"
#include "core/data/OptionList.h"
#include "core/data/SymbolHistory.h"
#include "core/links/LinkManager.h"
#include "core/store/FlexiStore.h"
#include "core/util/DateTime.h"
#include "core/util/DisplayFormat.h"
#include "core/util/PrivateFonts.h"
#include "platform/menus/CmdUI.h"
#include "platform/menus/Menu.h"
#include "platform/window/DragDrop.h"
#include "studies/framework/BarPane.h"
#include "ui/controls/ControlFonts.h"
#include "ui/theme/VisualManager.h"
#include "views/optioncross/OptionCrossCallPutVolume.h"
#include "views/optioncross/OptionCrossRows.h"

#include <boost/signals2/shared_connection_block.hpp>

#include <algorithm>
#include <mutex>

namespace optioncross_view
{
constexpr int kStrikeColumnDlu = 40;
constexpr int kHeaderDlu = 12;
constexpr UINT kRedrawAll = RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_FRAME;
// First and last command id of the bar styles. The id itself is stored as barStyle and as the
// chart's chartType, so a saved record holds a command id, and Load checks it against the same
// bounds as OnCmdMsg.
constexpr UINT kFirstStyle = 32771;
constexpr UINT kLastStyle = 32776;
constexpr const char* kTitlePrefix = "Option Cross View: ";

struct MenuItem
{
    std::string text;
    UINT id;
};

// Shows the items as a pop-up at the screen point; the chosen id, 0 for none.
UINT TrackItems(const std::vector<MenuItem>& items, int x, int y, CWnd* owner)
{
    // Callers use the chosen value itself as the id (a strike count, a size, an expiration), so no
    // item may carry 0: it could not be told from no choice.
    if (items.empty())
        return 0;
    HMENU menu = CreatePopupMenu();
    for (const MenuItem& item : items)
        AppendMenu(menu, MF_STRING, item.id, item.text.c_str());
    const UINT chosen = TrackContextMenu(menu, x, y, owner, false);
    DestroyMenu(menu);
    return chosen;
}

std::string ExpirationText(std::int32_t expiration)
{
    std::string text;
    FormatExpiryDate(text, expiration, false);
    return text;
}

// Accepts text dragged onto the view and passes it to OnDroppedText. It holds a plain pointer to
// the view that owns it, so it must not outlive that view; OnDestroy revokes it.
class CrossDropTarget : public CDropTarget
{
public:
    explicit CrossDropTarget(COptionCrossView* view) : m_view(view) {}
    DROPEFFECT OnDragEnter(CWnd*, const CDropData& data, DWORD, CPoint) override
    {
        return data.HasText() ? DROPEFFECT_COPY : DROPEFFECT_NONE;
    }
    DROPEFFECT OnDragOver(CWnd* wnd, const CDropData& data, DWORD keys, CPoint point) override
    {
        return OnDragEnter(wnd, data, keys, point);
    }
    BOOL OnDrop(CWnd*, const CDropData& data, DROPEFFECT effect, CPoint) override
    {
        if (effect != DROPEFFECT_COPY || !data.HasText())
            return FALSE;
        m_view->OnDroppedText(data.text);
        return TRUE;
    }

private:
    COptionCrossView* m_view;
};
} // namespace optioncross_view

// ---------------------------------------------------------------------------
// Controller

COptionCrossInfo::COptionCrossInfo(int channel, COptionCrossView& owner)
    : view(owner), form(*this), chart(*this), columnHeader(*this), panel(*this)
{
    SetLinkChannel(channel);
    strikeColumnWidth = DlgUnits::XToPixels(optioncross_view::kStrikeColumnDlu);
    headerHeight = DlgUnits::YToPixels(optioncross_view::kHeaderDlu);
}

COptionCrossInfo::~COptionCrossInfo()
{
    // After OnDestroy both handles are already null and nothing is unsubscribed twice; a view
    // whose window was never created is released here.
    Release();
}

IDataFeed* COptionCrossInfo::Feed() const
{
    return feed != nullptr ? feed : GetDataFeed();
}

void COptionCrossInfo::CreateChildren()
{
    CFont* font = SharedUiFont();
    header = std::make_unique<DlgSymbolHeader>(
        symbolChanged, quoteChanged, [this](std::string& text) { OnSymbolEntered(text); },
        [](bool) { return true; }, &view);
    if (header->Create(DlgSymbolHeader::kTemplateId, &view))
    {
        header->SetFont(font);
        header->ShowWindow(SW_SHOW);
    }
    form.Create(nullptr, "Option Cross Form", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, CRect(0, 0, 10, 10),
                &view, kFormId);
    // Created without WS_VISIBLE, unlike its siblings, and shown below only when showUnderlying is
    // set.
    chart.Create(nullptr, "Chart Pane", WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, CRect(0, 0, 10, 10),
                 &view, kChartId);
    if (showUnderlying)
        chart.ShowWindow(SW_SHOW);
    columnHeader.Create(nullptr, "Option Cross Header", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN,
                        CRect(0, 0, 10, 10), &view, kHeaderId);
    panel.Create(nullptr, "Option Cross Panel", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, CRect(0, 0, 10, 10),
                 &view, kPanelId);
    // The header's columns follow the scroll bar.
    panel.onBarVisibility = [this](bool)
    {
        if (columnHeader.GetSafeHwnd() != nullptr)
            columnHeader.Invalidate(FALSE);
    };
}

void COptionCrossInfo::Relayout()
{
    // Repeats OnSize's layout with the present client size, for settings that move the children
    // although the view itself keeps its size.
    if (view.GetSafeHwnd() == nullptr)
        return;
    CRect client;
    view.GetClientRect(&client);
    view.LayoutChildren(client.Width(), client.Height());
}

void COptionCrossInfo::RedrawView()
{
    if (view.GetSafeHwnd() != nullptr)
        view.RedrawWindow(nullptr, nullptr, optioncross_view::kRedrawAll);
}

void COptionCrossInfo::FocusView()
{
    if (view.GetSafeHwnd() != nullptr)
        view.SetFocus();
}

// ---------------------------------------------------------------------------
// Symbol and links

void COptionCrossInfo::PublishOnOwnChannel()
{
    // While the block lives, this view's own slot is skipped. Without it the text would come back
    // through OnLink to OnSymbolEntered, which publishes again, and so on without end.
    boost::signals2::shared_connection_block block(linkConnection);
    LinkManager::GetInstance().PublishText(linkChannel, symbol);
}

void COptionCrossInfo::SetLinkChannel(int channel)
{
    if (channel == linkChannel)
        return;
    linkChannel = channel;
    if (channel == LinkManager::kNoLink)
    {
        linkConnection.disconnect();
        return;
    }
    linkConnection = LinkManager::GetInstance().Connect(channel, [this](const LinkPayload& payload)
                                                        { return OnLink(payload); });
    // A view that already has a symbol announces it on the channel it joins; one without a symbol
    // stays silent.
    if (!symbol.empty())
        PublishOnOwnChannel();
}

void COptionCrossInfo::SetSymbol(const std::string& text, int channel, bool force)
{
    // Unless forced, the request must name this view's channel. An unchanged symbol is ignored
    // even when forced. Unlike OnSymbolEntered, this path neither trims the text nor publishes it
    // on the link channel.
    if (!force && channel != linkChannel)
        return;
    if (text == symbol)
        return;
    symbol = text;
    LoadSymbol();
}

void COptionCrossInfo::OnSymbolEntered(std::string& text)
{
    std::string entered = text;
    // On blank text both searches give npos: the first erase empties the string, and in the second
    // npos + 1 wraps to 0, a valid position in an empty string.
    entered.erase(0, entered.find_first_not_of(" \t\r\n"));
    entered.erase(entered.find_last_not_of(" \t\r\n") + 1);
    entered = NormalizeCompoundSymbol(entered);
    if (SymbolHistory* history = SymbolHistory::Instance())
        history->Add(entered);
    if (entered != symbol)
    {
        symbol = entered;
        LoadSymbol();
    }
    if (linkChannel != LinkManager::kNoLink && !symbol.empty())
        PublishOnOwnChannel();
    RedrawView();
    FocusView();
}

int COptionCrossInfo::OnLink(const LinkPayload& payload)
{
    // A linked text takes the same path as a typed one, including the history and the publishing,
    // during which this view's own slot is blocked. OnSymbolEntered wants a non-const string,
    // hence the copy.
    std::string text = payload.GetText();
    OnSymbolEntered(text);
    return COptionCrossView::kViewKind;
}

void COptionCrossInfo::OnChar(int character)
{
    // Codes below the space are control characters, such as Backspace (8), Enter (13) and Escape
    // (27); they must not start a symbol entry.
    if (header == nullptr || header->GetSafeHwnd() == nullptr || character < ' ')
        return;
    header->ShowAndNotify(std::string(1, static_cast<char>(character)));
}

void COptionCrossInfo::LoadSymbol()
{
    // The chart and the panel were given COption pointers taken from the old list, so both are
    // emptied before that list is unsubscribed below.
    chart.ClearOptions();
    if (chart.GetSafeHwnd() != nullptr)
        chart.SetSymbol(symbol, 0, 0, 0, 1);
    state.Reset();
    panel.RemoveAllPanels();
    if (panel.GetSafeHwnd() != nullptr)
        panel.UpdateScrollBar();
    // SelectExpiration ignores a choice equal to the present one; -1 lets the new symbol start on
    // the same date the old one showed.
    expiration = -1;
    // DBL_MIN stands for no strike yet; BuildRows returns while either member holds it.
    callAtmStrike = DBL_MIN;
    putAtmStrike = DBL_MIN;
    form.SetExpirationText("");

    IDataFeed* source = Feed();
    CSnapshot* newQuote = source != nullptr ? source->GetSnapshot(symbol, 2) : nullptr;
    COptionList* newList = source != nullptr ? source->GetOptionList(symbol) : nullptr;
    CSnapshot* oldQuote = nullptr;
    COptionList* oldList = nullptr;
    {
        // Only the pointers change under the lock: the feed calls back holding its registry
        // lock, so unsubscribing here would take the two locks in the opposite order.
        std::lock_guard guard(lock);
        oldQuote = quote;
        oldList = optionList;
        // The new handles are in place before they are subscribed and the old ones gone before
        // they are unsubscribed, so a late event for an old handle fails the comparison in OnQuote
        // or OnOptionList.
        quote = newQuote;
        optionList = newList;
        // Bits of the old symbol's events would be taken for the new symbol's.
        pending.Reset();
    }
    if (source != nullptr)
    {
        if (oldQuote != nullptr)
            source->UnsubscribeSnapshot(oldQuote, &COptionCrossInfo::OnQuote,
                                        reinterpret_cast<FeedUserWord>(this));
        if (oldList != nullptr)
            source->UnsubscribeOptionList(oldList, &COptionCrossInfo::OnOptionList,
                                          reinterpret_cast<FeedUserWord>(this));
        if (newQuote != nullptr)
        {
            // Marked before subscribing, so the first event finds its wait already set. If the
            // feed gives no quote the bit stays clear, QuoteLoaded is not reached and no rows are
            // built.
            state.Set(QuoteAwaited);
            source->SubscribeSnapshot(newQuote, &COptionCrossInfo::OnQuote,
                                      reinterpret_cast<FeedUserWord>(this));
        }
        if (newList != nullptr)
        {
            state.Set(ListAwaited);
            source->SubscribeOptionList(newList, &COptionCrossInfo::OnOptionList,
                                        reinterpret_cast<FeedUserWord>(this));
        }
    }
    symbolChanged(symbol);
    if (view.GetSafeHwnd() != nullptr)
    {
        const std::string title = optioncross_view::kTitlePrefix + symbol;
        view.SetWindowText(title);
        view.SetFrameTitle(title.c_str());
    }
    FocusView();
}

void COptionCrossInfo::Release()
{
    // The rows go first, while the list behind their COption pointers is still subscribed.
    panel.RemoveAllPanels();
    CSnapshot* oldQuote = nullptr;
    COptionList* oldList = nullptr;
    {
        std::lock_guard guard(lock);
        // Taking the handles out under the lock makes a callback already on its way return early,
        // and leaves a second Release nothing to unsubscribe.
        std::swap(oldQuote, quote);
        std::swap(oldList, optionList);
        pending.Reset();
    }
    IDataFeed* source = Feed();
    if (source == nullptr)
        return;
    if (oldQuote != nullptr)
        source->UnsubscribeSnapshot(oldQuote, &COptionCrossInfo::OnQuote,
                                    reinterpret_cast<FeedUserWord>(this));
    if (oldList != nullptr)
        source->UnsubscribeOptionList(oldList, &COptionCrossInfo::OnOptionList,
                                      reinterpret_cast<FeedUserWord>(this));
}

// ---------------------------------------------------------------------------
// Feed callbacks (feed threads) and the pending work

bool COptionCrossInfo::AddPending(std::uint32_t bit)
{
    // The caller must hold the lock. Only the event that finds the word empty posts a message: if
    // a quote and a list event arrive before the window handles them, the first posts and the
    // second just adds its bit.
    const bool wasEmpty = pending.Get() == 0;
    pending.Set(bit);
    return wasEmpty;
}

void COptionCrossInfo::Post()
{
    // Posted, not sent, so the feed's thread does not wait for the window. The callbacks call this
    // after their lock scope has closed.
    if (view.GetSafeHwnd() != nullptr)
        view.PostMessage(kPendingMessage, 0, 0);
}

void COptionCrossInfo::OnQuote(CSN_type code, CSnapshot* handle, FeedUserWord user)
{
    auto* info = reinterpret_cast<COptionCrossInfo*>(user);
    bool post = false;
    {
        std::lock_guard guard(info->lock);
        if (handle == nullptr || handle != info->quote)
            return;
        // Only a new last price moves anything the view shows.
        if (code == CSN_UPDATED && !handle->HasField(kLastPriceField))
            return;
        post = info->AddPending(PendingQuote);
    }
    if (post)
        info->Post();
}

void COptionCrossInfo::OnOptionList(CON_type, COptionList* list, FeedUserWord user)
{
    auto* info = reinterpret_cast<COptionCrossInfo*>(user);
    bool post = false;
    {
        std::lock_guard guard(info->lock);
        if (list == nullptr || list != info->optionList)
            return;
        // The event type is not looked at: OnPendingWork reads the list's own state, so one bit is
        // enough however many events arrive.
        post = info->AddPending(PendingOptionList);
    }
    if (post)
        info->Post();
}

void COptionCrossInfo::OnPendingWork()
{
    std::uint32_t bits = 0;
    CSnapshot* currentQuote = nullptr;
    COptionList* currentList = nullptr;
    {
        std::lock_guard guard(lock);
        // Bits and handles are taken in one step. A later event finds the word empty and posts a
        // message of its own, so none is lost between reading and clearing.
        bits = pending.Get();
        pending.Reset();
        currentQuote = quote;
        currentList = optionList;
    }
    // Turns true when the second of quote and list has loaded, in either order. If both come in
    // one batch, the quote branch finds no list yet and leaves it false; the list branch then sees
    // QuoteLoaded and sets it. If either fails, no default expiration is chosen.
    bool ready = false;
    if ((bits & PendingQuote) != 0 && currentQuote != nullptr)
    {
        const int quoteState = currentQuote->GetState();
        // Only a loaded or failed quote ends the wait: an earlier event must not end it.
        if (state.Test(QuoteAwaited) && (quoteState == SNAPSHOT_LOADED || quoteState == SNAPSHOT_FAILED))
        {
            state.Clear(QuoteAwaited);
            if (quoteState == SNAPSHOT_LOADED)
            {
                state.Set(QuoteLoaded);
                quoteChanged(currentQuote, true);
                ready = ready || state.Test(ListLoaded);
            }
        }
        else if (!state.Test(QuoteAwaited) && state.Test(QuoteLoaded))
        {
            // Later events only pass the quote on; the at-the-money strikes stay as they are until
            // another expiration is selected.
            quoteChanged(currentQuote, false);
        }
    }
    // The feed's thread fills the list and sets its state under the list's lock.
    const int listState = (bits & PendingOptionList) != 0 && currentList != nullptr && state.Test(ListAwaited)
                              ? ChainState(*currentList)
                              : OPTIONLIST_NEW;
    if (listState == OPTIONLIST_LOADED || listState == OPTIONLIST_FAILED)
    {
        state.Clear(ListAwaited);
        if (listState == OPTIONLIST_LOADED)
        {
            state.Set(ListLoaded);
            ready = ready || state.Test(QuoteLoaded);
        }
    }
    if (!ready)
        return;
    std::vector<std::int32_t> monthly;
    {
        std::lock_guard<COptionList> listGuard(*currentList);
        currentList->GetExpirations(monthly, true);
    }
    // With monthly expirations 6 and 34 days away, the ten-day lead skips the first and picks the
    // second. With none far enough the result is -1, which SelectExpiration ignores.
    const std::int32_t chosen = DefaultCrossExpiration(monthly, TodayLocal());
    ++defaultSelections;
    SelectExpiration(chosen);
}

// ---------------------------------------------------------------------------
// Expiration and rows

void COptionCrossInfo::SelectExpiration(std::int32_t chosen)
{
    if (chosen == -1 || chosen == expiration)
        return;
    expiration = chosen;
    form.SetExpirationText(optioncross_view::ExpirationText(chosen));
    if (state.Test(QuoteLoaded) && state.Test(ListLoaded) && quote != nullptr && optionList != nullptr)
    {
        double last = DBL_MIN;
        quote->Lock();
        const bool present = quote->GetValue(kLastPriceField, last);
        quote->Unlock();
        if (present && last != DBL_MIN)
        {
            // The call and the put strike are looked up separately and may differ, which is why
            // BuildRows searches each in its own list.
            callAtmStrike = optionList->GetNearestStrike(chosen, last, true);
            putAtmStrike = optionList->GetNearestStrike(chosen, last, false);
        }
    }
    BuildRows();
    FocusView();
}

void COptionCrossInfo::BuildRows()
{
    if (!state.Test(ListLoaded) || optionList == nullptr || callAtmStrike == DBL_MIN ||
        putAtmStrike == DBL_MIN)
        return;
    std::vector<COption*> calls;
    std::vector<COption*> puts;
    optionList->GetOptionsForExpiration(expiration, calls, puts);
    const auto strikeAt = [](const std::vector<COption*>& side, double strike)
    {
        // Compares doubles exactly, so it relies on GetNearestStrike returning a strike just as
        // the list stores it.
        const auto found = std::find_if(side.begin(), side.end(),
                                        [strike](const COption* o) { return o->strike == strike; });
        return found == side.end() ? -1 : static_cast<int>(found - side.begin());
    };
    const int i = strikeAt(calls, callAtmStrike);
    const int j = strikeAt(puts, putAtmStrike);
    // A strike missing on its own side ends the build and leaves the panel and the chart as they
    // were.
    if (i == -1 || j == -1)
        return;
    // The shorter side's length caps the range, so the same positions are valid in both lists.
    // Each index lies inside its own list, so the lower one is below that length and the range
    // holds at least one row.
    const RowSpan span =
        RowSpanAround(i, j, strikeCount, static_cast<int>(std::min(calls.size(), puts.size())));
    const std::vector<COption*> shownCalls(calls.begin() + span.first, calls.begin() + span.last);
    const std::vector<COption*> shownPuts(puts.begin() + span.first, puts.begin() + span.last);
    // The positions are made relative to the cut lists: with i 20, j 19 and a range starting at 16
    // they become rows 4 and 3.
    panel.SetRows(shownCalls, shownPuts, i - span.first, j - span.first);
    chart.SetOptions(shownCalls, shownPuts);
}

std::vector<std::int32_t> COptionCrossInfo::ExpirationMenuItems() const
{
    std::vector<std::int32_t> all;
    // False here, where OnPendingWork passes true, so the menu is not limited to the monthly
    // dates. Before the list has loaded the result is empty, and TrackItems then shows no menu.
    if (state.Test(ListLoaded) && optionList != nullptr)
        optionList->GetExpirations(all, false);
    return all;
}

void COptionCrossInfo::ShowExpirationMenu(int x, int y)
{
    std::vector<optioncross_view::MenuItem> items;
    for (const std::int32_t e : ExpirationMenuItems())
        items.push_back({optioncross_view::ExpirationText(e), static_cast<UINT>(e)});
    const UINT chosen = optioncross_view::TrackItems(items, x, y, &panel);
    if (chosen != 0)
        SelectExpiration(static_cast<std::int32_t>(chosen));
    FocusView();
}

void COptionCrossInfo::ShowStrikeCountMenu(int x, int y)
{
    std::vector<optioncross_view::MenuItem> items;
    for (const int count : kStrikeCounts)
    {
        std::string text = count == 1             ? "1 Strike"
                           : count == kAllStrikes ? "All Strikes"
                                                  : std::to_string(count) + " Strikes";
        // The count doubles as the id; kAllStrikes, 2147483647, still fits a UINT and comes back
        // unchanged through the cast to int.
        items.push_back({text, static_cast<UINT>(count)});
    }
    const UINT chosen = optioncross_view::TrackItems(items, x, y, &panel);
    if (chosen != 0)
        ChooseStrikeCount(static_cast<int>(chosen));
    FocusView();
}

void COptionCrossInfo::ShowChartSizeMenu(int x, int y)
{
    const UINT chosen =
        optioncross_view::TrackItems({{"Small", 64}, {"Medium", 128}, {"Large", 192}}, x, y, &panel);
    if (chosen != 0)
        ChooseChartSize(static_cast<int>(chosen));
    FocusView();
}

void COptionCrossInfo::ShowOrderMenu(int x, int y)
{
    const UINT chosen = optioncross_view::TrackItems({{"Ascending", 1}, {"Descending", 2}}, x, y, &panel);
    if (chosen != 0)
        ChooseOrder(static_cast<int>(chosen));
    FocusView();
}

void COptionCrossInfo::ChooseStrikeCount(int count)
{
    if (count == strikeCount)
        return;
    strikeCount = count;
    form.UpdateStrikesText();
    // The at-the-money strikes are still stored from SelectExpiration, so the rows are cut anew
    // without reading the price again.
    BuildRows();
}

void COptionCrossInfo::ChooseChartSize(int size)
{
    if (size == chartSize)
        return;
    // The size is the row height and, doubled, the height of the underlying chart: 128 gives a
    // chart of 256 pixels. So a change needs a new layout as well as new rows.
    chartSize = size;
    Relayout();
    form.UpdateChartSizeText();
    panel.SetRowHeight();
}

void COptionCrossInfo::ChooseOrder(int newOrder)
{
    if (newOrder == order)
        return;
    order = newOrder;
    form.UpdateOrderText();
    // ReverseOrder is told no direction, so it should run once per change; the early return above
    // keeps a repeated choice from reaching it.
    panel.ReverseOrder();
}

// ---------------------------------------------------------------------------
// Setters

void COptionCrossInfo::SetBarStyle(int command)
{
    if (command == barStyle)
        return;
    barStyle = command;
    chart.GetChartInfo().chartType = command;
    if (chart.GetSafeHwnd() != nullptr)
        chart.RedrawWindow(nullptr, nullptr, optioncross_view::kRedrawAll);
    panel.SetBarStyle();
}

void COptionCrossInfo::ShowCrossHairs(bool on)
{
    // The flags are ints holding 0 or 1, and this test for no change relies on that; Load compares
    // stored values with zero to keep it so.
    if (static_cast<int>(on) == crossHairs)
        return;
    crossHairs = on ? 1 : 0;
    chart.GetChartInfo().crossHairs = crossHairs;
    if (chart.GetSafeHwnd() != nullptr)
        chart.RedrawWindow(nullptr, nullptr, optioncross_view::kRedrawAll);
    panel.ShowCrossHairs();
    if (columnHeader.GetSafeHwnd() != nullptr)
        columnHeader.Invalidate(FALSE);
}

void COptionCrossInfo::SetDataWindow(bool on)
{
    if (static_cast<int>(on) == dataWindow)
        return;
    dataWindow = on ? 1 : 0;
    // With a window, ShowDataWindow does the switching; without one just the flag in the chart
    // info is set, as in Load.
    if (chart.GetSafeHwnd() != nullptr)
        chart.ShowDataWindow(on);
    else
        chart.GetChartInfo().dataWindow = dataWindow;
}

void COptionCrossInfo::SetShareScaling(bool on)
{
    if (static_cast<int>(on) == shareScaling)
        return;
    shareScaling = on ? 1 : 0;
    panel.UpdateScales();
    FocusView();
}

void COptionCrossInfo::SetUnderlyingChart(bool on)
{
    if (static_cast<int>(on) == showUnderlying)
        return;
    showUnderlying = on ? 1 : 0;
    if (chart.GetSafeHwnd() != nullptr)
        chart.ShowWindow(on ? SW_SHOW : SW_HIDE);
    // The chart takes twice chartSize from the space above the panel, so the panel gets its new
    // height first and is then centred for it.
    Relayout();
    panel.CentreOnAtm();
    FocusView();
}

void COptionCrossInfo::OnMouseWheel(int delta)
{
    // A delta of 120 gives 10 pixels and -240 gives -20; less than a whole notch, such as 60,
    // gives 0.
    if (panel.GetSafeHwnd() != nullptr)
        panel.ScrollBy(WheelScrollPixels(delta));
}

void COptionCrossInfo::SetPriceScaleWidth(int width)
{
    // Raising one chart's width lays it out again, which reports here once more.
    if (settingWidth != 0)
        return;
    settingWidth = 1;
    panel.SetPriceScaleWidth(width);
    settingWidth = 0;
}

void COptionCrossInfo::OnRowChartLaidOut(int scaleWidth)
{
    // A report that comes in while the width is being set skips that step but still reaches the
    // shared scale.
    SetPriceScaleWidth(scaleWidth);
    panel.ApplySharedScale();
}

// ---------------------------------------------------------------------------
// Page record

void COptionCrossInfo::Save(CFlexiStore& store)
{
    // Two nested groups: the inner one holds the tagged settings, and the chart's own record
    // follows it inside the outer one. Load opens and closes them in the same order, so both have
    // to change together.
    store.BeginGroup();
    store.BeginGroup();
    store.WriteString(kTagSymbol, symbol);
    store.WriteInt(kTagLinkChannel, linkChannel);
    store.WriteInt(kTagStrikeCount, strikeCount);
    store.WriteInt(kTagBarStyle, barStyle);
    store.WriteInt(kTagCrossHairs, crossHairs);
    store.WriteInt(kTagDataWindow, dataWindow);
    store.WriteInt(kTagShareScaling, shareScaling);
    store.WriteInt(kTagChartSize, chartSize);
    store.WriteInt(kTagOrder, order);
    store.WriteInt(kTagShowUnderlying, showUnderlying);
    store.WriteInt(kTagReserved, reserved);
    store.EndGroup();
    chart.SaveUnderlying(store);
    store.EndGroup();
}

void COptionCrossInfo::Load(CFlexiStore& store)
{
    // Kept aside until the records are read, because SetLinkChannel publishes the symbol and so
    // needs it loaded. A record without a channel leaves the view unlinked.
    int channel = LinkManager::kNoLink;
    store.BeginGroup();
    store.BeginGroup();
    // The tags may come in any order. A missing setting, the channel apart, keeps the member's
    // present value, and a record of the wrong kind is skipped.
    while (const FlexiRecord* record = store.ReadNext())
    {
        if (record->tag == kTagSymbol)
        {
            if (record->kind == CFlexiStore::kindString && record->GetString() != nullptr)
                symbol = record->GetString();
            continue;
        }
        if (record->kind != CFlexiStore::kindInt)
            continue;
        const int value = record->GetInt();
        switch (record->tag)
        {
        case kTagLinkChannel:
            channel = value;
            break;
        case kTagStrikeCount:
            // A count the menu does not offer falls back to the default.
            strikeCount = StrikeCountIndexOf(value) != -1 ? value : 3;
            break;
        case kTagBarStyle:
            barStyle = value >= static_cast<int>(optioncross_view::kFirstStyle) &&
                               value <= static_cast<int>(optioncross_view::kLastStyle)
                           ? value
                           : ID_CHART_CANDLES;
            break;
        case kTagCrossHairs:
            crossHairs = value != 0;
            break;
        case kTagDataWindow:
            dataWindow = value != 0;
            break;
        case kTagShareScaling:
            shareScaling = value != 0;
            break;
        case kTagChartSize:
            // The row height comes from outside: kept within the three sizes' range.
            chartSize = std::clamp(value, 64, 192);
            break;
        case kTagOrder:
            order = value == 1 ? 1 : 2;
            break;
        case kTagShowUnderlying:
            showUnderlying = value != 0;
            break;
        case kTagReserved:
            // Not interpreted here, just kept so that Save writes back what was read.
            reserved = value;
            break;
        default:
            break;
        }
    }
    store.EndGroup();
    if (chart.GetSafeHwnd() != nullptr)
        chart.LoadUnderlying(store);
    else
    {
        // Opens and closes a group in place of the chart's, so the EndGroup below still pairs with
        // the outer BeginGroup.
        store.BeginGroup();
        store.EndGroup();
    }
    store.EndGroup();

    SetLinkChannel(channel);
    form.UpdateAll();
    // The members were set directly, past their setters, so the chart, the panel and the layout
    // are brought up to date from here on.
    CChartInfo& underlying = chart.GetChartInfo();
    underlying.chartType = barStyle;
    underlying.crossHairs = crossHairs;
    if (chart.GetSafeHwnd() != nullptr)
    {
        chart.ShowDataWindow(dataWindow != 0);
        chart.ShowWindow(showUnderlying ? SW_SHOW : SW_HIDE);
    }
    else
        underlying.dataWindow = dataWindow;
    panel.SetRowHeight();
    Relayout();
}

// ---------------------------------------------------------------------------
// The window

COptionCrossView::COptionCrossView(int linkChannel) : info(linkChannel, *this)
{
    m_viewKind = kViewKind;
}

COptionCrossView::~COptionCrossView() = default;

int COptionCrossView::OnCreate(LPCREATESTRUCT cs)
{
    if (CBaseChartWnd::OnCreate(cs) == -1)
        return -1;
    dropTarget = std::make_unique<optioncross_view::CrossDropTarget>(this);
    dropTarget->Register(this);
    // The children exist before the frame is resized below, so LayoutChildren finds their windows
    // when a new size arrives.
    info.CreateChildren();
    schemeConnection = GetMXVisualManager()->SchemeChanged.connect(
        [this]
        {
            if (GetSafeHwnd() != nullptr)
                RedrawWindow(nullptr, nullptr, optioncross_view::kRedrawAll);
        });
    if (CWnd* frame = GetParent())
        frame->SetWindowPos(nullptr, 0, 0, kFrameWidth, kFrameHeight,
                            SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    return 0;
}

void COptionCrossView::OnSize(UINT type, int cx, int cy)
{
    CBaseChartWnd::OnSize(type, cx, cy);
    LayoutChildren(cx, cy);
}

void COptionCrossView::LayoutChildren(int cx, int cy)
{
    // Runs down the view as the children are stacked at full width: header, form, underlying
    // chart, column header, panel.
    int y = 0;
    if (DlgSymbolHeader* header = info.header.get(); header != nullptr && header->GetSafeHwnd() != nullptr)
    {
        CRect rect;
        header->GetClientRect(&rect);
        header->SetWindowPos(nullptr, 0, y, cx, rect.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
        y += rect.Height();
    }
    const int formHeight = COptionCrossForm::FixedHeight();
    if (info.form.GetSafeHwnd() != nullptr)
        info.form.SetWindowPos(nullptr, 0, y, cx, formHeight, SWP_NOZORDER | SWP_NOACTIVATE);
    y += formHeight;
    const int chartHeight = 2 * info.chartSize;
    if (info.chart.GetSafeHwnd() != nullptr)
        info.chart.SetWindowPos(nullptr, 0, y, cx, chartHeight, SWP_NOZORDER | SWP_NOACTIVATE);
    // A hidden chart is placed too but adds nothing to y, so the column header and the panel move
    // up into its space.
    if (info.showUnderlying)
        y += chartHeight;
    if (info.columnHeader.GetSafeHwnd() != nullptr)
        info.columnHeader.SetWindowPos(nullptr, 0, y, cx, info.headerHeight, SWP_NOZORDER | SWP_NOACTIVATE);
    y += info.headerHeight;
    // The panel gets what is left. In a view shorter than the parts above it, say cy 300 with y
    // 340, the height becomes 0 and not -40.
    if (info.panel.GetSafeHwnd() != nullptr)
        info.panel.SetWindowPos(nullptr, 0, y, cx, std::max(cy - y, 0), SWP_NOZORDER | SWP_NOACTIVATE);
}

void COptionCrossView::OnDestroy()
{
    // The sources of outside calls are cut before the base class handles the destruction: the
    // colour scheme, then drops, then the feed.
    schemeConnection.disconnect();
    if (dropTarget)
        dropTarget->Revoke();
    info.Release();
    CBaseChartWnd::OnDestroy();
}

void COptionCrossView::OnGetMinMaxInfo(MINMAXINFO* minMax)
{
    CBaseChartWnd::OnGetMinMaxInfo(minMax);
    minMax->ptMinTrackSize = CPoint(kMinTrackWidth, kMinTrackHeight);
}

BOOL COptionCrossView::OnMouseWheel(UINT, short delta, CPoint)
{
    info.OnMouseWheel(delta);
    return TRUE;
}

void COptionCrossView::OnChar(UINT ch, UINT, UINT)
{
    info.OnChar(static_cast<int>(ch));
}

LRESULT COptionCrossView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Post's message lands here, so OnPendingWork runs on the window's thread; the feed callbacks
    // leave `state` alone and touch only `pending`.
    if (message == COptionCrossInfo::kPendingMessage)
    {
        info.OnPendingWork();
        return 0;
    }
    return CBaseChartWnd::WindowProc(message, wParam, lParam);
}

BOOL COptionCrossView::OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo)
{
    const bool style = id >= optioncross_view::kFirstStyle && id <= optioncross_view::kLastStyle;
    const bool ours =
        style || id == ID_CROSS_HAIRS || id == ID_DATA_WINDOW || id == ID_CHART_CROSS_HAIRS_AND_DATA_WINDOW;
    if (!ours)
        return CBaseChartWnd::OnCmdMsg(id, code, extra, handlerInfo);
    // A non-null handlerInfo only asks whether a handler exists, so the command must not be
    // carried out.
    if (handlerInfo != nullptr)
        return TRUE;
    // Read before either setter runs, so both switches go the same way. With cross hairs on and
    // the data window off it is false, and the combined command turns both on; chosen again, it
    // turns both off.
    const bool both = info.crossHairs != 0 && info.dataWindow != 0;
    if (code == CN_UPDATE_COMMAND_UI)
    {
        auto* ui = static_cast<CCmdUI*>(extra);
        if (ui == nullptr)
            return TRUE;
        if (style)
            ui->SetCheck(static_cast<int>(id) == info.barStyle);
        else if (id == ID_CROSS_HAIRS)
            ui->SetCheck(info.crossHairs != 0);
        else if (id == ID_DATA_WINDOW)
            ui->SetCheck(info.dataWindow != 0);
        else
            ui->SetCheck(both);
        return TRUE;
    }
    if (code != CN_COMMAND)
        return FALSE;
    if (style)
        info.SetBarStyle(static_cast<int>(id));
    else if (id == ID_CROSS_HAIRS)
        info.ShowCrossHairs(info.crossHairs == 0);
    else if (id == ID_DATA_WINDOW)
        info.SetDataWindow(info.dataWindow == 0);
    else
    {
        info.ShowCrossHairs(!both);
        info.SetDataWindow(!both);
    }
    return TRUE;
}

void COptionCrossView::DrawPane(CDC* dc)
{
    CRect client;
    GetClientRect(&client);
    dc->FillSolidRect(&client, GetColorScheme().band0);
}

void COptionCrossView::LoadSettings(CFlexiStore& store, int flag)
{
    store.BeginGroup();
    LoadPlacement(store);
    info.Load(store);
    store.EndGroup();
    // Load stores the symbol without asking the feed for data; a non-zero flag starts the
    // subscriptions at once.
    if (flag != 0)
        info.LoadSymbol();
    if (GetSafeHwnd() != nullptr)
        SetFrameTitle(nullptr);
}

void COptionCrossView::SaveSettings(CFlexiStore& store)
{
    store.BeginGroup();
    SavePlacement(store);
    info.Save(store);
    store.EndGroup();
}

void COptionCrossView::SetSymbol(const std::string& symbol, int channel, int, int, int force)
{
    info.SetSymbol(symbol, channel, force != 0);
}

void COptionCrossView::AfterOpening(int force)
{
    std::string symbol;
    int period = 0;
    IViewShell* shell = GetViewShell();
    // The default symbol goes in on channel 0: unless forced, SetSymbol takes it only when the
    // view's own channel is 0 too. The period is fetched but not used.
    if (shell != nullptr && shell->GetDefaultSymbol(symbol, period))
        info.SetSymbol(symbol, 0, force != 0);
}

void COptionCrossView::SetLinkChannel(int channel)
{
    info.SetLinkChannel(channel);
}

void COptionCrossView::OnDroppedText(const std::string& text)
{
    // Forced, so the channel argument does not matter and a drop works on a linked view too,
    // without being published to its channel.
    info.SetSymbol(SymbolFromDroppedText(text), 0, true);
}
