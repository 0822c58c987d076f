/*
 * Runs whole searches of clsVirtualOutlet against a local TestServer and compares what an
 * AdapterRecorder collected: statuses, items, errors and the Done signal, or the ordered event
 * list where the order matters. runSearch blocks until the search has ended and tells whether its
 * timer had to cancel, so a false result also shows that the adapter noticed the end of the page
 * by itself. The host is set and the recorder attached before the search starts, or the first
 * status would be missed. Two tests need no server: one aims at a closed port, the other calls the
 * parse step through ProbeOutlet.
 */
#include "providers/virtualoutlet/clsvirtualoutlet.h"

#include "common/testoffer.h"
#include "common/testserver.h"
#include "providers/largepage.h"
#include "providers/virtualoutlet/vopages.h"

#include <QTcpServer>
#include <QTest>
#include <QTimer>

namespace {

// Runs one search; a timer cancels it after cancelAfterMs, as the watchdog would.
// Returns whether the timer had to.
bool runSearch(clsVirtualOutlet &outlet, const QString &terms, const QString &category,
               int cancelAfterMs = 10000)
{
    // Search returns when the search is over and handles events while it waits. Without that the
    // timer below could not fire, and the callers could not compare the recorder right after this
    // function returns.
    bool cancelled = false;
    QTimer timer;
    timer.setSingleShot(true);
    // The lambda holds cancelled by reference. The timer is declared after it and so destroyed
    // first, which rules out a late call on a dead variable. With the outlet as context the
    // connection also ends when the outlet does.
    QObject::connect(&timer, &QTimer::timeout, &outlet, [&] {
        cancelled = true;
        outlet.CancelSearch();
    });
    // The timer must run before Search is called, because control does not come back here until
    // the search has ended.
    timer.start(cancelAfterMs);
    outlet.Search(terms, category);
    return cancelled;
}

// TEST_DATA_DIR is a string literal given by the build. It is joined to "/data/" at compile time,
// so it must stay a literal and not become a variable.
QByteArray fixture(const QString &name)
{
    return TestServer::readFixture(QStringLiteral(TEST_DATA_DIR "/data/") + name);
}

// These two statuses come before those of the items. The first is sent even when no connection can
// be made; the second is missing in that case, as unreachableServer shows.
const QString kSearching = QStringLiteral("Searching Internet...");
const QString kReceiving = QStringLiteral("Receiving items...");

// The text is used as given. The adapter shows at most the first 40 characters of an item, so for
// a longer one the caller passes the cut text, even where the cut leaves a space at the end.
QString receiving(const char *item)
{
    return QStringLiteral("Receiving ") + QLatin1String(item) + QStringLiteral("...");
}

// Reaches the parse step with a category of the caller's choosing.
class ProbeOutlet : public clsVirtualOutlet
{
public:
    // The page is taken by value, which gives parsePage a buffer of its own to work on. The start
    // position is 1, not 0. The result tells whether the parse gave up the fetch; what it reported
    // is left in the recorder.
    bool parseAs(const QString &category, QByteArray page)
    {
        m_category = category;
        int parsePos = 1;
        parsePage(page, parsePos);
        return fetchAborted();
    }
};

using namespace VoPages;

} // namespace

// Qt Test finds the tests as private slots and fills the table of a test from the slot of the same
// name with _data added, so a pair must be renamed together. A test builds its own server, outlet
// and recorder, and no state passes from one row to the next.
class tst_VirtualOutlet : public QObject
{
    Q_OBJECT

private slots:
    void requestPath_data();
    void requestPath();
    void unservedCategory();
    void layouts_data();
    void layouts();
    void everyCellMarked_data();
    void everyCellMarked();
    void noResults_data();
    void noResults();
    void pageWithoutHeaderIsNotUnderstood();
    void partialPageWaitsAtHeader();
    void blockWithoutPrice();
    void endOfItemsWhileArriving();
    void piecesEndingAtItemBoundaries_data();
    void piecesEndingAtItemBoundaries();
    void unreachableServer();
    void internalCategoryError();
    void largePage_data();
    void largePage();
};

