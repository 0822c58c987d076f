/*
 * Checks how a source definition written as JSON becomes a SourceDefinition, or is refused with
 * one line that names the file, the key and the reason. Fixture texts go through writeSource to
 * one fixed path in a temporary folder, and SourceFile::read then loads that path with a rule
 * checker passed in by the test. Since the fixtures share the path, each text has to be written
 * before it is read and replaces the one before it. The checker used here knows no XPath, so these
 * tests show when rules are checked and how its answer is passed on. Further tests cover what is
 * built from a definition: the search address and the listing line.
 */
#include "search/dispatch.h"
#include "sources/sourcecatalog.h"
#include "sources/sourcefile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Must stay the same text as the secret written out in the header rows of refused_data. If the two
// drift apart, the search for it in refused() still passes but no longer proves anything.
const QString kSecret = QStringLiteral("s3cr3t-key");

// Refuses any rule holding "BAD", as the XPath check refuses one that does not compile.
QString checkRule(SourceDefinition::Format, const QString &rule)
{
    // An empty string means the rule is accepted. Any other text becomes the reason behind the
    // key, so a price rule of span[BAD ends up as "fields.price: XPath error: Invalid expression".
    // The format is ignored.
    return rule.contains(QLatin1String("BAD")) ? QStringLiteral("XPath error: Invalid expression") : QString();
}

// A complete html source with four rules, one for results and three for fields.
// ruleCheckerSeesEveryRuleWithItsFormat lists exactly these rules, so a change here must be
// repeated there.
const char kHtmlSource[] = "{'name': 'Acme', 'search_url': 'https://acme.example/s?q={query}&p={pageno}',"
    "'format': 'html', 'results': '//li', 'fields': {'item': 'h2', 'link': 'a/@href', 'price': 'span'}}";

} // namespace

// Qt Test runs the private slots one after the other, and a slot with a _data partner runs once
// for each row. The temporary folder lives as long as the test object, so a file written by one
// row is still there when the next row starts.
class TestSourceFile : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // Writes text as sources/acme.json of the temporary folder. The fixtures write ' for ",
    // so that they read as the JSON they are.
    QString writeSource(QByteArray text)
    {
        // This turns all apostrophes into double quotes, so a fixture cannot hold an apostrophe as
        // text. The array is taken by value, which keeps the caller's bytes as they were.
        text.replace('\'', '"');
        // QFile does not create missing folders, so opening the file would fail without this.
        // Calling it again once the folder exists does no harm.
        QDir(m_dir.path()).mkpath(QStringLiteral("sources"));
        // The expected results depend on this path: its base name gives the id "acme", and its
        // folder and file name open the refusal texts as "sources/acme.json".
        const QString path = m_dir.filePath(QStringLiteral("sources/acme.json"));
        QFile file(path);
        // The previous row may have left a longer text here, so the old content has to go.
        // Comparing the count written with the size also catches a short write, which would
        // otherwise look like a JSON error of the row.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size())
            qFatal("cannot write the test's source file");
        // Leaving the function destroys the QFile, which flushes and closes it, so the caller can
        // read the full text from the returned path.
        return path;
    }

    // For tests that expect a good source. A refusal is only printed as a warning and the
    // definition is returned anyway, so the failure shows up in the caller's comparisons, with the
    // warning giving the cause.
    SourceDefinition readSource(const QByteArray &text)
    {
        SourceDefinition definition;
        // The result comes back in two ways: the return value is the refusal, empty on success,
        // and the definition is filled through the pointer.
        const SourceRefusal refusal = SourceFile::read(writeSource(text), checkRule, &definition);
        if (!refusal.isEmpty())
            qWarning("%s", qPrintable(refusal.text()));
        return definition;
    }

