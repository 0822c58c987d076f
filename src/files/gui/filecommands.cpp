#include "files/gui/filecommands.h"

#include "gui/appsettings.h"
#include "gui/commandwindow.h"
#include "gui/moduleloader.h"
#include "print/resultsprinter.h"
#include "files/resultsfile.h"
#include "results/resultlist.h"
#include "search/userprompts.h"

#include <QCoreApplication>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QProgressDialog>
#include <QStandardPaths>

#include <utility>

namespace {

// Windows matches "*.cxr" whatever the letter case; here both spellings are listed.
const QString kResultsFilter = QStringLiteral("Cartolan Search Results (*.cxr *.CXR)");
// Added to a name saved without an extension, so that the file shows in the open dialog's
// filter and the desktop knows its type.
const QString kResultsSuffix = QStringLiteral("cxr");
const QString kOpenDialogTitle = QStringLiteral("Open Cartolan Search Results");
const QString kSaveDialogTitle = QStringLiteral("Save Cartolan Search Results");

const QString kOpenErrorTitle = QStringLiteral("Open Search Results");
const QString kOpenErrorText = QStringLiteral("Unable to open search results from ");
const QString kSaveErrorTitle = QStringLiteral("Save Search Results");
const QString kSaveErrorText = QStringLiteral("Unable to save search results in ");
const QString kBlankLine = QStringLiteral("\r\n\r\n");
// The progress dialog of a large file's reading.
const QString kOpeningText = QStringLiteral("Reading %1...");
const QString kCancelText = QStringLiteral("Cancel");
constexpr int kProgressSteps = 1000;
// Follows the row count, as " item(s) found" does after a search.
const QString kLoadedStatus = QStringLiteral(" item(s) loaded from ");

const QString kPrintErrorTitle = QStringLiteral("Print Error");
const QString kPrintErrorText = QStringLiteral("Could not print results\r\n");
const QString kPrintModuleMissing = QStringLiteral("The print system could not be loaded: ");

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

// The folder of the results file last opened or saved, else the user's documents: never
// the program's own folder, which is read-only once installed.
QString startFolder()
{
    const QString kept =
        AppSettings::readValue(AppSettings::kWindowSection, AppSettings::kResultsFolder).toString();
    if (!kept.isEmpty() && QFileInfo(kept).isDir())
        return kept;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir())
        return documents;
    return QStandardPaths::writableLocation(QStandardPaths::HomeLocation);
}

void keepFolderOf(const QString &filePath)
{
    AppSettings::writeValue(AppSettings::kWindowSection, AppSettings::kResultsFolder,
                            QFileInfo(filePath).absolutePath());
}

// Asks for a results file to open or to save in: the chosen full path, or an empty text
// when the user cancelled. Qt's file dialogs have no read-only check box, so there is none
// to hide. Asking before overwriting is the save dialog's default; the save dialog adds
// ".cxr" to a name typed without an extension (and saving adds it where a dialog did not).
QString chooseResultsFile(QWidget *parent, QFileDialog::AcceptMode mode,
                          const std::function<QString(QFileDialog &)> &exec)
{
    const bool opening = mode == QFileDialog::AcceptOpen;
    QFileDialog dialog(parent);
    dialog.setWindowTitle(opening ? kOpenDialogTitle : kSaveDialogTitle);
    dialog.setDirectory(startFolder());
    if (!opening)
        dialog.setDefaultSuffix(kResultsSuffix);
    dialog.setNameFilter(kResultsFilter);
    dialog.setAcceptMode(mode);
    dialog.setFileMode(opening ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    return exec(dialog);
}

} // namespace

