/*
 * Chooses a print destination and prints pictures to it page by page. CPrinterJob::RunDialog asks
 * the installed hook or Qt's print dialog for a destination and passes it to Open, which sets up a
 * QPrinter and yields a job, or null if the printer is not valid. On the job, StartDoc comes
 * first, then PrintPage for the pages, then EndDoc, which the destructor also calls. The hook and
 * the printer list source are replaceable, which lets other code answer in place of the dialog and
 * the print system.
 */
#include "platform/dialogs/PrintDialog.h"

#include "platform/base/Messages.h"
#include "platform/paint/GdiTypes.h"
#include "platform/paint/detail/DcAttach.h"
#include "platform/window/Application.h"
#include "platform/window/Wnd.h"
#include "platform/window/detail/WndImpl.h"

#include <QPageLayout>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

#include <algorithm>
#include <utility>

namespace print_detail
{
namespace
{
PrintDialogHook& Hook()
{
    static PrintDialogHook hook;
    return hook;
}

PrinterListSource& PrinterSource()
{
    static PrinterListSource source;
    return source;
}

std::vector<std::string> ListPrinters()
{
    // Copies the source before calling it, so it may be replaced during the call.
    if (const PrinterListSource source = PrinterSource())
        return source();
    std::vector<std::string> names;
    for (const QString& name : QPrinterInfo::availablePrinterNames())
        names.push_back(name.toStdString());
    return names;
}

// Qt wants the top-level window as the dialog's parent; without an owner the main window serves.
QWidget* ParentWidget(CWnd* owner)
{
    if (owner == nullptr)
        owner = AfxGetMainWnd();
    QWidget* w = CWndAccess::Widget(owner);
    return w != nullptr ? w->window() : nullptr;
}

// A file name wins over a printer name. With both empty the printer stays the one QPrinter chose
// by default.
void Apply(QPrinter& printer, const PrintDestination& destination)
{
    if (!destination.outputFile.empty())
    {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(destination.outputFile));
    }
    else if (!destination.printerName.empty())
        printer.setPrinterName(QString::fromStdString(destination.printerName));
    printer.setCopyCount(std::max(destination.copies, 1));
}
// The toolkit's dialog; false when cancelled or when it chose no usable destination.
bool RunToolkitDialog(CWnd* owner, DWORD flags, PrintDestination& destination)
{
    EnsureGuiApplication();
    QPrinter printer(QPrinter::HighResolution);
    // Asked once: the print system may take a while to answer.
    const bool noPrinter = ListPrinters().empty();
    // Without a printer the file is the one destination the dialog can offer.
    if (noPrinter)
        printer.setOutputFormat(QPrinter::PdfFormat);
    QPrintDialog dialog(&printer, ParentWidget(owner));
    QAbstractPrintDialog::PrintDialogOptions options = dialog.options();
    // Selection, page range and current page are turned off because nothing below reads them back;
    // the printer or file and the copy count are what the caller gets.
    options.setFlag(QAbstractPrintDialog::PrintSelection, false);
    options.setFlag(QAbstractPrintDialog::PrintPageRange, false);
    options.setFlag(QAbstractPrintDialog::PrintCurrentPage, false);
    // Printing to file stays on offer without a printer even if PD_HIDEPRINTTOFILE is set, since
    // the dialog would otherwise have no destination.
    options.setFlag(QAbstractPrintDialog::PrintToFile, !(flags & PD_HIDEPRINTTOFILE) || noPrinter);
    dialog.setOptions(options);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    if (printer.outputFormat() == QPrinter::PdfFormat)
        destination.outputFile = printer.outputFileName().toStdString();
    else
        destination.printerName = printer.printerName().toStdString();
    destination.copies = printer.copyCount();
    // PDF output without a file name has nowhere to go and counts as cancelled.
    return !(destination.outputFile.empty() && printer.outputFormat() == QPrinter::PdfFormat);
}
} // namespace
} // namespace print_detail

struct CPrinterJob::Impl
{
    // Declared before the painter so that it is destroyed after it; a QPainter must not outlive
    // the device it paints on.
    QPrinter printer{QPrinter::HighResolution};
    QPainter painter;
    // The number asked for, at least 1, kept for GetCopies because the printer's own count is set
    // to 1.
    int copies = 1;
    // Pages printed since StartDoc; PrintPage uses it to tell the first page from later ones.
    int pages = 0;
};

PrintDialogHook SetPrintDialogHook(PrintDialogHook hook)
{
    return std::exchange(print_detail::Hook(), std::move(hook));
}

