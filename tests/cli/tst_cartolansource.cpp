// cartolan-source end to end: adding each demo web shop by its address alone, a shop that is
// none of the kinds, testing a source, and listing, switching and removing sources. Every run
// reads and writes a sources folder of its own (CARTOLAN_SOURCES).

#include "common/demoshops.h"
#include "sources/httptestserver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A path built from CARTOLAN_BIN_DIR, so the tests run the freshly built programs and not ones
// found through PATH.
QString program(const char *name)
{
    return qEnvironmentVariable("CARTOLAN_BIN_DIR") + QLatin1Char('/') + QLatin1String(name);
}

// "add --name x" as arguments.
QStringList words(const char *text)
{
    // Splits at spaces, so an argument that itself holds a space cannot be written this way; tests
    // that need one, such as the name "Harbour Two", build their list by hand. An empty text gives
    // an empty list.
    return QString::fromLatin1(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

struct Run
{
    // Stays -1 when the program had to be killed or crashed, a value none of the tests expects, so
    // such a run cannot pass for a refusal with 1 or 2.
    int exitCode = -1;
    QString out;
    QString err;
};

// A small source of our own, in the format of the files add writes.
const char kKiteSource[] = "{\"name\": \"Kite Corner\", \"search_url\": \"http://127.0.0.1:1/s?q={query}\",\n"
                           " \"format\": \"json\", \"results\": \"\",\n"
                           " \"fields\": {\"item\": \"n\", \"link\": \"u\", \"price\": \"p\"}}\n";

} // namespace

// The demo shops are started once and serve all tests, while each test makes its own sources
// folder, so no test depends on what another one added. Each step is a separate process started by
// run(), and what carries over from one step to the next is the files in the folder the test
// passes in.
class TestCartolanSource : public QObject
{
    Q_OBJECT

    DemoShops m_shops;
    // Stands in for the user's state folder in every run, so the tests neither read nor change it.
    // It is shared by the whole class and removed with it.
    QTemporaryDir m_state;

    // The program with its sources in folder, running in an event loop of its own so that a
    // test's own server answers meanwhile.
    Run run(const char *name, const QString &folder, const QStringList &arguments)
    {
        // Starts from the caller's environment so that the programs still find their libraries;
        // the entries below replace just what would tie a run to the user's own setup.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("CARTOLAN_SOURCES"), folder);
        env.insert(QStringLiteral("XDG_STATE_HOME"), m_state.path());
        // The built-in services are pointed at a local port where connections are refused, so a
        // run that asks them by mistake fails quickly instead of going out to the network.
        for (const char *v : {"CARTOLAN_BOTTOMDOLLAR_HOST", "CARTOLAN_VIRTUALOUTLET_HOST", "CARTOLAN_SHOPFIND_HOST",
                              "CARTOLAN_IMALL_HOST"})
            env.insert(QLatin1String(v), QStringLiteral("127.0.0.1:1"));
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(program(name), arguments);
        Run result;
        QEventLoop loop;
        connect(&p, &QProcess::finished, &loop, &QEventLoop::quit);
        // The loop is the timer's context object: when the program finishes first, the loop goes
        // out of scope and the pending shot is dropped with it.
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        // A start that fails at once never emits finished, and entering the loop then would wait
        // the whole minute for nothing.
        if (p.state() != QProcess::NotRunning)
            loop.exec();
        // Still running here means that the timer ended the loop. The process is killed and waited
        // for before it goes out of scope, and the result goes back with exit code -1 and no
        // output.
        if (p.state() != QProcess::NotRunning) {
            p.kill();
            p.waitForFinished();
            return result;
        }
        // After a crash exitCode() means nothing, so it is read after a normal exit only.
        result.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        result.out = QString::fromUtf8(p.readAllStandardOutput());
        result.err = QString::fromUtf8(p.readAllStandardError());
        return result;
    }

    // Returns void because QVERIFY leaves the function with a plain return. The bytes are flushed
    // when the file object is destroyed at the end, so a program started afterwards reads the
    // whole file.
    static void writeFile(const QString &path, const QByteArray &bytes)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

private slots:
    // If this fails, Qt Test runs none of the test functions, so they can rely on the shops being
    // up.
    void initTestCase()
    {
        QVERIFY(m_state.isValid());
        QVERIFY2(m_shops.start(), qPrintable(m_shops.output()));
    }

    void addsEachDemoShop_data()
    {
        // The shop travels as a plain int, which needs no metatype of its own, and is cast back to
        // the enum in the test.
        QTest::addColumn<int>("shop");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("currency"); // of the offers found
        QTest::newRow("Shopify") << int(DemoShops::Shopify) << "Shopify shop" << "pinecone-goods" << "json" << "CAD";
        QTest::newRow("WooCommerce") << int(DemoShops::WooCommerce) << "WooCommerce shop" << "harbour-twine" << "json"
                                     << "GBP";
        // The kind is how the shop was recognised, the format is how its results are read: here
        // the two differ, as the description gives the search address and the result pages carry
        // schema.org data.
        QTest::newRow("schema.org pages, by their OpenSearch description")
            << int(DemoShops::SchemaOrg) << "OpenSearch description" << "lantern-market" << "schema.org" << "USD";
    }

    // The address alone is enough: the kind is recognised, the source written for its owner
    // alone, and both the test search and a search of it find the shop's offers, on its own
    // links.
    void addsEachDemoShop()
    {
        QFETCH(int, shop);
        QFETCH(QString, kind);
        QFETCH(QString, id);
        QFETCH(QString, format);
        QFETCH(QString, currency);
        QTemporaryDir folder;
        const QString origin = m_shops.origin(DemoShops::Shop(shop));
        const Run added = run("cartolan-source", folder.path(), {QStringLiteral("add"), origin,
                                                                 QStringLiteral("--keywords"), QStringLiteral("truck")});
        QVERIFY2(added.exitCode == 0, qPrintable(added.out + added.err));
        // The space after %2 closes the id, so a longer one such as "harbour-twine-2" would not
        // match.
        QVERIFY2(added.out.contains(QStringLiteral("Recognised: %1. Wrote the source %2 ").arg(kind, id)),
                 qPrintable(added.out));
        QVERIFY2(added.out.contains(QStringLiteral("Test search for \"truck\":\n")), qPrintable(added.out));
        // The tab before and the slash after pin the origin to the start of a field and to its
        // full port: port 8080 does not match a link on port 80801.
        QVERIFY2(added.out.contains(QLatin1Char('\t') + origin + QLatin1Char('/')), qPrintable(added.out));

        const QString file = folder.filePath(id + QStringLiteral(".json"));
        // The mask keeps the four read and write bits of group and others, and none may be left:
        // mode 0600 passes, while 0644 leaves ReadGroup and ReadOther and fails.
        QCOMPARE(QFileInfo(file).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup
                                                  | QFile::WriteOther),
                 QFileDevice::Permissions());
        QFile written(file);
        QVERIFY(written.open(QIODevice::ReadOnly));
        // Text that is not valid JSON gives an empty object here, and the format comparison below
        // then fails on an empty string.
        const QJsonObject source = QJsonDocument::fromJson(written.readAll()).object();
        QCOMPARE(source.value(QLatin1String("format")).toString(), format);
        QVERIFY(source.value(QLatin1String("search_url")).toString().startsWith(origin + QLatin1Char('/')));

        // Runs the other program on the same folder, which shows that the file written by add is
        // one that a search can load and use.
        const Run searched = run("cartolan-search", folder.path(),
                                 {QStringLiteral("--only"), id, QStringLiteral("--category"), QStringLiteral("Toys"),
                                  QStringLiteral("--format"), QStringLiteral("json"), QStringLiteral("truck")});
        QCOMPARE(searched.exitCode, 0);
        const QJsonObject results = QJsonDocument::fromJson(searched.out.toUtf8()).object();
        const QJsonArray offers = results.value(QLatin1String("offers")).toArray();
        // Without this an empty list would pass, as the loop below would check nothing.
        QVERIFY(!offers.isEmpty());
        for (const QJsonValue &offer : offers) {
            QVERIFY2(offer[QLatin1String("link")].toString().startsWith(origin + QLatin1Char('/')),
                     qPrintable(offer[QLatin1String("link")].toString()));
            QCOMPARE(offer[QLatin1String("currency")].toString(), currency);
        }
        // One entry, as --only keeps the built-in services out of the search.
        const QJsonArray report = results.value(QLatin1String("report")).toArray();
        QCOMPARE(report.size(), 1);
    }

    void addRefusesAnIdInUse()
    {
        QTemporaryDir folder;
        // The same arguments are used twice on one folder: the first run writes
        // harbour-twine.json, the second finds the id taken. With --name added, the id comes from
        // the new name, "Harbour Two" giving harbour-two.json.
        const QStringList add{QStringLiteral("add"), m_shops.origin(DemoShops::WooCommerce)};
        QCOMPARE(run("cartolan-source", folder.path(), add).exitCode, 0);
        const Run again = run("cartolan-source", folder.path(), add);
        QCOMPARE(again.exitCode, 1);
        QVERIFY2(again.err.contains(QStringLiteral("a source \"harbour-twine\" exists already; --name gives the new one "
                                                   "another name")),
                 qPrintable(again.err));
        const Run named = run("cartolan-source", folder.path(), add + QStringList{QStringLiteral("--name"),
                                                                                  QStringLiteral("Harbour Two")});
        QCOMPARE(named.exitCode, 0);
        QVERIFY(QFile::exists(folder.filePath(QStringLiteral("harbour-two.json"))));
    }

    // A shop that is none of the kinds: every try is told with its answer, nothing is written.
    void addTellsWhatItTried()
    {
        HttpTestServer server;
        // Every path gets the same HTML, but with status 404 for all except the home page, so the
        // tries that ask for a path of their own fail by status and the others by what the home
        // page lacks.
        server.setResponder([](const QByteArray &path) {
            HttpTestServer::Answer answer =
                HttpTestServer::page("<html><head><title>Plain Page</title></head><body>Hello</body></html>", "text/html");
            if (path != "/")
                answer.status = 404;
            return answer;
        });
        QTemporaryDir folder;
        const Run added = run("cartolan-source", folder.path(), {QStringLiteral("add"), server.origin()});
        QCOMPARE(added.exitCode, 1);
        const QStringList lines = added.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // Comes before the loop because lines.at(i) must not be reached with an index past the
        // end.
        QCOMPARE(lines.size(), 6);
        // In the order of the tries, with %1 for the server's origin. The 69 bytes are the exact
        // length of the page above, so a change to its text changes this number too. The word
        // "gift" is what add searches for when no --keywords is given, as here.
        const QStringList expected = {
            QStringLiteral("home page (%1): HTTP 200, text/html, 69 bytes"),
            QStringLiteral("Shopify predictive search (%1/search/suggest.json?q=gift&resources[type]=product): HTTP 404"),
            QStringLiteral("WooCommerce Store API (%1/wp-json/wc/store/v1/products?search=gift): HTTP 404"),
            QStringLiteral("OpenSearch description (%1): the home page names none"),
            QStringLiteral("schema.org SearchAction (%1): the home page has none"),
            QStringLiteral("schema.org search page (%1/search?q=gift): HTTP 404"),
        };
        for (int i = 0; i < expected.size(); ++i)
            QCOMPARE(lines.at(i), expected.at(i).arg(server.origin()));
        QVERIFY2(added.err.contains(QStringLiteral("is none of the kinds of shop tried above; no source was written")),
                 qPrintable(added.err));
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList());
    }

    // Exit code 2 stands for a command line that cannot be carried out as given, 1 for a proper
    // command that failed in its work, as in the last row.
    void usageErrors_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        QTest::newRow("no command") << QStringList() << 2 << "a command is needed";
        QTest::newRow("unknown command") << words("fetch") << 2 << "unknown command \"fetch\"";
        QTest::newRow("add without an address") << words("add") << 2 << "add takes the address of one shop";
        // The address would be refused with exit code 1 if it were tried; the expected 2 shows
        // that the currency is checked first.
        QTest::newRow("a bad currency") << words("add http://127.0.0.1:1 --currency dollars") << 2
                                        << "--currency takes a three-letter code";
        QTest::newRow("an option of add elsewhere") << words("list --name x") << 2
                                                    << "list does not take --name";
        // The source does exist in the folder, so the missing keywords are the one thing wrong.
        QTest::newRow("test without keywords") << words("test kite-corner") << 2
                                               << "test takes a source's id, name or file, and keywords";
        QTest::newRow("test of an unknown source") << words("test nope kite") << 2
                                                   << "no source or file is named \"nope\"";
        QTest::newRow("enable an unknown id") << words("enable nope") << 2 << "no source has the id \"nope\"";
        QTest::newRow("a shop that cannot be reached") << words("add http://127.0.0.1:1") << 1
                                                       << "the shop could not be reached: Connection refused";
    }

    void usageErrors()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        QTemporaryDir folder;
        // With one source present, the unknown ids in the rows are looked up among real entries
        // and not in an empty folder.
        writeFile(folder.filePath(QStringLiteral("kite-corner.json")), kKiteSource);
        const Run result = run("cartolan-source", folder.path(), arguments);
        QCOMPARE(result.exitCode, exitCode);
        QVERIFY2(result.err.contains(message), qPrintable(result.err));
    }

    // list, disable, enable and remove, as the folder and the list show them.
    void switchesAndRemoves()
    {
        QTemporaryDir folder;
        writeFile(folder.filePath(QStringLiteral("kite-corner.json")), kKiteSource);
        // Tab-separated: id, name, format, search address, categories and state, with %1 for the
        // state. The source file names no categories, and the list then shows these thirteen. The
        // whole output is compared, so any further line would fail the test.
        const QString line = QStringLiteral(
            "kite-corner\tKite Corner\tjson\thttp://127.0.0.1:1/s?q={query}\tBooks,Computer Hardware,Computer Software,"
            "Electronics,Fragrances,Greeting Cards,Health,Magazines,Movies,Music,Outdoors,Sporting Goods,Toys\t%1\n");
        QCOMPARE(run("cartolan-source", folder.path(), {QStringLiteral("list")}).out, line.arg(QStringLiteral("enabled")));
        const Run disabled = run("cartolan-source", folder.path(), {QStringLiteral("disable"), QStringLiteral("kite-corner")});
        QCOMPARE(disabled.exitCode, 0);
        QCOMPARE(disabled.out, QStringLiteral("Disabled kite-corner\n"));
        QCOMPARE(run("cartolan-source", folder.path(), {QStringLiteral("list")}).out, line.arg(QStringLiteral("disabled")));
        QCOMPARE(run("cartolan-source", folder.path(), {QStringLiteral("enable"), QStringLiteral("kite-corner")}).exitCode, 0);
        QCOMPARE(run("cartolan-source", folder.path(), {QStringLiteral("list")}).out, line.arg(QStringLiteral("enabled")));
        const Run removed = run("cartolan-source", folder.path(), {QStringLiteral("remove"), QStringLiteral("kite-corner")});
        QCOMPARE(removed.out, QStringLiteral("Removed kite-corner\n"));
        QVERIFY(!QFile::exists(folder.filePath(QStringLiteral("kite-corner.json"))));
        // With the last source gone the list prints nothing at all, not even a heading.
        QCOMPARE(run("cartolan-source", folder.path(), {QStringLiteral("list")}).out, QString());
    }

    // A shop's texts cannot split a line of the output or reach the terminal as escape sequences.
    void testPrintsShopTextsOnOneLine()
    {
        HttpTestServer server;
        // The doubled backslashes leave the escapes for the JSON parser, so the program's own text
        // holds a real escape character, tab and newline.
        server.setAnswer(HttpTestServer::page("[{\"n\": \"\\u001b[31mRed\\tKite\\nNow\", \"u\": \"/kite\", \"p\": \"5.00\"}]",
                                              "application/json"));
        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("kites.json"));
        // Puts the test server's origin in place of the fixed address; the replacement works on a
        // copy, so the constant stays as it is for the other tests.
        writeFile(file, QByteArray(kKiteSource).replace("http://127.0.0.1:1", server.origin().toLatin1()));
        const Run tested = run("cartolan-source", folder.path(), {QStringLiteral("test"), file, QStringLiteral("kite")});
        QCOMPARE(tested.exitCode, 0);
        const QString first = tested.out.section(QLatin1Char('\n'), 0, 0);
        // The escape character is dropped, leaving a harmless "[31m", and the tab and newline
        // become spaces, so the item stays one field on one line. The relative link "/kite" is
        // completed with the server's origin, and the price has no currency code because the
        // source gives none.
        QCOMPARE(first, QStringLiteral("5.00\t[31mRed Kite Now\tKite Corner\t%1/kite").arg(server.origin()));
    }

    void testSearchesOneSource_data()
    {
        QTest::addColumn<QString>("keywords");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("told");
        QTest::newRow("offers found") << "truck" << 0 << "Pinecone Goods: ";
        // A search without offers exits with 1 and reports how many nodes the rules matched, which
        // tells a source's writer whether the rules or the keywords found nothing.
        QTest::newRow("nothing found: what the rules matched") << "xyzzy" << 1 << "The rules matched 0 result nodes\n";
    }

    // One search of a source alone, named by its file, its id or its name.
    void testSearchesOneSource()
    {
        QFETCH(QString, keywords);
        QFETCH(int, exitCode);
        QFETCH(QString, told);
        // The source is added in one folder and copied to another, and the runs under test use the
        // second: the id and the name are looked up there, while the path leads to a file outside
        // it.
        QTemporaryDir folder;
        QTemporaryDir elsewhere;
        QCOMPARE(run("cartolan-source", elsewhere.path(), {QStringLiteral("add"), m_shops.origin(DemoShops::Shopify)})
                     .exitCode,
                 0);
        const QString file = elsewhere.filePath(QStringLiteral("pinecone-goods.json"));
        QVERIFY(QFile::copy(file, folder.filePath(QStringLiteral("pinecone-goods.json"))));
        // The name in capitals shows that it is matched without regard to case.
        for (const QString &named : {file, QStringLiteral("pinecone-goods"), QStringLiteral("PINECONE GOODS")}) {
            const Run tested = run("cartolan-source", folder.path(), {QStringLiteral("test"), named, keywords});
            QCOMPARE(tested.exitCode, exitCode);
            QVERIFY2(tested.out.contains(told), qPrintable(tested.out + tested.err));
            // The first line is an offer only when something was found; in the other row it
            // belongs to the explanation.
            if (exitCode == 0) {
                const QString first = tested.out.section(QLatin1Char('\n'), 0, 0);
                QCOMPARE(first.split(QLatin1Char('\t')).size(), 4); // price, item, vendor, link
                QVERIFY2(first.section(QLatin1Char('\t'), 0, 0).endsWith(QLatin1String(" CAD")), qPrintable(first));
            }
        }
    }
};

// Runs under QCoreApplication, so no display is needed, yet there is the application object that
// the processes, timers and test servers need for their events.
QTEST_GUILESS_MAIN(TestCartolanSource)
#include "tst_cartolansource.moc"
