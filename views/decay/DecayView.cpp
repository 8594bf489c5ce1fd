/*
 * Runs the decay view: it follows a symbol, subscribes to its option chain and quotes, has curves
 * computed for the selected options or what-if models, and lays out the panes that plot them. Feed
 * callbacks and the curve engine just set pending bits; one posted message brings the work to
 * OnResults on the window's thread. A symbol change waits for both chain and quote before it
 * selects options. Selecting subscribes their quotes, and once these are loaded CaptureReference
 * fixes the price and volatilities from which ScheduleMissingSeries starts the curves. Changes of
 * selection, mode or symbol clear that reference and begin again there.
 */
#include "views/decay/DecayView.h"

#include "chart/ChartPane.h"
#include "chart/PriceScalePane.h"
#include "chart/ValueScale.h"
#include "chart/ViewShell.h"
#include "core/data/DataFeed.h"
#include "core/data/OptionList.h"
#include "core/data/SnapshotCache.h"
#include "core/data/SymbolHistory.h"
#include "core/links/LinkManager.h"
#include "core/store/FlexiStore.h"
#include "core/util/DateTime.h"
#include "core/util/InterestRate.h"
#include "core/util/PrivateFonts.h"
#include "options/pricing/ImpliedVolatility.h"
#include "platform/paint/Dc.h"
#include "platform/window/DragDrop.h"
#include "platform/window/NonClient.h"
#include "ui/controls/ControlFonts.h"
#include "ui/theme/VisualManager.h"
#include "views/decay/DecayModelPanel.h"
#include "views/decay/DecayOptionChoice.h"
#include "views/decay/DecayPane.h"
#include "views/decay/DecayTimeScalePane.h"
#include "views/decay/OptionSelectionPanelDecay.h"

#include <boost/signals2/shared_connection_block.hpp>

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <mutex>
#include <set>

using DecayCommon::ModelKey;
using DecayCommon::OptionKey;
using DecayCommon::OptionModel;
using DecayCommon::SelectedOption;
using DecayCommon::SeriesKey;

// Symbols dropped on the view: a copy of text only.
class DecayDropTarget : public CDropTarget
{
public:
    explicit DecayDropTarget(DecayView* view) : m_view(view) {}
    BOOL OnDrop(CWnd*, const CDropData& data, DROPEFFECT effect, CPoint) override
    {
        // Refuses a drop that is not exactly a copy or carries no text.
        if (effect != DROPEFFECT_COPY || !data.HasText())
            return FALSE;
        return m_view->OnDropText(data.text) ? TRUE : FALSE;
    }

private:
    // Not owned: the view holds this target and revokes it in OnDestroy.
    DecayView* m_view;
};

namespace
{
constexpr int kDecayQuoteLast = 5;
constexpr int kDecayQuoteBid = 10;
constexpr int kDecayQuoteAsk = 12;

// A quote field under the handle's lock; nothing when absent or not loaded.
std::optional<double> DecayQuoteValue(const CSnapshot* handle, int field)
{
    if (handle == nullptr)
        return std::nullopt;
    handle->Lock();
    // DBL_MIN, the smallest normal positive double, stands for "no value" here and in
    // m_referencePrice.
    double value = DBL_MIN;
    const bool found = handle->GetValue(field, value);
    handle->Unlock();
    if (!found || value == DBL_MIN)
        return std::nullopt;
    return value;
}

bool DecayQuoteLoaded(const CSnapshot* handle)
{
    if (handle == nullptr)
        return false;
    handle->Lock();
    // The state is read under the handle's lock; a null handle counts as not loaded.
    const bool loaded = handle->GetState() == SNAPSHOT_LOADED;
    handle->Unlock();
    return loaded;
}
} // namespace

// Falls back to the shared feed when none is given. The curve engine's callback does no more than
// set a bit, and the settings bar's callbacks call the same setters other code can use.
DecayView::DecayView(int linkChannel, IDataFeed* feed, DecayCurves::PointFunction point)
    : m_feed(feed != nullptr ? feed : GetDataFeed()), m_settings(linkChannel), m_chart(linkChannel, 0, {}, 0),
      m_chainSubs(m_feed), m_optionSubs(m_feed), m_referencePrice(DBL_MIN),
      m_curves([this] { MarkPending(kResultsQueued); }, std::move(point)),
      m_config([this](DecayCommon::SweetSpot mode) { SetSweetSpot(mode); },
               [this](bool on) { SetUserModels(on); }, [this] { ResetReference(); })
{
    m_viewKind = kViewKind;
}

DecayView::~DecayView()
{
    // The sources of callbacks stop first, because they hold a plain pointer to this view; the
    // window follows while the object is still whole.
    m_curves.Shutdown();
    m_chainSubs.Clear();
    m_optionSubs.Clear();
    if (GetSafeHwnd())
        DestroyWindow();
}

// ---------------------------------------------------------------------------
// Pending bits

void DecayView::MarkPending(int bit)
{
    bool post = false;
    {
        std::lock_guard guard(m_viewLock);
        // The first bit posts the message and later ones join it: a quote arriving while
        // kChainLoaded waits adds its bit and posts nothing. The post itself happens outside the
        // lock.
        post = m_pending == 0;
        m_pending |= bit;
    }
    if (post)
        PostMessage(kResultsMessage);
}

// The three thunks turn the user word, which is `this` as passed at subscription, back into the
// view.
void DecayView::OnUnderlyingQuoteThunk(CSN_type, CSnapshot* handle, FeedUserWord user)
{
    reinterpret_cast<DecayView*>(user)->OnUnderlyingQuote(handle);
}

void DecayView::OnOptionQuoteThunk(CSN_type, CSnapshot*, FeedUserWord user)
{
    reinterpret_cast<DecayView*>(user)->MarkPending(kOptionQuoteChanged);
}

void DecayView::OnOptionListThunk(CON_type code, COptionList* list, FeedUserWord user)
{
    reinterpret_cast<DecayView*>(user)->OnOptionList(code, list);
}

void DecayView::OnUnderlyingQuote(CSnapshot* handle)
{
    // A late callback for the previous symbol carries another handle and is dropped here;
    // m_underlyingQuote is null while symbols change.
    if (handle != nullptr && handle == m_underlyingQuote.load())
        MarkPending(kUnderlyingChanged);
}

// Handles only the current chain. A failure is passed on from the code alone, while success needs
// both the loaded code and the list's own state, read under its lock.
void DecayView::OnOptionList(int code, COptionList* list)
{
    if (list == nullptr || list != m_chain.load())
        return;
    if (code == CON_FAILED)
    {
        MarkPending(kChainFailed);
        return;
    }
    list->Lock();
    const bool loaded = list->state == OPTIONLIST_LOADED;
    list->Unlock();
    if (code == CON_LOADED && loaded)
        MarkPending(kChainLoaded);
}

