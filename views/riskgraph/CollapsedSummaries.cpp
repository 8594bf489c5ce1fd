#include "views/riskgraph/CollapsedSummaries.h"

#include "core/util/DateTime.h"
#include "core/util/DisplayFormat.h"
#include "core/util/PrivateFonts.h"
#include "platform/paint/Dc.h"
#include "platform/paint/GdiObjects.h"
#include "platform/paint/Graphics.h"
#include "platform/window/WndDc.h"
#include "ui/theme/VisualManager.h"

#include <cmath>
#include <cstdio>
#include <variant>

using namespace Gdiplus;

namespace
{
struct SummaryColours
{
    COLORREF bandBackground;
    COLORREF bandText;
    COLORREF panel;
    COLORREF panelText;
};

const SummaryColours& SummaryColoursOfScheme()
{
    static const SummaryColours light{RGB(36, 73, 107), RGB(255, 255, 255), RGB(208, 204, 184), RGB(0, 0, 0)};
    static const SummaryColours dark{RGB(27, 56, 82), RGB(192, 192, 192), RGB(68, 68, 68),
                                     RGB(204, 204, 204)};
    return GetMXVisualManager()->GetSchemeIndex() == 1 ? dark : light;
}

std::string Fixed2(double value)
{
    // Two decimals without the locale.
    std::string text;
    FormatPrice(text, value, 2);
    return text;
}

std::string Percent(double fraction)
{
    return Fixed2(fraction * 100.0);
}

double LineRate(const RiskGraphPlotLineData& line)
{
    return line.interestRate == -1.0 ? line.defaultInterestRate : line.interestRate;
}

double FirstVolatility(const RiskGraphPlotLineData& line)
{
    return line.volatilities.empty() ? 0.0 : line.volatilities.front();
}

// Draws `text` from x, centred vertically in `client`; answers its right edge.
int DrawTextAt(CDC& dc, const CRect& client, int x, const std::string& text)
{
    CRect measure(0, 0, 0, 0);
    dc.DrawText(text, &measure, DT_CALCRECT | DT_SINGLELINE);
    const int top = client.top + (client.Height() - measure.Height()) / 2;
    CRect where(x, top, x + measure.Width(), top + measure.Height());
    dc.DrawText(text, &where, DT_SINGLELINE | DT_NOCLIP);
    return where.right;
}
} // namespace

void ApplyPlotLinePenStyle(Pen& pen, int style)
{
    static const REAL dash[] = {5, 5};
    static const REAL dot[] = {1, 5};
    static const REAL dashDot[] = {5, 5, 1, 5};
    static const REAL dashDotDot[] = {5, 5, 1, 5, 1, 5};
    pen.dashPattern.clear();
    if (style < 0 || style > 14)
    {
        pen.SetDashStyle(DashStyleSolid);
        pen.SetWidth(2.0f);
        return;
    }
    pen.SetWidth(1.5f + 0.5f * static_cast<REAL>(style % 3));
    switch (style / 3)
    {
    case 1:
        pen.SetDashPattern(dash, 2);
        break;
    case 2:
        pen.SetDashPattern(dot, 2);
        break;
    case 3:
        pen.SetDashPattern(dashDot, 4);
        break;
    case 4:
        pen.SetDashPattern(dashDotDot, 6);
        break;
    default:
        pen.SetDashStyle(DashStyleSolid);
        break;
    }
}

std::vector<std::string> SpreadSummaryTexts(const OptionSpread& spread)
{
    std::vector<std::string> texts;
    for (const OptionSpread::Leg& leg : spread.legs)
    {
        if (leg.quantity == 0)
            continue;
        std::string text = "    ";
        text += leg.quantity > 0 ? "Buy " + std::to_string(leg.quantity) + " "
                                 : "Sell " + std::to_string(-leg.quantity) + " ";
        if (leg.isStock)
        {
            text += "Shares ";
        }
        else
        {
            std::string expiry;
            FormatExpiryDate(expiry, leg.expiration, leg.weeklyExpiration);
            text += expiry + " $" + Fixed2(leg.strike) + " " + (leg.isCall ? "Call " : "Put ");
        }
        if (const double* fixed = std::get_if<double>(&leg.price))
        {
            text += "@ $" + Fixed2(*fixed);
        }
        else
        {
            switch (static_cast<int>(std::get<LegPriceBasis>(leg.price)))
            {
            case 1:
                text += "@ B/A Mid";
                break;
            case 2:
                text += "@ Last";
                break;
            case 3:
                text += "@ Bid";
                break;
            case 4:
                text += "@ Ask";
                break;
            case 5:
                text += "@ Auto B/A";
                break;
            default:
                break;
            }
        }
        texts.push_back(std::move(text));
    }
    return texts;
}

