/*
 * Runs the option skew window: it follows a symbol, collects its quote, option chain and
 * volatility record, and keeps the plotted points supplied with values. Callbacks store their
 * results under m_lock, add bits to m_pending and post a message; OnPendingWork then does the work
 * on the UI thread. RefreshChain turns the chain into a table and default lines, RebuildPoints
 * selects points and subscribes their valuations, and MergeValues brings in results and rescales.
 * Signals carry state to the header and settings dialogs. Handles and requests are released
 * outside m_lock, because their callbacks take it.
 */
#include "views/optionskew/OptionSkewView.h"

#include "chart/PriceScalePane.h"
#include "chart/ViewShell.h"
#include "core/data/DataFeed.h"
#include "core/data/OptionList.h"
#include "core/data/OptionTable.h"
#include "core/data/SymbolHistory.h"
#include "core/links/LinkManager.h"
#include "core/store/FlexiStore.h"
#include "core/util/DateTime.h"
#include "core/util/WindowText.h"
#include "dataservice/DataServiceClient.h"
#include "options/headers/DlgSymbolHeaderButtons.h"
#include "options/lists/OptionListIndexed.h"
#include "options/pricing/IVTracker.h"
#include "options/spread/OptionSpread.h"
#include "platform/menus/MenuAccelerators.h"
#include "platform/paint/Dc.h"
#include "platform/window/Application.h"
#include "platform/window/DragDrop.h"
#include "platform/window/NonClient.h"
#include "ui/controls/Button.h"
#include "ui/controls/ControlFonts.h"
#include "ui/controls/ToolTipText.h"
#include "ui/theme/DrawUtils.h"
#include "ui/theme/VisualManager.h"
#include "views/optionskew/DlgStrikeSkew.h"
#include "views/optionskew/OptionSkewPanes.h"

#include <boost/signals2/shared_connection_block.hpp>

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <iterator>
#include <mutex>
#include <utility>

namespace optionskewview_detail
{
constexpr UINT kStrikeAxisId = 3;
constexpr UINT kValueAxisId = 4;
constexpr UINT kPlotId = 6;
constexpr DWORD kPaneStyle = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
constexpr std::array<COLORREF, 7> kPalette{RGB(204, 51, 51),  RGB(51, 102, 204), RGB(51, 204, 51),
                                           RGB(204, 51, 204), RGB(51, 204, 204), RGB(51, 51, 204),
                                           RGB(204, 127, 51)};

// A volatility of the record in percent; missing values count as none.
double Percent(double value)
{
    // DBL_MIN is a finite number, so the isfinite test alone would let this marker for a missing
    // value through.
    return value == DBL_MIN || !std::isfinite(value) ? 0.0 : value;
}

// The process-wide data service: a loader run as a chore of the request collection.
std::shared_ptr<void> RunVolatilityLoader(const SymbolHeaderRequest& request,
                                          HistoricalVolatilityLoader::Completion completion,
                                          HistoricalVolatilityLoader::MessageFunction error)
{
    // The runner receives the shared loader, while the caller gets a separate handle to it.
    // Dropping that handle disarms the request, so the caller must keep it for as long as it wants
    // the reply.
    auto loader =
        std::make_shared<HistoricalVolatilityLoader>(request, std::move(completion), std::move(error));
    std::shared_ptr<void> handle = HistoricalVolatilityLoader::MakeDisarmHandle(loader);
    RequestRunner(loader.get(), loader).Run();
    return handle;
}

std::function<OptionSkewView::Services()>& ServicesSource()
{
    // A local static is built on first use, so the source can be set before any view exists. The
    // reference returned lets SetServicesSource assign to it.
    static std::function<OptionSkewView::Services()> source;
    return source;
}

OptionSkewView::Services DefaultServices()
{
    // An installed source replaces all the services together; the defaults are not mixed in.
    if (ServicesSource())
        return ServicesSource()();
    return OptionSkewView::Services{GetDataFeed(), &GetOptionValueWorkerQueue(), &RunVolatilityLoader, {}};
}

// The tooltip of a zoom command, else null.
const char* ZoomTipText(int id)
{
    switch (id)
    {
    case OptionSkewView::kZoomInCommand:
        return "Zoom In";
    case OptionSkewView::kZoomOutCommand:
        return "Zoom Out";
    default:
        return nullptr;
    }
}

// With the view lock held: adds the bits; true when the word was empty, so the caller posts.
bool AddPending(int& pending, int bits)
{
    // With the word at 0, adding the quote bit returns true and one message is posted. A chain bit
    // added before that message is handled returns false, and the same message serves both.
    const bool wasEmpty = pending == 0;
    pending |= bits;
    return wasEmpty;
}

void PostPending(CWnd& view)
{
    if (view.GetSafeHwnd() != nullptr)
        view.PostMessage(OptionSkewView::kPendingMessage);
}

// Drops of text on the view set the symbol.
class SkewDropTarget : public CDropTarget
{
public:
    // The view owns this target and revokes it in OnDestroy, so a plain pointer back to the view
    // is enough.
    explicit SkewDropTarget(OptionSkewView* view) : m_view(view) {}
    DROPEFFECT OnDragEnter(CWnd*, const CDropData& data, DWORD, CPoint) override
    {
        return data.HasText() ? DROPEFFECT_COPY : DROPEFFECT_NONE;
    }
    DROPEFFECT OnDragOver(CWnd* wnd, const CDropData& data, DWORD keys, CPoint point) override
    {
        return OnDragEnter(wnd, data, keys, point);
    }
    BOOL OnDrop(CWnd*, const CDropData& data, DROPEFFECT, CPoint) override
    {
        if (!data.HasText())
            return FALSE;
        m_view->OnDroppedText(data.text);
        return TRUE;
    }

private:
    OptionSkewView* m_view;
};
} // namespace optionskewview_detail

// Views read the source when they are constructed, so a new source affects later views and leaves
// existing ones with the services they have.
void OptionSkewView::SetServicesSource(std::function<Services()> source)
{
    optionskewview_detail::ServicesSource() = std::move(source);
}

OptionSkewView::OptionSkewView(int linkChannel)
    : OptionSkewView(linkChannel, optionskewview_detail::DefaultServices())
{
    // The worker is needed only for the process-wide queue. A view given another tracker by an
    // installed source does not start it.
    if (m_services.valuations == &GetOptionValueWorkerQueue())
        StartOptionValueWorker();
}

// m_subscriptions is built from m_services.feed. Members are initialised in the order of their
// declaration, so m_services has to be declared before it in the class.
OptionSkewView::OptionSkewView(int linkChannel, Services services)
    : m_services(std::move(services)), m_model(linkChannel), m_chart(linkChannel, 0, nullptr, 0),
      m_subscriptions(m_services.feed)
{
    m_viewKind = kViewKind;
    m_palette = optionskewview_detail::kPalette;
}

OptionSkewView::~OptionSkewView()
{
    // No valuation, quote or chain callback reaches the view once these are gone.
    ReleaseValuationHandles();
    m_subscriptions.Clear();
    // The handle is moved out under the lock and released after it, since the request's callbacks
    // take the same lock. OnDestroy follows the same pattern.
    std::shared_ptr<void> request;
    {
        std::lock_guard guard(m_lock);
        request.swap(m_volatilityRequest);
    }
    request.reset();
    m_linkConnection.disconnect();
}

// ---------------------------------------------------------------------------
// Signals bundle

void OptionSkewView::BindMarketLockHandler(std::function<void(common_definitions::e_pausestatus_t)>& member)
{
    // The Bind functions each fill one callback member of a dialog with a lambda that holds this
    // view. The view owns the dialogs.
    member = [this](common_definitions::e_pausestatus_t state) { OnMarketLock(state); };
}

