/*
 * Drives the main window's File menu from end to end: opening and saving results files, the status
 * text, printing, print setup and the dialogs in between. A typical test fills the result list,
 * puts a callback where a dialog would be run, triggers a menu action (or calls OpenFile or load),
 * then reads the list, the status text, the recorded messages and the files on disk. A callback
 * that returns an empty name or a rejected result plays the user's cancel. The callbacks belong to
 * the FileCommands object and the printer of the current window, so they are set after init has
 * built that window and before the action is triggered.
 */
#include "gui/appsettings.h"
#include "app/frmmain.h"
#include "gui/moduleloader.h"
#include "common/filesizelimit.h"
#include "common/programoutput.h"
#include "common/testoffer.h"
#include "files/gui/filecommands.h"
#include "print/printresults.h"
#include "print/printsupportprinter.h"
#include "files/resultsfile.h"
#include "results/resultlist.h"
#include "search/dialer.h"
#include "search/fakeadapter.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMarginsF>
#include <QMenu>
#include <QPageLayout>
#include <QPageSize>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

#include <sys/stat.h>

namespace {

// Titles of the failure messages. The file dialogs carry longer titles of their own, listed in
// fileDialogSetUp_data.
const QString kOpenTitle = QStringLiteral("Open Search Results");
const QString kSaveTitle = QStringLiteral("Save Search Results");

// The shop of the rows a test lists, unless it names other texts.
const TestOffer kShop = TestOffer().vendor("Shop").price("9.99").vendorUrl("http://shop.example/");

// A failed check in here returns from this helper, not from the test that called it, so the test
// is marked as failed but still runs on. The file is flushed and closed when the QFile goes out of
// scope, so the bytes are on disk once this returns.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
}

// One complete record of a results file.
QByteArray record(const char *item, const char *link)
{
    // Five lines, each ended by CR LF, in the order item, item link, vendor link, price, vendor.
    // The last three match kShop, so a kShop row with the same item and link must save to exactly
    // these bytes; saveKeepsWhatTheTargetIs relies on that.
    return QByteArray(item) + "\r\n" + link + "\r\nhttp://shop.example/\r\n9.99\r\nShop\r\n";
}

} // namespace

// Qt Test finds the private slots by name. initTestCase runs once, while init and cleanup run
// around every test and again around every data row, so no row sees the window or temporary folder
// of the row before. A slot ending in _data fills the table that the slot of the same name reads
// with QFETCH, and column names and types have to agree between the two.
class TestFileCommands : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void startState();
    void fileDialogSetUp_data();
    void fileDialogSetUp();
    void saveThenOpen_data();
    void saveThenOpen();
    void placeholderSavesAsEmptyFile();
    void savedNames_data();
    void savedNames();
    void dialogsStartInLastFolder();
    void openFailure_data();
    void openFailure();
    void saveFailure();
    void saveFailingAtTheEndKeepsOldFile();
    void saveKeepsWhatTheTargetIs_data();
    void saveKeepsWhatTheTargetIs();
    void openNonRegularFile_data();
    void openNonRegularFile();
    void largeFileReadUnderProgress_data();
    void largeFileReadUnderProgress();
    void startUpOpen();
    void statusAfterOpen_data();
    void statusAfterOpen();
    void saveEnabledOnMenuOpening_data();
    void saveEnabledOnMenuOpening();
    void print_data();
    void print();
    void printIgnoredWhilePrinting();
    void printSetupCancelled();
    void printerMarginsDefaultTo15mm();
    void printToPdfChosenInSetup();
    void printModuleMissing_data();
    void printModuleMissing();
    void realDialogsCancelled_data();
    void realDialogsCancelled();

private:
    // Looked up afresh at each call, because the object belongs to the window: once m_window is
    // replaced, a pointer taken earlier would dangle and callbacks set earlier are gone.
    FileCommands *commands() const { return m_window->findChild<FileCommands *>(); }
    // The print module's printer, which the test links.
    PrintSupportPrinter *printing() const { return static_cast<PrintSupportPrinter *>(commands()->resultsPrinter()); }
    // Only builds a name in the test's temporary folder. Nothing has to exist there, and some
    // tests use that on purpose, as with "missing/out.pdf".
    QString path(const QString &name) const { return m_dir->filePath(name); }

    // The window holds plain pointers to the prompts and the dialer. Members are destroyed in
    // reverse order of declaration, so m_window has to stay below these two to be gone before
    // them.
    std::unique_ptr<RecordingPrompts> m_prompts;
    std::unique_ptr<NullDialer> m_dialer;
    std::unique_ptr<frmMain> m_window;
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestFileCommands::initTestCase()
{
    // A documents folder of the test's own (named in the test's configuration folder, as the
    // desktop names it), where the dialogs start before any results file was used.
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    // The sibling of the configuration folder: a configuration folder of /x/config gives
    // /x/documents.
    const QString documents = QFileInfo(config).absolutePath() + QStringLiteral("/documents");
    QVERIFY(QDir().mkpath(config) && QDir().mkpath(documents));
    writeFile(config + QStringLiteral("/user-dirs.dirs"), "XDG_DOCUMENTS_DIR=\"" + QFile::encodeName(documents) + "\"\n");
    // Proves that Qt picked up the file just written. Otherwise the tests of the starting folder
    // would compare against some other documents folder.
    QCOMPARE(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation), documents);
}

void TestFileCommands::init()
{
    // The folder of the last results file is kept in the settings and would pass from one test to
    // the next. It is cleared before the window is built, so each test starts as if no results
    // file had been used.
    AppSettings::writeValue(AppSettings::kWindowSection, AppSettings::kResultsFolder, QString());
    m_prompts = std::make_unique<RecordingPrompts>();
    m_dialer = std::make_unique<NullDialer>();
    // The prompts and the dialer have to exist first, since the window is given their raw
    // pointers. The old ones can be replaced above because cleanup has already destroyed the
    // window that used them.
    m_window = std::make_unique<frmMain>(m_prompts.get(), m_dialer.get());
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(commands());
}

void TestFileCommands::cleanup()
{
    // The window goes first, while the folder its files lie in still exists. The prompts and the
    // dialer stay until the next init replaces them.
    m_window.reset();
    m_dir.reset();
}

