/*
 * Checks how price texts are read, compared and grouped by currency, and how sorting a ResultList
 * by price, item or vendor behaves. The reading tests mostly name the locale they read in; the
 * sorting tests fill a list from kShop, run ResultSorting over it and compare the row texts in
 * order. ResultSorting carries its toggle from one sortBy call to the next, so the order of calls
 * decides which direction is expected. Where the application's default locale is changed, it is
 * put back before comparing, because a failed QCOMPARE leaves the function at once.
 */
#include "results/resultlist.h"
#include "results/sorting.h"

#include "common/testoffer.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

namespace {

// Every row of the tests comes from one shop unless a test names the vendor.
const TestOffer kShop = TestOffer().vendor("Shop");

QStringList names(std::initializer_list<const char *> list)
{
    QStringList out;
    for (const char *name : list)
        out << QLatin1String(name);
    return out;
}

QStringList texts(const ResultList &list)
{
    QStringList out;
    for (const ResultRow &row : list.rows())
        out << row.text;
    return out;
}

// The items after a first sort by price (ascending: the toggle starts false) and a second
// (descending), the prices read the US way.
struct PriceOrders
{
    QStringList ascending;
    QStringList descending;
};

// Both sorts go through one ResultSorting: a fresh one for the second sort would start from false
// again and give ascending order twice. The texts are copied out in between because the second
// sort reorders the same rows.
PriceOrders sortByPriceTwice(ResultList &list)
{
    // A default-constructed QLocale captures the current default. Without the switch to en_US the
    // results would depend on the machine, since in German, for one, the comma is the decimal
    // sign.
    const QLocale before;
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    ResultSorting sorting(&list);
    PriceOrders orders;
    sorting.sortBy(ResultSorting::ByPrice);
    orders.ascending = texts(list);
    sorting.sortBy(ResultSorting::ByPrice);
    orders.descending = texts(list);
    QLocale::setDefault(before);
    return orders;
}

} // namespace

class TestSorting : public QObject
{
    Q_OBJECT

private slots:
    void priceReading_data()
    {
        // The values in each row below must follow the order and types of these columns. QTest
        // turns a plain string literal into a QString, so literals can fill the text columns.
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("text");
        QTest::addColumn<float>("expected");
        const QString us = QStringLiteral("en_US");
        const QString de = QStringLiteral("de_DE");
        const QString blanks27(27, QLatin1Char(' '));

        QTest::newRow("plain decimal") << us << "12.50" << 12.5f;
        QTest::newRow("currency sign and grouping") << us << "$1,299.00" << 1299.0f;
        QTest::newRow("German grouping and decimal comma") << de << "1.299,00" << 1299.0f;
        QTest::newRow("German currency sign after the amount") << de << "1.299,00 \u20ac" << 1299.0f;
        // The German locale's own sign is the euro, so the dollar sign makes the whole text
        // unreadable and gives 0, although 5,00 alone would read as 5.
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
        QTest::newRow("only the first 31 characters count")
            << us << QStringLiteral("12.5") + blanks27 + QStringLiteral("junk") << 12.5f;
        // The 1 and its thirty zeros fill the 31 characters and the x is cut off, so the text
        // reads as 1e30 instead of failing.
        QTest::newRow("a number cut at 31 characters")
            << us << QStringLiteral("1") + QString(30, QLatin1Char('0')) + QStringLiteral("x") << 1e30f;
        // A float ends near 3.4e38, so this well-formed number cannot be held; it counts as
        // unreadable and gives 0, not infinity.
        QTest::newRow("beyond single precision") << us << "1e39" << 0.0f;
        // Infinity and nan have to become 0 before sorting: nan is neither less than nor equal to
        // anything, which would leave a comparison sort without a consistent order.
        QTest::newRow("infinity is no price") << us << "inf" << 0.0f;
        QTest::newRow("nan is no price") << us << "nan" << 0.0f;
    }

    void priceReading()
    {
        QFETCH(QString, locale);
        QFETCH(QString, text);
        QFETCH(float, expected);
        QCOMPARE(readPrice(text, QLocale(locale)), expected);
    }

