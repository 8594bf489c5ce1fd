#pragma once
// The properties of a rectangle or ellipse: the outline's colour and
// thickness and the shading inside it. Works on a copy the tool fills and
// takes back on OK.

#include "chart/ColorComboBox.h"
#include "ui/controls/ThemedDialog.h"

#include <string>

struct RectangleEllipseSettings
{
    COLORREF color = 0;
    int thickness = 1; // 1..1000; the spin offers 1..100
    int shading = 0;
    COLORREF shadingColor = 0;
};

class CDlgRectangleEllipse : public CMXThemedChromeDialog
{
public:
    static constexpr UINT kTemplateId = 4486;
    static constexpr int kColorId = 1125;
    static constexpr int kThicknessId = 1047;
    static constexpr int kThicknessSpinId = 1048;
    static constexpr int kShadingId = 1968;
    static constexpr int kShadingColorId = 1126;
    static constexpr int kMaxThickness = 1000;

    CDlgRectangleEllipse(CWnd* parent, std::string caption);

    RectangleEllipseSettings m_settings;

    BOOL OnInitDialog() override;

protected:
    void DoDataExchange(CDataExchange* dx) override;

private:
    std::string m_caption;
    CColorComboBox m_color;
    CColorComboBox m_shadingColor;
};
