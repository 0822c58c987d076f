// One suite over the four services' page parsers: every case hands a fixture page to its
// service's parser the ways the fetch can (whole, in the fetch's 256-byte pieces with a
// call after every tenth, one byte at a time with a call after each) and compares what it
// reports with one expected list. The parsers need no socket; the frame's own behaviour
// (connecting, the receive and drain loops, Stop) is tested over TCP in tst_fetchpage and in
// each service's tests.

#include "common/testoffer.h"

#include "providers/adapterfactory.h"
#include "providers/bottomdollar/bdparser.h"
#include "providers/imall/imparser.h"
#include "providers/pageparse.h"
#include "providers/shopfind/sfparser.h"
#include "providers/virtualoutlet/voparser.h"

#include <QFile>
#include <QTest>

#include <functional>

namespace {

using ParseCall = std::function<void(const QByteArray &pageText, int &parsePos, PageParse::State &state,
                                     const PageParse::Sink &sink)>;

// One service as this suite sees it: its name in the factory, and a call of its parser with
// whatever else the service passes it (a host, a layout).
struct Parser
{
    // The name is a lookup key as well as a label: runParser() finds the service's factory row by
    // it and takes the listing rule from there, so it has to match the factory's spelling.
    QString service;
    // Position and state go in by reference and are changed by the parser, which is how one call
    // picks up where the last one stopped on a page that has grown since.
    ParseCall parse;
};

// The host settings a search would have passed on.
const QByteArray kMallHost = QByteArrayLiteral("mall.example");
// None of the expected BottomDollar offers contains this host: their links and vendor URLs carry
// the sellers' own hosts, so search.example turning up in a result would fail the comparison.
const QByteArray kSearchServer = QByteArrayLiteral("search.example");

Parser shopFind()
{
    // This lambda only reorders arguments: ParseCall has the page first, the service's function
    // wants the position first. The signature must stay that of ParseCall, so that all the
    // services run through the same loop in runParser().
    return {QStringLiteral("ShopFind"), [](const QByteArray &page, int &pos, PageParse::State &state,
                                           const PageParse::Sink &sink) {
                ShopFind::ParseNextItem(pos, page, state, sink);
            }};
}

Parser iMall()
{
    // The mall's host goes in as an extra argument because the page alone doesn't hold it: a
    // "/cgi-bin" link becomes a full URL only with the host in front, and each expected iMall
    // offer has it as vendor URL.
    return {QStringLiteral("iMall"), [](const QByteArray &page, int &pos, PageParse::State &state,
                                        const PageParse::Sink &sink) {
                IMall::ParseNextItem(pos, page, kMallHost, state, sink);
            }};
}

Parser bottomDollar()
{
    return {QStringLiteral("BottomDollar"), [](const QByteArray &page, int &pos, PageParse::State &state,
                                               const PageParse::Sink &sink) {
                BottomDollar::ParseNextItem(pos, page, kSearchServer, state, sink);
            }};
}

// One service with several page layouts: each row of the table picks the layout, while the service
// name, and with it the listing rule, stays the same for all of them.
Parser virtualOutlet(VoLayout layout)
{
    // The layout is captured by value, since the returned Parser outlives this function's
    // parameter and is stored in the test table before it is called.
    return {QStringLiteral("VirtualOutlet"), [layout](const QByteArray &page, int &pos, PageParse::State &state,
                                                      const PageParse::Sink &sink) {
                // This parser takes the finished flag and the page search one by one instead of
                // the whole state. Both must come from the caller's state: runParser() reads
                // parseFinished after each call, and a page search made afresh here would lose
                // what it remembers between calls.
                VoParser::parseItem(layout, pos, page, state.parseFinished, state.pageSearch, sink);
            }};
}

// Whole gives the parser its first call when the page is complete. The other two also call it on a
// page cut off at some byte, possibly in the middle of a tag or a price, where it must wait for
// more text rather than report half an item.
enum class Arrival { Whole, FetchPieces, Bytes };

// What the parser reported over the whole page: the names of every item read (the status
// line's), the offers the service lists, and whether it finished the page.
struct Reported
{
    // Holds unlisted items too, in page order. An item missing here was not read at all; one that
    // is here but not among the offers was read and then turned down.
    QStringList names;
    QList<Offer> offers;
    // Tells a parser that recognised the end of its page from one that merely stopped moving; both
    // can leave the two lists empty.
    bool finished = false;
};

// Plays the part of the fetch for one page: it feeds the text in, calls the parser as it grows,
// then drains what is left after the close. State, position and results are local, so each run
// starts fresh and nothing carries over between arrivals.
Reported runParser(const Parser &parser, const QByteArray &page, Arrival arrival)
{
    // The row is used without a check, so a service name the factory doesn't know can't be used in
    // the table.
    const PageParse::ListRule rule = AdapterFactory::rowNamed(parser.service.toLatin1().constData())->listRule;
    Reported reported;
    bool complete = false;
    PageParse::State state;
    PageParse::Sink sink;
    // Each report adds a name, but an offer has to pass two tests to be kept: the parser's own
    // listed flag and the service's rule from the factory. The order of reports is the order of
    // both lists, and the comparison depends on it.
    sink.report = [&](const Offer &offer, bool listed) {
        reported.names.append(offer.item);
        if (listed && PageParse::isListed(rule, offer))
            reported.offers.append(offer);
    };
    // No other work waits on the parser in this suite, so giving way in the middle of a page does
    // nothing.
    sink.yield = [] {};
    // Captured by reference, so that setting complete below changes the answer for later calls
    // without touching the sink. By value it would say false for good, and a parser waiting for
    // the end of the page would not learn of it.
    sink.pageComplete = [&complete] { return complete; };

    QByteArray pageText;
    // Positions in the page count from 1, as in PageText::find(), where 0 means not found;
    // starting at 0 would make such a search fail at once.
    int parsePos = 1;
    // A finished parser is not called again, even though the feeding loop may go on appending the
    // rest of the page. Text after the end therefore can't add reports.
    const auto call = [&] {
        if (!state.parseFinished)
            parser.parse(pageText, parsePos, state, sink);
    };
    if (arrival == Arrival::Whole) {
        pageText = page;
    } else {
        // Single bytes with a call after each put a cut at every position of the page, so a
        // marker, a name or a price is seen at each stage of being incomplete.
        const qsizetype piece = arrival == Arrival::Bytes ? 1 : 256;
        const int callEvery = arrival == Arrival::Bytes ? 1 : 10;
        // The counter starts at 0, so the first piece gets a call by itself and later calls come
        // ten pieces apart: in the fetch's case after 256, 2816 and 5376 bytes. A page that ends
        // between two calls leaves its tail to the drain loop. The last piece may be short, as
        // mid() stops at the end of the page.
        for (qsizetype at = 0, n = 0; at < page.size(); at += piece, ++n) {
            pageText.append(page.mid(at, piece));
            if (n % callEvery == 0)
                call();
        }
    }
    // The connection has closed: calls until the parser finishes or stops moving, as the
    // fetch's drain loop does until its watchdog.
    complete = true;
    // Pieces appended since the last call, or the whole page in the Whole case, are parsed here.
    // One call need not read everything, so the loop goes on as long as calls make progress.
    for (;;) {
        const int before = parsePos;
        const qsizetype names = reported.names.size();
        call();
        // Progress is either a new position or a new name; watching only one of them could end the
        // loop early. A parser that does neither and isn't finished would go on like that for
        // ever, which is how the "small more" page ends here with finished still false.
        if (state.parseFinished || (parsePos == before && reported.names.size() == names))
            break;
    }
    reported.finished = state.parseFinished;
    return reported;
}

// Reads a page as raw bytes. No text mode is asked for, so line ends reach the parser as they are
// in the file, on each platform alike.
QByteArray fixture(const QString &path)
{
    QFile file(QStringLiteral(TEST_DATA_DIR "/") + path);
    // qFatal() ends the whole run. Going on with an empty array would pass for a page without
    // results, and some rows expect just that.
    if (!file.open(QIODevice::ReadOnly))
        qFatal("fixture %s is missing", qPrintable(path));
    return file.readAll();
}

} // namespace

