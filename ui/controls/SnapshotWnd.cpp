/*
 * Shows a strip of quote fields, each cell a label and a value, and tints a cell for a while after
 * its field changes. SetSymbol subscribes to the feed, whose callback gives the changed rows a
 * flash deadline and posts a message; the UI thread then runs a timer that repaints until the
 * deadlines have passed. The deadlines are shared between the callback and the UI thread, so they
 * are read and cleared atomically. CalcSize sets the cell widths that DrawPane divides by.
 */
#include "ui/controls/SnapshotWnd.h"

#include "core/data/DataFeed.h"
#include "core/util/DisplayFormat.h"
#include "core/util/PrivateFonts.h"
#include "platform/paint/Gdi.h"
#include "platform/system/WorkerThread.h"
#include "platform/window/WndDc.h"
#include "ui/controls/ControlFonts.h"
#include "ui/theme/ColorScheme.h"
#include "ui/theme/DrawUtils.h"

#include <algorithm>

namespace
{
// Posted by the quote callback: a cell started flashing.
constexpr UINT kFlashStarted = WM_USER + 0x120;

// The kind decides how DrawValue reads the field: 2 as a double, 3 as an integer, 1 and 19 as
// text. The format goes on to FormatPrice, except that 1001 with kind 2 is replaced by the
// decimals of the quote's owner.
struct RowSpec
{
    const char* label;
    int fieldId;
    int kind;
    int format;
};
constexpr RowSpec kRows[] = {
    {"Open", SSX_OPEN, 2, 1001},  {"High", SSX_HIGH, 2, 1001},      {"Low", SSX_LOW, 2, 1001},
    {"Last", SSX_LAST, 2, 1001},  {"Net", SSX_NET_CHANGE, 2, 1001}, {"Net %", SSX_PERCENT_CHANGE, 2, 102},
    {"Vol", SSX_VOLUME, 3, 4000},
};

// Holds the quote's lock for a scope.
class QuoteLock
{
public:
    explicit QuoteLock(CSnapshot* quote) : m_quote(quote)
    {
        if (m_quote != nullptr)
            m_quote->Lock();
    }
    ~QuoteLock()
    {
        if (m_quote != nullptr)
            m_quote->Unlock();
    }
    // A copy would unlock the quote a second time.
    QuoteLock(const QuoteLock&) = delete;
    QuoteLock& operator=(const QuoteLock&) = delete;

private:
    CSnapshot* m_quote;
};
} // namespace

CSnapshotWnd::CSnapshotWnd() : m_clock([] { return GetTickCount64(); })
{
    for (const RowSpec& spec : kRows)
    {
        // Rows are held by pointer, so their atomic deadlines never have to move when the vector
        // grows.
        auto row = std::make_unique<SnapshotWndRow>();
        row->label = spec.label;
        row->fieldId = spec.fieldId;
        row->kind = spec.kind;
        row->format = spec.format;
        m_rows.push_back(std::move(row));
    }
}

CSnapshotWnd::~CSnapshotWnd()
{
    // A window dropped without being destroyed must not stay subscribed.
    Unsubscribe();
    if (GetSafeHwnd() != nullptr)
        DestroyWindow();
}

CSize CSnapshotWnd::CalcSize(int availableWidth)
{
    // Measuring in a memory DC works before the window exists.
    CDC dc;
    if (!dc.CreateCompatibleDC(nullptr))
        return CSize(0, 0);
    CFont* old = SelectFontIfAny(&dc, SharedUiFont());
    m_labelWidth = 0;
    for (const auto& row : m_rows)
        m_labelWidth = std::max<int>(m_labelWidth, dc.GetTextExtent(row->label).cx);
    // All value cells share the width of this sample, whatever they show.
    m_valueWidth = dc.GetTextExtent("999999.99").cx;
    m_labelWidth += 2 * dc.GetTextExtent(" ").cx;
    if (old != nullptr)
        dc.SelectObject(old);
    const int height = DlgUnits::YToPixels(12);
    const int cell = m_labelWidth + m_valueWidth;
    if (cell <= 0)
        return CSize(0, height);
    // Only whole cells count. With cells of 100 pixels, 350 available pixels give 3 cells and a
    // width of 300; the number of rows is the upper limit.
    const int cells = std::min(std::max(availableWidth, 0) / cell, static_cast<int>(m_rows.size()));
    return CSize(cell * cells, height);
}