// Does the work behind the pending bits. The order matters: chain first, then the underlying, the
// option quotes and finished curves, and last the initial selection, which needs both chain and
// price.
void DecayView::OnResults()
{
    int pending = 0;
    {
        std::lock_guard guard(m_viewLock);
        // Taken and cleared in one step, so a bit set during the work below finds zero and posts a
        // new message.
        pending = m_pending;
        m_pending = 0;
    }
    // Becomes true in the pass where the second of chain and quote arrives. If both bits come
    // together, the chain branch leaves it false because the quote is still awaited, and the quote
    // branch then sets it.
    bool ready = false;
    CSnapshot* quote = m_underlyingQuote.load();
    if (pending & kChainLoaded)
    {
        if (GetSafeHwnd())
            StopThrobber();
        chainSignal(m_chain.load());
        // The first load after a symbol change leaves the selection to the end of this method; a
        // later load sends the present selection again, so that listeners match it to the new
        // chain.
        if (m_waitingForChain)
        {
            m_waitingForChain = false;
            ready = !m_waitingForQuote;
        }
        else
            selectionSignal(m_settings.selectedOptions);
    }
    if ((pending & kChainFailed) && GetSafeHwnd())
        StopThrobber();
    if ((pending & kUnderlyingChanged) && quote != nullptr)
    {
        // Outside user-models mode the first last price already serves as reference price, before
        // the option quotes are in.
        if (!m_settings.userModels && m_referencePrice == DBL_MIN)
        {
            if (const std::optional<double> last = ReadLastPrice())
            {
                m_referencePrice = *last;
                ScheduleMissingSeries();
            }
        }
        selectionQuoteSignal(quote, true);
        if (m_waitingForQuote)
        {
            // The flag is true for the first quote after a symbol change and false for later ones.
            headerQuoteSignal(quote, true);
            m_waitingForQuote = false;
            ready = !m_waitingForChain;
        }
        else
            headerQuoteSignal(quote, false);
    }
    if (pending & kOptionQuoteChanged)
    {
        bool scheduled = false;
        // Runs while a price or volatility is missing. Once both are captured, further ticks leave
        // the reference alone, so the curves stay fixed until something clears it.
        if ((m_referencePrice == DBL_MIN || m_optionVolatility.empty()) && AllQuotesLoaded() &&
            CaptureReference())
        {
            ScheduleMissingSeries();
            scheduled = true;
        }
        // Catches up when models were switched on before the quotes had loaded and AddDefaultModel
        // could add nothing.
        if (m_settings.userModels && m_settings.models.empty())
            AddDefaultModel();
        // Models read by ApplySettings reach the model panel here, once a reference exists to show
        // them against.
        if (m_modelsChanged && scheduled)
        {
            modelsSignal(m_settings.models);
            RefreshModelPanel();
            m_modelsChanged = false;
        }
    }
    if (pending & kResultsQueued)
    {
        if (m_curves.DrainQueue(TodayLocal()))
            UpdateRanges(false);
        RefreshModelPanel();
    }
    if (ready)
    {
        // A selection from saved settings or SetInitialOption is tried first; otherwise the view
        // chooses an option itself.
        if (m_keepSelection)
            ApplyKeptSelection();
        else
            SelectDefaultOption();
        if (GetSafeHwnd())
            RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
    }
    InvalidatePanes(false);
}

// ---------------------------------------------------------------------------
// Symbol and link

void DecayView::SetSymbol(const std::string& symbol, int channel, int, int, int force)
{
    if (symbol.empty())
        return;
    const int own = m_settings.linkChannel;
    // Without force, the symbol must come on the view's own channel, or one side must be on the
    // all channel. A view on no channel refuses the all channel.
    const bool accepted = force != 0 || own == kLinkChannelAll || channel == own ||
                          (channel == kLinkChannelAll && own != kLinkChannelNone);
    if (!accepted)
        return;
    if (symbol == m_settings.symbol)
    {
        // The underlying shown already: an option handed over by SetInitialOption shows now.
        // While the chain or the quote is still loading, becoming ready shows it.
        if (m_keepSelection && !m_waitingForChain && !m_waitingForQuote && m_chain.load() != nullptr)
        {
            ApplyKeptSelection();
            if (GetSafeHwnd())
                RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
        }
        return;
    }
    m_settings.symbol = symbol;
    ChangeSymbol();
}

// Reduces the kept options to those the loaded chain lists, then subscribes to them. If none is
// left, as with expired saved options, the default takes their place.
void DecayView::ApplyKeptSelection()
{
    auto& options = m_settings.selectedOptions;
    options.erase(std::remove_if(options.begin(), options.end(),
                                 [this](const SelectedOption& o)
                                 { return GetOptionSymbol(o.expiration, o.strike, o.isCall).empty(); }),
                  options.end());
    // Cleared here so that the next symbol change starts with an empty selection.
    m_keepSelection = false;
    if (options.empty())
        SelectDefaultOption();
    else
    {
        selectionSignal(options);
        SetSelectedOptions(options, m_settings.currentOption);
    }
}

// For `how` 1 the view takes the shell's default symbol, forced so that the link channel cannot
// refuse it.
void DecayView::AfterOpening(int how)
{
    if (how != 1)
        return;
    std::string symbol;
    int period = 0;
    if (GetShellDefaultSymbol(symbol, period))
        SetSymbol(symbol, 0, 0, 0, 1);
}

void DecayView::OnSymbolEntered(const std::string& text)
{
    std::string symbol = text;
    // The cast matters: isspace is undefined for a negative char. A text of blanks is emptied by
    // this loop, and the erase below then has nothing to remove.
    while (!symbol.empty() && std::isspace(static_cast<unsigned char>(symbol.back())))
        symbol.pop_back();
    symbol.erase(0, symbol.find_first_not_of(" \t\r\n"));
    if (symbol == m_settings.symbol)
        return;
    m_settings.symbol = symbol;
    if (SymbolHistory* history = SymbolHistory::Instance())
        history->AddRecent(symbol.c_str());
    // Comes before publishing, so the view already shows the symbol when linked views react. An
    // emptied entry changes the symbol too but is not published.
    ChangeSymbol();
    if (m_settings.linkChannel != kLinkChannelNone && !symbol.empty())
        PublishOnOwnChannel(symbol);
}

bool DecayView::OnDropText(const std::string& text)
{
    if (text.empty() || text.size() > kMaxDroppedText)
        return false;
    // Takes the text up to the first tab, or all of it when there is none: "abc\t12.5" gives "ABC"
    // after the loop below.
    std::string symbol = text.substr(0, text.find('\t'));
    for (char& c : symbol)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    SetSymbol(symbol, 0, 0, 0, 1);
    return true;
}

// Passes the view's own channel as the sender's, so the channel test in SetSymbol accepts it.
int DecayView::OnLinkMessage(const LinkPayload& payload)
{
    SetSymbol(payload.GetText(), m_settings.linkChannel, 0, 0, 0);
    return kViewKind;
}

void DecayView::PublishOnOwnChannel(const std::string& text)
{
    // Holds back the view's own link slot during the publish; otherwise the view would receive its
    // own symbol.
    boost::signals2::shared_connection_block block(m_linkConnection);
    LinkManager::GetInstance().PublishText(m_settings.linkChannel, text);
}

void DecayView::ConnectLink(bool publish)
{
    // Dropped first, so the view never listens on two channels or twice on one. The new connection
    // is made before publishing, because PublishOnOwnChannel has to block it.
    m_linkConnection.disconnect();
    if (m_settings.linkChannel == kLinkChannelNone)
        return;
    m_linkConnection = LinkManager::GetInstance().Connect(
        m_settings.linkChannel, [this](const LinkPayload& payload) { return OnLinkMessage(payload); });
    if (publish && !m_settings.symbol.empty())
        PublishOnOwnChannel(m_settings.symbol);
}

void DecayView::SetLinkChannel(int channel)
{
    // The channel is held twice, in the settings and in the chart state, and both must change
    // together.
    m_settings.linkChannel = channel;
    m_chart.linkChannel = channel;
    GetMainFrameReady();
    if (GetSafeHwnd())
        SetFocus();
    ConnectLink(true);
    if (GetSafeHwnd())
        Invalidate(FALSE);
}

