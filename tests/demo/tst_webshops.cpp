// The demo's three web shops (Shopify's predictive search, WooCommerce's Store API, schema.org
// data in result pages) over real sockets: the shapes their platforms document, HTTP/1.1 with
// keep-alive, prices and stock by date, and the source files --write-sources writes for them.

#include "common/demoshops.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

using Shop = DemoShops::Shop;
// Bounds each single wait on a socket, not a whole exchange: an answer that keeps trickling in may
// take longer in all.
constexpr int kWaitMs = 5000;
// The day the shared servers run on. A test that restarts them on another date has to come back to
// this one for the tests after it.
const QString kDate = u"2026-03-01"_s;

// An answer as far as it could be read. A failed connection leaves everything empty, so callers
// need no error flag: their comparison of the status line fails. complete stays false unless the
// bytes read end exactly where Content-Length says.
struct Answer
{
    QByteArray statusLine;
    QList<QByteArray> headers;
    QByteArray body;
    bool complete = false;

    // The first header of that name, matched in the case given. The colon belongs to the match, so
    // asking for "Content" does not find "Content-Type". An absent header gives empty bytes.
    QByteArray header(const QByteArray &name) const
    {
        for (const QByteArray &line : headers) {
            if (line.startsWith(name + ':'))
                return line.mid(name.size() + 1).trimmed();
        }
        return {};
    }
};

// One HTTP/1.1 exchange on an open connection: the answer read up to its Content-Length.
Answer exchange(QTcpSocket &socket, const QByteArray &path, const QByteArray &extraHeaders = {})
{
    // The blank line that ends the head follows extraHeaders directly, so each header passed in
    // must bring its own CR LF.
    socket.write("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extraHeaders + "\r\n");
    QByteArray data;
    Answer answer;
    // Below zero means the blank line after the head has not been seen yet; length means nothing
    // until it has.
    qsizetype headEnd = -1;
    qsizetype length = -1;
    while (true) {
        // The head is taken apart once, on the pass that first finds its end. On the first pass
        // data is empty, so the loop goes straight on to wait for bytes.
        if (headEnd < 0 && (headEnd = data.indexOf("\r\n\r\n")) >= 0) {
            // Splitting at the line feed leaves a carriage return at the end of each line; the
            // trimming below takes it off.
            const QList<QByteArray> lines = data.left(headEnd).split('\n');
            answer.statusLine = lines.first().trimmed();
            for (qsizetype i = 1; i < lines.size(); ++i)
                answer.headers.append(lines.at(i).trimmed());
            bool ok = false;
            // On a connection that stays open only the length tells where the body ends. Without a
            // readable number the answer goes back with its head alone, body empty and complete
            // false.
            length = answer.header("Content-Length").toLongLong(&ok);
            if (!ok)
                return answer;
        }
        // The 4 is the CR LF CR LF itself. With the head ending at 100 and a length of 50, the
        // body starts at 104 and is whole once 154 bytes are there.
        if (headEnd >= 0 && data.size() >= headEnd + 4 + length) {
            answer.body = data.mid(headEnd + 4, length);
            // False when bytes follow the body, such as the start of a second answer. Those bytes
            // are dropped with data, so a later exchange on the same socket would not see them.
            answer.complete = data.size() == headEnd + 4 + length;
            return answer;
        }
        // A silence of kWaitMs or a closed connection ends the reading. What is known of the head
        // is still returned, while the body stays empty.
        if (!socket.waitForReadyRead(kWaitMs))
            return answer;
        data += socket.readAll();
    }
}

// Walks objects by a dotted path such as "resources.results.products". A missing key, or a step
// into something that is no object, ends as an undefined value rather than an error. An empty path
// gives the value itself. Array positions cannot be named.
QJsonValue at(const QJsonValue &value, const QString &keyPath)
{
    QJsonValue here = value;
    for (const QString &key : keyPath.split(QLatin1Char('.'), Qt::SkipEmptyParts))
        here = here.toObject().value(key);
    return here;
}

// The JSON-LD scripts of a page, each parsed.
QList<QJsonObject> jsonLd(const QByteArray &page)
{
    QList<QJsonObject> found;
    const QByteArray open = "<script type=\"application/ld+json\">";
    for (qsizetype from = page.indexOf(open); from >= 0; from = page.indexOf(open, from + 1)) {
        const qsizetype start = from + open.size();
        const qsizetype end = page.indexOf("</script>", start);
        // A script that is not a JSON object is added as an empty one, so the size of the list
        // still counts the scripts and the fault shows when a key is looked up.
        found.append(QJsonDocument::fromJson(page.mid(start, end - start)).object());
    }
    return found;
}

// The keys a source definition may have at its top level. A new key in the source format has to be
// added here, or the written sources and the presets that use it fail.
const QSet<QString> kSourceKeys = {u"name"_s,       u"search_url"_s,        u"pages"_s,       u"first_page"_s,
                                   u"format"_s,     u"results"_s,           u"fields"_s,      u"vendor"_s,
                                   u"vendor_link"_s, u"currency"_s,         u"price_minor_units"_s,
                                   u"drop_params"_s, u"categories"_s,       u"enabled"_s,     u"timeout_ms"_s,
                                   u"headers"_s};
// The offer properties a definition's "fields" may map. The paths they map to are not checked here
// but on real answers, in writtenSourcesFindOffersInTheirShops.
const QSet<QString> kFieldKeys = {u"item"_s,   u"link"_s,        u"price"_s,       u"currency"_s,
                                  u"vendor"_s, u"vendor_link"_s, u"availability"_s};

// What is wrong with a source file's keys against the contract; empty when nothing.
QString contractProblem(const QJsonObject &definition)
{
    // The first problem found is returned. Unknown keys come before missing ones, so a misspelt
    // key is reported by its own name and not as the absence of the right one.
    for (const QString &key : definition.keys()) {
        if (!kSourceKeys.contains(key))
            return u"unknown key "_s + key;
    }
    for (const QString &key : definition.value(u"fields"_s).toObject().keys()) {
        if (!kFieldKeys.contains(key))
            return u"unknown field "_s + key;
    }
    // A definition without a format reads as an empty string here and is refused like an unknown
    // one.
    const QString format = definition.value(u"format"_s).toString();
    if (!QStringList{u"schema.org"_s, u"html"_s, u"json"_s}.contains(format))
        return u"format "_s + format;
    if (!definition.value(u"name"_s).isString() || !definition.value(u"search_url"_s).toString().contains(u"{query}"_s))
        return u"name or search_url"_s;
    // A schema.org page carries its own structure, so only html and json sources must say where
    // results and fields are. An empty results string passes: it stands for an answer that is
    // itself the list.
    if (format != u"schema.org"_s) {
        const QJsonObject fields = definition.value(u"fields"_s).toObject();
        if (!definition.value(u"results"_s).isString() || !fields.contains(u"item"_s) || !fields.contains(u"link"_s)
            || !fields.contains(u"price"_s))
            return u"results or fields"_s;
    }
    return {};
}

} // namespace

