// Finding out how to search a shop from its address: each kind recognised by the shape of
// its answer on a local HTTP server, the tries in their order, and what a detection says
// when nothing is recognised, nothing answers, or it is stopped.

#include "httptestserver.h"
#include "sources/sourcedetection.h"

#include <QHash>
#include <QSignalSpy>
#include <QTest>

// Lets QTest carry the kind in a data column. The macro has to stand outside any namespace and
// before the first use of the column.
Q_DECLARE_METATYPE(SourceDetection::Kind)

namespace {

// Reads a recorded answer from the tests' data folder, a path fixed when the tests are built, so
// the working directory does not matter.
QByteArray fixture(const char *name)
{
    QFile file(QStringLiteral(TEST_DATA_DIR "/data/") + QLatin1String(name));
    // Stops the run, because an empty body would look like a shop that is not recognised and hide
    // the real cause.
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", name);
    return file.readAll();
}

// The title is what detection falls back on for a name, hence the "Copper Kettle" and
// copper-kettle expected in recognisesKinds(). The head argument adds the hints a test is about.
QByteArray homePage(const QByteArray &head)
{
    return "<!DOCTYPE html>\n<html><head><title>Copper Kettle</title>\n" + head
        + "</head><body><h1>Copper Kettle</h1></body></html>\n";
}

const QByteArray kHtml = "text/html; charset=utf-8";
const QByteArray kJson = "application/json; charset=utf-8";
// The address is relative, so detection has to resolve it against the shop. A test using this link
// also has to serve /os.xml, or the try meets a 404.
const QByteArray kOpenSearchLink =
    "<link rel=\"search\" type=\"application/opensearchdescription+xml\" title=\"Copper Kettle\" href=\"/os.xml\">\n";

// A shop on the test server: its pages by path (the query left out), SHOP_ORIGIN in a page
// standing for the server's own origin; every other path is a 404.
struct Shop
{
    // Keyed by bare path, since detection adds its own search word as a query and the tests should
    // not depend on it.
    QHash<QByteArray, HttpTestServer::Answer> pages;

    // Setting a path again replaces its page, which lets a test copy a shop and change one page of
    // the copy.
    void page(const QByteArray &path, const QByteArray &body, const QByteArray &type)
    {
        pages.insert(path, HttpTestServer::page(body, type));
    }

    // Answers from the table alone, without state, so the same request gets the same answer
    // however often or in whatever order it is made.
    HttpTestServer::Answer answer(const QByteArray &request) const
    {
        // "/search?q=gift" is looked up as "/search". A request without '?' gives -1 and is used
        // whole.
        const qsizetype query = request.indexOf('?');
        const QByteArray path = query < 0 ? request : request.left(query);
        HttpTestServer::Answer found = pages.value(path, HttpTestServer::page("Not Found", "text/plain"));
        // The table is asked again because value() does not tell a stored page from the default.
        // Only the default becomes a 404.
        if (!pages.contains(path))
            found.status = 404;
        return found;
    }
};

} // namespace

// Needed for the Shop column of the data tables. The unnamed namespace is closed above and opened
// again below because the macro must stand at global scope.
Q_DECLARE_METATYPE(Shop)

namespace {

// The presets as shipped (data/presets), read from the source tree.
QList<SourcePreset> shippedPresets()
{
    // Only the presets folder is named; the catalog is asked for its presets without being loaded,
    // so no sources are involved. Using the real presets means that a fault in them fails here.
    SourceFolders folders;
    folders.presets = {QStringLiteral(TEST_DATA_DIR "/../../data/presets")};
    return SourceCatalog(folders).presets();
}

// A page whose head promises more than its body ever sends.
HttpTestServer::Answer endlessAnswer()
{
    HttpTestServer::Answer endless = HttpTestServer::page("<html>", kHtml);
    // With the connection left open the client keeps waiting for the rest, so a try on this answer
    // ends only through its time allowance or an abort.
    endless.neverClose = true;
    return endless;
}

} // namespace

