#pragma once

#include <QAction>
#include <QCoreApplication>
#include <QKeySequence>
#include <QMenu>
#include <QString>

#include <cstddef>

class QTreeView;
class QWidget;
class ResultList;
class UserPrompts;

// The main window as the features that own its commands see it (the file, result list,
// search and web commands, and the windows they open): the few things they act on, and
// nothing of its controls or its layout (docs/architecture.md, "A feature window"). Each
// feature adds its own menus to the menu bar, in the order the window creates the features.
class CommandWindow
{
public:
    // The program's own folder, where it finds its clip, icon and help file.
    static QString programFolder() { return QCoreApplication::applicationDirPath(); }

    // The window itself: the parent of the features' objects and dialogs.
    virtual QWidget *widget() = 0;
    // A new menu at the end of the menu bar, named after its control.
    virtual QMenu *addMenu(const QString &name, const QString &caption) = 0;

    virtual ResultList *results() const = 0;
    // The view of the result list (lvResults).
    virtual QTreeView *resultView() const = 0;
    virtual UserPrompts *prompts() const = 0;
    virtual bool isSearching() const = 0;

    // The selected row of the list, -1 when none.
    virtual int selectedRow() const = 0;
    virtual void selectRow(int row) = 0;
    virtual void setStatusText(const QString &text) = 0;
    // Running with the arrow-and-hourglass pointer, or back to the normal one.
    virtual void setBusyPointer(bool busy) = 0;

protected:
    ~CommandWindow() = default;
};

// One row of a feature's menu table. The feature keeps the command it makes in the member
// named by the row, so nothing is looked up by name afterwards; the control name is set
// as the object name all the same, for accessibility and for tests.
template <class Feature>
struct CommandRow
{
    const char *name; // the control name; none for a separator
    const char *caption;
    QKeyCombination shortcut; // Qt::Key_unknown for none
    QAction *Feature::*action;
    void (Feature::*run)();
};

// Adds a command to a menu under its control name.
inline QAction *addCommand(QMenu *menu, const QString &name, const QString &caption,
                           const QKeySequence &shortcut = QKeySequence())
{
    QAction *action = menu->addAction(caption);
    action->setObjectName(name);
    if (!shortcut.isEmpty())
        action->setShortcut(shortcut);
    return action;
}

inline QMenu *addSubmenu(QMenu *parent, const QString &name, const QString &caption)
{
    QMenu *submenu = parent->addMenu(caption);
    submenu->setObjectName(name);
    return submenu;
}

// Adds the table's commands to the menu in order and runs each row's member of the
// feature when its command is chosen.
template <class Feature, std::size_t N>
void addCommands(QMenu *menu, Feature *feature, const CommandRow<Feature> (&rows)[N])
{
    for (const CommandRow<Feature> &row : rows) {
        if (!row.name) {
            menu->addSeparator();
            continue;
        }
        const QKeySequence shortcut = row.shortcut.key() == Qt::Key_unknown ? QKeySequence() : QKeySequence(row.shortcut);
        QAction *action = addCommand(menu, QLatin1String(row.name), QLatin1String(row.caption), shortcut);
        feature->*row.action = action;
        QObject::connect(action, &QAction::triggered, feature, row.run);
    }
}

// A new menu at the end of the window's menu bar, holding the table's commands.
template <class Feature, std::size_t N>
QMenu *addCommandMenu(CommandWindow *window, const char *name, const char *caption, Feature *feature,
                      const CommandRow<Feature> (&rows)[N])
{
    QMenu *menu = window->addMenu(QLatin1String(name), QLatin1String(caption));
    addCommands(menu, feature, rows);
    return menu;
}