// Runs the demo servers once for all tests and talks to them over sockets. Qt Test calls the
// private slots in the order they are declared, and a slot ending in _data fills the table for the
// test of the same name. That order matters, because the tests share m_shops and the source files
// of the first start.
class TestWebShops : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void basePortCoversEightServers();
    void shopifyAnswersPredictiveSearch();
    void shopifyGivesAtMostTenProducts();
    void wooCommerceAnswersTheStoreApi();
    void schemaOrgPagesAlternateJsonLdAndMicrodata();
    void homePages_data();
    void homePages();
    void productPagesOfTheResults_data();
    void productPagesOfTheResults();
    void threePagesOnOneConnection();
    void manyRequestsAtOnceAreAllAnswered();
    void closesWhenAsked_data();
    void closesWhenAsked();
    void pricesAndStockMoveWithTheDate();
    void writtenSourcesFollowTheContractAndThePorts();
    void writtenSourcesFindOffersInTheirShops();
    void shippedSourcesAreTheDefaultPortsOnes();
    void presetsFollowTheContract();
    void offersWithoutANumberForAPriceStayOut();

private:
    Answer get(Shop shop, const QByteArray &path);
    QJsonDocument getJson(Shop shop, const QByteArray &path);
    QJsonObject writtenSource(const QString &id) const;
    // Every Harbour & Twine product on the day: its slug, price in pence and stock.
    QMap<QString, QPair<QString, bool>> wooCommerceDay(const QString &date);

    // One set of servers for the class; wooCommerceDay() and pricesAndStockMoveWithTheDate()
    // restart it on other dates.
    DemoShops m_shops;
    // Filled by the start in initTestCase() alone. The directory is removed with the test object.
    QTemporaryDir m_sources;
};

// A failure here makes Qt Test skip the tests. The program is looked for first, so that one not
// built is told apart from one that does not start.
void TestWebShops::initTestCase()
{
    QVERIFY2(QFileInfo::exists(DemoShops::program()), qPrintable(DemoShops::program()));
    QVERIFY(m_sources.isValid());
    QVERIFY2(m_shops.start({u"--date"_s, kDate, u"--write-sources"_s, m_sources.path()}), qPrintable(m_shops.output()));
}

// A new connection for each request, closed when the socket goes out of scope. Tests of keep-alive
// use a socket of their own with exchange().
Answer TestWebShops::get(Shop shop, const QByteArray &path)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, m_shops.port(shop));
    if (!socket.waitForConnected(kWaitMs))
        return {};
    return exchange(socket, path);
}

// Anything but a 200 with a JSON content type becomes a null document, whose object and array are
// empty. Callers therefore have to check that they got something before they loop over it.
QJsonDocument TestWebShops::getJson(Shop shop, const QByteArray &path)
{
    const Answer answer = get(shop, path);
    if (answer.statusLine != "HTTP/1.1 200 OK" || !answer.header("Content-Type").startsWith("application/json"))
        return {};
    return QJsonDocument::fromJson(answer.body);
}

