/*
 * Builds the heat map's option bar from fixed tables of labels, menu buttons and glyph buttons,
 * and passes their clicks on to the CHeatMapInfo object. That object holds the settings and
 * carries out the choices; the form keeps no copy and reads them back whenever a button text is
 * updated. The controls exist only after OnCreate, so the methods that touch them check for a
 * missing control or window and can be called earlier without effect.
 */
#include "views/grouprotation/HeatMapForm.h"

#include "core/util/PrivateFonts.h"
#include "platform/controls/Controls.h"
#include "ui/controls/ControlFonts.h"
#include "ui/theme/ColorScheme.h"
#include "ui/theme/VisualManager.h"
#include "views/grouprotation/HeatMapInfo.h"

#include <exception>

namespace heatmapform_detail
{
// The coordinates here and in the other tables are dialog units, which OnCreate converts to
// pixels.
struct LabelSpec
{
    int left, top, right, bottom;
    const char* text;
};

// The order matters, because kAsOfLabel picks one entry by position. That entry starts empty and
// gets its text through SetAsOfText.
constexpr LabelSpec kLabels[] = {
    {4, 4, 32, 12, "Options:"},
    {84, 4, 124, 12, "Expiration:"},
    {176, 4, 264, 12, "Strikes Above/Below ATM:"},
    {328, 4, 408, 12, ""},
    {4, 18, 48, 26, "Sort Method:"},
    {164, 18, 196, 26, "Display:"},
};
// Counted from 0; it must change along with the table if a label is inserted before it.
constexpr int kAsOfLabel = 3;

struct ButtonSpec
{
    UINT id;
    int left, top, right, bottom;
};

// There are no captions here because the texts depend on the settings; UpdateAllTexts fills them
// in. A new button needs its id in both OnCommand and RunCommand, or a click on it does nothing
// here.
constexpr ButtonSpec kMenuButtons[] = {
    {CHeatMapForm::kOptionTypeId, 36, 2, 76, 14}, {CHeatMapForm::kExpirationId, 128, 2, 168, 14},
    {CHeatMapForm::kStrikesId, 268, 2, 308, 14},  {CHeatMapForm::kSortMethodId, 52, 16, 156, 28},
    {CHeatMapForm::kDisplayId, 200, 16, 296, 28},
};

// The glyph character selects the picture, and the caption may be empty, as for the refresh
// button.
struct GlyphSpec
{
    UINT id;
    int left, top, right, bottom;
    char glyph;
    const char* caption;
    const char* tip;
};

constexpr GlyphSpec kGlyphButtons[] = {
    {CHeatMapForm::kRefreshId, 312, 2, 324, 14, 'N', "", "Refresh Heat Map"},
    {CHeatMapForm::kStockFilterId, 304, 16, 364, 28, 'y', "Stock Filter", "Stock Filter"},
    {CHeatMapForm::kSummaryWindowId, 372, 16, 452, 28, 's', "Summary Window", "Summary Window Settings"},
};

// Bands of the scheme the form paints and answers colour requests with.
constexpr int kFormBand = 1;
} // namespace heatmapform_detail

// The lower row of buttons ends at 28 dialog units, so a height of 30 leaves the same margin of 2
// below as above the upper row.
CHeatMapForm::CHeatMapForm(CHeatMapInfo& info) : m_info(info), m_formHeight(DlgUnits::YToPixels(30))
{
    // The callback captures this, so the connection must not outlive the form; the destructor cuts
    // it.
    m_schemeConnection = GetMXVisualManager()->SchemeChanged.connect([this] { OnSchemeChanged(); });
}

CHeatMapForm::~CHeatMapForm()
{
    // Disconnecting first keeps a scheme change from reaching a form whose window is going away.
    m_schemeConnection.disconnect();
    if (GetSafeHwnd() != nullptr)
        DestroyWindow();
}

