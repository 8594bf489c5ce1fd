/*
 * Holds the one installed shell, which it does not own, and passes the views' requests on to it;
 * without a shell the lookups give null or false.
 */
#include "chart/ViewShell.h"

namespace
{
IViewShell* g_shell = nullptr;
}

void SetViewShell(IViewShell* shell)
{
    g_shell = shell;
}

IViewShell* GetViewShell()
{
    return g_shell;
}

CWnd* GetMainFrameReady()
{
    if (g_shell == nullptr)
        return nullptr;
    if (!g_shell->IsPageModified())
        g_shell->MarkPageModified();
    return g_shell->GetMainWindow();
}

bool GetShellDefaultSymbol(std::string& symbol, int& period)
{
    symbol.clear();
    period = 0;
    return g_shell != nullptr && g_shell->GetDefaultSymbol(symbol, period) && !symbol.empty();
}
