#pragma once
// The chart's small modal dialogs: the "Chart Format" dialog of one chart,
// the application's "Global Settings" and the one-field name prompt. Each
// holds a copy of the values it edits: the caller fills the copy, runs the
// dialog and takes the values back on OK.

#include "chart/ChartInfo.h"
#include "chart/ColorComboBox.h"
#include "core/data/SymbolText.h"
#include "ui/controls/ThemedDialog.h"

#include <array>
#include <string>

// Selects the first item whose text equals `text`; when none does, the first
// item containing it; otherwise the selection stays as it was.
void SelectComboText(CWnd* combo, const std::string& text);

class CDlgChartColors : public CMXThemedChromeDialog
{
public:
    static constexpr UINT kTemplateId = 138;
    static constexpr int kApplyId = 33831;
    static constexpr int kCustomThemeId = 1944;
    // The palette commands of the "Custom Theme" menu.
    static constexpr UINT kFirstPaletteCommand = 50000;
    static constexpr UINT kLastPaletteCommand = 50100;
    static constexpr int kFollowThemeId = 2086;
    static constexpr int kFontSizeId = 2113;
    static constexpr int kRightOffsetId = 1193;
    static constexpr int kBarsToLoadId = 1265;
    static constexpr int kPriceSideId = 1032;

    // The colour combos in the order of the chart's colour table.
    static constexpr std::array<int, 15> kColorIds = {1085, 1907, 1086, 1909, 1098, 1093, 1087, 1088,
                                                      1089, 1090, 1091, 1092, 1906, 1094, 1095};
    // The chart gradient, scale gradient and candle outline switches.
    static constexpr std::array<int, 3> kSwitchIds = {1908, 1910, 1911};

    // `chart` is what Apply writes to; the caller fills m_format.
    CDlgChartColors(CChartInfo* chart, CWnd* parent);

    ChartFormat m_format;

    BOOL OnInitDialog() override;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void OnApply();
    void OnCustomTheme();
    void OnPalette(int index);
    // The colour combos and switches show m_format's colour table.
    void ShowColors();

    CChartInfo* m_chart;
    std::array<CColorComboBox, kColorIds.size()> m_colorCombos;
};

class CDlgPreferences : public CMXThemedChromeDialog
{
public:
    static constexpr UINT kTemplateId = 144;
    static constexpr int kSymbolId = 1607;
    static constexpr int kPeriodId = 1003;
    static constexpr int kLastOpenedId = 2128;
    static constexpr int kThemeId = 2084;
    static constexpr int kMaxSymbolLength = ::kMaxSymbolLength;

    explicit CDlgPreferences(CWnd* parent);

    int m_askSave = 1;
    std::string m_defaultSymbol;
    int m_defaultPeriod = 0;
    int m_useLastOpened = 0;
    int m_theme = 0;
    int m_singleUse = 0;
    int m_clearTicket = 0;

    BOOL OnInitDialog() override;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void EnableSymbol();
};

class CDlgName : public CMXThemedChromeDialog
{
public:
    static constexpr UINT kTemplateId = 290;
    static constexpr int kNameId = 1000;

    explicit CDlgName(CWnd* parent);

    std::string m_name;

protected:
    void DoDataExchange(CDataExchange* dx) override;
};