void OptionSkewView::BindSkewTypeHandler(std::function<void(common_definitions::e_skewtype_t)>& member)
{
    member = [this](common_definitions::e_skewtype_t type) { OnSkewTypeChanged(type); };
}

void OptionSkewView::BindDefaultHvHandler(std::function<void(common_definitions::defaulthvchangehint_t,
                                                             double, const bool&, const CPoint&)>& member)
{
    member = [this](common_definitions::defaulthvchangehint_t code, double value, const bool&, const CPoint&)
    { OnDefaultHvChosen(code, value); };
}

void OptionSkewView::BindLoadButtonHandler(std::function<bool(bool)>& member, editsreason_t)
{
    // The load button is answered with true and nothing else happens; neither the flag nor the
    // reason is used.
    member = [](bool) { return true; };
}

void OptionSkewView::BindSymbolHandler(std::function<void(std::string&)>& member)
{
    member = [this](std::string& symbol) { OnSymbolEntered(symbol); };
}

void OptionSkewView::BindSettingsHandler(std::function<void(DlgStrikeSkewData&)>& member)
{
    member = [this](DlgStrikeSkewData& record) { OnSettingsChanged(record); };
}

// ---------------------------------------------------------------------------
// Creation and layout

int OptionSkewView::OnCreate(LPCREATESTRUCT cs)
{
    if (CBaseChartWnd::OnCreate(cs) == -1)
        return -1;
    // Lets keyboard navigation descend into the child dialogs instead of stopping at this window.
    ModifyStyleEx(0, WS_EX_CONTROLPARENT);
    m_chart.RebuildFonts();
    m_dropTarget = std::make_unique<optionskewview_detail::SkewDropTarget>(this);
    m_dropTarget->Register(this);
    m_connections.emplace_back(m_chart.changed.connect([] { GetMainFrameReady(); }));
    // A change of range refits the plot and paints it at once. The window type is left out of the
    // refit, as in SetSymbol and LoadSettings.
    m_connections.emplace_back(m_chart.rangeChanged.connect(
        [this]
        {
            if (m_model.GetActiveType() != common_definitions::skewWindow)
                ResetPlotScale();
            RedrawPanes(true);
        }));
    m_connections.emplace_back(m_chart.scaleChanged.connect(
        [this](CVerticalPriceScale*)
        {
            RedrawPanes(true);
            GetMainFrameReady();
        }));
    // The width of the value axis decides where the plot ends and the corner begins, so a new
    // width needs a full layout.
    m_chart.scaleWidthCallback = [this]
    {
        Layout();
        Invalidate(FALSE);
    };
    if (CMXVisualManager* manager = GetMXVisualManager())
        m_connections.emplace_back(manager->SchemeChanged.connect(
            [this]
            {
                RecolourResetButton();
                if (GetSafeHwnd() != nullptr)
                    RedrawWindow(nullptr, nullptr, RDW_FRAME | RDW_ALLCHILDREN | RDW_ERASE | RDW_INVALIDATE);
            }));
    CreateChildren();
    return 0;
}

// Builds the two dialogs, the axes, the plot and the reset button, then sends the current state
// through the signals. The dialogs' callbacks are bound before Create, so anything they report
// during creation already reaches the view. The plot comes after both axes because Layout takes
// its presence as proof that they exist.
void OptionSkewView::CreateChildren()
{
    const CRect start(0, 0, 10, 10);
    m_header = std::make_unique<DlgSymbolHeaderButtons>(this);
    BindLoadButtonHandler(m_header->onLoadButton, editsNone);
    BindSymbolHandler(m_header->onSymbolEntered);
    BindDefaultHvHandler(m_header->onLineChosen);
    if (m_header->Create(kHeaderTemplateId, this))
    {
        m_header->SetFont(SharedUiFont());
        // The slots below hold the bare dialog pointer. OnDestroy therefore clears m_connections
        // before it destroys the dialog windows.
        DlgSymbolHeaderButtons* header = m_header.get();
        m_connections.emplace_back(
            symbolSignal.connect([header](const std::string& s) { header->OnSymbolChanged(s); }));
        m_connections.emplace_back(volatilitySignal.connect([header](const SymbolHeaderResponse& r)
                                                            { header->OnVolatilityRecord(r); }));
        m_connections.emplace_back(
            defaultHvSignal.connect([header](common_definitions::defaulthvchangehint_t code, double)
                                    { header->SetSelectedLine(code); }));
        m_connections.emplace_back(snapshotSignal.connect(
            [header](CSnapshot* quote, bool force)
            {
                SetWindowQuoteField(header->GetDlgItem(DlgSymbolHeaderButtons::kLastId), quote, force, 5);
                SetWindowQuoteText(header->GetDlgItem(DlgSymbolHeaderButtons::kNameId), quote, force, 1);
            }));
        CRect client;
        m_header->GetClientRect(&client);
        // The size the header has after creation supplies the height Layout gives it. If creation
        // fails, the size is not taken from it.
        m_headerSize = client.Size();
        m_header->ShowWindow(SW_SHOW);
    }

    m_settingsDialog = std::make_unique<DlgStrikeSkew>(this);
    BindSettingsHandler(m_settingsDialog->settingsChanged);
    BindSkewTypeHandler(m_settingsDialog->skewTypeChanged);
    BindMarketLockHandler(m_settingsDialog->marketLockToggled);
    if (m_settingsDialog->Create(DlgStrikeSkew::kTemplateId, this))
    {
        m_settingsDialog->SetFont(SharedUiFont());
        DlgStrikeSkew* dialog = m_settingsDialog.get();
        m_connections.emplace_back(
            settingsSignal.connect([dialog](DlgStrikeSkewData& r) { dialog->ApplySettings(r); }));
        m_connections.emplace_back(expirationsSignal.connect(
            [dialog](const std::set<std::pair<std::int32_t, bool>>& set) { dialog->SetExpirations(set); }));
        m_connections.emplace_back(
            strikesSignal.connect([dialog](const std::set<double>& set) { dialog->SetStrikes(set); }));
        m_connections.emplace_back(marketLockSignal.connect(
            [dialog](common_definitions::e_pausestatus_t state) { dialog->SetMarketLocked(state); }));
        m_settingsDialog->ShowWindow(SW_SHOW);
    }

    m_strikeAxis = std::make_unique<OptionSkewHorzPricePane>(&m_chart, &m_model);
    m_strikeAxis->Create(nullptr, "UnderlyingPriceScale", optionskewview_detail::kPaneStyle, start, this,
                         optionskewview_detail::kStrikeAxisId);
    m_strikeAxis->SetMeasuringFont(SharedUiFont());
    ValueScale& x = m_model.xScale;
    x.SetRange(20, 10);
    m_strikeAxis->AddScale(&x);
    // Badges are addressed by number: SetHover writes badge 0 and OnPendingWork writes the
    // underlying's price to badge 1. The empty hover badge therefore has to be set before the
    // other is added.
    x.SetBadge(0, DBL_MIN, x.formatCode, 0, 0);
    x.KeepFirstBadge();
    x.AddBadge(0, x.formatCode, RGB(255, 255, 255), RGB(0, 0, 0));

    m_valueAxis = std::make_unique<CPriceScalePane>(&m_chart, 0);
    m_valueAxis->Create(nullptr, "PriceScale", optionskewview_detail::kPaneStyle, start, this,
                        optionskewview_detail::kValueAxisId);
    m_valueAxis->SetFont(SharedUiFont());
    ValueScale& y = m_model.yScale;
    y.SetRange(1, -1);
    m_valueAxis->GetAxis().AddScale(&y);
    // The value scale gets the same pair of badges, with the first one empty.
    y.SetBadge(0, DBL_MIN, y.formatCode, 0, 0);
    y.KeepFirstBadge();
    y.AddBadge(0, y.formatCode, RGB(255, 255, 255), RGB(0, 0, 0));

    m_plot = std::make_unique<OptionSkewPane>(&m_chart, &m_model);
    m_plot->Create(nullptr, "OptionSkew2DPane", optionskewview_detail::kPaneStyle, start, this,
                   optionskewview_detail::kPlotId);
    m_plot->SetAxes(m_strikeAxis.get(), m_valueAxis.get());

    m_resetButton = std::make_unique<CMXGlyphButton>('N');
    m_resetButton->Create("", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, start, this, kResetButtonId);
    m_resetButton->SetTooltip("Reset");
    RecolourResetButton();
    m_model.hover = true;

    // Only records without lines are filled, so lines loaded from a page survive.
    for (int type : {1, 0})
    {
        DlgStrikeSkewData& record = m_model.Record(type);
        if (!record.lines.empty())
            continue;
        for (std::size_t i = 0; i < DlgStrikeSkew::kLineCount; ++i)
        {
            const COLORREF colour = m_palette[i % m_palette.size()];
            // The type of the zero matters. Record 1 needs a strike held as double and record 0 an
            // expiration held as int32, because later code tells the two apart by the variant's
            // alternative.
            record.lines.emplace_back(false, colour,
                                      type == 1 ? SkewLineValue(0.0) : SkewLineValue(std::int32_t{0}));
        }
    }
    ApplyActiveType(m_model.GetActiveType());

    // The slots were connected just above and have heard nothing yet; these calls bring the
    // dialogs up to the model's state.
    symbolSignal(m_model.symbol);
    settingsSignal(m_model.Active());
    defaultHvSignal(m_lineCode, m_model.referenceValue);
    // DrawPane fills the whole client area. Clipping the children keeps that fill off the panes
    // and dialogs.
    ModifyStyle(0, WS_CLIPCHILDREN);
    ConnectLink();
    Layout();
}