// ---------------------------------------------------------------------------

DlgOptionSpreadCollapsed::DlgOptionSpreadCollapsed(QuoteSignal& quotes, SpreadSignal& spreads)
{
    m_connections.push_back(quotes.connect(
        [this](CSnapshot* handle, bool, const SpreadSignals::SpreadSnapshotCriteria&) { OnQuote(handle); }));
    m_connections.push_back(spreads.connect([this](const OptionSpreadData& data) { OnSpread(data); }));
}

DlgOptionSpreadCollapsed::~DlgOptionSpreadCollapsed()
{
    for (auto& connection : m_connections)
        connection.disconnect();
}

void DlgOptionSpreadCollapsed::OnQuote(CSnapshot*)
{
    if (GetSafeHwnd())
        Invalidate(TRUE);
}

void DlgOptionSpreadCollapsed::OnSpread(const OptionSpreadData& data)
{
    m_spread.spread.legs = data.spread.legs;
    m_spread.spread.strategyType = data.spread.strategyType;
    m_spread.color = data.color;
    m_spread.active = data.active;
    if (GetSafeHwnd())
        Invalidate(TRUE);
}

int DlgOptionSpreadCollapsed::OnCreate(LPCREATESTRUCT cs)
{
    if (CWnd::OnCreate(cs) == -1)
        return -1;
    CClientDC dc(this);
    dc.SelectObject(&GetPrivateFonts().font10Bold);
    TEXTMETRIC metrics{};
    dc.GetTextMetrics(&metrics);
    SetWindowPos(nullptr, 0, 0, metrics.tmAveCharWidth, metrics.tmHeight,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    return 0;
}

void DlgOptionSpreadCollapsed::OnPaint()
{
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    const SummaryColours& colours = SummaryColoursOfScheme();
    dc.FillSolidRect(&client, colours.bandBackground);
    CFont* oldFont = dc.SelectObject(&GetPrivateFonts().font10Bold);
    const COLORREF oldColour = dc.SetTextColor(colours.bandText);
    dc.SetBkMode(TRANSPARENT);
    int x = client.left;
    for (const std::string& text : SpreadSummaryTexts(m_spread.spread))
        x = DrawTextAt(dc, client, x, text);
    dc.SelectObject(oldFont);
    dc.SetTextColor(oldColour);
}

void DlgOptionSpreadCollapsed::OnDestroy()
{
    for (auto& connection : m_connections)
        connection.disconnect();
    m_connections.clear();
    CWnd::OnDestroy();
}

// ---------------------------------------------------------------------------

DlgRiskGraphPlotLinesCollapsed::~DlgRiskGraphPlotLinesCollapsed()
{
    for (auto& connection : m_connections)
        connection.disconnect();
}

void DlgRiskGraphPlotLinesCollapsed::ConnectToView(std::vector<boost::signals2::connection> connections)
{
    for (auto& connection : connections)
        m_connections.push_back(std::move(connection));
}

void DlgRiskGraphPlotLinesCollapsed::OnPlotLinesChanged(const RiskGraphPlotLinesData& lines)
{
    m_plotLines.clear();
    for (int i = 0; i < kPlotLineCount; ++i)
        // A missing line is the chart's own default for its place (the third and fourth are off).
        m_plotLines.push_back(static_cast<size_t>(i) < lines.lines.size()
                                  ? lines.lines[static_cast<size_t>(i)]
                                  : MakeStandardPlotLine(i));
    if (GetSafeHwnd())
        Invalidate(TRUE);
}

void DlgRiskGraphPlotLinesCollapsed::OnSpreadsChanged(const std::vector<OptionSpreadData>& spreads,
                                                      RiskGraphCommon::RiskGraphMode mode)
{
    std::vector<OptionSpreadData> kept;
    for (size_t i = 0; i < spreads.size(); ++i)
        if (i == 0 || (mode == RiskGraphCommon::CompareSpreads && spreads[i].active))
            kept.push_back(spreads[i]);
    m_spreads = std::move(kept);
    if (GetSafeHwnd())
        Invalidate(TRUE);
}

std::vector<std::string> DlgRiskGraphPlotLinesCollapsed::Texts() const
{
    std::vector<std::string> texts;
    if (m_plotLines.empty())
        return texts;
    for (size_t n = 0; n < m_spreads.size(); ++n)
    {
        std::int32_t earliest = 0;
        bool found = false;
        for (const OptionSpread::Leg& leg : m_spreads[n].spread.legs)
            if (!leg.isStock && (!found || leg.expiration < earliest))
            {
                earliest = leg.expiration;
                found = true;
            }
        texts.push_back("Exp " + std::to_string(n + 1) + ": " + FormatDate(earliest, false));
    }
    const RiskGraphPlotLineData& first = m_plotLines.front();
    texts.push_back("  Vol: " + Percent(FirstVolatility(first)) + "  Int. Rate: " + Percent(LineRate(first)) +
                    " ");
    for (size_t i = 1; i < m_plotLines.size(); ++i)
    {
        const RiskGraphPlotLineData& line = m_plotLines[i];
        if (!line.enabled)
            continue;
        texts.push_back("Date: " + FormatDate(line.date == -1 ? TodayLocal() : line.date, true) + "  Vol: " +
                        Percent(FirstVolatility(line)) + "  Int. Rate: " + Percent(LineRate(line)) + " ");
    }
    return texts;
}

int DlgRiskGraphPlotLinesCollapsed::OnCreate(LPCREATESTRUCT cs)
{
    {
        CClientDC dc(this);
        dc.SelectObject(&GetPrivateFonts().font10Bold);
        TEXTMETRIC metrics{};
        dc.GetTextMetrics(&metrics);
        SetWindowPos(nullptr, 0, 0, 0, metrics.tmHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    return CWnd::OnCreate(cs);
}

void DlgRiskGraphPlotLinesCollapsed::OnPaint()
{
    CPaintDC dc(this);
    const int saved = dc.SaveDC();
    CRect client;
    GetClientRect(&client);
    const SummaryColours& colours = SummaryColoursOfScheme();
    dc.FillSolidRect(&client, colours.panel);
    dc.SelectObject(&GetPrivateFonts().font10Bold);
    dc.SetTextColor(colours.panelText);
    dc.SetBkMode(TRANSPARENT);
    if (!m_plotLines.empty())
    {
        Graphics graphics(&dc);
        graphics.SetSmoothingMode(SmoothingModeHighSpeed);
        Color penColour;
        penColour.SetFromCOLORREF(colours.panelText);
        Pen pen(penColour);
        const REAL y = static_cast<REAL>(client.top + client.Height() / 2);
        const std::vector<std::string> texts = Texts();
        size_t t = 0;
        int x = client.left;
        for (const OptionSpreadData& spread : m_spreads)
        {
            Color colour;
            colour.SetFromCOLORREF(spread.color);
            pen.SetColor(colour);
            ApplyPlotLinePenStyle(pen, m_plotLines.front().style);
            graphics.DrawLine(&pen, static_cast<REAL>(x + 12), y, static_cast<REAL>(x + 42), y);
            dc.SetTextColor(spread.color);
            x = DrawTextAt(dc, client, x + 45, texts[t++]);
        }
        dc.SetTextColor(colours.panelText);
        x = DrawTextAt(dc, client, x + 3, texts[t++]);
        pen.SetColor(penColour);
        for (size_t i = 1; i < m_plotLines.size(); ++i)
        {
            if (!m_plotLines[i].enabled)
                continue;
            ApplyPlotLinePenStyle(pen, m_plotLines[i].style);
            graphics.DrawLine(&pen, static_cast<REAL>(x + 15), y, static_cast<REAL>(x + 45), y);
            x = DrawTextAt(dc, client, x + 48, texts[t++]);
        }
    }
    dc.RestoreDC(saved);
}

void DlgRiskGraphPlotLinesCollapsed::OnDestroy()
{
    for (auto& connection : m_connections)
        connection.disconnect();
    m_connections.clear();
    CWnd::OnDestroy();
}