// A file that cannot be opened or parsed gives an empty object.
QJsonObject TestWebShops::writtenSource(const QString &id) const
{
    QFile file(m_sources.filePath(id + u".json"_s));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// The names stand in the order of the ports: server i listens on the base port plus i, so with a
// base of 20100 the eighth is on 20107.
void TestWebShops::basePortCoversEightServers()
{
    const QStringList names = {u"BottomDollar engine server"_s, u"BottomDollar search server"_s,
                               u"VirtualOutlet server"_s,       u"ShopFind server"_s,
                               u"iMall server"_s,               u"Shopify shop server"_s,
                               u"WooCommerce shop server"_s,    u"schema.org shop server"_s};
    QCOMPARE(names.size(), int(DemoShops::ShopCount));
    const QString output = m_shops.output();
    qsizetype from = 0;
    for (int i = 0; i < names.size(); ++i) {
        // The line feed belongs to the text looked for, so that a port is not matched as the
        // beginning of a longer number.
        const QString line = u"%1 listening on 127.0.0.1:%2\n"_s.arg(names.at(i)).arg(m_shops.base() + i);
        const qsizetype found = output.indexOf(line, from);
        QVERIFY2(found >= 0, qPrintable(line + output));
        // The next search starts from this line, so the servers must also have reported themselves
        // in this order.
        from = found;
    }
}

void TestWebShops::shopifyAnswersPredictiveSearch()
{
    // The brackets of resources[type] are percent-encoded here and written plainly in
    // shopifyGivesAtMostTenProducts(); the shop has to take both.
    const QJsonDocument answer =
            getJson(DemoShops::Shopify, "/search/suggest.json?q=red+truck&resources%5Btype%5D=product");
    const QJsonArray products = at(answer.object(), u"resources.results.products"_s).toArray();
    QVERIFY(!products.isEmpty());
    static const QRegularExpression decimal(u"^\\d+\\.\\d\\d$"_s);
    // Turns false when an available product follows a sold-out one. For available, sold out,
    // available, the third product finds seenSoldOut set and is available itself, which breaks the
    // order.
    bool soldOutLast = true;
    bool seenSoldOut = false;
    for (const QJsonValue &value : products) {
        const QJsonObject product = value.toObject();
        // Either place will do, since a product may match the search by its description and not
        // its title.
        QVERIFY(product.value(u"title"_s).toString().contains(u"Truck"_s, Qt::CaseInsensitive)
                || product.value(u"body"_s).toString().contains(u"truck"_s, Qt::CaseInsensitive));
        const QString url = product.value(u"url"_s).toString();
        QVERIFY2(url.startsWith(u"/products/"_s) && url.contains(u"_pos="_s) && url.contains(u"_sid="_s)
                         && url.contains(u"_ss=r"_s),
                 qPrintable(url));
        // The price is a string with two decimals, such as "12.50", unlike the WooCommerce shop's
        // whole number of pence.
        QVERIFY2(decimal.match(product.value(u"price"_s).toString()).hasMatch(),
                 qPrintable(product.value(u"price"_s).toString()));
        QVERIFY(product.value(u"vendor"_s).isString());
        QVERIFY(product.value(u"handle"_s).isString());
        QVERIFY(product.value(u"id"_s).isDouble());
        QVERIFY(product.value(u"available"_s).isBool());
        // An empty variants array yields an undefined value here, which is no string and so fails.
        QVERIFY(product.value(u"variants"_s).toArray().first().toObject().value(u"price"_s).isString());
        const bool available = product.value(u"available"_s).toBool();
        soldOutLast = soldOutLast && !(seenSoldOut && available);
        seenSoldOut = seenSoldOut || !available;
    }
    QVERIFY2(soldOutLast, "sold-out products come after the available ones");
    // Predictive search names no currency: the home page does.
    QVERIFY(!answer.toJson().contains("currency"));
}

void TestWebShops::shopifyGivesAtMostTenProducts()
{
    // A search wide enough to reach the limits: ten products when the request names none, three
    // when it asks for three.
    const QByteArray many = "/search/suggest.json?q=a&resources[type]=product";
    QCOMPARE(at(getJson(DemoShops::Shopify, many).object(), u"resources.results.products"_s).toArray().size(), 10);
    QCOMPARE(at(getJson(DemoShops::Shopify, many + "&resources[limit]=3").object(), u"resources.results.products"_s)
                     .toArray()
                     .size(),
             3);
    // No type: Shopify's default lists, products among them.
    const QJsonObject results =
            at(getJson(DemoShops::Shopify, "/search/suggest.json?q=zzzz").object(), u"resources.results"_s).toObject();
    // A search without matches must still give each list as an empty array; a list left out would
    // fail isArray().
    for (const QString &key : {u"products"_s, u"queries"_s, u"collections"_s, u"pages"_s})
        QVERIFY2(results.value(key).isArray() && results.value(key).toArray().isEmpty(), qPrintable(key));
    // A request without the q parameter is an error and not an empty search.
    QCOMPARE(get(DemoShops::Shopify, "/search/suggest.json").statusLine, QByteArray("HTTP/1.1 400 Bad Request"));
}

void TestWebShops::wooCommerceAnswersTheStoreApi()
{
    // The Store API answers with a bare array, so there is no path to follow as in the Shopify
    // shop's answer.
    const QJsonDocument answer = getJson(DemoShops::WooCommerce, "/wp-json/wc/store/v1/products?search=red%20truck");
    QVERIFY(answer.isArray());
    const QJsonArray products = answer.array();
    QVERIFY(!products.isEmpty());
    QVERIFY(products.size() <= 10);
    // Prices are strings of digits in the minor unit: with currency_minor_unit 2, "1250" means
    // 12.50.
    static const QRegularExpression minorUnits(u"^\\d+$"_s);
    for (const QJsonValue &value : products) {
        const QJsonObject product = value.toObject();
        QVERIFY(product.value(u"name"_s).isString());
        QVERIFY(product.value(u"id"_s).isDouble());
        QVERIFY2(product.value(u"permalink"_s).toString().startsWith(m_shops.origin(DemoShops::WooCommerce) + u"/product/"_s),
                 qPrintable(product.value(u"permalink"_s).toString()));
        const QJsonObject prices = product.value(u"prices"_s).toObject();
        for (const QString &key : {u"price"_s, u"regular_price"_s, u"sale_price"_s})
            QVERIFY2(minorUnits.match(prices.value(key).toString()).hasMatch(), qPrintable(key));
        // Compared as numbers, because as text "999" would sort above "1250".
        QVERIFY(prices.value(u"regular_price"_s).toString().toLongLong() >= prices.value(u"price"_s).toString().toLongLong());
        QCOMPARE(prices.value(u"currency_code"_s).toString(), u"GBP"_s);
        QVERIFY(prices.value(u"currency_minor_unit"_s).isDouble());
        QCOMPARE(prices.value(u"currency_minor_unit"_s).toInt(), 2);
        QVERIFY(product.value(u"is_in_stock"_s).isBool());
        QVERIFY(product.value(u"on_sale"_s).isBool());
        const bool inStock = product.value(u"is_in_stock"_s).toBool();
        QCOMPARE(at(product, u"stock_availability.class"_s).toString(), inStock ? u"in-stock"_s : u"out-of-stock"_s);
    }
    // Paging as the Store API pages: per_page and page.
    const QJsonArray first = getJson(DemoShops::WooCommerce, "/wp-json/wc/store/v1/products?search=a&per_page=4").array();
    const QJsonArray second =
            getJson(DemoShops::WooCommerce, "/wp-json/wc/store/v1/products?search=a&per_page=4&page=2").array();
    QCOMPARE(first.size(), 4);
    QCOMPARE(second.size(), 4);
    // Both pages are full, so a different first id shows that page 2 moved on and did not repeat
    // page 1.
    QVERIFY(first.first().toObject().value(u"id"_s) != second.first().toObject().value(u"id"_s));
}

void TestWebShops::schemaOrgPagesAlternateJsonLdAndMicrodata()
{
    // "a" matches far more than three pages.
    int aggregate = 0;
    // Four pages cover each form twice: odd pages carry JSON-LD and no microdata, even pages
    // microdata and no JSON-LD.
    for (int page = 1; page <= 4; ++page) {
        const Answer answer = get(DemoShops::SchemaOrg, "/search?q=a&page=" + QByteArray::number(page));
        QCOMPARE(answer.statusLine, QByteArray("HTTP/1.1 200 OK"));
        const QList<QJsonObject> scripts = jsonLd(answer.body);
        if (page % 2 == 1) {
            QCOMPARE(scripts.size(), 1);
            const QJsonObject list = scripts.first();
            QCOMPARE(list.value(u"@type"_s).toString(), u"ItemList"_s);
            const QJsonArray elements = list.value(u"itemListElement"_s).toArray();
            QCOMPARE(elements.size(), 5);
            // Positions run on across the pages, five to a page: page 1 starts at 1 and page 3 at
            // (3 - 1) * 5 + 1 = 11.
            QCOMPARE(elements.first().toObject().value(u"position"_s).toInt(), (page - 1) * 5 + 1);
            for (const QJsonValue &element : elements) {
                const QJsonObject product = element.toObject().value(u"item"_s).toObject();
                QCOMPARE(product.value(u"@type"_s).toString(), u"Product"_s);
                // JSON-LD gives the whole address; the microdata of the even pages links by path,
                // which a reader has to resolve against the page.
                QVERIFY(product.value(u"url"_s).toString().startsWith(m_shops.origin(DemoShops::SchemaOrg)));
                const QJsonObject offers = product.value(u"offers"_s).toObject();
                const QString type = offers.value(u"@type"_s).toString();
                QVERIFY2(type == u"Offer"_s || type == u"AggregateOffer"_s, qPrintable(type));
                // An AggregateOffer has no single price, so its lowPrice is looked at instead.
                // Both are strings.
                QVERIFY(offers.value(type == u"Offer"_s ? u"price"_s : u"lowPrice"_s).isString());
                QCOMPARE(offers.value(u"priceCurrency"_s).toString(), u"USD"_s);
                QVERIFY(offers.value(u"availability"_s).toString().startsWith(u"https://schema.org/"_s));
                // The comparison counts as 0 or 1. The sum over both forms shows at the end that
                // the pages held at least one offer with a price range.
                aggregate += type == u"AggregateOffer"_s;
            }
            QVERIFY(!answer.body.contains("itemscope"));
        } else {
            QVERIFY(scripts.isEmpty());
            QCOMPARE(answer.body.count("itemtype=\"https://schema.org/Product\""), 5);
            QCOMPARE(answer.body.count("itemprop=\"offers\""), 5);
            QVERIFY(answer.body.contains("<a itemprop=\"url\" href=\"/item/"));
            QVERIFY(answer.body.contains("<link itemprop=\"availability\" href=\"https://schema.org/"));
            aggregate += int(answer.body.count("itemtype=\"https://schema.org/AggregateOffer\""));
        }
    }
    QVERIFY(aggregate > 0);
    // Past the last page: no data at all.
    const Answer past = get(DemoShops::SchemaOrg, "/search?q=red+truck&page=40");
    QVERIFY(jsonLd(past.body).isEmpty());
    QVERIFY(!past.body.contains("itemscope"));
}

void TestWebShops::homePages_data()
{
    // The shop travels as an int and is cast back to Shop in the test.
    QTest::addColumn<int>("shop");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QList<QByteArray>>("present"); // "<origin>" stands for the shop's own

    QTest::newRow("Shopify home names its currency")
            << int(DemoShops::Shopify) << QByteArray("/") << QByteArray("text/html; charset=utf-8")
            << QList<QByteArray>{"<meta property=\"og:price:currency\" content=\"CAD\">", "\"active\":\"CAD\""};
    QTest::newRow("WooCommerce home") << int(DemoShops::WooCommerce) << QByteArray("/")
                                      << QByteArray("text/html; charset=utf-8")
                                      << QList<QByteArray>{"<h1>Harbour &amp; Twine</h1>"};
    QTest::newRow("schema.org home links its OpenSearch description and names its SearchAction")
            << int(DemoShops::SchemaOrg) << QByteArray("/") << QByteArray("text/html; charset=utf-8")
            << QList<QByteArray>{"<link rel=\"search\" type=\"application/opensearchdescription+xml\"",
                                 "href=\"/opensearch.xml\"", "\"SearchAction\"",
                                 "\"urlTemplate\": \"<origin>/search?q={search_term_string}\""};
    // The description is XML, so the ampersand between the template's parameters appears as an
    // entity.
    QTest::newRow("OpenSearch description")
            << int(DemoShops::SchemaOrg) << QByteArray("/opensearch.xml")
            << QByteArray("application/opensearchdescription+xml; charset=utf-8")
            << QList<QByteArray>{"<OpenSearchDescription xmlns=\"http://a9.com/-/spec/opensearch/1.1/\">",
                                 "<Url type=\"text/html\" template=\"<origin>/search?q={searchTerms}&amp;page={startPage}\""};
}

void TestWebShops::homePages()
{
    QFETCH(int, shop);
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, contentType);
    QFETCH(QList<QByteArray>, present);

    const Answer answer = get(Shop(shop), path);
    QCOMPARE(answer.statusLine, QByteArray("HTTP/1.1 200 OK"));
    QCOMPARE(answer.header("Content-Type"), contentType);
    // Each marker is a copy, because the placeholder is replaced in it. The origin holds the port,
    // which is known only once the servers run.
    for (QByteArray marker : present) {
        marker.replace("<origin>", m_shops.origin(Shop(shop)).toLatin1());
        QVERIFY2(answer.body.contains(marker), marker.constData());
    }
}