// Each test runs its own local server, so requests counted in one cannot come from another. Tests
// interested in the outcome alone go through detect(), while those that watch signals, abort or
// change the presets drive a SourceDetection themselves.
class TestSourceDetection : public QObject
{
    Q_OBJECT

    // Runs a detection of the server's shop to its end.
    SourceDetection::Result detect(HttpTestServer &server, const Shop &shop, SourceDetection::Request request = {},
                                   int timeoutMs = 5000)
    {
        const QByteArray origin = server.origin().toLatin1();
        // Both values are captured as copies: the server keeps this function after detect() has
        // returned, and the shop may be a temporary, as in nothingAnswers().
        server.setResponder([shop, origin](const QByteArray &path) {
            HttpTestServer::Answer answer = shop.answer(path);
            // The port is not known when a fixture is written, so absolute addresses in it are
            // completed only as the page goes out.
            answer.body.replace("SHOP_ORIGIN", origin);
            return answer;
        });
        SourceDetection detection;
        detection.setPresets(shippedPresets());
        detection.setTryTimeout(timeoutMs);
        // The spy is in place before start(), because an address that is refused outright can
        // finish the detection inside that call.
        QSignalSpy finished(&detection, &SourceDetection::finished);
        // An address set by the test is kept, so that a detection can also be sent somewhere other
        // than the server.
        if (request.address.isEmpty())
            request.address = server.origin();
        detection.start(request);
        // wait() waits for a further signal. If finished had come already, it would sit out the
        // full 30 seconds.
        if (finished.isEmpty())
            finished.wait(30000);
        // A warning only, since QCOMPARE leaves with a bare return and does not fit a function
        // that returns a value. The caller's checks on the result decide the test.
        if (finished.size() != 1)
            qWarning("the detection did not finish once");
        // Returned as a copy, as the detection is destroyed here.
        return detection.result();
    }

private slots:
    void initTestCase()
    {
        // QSignalSpy keeps signal arguments as variants and needs to know these types to store
        // them; reportsEachTryAsItGoes() reads them back.
        qRegisterMetaType<SourceDetection::Try>();
        qRegisterMetaType<SourceDetection::Result>();
    }