void CSnapshotWnd::SetSymbol(const std::string& symbol)
{
    // The old subscription ends before the deadlines are cleared, so that updates of the old
    // symbol do not start new flashes.
    Unsubscribe();
    StopTimer();
    for (auto& row : m_rows)
        row->flashDeadline = 0;
    if (IDataFeed* feed = GetDataFeed())
    {
        m_quote = feed->GetSnapshot(symbol, SNAPSHOT_MODE_STREAMING);
        if (m_quote != nullptr)
            feed->SubscribeSnapshot(m_quote, &CSnapshotWnd::OnQuote, reinterpret_cast<FeedUserWord>(this));
    }
    if (GetSafeHwnd() != nullptr)
        Invalidate(FALSE);
}

void CSnapshotWnd::Unsubscribe()
{
    if (m_quote == nullptr)
        return;
    // The callback and user word match those given when subscribing. Clearing m_quote afterwards
    // makes a second call do nothing, as when the destructor follows OnDestroy.
    if (IDataFeed* feed = GetDataFeed())
        feed->UnsubscribeSnapshot(m_quote, &CSnapshotWnd::OnQuote, reinterpret_cast<FeedUserWord>(this));
    m_quote = nullptr;
}

void CSnapshotWnd::OnQuote(CSN_type code, CSnapshot* handle, FeedUserWord user)
{
    auto* wnd = reinterpret_cast<CSnapshotWnd*>(user);
    if (wnd == nullptr)
        return;
    if (code == CSN_UPDATED && handle != nullptr)
    {
        // All rows of one update share a deadline and so fade together.
        const std::uint64_t deadline = wnd->m_clock() + kFlashMs;
        bool any = false;
        for (auto& row : wnd->m_rows)
            if (handle->HasField(row->fieldId))
            {
                row->flashDeadline = deadline;
                any = true;
            }
        // The timer belongs to the UI thread: ask it to start one.
        if (any)
            wnd->PostMessage(kFlashStarted);
    }
    // Notifications other than CSN_UPDATED repaint as well, but start no flash.
    wnd->Invalidate(FALSE);
}

LRESULT CSnapshotWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kFlashStarted)
    {
        StartTimerIfFlashing();
        return 0;
    }
    return CBufferedWnd::WindowProc(message, wParam, lParam);
}

void CSnapshotWnd::StartTimerIfFlashing()
{
    if (m_timerId != 0)
        return;
    // The deadlines are checked again because SetSymbol may have cleared them since the message
    // was posted.
    const bool flashing =
        std::any_of(m_rows.begin(), m_rows.end(), [](const auto& row) { return row->flashDeadline != 0; });
    if (flashing)
        m_timerId = SetTimer(kFadeTimerId, kFadePeriodMs);
}

void CSnapshotWnd::StopTimer()
{
    if (m_timerId == 0)
        return;
    if (GetSafeHwnd() != nullptr)
        KillTimer(m_timerId);
    m_timerId = 0;
}

void CSnapshotWnd::OnTimer(UINT_PTR id)
{
    if (id != kFadeTimerId)
    {
        CBufferedWnd::OnTimer(id);
        return;
    }
    const std::uint64_t now = m_clock();
    bool fading = false;
    bool repaint = false;
    for (auto& row : m_rows)
    {
        std::uint64_t deadline = row->flashDeadline;
        if (deadline == 0)
            continue;
        // A row that has just expired still needs one repaint, to remove the last of its tint.
        repaint = true;
        if (now < deadline)
            fading = true;
        // A newer deadline set by the feed meanwhile stays.
        else if (!row->flashDeadline.compare_exchange_strong(deadline, 0))
            fading = true;
    }
    // A flash that starts on a row the loop has already passed is not lost: its kFlashStarted
    // message is still queued and starts the timer again.
    if (!fading)
        StopTimer();
    if (repaint)
        Invalidate(FALSE);
}

void CSnapshotWnd::OnDestroy()
{
    Unsubscribe();
    StopTimer();
    CBufferedWnd::OnDestroy();
}

