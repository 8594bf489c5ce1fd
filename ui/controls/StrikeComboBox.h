#pragma once
// Strike-price drop-down lists that colour the entries equal to one or both
// of two highlight texts their owner sets (as a rule strikes formatted
// "%0.2f"): the first only, the second only, or both each have a strike-kind
// colour of the scheme. The owner repaints after changing the texts.
// CStrikeComboBox also shows the entry that was selected when the list
// dropped in bold. UI thread only.

#include "ui/controls/ComboBox.h"

#include <cstdint>
#include <string>

// The scheme's strike-kind colour for an entry text: kind 3 when it equals
// both highlight texts, kind 1 the first only, kind 2 the second only; false
// (no colour of its own) otherwise.
bool StrikeHighlightColor(const std::string& text, const std::string& first, const std::string& second,
                          COLORREF* color);

class CMXComboBoxExtendedStrike : public CMXComboBoxExtended
{
public:
    CMXComboBoxExtendedStrike() = default;

    std::string m_highlight1;
    std::string m_highlight2;

    void DrawItem(LPDRAWITEMSTRUCT drawItem) override;
};

class CStrikeComboBox : public CMXComboBox
{
public:
    CStrikeComboBox() = default;

    std::string m_highlight1;
    std::string m_highlight2;

    // The caller's style plus a drop list, owner-drawn (variable) with strings.
    BOOL Create(DWORD style, const CRect& rect, CWnd* parent, UINT id);
    int GetDropSelection() const { return m_dropSelection; }

    void DrawItem(LPDRAWITEMSTRUCT drawItem) override;
    void MeasureItem(LPMEASUREITEMSTRUCT measureItem) override;

protected:
    void PreSubclassWindow() override;
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

private:
    bool m_measured = false;
    std::int32_t m_dropSelection = -1;
};