void TestFileCommands::startState()
{
    // Enabled before the menu ever opened, so the shortcuts work from the start.
    for (const char *name : {"mnuFOpen", "mnuFSave", "mnuFPrint", "mnuFPrintSetup"})
        QVERIFY2(m_window->findChild<QAction *>(QLatin1String(name))->isEnabled(), name);
}

void TestFileCommands::fileDialogSetUp_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("acceptMode");
    QTest::addColumn<int>("fileMode");

    QTest::newRow("open") << QStringLiteral("mnuFOpen") << QStringLiteral("Open Cartolan Search Results")
                          << int(QFileDialog::AcceptOpen) << int(QFileDialog::ExistingFile);
    QTest::newRow("save") << QStringLiteral("mnuFSave") << QStringLiteral("Save Cartolan Search Results")
                          << int(QFileDialog::AcceptSave) << int(QFileDialog::AnyFile);
}

// The dialog is set up as the command needs it, and cancelling it changes nothing.
void TestFileCommands::fileDialogSetUp()
{
    QFETCH(QString, action);
    QFETCH(QString, title);
    QFETCH(int, acceptMode);
    QFETCH(int, fileMode);

    // A row to lose: the count at the end shows that cancelling neither cleared nor replaced the
    // list.
    m_window->results()->append(kShop.item("Kept").url("http://a/1").row());
    int shown = 0;
    QString shownTitle;
    int shownAcceptMode = -1;
    int shownFileMode = -1;
    QString folder;
    QStringList filters;
    QString suffix;
    bool confirmsOverwrite = false;
    // The callback only copies values out, and the comparisons wait until the action has returned.
    // QCOMPARE leaves a function with a plain return, which does not fit a callback that has to
    // return a QString.
    commands()->execFileDialog = [&](QFileDialog &dialog) {
        ++shown;
        shownTitle = dialog.windowTitle();
        shownAcceptMode = dialog.acceptMode();
        shownFileMode = dialog.fileMode();
        folder = dialog.directory().absolutePath();
        filters = dialog.nameFilters();
        suffix = dialog.defaultSuffix();
        confirmsOverwrite = !dialog.testOption(QFileDialog::DontConfirmOverwrite);
        return QString();
    };
    m_window->findChild<QAction *>(action)->trigger();

    QCOMPARE(shownTitle, title);
    QCOMPARE(shownAcceptMode, acceptMode);
    QCOMPARE(shownFileMode, fileMode);
    // Never a results file yet: the documents folder, not the program's (read-only once
    // installed).
    QCOMPARE(folder, QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)).absolutePath());
    // Guards the comparison above: if the documents folder and the program folder were the same,
    // that comparison would prove nothing.
    QVERIFY(folder != QDir(frmMain::programFolder()).absolutePath());
    QCOMPARE(filters, QStringList{QStringLiteral("Cartolan Search Results (*.cxr *.CXR)")});
    // The suffix has no dot, as Qt expects it. Only the save dialog has one; for opening it must
    // stay empty.
    QCOMPARE(suffix, acceptMode == QFileDialog::AcceptSave ? QStringLiteral("cxr") : QString());
    // Checked for both dialogs, though it matters to the save: the dialog itself has to ask before
    // an existing file is chosen.
    QVERIFY(confirmsOverwrite);
    QCOMPARE(shown, 1);
    QCOMPARE(m_window->results()->count(), 1);
    QCOMPARE(m_prompts->messages.size(), 0);
}

void TestFileCommands::saveThenOpen_data()
{
    QTest::addColumn<QList<ResultRow>>("rows");

    // The item links within one list have to differ, because opening refuses a file that repeats
    // one (see openFailure_data). The same row set is both what is saved and what is expected
    // back.
    QTest::newRow("empty list") << QList<ResultRow>();
    QTest::newRow("one row") << QList<ResultRow>{kShop.item("Red truck").url("http://a/1").row()};
    QTest::newRow("empty fields, accents, price with sign")
        << QList<ResultRow>{
               kShop.item("Caf\u00e9 cup").url("http://a/2").price("$4.50").vendor(QString()).vendorUrl(QString())
                   .row(),
               kShop.item(QString()).url("http://a/3").price(QString()).vendor("Na\u00efve Shop").row(),
               kShop.item("Blue truck").url("http://a/4").row()};
}

// Saving through the menu and opening the file again gives the same rows in the same order;
// the name typed without extension gets ".cxr".
void TestFileCommands::saveThenOpen()
{
    QFETCH(QList<ResultRow>, rows);

    for (const ResultRow &row : rows)
        QVERIFY(m_window->results()->append(row) >= 0);
    QString file = path(QStringLiteral("saved"));
    // The name is captured by reference, so one callback serves both commands: the save is given
    // "saved", and after the suffix is added to the variable below, the open is given "saved.cxr".
    commands()->execFileDialog = [&](QFileDialog &) { return file; };

    m_window->findChild<QAction *>(QStringLiteral("mnuFSave"))->trigger();
    // The typed name itself must not appear on disk; otherwise the save would have left two files,
    // or one without its extension.
    QVERIFY(!QFile::exists(file));
    file += QStringLiteral(".cxr");
    QVERIFY(QFile::exists(file));

    // The list gets different content before the open, so that the final comparison can pass only
    // if the rows came from the file. The extra row also shows that opening replaces the list and
    // does not add to it.
    m_window->results()->clear();
    m_window->results()->append(kShop.item("Replaced").url("http://other/").row());
    m_window->findChild<QAction *>(QStringLiteral("mnuFOpen"))->trigger();

    QCOMPARE(m_window->results()->rows(), rows);
    QCOMPARE(m_prompts->messages.size(), 0);
}

// Ctrl+S while the list holds only a search's "No items found" row (the menu never opened,
// so the command is still enabled): the file is empty, and opening it loads nothing.
void TestFileCommands::placeholderSavesAsEmptyFile()
{
    // The list now shows one row, but it is a notice and not an offer. Were it written as a
    // record, the file would not be empty and the open below would bring the notice back as an
    // offer.
    m_window->results()->addPlaceholder();
    const QString file = path(QStringLiteral("nothing.cxr"));
    commands()->execFileDialog = [&](QFileDialog &) { return file; };

    m_window->findChild<QAction *>(QStringLiteral("mnuFSave"))->trigger();

    QFile saved(file);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), QByteArray());
    m_window->findChild<QAction *>(QStringLiteral("mnuFOpen"))->trigger();
    QCOMPARE(m_window->results()->count(), 0);
    // The file is named without its folder, and an empty file counts as a successful load of 0
    // items.
    QCOMPARE(m_window->statusText(), QStringLiteral("0 item(s) loaded from nothing.cxr"));
    QCOMPARE(m_prompts->messages.size(), 0);
}