// The request column holds the whole request line as the server receives it, with its line end. A
// changed order of the query fields, or a field too many, therefore fails the row.
void tst_VirtualOutlet::requestPath_data()
{
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("terms");
    QTest::addColumn<QByteArray>("request");

    // These categories send the terms in a single Keyword field, and searchType tells them apart.
    // Two rows break the pattern: wine searches by Variety instead of Product, and greeting cards
    // end in a bare "&" with no AdvSearchType1.
    const struct
    {
        const char *category;
        const char *query;
    } oneField[] = {
        {"Computer Hardware", "searchType=5&vo=&searchCategory=Product&Keyword=red+truck&AdvSearchType1=0"},
        {"Computer Software", "searchType=6&vo=&searchCategory=Product&Keyword=red+truck&AdvSearchType1=0"},
        {"Food", "searchType=17&vo=&searchCategory=Product&Keyword=red+truck&AdvSearchType1=0"},
        {"Electronics", "searchType=8&vo=&searchCategory=Product&Keyword=red+truck&AdvSearchType1=0"},
        {"Fragrances", "searchType=12&vo=&searchCategory=Product&Keyword=red+truck&AdvSearchType1=0"},
        {"Greeting Cards", "searchType=18&vo=&searchCategory=Product&Keyword=red+truck&"},
        {"Clothing", "searchType=16&vo=&searchCategory=Product&Keyword=red+truck&AdvSearchType1=0"},
        {"Magazines", "searchType=10&vo=&searchCategory=Product&Keyword=red+truck&AdvSearchType1=0"},
        {"Office Supplies", "searchType=15&vo=&searchCategory=Product&Keyword=red+truck&AdvSearchType1=0"},
        {"Outdoors", "searchType=4&vo=&searchCategory=Product&Keyword=red+truck&AdvSearchType1=0"},
        {"Sporting Goods", "searchType=9&vo=&searchCategory=Product&Keyword=red+truck&AdvSearchType1=0"},
        {"Toys", "searchType=14&vo=&searchCategory=Product&Keyword=red+truck&AdvSearchType1=0"},
        {"Wine and Spirits", "searchType=7&vo=&searchCategory=Variety&Keyword=red+truck&AdvSearchType1=0"},
    };
    // addRow takes a printf format, so the category goes in as an argument and not as the format
    // itself.
    for (const auto &row : oneField) {
        QTest::addRow("%s", row.category)
            << QString::fromLatin1(row.category) << QStringLiteral("red+truck")
            << QByteArray("GET /proresult.asp?" + QByteArray(row.query) + "\r\n");
    }

    // Books, music and movies search two fields. The terms are sent twice, once for the person and
    // once for the title, and the fields are numbered by AdvSearchType1 and AdvSearchType2.
    QTest::newRow("Books: author and title fields")
        << QStringLiteral("Books") << QStringLiteral("a+b")
        << QByteArray("GET /proresult.asp?searchType=1&vo=&searchCategory=Author&Keyword=a+b"
                      "&AdvSearchType1=0&searchCategory=Title&Keyword=a+b&AdvSearchType2=0\r\n");
    // The category is matched without regard to letter case: "MUSIC" here and "movies" in the next
    // row get the same kind of request as a name in its usual form.
    QTest::newRow("Music: artist and title fields, upper case category")
        << QStringLiteral("MUSIC") << QStringLiteral("a+b")
        << QByteArray("GET /proresult.asp?searchType=2&vo=&searchCategory=Artist&Keyword=a+b"
                      "&AdvSearchType1=0&searchCategory=Title&Keyword=a+b&AdvSearchType2=0\r\n");
    QTest::newRow("Movies: actor and title fields, lower case category")
        << QStringLiteral("movies") << QStringLiteral("a+b")
        << QByteArray("GET /proresult.asp?searchType=3&vo=&searchCategory=Actor&Keyword=a+b"
                      "&AdvSearchType1=0&searchCategory=Title&Keyword=a+b&AdvSearchType2=0\r\n");
    // Spaces around the terms are dropped, while what is already encoded goes through untouched: "
    // %22lego%22+set " is sent as %22lego%22+set, not encoded a second time.
    QTest::newRow("terms trimmed of spaces")
        << QStringLiteral("Toys") << QStringLiteral("  %22lego%22+set ")
        << QByteArray("GET /proresult.asp?searchType=14&vo=&searchCategory=Product"
                      "&Keyword=%22lego%22+set&AdvSearchType1=0\r\n");
}

void tst_VirtualOutlet::requestPath()
{
    QFETCH(QString, category);
    QFETCH(QString, terms);
    QFETCH(QByteArray, request);

    TestServer server;
    // A page that says nothing was found ends the search without items, which leaves just the
    // request and the two fixed statuses to compare.
    server.setPage(head() + "No Items Found." + tail());
    clsVirtualOutlet outlet;
    outlet.setHost(server.host());
    AdapterRecorder recorder(&outlet);

    QVERIFY(!runSearch(outlet, terms, category));
    // Comparing the whole list also proves that the search sent one request and no more.
    QCOMPARE(server.requests(), QList<QByteArray>{request});
    QCOMPARE(recorder.statuses, (QStringList{kSearching, kReceiving}));
    QCOMPARE(recorder.doneCount, 1);
    QVERIFY(outlet.isDone());
}

