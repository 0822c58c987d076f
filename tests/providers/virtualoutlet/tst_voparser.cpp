/*
 * Calls VoParser and VoVendors directly on pages built in memory, without a server. ParserRun
 * stands in for the fetch: it keeps the position and the finished flag from call to call and
 * collects what comes through the sink. A test imitates a page still arriving by passing a longer
 * text to the same run, which must begin with the text passed before, since the kept position
 * points into it. The last two tests cover how a link is unwrapped and how a vendor's page is
 * chosen.
 */
#include "providers/adapterfactory.h"
#include "providers/virtualoutlet/voparser.h"
#include "providers/virtualoutlet/vovendors.h"
#include "providers/pagetext.h"

#include "common/testoffer.h"
#include "providers/virtualoutlet/vopages.h"

#include <QStringList>
#include <QTest>

// Lets the layout be used as a column of a test table. The macro has to stand at global scope,
// outside the unnamed namespace below.
Q_DECLARE_METATYPE(VoLayout)

namespace {

// Calls the parser the way the fetch does and records what it reports.
struct ParserRun
{
    // statuses receives the name of each reported offer, items just those that pass the listing
    // rules. A name found in the first list alone is a block that was read but not offered.
    QStringList statuses;
    QList<Offer> items;
    int yields = 0;
    // The parser reads and updates this position, which starts at 1. It must not be reset between
    // calls, or items already reported would come again.
    int parsePos = 1;
    bool parseFinished = false;
    // Whether the server has closed: the page given to the next call is all there is.
    bool pageComplete = true;
    PageText::PageSearch pageSearch;
    // The callbacks set in the constructor hold this, so a ParserRun must stay where it was built:
    // the sink of a copy would go on writing to the original.
    VoParser::Sink sink;

    ParserRun()
    {
        // Offers without a price are left out by the service's row, as the adapter does.
        const PageParse::ListRule rule = AdapterFactory::rowNamed("VirtualOutlet")->listRule;
        // An offer is listed if the parser says so and the service's rule agrees. The status is
        // recorded in either case.
        sink.report = [this, rule](const Offer &offer, bool listed) {
            statuses.append(offer.item);
            if (listed && PageParse::isListed(rule, offer))
                items.append(offer);
        };
        sink.yield = [this] { ++yields; };
        // The field is read at the time of the call, so a test can change it between two parses to
        // let the server close.
        sink.pageComplete = [this] { return pageComplete; };
    }

    // Repeated calls carry on from the kept position. Tests ask for more calls than there are
    // items to show that the surplus ones report nothing.
    void parse(const QByteArray &page, int calls = 1, VoLayout layout = VoLayout::Product)
    {
        for (int i = 0; i < calls; ++i)
            VoParser::parseItem(layout, parsePos, page, parseFinished, pageSearch, sink);
    }
};

using namespace VoPages;

// Two items, each followed by the end-of-items marker.
QByteArray wholeWithMarkers()
{
    // The first marker is written in capitals, the second comes from tail() in mixed case: the
    // parser has to accept both.
    return head() + block("REI", "Tent", "$150", redirect("a.example%2Ft")) + "<!--SEARCH ITEM END-->\n"
        + block("REI", "Stove", "$40", redirect("a.example%2Fs")) + tail();
}

} // namespace

class tst_VoParser : public QObject
{
    Q_OBJECT

private slots:
    void noResultsMarker_data();
    void noResultsMarker();
    void noResultsAfterReportedItems();
    void partialPageWaitsAtHeader();
    void oneItemPerCallWithThreeYields();
    void blockWithoutPriceTakesNothingFromTheNext_data();
    void blockWithoutPriceTakesNothingFromTheNext();
    void blockWithoutPriceWaitsForItsEnd();
    void endOfItemsWhileArriving_data();
    void endOfItemsWhileArriving();
    void linkWithoutRedirect();
    void unwrapLink_data();
    void unwrapLink();
    void vendorPage_data();
    void vendorPage();
};

void tst_VoParser::noResultsMarker_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<bool>("finished");

    const QByteArray item = block("CompUSA", "Modem", "$99", redirect("www.compusa.com%2Fm"));
    QTest::newRow("marker before the items")
        << head() + "<P>No Items Found.</P>\n" + item + tail() << true;
    QTest::newRow("marker after the items") << head() + item + tail() + "No items found." << true;
    // The text counts as an answer only within a results page. Without the header the parser keeps
    // waiting, even after five calls.
    QTest::newRow("marker without the results header never finishes")
        << QByteArray("<HTML>No Items Found.</HTML>" + item) << false;
}

