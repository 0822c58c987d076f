#include "print/printsupportprinter.h"

#include "print/printresults.h"

#include <QAbstractPrintDialog>
#include <QDialog>
#include <QDialogButtonBox>
#include <QMarginsF>
#include <QPageLayout>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>

namespace {

constexpr qreal kMarginMm = 15;
const QString kPrintSetupTitle = QStringLiteral("Print Setup");
const QString kPrintSetupAccept = QStringLiteral("OK");

// The choices both print dialogs offer: the printer and its properties, not which pages.
void preparePrintDialog(QPrintDialog &dialog)
{
#ifdef Q_OS_WIN
    // The "print to file" check box of the system's dialog is not offered.
    dialog.setOption(QAbstractPrintDialog::PrintToFile, false);
#else
    // Qt's own dialog lists its PDF printer under this option; on a machine without a
    // printer installed it is the only printer there is.
    dialog.setOption(QAbstractPrintDialog::PrintToFile, true);
#endif
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
}

// The printer and page chosen so far. Qt's print dialog switches its printer as soon as it is
// built (to the system's default printer when none is named, as for Qt's PDF printer) and
// again while the user goes through its list, so the choice is put back before the dialog
// shows it and when the dialog is cancelled.
class PrinterChoice
{
public:
    explicit PrinterChoice(const QPrinter &printer)
        : m_format(printer.outputFormat())
        , m_name(printer.printerName())
        , m_file(printer.outputFileName())
        , m_layout(printer.pageLayout())
    {
    }

    void restore(QPrinter &printer) const
    {
        // The file name first: setting it picks a format of its own.
        printer.setOutputFileName(m_file);
        printer.setOutputFormat(m_format);
        if (m_format == QPrinter::NativeFormat)
            printer.setPrinterName(m_name);
        printer.setPageLayout(m_layout);
    }

private:
    QPrinter::OutputFormat m_format;
    QString m_name;
    QString m_file;
    QPageLayout m_layout;
};

} // namespace

PrintSupportPrinter::PrintSupportPrinter()
    : execPrintDialog([](QPrintDialog &dialog) { return dialog.exec(); })
    , execPrintSetupDialog([](QPrintDialog &dialog) { return dialog.exec(); })
    , m_printer(std::make_unique<QPrinter>(QPrinter::HighResolution))
{
    // Qt's own default of about 10 points is narrower than many printers can print on.
    m_printer->setPageMargins(QMarginsF(kMarginMm, kMarginMm, kMarginMm, kMarginMm), QPageLayout::Millimeter);
}

PrintSupportPrinter::~PrintSupportPrinter() = default;

bool PrintSupportPrinter::choosePrinter(QWidget *parent)
{
    const PrinterChoice choice(*m_printer);
    QPrintDialog dialog(m_printer.get(), parent);
    choice.restore(*m_printer);
    preparePrintDialog(dialog);
    if (execPrintDialog(dialog) == QDialog::Accepted)
        return true;
    choice.restore(*m_printer);
    return false;
}

bool PrintSupportPrinter::printRows(const QList<ResultRow> &rows, const std::function<void()> &perRow,
                                    PrintResultsError *error)
{
    return paintResults(*m_printer, rows, perRow, error);
}

void PrintSupportPrinter::setup(QWidget *parent)
{
    // Qt's page setup dialog offers no printer choice and refuses its PDF printer, so the
    // print dialog stands in for a setup dialog: accepting it only stores the printer and
    // page chosen, for the printouts to come; cancelling leaves the printer as it was.
    const PrinterChoice choice(*m_printer);
    QPrintDialog dialog(m_printer.get(), parent);
    choice.restore(*m_printer);
    preparePrintDialog(dialog);
    dialog.setWindowTitle(kPrintSetupTitle);
    // Qt's own dialog would say "Print" on a button that prints nothing here.
    if (auto *buttons = dialog.findChild<QDialogButtonBox *>()) {
        if (QPushButton *accept = buttons->button(QDialogButtonBox::Ok))
            accept->setText(kPrintSetupAccept);
    }
    if (execPrintSetupDialog(dialog) != QDialog::Accepted)
        choice.restore(*m_printer);
}
