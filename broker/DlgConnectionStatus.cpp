/*
 * Shows the feed's counters as rows of label and value controls in a dialog. OnInitDialog creates
 * the rows, places the Close button under them and fills in the first values; after that a
 * one-second timer calls Refresh, which formats the whole set of values and rewrites the controls
 * whose text changed. Labels and values are tied together only by position, and an optional data
 * server row at the top shifts them down by one.
 */
#include "broker/DlgConnectionStatus.h"

#include "broker/PriceSegments.h"
#include "broker/TavroFeed.h"
#include "core/util/PrivateFonts.h"
#include "dataservice/HostKeeper.h"
#include "platform/base/ControlMessages.h"
#include "platform/controls/Controls.h"
#include "ui/controls/ControlFonts.h"

#include <string>
#include <utility>

namespace connectionstatus_detail
{
std::string Counts(const FeedCounts& counts)
{
    // The pair as "first/second": 3 and 10 give "3/10".
    return std::to_string(counts.first) + "/" + std::to_string(counts.second);
}
} // namespace connectionstatus_detail

DlgConnectionStatus::DlgConnectionStatus(CTavroFeed& feed, std::function<std::int32_t()> allConnectedTime,
                                         CWnd* parent, IHostKeeper* keeper)
    : CMXThemedChromeDialog(IDD_CONNECTION_STATUS, parent, true), m_feed(feed),
      m_allConnectedTime(std::move(allConnectedTime)), m_keeper(keeper)
{
}

// Defined here because the header only forward-declares CStatic, and destroying the rows'
// unique_ptrs needs the complete type.
DlgConnectionStatus::~DlgConnectionStatus() = default;

// Entry i names entry i of FormatValues, and both lists hold 23 entries. A row added to one must
// be added to the other at the same place, or the values below it appear under the wrong labels.
// CreateRows also counts on the last three being the count pairs.
const std::vector<const char*>& DlgConnectionStatus::RefreshedLabels()
{
    static const std::vector<const char*> labels = {
        "InfoPrice Subscriptions",
        "InfoPrice Requests Past Limit",
        "InfoPrices / Minute Limit",
        "InfoPrices / Minute Remaining",
        "InfoPrices / Minute Reset",
        "RefData / Minute Limit",
        "RefData / Minute Remaining",
        "RefData / Minute Reset",
        "Chart / Minute Limit",
        "Chart / Minute Remaining",
        "Chart / Minute Reset",
        "Day Limit",
        "Day Remaining",
        "Day Reset",
        "Last Response:",
        "Last Error:",
        "Retry Count:",
        "Failure Count:",
        "Streaming Connected",
        "Quota Violations:",
        "Symbol Count:",
        "Chain Count:",
        "Chart Count:",
    };
    return labels;
}

// Builds the texts from the feed alone, without a window, in the order of RefreshedLabels.
std::vector<std::string> DlgConnectionStatus::FormatValues(CTavroFeed& feed)
{
    namespace d = connectionstatus_detail;
    auto rate = [&feed](RateLimitCounter counter) { return std::to_string(feed.GetRateLimit(counter)); };
    return {
        std::to_string(feed.GetPriceSegments().GetSubscribedCount()),
        std::to_string(feed.GetPriceSegments().GetRefusedCount()),
        rate(RATE_INFOPRICES_LIMIT),
        rate(RATE_INFOPRICES_REMAINING),
        rate(RATE_INFOPRICES_RESET),
        rate(RATE_REFDATA_LIMIT),
        rate(RATE_REFDATA_REMAINING),
        rate(RATE_REFDATA_RESET),
        rate(RATE_CHART_LIMIT),
        rate(RATE_CHART_REMAINING),
        rate(RATE_CHART_RESET),
        rate(RATE_APPDAY_LIMIT),
        rate(RATE_APPDAY_REMAINING),
        rate(RATE_APPDAY_RESET),
        std::to_string(feed.GetLastResult()),
        std::to_string(feed.GetLastFailure()),
        std::to_string(feed.GetRetryCount()),
        std::to_string(feed.GetFailureCount()),
        feed.GetOpenCount() != 0 ? "True" : "False",
        std::to_string(feed.GetQuotaViolationCount()),
        d::Counts(feed.GetQuoteCounts()),
        d::Counts(feed.GetOptionListCounts()),
        d::Counts(feed.GetDataSetCounts()),
    };
}

int DlgConnectionStatus::DialogUnitsX(int units) const
{
    // The shared UI font's dialog units; the dialog's own while the shared fonts are not loaded.
    const int average = GetPrivateFonts().averageCharWidth;
    // A horizontal dialog unit is a quarter of the average character width. Multiplying before
    // dividing keeps the fraction: 12 units at a width of 7 give 84 / 4 = 21 pixels, where 7 / 4
    // first would give 12.
    if (average > 0)
        return units * average / 4;
    CRect rect(0, 0, units, 0);
    MapDialogRect(&rect);
    return rect.Width();
}

BOOL DlgConnectionStatus::OnInitDialog()
{
    // The order matters: the base class sets up the dialog first, the button's place depends on
    // the number of rows, and Refresh needs the rows to exist before it replaces their starting
    // texts.
    CMXThemedChromeDialog::OnInitDialog();
    CreateRows();
    PlaceCloseButton();
    Refresh();
    return TRUE;
}