// Five calls are more than the single block needs, so an item that slipped out on a later call
// would be caught as well.
void tst_VoParser::noResultsMarker()
{
    QFETCH(QByteArray, page);
    QFETCH(bool, finished);

    ParserRun run;
    run.parse(page, 5);
    QCOMPARE(run.parseFinished, finished);
    QCOMPARE(run.statuses, QStringList());
    QCOMPARE(run.items, QList<Offer>());
}

void tst_VoParser::noResultsAfterReportedItems()
{
    const QByteArray arrived = head() + block("CompUSA", "Modem", "$99", redirect("a.example%2Fm"));
    ParserRun run;
    run.parse(arrived);
    QCOMPARE(run.items.size(), 1);

    // The longer page starts with the text already read. The modem is not repeated, and the tent
    // is held back because the marker arrived together with it.
    run.parse(arrived + block("REI", "Tent", "$150", redirect("b.example%2Ft")) + "No Items Found.");
    QVERIFY(run.parseFinished);
    QCOMPARE(run.items.size(), 1);
    QCOMPARE(run.statuses.size(), 1);
}

void tst_VoParser::partialPageWaitsAtHeader()
{
    const QByteArray page = head() + block("CompUSA", "Modem", "$99", redirect("a.example%2Fm"));
    const int header = PageText::find(page, "<!-- Results Table Header -->");
    // The text stops a few characters behind the first quote that follows the "$". The price has
    // arrived, yet the block is not whole, so a price alone must not be enough to report it.
    const int cut = PageText::find(page, "\"", PageText::find(page, "$")) + 5;

    ParserRun run;
    run.parse(page.left(cut), 3);
    // The position stays at the header after three calls, which lets the next call read the block
    // again from its start when the rest is there.
    QCOMPARE(run.parsePos, header);
    QCOMPARE(run.statuses, QStringList());
    QVERIFY(!run.parseFinished);

    run.parse(page);
    QCOMPARE(run.items, QList<Offer>{TestOffer()
                                        .item("Modem")
                                        .vendor("CompUSA")
                                        .price("99")
                                        .url("http://a.example%2Fm")
                                        .vendorUrl("HTTP://www.compusa.com")});
}

// A call reads one item and hands over control three times, so two items make six yields. The call
// that reads the last item also sees the end of the list and sets the finished flag.
void tst_VoParser::oneItemPerCallWithThreeYields()
{
    const QByteArray page = head() + block("REI", "Tent", "$150", redirect("a.example%2Ft"))
        + block("REI", "Stove", "$40", redirect("a.example%2Fs")) + tail();
    ParserRun run;
    run.parse(page);
    QCOMPARE(run.items.size(), 1);
    QCOMPARE(run.yields, 3);
    QVERIFY(!run.parseFinished);
    run.parse(page);
    QCOMPARE(run.items.size(), 2);
    QCOMPARE(run.yields, 6);
    QVERIFY(run.parseFinished);
}

void tst_VoParser::blockWithoutPriceTakesNothingFromTheNext_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QStringList>("statuses");
    QTest::addColumn<QList<Offer>>("items");

    const QByteArray noPrice = block("Chumbo", "office suite", "Call for price", redirect("c.example%2Fo"));
    const QByteArray priced = block("Chumbo", "photo editor", "$59.00", redirect("c.example%2Fp"));
    const Offer pricedItem = TestOffer()
                                   .item("Photo Editor")
                                   .vendor("Chumbo")
                                   .price("59.00")
                                   .url("http://c.example%2Fp")
                                   .vendorUrl("HTTP://www.chumbo.com");

    // The next "$" after the office suite belongs to the photo editor. The suite must not be
    // offered at 59.00, and the editor must not be skipped.
    QTest::newRow("block without $ before another")
        << head() + noPrice + priced + tail()
        << QStringList{QStringLiteral("Office Suite"), QStringLiteral("Photo Editor")}
        << QList<Offer>{pricedItem};
    // Here no price follows at all, and the end of the list has to close the block.
    QTest::newRow("last block without $")
        << head() + priced + noPrice + tail()
        << QStringList{QStringLiteral("Photo Editor"), QStringLiteral("Office Suite")}
        << QList<Offer>{pricedItem};
}