void OptionSkewView::OnSize(UINT type, int cx, int cy)
{
    CBufferedWnd::OnSize(type, cx, cy);
    Layout();
}

// Stacks header, settings band, plot and strike axis, with the value axis at the right. For a
// client of 800 by 600, a header of 40, a band of 60, an axis height of 29 and a scale width of
// 50, y0 is 100, x1 is 750 and ph is 471. The strike axis then starts at row 571, and the corner
// with the reset button is 50 by 29.
void OptionSkewView::Layout()
{
    // A size message can arrive before CreateChildren has finished. The plot is created after both
    // axes, so testing it covers all three.
    if (GetSafeHwnd() == nullptr || m_plot == nullptr)
        return;
    CRect client;
    GetClientRect(&client);
    const int cx = client.Width();
    const int cy = client.Height();
    const int h = m_headerSize.cy;
    if (m_header && m_header->GetSafeHwnd())
        m_header->MoveWindow(0, 0, cx, h);
    const int type = m_model.GetActiveType();
    const int d =
        m_settingsDialog && m_settingsDialog->GetSafeHwnd() ? m_settingsDialog->GetBandHeight(type) : 0;
    if (d > 0)
        m_settingsDialog->MoveWindow(0, h, cx, d);
    const int y0 = h + d;
    const int a = m_strikeAxis->GetPaneHeight();
    const int w = m_chart.maxScaleLabelWidth;
    // Both limits stop at 0, so a very small window gives empty panes and no negative sizes.
    const int x1 = std::max(cx - w, 0);
    const int ph = std::max(cy - a - y0, 0);
    m_corner = CRect(x1, y0 + ph, cx, cy);
    m_strikeAxis->MoveWindow(0, y0 + ph, x1, a);
    // Moving the axis changes the width its ticks are spread over, so they are computed after the
    // move.
    m_strikeAxis->RecomputeTicks();
    m_valueAxis->MoveWindow(x1, y0, w, ph);
    m_valueAxis->UpdateWidth();
    // For this type the plot takes the whole area below the band, including the space of both
    // axes.
    if (type == common_definitions::skewWindow)
        m_plot->MoveWindow(0, y0, cx, std::max(cy - y0, 0));
    else
        m_plot->MoveWindow(0, y0, x1, ph);
    if (m_resetButton && m_resetButton->GetSafeHwnd())
    {
        CSize size;
        m_resetButton->GetButtonSize(size, true);
        m_resetButton->MoveWindow(m_corner.left + (m_corner.Width() - size.cx) / 2,
                                  m_corner.top + (m_corner.Height() - size.cy) / 2, size.cx, size.cy);
    }
}

COLORREF OptionSkewView::CornerColour() const
{
    const ChartColorTable& colours = m_chart.GetColors();
    return colours.candleOutlineOn != 0 ? colours.scaleGradient : colours.scaleBackground;
}

void OptionSkewView::RecolourResetButton()
{
    if (!m_resetButton)
        return;
    const COLORREF glyph = m_chart.GetColors().text;
    m_resetButton->SetFaceColor(CornerColour(), FALSE);
    m_resetButton->SetTextColor(glyph);
    m_resetButton->SetTextHotColor(LightenColor(glyph));
}

void OptionSkewView::DrawPane(CDC* dc)
{
    CRect client;
    GetClientRect(&client);
    dc->FillSolidRect(&client, GetColorScheme().band0);
    dc->FillSolidRect(&m_corner, CornerColour());
}

void OptionSkewView::OnGetMinMaxInfo(MINMAXINFO* info)
{
    info->ptMinTrackSize = CPoint(kMinTrackWidth, kMinTrackHeight);
}

// Offers a message first to the main window's accelerators, then to the view's two dialogs and
// last to the base class. Menu shortcuts therefore win over dialog navigation when both would take
// the same key.
BOOL OptionSkewView::PreTranslateMessage(MSG* msg)
{
    CWnd* main = AfxGetMainWnd();
    if (msg != nullptr && main != nullptr && main->GetSafeHwnd() != nullptr)
    {
        const HACCEL table = GetWindowAccelerators(main->GetSafeHwnd());
        if (table != nullptr && TranslateAccelerator(main->GetSafeHwnd(), table, msg))
            return TRUE;
    }
    // Tab, arrows, Enter and Escape move through the controls of the view's own dialogs.
    if (msg != nullptr && msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST)
    {
        // Only keyboard messages get here, so mouse and paint messages are not routed through the
        // dialogs.
        if (m_header != nullptr && m_header->GetSafeHwnd() != nullptr && m_header->IsDialogMessage(msg))
            return TRUE;
        if (m_settingsDialog != nullptr && m_settingsDialog->GetSafeHwnd() != nullptr &&
            m_settingsDialog->IsDialogMessage(msg))
            return TRUE;
    }
    return CBaseChartWnd::PreTranslateMessage(msg);
}

// Cuts off callbacks first, then the timer, drop target and signal connections, and destroys the
// dialogs only after that. The destructor repeats the releases for a view whose window was never
// created; after this method they find nothing left to release.
void OptionSkewView::OnDestroy()
{
    ReleaseValuationHandles();
    m_subscriptions.Clear();
    std::shared_ptr<void> request;
    {
        std::lock_guard guard(m_lock);
        request.swap(m_volatilityRequest);
    }
    request.reset();
    KillTimer(kVolatilityTimerId);
    if (m_dropTarget)
        m_dropTarget->Revoke();
    m_connections.clear();
    // The callback would run Layout on a window that is being taken down.
    m_chart.scaleWidthCallback = nullptr;
    m_linkConnection.disconnect();
    for (CWnd* dialog : {static_cast<CWnd*>(m_header.get()), static_cast<CWnd*>(m_settingsDialog.get())})
    {
        if (dialog != nullptr && dialog->GetSafeHwnd() != nullptr)
            dialog->DestroyWindow();
    }
    CBaseChartWnd::OnDestroy();
}

