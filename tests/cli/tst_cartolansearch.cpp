// cartolan-search end to end, against the real demo shops started on free ports.

#include "common/demoshops.h"
#include "common/filesizelimit.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

#include <sys/stat.h>

namespace {

// An unset CARTOLAN_BIN_DIR reads as an empty string, so the path becomes "/cartolan-search";
// initTestCase() checks the result for existence and skips the tests when nothing is there.
QString program(const char *name)
{
    return qEnvironmentVariable("CARTOLAN_BIN_DIR") + QLatin1Char('/') + QLatin1String(name);
}

// Seven tab-separated fields per row. Both rows are in Toys, so the keywords decide what a test
// finds: "red truck" matches only the first row, "kite" only the second, and a Greeting Cards
// search matches neither. Changing a title, price or URL here means changing the expected lines
// and links below.
const char kCatalogue[] = "Toys\t*\tTest Toys\t12.99\tRed Fire Truck\tA shiny red fire truck with ladder\t"
                          "http://www.testtoys.example/truck.asp?id=7\n"
                          "Toys\t*\tOther Shop\t5.00\tBlue Kite\tA blue kite\thttp://www.othershop.example/kite\n";
// Put in place through the environment, so the links below do not depend on the build's default.
const QString kClickThrough = QStringLiteral("http://www.brimvex.com/cgi-bin/redirect.cgi?goto=");

// Follows symbolic links, as stat() does, and gives 0 when the path cannot be examined. Comparing
// the number before and after a run tells a file written in place from one replaced by a new file
// of the same name.
ino_t inodeOf(const QString &path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

// What one run left behind. The default exit code of -1 stands for a run that did not start, did
// not finish in time or crashed; a normal exit status on Unix is 0 to 255, so the two cannot be
// confused.
struct Run
{
    int exitCode = -1;
    // Kept as raw bytes so that the tests can check the "\r\n" line ends exactly.
    QByteArray out;
    QString err;
};

} // namespace

// The demo shops are started once in initTestCase() and shared by the tests. Each test goes
// through search(), which points the services at a dead address, brings the wanted ones back to
// life through the environment, runs the program to its end and hands back exit code and both
// streams. The exit codes pinned down here are 0 for success, 1 for output that could not be
// written, 2 for wrong arguments and 3 when no service could be reached.
class TestCartolanSearch : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    DemoShops m_shops;
    // First port of the demo shops, valid only once initTestCase() has started them. The tests add
    // a fixed offset per service: 0 for BottomDollar, 2 for VirtualOutlet, 3 for ShopFind and 4
    // for iMall.
    int m_base = 0;

    // Every service on a closed port except the one named.
    Run search(const QStringList &arguments, const char *liveVariable = nullptr, int liveOffset = 0,
               const std::function<void(QProcess &)> &setUp = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // All four are overridden first, so a setting inherited from the developer's environment
        // cannot send a test to a real host. The live service is inserted afterwards and replaces
        // its entry; the order matters.
        for (const char *v : {"CARTOLAN_BOTTOMDOLLAR_HOST", "CARTOLAN_VIRTUALOUTLET_HOST", "CARTOLAN_SHOPFIND_HOST",
                              "CARTOLAN_IMALL_HOST"})
            env.insert(QLatin1String(v), QStringLiteral("127.0.0.1:1"));
        env.insert(QStringLiteral("CARTOLAN_CLICKTHROUGH"), kClickThrough);
        if (liveVariable)
            env.insert(QLatin1String(liveVariable), QStringLiteral("127.0.0.1:%1").arg(m_base + liveOffset));
        QProcess p;
        p.setProcessEnvironment(env);
        // Runs after the environment is set and before the start, so a callback can read the
        // environment back, add further live services to it, or redirect the streams.
        if (setUp)
            setUp(p);
        p.start(program("cartolan-search"), arguments);
        Run run;
        // Gives back the default Run, whose exit code of -1 fails the caller's comparison. The
        // QProcess destructor kills a program that is still running.
        if (!p.waitForFinished(60000))
            return run;
        // After a crash exitCode() has no meaning, so it is replaced by -1.
        run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        run.out = p.readAllStandardOutput();
        run.err = QString::fromLocal8Bit(p.readAllStandardError());
        return run;
    }

