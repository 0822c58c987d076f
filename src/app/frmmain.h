#pragma once

#include "app/mainlayout.h"

#include <QHash>
#include <QMainWindow>

#include <functional>
#include <memory>

class Dialer;
class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QMenu;
class QMovie;
class QPushButton;
class QTabWidget;
class QTreeView;
class ResultList;
class SearchEngine;
class UserPrompts;

// Cartolan's one main window. It owns the result list and the search engine and maps its
// controls onto the engine's state; the commands of the menus are wired by the
// subsystems' own files (file commands, result list commands, web commands), each of
// which finds its actions here by their control names.
class frmMain : public QMainWindow
{
    Q_OBJECT

public:
    // prompts and dialer may be given by tests; otherwise the window makes its own.
    explicit frmMain(UserPrompts *prompts = nullptr, Dialer *dialer = nullptr, QWidget *parent = nullptr);
    ~frmMain() override;

    // Load stages 1 and 2: dial-up entries, categories, animation, keyword history, the
    // adapters, the layout and a results file named on the command line.
    void load(const QString &commandLine = QString());

    // Replaces the list with a results file's rows (wired by the file commands).
    void OpenFile(const QString &filePath);
    std::function<void(const QString &)> openFileHandler;

    // The program's own folder, where it finds its clip, icon and help file.
    static QString programFolder();
    // The command line as the program sees it: arguments joined by single spaces, trimmed.
    static QString commandLinePath(const QStringList &arguments);

    ResultList *results() const { return m_results; }
    SearchEngine *engine() const { return m_engine; }
    UserPrompts *prompts() const { return m_prompts; }
    Dialer *dialer() const { return m_dialer; }
    QAction *action(const QString &name) const { return m_actions.value(name); }
    QMenu *menu(const QString &name) const { return m_menus.value(name); }
    QList<QMenu *> topMenus() const;
    // The selected row of lvResults, -1 when none.
    int selectedRow() const;
    void selectRow(int row);
    void setStatusText(const QString &text);
    QString statusText() const;
    // Running with the arrow-and-hourglass pointer, restored on destruction of the guard.
    void setBusyPointer(bool busy);

    // Adds an action to one of the window's menus under its control name.
    QAction *addMenuAction(QMenu *menu, const QString &name, const QString &caption,
                           const QKeySequence &shortcut = QKeySequence());
    QMenu *addSubmenu(QMenu *parent, const QString &name, const QString &caption);

    // Controls, named as the layout names them.
    QFrame *Line1 = nullptr;
    QFrame *Line2 = nullptr;
    QTabWidget *TabStrip1 = nullptr;
    QWidget *Frame1 = nullptr;
    QLabel *lblSearch = nullptr;
    QComboBox *cmbCategories = nullptr;
    QLabel *lblFor = nullptr;
    QComboBox *cmbSearchTerms = nullptr;
    QCheckBox *chkConnectUsing = nullptr;
    QComboBox *cmbConnections = nullptr;
    QCheckBox *chkDisconnect = nullptr;
    QPushButton *cmdFind = nullptr;
    QPushButton *cmdStop = nullptr;
    QPushButton *cmdNewSearch = nullptr;
    QLabel *imgBanner = nullptr;
    QLabel *Ani = nullptr;
    QTreeView *lvResults = nullptr;

    // The resize rules at the window's current size.
    void Resize();
    MainLayout::Places places() const { return m_places; }

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildControls();
    void buildMenus();
    void applyPlaces();
    void loadClip();
    void syncState();
    void syncHistory();
    // A press of an access key that a button and a menu title share; true when handled.
    bool accessKeyPressed(QObject *watched, const QKeySequence &key);
    void unload();

    std::unique_ptr<UserPrompts> m_ownPrompts;
    std::unique_ptr<Dialer> m_ownDialer;
    UserPrompts *m_prompts = nullptr;
    Dialer *m_dialer = nullptr;
    ResultList *m_results = nullptr;
    SearchEngine *m_engine = nullptr;
    QMovie *m_clip = nullptr;
    QLabel *m_status = nullptr;
    QHash<QString, QAction *> m_actions;
    QHash<QString, QMenu *> m_menus;
    MainLayout::Places m_places;
    int m_itemColumnExtra = 0; // pixels the Item column has beyond its own width
    bool m_busyPointer = false;
    bool m_sessionEnding = false;
    bool m_unloaded = false;
};
