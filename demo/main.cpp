// cartolan-demo-shops: stand-ins for the four shopping search services on 127.0.0.1, so
// that a Cartolan built with the default service hosts finds offers without the Internet,
// and three web shops speaking today's formats for the sources.

#include "bottomdollarpages.h"
#include "catalogue.h"
#include "demosources.h"
#include "imallpages.h"
#include "pricedays.h"
#include "schemaorgpages.h"
#include "shopfindpages.h"
#include "shopifypages.h"
#include "shopserver.h"
#include "sitepages.h"
#include "virtualoutletpages.h"
#include "woocommercepages.h"

#include "cartolan_config.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

// The ":/" path is a Qt resource inside the program, so the default catalogue needs no file on
// disk.
const QString kBuiltInCatalogue = u":/demo/catalogue.tsv"_s;

// The demo's ports follow the build's default service hosts ("127.0.0.1:port").
quint16 portOf(const char *hostSetting, quint16 fallback)
{
    const QString host = QString::fromLatin1(hostSetting);
    const qsizetype colon = host.lastIndexOf(QLatin1Char(':'));
    bool ok = false;
    const uint port = colon < 0 ? 0 : host.mid(colon + 1).toUInt(&ok);
    return ok && port > 0 && port <= 65535 ? quint16(port) : fallback;
}

// These values index ports, kShops and the responders in main, so the three must keep this order.
// A new server needs an entry in each, and the help text of --base-port counts the servers in
// words.
enum Shop { Engine, Search, Outlet, Find, Mall, Shopify, WooCommerce, SchemaOrg, ShopCount };
// The servers from Shopify on are web shops: HTTP/1.1 with keep-alive.
constexpr int kFirstWebShop = Shopify;

// One server's command line option, without the leading dashes, its label in help and messages,
// and the port it takes when no option sets one.
struct ShopSetting
{
    const char *option;
    const char *name;
    quint16 defaultPort;
};

// In --base-port order.
const ShopSetting kShops[ShopCount] = {
    {"bottomdollar-port", "BottomDollar engine server", portOf(CARTOLAN_DEFAULT_BOTTOMDOLLAR_HOST, 18080)},
    {"bottomdollar-search-port", "BottomDollar search server", CARTOLAN_DEMO_BOTTOMDOLLAR_SEARCH_PORT},
    {"virtualoutlet-port", "VirtualOutlet server", portOf(CARTOLAN_DEFAULT_VIRTUALOUTLET_HOST, 18082)},
    {"shopfind-port", "ShopFind server", portOf(CARTOLAN_DEFAULT_SHOPFIND_HOST, 18083)},
    {"imall-port", "iMall server", portOf(CARTOLAN_DEFAULT_IMALL_HOST, 18084)},
    {"shopify-port", "Shopify shop server", 18085},
    {"woocommerce-port", "WooCommerce shop server", 18086},
    {"schemaorg-port", "schema.org shop server", 18087},
};

void fail(const QString &message)
{
    // Callers rely on this not returning and go on as if their check had passed. std::exit does
    // not destroy the local objects of main.
    std::fprintf(stderr, "cartolan-demo-shops: %s\n", qPrintable(message));
    std::exit(1);
}

// The option's port; `following` more ports must fit above it.
quint16 portValue(const QCommandLineParser &parser, const QString &option, int following = 0)
{
    bool ok = false;
    const uint value = parser.value(option).toUInt(&ok);
    if (!ok || value == 0 || value + following > 65535)
        fail(u"--%1 needs a port number from 1 to %2"_s.arg(option).arg(65535 - following));
    return quint16(value);
}

} // namespace

