#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

class QFileSystemWatcher;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class SearchAdapter;
class SourceCatalog;
class ShopDetection;
class SourcesModule;
class UserPrompts;
struct SourceEntry;

// What the Sources window needs of the rest of the program (SourceCommands gives it).
class SourcesWindowHost
{
public:
    virtual UserPrompts *prompts() const = 0;
    // What the source did in the last search (its report line), or nothing.
    virtual QString lastSearchLine(const QString &id) const = 0;
    // The keywords and the category in the main window.
    virtual QString keywords() const = 0;
    virtual QString category() const = 0;
    // The sources library, loaded on first use; null with *error saying why.
    virtual SourcesModule *module(QString *error) = 0;
    // The detection of Add...; null with *error saying why when it cannot be had.
    virtual std::unique_ptr<ShopDetection> detection(QString *error) = 0;
    virtual void showHelp(const QString &page) = 0;
    // The files changed: the next search reads them again.
    virtual void sourcesChanged() = 0;

protected:
    ~SourcesWindowHost() = default;
};

// "Sources": every source the catalog found, with its name, format, search address,
// categories, whether it is enabled (a check box that writes the file's "enabled") and what it
// did in the last search, or, for a refused file, the file, the key and why. The files are
// watched: an edit in the user's editor, a file added or removed, reloads the list at once.
// Add... finds a shop's kind from its address; Test runs one search of the selected source;
// Edit opens its file (a shipped one is copied to the user's folder first, where it overrides
// the shipped file); Remove asks first (a shipped source is switched off by a file of the
// user's instead); Help shows the help page on sources. Not modal.
class frmSources : public QWidget
{
    Q_OBJECT

public:
    enum Column { NameColumn, FormatColumn, AddressColumn, CategoriesColumn, EnabledColumn, LastSearchColumn };
    static const QString kCaption;
    static const QString kHelpPage;
    // The test search's keywords when the main window has none.
    static const QString kDefaultKeywords;
    // How many offers a test shows.
    static constexpr int kOffersShown = 10;

    frmSources(SourceCatalog *catalog, SourcesWindowHost *host, QWidget *parent);
    ~frmSources() override;

    // Reads the files again and shows them, keeping the selection.
    void reload();
    // The last search's lines, after a search.
    void refreshLastSearch();

    void addSource();
    void testSource();
    void editSource();
    void removeSource();
    void showHelp();

    // The selected source's id; empty when none.
    QString selectedId() const;
    void selectId(const QString &id);
    bool isTesting() const { return m_testAdapter != nullptr; }

    QTreeWidget *lstSources = nullptr;
    QPushButton *cmdAdd = nullptr;
    QPushButton *cmdTest = nullptr;
    QPushButton *cmdEdit = nullptr;
    QPushButton *cmdRemove = nullptr;
    QPushButton *cmdHelp = nullptr;
    QPushButton *cmdClose = nullptr;
    QLabel *lblStatus = nullptr;
    QPlainTextEdit *txtTest = nullptr;

signals:
    // The list was read again from the files.
    void reloaded();
    // A test search ended; its text is in txtTest.
    void testEnded();

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void fill();
    void fillRow(QTreeWidgetItem *item, const SourceEntry &entry);
    void watchFiles();
    void enabledChanged(QTreeWidgetItem *item, int column);
    void updateButtons();
    const SourceEntry *selectedEntry() const;
    QString testKeywords() const;
    void setStatus(const QString &text);
    // A fault of a write, shown to the user; nothing for none.
    bool reportFault(const QString &fault);

    SourceCatalog *m_catalog;
    SourcesWindowHost *m_host;
    QFileSystemWatcher *m_watcher = nullptr;
    QTimer *m_reloadTimer = nullptr;
    bool m_filling = false;
    SearchAdapter *m_testAdapter = nullptr;
};
