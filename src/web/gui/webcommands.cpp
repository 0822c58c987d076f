#include "web/gui/webcommands.h"

#include "app/frmmain.h"
#include "app/linkopener.h"
#include "search/userprompts.h"
#include "web/featuredlinks.h"
#include "web/gui/frmabout.h"
#include "web/gui/helpwindow.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QPointer>

namespace {

const char kFeaturedMenu[] = "mnuFeatured";
const char kHelpMenu[] = "mnuHelp";

const char kAboutFeaturedName[] = "mnuFSAbout";
const char kAboutFeaturedCaption[] = "&About Featured Sites...";
const char kAboutFeaturedTitle[] = "About Featured Sites";
// The messages break their lines with CR LF; the message boxes show that as one line end.
const char kLineBreak[] = "\r\n";
const char *const kAboutFeaturedLines[] = {
    "These featured sites have been selected by Brimvex Software",
    "for their high quality and value.",
    "",
    "This list is does not represent all sites searched.",
};

const char kHelpErrorTitle[] = "Help Error";
const char kHelpMissing[] = "Unable to find the help file.";
const char kHelpLocation[] = "File should be located at: ";
const char kHelpReinstall[] = "You may need to reinstall to replace the missing file.";

const char kWebMenuName[] = "mnuHWeb";
const char kWebMenuCaption[] = "Brimvex on the &Web";

enum class HelpRow { Contents, Index, Separator, WebMenu, About };

struct HelpMenuRow
{
    HelpRow kind;
    const char *name;
    const char *caption;
    Qt::Key shortcut;
};

const HelpMenuRow kHelpMenuRows[] = {
    {HelpRow::Contents, "mnuHContents", "Help Topics", Qt::Key_F1},
    {HelpRow::Index, "mnuHIndex", "&Index...", Qt::Key_unknown},
    {HelpRow::Separator, nullptr, nullptr, Qt::Key_unknown},
    {HelpRow::WebMenu, kWebMenuName, kWebMenuCaption, Qt::Key_unknown},
    {HelpRow::Separator, nullptr, nullptr, Qt::Key_unknown},
    {HelpRow::About, "mnuHAbout", "&About Cartolan", Qt::Key_unknown},
};

QString text(const char *latin1)
{
    return QString::fromLatin1(latin1);
}

QString &helpFileOverride()
{
    static QString path;
    return path;
}

QString helpFilePath()
{
    const QString &path = helpFileOverride();
    return path.isEmpty() ? HelpWindow::helpFilePath() : path;
}

// Keeps the one help window of the main window, made on first use.
class HelpCommands : public QObject
{
public:
    explicit HelpCommands(frmMain *window)
        : QObject(window)
        , m_window(window)
    {
    }

    void show(HelpRow page)
    {
        const QString path = helpFilePath();
        if (!QFileInfo::exists(path)) {
            const QString lineBreak = text(kLineBreak);
            m_window->prompts()->message(UserPrompts::Icon::Warning, text(kHelpErrorTitle),
                                         text(kHelpMissing) + lineBreak + text(kHelpLocation)
                                             + QDir::toNativeSeparators(path) + lineBreak + lineBreak
                                             + text(kHelpReinstall));
            return;
        }
        if (m_help && m_helpPath != path) {
            m_help->close();
            m_help->deleteLater();
            m_help.clear();
        }
        if (!m_help) {
            m_help = new HelpWindow(path, m_window);
            m_helpPath = path;
        }
        if (page == HelpRow::Index)
            m_help->showIndex();
        else
            m_help->showContents();
    }

private:
    frmMain *m_window;
    QPointer<HelpWindow> m_help;
    QString m_helpPath;
};

// A command that works at any time: nothing in the window's state disables it.
QAction *addCommand(frmMain *window, QMenu *menu, const QString &name, const QString &caption,
                    const QKeySequence &shortcut = QKeySequence())
{
    QAction *action = window->addMenuAction(menu, name, caption, shortcut);
    action->setEnabled(true);
    return action;
}

void addLinkCommands(frmMain *window, QMenu *menu, const QList<FeaturedLinks::Command> &commands)
{
    for (const FeaturedLinks::Command &command : commands) {
        if (command.name.isEmpty()) {
            menu->addSeparator();
            continue;
        }
        QAction *action = addCommand(window, menu, command.name, command.caption);
        const QString link = command.link;
        QObject::connect(action, &QAction::triggered, window, [link] { openWebLink(link); });
    }
}

void showAboutFeatured(frmMain *window)
{
    QStringList lines;
    for (const char *line : kAboutFeaturedLines)
        lines.append(text(line));
    window->prompts()->message(UserPrompts::Icon::Information, text(kAboutFeaturedTitle),
                               lines.join(text(kLineBreak)));
}

void installFeaturedMenu(frmMain *window)
{
    QMenu *featured = window->menu(text(kFeaturedMenu));
    Q_ASSERT(featured);
    QAction *about = addCommand(window, featured, text(kAboutFeaturedName), text(kAboutFeaturedCaption));
    QObject::connect(about, &QAction::triggered, window, [window] { showAboutFeatured(window); });

    for (const FeaturedLinks::Submenu &submenu : FeaturedLinks::featuredSubmenus())
        addLinkCommands(window, window->addSubmenu(featured, submenu.name, submenu.caption), submenu.commands);
}

void installHelpMenu(frmMain *window)
{
    QMenu *help = window->menu(text(kHelpMenu));
    Q_ASSERT(help);
    auto *helpCommands = new HelpCommands(window);

    for (const HelpMenuRow &row : kHelpMenuRows) {
        switch (row.kind) {
        case HelpRow::Separator:
            help->addSeparator();
            continue;
        case HelpRow::WebMenu:
            addLinkCommands(window, window->addSubmenu(help, text(row.name), text(row.caption)),
                            FeaturedLinks::makerPages());
            continue;
        case HelpRow::Contents:
        case HelpRow::Index:
        case HelpRow::About:
            break;
        }
        const QKeySequence shortcut = row.shortcut == Qt::Key_unknown ? QKeySequence() : QKeySequence(row.shortcut);
        QAction *action = addCommand(window, help, text(row.name), text(row.caption), shortcut);
        const HelpRow kind = row.kind;
        QObject::connect(action, &QAction::triggered, window, [window, helpCommands, kind] {
            if (kind != HelpRow::About) {
                helpCommands->show(kind);
                return;
            }
            frmAbout about(window->prompts(), window);
            about.exec();
        });
    }
}

} // namespace

void installWebCommands(frmMain *window)
{
    installFeaturedMenu(window);
    installHelpMenu(window);
}

void setHelpFileForTesting(const QString &path)
{
    helpFileOverride() = path;
}