    // Every service live: the JSON output, checked, and the sorted links of its offers.
    void jsonOffers(bool concurrent, QStringList *links)
    {
        // Adds the three services that search() leaves dead; VirtualOutlet is made live by the
        // arguments of the search() call below. It extends the environment already in the process,
        // so the click-through setting stays in place.
        const auto allLive = [this](QProcess &p) {
            QProcessEnvironment env = p.processEnvironment();
            env.insert(QStringLiteral("CARTOLAN_BOTTOMDOLLAR_HOST"), QStringLiteral("127.0.0.1:%1").arg(m_base));
            env.insert(QStringLiteral("CARTOLAN_SHOPFIND_HOST"), QStringLiteral("127.0.0.1:%1").arg(m_base + 3));
            env.insert(QStringLiteral("CARTOLAN_IMALL_HOST"), QStringLiteral("127.0.0.1:%1").arg(m_base + 4));
            p.setProcessEnvironment(env);
        };
        QStringList arguments = {QStringLiteral("--format"), QStringLiteral("json"), QStringLiteral("--category"),
                                 QStringLiteral("Toys"), QStringLiteral("kite")};
        if (concurrent)
            arguments.prepend(QStringLiteral("--concurrent"));
        // The checks from here on return only from this helper when they fail, not from the test
        // that called it. The caller has to ask QTest::currentTestFailed() before it relies on the
        // links.
        const Run run = search(arguments, "CARTOLAN_VIRTUALOUTLET_HOST", 2, allLive);
        QCOMPARE(run.exitCode, 0);
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(run.out, &error);
        QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString()));
        const QJsonObject root = document.object();
        QCOMPARE(root.value(QStringLiteral("category")).toString(), QStringLiteral("Toys"));
        QCOMPARE(root.value(QStringLiteral("keywords")).toString(), QStringLiteral("kite"));

        // Every service lists the kite, each with its own links.
        const QJsonArray offers = root.value(QStringLiteral("offers")).toArray();
        // The catalogue has one kite and four services are live, so one offer comes from each.
        // Equal titles and prices from different services are therefore not merged into one.
        QCOMPARE(offers.size(), 4);
        for (const QJsonValue &value : offers) {
            const QJsonObject offer = value.toObject();
            QVERIFY(offer.value(QStringLiteral("item")).toString().startsWith(QStringLiteral("Blue Kite")));
            QCOMPARE(offer.value(QStringLiteral("price")).toString(), QStringLiteral("5.00"));
            // A price with no code after it is in dollars; the services give no stock.
            QCOMPARE(offer.value(QStringLiteral("currency")).toString(), QStringLiteral("USD"));
            QVERIFY(!offer.contains(QStringLiteral("availability")));
            QVERIFY(!offer.value(QStringLiteral("vendor")).toString().isEmpty());
            QVERIFY(offer.value(QStringLiteral("link")).toString().startsWith(kClickThrough));
            QVERIFY(offer.value(QStringLiteral("vendorLink")).toString().startsWith(kClickThrough));
            links->append(offer.value(QStringLiteral("link")).toString());
        }
        // Services asked at once may answer in a different order each time; sorting lets the
        // caller compare the two runs without depending on it.
        links->sort();

        const QJsonArray report = root.value(QStringLiteral("report")).toArray();
        QCOMPARE(report.size(), 4);
        // Unlike the offers, the report is compared by position: the services must come in this
        // order in both the sequential and the concurrent run.
        const QStringList services = {QStringLiteral("BottomDollar"), QStringLiteral("VirtualOutlet"),
                                      QStringLiteral("ShopFind"), QStringLiteral("iMall")};
        for (int i = 0; i < 4; ++i) {
            const QJsonObject o = report.at(i).toObject();
            QCOMPARE(o.value(QStringLiteral("service")).toString(), services.at(i));
            QCOMPARE(o.value(QStringLiteral("outcome")).toString(), QStringLiteral("offers"));
            QCOMPARE(o.value(QStringLiteral("offersReported")).toInt(), 1);
            QCOMPARE(o.value(QStringLiteral("offersPlaced")).toInt(), 1);
            QCOMPARE(o.value(QStringLiteral("error")).toString(), QString());
            QVERIFY(o.value(QStringLiteral("bytesReceived")).toInteger() > 0);
            QVERIFY(o.value(QStringLiteral("milliseconds")).toInteger() >= 0);
            // These two keys must be left out altogether for a service that answered normally, not
            // written with an empty or zero value.
            QVERIFY(!o.contains(QStringLiteral("httpStatus")));
            QVERIFY(!o.contains(QStringLiteral("restingUntil")));
            // The text ": 1 offer (1 new) " is 18 characters long, so for iMall the first 5 + 18 =
            // 23 characters are compared. What follows depends on the run, such as the time taken,
            // and is cut off.
            QCOMPARE(o.value(QStringLiteral("line")).toString().left(services.at(i).size() + 18),
                     services.at(i) + QStringLiteral(": 1 offer (1 new) "));
        }
        // Only the final status on standard error.
        QCOMPARE(run.err, QStringLiteral("4 item(s) found\n"));
    }