void TestFileCommands::savedNames_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("saved");
    // The extension is added only where the file name has none. A lone final dot is used up and
    // not doubled, capitals are kept as typed, and a foreign extension is respected. In the last
    // row the dot belongs to the folder "my.lists", so it must not pass for an extension of
    // "gifts".
    QTest::newRow("no extension") << QStringLiteral("gifts") << QStringLiteral("gifts.cxr");
    QTest::newRow("ends with a dot") << QStringLiteral("gifts.") << QStringLiteral("gifts.cxr");
    QTest::newRow("our extension") << QStringLiteral("gifts.cxr") << QStringLiteral("gifts.cxr");
    QTest::newRow("in capitals") << QStringLiteral("GIFTS.CXR") << QStringLiteral("GIFTS.CXR");
    QTest::newRow("another extension") << QStringLiteral("gifts.txt") << QStringLiteral("gifts.txt");
    QTest::newRow("dotted folder, no extension") << QStringLiteral("my.lists/gifts") << QStringLiteral("my.lists/gifts.cxr");
}

// What name a typed name is saved under; the dialogs then start in the folder it went to.
void TestFileCommands::savedNames()
{
    QFETCH(QString, typed);
    QFETCH(QString, saved);
    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("my.lists")));
    m_window->results()->append(kShop.item("Kept").url("http://a/1").row());
    commands()->execFileDialog = [&](QFileDialog &) { return path(typed); };
    m_window->findChild<QAction *>(QStringLiteral("mnuFSave"))->trigger();
    QCOMPARE(m_prompts->messages.size(), 0);
    QVERIFY(QFile::exists(path(saved)));
    // Counts the files in both folders a name can lead to. One in total means that no second file
    // was left under the typed name or in the wrong folder.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files).size() + QDir(path(QStringLiteral("my.lists"))).entryList(QDir::Files).size(), 1);

    QString folder;
    commands()->execFileDialog = [&](QFileDialog &dialog) {
        folder = dialog.directory().absolutePath();
        return QString();
    };
    // The save has to move the starting folder of both dialogs, not just its own. For
    // "my.lists/gifts" that is the subfolder; for the other rows it is the test folder.
    for (const char *command : {"mnuFOpen", "mnuFSave"}) {
        m_window->findChild<QAction *>(QLatin1String(command))->trigger();
        QCOMPARE(folder, QFileInfo(path(saved)).absolutePath());
    }
}

// The folder of a results file opened is where the next dialog starts, in a later run too; a
// kept folder that has gone leaves the documents folder.
void TestFileCommands::dialogsStartInLastFolder()
{
    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("lists")));
    const QString file = path(QStringLiteral("lists/old.cxr"));
    writeFile(file, record("Card", "http://a/1"));
    // The file is opened without a dialog, so the remembered folder has to come from the opening
    // itself and not from a choice made in a dialog.
    m_window->OpenFile(file);
    QCOMPARE(m_window->results()->count(), 1);

    QString folder;
    // A second window stands for the later run. The callback is set after this swap, since
    // commands() has to find the object of the new window; the earlier object is destroyed with
    // the old one.
    m_window = std::make_unique<frmMain>(m_prompts.get(), m_dialer.get());
    commands()->execFileDialog = [&](QFileDialog &dialog) {
        folder = dialog.directory().absolutePath();
        return QString();
    };
    m_window->findChild<QAction *>(QStringLiteral("mnuFOpen"))->trigger();
    QCOMPARE(folder, path(QStringLiteral("lists")));

    // The settings are not touched here: the folder vanishes from disk while its name may still be
    // remembered, and the next dialog has to notice that by itself.
    QVERIFY(QDir(path(QStringLiteral("lists"))).removeRecursively());
    m_window->findChild<QAction *>(QStringLiteral("mnuFOpen"))->trigger();
    QCOMPARE(folder, QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)).absolutePath());
}

void TestFileCommands::openFailure_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("failure"); // empty: the file opens

    const QString pastEnd = QStringLiteral("The file ends in the middle of an offer");
    // A record is five lines, so seven lines are one whole record and two lines of the next.
    QTest::newRow("seven lines") << record("One", "http://a/1") + "Two\r\nhttp://a/2\r\n" << pastEnd;
    QTest::newRow("blank line after last record") << record("One", "http://a/1") + "\r\n" << pastEnd;
    QTest::newRow("repeated item link")
        << record("One", "http://a/1") + record("Two", "http://a/2") + record("Again", "http://a/1")
        << QStringLiteral("Line 12 repeats the item link of an earlier offer");
    QTest::newRow("overlong line")
        << record("One", "http://a/1") + QByteArray(70 * 1024, 'x') + "\r\n"
        << QStringLiteral("Line 6 is longer than 64 KiB");
    // No lines means no incomplete record, so this is a valid file with 0 offers.
    QTest::newRow("empty file") << QByteArray() << QString();
}

// A failure names the problem in words and the file without its folder, and leaves the list
// and the status exactly as they were: nothing read before the failure gets in.
void TestFileCommands::openFailure()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, failure);

    const QString file = path(QStringLiteral("broken.cxr"));
    writeFile(file, content);
    // Two rows, so that the comparison after a failure also covers their order. Neither is in the
    // broken files, so a row read before the failure would show up.
    const QList<ResultRow> before{kShop.item("Old").url("http://old/").row(),
                                  kShop.item("Older").url("http://older/").row()};
    for (const ResultRow &row : before)
        m_window->results()->append(row);
    m_window->setStatusText(QStringLiteral("2 item(s) found"));

    m_window->OpenFile(file);

    // The row that opens: the two earlier rows have to be gone, because a file without offers
    // still replaces the list.
    if (failure.isEmpty()) {
        QCOMPARE(m_window->results()->count(), 0);
        QCOMPARE(m_prompts->messages.size(), 0);
        return;
    }
    QCOMPARE(m_window->results()->rows(), before);
    QCOMPARE(m_window->statusText(), QStringLiteral("2 item(s) found"));
    QCOMPARE(m_prompts->messages.size(), 1);
    const RecordingPrompts::Message &message = m_prompts->messages.first();
    QCOMPARE(message.icon, UserPrompts::Icon::Critical);
    QCOMPARE(message.title, kOpenTitle);
    QCOMPARE(message.text, QStringLiteral("Unable to open search results from broken.cxr\r\n\r\n") + failure);
}

