/*
 * Turns typed symbols into running strength cells and keeps the table of them drawn, saved and
 * restored. An edit goes from the symbol parser's callback to OnSymbolEdited and QueueRow; each
 * timer tick then creates one cell in the front row and starts its symbol, and the time-frame
 * parser draws whatever cells exist so far. The queue holds plain row pointers, so it must be
 * emptied before rows are removed. Cells ask for repaints through a shared, locked redraw target,
 * which is detached before the table goes away.
 */
#include "views/profiles/QVProfileView.h"

#include "core/data/DataFeed.h"
#include "core/data/SymbolText.h"
#include "core/store/FlexiStore.h"
#include "core/util/PrivateFonts.h"
#include "platform/paint/Dc.h"
#include "studies/framework/DataPane.h"
#include "ui/controls/ControlFonts.h"
#include "ui/theme/ColorScheme.h"
#include "ui/theme/VisualManager.h"

#include <algorithm>
#include <mutex>

namespace qvprofileviewdetail
{
constexpr int kSymbolWidth = 80;
constexpr int kTimeFrameWidth = 56;
constexpr int kMinimumColumnWidth = 20;

// The cast yields null for a null row or a row of another type, so callers test the result.
// Dropping const lets one helper serve both the const comparers and ApplyEdit, which writes to the
// row.
CQVProfileRow* AsRow(const CMXTableRow* row)
{
    return const_cast<CQVProfileRow*>(dynamic_cast<const CQVProfileRow*>(row));
}
// Whether row a sorts before row b: rows with a symbol first, then by symbol, ascending or
// descending.
bool SymbolBefore(const CMXTableRow* a, const CMXTableRow* b, bool descending)
{
    const CQVProfileRow* x = AsRow(a);
    const CQVProfileRow* y = AsRow(b);
    // Two empty rows also end here, so neither comes before the other and the order stays strict.
    // With AAPL, MSFT and an empty row, ascending gives AAPL, MSFT, empty; descending gives MSFT,
    // AAPL, empty.
    if (!x || !y || x->symbol.empty())
        return false;
    if (y->symbol.empty())
        return true;
    return descending ? x->symbol > y->symbol : x->symbol < y->symbol;
}
} // namespace qvprofileviewdetail

// Built on the first call and shared afterwards. The ids reach CreateParser and IntervalOfColumn,
// so they are codes rather than positions: 380 stands for 380 minutes, 1000 - 1001 gives -1 for
// weekly. The symbol entry comes first because the queue starts its cells at column position 1.
const std::vector<QVProfileColumn>& QVProfileColumns()
{
    using namespace qvprofileviewdetail;
    static const std::vector<QVProfileColumn> columns = {
        {kQVSymbolColumnId, kSymbolWidth},
        {1, kTimeFrameWidth},
        {2, kTimeFrameWidth},
        {3, kTimeFrameWidth},
        {5, kTimeFrameWidth},
        {8, kTimeFrameWidth},
        {13, kTimeFrameWidth},
        {21, kTimeFrameWidth},
        {35, kTimeFrameWidth},
        {55, kTimeFrameWidth},
        {90, kTimeFrameWidth},
        {145, kTimeFrameWidth},
        {235, kTimeFrameWidth},
        {380, kTimeFrameWidth},
        {2000, kTimeFrameWidth},
        {1000, kTimeFrameWidth},
        {1102, kTimeFrameWidth},
        {1103, kTimeFrameWidth},
        {1001, kTimeFrameWidth},
    };
    return columns;
}

std::string QVProfileColumnTitle(int columnId)
{
    // Ids 1000 and 2000 both map to interval 0, so the suffix is what tells their two headers
    // apart.
    std::string title = FormatIntervalText(CQVProfileCell::IntervalOfColumn(columnId));
    if (columnId >= 2000)
        title += " Mnr";
    return title;
}

// ---- Rows ------------------------------------------------------------------------------

CQVProfileRow::~CQVProfileRow()
{
    ClearCells();
}

