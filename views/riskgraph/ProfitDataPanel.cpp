/*
 * Keeps one row of text figures per shown spread and paints them as a scrollable column. Three
 * signals drive it: a spread list rebuilds the rows, a quote recalculates them, and a symbol
 * change repaints. Both data paths meet in UpdateRiskReward, which prices a copy of each spread,
 * computes its risk figures and stores finished strings, so DrawPane does no pricing. The scroll
 * position, the page height and GetContentHeight must agree with the layout in DrawPane. Signals
 * may arrive without a window, so the figures are updated regardless, while repainting depends on
 * the handle.
 */
#include "views/riskgraph/ProfitDataPanel.h"

#include "core/data/SnapshotCache.h"
#include "core/util/DisplayFormat.h"
#include "core/util/PrivateFonts.h"
#include "options/spread/SpreadRiskReward.h"
#include "options/spread/StrategyCatalog.h"
#include "platform/paint/Dc.h"
#include "platform/paint/GdiObjects.h"
#include "platform/window/NonClient.h"
#include "ui/theme/VisualManager.h"

#include <algorithm>
#include <cmath>

namespace
{
// The two schemes below fill this struct by position, so a field moved or inserted here must be
// moved in both lists as well.
struct PanelColours
{
    COLORREF background;
    COLORREF frame;
    COLORREF title;
    COLORREF label;
    COLORREF value;
    COLORREF credit;
    COLORREF debit;
};

// The scheme is looked up at each call, so a theme switch shows at the next paint. Index 1 is dark
// and any other index gives the light set.
const PanelColours& ColoursOfScheme()
{
    static const PanelColours light{RGB(208, 204, 184), RGB(36, 73, 107), RGB(255, 255, 255),
                                    RGB(51, 102, 204),  RGB(0, 0, 0),     RGB(37, 153, 37),
                                    RGB(255, 0, 0)};
    static const PanelColours dark{RGB(68, 68, 68),    RGB(27, 56, 82),  RGB(192, 192, 192), RGB(255, 204, 0),
                                   RGB(204, 204, 204), RGB(51, 204, 51), RGB(255, 0, 0)};
    return GetMXVisualManager()->GetSchemeIndex() == 1 ? dark : light;
}

// The spread's profit at expiration with the underlying at `price`, legs at their resolved prices.
double ExpiryProfit(const OptionSpread& spread, double price)
{
    double profit = 0;
    for (const OptionSpread::Leg& leg : spread.legs)
    {
        const double worth = leg.isStock  ? price
                             : leg.isCall ? std::max(price - leg.strike, 0.0)
                                          : std::max(leg.strike - price, 0.0);
        // Quantity is signed, so a short leg gains when the option is worth less than its price.
        // One short put at strike 100, sold at 3 with multiplier 100, is worth 5 at a price of 95:
        // -1 * 100 * (5 - 3) = -200. A multiplier below 1, such as an unset 0, counts as 1 so the
        // leg still has weight.
        profit += leg.quantity * std::max(leg.multiplier, 1.0) * (worth - leg.GetUnitPrice());
    }
    return profit;
}

// Whether a spread's one break-even is the price above which it gains (a long call), rather
// than below which it gains (a long put): the panel shows it on that line alone.
bool GainsAboveBreakeven(const OptionSpread& spread, double breakeven)
{
    // Compares the profit one percent to either side, with a floor of 0.01 so that a tiny
    // break-even still gives two distinct prices. A call with strike 100 bought at 5 breaks even
    // at 105: the step is 1.05, and the profit per share is 1.05 at 106.05 against -1.05 at
    // 103.95, so the answer is true.
    const double step = std::max(std::fabs(breakeven) * 0.01, 0.01);
    return ExpiryProfit(spread, breakeven + step) > ExpiryProfit(spread, breakeven - step);
}

std::string TwoDecimals(double value)
{
    std::string text;
    FormatPrice(text, value, 2);
    return text;
}
} // namespace

std::string PlainMoneyText(double value)
{
    if (std::isnan(value))
        return "- ";
    if (value == INFINITY)
        return "INF ";
    return TwoDecimals(value) + " ";
}

std::string FormatMoney(double value)
{
    if (std::isnan(value))
        return "- ";
    if (value == INFINITY)
        return "INF ";
    const std::string digits = TwoDecimals(std::abs(value));
    // -12.5 becomes "(12.50)" and 12.5 becomes "12.50 ", the blank standing where the bracket
    // would be.
    return value < 0 ? "(" + digits + ")" : digits + " ";
}

