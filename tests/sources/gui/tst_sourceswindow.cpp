/*
 * Drives the real sources window against a real catalog that reads JSON files from a temporary
 * folder, and checks both what the window shows and what it leaves on disk. Before each test a
 * fresh folder gets one shipped source, "lantern", and one of the user's, "acme". The window
 * reaches the rest of the program through a fake host, whose public fields script its answers and
 * record its calls, so a test sets them before it acts. File changes come back to the window
 * through the event loop, so tests wait for a signal or poll before they look at the list again.
 */
#include "sources/gui/frmaddsource.h"
#include "sources/gui/frmsources.h"
#include "sources/sourcecatalog.h"
#include "sources/shopdetection.h"
#include "sources/sourcesmodule.h"

#include "common/accesskeys.h"
#include "sources/gui/addsourcerun.h"
#include "search/fakeadapter.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>

#include <memory>

namespace {

// A source file's text.
QByteArray json(const QJsonObject &object)
{
    return QJsonDocument(object).toJson();
}

// The least a test needs for a source that loads. The address is taken as given: one with
// "{query}" loads, while tests pass one without it, or with another scheme, to get the file
// refused.
QJsonObject schemaOrgSource(const QString &name, const QString &address)
{
    return {{QStringLiteral("name"), name},
            {QStringLiteral("format"), QStringLiteral("schema.org")},
            {QStringLiteral("search_url"), address},
            {QStringLiteral("categories"), QJsonArray{QStringLiteral("Toys"), QStringLiteral("Books")}}};
}

// False when the file can't be opened or fewer bytes are taken than given. The file closes on
// return, so a reader that comes next finds the whole content.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    // In a fresh temporary folder neither "sources" nor "shipped/sources" exists yet, and opening
    // a file does not create its folder.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// A missing file and one that is not a JSON object both give an empty object, so a comparison with
// expected keys fails instead of crashing.
QJsonObject readObject(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// A stand-in for the sources library: its adapters are scripted fakes.
class FakeModule : public SourcesModule
{
public:
    // Handed to each adapter as it is created, so a test sets it before it starts the search it is
    // meant for; a later change does not reach adapters already made.
    std::function<void(FakeAdapter *)> script;
    // One definition per adapter asked for, in order: it shows which source was searched and how
    // often.
    QList<SourceDefinition> made;

    // Keeps no pointer to the adapter it returns, so releasing it is up to the caller.
    SearchAdapter *createAdapter(const SourceDefinition &definition) override
    {
        made.append(definition);
        auto *adapter = new FakeAdapter(definition.name, nullptr);
        adapter->script = script;
        return adapter;
    }
    QString checkRule(SourceDefinition::Format, const QString &) override { return {}; }
    Matched matched(const SearchAdapter *) override { return nothingMatched; }
    // The tests' detection comes from FakeHost::detection() instead.
    ShopDetection *createDetection() override { return nullptr; }
    // The padding and the line break are deliberate: the window has to show this text as "Sold
    // out: a kite", on one line with single spaces.
    Matched nothingMatched{3, QStringLiteral("  Sold out:\n  a kite  "), QString()};
};

// A stand-in for the detection: answers at once, after telling one thing it tries.
class FakeDetection : public ShopDetection
{
public:
    // The outcome is the detection's own copy, but "asked" points to a list owned by the host,
    // which must outlive the detection.
    explicit FakeDetection(Outcome outcome, QStringList *asked)
        : m_outcome(std::move(outcome))
        , m_asked(asked)
    {
    }
    void start(const QString &address, const QString &keywords, std::function<void(const QString &)> progress,
               std::function<void(const Outcome &)> done) override
    {
        // Both arguments go into one string, so a single comparison checks them together, as in
        // "pinecone.example|red truck".
        m_asked->append(address + QLatin1Char('|') + keywords);
        progress(QStringLiteral("Trying ") + address);
        // The zero timer calls done from the event loop, after start() has returned, as a network
        // answer would. The lambda holds copies and not "this", so it still works if the detection
        // is deleted first.
        QTimer::singleShot(0, [outcome = m_outcome, done] { done(outcome); });
    }
    // Stops nothing: a done that start() has already queued still runs.
    void cancel() override {}

private:
    Outcome m_outcome;
    QStringList *m_asked;
};

// The window's view of the rest of the program. It owns the fakes it hands out by pointer, so it
// has to live longer than the window.
class FakeHost : public SourcesWindowHost
{
public:
    RecordingPrompts recording;
    FakeModule fakeModule;
    // Last search line by source id; an id that is not in the map gives an empty string.
    QMap<QString, QString> lines;
    // Empty unless a test sets it; the window then searches for "red truck", which the expected
    // texts below contain.
    QString windowKeywords;
    QString windowCategory = QStringLiteral("Toys");
    QStringList helpPages;
    int changes = 0;
    // Left as constructed, it stands for a detection that found no shop.
    ShopDetection::Outcome detected;
    QStringList detectionsAsked;

    // The interface wants a non-const pointer from a const method. The cast is valid because
    // init() creates the host as a non-const object.
    UserPrompts *prompts() const override { return const_cast<RecordingPrompts *>(&recording); }
    QString lastSearchLine(const QString &id) const override { return lines.value(id); }
    QString keywords() const override { return windowKeywords; }
    QString category() const override { return windowCategory; }
    SourcesModule *module(QString *) override { return &fakeModule; }
    std::unique_ptr<ShopDetection> detection(QString *) override
    {
        // Each call makes a new detection with a copy of "detected" as it is now, so tests fill
        // that in before they run the dialog. All detections append to the same list.
        return std::make_unique<FakeDetection>(detected, &detectionsAsked);
    }
    void showHelp(const QString &page) override { helpPages.append(page); }
    void sourcesChanged() override { ++changes; }
};

// Records what QDesktopServices was asked to open, instead of starting an editor.
class OpenedFiles : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> urls;

public slots:
    // Has to be a slot: QDesktopServices finds it by the name "open" given to setUrlHandler() and
    // calls it through the meta-object.
    void open(const QUrl &url) { urls.append(url); }
};

// Searches by the id stored in the row's user data, not by the visible name, which can change
// while the id stays: "acme" goes from "Acme" to "Acme Toys" in one test. Null when there is no
// such row. Tests look the row up again after a reload rather than keep the pointer.
QTreeWidgetItem *rowOf(frmSources &window, const QString &id)
{
    for (int i = 0; i < window.lstSources->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = window.lstSources->topLevelItem(i);
        if (item->data(frmSources::NameColumn, Qt::UserRole).toString() == id)
            return item;
    }
    return nullptr;
}

} // namespace

