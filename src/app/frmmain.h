#pragma once

#include "gui/commandwindow.h"
#include "app/mainlayout.h"

#include <QMainWindow>

#include <memory>

class Dialer;
class FileCommands;
class QMenu;
class QMovie;
class QTreeView;
class ResultList;
class SearchCommands;
class SearchEngine;
class UserPrompts;

// Cartolan's one main window. It owns the result list and the search engine, maps its
// controls onto the engine's state and puts the features together; the menus belong to the
// features that own their commands (file commands, result list commands, search commands,
// web commands), which reach the window through its CommandWindow side only. Its controls
// are built and placed by MainLayout and are its own: only tests reach them.
class frmMain : public QMainWindow, public CommandWindow, private MainLayout::Controls
{
    Q_OBJECT

public:
    // prompts and dialer may be given by tests; otherwise the window makes its own.
    explicit frmMain(UserPrompts *prompts = nullptr, Dialer *dialer = nullptr, QWidget *parent = nullptr);
    ~frmMain() override;

    // Load stages 1 and 2: dial-up entries, categories, animation, keyword history, the
    // adapters, the layout and a results file named on the command line.
    void load(const QString &commandLine = QString());

    // Puts the window where it was when it last closed (size, position, maximised state) and
    // has the load select the category last searched. A first start, or a place that lies off
    // every screen, keeps the design's size centred on the screen.
    void restorePlace();

    // Replaces the list with a results file's rows, as the file commands do.
    void OpenFile(const QString &filePath);
    // A results file that a later copy of the program was started with: opened as File >
    // Open opens it, with its message for a file that cannot be opened. During a search, or
    // while a dialog or message box is open, the status bar says it waits, and it opens when
    // the search ends or the dialog closes; files handed over meanwhile open in turn, each
    // once, and never inside another's error box.
    void openPassedFile(const QString &filePath);

    // From now on SIGTERM (sent as a session or a service manager ends the program) is taken
    // as the close request of a session that ends: a running search is stopped, the keyword
    // history saved, and nothing is asked. For the program's one window.
    void closeOnTerminationSignal();

    // The command line as the program sees it: arguments joined by single spaces, trimmed.
    static QString commandLinePath(const QStringList &arguments);
    // The watch a command line of "--show-watch N" names (cartolan-watch starts the program
    // so when its notification is clicked); 0 for any other command line.
    static qint64 commandLineWatch(const QStringList &arguments);
    // The watch list on that watch.
    void showWatch(qint64 watchId);

    SearchEngine *engine() const { return m_engine; }
    Dialer *dialer() const { return m_dialer; }
    QList<QMenu *> topMenus() const;
    QString statusText() const;

    // The window as its commands see it.
    QWidget *widget() override { return this; }
    QMenu *addMenu(const QString &name, const QString &caption) override;
    ResultList *results() const override { return m_results; }
    QTreeView *resultView() const override { return lvResults; }
    UserPrompts *prompts() const override { return m_prompts; }
    bool isSearching() const override;
    // True once the window has closed for good, perhaps before the event loop ran at all.
    bool isUnloaded() const { return m_unloaded; }
    int selectedRow() const override;
    void selectRow(int row) override;
    void setStatusText(const QString &text) override;
    void setBusyPointer(bool busy) override;

    // Pixels per design pixel (15 twips): more than 1 when our font needs more room than the
    // design's font had.
    double layoutScale() const { return m_layout.scale(); }

    // For tests: the controls, named as the layout names them.
    const MainLayout::Controls &controlsForTesting() const { return *this; }

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The resize rules at the window's current size.
    void Resize();
    void placeAtDesign();
    void centreOnPrimaryScreen();
    void buildCommands();
    void startProgress();
    void rowEnded();
    void showProgress();
    void endProgress();
    void loadClip();
    void syncState();
    void syncHistory();
    void searchEnded();
    void unload();

    std::unique_ptr<UserPrompts> m_ownPrompts;
    std::unique_ptr<Dialer> m_ownDialer;
    UserPrompts *m_prompts = nullptr;
    Dialer *m_dialer = nullptr;
    ResultList *m_results = nullptr;
    SearchEngine *m_engine = nullptr;
    QMovie *m_clip = nullptr;
    int m_rowsAsked = 0;
    int m_rowsEnded = 0;
    QString m_lastCategory;     // of the last search in this run
    QString m_restoredCategory; // of the last search in the run before
    FileCommands *m_fileCommands = nullptr;
    SearchCommands *m_searchCommands = nullptr;
    MainLayout::Engine m_layout{this, *this};
    bool m_busyPointer = false;
    bool m_sessionEnding = false;
    // Set while a close request runs: a search it stops does not open a waiting file.
    bool m_closing = false;
    // From the start of a search to the end of its end (the engine's running state goes
    // before the end has counted the rows).
    bool m_searchUnderway = false;
    void openWaitingFiles();
    void showStatusUnderNote();
    // Passed files waiting for a search or a dialog, in the order they came.
    QStringList m_passedFiles;
    // The passed file being opened, and whether the waiting ones are being opened now.
    QString m_openingPassedFile;
    bool m_openingPassedFiles = false;
    // The status a waiting file's note covers, shown again when the files open.
    QString m_statusUnderNote;
    bool m_noteShown = false;
    bool m_unloaded = false;
};
