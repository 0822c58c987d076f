// Sources in the window against the real demo shops: the sources module is loaded by the
// first search that asks a source, and not before; the search asks the sources beside the
// services; the Sources window shows what each did and tests one.

#include "common/demoshops.h"
#include "search/fakeadapter.h"
#include "sources/gui/addsourcerun.h"

#include "app/frmmain.h"
#include "results/resultlist.h"
#include "search/dialer.h"
#include "search/searchengine.h"
#include "sources/gui/frmaddsource.h"
#include "sources/gui/frmsources.h"
#include "sources/gui/sourcecommands.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

namespace {

constexpr int kTestMs = 30000;


// Whether this process has the library mapped.
bool mapped(const QByteArray &library)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(library);
}

QStringList prices(const ResultList &list)
{
    QStringList out;
    for (const ResultRow &row : list.rows())
        out << row.price;
    return out;
}

} // namespace

class TestSourceCommands : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        const QString folder = qEnvironmentVariable("CARTOLAN_SOURCES");
        QVERIFY2(!folder.isEmpty(), "every test reads sources from a folder of its own");
        QDir(folder).removeRecursively();
        QVERIFY2(m_shops.start({QStringLiteral("--write-sources"), folder}), qPrintable(m_shops.output()));
        // The window's services lead to the demo shops on their free ports.
        m_hosts = m_shops.environment(QProcessEnvironment());
        for (const QString &name : m_hosts.keys())
            qputenv(name.toLatin1().constData(), m_hosts.value(name).toLatin1());
    }

    void cleanupTestCase()
    {
        for (const QString &name : m_hosts.keys())
            qunsetenv(name.toLatin1().constData());
    }

    void sourcesAreAskedBesideTheServices()
    {
        RecordingPrompts prompts;
        NullDialer dialer;
        frmMain w(&prompts, &dialer);
        w.load();
        SourceCommands *sources = w.findChild<SourceCommands *>();
        QVERIFY(sources);
        SearchEngine *engine = w.engine();
        engine->setKeywordText(QStringLiteral("truck"));

        // No demo shop serves Health: its search leaves the library unloaded.
        engine->setCategory(QStringLiteral("Health"));
        engine->FindClicked();
        QVERIFY(!engine->isRunning());
        QVERIFY(!sources->moduleLoaded());
        QVERIFY(!mapped("libcartolan-sources.so"));
        QVERIFY(!mapped("libxml2.so"));

        // All three serve Toys.
        engine->setCategory(QStringLiteral("Toys"));
        engine->FindClicked();
        QVERIFY(!engine->isRunning());
        QVERIFY(sources->moduleLoaded());
        QVERIFY(mapped("libcartolan-sources.so"));
        // The progress counted the sources too, though the library came only with this search.
        QCOMPARE(engine->rows().size(), 7);
        QCOMPARE(w.findChild<QProgressBar *>(QStringLiteral("prgSearch"))->maximum(), 7);
        const QStringList lines = engine->reportLines();
        for (const char *shop : {"Harbour & Twine: ", "Lantern Market: ", "Pinecone Goods: "})
            QVERIFY2(!lines.filter(QLatin1String(shop)).filter(QStringLiteral(" offer")).isEmpty(), qPrintable(lines.join(QLatin1Char('\n'))));
        // The pounds of the WooCommerce shop and the Shopify shop's Canadian dollars beside
        // the services' dollars: the Price heading names no currency.
        const QStringList listed = prices(*w.results());
        QVERIFY2(!listed.filter(QStringLiteral(" GBP")).isEmpty(), qPrintable(listed.join(QLatin1Char(','))));
        QVERIFY2(!listed.filter(QStringLiteral(" CAD")).isEmpty(), qPrintable(listed.join(QLatin1Char(','))));
        QCOMPARE(w.results()->headerData(ResultList::PriceColumn, Qt::Horizontal).toString(), QStringLiteral("Price"));
        QVERIFY(prompts.messages.isEmpty());

        // Asked at the same time, each source's adapter in a thread of its own, alike.
        engine->setConcurrent(true);
        engine->FindClicked();
        QVERIFY(!engine->isRunning());
        const QStringList atOnce = engine->reportLines();
        for (const char *shop : {"Harbour & Twine: ", "Lantern Market: ", "Pinecone Goods: "})
            QVERIFY2(!atOnce.filter(QLatin1String(shop)).filter(QStringLiteral(" offer")).isEmpty(), qPrintable(atOnce.join(QLatin1Char('\n'))));
        engine->setConcurrent(false);

        // The Sources window shows what each did, and tests one of them.
        sources->showSources();
        frmSources *window = sources->sourcesWindow();
        QVERIFY(window && window->isVisible());
        QCOMPARE(window->lstSources->topLevelItemCount(), 3);
        for (int i = 0; i < 3; ++i) {
            const QTreeWidgetItem *row = window->lstSources->topLevelItem(i);
            QVERIFY2(atOnce.contains(row->text(frmSources::LastSearchColumn)), qPrintable(row->text(frmSources::LastSearchColumn)));
        }
        window->selectId(QStringLiteral("harbour-and-twine"));
        QSignalSpy ended(window, &frmSources::testEnded);
        QTest::mouseClick(window->cmdTest, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, kTestMs);
        const QString offers = window->txtTest->toPlainText();
        QVERIFY2(offers.contains(QStringLiteral(" GBP  ")), qPrintable(offers));
        QVERIFY2(offers.contains(QStringLiteral("truck"), Qt::CaseInsensitive), qPrintable(offers));
        QVERIFY2(offers.contains(QStringLiteral("  (Harbour & Twine)")), qPrintable(offers));

        // Keywords that find nothing: what the rules matched.
        engine->setKeywordText(QStringLiteral("zzzqqq"));
        window->testSource();
        QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 2, kTestMs);
        QVERIFY2(window->txtTest->toPlainText().startsWith(QStringLiteral("No offers.\nThe rules matched 0 result(s).")),
                 qPrintable(window->txtTest->toPlainText()));

        // Add... finds the Shopify shop's kind from its address alone. The shop's own file goes
        // first, so that it is added afresh.
        prompts.answer = UserPrompts::Answer::Yes;
        window->selectId(QStringLiteral("pinecone-goods"));
        window->removeSource();
        QCOMPARE(window->lstSources->topLevelItemCount(), 2);
        engine->setKeywordText(QStringLiteral("truck"));
        const AddSourceRun run = runAddSource(*window, m_shops.origin(DemoShops::Shopify), true, kTestMs);
        QVERIFY(run.opened && run.ended);
        const QString &found = run.found;
        const QString &shown = run.offers;
        QVERIFY2(found.startsWith(QStringLiteral("Found: Shopify shop\nSearch address: ") + m_shops.origin(DemoShops::Shopify)
                                  + QStringLiteral("/search/suggest.json?")),
                 qPrintable(found));
        QVERIFY2(shown.contains(QStringLiteral(" CAD  ")) && shown.contains(QStringLiteral("truck"), Qt::CaseInsensitive),
                 qPrintable(shown));
        QCOMPARE(window->lstSources->topLevelItemCount(), 3);
        const SourceEntry *added = sources->catalog().entry(window->selectedId());
        QVERIFY(added && !added->isRefused());
        QCOMPARE(added->definition.format, SourceDefinition::Format::Json);
        QVERIFY(added->definition.searchUrl.startsWith(m_shops.origin(DemoShops::Shopify)));
        QVERIFY(prompts.messages.isEmpty());
    }

private:
    DemoShops m_shops;
    QProcessEnvironment m_hosts;
};

QTEST_MAIN(TestSourceCommands)
#include "tst_sourcecommands.moc"
