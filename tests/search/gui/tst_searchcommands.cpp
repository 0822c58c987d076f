/*
 * Checks the Search menu of the main window: its captions and access keys, the report command with
 * its dialog, and the stored choice to ask services at the same time. A Rig puts a scripted
 * adapter into the window's engine, and a test then works through menu actions as a user would. A
 * search runs to its end inside the call that starts it, so scripts can write to local variables
 * and the checks follow directly. The stored choice outlives a Rig, which is why it is emptied
 * before each test.
 */
#include "common/accesskeys.h"
#include "search/fakeadapter.h"

#include "gui/appsettings.h"
#include "app/frmmain.h"
#include "search/dialer.h"
#include "search/gui/frmsearchreport.h"
#include "search/gui/searchcommands.h"
#include "search/searchengine.h"

#include <QAction>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

namespace {

// The window with a scripted VirtualOutlet, the one service of "Greeting Cards".
struct Rig
{
    RecordingPrompts prompts;
    NullDialer dialer;
    // Takes the addresses of the two members above, so they must stay declared before it: members
    // are built in this order and destroyed in reverse.
    frmMain w{&prompts, &dialer};
    // Looked up among the window's children, so this has to come after the window itself.
    SearchCommands *commands = w.findChild<SearchCommands *>();
    QStringList log;
    FakeAdapter *adapter = nullptr;

    Rig() { prepareSearch(); }

    // The window's load, which puts the real adapters in place; the fake one comes back.
    void load()
    {
        w.load();
        prepareSearch();
    }
    void prepareSearch()
    {
        // A new adapter is made on each call, so after load() the pointer names the replacement
        // and a script set earlier is lost. Set a test's own script after load().
        adapter = new FakeAdapter(QStringLiteral("VirtualOutlet"), &log);
        w.engine()->setAdapter(AdapterFactory::VirtualOutletStep, adapter);
        w.engine()->setCategory(QStringLiteral("Greeting Cards"));
        w.engine()->setKeywordText(QStringLiteral("birthday"));
        // The two offers have different URLs, because an offer that repeats a URL already in the
        // list is refused.
        adapter->script = [](FakeAdapter *a) {
            a->item(QStringLiteral("Birthday card"), QStringLiteral("http://shop.example/card-1"));
            a->item(QStringLiteral("Birthday candles"), QStringLiteral("http://shop.example/candles"));
        };
    }

    // An unknown name gives null, and the tests use the result unchecked, so a renamed action
    // crashes a test instead of failing a comparison.
    QAction *action(const char *name) const { return w.findChild<QAction *>(QLatin1String(name)); }
    QMenu *searchMenu() const { return w.findChild<QMenu *>(QStringLiteral("mnuSearch")); }
    // The menu as it opens: its commands take their enabled state.
    void openSearchMenu() { emit searchMenu()->aboutToShow(); }
    // Returns when the search is over; whatever must happen in mid-search has to be done from the
    // adapter's script.
    void search() { w.engine()->FindClicked(); }
};

// A menu as "name caption [shortcut]" lines, "-" for a separator.
QStringList describe(const QMenu *menu)
{
    QStringList lines;
    for (const QAction *action : menu->actions()) {
        if (action->isSeparator()) {
            lines << QStringLiteral("-");
            continue;
        }
        QString line = action->objectName() + QLatin1Char(' ') + action->text();
        // Added only when there is a shortcut, so a line without one ends at its caption, as in
        // "mnuSEReport Search Re&port...".
        if (!action->shortcut().isEmpty())
            line += QLatin1Char(' ') + action->shortcut().toString();
        lines << line;
    }
    return lines;
}

} // namespace