    void recognisesKinds_data()
    {
        QTest::addColumn<Shop>("shop");
        QTest::addColumn<QString>("currency"); // the --currency given
        QTest::addColumn<SourceDetection::Kind>("kind");
        QTest::addColumn<QString>("searchPath"); // the source's search_url past the origin
        QTest::addColumn<QString>("sourceCurrency"); // the source's fixed currency, empty for none
        // Tries are made in a fixed order: home page, Shopify, WooCommerce, OpenSearch,
        // SearchAction, schema.org page. The count is therefore the place of the kind that
        // matched, for example 3 for WooCommerce.
        QTest::addColumn<int>("tries");

        using Kind = SourceDetection::Kind;
        const QString shopifyPath = QStringLiteral("/search/suggest.json?q={query}&resources[type]=product");
        // The base for the Shopify rows. It has no home page of its own; each copy adds one, which
        // decides the currency.
        Shop shopify;
        shopify.page("/search/suggest.json", fixture("shopify-suggest.json"), kJson);

        Shop ogCurrency = shopify;
        // The shop says EUR and the request CAD. What the shop states about itself wins.
        ogCurrency.page("/", homePage("<meta property=\"og:price:currency\" content=\"EUR\">\n"), kHtml);
        QTest::newRow("Shopify, the currency from og:price:currency over --currency")
            << ogCurrency << "CAD" << Kind::Shopify << shopifyPath << "EUR" << 2;
        Shop activeCurrency = shopify;
        // Here the currency stands in a script rather than in a meta element, and no currency is
        // requested, so AUD can only have come from the script.
        activeCurrency.page("/", homePage("<script>Shopify.currency = {\"active\":\"AUD\",\"rate\":\"1.0\"};</script>\n"),
                            kHtml);
        QTest::newRow("Shopify, the currency from Shopify.currency.active")
            << activeCurrency << "" << Kind::Shopify << shopifyPath << "AUD" << 2;
        Shop noCurrency = shopify;
        noCurrency.page("/", homePage({}), kHtml);
        Shop oddCurrency = shopify;
        // "dollars" is not a three-letter code, so it counts as no statement and the requested CAD
        // is used.
        oddCurrency.page("/", homePage("<meta property=\"og:price:currency\" content=\"dollars\">\n"), kHtml);
        QTest::newRow("Shopify, og:price:currency that is no code: --currency")
            << oddCurrency << "CAD" << Kind::Shopify << shopifyPath << "CAD" << 2;
        QTest::newRow("Shopify, no currency on the home page: --currency")
            << noCurrency << "CAD" << Kind::Shopify << shopifyPath << "CAD" << 2;
        QTest::newRow("Shopify, no currency anywhere: none fixed") << noCurrency << "" << Kind::Shopify << shopifyPath
                                                                  << "" << 2;
        Shop emptySuggest;
        emptySuggest.page("/", homePage({}), kHtml);
        // The empty list sits at the expected place, resources.results.products, and that shape is
        // enough. A search word that finds no goods must not send detection on to other kinds.
        emptySuggest.page("/search/suggest.json", R"({"resources":{"results":{"products":[]}}})", kJson);
        QTest::newRow("Shopify finding nothing is still Shopify") << emptySuggest << "" << Kind::Shopify << shopifyPath
                                                                  << "" << 2;

        // Nothing is served at Shopify's address, so the second try gets a 404 and the third one
        // matches.
        Shop woo;
        woo.page("/", homePage({}), kHtml);
        woo.page("/wp-json/wc/store/v1/products", fixture("woocommerce-products.json"), kJson);
        QTest::newRow("WooCommerce Store API") << woo << "" << Kind::WooCommerce
                                               << "/wp-json/wc/store/v1/products?search={query}" << "" << 3;
        Shop wooElsewhere = woo;
        // A 200 with valid JSON is not enough: here "results" is at the top and "resources" is
        // missing, so the Shopify try has to turn it down and go on.
        wooElsewhere.page("/search/suggest.json", R"({"results":[]})", kJson);
        QTest::newRow("JSON of another shape at Shopify's address") << wooElsewhere << "" << Kind::WooCommerce
                                                                    << "/wp-json/wc/store/v1/products?search={query}"
                                                                    << "" << 3;

        // Two steps lead to the match: the home page links to /os.xml, and the description there
        // gives the template that becomes the search address.
        Shop openSearch;
        openSearch.page("/", homePage(kOpenSearchLink), kHtml);
        openSearch.page("/os.xml", fixture("opensearch.xml"), "application/opensearchdescription+xml");
        QTest::newRow("OpenSearch description, its text/html template")
            << openSearch << "" << Kind::OpenSearch << "/find?terms={query}&p={pageno}&ie=UTF-8" << "" << 4;
        Shop openSearchOnly = openSearch;
        // The link stays and only the title goes, so the fourth try still matches and the same
        // name is expected as in the row before.
        openSearchOnly.page("/", homePage(kOpenSearchLink).replace("<title>Copper Kettle</title>", ""), kHtml);
        QTest::newRow("OpenSearch description names the shop when its home page does not")
            << openSearchOnly << "" << Kind::OpenSearch << "/find?terms={query}&p={pageno}&ie=UTF-8" << "" << 4;

        // The description is found but its template cannot be used, so the fourth try fails, the
        // fifth finds no SearchAction, and the page at /search matches as the sixth.
        Shop startIndex;
        startIndex.page("/", homePage(kOpenSearchLink), kHtml);
        startIndex.page("/os.xml", fixture("opensearch-startindex.xml"), "application/opensearchdescription+xml");
        startIndex.page("/search", fixture("schemaorg-jsonld.html"), kHtml);
        QTest::newRow("OpenSearch template asking for {startIndex}: the schema.org page")
            << startIndex << "" << Kind::SchemaOrg << "/search?q={query}" << "" << 6;

        Shop searchAction;
        // The home page from the fixture carries the search address itself, so no further page has
        // to be served for this kind.
        searchAction.page("/", fixture("home-searchaction.html"), kHtml);
        QTest::newRow("schema.org SearchAction") << searchAction << "" << Kind::SearchAction << "/find?terms={query}"
                                                 << "" << 5;

        Shop microdata;
        microdata.page("/", homePage({}), kHtml);
        // Declared as ISO-8859-1, unlike the UTF-8 pages of the other rows. The requested GBP is
        // expected as the source's fixed currency.
        microdata.page("/search", fixture("schemaorg-microdata.html"), "text/html; charset=ISO-8859-1");
        QTest::newRow("schema.org microdata on the search page, --currency as the fallback")
            << microdata << "GBP" << Kind::SchemaOrg << "/search?q={query}" << "GBP" << 6;
    }

