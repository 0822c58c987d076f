/*
 * Checks the path from price text to sorted rows: reading the text under a locale, comparing two
 * prices in a given direction, and reordering a ResultList through sortBy. Each sortBy flips one
 * toggle shared by the columns, so the direction depends on the sorts made before. True means
 * ascending for prices but descending for text; as the toggle starts false, a first sort by price
 * is ascending and a first sort by item descending. Tests that change the default locale put it
 * back before their first check, because a failed check leaves the function at once.
 */
#include "results/resultlist.h"
#include "results/sorting.h"

#include "common/testoffer.h"

#include <QElapsedTimer>
#include <QTest>

namespace {

// Every row of the tests comes from one shop unless a test names the vendor.
const TestOffer kShop = TestOffer().vendor("Shop");

// Builds the expected order for comparison with texts(). The bytes are taken as Latin-1, so names
// given here should be plain ASCII.
QStringList names(std::initializer_list<const char *> list)
{
    QStringList out;
    for (const char *name : list)
        out << QLatin1String(name);
    return out;
}

// Reads the item of each row from top to bottom, so that one comparison covers the whole order.
QStringList texts(const ResultList &list)
{
    QStringList out;
    for (const ResultRow &row : list.rows())
        out << row.text;
    return out;
}

} // namespace

class TestSorting : public QObject
{
    Q_OBJECT

private slots:
    void priceReading_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("text");
        QTest::addColumn<float>("expected");
        const QString us = QStringLiteral("en_US");
        const QString de = QStringLiteral("de_DE");
        const QString blanks27(27, QLatin1Char(' '));