// Stores the option without showing it. A following SetSymbol shows it: at once when that symbol
// is already loaded, otherwise when chain and quote have arrived.
void DecayView::SetInitialOption(std::int32_t expiration, double strike, bool isCall)
{
    m_keepSelection = true;
    m_settings.selectedOptions = {{expiration, strike, isCall, 0}};
    m_settings.selectedOptions.front().color = NextFreeColor();
    m_settings.currentOption = 0;
}

// Empties the view and subscribes to the new symbol's chain and quote. Listeners let go of the old
// chain first, then the subscriptions are dropped, then the new ones are made; OnResults finishes
// the change.
void DecayView::ChangeSymbol()
{
    // Another symbol's values may be narrower: the axes widen again as they draw.
    m_chart.maxScaleLabelWidth = m_chart.scaleLabelWidth;
    if (GetSafeHwnd())
    {
        StartThrobber();
        const std::string title = "Decay: " + m_settings.symbol;
        SetWindowText(title.c_str());
        SetFrameTitle(title.c_str());
    }
    m_curves.ResetSeries();
    // A kept selection belongs to the symbol being loaded, so it survives and is checked against
    // the chain by ApplyKeptSelection.
    if (!m_keepSelection)
    {
        m_settings.selectedOptions.clear();
        m_settings.currentOption = 0;
    }
    ClearReference();

    // Tells the panels to drop the old chain and quote before their subscriptions are released
    // below.
    chainSignal(nullptr);
    selectionQuoteSignal(nullptr, false);
    if (!m_keepSelection)
        selectionSignal(m_settings.selectedOptions);
    symbolSignal(m_settings.symbol);
    if (!m_keepSelection)
        SetSelectedOptions(m_settings.selectedOptions, m_settings.currentOption);

    {
        // `old` takes over the subscriptions and goes at the end of this block, after both handles
        // are null. A callback that still arrives in between matches neither and is ignored.
        FeedSubscriptionSet old(m_feed);
        m_chainSubs.Swap(old);
        m_underlyingQuote.store(nullptr);
        m_chain.store(nullptr);
    }
    m_optionSubs.Clear();
    m_optionQuotes.clear();

    // Both must be cleared by OnResults before an option is selected.
    m_waitingForQuote = true;
    m_waitingForChain = true;
    if (m_feed == nullptr)
        return;
    const auto user = reinterpret_cast<FeedUserWord>(this);
    COptionList* chain = m_feed->GetOptionList(m_settings.symbol);
    CSnapshot* quote = m_feed->GetSnapshot(m_settings.symbol, SNAPSHOT_MODE_STREAMING);
    // Stored before subscribing: the callbacks compare against these handles, and one that came
    // during the subscription would otherwise be dropped.
    m_chain.store(chain);
    m_underlyingQuote.store(quote);
    if (chain != nullptr)
        m_chainSubs.SubscribeOptionList(chain, &DecayView::OnOptionListThunk, user);
    if (quote != nullptr)
        m_chainSubs.SubscribeQuote(quote, &DecayView::OnUnderlyingQuoteThunk, user);
}

// ---------------------------------------------------------------------------
// Selection, reference and series

std::optional<double> DecayView::ReadLastPrice() const
{
    return DecayQuoteValue(m_underlyingQuote.load(), kDecayQuoteLast);
}

int DecayView::DaysUntil(std::int32_t time) const
{
    return DaysBetween(TodayLocal(), time);
}

// Null when the index lies past the end, as it does with an empty selection, so callers must test
// the result.
const SelectedOption* DecayView::CurrentOption() const
{
    const auto& options = m_settings.selectedOptions;
    return m_settings.currentOption < options.size() ? &options[m_settings.currentOption] : nullptr;
}

// Counts as used the colours of the current option and of the models, which are drawn together in
// user-models mode.
COLORREF DecayView::NextFreeColor() const
{
    std::vector<COLORREF> used;
    if (const SelectedOption* current = CurrentOption())
        used.push_back(current->color);
    for (const OptionModel& model : m_settings.models)
        used.push_back(model.color);
    return DecayCommon::FirstFreeColor(used);
}

// An empty answer means no chain or an option the chain does not list; ApplyKeptSelection and
// SetSelectedOptions use it as that test.
std::string DecayView::GetOptionSymbol(std::int32_t expiration, double strike, bool isCall) const
{
    const COptionList* chain = m_chain.load();
    if (chain == nullptr)
        return {};
    const COption* option = chain->FindOption(expiration, strike, isCall);
    return option != nullptr ? option->symbol : std::string();
}

void DecayView::SelectDefaultOption()
{
    const COptionList* chain = m_chain.load();
    const std::optional<double> last = ReadLastPrice();
    // The choice depends on the last price, so nothing is selected until the quote has loaded and
    // has one.
    if (chain == nullptr || !last || !DecayQuoteLoaded(m_underlyingQuote.load()))
        return;
    // An expiration without calls gives no default option.
    const std::optional<DecayOptionChoice> choice = ChooseDefaultDecayOption(*chain, *last, TodayLocal());
    if (!choice)
        return;
    // Emptied before the colour is chosen, so the former option's colour is free again and just
    // the models' colours are avoided.
    m_settings.selectedOptions.clear();
    m_settings.currentOption = 0;
    SelectedOption option{choice->expiration, choice->strike, true, 0};
    option.color = NextFreeColor();
    m_settings.selectedOptions = {option};
    selectionSignal(m_settings.selectedOptions);
    SetSelectedOptions(m_settings.selectedOptions, 0);
}

// Makes `options` the selection and replaces the quote subscriptions. It starts no curve: the new
// quotes mark kOptionQuoteChanged, and OnResults captures the reference and schedules from there.
void DecayView::SetSelectedOptions(const std::vector<SelectedOption>& options, unsigned)
{
    // Several callers pass the member itself, which then needs no copy.
    if (&options != &m_settings.selectedOptions)
        m_settings.selectedOptions = options;
    // The old subscriptions live until this method returns and are passed to SubscribeQuote below,
    // so an option that stays selected is subscribed anew before its old subscription goes.
    FeedSubscriptionSet old(m_feed);
    m_optionSubs.Swap(old);
    // Reference and curves belong to the former selection; a curve kept here would stand beside
    // ones computed from a later price.
    ClearReference();
    m_curves.ResetSeries();
    m_optionQuotes.clear();
    const auto user = reinterpret_cast<FeedUserWord>(this);
    for (const SelectedOption& option : m_settings.selectedOptions)
    {
        const OptionKey key = DecayCommon::KeyOf(option);
        // An option selected twice shares one handle and one subscription.
        if (m_optionQuotes.count(key) != 0)
            continue;
        const std::string symbol = GetOptionSymbol(option.expiration, option.strike, option.isCall);
        // An option without a quote stays selected but gets no volatility; ScheduleMissingSeries
        // then gives it an empty series.
        if (symbol.empty() || m_feed == nullptr)
            continue;
        CSnapshot* handle = m_feed->GetSnapshot(symbol, SNAPSHOT_MODE_STREAMING);
        if (handle == nullptr)
            continue;
        m_optionQuotes.emplace(key, handle);
        m_optionSubs.SubscribeQuote(handle, &DecayView::OnOptionQuoteThunk, user, &old);
    }
    UpdateRanges(false);
}