void TestWebShops::productPagesOfTheResults_data()
{
    QTest::addColumn<int>("shop");
    QTest::addColumn<QByteArray>("path");

    // The address carries the tracking parameters that search results add; the shop has to find
    // the product in spite of them.
    QTest::newRow("Shopify product") << int(DemoShops::Shopify)
                                     << QByteArray("/products/clanger-classic-red-fire-truck-199?_pos=1&_sid=x&_ss=r");
    QTest::newRow("WooCommerce product") << int(DemoShops::WooCommerce)
                                         << QByteArray("/product/clanger-classic-red-fire-truck-199/");
    QTest::newRow("schema.org product") << int(DemoShops::SchemaOrg)
                                        << QByteArray("/item/clanger-classic-red-fire-truck-199");
}

void TestWebShops::productPagesOfTheResults()
{
    QFETCH(int, shop);
    QFETCH(QByteArray, path);

    const Answer answer = get(Shop(shop), path);
    // The start of the body goes into the message, since an error page may say what went wrong.
    QVERIFY2(answer.statusLine == "HTTP/1.1 200 OK", (answer.statusLine + ' ' + answer.body.left(300)).constData());
    // The same offer is sold in all three shops, so one heading serves every row. The address
    // asked for below is cut before "-199", which also drops the query or closing slash, and gets
    // a number no offer has: "/product/clanger-classic-red-fire-truck-9999".
    QVERIFY(answer.body.contains("<h1>Clanger Classic Red Fire Truck</h1>"));
    // A page no offer has.
    QCOMPARE(get(Shop(shop), path.left(path.indexOf("-199")) + "-9999").statusLine,
             QByteArray("HTTP/1.1 404 Not Found"));
}

