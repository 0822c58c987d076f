/*
 * Sends Alt+letter presses and F10 to a small window and checks which single thing answers: a
 * button's click or an opened menu. A data table drives the first test, which builds a fresh
 * window per row, presses the key three times and compares the three outcomes with the expected
 * one. The second test checks F10 alone. Both wait for the window to become active before sending
 * keys, since shortcuts depend on the active window.
 */
#include "gui/sharedaccesskeys.h"

#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

// A bare window whose buttons share their access keys with its menus' titles, as the main
// window's "&Find It!" and "&Stop" share theirs with "&File" and "&Sort".
class TestSharedAccessKeys : public QObject
{
    Q_OBJECT

private slots:
    void keyDoesOneThing_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("buttonsEnabled");
        QTest::addColumn<QString>("outcome");

        // An outcome is either the word for the button that clicked or the title of the menu that
        // opened. Titles keep their ampersand because QMenu::title() returns it, so Alt+F with the
        // buttons disabled expects "&File".
        QTest::newRow("first button's key while it is enabled") << int(Qt::Key_F) << true << QStringLiteral("Find");
        QTest::newRow("first button's key while it is disabled") << int(Qt::Key_F) << false << QStringLiteral("&File");
        QTest::newRow("second button's key while it is enabled") << int(Qt::Key_S) << true << QStringLiteral("Stop");
        QTest::newRow("second button's key while it is disabled") << int(Qt::Key_S) << false << QStringLiteral("&Sort");
        QTest::newRow("a menu's key no button shares") << int(Qt::Key_H) << true << QStringLiteral("&Help");
    }

    // Every press does the same: the button's click while the button is enabled, else the menu.
    void keyDoesOneThing()
    {
        QFETCH(int, key);
        QFETCH(bool, buttonsEnabled);
        QFETCH(QString, outcome);

        QMainWindow window;
        QMenu *file = window.menuBar()->addMenu(QStringLiteral("&File"));
        file->addAction(QStringLiteral("E&xit"));
        window.menuBar()->addMenu(QStringLiteral("&Sort"))->addAction(QStringLiteral("By &Item"));
        window.menuBar()->addMenu(QStringLiteral("&Help"))->addAction(QStringLiteral("&About"));
        auto *client = new QWidget;
        auto *layout = new QVBoxLayout(client);
        auto *find = new QPushButton(QStringLiteral("&Find It!"));
        auto *stop = new QPushButton(QStringLiteral("&Stop"));
        layout->addWidget(find);
        layout->addWidget(stop);
        window.setCentralWidget(client);
        new SharedAccessKeys(&window, {find, stop}, file);
        // The enabled state is set after SharedAccessKeys is constructed, so the disabled rows
        // also need it to cope with buttons that change state later.
        find->setEnabled(buttonsEnabled);
        stop->setEnabled(buttonsEnabled);
        QSignalSpy finds(find, &QPushButton::clicked);
        QSignalSpy stops(stop, &QPushButton::clicked);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));

        // Sends one key press and names what it caused. The spies keep counting across presses, so
        // each press is judged by growth over the counts taken just before it.
        const auto press = [&]() -> QString {
            const qsizetype findsBefore = finds.size();
            const qsizetype stopsBefore = stops.size();
            QTest::keyClick(&window, Qt::Key(key), Qt::AltModifier);
            // A button pressed by its key clicks once its pressed look has shown.
            (void)QTest::qWaitFor([&] {
                // Stops at the first click or popup. If neither comes within a second, the press
                // is reported as "nothing".
                return finds.size() > findsBefore || stops.size() > stopsBefore || QApplication::activePopupWidget();
            }, 1000);
            // The popup is checked first because it must be closed before the next press, or it
            // would take that key itself.
            if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
                const QString title = menu->title();
                menu->close();
                // The offscreen platform leaves the closed popup as the active window.
                window.activateWindow();
                (void)QTest::qWaitForWindowActive(&window);
                return title;
            }
            if (finds.size() > findsBefore)
                return QStringLiteral("Find");
            if (stops.size() > stopsBefore)
                return QStringLiteral("Stop");
            return QStringLiteral("nothing");
        };
        QStringList outcomes;
        for (int i = 0; i < 3; ++i)
            outcomes << press();
        // Three presses are compared because Qt can cycle through the owners of an ambiguous
        // shortcut, which a single press would not show.
        QCOMPARE(outcomes, QStringList(3, outcome));
    }

    // F10 opens the first menu given, whatever the buttons take.
    void menuKeyOpensFirstMenu()
    {
        QMainWindow window;
        window.menuBar()->addMenu(QStringLiteral("&Sort"))->addAction(QStringLiteral("By &Item"));
        // "&File" is added second, so opening it shows that the menu passed in counts, not the
        // leftmost one.
        QMenu *file = window.menuBar()->addMenu(QStringLiteral("&File"));
        file->addAction(QStringLiteral("E&xit"));
        auto *find = new QPushButton(QStringLiteral("&Find It!"));
        window.setCentralWidget(find);
        new SharedAccessKeys(&window, {find}, file);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));

        QTest::keyClick(&window, Qt::Key_F10);
        QTRY_COMPARE(QApplication::activePopupWidget(), file);
    }
};

QTEST_MAIN(TestSharedAccessKeys)
#include "tst_sharedaccesskeys.moc"
