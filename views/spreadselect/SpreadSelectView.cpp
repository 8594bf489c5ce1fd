/*
 * Hosts a grid of candidate spreads below two header strips and ties it to a link channel. A new
 * symbol, whether typed, linked or passed in by an opener, goes through OnSymbolEntered, which
 * stores it, starts the engine object `info` and publishes it; `info` answers through the host
 * calls and the inherited signals, and the grid asks it for each cell as it draws. Clicks map a
 * display row back to a spread and pass it to the channel, the context menu or a hand-off.
 * Children exist only between OnCreate and OnDestroy, so much of the code checks for a window
 * handle first.
 */
#include "views/spreadselect/SpreadSelectView.h"

#include "chart/ViewShell.h"
#include "core/data/DataFeed.h"
#include "core/data/SymbolHistory.h"
#include "core/links/LinkManager.h"
#include "core/store/FlexiStore.h"
#include "options/headers/DlgSymbolHeader.h"
#include "platform/menus/Menu.h"
#include "platform/paint/Dc.h"
#include "platform/window/DragDrop.h"
#include "platform/window/NonClient.h"
#include "platform/window/WndDc.h"
#include "ui/controls/ControlFonts.h"
#include "ui/theme/ColorScheme.h"
#include "ui/theme/VisualManager.h"
#include "views/profiles/ProfileSymbolInput.h"
#include "views/riskgraph/RiskGraphView.h"

#include <boost/signals2/shared_connection_block.hpp>

#include <algorithm>
#include <cctype>
#include <exception>

namespace spreadselectview_detail
{
// A function-local static is built on first use, so a source can be set even while other static
// objects are still being initialised.
std::function<SpreadSelectServices()>& ServicesSource()
{
    static std::function<SpreadSelectServices()> source;
    return source;
}

} // namespace spreadselectview_detail

// Affects only later calls of DefaultServices. Services already passed to a view stay as they are.
void SpreadSelectView::SetServicesSource(std::function<SpreadSelectServices()> source)
{
    spreadselectview_detail::ServicesSource() = std::move(source);
}

SpreadSelectServices SpreadSelectView::DefaultServices()
{
    return spreadselectview_detail::ServicesSource() ? spreadselectview_detail::ServicesSource()()
                                                     : SpreadSelectServices{};
}

// Member order matters here: criteriaHeader keeps a pointer to info.criteria, so `info` must be
// declared before it. The grid is declared after `info`, which is why it is handed over in the
// body, once it has been constructed.
SpreadSelectView::SpreadSelectView(int linkChannel, SpreadSelectServices services,
                                   SpreadSelectHandOffs handOffs)
    : handOffs(std::move(handOffs)),
      info(*this, *this, linkChannel, std::move(services), [this] { SetupColumns(); }),
      criteriaHeader(this, &info.criteria)
{
    m_viewKind = kViewKind;
    info.SetGrid(&grid);
}

SpreadSelectView::~SpreadSelectView()
{
    // OnDestroy has usually called this already; the call here covers a view that never had a
    // window. Shutdown must therefore stand being called twice.
    info.Shutdown();
}

// ---------------------------------------------------------------------------
// The hub

void SpreadSelectView::BindStrategyTypesHandler(std::function<void(const CBitArray&)>& member)
{
    // This handler and the next two capture the view, so whoever holds them must drop them before
    // the view goes.
    member = [this](const CBitArray& types) { info.OnStrategyTypesChanged(types); };
}

void SpreadSelectView::BindCriteriaHandler(std::function<void(CStrikeExpirationsChangedInfo&)>& member)
{
    member = [this](CStrikeExpirationsChangedInfo& change) { info.OnCriteriaChanged(change); };
}

void SpreadSelectView::BindSymbolHandler(std::function<void(std::string&)>& member)
{
    member = [this](std::string& text) { OnSymbolEntered(text); };
}

void SpreadSelectView::BindEnabledPredicate(std::function<bool()>& member)
{
    member = [] { return true; };
}

// ---------------------------------------------------------------------------
// The engine's host

void SpreadSelectView::PostToView(UINT message)
{
    // Posting only queues the message and returns at once, so a caller on another thread never
    // runs view code itself; WindowProc takes the message up on the UI thread.
    PostMessage(message, 0, 0);
}

void SpreadSelectView::RepaintGrid()
{
    if (grid.GetSafeHwnd() != nullptr)
        grid.Invalidate(FALSE);
}