class TestSearchCommands : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test function and each data row. Without it the "1" or "0" written by one
    // test would decide how the next window loads.
    void init() { AppSettings::write(AppSettings::kConcurrentSearch, QString()); }

    void searchMenuHoldsItsCommandsInOrder()
    {
        Rig rig;
        QCOMPARE(describe(rig.searchMenu()),
                 (QStringList{QStringLiteral("mnuSEResults Find In &Results List... Ctrl+F"), QStringLiteral("mnuSENext Find &Next F3"),
                              QStringLiteral("mnuSEConcurrent Ask Services at the &Same Time"), QStringLiteral("-"),
                              QStringLiteral("mnuSEReport Search Re&port..."), QStringLiteral("-"),
                              QStringLiteral("mnuSEWatch &Watch This Search..."),
                              QStringLiteral("mnuSEWatchList Watch &List..."), QStringLiteral("-"),
                              QStringLiteral("mnuSESources S&ources...")}));
        // Each command's access key is its own in the menu.
        QStringList captions;
        for (const QAction *action : rig.searchMenu()->actions())
            captions << action->text();
        QCOMPARE(repeatedAccessKey(captions), QString());
    }

    void reportCommandWaitsForTheFirstSearch()
    {
        Rig rig;
        QVERIFY(!rig.action("mnuSEReport")->isEnabled());
        rig.openSearchMenu();
        QVERIFY(!rig.action("mnuSEReport")->isEnabled());
        // Chosen all the same (its state is only set when the menu opens), it shows nothing.
        rig.commands->showReport();
        QVERIFY(!rig.commands->reportDialog());

        rig.search();
        QVERIFY(rig.w.engine()->hasReport());
        rig.openSearchMenu();
        QVERIFY(rig.action("mnuSEReport")->isEnabled());
        // A later search keeps the last report at hand while it runs.
        bool enabledDuringSearch = false;
        // The script runs inside the second search, so the menu opens while the engine is busy.
        // The flag starts false, so a script that never ran would fail the check as well.
        rig.adapter->script = [&](FakeAdapter *) {
            rig.openSearchMenu();
            enabledDuringSearch = rig.action("mnuSEReport")->isEnabled();
        };
        rig.search();
        QVERIFY(enabledDuringSearch);
    }

    void reportDialogShowsTheReportLines()
    {
        Rig rig;
        rig.search();
        rig.openSearchMenu();
        rig.action("mnuSEReport")->trigger();

        frmSearchReport *dialog = rig.commands->reportDialog();
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        // Being modeless matters below: the dialog stays open while another search runs.
        QVERIFY(!dialog->isModal());
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Search Report"));
        QVERIFY(dialog->txtReport->isReadOnly());
        QCOMPARE(dialog->lines(), rig.w.engine()->reportLines());
        QCOMPARE(dialog->txtReport->toPlainText(), rig.w.engine()->reportLines().join(QLatin1Char('\n')));
        QCOMPARE(dialog->cmdClose->text(), QStringLiteral("Close"));

        // Left open, it follows the next search's report.
        rig.adapter->script = [](FakeAdapter *a) {
            // One offer instead of the two from prepareSearch() gives a different report, so a
            // dialog still holding the old lines would not match.
            a->item(QStringLiteral("Card"), QStringLiteral("http://shop.example/card-2"));
        };
        rig.search();
        QCOMPARE(dialog->lines(), rig.w.engine()->reportLines());

        // Close hides it; the next opening shows the same dialog again.
        dialog->cmdClose->click();
        QVERIFY(!dialog->isVisible());
        rig.action("mnuSEReport")->trigger();
        QCOMPARE(rig.commands->reportDialog(), dialog);
        QVERIFY(dialog->isVisible());
    }

    void concurrentCommandIsOffByDefault()
    {
        Rig rig;
        rig.load();
        QAction *command = rig.action("mnuSEConcurrent");
        QVERIFY(command->isCheckable());
        QVERIFY(!command->isChecked());
        QVERIFY(command->isEnabled());
        QVERIFY(!rig.w.engine()->isConcurrent());
        // Loading writes nothing.
        QCOMPARE(AppSettings::read(AppSettings::kConcurrentSearch), QString());
    }

    void concurrentCommandIsKept()
    {
        Rig rig;
        rig.load();
        QAction *command = rig.action("mnuSEConcurrent");
        command->trigger();
        QVERIFY(command->isChecked());
        QVERIFY(rig.w.engine()->isConcurrent());
        // Switching off again stores "0" and does not go back to an empty value, so a choice made
        // can be told from one never made.
        QCOMPARE(AppSettings::read(AppSettings::kConcurrentSearch), QStringLiteral("1"));
        command->trigger();
        QVERIFY(!command->isChecked());
        QVERIFY(!rig.w.engine()->isConcurrent());
        QCOMPARE(AppSettings::read(AppSettings::kConcurrentSearch), QStringLiteral("0"));
    }

    void keptChoiceIsReadAtLoad_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("on");
        QTest::newRow("never written") << QString() << false;
        QTest::newRow("on") << QStringLiteral("1") << true;
        QTest::newRow("off") << QStringLiteral("0") << false;
        // Only "1" switches the mode on; other text counts as off and is no error.
        QTest::newRow("anything else") << QStringLiteral("yes") << false;
    }

    void keptChoiceIsReadAtLoad()
    {
        QFETCH(QString, stored);
        QFETCH(bool, on);
        // Has to come before load(), which reads the setting, and it replaces the empty value that
        // init() has just written.
        AppSettings::write(AppSettings::kConcurrentSearch, stored);
        Rig rig;
        rig.load();
        QCOMPARE(rig.action("mnuSEConcurrent")->isChecked(), on);
        QCOMPARE(rig.w.engine()->isConcurrent(), on);
        // Loading must not tidy the value: "yes" reads as off but is still "yes" afterwards.
        QCOMPARE(AppSettings::read(AppSettings::kConcurrentSearch), stored);
    }

    // A search runs the way it began; the choice is kept at once and applies to the next.
    void choiceDuringASearchAppliesToTheNext()
    {
        Rig rig;
        rig.load();
        // Starts as the opposite of the expected value, so the test also fails if the script is
        // never run.
        bool concurrentWhileRunning = true;
        rig.adapter->script = [&](FakeAdapter *) {
            rig.action("mnuSEConcurrent")->trigger();
            concurrentWhileRunning = rig.w.engine()->isConcurrent();
        };
        rig.search();
        QVERIFY(!concurrentWhileRunning);
        QCOMPARE(AppSettings::read(AppSettings::kConcurrentSearch), QStringLiteral("1"));
        QVERIFY(!rig.w.engine()->isRunning());
        // The engine takes the choice over once the search has ended, without another click or
        // load.
        QVERIFY(rig.w.engine()->isConcurrent());
    }
};

// The window needs a full QApplication, which this macro creates.
QTEST_MAIN(TestSearchCommands)
#include "tst_searchcommands.moc"
