#pragma once
// The windows of the option cross view below its symbol header: the settings
// bar, the column header ("Calls", "Strike", "Puts") and the scrolling stack
// of rows, one row per strike pair with the call's chart left and the put's
// right of the strike. They read the controller's settings and report the
// user's actions to it; they change nothing but their own windows. UI thread only.

#include "ui/controls/Button.h"
#include "ui/controls/VerticalScrollPanel.h"
#include "ui/window/BufferedWnd.h"
#include "views/optioncross/OptionCrossCharts.h"

#include <memory>
#include <string>
#include <vector>

class COption;
class COptionCrossInfo;

class COptionCrossForm : public CBufferedWnd
{
public:
    static constexpr UINT kExpirationId = 2071;
    static constexpr UINT kStrikesId = 2070;
    static constexpr UINT kOrderId = 2144;
    static constexpr UINT kShareScalingId = 2142;
    static constexpr UINT kChartSizeId = 2143;
    static constexpr UINT kUnderlyingId = 1020;
    static constexpr int kHeightDlu = 16;

    explicit COptionCrossForm(COptionCrossInfo& info) : m_info(info) {}
    static int FixedHeight();

    void SetExpirationText(const std::string& text);
    void UpdateStrikesText();
    void UpdateChartSizeText();
    void UpdateOrderText();
    // After a page load: the three texts and both check boxes.
    void UpdateAll();

    CMXMenuButton& GetButton(UINT id);
    CMXCheckBox& GetShareScalingBox() { return m_shareScaling; }
    CMXCheckBox& GetUnderlyingBox() { return m_underlying; }

    void DrawPane(CDC* dc) override;

protected:
    int OnCreate(LPCREATESTRUCT cs) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    CBrush* OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) override;

private:
    COptionCrossInfo& m_info;
    CMXMenuButton m_expiration;
    CMXMenuButton m_strikes;
    CMXMenuButton m_order;
    CMXMenuButton m_chartSize;
    CMXCheckBox m_shareScaling;
    CMXCheckBox m_underlying;
};

class COptionCrossHeader : public CBufferedWnd
{
public:
    explicit COptionCrossHeader(COptionCrossInfo& info) : m_info(info) {}
    void DrawPane(CDC* dc) override;

private:
    COptionCrossInfo& m_info;
};

class COptionCrossRow : public CBufferedWnd
{
public:
    static constexpr UINT kCallChartId = 1000;
    static constexpr UINT kPutChartId = 1001;

    explicit COptionCrossRow(COptionCrossInfo& info);

    // The strike and both charts: created, then set on their options.
    void SetOption(double strike, const std::string& callSymbol, const std::string& putSymbol);
    double GetStrike() const { return m_strike; }
    COptionCrossChartPane& GetCallChart() { return m_callChart; }
    COptionCrossChartPane& GetPutChart() { return m_putChart; }

    double VolumeScaleMax() const;
    void SetVolumeScaleMax(double maximum);

    void DrawPane(CDC* dc) override;

protected:
    void OnSize(UINT type, int cx, int cy) override;
    void OnChar(UINT ch, UINT repeatCount, UINT flags) override;

private:
    COptionCrossInfo& m_info;
    double m_strike;
    COptionCrossChartPane m_callChart;
    COptionCrossChartPane m_putChart;
};

class COptionCrossPanel : public CMXVerticalScrollPanel
{
public:
    explicit COptionCrossPanel(COptionCrossInfo& info);

    // Replaces every row: the pairs in the controller's order, then centred on the money.
    void SetRows(const std::vector<COption*>& calls, const std::vector<COption*>& puts, int callAtm,
                 int putAtm);
    void ReverseOrder();
    void CentreOnAtm();
    void SetRowHeight();
    void SetBarStyle();
    void ShowCrossHairs();
    void UpdateScales();
    void SetPriceScaleWidth(int width);
    void ApplySharedScale();

    std::vector<COptionCrossRow*> GetRows() const;
    int GetCallAtmRow() const { return m_callAtmRow; }
    int GetPutAtmRow() const { return m_putAtmRow; }

private:
    void Reposition();

    COptionCrossInfo& m_info;
    int m_callAtmRow = 0;
    int m_putAtmRow = 0;
    bool m_sharing = false;
};