int CSnapshotWnd::FirstVisibleRow(int rows, int visible, int preferred)
{
    // The strip starts at the preferred row unless that would leave cells empty at the end. With 7
    // rows and a preferred row of 3, 2 visible cells start at row 3, but 5 start at row 2 and 7 at
    // row 0.
    return rows - visible > preferred ? preferred : std::max(rows - visible, 0);
}

// The caller must hold the quote's lock and have checked that m_quote is not null.
void CSnapshotWnd::DrawValue(CDC* dc, const SnapshotWndRow& row, const CRect& cell, std::uint64_t now)
{
    const CMXColorScheme& scheme = GetColorScheme();
    std::string text;
    COLORREF color = scheme.text;
    if (row.kind == 1 || row.kind == 19)
        m_quote->GetText(row.fieldId, text);
    else if (row.kind == 2)
    {
        double value = 0.0;
        // DBL_MIN counts as no value, and the cell then stays without text.
        if (m_quote->GetValue(row.fieldId, value) && value != DBL_MIN)
        {
            const int format = row.format == 1001 ? m_quote->GetOwner()->GetDecimals() : row.format;
            FormatPrice(text, value, format);
            if (row.fieldId == SSX_NET_CHANGE || row.fieldId == SSX_PERCENT_CHANGE)
                color = value > 0 ? scheme.snapshotUp : value < 0 ? scheme.snapshotDown : scheme.text;
        }
    }
    else if (row.kind == 3)
    {
        int value = 0;
        if (m_quote->GetInt(row.fieldId, value))
            FormatPrice(text, value, row.format);
    }
    // The deadline is read once, as the feed may change it between the comparison and the
    // subtraction.
    const std::uint64_t deadline = row.flashDeadline;
    if (deadline > now)
    {
        // A deadline set after `now` was taken can lie more than kFlashMs ahead; the clamp keeps
        // alpha at 255 or below. With half the time left alpha is about 127.
        const std::uint64_t left = std::min(deadline - now, kFlashMs);
        const int alpha = static_cast<int>(left * 255 / kFlashMs);
        dc->FillSolidRect(&cell, BlendColor(scheme.band0, scheme.snapshotFlash, alpha));
    }
    dc->SetTextColor(color);
    CRect box = cell;
    dc->DrawText(text, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}

void CSnapshotWnd::DrawPane(CDC* dc)
{
    const CMXColorScheme& scheme = GetColorScheme();
    CRect client;
    GetClientRect(&client);
    dc->FillSolidRect(&client, scheme.band0);
    const int rows = static_cast<int>(m_rows.size());
    const int cell = m_labelWidth + m_valueWidth;
    const int visible = cell > 0 ? std::min(client.Width() / cell, rows) : 0;
    if (visible <= 0)
        return;
    const int first = FirstVisibleRow(rows, visible, m_preferredFirstRow);
    if (m_quote != nullptr)
    {
        const std::uint64_t now = m_clock();
        // One lock spans all the cells, so they show the same state of the quote.
        QuoteLock lock(m_quote);
        CFont* old = SelectFontIfAny(dc, SharedUiFont());
        dc->SetBkMode(TRANSPARENT);
        for (int i = 0; i < visible; ++i)
        {
            const SnapshotWndRow& row = *m_rows[static_cast<size_t>(first + i)];
            const int left = i * cell;
            CRect label(left, 0, left + m_labelWidth, client.bottom);
            dc->SetTextColor(scheme.snapshotText);
            dc->DrawText(row.label, &label, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
            DrawValue(dc, row, CRect(label.right, 0, left + cell, client.bottom), now);
        }
        if (old != nullptr)
            dc->SelectObject(old);
    }
    CPen pen(PS_SOLID, 1, scheme.line);
    CPen* oldPen = dc->SelectObject(&pen);
    CBrush* oldBrush = static_cast<CBrush*>(dc->SelectStockObject(NULL_BRUSH));
    dc->RoundRect(&client, CPoint(3, 3));
    // Separators start at cell 1, since the frame already draws the left edge. Frame and
    // separators appear even without a quote.
    for (int i = 1; i < visible; ++i)
    {
        dc->MoveTo(i * cell, 0);
        dc->LineTo(i * cell, client.bottom);
    }
    // The local pen must leave the DC before it is destroyed.
    dc->SelectObject(oldPen);
    if (oldBrush != nullptr)
        dc->SelectObject(oldBrush);
}
