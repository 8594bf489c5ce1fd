#include "ui/theme/VisualManager.h"

#include "platform/controls/Controls.h"
#include "platform/menus/Menu.h"
#include "ui/theme/SysColorHook.h"

#include <memory>

namespace
{
// System colour index and the scheme member that answers it.
struct SchemeColor
{
    int index;
    COLORREF CMXColorScheme::*member;
};

constexpr SchemeColor kSchemeColors[] = {
    {COLOR_SCROLLBAR, &CMXColorScheme::scrollbar},
    {COLOR_HIGHLIGHT, &CMXColorScheme::selectionBackground},
    {COLOR_HIGHLIGHTTEXT, &CMXColorScheme::selectionText},
    {COLOR_BTNFACE, &CMXColorScheme::band0},
    {COLOR_BTNSHADOW, &CMXColorScheme::buttonShadow},
    {COLOR_GRAYTEXT, &CMXColorScheme::disabledText},
    {COLOR_BTNTEXT, &CMXColorScheme::buttonText},
    {COLOR_BTNHIGHLIGHT, &CMXColorScheme::buttonHighlight},
    {COLOR_3DDKSHADOW, &CMXColorScheme::darkShadow},
    {COLOR_3DLIGHT, &CMXColorScheme::lightEdge},
    {COLOR_INFOTEXT, &CMXColorScheme::text},
    {COLOR_INFOBK, &CMXColorScheme::band0},
};
} // namespace

CMXVisualManager::CMXVisualManager()
{
    InstallSysColorHook();
    UseSchemeColors();
    ApplyScheme();
}

CMXVisualManager::~CMXVisualManager() = default;

bool CMXVisualManager::SetColorScheme(int index)
{
    if (index == m_scheme || index < 0 || index >= kSchemeCount)
        return false;
    m_scheme = index;
    ApplyScheme();
    SchemeChanged();
    return true;
}

void CMXVisualManager::ApplyScheme()
{
    const CMXColorScheme& scheme = GetScheme();
    int indexes[std::size(kSchemeColors)];
    COLORREF colors[std::size(kSchemeColors)];
    for (size_t i = 0; i < std::size(kSchemeColors); ++i)
    {
        indexes[i] = kSchemeColors[i].index;
        colors[i] = scheme.*kSchemeColors[i].member;
    }
    // The other nineteen entries keep the real colours.
    SetSysColors(static_cast<int>(std::size(kSchemeColors)), indexes, colors);
    m_lineColors.assign(std::begin(scheme.lineColors), std::end(scheme.lineColors));
    m_background.DeleteObject();
    m_background.CreateSolidBrush(scheme.band0);
}

void CMXVisualManager::UseSystemColors()
{
    ::UseSystemColors();
}

void CMXVisualManager::UseSchemeColors()
{
    ::UseSchemeColors();
}

void CMXVisualManager::FillSchemeCombo(CComboBox* combo)
{
    if (combo == nullptr || combo->GetSafeHwnd() == nullptr)
        return;
    for (const char* name : GetSchemeNames())
        combo->AddString(name);
}

void CMXVisualManager::AppendChartPaletteMenu(CMenu* menu, UINT firstId)
{
    if (menu == nullptr)
        return;
    for (size_t i = 0; i < GetChartPaletteNames().size(); ++i)
        menu->AppendMenu(MF_STRING, firstId + static_cast<UINT>(i), GetChartPaletteNames()[i]);
}

void CMXVisualManager::AppendListPaletteMenu(CMenu* menu, UINT firstId)
{
    if (menu == nullptr)
        return;
    for (size_t i = 0; i < GetListPaletteNames().size(); ++i)
        menu->AppendMenu(MF_STRING, firstId + static_cast<UINT>(i), GetListPaletteNames()[i]);
}

const CMXChartPalette& CMXVisualManager::GetChartPalette(int index) const
{
    // The first two presets are named after the schemes.
    if (index < 0 || index >= kChartPaletteCount)
        index = m_scheme;
    return GetChartPalettes()[static_cast<size_t>(index)];
}

const CMXChartPalette& CMXVisualManager::GetDefaultChartPalette() const
{
    return GetChartPalettes()[m_scheme == kSchemeLight ? 0 : 1];
}

const CMXListPalette& CMXVisualManager::GetListPalette(int index) const
{
    if (index < 0 || index >= kListPaletteCount)
        index = m_scheme;
    return GetListPalettes()[static_cast<size_t>(index)];
}

const CMXListPalette& CMXVisualManager::GetSchemeExtras() const
{
    return GetListPalettes()[m_scheme == kSchemeLight ? 0 : 1];
}

CMXVisualManager* GetMXVisualManager()
{
    // Lives until exit; the layer's colour table keeps the scheme's colours.
    static CMXVisualManager* manager = new CMXVisualManager;
    return manager;
}

const CMXColorScheme& GetColorScheme()
{
    return GetMXVisualManager()->GetScheme();
}
