/*
 * Shows one symbol as a scrolling stack of rows, each with two small oscillator charts of
 * different intervals and a signal strip between them. COscProfileView is the window and forwards
 * its messages to COscProfileInfo, which holds the symbol, settings, link and quote subscription.
 * A new symbol clears the rows and subscribes a quote; the feed callback records bits under the
 * quote lock and posts a message, and the UI thread then builds the rows once the quote is loaded.
 * Apart from that callback the code belongs to the UI thread. Release must run before the view
 * goes.
 */
#include "views/profiles/OscillatorProfileView.h"

#include "chart/ViewShell.h"
#include "core/data/CompoundSymbol.h"
#include "core/data/SymbolHistory.h"
#include "core/links/LinkManager.h"
#include "core/store/FlexiStore.h"
#include "core/util/PrivateFonts.h"
#include "platform/menus/CmdUI.h"
#include "platform/menus/Menu.h"
#include "platform/window/NonClient.h"
#include "ui/controls/ControlFonts.h"
#include "ui/theme/ColorScheme.h"
#include "ui/theme/VisualManager.h"
#include "views/profiles/OscillatorProfileDialog.h"
#include "views/profiles/ProfileSymbolInput.h"
#include "views/profiles/ScopedSaveDC.h"

#include <boost/signals2/shared_connection_block.hpp>

#include <algorithm>
#include <mutex>

namespace oscprofileviewdetail
{
constexpr UINT kRedrawAll = RDW_FRAME | RDW_ALLCHILDREN | RDW_ERASE | RDW_INVALIDATE;
constexpr UINT kChartTypeFirst = 32771;
constexpr UINT kChartTypeLast = 32776;
constexpr UINT kCrossHairsCommand = 32788;
constexpr UINT kDataWindowCommand = 33821;
constexpr UINT kBothCommand = 34500;
// The gap between a row's charts, in dialog units.
constexpr int kGapDialogUnits = 40;

// The strip's buttons, in dialog units (left, top, right, bottom).
const CRect kTimeFrameRect(5, 2, 93, 14);
const CRect kChartSizeRect(101, 2, 189, 14);
const CRect kSortRect(197, 2, 285, 14);
const CRect kSettingsRect(293, 2, 305, 14);

// Undoes the cast made when the quote is subscribed: the user word is the address of the info
// itself, so the info must unsubscribe before it dies.
COscProfileInfo* InfoOf(FeedUserWord user)
{
    return reinterpret_cast<COscProfileInfo*>(user);
}

bool ValidTimeFrame(int timeFrame)
{
    return timeFrame >= 1 && timeFrame <= 3;
}

bool ValidChartSize(int size)
{
    return size == COscProfileInfo::kSmall || size == COscProfileInfo::kMedium ||
           size == COscProfileInfo::kLarge;
}
} // namespace oscprofileviewdetail

// The charts of one time frame as interval, short period and long period. OscProfileRows pairs
// them, so a list needs an even number of entries. An unknown time frame gets the short list.
const std::vector<OscProfileChartSpec>& OscProfileTimeFrameCharts(int timeFrame)
{
    // The lists are static because callers receive a reference and keep it while they build rows.
    static const std::vector<OscProfileChartSpec> shortFrame = {
        {1, 5, 35}, {2, 5, 35}, {3, 5, 35}, {5, 5, 35}, {8, 5, 35}, {13, 5, 35}, {21, 5, 35}, {35, 5, 35}};
    static const std::vector<OscProfileChartSpec> mediumFrame = {
        {55, 5, 35}, {90, 5, 35}, {145, 5, 35}, {235, 5, 35}};
    static const std::vector<OscProfileChartSpec> longFrame = {
        {380, 5, 35}, {610, 5, 35}, {0, 5, 17}, {0, 5, 35}};
    switch (timeFrame)
    {
    case 2:
        return mediumFrame;
    case 3:
        return longFrame;
    default:
        return shortFrame;
    }
}

// Sort 0 pairs neighbours, so the short frame gives 1|2, 3|5, 8|13 and 21|35. Any other sort pairs
// the first half with the second, giving 1|8, 2|13, 3|21 and 5|35, so that intervals rise down
// each column.
std::vector<OscProfileRowSpec> OscProfileRows(int timeFrame, int sort)
{
    const std::vector<OscProfileChartSpec>& charts = OscProfileTimeFrameCharts(timeFrame);
    const std::size_t half = charts.size() / 2;
    std::vector<OscProfileRowSpec> rows;
    for (std::size_t k = 0; k < half; ++k)
        rows.emplace_back(sort != 0 ? OscProfileRowSpec(charts[k], charts[k + half])
                                    : OscProfileRowSpec(charts[2 * k], charts[2 * k + 1]));
    return rows;
}

std::string OscProfileTimeFrameCaption(int timeFrame)
{
    const char* names[] = {"Short", "Medium", "Long"};
    // Time frames count from 1 and the names from 0; an invalid one reads as "Short", matching the
    // list OscProfileTimeFrameCharts returns for it.
    return std::string("Time Frame: ") +
           names[oscprofileviewdetail::ValidTimeFrame(timeFrame) ? timeFrame - 1 : 0];
}

std::string OscProfileChartSizeCaption(int chartSize)
{
    const char* name = chartSize == COscProfileInfo::kSmall   ? "Small"
                       : chartSize == COscProfileInfo::kLarge ? "Large"
                                                              : "Medium";
    return std::string("Chart Size: ") + name;
}

std::string OscProfileSortCaption(int sort)
{
    return std::string("Sort: ") + (sort != 0 ? "Vertical" : "Horizontal");
}

// The strip fills the gap that COscProfileRow::OnSize leaves between the charts: a width of 500
// and a gap of 60 give 220 to 280 before the inset. In a very small row the inset can leave an
// empty rectangle, which the caller has to test for.
CRect OscProfileSignalStrip(int width, int height, int gap)
{
    const int left = (width - gap) / 2;
    CRect strip(left, 0, left + gap, height);
    strip.DeflateRect(COscProfileRow::kStripInset, COscProfileRow::kStripInset);
    return strip;
}

