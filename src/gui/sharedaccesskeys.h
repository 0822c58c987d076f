#pragma once

#include <QList>
#include <QObject>

class QAbstractButton;
class QKeySequence;
class QMainWindow;
class QMenu;
class QMenuBar;

// Settles the access keys that buttons of a window share with titles of its menu bar ("&Find
// It!" and "&File", "&Stop" and "&Sort"). With a button and a menu title on the same key, Qt
// hands the presses to each in turn and neither acts: the button only takes the focus, the
// menu opens every other time. A key does one thing instead: it presses its button while the
// button is enabled, and opens the menu otherwise. The menus stay reachable from the keyboard
// whatever the buttons take: F10 opens firstMenu, the arrow keys moving on from it.
//
// Made once the window's menus are in its menu bar; a child of the window.
class SharedAccessKeys : public QObject
{
    Q_OBJECT

public:
    SharedAccessKeys(QMainWindow *window, const QList<QAbstractButton *> &buttons, QMenu *firstMenu);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // A press of an access key that a button and a menu title share; true when handled.
    bool keyPressed(QObject *watched, const QKeySequence &key);

    QMenuBar *m_menuBar;
    QList<QAbstractButton *> m_buttons;
};