void tst_VirtualOutlet::unservedCategory()
{
    TestServer server;
    clsVirtualOutlet outlet;
    outlet.setHost(server.host());
    AdapterRecorder recorder(&outlet);

    // Search is called without runSearch, as there is nothing to cancel: the search must be over
    // when the call returns.
    outlet.Search(QStringLiteral("vitamins"), QStringLiteral("Health"));
    QCOMPARE(recorder.events, QStringList{QStringLiteral("D")});
    QVERIFY(outlet.isDone());
    // A connection attempt would reach the server through the event loop. Handling the pending
    // events first keeps the count from being zero merely because nobody had looked yet.
    QCoreApplication::processEvents();
    QCOMPARE(server.connectionCount(), 0);
}

void tst_VirtualOutlet::layouts_data()
{
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QStringList>("statuses");
    QTest::addColumn<QList<Offer>>("items");

    // The first status is cut after 40 characters, here just behind a space, while the offer keeps
    // the full name. Toy Drum has a status and no offer, so the page covers both outcomes of a
    // block.
    QTest::newRow("product")
        << QStringLiteral("Toys") << QStringLiteral("product.html")
        << QStringList{receiving("Radio Controlled Red Truck With Battery "),
                       receiving("Toy Drum"), receiving("Wooden Train Set")}
        << QList<Offer>{
               TestOffer()
                   .item("Radio Controlled Red Truck With Battery Pack And Charger")
                   .vendor("CompUSA")
                   .price("49.99")
                   .url("http://www.compusa.com%2Fprod%3Fsku%3D4411")
                   .vendorUrl("HTTP://www.compusa.com"),
               TestOffer()
                   .item("Wooden Train Set")
                   .vendor("Acme Toy Barn")
                   .price("24.50")
                   .url("http://shop.acmetoys.example%2F~trains%2Fset")
                   .vendorUrl("HTTP://shop.acmetoys.example")};
    // The book layout changes the letter case of the first vendor's name but leaves the second in
    // capitals. The third vendor's name merely begins like a listed one, so its page is taken from
    // the link. The first item is exactly 40 characters long and is not cut.
    QTest::newRow("books")
        << QStringLiteral("Books") << QStringLiteral("books.html")
        << QStringList{receiving("Tolkien, J.r.r. - The Hobbit - Paperback"),
                       receiving("- Collected Poems - Hardcover"),
                       receiving("Le Guin, Ursula - A Wizard Of Earthsea -")}
        << QList<Offer>{
               TestOffer()
                   .item("Tolkien, J.r.r. - The Hobbit - Paperback")
                   .vendor("Bookstream.Com")
                   .price("8.99")
                   .url("http://www.bookstream.com%2Fexec%2Fobidos%2FASIN%2F0345339681")
                   .vendorUrl("HTTP://www.bookstream.com"),
               TestOffer()
                   .item("- Collected Poems - Hardcover")
                   .vendor("BORDERS")
                   .price("21.00")
                   .url("http://www.borders.com%2Fbook%3Fisbn%3D0679601422")
                   .vendorUrl("HTTP://www.borders.com"),
               TestOffer()
                   .item("Le Guin, Ursula - A Wizard Of Earthsea - Mass Market")
                   .vendor("Borders Outlet")
                   .price("6.99")
                   .url("http://outlet.bordersbooks.example%2Fitem%3F88")
                   .vendorUrl("HTTP://outlet.bordersbooks.example")};
    // The first vendor also appears in the book row, yet here its name stays in lower case: the
    // renaming belongs to the book layout alone. The vendor's page is the same in both.
    QTest::newRow("music")
        << QStringLiteral("Music") << QStringLiteral("music.html")
        << QStringList{receiving("Miles Davis - Kind Of Blue - Cd - Columb"),
                       receiving("Nina Simone - Pastel Blues - Cassette"),
                       receiving("John Coltrane - Blue Train - Cd - Blue N")}
        << QList<Offer>{
               TestOffer()
                   .item("Miles Davis - Kind Of Blue - Cd - Columbia - 1959")
                   .vendor("bookstream.com")
                   .price("11.97")
                   .url("http://www.bookstream.com%2Fexec%2Fobidos%2FASIN%2FB000002ADT")
                   .vendorUrl("HTTP://www.bookstream.com"),
               TestOffer()
                   .item("Nina Simone - Pastel Blues - Cassette")
                   .vendor("borders")
                   .price("7.49")
                   .url("http://www.borders.com%2Fmusic%3Fid%3D77")
                   .vendorUrl("HTTP://www.borders.com"),
               TestOffer()
                   .item("John Coltrane - Blue Train - Cd - Blue Note - Remastered")
                   .vendor("CDNow")
                   .price("13.99")
                   .url("http://www.cdnow.com%2Fcgi-bin%2Fmserver%2Fpagename%3D%2FRP%2FCDN%2FFIND%2Falbum.html%2Fddcn%3DCD-8723")
                   .vendorUrl("HTTP://www.cdnow.com")};
    // The category picks the layout, not the page. The same file read as Movies gives just the
    // first part of the name, the artist, where the music row joins artist, title, format and
    // more. Vendors, prices and links do not change.
    QTest::newRow("movies read with the product layout")
        << QStringLiteral("Movies") << QStringLiteral("music.html")
        << QStringList{receiving("Miles Davis"), receiving("Nina Simone"),
                       receiving("John Coltrane")}
        << QList<Offer>{
               TestOffer()
                   .item("Miles Davis")
                   .vendor("bookstream.com")
                   .price("11.97")
                   .url("http://www.bookstream.com%2Fexec%2Fobidos%2FASIN%2FB000002ADT")
                   .vendorUrl("HTTP://www.bookstream.com"),
               TestOffer()
                   .item("Nina Simone")
                   .vendor("borders")
                   .price("7.49")
                   .url("http://www.borders.com%2Fmusic%3Fid%3D77")
                   .vendorUrl("HTTP://www.borders.com"),
               TestOffer()
                   .item("John Coltrane")
                   .vendor("CDNow")
                   .price("13.99")
                   .url("http://www.cdnow.com%2Fcgi-bin%2Fmserver%2Fpagename%3D%2FRP%2FCDN%2FFIND%2Falbum.html%2Fddcn%3DCD-8723")
                   .vendorUrl("HTTP://www.cdnow.com")};
    // The first name is 41 characters long and its status loses the final "l"; the second has 39
    // and is shown whole. The first vendor is listed for wine, the second gets its page from the
    // link.
    QTest::newRow("wine")
        << QStringLiteral("Wine and Spirits") << QStringLiteral("wine.html")
        << QStringList{receiving("Chateau Margaux - Bordeaux - 1995, 750 M"),
                       receiving("Ridge - Zinfandel - Lytton Springs 1997")}
        << QList<Offer>{
               TestOffer()
                   .item("Chateau Margaux - Bordeaux - 1995, 750 Ml")
                   .vendor("The Wine Broker")
                   .price("349.00")
                   .url("http://www.winebroker.com%2Fbottle%3F1995")
                   .vendorUrl("HTTP://www.winebroker.com"),
               TestOffer()
                   .item("Ridge - Zinfandel - Lytton Springs 1997")
                   .vendor("Cellar Door Wines")
                   .price("27.50")
                   .url("http://cellardoor.example%2Fzin")
                   .vendorUrl("HTTP://cellardoor.example")};
    // The second vendor's name is written in lower case and stays so in the offer, although the
    // words of the item are capitalised. An escape such as %2D in a link is kept too, not turned
    // into a hyphen.
    QTest::newRow("fragrance")
        << QStringLiteral("Fragrances") << QStringLiteral("fragrance.html")
        << QStringList{receiving("Eternity - Calvin Klein 3.4 Oz Edp"),
                       receiving("Chanel No. 5 - 1.7 Oz Eau De Parfum")}
        << QList<Offer>{
               TestOffer()
                   .item("Eternity - Calvin Klein 3.4 Oz Edp")
                   .vendor("FragranceNet")
                   .price("39.95")
                   .url("http://www.fragrancenet.com%2Fcgi%2Dbin%2Fitem%3Fe34")
                   .vendorUrl("HTTP://www.fragrancenet.com"),
               TestOffer()
                   .item("Chanel No. 5 - 1.7 Oz Eau De Parfum")
                   .vendor("the perfume mart")
                   .price("72.00")
                   .url("http://www.perfumemart.com%2Fchanel5")
                   .vendorUrl("HTTP://www.perfumemart.com")};
    // The first card shows where a listed vendor's page comes from: the link leads to one host and
    // vendorUrl names another, so it cannot have been derived from the link. The second vendor is
    // not listed and does get the host of its link.
    QTest::newRow("greeting card, second redirect form")
        << QStringLiteral("Greeting Cards") << QStringLiteral("greetingcards.html")
        << QStringList{receiving("Front: Sunset Over The Bay - Inside: Hap"),
                       receiving("Front: A Cat In A Hat - Inside: Get Well")}
        << QList<Offer>{
               TestOffer()
                   .item("Front: Sunset Over The Bay - Inside: Happy Birthday!")
                   .vendor("OutPost Network")
                   .price("2.50")
                   .url("http://www.outpost.com%2Fcards%3Fc%3D55")
                   .vendorUrl("HTTP://www.outpostnetwork.com"),
               TestOffer()
                   .item("Front: A Cat In A Hat - Inside: Get Well Soon")
                   .vendor("Card Shack")
                   .price("1.95")
                   .url("http://cards.cardshack.example%2Fget%2Dwell%3F3")
                   .vendorUrl("HTTP://cards.cardshack.example")};
}

