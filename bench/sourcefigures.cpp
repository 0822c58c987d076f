// The sources' figures. Reading: a result page of 100 products, 2 MiB as a shop's page with
// its cards, icons and variants is, read by Cartolan's reader of each format and by Python's
// lxml (or json) doing the same work on the same bytes, with a plain scan of the bytes as the
// floor. Fetching: sources searched through the engine over the shaped network beside curl
// fetching the same addresses.

#include "sourcefigures.h"

#include "benchtable.h"

#include "shapednetwork.h"

#include "search/fakeadapter.h"

#include "results/resultlist.h"
#include "search/dialer.h"
#include "search/searchengine.h"
#include "sources/sourceadapter.h"
#include "sources/sourcedefinition.h"
#include "sources/sourcefile.h"
#include "sources/sourcereaders.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <cstring>

using namespace Qt::Literals::StringLiterals;

namespace {

// The two figures together set the size of one product: 2,097,152 bytes over 100 products is
// 20,971 bytes each, before an HTML page's head and foot are taken off. The builders fill each
// product up to that share, so changing either figure changes how much filler a product carries.
constexpr int kProducts = 100;
constexpr qsizetype kPageBytes = 2 * 1024 * 1024;

QByteArray n(int i)
{
    return QByteArray::number(i);
}

// For i from 1 to 100 the whole part runs from 1037 to 4700 and the cents from 10 to 99, so there
// are four digits before the point and two after it, with no padding needed. Product 1 costs
// 1037.11 and product 100 costs 4700.20.
QByteArray priceOf(int i)
{
    return n(1000 + i * 37) + "." + n(10 + i % 90);
}

// The price as the card shows it, with a thousands separator.
QByteArray shownPrice(int i)
{
    // Cutting off the last three digits works because the whole part has four: 1037 becomes "1", a
    // comma and "037", shown as $1,037.11. It repeats the sums of priceOf and must change with it,
    // or the microdata's content attribute and the visible text would disagree.
    const QByteArray whole = n(1000 + i * 37);
    return "$" + whole.left(whole.size() - 3) + "," + whole.right(3) + "." + n(10 + i % 90);
}

// Plain cards give the price only as visible text, with its dollar sign and comma. Microdata cards
// show the same text but add schema.org attributes, with the bare number in a content attribute.
enum class Markup { Plain, Microdata };

// What every card carries besides its offer: the variants a shop's grid lists, as many as
// make the page its size.
QByteArray swatch(int product, int k)
{
    // The number k is written into the variant's id, label and colour, so the swatches of one card
    // differ from each other. Ids of neighbouring products stay apart while k is below 1000; a
    // card of about 20 KB holds far fewer swatches than that. The colour starts at 102030 in
    // hexadecimal and is 103033 for k = 1, six digits throughout that range.
    return "<li class=\"swatch\"><button type=\"button\" class=\"swatch__button\" data-variant-id=\"4"
        + n(product * 1000 + k) + "\" aria-label=\"Colour " + n(k) + " of Bench Truck " + n(product)
        + "\"><span class=\"swatch__dot\" style=\"background-color:#" + QByteArray::number(0x102030 + k * 4099, 16)
        + "\"></span><span class=\"visually-hidden\">Colour " + n(k) + "</span></button></li>\n";
}

// Builds the offer first and then pads with swatches until the card has the wanted length. The
// length is a minimum: the last swatch is added whole, so a card may run over by less than one
// swatch, and a length smaller than the fixed parts gives a card with no swatches.
QByteArray card(int i, Markup markup, qsizetype bytes)
{
    const bool micro = markup == Markup::Microdata;
    const QByteArray link = "/products/bench-truck-" + n(i);
    // In microdata the value of an anchor's property is its href, so the link can carry only the
    // url. The name therefore gets a span of its own inside the anchor. The ampersand is written
    // as an entity here, so a reader has to decode it to get "Bench Truck 1 & Trailer".
    QByteArray c = "<li class=\"product\" data-product-id=\"" + n(7000 + i) + "\""
        + (micro ? " itemscope itemtype=\"https://schema.org/Product\"" : "") + ">\n<div class=\"card\">\n"
        + "<a class=\"card__media\" href=\"" + link + "\"><img src=\"/img/" + n(i) + "-400.jpg\" srcset=\"/img/"
        + n(i) + "-200.jpg 200w, /img/" + n(i) + "-400.jpg 400w\" alt=\"Bench Truck " + n(i)
        + "\" width=\"400\" height=\"400\" loading=\"lazy\"></a>\n<div class=\"card__body\">\n"
        + "<h2 class=\"title\"><a href=\"" + link + "\"" + (micro ? " itemprop=\"url\"" : "") + ">"
        + (micro ? "<span itemprop=\"name\">" : "") + "Bench Truck " + n(i) + " &amp; Trailer"
        + (micro ? "</span>" : "") + "</a></h2>\n<div class=\"rating\" aria-label=\"4.5 out of 5\">";
    for (int s = 0; s < 5; ++s)
        c += "<svg class=\"star\" viewBox=\"0 0 24 24\"><path d=\"M12 2l3.09 6.26L22 9.27l-5 4.87 1.18 6.88L12 "
             "17.77l-6.18 3.25L7 14.14 2 9.27l6.91-1.01L12 2z\"/></svg>";
    c += "</div>\n<p class=\"description\">A sturdy red truck with a trailer, model " + n(i)
        + ", for the sandpit and the garden.</p>\n";
    if (micro) {
        c += "<div itemprop=\"offers\" itemscope itemtype=\"https://schema.org/Offer\"><span class=\"price\" "
             "itemprop=\"price\" content=\"" + priceOf(i) + "\">" + shownPrice(i)
            + "</span><meta itemprop=\"priceCurrency\" content=\"USD\"><link itemprop=\"availability\" "
              "href=\"https://schema.org/InStock\"><span class=\"stock\">In stock</span></div>\n";
    } else {
        c += "<span class=\"price\">" + shownPrice(i) + "</span><span class=\"stock\">In stock</span>\n";
    }
    c += "<ul class=\"swatches\">\n";
    const QByteArray end = "</ul>\n</div>\n</div>\n</li>\n";
    // The closing tags are counted before they are added, so that they fall within the wanted
    // length and do not come on top of it.
    for (int k = 0; c.size() + end.size() < bytes; ++k)
        c += swatch(i, k);
    return c + end;
}

QByteArray jsonLdProducts()
{
    QJsonArray elements;
    for (int i = 1; i <= kProducts; ++i) {
        // The price is a string without a thousands separator, such as "1037.11", the same figure
        // that the card shows as $1,037.11.
        const QJsonObject offer{{u"@type"_s, u"Offer"_s},
                                {u"price"_s, QString::fromLatin1(priceOf(i))},
                                {u"priceCurrency"_s, u"USD"_s},
                                {u"availability"_s, u"https://schema.org/InStock"_s},
                                {u"seller"_s, QJsonObject{{u"@type"_s, u"Organization"_s}, {u"name"_s, u"Bench Shop"_s}}}};
        // The name holds a bare ampersand, not an entity as in the cards: the text of a script
        // element is not decoded by an HTML parser, so an entity would end up in the name as it is
        // written. Links and images are absolute here, while the cards' are relative.
        const QJsonObject product{{u"@type"_s, u"Product"_s},
                                  {u"name"_s, QStringLiteral("Bench Truck %1 & Trailer").arg(i)},
                                  {u"url"_s, QStringLiteral("https://shop.example/products/bench-truck-%1").arg(i)},
                                  {u"image"_s, QStringLiteral("https://shop.example/img/%1-400.jpg").arg(i)},
                                  {u"sku"_s, QStringLiteral("BT-%1").arg(i)},
                                  {u"description"_s, QStringLiteral("A sturdy red truck with a trailer, model %1.").arg(i)},
                                  {u"brand"_s, QJsonObject{{u"@type"_s, u"Brand"_s}, {u"name"_s, u"Bench Toys"_s}}},
                                  {u"offers"_s, offer}};
        elements.append(QJsonObject{{u"@type"_s, u"ListItem"_s}, {u"position"_s, i}, {u"item"_s, product}});
    }
    const QJsonObject list{{u"@context"_s, u"https://schema.org"_s}, {u"@type"_s, u"ItemList"_s}, {u"itemListElement"_s, elements}};
    return QJsonDocument(list).toJson(QJsonDocument::Compact);
}

// A result page of kProducts cards, kPageBytes long, its offers in the cards' markup or, for
// JSON-LD, in a script of the head beside the shop's own scripts.
QByteArray htmlPage(Markup markup, bool jsonLd)
{
    // The inline script holds bare < and && signs on purpose of the format: inside a script
    // element they are text, and a reader that took them for tags would lose its place in the
    // page.
    QByteArray head = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                      "<title>Search: bench truck - Bench Shop</title>\n"
                      "<link rel=\"stylesheet\" href=\"/assets/shop.css\">\n"
                      "<script>window.shop = {currency: \"USD\", locale: \"en\"}; if (a < b && c > d) { go(); }</script>\n";
    if (jsonLd) {
        // Two JSON-LD blocks are written, and the first describes only the site. A reader that
        // stopped at the first block would find no products; the list is in the second.
        head += "<script type=\"application/ld+json\">{\"@context\":\"https://schema.org\",\"@type\":\"WebSite\","
                "\"url\":\"https://shop.example/\",\"name\":\"Bench Shop\"}</script>\n"
                "<script type=\"application/ld+json\">" + jsonLdProducts() + "</script>\n";
    }
    head += "</head>\n<body>\n<header class=\"site-header\"><nav><ul>\n";
    // These menu entries are li elements too, but without the product class, so a rule such as
    // //li[@class='product'] has to pass over them.
    for (int c = 0; c < 30; ++c)
        head += "<li><a href=\"/collections/c-" + n(c) + "\">Category " + n(c) + "</a></li>\n";
    head += "</ul></nav></header>\n<main id=\"results\">\n<h1>Results for bench truck</h1>\n<ul class=\"product-grid\">\n";
    const QByteArray foot = "</ul>\n</main>\n<footer><p>Bench Shop</p><script src=\"/assets/shop.js\"></script>"
                            "</footer>\n</body>\n</html>\n";
    // The head is measured after the JSON-LD has been added, so a page with the script gets
    // smaller cards and about the same total length as one without. The division drops fewer than
    // 100 bytes, while the cards' last swatches may carry the page somewhat past kPageBytes.
    const qsizetype perCard = (kPageBytes - head.size() - foot.size()) / kProducts;
    QByteArray page = head;
    for (int i = 1; i <= kProducts; ++i)
        page += card(i, markup, perCard);
    return page + foot;
}

// A JSON answer of kProducts products as a shop's API gives them, each with its description's
// HTML and its images, kPageBytes long.
QByteArray jsonPage()
{
    QByteArray page = "[";
    const qsizetype perProduct = kPageBytes / kProducts;
    for (int i = 1; i <= kProducts; ++i) {
        // The price is in minor units with no decimal point: product 1 has 103701 which, with a
        // minor unit of 2, means 1037.01. The cents are i % 90 alone, so they are not those of
        // priceOf.
        QByteArray product = "{\"id\":" + n(7000 + i) + ",\"name\":\"Bench Truck " + n(i)
            + " & Trailer\",\"permalink\":\"https://shop.example/product/bench-truck-" + n(i)
            + "/\",\"is_in_stock\":true,\"prices\":{\"price\":\"" + n(100000 + i * 3700 + i % 90)
            + "\",\"currency_code\":\"USD\",\"currency_minor_unit\":2},\"images\":[";
        const QByteArray end = "\"}";
        // Images fill the first half of the product's share, about 10 KB, and the description's
        // paragraphs fill the rest, so the reader meets both many small objects and one long
        // string. The first image takes no comma before it, which keeps the array valid.
        for (int k = 0; product.size() < perProduct / 2; ++k) {
            product += QByteArray(k ? "," : "") + "{\"id\":" + n(i * 1000 + k) + ",\"src\":\"https://shop.example/img/"
                + n(i) + "-" + n(k) + ".jpg\",\"alt\":\"Bench Truck " + n(i) + " seen from side " + n(k) + "\"}";
        }
        product += "],\"description\":\"";
        // The slash of the closing tag is escaped as JSON allows, so a parser has to unescape the
        // string and cannot simply copy its bytes. The end mark, counted in the loop, closes both
        // this string and the product.
        while (product.size() + end.size() < perProduct)
            product += "<p>A sturdy red truck with a trailer, for the sandpit and the garden.<\\/p>";
        page += (i > 1 ? "," : "") + product + end;
    }
    return page + "]";
}

// One row of the reading table, with all that both sides need for it. The cases are filled in by
// position, so a field added or moved here must be added or moved in readCases too. The name is
// also the key by which the peer is asked for a page, so it has to be unique and free of line
// breaks.
struct ReadCase
{
    const char *name;  // the row's
    const char *kind;  // the peer's reader: xpath, jsonld, json
    const char *target;
    double limit; // 0: a figure only
    QByteArray page;
    QByteArray contentType;
    SourceDefinition definition;
    QJsonObject rules; // the same rules, for the peer
};

// Only the results rule and the fields are passed on. Anything else in a definition, such as
// priceMinorRule, stays on Cartolan's side.
QJsonObject rulesOf(const SourceDefinition &definition)
{
    QJsonObject fields;
    for (auto it = definition.fields.cbegin(); it != definition.fields.cend(); ++it)
        fields.insert(it.key(), it.value());
    return {{u"results"_s, definition.results}, {u"fields"_s, fields}};
}

SourceDefinition definitionOf(SourceDefinition::Format format, const QString &results,
                              const QMap<QString, QString> &fields)
{
    SourceDefinition d;
    d.id = d.name = QStringLiteral("bench");
    d.searchUrl = QStringLiteral("https://shop.example/search?q={query}");
    d.format = format;
    d.results = results;
    d.fields = fields;
    return d;
}

QList<ReadCase> readCases()
{
    const QByteArray html = "text/html; charset=utf-8";
    QList<ReadCase> cases;
    {
        const SourceDefinition d = definitionOf(
            SourceDefinition::Format::Html, QStringLiteral("//li[@class='product']"),
            {{u"item"_s, u".//h2[@class='title']/a"_s}, {u"link"_s, u".//h2[@class='title']/a/@href"_s},
             {u"price"_s, u".//span[@class='price']"_s}, {u"availability"_s, u".//span[@class='stock']"_s}});
        // The target is the text printed in the row and the limit is the number the ratio is
        // tested against. Nothing ties the two together, so they must be changed as a pair.
        cases.append({"read html page, XPath rules, vs lxml", "xpath", "ratio <= 1.0", 1.0,
                      htmlPage(Markup::Plain, false), html, d, rulesOf(d)});
    }
    // No rules are given to either side: the definition has the schema.org format with empty
    // fields, and the peer is told by its kind, jsonld, what to look for. The cards are plain, so
    // the only marked-up offers are those in the script.
    cases.append({"read schema.org page, JSON-LD, vs lxml", "jsonld", "ratio <= 0.5", 0.5,
                  htmlPage(Markup::Plain, true), html, definitionOf(SourceDefinition::Format::SchemaOrg, {}, {}), {}});
    {
        // lxml's side reads the microdata by XPath rules, as a metasearch engine's would.
        const SourceDefinition d = definitionOf(SourceDefinition::Format::SchemaOrg, {}, {});
        // This second definition is never read by Cartolan; it exists so that rulesOf can turn it
        // into the peer's rules, while d, without any, is what Cartolan's reader gets. The results
        // rule matches a card's li but not the offer inside it, whose itemtype ends in Offer.
        const SourceDefinition rules = definitionOf(
            SourceDefinition::Format::Html, QStringLiteral("//*[@itemscope][contains(@itemtype, 'schema.org/Product')]"),
            {{u"item"_s, u".//*[@itemprop='name']"_s}, {u"link"_s, u".//*[@itemprop='url']/@href"_s},
             {u"price"_s, u".//*[@itemprop='price']/@content"_s}, {u"currency"_s, u".//*[@itemprop='priceCurrency']/@content"_s},
             {u"availability"_s, u".//*[@itemprop='availability']/@href"_s}});
        cases.append({"read schema.org page, microdata, vs lxml", "xpath", "ratio <= 1.0", 1.0,
                      htmlPage(Markup::Microdata, false), html, d, rulesOf(rules)});
    }
    {
        SourceDefinition d = definitionOf(
            SourceDefinition::Format::Json, QString(),
            {{u"item"_s, u"name"_s}, {u"link"_s, u"permalink"_s}, {u"price"_s, u"prices.price"_s}, {u"currency"_s, u"prices.currency_code"_s},
             {u"availability"_s, u"is_in_stock"_s}});
        d.priceMinorRule = QStringLiteral("prices.currency_minor_unit");
        // A limit of 0 with an empty target makes this row a figure only: the ratio is printed,
        // and the row passes whatever it is.
        cases.append({"read json answer, key paths, vs Python", "json", "", 0, jsonPage(),
                      "application/json; charset=utf-8", d, rulesOf(d)});
    }
    return cases;
}

// Milliseconds of one reading of c's page by its reader; *offers: how many it read.
double readMs(const ReadCase &c, int *offers)
{
    const QUrl page(QStringLiteral("https://shop.example/search?q=bench+truck"));
    QElapsedTimer clock;
    clock.start();
    const SourceReaders::Reading reading = SourceReaders::read(c.definition, c.page, c.contentType, page);
    // The clock is read before the offers are counted and before the reading is destroyed, so
    // freeing its memory is not part of the figure.
    const double ms = clock.nsecsElapsed() / 1e6;
    *offers = int(reading.offers.size());
    return ms;
}

// lxmlpeer.py, run by Debian's Python, reading a page when asked.
class Peer
{
public:
    // The pages are written for the peer to read once; why() says what went wrong.
    explicit Peer(const QList<ReadCase> &cases)
    {
        // The list names each page with its file, kind and rules, in the order of the cases. A
        // failure to write sets m_why and returns before the process is started; readMs then
        // answers -1 at once. Each page's file is closed at the end of its turn of the loop, so
        // its bytes are on disk before the peer starts.
        QJsonArray spec;
        for (int i = 0; i < cases.size(); ++i) {
            const QString file = m_dir.filePath(QStringLiteral("page%1").arg(i));
            QFile out(file);
            if (!out.open(QIODevice::WriteOnly) || out.write(cases.at(i).page) != cases.at(i).page.size()) {
                m_why = QStringLiteral("cannot write a page");
                return;
            }
            spec.append(QJsonObject{{u"name"_s, QLatin1String(cases.at(i).name)}, {u"file"_s, file},
                                    {u"kind"_s, QLatin1String(cases.at(i).kind)}, {u"rules"_s, cases.at(i).rules}});
        }
        const QString specFile = m_dir.filePath(QStringLiteral("pages.json"));
        QFile out(specFile);
        if (!out.open(QIODevice::WriteOnly) || out.write(QJsonDocument(spec).toJson()) < 0) {
            m_why = QStringLiteral("cannot write the pages' list");
            return;
        }
        // QFile buffers what is written, so the list must be closed before the peer starts, or it
        // might read a file that is cut short.
        out.close();
        m_process.start(python(), {QStringLiteral(CARTOLAN_BENCH_SOURCE_DIR "/lxmlpeer.py"), specFile});
        // This catches only a program that cannot be started. A Python without lxml does start,
        // and shows its error later, when readMs waits for a line that does not come.
        if (!m_process.waitForStarted(10000))
            m_why = QStringLiteral("%1 did not start").arg(python());
    }
    ~Peer()
    {
        // Closing the channel gives the peer an end of file on its standard input. It then has ten
        // seconds to finish by itself before it is killed.
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
    }

