#pragma once
// The program's visual manager: owns the current colour scheme, answers the
// system colours from it (through the layer's colour table, see
// SysColorHook.h), keeps the line-colour list, and tells interested windows
// when the scheme changes. One instance for the process, made on first use
// by GetMXVisualManager; UI thread only.

#include "ui/theme/ColorScheme.h"

#include <boost/signals2/signal.hpp>

#include <vector>

class CComboBox;
class CMenu;

class CMXVisualManager
{
public:
    CMXVisualManager();
    ~CMXVisualManager();
    CMXVisualManager(const CMXVisualManager&) = delete;
    CMXVisualManager& operator=(const CMXVisualManager&) = delete;

    // Emitted synchronously by SetColorScheme after the new scheme is applied.
    boost::signals2::signal<void()> SchemeChanged;

    int GetSchemeIndex() const { return m_scheme; }
    const CMXColorScheme& GetScheme() const { return GetSchemeRecord(m_scheme); }

    // False, and nothing else, when `index` is already current or is not a
    // scheme (0 Light, 1 Dark); otherwise applies it, emits SchemeChanged and
    // answers true. Callers redraw their windows afterwards.
    bool SetColorScheme(int index);

    // Rebuilds what depends on the scheme: the scheme's system colours (12 of
    // the 31; the rest keep the real colours), the line-colour list and the
    // background brush.
    void ApplyScheme();
    // The system colours changed: apply the scheme again.
    void OnUpdateSystemColors() { ApplyScheme(); }

    // Real colours while a standard file dialog shows, the scheme's otherwise.
    static void UseSystemColors();
    static void UseSchemeColors();

    // "Light" and "Dark" in index order; nothing for a null combo.
    static void FillSchemeCombo(CComboBox* combo);
    // The six preset names as items firstId..firstId + 5.
    static void AppendChartPaletteMenu(CMenu* menu, UINT firstId);
    // The three palette names as items firstId..firstId + 2.
    static void AppendListPaletteMenu(CMenu* menu, UINT firstId);

    // Preset `index`; any index outside 0..5 follows the scheme (Light or Dark).
    const CMXChartPalette& GetChartPalette(int index) const;
    const CMXChartPalette& GetDefaultChartPalette() const;
    // Palette `index`; any index outside 0..2 follows the scheme.
    const CMXListPalette& GetListPalette(int index) const;
    const CMXListPalette& GetSchemeExtras() const;

    // Members 113..120 of the current scheme; the risk graph's plot lines.
    const std::vector<COLORREF>& GetLineColors() const { return m_lineColors; }
    // A solid brush of the window background (member 4), rebuilt per scheme.
    CBrush* GetBaseBackgroundBrush() { return &m_background; }

private:
    int m_scheme = kSchemeDark;
    std::vector<COLORREF> m_lineColors;
    CBrush m_background;
};

// The process's visual manager, made (and the scheme applied) on first use.
CMXVisualManager* GetMXVisualManager();
// The current scheme record. The reference keeps designating that record
// after a scheme change: fetch it again each paint.
const CMXColorScheme& GetColorScheme();