void tst_VirtualOutlet::layouts()
{
    QFETCH(QString, category);
    QFETCH(QString, page);
    QFETCH(QStringList, statuses);
    QFETCH(QList<Offer>, items);

    TestServer server;
    server.setPage(fixture(page));
    clsVirtualOutlet outlet;
    outlet.setHost(server.host());
    AdapterRecorder recorder(&outlet);

    // The terms play no part here. The server holds one page, and the category decides how that
    // page is read.
    QVERIFY(!runSearch(outlet, QStringLiteral("x"), category));
    // The full list is compared, so a status that comes twice, or items in another order, fails as
    // surely as a missing one.
    QCOMPARE(recorder.statuses, (QStringList{kSearching, kReceiving} + statuses));
    QCOMPARE(recorder.items, items);
    QCOMPARE(recorder.errors, QStringList());
    QCOMPARE(recorder.doneCount, 1);
    // Done must be the last event: nothing may be reported after a caller has been told that the
    // search is over.
    QCOMPARE(recorder.events.last(), QStringLiteral("D"));
}

// The page with the item start marker on every cell of a row, and the same page with it on
// each row's first cell only.
QByteArray withEveryCellMarked(QByteArray page)
{
    // A cell that already has the marker does not contain the text "<TD>", so it is not changed a
    // second time. The argument is a copy, and the caller's page stays as it was.
    return page.replace("<TD>", "<TD VALIGN=TOP>");
}