    void readPriceFollowsTheDefaultLocale()
    {
        const QLocale before;
        QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
        const float german = readPrice(QStringLiteral("1.299,50"));
        QLocale::setDefault(before);
        QCOMPARE(german, 1299.5f);
    }

    void itemPriceOfARow()
    {
        ResultList list;
        list.append(kShop.item("a").price("$2.50").url("http://shop.example/a").row());
        const QLocale us(QStringLiteral("en_US"));
        QCOMPARE(GetItemPrice(list, 0, us), 2.5f);
        // Row 1 is just past the end. It gives 0 like a negative row, the same value as an
        // unreadable price.
        QCOMPARE(GetItemPrice(list, 1, us), 0.0f);
        QCOMPARE(GetItemPrice(list, -1, us), 0.0f);
    }

    void priceComparison_data()
    {
        QTest::addColumn<float>("first");
        QTest::addColumn<float>("second");
        // True asks for ascending prices. The text sorts use the toggle the other way round, with
        // true for descending.
        QTest::addColumn<bool>("toggle");
        QTest::addColumn<int>("expectedSign");
        QTest::newRow("ascending, cheaper first") << 1.0f << 2.0f << true << -1;
        QTest::newRow("ascending, dearer first") << 2.0f << 1.0f << true << 1;
        QTest::newRow("ascending, equal") << 3.5f << 3.5f << true << 0;
        QTest::newRow("descending, cheaper first") << 1.0f << 2.0f << false << 1;
        QTest::newRow("descending, dearer first") << 2.0f << 1.0f << false << -1;
        QTest::newRow("descending, equal") << 3.5f << 3.5f << false << 0;
        QTest::newRow("negative before zero ascending") << -1.0f << 0.0f << true << -1;
    }

    void priceComparison()
    {
        QFETCH(float, first);
        QFETCH(float, second);
        QFETCH(bool, toggle);
        QFETCH(int, expectedSign);
        const int result = ComparePrices(first, second, toggle);
        // Reduces the result to -1, 0 or 1, so ComparePrices is held to the sign alone. For 2
        // against 1 with the toggle false it must be negative, which puts the dearer price first.
        QCOMPARE((result > 0) - (result < 0), expectedSign);
    }

    void unreadablePricesSortWithTheZeros()
    {
        ResultList list;
        list.append(kShop.item("ten").price("10").url("http://shop.example/ten").row());
        list.append(kShop.item("text").price("n/a").url("http://shop.example/text").row());
        list.append(kShop.item("two").price("$2.00").url("http://shop.example/two").row());
        list.append(kShop.item("zero").price("0").url("http://shop.example/zero").row());
        list.append(kShop.item("empty").price(QString()).url("http://shop.example/empty").row());
        const PriceOrders orders = sortByPriceTwice(list);

        // The sort is stable: the three zeros keep the order they had before.
        QCOMPARE(orders.ascending, names({"text", "zero", "empty", "two", "ten"}));
        // Descending is a stable sort of its own, not the ascending list reversed: a reversal
        // would end in empty, zero, text.
        QCOMPARE(orders.descending, names({"ten", "two", "text", "zero", "empty"}));
        QCOMPARE(list.autoSort(), false);
        QCOMPARE(list.sortColumn(), int(ResultList::PriceColumn));
    }

    void priceKeys_data()
    {
        // A price key pairs a currency with an amount. A text without a valid code falls under
        // USD, whether its amount can be read or not.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("currency");
        QTest::addColumn<float>("amount");
        QTest::newRow("dollar price, no code") << "11.05" << "USD" << 11.05f;
        QTest::newRow("dollar price with its sign") << "$1,299.00" << "USD" << 1299.0f;
        QTest::newRow("pounds") << "11.05 GBP" << "GBP" << 11.05f;
        QTest::newRow("yen, no decimals") << "4399 JPY" << "JPY" << 4399.0f;
        QTest::newRow("an explicit dollar code") << "5.00 USD" << "USD" << 5.0f;
        // The amount in front of a code is read in a plain form without grouping, so 1299.00
        // passes here while 1,299.00 EUR below fails even in a US locale.
        QTest::newRow("a plain amount whatever the locale's grouping") << "1299.00 EUR" << "EUR" << 1299.0f;
        // A code takes three capitals after a single blank. A text that breaks this is read as an
        // uncoded price, which fails too because of the letters in it, so the key becomes USD with
        // 0.
        QTest::newRow("lower-case code is no code") << "11.05 gbp" << "USD" << 0.0f;
        QTest::newRow("two-letter code is no code") << "11.05 GB" << "USD" << 0.0f;
        QTest::newRow("grouped amount is no coded price") << "1,299.00 EUR" << "USD" << 0.0f;
        QTest::newRow("two blanks is no coded price") << "11.05  GBP" << "USD" << 0.0f;
        QTest::newRow("code alone") << " GBP" << "USD" << 0.0f;
        QTest::newRow("unreadable source price keeps its text") << "call us" << "USD" << 0.0f;
    }