void TestWebShops::threePagesOnOneConnection()
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, m_shops.port(DemoShops::SchemaOrg));
    QVERIFY(socket.waitForConnected(kWaitMs));
    QList<QByteArray> bodies;
    for (int page = 1; page <= 3; ++page) {
        const Answer answer = exchange(socket, "/search?q=a&page=" + QByteArray::number(page));
        QCOMPARE(answer.statusLine, QByteArray("HTTP/1.1 200 OK"));
        QCOMPARE(answer.header("Connection"), QByteArray("keep-alive"));
        // Extra bytes would otherwise be lost between two calls of exchange() and the next answer
        // would be misread.
        QVERIFY2(answer.complete, "nothing after the Content-Length");
        QCOMPARE(socket.state(), QAbstractSocket::ConnectedState);
        bodies.append(answer.body);
    }
    QVERIFY(bodies.at(0) != bodies.at(1));
    QVERIFY(bodies.at(1) != bodies.at(2));

    // Two requests sent at once are answered in turn.
    socket.write("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    // exchange() returns the first answer on the connection, which belongs to the request written
    // just before it. The title looked for is therefore the home page's.
    const Answer second = exchange(socket, "/opensearch.xml");
    QVERIFY(second.body.contains("<title>Lantern Market</title>"));
}