    QString why() const { return m_why; }

    // The peer's milliseconds for one reading of the named page, or -1.
    double readMs(const char *name, int *offers)
    {
        // A failure lasts: once m_why is set, later calls return at once. Otherwise each remaining
        // reading of a broken peer could wait out the full minute.
        if (!m_why.isEmpty())
            return -1;
        // One line goes out and one comes back, so there is at most one question open at a time.
        // The time reported is the one the peer measured itself; the pipe and this waiting loop
        // are not in it.
        m_process.write(QByteArray(name) + '\n');
        while (!m_process.canReadLine()) {
            // The wait fails when a minute passes with nothing to read, and also when the process
            // has ended. The peer's error output then decides the reason: a mention of lxml is
            // taken to mean that the package is absent.
            if (!m_process.waitForReadyRead(60000)) {
                const QByteArray error = m_process.readAllStandardError();
                m_why = error.contains("lxml") ? QStringLiteral("python3-lxml not installed")
                                               : QStringLiteral("%1 failed").arg(python());
                return -1;
            }
        }
        const QJsonObject answer = QJsonDocument::fromJson(m_process.readLine()).object();
        *offers = answer.value(u"offers"_s).toInt();
        // An answer that is not a JSON object, or has no number under ms, reads as -1, which the
        // caller treats as a failed reading.
        return answer.value(u"ms"_s).toDouble(-1);
    }

private:
    static QString python() { return QStringLiteral("/usr/bin/python3"); }

