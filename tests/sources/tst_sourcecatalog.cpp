/*
 * Tests of SourceCatalog on real files: a temporary tree stands in for the user's folder, two data
 * folders and a presets folder, and the catalog reads and writes there. The tree is rebuilt before
 * each test function and each data row, so a test starts from the same three shipped sources and
 * adds its own files. A test then builds a catalog on those folders, loads or changes it, and
 * checks both the entries in memory and the files left on disk. Refusals are compared as whole
 * messages, so their wording is part of what is tested.
 */
#include "sources/sourcecatalog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Mode 0600, expected of the files the catalog itself writes in the user's folder, since a source
// may carry header values such as an API key.
const QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// The file's mode bits (Qt adds the current user's own, which repeat the owner's).
QFileDevice::Permissions modeOf(const QString &path)
{
    // Without the mask a 0600 file of the current user would also report ReadUser and WriteUser,
    // and the comparison with kOwnerOnly would fail.
    return QFile::permissions(path) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
}

// The fixtures write ' for ", so that they read as the JSON they are.
QByteArray fixture(QByteArray text)
{
    // Each ' is replaced, so a fixture cannot hold an apostrophe inside a value. The argument is a
    // copy, which leaves the caller's text as it was.
    return text.replace('\'', '"');
}

// The smallest definition these tests use that loads without a refusal. The extra text is pasted
// in just before the closing brace, so it has to start with its own comma, as in ", 'pages': 2".
QByteArray sourceText(const QString &name, const QString &extra = {})
{
    // The two-argument arg() fills %1 and %2 in one pass, so a name containing "%2" would not be
    // expanded again. {query} is no arg() marker and stays for the search.
    return fixture(QStringLiteral("{'name': '%1', 'search_url': 'https://shop.example/s?q={query}', 'format': 'schema.org'%2}")
        .arg(name, extra)
        .toUtf8());
}

// Writes a file as a user or a package would, outside the catalog and with the process's default
// mode. Tests that later find 0600 therefore see a mode set by the catalog.
void writeFile(const QString &path, QByteArray text)
{
    // Text from sourceText() has been through fixture() already; a second pass finds no ' left and
    // changes nothing.
    text = fixture(text);
    // QFile does not create missing folders, and only the user's folder is made in init().
    QDir().mkpath(QFileInfo(path).absolutePath());
    // The file is closed, and so flushed, when this function returns, before a catalog gets to
    // read it. A failed write ends the whole run, as the later checks would mean nothing.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size())
        qFatal("cannot write a test file");
}

// Gives the file's top-level object, for comparing what was written key by key rather than by its
// formatting.
QJsonObject readObject(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // A missing file and one that does not parse both give an empty object, so a comparison with a
    // non-empty object fails for either.
    return QJsonDocument::fromJson(file.readAll()).object();
}

// Keeps the order of the entries, so comparing its result checks the sorting as well as which
// sources are there.
QStringList idsOf(const QList<SourceEntry> &entries)
{
    QStringList ids;
    for (const SourceEntry &entry : entries)
        ids.append(entry.id);
    return ids;
}

} // namespace

// The fixture is acme and beta in the first data folder, beta and gamma in the second. Beta is
// there twice to show which folder wins.
class TestSourceCatalog : public QObject
{
    Q_OBJECT

    QScopedPointer<QTemporaryDir> m_dir;
    // Plain paths, handed to each catalog as it is built. A test may change them beforehand, as
    // addWritesOwnerOnly() does, because init() sets all three again.
    SourceFolders m_folders;

    QString user(const QString &name) const { return m_folders.user + QLatin1Char('/') + name; }
    // Folder 0 comes before folder 1 in the search order. The index must be one that init()
    // filled, as at() does not accept others.
    QString shipped(int folder, const QString &name) const { return m_folders.shipped.at(folder) + QLatin1Char('/') + name; }

private slots:
    void initTestCase()
    {
        // Moves the standard locations below a test folder, so that standardFolders() does not
        // point at the real configuration of whoever runs the tests.
        QStandardPaths::setTestModeEnabled(true);
    }