void SpreadSelectView::StartRepaintTimer()
{
    // Setting a timer whose id is already running restarts it, so a burst of requests ends in one
    // repaint, kRepaintDelayMs after the last of them.
    if (GetSafeHwnd() != nullptr)
        SetTimer(SpreadSelectInfo::kRepaintTimer, SpreadSelectInfo::kRepaintDelayMs, nullptr);
}

void SpreadSelectView::SetThrobber(bool running)
{
    if (GetSafeHwnd() == nullptr)
        return;
    if (running)
        StartThrobber();
    else
        StopThrobber();
}

void SpreadSelectView::SetTitle(const std::string& text)
{
    if (GetSafeHwnd() == nullptr)
        return;
    SetWindowText(text);
    SetFrameTitle(text.c_str());
}

void SpreadSelectView::ShowTargetPrice()
{
    criteriaHeader.ShowTargetPrice();
}

// ---------------------------------------------------------------------------
// The window

int SpreadSelectView::OnCreate(LPCREATESTRUCT cs)
{
    // Returning -1 makes Windows give up the window. Nothing of the view's own has been set up at
    // this point.
    if (CBaseChartWnd::OnCreate(cs) == -1)
        return -1;
    dropTarget =
        std::make_unique<ProfileTextDropTarget>([this](const std::string& text) { OnDroppedText(text); });
    dropTarget->Register(this);
    CFont* font = SharedUiFont();

    std::function<void(std::string&)> onSymbol;
    std::function<bool()> enabled;
    BindSymbolHandler(onSymbol);
    BindEnabledPredicate(enabled);
    // The text argument is ignored: every slot is connected to this view's one volatility signal.
    SubscribeVolatilityFunction connectVolatility = [this](const char*, VolatilitySlot slot)
    { return volatilitySignal.connect(slot); };
    symbolHeader = std::make_unique<DlgSymbolHeader>(
        symbolSignal, quoteSignal, connectVolatility, onSymbol, [enabled](bool) { return enabled(); }, this);
    // The height is measured once, after the font is set, while the dialog still has its own size;
    // Layout later changes only the width. If Create fails the height stays 0 and the strips below
    // move up.
    if (symbolHeader->Create(DlgSymbolHeader::kTemplateId, this))
    {
        symbolHeader->SetFont(font);
        CRect client;
        symbolHeader->GetClientRect(&client);
        symbolHeaderHeight = client.Height();
        symbolHeader->ShowWindow(SW_SHOW);
    }

    BindStrategyTypesHandler(criteriaHeader.StrategyTypes().selectionCallback);
    std::function<void(CStrikeExpirationsChangedInfo&)> onCriteria;
    BindCriteriaHandler(onCriteria);
    criteriaHeader.SetChangeCallback(onCriteria);
    criteriaHeader.enabledPredicate = enabled;
    // The slots hold a plain pointer to a member. That works because the signals are inherited by
    // the same object, so neither outlives the view.
    DlgSymbolStrikesExpirationsHeader* header = &criteriaHeader;
    strategyTypesSignal.connect([header](const CBitArray& types)
                                { header->StrategyTypes().SetSelection(types); });
    symbolSignal.connect([header](const std::string& symbol) { header->OnSymbolChanged(symbol); });
    quoteSignal.connect([header](const CSnapshot* quote, bool first) { header->OnQuote(quote, first); });
    chainSignal.connect([header](std::shared_ptr<const OptionListIndexed> chain)
                        { header->OnOptionChain(chain); });
    settingsLoadedSignal.connect([header] { header->OnSettingsLoaded(); });
    if (criteriaHeader.Create(DlgSymbolStrikesExpirationsHeader::kTemplateId, this))
    {
        criteriaHeader.SetFont(font);
        CRect client;
        criteriaHeader.GetClientRect(&client);
        criteriaHeaderHeight = client.Height();
        criteriaHeader.ShowWindow(SW_SHOW);
        // Settings may have been loaded before the window existed, when there were no controls to
        // show them, so the current criteria are pushed in here.
        criteriaHeader.StrategyTypes().SetSelection(info.criteria.strategyTypes);
        criteriaHeader.ShowTargetDate();
    }
    CreateGrid();
    // The connection is kept so that OnDestroy can cut it; otherwise a scheme change could reach a
    // destroyed window. The flags take in the frame and the child windows too.
    if (CMXVisualManager* manager = GetMXVisualManager())
        schemeConnection = manager->SchemeChanged.connect(
            [this]
            {
                grid.ApplySchemeColors();
                RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_ALLCHILDREN);
            });
    // Comes last because it may publish the symbol, and from then on link messages can arrive,
    // which need the headers and the grid in place.
    ConnectLink();
    return 0;
}