    // Each kind is recognised by its answer's shape, the earlier tries answering otherwise,
    // and gives a checked source for the shop.
    void recognisesKinds()
    {
        QFETCH(Shop, shop);
        QFETCH(QString, currency);
        QFETCH(SourceDetection::Kind, kind);
        QFETCH(QString, searchPath);
        QFETCH(QString, sourceCurrency);
        QFETCH(int, tries);
        // A fresh server for each row; its port differs, so expected addresses are built from
        // origin().
        HttpTestServer server;
        SourceDetection::Request request;
        request.currency = currency;
        const SourceDetection::Result result = detect(server, shop, request);
        QCOMPARE(result.kind, kind);
        QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
        // Checked before the tries are read by index, since at() needs the entries to be there.
        QCOMPARE(result.tries.size(), tries);
        QVERIFY(result.tries.last().recognised);
        // Stops before the last try, which is the one that matched. With two tries only index 0,
        // the home page, is looked at.
        for (int i = 0; i + 1 < tries; ++i)
            QVERIFY2(!result.tries.at(i).recognised, qPrintable(result.tries.at(i).answer));
        // The JSON to be stored and the definition checked from it must agree, so the address is
        // compared in both.
        QCOMPARE(result.source.value(QLatin1String("search_url")).toString(), server.origin() + searchPath);
        QCOMPARE(result.definition.searchUrl, server.origin() + searchPath);
        // A missing key reads as an empty string, which is how the rows without a fixed currency
        // pass.
        QCOMPARE(result.source.value(QLatin1String("currency")).toString(), sourceCurrency);
        QCOMPARE(result.source.value(QLatin1String("name")).toString(), QStringLiteral("Copper Kettle"));
        QCOMPARE(result.id, QStringLiteral("copper-kettle"));
        // OpenSearch counts pages from 1 unless pageOffset says otherwise, so the 0 shows that the
        // description's own value was carried over.
        if (kind == SourceDetection::Kind::OpenSearch)
            QCOMPARE(result.definition.firstPage, 0); // its pageOffset
    }

    void givenNameWins()
    {
        Shop shop;
        // Two names compete, this one and the page's title, and og:site_name wins. The &amp; has
        // to arrive as a plain &.
        shop.page("/", homePage("<meta property=\"og:site_name\" content=\"Kettle &amp; Co\">\n"), kHtml);
        // An empty array is accepted as an answer of the Store API, so this is enough for a
        // recognised shop.
        shop.page("/wp-json/wc/store/v1/products", "[]", kJson);
        HttpTestServer server;
        QCOMPARE(detect(server, shop).source.value(QLatin1String("name")).toString(), QStringLiteral("Kettle & Co"));
        SourceDetection::Request request;
        request.name = QStringLiteral("My Kettle Shop");
        // The same server again: detect() replaces its responder. The given name beats both names
        // on the page, and the id is made from it.
        const SourceDetection::Result named = detect(server, shop, request);
        QCOMPARE(named.source.value(QLatin1String("name")).toString(), QStringLiteral("My Kettle Shop"));
        QCOMPARE(named.id, QStringLiteral("my-kettle-shop"));
    }

