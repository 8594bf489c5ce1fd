// What the user does with the trade seeker's rows: the link click, the row
// menu, the edit commands and the export of the result symbols.
#include "views/tradeseeker/TradeSeekerView.h"

#include "core/data/DataFeed.h"
#include "core/data/OptionDescriptor.h"
#include "core/data/OptionList.h"
#include "core/data/SymbolHistory.h"
#include "core/links/LinkManager.h"
#include "core/util/DateTime.h"
#include "core/util/UserFolder.h"
#include "options/spread/OptionSpread.h"
#include "options/spread/StrategyType.h"
#include "platform/menus/CmdUI.h"
#include "platform/menus/Menu.h"
#include "platform/system/Shell.h"
#include "studies/framework/ChartShell.h"
#include "ui/table/GridCtrl.h"
#include "ui/theme/VisualManager.h"
#include "views/tradeseeker/DlgTradeSeeker.h"

#include <cfloat>
#include <cstdio>
#include <fstream>

namespace tradeseekercommandsdetail
{
// The four edit ids that OnCmdMsg answers itself; a new edit command has to be added to its first
// test as well as to both of its switches.
constexpr UINT kCut = 57635;
constexpr UINT kCopy = 57634;
constexpr UINT kPaste = 57637;
constexpr UINT kSelectAll = 57642;
// These ids must agree with the items of the row menu resource: MakeRowMenu removes items by id,
// and RunRowCommand hands the chosen id to the shell as the kind of view to open.
constexpr UINT kChart = 34465;
constexpr UINT kChartWithOption = 34511;
constexpr UINT kRiskGraph = 34470;
constexpr UINT kProjection = 34474;
constexpr UINT kBuyToOpen = 34582;
constexpr UINT kSellToOpen = 34583;
} // namespace tradeseekercommandsdetail

// ---- Clicks ----------------------------------------------------------------------

void TradeSeekerView::OnTableClick(int row)
{
    // A channel of -1 means the view is not linked, so a click publishes nothing.
    if (row == -1 || m_record.linkChannel == -1)
        return;
    // The grid's row is mapped to a data row before the lookup, and a symbol is published only
    // once its quote has loaded.
    const QuoteHandle quote = GetRowQuote(m_table->GetDataRow(row));
    if (quote && quote->GetState() == SNAPSHOT_LOADED)
        LinkManager::GetInstance().PublishText(m_record.linkChannel, quote->GetSymbol());
}

HMENU TradeSeekerView::MakeRowMenu(bool optionScan) const
{
    using namespace tradeseekercommandsdetail;
    HMENU menu = ::LoadMenu(kRowMenuId);
    if (menu == nullptr)
        return nullptr;
    // The popup is detached before its parent is destroyed, because DestroyMenu also destroys
    // attached submenus. Afterwards nothing else owns the popup, which is why the caller must
    // destroy it.
    HMENU popup = ::GetSubMenu(menu, 0);
    if (popup == nullptr)
    {
        ::DestroyMenu(menu);
        return nullptr;
    }
    ::RemoveMenu(menu, 0, MF_BYPOSITION);
    ::DestroyMenu(menu);
    IDataFeed* feed = Feed();
    // The ticket items are inserted at positions 0 to 2, the third being a separator, so the
    // resource's own items move down intact. The removals that follow go by command id and are not
    // affected by the shift.
    if (feed != nullptr && feed->AllowsTrading())
    {
        ::InsertMenu(popup, 0, MF_BYPOSITION | MF_STRING, kBuyToOpen, "Populate Trade Ticket - Buy To Open");
        ::InsertMenu(popup, 1, MF_BYPOSITION | MF_STRING, kSellToOpen, "Populate Trade Ticket - Sell To Open");
        ::InsertMenu(popup, 2, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr);
    }
    ::RemoveMenu(popup, kChartWithOption, MF_BYCOMMAND);
    // Rows of an option scan get no chart item; the remaining items work on the underlying symbol
    // or on the row's spread.
    if (optionScan)
        ::RemoveMenu(popup, kChart, MF_BYCOMMAND);
    return popup;
}

