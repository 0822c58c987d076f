/*
 * Builds the Featured Sites and Help menus of a window and carries out their commands. The
 * constructor fills both menus from fixed row tables and from the lists in FeaturedLinks, and link
 * rows go straight to openWebLink(). The help commands share helpWindow(), which checks the help
 * file, loads the viewer module when there is no viewer yet and keeps that viewer until the help
 * path changes. When it fails it has already told the user and returns null, so its callers simply
 * do nothing.
 */
#include "web/gui/webcommands.h"

#include "gui/commandwindow.h"
#include "gui/linkopener.h"
#include "gui/moduleloader.h"
#include "gui/windowplace.h"
#include "search/userprompts.h"
#include "web/featuredlinks.h"
#include "help/frmabout.h"
#include "help/helpmodule.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QScreen>

namespace {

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
const char kHelpViewerMissing[] = "Unable to start the help viewer: ";
// A viewer that will not start is another failure than a missing help file; its title says which.
const char kHelpViewerErrorTitle[] = "Cannot open the help";

const char kWebMenuName[] = "mnuHWeb";
const char kWebMenuCaption[] = "Brimvex on the &Web";

QString text(const char *latin1)
{
    return QString::fromLatin1(latin1);
}

// The function-local static is made on first use and is shared by the whole process;
// setHelpFileForTesting() writes through this reference what helpFilePath() reads.
QString &helpFileOverride()
{
    static QString path;
    return path;
}

QString helpFilePath()
{
    const QString &path = helpFileOverride();
    return path.isEmpty() ? helpCollectionPath() : path;
}

} // namespace

// Being a child of the window's widget, this object is deleted along with it. The order of the
// calls below is the order of the menu entries, so the help rows, the web submenu and the About
// row must stay in sequence.
WebCommands::WebCommands(CommandWindow *window)
    : QObject(window->widget())
    , m_window(window)
{
    using Row = CommandRow<WebCommands>;
    static const Row featuredRows[] = {
        {"mnuFSAbout", "&About Featured Sites...", Qt::Key_unknown, &WebCommands::m_aboutFeatured, &WebCommands::showAboutFeatured},
    };
    // The maker's web submenu goes between the two tables.
    static const Row helpRows[] = {
        {"mnuHContents", "Help &Topics", Qt::Key_F1, &WebCommands::m_contents, &WebCommands::showContents},
        {"mnuHIndex", "&Index...", Qt::Key_unknown, &WebCommands::m_index, &WebCommands::showIndex},
        {},
    };
    static const Row aboutRows[] = {
        {},
        {"mnuHAbout", "&About Cartolan", Qt::Key_unknown, &WebCommands::m_about, &WebCommands::showAbout},
    };

    QMenu *featured = addCommandMenu(window, "mnuFeatured", "Fea&tured Sites", this, featuredRows);
    for (const FeaturedLinks::Submenu &submenu : FeaturedLinks::featuredSubmenus())
        addLinkCommands(addSubmenu(featured, submenu.name, submenu.caption), submenu.commands);

    QMenu *help = addCommandMenu(window, "mnuHelp", "&Help", this, helpRows);
    addLinkCommands(addSubmenu(help, text(kWebMenuName), text(kWebMenuCaption)), FeaturedLinks::makerPages());
    addCommands(help, this, aboutRows);
}

void WebCommands::addLinkCommands(QMenu *menu, const QList<FeaturedLinks::Command> &commands)
{
    for (const FeaturedLinks::Command &command : commands) {
        if (command.name.isEmpty()) {
            menu->addSeparator();
            continue;
        }
        // The lambda holds its own copy of the link: the command belongs to a list that may be a
        // temporary, as makerPages() is in the constructor, and is gone by the time the user
        // clicks.
        const QString link = command.link;
        connect(addCommand(menu, command.name, command.caption), &QAction::triggered, this, [link] { openWebLink(link); });
    }
}

void WebCommands::showAboutFeatured()
{
    // The empty third entry becomes a blank line between the two sentences, because the join puts
    // a line break on both sides of it.
    QStringList lines;
    for (const char *line : kAboutFeaturedLines)
        lines.append(text(line));
    m_window->prompts()->message(UserPrompts::Icon::Information, text(kAboutFeaturedTitle),
                                 lines.join(text(kLineBreak)));
}

void WebCommands::showContents()
{
    if (HelpViewer *help = helpWindow())
        help->showContents();
}

void WebCommands::showIndex()
{
    if (HelpViewer *help = helpWindow())
        help->showIndex();
}

void WebCommands::showTopic(const QString &page)
{
    if (HelpViewer *help = helpWindow())
        help->showTopic(page);
}

void WebCommands::showAbout()
{
    frmAbout about(m_window->prompts(), m_window->widget());
    about.exec();
}

HelpViewer *WebCommands::helpWindow()
{
    const QString path = helpFilePath();
    // Checked at each call, even with a viewer already open, so a help file that has disappeared
    // since is reported instead of the old window coming up.
    if (!QFileInfo::exists(path)) {
        const QString lineBreak = text(kLineBreak);
        m_window->prompts()->message(UserPrompts::Icon::Warning, text(kHelpErrorTitle),
                                     text(kHelpMissing) + lineBreak + text(kHelpLocation)
                                         + QDir::toNativeSeparators(path) + lineBreak + lineBreak
                                         + text(kHelpReinstall));
        return nullptr;
    }
    // deleteLater() leaves the old viewer alive until the event loop runs, so the pointer is
    // cleared by hand; otherwise the test below would still find it and no viewer for the new path
    // would be made.
    if (m_help && m_helpPath != path) {
        m_help->close();
        m_help->deleteLater();
        m_help.clear();
    }
    // Also true when the viewer was deleted elsewhere, since a QPointer then turns null by itself.
    // A failed load leaves it null too, so the next help command tries again.
    if (!m_help) {
        QString error;
        HelpModule *module = loadModule<HelpModule>(kHelpModule, &error);
        if (!module) {
            const QString lineBreak = text(kLineBreak);
            m_window->prompts()->message(UserPrompts::Icon::Warning, text(kHelpViewerErrorTitle),
                                         text(kHelpViewerMissing) + error + lineBreak + lineBreak
                                             + text(kHelpReinstall));
            return nullptr;
        }
        m_help = module->createViewer(path, m_window->widget());
        m_helpPath = path;
        // Opened where the user is looking: over the main window, as far as the screen allows.
        QWidget *owner = m_window->widget();
        const QRect area = owner->screen()->availableGeometry();
        // Done only for a new viewer; a later command leaves the window where the user has moved
        // it.
        m_help->move(WindowPlace::centredWithin(m_help->frameGeometry().size(), owner->frameGeometry(), area).topLeft());
    }
    return m_help;
}

// Takes effect at the next help command, when helpWindow() sees the different path and replaces a
// viewer still open on the former file.
void setHelpFileForTesting(const QString &path)
{
    helpFileOverride() = path;
}