    void init()
    {
        // The old directory is deleted with its files as the pointer is reset, so nothing a
        // previous row wrote can be found by the next one.
        m_dir.reset(new QTemporaryDir);
        m_folders.user = m_dir->filePath(QStringLiteral("config/Cartolan/sources"));
        m_folders.shipped = {m_dir->filePath(QStringLiteral("data1/cartolan/sources")),
            m_dir->filePath(QStringLiteral("data2/cartolan/sources"))};
        m_folders.presets = {m_dir->filePath(QStringLiteral("data1/cartolan/presets"))};
        // The user's folder exists but is empty, while addWritesOwnerOnly() covers the case where
        // it is missing.
        QDir().mkpath(m_folders.user);
        writeFile(shipped(0, QStringLiteral("acme.json")), sourceText(QStringLiteral("Acme shipped")));
        writeFile(shipped(0, QStringLiteral("beta.json")), sourceText(QStringLiteral("Beta")));
        writeFile(shipped(1, QStringLiteral("beta.json")), sourceText(QStringLiteral("Beta from the second folder")));
        writeFile(shipped(1, QStringLiteral("gamma.json")), sourceText(QStringLiteral("Gamma")));
    }

    void standardFolders()
    {
        // A value set in the shell that runs the tests would replace the folders checked here.
        qunsetenv("CARTOLAN_SOURCES");
        // Two folders joined by ':', the first having precedence: data1 has to come before data2
        // in the result too.
        qputenv("XDG_DATA_DIRS", QFile::encodeName(m_dir->filePath(QStringLiteral("data1")) + QLatin1Char(':')
                                     + m_dir->filePath(QStringLiteral("data2"))));
        const SourceFolders folders = SourceCatalog::standardFolders();
        QCOMPARE(folders.user, QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                 + QStringLiteral("/Cartolan/sources"));
        // Guards the test itself: test mode must be in force before anything is read from the
        // standard user folder.
        QVERIFY(folders.user.contains(QLatin1String(".qttest")));
        QVERIFY(folders.shipped.contains(m_folders.shipped.at(0)));
        // If the second folder were missing, its index would be -1 and the comparison would fail,
        // so this line checks its presence as well as the order.
        QVERIFY(folders.shipped.indexOf(m_folders.shipped.at(0)) < folders.shipped.indexOf(m_folders.shipped.at(1)));
        // For a program in /opt/app/bin this is /opt/app/share/cartolan/sources. Being last it has
        // the lowest precedence, since the first folder holding an id gives it.
        const QString own = QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/cartolan/sources"));
        QCOMPARE(folders.shipped.constLast(), own);
        QVERIFY(folders.presets.contains(m_folders.presets.at(0)));
        QCOMPARE(folders.presets.constLast(),
            QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/cartolan/presets")));

        // The variable names the one folder to use for sources: it becomes the user's folder and
        // the shipped list is empty, but the presets stay as they were.
        qputenv("CARTOLAN_SOURCES", QFile::encodeName(m_folders.user));
        const SourceFolders only = SourceCatalog::standardFolders();
        writeFile(user(QStringLiteral("mine.json")), sourceText(QStringLiteral("Mine")));
        // Built without folders, so it has to find them through the environment. The variable must
        // stay set until load() is done.
        SourceCatalog catalog;
        catalog.load();
        // Cleared before the first comparison, because a failing QCOMPARE leaves the function at
        // once and the variable would then reach later tests.
        qunsetenv("CARTOLAN_SOURCES");
        // The data folders' sources are not read, not even the ones XDG_DATA_DIRS names.
        QCOMPARE(idsOf(catalog.entries()), QStringList{QStringLiteral("mine")});
        QCOMPARE(only.user, m_folders.user);
        QVERIFY(only.shipped.isEmpty());
        QCOMPARE(only.presets, folders.presets);
    }

    void userFileOverridesShipped()
    {
        // Same file name, hence the same id, as a shipped source. The user's file takes its place
        // in the list instead of adding a second acme.
        writeFile(user(QStringLiteral("acme.json")), sourceText(QStringLiteral("Acme mine")));
        SourceCatalog catalog(m_folders);
        catalog.load();
        // Checked first, as entry() gives a null pointer for an unknown id and the lines below use
        // its result directly.
        QCOMPARE(idsOf(catalog.entries()), (QStringList{QStringLiteral("acme"), QStringLiteral("beta"), QStringLiteral("gamma")}));
        QCOMPARE(catalog.entry(QStringLiteral("acme"))->definition.name, QStringLiteral("Acme mine"));
        // The flag follows the file that gave the definition, not whether a shipped file of that
        // id exists.
        QCOMPARE(catalog.entry(QStringLiteral("acme"))->shipped, false);
        // The first data folder holding an id gives it.
        QCOMPARE(catalog.entry(QStringLiteral("beta"))->definition.name, QStringLiteral("Beta"));
        QCOMPARE(catalog.entry(QStringLiteral("beta"))->shipped, true);
        QCOMPARE(catalog.entry(QStringLiteral("beta"))->definition.shipped, true);
    }

    void switchOnlyFileDisablesShipped()
    {
        // A file holding nothing but the switch leaves the definition to the shipped file. With no
        // shipped file of that id there is nothing to switch, and no entry comes of it.
        writeFile(user(QStringLiteral("beta.json")), "{'enabled': false}");
        writeFile(user(QStringLiteral("nothing-shipped.json")), "{'enabled': false}");
        SourceCatalog catalog(m_folders);
        catalog.load();
        QCOMPARE(idsOf(catalog.entries()), (QStringList{QStringLiteral("acme"), QStringLiteral("beta"), QStringLiteral("gamma")}));
        const SourceEntry *beta = catalog.entry(QStringLiteral("beta"));
        QCOMPARE(beta->definition.name, QStringLiteral("Beta"));
        QCOMPARE(beta->isEnabled(), false);
        // The line's fields are parted by tabs and the state is the sixth; section() counts from
        // 0, so 5 takes everything from there on.
        QCOMPARE(beta->listLine().section(QLatin1Char('\t'), 5), QStringLiteral("disabled"));
        QStringList enabled;
        for (const SourceDefinition &definition : catalog.enabledDefinitions())
            enabled.append(definition.id);
        QCOMPARE(enabled, (QStringList{QStringLiteral("acme"), QStringLiteral("gamma")}));
    }

    void refusedFileLeavesOthersLoaded()
    {
        // Cut off in the middle of the object, so it fails as JSON, whereas alpha below is valid
        // JSON with a key that is not known.
        writeFile(user(QStringLiteral("broken.json")), "{\"name\": ");
        writeFile(user(QStringLiteral("alpha.json")), sourceText(QStringLiteral("Alpha"), QStringLiteral(", 'colour': 1")));
        // Its name does not end in .json, so it must not show up even as a refused source.
        writeFile(user(QStringLiteral("notes.txt")), "not a source");
        SourceCatalog catalog(m_folders);
        catalog.load();
        // Refused files keep their place in the sorted list, which lets the user see that they
        // were found and why they are not used.
        QCOMPARE(idsOf(catalog.entries()), (QStringList{QStringLiteral("acme"), QStringLiteral("alpha"),
                                               QStringLiteral("beta"), QStringLiteral("broken"), QStringLiteral("gamma")}));
        QCOMPARE(catalog.entry(QStringLiteral("alpha"))->refusal.text(), QStringLiteral("sources/alpha.json: colour: unknown key"));
        QVERIFY(catalog.entry(QStringLiteral("broken"))->isRefused());
        // Acme, beta and gamma. The two refused sources are listed but not handed out for
        // searching, hence five lines below and three here.
        QCOMPARE(catalog.enabledDefinitions().size(), 3);
        QCOMPARE(catalog.listLines().size(), 5);
        // Index 1 is alpha in the sorted order. The four fields between id and state are empty,
        // which gives five tabs in a row, and the state stays the sixth field.
        QVERIFY(catalog.listLines().at(1).startsWith(QLatin1String("alpha\t\t\t\t\trefused: sources/alpha.json: colour: ")));
    }

    void ruleCheckerRegisteredForEveryCatalog()
    {
        // The unclosed '[' in results is the fault to be found; none of the field rules ends in
        // '[', so the checker accepts them.
        writeFile(user(QStringLiteral("delta.json")), "{'name': 'Delta', 'search_url': 'https://d.example/?q={query}',"
            "'format': 'html', 'results': '//li[', 'fields': {'item': 'a', 'link': 'a/@href', 'price': 'b'}}");
        // Set on the class, before the catalog is built. The checker returns the fault as text,
        // and an empty string accepts the rule.
        SourceCatalog::setRuleChecker([](SourceDefinition::Format format, const QString &rule) {
            return format == SourceDefinition::Format::Html && rule.endsWith(QLatin1Char('['))
                ? QStringLiteral("XPath error: Invalid expression") : QString();
        });
        SourceCatalog catalog(m_folders);
        catalog.load();
        // Taken away before the comparisons, for it would otherwise outlast this test if one of
        // them failed. The entries keep the refusal that load() found.
        SourceCatalog::setRuleChecker({});
        QCOMPARE(catalog.entry(QStringLiteral("delta"))->refusal.text(),
            QStringLiteral("sources/delta.json: results: XPath error: Invalid expression"));
        // Loading again checks the rules afresh, now without a checker, so the same file is
        // accepted.
        catalog.load();
        QVERIFY(!catalog.entry(QStringLiteral("delta"))->isRefused());
    }

    void enableAndDisable()
    {
        const QByteArray shippedText = sourceText(QStringLiteral("Acme shipped"));
        // Not loaded on purpose: setEnabled() has to find the source on its own, and the entries
        // are up to date after it.
        SourceCatalog catalog(m_folders);
        QCOMPARE(catalog.setEnabled(QStringLiteral("acme"), false), QString());
        QCOMPARE(catalog.entry(QStringLiteral("acme"))->isEnabled(), false);
        // Switching off a shipped source writes the switch alone. A full copy of the definition
        // would hide later changes to the shipped file.
        QCOMPARE(readObject(user(QStringLiteral("acme.json"))), (QJsonObject{{QStringLiteral("enabled"), false}}));
        QCOMPARE(modeOf(user(QStringLiteral("acme.json"))), kOwnerOnly);
        QFile shippedFile(shipped(0, QStringLiteral("acme.json")));
        QVERIFY(shippedFile.open(QIODevice::ReadOnly));
        // Compared byte for byte: the shipped file must not be rewritten, not even with the same
        // content in another layout.
        QCOMPARE(shippedFile.readAll(), shippedText);

        QCOMPARE(catalog.setEnabled(QStringLiteral("acme"), true), QString());
        QCOMPARE(catalog.entry(QStringLiteral("acme"))->isEnabled(), true);

        // A user's own source keeps every other key.
        writeFile(user(QStringLiteral("mine.json")), sourceText(QStringLiteral("Mine"), QStringLiteral(", 'pages': 2")));
        QCOMPARE(catalog.setEnabled(QStringLiteral("mine"), false), QString());
        const SourceEntry *mine = catalog.entry(QStringLiteral("mine"));
        QCOMPARE(mine->isEnabled(), false);
        QCOMPARE(mine->definition.pages, 2);
        QCOMPARE(mine->definition.name, QStringLiteral("Mine"));
        // The file began with the default mode from writeFile(), so this shows that rewriting an
        // existing file narrows its mode too.
        QCOMPARE(modeOf(user(QStringLiteral("mine.json"))), kOwnerOnly);

        QCOMPARE(catalog.setEnabled(QStringLiteral("nosuch"), false), QStringLiteral("no source \"nosuch\""));
        // An id that is a path gets the same answer as an unknown one.
        QCOMPARE(catalog.setEnabled(QStringLiteral("../data1/cartolan/sources/acme"), false),
            QStringLiteral("no source \"../data1/cartolan/sources/acme\""));
    }

    void remove()
    {
        SourceCatalog catalog(m_folders);
        // A shipped source is switched off in the user's folder.
        QCOMPARE(catalog.remove(QStringLiteral("gamma")), QString());
        QCOMPARE(catalog.entry(QStringLiteral("gamma"))->isEnabled(), false);
        QVERIFY(QFileInfo::exists(shipped(1, QStringLiteral("gamma.json"))));
        QCOMPARE(modeOf(user(QStringLiteral("gamma.json"))), kOwnerOnly);

        // A user's own file goes; a shipped one it overrode stays off.
        writeFile(user(QStringLiteral("acme.json")), sourceText(QStringLiteral("Acme mine")));
        writeFile(user(QStringLiteral("mine.json")), sourceText(QStringLiteral("Mine")));
        QCOMPARE(catalog.remove(QStringLiteral("mine")), QString());
        QVERIFY(!QFileInfo::exists(user(QStringLiteral("mine.json"))));
        // With no shipped file behind it, nothing is left to list and the entry is gone.
        QCOMPARE(catalog.entry(QStringLiteral("mine")), nullptr);
        QCOMPARE(catalog.remove(QStringLiteral("acme")), QString());
        // Deleting the override alone would bring the shipped acme back switched on, so the file
        // is replaced by the switch. The name below is the shipped one again.
        QCOMPARE(readObject(user(QStringLiteral("acme.json"))), (QJsonObject{{QStringLiteral("enabled"), false}}));
        QCOMPARE(catalog.entry(QStringLiteral("acme"))->definition.name, QStringLiteral("Acme shipped"));
        QCOMPARE(catalog.entry(QStringLiteral("acme"))->isEnabled(), false);

        QCOMPARE(catalog.remove(QStringLiteral("nosuch")), QStringLiteral("no source \"nosuch\""));
    }

    void addWritesOwnerOnly()
    {
        QJsonObject source = QJsonDocument::fromJson(sourceText(QStringLiteral("New shop"))).object();
        source.insert(QStringLiteral("headers"), QJsonObject{{QStringLiteral("X-Api-Key"), QStringLiteral("s3cr3t-key")}});
        // This folder does not exist, so add() has to create it. It must be set before the catalog
        // is built with these folders.
        m_folders.user = m_dir->filePath(QStringLiteral("fresh/sources"));
        SourceCatalog catalog(m_folders);
        QCOMPARE(catalog.add(QStringLiteral("new-shop"), source), QString());
        const QString path = catalog.userFile(QStringLiteral("new-shop"));
        QCOMPARE(modeOf(path), kOwnerOnly);
        // What is stored equals the object passed in, headers included, so nothing is added or
        // dropped on the way to disk.
        QCOMPARE(readObject(path), source);
        const SourceEntry *entry = catalog.entry(QStringLiteral("new-shop"));
        QVERIFY(entry && entry->isEnabled());
        QCOMPARE(entry->definition.headers.size(), 1);
        // Hidden files are listed too, so that a temporary file left behind by the writing would
        // be noticed.
        QStringList leftOver = QDir(m_folders.user).entryList(QDir::Files | QDir::Hidden);
        QCOMPARE(leftOver, QStringList{QStringLiteral("new-shop.json")});
    }

    void addRefused_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("fault");
        const QByteArray good = sourceText(QStringLiteral("Shop"));
        // The test function itself writes mine.json, while gamma comes from init(), in the second
        // data folder: ids are taken wherever their file lies.
        QTest::newRow("a user's id") << "mine" << good << "a source \"mine\" exists already";
        QTest::newRow("a shipped id") << "gamma" << good << "a source \"gamma\" exists already";
        QTest::newRow("a path, not an id") << "../escape" << good
                                           << "\"../escape\" cannot be a source's id: letters, digits, '.', '_' and '-' only";
        // A dot is allowed inside an id but not at its start.
        QTest::newRow("a hidden name") << ".hidden" << good
                                       << "\".hidden\" cannot be a source's id: letters, digits, '.', '_' and '-' only";
        // A pattern ending in $ can match before a final line break, so this row needs an exact
        // match. The message shows the break as a space and stays on one line.
        QTest::newRow("an id ending in a line break") << "shop\n" << good
                                                    << "\"shop \" cannot be a source's id: letters, digits, '.', '_' and '-' only";
        // The doubled backslash leaves \n for the JSON parser, so the header's value holds a real
        // line break. The message names the header but must not repeat its value.
        QTest::newRow("a definition that would be refused, header value not shown")
            << "shop" << sourceText(QStringLiteral("Shop"), QStringLiteral(", 'headers': {'X-Key': 's3cr3t\\nkey'}"))
            << "sources/shop.json: headers.X-Key: a line break or NUL in the value";
    }