void SpreadSelectView::CreateGrid()
{
    // In virtual mode the grid stores no cell texts. It asks for each one when needed, so new
    // figures need only a repaint.
    grid.SetVirtualMode(true);
    grid.SetCallbackFunc([this](int row, int column, CGridCell& cell)
                         { info.GetCellText(row, column, cell); });
    grid.SetGridLines(GVL_BOTH);
    grid.SetTrackFocusCell(false);
    grid.SetListMode(true);
    grid.SetHeaderSort(true);
    // Sorting takes two steps: this callback decides whether a column may be sorted by, then the
    // sort action has `info` reorder its rows.
    grid.SetSortCallback([this](int column, bool additive)
                         { return info.IsSortableColumn(column, additive); });
    grid.SetSortAction([this] { info.SortRows(); });
    grid.onClick = [this](int row, int) { OnGridClick(row); };
    grid.onDoubleClick = [this](int row, int) { OnGridDoubleClick(row); };
    grid.onRightClick = [this](int row, int) { OnGridRightClick(row); };
    grid.Create(CGridCtrl::kClassName, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), this, kGridId);
    grid.SetGridFont(SharedUiFont());
    grid.ApplySchemeColors();
    grid.SetRowCount(1);
    grid.SetFixedRowCount(1);
    // The header row is two default cells high, to leave room for column headers of several lines.
    if (const CGridDefaultCell* cell = grid.GetDefaultCell(false, false))
        grid.SetRowHeight(0, 2 * cell->GetHeight());
    SetupColumns();
    // Done after SetupColumns, because columns must exist before five of them can be fixed.
    grid.SetFixedColumnCount(5);
}

// Also runs as the settings' callback, possibly before there is a grid window; it then does
// nothing, and CreateGrid calls it again later.
void SpreadSelectView::SetupColumns()
{
    if (grid.GetSafeHwnd() == nullptr)
        return;
    CClientDC dc(&grid);
    // Text is measured in whatever font the DC holds, so the grid's own font must be selected or
    // the widths would not fit the cells. The old font goes back before the DC is released.
    CFont* old = dc.SelectObject(grid.GetGridFont());
    const int lineHeight = dc.GetTextExtent("Ay").cy;
    // The measuring function borrows the local DC, so it must not be kept beyond this call.
    info.SetupColumns(
        [&dc](const std::string& probe) { return static_cast<int>(dc.GetTextExtent(probe).cx); }, lineHeight);
    dc.SelectObject(old);
    grid.Invalidate(FALSE);
}

void SpreadSelectView::OnSize(UINT type, int cx, int cy)
{
    CBaseChartWnd::OnSize(type, cx, cy);
    Layout();
}

void SpreadSelectView::Layout()
{
    if (GetSafeHwnd() == nullptr)
        return;
    CRect client;
    GetClientRect(&client);
    const int cx = client.Width();
    if (symbolHeader && symbolHeader->GetSafeHwnd() != nullptr)
        symbolHeader->MoveWindow(0, 0, cx, symbolHeaderHeight);
    if (criteriaHeader.GetSafeHwnd() != nullptr)
        criteriaHeader.MoveWindow(0, symbolHeaderHeight, cx, criteriaHeaderHeight);
    // The grid gets what the strips leave: a client height of 600 with strips of 40 and 60 gives
    // it 500. With a client height of 50 the result would be -50, so it is held at 0.
    const int top = symbolHeaderHeight + criteriaHeaderHeight;
    if (grid.GetSafeHwnd() != nullptr)
        grid.MoveWindow(0, top, cx, std::max(client.Height() - top, 0));
}

void SpreadSelectView::OnGetMinMaxInfo(MINMAXINFO* minMax)
{
    // The base goes first so that this view's minimum size wins over the one it sets.
    CBaseChartWnd::OnGetMinMaxInfo(minMax);
    minMax->ptMinTrackSize = CPoint(kMinTrackWidth, kMinTrackHeight);
}