// The symbol is left alone, so QueueRow can drop the old cells and have new ones built from the
// same row.
void CQVProfileRow::ClearCells()
{
    // Each cell releases its subscription once as it is deleted.
    cells.clear();
}

// A blank row is written too, with an empty symbol, so the number of groups matches the rows that
// were counted.
void CQVProfileRow::Save(CFlexiStore& store) const
{
    store.BeginGroup();
    store.WriteString(CQVProfileInfo::kTagSymbol, symbol);
    store.EndGroup();
}

bool CQVProfileRow::Load(CFlexiStore& store)
{
    store.BeginGroup();
    // Taken right after the group is opened, before reading moves on. The group is closed in
    // either case, so begin and end stay paired even when the row is missing.
    const bool present = store.GetMissingLevels() == 0;
    // Records with other tags are skipped, and if the symbol tag occurs twice the last one wins.
    while (const FlexiRecord* record = store.ReadNext())
        if (record->tag == CQVProfileInfo::kTagSymbol && record->GetString())
            symbol = record->GetString();
    store.EndGroup();
    return present;
}

// ---- Parsers ---------------------------------------------------------------------------

CQVProfileSymbolParser::CQVProfileSymbolParser(std::function<void(int)> onEdited)
    : m_onEdited(std::move(onEdited))
{
    title = "Symbol";
    sortable = true;
    // OnTimerStep skips column position 0 and counts time frames from 1, which relies on this
    // column staying first.
    movable = false;
    editable = true;
    editLimit = kMaxSymbolExpressionLength;
}

