/*
 * An edit control that keeps its text as a sorted list of distinct symbols. A paste message is
 * caught in WindowProc and goes through OnPaste to InsertSymbols, which has MergeSymbols rebuild
 * the whole text, with NormalizeSymbol applied to each token. Symbols already in the list are
 * normalised again on the way, so a merge also tidies what was typed by hand.
 */
#include "views/tradeseeker/SymbolListEditControl.h"

#include "platform/system/Clipboard.h"

#include <cctype>
#include <set>

namespace symbollistdetail
{
// Capitals only, so the text must be upper-cased before it is checked against this. Digits and
// tabs are absent and end a symbol.
constexpr const char* kSymbolCharacters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ#$-./ ";
// A pasted text is a list typed or copied by a person; anything larger is not.
constexpr size_t kMaxPasteBytes = 1 << 20;
} // namespace symbollistdetail

SymbolListEditControl::~SymbolListEditControl() = default;

std::string SymbolListEditControl::NormalizeSymbol(const std::string& token)
{
    std::string text;
    text.reserve(token.size());
    for (const char c : token)
        text.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    size_t start = 0;
    while (start < text.size() && std::isspace(static_cast<unsigned char>(text[start])))
        ++start;
    text.erase(0, start);
    const size_t end = text.find_first_not_of(symbollistdetail::kSymbolCharacters);
    if (end != std::string::npos)
        text.erase(end);
    // The cut can leave spaces behind: " aapl 100" becomes "AAPL 100", is cut at the 1 to "AAPL ",
    // and ends as "AAPL".
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.pop_back();
    // Text of punctuation alone, such as "--", is no symbol.
    for (const char c : text)
        if (c >= 'A' && c <= 'Z')
            return text;
    return std::string();
}

std::string SymbolListEditControl::MergeSymbols(const std::string& current, const std::string& text)
{
    // The line break keeps the last old symbol and the first new one from running together.
    const std::string work = current.empty() ? text : current + "\r\n" + text;
    std::set<std::string> symbols;
    size_t start = 0;
    // Start may equal the size after a trailing separator; that pass finds an empty token, moves
    // start past the end and stops the loop.
    while (start <= work.size())
    {
        size_t end = work.find_first_of("\r\n,", start);
        if (end == std::string::npos)
            end = work.size();
        if (end > start)
        {
            std::string symbol = NormalizeSymbol(work.substr(start, end - start));
            if (!symbol.empty())
                symbols.insert(std::move(symbol));
        }
        start = end + 1;
    }
    std::string result;
    for (const std::string& symbol : symbols)
    {
        if (!result.empty())
            result += "\r\n";
        result += symbol;
    }
    return result;
}

void SymbolListEditControl::InsertSymbols(const char* text)
{
    if (GetSafeHwnd() == nullptr || text == nullptr)
        return;
    // The selection has to go before the text is read, or the replaced symbols would be merged
    // back in.
    ReplaceSel("");
    std::string current;
    GetWindowText(current);
    SetWindowText(MergeSymbols(current, text).c_str());
}

LRESULT SymbolListEditControl::OnPaste()
{
    if (!::OpenClipboard(GetSafeHwnd()))
        return 0;
    const bool hasText = ::IsClipboardFormatAvailable(CF_TEXT) != FALSE;
    // The text is copied out while the clipboard is open, so it can be closed before the slower
    // merge.
    const std::string text = hasText ? ::GetClipboardText(symbollistdetail::kMaxPasteBytes) : std::string();
    ::CloseClipboard();
    if (hasText)
        InsertSymbols(text.c_str());
    return 0;
}

LRESULT SymbolListEditControl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_PASTE)
        return OnPaste();
    // The edit handles the character first, so the redraw shows the new text.
    const LRESULT result = CMXEdit::WindowProc(message, wParam, lParam);
    if (message == WM_CHAR)
        RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE);
    return result;
}
