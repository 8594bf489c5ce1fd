#pragma once
// What the views need of the application shell, which sits above them: the
// main window, the page-modified flag with the title that shows it, the
// application title, and the printer. The shell installs its implementation
// at start-up; until then views behave as if there were no main window and
// no printer. UI thread only.

#include "platform/base/Types.h"

#include <memory>
#include <string>

class CBaseChartWnd;
class CDC;
class CWnd;

// Print dialog flags (the values of the platform's print dialog).
constexpr DWORD kPrintNoSelection = 0x00000004;
constexpr DWORD kPrintNoPageNums = 0x00000008;
constexpr DWORD kPrintDevModeCopies = 0x00040000;
constexpr DWORD kPrintHideToFile = 0x00100000;

// One print job on a printer the user chose.
class CPrintJob
{
public:
    virtual ~CPrintJob() = default;
    // GetDeviceCaps of the printer (LOGPIXELSX/Y, PHYSICALWIDTH/HEIGHT, PHYSICALOFFSETX/Y).
    virtual int GetDeviceCaps(int index) const = 0;
    // How many copies the user asked for (at least 1).
    virtual int GetCopies() const = 0;
    virtual bool StartDoc(const std::string& documentName) = 0;
    // One page holding `source` (the picture's `sourceSize` from its top-left
    // corner) stretched onto `target` in printer pixels.
    virtual bool PrintPage(CDC* source, CSize sourceSize, const CRect& target) = 0;
    virtual void EndDoc() = 0;
};

class IViewShell
{
public:
    virtual ~IViewShell() = default;
    virtual CWnd* GetMainWindow() = 0;
    virtual bool IsPageModified() const = 0;
    // Sets the page-modified flag and refreshes the main frame's title.
    virtual void MarkPageModified() = 0;
    virtual std::string GetAppTitle() const = 0;
    // Shows the print dialog with `flags`; null when the user cancelled or
    // no printer device could be made.
    virtual std::unique_ptr<CPrintJob> RunPrintDialog(CWnd* owner, DWORD flags) = 0;
    // Moves `view` out of its MDI child frame into a floating frame; the
    // main frame records where the child frame was first (the view's saved
    // rectangle and maximised flag).
    virtual void FloatView(CBaseChartWnd* view) = 0;
    // The symbol and period a new chart shows (the user's preferences, or the
    // last symbol opened); false when the shell has none.
    virtual bool GetDefaultSymbol(std::string& symbol, int& period) const
    {
        (void)symbol;
        (void)period;
        return false;
    }
};

// Installs the shell (null removes it); the caller keeps ownership.
void SetViewShell(IViewShell* shell);
IViewShell* GetViewShell();

// The main window (null without a shell). When the page-modified flag is
// clear, sets it and has the main frame refresh its title. Views call it after
// every change that should be saved with the page.
CWnd* GetMainFrameReady();

// The shell's default symbol and period; false without a shell or symbol.
bool GetShellDefaultSymbol(std::string& symbol, int& period);