void TestWebShops::manyRequestsAtOnceAreAllAnswered()
{
    // Far more answers than the server keeps unsent: it reads on as the client reads.
    const int count = 1000;
    const QByteArray request = "GET /opensearch.xml HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, m_shops.port(DemoShops::SchemaOrg));
    QVERIFY(socket.waitForConnected(kWaitMs));
    QByteArray answers;
    // All requests are queued before any answer is read, so the server has to hold back and go on
    // later without dropping one.
    socket.write(request.repeated(count));
    while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(kWaitMs)) {
    }
    // Counted over all bytes so far, because a status line may be split between two reads. A
    // server that stalls ends the loop after kWaitMs, and the comparison below then shows how many
    // answers came.
    while (answers.count("HTTP/1.1 200 OK") < count && socket.waitForReadyRead(kWaitMs))
        answers += socket.readAll();
    QCOMPARE(answers.count("HTTP/1.1 200 OK"), count);
    QCOMPARE(socket.state(), QAbstractSocket::ConnectedState);
}

void TestWebShops::closesWhenAsked_data()
{
    QTest::addColumn<QByteArray>("request");

    QTest::newRow("Connection: close") << QByteArray("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    // HTTP/1.0 closes by default, so this request needs no Connection header.
    QTest::newRow("HTTP/1.0") << QByteArray("GET / HTTP/1.0\r\n\r\n");
}

void TestWebShops::closesWhenAsked()
{
    QFETCH(QByteArray, request);

    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, m_shops.port(DemoShops::WooCommerce));
    QVERIFY(socket.waitForConnected(kWaitMs));
    socket.write(request);
    QByteArray answer;
    // The wait also ends when the server closes the connection, which is the outcome wanted here.
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(kWaitMs))
        answer += socket.readAll();
    // Bytes that arrived together with the close are still buffered after the loop.
    answer += socket.readAll();
    // Tells a close by the server from a wait that merely ran out, which would leave the socket
    // connected.
    QCOMPARE(socket.state(), QAbstractSocket::UnconnectedState);
    QVERIFY2(answer.startsWith("HTTP/1.1 200 OK\r\n"), answer.left(80).constData());
    QVERIFY(answer.contains("\r\nConnection: close\r\n"));
    const qsizetype headEnd = answer.indexOf("\r\n\r\n");
    // Everything after the head must be the body: with 700 bytes in all and the head ending at
    // 196, the length has to read 700 - 196 - 4 = 500.
    QVERIFY(answer.contains("\r\nContent-Length: " + QByteArray::number(answer.size() - headEnd - 4) + "\r\n"));
}

// Restarts m_shops on the date and leaves it running there. If the start fails the map is empty,
// which the caller notices by its size.
QMap<QString, QPair<QString, bool>> TestWebShops::wooCommerceDay(const QString &date)
{
    QMap<QString, QPair<QString, bool>> day;
    if (!m_shops.start({u"--date"_s, date}))
        return day;
    // Room for 300 products; a page past the last one adds nothing.
    for (int page = 1; page <= 3; ++page) {
        const QJsonArray products =
                getJson(DemoShops::WooCommerce, "/wp-json/wc/store/v1/products?per_page=100&page=" + QByteArray::number(page))
                        .array();
        for (const QJsonValue &value : products) {
            const QJsonObject product = value.toObject();
            // Keyed by slug, which stays the same from day to day and is also the last part of the
            // product's address in the other shops.
            day.insert(product.value(u"slug"_s).toString(),
                       {at(product, u"prices.price"_s).toString(), product.value(u"is_in_stock"_s).toBool()});
        }
    }
    return day;
}