void SpreadSelectView::OnDestroy()
{
    // The engine stops before any window goes, so it cannot call back into children that are being
    // destroyed. The drop target is revoked while its window still exists, and the base class
    // comes last.
    info.Shutdown();
    if (dropTarget)
        dropTarget->Revoke();
    if (criteriaHeader.GetSafeHwnd() != nullptr)
        criteriaHeader.DestroyWindow();
    schemeConnection.disconnect();
    linkConnection.disconnect();
    KillTimer(SpreadSelectInfo::kRepaintTimer);
    CBaseChartWnd::OnDestroy();
}

void SpreadSelectView::OnTimer(UINT_PTR id)
{
    if (id != SpreadSelectInfo::kRepaintTimer)
    {
        CBaseChartWnd::OnTimer(id);
        return;
    }
    // Stopping the timer makes it fire once. It is stopped before the call, so a new timer started
    // from inside OnRepaintTimer survives.
    KillTimer(id);
    info.OnRepaintTimer();
}

LRESULT SpreadSelectView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != SpreadSelectInfo::kPendingMessage && message != SpreadSelectInfo::kVolatilityMessage)
        return CBaseChartWnd::WindowProc(message, wParam, lParam);
    // Nothing may leave a message handler.
    try
    {
        if (message == SpreadSelectInfo::kPendingMessage)
            info.OnPending();
        else
            info.OnVolatilityInfoReady();
    }
    catch (const std::exception&)
    {
    }
    return 0;
}

void SpreadSelectView::DrawPane(CDC* dc)
{
    CRect client;
    GetClientRect(&client);
    dc->FillSolidRect(&client, GetColorScheme().band0);
}

// ---------------------------------------------------------------------------
// Symbols and links

void SpreadSelectView::SetSymbol(const std::string& symbol, int channel, int, int, int force)
{
    // Unlike OnSymbolEntered, this neither adds to the history nor publishes to the link channel.
    info.SetSymbol(symbol, channel, force != 0);
}

void SpreadSelectView::AfterOpening(int force)
{
    // The hand-off's symbol has priority and the shell is asked only when that is empty. The shell
    // also returns a period, which is not used.
    std::string symbol = handOffs.defaultSymbol ? handOffs.defaultSymbol() : std::string();
    int period = 0;
    if (symbol.empty())
        if (IViewShell* shell = GetViewShell())
            shell->GetDefaultSymbol(symbol, period);
    info.SetSymbol(symbol, 0, force != 0);
}

void SpreadSelectView::OnSymbolEntered(std::string& text)
{
    // Stops echoes between linked views. A view that receives a symbol publishes it again, and the
    // one that sent it already holds that symbol and returns here.
    if (text == info.criteria.symbol)
        return;
    // Must be stored before the publishing below, or the check above could not recognise the
    // symbol when it comes back.
    info.criteria.symbol = text;
    if (SymbolHistory* history = SymbolHistory::Instance())
        history->Add(text);
    info.SetSymbol(text, info.criteria.linkChannel, true);
    info.SetPending(SpreadSelectInfo::PendingCriteria);
    if (info.criteria.linkChannel != LinkManager::kNoLink && !text.empty())
        PublishSymbol(text);
}

int SpreadSelectView::OnLinkMessage(const LinkPayload& payload)
{
    // A local copy, since OnSymbolEntered takes a string it may modify. The returned view kind
    // tells the sender what sort of view took the message.
    std::string text = payload.GetText();
    OnSymbolEntered(text);
    return kViewKind;
}

void SpreadSelectView::PublishSymbol(const std::string& symbol)
{
    // Mutes this view's own link slot until the block leaves scope, so it does not receive its own
    // message.
    boost::signals2::shared_connection_block block(linkConnection);
    LinkManager::GetInstance().PublishText(info.criteria.linkChannel, symbol);
}

void SpreadSelectView::PublishSpread(const OptionSpread& spread, std::vector<int>* answers)
{
    RiskGraphLinkSpread extra;
    extra.spread = spread;
    extra.strategyType = spread.strategyType;
    // The payload is given the address of a local, so `extra` has to live until publishing is
    // over.
    const LinkPayload payload(info.criteria.symbol, &extra);
    {
        boost::signals2::shared_connection_block block(linkConnection);
        LinkManager::GetInstance().Publish(info.criteria.linkChannel, payload);
    }
    // Receivers add their answers while Publish runs, so the list is complete only now.
    if (answers)
        *answers = payload.GetAnswers();
}

