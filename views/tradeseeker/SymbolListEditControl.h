#pragma once
// The trade seeker's scan list: a multi-line edit holding one stock symbol a
// line. Typing goes through the ordinary edit; pasted text and symbols the
// program adds are merged in, cleaned up, sorted and made unique, so the list
// stays a tidy column whatever the clipboard held.
//
// UI thread only.

#include "ui/controls/Edit.h"

#include <string>

class SymbolListEditControl : public CMXEdit
{
public:
    SymbolListEditControl() = default;
    ~SymbolListEditControl() override;

    // Drops the selection, then merges `text` with the rest of the list.
    void InsertSymbols(const char* text);
    // The merge without a window: the list text after adding `text` to `current`.
    static std::string MergeSymbols(const std::string& current, const std::string& text);
    // One token made a symbol: upper case, cut at the first character a symbol
    // cannot hold; empty when no letter is left.
    static std::string NormalizeSymbol(const std::string& token);

    // The clipboard's text merged in; the edit's own paste does not run.
    LRESULT OnPaste();

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};
