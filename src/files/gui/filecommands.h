#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class CommandWindow;
class QAction;
class QFileDialog;
class QMenu;
class QPrintDialog;
class QPrinter;

// The main window's "&File" menu and its commands: opening and saving results files,
// printing the list, setting up the printer and leaving the program. One printer serves
// the whole session, so the choices made in the setup dialog hold for later printouts.
//
// The dialogs are shown through the exec hooks below; a test replaces a hook to play the
// user's part without showing anything, and can look at how the dialog was set up.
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
    // Show the prepared dialog and return its result code (QDialog::Accepted or Rejected).
    std::function<int(QPrintDialog &)> execPrintDialog;
    // The printer setup: a print dialog that only records the printer and page chosen.
    std::function<int(QPrintDialog &)> execPrintSetupDialog;

    // Made on first use: setting up a printer loads the print system, which a start-up
    // that never prints should not pay for.
    QPrinter &printer();

    // Replaces the list with the rows of a results file; reports a failure to the user.
    void OpenFile(const QString &filePath);

    void openSearchResults();
    void saveSearchResults();
    void printResults();
    void printSetup();
    void exitProgram();
    // Sets the commands' state as the "&File" menu opens.
    void fileMenuOpening();

private:
    CommandWindow *m_window;
    QMenu *m_menu = nullptr;
    QAction *m_open = nullptr;
    QAction *m_save = nullptr;
    QAction *m_print = nullptr;
    QAction *m_printSetup = nullptr;
    QAction *m_exit = nullptr;
    std::unique_ptr<QPrinter> m_printer;
    // Rows are printed with window events running between them; a second print or setup
    // started from there would reach into the printer mid-document.
    bool m_printing = false;
};
