// The sources in cartolan-search and cartolan-watch: --list-sources, --only naming a source,
// exit 3 when nothing could be reached, and a watch tied to one source. Every run reads a
// sources folder of its own (CARTOLAN_SOURCES), written by the demo shops' --write-sources.

#include "common/demoshops.h"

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

// Reads the same variable as DemoShops::program(), so the tools under test and the demo shops come
// from one directory. It must be set: otherwise the path is "/cartolan-search" and so on, the
// start fails and run() reports -1.
QString program(const char *name)
{
    return qEnvironmentVariable("CARTOLAN_BIN_DIR") + QLatin1Char('/') + QLatin1String(name);
}

struct Run
{
    // Stays -1 when the program didn't start, ran past the time limit or crashed, so a failed run
    // can't pass for the 0, 2 or 3 the tests expect.
    int exitCode = -1;
    QString out;
    QString err;
};

// The id of a source is its file name without ".json"; the tests use this both to find the file
// and as the --only argument.
const QString kLantern = QStringLiteral("lantern-market");

} // namespace

// One set of demo shops, started in initTestCase, serves every test here. Each test runs the real
// programs as child processes and judges them by exit code and printed text alone.
class TestCliSources : public QObject
{
    Q_OBJECT

    DemoShops m_shops;
    // Holds the written sources, the programs' state and the watch database, and is removed with
    // the test object.
    QTemporaryDir m_dir;
    QString m_sources; // the demo's three sources, on the test's ports

    // Runs a program to its end, blocking for up to 60 seconds. servicesLive decides only where
    // the four built-in services point; the sources are reached through the addresses in their own
    // files, whichever value it has.
    Run run(const char *name, const QStringList &arguments, const QString &sources, bool servicesLive = false)
    {
        QProcessEnvironment env = servicesLive ? m_shops.environment() : QProcessEnvironment::systemEnvironment();
        // Port 1 on the loopback address is expected to have no listener, so connections fail
        // quickly. Without these entries the inherited environment would decide which hosts the
        // services use.
        if (!servicesLive) {
            for (const char *v : {"CARTOLAN_BOTTOMDOLLAR_HOST", "CARTOLAN_VIRTUALOUTLET_HOST", "CARTOLAN_SHOPFIND_HOST",
                                  "CARTOLAN_IMALL_HOST"})
                env.insert(QLatin1String(v), QStringLiteral("127.0.0.1:1"));
        }
        env.insert(QStringLiteral("CARTOLAN_SOURCES"), sources);
        // Keeps state out of the user's own directory; the runs of this class share the one under
        // m_dir.
        env.insert(QStringLiteral("XDG_STATE_HOME"), m_dir.filePath(QStringLiteral("state")));
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(program(name), arguments);
        Run result;
        // Returns with empty texts even if something was printed. A program still running is
        // killed when p is destroyed.
        if (!p.waitForFinished(60000))
            return result;
        // exitCode() means something only after a normal exit, so a crash is turned into -1.
        result.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        result.out = QString::fromUtf8(p.readAllStandardOutput());
        result.err = QString::fromUtf8(p.readAllStandardError());
        return result;
    }

    // Output that isn't a JSON object gives an empty object, not an error, so callers must check
    // that the arrays they read from it have content.
    static QJsonObject json(const Run &run) { return QJsonDocument::fromJson(run.out.toUtf8()).object(); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_sources = m_dir.filePath(QStringLiteral("sources"));
        // The source files carry the ports chosen at start, so the shops have to write them.
        // start() returns once eight servers report listening, and the files must exist by then.
        QVERIFY2(m_shops.start({QStringLiteral("--write-sources"), m_sources}), qPrintable(m_shops.output()));
        QVERIFY(QFile::exists(m_sources + QLatin1Char('/') + kLantern + QStringLiteral(".json")));
    }

