/*
 * Turns dialog layout text into DialogTemplate structures and scales dialog units to pixels.
 * LoadDialogTemplate finds the embedded text and hands it to ParseDialogTemplate, which cuts it
 * into lines, has a Tokenizer split them into tokens and lets ParseStatement apply those to a
 * local template. The caller receives that template once DIALOG and END have both been seen. Style
 * tokens go through ParseStyle, which looks names up in one shared table. GetDialogBaseUnits and
 * DialogUnitsToPixels stand apart from the parser: the first measures a font, the second scales a
 * rectangle by that measure.
 */
#include "platform/dialogs/DialogTemplate.h"

#include "platform/base/ControlMessages.h"
#include "platform/paint/Dc.h"
#include "platform/paint/Resources.h"

#include <cctype>
#include <cstdlib>
#include <unordered_map>

namespace dlg_detail
{
namespace
{
using StyleTable = std::unordered_map<std::string_view, DWORD>;

// The keys view string literals, which live as long as the program. A name missing here makes
// ParseStyle refuse the whole expression, so a template that uses a further style needs its entry
// first.
const StyleTable& Styles()
{
    static const StyleTable table{
        {"WS_POPUP", WS_POPUP},
        {"WS_CHILD", WS_CHILD},
        {"WS_VISIBLE", WS_VISIBLE},
        {"WS_DISABLED", WS_DISABLED},
        {"WS_CLIPSIBLINGS", WS_CLIPSIBLINGS},
        {"WS_CLIPCHILDREN", WS_CLIPCHILDREN},
        {"WS_CAPTION", WS_CAPTION},
        {"WS_BORDER", WS_BORDER},
        {"WS_DLGFRAME", WS_DLGFRAME},
        {"WS_VSCROLL", WS_VSCROLL},
        {"WS_HSCROLL", WS_HSCROLL},
        {"WS_SYSMENU", WS_SYSMENU},
        {"WS_THICKFRAME", WS_THICKFRAME},
        {"WS_GROUP", WS_GROUP},
        {"WS_TABSTOP", WS_TABSTOP},
        {"WS_MINIMIZEBOX", WS_MINIMIZEBOX},
        {"WS_MAXIMIZEBOX", WS_MAXIMIZEBOX},
        {"WS_EX_CLIENTEDGE", WS_EX_CLIENTEDGE},
        {"WS_EX_STATICEDGE", WS_EX_STATICEDGE},
        {"WS_EX_TRANSPARENT", WS_EX_TRANSPARENT},
        {"WS_EX_TOOLWINDOW", WS_EX_TOOLWINDOW},
        {"WS_EX_CONTROLPARENT", WS_EX_CONTROLPARENT},
        {"WS_EX_DLGMODALFRAME", WS_EX_DLGMODALFRAME},
        {"WS_EX_TOPMOST", WS_EX_TOPMOST},
        {"WS_EX_APPWINDOW", WS_EX_APPWINDOW},
        {"DS_SETFONT", DS_SETFONT},
        {"DS_MODALFRAME", DS_MODALFRAME},
        {"DS_CONTROL", DS_CONTROL},
        {"DS_CENTER", DS_CENTER},
        {"DS_SHELLFONT", DS_SHELLFONT},
        {"SS_LEFT", SS_LEFT},
        {"SS_CENTER", SS_CENTER},
        {"SS_RIGHT", SS_RIGHT},
        {"SS_ICON", SS_ICON},
        {"SS_SIMPLE", SS_SIMPLE},
        {"SS_LEFTNOWORDWRAP", SS_LEFTNOWORDWRAP},
        {"SS_OWNERDRAW", SS_OWNERDRAW},
        {"SS_BITMAP", SS_BITMAP},
        {"SS_ETCHEDHORZ", SS_ETCHEDHORZ},
        {"SS_ETCHEDVERT", SS_ETCHEDVERT},
        {"SS_ETCHEDFRAME", SS_ETCHEDFRAME},
        {"SS_NOPREFIX", SS_NOPREFIX},
        {"SS_NOTIFY", SS_NOTIFY},
        {"SS_CENTERIMAGE", SS_CENTERIMAGE},
        {"SS_SUNKEN", SS_SUNKEN},
        {"SS_ENDELLIPSIS", SS_ENDELLIPSIS},
        {"BS_PUSHBUTTON", BS_PUSHBUTTON},
        {"BS_DEFPUSHBUTTON", BS_DEFPUSHBUTTON},
        {"BS_CHECKBOX", BS_CHECKBOX},
        {"BS_AUTOCHECKBOX", BS_AUTOCHECKBOX},
        {"BS_RADIOBUTTON", BS_RADIOBUTTON},
        {"BS_3STATE", BS_3STATE},
        {"BS_AUTO3STATE", BS_AUTO3STATE},
        {"BS_GROUPBOX", BS_GROUPBOX},
        {"BS_AUTORADIOBUTTON", BS_AUTORADIOBUTTON},
        {"BS_OWNERDRAW", BS_OWNERDRAW},
        {"BS_LEFTTEXT", BS_LEFTTEXT},
        {"BS_LEFT", BS_LEFT},
        {"BS_RIGHT", BS_RIGHT},
        {"BS_CENTER", BS_CENTER},
        {"BS_PUSHLIKE", BS_PUSHLIKE},
        {"BS_MULTILINE", BS_MULTILINE},
        {"BS_NOTIFY", BS_NOTIFY},
        {"BS_FLAT", BS_FLAT},
        {"ES_LEFT", ES_LEFT},
        {"ES_CENTER", ES_CENTER},
        {"ES_RIGHT", ES_RIGHT},
        {"ES_MULTILINE", ES_MULTILINE},
        {"ES_UPPERCASE", ES_UPPERCASE},
        {"ES_LOWERCASE", ES_LOWERCASE},
        {"ES_PASSWORD", ES_PASSWORD},
        {"ES_AUTOVSCROLL", ES_AUTOVSCROLL},
        {"ES_AUTOHSCROLL", ES_AUTOHSCROLL},
        {"ES_NOHIDESEL", ES_NOHIDESEL},
        {"ES_READONLY", ES_READONLY},
        {"ES_WANTRETURN", ES_WANTRETURN},
        {"ES_NUMBER", ES_NUMBER},
        {"CBS_SIMPLE", CBS_SIMPLE},
        {"CBS_DROPDOWN", CBS_DROPDOWN},
        {"CBS_DROPDOWNLIST", CBS_DROPDOWNLIST},
        {"CBS_OWNERDRAWFIXED", CBS_OWNERDRAWFIXED},
        {"CBS_OWNERDRAWVARIABLE", CBS_OWNERDRAWVARIABLE},
        {"CBS_AUTOHSCROLL", CBS_AUTOHSCROLL},
        {"CBS_SORT", CBS_SORT},
        {"CBS_HASSTRINGS", CBS_HASSTRINGS},
        {"CBS_NOINTEGRALHEIGHT", CBS_NOINTEGRALHEIGHT},
        {"CBS_UPPERCASE", CBS_UPPERCASE},
        {"LBS_NOTIFY", LBS_NOTIFY},
        {"LBS_SORT", LBS_SORT},
        {"LBS_MULTIPLESEL", LBS_MULTIPLESEL},
        {"LBS_OWNERDRAWFIXED", LBS_OWNERDRAWFIXED},
        {"LBS_OWNERDRAWVARIABLE", LBS_OWNERDRAWVARIABLE},
        {"LBS_HASSTRINGS", LBS_HASSTRINGS},
        {"LBS_NOINTEGRALHEIGHT", LBS_NOINTEGRALHEIGHT},
        {"LBS_WANTKEYBOARDINPUT", LBS_WANTKEYBOARDINPUT},
        {"LBS_EXTENDEDSEL", LBS_EXTENDEDSEL},
        {"LBS_NOSEL", LBS_NOSEL},
        {"UDS_WRAP", UDS_WRAP},
        {"UDS_SETBUDDYINT", UDS_SETBUDDYINT},
        {"UDS_ALIGNRIGHT", UDS_ALIGNRIGHT},
        {"UDS_ALIGNLEFT", UDS_ALIGNLEFT},
        {"UDS_AUTOBUDDY", UDS_AUTOBUDDY},
        {"UDS_ARROWKEYS", UDS_ARROWKEYS},
        {"UDS_HORZ", UDS_HORZ},
        {"UDS_NOTHOUSANDS", UDS_NOTHOUSANDS},
        {"TBS_AUTOTICKS", TBS_AUTOTICKS},
        {"TBS_VERT", TBS_VERT},
        {"TBS_HORZ", TBS_HORZ},
        {"TBS_TOP", TBS_TOP},
        {"TBS_BOTTOM", TBS_BOTTOM},
        {"TBS_BOTH", TBS_BOTH},
        {"TBS_NOTICKS", TBS_NOTICKS},
    };
    return table;
}

struct Tokenizer
{
    // A view into the template text, which must outlive the tokenizer; pos carries the progress
    // from one call of Next to the next.
    std::string_view line;
    size_t pos = 0;