ProfitDataPanel::ProfitDataPanel(SymbolSignal& symbols, QuoteSignal& quotes, SpreadsSignal& spreads,
                                 QuoteLookup getQuote)
    : m_scrollBars(this), m_getQuote(std::move(getQuote)), m_preferredWidth(DlgUnits::XToPixels(100)),
      m_lineHeight(DlgUnits::YToPixels(12))
{
    // The slots capture this, so the connections must be gone before the panel is;
    // scoped_connection cuts each one when the vector is cleared.
    m_connections.emplace_back(symbols.connect(
        [this](std::string&)
        {
            if (GetSafeHwnd())
                Invalidate(FALSE);
        }));
    m_connections.emplace_back(quotes.connect(
        [this](CSnapshot* snapshot, bool, const SpreadSignals::SpreadSnapshotCriteria& criteria)
        { OnSnapshot(snapshot, criteria); }));
    m_connections.emplace_back(
        spreads.connect([this](const std::vector<OptionSpreadData>& list, RiskGraphCommon::RiskGraphMode mode)
                        { SetSpreads(list, mode); }));
}

ProfitDataPanel::~ProfitDataPanel()
{
    Disconnect();
}

void ProfitDataPanel::Disconnect()
{
    // Harmless to repeat: after WM_DESTROY has emptied the vector, the destructor finds nothing
    // left to cut.
    m_connections.clear();
}

int ProfitDataPanel::GetContentHeight() const
{
    const int n = static_cast<int>(m_rows.size());
    if (n == 0)
        return 0;
    // Six lines per block plus half a line between blocks. With a line height of 20, two rows take
    // 240 + 10 = 250. DrawPane's spacing has to change together with this formula.
    return n * 6 * m_lineHeight + (n >= 2 ? (n - 1) * (m_lineHeight / 2) : 0);
}

int ProfitDataPanel::GetPreferredWidth(int availableHeight) const
{
    // Equality already reserves room for the bar, because a Win32 scroll range includes its
    // maximum: a page as tall as nMax is still one short of the whole range.
    return m_preferredWidth + (GetContentHeight() >= availableHeight ? GetSystemMetrics(SM_CXVSCROLL) : 0);
}

void ProfitDataPanel::SetSpreads(const std::vector<OptionSpreadData>& spreads,
                                 RiskGraphCommon::RiskGraphMode mode)
{
    m_rows.clear();
    for (size_t i = 0; i < spreads.size(); ++i)
    {
        // Single mode considers the first entry alone; if that one is inactive the panel is empty
        // rather than moving on to the next.
        if ((i == 0 || mode != RiskGraphCommon::SingleSpread) && spreads[i].active)
        {
            ProfitRow row;
            row.spread = spreads[i];
            m_rows.push_back(std::move(row));
        }
    }
    m_showAll = mode != RiskGraphCommon::SingleSpread;
    UpdateRiskReward();
    if (GetSafeHwnd())
    {
        // The content height changed with the rows: the bar and the position follow.
        m_scrollPos = std::max(0, std::min(m_scrollPos, GetContentHeight() - m_pageHeight));
        UpdateScrollBar();
        Invalidate(FALSE);
    }
}

void ProfitDataPanel::OnSnapshot(CSnapshot* snapshot, const SpreadSignals::SpreadSnapshotCriteria&)
{
    if (snapshot == nullptr || m_rows.empty())
        return;
    // A quote for any instrument recalculates every row; the criteria are not used to pick out the
    // rows concerned.
    UpdateRiskReward();
    if (GetSafeHwnd())
        Invalidate(FALSE);
}