// ---- Settings strip --------------------------------------------------------------------

COscProfileForm::COscProfileForm(COscProfileInfo* info) : m_info(info), m_settings('s') {}

int COscProfileForm::GetFormHeight()
{
    // The buttons end at unit 14, so 16 leaves the same two units below them as above.
    return DlgUnits::YToPixels(16);
}

int COscProfileForm::OnCreate(LPCREATESTRUCT cs)
{
    if (CBufferedWnd::OnCreate(cs) == -1)
        return -1;
    using namespace oscprofileviewdetail;
    const DWORD style = WS_CHILD | WS_VISIBLE;
    m_timeFrame.Create("", style, DlgUnits::RectToPixels(kTimeFrameRect), this, kTimeFrameId);
    m_chartSize.Create("", style, DlgUnits::RectToPixels(kChartSizeRect), this, kChartSizeId);
    m_sort.Create("", style, DlgUnits::RectToPixels(kSortRect), this, kSortId);
    if (CFont* font = SharedUiFont())
        for (CWnd* button : {static_cast<CWnd*>(&m_timeFrame), static_cast<CWnd*>(&m_chartSize),
                             static_cast<CWnd*>(&m_sort)})
            button->SetFont(font);
    CRect settings = DlgUnits::RectToPixels(kSettingsRect);
    // Horizontal and vertical dialog units scale differently, so the width is taken from the pixel
    // height to make the button square.
    settings.right = settings.left + settings.Height();
    m_settings.Create("", style | BS_PUSHBUTTON, settings, this, kSettingsId);
    m_settings.SetTooltip("Settings");
    // The buttons were created without text; this gives them the current settings, including any
    // loaded before the strip existed.
    UpdateCaptions();
    return 0;
}

// Settings can change while the strip has no window, so each button is tested before its caption
// is set. CreateChildren creates the strip later and the captions are then filled by OnCreate.
void COscProfileForm::UpdateCaptions()
{
    if (m_timeFrame.GetSafeHwnd())
        m_timeFrame.SetWindowText(OscProfileTimeFrameCaption(m_info->GetTimeFrame()).c_str());
    if (m_chartSize.GetSafeHwnd())
        m_chartSize.SetWindowText(OscProfileChartSizeCaption(m_info->GetChartSize()).c_str());
    if (m_sort.GetSafeHwnd())
        m_sort.SetWindowText(OscProfileSortCaption(m_info->GetSort()).c_str());
}

void COscProfileForm::DrawPane(CDC* dc)
{
    CRect client;
    GetClientRect(&client);
    dc->FillSolidRect(&client, GetColorScheme().BandColor(1));
}

CBrush* COscProfileForm::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor)
{
    return ThemedCtlColor(dc, wnd, ctlColor, 1, 0);
}

BOOL COscProfileForm::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // Clicks on the four buttons end here; other notifications and unknown ids go on to the base
    // class.
    if (HIWORD(wParam) == BN_CLICKED)
        switch (LOWORD(wParam))
        {
        case kTimeFrameId:
            OnTimeFrameButton();
            return TRUE;
        case kChartSizeId:
            OnChartSizeButton();
            return TRUE;
        case kSortId:
            OnSortButton();
            return TRUE;
        case kSettingsId:
            OnSettings();
            return TRUE;
        default:
            break;
        }
    return CBufferedWnd::OnCommand(wParam, lParam);
}

// Shows a popup menu at the button's lower left corner and returns the chosen item. The callers
// take 0 as nothing chosen, so no item may have the id 0. `trackMenu`, when set, stands in for the
// real menu.
UINT COscProfileForm::ChooseBelow(CWnd& button, const std::vector<std::pair<const char*, UINT>>& items)
{
    HMENU menu = CreatePopupMenu();
    for (const auto& [text, item] : items)
        AppendMenu(menu, MF_STRING, item, text);
    CRect rect;
    button.GetWindowRect(&rect);
    const CPoint below(rect.left, rect.bottom);
    const UINT chosen =
        trackMenu ? trackMenu(menu, below) : TrackContextMenu(menu, below.x, below.y, this, false);
    DestroyMenu(menu);
    // The button has taken the focus by now; giving it back to the view lets typed characters
    // reach the symbol header again.
    if (COscProfileView* view = m_info->GetView(); view && view->GetSafeHwnd())
        view->SetFocus();
    return chosen;
}

void COscProfileForm::OnTimeFrameButton()
{
    const UINT chosen = ChooseBelow(m_timeFrame, {{"Short", 1}, {"Medium", 2}, {"Long", 3}});
    if (chosen != 0)
        m_info->SetTimeFrame(static_cast<int>(chosen));
}

void COscProfileForm::OnChartSizeButton()
{
    const UINT chosen = ChooseBelow(m_chartSize, {{"Small", COscProfileInfo::kSmall},
                                                  {"Medium", COscProfileInfo::kMedium},
                                                  {"Large", COscProfileInfo::kLarge}});
    if (chosen != 0)
        m_info->SetChartSize(static_cast<int>(chosen));
}

void COscProfileForm::OnSortButton()
{
    const UINT chosen =
        ChooseBelow(m_sort, {{"Horizontal", kSortHorizontalItem}, {"Vertical", kSortVerticalItem}});
    // Horizontal is sort 0, which as an item id would look like a dismissed menu. The items
    // therefore start at kSortHorizontalItem, and the offset is taken off here.
    if (chosen != 0)
        m_info->SetSort(static_cast<int>(chosen - kSortHorizontalItem));
}