void TestFileCommands::saveFailure()
{
    m_window->results()->append(kShop.item("One").url("http://a/1").row());
    // The folder "missing" is not created, so the file cannot be created either.
    const QString file = path(QStringLiteral("missing/results.cxr"));
    commands()->execFileDialog = [&](QFileDialog &) { return file; };

    m_window->findChild<QAction *>(QStringLiteral("mnuFSave"))->trigger();

    // The reason is taken from a second, direct save of the same rows to the same place, so the
    // test does not fix wording that may come from the system. The check further down that the
    // description is not empty keeps both from agreeing on no reason at all.
    ResultsFileError expected;
    QVERIFY(!saveResults(m_window->results()->rows(), file, &expected));
    QCOMPARE(m_prompts->messages.size(), 1);
    const RecordingPrompts::Message &message = m_prompts->messages.first();
    QCOMPARE(message.icon, UserPrompts::Icon::Critical);
    QCOMPARE(message.title, kSaveTitle);
    QCOMPARE(message.text, QStringLiteral("Unable to save search results in results.cxr\r\n\r\n") + expected.text());
    QVERIFY(!expected.description.isEmpty());
    QCOMPARE(m_window->results()->count(), 1);
}

// The disk fills up only as the last buffered bytes go out: the save still reports its
// failure, and the file saved before is kept whole.
void TestFileCommands::saveFailingAtTheEndKeepsOldFile()
{
    const QString file = path(QStringLiteral("results.cxr"));
    // The old file is 100 records of 52 bytes, 5200 in all, and the 100 new rows come to 5480.
    // Both are well past the limit of 1024 bytes, so neither a cut-off old file nor a partly
    // written new one could match the final comparison.
    const QByteArray old = record("Old", "http://old/").repeated(100);
    writeFile(file, old);
    for (int i = 0; i < 100; ++i)
        m_window->results()->append(
            kShop.item(QStringLiteral("Row %1").arg(i)).url(QStringLiteral("http://a/%1").arg(i)).row());
    commands()->execFileDialog = [&](QFileDialog &) { return file; };

    {
        // The block keeps the limit to the save alone. The old file has to be written before it
        // starts, and the checks run after it has ended.
        FileSizeLimit disk(1024);
        QVERIFY(disk.isSet());
        m_window->findChild<QAction *>(QStringLiteral("mnuFSave"))->trigger();
    }

    QCOMPARE(m_prompts->messages.size(), 1);
    const RecordingPrompts::Message &message = m_prompts->messages.first();
    QCOMPARE(message.icon, UserPrompts::Icon::Critical);
    QCOMPARE(message.title, kSaveTitle);
    // Only the start is compared: the reason that follows is left open.
    QVERIFY2(message.text.startsWith(QStringLiteral("Unable to save search results in results.cxr\r\n\r\n")),
             qPrintable(message.text));
    QFile kept(file);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), old);
}

void TestFileCommands::saveKeepsWhatTheTargetIs_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("failure"); // empty: saved

    QTest::newRow("FIFO without a reader fails at once") << QStringLiteral("fifo") << QStringLiteral("5: No reader");
    QTest::newRow("file with a second hard link is written in place") << QStringLiteral("link") << QString();
}

// The window's Save never waits on a FIFO nobody reads, and a file it overwrites stays the
// same file, its other names included.
void TestFileCommands::saveKeepsWhatTheTargetIs()
{
    QFETCH(QString, target);
    QFETCH(QString, failure);

    const QString file = path(QStringLiteral("results.cxr"));
    const QString other = path(QStringLiteral("other.cxr"));
    const QByteArray name = QFile::encodeName(file);
    if (target == QLatin1String("fifo")) {
        // Opening a FIFO for writing normally blocks until someone reads it. A save that did so
        // would hang the test here, so that it ends at all is part of the check.
        QCOMPARE(::mkfifo(name.constData(), 0600), 0);
    } else {
        writeFile(file, record("Old", "http://old/"));
        // A second name for the same file. A save that wrote a new file and renamed it over the
        // target would leave the old record under other.cxr, which the comparison of both names
        // below would show.
        QCOMPARE(::link(name.constData(), QFile::encodeName(other).constData()), 0);
    }
    m_window->results()->append(kShop.item("One").url("http://a/1").row());
    commands()->execFileDialog = [&](QFileDialog &) { return file; };

    m_window->findChild<QAction *>(QStringLiteral("mnuFSave"))->trigger();

    if (failure.isEmpty()) {
        QCOMPARE(m_prompts->messages.size(), 0);
        for (const QString &name : {file, other}) {
            QFile saved(name);
            QVERIFY(saved.open(QIODevice::ReadOnly));
            QCOMPARE(saved.readAll(), record("One", "http://a/1"));
        }
        return;
    }
    QCOMPARE(m_prompts->messages.size(), 1);
    QCOMPARE(m_prompts->messages.first().title, kSaveTitle);
    QCOMPARE(m_prompts->messages.first().text,
             QStringLiteral("Unable to save search results in results.cxr\r\n\r\n") + failure);
}

void TestFileCommands::openNonRegularFile_data()
{
    QTest::addColumn<QString>("file"); // empty: a FIFO or folder made in the test folder
    QTest::addColumn<bool>("fifo");
    QTest::addColumn<bool>("commandLine");

    // /dev/zero has neither an end nor a line break, so reading it as a results file would not
    // finish. It is used as it stands; the rows with an empty name have their source made by the
    // test.
    QTest::newRow("endless device from the menu") << QStringLiteral("/dev/zero") << false << false;
    QTest::newRow("endless device on the command line") << QStringLiteral("/dev/zero") << false << true;
    QTest::newRow("FIFO without a writer from the menu") << QString() << true << false;
    QTest::newRow("FIFO without a writer on the command line") << QString() << true << true;
    QTest::newRow("folder from the menu") << QString() << false << false;
    QTest::newRow("folder on the command line") << QString() << false << true;
}