// Settles the options and ports first, then the catalogue, then the page builders that read it,
// and starts the servers last. A problem found on the way ends the program through fail(), before
// the event loop starts.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"cartolan-demo-shops"_s);
    QCoreApplication::setApplicationVersion(QStringLiteral(CARTOLAN_VERSION_STRING));

    QCommandLineParser parser;
    parser.setApplicationDescription(
            u"Stands in for the BottomDollar, VirtualOutlet, ShopFind and iMall shopping services "
            "on 127.0.0.1, and runs three web shops (Shopify's predictive search, WooCommerce's Store API, "
            "schema.org data in result pages), selling the offers of a catalogue."_s);
    parser.addHelpOption();
    parser.addVersionOption();
    // Added before --base-port, whose help text refers to "the order above".
    for (const ShopSetting &shop : kShops) {
        parser.addOption({QString::fromLatin1(shop.option),
                          u"Port of the %1 (default %2)."_s.arg(QString::fromLatin1(shop.name)).arg(shop.defaultPort),
                          u"port"_s});
    }
    const QCommandLineOption basePort(u"base-port"_s,
                                      u"Put the eight servers on ports N to N+7, in the order above."_s, u"N"_s);
    const QCommandLineOption catalogueFile(u"catalogue"_s, u"Sell the offers of this catalogue file."_s, u"file"_s);
    const QCommandLineOption requestTimeout(
            u"request-timeout"_s, u"Milliseconds a client has to send its request line (default %1)."_s.arg(
                                          ShopServer::kDefaultRequestTimeoutMs),
            u"ms"_s);
    const QCommandLineOption priceDate(u"date"_s,
                                       u"Sell at this day's prices (YYYY-MM-DD): a few percent up or down from "
                                       "the catalogue's, now and then an offer missing; the same date always gives "
                                       "the same prices; the web shops sell out an offer now and then, back "
                                       "the day after. Without it, the catalogue's prices, all in stock."_s,
                                       u"date"_s);
    const QCommandLineOption writeSources(u"write-sources"_s,
                                          u"Write source files for the three web shops on the ports they run on "
                                          "into this folder, then go on serving."_s,
                                          u"folder"_s);
    parser.addOptions({basePort, catalogueFile, requestTimeout, priceDate, writeSources});
    // Handles --help, --version and unknown options itself and ends the program for them.
    parser.process(app);

    quint16 ports[ShopCount];
    for (int i = 0; i < ShopCount; ++i) {
        const QString option = QString::fromLatin1(kShops[i].option);
        // A server's own option wins over --base-port, which wins over the default. With
        // --base-port 9000 --imall-port 7000, iMall is on 7000, VirtualOutlet on 9002 and
        // schema.org on 9007. The highest base is 65528, which puts the last server on 65535.
        if (parser.isSet(option))
            ports[i] = portValue(parser, option);
        else if (parser.isSet(basePort))
            ports[i] = quint16(portValue(parser, basePort.names().constFirst(), ShopCount - 1) + i);
        else
            ports[i] = kShops[i].defaultPort;
    }
    int timeoutMs = ShopServer::kDefaultRequestTimeoutMs;
    if (parser.isSet(requestTimeout)) {
        bool ok = false;
        timeoutMs = parser.value(requestTimeout).toInt(&ok);
        if (!ok || timeoutMs <= 0)
            fail(u"--request-timeout needs a positive number of milliseconds"_s);
    }

    // The demo's own shops live on the VirtualOutlet server, next to the click-through that
    // the build's default points at.
    const auto address = [&ports](Shop shop) { return u"127.0.0.1:%1"_s.arg(ports[shop]); };
    Catalogue catalogue(u"http://"_s + address(Outlet));
    const QString fileName = parser.isSet(catalogueFile) ? parser.value(catalogueFile) : kBuiltInCatalogue;
    QString error;
    if (!catalogue.load(fileName, &error))
        fail(u"cannot read the catalogue %1: %2"_s.arg(fileName, error));
    // A broken line costs that offer alone and is reported on stderr; the program gives up only
    // when no offer is left.
    for (const QString &problem : catalogue.problems())
        std::fprintf(stderr, "cartolan-demo-shops: %s: %s (line skipped)\n", qPrintable(fileName), qPrintable(problem));
    if (catalogue.offers().isEmpty())
        fail(u"the catalogue %1 holds no offers"_s.arg(fileName));
    // Stays a null QDate without --date, and goes to the three web shops in that state too.
    QDate date;
    if (parser.isSet(priceDate)) {
        date = QDate::fromString(parser.value(priceDate), Qt::ISODate);
        if (!date.isValid())
            fail(u"--date needs a date as YYYY-MM-DD"_s);
        // Replaces the offers before any page builder exists, so the services and the web shops
        // start from the same day's prices.
        catalogue.setOffers(offersOn(catalogue.offers(), date));
    }

    const BottomDollarPages bottomDollar(catalogue);
    const VirtualOutletPages virtualOutlet(catalogue);
    const ShopFindPages shopFind(catalogue, u"http://"_s + address(Find));
    const IMallPages iMall(catalogue, address(Mall));
    const SitePages site(catalogue, QList<quint16>(std::begin(ports), std::end(ports)));
    const ShopifyPages shopify(catalogue, u"http://"_s + address(Shopify), date);
    const WooCommercePages wooCommerce(catalogue, u"http://"_s + address(WooCommerce), date);
    const SchemaOrgPages schemaOrg(catalogue, u"http://"_s + address(SchemaOrg), date);

    // Each server answers its service's requests first; whatever else a browser asks for
    // goes to the demo's own pages.
    const auto serviceOrSite = [&site](const QByteArray &page, const QByteArray &path) {
        // An empty page is the builders' sign that the path is not a request of their service, so
        // a search without results must still return a page.
        return page.isEmpty() ? site.reply(path) : ShopReply::page(page);
    };
    const auto counterOrSite = [&site](const Offer *clicked, const QByteArray &path) {
        // A null offer means the path is no click on a store link, and the site gets its turn.
        return clicked ? site.offerReply(*clicked) : site.reply(path);
    };
    // The engine names the search server's actual port in its discovery page.
    const quint16 searchPort = ports[Search];
    // In the order of Shop, since the loop below pairs responders[i] with ports[i] and kShops[i].
    // The lambdas hold references to the page builders and the two helpers above, which must
    // outlive the servers.
    const ShopServer::Responder responders[ShopCount] = {
        [&, searchPort](const QByteArray &path) {
            return serviceOrSite(BottomDollarPages::discoveryPage(path, searchPort), path);
        },
        [&](const QByteArray &path) { return serviceOrSite(bottomDollar.searchPage(path), path); },
        [&](const QByteArray &path) { return serviceOrSite(virtualOutlet.page(path), path); },
        [&](const QByteArray &path) {
            // Search first, then a click on a result's link, then the demo's own pages.
            const QByteArray page = shopFind.page(path);
            return page.isEmpty() ? counterOrSite(shopFind.clickedOffer(path), path) : ShopReply::page(page);
        },
        [&](const QByteArray &path) {
            // iMall is the vendor of its stores' offers; its home page is their list.
            if (path == "/")
                return SitePages::shopPage(u"iMall"_s, iMall.carriedOffers());
            const QByteArray page = iMall.page(path);
            return page.isEmpty() ? counterOrSite(iMall.clickedOffer(path), path) : ShopReply::page(page);
        },
        [&](const QByteArray &path) { return shopify.reply(path); },
        [&](const QByteArray &path) { return wooCommerce.reply(path); },
        [&](const QByteArray &path) { return schemaOrg.reply(path); },
    };

    // Declared after the pages and responders, so the servers are destroyed before the objects
    // their answers refer to.
    std::vector<std::unique_ptr<ShopServer>> servers;
    for (int i = 0; i < ShopCount; ++i) {
        auto server = std::make_unique<ShopServer>(QString::fromLatin1(kShops[i].name), responders[i]);
        server->setRequestTimeout(timeoutMs);
        // True from index 5 on, for Shopify, WooCommerce and schema.org; the five servers before
        // them get false.
        server->setKeepAlive(i >= kFirstWebShop);
        if (!server->listen(ports[i], &error))
            fail(u"cannot listen on 127.0.0.1:%1 for the %2: %3"_s.arg(ports[i]).arg(server->name(), error));
        // The name is read for the error message above, before the move leaves server null.
        servers.push_back(std::move(server));
    }
    // Comes after the listen loop, so no source files are written for ports that could not be
    // opened.
    if (parser.isSet(writeSources)) {
        const QString folder = parser.value(writeSources);
        if (!writeDemoSources(folder,
                              demoSources(u"http://"_s + address(Shopify), u"http://"_s + address(WooCommerce),
                                          u"http://"_s + address(SchemaOrg)),
                              &error))
            fail(error);
        std::printf("cartolan-demo-shops: source files for the web shops written to %s\n", qPrintable(folder));
    }
    // Counts the offers after --date has been applied, so the number can be below that of the
    // catalogue file.
    std::printf("cartolan-demo-shops: %lld offers from %s\n", static_cast<long long>(catalogue.offers().size()),
                qPrintable(fileName));
    for (const auto &server : servers)
        std::printf("%s listening on 127.0.0.1:%u\n", qPrintable(server->name()), unsigned(server->port()));
    // Output to a pipe or file is buffered, and exec() does not return while the demo serves;
    // without the flush a script waiting for these lines would not see them.
    std::fflush(stdout);

    return QCoreApplication::exec();
}