    // The folder is declared before the process so that it is destroyed after it: the pages stay
    // on disk until the peer has ended.
    QTemporaryDir m_dir;
    QProcess m_process;
    QString m_why;
};

// The floor: one pass over the page's bytes that looks at each and keeps none.
double scanMs(const QByteArray &page, int repeats)
{
    QList<double> ms;
    for (int r = 0; r < repeats; ++r) {
        QElapsedTimer clock;
        clock.start();
        // memchr stops at the first NUL, so the pass covers the whole page only when there is
        // none, which is why a hit is reported. Using the result also keeps the compiler from
        // dropping the call.
        const void *zero = std::memchr(page.constData(), 0, size_t(page.size()));
        ms.append(clock.nsecsElapsed() / 1e6);
        if (zero)
            std::fprintf(stderr, "read figures: a page holds a NUL byte\n");
    }
    return median(ms);
}

// ---- fetching ----

// The demo's web shops by their place among its servers (--base-port order).
constexpr int kFirstWebShop = 5;
// The demo's servers have the offsets 0 to 7 from the base port, and the web shops are 5, 6 and 7.
// The readiness probe, the rewriting of ports and the choice of the paged shop all count on this
// order.
constexpr int kServers = 8;

QString curlProgram()
{
    return QStringLiteral("/usr/bin/curl");
}

// Milliseconds curl takes to fetch the addresses in one call, on one connection where it can
// keep one: the sum of its transfers' own times, so that its start is not counted; -1 when
// it failed. *connections: how many it opened.
double curlMs(const QStringList &addresses, int *connections = nullptr)
{
    // The write-out text is printed once per transfer, giving one line of seconds and newly opened
    // connections for each address. Globbing is off so that brackets or braces in an address are
    // sent as they stand.
    QStringList arguments = {QStringLiteral("--silent"), QStringLiteral("--globoff"), QStringLiteral("--write-out"),
                             QStringLiteral("%{time_total} %{num_connects}\n")};
    // curl pairs each output option with one address, so the option is repeated; with a single
    // one, the later pages would go to standard output among the figures.
    for (const QString &address : addresses)
        arguments << QStringLiteral("--output") << QStringLiteral("/dev/null") << address;
    QProcess curl;
    curl.start(curlProgram(), arguments);
    if (!curl.waitForFinished(30000) || curl.exitCode() != 0)
        return -1;
    double seconds = 0;
    int opened = 0;
    // Three pages on one connection might give "0.31 1", "0.30 0" and "0.30 0": 910 ms and one
    // connection opened. The empty piece after the last line break has no two figures and is
    // skipped.
    for (const QByteArray &line : curl.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> figures = line.split(' ');
        if (figures.size() == 2) {
            seconds += figures.at(0).toDouble();
            opened += figures.at(1).toInt();
        }
    }
    if (connections)
        *connections = opened;
    return seconds * 1000;
}

// The addresses asked through the shaped network, one list per port offset, each address once
// (two sources of one shop ask the same pages), in the order first asked.
QMap<int, QStringList> addressesByShop(const ShapedNetwork &network, const QList<QPair<int, QByteArray>> &requests)
{
    // The address names the shaped port, not the demo shop's own, so curl meets the same delay and
    // rate as the search did. A request for offset 7 is listed under key 7, and shops that were
    // not asked have no entry.
    QMap<int, QStringList> addresses;
    for (const auto &request : requests) {
        const QString address = QStringLiteral("http://127.0.0.1:%1").arg(network.port(request.first))
            + QString::fromLatin1(request.second);
        if (!addresses[request.first].contains(address))
            addresses[request.first].append(address);
    }
    return addresses;
}

// The shops' own source files, written by the demo for its ports, pointed at the shaped ones.
QList<SourceDefinition> shapedSources(const QString &folder, quint16 base, const ShapedNetwork &network)
{
    QList<SourceDefinition> sources;
    const QStringList files = QDir(folder).entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
    for (const QString &file : files) {
        SourceDefinition definition;
        // SourceFile::read answers with an empty text when all went well. A file that cannot be
        // read is left out here, and the caller notices by the number of sources.
        if (!SourceFile::read(QDir(folder).filePath(file), SourceReaders::checkRule, &definition).isEmpty())
            continue;
        // The colon and the slash are part of the text replaced, so only a whole port number
        // matches. With a base of 10000, ":10007/" becomes the port of shaped server 7. Ports that
        // do not occur in the address are left without effect, so there is no need to know which
        // shop a file belongs to.
        for (int shop = kFirstWebShop; shop < kServers; ++shop) {
            definition.searchUrl.replace(QStringLiteral(":%1/").arg(base + shop),
                                         QStringLiteral(":%1/").arg(network.port(shop)));
        }
        sources.append(definition);
    }
    return sources;
}

// One search of the sources through the engine, all at once; the milliseconds it took.
double sourcesSearchMs(const QList<SourceDefinition> &sources, const QString &restingFile, int *found)
{
    // The list, the prompts and the dialer are declared before the engine, which holds pointers to
    // them, so that they are destroyed after it.
    ResultList list;
    RecordingPrompts prompts;
    NullDialer dialer;
    SearchEngine engine(&list, &prompts, &dialer);
    engine.setConcurrent(true);
    engine.setSources(sources);
    // Each adapter gets the resting file of the caller's choice, here one in the run's temporary
    // folder, shared by the sources and by the rounds.
    engine.setSourceAdapterMaker([restingFile](const SourceDefinition &definition) {
        auto *adapter = new SourceAdapter(definition);
        adapter->setRestingFile(restingFile);
        return adapter;
    });
    QStringList ids;
    for (const SourceDefinition &source : sources)
        ids.append(source.id);
    engine.setOnly(ids);
    engine.setCategory(QStringLiteral("Toys"));
    engine.setKeywordText(QStringLiteral("bench truck"));
    QElapsedTimer clock;
    clock.start();
    // The clock and the list are read straight after this call, so the figure covers the search
    // only as long as FindClicked returns when the search is over. If it came to return earlier,
    // the code would have to wait before reading either.
    engine.FindClicked();
    const double ms = clock.nsecsElapsed() / 1e6;
    *found = list.isEffectivelyEmpty() ? 0 : list.count();
    if (*found == 0)
        std::fprintf(stderr, "sources at once found nothing: %s\n", qPrintable(engine.reportLines().join(u"; "_s)));
    return ms;
}

// One search of one source alone; the milliseconds it took.
double sourceSearchMs(const SourceDefinition &source, const QString &restingFile, int *found)
{
    SourceAdapter adapter(source);
    adapter.setRestingFile(restingFile);
    int offers = 0;
    QObject::connect(&adapter, &SearchAdapter::ItemUpdate, [&offers] { ++offers; });
    QElapsedTimer clock;
    clock.start();
    // The words are passed already joined by a plus sign, while the engine above is given them
    // with a space. As with FindClicked, the time and the count rest on Search returning when its
    // pages have been read.
    adapter.Search(QStringLiteral("bench+truck"), QStringLiteral("Toys"));
    *found = offers;
    return clock.nsecsElapsed() / 1e6;
}

} // namespace