    void priceKeys()
    {
        QFETCH(QString, text);
        QFETCH(QString, currency);
        QFETCH(float, amount);
        const PriceKey key = readPriceKey(text, PriceReader(QLocale(QStringLiteral("en_US"))));
        QCOMPARE(key.currency, currency);
        QCOMPARE(key.amount, amount);
    }

    void pricesInSeveralCurrencies_data()
    {
        QTest::addColumn<QStringList>("prices");
        QTest::addColumn<QStringList>("ascending");
        QTest::addColumn<QStringList>("descending");
        QTest::newRow("dollars only, as ever")
            << names({"10", "$2.00", "1,299.00", "0.99"})
            << names({"0.99", "$2.00", "10", "1,299.00"})
            << names({"1,299.00", "10", "$2.00", "0.99"});
        // By number alone 9.99 would fall between 5.00 and 12.00. The currency is compared first,
        // so the pound price follows both in either direction.
        QTest::newRow("pounds never between two dollar prices")
            << names({"12.00", "9.99 GBP", "5.00"})
            << names({"5.00", "12.00", "9.99 GBP"})
            << names({"12.00", "5.00", "9.99 GBP"});
        // Only the amounts turn round when descending; the groups stay at USD, EUR, GBP, JPY, so
        // 7.00 leads both lists although 20.00 EUR is the larger number.
        QTest::newRow("dollars first, the others by code")
            << names({"3.00 JPY", "20.00 EUR", "1.00 GBP", "7.00", "10.00 EUR", "2.00 GBP"})
            << names({"7.00", "10.00 EUR", "20.00 EUR", "1.00 GBP", "2.00 GBP", "3.00 JPY"})
            << names({"7.00", "20.00 EUR", "10.00 EUR", "2.00 GBP", "1.00 GBP", "3.00 JPY"});
        QTest::newRow("an unreadable price sorts with the dollar zeros")
            << names({"4.00 GBP", "call us", "1.00"})
            << names({"call us", "1.00", "4.00 GBP"})
            << names({"1.00", "call us", "4.00 GBP"});
        QTest::newRow("the dollar code is the dollars' group")
            << names({"3.00 USD", "1.00 CAD", "2.00"})
            << names({"2.00", "3.00 USD", "1.00 CAD"})
            << names({"3.00 USD", "2.00", "1.00 CAD"});
    }

    void pricesInSeveralCurrencies()
    {
        QFETCH(QStringList, prices);
        QFETCH(QStringList, ascending);
        QFETCH(QStringList, descending);
        ResultList list;
        // The price also serves as the item and as the end of the url, so the row texts compared
        // below are the prices themselves and the urls differ within one list.
        for (const QString &price : prices)
            list.append(kShop.item(price).price(price).url(QStringLiteral("http://shop.example/") + price).row());
        const PriceOrders orders = sortByPriceTwice(list);
        QCOMPARE(orders.ascending, ascending);
        QCOMPARE(orders.descending, descending);
    }