        QTest::newRow("plain decimal") << us << "12.50" << 12.5f;
        QTest::newRow("currency sign and grouping") << us << "$1,299.00" << 1299.0f;
        // In German the point groups digits and the comma starts the decimals, so this is 1299 and
        // not 1.299.
        QTest::newRow("German grouping and decimal comma") << de << "1.299,00" << 1299.0f;
        QTest::newRow("German currency sign after the amount") << de << "1.299,00 \u20ac" << 1299.0f;
        // The sign must belong to the locale: a dollar sign under de_DE makes the whole text
        // unreadable, which gives 0 and not 5.
        QTest::newRow("foreign currency sign unreadable") << de << "$5,00" << 0.0f;
        QTest::newRow("surrounding blanks") << us << "  7 " << 7.0f;
        QTest::newRow("negative") << us << "-3.25" << -3.25f;
        QTest::newRow("sign before currency sign") << us << "-$3.25" << -3.25f;
        QTest::newRow("sign after currency sign") << us << "$-3.25" << -3.25f;
        QTest::newRow("plus sign") << us << "+4" << 4.0f;
        QTest::newRow("empty") << us << "" << 0.0f;
        QTest::newRow("blanks only") << us << "   " << 0.0f;
        QTest::newRow("text") << us << "Call for price" << 0.0f;
        QTest::newRow("currency sign alone") << us << "$" << 0.0f;
        // "12.5" and 27 blanks fill exactly 31 characters, so "junk" is dropped and the blanks
        // left at the end are ignored.
        QTest::newRow("only the first 31 characters count")
            << us << QStringLiteral("12.5") + blanks27 + QStringLiteral("junk") << 12.5f;
        // A 1 and thirty zeros make 31 characters, read as 1e30. If the "x" in place 32 were read
        // as well, the text would be unreadable and give 0.
        QTest::newRow("a number cut at 31 characters")
            << us << QStringLiteral("1") + QString(30, QLatin1Char('0')) + QStringLiteral("x") << 1e30f;
        // The largest float is about 3.4e38, so this value does not fit and gives 0 instead of
        // infinity.
        QTest::newRow("beyond single precision") << us << "1e39" << 0.0f;
        QTest::newRow("infinity is no price") << us << "inf" << 0.0f;
        // A NaN is neither less nor greater than any number, so letting one through would leave a
        // sort without a consistent order.
        QTest::newRow("nan is no price") << us << "nan" << 0.0f;
    }

    void priceReading()
    {
        QFETCH(QString, locale);
        QFETCH(QString, text);
        QFETCH(float, expected);
        // QCOMPARE allows floats a small relative difference, which 1e30 may need; an expected 0
        // still matches only 0.
        QCOMPARE(readPrice(text, QLocale(locale)), expected);
    }

    void readPriceFollowsTheDefaultLocale()
    {
        // A default-constructed QLocale is a copy of the current default, kept here to be
        // restored.
        const QLocale before;
        QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
        const float german = readPrice(QStringLiteral("1.299,50"));
        QLocale::setDefault(before);
        QCOMPARE(german, 1299.5f);
    }

    // A row number past the end or below zero gives 0, the same as a price that cannot be read.
    void itemPriceOfARow()
    {
        ResultList list;
        list.append(kShop.item("a").price("$2.50").url("http://shop.example/a").row());
        const QLocale us(QStringLiteral("en_US"));
        QCOMPARE(GetItemPrice(list, 0, us), 2.5f);
        QCOMPARE(GetItemPrice(list, 1, us), 0.0f);
        QCOMPARE(GetItemPrice(list, -1, us), 0.0f);
    }

    void priceComparison_data()
    {
        QTest::addColumn<float>("first");
        QTest::addColumn<float>("second");
        QTest::addColumn<bool>("toggle");
        QTest::addColumn<int>("expectedSign");
        QTest::newRow("ascending, cheaper first") << 1.0f << 2.0f << true << -1;
        QTest::newRow("ascending, dearer first") << 2.0f << 1.0f << true << 1;
        QTest::newRow("ascending, equal") << 3.5f << 3.5f << true << 0;
        QTest::newRow("descending, cheaper first") << 1.0f << 2.0f << false << 1;
        QTest::newRow("descending, dearer first") << 2.0f << 1.0f << false << -1;
        QTest::newRow("descending, equal") << 3.5f << 3.5f << false << 0;
        // A negative price is below zero, so in ascending order it also comes before the
        // unreadable ones.
        QTest::newRow("negative before zero ascending") << -1.0f << 0.0f << true << -1;
    }

    void priceComparison()
    {
        QFETCH(float, first);
        QFETCH(float, second);
        QFETCH(bool, toggle);
        QFETCH(int, expectedSign);
        const int result = ComparePrices(first, second, toggle);
        // Reduces the result to -1, 0 or 1, so ComparePrices may return any number with the right
        // sign.
        QCOMPARE((result > 0) - (result < 0), expectedSign);
    }

    void unreadablePricesSortWithTheZeros()
    {
        const QLocale before;
        // sortBy takes no locale, so prices are read with the default one; fixing it lets "$2.00"
        // read as 2 on any machine.
        QLocale::setDefault(QLocale(QStringLiteral("en_US")));
        ResultList list;
        list.append(kShop.item("ten").price("10").url("http://shop.example/ten").row());
        list.append(kShop.item("text").price("n/a").url("http://shop.example/text").row());
        list.append(kShop.item("two").price("$2.00").url("http://shop.example/two").row());
        list.append(kShop.item("zero").price("0").url("http://shop.example/zero").row());
        list.append(kShop.item("empty").price(QString()).url("http://shop.example/empty").row());
        ResultSorting sorting(&list);

        sorting.sortBy(ResultSorting::ByPrice); // toggle true: ascending
        const QStringList ascending = texts(list);
        sorting.sortBy(ResultSorting::ByPrice);
        const QStringList descending = texts(list);
        QLocale::setDefault(before);

        // The sort is stable: the three zeros keep the order they had before.
        QCOMPARE(ascending, names({"text", "zero", "empty", "two", "ten"}));
        // Not the ascending list reversed, which would end in empty, zero, text: equal prices
        // compare as 0 in both directions and so keep their order.
        QCOMPARE(descending, names({"ten", "two", "text", "zero", "empty"}));
        QCOMPARE(list.autoSort(), false);
        QCOMPARE(list.sortColumn(), int(ResultList::PriceColumn));
    }

    void textSortsSwitchAutomaticSortingOn()
    {
        ResultList list;
        list.append(kShop.item("banana").vendor("Zed").price("1").url("http://shop.example/banana").row());
        list.append(kShop.item("Apple").vendor("Ann").price("2").url("http://shop.example/Apple").row());
        list.append(kShop.item("cherry").vendor("Max").price("3").url("http://shop.example/cherry").row());
        ResultSorting sorting(&list);

        sorting.sortBy(ResultSorting::ByItem); // toggle true: descending
        QCOMPARE(texts(list), names({"cherry", "banana", "Apple"}));
        QCOMPARE(list.autoSort(), true);
        QCOMPARE(list.sortOrder(), Qt::DescendingOrder);

        sorting.sortBy(ResultSorting::ByVendor); // toggle false: ascending
        // Ordered by Ann, Max, Zed. Ascending items would give Apple, banana, cherry, so this
        // order can only come from the vendors.
        QCOMPARE(texts(list), names({"Apple", "cherry", "banana"}));
        QCOMPARE(list.sortColumn(), int(ResultList::VendorColumn));

        // Automatic sorting stays on: a new row lands in its place.
        list.append(kShop.item("date").vendor("Bob").price("4").url("http://shop.example/date").row());
        // Bob falls between Ann and Max, so the appended row becomes the second.
        QCOMPARE(texts(list), names({"Apple", "date", "cherry", "banana"}));
    }

    void marksFollowTheToggle()
    {
        ResultList list;
        ResultSorting sorting(&list);
        QCOMPARE(sorting.SortToggle(), false);
        QCOMPARE(sorting.markedColumn(), ResultSorting::ByItem);
        QCOMPARE(sorting.ascendingMarked(), true);
        // The argument is the direction wanted: the marked column already ascends, so nothing has
        // to be reversed; asking for descending names that column.
        QCOMPARE(sorting.columnToReverse(true), ResultSorting::NoColumn);
        QCOMPARE(sorting.columnToReverse(false), ResultSorting::ByItem);

        sorting.sortBy(ResultSorting::ByPrice);
        QCOMPARE(sorting.SortToggle(), true);
        QCOMPARE(sorting.markedColumn(), ResultSorting::ByPrice);
        // The toggle has changed, yet the mark still says ascending, because prices read the
        // toggle the other way round from text.
        QCOMPARE(sorting.ascendingMarked(), true);
        QCOMPARE(sorting.columnToReverse(false), ResultSorting::ByPrice);
    }

    void longListSortsByPriceQuickly()
    {
        // A comparison that read both prices each time would still finish; one that made
        // the sort quadratic would not within the test's time.
        ResultList list;
        const int count = 100000;
        for (int i = 0; i < count; ++i) {
            // Scatters the prices without a random generator: i = 126 gives 9977.94 and i = 127
            // gives 57.10. The product stays within int up to i = 271181, which limits how far
            // count can be raised.
            const int cents = (i * 7919) % 1000003;
            const QString item = QString::number(i);
            list.append(kShop.item(item)
                            .price(QString::number(cents / 100.0, 'f', 2))
                            .url(QStringLiteral("http://shop.example/") + item)
                            .row());
        }
        ResultSorting sorting(&list);
        QElapsedTimer timer;
        timer.start();
        sorting.sortBy(ResultSorting::ByPrice);
        // The time is printed and not checked, so a slow machine does not fail here.
        qInfo("sorted %d rows by price in %lld ms", count, timer.elapsed());
        // The same default locale the sort used, so the check reads each price as the sort did.
        const QLocale locale;
        for (int i = 1; i < count; ++i)
            QVERIFY(readPrice(list.row(i - 1).price, locale) <= readPrice(list.row(i).price, locale));
    }
};

QTEST_GUILESS_MAIN(TestSorting)
#include "tst_sorting.moc"