// ---------------------------------------------------------------------------
// Symbol, link and drop

void OptionSkewView::SetSymbol(const std::string& symbol, int channel, int, int, int take)
{
    // A symbol this view does not follow changes nothing at all.
    const int own = m_model.linkChannel;
    // A non-zero take forces the symbol through, and a view on channel 0 accepts any channel.
    // Otherwise the channels must match: with own channel 3, a symbol from channel 2 is ignored
    // unless take is set. An empty symbol is refused in each case.
    if (symbol.empty() || !(take != 0 || own == 0 || channel == own))
        return;
    if (GetSafeHwnd() != nullptr)
        StartThrobber();
    IDataFeed* feed = m_services.feed;
    // The feed is asked before m_lock is taken, so no feed call runs inside the view lock. Without
    // a feed both pointers stay null and the view just shows the symbol.
    CSnapshot* quote = feed != nullptr ? feed->GetSnapshot(symbol, SNAPSHOT_MODE_STREAMING) : nullptr;
    COptionList* list = feed != nullptr ? feed->GetOptionList(symbol) : nullptr;
    bool changed = false;
    {
        // Everything the feed callbacks compare or write changes in this one step. A callback sees
        // either the old symbol's state or the new one's, and an event for an old handle no longer
        // matches.
        std::lock_guard guard(m_lock);
        m_marketLock = 0;
        changed = symbol != m_model.symbol;
        if (changed)
        {
            m_lastPrice = 0;
            m_priceChanged = false;
            // The old symbol's record would pass for the new one's until (or unless) its reply
            // comes.
            m_volatilityRecord = SymbolHeaderResponse{};
        }
        m_model.symbol = symbol;
        m_underlying = quote;
        m_firstQuotePending = true;
        // Drops work noted for the old symbol. A message already in the queue then finds an empty
        // word or the new symbol's bits, and the SetPending call below can post again.
        m_pending = 0;
        m_chainPending = true;
        m_indexed.reset();
        m_chainCopy.reset();
        // In the same step as the reset: an event of the old list arriving before the new one
        // is subscribed would otherwise be taken as the new symbol's chain.
        m_optionList = list;
    }
    // Setting the same symbol again renews the subscriptions but keeps its price, strike lines and
    // valuations.
    if (changed)
    {
        // The new symbol's requests get their own retries.
        m_retries = 0;
        // Replaces the old symbol's reference value, which would otherwise be drawn over the new
        // curves until the new record arrives.
        m_model.referenceValue = ReferenceValueOf(SymbolHeaderResponse{}, m_lineCode);
        m_handedExpiry = 0;
        // The price and the chosen strikes belong to the old symbol. The strikes go to 0 here, and
        // RefreshChain applies the defaults once the new chain is in.
        m_model.lastPrice = 0;
        for (DlgStrikeSkewData::Line& line : m_model.Record(1).lines)
            line.value = 0.0;
        // Of the two kinds of line only the strikes have changed, so the settings band needs the
        // record only if it is showing that one.
        if (m_model.GetActiveType() == common_definitions::skewTime)
            settingsSignal(m_model.Active());
        ReleaseValuationHandles();
    }
    m_chart.maxScaleLabelWidth = m_chart.scaleLabelWidth;
    if (GetSafeHwnd() != nullptr)
        SetFrameTitle(("Option Skew: " + symbol).c_str());
    if (m_model.GetActiveType() != common_definitions::skewWindow)
        ResetPlotScale();
    RedrawPanes(true);
    if (GetSafeHwnd() != nullptr)
        Invalidate(FALSE);
    SetPending(kPendingSymbol);
    symbolSignal(symbol);

    // New subscriptions first, then the old ones go with the temporary set.
    FeedSubscriptionSet previous(feed);
    // After the swap, previous holds the old subscriptions. It is passed to each subscribe call so
    // that shared ones are recognised, and what is left in it ends when this method returns.
    m_subscriptions.Swap(previous);
    const auto user = reinterpret_cast<FeedUserWord>(this);
    if (quote != nullptr)
        m_subscriptions.SubscribeQuote(quote, &OptionSkewView::OnUnderlyingQuoteThunk, user, &previous);
    if (list != nullptr &&
        !m_subscriptions.SubscribeOptionList(list, &OptionSkewView::OnChainChangedThunk, user, &previous))
    {
        // Shared from before: the feed does not announce it again.
        list->Lock();
        const int state = list->state;
        list->Unlock();
        // Loaded and failed are both final, so neither would be followed by an event. A failed
        // list is handled too, because the chain bit is what stops the throbber; a list still
        // loading reports later by itself.
        if (state == OPTIONLIST_LOADED || state == OPTIONLIST_FAILED)
            OnChainChanged(list);
    }
    RequestVolatility();
    // Tells the settings band about the market lock that was lifted above.
    marketLockSignal(common_definitions::pauseRealTime);
}

// Opens the symbol and shows the expiration of the spread's first option leg. Stock legs and legs
// without an expiration are passed over; if nothing else is left, only the symbol changes.
void OptionSkewView::SetSymbolAndSpread(const std::string& symbol, const OptionSpread& spread)
{
    SetSymbol(symbol, m_model.linkChannel, 0, 0, 1);
    const auto option =
        std::find_if(spread.legs.begin(), spread.legs.end(),
                     [](const OptionSpread::Leg& leg) { return !leg.isStock && leg.expiration > 0; });
    if (option == spread.legs.end())
        return;
    // The chain's default lines replace lines that are not its expirations: the handed one is
    // shown again once they are in.
    m_handedExpiry = option->expiration;
    // The line is put into a copy, and OnSettingsChanged stores it, makes the strike type active
    // and rebuilds the points in one go.
    DlgStrikeSkewData record = m_model.Record(0);
    record.type = common_definitions::skewStrike;
    ShowExpirationLine(record, m_handedExpiry);
    OnSettingsChanged(record);
}

// Gives a newly opened view the shell's default symbol, if there is one. With take at 0 the view
// stays as it is.
void OptionSkewView::AfterOpening(int take)
{
    if (take == 0)
        return;
    std::string symbol;
    int period = 0;
    if (GetShellDefaultSymbol(symbol, period))
        SetSymbol(symbol, 0, 0, 0, take);
}

void OptionSkewView::OnSymbolEntered(std::string& symbol)
{
    // Clears the old curves at once rather than leaving them on screen until the new chain has
    // arrived.
    m_model.index.Clear();
    if (SymbolHistory* history = SymbolHistory::Instance())
        history->AddRecent(symbol.c_str());
    SetSymbol(symbol, m_model.linkChannel, 0, 0, 1);
    // Other views on the channel follow only symbols entered here. One that came in by link is not
    // published again from OnLinkMessage.
    if (m_model.linkChannel != LinkManager::kNoLink && !symbol.empty())
        PublishOnOwnChannel(symbol);
    if (GetSafeHwnd() != nullptr)
        Invalidate(FALSE);
}