    // False at the end of the line or on an unterminated string.
    bool Next(std::string* token, bool* quoted)
    {
        // The cast matters: isspace is undefined for negative values, which a signed char gives
        // for bytes above 127.
        while (pos < line.size() && std::isspace(static_cast<unsigned char>(line[pos])))
            ++pos;
        if (pos >= line.size())
            return false;
        token->clear();
        *quoted = line[pos] == '"';
        if (!*quoted)
        {
            // A bare token runs to the next blank, so a style such as WS_CHILD|WS_VISIBLE stays
            // one token as long as no blanks surround the '|'.
            while (pos < line.size() && !std::isspace(static_cast<unsigned char>(line[pos])))
                token->push_back(line[pos++]);
            return true;
        }
        // Starts past the opening quote. The quotes are not part of the token, and "" still counts
        // as a token with empty text, so the positions of the tokens after it hold.
        for (++pos; pos < line.size(); ++pos)
        {
            const char c = line[pos];
            if (c == '"')
            {
                ++pos;
                return true;
            }
            // The backslash is dropped and the character after it is taken as it stands, so \"
            // gives a quote and \n gives the letter n, not a line break.
            if (c == '\\' && pos + 1 < line.size())
                ++pos;
            token->push_back(line[pos]);
        }
        return false;
    }
};

bool ToInt(const std::string& text, int* value)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    // Base 0 reads 0x10 as 16, but also a leading zero as octal, so 010 is 8.
    const long v = std::strtol(text.c_str(), &end, 0);
    // The whole text has to be a number: 12px stops at 'p' and is refused.
    if (end == nullptr || *end != '\0' || v < INT32_MIN || v > INT32_MAX)
        return false;
    *value = static_cast<int>(v);
    return true;
}

// Turns x, y, width, height into edges: 10 20 50 14 becomes left 10, top 20, right 60, bottom 34.
// The rectangle is written once all four numbers have been read.
bool ReadRect(const std::vector<std::string>& tokens, size_t first, CRect* rect)
{
    int v[4];
    for (int i = 0; i < 4; ++i)
    {
        if (first + static_cast<size_t>(i) >= tokens.size() ||
            !ToInt(tokens[first + static_cast<size_t>(i)], &v[i]))
            return false;
    }
    *rect = CRect(v[0], v[1], v[0] + v[2], v[1] + v[3]);
    return true;
}

// Token positions: 0 CONTROL, 1 class, 2 id, 3 text, 4 to 7 the rectangle, 8 style, 9 extended
// style. The last two are optional, hence the minimum of 8 tokens.
bool ParseControl(const std::vector<std::string>& tokens, DialogItemTemplate* item)
{
    if (tokens.size() < 8 || !ToInt(tokens[2], &item->id) || !ReadRect(tokens, 4, &item->units))
        return false;
    item->className = tokens[1];
    item->text = tokens[3];
    // The base the control's own style is applied to, so ~WS_VISIBLE in the template makes a
    // control that starts hidden.
    item->style = WS_CHILD | WS_VISIBLE;
    if (tokens.size() > 8 && !ParseStyle(tokens[8], item->style, &item->style))
        return false;
    return tokens.size() <= 9 || ParseStyle(tokens[9], 0, &item->exStyle);
}

// One statement; false when it is malformed.
bool ParseStatement(const std::vector<std::string>& tokens, DialogTemplate* result, bool* seenDialog,
                    bool* ended)
{
    // Needs at least one token; the caller skips blank lines before it gets here.
    const std::string& keyword = tokens[0];
    if (keyword == "DIALOG")
    {
        int id = 0;
        *seenDialog =
            tokens.size() == 6 && ToInt(tokens[1], &id) && id >= 0 && ReadRect(tokens, 2, &result->units);
        result->id = static_cast<UINT>(id);
        return *seenDialog;
    }
    // The remaining statements count just between DIALOG and END; DIALOG itself is handled above
    // because it is what opens that range.
    if (!*seenDialog || *ended)
        return false;
    if (keyword == "CAPTION" && tokens.size() == 2)
        result->caption = tokens[1];
    else if (keyword == "FONT" && tokens.size() == 3)
    {
        result->fontFace = tokens[2];
        // Sizes from 1 to 99 points pass.
        return ToInt(tokens[1], &result->pointSize) && result->pointSize > 0 && result->pointSize < 100;
    }
    else if (keyword == "STYLE" && tokens.size() == 2)
        return ParseStyle(tokens[1], 0, &result->style);
    else if (keyword == "EXSTYLE" && tokens.size() == 2)
        return ParseStyle(tokens[1], 0, &result->exStyle);
    else if (keyword == "CONTROL")
    {
        DialogItemTemplate item;
        if (!ParseControl(tokens, &item))
            return false;
        result->items.push_back(std::move(item));
    }
    else if (keyword == "END" && tokens.size() == 1)
        *ended = true;
    else
        return false;
    return true;
}
} // namespace
} // namespace dlg_detail