void sourceReadFigures(bool quick)
{
    // Odd numbers of readings, so that the median is one that was really measured.
    const int repeats = quick ? 7 : 21;
    const QList<ReadCase> cases = readCases();
    Peer peer(cases);
    // Taking turns, reading by reading, so that both sides meet the same load of the machine.
    QList<QList<double>> ours(cases.size());
    // Only successful readings of the peer are kept, so a list shorter than the number of repeats
    // means that the peer failed at some point in that case.
    QList<QList<double>> theirs(cases.size());
    QList<int> ourOffers(cases.size());
    QList<int> theirOffers(cases.size());
    for (int r = 0; r < repeats; ++r) {
        for (int i = 0; i < cases.size(); ++i) {
            ours[i].append(readMs(cases.at(i), &ourOffers[i]));
            const double ms = peer.readMs(cases.at(i).name, &theirOffers[i]);
            if (ms >= 0)
                theirs[i].append(ms);
        }
    }

    std::printf("reading a 2 MiB page of %d products, beside Debian's python3-lxml\n", kProducts);
    for (int i = 0; i < cases.size(); ++i) {
        const ReadCase &c = cases.at(i);
        const double mine = median(ours.at(i));
        const QByteArray label = QByteArray("  ") + c.name;
        // One missing reading is enough to give up the comparison: Cartolan's own time is still
        // printed, with the peer's reason in place of the target, and the row does not pass.
        if (theirs.at(i).size() < repeats) {
            row(label.constData(), QStringLiteral("%1 ms").arg(mine, 0, 'f', 1), qPrintable(peer.why()), false);
            continue;
        }
        // A different number of offers means the two sides did not do the same work, so their
        // ratio says little. It is reported on standard error and leaves the row's verdict alone.
        if (theirOffers.at(i) != ourOffers.at(i))
            std::fprintf(stderr, "read figures, %s: %d offers read, %d by the peer\n", c.name, ourOffers.at(i),
                         theirOffers.at(i));
        const double peerMs = median(theirs.at(i));
        // The lower bound guards against dividing by zero. With 12.0 ms against the peer's 15.0 ms
        // the ratio is 0.80, which meets a limit of 1.0 but not one of 0.5.
        const double ratio = mine / std::max(0.001, peerMs);
        row(label.constData(),
            QStringLiteral("%1 (%2 / %3 ms)").arg(ratio, 0, 'f', 2).arg(mine, 0, 'f', 1).arg(peerMs, 0, 'f', 1),
            c.target, c.limit == 0 || ratio <= c.limit);
    }
    row("  plain scan of the page (memchr), the floor",
        QStringLiteral("%1 ms").arg(scanMs(cases.first().page, repeats), 0, 'f', 2), "", true);
}

