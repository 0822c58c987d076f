/*
 * Drives a HelpWindow as a user would and checks what its child widgets show. Tests that read real
 * pages build a new window on the help file whose path initTestCase stored, while the missing-file
 * test uses a path of its own. A window is opened with showContents, showIndex or showTopic, and
 * its tabs, browser and views are then found by object name, so renaming those widgets breaks the
 * tests. The page in the browser is compared directly after a show call, but the contents and
 * index models fill in the background and are waited for with the QTRY macros.
 */
#include "help/helpwindow.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>

#include <memory>

// The help window against the help file that the build compiled into the program folder
// (CARTOLAN_BIN_DIR). Tests that need that file skip when the build had no help generator.
class TestHelpWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void helpFileLivesInProgramFolder();
    void missingHelpFileIsReportedAndNotCreated();
    void opensAtContents();
    void contentsEntryShowsItsPage();
    void opensAtIndex();
    void opensAtATopic();
    void indexKeywordShowsItsPage_data();
    void indexKeywordShowsItsPage();
    void linksInsidePagesStayInHelp_data();
    void linksInsidePagesStayInHelp();
    void closedWhileStillReading();

private:
    // Asked at run time, because a build with the Qt Help module may still have made no help file.
    bool haveHelpFile() const { return QFileInfo::exists(m_helpFile); }

    // Set once in initTestCase and only read after that.
    QString m_helpFile;
};

namespace {

QTabWidget *tabsOf(HelpWindow &window)
{
    return window.findChild<QTabWidget *>(QStringLiteral("helpTabs"));
}

QTextBrowser *browserOf(HelpWindow &window)
{
    return window.findChild<QTextBrowser *>(QStringLiteral("helpBrowser"));
}

// Asks for the base class, so the tests do not depend on which kind of item view the window uses.
QAbstractItemView *viewOf(HelpWindow &window, const QString &name)
{
    return window.findChild<QAbstractItemView *>(name);
}

// Searches from the first top-level row down through the children and stops at the first exact
// title. With no hit, or while the model is still empty, value(0) gives an invalid index, so
// callers can poll with isValid().
QModelIndex findRow(const QAbstractItemModel *model, const QString &title)
{
    const QModelIndexList hits = model->match(model->index(0, 0), Qt::DisplayRole, title, 1,
                                              Qt::MatchExactly | Qt::MatchRecursive);
    return hits.value(0);
}

} // namespace

#ifdef CARTOLAN_HAVE_QTHELP
// A macro and not a function, because QSKIP returns from the function it stands in: from a helper
// it would only leave the helper, and the test would go on.
#define SKIP_WITHOUT_HELP_FILE()                                                                   \
    if (!haveHelpFile())                                                                           \
        QSKIP("the help file was not built (no qhelpgenerator)");
#else
#define SKIP_WITHOUT_HELP_FILE() QSKIP("built without the Qt Help module");
#endif

// A failure here keeps all the test functions from running, including those that need no help
// file.
void TestHelpWindow::initTestCase()
{
    const QString binDir = qEnvironmentVariable("CARTOLAN_BIN_DIR");
    QVERIFY2(!binDir.isEmpty(), "CARTOLAN_BIN_DIR must name the program folder");
    m_helpFile = binDir + QStringLiteral("/cartolan.qhc");
}

void TestHelpWindow::helpFileLivesInProgramFolder()
{
    QCOMPARE(HelpWindow::helpFilePath(), QCoreApplication::applicationDirPath() + QStringLiteral("/cartolan.qhc"));
}

// The temporary folder is new and empty, so the file is certain to be missing when the window
// opens.
void TestHelpWindow::missingHelpFileIsReportedAndNotCreated()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString missing = dir.filePath(QStringLiteral("cartolan.qhc"));

    HelpWindow window(missing);
    window.showContents();

    QTextBrowser *browser = browserOf(window);
    QVERIFY(browser);
    QVERIFY2(browser->toPlainText().contains(QStringLiteral("Unable to find the help file.")),
             qPrintable(browser->toPlainText()));
    // The message shows the path with the platform's separators, so the expected path is converted
    // before it is searched for.
    QVERIFY(browser->toPlainText().contains(QDir::toNativeSeparators(missing)));
    // Qt Help can create a collection file that is absent when it opens one; an empty file left
    // behind would pass for a real one at the next start.
    QVERIFY(!QFileInfo::exists(missing));
}