// Applies the terms from left to right to base, so the later one wins: WS_BORDER|~WS_BORDER leaves
// the bit clear, the reverse order leaves it set. *style is written on success alone, and base is
// a copy, so ParseControl may pass the same field for both.
bool ParseStyle(std::string_view text, DWORD base, DWORD* style)
{
    DWORD value = base;
    size_t start = 0;
    // The <= lets an empty last term be seen: it matches no name and no number, so a trailing '|'
    // or an empty text is refused.
    while (start <= text.size())
    {
        size_t end = text.find('|', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view term = text.substr(start, end - start);
        const bool remove = !term.empty() && term[0] == '~';
        if (remove)
            term.remove_prefix(1);
        DWORD bits = 0;
        const auto& table = dlg_detail::Styles();
        if (auto it = table.find(term); it != table.end())
            bits = it->second;
        else
        {
            int number = 0;
            if (!dlg_detail::ToInt(std::string(term), &number))
                return false;
            bits = static_cast<DWORD>(number);
        }
        value = remove ? (value & ~bits) : (value | bits);
        start = end + 1;
    }
    *style = value;
    return true;
}

// Works on a local template, so *result keeps its old content when parsing fails.
bool ParseDialogTemplate(std::string_view text, DialogTemplate* result, std::string* error)
{
    DialogTemplate parsed;
    // The defaults hold until a STYLE statement comes. That one starts from 0 and replaces them
    // whole, so STYLE ~WS_SYSMENU leaves 0 rather than the defaults without the system menu.
    parsed.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    bool seenDialog = false;
    bool ended = false;
    int lineNumber = 0;
    size_t start = 0;
    while (start < text.size())
    {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        // Blank and comment lines count too, so the number in the error matches the text as seen
        // in an editor.
        ++lineNumber;
        // Accepts text with CRLF line ends.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        dlg_detail::Tokenizer tokenizer{line};
        std::vector<std::string> tokens;
        std::string token;
        bool quoted = false;
        while (tokenizer.Next(&token, &quoted))
            tokens.push_back(token);
        const bool blank = tokens.empty() || (tokens[0][0] == '#' && !quoted);
        if (tokenizer.pos < line.size() ||
            (!blank && !dlg_detail::ParseStatement(tokens, &parsed, &seenDialog, &ended)))
        {
            if (error != nullptr)
                *error = "dialog template line " + std::to_string(lineNumber) + " is malformed";
            return false;
        }
    }
    if (!seenDialog || !ended)
    {
        if (error != nullptr)
            *error = "dialog template lacks DIALOG or END";
        return false;
    }
    *result = std::move(parsed);
    return true;
}

// The id inside the text must equal the resource id. On a mismatch the result is false although
// *result already holds the parsed template, so callers must go by the return value.
bool LoadDialogTemplate(UINT id, DialogTemplate* result)
{
    const ResourceData data = FindResourceData("DIALOG", id);
    if (!data)
        return false;
    // The resource is bytes with a size, not a terminated string, so the length has to be given.
    const std::string_view text(reinterpret_cast<const char*>(data.data), data.size);
    return ParseDialogTemplate(text, result) && result->id == id;
}

// A null font measures with whatever font the new device context starts with.
CSize GetDialogBaseUnits(CFont* font)
{
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CFont* old = font != nullptr ? dc.SelectObject(font) : nullptr;
    const CSize extent = dc.GetTextExtent("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    TEXTMETRIC metrics{};
    dc.GetTextMetrics(&metrics);
    // Puts the former font back so that the caller's font is no longer selected when the context
    // goes away.
    if (old != nullptr)
        dc.SelectObject(old);
    // The sample has 52 letters; dividing by 26 gives twice the average, and (n + 1) / 2 rounds
    // it. An extent of 390 gives 15, then 8, for an average of 7.5.
    return CSize((extent.cx / 26 + 1) / 2, metrics.tmHeight);
}

// Rounds to the nearest pixel, halves away from zero. Integer division truncates toward zero, so
// the added half takes the sign of v: with a base width of 7, 5 units give (35 + 2) / 4 = 9 and -5
// give -9.
CRect DialogUnitsToPixels(const CRect& units, CSize baseUnits)
{
    auto mapX = [&](int v) { return (v * baseUnits.cx + (v >= 0 ? 2 : -2)) / 4; };
    auto mapY = [&](int v) { return (v * baseUnits.cy + (v >= 0 ? 4 : -4)) / 8; };
    // Edges are mapped, not sizes, so controls that touch in units still touch in pixels. The
    // width may vary by a pixel for it: at base width 7, 10 to 15 maps to 18 to 26, which is 8
    // wide, while 0 to 5 is 9 wide.
    return CRect(mapX(units.left), mapY(units.top), mapX(units.right), mapY(units.bottom));
}
