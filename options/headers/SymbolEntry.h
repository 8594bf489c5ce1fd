#pragma once
// The symbol entry the option views' headers share: the symbol box with
// completion from the recent symbols, the symbol-lookup button (also Shift
// with the '/' key), and a "Load" button shown while the user edits the
// symbol. OK enters the trimmed symbol, Escape puts the current one back.
// What an entry or the "Load" button means is the header's own business.

#include "ui/controls/Button.h"
#include "ui/controls/ComboCompletion.h"
#include "ui/controls/DlgSymbolLookup.h"
#include "ui/controls/ThemedDialog.h"

#include <memory>
#include <string>

namespace symbol_entry
{
// Shift with this key (the '/' and '?' key) opens the symbol lookup.
constexpr UINT kLookupKey = 191;

// The symbol without leading and trailing white space.
inline std::string Trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}
} // namespace symbol_entry

class CSymbolEntryDialog : public CMXThemedDialog
{
public:
    static constexpr int kSymbolBoxId = 1002;
    static constexpr int kLookupId = 1581;
    static constexpr int kLoadId = IDOK;

    void OnSymbolLookup();
    void OnLookupResult(const std::string& symbol);

    bool IsLoadShown() const { return m_loadShown; }
    const std::string& GetCurrentSymbol() const { return m_currentSymbol; }
    CComboCompletion& GetSymbolBox() { return m_symbolBox; }
    const std::shared_ptr<DlgSymbolLookup>& GetLookup() const { return m_lookup; }

    void OnOK() override;
    void OnCancel() override;
    void OnColorSchemeChanged() override;

protected:
    CSymbolEntryDialog(UINT templateId, CWnd* parent);

    // Told when "Load" is shown or hidden, and the symbol the user entered.
    virtual void NotifyLoadButton(bool shown) = 0;
    virtual void NotifySymbolEntered(std::string& symbol) = 0;

    // Binds the box and the two buttons to the template's controls (before
    // the themed dialog replaces the others); styles the lookup button after.
    void BindSymbolEntry();
    void StyleLookupButton();
    // Shift with the lookup key opens the lookup; true when the key was taken.
    bool TakeLookupKey(const MSG* msg);

    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    void OnSymbolEdited();
    void OnCompletionSelected(const std::string& text);
    void ShowLoad(bool show);
    std::string BoxText() const;

    bool m_loadShown = false;
    // Set while the header itself writes the box, so that its own text is no edit.
    bool m_busy = false;
    std::string m_currentSymbol;
    std::shared_ptr<DlgSymbolLookup> m_lookup;
    CMXButton m_load;
    CComboCompletion m_symbolBox;
    CMXGlyphButton m_lookupButton;
};
