// Placing a found offer in the result list: partner links rewritten, ranked against the
// search words, duplicates refused, every field fit for a results file.

#include "common/testoffer.h"
#include "files/resultsfile.h"
#include "results/partnerconfig.h"
#include "results/resultlist.h"

#include <QBuffer>
#include <QSignalSpy>
#include <QTest>

namespace {

// An item called "Card" contains this word, so an offer ranked against it lands at row 0, where
// the tests read it back.
const QStringList kCard{QStringLiteral("card")};

// Base offer from which a test builds its own by setting the item, the link and whatever else it
// checks; being const, it stays the same from one test to the next.
const TestOffer kShop = TestOffer().vendor("Shop").price("9.99").vendorUrl("http://shop.example/");

} // namespace

class TestPlaceOffer : public QObject
{
    Q_OBJECT

private slots:
    void ranking_data()
    {
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<QString>("item");
        QTest::addColumn<bool>("atTop");
        const QStringList redShoes{QStringLiteral("red"), QStringLiteral("shoes")};
        QTest::newRow("every word, other case and order") << redShoes << "Shoes, red" << true;
        QTest::newRow("one word missing") << redShoes << "Red Hat" << false;
        // Matching is by substring: "red" is found in "Bored" and "shoes" in "horseshoes", so this
        // item counts as naming both words.
        QTest::newRow("word inside another word") << redShoes << "Bored horseshoes" << true;
        QTest::newRow("empty item") << redShoes << "" << false;
        QTest::newRow("empty word matches a non-empty item")
            << QStringList{QStringLiteral("red"), QString(), QStringLiteral("shoes")} << "Red Shoes" << true;
        // An item without text goes to the end whatever the words are, even when the only word is
        // empty too.
        QTest::newRow("empty word does not match an empty item") << QStringList{QString()} << "" << false;
    }

    // An offer naming every word goes to the top and is announced; any other to the end.
    void ranking()
    {
        QFETCH(QStringList, words);
        QFETCH(QString, item);
        QFETCH(bool, atTop);
        ResultList list;
        // With one row already present, top and end are different places: a match takes row 0,
        // anything else row 1.
        list.append(TestOffer().item("First").url("http://first.example/").row());
        // Attached after the first row is in, so only a signal caused by placeOffer is counted.
        QSignalSpy placed(&list, &ResultList::rowPlaced);
        QVERIFY(list.placeOffer(kShop.item(item).url("http://shoes.example/1"), words));
        QCOMPARE(list.count(), 2);
        QCOMPARE(list.row(atTop ? 0 : 1).text, item);
        QCOMPARE(placed.count(), atTop ? 1 : 0);
        if (atTop)
            QCOMPARE(placed.at(0).at(0).toInt(), 0);
    }

    void duplicateLinkRefused_data()
    {
        QTest::addColumn<bool>("matching");
        QTest::newRow("at the top") << true;
        QTest::newRow("at the end") << false;
    }

    // The second offer has another title but the same link, so it is the link that decides. "Card"
    // contains "card" but not "truck", which covers both ends of the list.
    void duplicateLinkRefused()
    {
        QFETCH(bool, matching);
        ResultList list;
        const QStringList words{matching ? QStringLiteral("card") : QStringLiteral("truck")};
        QVERIFY(list.placeOffer(kShop.item("Card").url("http://cards.example/1"), words));
        // Created after the first placement, because a matching offer announces itself and would
        // be counted here.
        QSignalSpy placed(&list, &ResultList::rowPlaced);
        QVERIFY(!list.placeOffer(kShop.item("Card again").url("http://cards.example/1"), words));
        QCOMPARE(list.count(), 1);
        QCOMPARE(list.row(0).text, QStringLiteral("Card"));
        QCOMPARE(placed.count(), 0);
    }

    void rowsHoldRewrittenLinks()
    {
        ResultList list;
        // The link has a query with a space in it. Only the start of the stored key is checked
        // below, so the encoding of the rest is left open.
        QVERIFY(list.placeOffer(
            kShop.item("Card").url("http://cards.example/c?id=1 2").vendor("Card Shop").price("2.50"), kCard));
        const ResultRow &row = list.row(0);
        QCOMPARE(row.text, QStringLiteral("Card"));
        QCOMPARE(row.price, QStringLiteral("2.50"));
        QVERIFY(row.key.startsWith(PartnerConfig::clickThrough()));
        QVERIFY(row.tag.startsWith(PartnerConfig::clickThrough()));
        QVERIFY(row.icon);
    }