private slots:
    void initTestCase()
    {
        // A skip in initTestCase() skips the test functions of the whole class, so a build without
        // these programs does not count as a failure.
        if (!QFile::exists(program("cartolan-search")) || !QFile::exists(program("cartolan-demo-shops")))
            QSKIP("cartolan-search or the demo shops are not built");
        QFile catalogue(m_dir.filePath(QStringLiteral("catalogue.tsv")));
        QVERIFY(catalogue.open(QIODevice::WriteOnly));
        catalogue.write(kCatalogue);
        // Closed before the shops start, so that the buffered rows are on disk when the file name
        // is passed to them.
        catalogue.close();
        QVERIFY2(m_shops.start({QStringLiteral("--catalogue"), catalogue.fileName()}), qPrintable(m_shops.output()));
        // Read only after a successful start, since the ports are picked at run time.
        m_base = m_shops.base();
    }

    void cleanupTestCase()
    {
        m_shops.stop();
    }

    // The expected list holds the five lines of one offer in output order. The links differ per
    // service even for the same product, down to the letter case of the escapes: BottomDollar's
    // item link has "%2f" and a closing "%26" where VirtualOutlet's has "%2F" and no ending.
    void eachServiceFindsTheOffer_data()
    {
        QTest::addColumn<QString>("variable");
        QTest::addColumn<int>("offset");
        QTest::addColumn<QStringList>("expected"); // item, item link, vendor link, price, vendor
        QTest::newRow("BottomDollar") << "CARTOLAN_BOTTOMDOLLAR_HOST" << 0
                                      << QStringList{QStringLiteral("Red Fire Truck"),
                                                     kClickThrough + QStringLiteral("http%3A%2F%2Fwww%2Etesttoys%2Eexample%2ftruck%2Easp%3fid%3d7%26"),
                                                     kClickThrough + QStringLiteral("HTTP%3A%2F%2Fwww%2Etesttoys%2Eexample"),
                                                     QStringLiteral("12.99"), QStringLiteral("Test Toys")};
        QTest::newRow("VirtualOutlet") << "CARTOLAN_VIRTUALOUTLET_HOST" << 2
                                       << QStringList{QStringLiteral("Red Fire Truck"),
                                                      kClickThrough + QStringLiteral("http%3A%2F%2Fwww%2Etesttoys%2Eexample%2Ftruck%2Easp%3Fid%3D7"),
                                                      kClickThrough + QStringLiteral("HTTP%3A%2F%2Fwww%2Etesttoys%2Eexample"),
                                                      QStringLiteral("12.99"), QStringLiteral("Test Toys")};
        // The "<shopfind>" mark is replaced in the test by the address with the real port. The
        // item link leads through ShopFind's own counter, with the shop's address escaped inside
        // it.
        QTest::newRow("ShopFind") << "CARTOLAN_SHOPFIND_HOST" << 3
                                  << QStringList{QStringLiteral("Red Fire Truck"),
                                                 kClickThrough + QStringLiteral("http://<shopfind>/cgi-bin/sflink?m%3D1%26url%3Dhttp%3A%2F%2Fwww%2Etesttoys%2Eexample%2Ftruck%2Easp%3Fid%3D7%26"),
                                                 kClickThrough + QStringLiteral("http%3A%2F%2Fwww%2Etesttoys%2Eexample%2F"),
                                                 QStringLiteral("12.99"), QStringLiteral("Test Toys")};
        // The empty list is a signal: the test builds the expected lines itself from the host and
        // port.
        QTest::newRow("iMall") << "CARTOLAN_IMALL_HOST" << 4 << QStringList();
    }

    void eachServiceFindsTheOffer()
    {
        QFETCH(QString, variable);
        QFETCH(int, offset);
        QFETCH(QStringList, expected);
        if (expected.isEmpty()) {
            // iMall builds its links from its own host setting, port included.
            const QString host = QStringLiteral("127.0.0.1:%1").arg(m_base + offset);
            // The vendor here is iMall itself and not Test Toys, and both links lead to the iMall
            // host. In the vendor link the colon before the port is escaped as "%3A", while the
            // digits stay as they are.
            expected = QStringList{QStringLiteral("Red Fire Truck"),
                                   kClickThrough + QStringLiteral("http://") + host
                                       + QStringLiteral("/cgi-bin/imall/store.cgi?store%3Dtesttoys%26item%3D1"),
                                   kClickThrough + QStringLiteral("HTTP%3A%2F%2F127%2E0%2E0%2E1%3A") + QString::number(m_base + offset),
                                   QStringLiteral("12.99"), QStringLiteral("iMall")};
        }
        // ShopFind's click counter runs on its own server.
        expected.replaceInStrings(QStringLiteral("<shopfind>"), QStringLiteral("127.0.0.1:%1").arg(m_base + 3));
        // The category is given as "toys" in small letters, which also checks that letter case
        // does not matter there.
        const Run run = search({QStringLiteral("--category"), QStringLiteral("toys"), QStringLiteral("red"),
                                QStringLiteral("truck")},
                               qPrintable(variable), offset);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.err.trimmed(), QStringLiteral("1 item(s) found"));
        QStringList lines = QString::fromLatin1(run.out).split(QStringLiteral("\r\n"));
        // Each line ends in "\r\n", so an offer's five lines split into six parts with an empty
        // last one. Taking it off proves that the last line was terminated too; the comparison
        // after it then allows exactly one offer.
        QCOMPARE(lines.takeLast(), QString());
        QCOMPARE(lines, expected);
    }

    // Two runs write to the same path: the first must leave an empty file, the second must fill it
    // again.
    void outputFileAndVerbose()
    {
        const QString file = m_dir.filePath(QStringLiteral("out.cxr"));
        const Run run = search({QStringLiteral("--output"), file, QStringLiteral("--verbose"), QStringLiteral("--category"),
                                QStringLiteral("Greeting Cards"), QStringLiteral("kite")},
                               "CARTOLAN_VIRTUALOUTLET_HOST", 2);
        QCOMPARE(run.exitCode, 0);
        // With --output naming a file, nothing goes to standard output, even with --verbose;
        // progress and report use standard error.
        QVERIFY(run.out.isEmpty());
        // Greeting Cards: the demo catalogue above has none, so the file is written empty.
        QFile empty(file);
        QVERIFY(empty.open(QIODevice::ReadOnly));
        QCOMPARE(empty.readAll(), QByteArray());
        empty.close();
        QVERIFY(run.err.contains(QStringLiteral("Searching Internet...\n")));
        // The final status, then the report of the one service Greeting Cards asks.
        QVERIFY2(QRegularExpression(QStringLiteral("\n0 item\\(s\\) found\nVirtualOutlet: no offers in [0-9.]+ s\n$"))
                     .match(run.err)
                     .hasMatch(),
                 qPrintable(run.err));

        // Without --verbose this time, over the empty file left by the first run. The first line
        // is enough here; eachServiceFindsTheOffer() checks all five lines of an offer.
        const Run found = search({QStringLiteral("--output"), file, QStringLiteral("--category"), QStringLiteral("Toys"),
                                  QStringLiteral("kite")},
                                 "CARTOLAN_VIRTUALOUTLET_HOST", 2);
        QCOMPARE(found.exitCode, 0);
        QFile written(file);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QVERIFY(written.readAll().startsWith("Blue Kite\r\n"));
    }

    void reportNamesEachOutcome()
    {
        // VirtualOutlet and ShopFind live, the others on a closed port.
        const auto shopFindToo = [this](QProcess &p) {
            QProcessEnvironment env = p.processEnvironment();
            env.insert(QStringLiteral("CARTOLAN_SHOPFIND_HOST"), QStringLiteral("127.0.0.1:%1").arg(m_base + 3));
            p.setProcessEnvironment(env);
        };
        const Run run = search({QStringLiteral("--report"), QStringLiteral("--category"), QStringLiteral("Toys"),
                                QStringLiteral("red"), QStringLiteral("truck")},
                               "CARTOLAN_VIRTUALOUTLET_HOST", 2, shopFindToo);
        // Two services failing does not make the run fail as long as another was reached.
        QCOMPARE(run.exitCode, 0);
        QStringList lines = run.err.split(QLatin1Char('\n'));
        QCOMPARE(lines.takeLast(), QString());
        // One status line and one line for each of the four services; the empty part after the
        // last "\n" was taken off above. The lines keep the service order and are not grouped by
        // outcome.
        QCOMPARE(lines.size(), 5);
        // One truck from each of the two live services.
        QCOMPARE(lines.at(0), QStringLiteral("2 item(s) found"));
        QCOMPARE(lines.at(1), QStringLiteral("BottomDollar: could not connect (Unable to connect to internet server)"));
        QVERIFY2(QRegularExpression(QStringLiteral("^VirtualOutlet: 1 offer \\(1 new\\) in [0-9.]+ s$")).match(lines.at(2)).hasMatch(),
                 qPrintable(lines.at(2)));
        QVERIFY2(QRegularExpression(QStringLiteral("^ShopFind: 1 offer \\(1 new\\) in [0-9.]+ s$")).match(lines.at(3)).hasMatch(),
                 qPrintable(lines.at(3)));
        QCOMPARE(lines.at(4), QStringLiteral("iMall: could not connect (Unable to connect to internet server)"));
    }

    void verboseShowsErrorTexts()
    {
        const Run run = search({QStringLiteral("--verbose"), QStringLiteral("--category"), QStringLiteral("Toys"),
                                QStringLiteral("kite")},
                               "CARTOLAN_VIRTUALOUTLET_HOST", 2);
        QCOMPARE(run.exitCode, 0);
        // The line breaks on both sides demand a line of its own. The report line reads
        // "BottomDollar: could not connect (...)" and so cannot satisfy this check: --verbose has
        // to show the bare error text as well as the report.
        QVERIFY2(run.err.contains(QStringLiteral("\nBottomDollar: Unable to connect to internet server\n")), qPrintable(run.err));
        QVERIFY2(run.err.contains(QStringLiteral("\niMall: Unable to connect to internet server\n")), qPrintable(run.err));
        QVERIFY2(run.err.endsWith(QStringLiteral("iMall: could not connect (Unable to connect to internet server)\n")),
                 qPrintable(run.err));
    }

    void jsonOutput()
    {
        // The services asked in turn and at once find the same offers.
        QStringList inTurn;
        jsonOffers(false, &inTurn);
        QStringList atOnce;
        jsonOffers(true, &atOnce);
        // A failed check inside jsonOffers() only ends that call, leaving a list that may be empty
        // or partial, so the comparison below would add a misleading second failure.
        if (QTest::currentTestFailed())
            return;
        // Keeps two empty lists from passing as equal.
        QCOMPARE(inTurn.size(), 4);
        QCOMPARE(atOnce, inTurn);
    }

    // Each message is a fragment looked up in standard error, so the wording around it may change
    // freely.
    void usageErrors_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        // The word is refused in small letters too, and although it stands between valid keywords.
        QTest::newRow("keyword check") << QStringList{QStringLiteral("cats"), QStringLiteral("or"), QStringLiteral("dogs")}
                                       << "Do not include the search keywords AND, OR, and double quotes";
        QTest::newRow("quote") << QStringList{QStringLiteral("\"truck\"")}
                               << "Do not include the search keywords AND, OR, and double quotes";
        // The fragment is part of a list of category names: the message has to tell the user which
        // ones exist, not only that "Garden" is wrong.
        QTest::newRow("unknown category") << QStringList{QStringLiteral("--category"), QStringLiteral("Garden"), QStringLiteral("x")}
                                          << "Sporting Goods, Toys";
        QTest::newRow("no keywords") << QStringList() << "You must enter search keywords";
        QTest::newRow("unknown format") << QStringList{QStringLiteral("--format"), QStringLiteral("xml"), QStringLiteral("x")}
                                        << "--format takes cxr or json";
        // Together with the next two rows this fixes the accepted form: two or three values, so
        // one and four are refused, and so is a third value of 0.
        QTest::newRow("bad watchdog") << QStringList{QStringLiteral("--watchdog"), QStringLiteral("5"), QStringLiteral("x")}
                                      << "--watchdog";
        QTest::newRow("watchdog with four values")
            << QStringList{QStringLiteral("--watchdog"), QStringLiteral("5,5,5,5"), QStringLiteral("x")} << "--watchdog";
        QTest::newRow("watchdog with no whole allowance")
            << QStringList{QStringLiteral("--watchdog"), QStringLiteral("5,5,0"), QStringLiteral("x")} << "--watchdog";
        // One unknown name refuses the whole option although "shopfind" is valid, and only the
        // unknown one is quoted. The services are listed here in a different order from that of
        // the report.
        QTest::newRow("--only names nothing known")
            << QStringList{QStringLiteral("--only"), QStringLiteral("shopfind,Nowhere"), QStringLiteral("x")}
            << "--only: no service or source is named \"Nowhere\"; the services are: BottomDollar, ShopFind, iMall, "
               "VirtualOutlet";
        // Only a comma and blanks: no name remains after splitting, which is an error and not a
        // request to ask every service.
        QTest::newRow("--only names nothing")
            << QStringList{QStringLiteral("--only"), QStringLiteral(" , "), QStringLiteral("x")} << "--only takes";
    }

    // The patterns are anchored at both ends, so a service that was not named must not appear in
    // the report at all.
    void onlyAsksTheNamed_data()
    {
        QTest::addColumn<QString>("only");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("report"); // a pattern of the lines on standard error
        // VirtualOutlet is the live service; the others are on a closed port.
        QTest::newRow("the live service, in any letter case")
            << "virtualoutlet" << 0 << "^1 item\\(s\\) found\nVirtualOutlet: 1 offer \\(1 new\\) in [0-9.]+ s\n$";
        // The blank after the comma and the capitals in "IMALL" must be accepted. With both named
        // services dead, the exit code is 3.
        QTest::newRow("two dead services: none reached")
            << "ShopFind, IMALL" << 3
            << "^0 item\\(s\\) found: no service could be reached \\(Search > Search Report\\)\n"
               "ShopFind: could not connect \\(Unable to connect to internet server\\)\n"
               "iMall: could not connect \\(Unable to connect to internet server\\)\n$";
        // The option names iMall first, yet VirtualOutlet is reported first: the order of the
        // names does not change the order of the report.
        QTest::newRow("a dead service and the live one")
            << "iMall,VirtualOutlet" << 0
            << "^1 item\\(s\\) found\nVirtualOutlet: 1 offer \\(1 new\\) in [0-9.]+ s\n"
               "iMall: could not connect \\(Unable to connect to internet server\\)\n$";
    }

    void onlyAsksTheNamed()
    {
        QFETCH(QString, only);
        QFETCH(int, exitCode);
        QFETCH(QString, report);
        const Run run = search({QStringLiteral("--report"), QStringLiteral("--only"), only, QStringLiteral("--category"),
                                QStringLiteral("Toys"), QStringLiteral("kite")},
                               "CARTOLAN_VIRTUALOUTLET_HOST", 2);
        QCOMPARE(run.exitCode, exitCode);
        QVERIFY2(QRegularExpression(report).match(run.err).hasMatch(), qPrintable(run.err));
    }

    void usageErrors()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        const Run run = search(arguments);
        // No live service is passed, so arguments wrongly accepted would lead to a search of dead
        // hosts and exit code 3, which this comparison tells apart from 2.
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
        QVERIFY(run.out.isEmpty());
    }

    // Both forms of --watchdog, with two and with three values, must lead to the same status.
    void deadHostsFailWithTheirOwnStatus_data()
    {
        QTest::addColumn<QString>("watchdog");
        QTest::newRow("first and next allowance") << QStringLiteral("2000,1000");
        QTest::newRow("with the whole allowance") << QStringLiteral("2000,1000,5000");
    }

    void deadHostsFailWithTheirOwnStatus()
    {
        // No service could be reached: not a search that found nothing.
        QFETCH(QString, watchdog);
        const Run run = search({QStringLiteral("--watchdog"), watchdog, QStringLiteral("red"), QStringLiteral("truck")});
        QCOMPARE(run.exitCode, 3);
        // Compared exactly: without --report or --verbose the single status line is all there is,
        // and it points the reader to the report instead of naming the services.
        QCOMPARE(run.err, QStringLiteral("0 item(s) found: no service could be reached (Search > Search Report)\n"));
        QVERIFY(run.out.isEmpty());
    }

    void unwritableOutputFails()
    {
        // The folder "missing" does not exist and must not be created on the way; offers were
        // found, yet the run counts as failed.
        const Run run = search({QStringLiteral("--output"), m_dir.filePath(QStringLiteral("missing/out.cxr")),
                                QStringLiteral("--category"), QStringLiteral("Toys"), QStringLiteral("kite")},
                               "CARTOLAN_VIRTUALOUTLET_HOST", 2);
        QCOMPARE(run.exitCode, 1);
        QVERIFY(run.err.contains(QStringLiteral("cannot write")));
    }

    void outputTargets_data()
    {
        QTest::addColumn<QString>("output");        // in the test folder unless absolute
        QTest::addColumn<QString>("category");      // Toys finds the kite, Greeting Cards nothing
        QTest::addColumn<qint64>("diskBytes");      // 0: no limit
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("fileStart");  // what the output file starts with after the run
        QTest::addColumn<QByteArray>("outStart");   // what standard output starts with
        QTest::addColumn<QString>("format");

        const QByteArray kite = "Blue Kite\r\n";
        const QByteArray old = "Old offer\r\n";
        QTest::newRow("no offers replace an old file with an empty one")
            << "old.cxr" << "Greeting Cards" << qint64(0) << 0 << QByteArray() << QByteArray() << "cxr";
        QTest::newRow("no offers and an unwritable file")
            << "missing/out.cxr" << "Greeting Cards" << qint64(0) << 1 << QByteArray() << QByteArray() << "cxr";
        QTest::newRow("standard output named as the file")
            << "/dev/stdout" << "Toys" << qint64(0) << 0 << QByteArray() << kite << "cxr";
        // The limit of 16 bytes falls inside the first offer: "Blue Kite\r\n" takes 11, and the
        // link after it no longer fits. The failure thus comes after part of the output was
        // written, when the old file is most at risk.
        QTest::newRow("disk full at the end keeps the old file")
            << "old.cxr" << "Toys" << qint64(16) << 1 << old << QByteArray() << "cxr";
        QTest::newRow("json: disk full at the end keeps the old file")
            << "old.cxr" << "Toys" << qint64(16) << 1 << old << QByteArray() << "json";
        // Only the opening brace is checked; jsonOffers() checks the contents of the document.
        QTest::newRow("json: an old file is replaced")
            << "old.cxr" << "Toys" << qint64(0) << 0 << QByteArray("{") << QByteArray() << "json";
    }

    // --output always writes the named file, replacing only a regular file and only when the
    // whole new one was written; any failure is exit 1.
    void outputTargets()
    {
        QFETCH(QString, output);
        QFETCH(QString, category);
        QFETCH(qint64, diskBytes);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, fileStart);
        QFETCH(QByteArray, outStart);
        QFETCH(QString, format);

        // A fresh folder for each row, so the listing at the end shows just what this run left.
        QTemporaryDir dir;
        const QString file = QDir::isAbsolutePath(output) ? output : dir.filePath(output);
        if (output == QLatin1String("old.cxr")) {
            QFile old(file);
            QVERIFY(old.open(QIODevice::WriteOnly));
            // Ten records of 53 bytes, 530 in all. Old bytes left behind by a write that did not
            // truncate would show in the row that expects an empty file.
            old.write(QByteArray("Old offer\r\nhttp://old/\r\nhttp://old/\r\n1.00\r\nOld Shop\r\n").repeated(10));
        }
        const Run run = search({QStringLiteral("--output"), file, QStringLiteral("--format"), format,
                                QStringLiteral("--category"), category, QStringLiteral("kite")},
                               "CARTOLAN_VIRTUALOUTLET_HOST", 2, [diskBytes](QProcess &p) {
                                   // The modifier runs in the child process before the program is
                                   // loaded, so the limit holds for cartolan-search and not for
                                   // this test.
                                   if (diskBytes > 0)
                                       p.setChildProcessModifier([diskBytes] { FileSizeLimit::applyInChild(diskBytes); });
                               });
        QCOMPARE(run.exitCode, exitCode);
        // Checked in both directions: the message must be there on failure and must be absent on
        // success.
        QCOMPARE(run.err.contains(QStringLiteral("cannot write")), exitCode != 0);
        QVERIFY2(run.out.startsWith(outStart), run.out.constData());
        // Every text starts with an empty one, so an empty expectation needs this second check to
        // mean "nothing was written".
        if (outStart.isEmpty())
            QCOMPARE(run.out, QByteArray());
        // Leaves out /dev/stdout and the row whose folder is missing, where there is no file to
        // read back.
        if (!QDir::isAbsolutePath(output) && QFileInfo(file).dir().exists()) {
            QFile written(file);
            QVERIFY(written.open(QIODevice::ReadOnly));
            const QByteArray bytes = written.readAll();
            QVERIFY2(bytes.startsWith(fileStart), bytes.constData());
            if (fileStart.isEmpty())
                QCOMPARE(bytes, QByteArray());
            // The output file must be the only one listed, after a failed run too: a partly
            // written helper file may not stay beside it.
            QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{output});
        }
    }

    void standardStreamNamedAsOutput_data()
    {
        QTest::addColumn<QString>("output");
        // Also decides which of the two streams the test redirects to the log.
        QTest::addColumn<bool>("standardError"); // the log takes standard error, not output

        // Three spellings of the same open stream, descriptor 1. Each has to be recognised as a
        // stream and not treated as a file to replace.
        QTest::newRow("/dev/stdout") << QStringLiteral("/dev/stdout") << false;
        QTest::newRow("/proc/self/fd/1") << QStringLiteral("/proc/self/fd/1") << false;
        QTest::newRow("/dev/fd/1") << QStringLiteral("/dev/fd/1") << false;
        QTest::newRow("/dev/stderr") << QStringLiteral("/dev/stderr") << true;
    }

    // "--output /dev/stdout >> log": the offers are appended to the log through the stream;
    // the log keeps its earlier lines and stays the file the stream goes to.
    void standardStreamNamedAsOutput()
    {
        QFETCH(QString, output);
        QFETCH(bool, standardError);

        QTemporaryDir dir;
        const QString log = dir.filePath(QStringLiteral("log"));
        {
            // The inner block closes the file, so the line is on disk before the inode is taken
            // and the program starts.
            QFile earlier(log);
            QVERIFY(earlier.open(QIODevice::WriteOnly));
            earlier.write("EARLIER\n");
        }
        const ino_t before = inodeOf(log);
        const Run run = search({QStringLiteral("--output"), output, QStringLiteral("--category"), QStringLiteral("Toys"),
                                QStringLiteral("kite")},
                               "CARTOLAN_VIRTUALOUTLET_HOST", 2, [&](QProcess &p) {
                                   // Append mode stands for the shell's ">>". Without it QProcess
                                   // would truncate the log on start and the earlier line would be
                                   // lost before the program ran.
                                   if (standardError)
                                       p.setStandardErrorFile(log, QIODevice::Append);
                                   else
                                       p.setStandardOutputFile(log, QIODevice::Append);
                               });
        QCOMPARE(run.exitCode, 0);
        QFile written(log);
        QVERIFY(written.open(QIODevice::ReadOnly));
        const QByteArray bytes = written.readAll();
        // Standard error has the final status line before the offers.
        QVERIFY2(bytes.startsWith("EARLIER\n") && bytes.contains("\nBlue Kite\r\n"), bytes.constData());
        // Writing a new file and renaming it over the log would give another inode, and whoever
        // holds the old stream open would go on writing to a file without a name.
        QCOMPARE(inodeOf(log), before);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("log")});
    }

    // Help and version text go to standard output as well, so they fall under the same rule as the
    // offers.
    void fullStandardOutput_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("offers") << QStringList{QStringLiteral("--category"), QStringLiteral("Toys"), QStringLiteral("kite")};
        QTest::newRow("help") << QStringList{QStringLiteral("--help")};
        QTest::newRow("version") << QStringList{QStringLiteral("--version")};
    }

    // Nothing written to standard output is taken for granted: a full one is exit 1 with the
    // reason on standard error.
    void fullStandardOutput()
    {
        QFETCH(QStringList, arguments);
        // On Linux every write to /dev/full fails with "No space left on device", which gives a
        // full disk without filling one.
        const Run run = search(arguments, "CARTOLAN_VIRTUALOUTLET_HOST", 2, [](QProcess &p) {
            p.setStandardOutputFile(QStringLiteral("/dev/full"));
        });
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(QStringLiteral("No space left on device")), qPrintable(run.err));
    }
};

// Creates a QCoreApplication only, so no display is needed. The moc file is included below because
// a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestCartolanSearch)
#include "tst_cartolansearch.moc"