void TestHelpWindow::opensAtContents()
{
    SKIP_WITHOUT_HELP_FILE();
    HelpWindow window(m_helpFile);
    window.showContents();

    QCOMPARE(tabsOf(window)->currentWidget()->objectName(), QStringLiteral("contentsTab"));
    QTextBrowser *browser = browserOf(window);
    QCOMPARE(browser->source().fileName(), QStringLiteral("index.html"));
    QVERIFY2(browser->toPlainText().contains(QStringLiteral("Getting started with Cartolan")),
             qPrintable(browser->toPlainText().left(200)));

    // The table of contents arrives in the background and then marks the page shown.
    QAbstractItemView *contents = viewOf(window, QStringLiteral("contentsView"));
    QVERIFY(contents);
    // rowCount() without a parent counts top-level entries only, so this number changes when the
    // help gains or loses a chapter at that level.
    QTRY_COMPARE(contents->model()->rowCount(), 9);
    QTRY_COMPARE(contents->currentIndex().data().toString(), QStringLiteral("Getting started"));
}

void TestHelpWindow::contentsEntryShowsItsPage()
{
    SKIP_WITHOUT_HELP_FILE();
    HelpWindow window(m_helpFile);
    window.showContents();
    // The click below is aimed by coordinates, which need a window that is shown and laid out.
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QAbstractItemView *contents = viewOf(window, QStringLiteral("contentsView"));
    QTRY_VERIFY(findRow(contents->model(), QStringLiteral("Sorting and finding")).isValid());
    const QModelIndex entry = findRow(contents->model(), QStringLiteral("Sorting and finding"));
    // A row scrolled out of sight has a rectangle outside the viewport, and the click would miss
    // it.
    contents->scrollTo(entry);
    // visualRect is in viewport coordinates, so the click goes to the viewport and not to the view
    // itself.
    QTest::mouseClick(contents->viewport(), Qt::LeftButton, {}, contents->visualRect(entry).center());

    QTextBrowser *browser = browserOf(window);
    QTRY_COMPARE(browser->source().fileName(), QStringLiteral("sorting.html"));
    QVERIFY(browser->toPlainText().contains(QStringLiteral("Find In Results List...")));
}

void TestHelpWindow::opensAtATopic()
{
    SKIP_WITHOUT_HELP_FILE();
    HelpWindow window(m_helpFile);
    window.showTopic(QStringLiteral("sources.html"));

    QVERIFY(window.isVisible());
    QCOMPARE(tabsOf(window)->currentWidget()->objectName(), QStringLiteral("contentsTab"));
    QTextBrowser *browser = browserOf(window);
    QCOMPARE(browser->source().fileName(), QStringLiteral("sources.html"));
    QVERIFY2(browser->toPlainText().contains(QStringLiteral("The three formats")),
             qPrintable(browser->toPlainText().left(200)));
    QAbstractItemView *contents = viewOf(window, QStringLiteral("contentsView"));
    QTRY_COMPARE(contents->currentIndex().data().toString(), QStringLiteral("Sources: searching real shops"));

    // A page with a heading, and a name that tries to leave the help, which shows nothing new.
    window.showTopic(QStringLiteral("sorting.html#prices"));
    // fileName() leaves out the part after '#', so this compares the page alone.
    QCOMPARE(browser->source().fileName(), QStringLiteral("sorting.html"));
    window.showTopic(QStringLiteral("file:///etc/passwd"));
    // Still the page of the call before, which shows that the refused name changed nothing.
    QCOMPARE(browser->source().fileName(), QStringLiteral("sorting.html"));
}

void TestHelpWindow::opensAtIndex()
{
    SKIP_WITHOUT_HELP_FILE();
    HelpWindow window(m_helpFile);
    window.showContents();
    // Called on a window already open at the contents, so the switch between the tabs is covered
    // too.
    window.showIndex();

    QCOMPARE(tabsOf(window)->currentWidget()->objectName(), QStringLiteral("indexTab"));
    QAbstractItemView *index = viewOf(window, QStringLiteral("indexView"));
    QVERIFY(index);
    // A lower bound and not an exact count, so that new keywords in the help do not break the
    // test.
    QTRY_VERIFY(index->model()->rowCount() > 50);
    QVERIFY(findRow(index->model(), QStringLiteral("Find It!")).isValid());
}