void SpreadSelectView::ConnectLink()
{
    // Dropping the old connection first means that a repeated call, such as after loading
    // settings, never leaves the view listening to its former channel, even when the new choice is
    // no link.
    linkConnection.disconnect();
    const int channel = info.criteria.linkChannel;
    if (channel == LinkManager::kNoLink)
        return;
    linkConnection = LinkManager::GetInstance().Connect(channel, [this](const LinkPayload& payload)
                                                        { payload.Answer(OnLinkMessage(payload)); });
    if (!info.criteria.symbol.empty())
        PublishSymbol(info.criteria.symbol);
}

void SpreadSelectView::SetLinkChannel(int channel)
{
    if (channel == info.criteria.linkChannel)
        return;
    info.criteria.linkChannel = channel;
    GetMainFrameReady();
    if (GetSafeHwnd() != nullptr)
        SetFocus();
    linkConnection.disconnect();
    if (channel != LinkManager::kNoLink)
    {
        linkConnection = LinkManager::GetInstance().Connect(channel, [this](const LinkPayload& payload)
                                                            { payload.Answer(OnLinkMessage(payload)); });
        // A selected spread goes out in preference to the bare symbol, as its payload carries the
        // symbol as well. With no selection, only the symbol is sent.
        const std::vector<int> selected = grid.GetSelectedRows();
        OptionSpread* spread = selected.empty() ? nullptr : SpreadAtDisplayRow(selected.front());
        if (spread != nullptr)
            PublishSpread(*spread, nullptr);
        else if (!info.criteria.symbol.empty())
            PublishSymbol(info.criteria.symbol);
    }
    if (GetSafeHwnd() != nullptr)
        Invalidate(FALSE);
}

void SpreadSelectView::OpenWithSpread(const std::string& symbol, const OptionSpread& spread)
{
    // The symbol goes first, so that the header picks its criteria from the spread with the new
    // underlying already in place.
    std::string text = symbol;
    OnSymbolEntered(text);
    criteriaHeader.SelectFromSpread(spread);
}

void SpreadSelectView::OpenWithTarget(const std::string& symbol, const OptionSpread& spread,
                                      double targetPrice, std::int32_t targetDate)
{
    // The target is set before OnSymbolEntered, so the work started there already finds it.
    info.criteria.targetDate = targetDate;
    info.criteria.targetPrice = targetPrice;
    info.targetPriceKept = true;
    // A long call widens the search to bull call spreads too and sets the direction to 1. Any
    // other type leaves the chosen types and direction alone.
    if (spread.strategyType == strategy_type::LongCall)
    {
        info.criteria.strategyTypes.ClearAll();
        info.criteria.strategyTypes.SetBit(strategy_type::BullCallSpread);
        info.criteria.strategyTypes.SetBit(strategy_type::LongCall);
        strategyTypesSignal(info.criteria.strategyTypes);
        info.criteria.direction = 1;
        criteriaHeader.ShowDirection();
    }
    std::string text = symbol;
    OnSymbolEntered(text);
    criteriaHeader.ShowTargetDate();
    criteriaHeader.SelectFromSpread(spread);
}

void SpreadSelectView::OnDroppedText(const std::string& text)
{
    info.SetSymbol(DroppedProfileSymbol(text), 0, true);
}

// ---------------------------------------------------------------------------
// Grid clicks and the context menu

OptionSpread* SpreadSelectView::SpreadAtDisplayRow(int row)
{
    // Row 0 is the header. Sorting can make display and data rows differ, hence the mapping. The
    // spread belongs to `info`, so a caller that runs other code must copy it first.
    if (row <= 0)
        return nullptr;
    return info.GetSpread(grid.GetDataRow(row));
}

void SpreadSelectView::OnGridClick(int row)
{
    OptionSpread* spread = SpreadAtDisplayRow(row);
    if (spread != nullptr && info.criteria.linkChannel != LinkManager::kNoLink)
        PublishSpread(*spread, nullptr);
}