void COscProfileForm::OnSettings()
{
    // Editing works on a copy, so a cancelled dialog leaves the settings and the charts as they
    // were.
    OscProfileCrossoverSettings settings = m_info->GetCrossoverSettings();
    bool accepted = false;
    if (editSettings)
        accepted = editSettings(settings);
    else
    {
        CDlgPropOscProfile dialog(settings, this);
        accepted = dialog.DoModal() == IDOK;
        settings = dialog.GetSettings();
    }
    // One call both stores the set and passes it to the charts already on screen.
    if (accepted)
        m_info->SetCrossoverSettings(settings);
}

// ---- Rows ------------------------------------------------------------------------------

COscProfileRow::COscProfileRow(COscProfileInfo* info) : m_info(info) {}

// The charts are members and outlive this body, and their callbacks capture the row. They are cut
// first so that a late colour change can't reach a row that is going away.
COscProfileRow::~COscProfileRow()
{
    for (COscProfileChartPane* chart : {m_left.get(), m_right.get()})
        if (chart && chart->GetStudy())
            chart->GetStudy()->notify = nullptr;
}

// Creates one chart as a child of this row, so the row needs its own window first. The look is
// read from the info at this moment; later changes reach the chart through ForEachChart.
std::unique_ptr<COscProfileChartPane> COscProfileRow::MakeChart(const char* name, UINT id)
{
    auto chart = std::make_unique<COscProfileChartPane>(m_info->GetLook());
    chart->Create(nullptr, name, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, CRect(0, 0, 100, 100), this, id);
    if (COscProfileStudy* study = chart->GetStudy())
    {
        study->notify = [this] { InvalidateRow(); };
        // The crossover settings are in the study before Setup loads the symbol, so the first
        // calculation already uses them.
        m_info->ApplyStudySettings(*study);
    }
    return chart;
}

void COscProfileRow::Setup(const std::string& symbol, const OscProfileRowSpec& charts)
{
    m_left = MakeChart("Left Chart", kLeftChartId);
    m_right = MakeChart("Right Chart", kRightChartId);
    m_left->SetChart(symbol, charts.first.interval, charts.first.shortPeriod, charts.first.longPeriod);
    m_right->SetChart(symbol, charts.second.interval, charts.second.shortPeriod, charts.second.longPeriod);
    if (GetSafeHwnd())
    {
        CRect client;
        GetClientRect(&client);
        // The row got its size before it had charts, so the layout is repeated by hand; otherwise
        // they would keep their 100 by 100 rectangles until the next resize.
        OnSize(0, client.Width(), client.Height());
    }
}

void COscProfileRow::ApplySettings()
{
    for (COscProfileChartPane* chart : {m_left.get(), m_right.get()})
        if (chart && chart->GetStudy())
        {
            // The settings must be in the study before AddStudy gives it back to the chart that
            // already holds it.
            m_info->ApplyStudySettings(*chart->GetStudy());
            chart->AddStudy(chart->GetStudy());
        }
}

void COscProfileRow::InvalidateRow()
{
    // Invalidating only marks the row, so colour changes of both charts close together end in a
    // single paint.
    if (GetSafeHwnd())
        Invalidate(FALSE);
}

void COscProfileRow::OnSize(UINT type, int cx, int cy)
{
    CBufferedWnd::OnSize(type, cx, cy);
    const int g = m_info->GetGapWidth();
    // Both charts get the same width: 500 with a gap of 60 gives 220 each, the right one starting
    // at 280. An odd width leaves one spare pixel at the right edge. Rows narrower than the gap
    // give 0, not a negative width.
    const int a = std::max(0, (cx - g) / 2);
    const int h = std::max(0, cy - kChartHeightLoss);
    if (m_left && m_left->GetSafeHwnd())
        m_left->SetWindowPos(nullptr, 0, kChartTop, a, h, SWP_NOZORDER | SWP_NOACTIVATE);
    if (m_right && m_right->GetSafeHwnd())
        m_right->SetWindowPos(nullptr, a + g, kChartTop, a, h, SWP_NOZORDER | SWP_NOACTIVATE);
}

void COscProfileRow::OnChar(UINT ch, UINT, UINT)
{
    m_info->OnChar(ch);
}

// Paints from back to front: background, accent line, neutral strip, the two signal halves and the
// interval texts. The strip colours are read from the studies at paint time, so the callback needs
// to carry no colour.
void COscProfileRow::DrawPane(CDC* dc)
{
    CRect client;
    GetClientRect(&client);
    const CMXColorScheme& scheme = GetColorScheme();
    dc->FillSolidRect(&client, scheme.BandColor(0));
    dc->FillSolidRect(0, 0, client.Width(), kAccentHeight, scheme.accentText);
    const CRect strip = OscProfileSignalStrip(client.Width(), client.Height(), m_info->GetGapWidth());
    if (strip.IsRectEmpty())
        return;
    dc->FillSolidRect(&strip, scheme.tableFiller);
    // The left half belongs to the left chart and the right half to the right one. The right half
    // is measured from `middle`, so an odd width leaves no gap.
    const int middle = strip.left + strip.Width() / 2;
    const COLORREF left = m_left && m_left->GetStudy() ? m_left->GetStudy()->GetSignalColor() : 0;
    const COLORREF right = m_right && m_right->GetStudy() ? m_right->GetStudy()->GetSignalColor() : 0;
    // 0 means no recent crossover, and the neutral colour painted before stays visible.
    if (left != 0)
        dc->FillSolidRect(strip.left, strip.top, middle - strip.left, strip.Height(), left);
    if (right != 0)
        dc->FillSolidRect(middle, strip.top, strip.right - middle, strip.Height(), right);

    ScopedSaveDC saved(dc);
    int fontHeight = 0;
    if (CFont* font = SharedUiFont())
    {
        dc->SelectObject(font);
        TEXTMETRIC metrics{};
        dc->GetTextMetrics(&metrics);
        fontHeight = metrics.tmHeight;
    }
    dc->SetTextColor(scheme.cellText);
    dc->SetBkMode(TRANSPARENT);
    // Centres the text line in the row: a height of 100 and a font of 14 give 43. Without a shared
    // font the height counts as 0 and the text begins at the middle.
    const int y = client.Height() / 2 - fontHeight / 2;
    if (m_left)
    {
        dc->SetTextAlign(TA_LEFT | TA_TOP);
        dc->TextOut(strip.left + 2, y, m_left->GetIntervalText());
    }
    if (m_right)
    {
        dc->SetTextAlign(TA_RIGHT | TA_TOP);
        dc->TextOut(strip.right - 2, y, m_right->GetIntervalText());
    }
}

