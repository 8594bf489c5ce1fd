#pragma once
// Symbol text as the profile views take it from the header, links and drops.

#include "platform/window/DragDrop.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <string>
#include <utility>

// The text without leading and trailing white space.
inline std::string TrimProfileSymbolText(const std::string& text)
{
    const auto first =
        std::find_if_not(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c); });
    const auto last =
        std::find_if_not(text.rbegin(), text.rend(), [](unsigned char c) { return std::isspace(c); }).base();
    return first < last ? std::string(first, last) : std::string();
}

// A dropped text as a symbol: cut at the first tab, upper-cased.
inline std::string DroppedProfileSymbol(const std::string& text)
{
    std::string symbol = text.substr(0, text.find('\t'));
    std::transform(symbol.begin(), symbol.end(), symbol.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return symbol;
}

// Accepts dropped text only and hands it to the view.
class ProfileTextDropTarget : public CDropTarget
{
public:
    explicit ProfileTextDropTarget(std::function<void(const std::string&)> onText)
        : m_onText(std::move(onText))
    {
    }
    DROPEFFECT OnDragEnter(CWnd*, const CDropData& data, DWORD, CPoint) override
    {
        return data.HasText() ? DROPEFFECT_COPY : DROPEFFECT_NONE;
    }
    DROPEFFECT OnDragOver(CWnd*, const CDropData& data, DWORD, CPoint) override
    {
        return data.HasText() ? DROPEFFECT_COPY : DROPEFFECT_NONE;
    }
    BOOL OnDrop(CWnd*, const CDropData& data, DROPEFFECT, CPoint) override
    {
        if (!data.HasText())
            return FALSE;
        m_onText(data.text);
        return TRUE;
    }

private:
    std::function<void(const std::string&)> m_onText;
};