// Qt Test runs each private slot as a test, with init() before and cleanup() after it, once per
// data row where a "_data" slot supplies rows. Windows are local to a test, so they are gone
// before the next init() replaces the catalog and the host they point to.
class TestSourcesWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void listsEverySource();
    void refusedFileShowsItsFileAndKey_data();
    void refusedFileShowsItsFileAndKey();
    void enabledCheckBoxWritesTheFile();
    void editingAFileReloadsTheList();
    void editingAShippedSourceEditsTheUsersCopy();
    void removeAsksFirst();
    void removingAShippedSourceSwitchesItOff();
    void testShowsTheOffersOrWhatHappened();
    void addShowsWhatWasFoundBeforeSaving();
    void addThatFindsNothingSavesNothing();
    void helpShowsTheSourcesPage();

private:
    // Only builds the path, whether or not the file exists. The id is the file name without
    // ".json": "acme" is sources/acme.json.
    QString userFile(const QString &id) const { return m_dir->filePath(QStringLiteral("sources/") + id + QStringLiteral(".json")); }
    QString shippedFile(const QString &id) const { return m_dir->filePath(QStringLiteral("shipped/sources/") + id + QStringLiteral(".json")); }
    std::unique_ptr<frmSources> openWindow();

    // Deletes the folder when destroyed. Declared before the catalog and the host, it is destroyed
    // after them.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<SourceCatalog> m_catalog;
    std::unique_ptr<FakeHost> m_host;
    // Shared by all tests, unlike the members above, so init() empties it.
    OpenedFiles m_opened;
};