void OptionSkewView::OnDroppedText(const std::string& text)
{
    // Only the text before the first tab counts, and text without a tab is taken whole: "xyz", a
    // tab and "12.5" become "XYZ".
    std::string symbol = text.substr(0, text.find('\t'));
    std::transform(symbol.begin(), symbol.end(), symbol.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    SetSymbol(symbol, m_model.linkChannel, 0, 0, 1);
}

void OptionSkewView::PublishOnOwnChannel(const std::string& text)
{
    // The view must not hear its own message.
    boost::signals2::shared_connection_block block(m_linkConnection);
    LinkManager::GetInstance().PublishText(m_model.linkChannel, text);
}

// Leaves the old channel before joining the new one, so the view listens to one channel at most.
// It then announces its own symbol there, which makes the other members follow this view.
void OptionSkewView::ConnectLink()
{
    m_linkConnection.disconnect();
    if (m_model.linkChannel == LinkManager::kNoLink)
        return;
    m_linkConnection = LinkManager::GetInstance().Connect(
        m_model.linkChannel, [this](const LinkPayload& payload) { OnLinkMessage(payload); });
    if (!m_model.symbol.empty())
        PublishOnOwnChannel(m_model.symbol);
}

void OptionSkewView::SetLinkChannel(int channel)
{
    m_model.linkChannel = channel;
    // The channel is kept in the model, which saves it, and in the chart. Both must change
    // together, as they do in LoadSettings.
    m_chart.linkChannel = channel;
    GetMainFrameReady();
    if (GetSafeHwnd() != nullptr)
        SetFocus();
    ConnectLink();
    if (GetSafeHwnd() != nullptr)
        Invalidate(FALSE);
}

int OptionSkewView::OnLinkMessage(const LinkPayload& payload)
{
    const std::string text = payload.GetText();
    // A message with the symbol already shown is ignored, which spares a full resubscription.
    // Passing the view's own channel with take at 0 satisfies the channel test in SetSymbol.
    if (text != m_model.symbol)
        SetSymbol(text, m_model.linkChannel, 0, 0, 0);
    return kViewKind;
}

// ---------------------------------------------------------------------------
// Feed callbacks (feed threads)

void OptionSkewView::OnUnderlyingQuoteThunk(CSN_type, CSnapshot* handle, FeedUserWord user)
{
    // The user word is the this pointer given when SetSymbol subscribed. It stays valid because
    // OnDestroy and the destructor clear the subscriptions before the view goes.
    reinterpret_cast<OptionSkewView*>(user)->OnUnderlyingQuote(handle);
}

void OptionSkewView::OnChainChangedThunk(CON_type, COptionList* list, FeedUserWord user)
{
    reinterpret_cast<OptionSkewView*>(user)->OnChainChanged(list);
}

void OptionSkewView::SetPending(int bits)
{
    bool post = false;
    {
        std::lock_guard guard(m_lock);
        post = optionskewview_detail::AddPending(m_pending, bits);
    }
    if (post)
        optionskewview_detail::PostPending(*this);
}

// Records a quote event in two locked steps with the read of the quote between them. The view lock
// and the quote's lock are thus not held together, which rules out a deadlock between the two.
void OptionSkewView::OnUnderlyingQuote(CSnapshot* handle)
{
    // A handle the view no longer holds leaves the pending word alone.
    {
        std::lock_guard guard(m_lock);
        if (handle == nullptr || handle != m_underlying)
            return;
    }
    // The quote is read under its own lock, never inside the view lock.
    handle->Lock();
    const double last = handle->GetLastPrice();
    handle->Unlock();
    bool post = false;
    {
        std::lock_guard guard(m_lock);
        // The symbol may have changed while the lock was open, so the handle is tested again
        // before its price is stored.
        if (handle != m_underlying)
            return;
        post = optionskewview_detail::AddPending(m_pending, kPendingQuote);
        // The first event after SetSymbol carries an extra bit. No further post is needed for it:
        // the word is not empty, and its message is already accounted for by the line above.
        if (m_firstQuotePending)
        {
            m_pending |= kPendingFirstQuote;
            m_firstQuotePending = false;
        }
        // An unusable or unchanged price leaves the flag alone, which lets OnPendingWork skip
        // repainting the panes for such an event.
        if (last != DBL_MIN && std::isfinite(last) && last != m_lastPrice)
        {
            m_lastPrice = last;
            m_priceChanged = true;
        }
    }
    if (post)
        optionskewview_detail::PostPending(*this);
}

// Turns the feed's list into a private copy with an index. The list is tested before and after,
// since the symbol may change while the copy is made.
void OptionSkewView::OnChainChanged(COptionList* list)
{
    {
        std::lock_guard guard(m_lock);
        if (list == nullptr || list != m_optionList)
            return;
    }
    // Copying and indexing a chain takes time, so both run without the view lock and do not hold
    // up the UI thread.
    auto table = std::make_shared<COptionTable>();
    list->CopyToTable(*table);
    auto indexed = std::make_shared<const OptionListIndexed>(*table);
    bool post = false;
    {
        std::lock_guard guard(m_lock);
        if (list != m_optionList)
            return;
        // Copy and index are replaced in one step, so a reader under the lock gets a matching
        // pair. Shared ownership lets RefreshChain go on with the previous pair while a new one
        // comes in.
        m_chainCopy = std::move(table);
        m_indexed = std::move(indexed);
        m_chainPending = false;
        post = optionskewview_detail::AddPending(m_pending, kPendingChain);
    }
    if (post)
        optionskewview_detail::PostPending(*this);
}

// ---------------------------------------------------------------------------
// Pending work (UI thread)

LRESULT OptionSkewView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // The three private messages carry no data. Their handlers fetch what they need from the
    // view's members, so a late or repeated message does no more than look again.
    switch (message)
    {
    case kPendingMessage:
        OnPendingWork();
        return 0;
    case kVolatilityErrorMessage:
        OnVolatilityRetry();
        return 0;
    case kVolatilityRecordMessage:
        OnVolatilityRecordMessage();
        return 0;
    default:
        return CBaseChartWnd::WindowProc(message, wParam, lParam);
    }
}

// Does the work noted by the callbacks since the last message. The shared state is copied in one
// locked step and the rest runs without the lock, because the signals and methods below take it
// themselves or call other objects.
void OptionSkewView::OnPendingWork()
{
    int bits = 0;
    CSnapshot* handle = nullptr;
    bool chainPending = false;
    bool firstQuotePending = false;
    bool priceChanged = false;
    double price = 0;
    {
        std::lock_guard guard(m_lock);
        bits = m_pending;
        // Emptying the word here means that the next event posts a new message, even while this
        // one is still being worked on.
        m_pending = 0;
        handle = m_underlying;
        chainPending = m_chainPending;
        firstQuotePending = m_firstQuotePending;
        priceChanged = m_priceChanged;
        m_priceChanged = false;
        price = m_lastPrice;
    }
    const bool hadQuote = (bits & kPendingQuote) != 0;
    // lastPrice in the model is used by drawing and scaling on the UI thread; m_lastPrice is its
    // counterpart under the lock. This is where the price crosses over.
    if (priceChanged)
    {
        // The price line and the strike axis badge follow the underlying.
        m_model.lastPrice = price;
        if (m_model.GetActiveType() == common_definitions::skewStrike)
            m_model.xScale.SetBadge(1, price, m_model.xScale.formatCode, RGB(255, 255, 255), RGB(0, 0, 0));
    }
    bool refresh = false;
    if ((bits & kPendingQuote) != 0 && handle != nullptr)
        snapshotSignal(handle, (bits & kPendingFirstQuote) != 0);
    if ((bits & kPendingChain) != 0)
    {
        if (GetSafeHwnd() != nullptr)
            StopThrobber();
        // The points need both the chain and a quote, in either order. If the quote came first,
        // the chain triggers the refresh here; if the chain came first, the first-quote branch
        // below does it. Dropping the first-quote bit avoids running that branch as well.
        if (!firstQuotePending)
        {
            bits &= ~kPendingFirstQuote;
            refresh = true;
        }
    }
    if ((bits & kPendingFirstQuote) != 0)
    {
        if (!chainPending)
            refresh = true;
        if (handle != nullptr)
            snapshotSignal(handle, true);
    }
    // While the market is locked the values are not merged. OnMarketLock does that when the lock
    // is lifted.
    if ((bits & kPendingValues) != 0 && GetMarketLock() == 0)
        MergeValues();
    if (refresh)
        RefreshChain();
    // A message with a quote whose price did not change leaves the three panes alone, which saves
    // repainting the curves for it.
    if (!hadQuote || priceChanged)
    {
        for (CWnd* pane : {static_cast<CWnd*>(m_plot.get()), static_cast<CWnd*>(m_strikeAxis.get()),
                           static_cast<CWnd*>(m_valueAxis.get())})
        {
            if (pane != nullptr && pane->GetSafeHwnd() != nullptr)
                pane->Invalidate(FALSE);
        }
    }
    if (GetSafeHwnd() != nullptr)
        Invalidate(FALSE);
}