    void addRefused()
    {
        QFETCH(QString, id);
        QFETCH(QByteArray, text);
        QFETCH(QString, fault);
        writeFile(user(QStringLiteral("mine.json")), sourceText(QStringLiteral("Mine")));
        // Taken after mine.json is written, so an equal listing afterwards means that add() left
        // neither a source nor a hidden file.
        const QStringList before = QDir(m_folders.user).entryList(QDir::Files | QDir::Hidden);
        SourceCatalog catalog(m_folders);
        QCOMPARE(catalog.add(id, QJsonDocument::fromJson(text).object()), fault);
        QCOMPARE(QDir(m_folders.user).entryList(QDir::Files | QDir::Hidden), before);
        // The definition offered in the first row is named "Shop", so an overwritten file would
        // show here although the list of names is unchanged.
        QCOMPARE(readObject(user(QStringLiteral("mine.json"))).value(QStringLiteral("name")).toString(), QStringLiteral("Mine"));
    }

    void fillPreset_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("searchUrl");
        QTest::newRow("path and query dropped") << "https://shop.example/collections/all?page=2"
                                                << "https://shop.example/search/suggest.json?q={query}&resources[type]=product";
        QTest::newRow("port kept") << "http://127.0.0.1:18085/" << "http://127.0.0.1:18085/search/suggest.json?q={query}&resources[type]=product";
        QTest::newRow("no scheme: https") << "shop.example" << "https://shop.example/search/suggest.json?q={query}&resources[type]=product";
    }

    void fillPreset()
    {
        QFETCH(QString, address);
        QFETCH(QString, searchUrl);
        // {origin} is filled in once, when the preset becomes a source, while {query} has to
        // survive into the source for each search.
        writeFile(m_folders.presets.at(0) + QStringLiteral("/shopify.json"), "{'name': 'Shopify shop',"
            "'search_url': '{origin}/search/suggest.json?q={query}&resources[type]=product', 'format': 'json',"
            "'results': 'resources.results.products', 'fields': {'item': 'title', 'link': 'url', 'price': 'price'},"
            "'drop_params': ['_pos', '_sid', '_ss']}");
        const SourceCatalog catalog(m_folders);
        const QList<SourcePreset> presets = catalog.presets();
        QCOMPARE(presets.size(), 1);
        // The id is the file's name without .json, not the name inside it.
        QCOMPARE(presets.at(0).id, QStringLiteral("shopify"));
        QJsonObject source;
        SourceDefinition definition;
        // Fills two results: the JSON to be stored and the definition checked from it. An empty
        // refusal text means that both can be used.
        const SourceRefusal refusal = SourceCatalog::fillPreset(presets.at(0), address, QStringLiteral("Demo Shop"),
            QStringLiteral("CAD"), &source, &definition);
        QCOMPARE(refusal.text(), QString());
        QCOMPARE(source.value(QStringLiteral("search_url")).toString(), searchUrl);
        QCOMPARE(source.value(QStringLiteral("name")).toString(), QStringLiteral("Demo Shop"));
        QCOMPARE(definition.currency, QStringLiteral("CAD"));
        QCOMPARE(definition.vendorLink, searchUrl.section(QLatin1Char('/'), 0, 2));
        QCOMPARE(definition.dropParams.size(), 3);
    }

    void fillPresetRefused_data()
    {
        QTest::addColumn<QByteArray>("preset");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("currency");
        QTest::addColumn<QString>("refusal");
        // A sound preset, so that the rows using it can only be refused for their address or
        // currency.
        const QByteArray schema = "{'name': 'Shop', 'search_url': '{origin}/search?q={query}', 'format': 'schema.org'}";
        QTest::newRow("not an http address") << schema << "ftp://shop.example" << "" << "presets/p.json: \"ftp://shop.example\" is not an http or https address";
        QTest::newRow("preset without {origin}")
            << QByteArray("{'name': 'Shop', 'search_url': 'https://x.example/?q={query}', 'format': 'schema.org'}")
            << "https://shop.example" << "" << "presets/p.json: search_url: no {origin} in a preset's template";
        QTest::newRow("a bad currency") << schema << "https://shop.example" << "pounds"
                                        << "presets/p.json: currency: not a three-letter currency code such as \"USD\"";
        QTest::newRow("a preset that is not JSON") << QByteArray("{") << "https://shop.example" << ""
                                                   << "presets/p.json: not valid JSON: unterminated object at offset 1";
    }

    void fillPresetRefused()
    {
        QFETCH(QByteArray, preset);
        QFETCH(QString, address);
        QFETCH(QString, currency);
        QFETCH(QString, refusal);
        writeFile(m_folders.presets.at(0) + QStringLiteral("/p.json"), preset);
        // The catalog is a temporary that ends with this line; the list is a copy and stays
        // usable.
        const QList<SourcePreset> presets = SourceCatalog(m_folders).presets();
        // Even the preset that is not JSON is listed. Its fault is kept and comes out when someone
        // tries to fill it.
        QCOMPARE(presets.size(), 1);
        QJsonObject source;
        SourceDefinition definition;
        QCOMPARE(SourceCatalog::fillPreset(presets.at(0), address, {}, currency, &source, &definition).text(), refusal);
        // After a refusal the caller's object is still empty, so a half-filled source cannot be
        // stored by mistake.
        QVERIFY(source.isEmpty());
    }

    void idFor_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("id");
        // Letters become lower case and each run of other characters one dash: " (" gives a single
        // one, and the ")" at the end gives none.
        QTest::newRow("name") << "Demo Shop (UK)" << "demo-shop-uk";
        QTest::newRow("host and port") << "127.0.0.1:18085" << "127-0-0-1-18085";
        QTest::newRow("nothing usable") << "../" << "";
    }

    void idFor()
    {
        QFETCH(QString, text);
        QFETCH(QString, id);
        QCOMPARE(SourceCatalog::idFor(text), id);
    }
};

// Runs with a QCoreApplication, which applicationDirPath() needs, and without a display.
QTEST_GUILESS_MAIN(TestSourceCatalog)
#include "tst_sourcecatalog.moc"