// Each row gives the text typed, the page expected and the heading on it; an empty anchor means
// the page opens without one. The typed texts differ from full index entries on purpose: "Find It"
// lacks the "!" of "Find It!".
void TestHelpWindow::indexKeywordShowsItsPage_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("anchor");

    QTest::newRow("menu command") << QStringLiteral("print setup") << QStringLiteral("printing.html")
                                  << QStringLiteral("setup");
    QTest::newRow("button caption") << QStringLiteral("Find It") << QStringLiteral("index.html")
                                    << QStringLiteral("first-search");
    QTest::newRow("beginning of a word") << QStringLiteral("dial") << QStringLiteral("dialup.html")
                                         << QString();
    QTest::newRow("small letters") << QStringLiteral("time limits") << QStringLiteral("categories.html")
                                   << QStringLiteral("time");
}

void TestHelpWindow::indexKeywordShowsItsPage()
{
    SKIP_WITHOUT_HELP_FILE();
    QFETCH(QString, typed);
    QFETCH(QString, page);
    QFETCH(QString, anchor);

    HelpWindow window(m_helpFile);
    window.showIndex();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QAbstractItemView *index = viewOf(window, QStringLiteral("indexView"));
    // Return can only pick an entry once the index has arrived.
    QTRY_VERIFY(index->model()->rowCount() > 0);

    auto *filter = window.findChild<QLineEdit *>(QStringLiteral("indexFilter"));
    QVERIFY(filter);
    // Sent key by key, so the filter also goes through each unfinished text, such as "d", "di" and
    // "dia" before "dial".
    QTest::keyClicks(filter, typed);
    QTest::keyClick(filter, Qt::Key_Return);

    QTextBrowser *browser = browserOf(window);
    QTRY_COMPARE(browser->source().fileName(), page);
    QCOMPARE(browser->source().fragment(), anchor);
}

void TestHelpWindow::linksInsidePagesStayInHelp_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("anchor");

    QTest::newRow("other page") << QStringLiteral("categories.html") << QStringLiteral("categories.html")
                                << QString();
    QTest::newRow("other page at a heading") << QStringLiteral("dialup.html#exit")
                                             << QStringLiteral("dialup.html") << QStringLiteral("exit");
    // Has no page name of its own, so it must be resolved against index.html, the page shown at
    // that time.
    QTest::newRow("heading of the same page") << QStringLiteral("#keys") << QStringLiteral("index.html")
                                              << QStringLiteral("keys");
}

void TestHelpWindow::linksInsidePagesStayInHelp()
{
    SKIP_WITHOUT_HELP_FILE();
    QFETCH(QString, link);
    QFETCH(QString, page);
    QFETCH(QString, anchor);

    HelpWindow window(m_helpFile);
    window.showContents();
    QTextBrowser *browser = browserOf(window);
    QCOMPARE(browser->source().fileName(), QStringLiteral("index.html"));

    // What the browser reports for a click on a link of the page.
    emit browser->anchorClicked(QUrl(link));

    // The link given has no scheme; qthelp here shows that it was resolved inside the help.
    QCOMPARE(browser->source().scheme(), QStringLiteral("qthelp"));
    QCOMPARE(browser->source().fileName(), page);
    QCOMPARE(browser->source().fragment(), anchor);
    QVERIFY(!browser->toPlainText().isEmpty());
}

// Qt Help reads the contents and the index in threads; a window closed before they are done
// must not take the engine away under them (this crashed now and then, more often on a busy
// machine, so it is tried a few times).
void TestHelpWindow::closedWhileStillReading()
{
    SKIP_WITHOUT_HELP_FILE();
    // Even rounds open the contents and odd rounds the index, ten of each. There is nothing to
    // compare: the test passes when no round crashes.
    for (int round = 0; round < 20; ++round) {
        auto window = std::make_unique<HelpWindow>(m_helpFile);
        if (round % 2)
            window->showIndex();
        else
            window->showContents();
        // One pass of the event loop lets the window begin its work without waiting for the
        // reading to end.
        QCoreApplication::processEvents();
        window.reset();
    }
}

QTEST_MAIN(TestHelpWindow)
#include "tst_helpwindow.moc"
