/*
 * Writes numbers and quote fields into windows and reads numbers back. A null window is accepted
 * throughout: setters do nothing and getters give 0. The quote setters first deal with a missing
 * quote, then use the force flag and the field's presence in the last update to decide whether to
 * touch the text.
 */
#include "core/util/WindowText.h"

#include "core/data/SnapshotCache.h"
#include "core/util/NumberText.h"
#include "platform/window/Wnd.h"

#include <cstdlib>

namespace windowtextdetail
{
void SetFixed(CWnd* window, double value, int decimals)
{
    window->SetWindowText(NumberToText(value, decimals));
}

std::string Text(CWnd* window)
{
    std::string text;
    window->GetWindowText(text);
    return text;
}
} // namespace windowtextdetail

void SetWindowInt(CWnd* window, int value)
{
    if (window)
        window->SetWindowText(std::to_string(value));
}

void SetWindowDouble(CWnd* window, double value)
{
    if (window)
        windowtextdetail::SetFixed(window, value, 2);
}

void SetWindowDouble4(CWnd* window, double value)
{
    if (window)
        windowtextdetail::SetFixed(window, value, 4);
}

void SetWindowCString(CWnd* window, const std::string& text)
{
    if (window)
        window->SetWindowText(text);
}

int GetWindowInt(CWnd* window)
{
    // Reads leading digits only: "12.7" gives 12, and text without a number gives 0.
    return window ? std::atoi(windowtextdetail::Text(window).c_str()) : 0;
}

double GetWindowDouble(CWnd* window)
{
    return window ? TextToNumber(windowtextdetail::Text(window)) : 0.0;
}

void SetWindowQuoteField(CWnd* window, const CSnapshot* quote, bool force, int fieldId)
{
    if (!window)
        return;
    if (!quote)
    {
        window->SetWindowText("");
        return;
    }
    double value = 0.0;
    // HasField is skipped when force is set, but GetValue must still succeed, so a forced refresh
    // never shows the initial 0.0 for a field the quote lacks.
    if ((force || quote->HasField(fieldId)) && quote->GetValue(fieldId, value))
        windowtextdetail::SetFixed(window, value, 2);
}

void SetWindowQuoteText(CWnd* window, const CSnapshot* quote, bool force, int fieldId)
{
    if (!window)
        return;
    if (!quote)
    {
        window->SetWindowText("");
        return;
    }
    if (force || quote->HasField(fieldId))
    {
        char text[65];
        if (quote->GetText(fieldId, text, sizeof(text)))
            window->SetWindowText(text);
        return;
    }
    // Reached when the field did not come with the update: text already shown stays, and only an
    // empty window is filled from what the quote holds.
    if (window->GetWindowTextLength() > 0)
        return;
    char text[32];
    if (quote->GetText(fieldId, text, sizeof(text)))
        window->SetWindowText(text);
}
