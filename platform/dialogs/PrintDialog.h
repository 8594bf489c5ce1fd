#pragma once
// Printing on the toolkit's print support: the print dialog, a job on the
// printer the user chose (or on a PDF file, the toolkit's print-to-file
// destination, which exists where no printer does), the printer's device
// capabilities, and pages that each show one picture. A hook may answer the
// dialog in its place (tests, automation). UI thread only.

#include "platform/base/Types.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CDC;
class CWnd;

constexpr DWORD PD_NOSELECTION = 0x00000004;
constexpr DWORD PD_NOPAGENUMS = 0x00000008;
constexpr DWORD PD_USEDEVMODECOPIESANDCOLLATE = 0x00040000;
constexpr DWORD PD_HIDEPRINTTOFILE = 0x00100000;

// Where a job prints: a printer by name (empty: the system's default), or a
// PDF file when `outputFile` is set; with how many copies.
struct PrintDestination
{
    std::string printerName;
    std::string outputFile;
    int copies = 1;
};
// Answers the dialog in its place: fills `destination` and returns IDOK, or IDCANCEL.
using PrintDialogHook = std::function<int(DWORD flags, PrintDestination* destination)>;
PrintDialogHook SetPrintDialogHook(PrintDialogHook hook);
// The printers the print system offers, asked for once each time the dialog opens (the print
// system may be slow to answer). A source may stand in for the system's (tests, automation);
// an empty one restores it. Returns the previous source.
using PrinterListSource = std::function<std::vector<std::string>()>;
PrinterListSource SetPrinterListSource(PrinterListSource source);

class CPrinterJob
{
public:
    ~CPrinterJob();
    CPrinterJob(const CPrinterJob&) = delete;
    CPrinterJob& operator=(const CPrinterJob&) = delete;

    // Shows the print dialog (PD_* flags; the selection and page-number
    // choices are never offered). Null when it was cancelled or the chosen
    // destination cannot print. PD_HIDEPRINTTOFILE is not honoured where no
    // printer exists: the file is then the only destination.
    static std::unique_ptr<CPrinterJob> RunDialog(CWnd* owner, DWORD flags);
    // A job on the destination without asking; null when it cannot print.
    static std::unique_ptr<CPrinterJob> Open(const PrintDestination& destination);

    // LOGPIXELSX/Y, PHYSICALWIDTH/HEIGHT, PHYSICALOFFSETX/Y, HORZRES/VERTRES
    // in printer pixels; 0 for any other index.
    int GetDeviceCaps(int index) const;
    int GetCopies() const;
    bool StartDoc(const std::string& documentName);
    // A new page showing `sourceSize` of the picture `source` holds (a memory
    // context with a bitmap selected), from its top-left corner, stretched
    // onto `target` in printer pixels from the printable area's corner.
    bool PrintPage(CDC* source, CSize sourceSize, const CRect& target);
    void EndDoc();

private:
    struct Impl;
    explicit CPrinterJob(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};