// Fills in market price and multiplier leg by leg and gives up at the first leg it cannot price.
// Earlier legs are then already changed, which is why the caller hands in a copy.
bool ProfitDataPanel::PriceLegs(OptionSpread& spread) const
{
    for (OptionSpread::Leg& leg : spread.legs)
    {
        CSnapshot* quote = m_getQuote ? m_getQuote(SpreadSignals::MakeSnapshotCriteria(leg)) : nullptr;
        // Even a leg with a fixed price needs its quote, since the multiplier comes from the
        // quote's owner.
        if (quote == nullptr)
            return false;
        CSnapshotCache* record = quote->GetOwner();
        if (record == nullptr)
            return false;
        // The lock covers just the read of the shared record; the pricing below works without it.
        record->Lock();
        const double multiplier = record->multiplier;
        record->Unlock();
        const double* fixed = std::get_if<double>(&leg.price);
        // A leg's price is either a fixed number or a basis for reading the market, and the sign
        // of the quantity tells the lookup whether the leg is long.
        const double price = fixed != nullptr ? *fixed
                                              : GetLegMarketPrice(*quote, std::get<LegPriceBasis>(leg.price),
                                                                  leg.quantity > 0);
        if (!std::isfinite(price))
            return false;
        leg.marketPrice = price;
        leg.multiplier = multiplier;
    }
    return true;
}

void ProfitDataPanel::UpdateRiskReward()
{
    for (ProfitRow& row : m_rows)
    {
        if (row.spread.spread.legs.empty())
            continue;
        OptionSpread spread = row.spread.spread;
        // A row that cannot be priced keeps its last texts, or stays blank if it has never been
        // priced, so a missing quote does not wipe figures already shown.
        if (!PriceLegs(spread))
            continue;
        double risk = 0, profit = 0, up = 0, down = 0, cost = 0;
        if (!CalculateSpreadRiskRewardNoFlag(spread, risk, profit, up, down, cost))
            continue;
        row.maxRisk = PlainMoneyText(risk);
        row.maxProfit = FormatMoney(profit);
        row.breakevenUp = FormatMoney(up);
        row.breakevenDown = FormatMoney(down);
        // The row survives from one quote to the next, so a label cleared by an earlier pass has
        // to be restored before the single break-even test runs again.
        row.breakevenUpLabel = ProfitRow().breakevenUpLabel;
        row.breakevenDownLabel = ProfitRow().breakevenDownLabel;
        // One break-even (a long call or put, a vertical) is not an upper and a lower one.
        if (std::isfinite(up) && up == down)
        {
            const bool above = GainsAboveBreakeven(spread, up);
            (above ? row.breakevenDownLabel : row.breakevenUpLabel).clear();
            (above ? row.breakevenDown : row.breakevenUp).clear();
        }
        // A cost of exactly zero counts as a credit.
        row.isDebit = cost > 0;
        row.creditDebitLabel = row.isDebit ? "Debit (-):" : "Credit:";
        // The sign is turned so that money paid shows as negative: a cost of 250 gives -250.
        // Subtracting from 0 also keeps a zero cost at plain zero, where negation would give
        // negative zero.
        row.creditDebit = PlainMoneyText(0 - cost);
    }
}

void ProfitDataPanel::DrawPane(CDC* dc)
{
    CRect client;
    GetClientRect(&client);
    const PanelColours& colours = ColoursOfScheme();
    // RestoreDC at the end puts the former pen and font back, so the local pen is no longer
    // selected when it is destroyed.
    const int saved = dc->SaveDC();
    dc->SelectObject(&GetPrivateFonts().font10);
    CPen pen(PS_SOLID, 1, colours.value);
    dc->SelectObject(&pen);
    dc->SetBkMode(TRANSPARENT);
    dc->FillSolidRect(&client, colours.background);

    // The first line starts above the client area by the scroll position, and everything below is
    // placed relative to it.
    CRect line(client.left, client.top - m_scrollPos, client.right, client.top - m_scrollPos + m_lineHeight);
    const auto next = [&] { line.OffsetRect(0, m_lineHeight); };
    const auto text = [&](const std::string& s, COLORREF colour, UINT align)
    {
        dc->SetTextColor(colour);
        // DrawText takes a rectangle it may alter, so it gets a copy and the running line stays
        // put.
        CRect r = line;
        dc->DrawText(s, &r, align | DT_SINGLELINE | DT_VCENTER);
    };
    for (size_t i = 0; i < m_rows.size(); ++i)
    {
        if (i > 0 && !m_showAll)
            break;
        const ProfitRow& row = m_rows[i];
        dc->FillSolidRect(&line, colours.frame);
        dc->FillSolidRect(line.left, line.top, DlgUnits::XToPixels(5), line.Height(), row.spread.color);
        text(StrategyCatalog::GetDisplayName(row.spread.spread.strategyType), colours.title, DT_CENTER);
        // Points into the row instead of copying the strings; the order here is the order on
        // screen.
        const std::pair<const std::string*, const std::string*> figures[4] = {
            {&row.breakevenUpLabel, &row.breakevenUp},
            {&row.breakevenDownLabel, &row.breakevenDown},
            {&row.maxRiskLabel, &row.maxRisk},
            {&row.maxProfitLabel, &row.maxProfit},
        };
        for (const auto& [label, value] : figures)
        {
            next();
            text(*label, colours.label, DT_LEFT);
            text(*value, colours.value, DT_RIGHT);
        }
        next();
        dc->MoveTo(line.left, line.top);
        dc->LineTo(line.right, line.top);
        text(row.creditDebitLabel, colours.label, DT_LEFT);
        text(row.creditDebit, row.isDebit ? colours.debit : colours.credit, DT_RIGHT);
        // From the sixth line, one line and a half down leaves a half-line gap. At height 20 the
        // first block's last line is at 100, so the next title starts at 130.
        const int top = line.top + m_lineHeight * 3 / 2;
        line = CRect(client.left, top, client.right, top + m_lineHeight);
    }
    dc->RestoreDC(saved);
}