// Home ranges are computed from the point values, so each merge is followed by a Rescale.
void OptionSkewView::MergeValues()
{
    m_model.index.Replace();
    ++m_mergeCount;
    Rescale();
}

// Marks the plot and both axes for repainting, and with update set paints them before returning.
// Panes that do not exist yet are skipped, so it may be called before the window is created.
void OptionSkewView::RedrawPanes(bool update)
{
    for (CWnd* pane : {static_cast<CWnd*>(m_plot.get()), static_cast<CWnd*>(m_strikeAxis.get()),
                       static_cast<CWnd*>(m_valueAxis.get())})
    {
        if (pane == nullptr || pane->GetSafeHwnd() == nullptr)
            continue;
        pane->Invalidate(FALSE);
        if (update)
            pane->UpdateWindow();
    }
}

void OptionSkewView::ResetPlotScale()
{
    if (m_plot != nullptr)
        m_plot->ResetScales();
}

// Puts back the ranges of the last Rescale without computing them again. As elsewhere, the maximum
// comes first.
void OptionSkewView::ResetToHomeRanges()
{
    m_model.xScale.SetRange(m_home.xMax, m_home.xMin);
    m_model.yScale.SetRange(m_home.yMax, m_home.yMin);
}

// ---------------------------------------------------------------------------
// Points and values

void OptionSkewView::RefreshChain()
{
    // Builds the skew table from the current chain, completes the lines and hands the choices to
    // the settings band. The pointers are copied under the lock, so the slow part works on data
    // that cannot vanish.
    std::shared_ptr<COptionTable> chain;
    std::shared_ptr<const OptionListIndexed> indexed;
    double price = 0;
    {
        std::lock_guard guard(m_lock);
        chain = m_chainCopy;
        indexed = m_indexed;
        price = m_lastPrice;
    }
    // Cleared before the check, so without a chain the table stays empty and RebuildPoints returns
    // early instead of using the previous symbol's options.
    m_skewTable.Clear();
    if (chain == nullptr || indexed == nullptr)
        return;
    const std::int32_t now = NowLocal();
    const SkewChainChoices choices = BuildSkewChain(*chain, *indexed, price, now, m_skewTable);
    ApplyDefaultExpirationLines(m_model.Record(common_definitions::skewStrike), choices, now);
    // The exchange uses the handed expiration once; later refreshes leave the user's lines alone.
    // It has to follow the default lines, which could replace it.
    if (const std::int32_t handed = std::exchange(m_handedExpiry, 0); handed != 0)
        ShowExpirationLine(m_model.Record(common_definitions::skewStrike), handed);
    ApplyDefaultStrikeLines(m_model.Record(common_definitions::skewTime), choices);
    // The available strikes and expirations go to the settings band before the record whose lines
    // refer to them.
    strikesSignal(choices.strikes);
    expirationsSignal(choices.expirations);
    settingsSignal(m_model.Active());
    RebuildPoints();
}

// Makes the token that keeps one valuation subscribed. It is shared, and the deleter runs when the
// last copy goes. The deleter holds the tracker but not the view, so the tracker must outlive each
// handle.
OptionSkewView::ValuationHandle OptionSkewView::MakeValuationHandle(const std::string& optionSymbol)
{
    IVTracker* tracker = m_services.valuations;
    // The handle's address is its subscriber group; its last release ends that subscription.
    return ValuationHandle(new std::string(optionSymbol),
                           [tracker](std::string* symbol)
                           {
                               if (tracker != nullptr)
                                   tracker->Remove(*symbol, reinterpret_cast<FeedUserWord>(symbol));
                               delete symbol;
                           });
}

void OptionSkewView::ReleaseValuationHandles()
{
    HandleMap previous;
    {
        std::lock_guard guard(m_lock);
        previous.swap(m_handles);
    }
    // Removing waits for callbacks in progress, which take the view lock: released outside it.
    previous.clear();
}

// Selects the points for the active settings and subscribes a valuation for each. It returns
// early, leaving the present points in place, when the table is empty, the quote is not loaded or
// there is no usable price.
void OptionSkewView::RebuildPoints()
{
    if (m_skewTable.Empty())
        return;
    CSnapshot* handle = nullptr;
    std::shared_ptr<const OptionListIndexed> indexed;
    {
        std::lock_guard guard(m_lock);
        handle = m_underlying;
        indexed = m_indexed;
    }
    if (handle == nullptr || indexed == nullptr)
        return;
    // All reads of the quote happen under its own lock and before the view lock is taken again
    // below.
    handle->Lock();
    const bool loaded = handle->GetState() == SNAPSHOT_LOADED;
    const double last = handle->GetLastPrice();
    handle->Unlock();
    if (!loaded || last == DBL_MIN || !std::isfinite(last))
        return;

    HandleMap previous;
    {
        std::lock_guard guard(m_lock);
        previous.swap(m_handles);
        // OnValuationResult picks the plotted quantity by this value, so it is set before new
        // subscriptions can deliver results.
        m_resultDisplay = m_model.Active().display;
    }
    // A new selection may cover quite different strikes or days, so the axis is allowed to fit
    // them even if auto-scale was off.
    m_model.xScale.autoScale = true;
    m_model.requests = m_model.Active().ExpandLines();
    const std::int32_t now = NowLocal();
    SkewPointSet points =
        SelectSkewPoints(m_model.Active(), m_model.requests, m_skewTable, *indexed, last, now);
    m_model.index.calls.Clear();
    m_model.index.puts.Clear();
    for (const SkewPoint& point : points.GetSequence())
        (point.call ? m_model.index.calls : m_model.index.puts).Upsert(point);

    HandleMap fresh;
    const std::string underlying = m_model.symbol;
    IVTracker* tracker = m_services.valuations;
    // The callback passed to Erase creates the handle and the subscription for the point it is
    // given.
    m_model.index.Erase(
        points,
        [&](const SkewPoint& point)
        {
            ValuationHandle valuation = MakeValuationHandle(point.symbol);
            // Handles gather in a local map first, so the view lock is not held while the tracker
            // is called. The finished map is put in place in one step below.
            fresh[point.symbol] = valuation;
            if (tracker == nullptr)
                return;
            const OptionDescriptor option(point.symbol, point.symbol, point.call, point.strike, point.expiry,
                                          false, false);
            // The handle's address identifies the subscription. An option in both the old and the
            // new selection has two different addresses for a while, so removing the old
            // subscription does not end the new one.
            tracker->Add(
                underlying, option,
                [this](const std::string& symbol, const OptionSpreadCalculatedNonsense& result)
                { OnValuationResult(symbol, result); },
                reinterpret_cast<FeedUserWord>(valuation.get()));
        });
    MergeValues();
    {
        std::lock_guard guard(m_lock);
        m_handles.swap(fresh);
    }
    // `previous` goes here: options in both sets were subscribed again before.
}

