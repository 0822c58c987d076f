/*
 * Checks that pages in schema.org markup, in html read by XPath rules and in json read by key
 * paths turn into the expected offers. The main test takes each fixture two ways, straight through
 * SourceReaders::read and through a SourceAdapter that fetches it from a local HTTP server, and
 * wants the same offers from both. Expected addresses carry the mark {origin}, since the server's
 * address is known only once it runs, and withOrigin fills it in before comparing. The other tests
 * deal with single steps: control characters, paging, JSON escapes, address building, character
 * sets and rule checks.
 */
#include "common/offerstrings.h"
#include "httptestserver.h"
#include "sourcetesting.h"
#include "sources/sourcereaders.h"

#include <QFile>
#include <QTest>

// One contract over the three formats: each fixture, shaped as its format's documentation
// shows it, read whole gives the expected offers, and fetched by the adapter from a server
// that sends it in small pieces gives the same ones.
class TestSourceReaders : public QObject
{
    Q_OBJECT

private:
    // TEST_DATA_DIR has to be a string literal set by the build, because it is joined with the
    // text after it at compile time.
    static QByteArray fixture(const QString &name)
    {
        QFile f(QStringLiteral(TEST_DATA_DIR "/data/") + name);
        // A missing file stops the whole program, so it cannot pass for an empty page that merely
        // gives no offers.
        if (!f.open(QIODevice::ReadOnly))
            qFatal("missing fixture %s", qPrintable(name));
        return f.readAll();
    }

    // The definitions of the rows, by name; origin is the test server's.
    static SourceDefinition definitionOf(const QString &kind, const QString &origin)
    {
        using Format = SourceDefinition::Format;
        // The two schema.org kinds need no rules, since the markup itself says what is what. They
        // differ just in the path of the search address, which also shows up in their expected
        // links.
        if (kind == QLatin1String("jsonld"))
            return testSource(Format::SchemaOrg, origin, QStringLiteral("/shop/search?q={query}"));
        if (kind == QLatin1String("microdata"))
            return testSource(Format::SchemaOrg, origin, QStringLiteral("/fr/recherche?q={query}"));
        if (kind == QLatin1String("html")) {
            SourceDefinition d = testSource(Format::Html, origin, QStringLiteral("/shop/search?q={query}"));
            // Selects one node per product, and the field rules are then applied to each of these
            // nodes.
            d.results = QStringLiteral("//li[@class='product']");
            // The leading point ties a rule to the current product. Without it, //h2 would search
            // the whole page and could give every product the first heading.
            d.fields = {{QStringLiteral("item"), QStringLiteral(".//h2")},
                        {QStringLiteral("link"), QStringLiteral(".//a/@href")},
                        {QStringLiteral("price"), QStringLiteral(".//span[@class='price']")},
                        {QStringLiteral("availability"), QStringLiteral("string(.//span[@class='stock'])")}};
            // Taken out of offer links, so that a tracking parameter does not make the same
            // product look like a different address.
            d.dropParams = {QStringLiteral("utm_source")};
            return d;
        }
        if (kind == QLatin1String("shopify")) {
            SourceDefinition d = testSource(Format::Json, origin,
                                            QStringLiteral("/search/suggest.json?q={query}&resources[type]=product"));
            // The products lie three keys deep in the answer, so results names the path to the
            // array and the field rules start from its elements.
            d.results = QStringLiteral("resources.results.products");
            d.fields = {{QStringLiteral("item"), QStringLiteral("title")},
                        {QStringLiteral("link"), QStringLiteral("url")},
                        {QStringLiteral("price"), QStringLiteral("price")},
                        {QStringLiteral("vendor"), QStringLiteral("vendor")},
                        {QStringLiteral("availability"), QStringLiteral("available")}};
            d.dropParams = {QStringLiteral("_pos"), QStringLiteral("_sid"), QStringLiteral("_ss")};
            // There is no currency rule for this kind, so the fixed CAD applies to all its prices,
            // as in the expected 24.50 CAD.
            d.currency = QStringLiteral("CAD");
            return d;
        }
        // Any kind not matched above arrives here, including a misspelt one, so a new kind needs
        // its own branch before this line.
        SourceDefinition d = testSource(Format::Json, origin, QStringLiteral("/wp-json/wc/store/v1/products?search={query}"));
        // results stays unset because the answer is itself the array of products.
        d.fields = {{QStringLiteral("item"), QStringLiteral("name")},
                    {QStringLiteral("link"), QStringLiteral("permalink")},
                    {QStringLiteral("price"), QStringLiteral("prices.price")},
                    {QStringLiteral("currency"), QStringLiteral("prices.currency_code")},
                    {QStringLiteral("availability"), QStringLiteral("is_in_stock")}};
        // Both branches should read the same prices: one fixes the digit count at 2, the other
        // takes it from the answer through a rule. With 2 digits, 1105 is listed as 11.05 GBP.
        if (kind == QLatin1String("woocommerce-fixed")) {
            // The same answer with the digit count and the vendor written in the definition.
            d.priceMinorDigits = 2;
            d.vendor = QStringLiteral("Tea Room");
            d.vendorLink = QStringLiteral("https://tea.example");
        } else {
            d.priceMinorRule = QStringLiteral("prices.currency_minor_unit");
        }
        return d;
    }