// The files are written after the catalog is constructed, so tests count on finding their rows
// once openWindow() returns. A QVERIFY that fails here keeps the test itself from running.
void TestSourcesWindow::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    SourceFolders folders;
    folders.user = m_dir->filePath(QStringLiteral("sources"));
    folders.shipped = {m_dir->filePath(QStringLiteral("shipped/sources"))};
    m_catalog = std::make_unique<SourceCatalog>(folders);
    m_host = std::make_unique<FakeHost>();
    QVERIFY(writeFile(shippedFile(QStringLiteral("lantern")),
                      json(schemaOrgSource(QStringLiteral("Lantern Market"), QStringLiteral("https://lantern.example/s?q={query}")))));
    QVERIFY(writeFile(userFile(QStringLiteral("acme")),
                      json(schemaOrgSource(QStringLiteral("Acme"), QStringLiteral("https://acme.example/find?q={query}")))));
    m_opened.urls.clear();
    // Without the handler, editing a source would start the desktop's own program for JSON files.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &m_opened, "open");
}

void TestSourcesWindow::cleanup()
{
    // The handler is registered for the whole process, so it is taken back after every test, a
    // failed one included.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

// The window gets plain pointers to the catalog and the host, and the caller owns the window. It
// is shown because tests click its buttons with mouse events.
std::unique_ptr<frmSources> TestSourcesWindow::openWindow()
{
    auto window = std::make_unique<frmSources>(m_catalog.get(), m_host.get(), nullptr);
    window->show();
    return window;
}

void TestSourcesWindow::listsEverySource()
{
    // Set before the window opens, so the first filling of the list must already ask the host for
    // it.
    m_host->lines.insert(QStringLiteral("acme"), QStringLiteral("Acme: 3 offers (3 new) in 0.4 s"));
    const auto window = openWindow();
    QCOMPARE(window->windowTitle(), QStringLiteral("Sources"));
    QCOMPARE(window->lstSources->topLevelItemCount(), 2);

    const QTreeWidgetItem *acme = window->lstSources->topLevelItem(0);
    QCOMPARE(acme->text(frmSources::NameColumn), QStringLiteral("Acme"));
    QCOMPARE(acme->text(frmSources::FormatColumn), QStringLiteral("schema.org"));
    QCOMPARE(acme->text(frmSources::AddressColumn), QStringLiteral("https://acme.example/find?q={query}"));
    QCOMPARE(acme->text(frmSources::CategoriesColumn), QStringLiteral("Toys, Books"));
    QCOMPARE(acme->checkState(frmSources::EnabledColumn), Qt::Checked);
    QCOMPARE(acme->text(frmSources::LastSearchColumn), QStringLiteral("Acme: 3 offers (3 new) in 0.4 s"));
    const QTreeWidgetItem *lantern = window->lstSources->topLevelItem(1);
    QCOMPARE(lantern->text(frmSources::NameColumn), QStringLiteral("Lantern Market"));
    // The host has no line for "lantern" yet, so the cell is empty.
    QCOMPARE(lantern->text(frmSources::LastSearchColumn), QString());

    // The last search's lines follow the searches.
    m_host->lines.insert(QStringLiteral("lantern"), QStringLiteral("Lantern Market: HTTP 404"));
    // The pointer to the lantern row is used again afterwards, so this refresh must update the
    // rows in place and not rebuild the list.
    window->refreshLastSearch();
    QCOMPARE(lantern->text(frmSources::LastSearchColumn), QStringLiteral("Lantern Market: HTTP 404"));

    // Every access key of the window is its own.
    QStringList captions;
    for (const QPushButton *button : window->findChildren<QPushButton *>())
        captions << button->text();
    QCOMPARE(repeatedAccessKey(captions), QString());
}

// Each row pairs a file's content with the start of the message it must cause: the file, then the
// key at fault. Text that can't be parsed has no key to name, so its message begins with the file
// alone.
void TestSourcesWindow::refusedFileShowsItsFileAndKey_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("expected");
    QTest::newRow("not JSON") << QByteArrayLiteral("{\"name\": ") << QStringLiteral("sources/broken.json: ");
    QTest::newRow("an unknown key") << json(QJsonObject{{QStringLiteral("nmae"), QStringLiteral("Broken")}})
                                    << QStringLiteral("sources/broken.json: nmae: ");
    // The address does hold "{query}", so the scheme is all that sets it apart from one that
    // loads.
    QTest::newRow("a bad search address")
        << json(schemaOrgSource(QStringLiteral("Broken"), QStringLiteral("ftp://broken.example/{query}")))
        << QStringLiteral("sources/broken.json: search_url: ");
}