// Stores one valuation result under the view lock and asks for a merge if the index took it. The
// point ranges and panes are left to the UI thread.
void OptionSkewView::OnValuationResult(const std::string& optionSymbol,
                                       const OptionSpreadCalculatedNonsense& result)
{
    bool post = false;
    {
        std::lock_guard guard(m_lock);
        // The implied volatility arrives as a fraction and is plotted in percent, the unit of the
        // reference values: 0.25 becomes 25. Delta and theta are used unchanged.
        const double value = m_resultDisplay == 1   ? result.delta
                             : m_resultDisplay == 2 ? result.theta
                                                    : 100 * result.impliedVolatility;
        if (m_model.index.SetValue(optionSymbol, value, m_marketLock != 0))
        {
            post = optionskewview_detail::AddPending(m_pending, kPendingValues);
        }
    }
    if (post)
        optionskewview_detail::PostPending(*this);
}

// True once the throbber has stopped, there are points, the two displayed sets together hold as
// many as the index, and each displayed point has a stamp. A single point without a stamp makes
// the result false.
bool OptionSkewView::IsLoaded()
{
    const SkewIndex& index = m_model.index;
    const std::size_t points = index.GetPointCount();
    if (GetThrobber().IsRunning() || points == 0 || index.calls.Size() + index.puts.Size() != points)
        return false;
    bool valued = true;
    const auto check = [&valued](const SkewPoint& point) { valued = valued && point.stamp != 0; };
    index.calls.ForEach(check);
    index.puts.ForEach(check);
    return valued;
}

// Computes the home ranges from the points, the price and the reference value, then applies them.
// Ticks and label width are updated after the ranges because they are derived from them.
void OptionSkewView::Rescale()
{
    const DlgStrikeSkewData& active = m_model.Active();
    ComputeSkewHomeRanges(m_home, active.type, active.display, m_model.lastPrice, m_model.referenceValue,
                          m_model.index, NowLocal());
    if (m_valueAxis != nullptr)
        m_valueAxis->SetTitle(SkewValueTitle(active.display));
    // With auto-scale off the strike axis keeps its range while values keep arriving. An invalid
    // range, as may come from a selection without points, is not applied either.
    if (m_model.xScale.autoScale && m_home.xValid)
    {
        m_model.xScale.SetRange(m_home.xMax, m_home.xMin);
        if (m_strikeAxis != nullptr)
            m_strikeAxis->RecomputeTicks();
    }
    m_model.yScale.SetRange(m_home.yMax, m_home.yMin);
    if (m_valueAxis != nullptr)
        m_valueAxis->UpdateWidth();
}

// ---------------------------------------------------------------------------
// Settings

void OptionSkewView::ApplyActiveType(int type)
{
    m_model.SetActive(type);
    if (m_strikeAxis != nullptr)
        m_strikeAxis->SetTitle(type == common_definitions::skewTime ? "Days To Expiration" : "Strike Price");
    m_chart.maxScaleLabelWidth = m_chart.scaleLabelWidth;
    std::lock_guard guard(m_lock);
    // Valuation callbacks read this from other threads, so it changes under the lock, and it must
    // follow SetActive because each record has its own display.
    m_resultDisplay = m_model.Active().display;
}

// Brings the view in line with the active record. The caller says whether the displayed quantity
// changed, because by now the previous record can no longer be compared.
void OptionSkewView::ApplySettings(bool displayChanged)
{
    if (displayChanged)
    {
        // Old values are in another unit: a volatility of 25 would ruin a scale for deltas around
        // 0.5. The handles go first, as releasing them waits for running callbacks, so no old
        // result can land in the cleared index.
        ReleaseValuationHandles();
        m_model.index.Clear();
    }
    m_model.xScale.formatCode = m_model.GetActiveType() == common_definitions::skewTime ? 0 : 2;
    {
        std::lock_guard guard(m_lock);
        m_marketLock = 0;
        m_resultDisplay = m_model.Active().display;
    }
    marketLockSignal(common_definitions::pauseRealTime);
    settingsSignal(m_model.Active());
    RebuildPoints();
    // The layout follows the rebuild because the band height depends on the type and the new
    // values can change the width of the value axis.
    Layout();
    RedrawPanes(false);
}

void OptionSkewView::OnSkewTypeChanged(common_definitions::e_skewtype_t type)
{
    {
        std::lock_guard guard(m_lock);
        m_marketLock = 0;
    }
    marketLockSignal(common_definitions::pauseRealTime);
    // Read before the switch, because Active() then means another record. If the strike record
    // shows volatility and the days record delta, switching counts as a change of display and
    // drops the old values.
    const int previousDisplay = m_model.Active().display;
    ApplyActiveType(type == common_definitions::skewTime ? 1 : 0);
    ApplySettings(m_model.Active().display != previousDisplay);
}

// Copies the user's choices into the stored record field by field. The stored type is not copied,
// so each record keeps the one the model's constructor gave it.
void OptionSkewView::OnSettingsChanged(DlgStrikeSkewData& record)
{
    // Any type other than days goes to record 0, so this method does not write record 2.
    const int target = record.type == common_definitions::skewTime ? 1 : 0;
    // This has to be read before the copy, since the stored record may be the active one and its
    // display is about to be overwritten.
    const int previousDisplay = m_model.Active().display;
    DlgStrikeSkewData& stored = m_model.Record(target);
    stored.display = record.display;
    stored.side = record.side;
    stored.count = record.count;
    stored.back = record.back;
    stored.front = record.front;
    stored.skipWeeklies = record.skipWeeklies;
    stored.lines = record.lines;
    ApplyActiveType(target);
    ApplySettings(m_model.Active().display != previousDisplay);
}

// Sets or lifts the lock that holds back new values. On return to real time the merge is done
// here, as OnPendingWork skipped it during the lock and no further result may come to trigger it.
void OptionSkewView::OnMarketLock(common_definitions::e_pausestatus_t state)
{
    {
        std::lock_guard guard(m_lock);
        m_marketLock = state;
    }
    marketLockSignal(state);
    if (state == common_definitions::pauseRealTime)
    {
        MergeValues();
        RedrawPanes(false);
    }
}

// The getters take the lock because other threads write these members.
int OptionSkewView::GetMarketLock() const
{
    std::lock_guard guard(m_lock);
    return m_marketLock;
}

int OptionSkewView::GetPendingBits() const
{
    std::lock_guard guard(m_lock);
    return m_pending;
}

CSnapshot* OptionSkewView::GetUnderlyingQuote() const
{
    std::lock_guard guard(m_lock);
    return m_underlying;
}

std::size_t OptionSkewView::GetValuationHandleCount() const
{
    std::lock_guard guard(m_lock);
    return m_handles.size();
}

// ---------------------------------------------------------------------------
// Volatility record

double OptionSkewView::ReferenceValueOf(const SymbolHeaderResponse& record, int code)
{
    // Maps the header's line code to a value of the record, in percent. Code 1 means no line: it
    // gives 0, and the plot draws the line only for values above 0.
    switch (code)
    {
    case 1:
        return 0;
    case 2:
        return optionskewview_detail::Percent(record.hv20);
    case 3:
        return optionskewview_detail::Percent(record.hv60);
    case 4:
        return optionskewview_detail::Percent(record.hv90);
    case 5:
        return optionskewview_detail::Percent(record.civCall);
    case 6:
        return optionskewview_detail::Percent(record.civPut);
    case 7:
        // The mean of the call and put values: 24 and 26 give 25.
        return (optionskewview_detail::Percent(record.civCall) +
                optionskewview_detail::Percent(record.civPut)) /
               2;
    case 8:
        return optionskewview_detail::Percent(record.hv5);
    case 9:
        return optionskewview_detail::Percent(record.hv45);
    default:
        return 1.0;
    }
}