    void priceHeadingNamesTheDollarOnlyForDollars()
    {
        ResultList list;
        QSignalSpy headings(&list, &QAbstractItemModel::headerDataChanged);
        const auto heading = [&list] {
            return list.headerData(ResultList::PriceColumn, Qt::Horizontal).toString();
        };
        QCOMPARE(heading(), QStringLiteral("Price ($)"));
        list.append(kShop.item("a").price("2.00").url("http://shop.example/a").row());
        list.append(kShop.item("b").price("3.00 USD").url("http://shop.example/b").row());
        QCOMPARE(heading(), QStringLiteral("Price ($)"));
        QCOMPARE(headings.size(), 0);

        // The first price in another currency changes the heading and signals once; the next pound
        // row changes nothing and must stay silent.
        list.append(kShop.item("c").price("9.99 GBP").url("http://shop.example/c").row());
        QCOMPARE(heading(), QStringLiteral("Price"));
        QCOMPARE(headings.size(), 1);
        list.append(kShop.item("d").price("1.99 GBP").url("http://shop.example/d").row());
        QCOMPARE(headings.size(), 1);

        // Back to one currency once the last pound price goes, whichever way it goes.
        list.removeAt(list.indexOfKey(QStringLiteral("http://shop.example/c")));
        QCOMPARE(heading(), QStringLiteral("Price"));
        list.removeAt(list.indexOfKey(QStringLiteral("http://shop.example/d")));
        QCOMPARE(heading(), QStringLiteral("Price ($)"));
        QCOMPARE(headings.size(), 2);

        ResultList opened;
        opened.append(kShop.item("e").price("4.00 EUR").url("http://shop.example/e").row());
        QCOMPARE(opened.headerData(ResultList::PriceColumn, Qt::Horizontal).toString(),
                 QStringLiteral("Price"));
        // A list opened from a file: euros alone are no dollars either.
        list.takeRows(opened);
        QCOMPARE(heading(), QStringLiteral("Price"));
        list.clear();
        QCOMPARE(heading(), QStringLiteral("Price ($)"));
        list.addPlaceholder();
        QCOMPARE(heading(), QStringLiteral("Price ($)"));
    }

    void textSortsSwitchAutomaticSortingOn()
    {
        // The names and vendors sort differently: by item Apple, banana, cherry, but by vendor
        // Apple (Ann), cherry (Max), banana (Zed), so a sort on the wrong column shows.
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
        QCOMPARE(texts(list), names({"Apple", "cherry", "banana"}));
        QCOMPARE(list.sortColumn(), int(ResultList::VendorColumn));

        // Automatic sorting stays on: a new row lands in its place.
        list.append(kShop.item("date").vendor("Bob").price("4").url("http://shop.example/date").row());
        QCOMPARE(texts(list), names({"Apple", "date", "cherry", "banana"}));
    }

    void marksFollowTheToggle()
    {
        ResultList list;
        ResultSorting sorting(&list);
        QCOMPARE(sorting.SortToggle(), false);
        QCOMPARE(sorting.markedColumn(), ResultSorting::ByItem);
        QCOMPARE(sorting.ascendingMarked(), true);
        // Ascending is marked, so asking for true finds nothing to reverse, while asking for false
        // returns the marked column.
        QCOMPARE(sorting.columnToReverse(true), ResultSorting::NoColumn);
        QCOMPARE(sorting.columnToReverse(false), ResultSorting::ByItem);

        sorting.sortBy(ResultSorting::ByPrice);
        QCOMPARE(sorting.SortToggle(), true);
        QCOMPARE(sorting.markedColumn(), ResultSorting::ByPrice);
        // The toggle is now true, yet ascending is marked as it was with false on the item column.
        // The mark therefore has to be worked out from the column and the toggle together.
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
            // Scatters the prices the same way on each run: 126 gives 997794 cents and 127 wraps
            // round to 5710. The largest product, 99999 * 7919, is about 792 million and fits an
            // int.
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
        qInfo("sorted %d rows by price in %lld ms", count, timer.elapsed());
        // If no neighbours are out of order the whole list is sorted, so one pass is enough.
        const QLocale locale;
        for (int i = 1; i < count; ++i)
            QVERIFY(readPrice(list.row(i - 1).price, locale) <= readPrice(list.row(i).price, locale));
    }
};

// The list is used as a model without a view, so no GUI application is needed. The Q_OBJECT class
// sits in a .cpp, hence the moc output included after it.
QTEST_GUILESS_MAIN(TestSorting)
#include "tst_sorting.moc"