    // Nothing recognised: every try is listed with what it answered, and no source is given.
    void nothingRecognised()
    {
        Shop plain;
        plain.page("/", homePage({}), kHtml);
        // A page does answer at the search address, but without schema.org data, so the last try
        // fails on content and not on a 404.
        plain.page("/search", homePage({}), kHtml);
        // A JSON array like the Store API's, but of strings. Its elements have no "prices", and
        // that is what tells the two apart.
        plain.page("/wp-json/wc/store/v1/products", "[\"tea\", \"cups\"]", kJson);
        HttpTestServer server;
        const SourceDetection::Result result = detect(server, plain);
        QCOMPARE(result.kind, SourceDetection::Kind::None);
        QVERIFY(result.source.isEmpty());
        QVERIFY(result.id.isEmpty());
        QStringList answers;
        for (const SourceDetection::Try &attempt : result.tries) {
            QVERIFY(!attempt.recognised);
            answers.append(attempt.what + QStringLiteral(": ") + attempt.answer);
        }
        // All six kinds of try are listed, including the two that had nothing to fetch.
        QCOMPARE(answers.size(), 6);
        // Only the start is compared, as the text goes on after the content type.
        QVERIFY2(answers.at(0).startsWith(QLatin1String("home page: HTTP 200, text/html")), qPrintable(answers.at(0)));
        QCOMPARE(answers.at(1), QStringLiteral("Shopify predictive search: HTTP 404"));
        QCOMPARE(answers.at(2), QStringLiteral("WooCommerce Store API: a JSON array whose elements are not Store API "
                                               "products (no \"prices\")"));
        QCOMPARE(answers.at(3), QStringLiteral("OpenSearch description: the home page names none"));
        QCOMPARE(answers.at(4), QStringLiteral("schema.org SearchAction: the home page has none"));
        QVERIFY2(answers.at(5).startsWith(QLatin1String("schema.org search page: no schema.org data")),
                 qPrintable(answers.at(5)));
    }

    void passesOverBadHints_data()
    {
        QTest::addColumn<QByteArray>("head");
        // Place in the list of tries: 3 is the OpenSearch description and 4 the SearchAction.
        QTest::addColumn<int>("tryIndex");
        QTest::addColumn<QString>("answer");
        // The link has the right type, but its address is a local file. It is treated as if the
        // page had no such link.
        QTest::newRow("an OpenSearch description in a local file is not read")
            << QByteArray("<link rel=\"search\" type=\"application/opensearchdescription+xml\" href=\"file:///etc/passwd\">")
            << 3 << "the home page names none";
        // The action is there but gives no address, and taking the first of an empty list has to
        // be avoided.
        QTest::newRow("a SearchAction with an empty target list")
            << QByteArray("<script type=\"application/ld+json\">{\"@type\": \"WebSite\", \"potentialAction\": "
                          "{\"@type\": \"SearchAction\", \"target\": []}}</script>")
            << 4 << "the home page has none";
        // The script ends in the middle of an object. Parsing it fails, which must end neither
        // this try nor the detection.
        QTest::newRow("a broken JSON-LD script") << QByteArray("<script type=\"application/ld+json\">{\"@type\": </script>")
                                                 << 4 << "the home page has none";
    }

    // What a home page says wrongly or unsafely is passed over, and the next tries go on.
    void passesOverBadHints()
    {
        QFETCH(QByteArray, head);
        QFETCH(int, tryIndex);
        QFETCH(QString, answer);
        Shop shop;
        shop.page("/", homePage(head), kHtml);
        HttpTestServer server;
        const SourceDetection::Result result = detect(server, shop);
        QCOMPARE(result.kind, SourceDetection::Kind::None);
        QCOMPARE(result.tries.size(), 6);
        QCOMPARE(result.tries.at(tryIndex).answer, answer);
        // Six tries but four requests: the OpenSearch and SearchAction tries found nothing to
        // follow on the home page, so they ended without asking the server.
        QCOMPARE(server.requests().size(), 4); // the home page, Shopify, WooCommerce, the search page
    }

