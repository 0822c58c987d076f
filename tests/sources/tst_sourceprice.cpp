/*
 * Checks the two directions of price text: a shop's wording is turned into the form used in lists,
 * and that form is read back as an amount in minor units with a currency. Writing is lenient,
 * since shops use many separators, symbols and words, and text it cannot interpret is kept.
 * Reading is strict and accepts nothing but the exact form that is written, so a readable price
 * must give the same text when written again.
 */
#include "sources/sourceprice.h"

#include <QTest>

// The tests hold no state; the rows feed the static calls directly. The two tables are meant to
// agree on the form: dollars without a code, other currencies with a space and their code.
class TestSourcePrice : public QObject
{
    Q_OBJECT

private slots:
    // minorDigits says how many of the last digits are decimals, as for shops that send cents.
    // Zero means the text is read as written, with its own separators.
    void listsShopPrices_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("currency");
        QTest::addColumn<int>("minorDigits");
        QTest::addColumn<QString>("listed");
        QTest::newRow("plain dollars") << QStringLiteral("11.05") << QStringLiteral("USD") << 0 << QStringLiteral("11.05");
        QTest::newRow("pounds get their code") << QStringLiteral("£11.05") << QStringLiteral("GBP") << 0 << QStringLiteral("11.05 GBP");
        QTest::newRow("comma thousands") << QStringLiteral("$1,299.00") << QStringLiteral("USD") << 0 << QStringLiteral("1299.00");
        QTest::newRow("point thousands, comma decimals") << QStringLiteral("1.299,00 €") << QStringLiteral("EUR") << 0 << QStringLiteral("1299.00 EUR");
        QTest::newRow("space thousands") << QStringLiteral("1 299,5") << QStringLiteral("eur") << 0 << QStringLiteral("1299.50 EUR");
        // A single point is ambiguous. Followed by three digits it groups thousands, so 1.299 is
        // 1299.00, while 7.5 and 11.05 are read as decimals.
        QTest::newRow("three digits after a point are thousands") << QStringLiteral("1.299") << QStringLiteral("USD") << 0 << QStringLiteral("1299.00");
        QTest::newRow("whole amount") << QStringLiteral("5") << QStringLiteral("USD") << 0 << QStringLiteral("5.00");
        // The first amount is taken and the rest of the text ignored.
        QTest::newRow("range gives its low end") << QStringLiteral("$10.00 - $20.00") << QStringLiteral("USD") << 0 << QStringLiteral("10.00");
        QTest::newRow("words around") << QStringLiteral("From $7.5 each") << QStringLiteral("USD") << 0 << QStringLiteral("7.50");
        QTest::newRow("yen has no decimals") << QStringLiteral("¥4,399") << QStringLiteral("JPY") << 0 << QStringLiteral("4399 JPY");
        // Yen has no minor unit, so 4398.60 is rounded to the nearest whole yen and not cut to
        // 4398.
        QTest::newRow("yen decimals rounded") << QStringLiteral("4398.60") << QStringLiteral("JPY") << 0 << QStringLiteral("4399 JPY");
        QTest::newRow("dinar has three") << QStringLiteral("12.5") << QStringLiteral("KWD") << 0 << QStringLiteral("12.500 KWD");
        // With two minor digits, 1105 is 11.05. The next row shows the padding needed for short
        // numbers: 5 becomes 0.05.
        QTest::newRow("minor units") << QStringLiteral("1105") << QStringLiteral("GBP") << 2 << QStringLiteral("11.05 GBP");
        QTest::newRow("minor units, small") << QStringLiteral("5") << QStringLiteral("USD") << 2 << QStringLiteral("0.05");
        QTest::newRow("minor units of yen") << QStringLiteral("4399") << QStringLiteral("JPY") << 0 << QStringLiteral("4399 JPY");
        QTest::newRow("leading zeros") << QStringLiteral("000012.30") << QStringLiteral("USD") << 0 << QStringLiteral("12.30");
        QTest::newRow("no currency means USD") << QStringLiteral("3.10") << QString() << 0 << QStringLiteral("3.10");
        // There is no number to read, so the words are kept, with the ends trimmed and runs of
        // spaces reduced to one.
        QTest::newRow("words are kept") << QStringLiteral("  Call   for price ") << QStringLiteral("USD") << 0 << QStringLiteral("Call for price");
        QTest::newRow("empty stays empty") << QString() << QStringLiteral("USD") << 0 << QString();
        // The amount itself could be read, but without a valid code it would be listed in an
        // unknown currency, so the shop's text stays as it is.
        QTest::newRow("a currency that is no code keeps the text") << QStringLiteral("1.299,00") << QStringLiteral("€") << 0 << QStringLiteral("1.299,00");
        QTest::newRow("a control character inside a code keeps the text") << QStringLiteral("11.05") << QStringLiteral("G\u001bBP") << 0 << QStringLiteral("11.05");
        QTest::newRow("a currency of words keeps the text") << QStringLiteral("9.00") << QStringLiteral("US dollars") << 0 << QStringLiteral("9.00");
        // These 15 digits are a fine number by themselves, but cents add two more, and the limit
        // applies to the result.
        QTest::newRow("too many digits once in cents kept") << QStringLiteral("333333333333333") << QStringLiteral("USD") << 0 << QStringLiteral("333333333333333");
        QTest::newRow("too many digits kept") << QStringLiteral("99999999999999999999") << QStringLiteral("USD") << 0 << QStringLiteral("99999999999999999999");
    }
    void listsShopPrices()
    {
        QFETCH(QString, text);
        QFETCH(QString, currency);
        QFETCH(int, minorDigits);
        QFETCH(QString, listed);
        QCOMPARE(SourcePrice::listPrice(text, currency, minorDigits), listed);
    }

    // For unreadable rows the last two columns are just fillers, which the test does not look at.
    void readsListPrices_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<qint64>("minor");
        QTest::addColumn<QString>("currency");
        QTest::newRow("dollars") << QStringLiteral("1299.00") << true << qint64(129900) << QStringLiteral("USD");
        QTest::newRow("pounds") << QStringLiteral("11.05 GBP") << true << qint64(1105) << QStringLiteral("GBP");
        QTest::newRow("yen") << QStringLiteral("4399 JPY") << true << qint64(4399) << QStringLiteral("JPY");
        // A dinar has three decimals, so 1.250 is 1250 minor units. The point is a decimal point
        // here, unlike in a shop's text.
        QTest::newRow("dinar") << QStringLiteral("1.250 KWD") << true << qint64(1250) << QStringLiteral("KWD");
        // Dollars are written without a code, so this text cannot come from priceText and is
        // refused.
        QTest::newRow("USD is never written") << QStringLiteral("1.00 USD") << false << qint64(0) << QString();
        QTest::newRow("wrong decimals") << QStringLiteral("11.5 GBP") << false << qint64(0) << QString();
        QTest::newRow("a kept shop text") << QStringLiteral("Call for price") << false << qint64(0) << QString();
        QTest::newRow("grouping") << QStringLiteral("1,299.00") << false << qint64(0) << QString();
        QTest::newRow("lower-case code") << QStringLiteral("11.05 gbp") << false << qint64(0) << QString();
        QTest::newRow("empty") << QString() << false << qint64(0) << QString();
    }
    void readsListPrices()
    {
        QFETCH(QString, text);
        QFETCH(bool, readable);
        QFETCH(qint64, minor);
        QFETCH(QString, currency);
        const std::optional<SourcePrice::Amount> amount = SourcePrice::readListPrice(text);
        QCOMPARE(amount.has_value(), readable);
        // Unreadable rows end here. The comparison above has already checked that this was
        // expected, and there is no amount to look into.
        if (!amount)
            return;
        QCOMPARE(amount->minor, minor);
        QCOMPARE(amount->currency, currency);
        // What reads back writes the same text.
        QCOMPARE(SourcePrice::priceText(*amount), text);
    }
};

QTEST_GUILESS_MAIN(TestSourcePrice)
#include "tst_sourceprice.moc"