void ProfitDataPanel::UpdateScrollBar()
{
    CRect client;
    GetClientRect(&client);
    // Measured here and kept for SetSpreads and OnVScroll, which compute their limits from it.
    m_pageHeight = client.Height();
    SCROLLINFO info{};
    info.cbSize = sizeof(info);
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    info.nMin = 0;
    info.nMax = GetContentHeight();
    info.nPage = static_cast<UINT>(std::max(m_pageHeight, 0));
    info.nPos = m_scrollPos;
    m_scrollBars.SetScrollInfo(SB_VERT, info, TRUE);
}

void ProfitDataPanel::OnSize(UINT type, int cx, int cy)
{
    CBufferedWnd::OnSize(type, cx, cy);
    CRect client;
    GetClientRect(&client);
    // Uses the new client height, as m_pageHeight still holds the old one until UpdateScrollBar
    // runs. With 250 of content at position 50, growing from 200 to 230 pulls the position back to
    // 20.
    m_scrollPos = std::max(0, std::min(m_scrollPos, GetContentHeight() - client.Height()));
    UpdateScrollBar();
    Invalidate(FALSE);
}

void ProfitDataPanel::OnVScroll(UINT code, int position)
{
    const int max = std::max(0, GetContentHeight() - m_pageHeight);
    int move = 0;
    switch (code)
    {
    case SB_LINEUP:
    case SB_PAGEUP:
        if (m_scrollPos == 0)
            return;
        // A line step is a tenth of the scrollable distance and a page step is the page height,
        // each cut to what remains. At position 30 with a page of 200, page up moves 30.
        move = -std::min(m_scrollPos, code == SB_LINEUP ? max / 10 : m_pageHeight);
        break;
    case SB_LINEDOWN:
    case SB_PAGEDOWN:
        if (m_scrollPos >= max)
            return;
        move = std::min(max - m_scrollPos, code == SB_LINEDOWN ? max / 10 : m_pageHeight);
        break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
        // The thumb reports an absolute position, turned into a move so that all cases share the
        // update below.
        move = position - m_scrollPos;
        break;
    case SB_TOP:
        move = -m_scrollPos;
        break;
    case SB_BOTTOM:
        move = max - m_scrollPos;
        break;
    default:
        // Other codes, such as the end-of-scroll notice, neither repaint nor take the focus.
        return;
    }
    m_scrollPos += move;
    m_scrollBars.SetScrollPos(SB_VERT, m_scrollPos, TRUE);
    UpdateScrollBar();
    Invalidate(FALSE);
    SetFocus();
}

LRESULT ProfitDataPanel::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    // The scroll bars see each message first; one they handle goes no further.
    if (m_scrollBars.ForwardHostMessage(message, wParam, lParam, result))
        return result;
    switch (message)
    {
    case WM_VSCROLL:
        // The high word carries the thumb position in 16 bits and is used for the two thumb codes
        // alone.
        OnVScroll(LOWORD(wParam), static_cast<short>(HIWORD(wParam)));
        break;
    case WM_DESTROY:
        // The object can outlive its window, so the signals are cut here. They are connected only
        // in the constructor, so a window created again on the same object would get no updates
        // from them.
        Disconnect();
        break;
    default:
        break;
    }
    return CBufferedWnd::WindowProc(message, wParam, lParam);
}