// With no option handles the second test is true for the empty map, and the underlying alone
// decides.
bool DecayView::AllQuotesLoaded() const
{
    if (!DecayQuoteLoaded(m_underlyingQuote.load()))
        return false;
    return std::all_of(m_optionQuotes.begin(), m_optionQuotes.end(),
                       [](const auto& entry) { return DecayQuoteLoaded(entry.second); });
}

void DecayView::ClearReference()
{
    m_referencePrice = DBL_MIN;
    m_optionVolatility.clear();
}

// Fixes the underlying price and an implied volatility for each option that has a usable price,
// then hands them to the panels. True means that values were captured now; false covers both "not
// possible yet" and "already complete".
bool DecayView::CaptureReference()
{
    if ((m_referencePrice != DBL_MIN && !m_optionVolatility.empty()) || !AllQuotesLoaded())
        return false;
    const std::optional<double> last = ReadLastPrice();
    if (!last)
        return false;
    m_referencePrice = *last;
    // The rate comes in percent: 4.5 becomes 0.045.
    const double rate = GetInterestRatePercent() / 100.0;
    for (const SelectedOption& option : m_settings.selectedOptions)
    {
        const OptionKey key = DecayCommon::KeyOf(option);
        const auto quote = m_optionQuotes.find(key);
        if (quote == m_optionQuotes.end())
            continue;
        const std::optional<double> bid = DecayQuoteValue(quote->second, kDecayQuoteBid);
        const std::optional<double> ask = DecayQuoteValue(quote->second, kDecayQuoteAsk);
        // The middle of bid and ask comes first, so 2.40 and 2.60 give 2.50; then whichever side
        // exists, and the last trade when neither does. An option with none of these is passed
        // over.
        std::optional<double> price;
        if (bid && ask)
            price = (*bid + *ask) / 2.0;
        else if (bid)
            price = bid;
        else if (ask)
            price = ask;
        else
            price = DecayQuoteValue(quote->second, kDecayQuoteLast);
        if (!price)
            continue;
        double volatility = 0.0;
        double delta = 0.0, gamma = 0.0, theta = 0.0, vega = 0.0, rho = 0.0;
        // Solves for the volatility that yields this price. The greeks are by-products the call
        // fills in; they are not kept.
        const int status = CalcImpliedVolatility(
            "a", option.isCall ? "c" : "p", m_referencePrice, option.strike, DaysUntil(option.expiration),
            rate, 0.0, 0.0, *price, &volatility, &delta, &gamma, &theta, &vega, &rho, nullptr);
        // No entry is stored for a failed solution, and the missing entry is what later marks the
        // option as having no curve.
        if (status != 0)
            continue;
        m_optionVolatility.emplace(key, volatility);
    }
    referenceSignal(m_referencePrice, m_optionVolatility);
    if (const SelectedOption* current = CurrentOption(); current != nullptr && m_modelPanel)
    {
        // The model panel works on the current option alone, while the selection panel below gets
        // the whole map.
        const auto volatility = m_optionVolatility.find(DecayCommon::KeyOf(*current));
        if (volatility != m_optionVolatility.end())
        {
            m_modelPanel->SetReferenceValues(m_referencePrice, volatility->second);
            m_modelPanel->Invalidate(FALSE);
        }
    }
    if (m_selectionPanel)
        m_selectionPanel->SetReferenceValues(m_referencePrice, m_optionVolatility);
    m_config.SetUnderlyingPrice(m_referencePrice);
    // Also true when no option gave a volatility. The map is then still empty, so the next option
    // quote leads OnResults to try again.
    return true;
}

// Starts the curves that are wanted but neither computed nor running, so it can be called after
// any change without repeating work. In user-models mode these are the current option and its
// models, otherwise all selected options.
void DecayView::ScheduleMissingSeries()
{
    if (m_settings.selectedOptions.empty())
        return;
    // Captures the reference on the spot if the quotes allow it, and otherwise leaves the curves
    // to a later call.
    if ((m_referencePrice == DBL_MIN || m_optionVolatility.empty()) &&
        !(AllQuotesLoaded() && CaptureReference()))
        return;
    auto& computed = m_curves.Computed();
    auto& display = m_curves.Display();
    auto known = [&](const SeriesKey& key) { return computed.count(key) != 0 || m_curves.IsRunning(key); };
    bool added = false;
    if (m_settings.userModels)
    {
        const SelectedOption* current = CurrentOption();
        if (current == nullptr)
            return;
        const SelectedOption o = *current;
        m_curves.SetModelExpiration(o.expiration);
        const OptionKey k = DecayCommon::KeyOf(o);
        const int days = DaysUntil(o.expiration);
        const auto volatility = m_optionVolatility.find(k);
        if (!known(k) && m_referencePrice != DBL_MIN)
        {
            // An empty series makes the panes write "No Data" in the option's colour instead of
            // leaving it out silently.
            if (volatility == m_optionVolatility.end())
                display[k] = DecayCommon::SeriesValue{o.color, {}, 0, 0};
            else
            {
                m_curves.ScheduleTasks(m_referencePrice, volatility->second, days, o.expiration, o.strike,
                                       o.isCall, k);
                // The subscript also creates the entry if there is none, so `known` finds this
                // series from now on.
                computed[k].color = o.color;
            }
            added = true;
        }
        // Models vary price and volatility but share the current option's expiration, strike and
        // side.
        for (const OptionModel& m : m_settings.models)
        {
            const ModelKey mk = DecayCommon::KeyOf(m);
            if (known(mk) || display.count(mk) != 0)
                continue;
            // Without the option's volatility there is nothing to vary; the model is left for a
            // later call and gets no empty series.
            if (m_referencePrice == DBL_MIN || volatility == m_optionVolatility.end())
                continue;
            const double price = ModelUnderlyingPrice(m_referencePrice, m);
            // The test below is written as a negation so that a price or volatility that is not a
            // number also ends as an empty series.
            const double sigma = ModelVolatility(volatility->second, m);
            // A model typed to a price or volatility of 0 or below has no curve.
            if (!(price > 0.0) || !(sigma > 0.0))
            {
                display[mk] = DecayCommon::SeriesValue{m.color, {}, 0, 0};
                added = true;
                continue;
            }
            m_curves.ScheduleTasks(price, sigma, days, o.expiration, o.strike, o.isCall, mk);
            computed[mk].color = m.color;
            added = true;
        }
    }
    else
    {
        if (m_referencePrice == DBL_MIN)
            return;
        for (const SelectedOption& p : m_settings.selectedOptions)
        {
            const OptionKey key = DecayCommon::KeyOf(p);
            // An option already given an empty series is skipped too, so it is not tried again
            // until the series are reset.
            if (known(key) || display.count(key) != 0)
                continue;
            const auto volatility = m_optionVolatility.find(key);
            if (volatility != m_optionVolatility.end())
            {
                m_curves.ScheduleTasks(m_referencePrice, volatility->second, DaysUntil(p.expiration),
                                       p.expiration, p.strike, p.isCall, key);
                computed[key].color = p.color;
            }
            else
                display[key] = DecayCommon::SeriesValue{p.color, {}, 0, 0};
            added = true;
        }
    }
    // Takes in results that are ready at once and fits the axes to them before painting; the rest
    // arrive through kResultsQueued.
    if (added && m_curves.DrainQueue(TodayLocal()))
    {
        UpdateRanges(true);
        InvalidatePanes(true);
    }
    InvalidatePanes(true);
}

