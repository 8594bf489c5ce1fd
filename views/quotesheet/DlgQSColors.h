#pragma once
// "Quote Sheet Format": the sheet's 13 colour words, its font size and the choice between its
// own colours and the scheme's. "Apply" hands the values to the sheet without closing;
// "Custom Theme" fills the colours from one of the list palettes.

#include "chart/ColorComboBox.h"
#include "ui/controls/ThemedDialog.h"
#include "views/quotesheet/QuoteSheetView.h"

#include <array>
#include <functional>

class CDlgQSColors : public CMXThemedChromeDialog
{
public:
    static constexpr UINT kTemplateId = 222;
    static constexpr int kCustomThemeId = 1944;
    static constexpr int kUseGlobalId = 2086;
    static constexpr int kBandHeightId = 1028;
    static constexpr int kBandSpinId = 1029;
    static constexpr int kFontSizeId = 2113;
    static constexpr int kApplyId = 33831;
    static constexpr UINT kFirstPaletteCommand = 50000;
    static constexpr UINT kLastPaletteCommand = 50100;

    using Apply = std::function<void(const FormatDialogValues&)>;
    CDlgQSColors(Apply apply, CWnd* parent);

    FormatDialogValues m_values;

    BOOL OnInitDialog() override;
    // The palette's 13 words replace the colours; "Use Global Theme" is cleared.
    void ChoosePalette(int index);
    // "Apply": false when the controls do not validate (the sheet is not changed).
    bool ApplyNow();

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    Apply m_apply;
    std::array<CColorComboBox, 12> m_combos;
};