void SpreadSelectView::OnGridDoubleClick(int row)
{
    OptionSpread* spread = SpreadAtDisplayRow(row);
    if (spread == nullptr)
        return;
    // Publishing or opening a window can lead back into `info` and change its rows, so the work
    // goes on with a copy.
    const OptionSpread copy = *spread;
    if (info.criteria.linkChannel == LinkManager::kNoLink)
    {
        if (handOffs.openRiskGraph)
            handOffs.openRiskGraph(info.criteria.symbol, copy, -1);
        return;
    }
    // The channel is tried first, and a new risk graph opens only if none answered: answers of 3
    // and 4 open nothing, a lone 3 opens one.
    std::vector<int> answers;
    PublishSpread(copy, &answers);
    // A risk graph on the channel answers 4: then it shows the spread already.
    if (std::find(answers.begin(), answers.end(), 4) == answers.end() && handOffs.openRiskGraph)
        handOffs.openRiskGraph(info.criteria.symbol, copy, info.criteria.linkChannel);
}

HMENU SpreadSelectView::MakeContextMenu(bool acceptsOrders, StrategyType type)
{
    CMenu menu;
    menu.CreatePopupMenu();
    if (acceptsOrders)
    {
        menu.AppendMenu(MF_STRING, kTicketCommand, "Populate Trade Ticket");
        menu.AppendMenu(MF_SEPARATOR);
    }
    menu.AppendMenu(MF_STRING, kRiskGraphCommand, "Risk Graph");
    menu.AppendMenu(MF_STRING, kProjectionCommand, "KV Options Projection");
    if (type == strategy_type::LongCall)
    {
        menu.AppendMenu(MF_SEPARATOR);
        menu.AppendMenu(MF_STRING, kUpdateFiltersCommand, "Update Filters...");
    }
    // Detach passes the menu to the caller, who must destroy it; otherwise the local object would
    // do so on return.
    return menu.Detach();
}

void SpreadSelectView::OnGridRightClick(int row)
{
    OptionSpread* spread = SpreadAtDisplayRow(row);
    if (spread == nullptr)
        return;
    // The menu runs its own message loop, in which pending updates can replace the rows, so the
    // pointer may be stale by the time a command is chosen.
    const OptionSpread copy = *spread;
    IDataFeed* feed = GetDataFeed();
    CMenu menu;
    menu.Attach(MakeContextMenu(feed != nullptr && feed->AllowsTrading(), copy.strategyType));
    UINT command = 0;
    if (chooseMenuCommand)
        command = chooseMenuCommand(menu.GetSafeHmenu());
    else
    {
        CPoint cursor;
        GetCursorPos(&cursor);
        command = TrackContextMenu(menu.GetSafeHmenu(), cursor.x, cursor.y, this, false);
    }
    menu.DestroyMenu();
    // 0 means the menu was closed without a choice.
    if (command != 0)
        RunCommand(command, copy);
}

void SpreadSelectView::RunCommand(UINT command, const OptionSpread& spread)
{
    const std::string& symbol = info.criteria.symbol;
    const int channel = info.criteria.linkChannel;
    // An empty hand-off fails its test and no later branch matches the command, so nothing
    // happens.
    if (command == kRiskGraphCommand && handOffs.openRiskGraph)
        handOffs.openRiskGraph(symbol, spread, channel);
    else if (command == kProjectionCommand && handOffs.openProjection)
        handOffs.openProjection(symbol, spread, channel);
    else if (command == kTicketCommand && handOffs.sendToTicket)
        handOffs.sendToTicket(spread, symbol);
    // "Update Filters..." has nothing to do in this view.
}

// ---------------------------------------------------------------------------
// The page record

void SpreadSelectView::SaveSettings(CFlexiStore& store)
{
    // LoadSettings reads placement and criteria in this same order inside one group; the two must
    // change together.
    store.BeginGroup();
    SavePlacement(store);
    info.criteria.Save(store);
    store.EndGroup();
}

void SpreadSelectView::LoadSettings(CFlexiStore& store, int flag)
{
    store.BeginGroup();
    LoadPlacement(store);
    info.criteria.Load(store);
    store.EndGroup();
    // The link channel comes from the record, so connecting has to wait until it is loaded. The
    // signals after it bring the header's controls into line with the new values.
    if (GetSafeHwnd() != nullptr)
        ConnectLink();
    SetupColumns();
    settingsLoadedSignal();
    strategyTypesSignal(info.criteria.strategyTypes);
    Layout();
    if (GetSafeHwnd() != nullptr)
        Invalidate(FALSE);
    if (flag != 0)
        info.SetSymbol(info.criteria.symbol, 0, true);
    if (GetSafeHwnd() != nullptr)
        SetFrameTitle(nullptr);
}