// Replaces the models, drops curves no longer wanted and computes the new ones. A model whose key
// is unchanged keeps its curve and just takes the new colour.
void DecayView::SetModels(const std::vector<OptionModel>& models)
{
    m_settings.models = models;
    PruneSeries();
    for (const OptionModel& m : m_settings.models)
    {
        const SeriesKey key = DecayCommon::KeyOf(m);
        auto computed = m_curves.Computed().find(key);
        if (computed == m_curves.Computed().end())
            continue;
        computed->second.color = m.color;
        // The displayed series holds its own copy of the colour.
        auto shown = m_curves.Display().find(key);
        if (shown != m_curves.Display().end())
            shown->second.color = m.color;
    }
    ScheduleMissingSeries();
    RefreshModelPanel();
}

// Drops series that neither the selection nor the models of the present mode ask for, and cancels
// their calculation.
void DecayView::PruneSeries()
{
    std::set<SeriesKey> wanted;
    if (m_settings.userModels)
    {
        if (const SelectedOption* current = CurrentOption())
            wanted.insert(DecayCommon::KeyOf(*current));
        for (const OptionModel& m : m_settings.models)
            wanted.insert(DecayCommon::KeyOf(m));
    }
    else
        for (const SelectedOption& o : m_settings.selectedOptions)
            wanted.insert(DecayCommon::KeyOf(o));
    // Keys are gathered first because erasing inside the loops would invalidate their iterators. A
    // key found in both maps is listed twice, and its second removal does nothing.
    std::vector<SeriesKey> gone;
    for (const auto& [key, series] : m_curves.Computed())
        if (wanted.count(key) == 0)
            gone.push_back(key);
    for (const auto& [key, series] : m_curves.Display())
        if (wanted.count(key) == 0)
            gone.push_back(key);
    for (const SeriesKey& key : gone)
    {
        m_curves.Computed().erase(key);
        m_curves.Display().erase(key);
        m_curves.CancelSeries(key);
    }
}

void DecayView::SetUserModels(bool on)
{
    if (m_settings.userModels == on)
        return;
    m_settings.userModels = on;
    // The two modes show different sets of series, so nothing is carried over.
    m_curves.ResetSeries();
    if (on)
    {
        if (m_settings.models.empty())
            AddDefaultModel();
        else
            modelsSignal(m_settings.models);
    }
    // The reference is taken afresh, so the new mode starts from current quotes. If they are not
    // loaded, OnResults captures it later.
    ClearReference();
    if (CaptureReference())
        ScheduleMissingSeries();
    // The panels are shown or hidden before Relayout places them beside or above the plots.
    ShowModeWindows();
    Relayout();
}

// Recomputes all curves from the quotes of this moment. If a quote is not loaded, the view stays
// without a reference until OnResults captures one.
void DecayView::ResetReference()
{
    m_curves.ResetSeries();
    ClearReference();
    if (CaptureReference())
        ScheduleMissingSeries();
}

void DecayView::AddDefaultModel()
{
    // The panel shows models against the reference, so none is added before one exists. OnResults
    // calls again with the next option quote.
    const bool present = m_referencePrice != DBL_MIN && !m_optionVolatility.empty();
    if (!present && !(AllQuotesLoaded() && CaptureReference()))
        return;
    m_settings.models.clear();
    m_settings.models.push_back({false, 0.0, 0.0, NextFreeColor()});
    modelsSignal(m_settings.models);
    // A copy is passed because SetModels assigns its argument to the very member it would come
    // from.
    SetModels(std::vector<OptionModel>(m_settings.models));
}

// Recomputes just the marked stretch of the displayed series; the curves themselves stay.
void DecayView::SetSweetSpot(DecayCommon::SweetSpot mode)
{
    m_settings.sweetSpot = mode;
    m_curves.SetSweetSpotMode(mode);
    // The keys are copied so that ComputeSweetSpot may change the series map without disturbing
    // the walk.
    std::vector<SeriesKey> keys;
    for (const auto& [key, series] : m_curves.Display())
        keys.push_back(key);
    for (const SeriesKey& key : keys)
        m_curves.ComputeSweetSpot(key);
    for (const PaneEntry& entry : m_panes)
        if (entry.pane && entry.pane->GetSafeHwnd())
            entry.pane->Invalidate(TRUE);
}

// Fits the time axis to the days the series cover and each value scale to the range of its pane's
// data type. `force` sets the time span even when the last day is today.
void DecayView::UpdateRanges(bool force)
{
    if (m_settings.selectedOptions.empty())
        return;
    const std::int32_t today = TodayLocal();
    const DecayRanges ranges = m_curves.ComputeRanges(today);
    if ((force || today != ranges.last) && m_timeAxis)
    {
        const bool showsValue = std::any_of(
            m_panes.begin(), m_panes.end(),
            [](const PaneEntry& e) { return e.pane && e.pane->GetDataType() == DecayCommon::OptionValue; });
        // The last day itself is included only when some pane plots option value. With an
        // expiration 30 days off the span is 30 days with such a pane and 29 without.
        m_timeAxis->SetSpan(today, showsValue ? ranges.last : ranges.last - SECONDS_PER_DAY);
        m_timeAxis->FitSpacing();
        if (m_timeAxis->GetSafeHwnd())
            m_timeAxis->Invalidate(FALSE);
    }
    for (PaneEntry& entry : m_panes)
    {
        // The type indexes the range arrays, so an entry without a pane or with a type outside
        // them is skipped.
        const int type = entry.pane ? entry.pane->GetDataType() : -1;
        if (type < 0 || type >= DecayCommon::kDataTypeCount)
            continue;
        const double low = ranges.minimum[type];
        const double high = ranges.maximum[type];
        // An empty span has no scale to draw on, forced or not.
        if (low == high)
            continue;
        entry.scale->SetRange(high, low);
    }
    for (PaneEntry& entry : m_panes)
        if (entry.valueAxis && entry.valueAxis->GetSafeHwnd())
        {
            entry.valueAxis->UpdateWidth();
            entry.valueAxis->Invalidate(FALSE);
        }
}

// With `update` the panes paint before the call returns instead of at the next paint message; the
// time axis is just invalidated.
void DecayView::InvalidatePanes(bool update)
{
    for (PaneEntry& entry : m_panes)
    {
        if (!entry.pane || !entry.pane->GetSafeHwnd())
            continue;
        entry.pane->Invalidate(FALSE);
        if (update)
            entry.pane->UpdateWindow();
    }
    if (m_timeAxis && m_timeAxis->GetSafeHwnd())
        m_timeAxis->Invalidate(FALSE);
}

// ---------------------------------------------------------------------------
// Settings

void DecayView::SaveSettings(CFlexiStore& store)
{
    // Types and shares live in the panes while the view runs, so the saved list is rebuilt from
    // them here.
    m_settings.panes.clear();
    for (const PaneEntry& entry : m_panes)
        m_settings.panes.push_back({entry.pane->GetDataType(), entry.share});
    store.BeginGroup();
    SavePlacement(store);
    WriteDecaySettings(m_settings, store);
    store.EndGroup();
}

void DecayView::LoadSettings(CFlexiStore& store, int flag)
{
    store.BeginGroup();
    // Placement comes before the settings, in the order in which SaveSettings wrote them.
    LoadPlacement(store);
    ReadDecaySettings(m_settings, store);
    store.EndGroup();
    ApplySettings(flag != 0, true);
}