// Creates the child controls in table order. Returning -1 makes the creation of the window fail.
int CHeatMapForm::OnCreate(LPCREATESTRUCT cs)
{
    using namespace heatmapform_detail;
    if (CBufferedWnd::OnCreate(cs) == -1)
        return -1;
    CFont* font = SharedUiFont();
    for (const LabelSpec& spec : kLabels)
    {
        auto label = std::make_unique<CStatic>();
        label->Create(spec.text, WS_CHILD | WS_VISIBLE,
                      DlgUnits::RectToPixels(CRect(spec.left, spec.top, spec.right, spec.bottom)), this);
        if (font != nullptr)
            label->SetFont(font);
        m_labels.push_back(std::move(label));
    }
    // A plain pointer into m_labels, which owns the control. It stays valid as the list grows,
    // since only the owning pointers move.
    m_asOf = m_labels[kAsOfLabel].get();
    for (const ButtonSpec& spec : kMenuButtons)
    {
        auto button = std::make_unique<CMXMenuButton>();
        button->Create("", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON,
                       DlgUnits::RectToPixels(CRect(spec.left, spec.top, spec.right, spec.bottom)), this,
                       spec.id);
        if (font != nullptr)
            button->SetFont(font);
        button->m_bTransparent = TRUE;
        m_menuButtons.push_back(std::move(button));
    }
    for (const GlyphSpec& spec : kGlyphButtons)
    {
        auto button = std::make_unique<CMXGlyphButton>(spec.glyph);
        button->Create(spec.caption, WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON,
                       DlgUnits::RectToPixels(CRect(spec.left, spec.top, spec.right, spec.bottom)), this,
                       spec.id);
        if (font != nullptr)
            button->SetFont(font);
        button->SetTooltip(spec.tip);
        button->m_bTransparent = TRUE;
        m_glyphButtons.push_back(std::move(button));
    }
    // These two calls come last because they look the buttons up by id and would find nothing
    // before the loops have run.
    OnSchemeChanged();
    UpdateAllTexts();
    return 0;
}

void CHeatMapForm::DrawPane(CDC* dc)
{
    CRect client;
    GetClientRect(&client);
    dc->FillSolidRect(&client, GetColorScheme().BandColor(heatmapform_detail::kFormBand));
}

CBrush* CHeatMapForm::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor)
{
    return ThemedCtlColor(dc, wnd, ctlColor, heatmapform_detail::kFormBand, 0);
}

// Only the refresh button takes its face colour from the scheme here. A scheme change can arrive
// before the window exists, hence both checks.
void CHeatMapForm::OnSchemeChanged()
{
    if (CMXGlyphButton* refresh = GetGlyphButton(kRefreshId); refresh != nullptr && refresh->GetSafeHwnd())
        refresh->SetFaceColor(GetColorScheme().actionButtonFace, TRUE);
}

BOOL CHeatMapForm::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // The control's id is in the low word. Commands not listed go to the base class, and TRUE
    // reports a listed one as handled even when it failed.
    const UINT id = LOWORD(wParam);
    switch (id)
    {
    case kOptionTypeId:
    case kExpirationId:
    case kStrikesId:
    case kSortMethodId:
    case kDisplayId:
    case kRefreshId:
    case kStockFilterId:
    case kSummaryWindowId:
        // A command handler lets nothing escape: a failed choice leaves the settings as they were.
        try
        {
            RunCommand(id);
        }
        catch (const std::exception&)
        {
        }
        return TRUE;
    default:
        return CBufferedWnd::OnCommand(wParam, lParam);
    }
}