// Asks for the volatility record of the current symbol and replaces any request still running. It
// is called on a symbol change, by the timer and for a retry after an error.
void OptionSkewView::RequestVolatility()
{
    if (!m_services.requestVolatility)
        return;
    SymbolHeaderRequest key;
    key.symbol = m_model.symbol;
    key.asOfDate = -1;
    key.sessionToken = m_services.userName;
    // The signed-in user's name is filled in only for the process-wide feed. A view with a feed of
    // its own sends the name from its services, even an empty one.
    if (key.sessionToken.empty() && m_services.feed == GetDataFeed())
        key.sessionToken = DataServiceClient::GetInstance().GetUserName();
    {
        // The key is stored before the request starts, because OnVolatilityReply compares against
        // it and a reply may come at once.
        std::lock_guard guard(m_lock);
        m_volatilityKey = key;
    }
    std::shared_ptr<void> request = m_services.requestVolatility(
        key, [this](SymbolHeaderRequest reply, SymbolVolatilityInfo info) { OnVolatilityReply(reply, info); },
        [this](const std::string&)
        {
            if (GetSafeHwnd() != nullptr)
                PostMessage(kVolatilityErrorMessage);
        });
    {
        std::lock_guard guard(m_lock);
        m_volatilityRequest.swap(request);
    }
    // The previous request is disarmed here, outside the lock its callbacks take.
    request.reset();
    // Setting a timer that is already running restarts its period, so the next regular request is
    // counted from this one.
    if (GetSafeHwnd() != nullptr)
        SetTimer(kVolatilityTimerId, kVolatilityPeriodMs);
}

// Keeps a reply only if it answers the latest request and differs from the record held. A late
// reply for an earlier symbol fails the key test and is dropped.
void OptionSkewView::OnVolatilityReply(const SymbolHeaderRequest& request, const SymbolHeaderResponse& record)
{
    bool post = false;
    {
        std::lock_guard guard(m_lock);
        // The record is compared with the less-than operator alone: if neither is less than the
        // other, they count as equal and no message is posted.
        if (request == m_volatilityKey && (record < m_volatilityRecord || m_volatilityRecord < record))
        {
            m_volatilityRecord = record;
            post = true;
        }
    }
    if (post && GetSafeHwnd() != nullptr)
        PostMessage(kVolatilityRecordMessage);
}

// Repeats a failed request up to the limit. The count starts again with a new symbol or a new
// record; once the limit is reached, errors are ignored and the next request comes from the timer.
void OptionSkewView::OnVolatilityRetry()
{
    if (m_retries >= kMaxVolatilityRetries)
        return;
    ++m_retries;
    RequestVolatility();
}

void OptionSkewView::OnVolatilityRecordMessage()
{
    m_retries = 0;
    SymbolHeaderResponse record;
    {
        std::lock_guard guard(m_lock);
        // The record is copied so that the signals run without the lock, as their slots may call
        // back into the view.
        record = m_volatilityRecord;
    }
    volatilitySignal(record);
    m_model.referenceValue = ReferenceValueOf(record, m_lineCode);
    defaultHvSignal(m_lineCode, m_model.referenceValue);
    RedrawPanes(false);
}

// Takes the line chosen in the header along with its value. Rescale must come first, because the
// reference value is part of the home ranges that are applied next. Applying them also resets a
// strike axis that was no longer auto-scaled.
void OptionSkewView::OnDefaultHvChosen(common_definitions::defaulthvchangehint_t code, double value)
{
    m_lineCode = code;
    m_model.referenceValue = value;
    defaultHvSignal(code, value);
    Rescale();
    ResetToHomeRanges();
    ResetPlotScale();
    RedrawPanes(true);
}

void OptionSkewView::OnTimer(UINT_PTR id)
{
    if (id == kVolatilityTimerId)
        RequestVolatility();
    else
        CBaseChartWnd::OnTimer(id);
}

// ---------------------------------------------------------------------------
// Commands

BOOL OptionSkewView::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    switch (id)
    {
    case kZoomInCommand:
    case kZoomOutCommand:
        // Each step is the fourth root of two, about 1.19, so four steps in double the zoom and
        // one step out cancels one step in.
        if (m_strikeAxis != nullptr)
            m_strikeAxis->ZoomBy(std::pow(2.0, id == kZoomInCommand ? 0.25 : -0.25));
        if (m_plot != nullptr && m_plot->GetSafeHwnd() != nullptr)
        {
            m_plot->Invalidate(FALSE);
            m_plot->UpdateWindow();
        }
        return TRUE;
    // The button restores the ranges only; the reset command below selects the points again and
    // renews their valuations.
    case kResetButtonId:
        ResetToHomeRanges();
        ResetPlotScale();
        RedrawPanes(true);
        return TRUE;
    case kResetCommand:
        RebuildPoints();
        return TRUE;
    default:
        return CBaseChartWnd::OnCommand(wParam, lParam);
    }
}

// Answers tooltip requests for the two zoom commands. Any other notification, and a request for
// another id, goes to the base class.
BOOL OptionSkewView::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    const int id = ToolTipRequestId(header);
    const char* text = id < 0 ? nullptr : optionskewview_detail::ZoomTipText(id);
    if (text == nullptr)
        return CBaseChartWnd::OnNotify(wParam, lParam, result);
    AnswerToolTipText(header, text);
    if (result != nullptr)
        *result = 0;
    return TRUE;
}

// ---------------------------------------------------------------------------
// Page record

void OptionSkewView::SaveSettings(CFlexiStore& store)
{
    // Placement comes first and the model second, within one group. LoadSettings reads them in the
    // same order, and the two have to stay in step.
    store.BeginGroup();
    SavePlacement(store);
    m_model.Save(store);
    store.EndGroup();
}

// Reads the page record and brings the window up to date with it. It also works before the dialogs
// and panes exist, as these are tested before use.
void OptionSkewView::LoadSettings(CFlexiStore& store, int flag)
{
    store.BeginGroup();
    LoadPlacement(store);
    m_model.Load(store);
    store.EndGroup();
    m_chart.linkChannel = m_model.linkChannel;
    // The stored channel may differ from the one joined so far. Connecting again moves the view
    // over and announces the loaded symbol.
    ConnectLink();
    settingsSignal(m_model.Active());
    // A non-zero flag also loads the symbol's data and rebuilds the points. Otherwise only the
    // settings are taken over.
    if (flag != 0)
    {
        const int type = m_model.GetActiveType();
        // A take of 1 gets the symbol accepted whatever the channel is.
        if (!m_model.symbol.empty())
            SetSymbol(m_model.symbol, m_model.linkChannel, 0, 0, 1);
        const int previousDisplay = m_model.Active().display;
        {
            std::lock_guard guard(m_lock);
            m_marketLock = 0;
        }
        marketLockSignal(common_definitions::pauseRealTime);
        ApplyActiveType(type);
        ApplySettings(m_model.Active().display != previousDisplay);
    }
    if (m_header != nullptr && m_header->GetSafeHwnd() != nullptr)
        m_header->Invalidate();
    if (m_settingsDialog != nullptr && m_settingsDialog->GetSafeHwnd() != nullptr)
        m_settingsDialog->Invalidate();
    Layout();
    if (m_model.GetActiveType() != common_definitions::skewWindow)
        ResetPlotScale();
    RedrawPanes(true);
    if (GetSafeHwnd() != nullptr)
    {
        Invalidate(FALSE);
        SetFrameTitle(nullptr);
    }
}