PrinterListSource SetPrinterListSource(PrinterListSource source)
{
    return std::exchange(print_detail::PrinterSource(), std::move(source));
}

CPrinterJob::CPrinterJob(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

CPrinterJob::~CPrinterJob()
{
    // Finishes a document the caller left open, while the printer still exists.
    EndDoc();
}

std::unique_ptr<CPrinterJob> CPrinterJob::Open(const PrintDestination& destination)
{
    EnsureGuiApplication();
    auto impl = std::make_unique<Impl>();
    print_detail::Apply(impl->printer, destination);
    impl->copies = std::max(destination.copies, 1);
    // The copies are pages of their own, so the printer makes one of each.
    impl->printer.setCopyCount(1);
    if (!impl->printer.isValid())
        return nullptr;
    return std::unique_ptr<CPrinterJob>(new CPrinterJob(std::move(impl)));
}

// Null means cancelled, no usable destination or an invalid printer; the caller cannot tell which.
std::unique_ptr<CPrinterJob> CPrinterJob::RunDialog(CWnd* owner, DWORD flags)
{
    PrintDestination destination;
    {
        // The dialog's loop (or whatever answers in its place) is a modal loop: work that would
        // destroy windows under it waits until it has returned.
        wnd_detail::ModalLoopScope scope;
        if (const PrintDialogHook hook = print_detail::Hook())
        {
            if (hook(flags, &destination) != IDOK)
                return nullptr;
        }
        else if (!print_detail::RunToolkitDialog(owner, flags, destination))
            return nullptr;
    }
    return Open(destination);
}

// Sizes are in device pixels at the printer's resolution. Letter paper, 8.5 by 11 inches, upright
// at 600 dpi is 5100 by 6600; with margins of a quarter inch the offsets are 150 and HORZRES is
// 4800. An index not listed gives 0.
int CPrinterJob::GetDeviceCaps(int index) const
{
    const QPrinter& printer = m_impl->printer;
    const int resolution = printer.resolution();
    const QPageLayout layout = printer.pageLayout();
    const QRect paper = layout.fullRectPixels(resolution);
    const QRect printable = layout.paintRectPixels(resolution);
    switch (index)
    {
    case LOGPIXELSX:
    case LOGPIXELSY:
        return resolution;
    case PHYSICALWIDTH:
        return paper.width();
    case PHYSICALHEIGHT:
        return paper.height();
    case PHYSICALOFFSETX:
        return printable.left();
    case PHYSICALOFFSETY:
        return printable.top();
    case HORZRES:
        return printable.width();
    case VERTRES:
        return printable.height();
    default:
        return 0;
    }
}

int CPrinterJob::GetCopies() const
{
    return m_impl->copies;
}

bool CPrinterJob::StartDoc(const std::string& documentName)
{
    // A document is already open; EndDoc has to come before the next one.
    if (m_impl->painter.isActive())
        return false;
    // Set before begin, which starts the print job under this name.
    m_impl->printer.setDocName(QString::fromStdString(documentName));
    m_impl->pages = 0;
    return m_impl->painter.begin(&m_impl->printer);
}

bool CPrinterJob::PrintPage(CDC* source, CSize sourceSize, const CRect& target)
{
    QImage* image = source != nullptr ? CDcAttach::Image(*source) : nullptr;
    // These checks come before newPage, so a refused call does not leave a blank page behind.
    if (!m_impl->painter.isActive() || image == nullptr || sourceSize.cx <= 0 || sourceSize.cy <= 0)
        return false;
    // begin has already opened the first page, so a new one is needed from the second picture on.
    if (m_impl->pages > 0 && !m_impl->printer.newPage())
        return false;
    // Whatever still paints on the picture finishes first.
    CDcAttach::ImageChanging(image);
    const QPoint origin = CDcAttach::Origin(*source);
    const QRect from(origin, QSize(sourceSize.cx, sourceSize.cy));
    // The picture is scaled to fill target, which is in device pixels from the corner of the
    // printable area, not of the paper.
    m_impl->painter.drawImage(QRect(target.left, target.top, target.Width(), target.Height()), *image,
                              from.intersected(image->rect()));
    ++m_impl->pages;
    return true;
}

void CPrinterJob::EndDoc()
{
    // Does nothing without an open document, so calling EndDoc and then destroying the job is
    // fine.
    if (m_impl && m_impl->painter.isActive())
        m_impl->painter.end();
}