    // The home page moved: the tries and the source go where it lives now.
    void followsAMovedHomePage()
    {
        // Two servers play the old and the new address. Only the new one has the shop's pages; the
        // old one answers everything with the redirect.
        HttpTestServer moved;
        Shop shop;
        shop.page("/", homePage({}), kHtml);
        shop.page("/wp-json/wc/store/v1/products", "[]", kJson);
        moved.setResponder([shop](const QByteArray &path) { return shop.answer(path); });
        HttpTestServer server;
        HttpTestServer::Answer redirect;
        redirect.status = 301;
        redirect.headers = {{"Location", moved.origin().toLatin1() + "/"}};
        server.setAnswer(redirect);
        SourceDetection detection;
        detection.setPresets(shippedPresets());
        QSignalSpy finished(&detection, &SourceDetection::finished);
        // Only the address is given. The other fields stay empty, so name and currency are left to
        // detection.
        detection.start({server.origin(), {}, {}, {}});
        QVERIFY(finished.wait(30000));
        const SourceDetection::Result &result = detection.result();
        QCOMPARE(result.kind, SourceDetection::Kind::WooCommerce);
        // The new address is added to the first try's answer, which tells the user why the later
        // addresses differ from the one typed in.
        QVERIFY2(result.tries.first().answer.endsWith(QStringLiteral(", at ") + moved.origin()),
                 qPrintable(result.tries.first().answer));
        QCOMPARE(result.definition.searchUrl, moved.origin() + QStringLiteral("/wp-json/wc/store/v1/products?search={query}"));
        // Just the home page was asked of the old server. Later tries went straight to the new
        // origin instead of being redirected one by one.
        QCOMPARE(server.requests().size(), 1);
    }

    void reportsEachTryAsItGoes()
    {
        Shop shop;
        // No home page is set, so the first try gets a 404, the second too, and the third matches.
        shop.page("/wp-json/wc/store/v1/products", "[]", kJson);
        HttpTestServer server;
        server.setResponder([shop](const QByteArray &path) { return shop.answer(path); });
        SourceDetection detection;
        detection.setPresets(shippedPresets());
        QSignalSpy started(&detection, &SourceDetection::tryStarted);
        QSignalSpy tried(&detection, &SourceDetection::tryFinished);
        QSignalSpy finished(&detection, &SourceDetection::finished);
        detection.start({server.origin(), {}, {}, {}});
        QVERIFY(finished.wait(30000));
        // A started and a finished signal for each of the three tries; nothing is announced after
        // the match.
        QCOMPARE(started.size(), 3);
        QCOMPARE(tried.size(), 3);
        // The second signal's second argument is the address. The preset's {query} is filled with
        // the word "gift" for the trial search.
        QCOMPARE(started.at(1).at(1).toUrl().toString(),
                 server.origin() + QStringLiteral("/search/suggest.json?q=gift&resources[type]=product"));
        QCOMPARE(tried.at(0).at(0).value<SourceDetection::Try>().line(),
                 QStringLiteral("home page (%1): HTTP 404").arg(server.origin()));
        // The signal carries the result itself, so a receiver need not ask the detection for it.
        const auto result = finished.at(0).at(0).value<SourceDetection::Result>();
        QCOMPARE(result.kind, SourceDetection::Kind::WooCommerce);
        // A home page that is not found still lets the shop's other addresses be asked; the
        // source is named after its host then.
        QCOMPARE(result.id, QStringLiteral("127-0-0-1"));
        // One request for each try, so no page was fetched twice.
        QCOMPARE(server.requests().size(), 3);
    }

