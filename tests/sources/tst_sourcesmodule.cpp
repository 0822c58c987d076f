/*
 * Loads the built plugin from its library file and drives it through the SourcesModule interface,
 * with Qt Test calling the slots in order. initTestCase must succeed first, since it sets the
 * module pointer that both tests use; when it fails, Qt Test skips them. One test runs a whole
 * search against a test HTTP server, the other checks rules without any server.
 */
#include "httptestserver.h"
#include "sourcetesting.h"
#include "sources/sourcesmodule.h"

#include <QPluginLoader>
#include <QTest>

// The sources module as the window loads it: the plugin from the program folder's
// "modules", its adapter connected to by member pointer as the search engine connects.
class TestSourcesModule : public QObject
{
    Q_OBJECT

private:
    SourcesModule *m_module = nullptr;

private slots:
    void initTestCase()
    {
        const QString file = qEnvironmentVariable("CARTOLAN_BIN_DIR") + QStringLiteral("/modules/libcartolan-sources.so");
        QPluginLoader loader(file);
        // The loader may go out of scope after this: its destructor does not unload the library,
        // so the instance outlives it.
        m_module = qobject_cast<SourcesModule *>(loader.instance());
        QVERIFY2(m_module, qPrintable(loader.errorString()));
    }

    void searchesThroughTheModulesAdapter()
    {
        HttpTestServer server;
        server.setAnswer(HttpTestServer::page("[{\"name\":\"Lamp\",\"price\":\"1.299,00\"}]", "application/json"));
        SourceDefinition definition = testSource(SourceDefinition::Format::Json, server.origin(), QStringLiteral("/s?q={query}"));
        definition.fields = {{QStringLiteral("item"), QStringLiteral("name")}, {QStringLiteral("price"), QStringLiteral("price")}};
        definition.currency = QStringLiteral("EUR");
        std::unique_ptr<SearchAdapter> adapter(m_module->createAdapter(definition));
        QList<Offer> offers;
        int done = 0;
        QVERIFY(connect(adapter.get(), &SearchAdapter::ItemUpdate, this, [&](const Offer &offer) { offers.append(offer); }));
        QVERIFY(connect(adapter.get(), &SearchAdapter::Done, this, [&] { ++done; }));
        adapter->Search(QStringLiteral("lamp"), QString());
        // Nothing waits between Search and this check, so Done must have been delivered exactly
        // once by the time Search returns.
        QCOMPARE(done, 1);
        QCOMPARE(offers.size(), 1);
        // The dot in 1.299,00 groups thousands and the comma marks the decimals; the currency
        // comes from the definition, as the answer names none.
        QCOMPARE(offers.first().price, QStringLiteral("1299.00 EUR"));
        QVERIFY(adapter->httpOutcome().reached);
    }

    void checksRules()
    {
        // An empty string means the rule is accepted; for the unclosed bracket only the start of
        // the message is compared.
        QCOMPARE(m_module->checkRule(SourceDefinition::Format::Html, QStringLiteral("//a/@href")), QString());
        QVERIFY(m_module->checkRule(SourceDefinition::Format::Html, QStringLiteral("//a[")).startsWith(QLatin1String("XPath error: ")));
    }
};

QTEST_GUILESS_MAIN(TestSourcesModule)
#include "tst_sourcesmodule.moc"