// The three glyph commands need no position and return early. The rest pass the lower left corner
// of their button, so that the choice can open right under it.
void CHeatMapForm::RunCommand(UINT id)
{
    if (id == kRefreshId)
    {
        m_info.Refresh();
        return;
    }
    if (id == kStockFilterId)
    {
        m_info.EditStockFilter();
        return;
    }
    if (id == kSummaryWindowId)
    {
        m_info.EditSummaryWindow();
        return;
    }
    CMXMenuButton* button = GetMenuButton(id);
    if (button == nullptr)
        return;
    CRect rect;
    // GetWindowRect answers in screen coordinates, so the corner needs no conversion.
    button->GetWindowRect(&rect);
    switch (id)
    {
    case kOptionTypeId:
        m_info.ChooseOptionType(rect.left, rect.bottom);
        break;
    case kExpirationId:
        m_info.ChooseExpiration(rect.left, rect.bottom);
        break;
    case kStrikesId:
        m_info.ChooseStrikes(rect.left, rect.bottom);
        break;
    case kSortMethodId:
        m_info.ChooseSortMethod(rect.left, rect.bottom);
        break;
    case kDisplayId:
        m_info.ChooseDisplay(rect.left, rect.bottom);
        break;
    default:
        break;
    }
}

// Searches by control id and answers null when no button matches, which is also the case before
// OnCreate has filled the list.
CMXMenuButton* CHeatMapForm::GetMenuButton(UINT id)
{
    for (const auto& button : m_menuButtons)
        if (button->GetDlgCtrlID() == static_cast<int>(id))
            return button.get();
    return nullptr;
}

CMXGlyphButton* CHeatMapForm::GetGlyphButton(UINT id)
{
    for (const auto& button : m_glyphButtons)
        if (button->GetDlgCtrlID() == static_cast<int>(id))
            return button.get();
    return nullptr;
}

namespace heatmapform_detail
{
// Skips a button that isn't there yet; nothing is lost, because OnCreate sets all the texts from
// the settings.
void SetButtonText(CMXMenuButton* button, const std::string& text)
{
    if (button != nullptr && button->GetSafeHwnd() != nullptr)
        button->SetWindowText(text.c_str());
}
} // namespace heatmapform_detail

// Any option type other than 1 reads "Weekly"; UpdateExpirationText treats its setting the same
// way, with "Next" for everything but 1.
void CHeatMapForm::UpdateOptionTypeText()
{
    heatmapform_detail::SetButtonText(GetMenuButton(kOptionTypeId),
                                      m_info.settings.optionType == 1 ? "Monthly" : "Weekly");
}

void CHeatMapForm::UpdateExpirationText()
{
    heatmapform_detail::SetButtonText(GetMenuButton(kExpirationId),
                                      m_info.settings.expiration == 1 ? "Current" : "Next");
}

void CHeatMapForm::UpdateStrikesText()
{
    heatmapform_detail::SetButtonText(GetMenuButton(kStrikesId), std::to_string(m_info.settings.strikes));
}

void CHeatMapForm::UpdateSortMethodText()
{
    heatmapform_detail::SetButtonText(GetMenuButton(kSortMethodId), m_info.GetSortMethodName());
}

void CHeatMapForm::UpdateDisplayText()
{
    heatmapform_detail::SetButtonText(GetMenuButton(kDisplayId), m_info.GetDisplayName());
}

void CHeatMapForm::UpdateAllTexts()
{
    UpdateOptionTypeText();
    UpdateExpirationText();
    UpdateStrikesText();
    UpdateSortMethodText();
    UpdateDisplayText();
}

// The label's window is the only place this text is kept, so a call before the window exists
// leaves no trace.
void CHeatMapForm::SetAsOfText(const std::string& text)
{
    if (m_asOf != nullptr && m_asOf->GetSafeHwnd() != nullptr)
        m_asOf->SetWindowText(text.c_str());
}

// Reads the text back from the label, and answers an empty string while there is none.
std::string CHeatMapForm::GetAsOfText() const
{
    std::string text;
    if (m_asOf != nullptr && m_asOf->GetSafeHwnd() != nullptr)
        m_asOf->GetWindowText(text);
    return text;
}

// Covers the option type, expiration and strikes buttons; sorting, display, refresh and the two
// settings buttons stay as they are.
void CHeatMapForm::EnableOptionButtons(bool enable)
{
    for (UINT id : {kOptionTypeId, kExpirationId, kStrikesId})
        if (CMXMenuButton* button = GetMenuButton(id); button != nullptr && button->GetSafeHwnd() != nullptr)
            button->EnableWindow(enable ? TRUE : FALSE);
}