// ---- Controller ------------------------------------------------------------------------

COscProfileInfo::COscProfileInfo(COscProfileView* view, int linkChannel, IDataFeed* feed)
    : m_view(view), m_feed(feed), m_gapWidth(DlgUnits::XToPixels(oscprofileviewdetail::kGapDialogUnits)),
      m_form(this), m_panel(kMedium)
{
    SetLinkChannel(linkChannel);
}

COscProfileInfo::~COscProfileInfo()
{
    Release();
}

void COscProfileInfo::CreateChildren()
{
    // The shared fonts are loaded by now: the gap is measured in dialog units.
    if (const int gap = DlgUnits::XToPixels(oscprofileviewdetail::kGapDialogUnits); gap > 0)
        m_gapWidth = gap;
    m_header = std::make_unique<DlgSymbolHeader>(
        symbolChangedSignal, snapshotSignal, [this](std::string& symbol) { SetSymbolText(symbol); },
        [](bool) { return true; }, m_view);
    m_header->Create(DlgSymbolHeader::kTemplateId, m_view);
    if (CFont* font = SharedUiFont())
        m_header->SetFont(font);
    m_header->ShowWindow(SW_SHOW);
    const DWORD style = WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN;
    m_form.Create(nullptr, "Osc Profile Form", style, CRect(), m_view, kFormId);
    m_panel.Create(nullptr, "Scroll Panel", style, CRect(), m_view, kScrollPanelId);
    // Gives the new panel the chart size chosen or loaded so far, before any row is added.
    m_panel.SetPanelHeight(m_chartSize);
    // The symbol may have been set before the header existed, so it is announced once more for the
    // new header to show.
    symbolChangedSignal(m_symbol);
}