void TradeSeekerView::OnTableRightClick(int row, int column)
{
    if (row < 0)
        return;
    const int dataRow = m_table->GetDataRow(row);
    // A row without a quote handle gets no menu. This also covers grid rows that stand for no
    // result, such as the placeholder of an empty result.
    if (!GetRowQuote(dataRow))
        return;
    HMENU popup = MakeRowMenu(IsOptionScan());
    if (popup == nullptr)
        return;
    // The menu opens at the lower left corner of the clicked cell. A negative column is taken as
    // column 0 so that a cell rectangle can still be found.
    CRect cell;
    m_table->GetCellRect(row, std::max(column, 0), &cell);
    CPoint point(cell.left, cell.top + m_table->GetRowHeight(row));
    m_table->ClientToScreen(&point);
    const UINT command = TrackContextMenu(popup, point.x, point.y, this, false);
    ::DestroyMenu(popup);
    // The command runs after the menu is destroyed; a dismissed menu gives 0, which RunRowCommand
    // ignores.
    RunRowCommand(command, dataRow);
}

// Turns an option row into a spread with a single leg of quantity 1 and price 0. Returns false and
// leaves the spread untouched when the row does not exist; otherwise whatever the spread held
// before is replaced.
bool TradeSeekerView::BuildOptionSpread(int row, OptionSpread& spread) const
{
    const TradeSeekerRow* record = FindRow(row);
    if (record == nullptr)
        return false;
    spread = OptionSpread();
    const bool call = record->row.Value("corp").AsText() == "C";
    const double strike = record->row.Value("strike").AsDouble();
    // The date is one decimal number: dividing by 10000 leaves the year, the middle two digits are
    // the month and the last two the day. The expiration becomes local midnight of that day.
    const int yyyymmdd = record->row.Value("expiration").AsInt();
    const std::int32_t expiration = MakeLocalTime(yyyymmdd / 10000, yyyymmdd / 100 % 100, yyyymmdd % 100, 0, 0, 0);
    const std::string& symbol = record->quoteSymbol;
    // The root is the text before the first slash, so "ABC/X" gives "ABC"; a symbol without a
    // slash is its own root, since substr accepts npos as the length.
    const std::string root = symbol.substr(0, symbol.find('/'));
    std::string key;
    IDataFeed::MakeOptionKey(key, root, strike, expiration, call);
    OptionDescriptor option(symbol, key, call, strike, expiration, IsNonMonthlyExpiration(expiration), false);
    // A put row is a long put: the quantity's sign agrees with the strategy type.
    spread.strategyType = call ? strategy_type::LongCall : strategy_type::LongPut;
    spread.legs.push_back(OptionSpread::Leg::LegFromOption(option, 1, LegPrice(0.0)));
    return true;
}