private slots:
    // The rows pair a faulty source with the whole refusal text. It reads file, key, reason, or
    // just file and reason when no single key is at fault, as with text that is not JSON.
    void refused_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("refusal");
        // The pieces below build on this open object. start, html and json end in a comma, so a
        // row goes straight on with the next key; schema and fields do not, so a row adds its own
        // comma. The row also closes the outer brace.
        const QByteArray start = "{'name': 'Acme', 'search_url': 'https://acme.example/s?q={query}', ";
        const QByteArray html = start + "'format': 'html', 'results': '//li', ";
        const QByteArray fields = "'fields': {'item': 'h2', 'link': 'a/@href', 'price': 'span'}";
        const QByteArray json = start + "'format': 'json', 'results': 'items', ";
        const QByteArray schema = start + "'format': 'schema.org'";

        // The text is 16 bytes long, so offset 16 is its very end, where the parser still waits
        // for the object to go on.
        QTest::newRow("not JSON") << QByteArray("{'name': 'Acme',")
                                  << "sources/acme.json: not valid JSON: unterminated object at offset 16";
        QTest::newRow("an array, not an object") << QByteArray("[]") << "sources/acme.json: not a JSON object";
        QTest::newRow("unknown key") << QByteArray(schema + ", 'serach_url': 'x'}")
                                     << "sources/acme.json: serach_url: unknown key";
        // The doubled backslash leaves a JSON escape in the file, which the parser turns into a
        // real line break inside the key. The refusal shows it as a space, so the message stays on
        // one line.
        QTest::newRow("unknown key with a line break, on one line") << QByteArray(schema + ", 'na\\nme': 1}")
                                                                   << "sources/acme.json: na me: unknown key";
        // This html source also lacks results and fields, yet the refusal names just the name: one
        // problem is reported, and the name is looked at before the rules.
        QTest::newRow("missing name") << QByteArray("{'search_url': 'https://a.example/?q={query}', 'format': 'html'}")
                                      << "sources/acme.json: name: missing";
        QTest::newRow("missing search_url") << QByteArray("{'name': 'Acme', 'format': 'schema.org'}")
                                            << "sources/acme.json: search_url: missing";
        QTest::newRow("missing format") << QByteArray(start + "'pages': 2}")
                                        << "sources/acme.json: format: missing";
        // The name is a single space, so blank text counts as empty and not as a usable name.
        QTest::newRow("empty name") << QByteArray("{'name': ' ', 'search_url': 'https://a.example/?q={query}', 'format': 'schema.org'}")
                                    << "sources/acme.json: name: empty";
        QTest::newRow("template without {query}")
            << QByteArray("{'name': 'Acme', 'search_url': 'https://a.example/?q=gift', 'format': 'schema.org'}")
            << "sources/acme.json: search_url: no {query} in the template";
        // The braces hold page where the template knows pageno. Refusing it keeps a misspelt
        // placeholder from being sent to the shop as it stands.
        QTest::newRow("template with an unknown placeholder")
            << QByteArray("{'name': 'Acme', 'search_url': 'https://a.example/?q={query}&p={page}', 'format': 'schema.org'}")
            << "sources/acme.json: search_url: unknown placeholder {page}";
        QTest::newRow("template not http or https")
            << QByteArray("{'name': 'Acme', 'search_url': 'ftp://a.example/?q={query}', 'format': 'schema.org'}")
            << "sources/acme.json: search_url: not an http or https address";
        // The template has a proper {query} in its query as well, so it is the one in the host
        // that is refused. Keywords put there would decide which server is asked.
        QTest::newRow("search_url with {query} in the host")
            << QByteArray("{'name': 'Acme', 'search_url': 'https://{query}.example/?q={query}', 'format': 'schema.org'}")
            << "sources/acme.json: search_url: {query} outside the path and query";
        QTest::newRow("search_url with {pageno} in the port")
            << QByteArray("{'name': 'Acme', 'search_url': 'https://a.example:{pageno}/?q={query}', 'format': 'schema.org'}")
            << "sources/acme.json: search_url: {pageno} outside the path and query";
        // A browser or HTTP client does not send the fragment to the server, so keywords placed
        // there would never reach the shop.
        QTest::newRow("search_url with {query} in the fragment")
            << QByteArray("{'name': 'Acme', 'search_url': 'https://a.example/search#{query}', 'format': 'schema.org'}")
            << "sources/acme.json: search_url: {query} outside the path and query";
        // The scheme is right but the host between the slashes is empty. It gets the same reason
        // as a wrong scheme.
        QTest::newRow("template without a host")
            << QByteArray("{'name': 'Acme', 'search_url': 'https:///?q={query}', 'format': 'schema.org'}")
            << "sources/acme.json: search_url: not an http or https address";
        QTest::newRow("template not a string")
            << QByteArray("{'name': 'Acme', 'search_url': 7, 'format': 'schema.org'}")
            << "sources/acme.json: search_url: not a string";
        QTest::newRow("unknown format") << QByteArray(start + "'format': 'xml'}")
                                        << "sources/acme.json: format: not one of \"schema.org\", \"html\", \"json\"";
        // Zero lies just below the allowed range of 1 to 100. The next two rows show that 1.5 is
        // not rounded and that the string '2' is not converted.
        QTest::newRow("pages zero") << QByteArray(schema + ", 'pages': 0}")
                                    << "sources/acme.json: pages: not a whole number from 1 to 100";
        QTest::newRow("pages a fraction") << QByteArray(schema + ", 'pages': 1.5}")
                                          << "sources/acme.json: pages: not a whole number from 1 to 100";
        QTest::newRow("pages a string") << QByteArray(schema + ", 'pages': '2'}")
                                        << "sources/acme.json: pages: not a whole number from 1 to 100";
        // Unlike pages, first_page may be 0, for shops that count from zero; everyKeyRead relies
        // on that. So -1 is the nearest value that must be refused.
        QTest::newRow("first_page negative") << QByteArray(schema + ", 'first_page': -1}")
                                             << "sources/acme.json: first_page: not a whole number from 0";
        QTest::newRow("html without results") << QByteArray(start + "'format': 'html', " + fields + "}")
                                              << "sources/acme.json: results: missing";
        QTest::newRow("html without fields") << QByteArray(start + "'format': 'html', 'results': '//li'}")
                                             << "sources/acme.json: fields: missing";
        // This source has no results either, but the refusal is about fields. For json, results
        // may be left out, while the html row above is refused for lacking it.
        QTest::newRow("json without fields") << QByteArray(start + "'format': 'json'}")
                                             << "sources/acme.json: fields: missing";
        // An empty results is an error for html, whereas everyKeyRead shows the same empty text
        // being accepted for json.
        QTest::newRow("html with empty results") << QByteArray(start + "'format': 'html', 'results': '', " + fields + "}")
                                                 << "sources/acme.json: results: empty";
        // A missing field is named with its parent, fields.price, so the reader of the message can
        // find the place inside the nested object.
        QTest::newRow("fields without price")
            << QByteArray(html + "'fields': {'item': 'h2', 'link': 'a/@href'}}")
            << "sources/acme.json: fields.price: missing";
        QTest::newRow("fields with an unknown field")
            << QByteArray(html + "'fields': {'item': 'h2', 'link': 'a', 'price': 'p', 'title': 'h1'}}")
            << "sources/acme.json: fields.title: unknown field";
        QTest::newRow("fields holding a fixed value, not a rule")
            << QByteArray(html + "'fields': {'item': 'h2', 'link': 'a', 'price': 12}}")
            << "sources/acme.json: fields.price: not a string";
        QTest::newRow("fields not an object") << QByteArray(html + "'fields': ['h2']}")
                                              << "sources/acme.json: fields: not an object of rules";
        // Rules in a schema.org source are refused and not silently ignored, since they would have
        // no effect. The next row holds results to the same rule.
        QTest::newRow("schema.org with rules") << QByteArray(schema + ", " + fields + "}")
                                               << "sources/acme.json: fields: schema.org sources have no rules";
        QTest::newRow("schema.org with results") << QByteArray(schema + ", 'results': '//li'}")
                                                 << "sources/acme.json: results: schema.org sources have no rules";
        // The checker's own text is passed on unchanged behind the key of the rule that failed.
        QTest::newRow("rule checker refuses a field, its text shown")
            << QByteArray(html + "'fields': {'item': 'h2', 'link': 'a', 'price': 'span[BAD'}}")
            << "sources/acme.json: fields.price: XPath error: Invalid expression";
        // Built from start and not from html, because html already brings a valid results and the
        // key would then appear twice.
        QTest::newRow("rule checker refuses results")
            << QByteArray(start + "'format': 'html', 'results': '//li[BAD', " + fields + "}")
            << "sources/acme.json: results: XPath error: Invalid expression";
        // checkRule accepts this text, since it has no BAD in it, so the refusal comes from
        // SourceFile::read itself. Split at the points, data..items gives data, an empty part and
        // items.
        QTest::newRow("json results with an empty part")
            << QByteArray(start + "'format': 'json', 'results': 'data..items', " + fields + "}")
            << "sources/acme.json: results: key path with an empty part: \"data..items\"";
        // A point at the end leaves an empty last part, just as the doubled point leaves an empty
        // middle one. The row for .minor further down covers an empty first part.
        QTest::newRow("json field with an empty part")
            << QByteArray(json + "'fields': {'item': 'name', 'link': 'url.', 'price': 'prices.price'}}")
            << "sources/acme.json: fields.link: key path with an empty part: \"url.\"";
        QTest::newRow("price_minor_units negative") << QByteArray(schema + ", 'price_minor_units': -1}")
                                                    << "sources/acme.json: price_minor_units: neither a digit count from 0 to 6 nor a rule";
        QTest::newRow("price_minor_units a fraction") << QByteArray(schema + ", 'price_minor_units': 2.5}")
                                                      << "sources/acme.json: price_minor_units: neither a digit count from 0 to 6 nor a rule";
        // Seven is the first count above the allowed 0 to 6, so this row pins the upper limit as
        // the row with -1 pins the lower one.
        QTest::newRow("price_minor_units more digits than a price is read with")
            << QByteArray(schema + ", 'price_minor_units': 7}")
            << "sources/acme.json: price_minor_units: neither a digit count from 0 to 6 nor a rule";
        // A JSON true must not be taken for the number 1.
        QTest::newRow("price_minor_units true") << QByteArray(schema + ", 'price_minor_units': true}")
                                                << "sources/acme.json: price_minor_units: neither a digit count from 0 to 6 nor a rule";
        // The source is json, where an empty results is fine, but an empty price_minor_units names
        // nothing to read and is refused.
        QTest::newRow("price_minor_units an empty rule")
            << QByteArray(json + fields + ", 'price_minor_units': ''}")
            << "sources/acme.json: price_minor_units: empty";
        // A schema.org source may give a digit count here, as minorUnitsAsADigitCount shows, but a
        // string is a rule, and rules are not for this format.
        QTest::newRow("price_minor_units a rule for schema.org")
            << QByteArray(schema + ", 'price_minor_units': 'prices.currency_minor_unit'}")
            << "sources/acme.json: price_minor_units: schema.org sources have no rules";
        QTest::newRow("price_minor_units a bad key path")
            << QByteArray(json + fields + ", 'price_minor_units': '.minor'}")
            << "sources/acme.json: price_minor_units: key path with an empty part: \".minor\"";
        // The array holds the secret, so the reason describes the expected shape and does not
        // quote what was found.
        QTest::newRow("headers an array") << QByteArray(schema + ", 'headers': ['X-Key: s3cr3t-key']}")
                                          << "sources/acme.json: headers: not an object of header names and values";
        QTest::newRow("header value a number") << QByteArray(schema + ", 'headers': {'X-Key': 12}}")
                                               << "sources/acme.json: headers.X-Key: not a string";
        // The escapes decode to a real carriage return and line feed. Sent as they are, they would
        // end the header and start a second one, here a Host line. The refusal names the header
        // but leaves out its value.
        QTest::newRow("header value with a line break, value never shown")
            << QByteArray(schema + ", 'headers': {'X-Key': 's3cr3t-key\\r\\nHost: evil.example'}}")
            << "sources/acme.json: headers.X-Key: a line break or NUL in the value";
        // HTTP header names may not hold a space. The name is shown to help find the entry; the
        // value, which is the secret, is not.
        QTest::newRow("header name not a token") << QByteArray(schema + ", 'headers': {'X Key': 's3cr3t-key'}}")
                                                 << "sources/acme.json: headers.X Key: not a header name";
        // A pattern that ends in $ also matches before a final line break and would let this name
        // through. In the message the break becomes the space before the colon.
        QTest::newRow("header name ending in a line break")
            << QByteArray(schema + ", 'headers': {'X-Key\\n': 's3cr3t-key'}}")
            << "sources/acme.json: headers.X-Key : not a header name";
        // Books is a known category, so one unknown name among good ones is enough to refuse the
        // source.
        QTest::newRow("unknown category") << QByteArray(schema + ", 'categories': ['Books', 'Garden']}")
                                          << "sources/acme.json: categories: unknown category \"Garden\"";
        // An empty list is refused with the same reason as a wrong type. Leaving the key out is
        // the way to get all categories, as defaults() shows.
        QTest::newRow("no categories") << QByteArray(schema + ", 'categories': []}")
                                       << "sources/acme.json: categories: not an array of category names";
        QTest::newRow("categories a string") << QByteArray(schema + ", 'categories': 'Books'}")
                                             << "sources/acme.json: categories: not an array of category names";
        QTest::newRow("currency lower case") << QByteArray(schema + ", 'currency': 'usd'}")
                                             << "sources/acme.json: currency: not a three-letter currency code such as \"USD\"";
        QTest::newRow("currency of four letters") << QByteArray(schema + ", 'currency': 'EURO'}")
                                                  << "sources/acme.json: currency: not a three-letter currency code such as \"USD\"";
        // Three good letters followed by a line break, which a check with a loose end anchor would
        // accept as a code.
        QTest::newRow("currency ending in a line break") << QByteArray(schema + ", 'currency': 'GBP\\n'}")
                                                        << "sources/acme.json: currency: not a three-letter currency code such as \"USD\"";
        QTest::newRow("vendor_link not http") << QByteArray(schema + ", 'vendor_link': 'mailto:shop@acme.example'}")
                                              << "sources/acme.json: vendor_link: not an http or https address";
        QTest::newRow("enabled a string") << QByteArray(schema + ", 'enabled': 'yes'}")
                                          << "sources/acme.json: enabled: neither true nor false";
        // Zero is refused in the file because a timeoutMs of 0 in the definition is what results
        // when the key is absent.
        QTest::newRow("timeout_ms zero") << QByteArray(schema + ", 'timeout_ms': 0}")
                                         << "sources/acme.json: timeout_ms: not a whole number of milliseconds";
        QTest::newRow("drop_params a string") << QByteArray(schema + ", 'drop_params': '_pos'}")
                                              << "sources/acme.json: drop_params: not an array of parameter names";
    }

    void refused()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, refusal);
        SourceDefinition definition;
        const SourceRefusal refused = SourceFile::read(writeSource(text), checkRule, &definition);
        QCOMPARE(refused.text(), refusal);
        // Checked on every row, not just on those with headers, so a reason that starts quoting
        // header values makes the row fail.
        QVERIFY(!refused.text().contains(kSecret));
        // A refused source must not leave its id in the definition, so a caller cannot mistake it
        // for a loaded one.
        QCOMPARE(definition.id, QString());
    }

    // Nothing writes absent.json, so opening it fails before any JSON is parsed.
    void unreadableFileRefused()
    {
        SourceDefinition definition;
        const SourceRefusal refused =
            SourceFile::read(m_dir.filePath(QStringLiteral("sources/absent.json")), checkRule, &definition);
        // The refusal shows the file with its folder and not the full path of the temporary
        // folder, which differs from run to run.
        QCOMPARE(refused.file, QStringLiteral("sources/absent.json"));
        QCOMPARE(refused.key, QString());
        // The rest of the reason comes from the system and can vary with platform and language, so
        // the test compares just the fixed beginning.
        QVERIFY(refused.reason.startsWith(QLatin1String("cannot be read: ")));
    }

    // Without a vendor_link, the link is taken from search_url by keeping scheme, host and port
    // and dropping the rest.
    void defaults_data()
    {
        QTest::addColumn<QByteArray>("searchUrl");
        QTest::addColumn<QString>("vendorLink");
        QTest::newRow("https host") << QByteArray("https://acme.example/search?q={query}") << "https://acme.example";
        // Port 18087 has to survive, since the same host without it would be a different server.
        QTest::newRow("port kept, path and query dropped")
            << QByteArray("http://127.0.0.1:18087/find/{pageno}?q={query}") << "http://127.0.0.1:18087";
    }

    void defaults()
    {
        QFETCH(QByteArray, searchUrl);
        QFETCH(QString, vendorLink);
        // Name, search_url and format are all that a schema.org source needs. The values checked
        // below, apart from these three, come from defaults or from the file's own name.
        const SourceDefinition definition =
            readSource("{'name': 'Acme Books', 'search_url': '" + searchUrl + "', 'format': 'schema.org'}");
        QCOMPARE(definition.id, QStringLiteral("acme"));
        QCOMPARE(definition.file, m_dir.filePath(QStringLiteral("sources/acme.json")));
        QCOMPARE(definition.name, QStringLiteral("Acme Books"));
        QCOMPARE(definition.searchUrl, QString::fromLatin1(searchUrl));
        QCOMPARE(definition.format, SourceDefinition::Format::SchemaOrg);
        // With no vendor key, the source's name is used as the vendor.
        QCOMPARE(definition.vendor, QStringLiteral("Acme Books"));
        QCOMPARE(definition.vendorLink, vendorLink);
        QCOMPARE(definition.currency, QStringLiteral("USD"));
        // No categories key means the source serves all categories of the dispatch, in the
        // dispatch's order, since the lists are compared element by element.
        QCOMPARE(definition.categories, Dispatch::categories());
        // The comparison above would pass even if both lists were empty. The fixed count rules
        // that out, and has to change when the dispatch gains or loses a category.
        QCOMPARE(definition.categories.size(), 13);
        QCOMPARE(definition.pages, 1);
        QCOMPARE(definition.firstPage, 1);
        QCOMPARE(definition.enabled, true);
        // No digits and no rule together mean that prices are not given in minor units.
        QCOMPARE(definition.priceMinorDigits, 0);
        QCOMPARE(definition.priceMinorRule, QString());
        QCOMPARE(definition.timeoutMs, 0);
        QVERIFY(definition.fields.isEmpty());
        QVERIFY(definition.headers.isEmpty());
    }

    // The values mostly differ from the defaults checked in defaults(), such as 3 pages, a first
    // page of 0 and enabled false, so a key that is accepted but not stored is noticed.
    void everyKeyRead()
    {
        const SourceDefinition definition = readSource("{'name': 'Acme', 'format': 'json',"
            "'search_url': 'https://acme.example/api?search={query}&page={pageno}',"
            "'pages': 3, 'first_page': 0, 'results': '',"
            "'fields': {'item': 'name', 'link': 'permalink', 'price': 'prices.price', 'currency': 'prices.currency_code',"
                       "'vendor': 'store.name', 'vendor_link': 'store.url', 'availability': 'is_in_stock'},"
            "'vendor': 'Acme Ltd', 'vendor_link': 'https://www.acme.example/', 'currency': 'GBP',"
            "'price_minor_units': 'prices.currency_minor_unit', 'drop_params': ['_pos', '_sid'],"
            "'categories': ['books', 'Toys', 'Books'], 'enabled': false, 'timeout_ms': 15000,"
            "'headers': {'X-Api-Key': 's3cr3t-key', 'Accept': 'application/json'}}");
        QCOMPARE(definition.format, SourceDefinition::Format::Json);
        QCOMPARE(definition.pages, 3);
        QCOMPARE(definition.firstPage, 0);
        QCOMPARE(definition.results, QString());
        // Three of the seven fields are the required item, link and price; the other four are
        // optional. The two lookups below sample one of each kind.
        QCOMPARE(definition.fields.size(), 7);
        QCOMPARE(definition.fields.value(QStringLiteral("price")), QStringLiteral("prices.price"));
        QCOMPARE(definition.fields.value(QStringLiteral("availability")), QStringLiteral("is_in_stock"));
        QCOMPARE(definition.vendor, QStringLiteral("Acme Ltd"));
        QCOMPARE(definition.vendorLink, QStringLiteral("https://www.acme.example/"));
        QCOMPARE(definition.currency, QStringLiteral("GBP"));
        QCOMPARE(definition.priceMinorRule, QStringLiteral("prices.currency_minor_unit"));
        QCOMPARE(definition.dropParams, (QStringList{QStringLiteral("_pos"), QStringLiteral("_sid")}));
        // Category names as the dispatch spells them, each once.
        QCOMPARE(definition.categories, (QStringList{QStringLiteral("Books"), QStringLiteral("Toys")}));
        QCOMPARE(definition.enabled, false);
        QCOMPARE(definition.timeoutMs, 15000);
        // Accept comes first although the file writes X-Api-Key first: the list is compared in
        // order of name, not in order of the file.
        const QList<QPair<QByteArray, QByteArray>> headers = {
            {"Accept", "application/json"}, {"X-Api-Key", "s3cr3t-key"}};
        QCOMPARE(definition.headers, headers);
    }

    // price_minor_units has two forms that fill different members. The number 2 goes to
    // priceMinorDigits and leaves the rule empty; a string, as in everyKeyRead, goes to
    // priceMinorRule.
    void minorUnitsAsADigitCount()
    {
        const SourceDefinition definition = readSource("{'name': 'Acme', 'format': 'schema.org',"
            "'search_url': 'https://acme.example/?q={query}', 'price_minor_units': 2}");
        QCOMPARE(definition.priceMinorDigits, 2);
        QCOMPARE(definition.priceMinorRule, QString());
    }

    void ruleCheckerSeesEveryRuleWithItsFormat()
    {
        QStringList seen;
        // Notes each call and returns an empty string, which accepts the rule, so reading goes on
        // to the next one and the whole set is seen.
        const SourceFile::RuleChecker recorder = [&](SourceDefinition::Format format, const QString &rule) {
            seen.append(SourceDefinition::formatName(format) + QLatin1Char(' ') + rule);
            return QString();
        };
        SourceDefinition definition;
        QVERIFY(SourceFile::read(writeSource(kHtmlSource), recorder, &definition).isEmpty());
        // Sorting makes the test independent of the order in which rules are checked. A rule
        // missed or checked twice still shows, because the lists are compared in full.
        seen.sort();
        QCOMPARE(seen, (QStringList{QStringLiteral("html //li"), QStringLiteral("html a/@href"),
                           QStringLiteral("html h2"), QStringLiteral("html span")}));
    }

    // Some editors put the three bytes EF BB BF in front of UTF-8 text. They must be skipped, or
    // the parser would meet them before the opening brace.
    void byteOrderMarkAccepted()
    {
        SourceDefinition definition;
        QVERIFY(SourceFile::read(writeSource(QByteArray("\xEF\xBB\xBF") + kHtmlSource), checkRule, &definition).isEmpty());
        QCOMPARE(definition.name, QStringLiteral("Acme"));
    }

    void searchAddress_data()
    {
        QTest::addColumn<QString>("keywords");
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("address");
        // Only the ends are trimmed. The two spaces between the words become two plus signs, so
        // inner spacing is kept as typed.
        QTest::newRow("spaces as +, ends trimmed") << "  red  shoes " << 1 << "https://acme.example/s?q=red++shoes&p=1";
        // Each character is encoded by its UTF-8 bytes: é is C3 A9 and gives %C3%A9, while each of
        // the two Japanese characters gives three escapes.
        QTest::newRow("UTF-8 percent-encoded") << QStringLiteral("café 日本") << 2
                                               << "https://acme.example/s?q=caf%C3%A9+%E6%97%A5%E6%9C%AC&p=2";
        QTest::newRow("+ & = # encoded") << "a+b&c=d#e" << 1 << "https://acme.example/s?q=a%2Bb%26c%3Dd%23e&p=1";
        // The keywords contain the text {pageno} themselves. It must come out as %7Bpageno%7D and
        // not be replaced by 3, so keywords cannot act as part of the template.
        QTest::newRow("% / ? { encoded, unreserved kept") << "50% off/now?{pageno}-._~" << 3
                                                          << "https://acme.example/s?q=50%25+off%2Fnow%3F%7Bpageno%7D-._~&p=3";
    }

    void searchAddress()
    {
        QFETCH(QString, keywords);
        QFETCH(int, page);
        QFETCH(QString, address);
        // Filled by hand and not read from a file, because the address depends on the template
        // alone.
        SourceDefinition definition;
        definition.searchUrl = QStringLiteral("https://acme.example/s?q={query}&p={pageno}");
        QCOMPARE(definition.searchAddress(keywords, page), address);
    }

    // A line has six columns parted by tabs: id, name, format, search address, categories and
    // state.
    void listLine_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("line");
        QTest::newRow("enabled, categories comma-separated")
            << QByteArray("{'name': 'Acme', 'search_url': 'https://acme.example/?q={query}', 'format': 'schema.org',"
                  "'categories': ['Books', 'Music']}")
            << "acme\tAcme\tschema.org\thttps://acme.example/?q={query}\tBooks,Music\tenabled";
        // The name holds a real tab once the JSON escape is decoded. Left in, it would add a
        // seventh column and shift the rest, so it is written as a space.
        QTest::newRow("disabled, a tab in the name kept on the line")
            << QByteArray("{'name': 'Ac\\tme', 'search_url': 'https://acme.example/?q={query}', 'format': 'html',"
                  "'results': '//li', 'fields': {'item': 'a', 'link': 'a/@href', 'price': 'b'},"
                  "'categories': ['Toys'], 'enabled': false}")
            << "acme\tAc me\thtml\thttps://acme.example/?q={query}\tToys\tdisabled";
        // The five tabs after the id leave four columns empty, so a refused source still has six
        // columns and its reason stands where the state would be.
        QTest::newRow("refused: file, key, reason")
            << QByteArray("{'name': 'Acme', 'search_url': 'https://acme.example/?q={query}', 'format': 'xml'}")
            << "acme\t\t\t\t\trefused: sources/acme.json: format: not one of \"schema.org\", \"html\", \"json\"";
    }

    void listLine()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, line);
        SourceEntry entry;
        // Set by hand because a refused definition has an empty id, yet its line must still begin
        // with one.
        entry.id = QStringLiteral("acme");
        // The entry keeps both results of the read, and listLine decides from them whether to
        // write the source or its refusal.
        entry.refusal = SourceFile::read(writeSource(text), checkRule, &entry.definition);
        QCOMPARE(entry.listLine(), line);
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The moc output is included
// after it because the class with Q_OBJECT is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestSourceFile)
#include "tst_sourcefile.moc"