void DlgConnectionStatus::CreateRows()
{
    // The height is taken in horizontal units too, so rows and margins scale with the same
    // character width.
    m_rowHeight = DialogUnitsX(12);
    m_margin = DialogUnitsX(4);
    // GetKeyState is negative while the key is down. The answer is kept because Refresh needs it
    // later to skip the extra row.
    m_dataServerRow = GetKeyState(VK_CONTROL) < 0;
    SetTimer(CONNECTION_STATUS_TIMER, 1000);
    if (m_dataServerRow)
    {
        IHostKeeper& keeper = m_keeper != nullptr ? *m_keeper : HostKeeper::GetInstance();
        AddRow("Data Server:", keeper.GetDataServerText());
    }
    const std::vector<const char*>& labels = RefreshedLabels();
    // The last three rows, indexes 20 to 22 of 23, start as "0" and the others as "...". Adding 3
    // to i avoids subtracting from an unsigned size.
    for (std::size_t i = 0; i < labels.size(); ++i)
        AddRow(labels[i], i + 3 >= labels.size() ? "0" : "...");
    // Only the size counts here; PlaceCloseButton sets the position once the rows are known.
    CRect button(0, 0, 40, 12);
    MapDialogRect(&button);
    m_closeButton.Create("Close", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, button, this, IDOK);
    if (CFont* font = SharedUiFont())
        m_closeButton.SetFont(font);
}

void DlgConnectionStatus::AddRow(const std::string& label, const std::string& value)
{
    CRect client;
    GetClientRect(&client);
    const int width = client.Width() - 2 * m_margin;
    // Taken from the number of rows so far, so the new row must not be in m_rows yet. Rows added
    // after PlaceCloseButton would run into the button, since nothing moves it again.
    const int top = m_margin + m_rowHeight * static_cast<int>(m_rows.size());
    auto row = std::make_unique<Row>();
    row->id = m_nextControlId++;
    row->label = std::make_unique<CStatic>();
    row->value = std::make_unique<CStatic>();
    // Label and value share the width with a gap of 5 pixels: a client width of 300 and a margin
    // of 7 give a width of 286, the label from 0 to 148 and the value from 153 to 286.
    row->label->Create(label.c_str(), WS_CHILD | WS_VISIBLE | SS_RIGHT,
                       CRect(0, top, width / 2 + 5, top + m_rowHeight), this, static_cast<UINT>(row->id));
    row->value->Create(value.c_str(), WS_CHILD | WS_VISIBLE | SS_LEFT,
                       CRect(width / 2 + 10, top, width, top + m_rowHeight), this,
                       static_cast<UINT>(row->id));
    if (CFont* font = SharedUiFont())
    {
        row->label->SetFont(font);
        row->value->SetFont(font);
    }
    // The row owns both controls, so they live as long as the dialog object.
    m_rows.push_back(std::move(row));
}

void DlgConnectionStatus::PlaceCloseButton()
{
    CRect client;
    GetClientRect(&client);
    CRect button;
    m_closeButton.GetWindowRect(&button);
    const int top = m_margin + m_rowHeight * static_cast<int>(m_rows.size());
    const int left = (client.Width() - button.Width()) / 2;
    m_closeButton.MoveWindow(left, top, button.Width(), button.Height());
    // The client area ends one margin below the button; the window keeps its place and width.
    const int grow = top + button.Height() + m_margin - client.Height();
    CRect window;
    GetWindowRect(&window);
    SetWindowPos(nullptr, 0, 0, window.Width(), window.Height() + grow,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

int DlgConnectionStatus::Refresh()
{
    const std::vector<std::string> values = FormatValues(m_feed);
    // Value 0 belongs to row 1 when the data server row is present; that row itself is not
    // refreshed.
    const int first = m_dataServerRow ? 1 : 0;
    int written = 0;
    for (std::size_t i = 0; i < values.size(); ++i)
        written += SetValueText(first + static_cast<int>(i), values[i]) ? 1 : 0;
    return written;
}

bool DlgConnectionStatus::SetValueText(int row, const std::string& text)
{
    CStatic* value = GetValueControl(row);
    if (value == nullptr)
        return false;
    std::string current;
    value->GetWindowText(current);
    // Setting the same text again would repaint the control every second for nothing.
    if (current == text)
        return false;
    value->SetWindowText(text.c_str());
    return true;
}

// An unknown row gives an empty string, the same as a row whose label is empty.
std::string DlgConnectionStatus::GetRowLabel(int row) const
{
    std::string text;
    if (CStatic* label = GetLabelControl(row))
        label->GetWindowText(text);
    return text;
}

std::string DlgConnectionStatus::GetRowValue(int row) const
{
    std::string text;
    if (CStatic* value = GetValueControl(row))
        value->GetWindowText(text);
    return text;
}

CStatic* DlgConnectionStatus::GetValueControl(int row) const
{
    // Callers may pass any index: the range is tested before the cast, so a negative row gives
    // null instead of a huge index.
    return row >= 0 && row < GetRowCount() ? m_rows[static_cast<std::size_t>(row)]->value.get() : nullptr;
}

CStatic* DlgConnectionStatus::GetLabelControl(int row) const
{
    return row >= 0 && row < GetRowCount() ? m_rows[static_cast<std::size_t>(row)]->label.get() : nullptr;
}

void DlgConnectionStatus::OnTimer(UINT_PTR id)
{
    // Other timers belong to the base class and are passed on to it.
    if (id == CONNECTION_STATUS_TIMER)
    {
        Refresh();
        return;
    }
    CMXThemedChromeDialog::OnTimer(id);
}

void DlgConnectionStatus::OnDestroy()
{
    // Stopped before the base class tears the window down, so that no further tick is set off for
    // it.
    KillTimer(CONNECTION_STATUS_TIMER);
    CMXThemedChromeDialog::OnDestroy();
}
