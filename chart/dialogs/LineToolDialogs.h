#pragma once
// The property dialogs of the drawing tools: chart texts, Fibonacci lines,
// straight lines (trend line, ray, extended line, speed-resistance line) and
// profit lines. Each works on a copy of the tool's settings: the tool, or the
// defaults editor of its type, fills the copy, runs the dialog and takes the
// copy back on OK.

#include "chart/ColorComboBox.h"
#include "chart/tools/LineStudy.h"
#include "ui/controls/ThemedDialog.h"

#include <array>
#include <string>

// A chart text's settings are the text record of its segment.
using TextLineSettings = LineText;

struct FibLevelSetting
{
    int show = 1;
    double percent = 0;
    COLORREF color = 0;
    int showPrice = 0;
};

struct FibLineSettings
{
    COLORREF anchorColor = 0;
    int anchorThickness = 1;
    std::array<FibLevelSetting, 9> levels{};
    int lineThickness = 1;
    int extent = 0; // 0 extend the lines, 1 limit them to `limitBars`
    int limitBars = 0;
};

struct LineStudyTypeSettings
{
    COLORREF positiveColor = 0;
    COLORREF negativeColor = 0;
    int singleColor = 0;
    int thickness = 1;
    int lock = 0;
    int drawArrow = 0;
    int arrowStyle = 0; // 0 "Line Style", 1 "Solid"
    int style = 0;      // 0 segment, 1 ray, 2 extended; -1 speed-resistance line
};

struct ProfitLineSettings
{
    int calculateFor = 0; // 0 stocks, 1 options
    int quantity = 100;
    COLORREF positiveColor = 0;
    COLORREF negativeColor = 0;
    int showPrice = 0;
    int lineThickness = 1;
    int extent = 0;
    int limitBars = 0;
    COLORREF anchorColor = 0;
    int anchorThickness = 1;
};

// Ranges the dialogs hold their numbers to.
namespace line_dialog
{
constexpr int kMinTextSize = 8;
constexpr int kMaxTextSize = 72;
constexpr int kMinThickness = 1;
constexpr int kMaxThickness = 100;
constexpr int kMaxTypedLineThickness = 1000; // a straight line takes more than its spin offers
constexpr int kMinLimitBars = 20;
constexpr int kMaxLimitBars = 1000;
constexpr int kMaxQuantity = 1000;
// A Fibonacci level further out than this many percent of its leg lies far off any chart.
constexpr double kMaxLevelPercent = 10000.0;
} // namespace line_dialog

class CDlgChartAddText : public CMXThemedChromeDialog
{
public:
    static constexpr UINT kTemplateId = 293;
    static constexpr int kTextId = 1842;
    static constexpr int kFontId = 1847;
    static constexpr int kStyleId = 1848;
    static constexpr int kSizeId = 1838;
    static constexpr int kColorId = 1846;
    static constexpr int kPushPinId = 1844;
    static constexpr int kPinSizeId = 1571;
    static constexpr int kSaveAsDefaultId = 33828;
    static constexpr int kFactorySettingsId = 33829;

    explicit CDlgChartAddText(CWnd* parent);

    TextLineSettings m_settings;

    BOOL OnInitDialog() override;
    void OnOK() override;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void OnSaveAsDefault();
    void OnFactorySettings();

    CColorComboBox m_color;
};

class CDlgFibLine : public CMXThemedChromeDialog
{
public:
    static constexpr UINT kTemplateId = 251;
    // Per level: show, percent, colour, show price.
    static constexpr std::array<std::array<int, 4>, 9> kLevelIds = {{{1035, 1036, 1125, 1037},
                                                                     {1038, 1039, 1126, 1040},
                                                                     {1041, 1042, 1127, 1043},
                                                                     {1044, 1045, 1128, 1052},
                                                                     {1054, 1055, 1129, 1056},
                                                                     {1058, 1059, 1130, 1060},
                                                                     {1062, 1063, 1131, 1064},
                                                                     {1066, 1067, 1132, 1068},
                                                                     {1070, 1071, 1133, 1072}}};

    CDlgFibLine(CWnd* parent, std::string caption);

    FibLineSettings m_settings;

    BOOL OnInitDialog() override;

protected:
    void DoDataExchange(CDataExchange* dx) override;

private:
    std::string m_caption;
    CColorComboBox m_anchorColor;
    std::array<CColorComboBox, 9> m_levelColors;
};

class CDlgLineStudyType : public CMXThemedChromeDialog
{
public:
    static constexpr UINT kTemplateId = 254;
    static constexpr int kThicknessId = 1047;
    static constexpr int kDrawArrowId = 2162;
    static constexpr int kArrowStyleId = 2170;
    static constexpr int kStyleLabelId = 4001;
    static constexpr int kStyleId = 1848;

    CDlgLineStudyType(bool styleEditable, CWnd* parent);

    LineStudyTypeSettings m_settings;

    BOOL OnInitDialog() override;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    // The caption and the arrow controls follow the style.
    void FollowStyle(int style);

    bool m_styleEditable;
    CColorComboBox m_positive;
    CColorComboBox m_negative;
};

class CDlgProfitLine : public CMXThemedChromeDialog
{
public:
    static constexpr UINT kTemplateId = 1783;
    static constexpr int kCalculateForId = 1813;
    static constexpr int kQuantityId = 1811;

    CDlgProfitLine(CWnd* parent, std::string caption);

    ProfitLineSettings m_settings;

    BOOL OnInitDialog() override;

protected:
    void DoDataExchange(CDataExchange* dx) override;

private:
    std::string m_caption;
    CColorComboBox m_positive;
    CColorComboBox m_negative;
    CColorComboBox m_anchorColor;
};