void TestSourcesWindow::refusedFileShowsItsFileAndKey()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, expected);
    QVERIFY(writeFile(userFile(QStringLiteral("broken")), content));
    const auto window = openWindow();
    const QTreeWidgetItem *row = rowOf(*window, QStringLiteral("broken"));
    QVERIFY(row);
    // A refused file goes by its id: "broken" is expected even for the data row whose file holds
    // the name "Broken".
    QCOMPARE(row->text(frmSources::NameColumn), QStringLiteral("broken"));
    QVERIFY2(row->text(frmSources::LastSearchColumn).startsWith(expected), qPrintable(row->text(frmSources::LastSearchColumn)));
    // Longer than the prefix, so a reason must follow the file and key.
    QVERIFY(row->text(frmSources::LastSearchColumn).size() > expected.size());
    QVERIFY(!(row->flags() & Qt::ItemIsUserCheckable));
    // Nothing to search with: no test, but its file can be edited and removed.
    window->selectId(QStringLiteral("broken"));
    QVERIFY(!window->cmdTest->isEnabled());
    QVERIFY(window->cmdEdit->isEnabled());
    QVERIFY(window->cmdRemove->isEnabled());
    // Every other source still loads.
    QVERIFY(rowOf(*window, QStringLiteral("acme")));
    QVERIFY(rowOf(*window, QStringLiteral("lantern")));
}

void TestSourcesWindow::enabledCheckBoxWritesTheFile()
{
    const auto window = openWindow();
    // Must exist before the first box changes; one spy serves all three switches, since each
    // wait() needs a new signal.
    QSignalSpy reloaded(window.get(), &frmSources::reloaded);

    // A shipped source is switched off by a file of the user's; the shipped file stays.
    rowOf(*window, QStringLiteral("lantern"))->setCheckState(frmSources::EnabledColumn, Qt::Unchecked);
    // wait() counts only signals sent while it waits, so the reload has to come from the event
    // loop and not from within setCheckState().
    QVERIFY(reloaded.wait());
    // The whole object is compared: the user's file holds the switch alone and copies nothing from
    // the shipped definition.
    QCOMPARE(readObject(userFile(QStringLiteral("lantern"))), (QJsonObject{{QStringLiteral("enabled"), false}}));
    QCOMPARE(readObject(shippedFile(QStringLiteral("lantern"))).value(QStringLiteral("name")).toString(),
             QStringLiteral("Lantern Market"));
    QCOMPARE(rowOf(*window, QStringLiteral("lantern"))->checkState(frmSources::EnabledColumn), Qt::Unchecked);
    QVERIFY(!m_catalog->entry(QStringLiteral("lantern"))->isEnabled());

    // The user's own source keeps its keys, with "enabled" written among them.
    rowOf(*window, QStringLiteral("acme"))->setCheckState(frmSources::EnabledColumn, Qt::Unchecked);
    QVERIFY(reloaded.wait());
    const QJsonObject acme = readObject(userFile(QStringLiteral("acme")));
    QCOMPARE(acme.value(QStringLiteral("enabled")), QJsonValue(false));
    QCOMPARE(acme.value(QStringLiteral("name")).toString(), QStringLiteral("Acme"));
    // A lower bound, for the two switches so far; the test does not fix how often one change is
    // reported.
    QVERIFY(m_host->changes >= 2);
    QVERIFY(m_host->recording.messages.isEmpty());

    rowOf(*window, QStringLiteral("lantern"))->setCheckState(frmSources::EnabledColumn, Qt::Checked);
    QVERIFY(reloaded.wait());
    QVERIFY(m_catalog->entry(QStringLiteral("lantern"))->isEnabled());
}

