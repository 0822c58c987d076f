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
        QTest::newRow("one decimal") << QStringLiteral("4.5") << qint64(450);
        QTest::newRow("spaces around") << QStringLiteral("  $ 12.30 ") << qint64(1230);
        QTest::newRow("millions") << QStringLiteral("$1,000,000") << qint64(100000000);
        QTest::newRow("zero") << QStringLiteral("0.00") << qint64(0);
        QTest::newRow("words") << QStringLiteral("Call for price") << qint64(-1);
        QTest::newRow("empty") << QString() << qint64(-1);
        QTest::newRow("two points") << QStringLiteral("1.2.3") << qint64(-1);
        QTest::newRow("negative") << QStringLiteral("-4.00") << qint64(-1);
        QTest::newRow("three decimals") << QStringLiteral("1.999") << qint64(-1);
        QTest::newRow("misplaced comma") << QStringLiteral("12,99") << qint64(-1);
        QTest::newRow("other currency") << QStringLiteral("EUR 5") << qint64(-1);
        QTest::newRow("too many digits") << QStringLiteral("99999999999999999999") << qint64(-1);
        QTest::newRow("sign alone") << QStringLiteral("$") << qint64(-1);
    }
    void readsPrices()
    {
        QFETCH(QString, text);
        QFETCH(qint64, cents);
        QCOMPARE(priceCents(text).value_or(-1), cents);
    }

    void writesCents_data()
    {
        QTest::addColumn<qint64>("cents");
        QTest::addColumn<QString>("text");
        QTest::newRow("thousand") << qint64(129900) << QStringLiteral("1299.00");
        QTest::newRow("small") << qint64(5) << QStringLiteral("0.05");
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
};

QTEST_GUILESS_MAIN(TestPriceText)
#include "tst_pricetext.moc"