// Only a regular file is read: anything else is named in the open failure message, without
// waiting on it, and the list keeps its rows.
void TestFileCommands::openNonRegularFile()
{
    QFETCH(QString, file);
    QFETCH(bool, fifo);
    QFETCH(bool, commandLine);

    if (file.isEmpty()) {
        file = path(QStringLiteral("source"));
        const QByteArray name = QFile::encodeName(file);
        // Both calls return 0 on success. The name "source" is the same for either kind, and the
        // message below is expected to show it.
        QVERIFY(fifo ? ::mkfifo(name.constData(), 0600) == 0 : ::mkdir(name.constData(), 0700) == 0);
    }
    m_window->results()->append(kShop.item("Old").url("http://old/").row());
    commands()->execFileDialog = [&](QFileDialog &) { return file; };

    // Both ways in have to refuse the source alike: load takes the name directly, while the menu
    // gets it from the callback set above.
    if (commandLine)
        m_window->load(file);
    else
        m_window->findChild<QAction *>(QStringLiteral("mnuFOpen"))->trigger();

    QCOMPARE(m_window->results()->count(), 1);
    QCOMPARE(m_window->results()->row(0).text, QStringLiteral("Old"));
    QCOMPARE(m_prompts->messages.size(), 1);
    const RecordingPrompts::Message &message = m_prompts->messages.first();
    QCOMPARE(message.icon, UserPrompts::Icon::Critical);
    QCOMPARE(message.title, kOpenTitle);
    // The folder is left out of the message, so /dev/zero appears as "zero". The words after the
    // number may differ between a device, a FIFO and a folder and are not compared.
    QVERIFY2(message.text.startsWith(QStringLiteral("Unable to open search results from ")
                                     + QFileInfo(file).fileName() + QStringLiteral("\r\n\r\n5: ")),
             qPrintable(message.text));
}

// A file named on the command line is opened by the load; a failure names that file.
void TestFileCommands::largeFileReadUnderProgress_data()
{
    QTest::addColumn<bool>("cancel");
    QTest::newRow("read to the end") << false;
    QTest::newRow("cancelled") << true;
}

// A file of several read steps shows a progress dialog with Cancel while it is read (the
// window's events run meanwhile); Cancel keeps the list and the status as they were, and
// says nothing more.
void TestFileCommands::largeFileReadUnderProgress()
{
    QFETCH(bool, cancel);
    QByteArray bytes;
    // A record here is 52 bytes plus the digits of its number, so 53 for number 5 and 55 for
    // number 100. Dividing by 60 therefore gives a file a little shorter than three read steps but
    // longer than two, enough for the reading to pause in between.
    const int count = 3 * ResultsFile::kReadStepBytes / 60;
    // The running number keeps the item links apart, since a repeated link would make the open
    // fail.
    for (int i = 0; i < count; ++i)
        bytes += record("Offer", QByteArray("http://a/" + QByteArray::number(i)).constData());
    const QString file = path(QStringLiteral("large.cxr"));
    writeFile(file, bytes);
    m_window->results()->append(kShop.item("Old").url("http://old/").row());
    m_window->setStatusText(QStringLiteral("Ready"));
    // Without a delay the dialog shows at once; otherwise a fast machine could finish reading
    // before it appeared.
    commands()->openProgressDelayMs = 0;
    QString label;
    bool modal = false;
    bool eventsRan = false;
    // The timer can fire only when events are processed, and nothing does that between here and
    // the checks except the reading itself. So eventsRan proves that the window stays alive during
    // the read, and this one call is the moment at which the dialog is inspected and, if asked
    // for, cancelled. The locals captured by reference outlive it because OpenFile returns only
    // after the reading.
    QTimer::singleShot(0, m_window.get(), [&] {
        eventsRan = true;
        if (auto *progress = m_window->findChild<QProgressDialog *>()) {
            label = progress->labelText();
            modal = progress->isVisible() && progress->windowModality() != Qt::NonModal;
            if (cancel)
                progress->cancel();
        }
    });

    m_window->OpenFile(file);

    QVERIFY(eventsRan);
    QCOMPARE(label, QStringLiteral("Reading large.cxr..."));
    QVERIFY(modal);
    // The dialog must be deleted and not just hidden, or each large file would leave another child
    // in the window.
    QVERIFY(!m_window->findChild<QProgressDialog *>());
    QCOMPARE(m_prompts->messages.size(), 0);
    if (cancel) {
        // The one row is the old one. Offers read before the cancel are dropped, as with a failed
        // open.
        QCOMPARE(m_window->results()->count(), 1);
        QCOMPARE(m_window->statusText(), QStringLiteral("Ready"));
    } else {
        QCOMPARE(m_window->results()->count(), count);
        QCOMPARE(m_window->statusText(), QStringLiteral("%1 item(s) loaded from large.cxr").arg(count));
    }
}

void TestFileCommands::startUpOpen()
{
    const QString file = path(QStringLiteral("start up.cxr"));
    // The first record is complete and the second has only its item line. The list must stay empty
    // all the same, so the complete record is not taken over on its own. The file name holds a
    // space, which has to come through into the message.
    writeFile(file, record("One", "http://a/1") + "Two\r\n");

    m_window->load(file);

    QCOMPARE(m_window->results()->count(), 0);
    QCOMPARE(m_prompts->messages.size(), 1);
    QCOMPARE(m_prompts->messages.first().title, kOpenTitle);
    QCOMPARE(m_prompts->messages.first().text,
             QStringLiteral("Unable to open search results from start up.cxr\r\n\r\n"
                            "The file ends in the middle of an offer"));
}

