#include "core/util/WindowText.h"

#include "core/data/SnapshotCache.h"
#include "platform/window/Wnd.h"

#include <cstdio>
#include <cstdlib>

namespace windowtextdetail
{
void SetFormatted(CWnd* window, const char* format, double value)
{
    char buffer[512];
    std::snprintf(buffer, sizeof(buffer), format, value);
    window->SetWindowText(buffer);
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
        windowtextdetail::SetFormatted(window, "%.2f", value);
}

void SetWindowDouble4(CWnd* window, double value)
{
    if (window)
        windowtextdetail::SetFormatted(window, "%.4f", value);
}

void SetWindowCString(CWnd* window, const std::string& text)
{
    if (window)
        window->SetWindowText(text);
}

int GetWindowInt(CWnd* window)
{
    return window ? std::atoi(windowtextdetail::Text(window).c_str()) : 0;
}

double GetWindowDouble(CWnd* window)
{
    return window ? std::atof(windowtextdetail::Text(window).c_str()) : 0.0;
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
    if ((force || quote->HasField(fieldId)) && quote->GetValue(fieldId, value))
        windowtextdetail::SetFormatted(window, "%.2f", value);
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
    if (window->GetWindowTextLength() > 0)
        return;
    char text[32];
    if (quote->GetText(fieldId, text, sizeof(text)))
        window->SetWindowText(text);
}