void TestWebShops::pricesAndStockMoveWithTheDate()
{
    const QMap<QString, QPair<QString, bool>> first = wooCommerceDay(u"2026-03-04"_s);
    // The same date in a fresh run, so that the prices are shown to depend on the date and not on
    // the process.
    const QMap<QString, QPair<QString, bool>> again = wooCommerceDay(u"2026-03-04"_s);
    const QMap<QString, QPair<QString, bool>> next = wooCommerceDay(u"2026-03-05"_s);
    QVERIFY(first.size() > 100);
    QCOMPARE(again, first);

    int moved = 0;
    int soldOut = 0;
    for (auto it = first.cbegin(); it != first.cend(); ++it) {
        const auto following = next.constFind(it.key());
        if (following == next.cend())
            continue; // off sale that day
        // Adds 1 when the price differs, compared as the text the shop sent.
        moved += following->first != it->first;
        if (!it->second) {
            ++soldOut;
            QVERIFY2(following->second, qPrintable(it.key() + u" is back in stock the day after"_s));
        }
    }
    QVERIFY(moved > first.size() / 2);
    QVERIFY(soldOut > 0);
    // An upper bound, so that a shop with nearly everything sold out does not pass as one where it
    // happens now and then.
    QVERIFY2(soldOut < first.size() / 4, qPrintable(QString::number(soldOut)));

    // The sold-out offers say so in every shop that sells them.
    QVERIFY(m_shops.start({u"--date"_s, u"2026-03-04"_s}));
    for (auto it = first.cbegin(); it != first.cend(); ++it) {
        const Answer page = get(DemoShops::SchemaOrg, "/item/" + it.key().toLatin1());
        // The schema.org shop does not sell everything the WooCommerce shop does; products it has
        // no page for are passed over.
        if (page.statusLine == "HTTP/1.1 200 OK") {
            // value(0) gives an empty object when the page has no script, so the comparison fails
            // instead of reading past the list.
            const QJsonObject product = jsonLd(page.body).value(0);
            QCOMPARE(at(product, u"offers.availability"_s).toString(),
                     it->second ? u"https://schema.org/InStock"_s : u"https://schema.org/OutOfStock"_s);
        }
    }
    // Back to the shared day for the tests that follow. They compare the source files of the first
    // start with m_shops's present origins, so they rely on the restarts having kept the ports.
    QVERIFY(m_shops.start({u"--date"_s, kDate}));
}

void TestWebShops::writtenSourcesFollowTheContractAndThePorts()
{
    const QStringList files = QDir(m_sources.path()).entryList({u"*.json"_s}, QDir::Files, QDir::Name);
    // The whole sorted list is compared, so a file too many fails as much as one missing.
    QCOMPARE(files, (QStringList{u"harbour-and-twine.json"_s, u"lantern-market.json"_s, u"pinecone-goods.json"_s}));
    const struct
    {
        QString id;
        Shop shop;
        QString format;
    } expected[] = {
        {u"pinecone-goods"_s, DemoShops::Shopify, u"json"_s},
        {u"harbour-and-twine"_s, DemoShops::WooCommerce, u"json"_s},
        {u"lantern-market"_s, DemoShops::SchemaOrg, u"schema.org"_s},
    };
    for (const auto &source : expected) {
        QFile file(m_sources.filePath(source.id + u".json"_s));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
        QVERIFY2(error.error == QJsonParseError::NoError && document.isObject(), qPrintable(error.errorString()));
        const QJsonObject definition = document.object();
        QVERIFY2(contractProblem(definition).isEmpty(), qPrintable(source.id + u": "_s + contractProblem(definition)));
        // The slash closes the port number, so that a longer port beginning with the same digits
        // does not pass.
        QVERIFY2(definition.value(u"search_url"_s).toString().startsWith(m_shops.origin(source.shop) + u"/"_s),
                 qPrintable(definition.value(u"search_url"_s).toString()));
        QCOMPARE(definition.value(u"format"_s).toString(), source.format);
        QVERIFY(definition.value(u"categories"_s).toArray().contains(u"Toys"_s));
    }
    QVERIFY(writtenSource(u"lantern-market"_s).value(u"search_url"_s).toString().contains(u"{pageno}"_s));
}