void TestFileCommands::statusAfterOpen_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("status");

    const QByteArray two = record("One", "http://a/1") + record("Two", "http://a/2");
    QTest::newRow("open command") << QStringLiteral("menu") << two
                                  << QStringLiteral("2 item(s) loaded from results.cxr");
    QTest::newRow("command line") << QStringLiteral("command line") << two
                                  << QStringLiteral("2 item(s) loaded from results.cxr");
    QTest::newRow("empty file") << QStringLiteral("menu") << QByteArray()
                                << QStringLiteral("0 item(s) loaded from results.cxr");
    // The open fails, so the status set before it has to stay.
    QTest::newRow("file ending inside a record")
        << QStringLiteral("menu") << record("One", "http://a/1") + "Two\r\n"
        << QStringLiteral("0 item(s) found");
}

// The status bar tells what the list now holds instead of the last search's count.
void TestFileCommands::statusAfterOpen()
{
    QFETCH(QString, how);
    QFETCH(QByteArray, content);
    QFETCH(QString, status);

    const QString file = path(QStringLiteral("results.cxr"));
    writeFile(file, content);
    // The word "found" tells the old text from a load's "loaded from", even for the empty file
    // where both counts are 0.
    m_window->setStatusText(QStringLiteral("0 item(s) found"));
    if (how == QLatin1String("command line")) {
        m_window->load(file);
    } else {
        commands()->execFileDialog = [&](QFileDialog &) { return file; };
        m_window->findChild<QAction *>(QStringLiteral("mnuFOpen"))->trigger();
    }

    QCOMPARE(m_window->statusText(), status);
}

void TestFileCommands::saveEnabledOnMenuOpening_data()
{
    QTest::addColumn<QList<ResultRow>>("rows");
    QTest::addColumn<bool>("placeholderLast");
    QTest::addColumn<bool>("enabled");

    const QList<ResultRow> one{kShop.item("One").url("http://a/1").row()};
    QTest::newRow("empty list") << QList<ResultRow>() << false << false;
    QTest::newRow("placeholder only") << QList<ResultRow>() << true << false;
    QTest::newRow("rows") << one << false << true;
    // One offer is enough to save, with a placeholder after it or not; only a list without offers
    // disables the command.
    QTest::newRow("placeholder not first") << one << true << true;
}

void TestFileCommands::saveEnabledOnMenuOpening()
{
    QFETCH(QList<ResultRow>, rows);
    QFETCH(bool, placeholderLast);
    QFETCH(bool, enabled);

    for (const ResultRow &row : rows)
        m_window->results()->append(row);
    if (placeholderLast)
        m_window->results()->addPlaceholder();
    QAction *save = m_window->findChild<QAction *>(QStringLiteral("mnuFSave"));
    // Starts from the opposite of the expected state, so the test passes only if opening the menu
    // really sets the command. With an expected true it starts as false, and the other way round.
    save->setEnabled(!enabled);

    // The signal is sent by hand, which runs the same handlers as opening the menu without putting
    // it on screen.
    emit m_window->findChild<QMenu *>(QStringLiteral("mnuFile"))->aboutToShow();

    QCOMPARE(save->isEnabled(), enabled);
    for (const char *other : {"mnuFOpen", "mnuFPrint", "mnuFPrintSetup", "mnuFExit"})
        QVERIFY2(m_window->findChild<QAction *>(QLatin1String(other))->isEnabled(), other);
}

void TestFileCommands::print_data()
{
    QTest::addColumn<int>("dialogResult");
    QTest::addColumn<bool>("folderExists");
    QTest::addColumn<QString>("message");

    QTest::newRow("accepted") << int(QDialog::Accepted) << true << QString();
    QTest::newRow("dialog cancelled") << int(QDialog::Rejected) << true
                                      << PrintResultsError::dialogCancelled().text();
    // The dialog is accepted, but the output goes to a folder that does not exist, so the failure
    // comes from starting the document and not from the user.
    QTest::newRow("printer cannot start")
        << int(QDialog::Accepted) << false
        << QStringLiteral("482: The printer could not start the document");
}

void TestFileCommands::print()
{
    QFETCH(int, dialogResult);
    QFETCH(bool, folderExists);
    QFETCH(QString, message);

    m_window->results()->append(kShop.item("Red truck").url("http://a/1").row());
    // An offer and a placeholder make two rows; the count of 2 after printing shows that the list
    // is left alone.
    m_window->results()->addPlaceholder();
    const QString pdf = path(folderExists ? QStringLiteral("out.pdf") : QStringLiteral("missing/out.pdf"));
    // The printer is set up directly before the command runs, with a PDF file as its output, so no
    // real printer is needed. The test relies on the command using this same object, which the
    // comparison of dialogPrinter with its address confirms.
    QPrinter &printer = printing()->printer();
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    int shown = 0;
    QPrinter *dialogPrinter = nullptr;
    QAbstractPrintDialog::PrintDialogOptions options;
    printing()->execPrintDialog = [&](QPrintDialog &dialog) {
        ++shown;
        dialogPrinter = dialog.printer();
        options = dialog.options();
        return dialogResult;
    };

    m_window->findChild<QAction *>(QStringLiteral("mnuFPrint"))->trigger();

    QCOMPARE(shown, 1);
    QCOMPARE(dialogPrinter, &printer);
#ifdef Q_OS_WIN
    QVERIFY(!options.testFlag(QAbstractPrintDialog::PrintToFile));
#else
    // Qt's dialog lists its PDF printer under this option; it must stay offered.
    QVERIFY(options.testFlag(QAbstractPrintDialog::PrintToFile));
#endif
    QVERIFY(!options.testFlag(QAbstractPrintDialog::PrintSelection));
    QVERIFY(!options.testFlag(QAbstractPrintDialog::PrintPageRange));
    QCOMPARE(m_window->results()->count(), 2);
    if (message.isEmpty()) {
        QCOMPARE(m_prompts->messages.size(), 0);
        QFile out(pdf);
        QVERIFY(out.open(QIODevice::ReadOnly));
        QVERIFY(out.size() > 0);
        // A PDF file starts with these five bytes, so this shows that a document was written and
        // not just a file created.
        QVERIFY(out.read(5) == "%PDF-");
        return;
    }
    // Neither a cancel nor a failed start may leave a file behind. A cancelled print is reported
    // like an error, unlike a cancelled setup (see printSetupCancelled).
    QVERIFY(!QFile::exists(pdf));
    QCOMPARE(m_prompts->messages.size(), 1);
    const RecordingPrompts::Message &shownMessage = m_prompts->messages.first();
    QCOMPARE(shownMessage.icon, UserPrompts::Icon::Warning);
    QCOMPARE(shownMessage.title, QStringLiteral("Print Error"));
    QCOMPARE(shownMessage.text, QStringLiteral("Could not print results\r\n") + message);
}