void tst_VoParser::blockWithoutPriceTakesNothingFromTheNext()
{
    QFETCH(QByteArray, page);
    QFETCH(QStringList, statuses);
    QFETCH(QList<Offer>, items);

    ParserRun run;
    run.parse(page, 5);
    QCOMPARE(run.statuses, statuses);
    QCOMPARE(run.items, items);
    QVERIFY(run.parseFinished);
}

void tst_VoParser::blockWithoutPriceWaitsForItsEnd()
{
    const QByteArray noPrice = head()
        + block("Chumbo", "office suite", "Call for price", redirect("c.example%2Fo"));
    ParserRun run;
    // With no later block and no end marker, a price could still follow. The block is not reported
    // yet, even on a second call.
    run.parse(noPrice, 2);
    const int header = run.parsePos;
    QCOMPARE(run.statuses, QStringList());

    const QByteArray next = block("Chumbo", "photo editor", "$59.00", redirect("c.example%2Fp"));
    run.parse(noPrice + next);
    QCOMPARE(run.statuses, QStringList{QStringLiteral("Office Suite")});
    QCOMPARE(run.items, QList<Offer>());
    // The search starts at the first character of the added block, positions being counted from 1.
    // The start of the new block proves that the old one had no price, and the parser stops there,
    // leaving the photo editor to the next call.
    QCOMPARE(run.parsePos, PageText::find(noPrice + next, "<TD VALIGN=TOP>", int(noPrice.size()) + 1));
    QVERIFY(run.parsePos > header);
}

// arrivedItems is the number of items that can be reported from the text while the server is still
// open. In the last row the page is already whole, but the parser has no way to know that yet.
void tst_VoParser::endOfItemsWhileArriving_data()
{
    QTest::addColumn<int>("arrivedItems");
    QTest::addColumn<QByteArray>("arrived");

    const QByteArray tent = head() + block("REI", "Tent", "$150", redirect("a.example%2Ft"));
    const QByteArray marker = "<!--SEARCH ITEM END-->\n";
    const QByteArray whole = wholeWithMarkers();
    QTest::newRow("text ends before the last item's end marker")
        << 2 << whole.left(whole.lastIndexOf("<!--Search Item End-->"));
    QTest::newRow("text ends between the item's end marker and the next item") << 1 << tent + marker;
    QTest::newRow("whole page before the server closes") << 2 << whole;
}

// The service writes the end-of-items marker after every item: only the whole page tells
// the list's end from a pause in its arrival.
void tst_VoParser::endOfItemsWhileArriving()
{
    QFETCH(int, arrivedItems);
    QFETCH(QByteArray, arrived);

    const QStringList both{QStringLiteral("Tent"), QStringLiteral("Stove")};
    ParserRun run;
    run.pageComplete = false;
    // Three calls are more than the two items need. None of them may set the finished flag while
    // the page can still grow.
    run.parse(arrived, 3);
    QCOMPARE(run.statuses, both.mid(0, arrivedItems));
    QVERIFY(!run.parseFinished);

    run.pageComplete = true;
    // The kept position prevents repeats: with one item read before, this adds the stove alone;
    // with both read, it adds nothing and just finishes.
    run.parse(wholeWithMarkers(), 3);
    QCOMPARE(run.statuses, both);
    QCOMPARE(run.items.size(), 2);
    QVERIFY(run.parseFinished);
}

void tst_VoParser::linkWithoutRedirect()
{
    const QByteArray page = head()
        + block("Jane's Crafts", "quilt", "$80", "  http://members.example/~jane/quilt.html ")
        + block("Loom Shop", "yarn", "$4", redirect("loomshop.example")) + tail();
    ParserRun run;
    run.parse(page, 3);
    QCOMPARE(run.items,
             (QList<Offer>{TestOffer()
                              .item("Quilt")
                              .vendor("Jane's Crafts")
                              .price("80")
                              .url("http://members.example/~jane/quilt.html")
                              .vendorUrl("HTTP://members.example/~jane/quilt.html"),
                          TestOffer()
                              .item("Yarn")
                              .vendor("Loom Shop")
                              .price("4")
                              .url("http://loomshop.example")
                              .vendorUrl("HTTP://loomshop.example")}));
    QVERIFY(run.parseFinished);
}