// Brings the window, the panels and the curves in line with m_settings. The settings must have
// been read already; it can run before the window exists and then skips the panes.
void DecayView::ApplySettings(bool reloadSymbol, bool publish)
{
    m_chart.linkChannel = m_settings.linkChannel;
    ConnectLink(publish);
    m_curves.SetSweetSpotMode(m_settings.sweetSpot);
    m_config.SetUserModelsCheck(m_settings.userModels);
    m_config.SetSweetSpotSelection(m_settings.sweetSpot);
    if (m_settings.userModels)
    {
        // Makes OnResults send the models to the panel once the reference is captured.
        m_modelsChanged = true;
        SetModels(std::vector<OptionModel>(m_settings.models));
    }
    ShowModeWindows();
    if (reloadSymbol && !m_settings.symbol.empty())
    {
        // Without this ChangeSymbol would clear the saved options before the chain could confirm
        // them.
        m_keepSelection = true;
        ChangeSymbol();
    }
    const std::vector<DecayPaneSetting> saved = m_settings.panes;
    if (GetSafeHwnd())
    {
        RemoveAllPanes();
        for (std::size_t i = 0; i < saved.size(); ++i)
            AddPane(i, saved[i].dataType);
        // Set after all panes exist, since each AddPane call rescales the shares of the panes
        // before it.
        for (std::size_t i = 0; i < saved.size() && i < m_panes.size(); ++i)
            m_panes[i].share = saved[i].share;
        Relayout();
        SetFrameTitle(nullptr);
    }
}

// ---------------------------------------------------------------------------
// Window

int DecayView::OnCreate(LPCREATESTRUCT cs)
{
    // Lets the Tab key move into the controls of the child panels.
    ModifyStyleEx(0, WS_EX_CONTROLPARENT);
    if (CBaseChartWnd::OnCreate(cs) == -1)
        return -1;
    m_dropTarget = std::make_unique<DecayDropTarget>(this);
    m_dropTarget->Register(this);

    // The hover day of a plot pane returns here by broadcast, as do those of other charts. A
    // repaint follows only when the day has changed.
    m_connections.emplace_back(ChartCursorTimeSignal().connect(
        [this](std::int32_t time)
        {
            if (m_timeAxis && m_timeAxis->SetHoverTime(time))
                InvalidatePanes(false);
        }));
    m_connections.emplace_back(m_chart.changed.connect([] { GetMainFrameReady(); }));
    m_connections.emplace_back(m_chart.scaleChanged.connect(
        [this](CVerticalPriceScale*)
        {
            InvalidatePanes(false);
            GetMainFrameReady();
        }));
    m_connections.emplace_back(GetMXVisualManager()->SchemeChanged.connect(
        [this]
        { RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN); }));
    // Greeks such as "-0.0500" are wider than the sample price the axes start from: an axis
    // that drew a wider label widens the column, or its labels are cut.
    m_chart.scaleWidthCallback = [this]
    {
        CRect client;
        GetClientRect(&client);
        Layout(client.Width(), client.Height());
        Invalidate(FALSE);
    };

    m_header = std::make_unique<DlgSymbolHeader>(
        symbolSignal, headerQuoteSignal, [this](std::string& symbol) { OnSymbolEntered(symbol); },
        [](bool) { return true; }, this);
    // Without a header window the pointer is dropped, and Layout gives its space to the rest.
    if (m_header->Create(DlgSymbolHeader::kTemplateId, this))
        m_header->ShowWindow(SW_SHOW);
    else
        m_header.reset();

    if (m_config.Create(CDlgDecayConfig::kTemplateId, this))
    {
        m_config.SetUserModelsCheck(m_settings.userModels);
        m_config.SetSweetSpotSelection(m_settings.sweetSpot);
        m_config.ShowWindow(SW_SHOW);
    }

    CreatePanels();

    // Must exist before the first AddPane, because a pane receives the shared pointer when it is
    // constructed.
    m_timeAxis = std::make_shared<DecayTimeScalePane>(&m_chart);
    m_timeAxis->Create(nullptr, "TimeScale", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
                       CRect(0, 0, 100, 20), this, kTimeAxisId);

    const std::vector<DecayPaneSetting> saved = m_settings.panes;
    for (std::size_t i = 0; i < saved.size(); ++i)
        AddPane(i, saved[i].dataType);
    // Applied after the loop because AddPane has just spread the shares evenly.
    for (std::size_t i = 0; i < saved.size() && i < m_panes.size(); ++i)
        m_panes[i].share = saved[i].share;
    ConnectLink(true);
    return 0;
}

void DecayView::OnDestroy()
{
    // The callback, the feed, the curve engine and the signals are cut off before the base class
    // tears the window down, so none of them reaches a window that is going.
    m_chart.scaleWidthCallback = nullptr;
    m_chainSubs.Clear();
    m_optionSubs.Clear();
    m_curves.Shutdown();
    m_connections.clear();
    m_linkConnection.disconnect();
    if (m_dropTarget)
        m_dropTarget->Revoke();
    CBaseChartWnd::OnDestroy();
}

LRESULT DecayView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kResultsMessage)
    {
        OnResults();
        return 0;
    }
    // Posted by RemovePane, so this runs after the handler that asked for the removal has
    // returned.
    if (message == kRetireMessage)
    {
        DestroyRetired();
        return 0;
    }
    return CBaseChartWnd::WindowProc(message, wParam, lParam);
}

void DecayView::DrawPane(CDC* dc)
{
    CRect client;
    GetClientRect(&client);
    dc->FillSolidRect(&client, GetColorScheme().band0);
    if (!m_panes.empty())
    {
        const int width = ValueAxisWidth();
        const int height = m_chart.timeAxisHeight;
        // The corner below the value axes and right of the time axis belongs to no child window.
        dc->FillSolidRect(m_chartRect.right - width, m_chartRect.bottom - height, width, height,
                          m_chart.GetColors().chartBackground);
    }
}

void DecayView::OnGetMinMaxInfo(MINMAXINFO* info)
{
    CBaseChartWnd::OnGetMinMaxInfo(info);
    // Set after the base class has filled the structure, so that this minimum wins.
    info->ptMinTrackSize = CPoint(244, 200);
}

CBrush* DecayView::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor)
{
    return ThemedCtlColor(dc, wnd, ctlColor);
}

// Builds a pane with its own value axis and scale, wires it to the view and inserts it at `index`,
// or at the end when the index is larger. The caller runs the layout afterwards.
void DecayView::AddPane(std::size_t index, int dataType)
{
    PaneEntry entry;
    entry.valueAxis = std::make_shared<CPriceScalePane>(&m_chart, 0);
    entry.scale = std::make_shared<ValueScale>();
    entry.scale->SetRange(1.0, -1.0);
    entry.scale->formatCode = 4;
    entry.scale->autoScale = false;
    entry.scale->AddBadge(0.0, 4, RGB(255, 255, 255), RGB(0, 0, 0));
    // The axis gets a plain pointer while the entry owns the scale; DestroyRetired therefore
    // clears the axis before the entry goes.
    entry.valueAxis->GetAxis().AddScale(entry.scale.get());
    entry.pane = std::make_shared<DecayPane>(
        dataType, [this] { return GetDisplaySeries(); }, [this] { UpdateRanges(true); },
        [this](DecayPane* pane, int type) { AddPaneAfter(pane, type); },
        [this](DecayPane* pane) { OnRemovePane(pane); }, [this] { return CanRemovePane(); }, entry.valueAxis,
        m_timeAxis, &m_chart);
    if (GetSafeHwnd())
    {
        entry.valueAxis->Create(nullptr, "valueScalePane", WS_CHILD | WS_VISIBLE, CRect(0, 0, 10, 10), this,
                                1);
        if (CFont* font = SharedUiFont())
            entry.valueAxis->SetFont(font);
        entry.pane->Create(nullptr, "DecayPane", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
                           CRect(0, 0, 10, 10), this, 2);
    }
    const double n = static_cast<double>(m_panes.size());
    // The new pane takes an equal part and the others shrink to make room: 0.6 and 0.4 become 0.4
    // and 0.267 beside a new 0.333, and the sum stays 1.
    entry.share = 1.0 / (n + 1.0);
    for (PaneEntry& existing : m_panes)
        existing.share *= 1.0 - 1.0 / (n + 1.0);
    const std::size_t at = std::min(index, m_panes.size());
    m_panes.insert(m_panes.begin() + static_cast<std::ptrdiff_t>(at), std::move(entry));
}