// Lets Parser be stored in a QVariant, as the table's columns need. The macro has to stand at
// global scope and after the full definition of the type, hence its place between the unnamed
// namespace and the test class.
Q_DECLARE_METATYPE(Parser)

class TestPageParsers : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs the two slots by name: the one ending in _data runs first and fills the table,
    // then the other runs once for each row. Renaming one without the other breaks the pair.
    void fixturePages_data();
    void fixturePages();
};

void TestPageParsers::fixturePages_data()
{
    // The values of each row follow in this order and with exactly these types, and QFETCH below
    // asks for them by the same names. The names column lists everything read; offers is the part
    // of it that gets listed.
    QTest::addColumn<Parser>("parser");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QList<Offer>>("offers");
    QTest::addColumn<bool>("finished");

    // The "&nbsp;" price and the name that is a link are read but not listed; nothing after
    // the last item link is looked at.
    QTest::newRow("ShopFind items")
        << shopFind() << QStringLiteral("shopfind/data/items.html")
        << QStringList{QStringLiteral("Red  Fire Truck"),
                       QStringLiteral("Wooden Dump Truck"),
                       QStringLiteral("Box Kite"),
                       QStringLiteral("Http://www.junk.example/truck"),
                       QStringLiteral("Remote Control Monster Truck With Rechargeable Battery Pack")}
        << QList<Offer>{TestOffer().item("Red  Fire Truck").vendor("Toy Barn").price("12.99")
                            .url("http://www.toybarn.example/trucks/fire.html").vendorUrl("http://www.toybarn.example/").offer(),
                        TestOffer().item("Wooden Dump Truck").vendor("Sam's Toys").price("8.50")
                            .url("http://members.example/~sam/truck.html").vendorUrl("http://members.example/~sam/").offer(),
                        TestOffer().item("Remote Control Monster Truck With Rechargeable Battery Pack").vendor("RC World").price("49.00")
                            .url("http://www.rc.example/monster.html").vendorUrl("http://www.rc.example/").offer()} << true;
    // Nothing to report, yet finished must be true: the parser has to recognise such a page by
    // itself. If it only stalled, the drain loop would end with false and the row would fail.
    QTest::newRow("ShopFind no results")
        << shopFind() << QStringLiteral("shopfind/data/no-results.html")
        << QStringList()
        << QList<Offer>() << true;
    // No link after "Previous": the items are looked for from the page's start.
    QTest::newRow("ShopFind previous at end")
        << shopFind() << QStringLiteral("shopfind/data/previous-at-end.html")
        << QStringList{QStringLiteral("Red Fire Truck"), QStringLiteral("Box Kite")}
        << QList<Offer>{TestOffer().item("Red Fire Truck").vendor("Toy Barn").price("12.99")
                            .url("http://www.toybarn.example/trucks/fire.html").vendorUrl("http://www.toybarn.example/").offer(),
                        TestOffer().item("Box Kite").vendor("Kite Corner").price("4.25")
                            .url("http://www.kites.example/box.html").vendorUrl("http://www.kites.example/").offer()} << true;
    // "/cgi-bin" links get the host in front, in any case; an item without a price is not
    // listed; the description is cut to 25 characters.
    QTest::newRow("iMall items")
        << iMall() << QStringLiteral("imall/data/items.html")
        << QStringList{QStringLiteral("Red Fire Truck: Die-cast Metal Fire Engin"),
                       QStringLiteral("Delta Kite"),
                       QStringLiteral("Chess Set"),
                       QStringLiteral("Whistle: Plastic Whistle"),
                       QStringLiteral("Model Truck Kit: Plastic")}
        << QList<Offer>{TestOffer().item("Red Fire Truck: Die-cast Metal Fire Engin").vendor("iMall").price("12.99")
                            .url("http://mall.example/cgi-bin/imall/item?store=toybarn&id=17").vendorUrl("HTTP://mall.example").offer(),
                        TestOffer().item("Delta Kite").vendor("iMall").price("24.00")
                            .url("http://www.kitestore.example/kites/delta.html").vendorUrl("HTTP://mall.example").offer(),
                        TestOffer().item("Chess Set").vendor("iMall").price("5.00")
                            .url("http://www.games.example/chess.html").vendorUrl("HTTP://mall.example").offer(),
                        TestOffer().item("Model Truck Kit: Plastic").vendor("iMall").price("15.25")
                            .url("http://mall.example/CGI-BIN/imall/item?store=hobby&id=9").vendorUrl("HTTP://mall.example").offer()} << true;
    // The description "Yellow Tow Truck" has 16 characters and stays whole, while "Die-cast Metal
    // Fire Engin" in the row before is exactly 25. The name and the colon in front don't count
    // towards that limit.
    QTest::newRow("iMall second page")
        << iMall() << QStringLiteral("imall/data/page2.html")
        << QStringList{QStringLiteral("Tow Truck: Yellow Tow Truck")}
        << QList<Offer>{TestOffer().item("Tow Truck: Yellow Tow Truck").vendor("iMall").price("9.00")
                            .url("http://mall.example/cgi-bin/imall/item?store=toybarn&id=40").vendorUrl("HTTP://mall.example").offer()} << true;
    // As with ShopFind, an empty result must come with a finished page, here under each of the
    // three arrivals, so the parser may not give up or claim an end too soon.
    QTest::newRow("iMall no results")
        << iMall() << QStringLiteral("imall/data/no-results.html")
        << QStringList()
        << QList<Offer>() << true;
    // A row without "details" is read but not listed; the excluded seller is not even read.
    QTest::newRow("BottomDollar results")
        << bottomDollar() << QStringLiteral("bottomdollar/data/results.html")
        << QStringList{QStringLiteral("Red Fire Truck"),
                       QStringLiteral("Box Kite"),
                       QStringLiteral("Monster   Truck")}
        << QList<Offer>{TestOffer().item("Red Fire Truck").vendor("Toy Barn").price("12.99")
                            .url("http://www.toybarn.example%2ftrucks%2fred.html").vendorUrl("HTTP://www.toybarn.example%2f").offer(),
                        TestOffer().item("Monster   Truck").vendor("RC World").price("49.00")
                            .url("http://www.rc.example%2f~rc%2fmonster").vendorUrl("HTTP://www.rc.example%2f~rc%2f").offer()} << true;
    // A page without any "details" lists every row.
    QTest::newRow("BottomDollar no details")
        << bottomDollar() << QStringLiteral("bottomdollar/data/no-details.html")
        << QStringList{QStringLiteral("Tow Truck"), QStringLiteral("Box Kite")}
        << QList<Offer>{TestOffer().item("Tow Truck").vendor("Toy Barn").price("9.00")
                            .url("http://www.toybarn.example%2ftow").vendorUrl("HTTP://www.toybarn.example%2f").offer(),
                        TestOffer().item("Box Kite").vendor("Kite Corner").price("24.00")
                            .url("http://www.kites.example%2fbox").vendorUrl("HTTP://www.kites.example%2f").offer()} << true;
    // Empty and finished, in contrast to the next row, which is empty and unfinished; the finished
    // column is all that tells the two apart.
    QTest::newRow("BottomDollar no records")
        << bottomDollar() << QStringLiteral("bottomdollar/data/no-records.html")
        << QStringList()
        << QList<Offer>() << true;
    // "more" only in small letters: the page is never read, and never finished.
    QTest::newRow("BottomDollar small more")
        << bottomDollar() << QStringLiteral("bottomdollar/data/small-more.html")
        << QStringList()
        << QList<Offer>() << false;
    // A block without a price is read but not listed.
    QTest::newRow("VirtualOutlet product")
        << virtualOutlet(VoLayout::Product) << QStringLiteral("virtualoutlet/data/product.html")
        << QStringList{QStringLiteral("Radio Controlled Red Truck With Battery Pack And Charger"),
                       QStringLiteral("Toy Drum"),
                       QStringLiteral("Wooden Train Set")}
        << QList<Offer>{TestOffer().item("Radio Controlled Red Truck With Battery Pack And Charger").vendor("CompUSA").price("49.99")
                            .url("http://www.compusa.com%2Fprod%3Fsku%3D4411").vendorUrl("HTTP://www.compusa.com").offer(),
                        TestOffer().item("Wooden Train Set").vendor("Acme Toy Barn").price("24.50")
                            .url("http://shop.acmetoys.example%2F~trains%2Fset").vendorUrl("HTTP://shop.acmetoys.example").offer()} << true;
    // A capital follows a space but not a dot, hence "J.r.r.". The second name begins with the
    // separator, so an empty first part doesn't remove the " - " after it. Vendors are not put
    // into one case: this row expects "BORDERS", the music row "borders".
    QTest::newRow("VirtualOutlet books")
        << virtualOutlet(VoLayout::Books) << QStringLiteral("virtualoutlet/data/books.html")
        << QStringList{QStringLiteral("Tolkien, J.r.r. - The Hobbit - Paperback"),
                       QStringLiteral("- Collected Poems - Hardcover"),
                       QStringLiteral("Le Guin, Ursula - A Wizard Of Earthsea - Mass Market")}
        << QList<Offer>{TestOffer().item("Tolkien, J.r.r. - The Hobbit - Paperback").vendor("Bookstream.Com").price("8.99")
                            .url("http://www.bookstream.com%2Fexec%2Fobidos%2FASIN%2F0345339681").vendorUrl("HTTP://www.bookstream.com").offer(),
                        TestOffer().item("- Collected Poems - Hardcover").vendor("BORDERS").price("21.00")
                            .url("http://www.borders.com%2Fbook%3Fisbn%3D0679601422").vendorUrl("HTTP://www.borders.com").offer(),
                        TestOffer().item("Le Guin, Ursula - A Wizard Of Earthsea - Mass Market").vendor("Borders Outlet").price("6.99")
                            .url("http://outlet.bordersbooks.example%2Fitem%3F88").vendorUrl("HTTP://outlet.bordersbooks.example").offer()} << true;
    // Names have a varying number of parts, five for Miles Davis and three for Nina Simone, and no
    // separator is left hanging at the end. The CDNow link holds several escaped slashes; its
    // vendor URL ends before the first of them.
    QTest::newRow("VirtualOutlet music")
        << virtualOutlet(VoLayout::Music) << QStringLiteral("virtualoutlet/data/music.html")
        << QStringList{QStringLiteral("Miles Davis - Kind Of Blue - Cd - Columbia - 1959"),
                       QStringLiteral("Nina Simone - Pastel Blues - Cassette"),
                       QStringLiteral("John Coltrane - Blue Train - Cd - Blue Note - Remastered")}
        << QList<Offer>{TestOffer().item("Miles Davis - Kind Of Blue - Cd - Columbia - 1959").vendor("bookstream.com").price("11.97")
                            .url("http://www.bookstream.com%2Fexec%2Fobidos%2FASIN%2FB000002ADT").vendorUrl("HTTP://www.bookstream.com").offer(),
                        TestOffer().item("Nina Simone - Pastel Blues - Cassette").vendor("borders").price("7.49")
                            .url("http://www.borders.com%2Fmusic%3Fid%3D77").vendorUrl("HTTP://www.borders.com").offer(),
                        TestOffer().item("John Coltrane - Blue Train - Cd - Blue Note - Remastered").vendor("CDNow").price("13.99")
                            .url("http://www.cdnow.com%2Fcgi-bin%2Fmserver%2Fpagename%3D%2FRP%2FCDN%2FFIND%2Falbum.html%2Fddcn%3DCD-8723").vendorUrl("HTTP://www.cdnow.com").offer()} << true;
    QTest::newRow("VirtualOutlet wine")
        << virtualOutlet(VoLayout::Wine) << QStringLiteral("virtualoutlet/data/wine.html")
        << QStringList{QStringLiteral("Chateau Margaux - Bordeaux - 1995, 750 Ml"),
                       QStringLiteral("Ridge - Zinfandel - Lytton Springs 1997")}
        << QList<Offer>{TestOffer().item("Chateau Margaux - Bordeaux - 1995, 750 Ml").vendor("The Wine Broker").price("349.00")
                            .url("http://www.winebroker.com%2Fbottle%3F1995").vendorUrl("HTTP://www.winebroker.com").offer(),
                        TestOffer().item("Ridge - Zinfandel - Lytton Springs 1997").vendor("Cellar Door Wines").price("27.50")
                            .url("http://cellardoor.example%2Fzin").vendorUrl("HTTP://cellardoor.example").offer()} << true;
    // Units in the name follow the casing of other words, so "Oz" and "Edp" have only their first
    // letter large. The vendor "the perfume mart" stays in small letters, and "%2D" in the first
    // link stays escaped.
    QTest::newRow("VirtualOutlet fragrance")
        << virtualOutlet(VoLayout::Fragrance) << QStringLiteral("virtualoutlet/data/fragrance.html")
        << QStringList{QStringLiteral("Eternity - Calvin Klein 3.4 Oz Edp"),
                       QStringLiteral("Chanel No. 5 - 1.7 Oz Eau De Parfum")}
        << QList<Offer>{TestOffer().item("Eternity - Calvin Klein 3.4 Oz Edp").vendor("FragranceNet").price("39.95")
                            .url("http://www.fragrancenet.com%2Fcgi%2Dbin%2Fitem%3Fe34").vendorUrl("HTTP://www.fragrancenet.com").offer(),
                        TestOffer().item("Chanel No. 5 - 1.7 Oz Eau De Parfum").vendor("the perfume mart").price("72.00")
                            .url("http://www.perfumemart.com%2Fchanel5").vendorUrl("HTTP://www.perfumemart.com").offer()} << true;
    QTest::newRow("VirtualOutlet greeting cards")
        << virtualOutlet(VoLayout::GreetingCard) << QStringLiteral("virtualoutlet/data/greetingcards.html")
        << QStringList{QStringLiteral("Front: Sunset Over The Bay - Inside: Happy Birthday!"),
                       QStringLiteral("Front: A Cat In A Hat - Inside: Get Well Soon")}
        << QList<Offer>{TestOffer().item("Front: Sunset Over The Bay - Inside: Happy Birthday!").vendor("OutPost Network").price("2.50")
                            .url("http://www.outpost.com%2Fcards%3Fc%3D55").vendorUrl("HTTP://www.outpostnetwork.com").offer(),
                        TestOffer().item("Front: A Cat In A Hat - Inside: Get Well Soon").vendor("Card Shack").price("1.95")
                            .url("http://cards.cardshack.example%2Fget%2Dwell%3F3").vendorUrl("HTTP://cards.cardshack.example").offer()} << true;
    // Five items are read and two listed, with unlisted ones first, between and last. An item that
    // is turned down must leave nothing behind: the vendor, price and link of each listed offer
    // have to be its own and not a neighbour's.
    QTest::newRow("VirtualOutlet every cell marked")
        << virtualOutlet(VoLayout::Product) << QStringLiteral("virtualoutlet/data/every-cell.html")
        << QStringList{QStringLiteral("Office Suite"),
                       QStringLiteral("Photo Editor"),
                       QStringLiteral("Toy Drum"),
                       QStringLiteral("Wooden Train Set"),
                       QStringLiteral("Camp Stove")}
        << QList<Offer>{TestOffer().item("Photo Editor").vendor("CompUSA").price("59.00")
                            .url("http://www.compusa.com%2Fphoto").vendorUrl("HTTP://www.compusa.com").offer(),
                        TestOffer().item("Wooden Train Set").vendor("Acme Toy Barn").price("24.50")
                            .url("http://shop.acmetoys.example%2Ftrains").vendorUrl("HTTP://shop.acmetoys.example").offer()} << true;
}

// Runs one row of the table. The same expected lists serve all three arrivals, so a result that
// depends on how the page was cut fails even if the whole page parses well.
void TestPageParsers::fixturePages()
{
    QFETCH(Parser, parser);
    QFETCH(QString, page);
    QFETCH(QStringList, names);
    QFETCH(QList<Offer>, offers);
    QFETCH(bool, finished);

    const QByteArray text = fixture(page);
    // The plain case comes first: a failed QCOMPARE leaves the function, so a failure on the whole
    // page points at the parsing itself and one that shows up later at handling of a partial page.
    for (const Arrival arrival : {Arrival::Whole, Arrival::FetchPieces, Arrival::Bytes}) {
        const Reported reported = runParser(parser, text, arrival);
        // Names are compared before offers, since a misread item shows here at once, while a
        // difference in the offers alone points at the listing or at a price, vendor or link.
        QCOMPARE(reported.names, names);
        QCOMPARE(reported.offers, offers);
        QCOMPARE(reported.finished, finished);
    }
}

// Runs the suite on a QCoreApplication, without a display. The moc file is included after it
// because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestPageParsers)
#include "tst_pageparsers.moc"