    // No keywords needed: a line per source, a refused file with its reason, in id order.
    void listSources()
    {
        QTemporaryDir folder;
        QVERIFY(QFile::copy(m_sources + QLatin1Char('/') + kLantern + QStringLiteral(".json"),
                            folder.filePath(kLantern + QStringLiteral(".json"))));
        // The unclosed bracket in "//li[" makes the XPath invalid while the JSON itself is well
        // formed, so the refusal has to come from checking the expression.
        QFile broken(folder.filePath(QStringLiteral("acme.json")));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write("{\"name\": \"Acme\", \"search_url\": \"https://acme.example/s?q={query}\", \"format\": \"html\",\n"
                     " \"results\": \"//li[\", \"fields\": {\"item\": \".\", \"link\": \"a/@href\", \"price\": \".\"}}\n");
        // Closing flushes the text to disk before the child process reads it.
        broken.close();
        const Run listed = run("cartolan-search", {QStringLiteral("--list-sources")}, folder.path());
        // A refused file is reported in the listing and doesn't make the command fail.
        QCOMPARE(listed.exitCode, 0);
        const QStringList lines = listed.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 2);
        // The file named by its folder's last part, as every refusal names it.
        const QString label = QFileInfo(folder.path()).fileName() + QStringLiteral("/acme.json");
        // Six columns separated by tabs: id, name, format, address, categories, state. For a
        // refused file the middle four are empty, hence five tabs in a row. Only the start is
        // compared, leaving the details of the XPath error open.
        QVERIFY2(lines.at(0).startsWith(QStringLiteral("acme\t\t\t\t\trefused: %1: results: XPath error").arg(label)),
                 qPrintable(lines.at(0)));
        QCOMPARE(lines.at(1), QStringLiteral("lantern-market\tLantern Market\tschema.org\t%1/search?q={query}&page={pageno}"
                                             "\tToys,Electronics,Computer Hardware,Computer Software\tenabled")
                                  .arg(m_shops.origin(DemoShops::SchemaOrg)));
        // cartolan-source list gives the same lines.
        QCOMPARE(run("cartolan-source", {QStringLiteral("list")}, folder.path()).out, listed.out);
    }

    // --only names a source by id or name beside a service; the others are not asked.
    void onlyWithASource()
    {
        // The name is given in capitals to show that case is ignored, and the service is live so
        // that both can answer.
        const Run searched = run("cartolan-search",
                                 {QStringLiteral("--only"), QStringLiteral("LANTERN MARKET,virtualoutlet"),
                                  QStringLiteral("--category"), QStringLiteral("Toys"), QStringLiteral("--format"),
                                  QStringLiteral("json"), QStringLiteral("truck")},
                                 m_sources, true);
        QCOMPARE(searched.exitCode, 0);
        QStringList asked;
        for (const QJsonValue &entry : json(searched).value(QLatin1String("report")).toArray())
            asked.append(entry[QLatin1String("service")].toString());
        // Comparing the whole list shows that nothing else was asked. The service comes first
        // although --only named it second.
        QCOMPARE(asked, (QStringList{QStringLiteral("VirtualOutlet"), QStringLiteral("Lantern Market")}));
        // A report entry alone doesn't prove that offers came back, so at least one link must lead
        // to the source's own shop.
        bool fromLantern = false;
        for (const QJsonValue &offer : json(searched).value(QLatin1String("offers")).toArray())
            fromLantern = fromLantern || offer[QLatin1String("link")].toString().startsWith(m_shops.origin(DemoShops::SchemaOrg));
        QVERIFY(fromLantern);
    }

    void nothingReachedExits3_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("a source alone") << QStringList{QStringLiteral("--only"), QStringLiteral("closed-shop")};
        // With no --only the four services are asked too; run() leaves servicesLive false, so they
        // fail as well.
        QTest::newRow("the services and a source") << QStringList();
    }

    // Every service and source asked and none reached: exit 3, the report saying why.
    void nothingReachedExits3()
    {
        QFETCH(QStringList, arguments);
        QTemporaryDir folder;
        QFile closed(folder.filePath(QStringLiteral("closed-shop.json")));
        QVERIFY(closed.open(QIODevice::WriteOnly));
        closed.write("{\"name\": \"Closed Shop\", \"search_url\": \"http://127.0.0.1:1/search?q={query}\",\n"
                     " \"format\": \"schema.org\"}\n");
        closed.close();
        const Run searched = run("cartolan-search",
                                 arguments + QStringList{QStringLiteral("--category"), QStringLiteral("Toys"),
                                                         QStringLiteral("--report"), QStringLiteral("truck")},
                                 folder.path());
        QCOMPARE(searched.exitCode, 3);
        // Only the source's name is checked, since the wording of the connection error may vary by
        // system.
        QVERIFY2(searched.err.contains(QLatin1String("Closed Shop: ")), qPrintable(searched.err));
    }

    // A watch tied to one source asks that source alone, run after run.
    void watchTiedToASource()
    {
        // The runs below share this file, and it starts out absent, so the first watch added is
        // number 1.
        const QString database = m_dir.filePath(QStringLiteral("watches.sqlite"));
        const Run added = run("cartolan-watch",
                              {QStringLiteral("add"), QStringLiteral("--database"), database, QStringLiteral("--category"),
                               QStringLiteral("Toys"), QStringLiteral("--only"), kLantern, QStringLiteral("red"),
                               QStringLiteral("truck")},
                              m_sources, true);
        QVERIFY2(added.exitCode == 0, qPrintable(added.err));
        const Run unknown = run("cartolan-watch",
                                {QStringLiteral("add"), QStringLiteral("--database"), database, QStringLiteral("--category"),
                                 QStringLiteral("Toys"), QStringLiteral("--only"), QStringLiteral("nowhere"),
                                 QStringLiteral("truck")},
                                m_sources, true);
        QCOMPARE(unknown.exitCode, 2);
        QVERIFY2(unknown.err.contains(QLatin1String("no service or source is named \"nowhere\"")), qPrintable(unknown.err));

        const Run ran = run("cartolan-watch", {QStringLiteral("run"), QStringLiteral("--database"), database,
                                               QStringLiteral("1")},
                            m_sources, true);
        QVERIFY2(ran.exitCode == 0, qPrintable(ran.err));
        // The source counts as a service here. A total of 1, with all four services live, shows
        // that they were left out.
        QVERIFY2(ran.out.contains(QLatin1String("1 of 1 services answered")), qPrintable(ran.out));
        const Run history = run("cartolan-watch", {QStringLiteral("history"), QStringLiteral("1"), QStringLiteral("--database"),
                                                   database, QStringLiteral("--format"), QStringLiteral("json")},
                                m_sources, true);
        const QJsonArray offers = json(history).value(QLatin1String("offers")).toArray();
        // Without this check an empty or unreadable history would pass, as the loop below would
        // have nothing to test.
        QVERIFY(!offers.isEmpty());
        for (const QJsonValue &offer : offers)
            QVERIFY(offer[QLatin1String("link")].toString().startsWith(m_shops.origin(DemoShops::SchemaOrg)));
        const Run listed = run("cartolan-watch", {QStringLiteral("list"), QStringLiteral("--database"), database},
                               m_sources, true);
        // The tabs on both sides make the column match exactly, so a second name beside the source
        // would fail.
        QVERIFY2(listed.out.contains(QLatin1String("\tonly lantern-market\t")), qPrintable(listed.out));
    }
};

// Runs the tests without a GUI application, so no display is needed.
QTEST_GUILESS_MAIN(TestCliSources)
#include "tst_clisources.moc"
