#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class CommandWindow;
class HelpViewer;
class QAction;
class QMenu;

namespace FeaturedLinks {
struct Command;
}

// The window's "Fea&tured Sites" and "&Help" menus: the featured shops and the maker's
// pages, the help window (one per main window, made on first use) and the About boxes.
// Nothing in the window's state disables these commands.
class WebCommands : public QObject
{
    Q_OBJECT

public:
    // Adds the two menus to the window.
    explicit WebCommands(CommandWindow *window);

    // The help window at one of its pages ("sources.html"), for other windows' Help buttons.
    void showTopic(const QString &page);

private:
    void addLinkCommands(QMenu *menu, const QList<FeaturedLinks::Command> &commands);
    void showAboutFeatured();
    void showContents();
    void showIndex();
    void showAbout();
    // The help window, to be brought up at its contents or its index; a missing help file or
    // help module is reported.
    HelpViewer *helpWindow();

    CommandWindow *m_window;
    QAction *m_aboutFeatured = nullptr;
    QAction *m_contents = nullptr;
    QAction *m_index = nullptr;
    QAction *m_about = nullptr;
    QPointer<HelpViewer> m_help;
    QString m_helpPath;
};

// Points the help commands at another help file; an empty path restores the one in the
// program folder. For tests.
void setHelpFileForTesting(const QString &path);