    void nothingAnswers_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("error");
        // Nothing is expected to listen on port 1, so the connection is refused at once and no
        // allowance has to run out.
        QTest::newRow("a closed port") << "http://127.0.0.1:1" << "the shop could not be reached: Connection refused";
        QTest::newRow("not an address") << "ftp://shop.example" << "\"ftp://shop.example\" is not an http or https address";
    }

    void nothingAnswers()
    {
        QFETCH(QString, address);
        QFETCH(QString, error);
        HttpTestServer server;
        SourceDetection::Request request;
        request.address = address;
        // The shop is empty and the server is not asked; detect() leaves the address alone because
        // it is set.
        const SourceDetection::Result result = detect(server, {}, request);
        QCOMPARE(result.kind, SourceDetection::Kind::None);
        QCOMPARE(result.error, error);
        // One try at most: if the home page cannot be reached, the other addresses of the same
        // host are not tried, and a refused address may end before any try.
        QVERIFY(result.tries.size() <= 1);
    }

    // A shop that starts its answers and never ends them: each try gives up at its allowance.
    void answersThatNeverEnd()
    {
        HttpTestServer server;
        server.setAnswer(endlessAnswer());
        SourceDetection detection;
        detection.setPresets(shippedPresets());
        // Short, so that several tries running out one after another still take well under a
        // second. The 50 ms show up as "0.05 s" in the answer below.
        detection.setTryTimeout(50);
        QSignalSpy finished(&detection, &SourceDetection::finished);
        detection.start({server.origin(), {}, {}, {}});
        QVERIFY(finished.wait(30000));
        const SourceDetection::Result &result = detection.result();
        QCOMPARE(result.kind, SourceDetection::Kind::None);
        // Running out of time ends one try and not the detection, unlike a refused connection,
        // after which no further try is made.
        QVERIFY(result.tries.size() >= 5);
        QCOMPARE(result.tries.first().answer, QStringLiteral("no answer within 0.05 s"));
    }

    // Stopped while a page is on its way: finished comes at once, with what was tried.
    void abortMidTry()
    {
        HttpTestServer server;
        server.setAnswer(endlessAnswer());
        SourceDetection detection;
        detection.setPresets(shippedPresets());
        QSignalSpy finished(&detection, &SourceDetection::finished);
        // The zero timer puts the abort off until control is back in the event loop, so it does
        // not run inside the server's own sending. It is set before start() in order to catch the
        // first answer.
        server.setOnAnswered([&detection] { QTimer::singleShot(0, &detection, &SourceDetection::abort); });
        detection.start({server.origin(), {}, {}, {}});
        QVERIFY(finished.wait(30000));
        // Counted after the wait: the abort must not let the interrupted request report a second
        // finish.
        QCOMPARE(finished.size(), 1);
        QVERIFY(!detection.isRunning());
        QCOMPARE(detection.result().error, QStringLiteral("stopped"));
        // The try under way is not lost but listed with "stopped" as its answer, and no further
        // one was begun.
        QCOMPARE(detection.result().tries.size(), 1);
        QCOMPARE(detection.result().tries.first().answer, QStringLiteral("stopped"));
    }

    void missingPresetIsSaid()
    {
        HttpTestServer server;
        // The same empty JSON array at each address, the home page included. It does not make a
        // page, but it fits the Store API.
        server.setResponder([](const QByteArray &) { return HttpTestServer::page("[]", kJson); });
        SourceDetection detection;
        QList<SourcePreset> presets = shippedPresets();
        // The list is a copy that the test may change. Only the Shopify preset is taken out, so
        // the WooCommerce try still has its own.
        presets.erase(std::remove_if(presets.begin(), presets.end(),
                                     [](const SourcePreset &p) { return p.id == QLatin1String("shopify"); }),
                      presets.end());
        detection.setPresets(presets);
        QSignalSpy finished(&detection, &SourceDetection::finished);
        detection.start({server.origin(), {}, {}, {}});
        QVERIFY(finished.wait(30000));
        // The try keeps its place in the list and says why it could not be made, so indexes and
        // counts stay the same whether or not a preset is there.
        QCOMPARE(detection.result().tries.at(1).answer, QStringLiteral("no preset shopify.json was found"));
        // A missing preset costs only its own kind, and the next try goes ahead.
        QCOMPARE(detection.result().kind, SourceDetection::Kind::WooCommerce);
    }
};

// The QCoreApplication made here supplies the event loop on which the local server, the requests
// and the timers run. No display is needed.
QTEST_GUILESS_MAIN(TestSourceDetection)
#include "tst_sourcedetection.moc"