void DecayView::AddPaneAfter(DecayPane* pane, int dataType)
{
    for (std::size_t i = 0; i < m_panes.size(); ++i)
        if (m_panes[i].pane.get() == pane)
        {
            AddPane(i + 1, dataType);
            break;
        }
    Relayout();
}

// Takes the pane out of the layout at once but keeps its objects alive in m_retired until the
// posted message destroys them.
void DecayView::RemovePane(std::size_t index)
{
    if (index >= m_panes.size())
        return;
    PaneEntry removed = std::move(m_panes[index]);
    m_panes.erase(m_panes.begin() + static_cast<std::ptrdiff_t>(index));
    if (!m_panes.empty())
    {
        // The freed share is split evenly: removing 0.2 from 0.5, 0.3 and 0.2 leaves 0.6 and 0.4.
        // The last pane takes what is missing to 1, which absorbs rounding.
        const double add = removed.share / static_cast<double>(m_panes.size());
        double sum = 0.0;
        for (std::size_t i = 0; i + 1 < m_panes.size(); ++i)
        {
            m_panes[i].share += add;
            sum += m_panes[i].share;
        }
        m_panes.back().share = 1.0 - sum;
    }
    // The windows may be running the handler that asked for this: they are
    // hidden now and destroyed once that handler has returned.
    if (removed.pane && removed.pane->GetSafeHwnd())
        removed.pane->ShowWindow(SW_HIDE);
    if (removed.valueAxis && removed.valueAxis->GetSafeHwnd())
        removed.valueAxis->ShowWindow(SW_HIDE);
    m_retired.push_back(std::move(removed));
    if (GetSafeHwnd())
        PostMessage(kRetireMessage);
}

void DecayView::OnRemovePane(DecayPane* pane)
{
    for (std::size_t i = 0; i < m_panes.size(); ++i)
        if (m_panes[i].pane.get() == pane)
        {
            RemovePane(i);
            break;
        }
    Relayout();
}

void DecayView::RemoveAllPanes()
{
    while (!m_panes.empty())
        RemovePane(m_panes.size() - 1);
}

void DecayView::DestroyRetired()
{
    std::vector<PaneEntry> retired;
    // The member is emptied first, so a pane retired while these windows are being destroyed goes
    // into a fresh list.
    retired.swap(m_retired);
    for (PaneEntry& entry : retired)
    {
        // The axis points at a scale the entry owns. Once cleared, a late paint finds no scale and
        // DecayPane::YOf answers 0.
        if (entry.valueAxis)
            entry.valueAxis->GetAxis().ClearScales();
        if (entry.pane && entry.pane->GetSafeHwnd())
            entry.pane->DestroyWindow();
        if (entry.valueAxis && entry.valueAxis->GetSafeHwnd())
            entry.valueAxis->DestroyWindow();
    }
}

void DecayView::Relayout()
{
    if (!GetSafeHwnd())
        return;
    CRect client;
    GetClientRect(&client);
    Layout(client.Width(), client.Height());
    Invalidate(FALSE);
}

int DecayView::ValueAxisWidth() const
{
    // Grows when an axis has drawn a wider label; ChangeSymbol sets it back.
    return std::max(m_chart.scaleLabelWidth, m_chart.maxScaleLabelWidth);
}

void DecayView::OnSize(UINT type, int cx, int cy)
{
    CBaseChartWnd::OnSize(type, cx, cy);
    Layout(cx, cy);
}

// Stacks header, settings bar, panels and plots from the top, with the time axis along the bottom
// and the value axes on the right. Every part that failed to be created is skipped and takes no
// space.
void DecayView::Layout(int cx, int cy)
{
    m_chartRect = CRect(0, 0, cx, cy);
    int y = 0;
    if (m_header)
    {
        CRect headerRect;
        m_header->GetClientRect(&headerRect);
        m_header->MoveWindow(0, 0, cx, headerRect.Height());
        y += headerRect.Height();
    }
    if (m_config.GetSafeHwnd())
    {
        CRect barRect;
        m_config.GetClientRect(&barRect);
        m_config.MoveWindow(0, y, cx, barRect.Height());
        y += barRect.Height();
    }
    // In user-models mode this call also moves the left edge of m_chartRect, so the plots can be
    // placed only afterwards.
    y = LayoutPanels(cx, cy, y);
    m_chartRect.top = y;
    if (m_panes.empty())
        return;
    const int axisWidth = ValueAxisWidth();
    const int axisHeight = m_chart.timeAxisHeight;
    if (m_chartRect.Width() < axisWidth)
        m_chartRect.right = m_chartRect.left + axisWidth;
    if (m_timeAxis && m_timeAxis->GetSafeHwnd())
        m_timeAxis->MoveWindow(m_chartRect.left, m_chartRect.bottom - axisHeight,
                               std::max(0, m_chartRect.Width() - axisWidth), axisHeight);
    const int n = static_cast<int>(m_panes.size());
    // The height shared by the panes, without the gaps between them. OnMouseMove repeats this
    // formula to turn pixels into shares, so the two must stay alike.
    const int available = std::max(0, m_chartRect.bottom - axisHeight - y - (n - 1) * kPaneGap);
    const int plotWidth = std::max(0, m_chartRect.Width() - axisWidth);
    for (int i = 0; i < n; ++i)
    {
        PaneEntry& entry = m_panes[static_cast<std::size_t>(i)];
        int height = static_cast<int>(available * entry.share);
        // The last pane takes the rest, which makes up for cut-off fractions: 500 pixels in three
        // equal shares give 166, 166 and 168.
        if (i == n - 1)
            height = std::max(0, m_chartRect.bottom - axisHeight - y);
        if (entry.pane && entry.pane->GetSafeHwnd())
            entry.pane->MoveWindow(m_chartRect.left, y, plotWidth, height);
        if (entry.valueAxis && entry.valueAxis->GetSafeHwnd())
            entry.valueAxis->MoveWindow(m_chartRect.left + plotWidth, y, axisWidth, height);
        y += height + kPaneGap;
    }
    UpdateRanges(false);
}

int DecayView::HitSplitter(int y) const
{
    // Starts at 1 because the first pane has none above it to trade height with. The answer is the
    // index of the pane below the splitter, and -1 means none.
    for (std::size_t i = 1; i < m_panes.size(); ++i)
    {
        const auto& pane = m_panes[i].pane;
        if (!pane || !pane->GetSafeHwnd())
            continue;
        CRect rect;
        pane->GetWindowRect(&rect);
        ScreenToClient(&rect);
        if (y < rect.top && y > rect.top - kSplitterBand)
            return static_cast<int>(i);
    }
    return -1;
}