QByteArray withFirstCellMarked(QByteArray page)
{
    // The order matters. The first step takes the marker off all cells, the second puts it back on
    // a cell that directly follows "<TR>"; the other way round, the first step would undo the
    // second. "<TR><TD>a</TD><TD VALIGN=TOP>b" becomes "<TR><TD VALIGN=TOP>a</TD><TD>b".
    return page.replace("<TD VALIGN=TOP>", "<TD>").replace("<TR><TD>", "<TR><TD VALIGN=TOP>");
}

// There is no column for the expected result, since the test compares two readings of the same
// page with each other.
void tst_VirtualOutlet::everyCellMarked_data()
{
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("page");

    const struct
    {
        const char *category;
        const char *page;
    } rows[] = {
        {"Toys", "product.html"},
        {"Books", "books.html"},
        {"Music", "music.html"},
        {"Wine and Spirits", "wine.html"},
        {"Fragrances", "fragrance.html"},
        {"Greeting Cards", "greetingcards.html"},
        // Its blocks without a "$", in the middle and at the end, are shown but not reported.
        {"Toys", "every-cell.html"},
    };
    for (const auto &row : rows) {
        // Rows are named after the page because Toys occurs twice and the page names do not
        // repeat.
        QTest::newRow(row.page) << QString::fromLatin1(row.category)
                                << QString::fromLatin1(row.page);
    }
}

// A marker on a cell inside a row must not be taken for the start of another item. Index 0 holds
// the results with the first cell marked, index 1 those with all cells marked.
void tst_VirtualOutlet::everyCellMarked()
{
    QFETCH(QString, category);
    QFETCH(QString, page);

    const QByteArray text = fixture(page);
    QStringList statuses[2];
    QList<Offer> items[2];
    const QByteArray pages[2] = {withFirstCellMarked(text), withEveryCellMarked(text)};
    for (int i = 0; i < 2; ++i) {
        // Server, outlet and recorder live for one round of the loop, so the second search starts
        // from nothing and cannot inherit items from the first.
        TestServer server;
        server.setPage(pages[i]);
        clsVirtualOutlet outlet;
        outlet.setHost(server.host());
        AdapterRecorder recorder(&outlet);
        QVERIFY(!runSearch(outlet, QStringLiteral("x"), category));
        statuses[i] = recorder.statuses;
        items[i] = recorder.items;
    }
    // These two checks keep the comparison below from passing for no reason: with equal pages, or
    // with no items in either run, it would prove nothing.
    QVERIFY(pages[0] != pages[1]);
    QVERIFY(!items[0].isEmpty());
    QCOMPARE(statuses[1], statuses[0]);
    QCOMPARE(items[1], items[0]);

    // Two readings can agree and both be wrong, so this page is also held against fixed values. Of
    // its five blocks three, Office Suite, Toy Drum and Camp Stove, get a status but no offer, and
    // none of them may take the price of the block after it.
    if (page == QLatin1String("every-cell.html")) {
        QCOMPARE(statuses[1], (QStringList{kSearching, kReceiving, receiving("Office Suite"),
                                           receiving("Photo Editor"), receiving("Toy Drum"),
                                           receiving("Wooden Train Set"), receiving("Camp Stove")}));
        QCOMPARE(items[1],
                 (QList<Offer>{TestOffer()
                                  .item("Photo Editor")
                                  .vendor("CompUSA")
                                  .price("59.00")
                                  .url("http://www.compusa.com%2Fphoto")
                                  .vendorUrl("HTTP://www.compusa.com"),
                              TestOffer()
                                  .item("Wooden Train Set")
                                  .vendor("Acme Toy Barn")
                                  .price("24.50")
                                  .url("http://shop.acmetoys.example%2Ftrains")
                                  .vendorUrl("HTTP://shop.acmetoys.example")}));
    }
}