void TestWebShops::writtenSourcesFindOffersInTheirShops()
{
    // The json sources' rules, followed by hand on their shops' answers.
    for (const auto &[id, shop] : {std::pair{u"pinecone-goods"_s, DemoShops::Shopify},
                                   std::pair{u"harbour-and-twine"_s, DemoShops::WooCommerce}}) {
        const QJsonObject definition = writtenSource(id);
        const QString address = definition.value(u"search_url"_s).toString().replace(u"{query}"_s, u"red+truck"_s);
        // Strips the origin, because getJson() takes a path and connects to the shop itself.
        const QByteArray path = address.mid(m_shops.origin(shop).size()).toLatin1();
        const QJsonDocument answer = getJson(shop, path);
        const QString results = definition.value(u"results"_s).toString();
        // An empty results path means that the answer is the list, as with the Store API.
        const QJsonArray offers = results.isEmpty() ? answer.array() : at(answer.object(), results).toArray();
        QVERIFY2(!offers.isEmpty(), qPrintable(id));
        const QJsonObject fields = definition.value(u"fields"_s).toObject();
        for (const QJsonValue &offer : offers) {
            for (const QString &field : fields.keys())
                QVERIFY2(!at(offer, fields.value(field).toString()).isUndefined(), qPrintable(id + u" "_s + field));
        }
        // This key is itself a path into the offer, to the number of minor digits: 2 turns "1250"
        // into 12.50.
        if (definition.contains(u"price_minor_units"_s))
            QCOMPARE(at(offers.first(), definition.value(u"price_minor_units"_s).toString()).toInt(), 2);
    }
    // The schema.org source's pages, each with offers in one form or the other.
    QString address = writtenSource(u"lantern-market"_s).value(u"search_url"_s).toString();
    address.replace(u"{query}"_s, u"a"_s).remove(0, m_shops.origin(DemoShops::SchemaOrg).size());
    for (int page = 1; page <= writtenSource(u"lantern-market"_s).value(u"pages"_s).toInt(); ++page) {
        // Replaced in a copy, since replace() changes the string in place and the next page needs
        // its {pageno} again.
        const QByteArray body = get(DemoShops::SchemaOrg, QString(address).replace(u"{pageno}"_s, QString::number(page)).toLatin1()).body;
        QVERIFY2(body.contains("\"@type\": \"Product\"") || body.contains("itemtype=\"https://schema.org/Product\""),
                 qPrintable(QString::number(page)));
    }
}

void TestWebShops::shippedSourcesAreTheDefaultPortsOnes()
{
    const QDir shipped(QStringLiteral(TEST_DATA_DIR "/../../demo/sources"));
    const QStringList files = shipped.entryList({u"*.json"_s}, QDir::Files, QDir::Name);
    QCOMPARE(files, QDir(m_sources.path()).entryList({u"*.json"_s}, QDir::Files, QDir::Name));
    // The sixth to eighth of the consecutive ports counted from 18080, in the order
    // basePortCoversEightServers() checks.
    const QList<QPair<Shop, int>> defaults = {{DemoShops::Shopify, 18085}, {DemoShops::WooCommerce, 18086},
                                              {DemoShops::SchemaOrg, 18087}};
    for (const QString &name : files) {
        QFile written(m_sources.filePath(name));
        QFile file(shipped.filePath(name));
        QVERIFY(written.open(QIODevice::ReadOnly) && file.open(QIODevice::ReadOnly));
        // The written files name the ports of this run. Putting the default ports in their place
        // makes them comparable with the shipped ones.
        QByteArray text = written.readAll();
        for (const auto &[shop, port] : defaults)
            text.replace(m_shops.host(shop).toLatin1(), "127.0.0.1:" + QByteArray::number(port));
        // Compared as objects, so layout and key order may differ. When the demo's sources change,
        // the shipped files have to be written anew.
        QCOMPARE(QJsonDocument::fromJson(file.readAll()).object(), QJsonDocument::fromJson(text).object());
    }
}

// Presets keep the same contract as finished sources but fit any shop of their platform, so the
// address begins with an {origin} placeholder.
void TestWebShops::presetsFollowTheContract()
{
    const QDir presets(QStringLiteral(TEST_DATA_DIR "/../../data/presets"));
    const QStringList files = presets.entryList({u"*.json"_s}, QDir::Files, QDir::Name);
    QCOMPARE(files, (QStringList{u"schemaorg.json"_s, u"shopify.json"_s, u"woocommerce.json"_s}));
    for (const QString &name : files) {
        QFile file(presets.filePath(name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QJsonObject preset = QJsonDocument::fromJson(file.readAll()).object();
        QVERIFY2(contractProblem(preset).isEmpty(), qPrintable(name + u": "_s + contractProblem(preset)));
        QVERIFY2(preset.value(u"search_url"_s).toString().startsWith(u"{origin}/"_s), qPrintable(name));
    }
}

void TestWebShops::offersWithoutANumberForAPriceStayOut()
{
    // A set of servers of its own with another catalogue, so the shared one keeps running
    // undisturbed. get() and getJson() ask m_shops, hence the separate socket.
    DemoShops shops;
    QVERIFY2(shops.start({u"--catalogue"_s, QStringLiteral(TEST_DATA_DIR "/data/unpriced.tsv")}), qPrintable(shops.output()));
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, shops.port(DemoShops::WooCommerce));
    QVERIFY(socket.waitForConnected(kWaitMs));
    const QJsonArray products =
            QJsonDocument::fromJson(exchange(socket, "/wp-json/wc/store/v1/products?search=red").body).array();
    QCOMPARE(products.size(), 1);
    QCOMPARE(products.first().toObject().value(u"name"_s).toString(), u"Clanger Red Fire Truck"_s);
    // An offer left out of the search must have no product page either. The request goes over the
    // same connection, which the first exchange left open.
    QCOMPARE(exchange(socket, "/product/pocket-wheels-red-pickup-truck-3/").statusLine,
             QByteArray("HTTP/1.1 404 Not Found"));
}

// Runs without a GUI application, so no display is needed. The moc output is included below
// because the class with Q_OBJECT is defined in a source file.
QTEST_GUILESS_MAIN(TestWebShops)
#include "tst_webshops.moc"