// Six sources at once (each demo web shop's source twice, under two ids) against the slowest
// one's pages fetched by curl, and the three pages of the schema.org shop's source on one
// connection against curl fetching them in one call; all over the shaped network.
void sourceNetworkFigures(bool quick)
{
    const QString demo = QCoreApplication::applicationDirPath() + QStringLiteral("/cartolan-demo-shops");
    if (!QFile::exists(demo) || !QFile::exists(curlProgram())) {
        row("sources over the shaped network", QStringLiteral("skipped"),
            QFile::exists(demo) ? "curl not installed" : "demo shops not built", false);
        return;
    }
    QTemporaryDir dir;
    QFile catalogue(dir.filePath(QStringLiteral("sources.tsv")));
    catalogue.open(QIODevice::WriteOnly);
    for (int i = 1; i <= 60; ++i) {
        catalogue.write(QStringLiteral("Toys\t*\tBench Shop %1\t%2.99\tBench Truck %3\tA sturdy red truck, model %3\t"
                                       "http://www.benchshop.example/item.asp?id=%3\n")
                            .arg(i % 7).arg(10 + i).arg(i).toLatin1());
    }
    catalogue.close();
    const QString written = dir.filePath(QStringLiteral("sources"));
    QDir().mkpath(written);

    // The base port lies between 10000 and 31999, so the last server's is at most 32006, below the
    // range from which Linux by default takes ports for outgoing connections. It follows the
    // process id, so that two runs side by side seldom meet: id 30000 gives 19913.
    const quint16 base = 10000 + quint16((QCoreApplication::applicationPid() + 1913) % 22000);
    QProcess shops;
    shops.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    shops.start(demo, {QStringLiteral("--base-port"), QString::number(base), QStringLiteral("--catalogue"),
                       catalogue.fileName(), QStringLiteral("--write-sources"), written});
    if (!shops.waitForStarted(5000)) {
        row("sources over the shaped network", QStringLiteral("skipped"), "demo shops did not start", false);
        return;
    }
    // Ready means that the last server accepts a connection and that all three source files exist.
    // Either alone could come first, and the files are needed as soon as the waiting ends.
    const auto shopsReady = [&] {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, quint16(base + kServers - 1));
        return probe.waitForConnected(200) && QDir(written).entryList({QStringLiteral("*.json")}).size() == 3;
    };
    // Gives up quietly after 100 tries. Shops that did not become ready show up below, where fewer
    // than three sources end in a skipped row.
    for (int i = 0; i < 100 && !shopsReady(); ++i)
        QThread::msleep(50);

    // Its constructor returns once the shaped servers listen, so their ports can be written into
    // the sources on the next line.
    ShapedNetwork network(base, kServers);
    const QList<SourceDefinition> shopSources = shapedSources(written, base, network);
    QList<SourceDefinition> six;
    // The sources are copied by value and given new ids, such as one ending in -a and one in -b,
    // so that the engine sees six separate sources though they ask only three shops.
    for (const QString &copy : {QStringLiteral("a"), QStringLiteral("b")}) {
        for (SourceDefinition source : shopSources) {
            source.id += u'-' + copy;
            source.name += u' ' + copy;
            six.append(source);
        }
    }
    const auto paged = std::find_if(shopSources.cbegin(), shopSources.cend(),
                                    [](const SourceDefinition &source) { return source.pages == 3; });
    if (shopSources.size() != 3 || paged == shopSources.cend()) {
        row("sources over the shaped network", QStringLiteral("skipped"), "no demo source files", false);
        shops.terminate();
        shops.waitForFinished(3000);
        return;
    }
    const QString restingFile = dir.filePath(QStringLiteral("resting.json"));

    const int rounds = quick ? 3 : 7;
    QList<double> atOnceMs, slowestMs, pagesMs, curlPagesMs;
    int atOnceFound = 0;
    int pagesFound = 0;
    int curlConnections = 0;
    for (int r = 0; r < rounds; ++r) {
        // Empties the record, so that what is taken after the search is that search's requests
        // alone.
        network.takeRequests();
        atOnceMs.append(sourcesSearchMs(six, restingFile, &atOnceFound));
        double slowest = 0;
        const QMap<int, QStringList> asked = addressesByShop(network, network.takeRequests());
        // Each shop's addresses are fetched in a call of their own, one shop after another, and
        // the longest time counts: a search of all at once cannot be expected to end before its
        // slowest shop. A failed call gives -1 and so does not raise the maximum.
        for (const QStringList &addresses : asked)
            slowest = std::max(slowest, curlMs(addresses));
        slowestMs.append(slowest);
        // curl goes through the shaped servers too, so its requests were recorded as well. They
        // are dropped here, or they would be taken for pages the next search asked for.
        network.takeRequests();

        pagesMs.append(sourceSearchMs(*paged, restingFile, &pagesFound));
        // The source with three pages is looked up under offset 7, the third web shop. If the
        // demo's order of shops changed, this list would be empty and the message below would say
        // so.
        const QStringList pages = addressesByShop(network, network.takeRequests()).value(kFirstWebShop + 2);
        if (pages.size() != 3)
            std::fprintf(stderr, "sources: %d pages asked of %s, not 3\n", int(pages.size()), qPrintable(paged->name));
        curlPagesMs.append(curlMs(pages, &curlConnections));
        network.takeRequests();
    }
    std::printf("sources over the shaped network (150 ms away, 1 MB/s), beside Debian's curl\n");
    const double atOnce = median(atOnceMs);
    const double slowest = median(slowestMs);
    // For example, 330 ms against 310 ms gives 1.06 and passes, while 350 ms gives 1.13 and does
    // not.
    const double onceRatio = atOnce / std::max(0.001, slowest);
    const QByteArray onceLabel = "  6 sources at once (" + QByteArray::number(atOnceFound) + " offers) vs slowest's curl";
    row(onceLabel.constData(),
        QStringLiteral("%1 (%2 / %3 ms)").arg(onceRatio, 0, 'f', 2).arg(atOnce, 0, 'f', 0).arg(slowest, 0, 'f', 0),
        "ratio <= 1.10", onceRatio <= 1.10);
    const double pages = median(pagesMs);
    const double curlPages = median(curlPagesMs);
    const double pagesRatio = pages / std::max(0.001, curlPages);
    // The row compares one kept connection with another, so it holds only if curl opened just one.
    // The number is that of the last round.
    if (curlConnections != 1)
        std::fprintf(stderr, "sources: curl opened %d connections for three pages\n", curlConnections);
    const QByteArray pagesLabel = "  3 pages, one connection (" + QByteArray::number(pagesFound) + " offers) vs curl";
    row(pagesLabel.constData(),
        QStringLiteral("%1 (%2 / %3 ms)").arg(pagesRatio, 0, 'f', 2).arg(pages, 0, 'f', 0).arg(curlPages, 0, 'f', 0),
        "ratio <= 1.2", pagesRatio <= 1.2);
    shops.terminate();
    shops.waitForFinished(3000);
}