FileCommands::FileCommands(CommandWindow *window)
    : QObject(window->widget())
    , execFileDialog(defaultExecFileDialog)
    , m_window(window)
{
    static const CommandRow<FileCommands> rows[] = {
        {"mnuFOpen", "&Open Search Results...", Qt::CTRL | Qt::Key_O, &FileCommands::m_open, &FileCommands::openSearchResults},
        {"mnuFSave", "&Save Search Results...", Qt::CTRL | Qt::Key_S, &FileCommands::m_save, &FileCommands::saveSearchResults},
        {},
        {"mnuFPrint", "&Print Results", Qt::CTRL | Qt::Key_P, &FileCommands::m_print, &FileCommands::printResults},
        {"mnuFPrintSetup", "Print Se&tup...", Qt::Key_unknown, &FileCommands::m_printSetup, &FileCommands::printSetup},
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
    // A large file is read in steps under a progress dialog whose Cancel stops the read; the
    // dialog shows only once the read has taken a moment. Being modal, it lets window events
    // run at every step and keeps the user's other commands away from the list meanwhile.
    std::unique_ptr<QProgressDialog> progress;
    const ReadProgress step = [&](qint64 done, qint64 total) {
        if (!progress) {
            progress = std::make_unique<QProgressDialog>(kOpeningText.arg(fileNameOnly(filePath)), kCancelText, 0,
                                                         kProgressSteps, m_window->widget());
            progress->setWindowTitle(kOpenErrorTitle);
            progress->setWindowModality(Qt::WindowModal);
            progress->setMinimumDuration(openProgressDelayMs);
            progress->setValue(0);
        }
        if (total > 0)
            progress->setValue(int(qMin(done, total) * kProgressSteps / total));
        return !progress->wasCanceled();
    };
    // The list changes only when the whole file was read: a path that names no readable
    // regular file, a file that fails partway, or a read cancelled leaves the list and its
    // status as they were.
    const bool wasReading = std::exchange(m_reading, true);
    const bool opened = openResults(filePath, *list, &error, step);
    m_reading = wasReading;
    progress.reset();
    if (opened) {
        // The status still spoke of the last search; it now names what the list holds.
        m_window->setStatusText(QString::number(list->count()) + kLoadedStatus + fileNameOnly(filePath));
        keepFolderOf(filePath);
    }
    m_window->setBusyPointer(false);
    if (!opened && error.code != ResultsFileError::Cancelled) {
        m_window->prompts()->message(UserPrompts::Icon::Critical, kOpenErrorTitle,
                                     kOpenErrorText + fileNameOnly(filePath) + kBlankLine + error.text());
    }
    emit readEnded();
}

void FileCommands::saveSearchResults()
{
    QString path = chooseResultsFile(m_window->widget(), QFileDialog::AcceptSave, execFileDialog);
    if (path.isEmpty())
        return;
    if (QFileInfo(path).suffix().isEmpty())
        path += (path.endsWith(QLatin1Char('.')) ? QString() : QStringLiteral(".")) + kResultsSuffix;

    m_window->setBusyPointer(true);
    ResultsFileError error;
    // The placeholder of a search without results is no offer: such a list saves as an empty
    // one does, even through Ctrl+S before the menu's opening has disabled the command.
    const ResultList *list = m_window->results();
    const bool saved = saveResults(list->isEffectivelyEmpty() ? QList<ResultRow>() : list->rows(), path, &error);
    m_window->setBusyPointer(false);
    if (saved)
        keepFolderOf(path);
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
    ResultsPrinter *printer = resultsPrinter(&error);
    if (printer && !printer->choosePrinter(m_window->widget()))
        error = PrintResultsError::dialogCancelled();

    if (!error.isError()) {
        // The window repaints where the dialog was before the printout starts.
        QCoreApplication::processEvents();
        // A copy: a running search may add rows while events run between printed rows.
        const QList<ResultRow> rows = m_window->results()->rows();
        printer->printRows(rows, [] { QCoreApplication::processEvents(); }, &error);
    }

    m_printing = false;
    if (error.isError())
        m_window->prompts()->message(UserPrompts::Icon::Warning, kPrintErrorTitle, kPrintErrorText + error.text());
}

void FileCommands::printSetup()
{
    if (m_printing)
        return;
    PrintResultsError error;
    if (ResultsPrinter *printer = resultsPrinter(&error))
        printer->setup(m_window->widget());
    else
        m_window->prompts()->message(UserPrompts::Icon::Warning, kPrintErrorTitle, kPrintErrorText + error.text());
}

void FileCommands::exitProgram()
{
    m_window->widget()->close();
}

void FileCommands::fileMenuOpening()
{
    m_save->setEnabled(!m_window->results()->isEffectivelyEmpty());
}

ResultsPrinter *FileCommands::resultsPrinter(PrintResultsError *error)
{
    if (!m_printer) {
        QString why;
        if (PrintModule *module = loadModule<PrintModule>(kPrintModule, &why)) {
            m_printer.reset(module->createPrinter());
        } else if (error) {
            error->code = PrintResultsError::PrinterError;
            error->description = kPrintModuleMissing + why;
        }
    }
    return m_printer.get();
}