void TradeSeekerView::RunRowCommand(UINT command, int row)
{
    using namespace tradeseekercommandsdetail;
    IChartShell* shell = GetChartShell();
    // The row is looked up again from its index rather than passed as a pointer, and a row that is
    // gone ends the command quietly.
    const TradeSeekerRow* record = FindRow(row);
    if (command == 0 || shell == nullptr || record == nullptr)
        return;
    const bool optionScan = IsOptionScan();
    // Symbols are copied out of the record first, so the shell calls below do not depend on the
    // row staying in place. For an option scan the target is the underlying, for a stock scan both
    // strings are the same.
    const std::string rowSymbol = record->quoteSymbol;
    const std::string target = optionScan ? record->row.UnderlyingSymbol() : rowSymbol;
    const int link = m_record.linkChannel;
    OptionSpread spread;
    if (optionScan)
        BuildOptionSpread(row, spread);
    switch (command)
    {
    // The chart is the one view opened on the row's own symbol even in an option scan; the other
    // views use the target.
    case kChart:
        SymbolHistory::Instance()->Add(rowSymbol);
        shell->OpenViewForSymbol(kChart, rowSymbol, link);
        break;
    case kRiskGraph:
    case kProjection:
        SymbolHistory::Instance()->Add(target);
        // An option row hands its one-leg spread on; a stock row opens the view on its symbol.
        if (optionScan && command == kRiskGraph)
            shell->OpenRiskGraph(target, spread, link);
        else if (optionScan)
            shell->OpenProjection(target, spread, link);
        else
            shell->OpenViewForSymbol(command, target, link);
        break;
    case kBuyToOpen:
    case kSellToOpen:
    {
        ChartTicketOrder order;
        order.side = command == kBuyToOpen ? 0 : 2;
        order.type = 0;
        // DBL_MIN is the smallest positive normal double, not a negative number, so code that
        // reads these prices must not test them for being below zero.
        order.limitPrice = DBL_MIN;
        order.stopPrice = DBL_MIN;
        // An option order is described by underlying, strike, expiration and right, taken from the
        // leg built above. Without a leg the row's own symbol goes out as a stock order.
        if (optionScan && !spread.legs.empty())
        {
            const OptionSpread::Leg& leg = spread.legs.front();
            order.symbol = target;
            order.option = true;
            order.root = target;
            order.strike = leg.strike;
            order.expiration = leg.expiration;
            order.isCall = leg.isCall;
            shell->SendOptionOrderToTicket(order);
        }
        else
        {
            order.symbol = rowSymbol;
            shell->SendStockOrderToTicket(order);
        }
        break;
    }
    default:
        SymbolHistory::Instance()->Add(target);
        shell->OpenViewForSymbol(command, target, link);
        break;
    }
}

// ---- Export ------------------------------------------------------------------------

std::string TradeSeekerView::BuildSymbolList(const std::string& separator, bool useUnderlyings) const
{
    // A separator follows each symbol, the last one included, so two rows give "A\nB\n" and an
    // empty result gives an empty string. Symbols are not merged: three options on one underlying
    // list it three times when underlyings are asked for.
    std::string text;
    const bool underlyings = useUnderlyings && IsOptionScan();
    m_rows.ForEach(
        [&](const TradeSeekerRow& row)
        {
            text += underlyings ? row.row.UnderlyingSymbol() : row.quoteSymbol;
            text += separator;
        });
    return text;
}

std::string TradeSeekerView::MakeTimeStampName()
{
    // Each field after the year is padded to two digits, so 9:05:07 ends the name in 090507 and
    // names sort by time. The name has a resolution of one second, and a second export of the same
    // kind within that second replaces the first.
    int fields[6] = {};
    SplitLocalTimeFields(NowLocal(), fields);
    char name[32];
    std::snprintf(name, sizeof(name), "%d%02d%02d%02d%02d%02d", fields[0], fields[1], fields[2], fields[3],
                  fields[4], fields[5]);
    return name;
}

bool TradeSeekerView::WriteResultsFile(const std::string& text, const std::string& folder, std::string& name) const
{
    std::string path = GetUserFolder();
    if (!folder.empty())
        path += "/" + folder;
    path += "/" + name;
    // The full path is stored before the file is opened, so the caller can name it in its error
    // message when opening fails.
    name = path;
    // Binary mode keeps the stream from adding carriage returns of its own to those written below.
    // The folder is not created here: if it is missing, the open fails and the result is false.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file)
        return false;
    // Lines end in CR LF, as the spreadsheet and list readers expect.
    for (const char c : text)
    {
        if (c == '\n')
            file.put('\r');
        file.put(c);
    }
    // Closing flushes what is still buffered, so a full disk may show up only here; the state is
    // therefore tested after the close.
    file.close();
    return !file.fail();
}

void TradeSeekerView::OnSaveResults(int kind)
{
    if (kind == SAVE_TO_SCAN_LIST)
    {
        // The scan list takes underlyings and gets its CR LF here, as this text does not pass
        // through WriteResultsFile. The file exports below pass a bare LF and the rows' own
        // symbols.
        m_panel->AddScanListSymbols(BuildSymbolList("\r\n", true).c_str());
        return;
    }
    static const char* const kExtensions[] = {nullptr, ".csv", ".txt", ".lst"};
    // The range test must come before the table is indexed; it also keeps the null entry at index
    // 0 from being added to a string.
    if (kind < SAVE_TO_SPREADSHEET || kind > SAVE_TO_LIST)
        return;
    std::string name = MakeTimeStampName() + kExtensions[kind];
    const std::string folder = kind == SAVE_TO_LIST ? "Import Lists" : "";
    if (!WriteResultsFile(BuildSymbolList("\n", false), folder, name))
    {
        // Nothing is opened that was not written.
        Report("The results could not be saved to " + name + ".");
        return;
    }
    if (m_services.openFile)
        m_services.openFile(name);
    else
        OpenDocument(name);
}