// A print or setup command arriving while a printout runs must not touch its printer.
void TestFileCommands::printIgnoredWhilePrinting()
{
    printing()->printer().setOutputFormat(QPrinter::PdfFormat);
    printing()->printer().setOutputFileName(path(QStringLiteral("out.pdf")));
    int printDialogs = 0;
    int setupDialogs = 0;
    printing()->execPrintSetupDialog = [&](QPrintDialog &) {
        ++setupDialogs;
        return int(QDialog::Rejected);
    };
    // Both commands are triggered from inside the first print's dialog, while that print is still
    // under way. If the inner print were not ignored, it would call this callback again, which
    // would trigger another print, without end.
    printing()->execPrintDialog = [&](QPrintDialog &) {
        ++printDialogs;
        m_window->findChild<QAction *>(QStringLiteral("mnuFPrint"))->trigger();
        m_window->findChild<QAction *>(QStringLiteral("mnuFPrintSetup"))->trigger();
        return int(QDialog::Accepted);
    };

    m_window->findChild<QAction *>(QStringLiteral("mnuFPrint"))->trigger();

    QCOMPARE(printDialogs, 1);
    QCOMPARE(setupDialogs, 0);
    // The two inner commands are dropped silently, and the outer print still finishes without an
    // error.
    QCOMPARE(m_prompts->messages.size(), 0);
}

// Qt's print dialog changes the printer while the user goes through its choices; a cancel
// puts the earlier choice back.
void TestFileCommands::printSetupCancelled()
{
    QPrinter &printer = printing()->printer();
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString kept = path(QStringLiteral("kept.pdf"));
    printer.setOutputFileName(kept);
    // A copy of the layout, taken before the callback changes the printer, to compare with
    // afterwards.
    const QPageLayout before = printer.pageLayout();
    int shown = 0;
    QPrinter *dialogPrinter = nullptr;
    printing()->execPrintSetupDialog = [&](QPrintDialog &dialog) {
        ++shown;
        dialogPrinter = dialog.printer();
        // Plays a user who picks another file and an A5 landscape page and then cancels. The
        // changes go straight into the shared printer, so the rejected result alone does not undo
        // them; the command has to put the earlier state back.
        dialog.printer()->setOutputFileName(path(QStringLiteral("browsed.pdf")));
        dialog.printer()->setPageLayout(QPageLayout(QPageSize(QPageSize::A5), QPageLayout::Landscape, QMarginsF()));
        return int(QDialog::Rejected);
    };

    m_window->findChild<QAction *>(QStringLiteral("mnuFPrintSetup"))->trigger();

    QCOMPARE(shown, 1);
    QCOMPARE(dialogPrinter, &printer);
    QVERIFY(printer.pageLayout().isEquivalentTo(before));
    QCOMPARE(printer.outputFormat(), QPrinter::PdfFormat);
    QCOMPARE(printer.outputFileName(), kept);
    QCOMPARE(m_prompts->messages.size(), 0);
}

// Qt's default margins (about 10 points) are narrower than many printers can print on.
void TestFileCommands::printerMarginsDefaultTo15mm()
{
    // Asked for in millimetres, whatever unit the layout itself is kept in.
    const QMarginsF margins = printing()->printer().pageLayout().margins(QPageLayout::Millimeter);
    QCOMPARE(margins, QMarginsF(15, 15, 15, 15));
}

// The user picks Qt's PDF printer, a file and a page in "Print Setup..."; "Print Results"
// offers the same choice and prints there. The dialogs are the real ones, driven through
// their controls as the user would.

void TestFileCommands::printToPdfChosenInSetup()
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty())
        QSKIP("pdftotext and pdfinfo (poppler-utils) are needed to read the printout");

    m_window->results()->append(kShop.item("Red truck").url("http://a/1").row());
    m_window->results()->append(
        kShop.item("Blue truck").url("http://a/2").price("$4.50").vendor("Toy Barn").row());
    const QString pdf = path(QStringLiteral("chosen.pdf"));
    QStringList setupChoices;
    QString setupTitle;
    QString setupAccept;
    QString printChoice;
    // The callback replaces the modal loop: it shows the real dialog, works its controls by their
    // object names in Qt's dialog, and accepts it at once.
    printing()->execPrintSetupDialog = [&](QPrintDialog &dialog) {
        dialog.show();
        setupTitle = dialog.windowTitle();
        if (auto *buttons = dialog.findChild<QDialogButtonBox *>())
            setupAccept = buttons->button(QDialogButtonBox::Ok)->text();
        auto *printers = dialog.findChild<QComboBox *>(QStringLiteral("printers"));
        auto *file = dialog.findChild<QLineEdit *>(QStringLiteral("filename"));
        // Without these controls the setup counts as cancelled. setupChoices then stays empty and
        // the check for the PDF printer fails, where going on would use a null pointer.
        if (!printers || !file)
            return int(QDialog::Rejected);
        for (int i = 0; i < printers->count(); ++i)
            setupChoices << printers->itemText(i);
        // Takes the last entry in the list. That this is the PDF printer is checked later, when
        // the print dialog has to show it as the current choice.
        printers->setCurrentIndex(printers->count() - 1);
        file->setText(pdf);
        // What the page tab of the printer's properties sets.
        dialog.printer()->setPageLayout(QPageLayout(QPageSize(QPageSize::A5), QPageLayout::Portrait,
                                                    QMarginsF(36, 36, 36, 36), QPageLayout::Point));
        dialog.accept();
        // Returns what the dialog reports and not a fixed Accepted, so an accept the dialog turns
        // down is not passed off as a choice.
        return dialog.result();
    };
    printing()->execPrintDialog = [&](QPrintDialog &dialog) {
        dialog.show();
        if (auto *printers = dialog.findChild<QComboBox *>(QStringLiteral("printers")))
            printChoice = printers->currentText();
        dialog.accept();
        return dialog.result();
    };

    m_window->findChild<QAction *>(QStringLiteral("mnuFPrintSetup"))->trigger();
    // Setup only stores the choice; the file may appear only once the print command has run.
    QVERIFY(!QFile::exists(pdf));
    m_window->findChild<QAction *>(QStringLiteral("mnuFPrint"))->trigger();

    QVERIFY2(setupChoices.contains(QStringLiteral("Print to File (PDF)")), qPrintable(setupChoices.join(u',')));
    QCOMPARE(printChoice, QStringLiteral("Print to File (PDF)"));
    QCOMPARE(setupTitle, QStringLiteral("Print Setup"));
    QCOMPARE(setupAccept, QStringLiteral("OK"));
    QCOMPARE(m_prompts->messages.size(), 0);
    QStringList lines;
    // The "-" makes pdftotext write to its standard output, from which the text is taken.
    const QString printed = programOutput(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    // Blank lines are dropped and runs of spaces reduced to one, so the comparison covers the
    // words and their order but not the spacing of the page.
    for (const QString &line : printed.split(u'\n')) {
        if (!line.trimmed().isEmpty())
            lines << line.simplified();
    }
    // The printout puts a "$" in front of the price as it is stored: 9.99 gives "$9.99", while a
    // price stored as "$4.50" gives "$$4.50".
    QCOMPARE(lines, (QStringList{QStringLiteral("Brimvex Cartolan Search Results"), QStringLiteral("Red truck"),
                                 QStringLiteral("- Shop"), QStringLiteral("- $9.99"), QStringLiteral("Blue truck"),
                                 QStringLiteral("- Toy Barn"), QStringLiteral("- $$4.50")}));
    // The page size was set only in the setup dialog, so finding A5 here proves that the layout
    // carried over to the print.
    QVERIFY(programOutput(QStringLiteral("pdfinfo"), {pdf}).contains(QStringLiteral("(A5)")));
}