void TestSourcesWindow::editingAFileReloadsTheList()
{
    const auto window = openWindow();
    window->selectId(QStringLiteral("acme"));
    QTest::mouseClick(window->cmdEdit, Qt::LeftButton);
    // Comparing the whole list also shows that only one file was opened.
    QCOMPARE(m_opened.urls, QList<QUrl>{QUrl::fromLocalFile(userFile(QStringLiteral("acme")))});

    // The user's editor saves a mistake: the list shows why at once, waiting on the watcher.
    QSignalSpy reloaded(window.get(), &frmSources::reloaded);
    // The same source without "{query}" in its address, which gets it refused under the key
    // search_url.
    QJsonObject broken = schemaOrgSource(QStringLiteral("Acme"), QStringLiteral("https://acme.example/find"));
    QVERIFY(writeFile(userFile(QStringLiteral("acme")), json(broken)));
    QVERIFY(reloaded.wait());
    QTreeWidgetItem *row = rowOf(*window, QStringLiteral("acme"));
    QVERIFY2(row->text(frmSources::LastSearchColumn).startsWith(QStringLiteral("sources/acme.json: search_url: ")),
             qPrintable(row->text(frmSources::LastSearchColumn)));
    // The selection survives the reload, even though the source is now refused.
    QCOMPARE(window->selectedId(), QStringLiteral("acme"));

    // And the mended file, written the way many editors save (a new file renamed over it).
    const QString temporary = userFile(QStringLiteral("acme")) + QStringLiteral(".new");
    QVERIFY(writeFile(temporary, json(schemaOrgSource(QStringLiteral("Acme Toys"), QStringLiteral("https://acme.example/find?q={query}")))));
    // QFile::rename() does not replace an existing file, so the old one goes first. The event loop
    // does not run between the two calls.
    QVERIFY(QFile::remove(userFile(QStringLiteral("acme"))));
    QVERIFY(QFile::rename(temporary, userFile(QStringLiteral("acme"))));
    // Polls, looking the row up anew each time, because replacing a file may take more than one
    // reload to show.
    QTRY_COMPARE(rowOf(*window, QStringLiteral("acme"))->text(frmSources::NameColumn), QStringLiteral("Acme Toys"));
    QCOMPARE(rowOf(*window, QStringLiteral("acme"))->text(frmSources::LastSearchColumn), QString());

    // A file dropped into the folder joins the list.
    QVERIFY(writeFile(userFile(QStringLiteral("new")), json(schemaOrgSource(QStringLiteral("New Shop"), QStringLiteral("https://new.example/?q={query}")))));
    QTRY_VERIFY(rowOf(*window, QStringLiteral("new")));
}