// ---- Edit commands -----------------------------------------------------------------

void TradeSeekerView::OnEditCut()
{
    m_panel->CutScanList();
}

void TradeSeekerView::OnEditCopy()
{
    // The panel's scan list has first claim on the command; the table copies only when the panel
    // reports that it did not.
    if (!m_panel->CopyScanList())
        m_table->CopyToClipboard();
}

void TradeSeekerView::OnEditPaste()
{
    m_panel->PasteScanList();
}

void TradeSeekerView::OnEditSelectAll()
{
    if (!m_panel->SelectAllScanList())
        m_table->SelectAllCells();
}

void TradeSeekerView::OnUpdateEditCut(CCmdUI* ui)
{
    if (!m_record.panelExpanded)
        ui->Enable(FALSE);
    else
        m_panel->CanCutScanList(ui);
}

void TradeSeekerView::OnUpdateEditCopy(CCmdUI* ui)
{
    // With the panel collapsed the command is disabled even if rows are selected. Otherwise the
    // panel decides first, in the same order as OnEditCopy, and the table then needs a selected
    // row.
    if (!m_record.panelExpanded)
        ui->Enable(FALSE);
    else if (!m_panel->CanCopyScanList(ui))
        ui->Enable(!m_table->GetSelectedRows().empty());
}

void TradeSeekerView::OnUpdateEditPaste(CCmdUI* ui)
{
    if (!m_record.panelExpanded)
        ui->Enable(FALSE);
    else
        m_panel->CanPasteScanList(ui);
}

void TradeSeekerView::OnUpdateEditSelectAll(CCmdUI* ui)
{
    if (m_record.panelExpanded && !m_panel->CanSelectAllScanList(ui))
        ui->Enable(m_table->GetListMode() || m_table->GetRowCount() > 1);
}

// Claims the four edit commands before the base class can route them, and passes on other ids and
// other notification codes unchanged.
BOOL TradeSeekerView::OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo)
{
    using namespace tradeseekercommandsdetail;
    if (id != kCut && id != kCopy && id != kPaste && id != kSelectAll)
        return CBaseChartWnd::OnCmdMsg(id, code, extra, handlerInfo);
    if (code == CN_UPDATE_COMMAND_UI)
    {
        auto* ui = static_cast<CCmdUI*>(extra);
        // The update handlers ask the panel, so without its window the request is reported as not
        // handled.
        if (ui == nullptr || !m_panel->GetSafeHwnd())
            return FALSE;
        switch (id)
        {
        case kCut:
            OnUpdateEditCut(ui);
            break;
        case kCopy:
            OnUpdateEditCopy(ui);
            break;
        case kPaste:
            OnUpdateEditPaste(ui);
            break;
        default:
            OnUpdateEditSelectAll(ui);
            break;
        }
        return TRUE;
    }
    if (code != CN_COMMAND)
        return CBaseChartWnd::OnCmdMsg(id, code, extra, handlerInfo);
    // In MFC routing a non-null handlerInfo only asks whether a handler exists, so the answer is
    // TRUE and the command must not run.
    if (handlerInfo != nullptr)
        return TRUE;
    try
    {
        switch (id)
        {
        case kCut:
            OnEditCut();
            break;
        case kCopy:
            OnEditCopy();
            break;
        case kPaste:
            OnEditPaste();
            break;
        default:
            OnEditSelectAll();
            break;
        }
    }
    catch (const std::exception&)
    {
        // An edit command that fails changes nothing more.
    }
    return TRUE;
}