// The reported column names the items that got out before the marker was seen. Once it has been
// seen, no further item may be reported, however complete its block is.
void tst_VirtualOutlet::noResults_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QStringList>("reported");

    const QByteArray tent = block("REI", "Tent", "$150", redirect("www.rei.com%2Ft"));
    const QByteArray stove = block("REI", "Stove", "$40", redirect("www.rei.com%2Fs"));
    // A whole block with a price follows the marker here, and still nothing is reported.
    QTest::newRow("marker before the items")
        << head() + "No Items Found." + tent + tail() << QStringList();
    QTest::newRow("marker after the items, seen by the first parse")
        << head() + tent + tail() + "No Items Found." << QStringList();
    // The first parse sees only the first read (256 bytes): the tent is reported before
    // the marker arrives, then nothing more.
    QByteArray first = head() + tent;
    // A longer block would make the count of padding spaces below negative and move the end of the
    // first read into the tent, so the size is checked first.
    QVERIFY(first.size() < 256);
    // Spaces fill the text up to the read size: 200 bytes, for example, would get 56 spaces. The
    // next block then starts exactly with the second read.
    first += QByteArray(256 - first.size(), ' ');
    QTest::newRow("marker arriving after an item was reported")
        << first + stove + tail() + "No Items Found." << QStringList{QStringLiteral("Tent")};
}

// The event list is compared instead of separate lists, because it shows how statuses and items
// alternate: an item's status comes directly before the item, and Done closes the list.
void tst_VirtualOutlet::noResults()
{
    QFETCH(QByteArray, page);
    QFETCH(QStringList, reported);

    TestServer server;
    server.setPage(page);
    clsVirtualOutlet outlet;
    outlet.setHost(server.host());
    AdapterRecorder recorder(&outlet);

    QVERIFY(!runSearch(outlet, QStringLiteral("tent"), QStringLiteral("Outdoors")));
    QStringList expected{QStringLiteral("S:") + kSearching, QStringLiteral("S:") + kReceiving};
    for (const QString &item : reported)
        expected << QStringLiteral("S:Receiving ") + item + QStringLiteral("...")
                 << QStringLiteral("I:") + item;
    expected << QStringLiteral("D");
    QCOMPARE(recorder.events, expected);
}

// The block in this page is complete and has a price; what is missing is the results header that
// head() would have supplied. Without it the parser does not start on the items.
void tst_VirtualOutlet::pageWithoutHeaderIsNotUnderstood()
{
    TestServer server;
    server.setPage("<HTML><TABLE>" + block("REI", "Tent", "$150", redirect("www.rei.com%2Ft"))
                   + tail());
    clsVirtualOutlet outlet;
    outlet.setHost(server.host());
    AdapterRecorder recorder(&outlet);

    // The page has closed and can never be read: the search ends without waiting for a cancel.
    QVERIFY(!runSearch(outlet, QStringLiteral("tent"), QStringLiteral("Outdoors")));
    // The recorder hears the same as for a search that found nothing: two statuses, no item, no
    // error, one Done. The page end is what tells the two cases apart.
    QCOMPARE(outlet.pageEnd(), SearchAdapter::PageEnd::NotUnderstood);
    QCOMPARE(recorder.statuses, (QStringList{kSearching, kReceiving}));
    QCOMPARE(recorder.items.size(), 0);
    QCOMPARE(recorder.errors, QStringList());
    QCOMPARE(recorder.doneCount, 1);
}

void tst_VirtualOutlet::partialPageWaitsAtHeader()
{
    const QByteArray whole = head() + block("REI", "Tent", "$150", redirect("www.rei.com%2Ft"));
    TestServer server;
    // As long as the connection is open, more text may come, so the adapter must neither finish
    // nor give up.
    server.setMode(TestServer::Mode::NeverClose);
    // The cut falls directly before the price. All text ahead of it has arrived, but the block is
    // not whole.
    server.setPage(whole.left(whole.indexOf("$150")));
    clsVirtualOutlet outlet;
    outlet.setHost(server.host());
    AdapterRecorder recorder(&outlet);

    // This search is expected to be cancelled, hence the short limit of 100 ms: the test spends
    // that time on each run.
    QVERIFY(runSearch(outlet, QStringLiteral("tent"), QStringLiteral("Outdoors"), 100));
    // Not even a status may be shown for the unfinished block. If it were, the same item would be
    // announced again once the rest arrived.
    QCOMPARE(recorder.statuses, (QStringList{kSearching, kReceiving}));
    QCOMPARE(recorder.items.size(), 0);
    QCOMPARE(recorder.errors, QStringList());
    // A cancelled search still ends with one Done, not two.
    QCOMPARE(recorder.doneCount, 1);
}