void DecayView::OnLButtonDown(UINT flags, CPoint point)
{
    const int index = HitSplitter(point.y);
    if (index < 0)
    {
        CBaseChartWnd::OnLButtonDown(flags, point);
        return;
    }
    CRect rect;
    m_panes[static_cast<std::size_t>(index)].pane->GetWindowRect(&rect);
    // Capture keeps the moves coming while the pointer is over a child pane or outside the window.
    SetCapture();
    m_dragPane = index;
    m_dragHeight = rect.Height();
    m_dragStartY = point.y;
    m_dragLastY = point.y;
}

void DecayView::OnMouseMove(UINT flags, CPoint point)
{
    if (m_dragPane < 0 || point.y == m_dragLastY)
    {
        CBaseChartWnd::OnMouseMove(flags, point);
        return;
    }
    const auto lower = static_cast<std::size_t>(m_dragPane);
    const std::size_t upper = lower - 1;
    CRect upperRect;
    m_panes[upper].pane->GetWindowRect(&upperRect);
    // The lower pane's height is measured from the start of the drag, so rounding does not add up.
    // Started at 200 high and y 300, a pointer at 280 gives 220; with 500 available the share is
    // 0.44.
    const int newHeight = m_dragHeight + m_dragStartY - point.y;
    const int upperHeight = upperRect.Height() + (point.y - m_dragLastY);
    // A step that would leave either pane 7 pixels or less is not applied.
    if (newHeight > 7 && upperHeight > 7)
    {
        const int n = static_cast<int>(m_panes.size());
        const int available =
            m_chartRect.bottom - m_chart.timeAxisHeight - m_chartRect.top - (n - 1) * kPaneGap;
        if (available > 0)
        {
            const double sum = m_panes[upper].share + m_panes[lower].share;
            m_panes[lower].share = static_cast<double>(newHeight) / available;
            // The two shares keep their sum, so the other panes do not move.
            m_panes[upper].share = sum - m_panes[lower].share;
            Relayout();
        }
    }
    m_dragLastY = point.y;
}

void DecayView::OnLButtonUp(UINT flags, CPoint point)
{
    if (m_dragPane >= 0)
    {
        m_dragPane = -1;
        ReleaseCapture();
        return;
    }
    CBaseChartWnd::OnLButtonUp(flags, point);
}

BOOL DecayView::OnSetCursor(CWnd* wnd, UINT hitTest, UINT message)
{
    CPoint point;
    GetCursorPos(&point);
    ScreenToClient(&point);
    // Also true during a drag, when the pointer may run ahead of the splitter.
    if (m_dragPane >= 0 || HitSplitter(point.y) >= 0)
    {
        SetCursor(LoadCursor(nullptr, IDC_SIZENS));
        return TRUE;
    }
    return CBaseChartWnd::OnSetCursor(wnd, hitTest, message);
}

// ---------------------------------------------------------------------------
// Panels

void DecayView::CreatePanels()
{
    CFont* bold = &GetPrivateFonts().font10Bold;
    TEXTMETRIC metrics{};
    GetFontMetrics(bold, &metrics);
    m_labelHeight = std::abs(static_cast<int>(metrics.tmHeight));
    // Without WS_VISIBLE: ShowModeWindows shows the labels when user models are on.
    const DWORD labelStyle = WS_CHILD | SS_CENTERIMAGE;
    m_selectionLabel.Create("Selected Stock and Option Information", labelStyle, CRect(0, 0, 10, 10), this);
    m_modelsLabel.Create("User Models", labelStyle, CRect(0, 0, 10, 10), this);
    for (CStatic* label : {&m_selectionLabel, &m_modelsLabel})
        if (label->GetSafeHwnd())
            label->SetFont(bold);

    m_selectionPanel = std::make_shared<OptionSelectionPanelDecay>(
        selectionQuoteSignal, chainSignal, selectionSignal,
        [this](const std::vector<SelectedOption>& options, unsigned index)
        { SetSelectedOptions(options, index); },
        [this] { Relayout(); }, [this] { ResetReference(); });
    // A panel that could not be created is dropped, and the code that uses it tests the pointer.
    if (!m_selectionPanel->Create(nullptr, "OptionSelectionPanelDecay",
                                  WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, CRect(0, 0, 100, 33), this,
                                  kSelectionPanelId))
        m_selectionPanel.reset();

    m_modelPanel = std::make_shared<DecayModelPanel>(
        modelsSignal, [this](const std::vector<OptionModel>& models) { SetModels(models); });
    if (!m_modelPanel->Create(nullptr, "DecayModelPanel", WS_CHILD | WS_CLIPCHILDREN, CRect(0, 0, 100, 100),
                              this, kModelPanelId))
        m_modelPanel.reset();
    else if (!m_settings.models.empty())
        modelsSignal(m_settings.models);
    ShowModeWindows();
}

void DecayView::RefreshModelPanel()
{
    if (m_modelPanel && m_modelPanel->GetSafeHwnd())
        m_modelPanel->Layout();
}

void DecayView::ShowModeWindows()
{
    const bool on = m_settings.userModels;
    for (CStatic* label : {&m_selectionLabel, &m_modelsLabel})
        if (label->GetSafeHwnd())
            label->ShowWindow(on ? SW_SHOW : SW_HIDE);
    if (m_modelPanel && m_modelPanel->GetSafeHwnd())
        m_modelPanel->ShowWindow(on ? SW_SHOW : SW_HIDE);
    // Called on a real change only, so repeated calls do not set the panel's mode again.
    if (m_selectionPanel && m_selectionPanel->IsUserModelsMode() != on)
        m_selectionPanel->SetUserModelsMode(on);
}

// The panels between the settings bar and the plots: beside the plots in
// user-models mode, above them otherwise. Answers the plots' upper edge.
int DecayView::LayoutPanels(int cx, int cy, int y)
{
    if (!m_selectionPanel || !m_selectionPanel->GetSafeHwnd())
        return y;
    if (m_settings.userModels)
    {
        // The 4 pixels also lower the plots, since this y is returned as their upper edge.
        y += 4;
        int width = m_selectionPanel->GetPreferredWidth();
        if (m_modelPanel)
            width = std::max(width, m_modelPanel->GetPreferredWidth());
        const int labelHeight = m_labelHeight + 7;
        if (m_selectionLabel.GetSafeHwnd())
            m_selectionLabel.MoveWindow(0, y, width, labelHeight);
        const int panelTop = y + labelHeight;
        const int panelHeight = m_selectionPanel->GetPreferredHeight(width);
        m_selectionPanel->MoveWindow(0, panelTop, width, panelHeight);
        // With y 64 after the margin, labels 23 high and a selection panel of 80, the panel starts
        // at 87, the second label at 177 and the model panel at 200, from where it fills the
        // height down to `cy`.
        const int modelsTop = panelTop + panelHeight + 10;
        if (m_modelsLabel.GetSafeHwnd())
            m_modelsLabel.MoveWindow(0, modelsTop, width, labelHeight);
        if (m_modelPanel && m_modelPanel->GetSafeHwnd())
            m_modelPanel->MoveWindow(0, modelsTop + labelHeight, width,
                                     std::max(0, cy - modelsTop - labelHeight));
        // The plots start 8 pixels right of the wider of the two panels.
        m_chartRect.left = width + 8;
        return y;
    }
    const int height = m_selectionPanel->GetPreferredHeight(cx);
    m_selectionPanel->MoveWindow(0, y, cx, height);
    return y + height;
}