    // Builds an expected offer whose vendor link is the bare {origin} mark. Rows that expect
    // another vendor link overwrite it afterwards.
    static Offer offer(const QString &item, const QString &vendor, const QString &price,
                       const QString &url, const QString &availability = QString())
    {
        return Offer{item, vendor, price, url, QStringLiteral("{origin}"), availability};
    }

    static QList<Offer> withOrigin(QList<Offer> offers, const QString &origin)
    {
        for (Offer &o : offers) {
            o.url.replace(QLatin1String("{origin}"), origin);
            o.vendorUrl.replace(QLatin1String("{origin}"), origin);
        }
        return offers;
    }

private slots:
    // Each row names a definition kind, a fixture file, the content type the server sends and the
    // search terms, followed by the offers in page order.
    void readsOffers_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QString>("terms");
        QTest::addColumn<QList<Offer>>("expected");

        // The vendor expected where neither the page nor the definition names another one.
        const QString shop = QStringLiteral("Test Shop");
        // The lantern has no link of its own, so it gets the address of the search page with its
        // place in the list as the fragment, here #3. That keeps it distinct from other offers
        // without a link. It has no price either, and is still listed, with an empty one.
        QTest::newRow("schema.org JSON-LD: ItemList, AggregateOffer lowPrice, no price")
            << QStringLiteral("jsonld") << QStringLiteral("schemaorg-jsonld.html")
            << QByteArray("text/html; charset=utf-8") << QStringLiteral("lamp")
            << QList<Offer>{
                   offer(QStringLiteral("Brass Desk Lamp"), QStringLiteral("Lumen & Co"), QStringLiteral("1299.00"),
                         QStringLiteral("{origin}/p/brass-desk-lamp?ref=search"), QStringLiteral("InStock")),
                   offer(QStringLiteral("Café Pendant Light"), shop, QStringLiteral("45.50 EUR"),
                         QStringLiteral("https://lamps.example/p/cafe-pendant")),
                   offer(QStringLiteral("Paper Lantern"), shop, QString(),
                         QStringLiteral("{origin}/shop/search?q=lamp#3")),
               };
        // The content type names no character set on purpose, so the meta element in the page has
        // to decide; read wrongly, the accents in the expected names would come out damaged.
        QTest::newRow("schema.org microdata: ISO-8859-1 by its meta, entities, content wins")
            << QStringLiteral("microdata") << QStringLiteral("schemaorg-microdata.html")
            << QByteArray("text/html") << QStringLiteral("lampe")
            << QList<Offer>{
                   offer(QStringLiteral("Lampe à poser & abat-jour"), QStringLiteral("Maison Léa"),
                         QStringLiteral("1299.00 EUR"), QStringLiteral("{origin}/fr/produit/lampe-a-poser"),
                         QStringLiteral("OutOfStock")),
                   offer(QStringLiteral("Bougeoir"), shop, QStringLiteral("12.50 EUR"),
                         QStringLiteral("{origin}/fr/recherche?q=lampe#2")),
               };
        // Two of the products end up with the page address and their place, #2 and #3, because
        // they have no link that could be opened, such as a script link. The first loses its
        // dropped parameter but keeps colour=red.
        QTest::newRow("html XPath rules: relative links, dropped parameters, entities, a script link")
            << QStringLiteral("html") << QStringLiteral("shop-results.html")
            << QByteArray("text/html; charset=UTF-8") << QStringLiteral("tray")
            << QList<Offer>{
                   offer(QStringLiteral("Fish & Chips Tray"), shop, QStringLiteral("1299.00"),
                         QStringLiteral("{origin}/item/41?colour=red"), QStringLiteral("InStock")),
                   offer(QStringLiteral("Tea Towel"), shop, QStringLiteral("4.50"),
                         QStringLiteral("{origin}/shop/search?q=tray#2")),
                   offer(QStringLiteral("Pop-up Card"), shop, QStringLiteral("2.50"),
                         QStringLiteral("{origin}/shop/search?q=tray#3")),
                   offer(QStringLiteral("Mystery Box"), shop, QString(), QStringLiteral("https://other.example/box")),
               };
        // The availability in the answer is a plain true or false, which is listed as InStock or
        // OutOfStock.
        QTest::newRow("json: Shopify predictive search, fixed currency, true and false stock")
            << QStringLiteral("shopify") << QStringLiteral("shopify-suggest.json")
            << QByteArray("application/json; charset=utf-8") << QStringLiteral("scarf")
            << QList<Offer>{
                   offer(QStringLiteral("Wool Scarf"), QStringLiteral("Northwind Knits"), QStringLiteral("24.50 CAD"),
                         QStringLiteral("{origin}/products/wool-scarf"), QStringLiteral("InStock")),
                   offer(QStringLiteral("Gift Box"), QStringLiteral("Cartolan Test Shop"), QStringLiteral("1299.00 CAD"),
                         QStringLiteral("{origin}/products/gift-box"), QStringLiteral("OutOfStock")),
               };
        QTest::newRow("json: WooCommerce Store API, prices in minor units")
            << QStringLiteral("woocommerce") << QStringLiteral("woocommerce-products.json")
            << QByteArray("application/json; charset=UTF-8") << QStringLiteral("tea")
            << QList<Offer>{
                   offer(QStringLiteral("Tea Caddy"), shop, QStringLiteral("11.05 GBP"),
                         QStringLiteral("https://shop.example/product/tea-caddy/"), QStringLiteral("InStock")),
                   offer(QStringLiteral("Copper Kettle"), shop, QStringLiteral("1299.00 GBP"),
                         QStringLiteral("https://shop.example/product/copper-kettle/"), QStringLiteral("OutOfStock")),
               };
        // The same fixture as in the row before, but with the vendor fixed in the definition, so
        // that vendor and its link are expected in place of the shop's own.
        QList<Offer> fixed{
            offer(QStringLiteral("Tea Caddy"), QStringLiteral("Tea Room"), QStringLiteral("11.05 GBP"),
                  QStringLiteral("https://shop.example/product/tea-caddy/"), QStringLiteral("InStock")),
            offer(QStringLiteral("Copper Kettle"), QStringLiteral("Tea Room"), QStringLiteral("1299.00 GBP"),
                  QStringLiteral("https://shop.example/product/copper-kettle/"), QStringLiteral("OutOfStock")),
        };
        // Replaces the {origin} mark set by offer(). withOrigin then finds nothing to fill in and
        // leaves this address alone.
        for (Offer &o : fixed)
            o.vendorUrl = QStringLiteral("https://tea.example");
        QTest::newRow("json: minor digits, vendor and vendor link fixed in the definition")
            << QStringLiteral("woocommerce-fixed") << QStringLiteral("woocommerce-products.json")
            << QByteArray("application/json") << QStringLiteral("tea") << fixed;
    }
    void readsOffers()
    {
        QFETCH(QString, kind);
        QFETCH(QString, file);
        QFETCH(QByteArray, contentType);
        QFETCH(QString, terms);
        QFETCH(QList<Offer>, expected);

        HttpTestServer server;
        HttpTestServer::Answer answer = HttpTestServer::page(fixture(file), contentType);
        // Seven bytes at a time cut the page in the middle of tags, keys and multi-byte
        // characters, so the adapter must put the pieces together correctly to get the same
        // offers.
        answer.pieceBytes = 7;
        server.setAnswer(answer);
        // Can be built only now, because the definition needs the address of the running server.
        const SourceDefinition definition = definitionOf(kind, server.origin());
        expected = withOrigin(expected, server.origin());

        const QUrl page = SourceAdapter::pageAddress(definition, terms, 1);
        // The direct reading, with no network involved. If this part fails, the fault is in the
        // reader; if just the second half fails, it is in the fetching.
        const SourceReaders::Reading whole = SourceReaders::read(definition, fixture(file), contentType, page);
        QCOMPARE(whole.error, QString());
        QCOMPARE(whole.offers, expected);
        // The number of product nodes found. In these fixtures each of them gives an offer, so the
        // two counts are equal.
        QCOMPARE(whole.matched, int(expected.size()));

        QTemporaryDir state;
        SourceAdapter adapter(definition);
        // Points the adapter's resting file into a temporary folder that is new for each row, so
        // nothing remembered from another row or an earlier run can affect this search. It has to
        // be set before the search starts.
        adapter.setRestingFile(state.filePath(QStringLiteral("resting.json")));
        const SearchRecord record = searchOnce(adapter, terms);
        QCOMPARE(record.errors, QStringList());
        QCOMPARE(record.offers, expected);
        // The end of a search must be announced exactly once, even though the answer arrived in
        // many pieces.
        QCOMPARE(record.doneCount, 1);
        QVERIFY(adapter.httpOutcome().reached);
        // A page that was fetched and read without trouble leaves no failure kind behind, besides
        // being marked as reached.
        QCOMPARE(adapter.httpOutcome().kind, HttpOutcome::Kind::None);
        QVERIFY(adapter.requestMade());
        // The request asked for the page as the definition spells it, with our name.
        QCOMPARE(server.requests().size(), 1);
        QVERIFY(server.requests().first().contains("User-Agent: Cartolan/"));
        // Qt decodes what it offers; Debian's build offers brotli beside gzip.
        QVERIFY(server.requests().first().contains("Accept-Encoding: "));
        // The comma in the searched text means that another encoding must follow br in the list. A
        // Qt build without brotli support fails here.
        QVERIFY(server.requests().first().contains(" br,"));
    }

    // A page may hold any character: what reaches the list, a terminal or a results file is
    // one line of plain text.
    void controlCharactersNeverReachAnOffer_data()
    {
        // firstNodeText is the raw text of the first product and is checked apart from the offer:
        // it may still show controls as JSON escapes, while the offer may not hold them at all.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<Offer>("expected");
        QTest::addColumn<QString>("firstNodeText");

        const QString shop = QStringLiteral("Test Shop");
        // A control character becomes a space, then the ends are trimmed: the escape inside the
        // name leaves "Tea [2J Caddy" and the bell at its end disappears. The price has no number,
        // so its words are kept and the two minor digits play no part. The doubled backslashes
        // keep the NUL as a JSON escape, so it does not cut the C string short.
        QTest::newRow("json: escape sequences, a bell, a NUL and a C1 control")
            << QStringLiteral("woocommerce")
            << QByteArray("[{'name': 'Tea\\u001b[2J Caddy\\u0007', 'permalink': 'https://shop.example/p/1',"
                          " 'is_in_stock': '\\u0085InStock',"
                          " 'prices': {'price': 'Call\\u0000now', 'currency_code': 'GBP', 'currency_minor_unit': 2}}]")
                   .replace('\'', '"')
            << offer(QStringLiteral("Tea [2J Caddy"), shop, QStringLiteral("Call now"),
                     QStringLiteral("https://shop.example/p/1"), QStringLiteral("InStock"))
            // JSON writes the controls as escapes, all but the C1 one.
            << QStringLiteral("{'is_in_stock':' InStock','name':'Tea\\u001b[2J Caddy\\u0007','permalink':"
                              "'https://shop.example/p/1','prices':{'currency_code':'GBP',"
                              "'currency_minor_unit':2,'price':'Call\\u0000now'}}")
                   .replace(QLatin1Char('\''), QLatin1Char('"'));
        // The bell and the space after it would leave two spaces in the seller, which are reduced
        // to one. The broken currency code is not a code at all, so the price is kept as the page
        // wrote it, 12.50, with no currency behind it.
        QTest::newRow("schema.org JSON-LD: a terminal title sequence in the seller, a code with a control")
            << QStringLiteral("jsonld")
            << QByteArray("<script type='application/ld+json'>{'@type': 'Product', 'name': '\\u0001Lamp',"
                          " 'url': 'https://shop.example/lamp', 'offers': {'price': '12.50',"
                          " 'priceCurrency': 'E\\u001bUR', 'seller': {'name': 'Lumen\\u001b]0;x\\u0007 & Co'}}}</script>")
                   .replace('\'', '"')
            << offer(QStringLiteral("Lamp"), QStringLiteral("Lumen ]0;x & Co"), QStringLiteral("12.50"),
                     QStringLiteral("https://shop.example/lamp"))
            << QStringLiteral("Lamp");
    }
    void controlCharactersNeverReachAnOffer()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, body);
        QFETCH(Offer, expected);
        QFETCH(QString, firstNodeText);
        const QString origin = QStringLiteral("https://shop.example");
        // withOrigin works on lists, so the single offer is wrapped in one and taken out again.
        expected = withOrigin({expected}, origin).first();
        const SourceDefinition definition = definitionOf(kind, origin);
        // No server is needed here, since the body is handed over directly. The content type is
        // empty, so the body is read as UTF-8.
        const SourceReaders::Reading reading =
            SourceReaders::read(definition, body, QByteArray(), QUrl(origin + QStringLiteral("/search?q=lamp")));
        QCOMPARE(reading.error, QString());
        QCOMPARE(reading.offers, QList<Offer>{expected});
        QCOMPARE(reading.firstNodeText, firstNodeText);
    }

    void asksEveryPageOnOneConnection()
    {
        HttpTestServer server;
        // Answers by what was asked: the digits after the last equals sign of the path are the
        // page number, which becomes the item's name. This works because p is the last parameter
        // of the template below.
        server.setResponder([](const QByteArray &path) {
            const QByteArray n = path.mid(path.lastIndexOf('=') + 1);
            return HttpTestServer::page("[{\"name\":\"Item " + n + "\",\"price\":\"1\"}]", "application/json");
        });
        SourceDefinition definition = testSource(SourceDefinition::Format::Json, server.origin(),
                                                 QStringLiteral("/s?q={query}&p={pageno}"));
        definition.fields = {{QStringLiteral("item"), QStringLiteral("name")},
                             {QStringLiteral("price"), QStringLiteral("price")}};
        // Three pages starting at 0 are p=0, p=1 and p=2, so the third offer must be "Item 2".
        // Counting from 1 would give "Item 3".
        definition.pages = 3;
        definition.firstPage = 0;
        definition.headers = {{"X-Shop-Key", "secret"}};
        QTemporaryDir state;
        SourceAdapter adapter(definition);
        adapter.setRestingFile(state.filePath(QStringLiteral("resting.json")));
        // The adapter takes its terms already form-encoded, with a plus for a space and %E9 for é
        // in ISO-8859-1. The request below must carry them in UTF-8 as caf%C3%A9, so they are
        // decoded and encoded anew. pageAddress, by contrast, takes plain keywords.
        const SearchRecord record = searchOnce(adapter, QStringLiteral("red+caf%E9"));
        QCOMPARE(record.offers.size(), 3);
        QCOMPARE(record.offers.at(2).item, QStringLiteral("Item 2"));
        // The three requests share one connection, which spares the shop and the user two more
        // connection setups.
        QCOMPARE(server.connectionCount(), 1);
        // The space at the end is the one that follows the address in an HTTP request line, so
        // nothing may come after p=0.
        QVERIFY(server.requests().at(0).startsWith("GET /s?q=red+caf%C3%A9&p=0 "));
        QVERIFY(server.requests().at(0).contains("X-Shop-Key: secret"));
    }

    // The name column is the text between the quotes of the JSON file, with its escapes, so the
    // backslashes are doubled once more for C++.
    void readsJsonEscapes_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QString>("item");
        QTest::newRow("slashes escaped, as PHP writes them") << QByteArray("Tea \\/ Coffee \\/ Milk")
                                                             << QStringLiteral("Tea / Coffee / Milk");
        // The file holds two backslashes and a slash. The first two are one escaped backslash and
        // the slash is plain, so a simple replacement of backslash-slash pairs would wrongly
        // swallow a backslash.
        QTest::newRow("an escaped backslash before a slash") << QByteArray("C:\\\\/tea") << QStringLiteral("C:\\/tea");
        // The escaped backslash stands right before the closing quote. Taking the second one as
        // the start of a new escape would run past the end of the string.
        QTest::newRow("an escaped backslash ending the text") << QByteArray("tea\\\\") << QStringLiteral("tea\\");
        QTest::newRow("other escapes beside a slash") << QByteArray("\\\"Tea\\\"\\/\\u00e9")
                                                      << QStringLiteral("\"Tea\"/\u00e9");
    }
    void readsJsonEscapes()
    {
        QFETCH(QByteArray, name);
        QFETCH(QString, item);
        SourceDefinition definition = testSource(SourceDefinition::Format::Json, QStringLiteral("https://shop.example"),
                                                 QStringLiteral("/s?q={query}"));
        definition.fields = {{QStringLiteral("item"), QStringLiteral("name")}, {QStringLiteral("link"), QStringLiteral("url")},
                             {QStringLiteral("price"), QStringLiteral("price")}};
        // The name is inserted as it is, so a row has to supply valid JSON string content. The url
        // has its slashes escaped in all rows, which checks links along with names.
        const QByteArray page = "[{\"name\":\"" + name + "\",\"url\":\"https:\\/\\/shop.example\\/tea\\/\",\"price\":\"1.50\"}]";
        const SourceReaders::Reading reading = SourceReaders::readJson(definition, page, QUrl(QStringLiteral("https://shop.example/s")));
        QCOMPARE(reading.error, QString());
        QCOMPARE(reading.offers.size(), 1);
        QCOMPARE(reading.offers.first().item, item);
        QCOMPARE(reading.offers.first().url, QStringLiteral("https://shop.example/tea/"));
    }

    void expandsTheSearchAddress_data()
    {
        QTest::addColumn<QString>("keywords");
        QTest::addColumn<int>("page");
        QTest::addColumn<QByteArray>("address");
        // The trimmed keywords and page 2 go into the template. The rows mirror those for
        // searchAddress, but here the result has passed through a QUrl, which must not undo the
        // encoding.
        QTest::newRow("spaces as plus, trimmed") << QStringLiteral("  red shoes ") << 2 << QByteArray("https://s.example/q?k=red+shoes&p=2");
        QTest::newRow("UTF-8 percent-encoded") << QStringLiteral("café") << 1 << QByteArray("https://s.example/q?k=caf%C3%A9&p=1");
        QTest::newRow("reserved characters encoded") << QStringLiteral("a+b&c=d") << 1 << QByteArray("https://s.example/q?k=a%2Bb%26c%3Dd&p=1");
    }
    void expandsTheSearchAddress()
    {
        QFETCH(QString, keywords);
        QFETCH(int, page);
        QFETCH(QByteArray, address);
        SourceDefinition definition;
        definition.searchUrl = QStringLiteral("https://s.example/q?k={query}&p={pageno}");
        // Compares the encoded bytes, as they would be sent. The display form of a QUrl may show
        // some escapes decoded and would hide a difference.
        QCOMPARE(SourceAdapter::pageAddress(definition, keywords, page).toEncoded(), address);
    }

    void decodesCharsets_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QString>("text");
        // The byte E9 is é in ISO-8859-1 but an incomplete sequence in UTF-8, so the row passes
        // only if the header's character set is used.
        QTest::newRow("ISO-8859-1 by header") << QByteArray("caf\xE9") << QByteArray("text/html; charset=ISO-8859-1") << QStringLiteral("café");
        // Only the bytes are converted. The meta element stays in the text and still names the old
        // character set, although the result is UTF-8.
        QTest::newRow("ISO-8859-1 by meta") << QByteArray("<meta charset=\"iso-8859-1\">caf\xE9") << QByteArray("text/html") << QStringLiteral("<meta charset=\"iso-8859-1\">café");
        // The header and the page disagree, and the header wins. Its value is in quotes, which
        // must be taken off before the name is looked up.
        QTest::newRow("UTF-8 by header over meta") << QByteArray("<meta charset=\"iso-8859-1\">caf\xC3\xA9") << QByteArray("text/html; charset=\"utf-8\"") << QStringLiteral("<meta charset=\"iso-8859-1\">café");
        QTest::newRow("UTF-8 when nothing is said") << QByteArray("caf\xC3\xA9") << QByteArray() << QStringLiteral("café");
        // The mark is removed and not passed on, as it would otherwise become an invisible first
        // character of the text.
        QTest::newRow("UTF-8 byte-order mark dropped") << QByteArray("\xEF\xBB\xBFok") << QByteArray() << QStringLiteral("ok");
    }
    void decodesCharsets()
    {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, contentType);
        QFETCH(QString, text);
        QCOMPARE(QString::fromUtf8(SourceReaders::toUtf8(body, contentType)), text);
    }

    void checksRules_data()
    {
        // The format travels through the table as an int and is cast back to the enum in
        // checksRules.
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("rule");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("a good XPath") << int(SourceDefinition::Format::Html) << QStringLiteral(".//a/@href") << true;
        QTest::newRow("an unclosed predicate") << int(SourceDefinition::Format::Html) << QStringLiteral("//li[@class='x'") << false;
        // A slash must be followed by another step, so this expression does not compile, though
        // all its brackets are closed.
        QTest::newRow("a path ending in a slash") << int(SourceDefinition::Format::Html) << QStringLiteral("//li/") << false;
        // An empty html rule is refused by the checker itself, so callers that bypass
        // SourceFile::read get an answer too.
        QTest::newRow("an empty XPath") << int(SourceDefinition::Format::Html) << QString() << false;
        QTest::newRow("a key path") << int(SourceDefinition::Format::Json) << QStringLiteral("prices.price") << true;
        QTest::newRow("a key path with an empty key") << int(SourceDefinition::Format::Json) << QStringLiteral("prices..price") << false;
    }
    void checksRules()
    {
        QFETCH(int, format);
        QFETCH(QString, rule);
        QFETCH(bool, accepted);
        const QString error = SourceReaders::checkRule(SourceDefinition::Format(format), rule);
        // An empty text means the rule is accepted, which is the same convention that
        // SourceFile::read expects of its rule checker.
        QCOMPARE(error.isEmpty(), accepted);
        // A refused XPath must come with a real reason behind the prefix. Ending in a second
        // "XPath error" would mean that only a general text was found and the message says nothing
        // useful. Key paths have other wording, so they are left out here.
        if (!accepted && format == int(SourceDefinition::Format::Html))
            QVERIFY2(error.startsWith(QLatin1String("XPath error: ")) && !error.endsWith(QLatin1String(": XPath error")),
                     qPrintable(error));
    }
};

// An application object without a GUI is enough, and the tests that use the local server need its
// event loop.
QTEST_GUILESS_MAIN(TestSourceReaders)
#include "tst_sourcereaders.moc"
