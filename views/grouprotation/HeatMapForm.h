#pragma once
// The two-row band at the top of the heat map: the request options (option
// type, expiration, strikes around the money) with the refresh button and the
// time of the last directory request, then the sort method, the cell display
// and the buttons of the stock filter and summary window dialogs. Every
// button hands its command to the controller, which owns the settings. UI
// thread only.

#include "ui/controls/Button.h"
#include "ui/window/BufferedWnd.h"

#include <boost/signals2/connection.hpp>

#include <memory>
#include <string>
#include <vector>

class CHeatMapInfo;
class CStatic;

class CHeatMapForm : public CBufferedWnd
{
public:
    static constexpr UINT kControlId = 1000;
    static constexpr UINT kOptionTypeId = 1263;
    static constexpr UINT kExpirationId = 1069;
    static constexpr UINT kStrikesId = 2070;
    static constexpr UINT kRefreshId = 1939;
    static constexpr UINT kSortMethodId = 2144;
    static constexpr UINT kDisplayId = 4051;
    static constexpr UINT kStockFilterId = 4243;
    static constexpr UINT kSummaryWindowId = 4460;

    explicit CHeatMapForm(CHeatMapInfo& info);
    ~CHeatMapForm() override;

    // 30 vertical dialog units, in pixels.
    int GetFormHeight() const { return m_formHeight; }

    void DrawPane(CDC* dc) override;

    void UpdateOptionTypeText();
    void UpdateExpirationText();
    void UpdateStrikesText();
    void UpdateSortMethodText();
    void UpdateDisplayText();
    void UpdateAllTexts();
    void SetAsOfText(const std::string& text);
    std::string GetAsOfText() const;
    // Option type, expiration and strikes together.
    void EnableOptionButtons(bool enable);

    CMXMenuButton* GetMenuButton(UINT id);
    CMXGlyphButton* GetGlyphButton(UINT id);

protected:
    int OnCreate(LPCREATESTRUCT cs) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    CBrush* OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) override;

private:
    void OnSchemeChanged();
    void RunCommand(UINT id);

    CHeatMapInfo& m_info;
    boost::signals2::scoped_connection m_schemeConnection;
    int m_formHeight = 0;
    std::vector<std::unique_ptr<CStatic>> m_labels;
    CStatic* m_asOf = nullptr;
    std::vector<std::unique_ptr<CMXMenuButton>> m_menuButtons;
    std::vector<std::unique_ptr<CMXGlyphButton>> m_glyphButtons;
};