    // A source's offer opens the shop's own page: no partner rule or click-through touches it,
    // even for a vendor that a partner rule names.
    void sourceLinksStayAsGiven()
    {
        ResultList list;
        const Offer offer = kShop.item("Card").url("https://shop.example/products/card?variant=2").vendor("Barnes & Noble");
        QVERIFY(list.placeOffer(offer, kCard, ResultList::Links::AsGiven));
        const ResultRow &row = list.row(0);
        QCOMPARE(row.key, offer.url);
        QCOMPARE(row.tag, offer.vendorUrl);
        QCOMPARE(row.vendor, offer.vendor);
    }

    // Links are compared with their case. Folding it would make /A and /a equal, and the second
    // offer would be refused.
    void linksDifferingOnlyInCaseAreDifferentRows()
    {
        ResultList list;
        QVERIFY(list.placeOffer(kShop.item("Card").url("http://cards.example/A"), kCard));
        QVERIFY(list.placeOffer(kShop.item("Card").url("http://cards.example/a"), kCard));
        QCOMPARE(list.count(), 2);
    }

    void fieldsFitTheResultsFile_data()
    {
        QTest::addColumn<int>("field"); // in Offer order: item, vendor, price, link, vendor link
        QTest::addColumn<int>("length");
        const int limit = int(ResultsFile::kMaxLineLength);
        QTest::newRow("item at the limit") << 0 << limit;
        QTest::newRow("item one over the limit") << 0 << limit + 1;
        QTest::newRow("vendor one over the limit") << 1 << limit + 1;
        QTest::newRow("price one over the limit") << 2 << limit + 1;
        // The link fits as sent but outgrows the limit once the click-through address is put in
        // front, so the cut has to come after the rewriting.
        QTest::newRow("link at the limit, longer once rewritten") << 3 << limit;
        QTest::newRow("vendor link one over the limit") << 4 << limit + 1;
    }

    // Whatever a service sends, the row it makes can be saved and opened again: every field
    // is cut to the longest line a results file may hold, and a field that fits stays whole.
    void fieldsFitTheResultsFile()
    {
        QFETCH(int, field);
        QFETCH(int, length);
        QStringList texts{QStringLiteral("Card"), QStringLiteral("Card Shop"), QStringLiteral("2.50"),
                          QStringLiteral("http://cards.example/1"), QStringLiteral("http://cards.example/")};
        // Links keep their beginning and are padded to the wanted length: the 22 characters of the
        // offer link get length - 22 times "x". The other fields are replaced whole. An item made
        // of "y" no longer matches "card", but in an empty list the end is row 0 as well.
        texts[field] = field >= 3 ? texts[field] + QString(length - texts[field].size(), QLatin1Char('x'))
                                  : QString(length, QLatin1Char('y'));
        ResultList list;
        QVERIFY(list.placeOffer(Offer{texts[0], texts[1], texts[2], texts[3], texts[4]}, kCard));
        QCOMPARE(list.count(), 1);
        const ResultRow row = list.row(0);
        QVERIFY(row.icon);
        for (const QString *stored : {&row.text, &row.vendor, &row.price, &row.key, &row.tag})
            QVERIFY(stored->size() <= ResultsFile::kMaxLineLength);
        // At the limit left() returns the whole text, so this checks both that a fitting item
        // stays whole and that a longer one loses only its tail.
        if (field == 0)
            QCOMPARE(row.text, texts[0].left(int(ResultsFile::kMaxLineLength)));

        QBuffer file;
        QVERIFY(file.open(QIODevice::ReadWrite));
        ResultsFileError error;
        QVERIFY(saveResults(list.rows(), file, &error));
        // Saving leaves the buffer's position at the end; without going back, opening would find
        // nothing to read.
        QVERIFY(file.seek(0));
        ResultList opened;
        QVERIFY2(openResults(file, opened, &error), qPrintable(error.text()));
        QCOMPARE(opened.count(), 1);
        // Compared with the stored row, not with the offer: fields are cut on placement, and the
        // file must change nothing further.
        const ResultRow &back = opened.row(0);
        QCOMPARE(back.text, row.text);
        QCOMPARE(back.vendor, row.vendor);
        QCOMPARE(back.price, row.price);
        QCOMPARE(back.key, row.key);
        QCOMPARE(back.tag, row.tag);
    }
};

// The tests need no window system, so a QCoreApplication is enough. The moc include must stay
// below, as the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestPlaceOffer)
#include "tst_placeoffer.moc"