// Stacks the header, the strip and the scroll panel. With a header of 30, a strip of 26 and a
// window 600 high, the panel starts at 56 and is 544 high. A header without a window counts as 0,
// and the panel height stops at 0 when the window is too low.
void COscProfileInfo::Layout(int cx, int cy)
{
    int h = 0;
    if (m_header && m_header->GetSafeHwnd())
    {
        CRect client;
        m_header->GetClientRect(&client);
        h = client.Height();
        m_header->SetWindowPos(nullptr, 0, 0, cx, h, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    const int f = COscProfileForm::GetFormHeight();
    if (m_form.GetSafeHwnd())
        m_form.SetWindowPos(nullptr, 0, h, cx, f, SWP_NOZORDER | SWP_NOACTIVATE);
    if (m_panel.GetSafeHwnd())
        m_panel.SetWindowPos(nullptr, 0, h + f, cx, std::max(0, cy - (h + f)), SWP_NOZORDER | SWP_NOACTIVATE);
}

// Drops the rows, the quote and the link. It runs from the view's OnDestroy, the view's destructor
// and this class's own; a repeated call finds no quote and does nothing more to the feed.
void COscProfileInfo::Release()
{
    RemoveAllRows();
    CSnapshot* quote = nullptr;
    {
        std::lock_guard guard(m_quoteLock);
        quote = m_quote;
        // Once this is null, a callback already waiting for the lock fails its handle test and
        // leaves without touching the view.
        m_quote = nullptr;
        m_quoteBits = 0;
    }
    // Outside the quote lock: the feed calls back holding its own lock, then takes ours.
    if (quote && m_feed)
        m_feed->UnsubscribeSnapshot(quote, QuoteCallback, reinterpret_cast<FeedUserWord>(this));
    m_linkConnection.disconnect();
}

CSnapshot* COscProfileInfo::GetQuote() const
{
    // The feed thread takes the same lock in QuoteCallback, so the pointer is read under it here
    // too.
    std::lock_guard guard(m_quoteLock);
    return m_quote;
}

int COscProfileInfo::GetPostedCount() const
{
    std::lock_guard guard(m_quoteLock);
    return m_posted;
}

COscProfileRow* COscProfileInfo::GetRow(int index) const
{
    // Gives null for a panel that is not a row, which is why the loops over the rows test the
    // result.
    return dynamic_cast<COscProfileRow*>(m_panel.GetPanel(index));
}

// ---- Symbol and links ------------------------------------------------------------------

void COscProfileInfo::SetSymbol(const std::string& symbol, int channel, int force)
{
    // An unforced symbol counts only when it comes from this window's own channel. Force skips
    // that test but not the next: the current symbol doesn't load again.
    if (force == 0 && channel != m_linkChannel)
        return;
    if (symbol == m_symbol)
        return;
    m_symbol = symbol;
    Reload();
}

// Switches the quote to m_symbol, which the caller has already set. The rows go at once and return
// when the new quote reports loaded, so an empty symbol or a missing feed leaves the panel empty.
void COscProfileInfo::Reload()
{
    RemoveAllRows();
    CSnapshot* handle =
        m_feed && !m_symbol.empty() ? m_feed->GetSnapshot(m_symbol, SNAPSHOT_MODE_STREAMING) : nullptr;
    CSnapshot* previous = nullptr;
    {
        std::lock_guard guard(m_quoteLock);
        previous = m_quote;
        // The new handle is stored before it is subscribed below. A callback that arrives during
        // the subscription would otherwise fail the handle test and its loaded notice would be
        // lost.
        m_quote = handle;
        // Pending bits belong to the previous quote. A message already posted for them finds 0 and
        // does nothing.
        m_quoteBits = 0;
    }
    const auto user = reinterpret_cast<FeedUserWord>(this);
    // Outside the quote lock: the feed calls back holding its own lock, then takes ours.
    if (previous)
        m_feed->UnsubscribeSnapshot(previous, QuoteCallback, user);
    if (handle)
        m_feed->SubscribeSnapshot(handle, QuoteCallback, user);
    symbolChangedSignal(m_symbol);
    if (m_view && m_view->GetSafeHwnd())
    {
        const std::string title = "Oscillator Profile: " + m_symbol;
        m_view->SetFrameTitle(title.c_str());
        m_view->SetFocus();
    }
}

// The path for entered and linked symbols. The text is normalised first, so the history, the
// comparison and the channel all use the same form. History and channel are served even when the
// symbol is unchanged, while Reload runs only on a change.
void COscProfileInfo::SetSymbolText(const std::string& text)
{
    const std::string symbol = NormalizeCompoundSymbol(TrimProfileSymbolText(text));
    if (SymbolHistory* history = SymbolHistory::Instance())
        history->Add(symbol);
    if (symbol != m_symbol)
    {
        m_symbol = symbol;
        Reload();
    }
    PublishOnOwnChannel();
    RedrawView();
    if (m_view && m_view->GetSafeHwnd())
        m_view->SetFocus();
}

int COscProfileInfo::OnLinkPayload(const LinkPayload& payload)
{
    SetSymbolText(payload.GetText());
    return COscProfileView::kViewKind;
}

// Moves the window to another link channel. The new number is stored first because
// PublishOnOwnChannel reads it, and the current symbol is published after connecting so that the
// block made there covers the new connection.
void COscProfileInfo::SetLinkChannel(int channel)
{
    if (channel == m_linkChannel)
        return;
    m_linkChannel = channel;
    // Without a channel there is nothing to listen to or publish on, so the old connection is cut
    // and the work ends here.
    if (channel == LinkManager::kNoLink)
    {
        m_linkConnection.disconnect();
        return;
    }
    m_linkConnection = LinkManager::GetInstance().Connect(channel, [this](const LinkPayload& payload)
                                                          { OnLinkPayload(payload); });
    PublishOnOwnChannel();
}

void COscProfileInfo::PublishOnOwnChannel()
{
    if (m_linkChannel == LinkManager::kNoLink || m_symbol.empty())
        return;
    // Holds back this window's own slot while it publishes. Without it the text would come
    // straight back through OnLinkPayload, which publishes again.
    boost::signals2::shared_connection_block block(m_linkConnection);
    LinkManager::GetInstance().PublishText(m_linkChannel, m_symbol);
}

void COscProfileInfo::OnDropText(const std::string& text)
{
    // The forced call passes the channel test with channel 0. Unlike an entered symbol, it goes
    // through SetSymbol, which doesn't itself publish on the link channel or add to the history.
    SetSymbol(DroppedProfileSymbol(text), 0, 1);
}

void COscProfileInfo::OnChar(UINT character)
{
    // The typed character becomes the first text in the header, so typing over a row or the view
    // starts a symbol entry.
    if (m_header && m_header->GetSafeHwnd())
        m_header->ShowAndNotify(std::string(1, static_cast<char>(character)));
}

void COscProfileInfo::RedrawView()
{
    if (m_view && m_view->GetSafeHwnd())
        m_view->RedrawWindow(nullptr, nullptr, oscprofileviewdetail::kRedrawAll);
}

// ---- Quote path ------------------------------------------------------------------------

void COscProfileInfo::QuoteCallback(CSN_type code, CSnapshot* handle, FeedUserWord user)
{
    COscProfileInfo* info = oscprofileviewdetail::InfoOf(user);
    std::lock_guard guard(info->m_quoteLock);
    // Notices for a replaced or released quote can still be on their way; comparing the handle
    // under the lock drops them.
    if (handle == nullptr || handle != info->m_quote)
        return;
    std::uint32_t bits = 0;
    if (code == CSN_LOADED)
        bits = kQuoteLoaded;
    else if (code == CSN_UPDATED && handle->HasField(SSX_LAST))
        bits = kLastUpdated;
    // Other codes, and updates without a last price, wake nobody.
    if (bits == 0)
        return;
    // Only the first bit of a burst posts. A loaded notice followed by two price updates before
    // the UI thread runs gives one message carrying both bits.
    const bool post = info->m_quoteBits == 0;
    info->m_quoteBits |= bits;
    if (post && info->m_view)
    {
        ++info->m_posted;
        // Posting returns without waiting for the UI thread, so it can be done under the lock. A
        // SendMessage here could deadlock with OnDataReady, which takes the same lock.
        info->m_view->PostMessage(COscProfileView::kDataReadyMessage);
    }
}

void COscProfileInfo::OnDataReady()
{
    std::uint32_t bits = 0;
    CSnapshot* quote = nullptr;
    {
        // Bits and quote are taken in one step, so they belong together, and clearing the bits
        // lets the next notice post again. The signals and the row building below run without the
        // lock.
        std::lock_guard guard(m_quoteLock);
        bits = m_quoteBits;
        m_quoteBits = 0;
        quote = m_quote;
    }
    if (quote == nullptr)
        return;
    // The quote's state is tested as well as the notice. When both bits are set and the quote is
    // loaded, the full signal is sent and the separate price signal is left out.
    if ((bits & kQuoteLoaded) != 0 && quote->GetState() == SNAPSHOT_LOADED)
    {
        snapshotSignal(quote, true);
        // Rows stand only for the current symbol and settings: a repeated loaded notice
        // keeps them instead of adding a second set.
        if (GetRowCount() == 0)
            BuildRows();
    }
    else if ((bits & kLastUpdated) != 0)
        snapshotSignal(quote, false);
}

// ---- Rows and settings -----------------------------------------------------------------

void COscProfileInfo::RemoveAllRows()
{
    // Symbols can change and Release can run while the panel has no window, and then there are no
    // rows to remove.
    if (m_panel.GetSafeHwnd())
        m_panel.RemoveAllPanels();
}

// Builds the rows anew for the current symbol, time frame and sort. Old rows go first, so a call
// replaces them and doesn't add a second set. The charts take their look and crossover settings
// from this object while they are made.
void COscProfileInfo::BuildRows()
{
    RemoveAllRows();
    if (m_symbol.empty() || !m_panel.GetSafeHwnd())
        return;
    int id = 1;
    for (const OscProfileRowSpec& charts : OscProfileRows(m_timeFrame, m_sort))
    {
        auto* row = new COscProfileRow(this);
        if (!row->Create(nullptr, "OscProfile Row", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN,
                         CRect(0, 0, 100, 100), &m_panel, static_cast<UINT>(id++)))
        {
            // The row hasn't been added to the panel yet, so it is deleted here; the remaining
            // rows are still built.
            delete row;
            continue;
        }
        m_panel.AddPanel(row);
        // Setup comes after Create because the charts need the row's window as their parent.
        row->Setup(m_symbol, charts);
    }
    // One layout after the loop places all rows together instead of moving them after each
    // addition.
    m_panel.LayoutPanels();
}

void COscProfileInfo::SetTimeFrame(int timeFrame)
{
    // Choosing the current time frame again returns here, so the charts aren't loaded anew for
    // nothing.
    if (!oscprofileviewdetail::ValidTimeFrame(timeFrame) || timeFrame == m_timeFrame)
        return;
    m_timeFrame = timeFrame;
    m_form.UpdateCaptions();
    BuildRows();
}

// Changes only the height of the rows, so the charts stay and load nothing, unlike a change of
// time frame or sort. Load also comes through here, possibly before the panel has a window; the
// height is then just stored.
void COscProfileInfo::SetChartSize(int chartSize)
{
    if (!oscprofileviewdetail::ValidChartSize(chartSize) || chartSize == m_chartSize)
        return;
    m_chartSize = chartSize;
    m_form.UpdateCaptions();
    m_panel.SetPanelHeight(chartSize);
    if (m_panel.GetSafeHwnd())
    {
        m_panel.UpdateScrollBar();
        m_panel.LayoutPanels();
    }
}

void COscProfileInfo::SetSort(int sort)
{
    // Reduced to 0 or 1 before the comparison, so 5 counts as no change when the sort is already
    // 1.
    sort = sort != 0 ? 1 : 0;
    if (sort == m_sort)
        return;
    m_sort = sort;
    m_form.UpdateCaptions();
    BuildRows();
}

void COscProfileInfo::SetCrossoverSettings(const OscProfileCrossoverSettings& settings)
{
    // Stored before the loop, because the rows fetch the values back through ApplyStudySettings.
    // Rows built later find them there too.
    m_crossovers = settings;
    for (int i = 0; i < GetRowCount(); ++i)
        if (COscProfileRow* row = GetRow(i))
            row->ApplySettings();
}

void COscProfileInfo::ApplyStudySettings(COscProfileStudy& study) const
{
    study.ApplySettings(m_crossovers);
}

// Visits the charts row by row, left before right, and skips places without a chart. The action
// must not add or remove rows, since the loop counts by index.
void COscProfileInfo::ForEachChart(const std::function<void(COscProfileChartPane&)>& action)
{
    for (int i = 0; i < GetRowCount(); ++i)
        if (COscProfileRow* row = GetRow(i))
            for (const bool left : {true, false})
                if (COscProfileChartPane* chart = row->GetChart(left))
                    action(*chart);
}

void COscProfileInfo::SetChartType(int id)
{
    if (id == m_chartType)
        return;
    // Kept for charts made later as well as applied to the present ones. The range of the id isn't
    // tested here: RunCommand passes on only ids from the chart type range.
    m_chartType = id;
    ForEachChart(
        [id](COscProfileChartPane& chart)
        {
            chart.GetChartInfo().chartType = id;
            if (chart.GetSafeHwnd())
                chart.RedrawWindow(nullptr, nullptr, oscprofileviewdetail::kRedrawAll);
        });
}

void COscProfileInfo::ShowCrossHairs(bool on)
{
    // Compares truth values, so a repeated request redraws no chart.
    if ((m_crossHairs != 0) == on)
        return;
    m_crossHairs = on ? 1 : 0;
    ForEachChart(
        [on](COscProfileChartPane& chart)
        {
            chart.GetChartInfo().crossHairs = on ? 1 : 0;
            if (chart.GetSafeHwnd())
                chart.RedrawWindow(nullptr, nullptr, oscprofileviewdetail::kRedrawAll);
        });
}

void COscProfileInfo::SetDataWindow(bool on)
{
    if ((m_dataWindow != 0) == on)
        return;
    m_dataWindow = on ? 1 : 0;
    ForEachChart([on](COscProfileChartPane& chart) { chart.ShowDataWindow(on); });
}

void COscProfileInfo::ToggleCrossHairsAndDataWindow()
{
    // Switches both on unless both are on already: with only the cross hairs shown, the first call
    // adds the data window and the next one hides both.
    const bool both = !(GetCrossHairs() && GetDataWindow());
    ShowCrossHairs(both);
    SetDataWindow(both);
}

// ---- Page record -----------------------------------------------------------------------

void COscProfileInfo::Save(CFlexiStore& store) const
{
    store.BeginGroup();
    store.BeginGroup();
    store.WriteString(kTagSymbol, m_symbol);
    store.WriteInt(kTagLinkChannel, m_linkChannel);
    store.WriteInt(kTagChartType, m_chartType);
    store.WriteInt(kTagCrossHairs, m_crossHairs);
    store.WriteInt(kTagDataWindow, m_dataWindow);
    store.WriteInt(kTagChartSize, m_chartSize);
    store.WriteInt(kTagTimeFrame, m_timeFrame);
    store.WriteInt(kTagSort, m_sort);
    store.WriteInt(kTagOnlyCompletedBars, m_crossovers.onlyCompletedBars);
    store.WriteInt(kTagQualified, m_crossovers.qualified);
    store.WriteInt(kTagQualifiedLevel, m_crossovers.qualifiedLevel);
    store.WriteInt(kTagAudibleAlert, m_crossovers.audibleAlert);
    // The store has signed integers only; Load turns the value back into a colour and keeps its
    // lower 24 bits.
    store.WriteInt(kTagCrossUpColor, static_cast<std::int32_t>(m_crossovers.crossUpColor));
    store.WriteInt(kTagCrossDownColor, static_cast<std::int32_t>(m_crossovers.crossDownColor));
    store.WriteInt(kTagHighlightBars, m_crossovers.highlightBars);
    store.EndGroup();
    store.EndGroup();
}

// Restores the values by tag, in whatever order they come. Unknown tags are skipped and missing
// ones leave the present value, except for the link channel. Rows aren't built here: Reload starts
// that when the caller wants the symbol loaded.
void COscProfileInfo::Load(CFlexiStore& store, bool setSymbol)
{
    // A record without a channel therefore leaves the window unlinked.
    int linkChannel = LinkManager::kNoLink;
    store.BeginGroup();
    store.BeginGroup();
    while (const FlexiRecord* record = store.ReadNext())
    {
        if (record->tag == kTagSymbol)
        {
            // A text record without a string keeps the present symbol.
            if (record->GetString())
                m_symbol = record->GetString();
            continue;
        }
        // From here on the tags hold integers; a record of another kind is passed over before
        // GetInt is called on it.
        if (record->kind != CFlexiStore::kindInt)
            continue;
        const std::int32_t value = record->GetInt();
        switch (record->tag)
        {
        case kTagLinkChannel:
            linkChannel = value;
            break;
        case kTagChartType:
            // An id outside the chart types is ignored, and the present type stays.
            if (value >= static_cast<std::int32_t>(oscprofileviewdetail::kChartTypeFirst) &&
                value <= static_cast<std::int32_t>(oscprofileviewdetail::kChartTypeLast))
                m_chartType = value;
            break;
        case kTagCrossHairs:
            m_crossHairs = value != 0 ? 1 : 0;
            break;
        case kTagDataWindow:
            m_dataWindow = value != 0 ? 1 : 0;
            break;
        case kTagChartSize:
            // Goes through the setter, which refuses sizes other than the three known ones and
            // passes the height to the panel.
            SetChartSize(value);
            break;
        case kTagTimeFrame:
            // Stored directly and not through SetTimeFrame, which would build rows in the middle
            // of the record, possibly for the old symbol.
            if (oscprofileviewdetail::ValidTimeFrame(value))
                m_timeFrame = value;
            break;
        case kTagSort:
            m_sort = value != 0 ? 1 : 0;
            break;
        case kTagOnlyCompletedBars:
            m_crossovers.onlyCompletedBars = value != 0 ? 1 : 0;
            break;
        case kTagQualified:
            m_crossovers.qualified = value != 0 ? 1 : 0;
            break;
        case kTagQualifiedLevel:
            // Out-of-range levels are moved to the nearest end instead of being dropped: 0 becomes
            // the lowest level.
            m_crossovers.qualifiedLevel =
                std::clamp(value, CQuensOscCrossProperties::kMinLevel, CQuensOscCrossProperties::kMaxLevel);
            break;
        case kTagAudibleAlert:
            m_crossovers.audibleAlert = value != 0 ? 1 : 0;
            break;
        case kTagCrossUpColor:
            // A COLORREF holds red, green and blue in its lower 24 bits; the mask clears the top
            // byte, which would give the number another meaning.
            m_crossovers.crossUpColor = static_cast<COLORREF>(value) & 0xFFFFFF;
            break;
        case kTagCrossDownColor:
            m_crossovers.crossDownColor = static_cast<COLORREF>(value) & 0xFFFFFF;
            break;
        case kTagHighlightBars:
            // 0 becomes 1 and 250 becomes 100, the same limits the dialog enforces.
            m_crossovers.highlightBars = std::clamp(value, OscProfileCrossoverSettings::kMinHighlightBars,
                                                    OscProfileCrossoverSettings::kMaxHighlightBars);
            break;
        default:
            break;
        }
    }
    store.EndGroup();
    store.EndGroup();
    // Joined only after the whole record is read, because joining publishes the symbol. Done
    // inside the loop, it could send the old symbol if the channel came first.
    SetLinkChannel(linkChannel);
    // Time frame and sort were stored without their setters, so the captions are brought up to
    // date here.
    m_form.UpdateCaptions();
    if (setSymbol)
        Reload();
}

// ---- View ------------------------------------------------------------------------------

COscProfileView::COscProfileView(int linkChannel, IDataFeed* feed)
    : m_info(this, linkChannel, feed ? feed : GetDataFeed())
{
    m_viewKind = kViewKind;
}

COscProfileView::~COscProfileView()
{
    // Covers a view destroyed without OnDestroy having run. It must happen here, while the view
    // that the info points to still exists.
    m_info.Release();
}

LRESULT COscProfileView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // The message posted by QuoteCallback arrives here, which moves the work from the feed thread
    // to the UI thread.
    if (message == kDataReadyMessage)
    {
        m_info.OnDataReady();
        return 0;
    }
    return CBaseChartWnd::WindowProc(message, wParam, lParam);
}

int COscProfileView::OnCreate(LPCREATESTRUCT cs)
{
    // Lets keyboard navigation such as Tab go into the child windows.
    ModifyStyleEx(0, WS_EX_CONTROLPARENT);
    if (CBaseChartWnd::OnCreate(cs) == -1)
        return -1;
    auto* target = new ProfileTextDropTarget([this](const std::string& text) { m_info.OnDropText(text); });
    // A target that can't be registered is deleted at once and m_dropTarget stays empty, so
    // OnDestroy knows there is nothing to revoke.
    if (!target->Register(this))
        delete target;
    else
        m_dropTarget.reset(target);
    // A new colour scheme repaints the view with all its children. The slot captures the view, so
    // OnDestroy cuts the connection.
    if (CMXVisualManager* manager = GetMXVisualManager())
        m_schemeConnection = manager->SchemeChanged.connect(
            [this]
            {
                if (GetSafeHwnd())
                    RedrawWindow(nullptr, nullptr, oscprofileviewdetail::kRedrawAll);
            });
    m_info.CreateChildren();
    if (CWnd* frame = GetParent())
        frame->SetWindowPos(nullptr, 0, 0, kFrameWidth, kFrameHeight,
                            SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    return 0;
}

// Everything that can call into the view is cut while its window still exists: scheme changes, the
// feed and link, then the drop target, which needs the window to be revoked. The base class comes
// last.
void COscProfileView::OnDestroy()
{
    m_schemeConnection.disconnect();
    m_info.Release();
    if (m_dropTarget)
        m_dropTarget->Revoke();
    CBaseChartWnd::OnDestroy();
}

void COscProfileView::OnSize(UINT type, int cx, int cy)
{
    CBaseChartWnd::OnSize(type, cx, cy);
    m_info.Layout(cx, cy);
}

void COscProfileView::OnGetMinMaxInfo(MINMAXINFO* info)
{
    CBaseChartWnd::OnGetMinMaxInfo(info);
    if (info)
    {
        // Set after the base call, so these limits win over the ones it may have filled in.
        info->ptMinTrackSize.x = kMinTrackWidth;
        info->ptMinTrackSize.y = kMinTrackHeight;
    }
}

BOOL COscProfileView::OnMouseWheel(UINT, short delta, CPoint)
{
    // Integer division counts whole notches: a delta of 240 scrolls two steps, -120 one step the
    // other way, and 60 none.
    m_info.GetPanel().ScrollBy(delta / WHEEL_DELTA * COscProfileInfo::kWheelStep);
    return TRUE;
}

void COscProfileView::OnChar(UINT ch, UINT, UINT)
{
    m_info.OnChar(ch);
}

void COscProfileView::DrawPane(CDC* dc)
{
    CRect client;
    GetClientRect(&client);
    dc->FillSolidRect(&client, GetColorScheme().BandColor(0));
}

void COscProfileView::SaveSettings(CFlexiStore& store)
{
    // The placement comes first and the info's groups after it; LoadSettings reads them in the
    // same order.
    store.BeginGroup();
    SavePlacement(store);
    m_info.Save(store);
    store.EndGroup();
}

void COscProfileView::LoadSettings(CFlexiStore& store, int setSymbol)
{
    store.BeginGroup();
    LoadPlacement(store);
    m_info.Load(store, setSymbol != 0);
    store.EndGroup();
    SetFrameTitle(nullptr);
}

void COscProfileView::SetSymbol(const std::string& symbol, int channel, int, int, int force)
{
    m_info.SetSymbol(symbol, channel, force);
}

// Gives a new window the shell's default symbol. `how` serves as the force flag: with 0 the symbol
// is taken only if the window's channel is 0.
void COscProfileView::AfterOpening(int how)
{
    std::string symbol;
    int period = 0;
    GetShellDefaultSymbol(symbol, period);
    m_info.SetSymbol(symbol, 0, how);
}

// Tells whether the view handles a command and, when `run` is set, carries it out. OnCmdMsg first
// asks with false, so that answer must not change anything.
bool COscProfileView::RunCommand(UINT id, bool run)
{
    using namespace oscprofileviewdetail;
    if (id >= kChartTypeFirst && id <= kChartTypeLast)
    {
        if (run)
            m_info.SetChartType(static_cast<int>(id));
        return true;
    }
    switch (id)
    {
    case kCrossHairsCommand:
        if (run)
            m_info.ShowCrossHairs(!m_info.GetCrossHairs());
        return true;
    case kDataWindowCommand:
        if (run)
            m_info.SetDataWindow(!m_info.GetDataWindow());
        return true;
    case kBothCommand:
        if (run)
            m_info.ToggleCrossHairsAndDataWindow();
        return true;
    default:
        return false;
    }
}

void COscProfileView::UpdateCommand(UINT id, CCmdUI* item)
{
    using namespace oscprofileviewdetail;
    // These commands are available at all times, even without a symbol; only the check mark
    // depends on the settings.
    item->Enable(TRUE);
    if (id >= kChartTypeFirst && id <= kChartTypeLast)
        item->SetCheck(static_cast<int>(id) == m_info.GetChartType() ? 1 : 0);
    else if (id == kCrossHairsCommand)
        item->SetCheck(m_info.GetCrossHairs() ? 1 : 0);
    else if (id == kDataWindowCommand)
        item->SetCheck(m_info.GetDataWindow() ? 1 : 0);
    else if (id == kBothCommand)
        item->SetCheck(m_info.GetCrossHairs() && m_info.GetDataWindow() ? 1 : 0);
}

BOOL COscProfileView::OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo)
{
    if (code == CN_COMMAND && RunCommand(id, false))
    {
        // A caller that passes `handlerInfo` only wants to know whether the command has a handler,
        // so it is answered TRUE and nothing runs.
        if (handlerInfo == nullptr)
            RunCommand(id, true);
        return TRUE;
    }
    if (code == CN_UPDATE_COMMAND_UI && RunCommand(id, false))
    {
        // The view claims the item even without a CCmdUI, so the base class isn't asked about
        // these ids.
        if (extra != nullptr)
            UpdateCommand(id, static_cast<CCmdUI*>(extra));
        return TRUE;
    }
    return CBaseChartWnd::OnCmdMsg(id, code, extra, handlerInfo);
}
