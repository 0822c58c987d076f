/*
 * Filters the Shortcut events of the given buttons and the menu bar ahead of Qt's own handling.
 * Whichever of them receives a key, the same search through the buttons decides. An event not
 * taken here goes on to its receiver.
 */
#include "gui/sharedaccesskeys.h"

#include <QAbstractButton>
#include <QEvent>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>
#include <QShortcutEvent>

// The buttons must outlive this object, as each shortcut press reads them through plain pointers.
SharedAccessKeys::SharedAccessKeys(QMainWindow *window, const QList<QAbstractButton *> &buttons, QMenu *firstMenu)
    : QObject(window)
    , m_menuBar(window->menuBar())
    , m_buttons(buttons)
{
    for (QAbstractButton *button : buttons)
        button->installEventFilter(this);
    m_menuBar->installEventFilter(this);
    auto *menuKey = new QShortcut(QKeySequence(Qt::Key_F10), window);
    connect(menuKey, &QShortcut::activated, this, [this, firstMenu] { m_menuBar->setActiveAction(firstMenu->menuAction()); });
}

bool SharedAccessKeys::keyPressed(QObject *watched, const QKeySequence &key)
{
    // A disabled button's key never arrives here: Qt passes it over.
    for (QAbstractButton *button : std::as_const(m_buttons)) {
        // The caption is read at each press, so the key follows a changed text: "&Stop" matches
        // Alt+S.
        if (key != QKeySequence::mnemonic(button->text()))
            continue;
        // Left to the menu bar, the event opens the menu with this key.
        if (watched == m_menuBar && !button->isEnabled())
            return false;
        // The click itself follows a moment later, after the event is taken.
        button->animateClick();
        return true;
    }
    return false;
}

bool SharedAccessKeys::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Shortcut && keyPressed(watched, static_cast<QShortcutEvent *>(event)->key()))
        return true;
    return QObject::eventFilter(watched, event);
}
