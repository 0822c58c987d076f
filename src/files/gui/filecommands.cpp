#include "files/gui/filecommands.h"

#include "app/commandwindow.h"
#include "files/gui/printresults.h"
#include "files/resultsfile.h"
#include "results/resultlist.h"
#include "search/userprompts.h"

#include <QAbstractPrintDialog>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QPageLayout>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>

namespace {

// Windows matches "*.cxr" whatever the letter case; here both spellings are listed.
const QString kResultsFilter = QStringLiteral("Cartolan Search Results (*.cxr *.CXR)");
const QString kOpenDialogTitle = QStringLiteral("Open Cartolan Search Results");
const QString kSaveDialogTitle = QStringLiteral("Save Cartolan Search Results");

const QString kOpenErrorTitle = QStringLiteral("Open Search Results");
const QString kOpenErrorText = QStringLiteral("Unable to open search results from ");
const QString kSaveErrorTitle = QStringLiteral("Save Search Results");
const QString kSaveErrorText = QStringLiteral("Unable to save search results in ");
const QString kBlankLine = QStringLiteral("\r\n\r\n");
// Follows the row count, as " item(s) found" does after a search.
const QString kLoadedStatus = QStringLiteral(" item(s) loaded from ");

const QString kPrintErrorTitle = QStringLiteral("Print Error");
const QString kPrintErrorText = QStringLiteral("Could not print results\r\n");
const QString kPrintSetupTitle = QStringLiteral("Print Setup");
const QString kPrintSetupAccept = QStringLiteral("OK");

QString fileNameOnly(const QString &path)
{
    return QFileInfo(path).fileName();
}

QString defaultExecFileDialog(QFileDialog &dialog)
{
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    return dialog.selectedFiles().value(0);
}

// Asks for a results file to open or to save in: the chosen full path, or an empty text
// when the user cancelled. Qt's file dialogs have no read-only check box, so there is none
// to hide. Asking before overwriting is the save dialog's default; no default suffix is set,
// so a name typed without ".cxr" is saved as typed.
QString chooseResultsFile(QWidget *parent, QFileDialog::AcceptMode mode,
                          const std::function<QString(QFileDialog &)> &exec)
{
    const bool opening = mode == QFileDialog::AcceptOpen;
    QFileDialog dialog(parent);
    dialog.setWindowTitle(opening ? kOpenDialogTitle : kSaveDialogTitle);
    dialog.setDirectory(CommandWindow::programFolder());
    dialog.setNameFilter(kResultsFilter);
    dialog.setAcceptMode(mode);
    dialog.setFileMode(opening ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    return exec(dialog);
}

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

FileCommands::FileCommands(CommandWindow *window)
    : QObject(window->widget())
    , execFileDialog(defaultExecFileDialog)
    , execPrintDialog([](QPrintDialog &dialog) { return dialog.exec(); })
    , execPrintSetupDialog([](QPrintDialog &dialog) { return dialog.exec(); })
    , m_window(window)
{
    static const CommandRow<FileCommands> rows[] = {
        {"mnuFOpen", "&Open Search Results...", Qt::CTRL | Qt::Key_O, &FileCommands::m_open, &FileCommands::openSearchResults},
        {"mnuFSave", "&Save Search Results...", Qt::CTRL | Qt::Key_S, &FileCommands::m_save, &FileCommands::saveSearchResults},
        {},
        {"mnuFPrint", "&Print Results", Qt::CTRL | Qt::Key_P, &FileCommands::m_print, &FileCommands::printResults},
        {"mnuFPrintSetup", "Print &Setup...", Qt::Key_unknown, &FileCommands::m_printSetup, &FileCommands::printSetup},
        {},
        {"mnuFExit", "E&xit", Qt::CTRL | Qt::Key_Q, &FileCommands::m_exit, &FileCommands::exitProgram},
    };
    m_menu = addCommandMenu(window, "mnuFile", "&File", this, rows);
    connect(m_menu, &QMenu::aboutToShow, this, &FileCommands::fileMenuOpening);
}

FileCommands::~FileCommands() = default;

void FileCommands::openSearchResults()
{
    const QString path = chooseResultsFile(m_window->widget(), QFileDialog::AcceptOpen, execFileDialog);
    if (path.isEmpty())
        return;
    OpenFile(path);
}

void FileCommands::OpenFile(const QString &filePath)
{
    ResultList *list = m_window->results();
    m_window->setBusyPointer(true);
    ResultsFileError error;
    // The list is emptied only once the file is open: a path that names no readable regular
    // file (a device, a FIFO, a folder) leaves it as it was.
    QFile file;
    bool opened = openResultsFile(file, filePath, &error);
    if (opened) {
        list->clear();
        opened = openResults(file, *list, &error);
        // The status still spoke of the last search; it now names what the list holds, the
        // rows read before a failure included.
        m_window->setStatusText(QString::number(list->count()) + kLoadedStatus + fileNameOnly(filePath));
    }
    m_window->setBusyPointer(false);
    if (!opened) {
        m_window->prompts()->message(UserPrompts::Icon::Critical, kOpenErrorTitle,
                                     kOpenErrorText + fileNameOnly(filePath) + kBlankLine + error.text());
    }
}

void FileCommands::saveSearchResults()
{
    const QString path = chooseResultsFile(m_window->widget(), QFileDialog::AcceptSave, execFileDialog);
    if (path.isEmpty())
        return;

    m_window->setBusyPointer(true);
    ResultsFileError error;
    const bool saved = saveResults(m_window->results()->rows(), path, &error);
    m_window->setBusyPointer(false);
    if (!saved) {
        m_window->prompts()->message(UserPrompts::Icon::Critical, kSaveErrorTitle,
                                     kSaveErrorText + fileNameOnly(path) + kBlankLine + error.text());
    }
}

void FileCommands::printResults()
{
    if (m_printing)
        return;
    m_printing = true;

    PrintResultsError error;
    {
        const PrinterChoice choice(printer());
        QPrintDialog dialog(&printer(), m_window->widget());
        choice.restore(printer());
        preparePrintDialog(dialog);
        if (execPrintDialog(dialog) != QDialog::Accepted) {
            choice.restore(printer());
            error = PrintResultsError::dialogCancelled();
        }
    }

    if (!error.isError()) {
        // The window repaints where the dialog was before the printout starts.
        QCoreApplication::processEvents();
        // A copy: a running search may add rows while events run between printed rows.
        const QList<ResultRow> rows = m_window->results()->rows();
        paintResults(printer(), rows, [] { QCoreApplication::processEvents(); }, &error);
    }

    m_printing = false;
    if (error.isError())
        m_window->prompts()->message(UserPrompts::Icon::Warning, kPrintErrorTitle, kPrintErrorText + error.text());
}

void FileCommands::printSetup()
{
    if (m_printing)
        return;
    // Qt's page setup dialog offers no printer choice and refuses its PDF printer, so the
    // print dialog stands in for a setup dialog: accepting it only stores the printer and
    // page chosen, for the printouts to come; cancelling leaves the printer as it was.
    const PrinterChoice choice(printer());
    QPrintDialog dialog(&printer(), m_window->widget());
    choice.restore(printer());
    preparePrintDialog(dialog);
    dialog.setWindowTitle(kPrintSetupTitle);
    // Qt's own dialog would say "Print" on a button that prints nothing here.
    if (auto *buttons = dialog.findChild<QDialogButtonBox *>()) {
        if (QPushButton *accept = buttons->button(QDialogButtonBox::Ok))
            accept->setText(kPrintSetupAccept);
    }
    if (execPrintSetupDialog(dialog) != QDialog::Accepted)
        choice.restore(printer());
}

void FileCommands::exitProgram()
{
    m_window->widget()->close();
}

void FileCommands::fileMenuOpening()
{
    m_save->setEnabled(!m_window->results()->isEffectivelyEmpty());
}

QPrinter &FileCommands::printer()
{
    if (!m_printer)
        m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return *m_printer;
}