void tst_VoParser::unwrapLink_data()
{
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<QByteArray>("url");

    QTest::newRow("first form")
        << QByteArray("/redir.asp?id=1&URL=http%3A%2F%2Fwww.shop.example%2Fa%3Fb%3D1")
        << QByteArray("http://www.shop.example%2Fa%3Fb%3D1");
    QTest::newRow("second form, host right after it")
        << QByteArray("/go.asp?x=URL%3Dhttp%3A%2F%2Fcards.example%2Fc")
        << QByteArray("http://cards.example%2Fc");
    QTest::newRow("marker in other letter case")
        << QByteArray("/r.asp?url=HTTP%3a%2f%2fshop.example") << QByteArray("http://shop.example");
    QTest::newRow("neither form is kept") << QByteArray("http://direct.example/item?1")
                                          << QByteArray("http://direct.example/item?1");
}

void tst_VoParser::unwrapLink()
{
    QFETCH(QByteArray, raw);
    QFETCH(QByteArray, url);
    QCOMPARE(VoParser::unwrapLink(raw), url);
}

// reportedVendor is what the vendor's name must be after the call, since vendorPage can rewrite
// the name passed to it.
void tst_VoParser::vendorPage_data()
{
    QTest::addColumn<VoLayout>("layout");
    QTest::addColumn<QByteArray>("vendor");
    QTest::addColumn<QByteArray>("url");
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QByteArray>("reportedVendor");

    const QByteArray link = "http://shop.example%2Fitem%3F1";
    QTest::newRow("Borders, lower case, books")
        << VoLayout::Books << QByteArray("borders") << link << QByteArray("HTTP://www.borders.com")
        << QByteArray("borders");
    QTest::newRow("Borders, upper case, music")
        << VoLayout::Music << QByteArray("BORDERS") << link << QByteArray("HTTP://www.borders.com")
        << QByteArray("BORDERS");
    // The whole name must match a listed one. A name that just begins with it is treated as
    // unknown and gets the host of its link.
    QTest::newRow("Borders with a word added is unlisted")
        << VoLayout::Books << QByteArray("Borders Books") << link
        << QByteArray("HTTP://shop.example") << QByteArray("Borders Books");
    QTest::newRow("book store renamed in books")
        << VoLayout::Books << QByteArray("bookstream.com") << link
        << QByteArray("HTTP://www.bookstream.com") << QByteArray("Bookstream.Com");
    QTest::newRow("book store kept in music")
        << VoLayout::Music << QByteArray("bookstream.com") << link
        << QByteArray("HTTP://www.bookstream.com") << QByteArray("bookstream.com");
    QTest::newRow("CDNow shares its page between product and music")
        << VoLayout::Music << QByteArray("cdnow") << link << QByteArray("HTTP://www.cdnow.com")
        << QByteArray("cdnow");
    // A vendor is looked up among those of the given layout, so one known for products is unknown
    // for wine.
    QTest::newRow("store of another layout is unlisted")
        << VoLayout::Wine << QByteArray("CompUSA") << link << QByteArray("HTTP://shop.example")
        << QByteArray("CompUSA");
    QTest::newRow("host with a path")
        << VoLayout::Product << QByteArray("Mind Express") << link
        << QByteArray("HTTP://www.mindexpress.com/shop/") << QByteArray("Mind Express");
    // The spaces around the host are removed and the text ends at the first %2F, not at the last.
    QTest::newRow("unlisted, host up to the first %2F")
        << VoLayout::GreetingCard << QByteArray("Card Shack")
        << QByteArray("http://  cards.example %2Fa%2Fb") << QByteArray("HTTP://cards.example")
        << QByteArray("Card Shack");
    QTest::newRow("unlisted, no %2F: the whole host part")
        << VoLayout::Fragrance << QByteArray("Scent Hut") << QByteArray("http://scenthut.example ")
        << QByteArray("HTTP://scenthut.example") << QByteArray("Scent Hut");
}

void tst_VoParser::vendorPage()
{
    QFETCH(VoLayout, layout);
    QFETCH(QByteArray, vendor);
    QFETCH(QByteArray, url);
    QFETCH(QByteArray, page);
    QFETCH(QByteArray, reportedVendor);

    QCOMPARE(VoVendors::vendorPage(layout, vendor, url), page);
    // This has to come after the call above, which may have changed the local copy of the name.
    QCOMPARE(vendor, reportedVendor);
}

QTEST_GUILESS_MAIN(tst_VoParser)
#include "tst_voparser.moc"
