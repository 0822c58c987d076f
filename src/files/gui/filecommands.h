#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class CommandWindow;
class QAction;
class QFileDialog;
class QMenu;
class ResultsPrinter;
struct PrintResultsError;

// The main window's "&File" menu and its commands: opening and saving results files,
// printing the list, setting up the printer and leaving the program. One printer serves
// the whole session, so the choices made in the setup dialog hold for later printouts.
//
// The file dialogs are shown through the exec hook below; a test replaces it to play the
// user's part without showing anything.
class FileCommands : public QObject
{
    Q_OBJECT

public:
    // Adds the "&File" menu to the window.
    explicit FileCommands(CommandWindow *window);
    ~FileCommands() override;

    QMenu *menu() const { return m_menu; }

    // Shows the prepared open or save dialog; returns the chosen full path, or an empty
    // text when the user cancelled.
    std::function<QString(QFileDialog &)> execFileDialog;
    // The session's printer, made on first use from the print module (resultsprinter.h);
    // null with *error set when the module cannot be loaded.
    ResultsPrinter *resultsPrinter(PrintResultsError *error = nullptr);

    // Replaces the list with the rows of a results file; reports a failure to the user. A
    // file larger than one read step shows its progress, with Cancel, once it has taken
    // openProgressDelayMs.
    void OpenFile(const QString &filePath);
    int openProgressDelayMs = 500;
    // While OpenFile reads: its progress dialog lets window events run, and a file opened
    // from one of them would be replaced by this one's rows when the read ends.
    bool isReading() const { return m_reading; }

    void openSearchResults();
    void saveSearchResults();
    void printResults();
    void printSetup();
    void exitProgram();
    // Sets the commands' state as the "&File" menu opens.
    void fileMenuOpening();

signals:
    // OpenFile has ended, its error (if any) told.
    void readEnded();

private:
    CommandWindow *m_window;
    QMenu *m_menu = nullptr;
    bool m_reading = false;
    QAction *m_open = nullptr;
    QAction *m_save = nullptr;
    QAction *m_print = nullptr;
    QAction *m_printSetup = nullptr;
    QAction *m_exit = nullptr;
    std::unique_ptr<ResultsPrinter> m_printer;
    // Rows are printed with window events running between them; a second print or setup
    // started from there would reach into the printer mid-document.
    bool m_printing = false;
};