void tst_VirtualOutlet::blockWithoutPrice()
{
    // Spaces fill the first read, so that the whole page is there when the blocks are read.
    TestServer server;
    // The lamp has no "$" of its own and the next one belongs to the stapler. A reader that simply
    // looked for the next price would report the lamp at 7.99.
    server.setPage(QByteArray(256, ' ') + head()
                   + block("OfficeMax", "desk lamp", "Out of stock", redirect("a.example%2Flamp"))
                   + block("OfficeMax", "stapler", "$7.99", redirect("b.example%2Fstapler"))
                   + tail());
    clsVirtualOutlet outlet;
    outlet.setHost(server.host());
    AdapterRecorder recorder(&outlet);

    QVERIFY(!runSearch(outlet, QStringLiteral("desk"), QStringLiteral("Office Supplies")));
    // The lamp gets its status and is then left out of the offers. Names written in lower case on
    // the page come out with capitals.
    QCOMPARE(recorder.statuses,
             (QStringList{kSearching, kReceiving, receiving("Desk Lamp"), receiving("Stapler")}));
    QCOMPARE(recorder.items,
             QList<Offer>{TestOffer()
                             .item("Stapler")
                             .vendor("OfficeMax")
                             .price("7.99")
                             .url("http://b.example%2Fstapler")
                             .vendorUrl("HTTP://www.officemax.com")});
    QCOMPARE(recorder.doneCount, 1);
}

// An end-of-items marker that has arrived while the server is still sending does not end the list,
// because the stove comes after it.
void tst_VirtualOutlet::endOfItemsWhileArriving()
{
    // The first read takes exactly the first 256 bytes: one item and the end of the list.
    QByteArray first = head() + block("REI", "Tent", "$150", redirect("www.rei.com%2Ft"))
        + "<!--Search Item End-->";
    QVERIFY(first.size() < 256);
    first += QByteArray(256 - first.size(), ' ');
    TestServer server;
    server.setMode(TestServer::Mode::Trickle);
    // The pieces are as large as one read, so the first parse sees the tent, the marker and the
    // padding, and nothing of the stove.
    server.setTrickleChunk(256);
    server.setPage(first + block("REI", "Stove", "$40", redirect("www.rei.com%2Fs")) + tail());
    clsVirtualOutlet outlet;
    outlet.setHost(server.host());
    AdapterRecorder recorder(&outlet);

    QVERIFY(!runSearch(outlet, QStringLiteral("tent"), QStringLiteral("Outdoors")));
    QCOMPARE(recorder.statuses,
             (QStringList{kSearching, kReceiving, receiving("Tent"), receiving("Stove")}));
    QCOMPARE(recorder.items.size(), 2);
    QCOMPARE(recorder.doneCount, 1);
}

void tst_VirtualOutlet::piecesEndingAtItemBoundaries_data()
{
    QTest::addColumn<QByteArrayList>("pieces");
    QTest::addColumn<QStringList>("items");

    // The service writes the end-of-items marker after every item.
    const QByteArray marker = QByteArrayLiteral("<!--Search Item End-->\r\n");
    const QByteArray end = QByteArrayLiteral("</TABLE>\r\n");
    // The name goes into the item text and into the link, which keeps the blocks distinct. It is
    // written in lower case, while the expected names begin with a capital.
    const auto item = [](const QByteArray &name, const QByteArray &price) {
        return block("REI", name, price, redirect("www.rei.com%2F" + name));
    };

    // In this row a read stops just behind a marker four times with an item still to come. The
    // same text closes the fifth piece, where it really is the end, so the marker alone cannot
    // decide.
    QByteArrayList pieces{head() + item("tent", "$150") + marker, item("stove", "$40") + marker,
                          item("lantern", "$25") + marker, item("canteen", "$12") + marker,
                          item("compass", "$18") + marker + end};
    QTest::newRow("pieces end between an item's end marker and the next item")
        << pieces
        << QStringList{QStringLiteral("Tent"), QStringLiteral("Stove"), QStringLiteral("Lantern"),
                       QStringLiteral("Canteen"), QStringLiteral("Compass")};
    // The first parse reads the last item before its end marker has come.
    pieces = {head() + item("tent", "$150"), marker + end};
    QTest::newRow("last piece holds only the end marker") << pieces << QStringList{QStringLiteral("Tent")};
}

