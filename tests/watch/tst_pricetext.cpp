/*
 * Checks the conversions between price texts and whole numbers of a currency's smallest unit, in
 * both directions. Most checks come in pairs: Qt Test runs the slot ending in _data to fill a
 * table, then runs its namesake once for every row. QFETCH finds a column by name and type, so the
 * addColumn calls and the fetches must change together. The functions tested get all their input
 * as arguments, and the slots share no state, so neither slots nor rows depend on their order.
 */
#include "watch/pricetext.h"

#include <QTest>

// An amount with no number is -1 here, so that the table stays one column.
class TestPriceText : public QObject
{
    Q_OBJECT

private slots:
    void readsPrices_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("cents");
        QTest::newRow("dollars and cents") << QStringLiteral("19.99") << qint64(1999);
        QTest::newRow("sign and thousands") << QStringLiteral("$1,299.00") << qint64(129900);
        QTest::newRow("whole dollars") << QStringLiteral("5") << qint64(500);
        // A single decimal counts tenths: "4.5" is 450 cents, not 405.
        QTest::newRow("one decimal") << QStringLiteral("4.5") << qint64(450);
        QTest::newRow("spaces around") << QStringLiteral("  $ 12.30 ") << qint64(1230);
        QTest::newRow("millions") << QStringLiteral("$1,000,000") << qint64(100000000);
        // Zero is an amount of its own and must stay distinct from no amount, which the table
        // shows as -1.
        QTest::newRow("zero") << QStringLiteral("0.00") << qint64(0);
        QTest::newRow("words") << QStringLiteral("Call for price") << qint64(-1);
        QTest::newRow("empty") << QString() << qint64(-1);
        QTest::newRow("two points") << QStringLiteral("1.2.3") << qint64(-1);
        QTest::newRow("negative") << QStringLiteral("-4.00") << qint64(-1);
        // A third decimal is refused, neither rounded to 200 nor cut to 199.
        QTest::newRow("three decimals") << QStringLiteral("1.999") << qint64(-1);
        // A comma may only part groups of three digits, so "12,99" is read neither as 1299 dollars
        // nor as 12.99.
        QTest::newRow("misplaced comma") << QStringLiteral("12,99") << qint64(-1);
        QTest::newRow("other currency") << QStringLiteral("EUR 5") << qint64(-1);
        // Twenty digits exceed what a qint64 holds (about 9.2 * 10^18), so the reader has to
        // refuse them and not return a wrapped number.
        QTest::newRow("too many digits") << QStringLiteral("99999999999999999999") << qint64(-1);
        QTest::newRow("sign alone") << QStringLiteral("$") << qint64(-1);
    }
    void readsPrices()
    {
        QFETCH(QString, text);
        QFETCH(qint64, cents);
        // -1 can stand for no value because a negative text such as "-4.00" gives no amount
        // either, so no readable price collides with it.
        QCOMPARE(priceCents(text).value_or(-1), cents);
    }

    void writesCents_data()
    {
        QTest::addColumn<qint64>("cents");
        QTest::addColumn<QString>("text");
        QTest::newRow("thousand") << qint64(129900) << QStringLiteral("1299.00");
        // Both parts are padded: 5 cents need the leading "0" and a two-digit "05".
        QTest::newRow("small") << qint64(5) << QStringLiteral("0.05");
        // The minus sign belongs to the whole amount. Plain division of -150 by 100 gives -1 and a
        // remainder of -50, so the remainder must lose its sign before it is written.
        QTest::newRow("negative change") << qint64(-150) << QStringLiteral("-1.50");
    }
    void writesCents()
    {
        QFETCH(qint64, cents);
        QFETCH(QString, text);
        QCOMPARE(centsText(cents), text);
    }

    void writesDollars()
    {
        QCOMPARE(dollarText(238), QStringLiteral("$2.38"));
    }

    // Stored and received texts, and a target as a person types it, as amount and currency;
    // "-" in the currency column: no amount.
    void readsPricesWithTheirCurrency_data()
    {
        QTest::addColumn<bool>("target"); // read as readTargetPrice() does
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("cents");
        QTest::addColumn<QString>("currency");
        QTest::addColumn<bool>("named");
        QTest::newRow("a service's dollars") << false << QStringLiteral("$7.59") << qint64(759) << QStringLiteral("USD") << true;
        QTest::newRow("a source's pounds") << false << QStringLiteral("11.05 GBP") << qint64(1105) << QStringLiteral("GBP") << true;
        // Yen have no decimals, so 4399 stays 4399 and is not multiplied by 100.
        QTest::newRow("a source's yen") << false << QStringLiteral("4399 JPY") << qint64(4399) << QStringLiteral("JPY") << true;
        QTest::newRow("a shop's text kept") << false << QStringLiteral("From 5 GBP") << qint64(-1) << QStringLiteral("-") << false;
        // With no currency given, the amount is taken as dollars but reported as not named; the
        // last column is what tells this row from "$20".
        QTest::newRow("target: a bare amount") << true << QStringLiteral("20") << qint64(2000) << QStringLiteral("USD") << false;
        QTest::newRow("target: dollars") << true << QStringLiteral("$19.99") << qint64(1999) << QStringLiteral("USD") << true;
        QTest::newRow("target: pounds, any case") << true << QStringLiteral("20 gbp") << qint64(2000) << QStringLiteral("GBP") << true;
        QTest::newRow("target: yen") << true << QStringLiteral("1500 JPY") << qint64(1500) << QStringLiteral("JPY") << true;
        QTest::newRow("target: dollars named twice") << true << QStringLiteral("$20 GBP") << qint64(-1) << QStringLiteral("-") << false;
        QTest::newRow("target: words") << true << QStringLiteral("cheap") << qint64(-1) << QStringLiteral("-") << false;
        // An unknown word after the number voids the whole text; it does not fall back to a bare
        // 20.
        QTest::newRow("target: no currency code") << true << QStringLiteral("20 POUNDS") << qint64(-1) << QStringLiteral("-") << false;
    }
    void readsPricesWithTheirCurrency()
    {
        QFETCH(bool, target);
        QFETCH(QString, text);
        QFETCH(qint64, cents);
        QFETCH(QString, currency);
        QFETCH(bool, named);
        bool wasNamed = false;
        const std::optional<PriceAmount> amount = target ? readTargetPrice(text, &wasNamed) : readPrice(text);
        QCOMPARE(amount ? amount->cents : -1, cents);
        QCOMPARE(amount ? amount->currency : QStringLiteral("-"), currency);
        // Only readTargetPrice() is handed the flag. After readPrice() it is still false, while
        // rows such as "$7.59" hold true in that column, so comparing it there would fail them.
        if (target)
            QCOMPARE(wasNamed, named);
    }

    // A bare target is in the watch's own currency once it has one, with that currency's
    // decimals; a named one in the currency it names.
    void readsATargetInTheWatchsCurrency_data()
    {
        QTest::addColumn<QString>("own");
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("cents");
        QTest::addColumn<QString>("currency");
        QTest::newRow("yen, bare") << QStringLiteral("JPY") << QStringLiteral("20") << qint64(20) << QStringLiteral("JPY");
        // Dinars have three decimals, so "1.5" is 1.500, or 1500 of the smallest unit.
        QTest::newRow("dinars, bare") << QStringLiteral("KWD") << QStringLiteral("1.5") << qint64(1500)
                                      << QStringLiteral("KWD");
        QTest::newRow("pounds, bare") << QStringLiteral("GBP") << QStringLiteral("19.99") << qint64(1999)
                                      << QStringLiteral("GBP");
        // The currency in the text wins over the watch's own, and its decimals go with it: "$20"
        // is 2000 cents even on a yen watch.
        QTest::newRow("yen watch, dollars named") << QStringLiteral("JPY") << QStringLiteral("$20") << qint64(2000)
                                                  << QStringLiteral("USD");
        QTest::newRow("yen watch, pounds named") << QStringLiteral("JPY") << QStringLiteral("20 GBP") << qint64(2000)
                                                 << QStringLiteral("GBP");
        QTest::newRow("no currency yet") << QString() << QStringLiteral("20") << qint64(2000) << QStringLiteral("USD");
    }
    void readsATargetInTheWatchsCurrency()
    {
        QFETCH(QString, own);
        QFETCH(QString, text);
        QFETCH(qint64, cents);
        QFETCH(QString, currency);
        bool named = false;
        const std::optional<PriceAmount> amount = readTargetPrice(text, &named, own);
        // QVERIFY leaves the test function on failure, so the lines below never dereference an
        // empty optional.
        QVERIFY(amount);
        QCOMPARE(amount->cents, cents);
        QCOMPARE(amount->currency, currency);
    }

    // A bare target read before the watch had a currency, once it has one.
    void givesABareTargetItsCurrencysDecimals_data()
    {
        QTest::addColumn<qint64>("twoDecimals");
        QTest::addColumn<QString>("currency");
        QTest::addColumn<qint64>("minor");
        QTest::newRow("dollars as they are") << qint64(1999) << QStringLiteral("USD") << qint64(1999);
        QTest::newRow("yen: 20") << qint64(2000) << QStringLiteral("JPY") << qint64(20);
        // The input counts hundredths, and yen keep none of them, so the amount is rounded to the
        // nearest unit: 2049 goes down to 20, and the half in the next row, 2050, goes up to 21.
        QTest::newRow("yen: 20.49 is 20") << qint64(2049) << QStringLiteral("JPY") << qint64(20);
        QTest::newRow("yen: 20.50 is 21") << qint64(2050) << QStringLiteral("JPY") << qint64(21);
        // Going from two decimals to three multiplies by ten: 2000 hundredths become 20000
        // thousandths, still 20 dinars.
        QTest::newRow("dinars: 20") << qint64(2000) << QStringLiteral("KWD") << qint64(20000);
    }
    void givesABareTargetItsCurrencysDecimals()
    {
        QFETCH(qint64, twoDecimals);
        QFETCH(QString, currency);
        QFETCH(qint64, minor);
        QCOMPARE(bareTargetIn(twoDecimals, currency), minor);
    }

    void writesMoney_data()
    {
        QTest::addColumn<qint64>("cents");
        QTest::addColumn<QString>("currency");
        QTest::addColumn<QString>("text");
        // Dollars carry their sign in front; the other currencies here put their code behind the
        // number.
        QTest::newRow("dollars") << qint64(238) << QStringLiteral("USD") << QStringLiteral("$2.38");
        QTest::newRow("pounds") << qint64(1105) << QStringLiteral("GBP") << QStringLiteral("11.05 GBP");
        QTest::newRow("yen") << qint64(4399) << QStringLiteral("JPY") << QStringLiteral("4399 JPY");
        // Without a currency the amount is written with two decimals and no sign or code, so it
        // does not pass for dollars.
        QTest::newRow("not known yet") << qint64(2000) << QString() << QStringLiteral("20.00");
    }

    void writesBareAmounts_data()
    {
        QTest::addColumn<qint64>("minor");
        QTest::addColumn<QString>("currency");
        QTest::addColumn<QString>("text");
        QTest::newRow("dollars") << qint64(2000) << QStringLiteral("USD") << QStringLiteral("20.00");
        // The currency sets only the number of decimals here; unlike moneyText(), the result does
        // not name it.
        QTest::newRow("yen") << qint64(20) << QStringLiteral("JPY") << QStringLiteral("20");
        QTest::newRow("not known yet") << qint64(2000) << QString() << QStringLiteral("20.00");
    }
    void writesBareAmounts()
    {
        QFETCH(qint64, minor);
        QFETCH(QString, currency);
        QFETCH(QString, text);
        QCOMPARE(amountText(minor, currency), text);
    }
    void writesMoney()
    {
        QFETCH(qint64, cents);
        QFETCH(QString, currency);
        QFETCH(QString, text);
        QCOMPARE(moneyText(cents, currency), text);
    }
};

// Supplies main() with a QCoreApplication, so the tests need no display. The moc include after it
// is required because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestPriceText)
#include "tst_pricetext.moc"