void TestFileCommands::printModuleMissing_data()
{
    QTest::addColumn<QString>("action");
    QTest::newRow("print") << QStringLiteral("mnuFPrint");
    QTest::newRow("print setup") << QStringLiteral("mnuFPrintSetup");
}

// Printing is a module loaded on first use; without it each print command says so and the
// window goes on.
void TestFileCommands::printModuleMissing()
{
    QFETCH(QString, action);
    QTemporaryDir emptyFolder;
    // Has to come before anything asks for the printer, since the module is loaded on first use.
    // For the same reason this test must not call printing() first.
    setModuleFolderForTesting(emptyFolder.path());
    m_window->results()->append(kShop.item("Kept").url("http://a/1").row());

    m_window->findChild<QAction *>(action)->trigger();
    // Triggered twice because a failed load must be reported each time: the second attempt may
    // neither stay silent nor act as if the module were there.
    m_window->findChild<QAction *>(action)->trigger();
    const bool loaded = commands()->resultsPrinter();
    // Set back before the first check. A failed check returns at once and would otherwise leave
    // the empty folder in force for the tests that follow.
    setModuleFolderForTesting(QString());

    QVERIFY(!loaded);
    QCOMPARE(m_prompts->messages.size(), 2);
    for (const RecordingPrompts::Message &message : std::as_const(m_prompts->messages)) {
        QCOMPARE(message.title, QStringLiteral("Print Error"));
        QVERIFY2(message.text.startsWith(QStringLiteral("Could not print results\r\n482: The print system could not be loaded: ")),
                 qPrintable(message.text));
        // The message names the full path that was tried, so a user can tell which file is absent.
        QVERIFY2(message.text.contains(emptyFolder.path() + QStringLiteral("/libcartolan-print.so")), qPrintable(message.text));
    }
    QCOMPARE(m_window->results()->count(), 1);
}

void TestFileCommands::realDialogsCancelled_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("message");

    QTest::newRow("open") << QStringLiteral("mnuFOpen") << QString();
    QTest::newRow("save") << QStringLiteral("mnuFSave") << QString();
    // Of the four commands only the print reports a cancel; the others end without a message.
    QTest::newRow("print") << QStringLiteral("mnuFPrint")
                           << QStringLiteral("Could not print results\r\n") + PrintResultsError::dialogCancelled().text();
    QTest::newRow("print setup") << QStringLiteral("mnuFPrintSetup") << QString();
}

// The dialogs the user sees: each one shows as a modal dialog, and closing it is a cancel.
void TestFileCommands::realDialogsCancelled()
{
    QFETCH(QString, action);
    QFETCH(QString, message);

    m_window->results()->append(kShop.item("Kept").url("http://a/1").row());
    QString shownClass;
    // No callbacks are set here, so triggering the action runs the real dialog and does not return
    // until it is closed. The timer fires inside the dialog's own event loop and closes it from
    // there. It repeats because the dialog may not be up yet at the first tick.
    QTimer closer;
    closer.setInterval(5);
    connect(&closer, &QTimer::timeout, this, [&] {
        if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
            shownClass = QString::fromLatin1(dialog->metaObject()->className());
            dialog->reject();
        }
    });
    closer.start();
    // Should the closer miss a dialog, the test fails instead of waiting forever.
    QTimer guard;
    // Closes whatever modal widget is still up after 10 seconds, even one that is not a QDialog
    // and that the closer therefore passes over. shownClass then stays empty and the check below
    // fails.
    guard.setSingleShot(true);
    connect(&guard, &QTimer::timeout, this, [] {
        if (QWidget *stuck = QApplication::activeModalWidget())
            stuck->close();
    });
    guard.start(10000);

    m_window->findChild<QAction *>(action)->trigger();

    // Also fails if the action showed no dialog at all, which the checks on the messages alone
    // would miss for open, save and setup.
    QVERIFY(!shownClass.isEmpty());
    QCOMPARE(m_window->results()->count(), 1);
    if (message.isEmpty()) {
        QCOMPARE(m_prompts->messages.size(), 0);
    } else {
        QCOMPARE(m_prompts->messages.size(), 1);
        QCOMPARE(m_prompts->messages.first().text, message);
    }
}

// Supplies main with the application object that widgets need. The test class is declared in a
// source file and not in a header, so the generated code for its Q_OBJECT macro is included below,
// after the class.
QTEST_MAIN(TestFileCommands)
#include "tst_filecommands.moc"