// Each piece is padded to 256 bytes, one read, so that the text read so far always ends
// where a piece does: every item is reported, and the search ends when the page does,
// without the watchdog.
void tst_VirtualOutlet::piecesEndingAtItemBoundaries()
{
    QFETCH(QByteArrayList, pieces);
    QFETCH(QStringList, items);

    QByteArray page;
    for (const QByteArray &piece : pieces) {
        // A piece over 256 bytes would shift the later ones away from the read boundaries. One of
        // exactly 256 is allowed and gets no padding.
        QVERIFY(piece.size() <= 256);
        page += piece + QByteArray(256 - piece.size(), ' ');
    }
    TestServer server;
    server.setMode(TestServer::Mode::Trickle);
    server.setTrickleChunk(256);
    server.setPage(page);
    clsVirtualOutlet outlet;
    outlet.setHost(server.host());
    AdapterRecorder recorder(&outlet);

    // A search that kept waiting for another item after the last marker would still report the
    // right items, but the timer would have to end it. This check catches that case.
    QVERIFY(!runSearch(outlet, QStringLiteral("tent"), QStringLiteral("Outdoors")));
    QStringList statuses{kSearching, kReceiving};
    for (const QString &item : items)
        statuses.append(QStringLiteral("Receiving ") + item + QStringLiteral("..."));
    QCOMPARE(recorder.statuses, statuses);
    // The number of offers is enough here, since the statuses above have already fixed the names
    // and their order.
    QCOMPARE(recorder.items.size(), items.size());
    QCOMPARE(recorder.errors, QStringList());
    QCOMPARE(recorder.doneCount, 1);
}

void tst_VirtualOutlet::unreachableServer()
{
    // Port 0 lets the system choose a free port. The number has to be read before close, as a
    // closed server no longer has one. With the listener gone, a connection to that port finds
    // nobody there.
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 port = closed.serverPort();
    closed.close();

    clsVirtualOutlet outlet;
    outlet.setHost(QStringLiteral("127.0.0.1:%1").arg(port));
    AdapterRecorder recorder(&outlet);

    QVERIFY(!runSearch(outlet, QStringLiteral("tent"), QStringLiteral("Outdoors")));
    // The error takes the place of the second status, and Done still follows, so a caller waiting
    // for the end is released on failure too.
    QCOMPARE(recorder.events,
             (QStringList{QStringLiteral("S:") + kSearching,
                          QStringLiteral("E:Unable to connect to internet server"),
                          QStringLiteral("D")}));
}

void tst_VirtualOutlet::internalCategoryError()
{
    ProbeOutlet outlet;
    AdapterRecorder recorder(&outlet);
    // Search turns "Health" away before it connects, as unservedCategory shows, so the parser's
    // own check of the category can be reached by this direct call alone.
    QVERIFY(outlet.parseAs(QStringLiteral("Health"), head()));
    // There is no Done in the list: ending the search is not the parse step's task. It reports the
    // error and marks the fetch as aborted.
    QCOMPARE(recorder.events, QStringList{QStringLiteral("E:Internal category error")});
}

// Both rows expect the same result. They differ in how often the parser has to stop in the middle
// of the text and resume where it was.
void tst_VirtualOutlet::largePage_data()
{
    QTest::addColumn<TestServer::Mode>("mode");
    QTest::newRow("whole page") << TestServer::Mode::WholePage;
    QTest::newRow("page in 256-byte pieces") << TestServer::Mode::Trickle;
}

// Thousands of blocks are all read, in order, each as its kind is read on a small page: one
// with a price, one without.
void tst_VirtualOutlet::largePage()
{
    QFETCH(TestServer::Mode, mode);
    // The small and the large page go through the same lambda, so that their results differ by
    // nothing but the number of blocks.
    const auto run = [mode](const QByteArray &page) {
        TestServer server;
        server.setMode(mode);
        server.setTrickleChunk(256);
        server.setPage(page);
        clsVirtualOutlet outlet;
        outlet.setHost(server.host());
        AdapterRecorder recorder(&outlet);
        const bool cancelled = runSearch(outlet, QStringLiteral("tent"), QStringLiteral("Outdoors"));
        LargePage::Reported reported = LargePage::reported(recorder);
        // QVERIFY cannot be used in a lambda that returns a value, because on failure it returns
        // without one. The extra status makes the comparison at the end fail instead and shows the
        // cause in the output.
        if (cancelled)
            reported.statuses.append(QStringLiteral("cancelled"));
        return reported;
    };

    const int kinds = LargePage::kVirtualOutletKinds;
    // The small page holds one block of each kind. What it reports is the pattern that scaled
    // repeats to get the expected result, so no list of thousands of items has to be written out.
    const LargePage::Reported small = run(LargePage::virtualOutletPage(kinds));
    QCOMPARE(small.items.size(), 1);
    const LargePage::Reported large = run(LargePage::virtualOutletPage(LargePage::kItems));
    const LargePage::Reported expected = LargePage::scaled(small, kinds, LargePage::kItems);
    // One block in every group of kinds has a price. This checks the expected list itself before
    // the large run is measured against it.
    QCOMPARE(expected.items.size(), LargePage::kItems / kinds);
    QCOMPARE(large.statuses, expected.statuses);
    QCOMPARE(large.items, expected.items);
}

// The tests need an event loop for timers and sockets but no display. The moc output is included
// below because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_VirtualOutlet)
#include "tst_virtualoutlet.moc"