// The user's file starts with the switch alone. Editing must fill it with the whole shipped
// definition, so there is something to edit, without losing that switch.
void TestSourcesWindow::editingAShippedSourceEditsTheUsersCopy()
{
    QVERIFY(writeFile(userFile(QStringLiteral("lantern")), json(QJsonObject{{QStringLiteral("enabled"), false}})));
    const auto window = openWindow();
    window->selectId(QStringLiteral("lantern"));
    window->editSource();
    QCOMPARE(m_opened.urls, QList<QUrl>{QUrl::fromLocalFile(userFile(QStringLiteral("lantern")))});
    // The shipped definition, switched as the user had it, readable by its owner only.
    QJsonObject expected = readObject(shippedFile(QStringLiteral("lantern")));
    // QJsonObject compares by key and value, so the place of "enabled" in the file does not
    // matter.
    expected.insert(QStringLiteral("enabled"), false);
    QCOMPARE(readObject(userFile(QStringLiteral("lantern"))), expected);
    // Owner, group and others; the "user" bits repeat the owner's.
    QCOMPARE(int(QFile::permissions(userFile(QStringLiteral("lantern"))) & 0x7077), int(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    const SourceEntry *entry = m_catalog->entry(QStringLiteral("lantern"));
    QVERIFY(entry && !entry->shipped && !entry->isEnabled());
}

void TestSourcesWindow::removeAsksFirst()
{
    const auto window = openWindow();
    window->selectId(QStringLiteral("acme"));
    // Set before the click, because the question is asked and answered while the click is handled.
    m_host->recording.answer = UserPrompts::Answer::No;
    QTest::mouseClick(window->cmdRemove, Qt::LeftButton);
    QCOMPARE(m_host->recording.questions, 1);
    QCOMPARE(m_host->recording.lastQuestion, QStringLiteral("Remove the source \"Acme\"?"));
    QVERIFY(QFile::exists(userFile(QStringLiteral("acme"))));

    m_host->recording.answer = UserPrompts::Answer::Yes;
    QTest::mouseClick(window->cmdRemove, Qt::LeftButton);
    QVERIFY(!QFile::exists(userFile(QStringLiteral("acme"))));
    // Checked without waiting, so the removal must update the list before the click returns.
    QVERIFY(!rowOf(*window, QStringLiteral("acme")));
    QVERIFY(m_host->changes > 0);
}

// A shipped file can't be taken away for the user, so removing it must leave the same user file as
// clearing its check box does.
void TestSourcesWindow::removingAShippedSourceSwitchesItOff()
{
    const auto window = openWindow();
    window->selectId(QStringLiteral("lantern"));
    window->removeSource();
    QVERIFY(m_host->recording.lastQuestion.contains(QStringLiteral("switched off")));
    QVERIFY(QFile::exists(shippedFile(QStringLiteral("lantern"))));
    QCOMPARE(readObject(userFile(QStringLiteral("lantern"))), (QJsonObject{{QStringLiteral("enabled"), false}}));
    QCOMPARE(rowOf(*window, QStringLiteral("lantern"))->checkState(frmSources::EnabledColumn), Qt::Unchecked);
}

void TestSourcesWindow::testShowsTheOffersOrWhatHappened()
{
    const auto window = openWindow();
    window->selectId(QStringLiteral("acme"));
    m_host->windowCategory = QStringLiteral("Books");
    // The arguments are title, address, shop and price. The window lists the price first, as in
    // "12.99  Red truck  (Acme)", and keeps the price's text as given, "GBP" included.
    m_host->fakeModule.script = [](FakeAdapter *adapter) {
        adapter->item(QStringLiteral("Red truck"), QStringLiteral("https://acme.example/1"), QStringLiteral("Acme"), QStringLiteral("12.99"));
        adapter->item(QStringLiteral("Blue truck"), QStringLiteral("https://acme.example/2"), QStringLiteral("Acme"), QStringLiteral("9.50 GBP"));
    };
    QSignalSpy ended(window.get(), &frmSources::testEnded);
    QTest::mouseClick(window->cmdTest, Qt::LeftButton);
    // Polls the spy's total instead of calling wait(), so it also passes if the test search ended
    // during the click.
    QTRY_COMPARE(ended.size(), 1);
    QCOMPARE(window->txtTest->toPlainText(),
             QStringLiteral("12.99  Red truck  (Acme)\n9.50 GBP  Blue truck  (Acme)"));
    // The host has no keywords yet, hence "red truck". Only the start is compared, leaving the
    // rest of the line open.
    QVERIFY2(window->lblStatus->text().startsWith(QStringLiteral("Test of Acme with \"red truck\": Acme: 2 offers")),
             qPrintable(window->lblStatus->text()));
    QCOMPARE(m_host->fakeModule.made.size(), 1);
    QCOMPARE(m_host->fakeModule.made.constFirst().id, QStringLiteral("acme"));

    // The window's keywords when it has some; a shop that answers with an error says so.
    m_host->windowKeywords = QStringLiteral("kite");
    // Replaces the script for the next adapter; the one from the first search keeps its own.
    m_host->fakeModule.script = [](FakeAdapter *adapter) {
        HttpOutcome outcome;
        outcome.kind = HttpOutcome::Kind::HttpError;
        outcome.httpStatus = 404;
        // A 404 is a server's answer, so the shop counts as reached.
        outcome.reached = true;
        adapter->http(outcome);
    };
    window->testSource();
    // The spy still holds the first search's signal, so the second brings it to 2.
    QTRY_COMPARE(ended.size(), 2);
    // The count and the text come from FakeModule::nothingMatched, with its spaces and line break
    // reduced to single spaces.
    QCOMPARE(window->txtTest->toPlainText(),
             QStringLiteral("No offers.\nThe rules matched 3 result(s).\nThe first reads: Sold out: a kite"));
    QVERIFY2(window->lblStatus->text().contains(QStringLiteral("\"kite\"")), qPrintable(window->lblStatus->text()));
    QVERIFY2(window->lblStatus->text().contains(QStringLiteral("HTTP 404")), qPrintable(window->lblStatus->text()));
    // The button must work again after a search that failed.
    QVERIFY(window->cmdTest->isEnabled());
}

void TestSourcesWindow::addShowsWhatWasFoundBeforeSaving()
{
    const auto window = openWindow();
    m_host->detected.kind = QStringLiteral("Shopify shop");
    m_host->detected.id = QStringLiteral("pinecone");
    // Differs on purpose from the search_url in the source below, so the check on run.found proves
    // that the dialog shows the detection's own address.
    m_host->detected.searchUrl = QStringLiteral("https://pinecone.example/search/suggest.json?q={query}");
    m_host->detected.source = schemaOrgSource(QStringLiteral("Pinecone Goods"), QStringLiteral("https://pinecone.example/s?q={query}"));
    m_host->detected.offers = {Offer{QStringLiteral("Red truck"), QStringLiteral("Pinecone Goods"), QStringLiteral("14.00 CAD"),
                                     QStringLiteral("https://pinecone.example/p/1"), QStringLiteral("https://pinecone.example")}};
    const AddSourceRun run = runAddSource(*window, QStringLiteral("pinecone.example"), true);
    QVERIFY(run.opened && run.ended);
    // There is nothing to save until the detection has answered.
    QVERIFY(!run.saveEnabledBefore);
    // The address reaches the detection as typed, without a scheme added, and it is asked once.
    QCOMPARE(m_host->detectionsAsked, QStringList{QStringLiteral("pinecone.example|red truck")});
    QVERIFY2(run.found.contains(QStringLiteral("Shopify shop")), qPrintable(run.found));
    QVERIFY2(run.found.contains(QStringLiteral("https://pinecone.example/search/suggest.json?q={query}")), qPrintable(run.found));
    QCOMPARE(run.offers, QStringLiteral("14.00 CAD  Red truck  (Pinecone Goods)"));
    // The file must hold exactly the source that was detected, with no keys added or lost.
    QCOMPARE(readObject(userFile(QStringLiteral("pinecone"))), m_host->detected.source);
    QVERIFY(rowOf(*window, QStringLiteral("pinecone")));
    QCOMPARE(window->selectedId(), QStringLiteral("pinecone"));

    // The same shop again: saved beside the first under an id of its own.
    const AddSourceRun again = runAddSource(*window, QStringLiteral("pinecone.example"), true);
    QVERIFY2(again.found.contains(QStringLiteral("Saved as: pinecone-2")), qPrintable(again.found));
    QCOMPARE(readObject(userFile(QStringLiteral("pinecone-2"))), m_host->detected.source);
    QCOMPARE(window->selectedId(), QStringLiteral("pinecone-2"));
}

void TestSourcesWindow::addThatFindsNothingSavesNothing()
{
    const auto window = openWindow();
    // Only the attempts are filled in. With no offers to list, the dialog shows them in the
    // offers' place, one per line.
    m_host->detected.tried = {QStringLiteral("Shopify: HTTP 404"), QStringLiteral("WooCommerce: HTTP 404")};
    const AddSourceRun run = runAddSource(*window, QStringLiteral("https://nothing.example"), true);
    QVERIFY(run.opened && run.ended);
    QCOMPARE(run.offers, QStringLiteral("Shopify: HTTP 404\nWooCommerce: HTTP 404"));
    QVERIFY(!run.saveEnabled);
    // Lists the whole user folder, so a file saved under any name would show; init() put only
    // acme.json there.
    QCOMPARE(QDir(m_dir->filePath(QStringLiteral("sources"))).entryList(QDir::Files), QStringList{QStringLiteral("acme.json")});
}

void TestSourcesWindow::helpShowsTheSourcesPage()
{
    const auto window = openWindow();
    QTest::mouseClick(window->cmdHelp, Qt::LeftButton);
    QCOMPARE(m_host->helpPages, QStringList{QStringLiteral("sources.html")});
}

// Provides main() with the application object that widgets need. The moc file is included because
// this .cpp itself declares Q_OBJECT classes.
QTEST_MAIN(TestSourcesWindow)
#include "tst_sourceswindow.moc"