void CQVProfileSymbolParser::DrawCell(CDC* dc, const CRect& rect, const CMXColorScheme&,
                                      const CMXTableMetrics&, CMXTableRow* row)
{
    const CQVProfileRow* profileRow = qvprofileviewdetail::AsRow(row);
    if (!profileRow)
        return;
    CRect cell = rect;
    // DrawText expects left and top alignment for its rectangle to apply, so the caller's
    // alignment is set aside and put back afterwards. DT_NOPREFIX keeps an ampersand in a symbol
    // from turning into an underline.
    const UINT align = dc->SetTextAlign(TA_LEFT | TA_TOP);
    dc->DrawText(profileRow->symbol, &cell, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    dc->SetTextAlign(align);
}

// Rows without a symbol are never before another row, in either direction.
bool CQVProfileSymbolParser::Less(const CMXTableRow* a, const CMXTableRow* b) const
{
    return qvprofileviewdetail::SymbolBefore(a, b, false);
}

// Not the same as Less with its arguments swapped: that would put the rows without a symbol first.
bool CQVProfileSymbolParser::Greater(const CMXTableRow* a, const CMXTableRow* b) const
{
    return qvprofileviewdetail::SymbolBefore(a, b, true);
}

std::string CQVProfileSymbolParser::GetEditText(CMXTableRow* row)
{
    const CQVProfileRow* profileRow = qvprofileviewdetail::AsRow(row);
    return profileRow ? profileRow->symbol : std::string();
}

bool CQVProfileSymbolParser::ApplyEdit(int rowIndex, CMXTableRow* row, const std::string& text)
{
    CQVProfileRow* profileRow = qvprofileviewdetail::AsRow(row);
    if (!profileRow)
        return false;
    // The text must be stored before the callback runs, because the callback queues the row and
    // reads the symbol from it.
    profileRow->symbol = text;
    if (m_onEdited)
        m_onEdited(rowIndex);
    return true;
}

CQVProfileTimeFrameParser::CQVProfileTimeFrameParser(int columnId, int period1, int period2)
    : columnId(columnId), period1(period1), period2(period2)
{
    title = QVProfileColumnTitle(columnId);
    sortable = false;
    movable = true;
    editable = false;
}

void CQVProfileTimeFrameParser::DrawCell(CDC* dc, const CRect& rect, const CMXColorScheme&,
                                         const CMXTableMetrics&, CMXTableRow* row)
{
    const CQVProfileRow* profileRow = qvprofileviewdetail::AsRow(row);
    if (!profileRow)
        return;
    // Uses find rather than the index operator, so painting never adds entries to the map. A cell
    // the queue has not reached yet simply stays blank.
    const auto found = profileRow->cells.find(columnId);
    if (found != profileRow->cells.end() && found->second)
        found->second->Draw(dc, rect);
}

// ---- Controller ------------------------------------------------------------------------

CQVProfileInfo::CQVProfileInfo(CQVProfileView* view, IDataFeed* feed)
    : m_view(view), m_feed(feed), m_table([this](int id) { return CreateParser(id); },
                                          [this](CPoint point, int column, int row, bool header)
                                          { OnTableMouse(point, column, row, header); }),
      m_redrawTarget(std::make_shared<RedrawTarget>())
{
    // A copy of this function goes to every cell: it holds the target, not the controller,
    // so a cell computing on a feed thread never reaches a controller that is gone.
    m_redraw = [target = m_redrawTarget]
    {
        // The lock is held through Invalidate, so DetachTable waits for a redraw in progress, and
        // once it returns no redraw can touch the table.
        std::lock_guard guard(target->lock);
        if (target->table && target->table->GetSafeHwnd())
            target->table->Invalidate(FALSE);
    };
    int textHeight = 16;
    if (CFont* font = SharedUiFont())
    {
        TEXTMETRIC metrics{};
        GetFontMetrics(font, &metrics);
        if (metrics.tmHeight > 0)
            textHeight = metrics.tmHeight;
    }
    // Five text lines plus two pixels: 82 with the fallback height of 16.
    m_table.SetRowHeight(5 * textHeight + 2);
    m_table.SetStretchColumns(qvprofileviewdetail::kMinimumColumnWidth);
}

// Members are destroyed after this body, so the target forgets the table while the table still
// exists. Cells hold their own reference to the target, which therefore outlives the controller if
// needed.
CQVProfileInfo::~CQVProfileInfo()
{
    DetachTable();
}

void CQVProfileInfo::DetachTable()
{
    std::lock_guard guard(m_redrawTarget->lock);
    m_redrawTarget->table = nullptr;
}

void CQVProfileInfo::Redraw()
{
    m_redraw();
}

void CQVProfileInfo::CreateTable()
{
    // The empty rectangle is only a start; OnSize fits the table to the client area.
    m_table.Create(nullptr, "QSL Profile Table", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, CRect(), m_view,
                   kTableId);
    {
        std::lock_guard guard(m_redrawTarget->lock);
        m_redrawTarget->table = &m_table;
    }
    for (const QVProfileColumn& column : QVProfileColumns())
        m_table.AddColumn(column.id, column.width);
    for (int i = 0; i < kInitialRows; ++i)
        AppendRow();
}

// The table takes the row over; the controller keeps no more than borrowed pointers to it in the
// queue.
CQVProfileRow* CQVProfileInfo::AppendRow()
{
    auto* row = new CQVProfileRow(this);
    m_table.AddRow(row);
    return row;
}

CMXColumnParser* CQVProfileInfo::CreateParser(int columnId)
{
    // This test must come first, since the symbol id is INT_MAX and would otherwise pass for a
    // time frame of 2000 or more.
    if (columnId == kQVSymbolColumnId)
        return new CQVProfileSymbolParser([this](int displayIndex) { OnSymbolEdited(displayIndex); });
    // The two average periods are 5 and 35 below id 2000, and 5 and 17 from there on. So column
    // 1000 uses 5/35 and column 2000 uses 5/17, though both have interval 0.
    return new CQVProfileTimeFrameParser(columnId, 5, columnId < 2000 ? 35 : 17);
}

void CQVProfileInfo::OnSymbolEdited(int displayIndex)
{
    auto* row = dynamic_cast<CQVProfileRow*>(m_table.GetRowAt(displayIndex));
    if (!row)
        return;
    // One empty row always stays at the end for the next symbol.
    if (displayIndex == m_table.GetVisibleRowCount() - 1)
        AppendRow();
    QueueRow(row);
}

void CQVProfileInfo::QueueRow(CQVProfileRow* row)
{
    // Cleared before the empty test, so erasing a symbol also ends its subscriptions and blanks
    // the row.
    row->ClearCells();
    if (row->symbol.empty())
        return;
    // Read before the push, which makes the queue non-empty. Restarting a running queue would
    // reset its positions and begin again at the first row.
    const bool idle = m_queue.empty();
    // A row may be in the queue twice. If its symbol changes while its cells are being started,
    // the remaining columns take the new symbol in the current pass, and the second entry refills
    // the columns that were already done and have just been cleared.
    m_queue.push_back(row);
    if (idle)
        StartQueue();
}

void CQVProfileInfo::StartQueue()
{
    m_queuePosition = 0;
    m_columnPosition = 1;
    if (m_view && m_view->GetSafeHwnd())
    {
        m_view->StartThrobber();
        m_view->SetTimer(kTimerId, kTimerPeriodMs);
    }
}

// Does no harm on a queue that is already empty, so Load can call it without checking.
void CQVProfileInfo::StopQueue()
{
    m_queue.clear();
    m_queuePosition = 0;
    if (m_view && m_view->GetSafeHwnd())
    {
        m_view->KillTimer(kTimerId);
        m_view->StopThrobber();
    }
}

// Starts at most one cell per tick. With the 18 time frames of QVProfileColumns and a 100 ms
// period, one row takes about 1.8 seconds.
void CQVProfileInfo::OnTimerStep()
{
    if (m_queuePosition >= m_queue.size())
    {
        StopQueue();
        return;
    }
    CQVProfileRow* row = m_queue[m_queuePosition];
    if (!row->symbol.empty())
    {
        // Looked up by position, so cells start in the order in which the table currently holds
        // its columns.
        auto* parser = dynamic_cast<CQVProfileTimeFrameParser*>(m_table.GetColumnParser(m_columnPosition));
        if (parser)
        {
            auto cell = std::make_unique<CQVProfileCell>(parser->columnId, parser->period1, parser->period2,
                                                         m_redraw, m_feed);
            CQVProfileCell* started = cell.get();
            // The row owns the cell before SetSymbol subscribes it, and an earlier cell for the
            // same column is destroyed by this assignment. The plain pointer was taken beforehand
            // because the move empties the local one.
            row->cells[parser->columnId] = std::move(cell);
            started->SetSymbol(row->symbol);
        }
        // With 19 columns, position 18 is the last; the step to 19 wraps to 1 and moves on to the
        // next row.
        if (++m_columnPosition >= m_table.GetColumnCount())
        {
            m_columnPosition = 1;
            ++m_queuePosition;
        }
    }
    else
        ++m_queuePosition;
    // Checked again here so that the timer and the throbber stop with the last cell instead of one
    // tick later.
    if (m_queuePosition >= m_queue.size())
        StopQueue();
}

// One outer group holds two others: the link channel, then the table layout followed by a nested
// group with the row count and the rows. Load walks the same nesting, so any change must be made
// in both.
void CQVProfileInfo::Save(CFlexiStore& store) const
{
    store.BeginGroup();
    store.BeginGroup();
    store.WriteInt(kTagLinkChannel, linkChannel);
    store.EndGroup();
    store.BeginGroup();
    m_table.SaveLayout(&store);
    store.BeginGroup();
    const int rows = m_table.GetTopLevelRowCount();
    store.WriteInt(kTagRowCount, rows);
    for (int i = 0; i < rows; ++i)
        if (auto* row = dynamic_cast<const CQVProfileRow*>(m_table.GetTopLevelRow(i)))
            row->Save(store);
    store.EndGroup();
    store.EndGroup();
    store.EndGroup();
}

void CQVProfileInfo::Load(CFlexiStore& store)
{
    store.BeginGroup();
    store.BeginGroup();
    while (const FlexiRecord* record = store.ReadNext())
        if (record->tag == kTagLinkChannel)
            linkChannel = record->GetInt();
    store.EndGroup();
    store.BeginGroup();
    m_table.LoadLayout(&store);
    // The rows go: nothing queued may point at them any more.
    StopQueue();
    m_table.RemoveAllRows();
    store.BeginGroup();
    // The count must be the first record of the group; with anything else there, no rows are read.
    const FlexiRecord* first = store.ReadNext();
    if (first && first->tag == kTagRowCount)
    {
        // The rows the group holds, however many the count claims: a damaged count of two
        // billion would otherwise append rows until memory runs out.
        const int count = first->GetInt();
        for (int i = 0; i < count && !store.HasError(); ++i)
        {
            // Held by a smart pointer until the load succeeds, so a row that turns out to be
            // missing is freed on the break.
            auto row = std::make_unique<CQVProfileRow>(this);
            if (!row->Load(store))
                break;
            m_table.AddRow(row.release());
        }
    }
    store.EndGroup();
    store.EndGroup();
    store.EndGroup();
    if (m_table.GetSafeHwnd())
    {
        CRect client;
        m_table.GetClientRect(&client);
        m_table.StretchColumns(client.Width());
    }
    // Queued only once all rows are in place. QueueRow passes over the blank ones, and the first
    // row with a symbol starts the timer.
    for (int i = 0; i < m_table.GetTopLevelRowCount(); ++i)
        if (auto* row = dynamic_cast<CQVProfileRow*>(m_table.GetTopLevelRow(i)))
            QueueRow(row);
}

// ---- View ------------------------------------------------------------------------------

CQVProfileView::CQVProfileView(int linkChannel, IDataFeed* feed) : m_info(this, feed ? feed : GetDataFeed())
{
    m_viewKind = kViewKind;
    m_info.linkChannel = linkChannel;
}

CQVProfileView::~CQVProfileView() = default;

int CQVProfileView::OnCreate(LPCREATESTRUCT cs)
{
    if (CBaseChartWnd::OnCreate(cs) == -1)
        return -1;
    // The table is a child window, so it has to wait until the base class has accepted this
    // window's creation.
    m_info.CreateTable();
    return 0;
}

void CQVProfileView::OnSize(UINT type, int cx, int cy)
{
    CBaseChartWnd::OnSize(type, cx, cy);
    // A size message can arrive before the table has a window.
    if (m_info.GetTable().GetSafeHwnd())
        m_info.GetTable().SetWindowPos(nullptr, 0, 0, cx, cy, SWP_NOZORDER | SWP_NOACTIVATE);
}

void CQVProfileView::OnDestroy()
{
    // Comes first, so feed threads stop invalidating the table before its window is torn down. The
    // controller's destructor detaches again, which changes nothing.
    m_info.DetachTable();
    KillTimer(CQVProfileInfo::kTimerId);
    CBaseChartWnd::OnDestroy();
}

void CQVProfileView::OnTimer(UINT_PTR)
{
    m_info.OnTimerStep();
}

// Fills only the background; the table is a child window and paints itself.
void CQVProfileView::DrawPane(CDC* dc)
{
    CRect client;
    GetClientRect(&client);
    dc->FillSolidRect(&client, GetColorScheme().BandColor(0));
}

void CQVProfileView::SaveSettings(CFlexiStore& store)
{
    // Placement first, then the controller's record: LoadSettings reads them back in the same
    // order.
    store.BeginGroup();
    SavePlacement(store);
    m_info.Save(store);
    store.EndGroup();
}

void CQVProfileView::LoadSettings(CFlexiStore& store, int)
{
    store.BeginGroup();
    LoadPlacement(store);
    m_info.Load(store);
    store.EndGroup();
    SetFrameTitle(nullptr);
}
