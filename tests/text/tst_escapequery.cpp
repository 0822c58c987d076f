/*
 * Runs EscapeQuery over a table of texts and compares each result with the exact string expected.
 * Qt Test pairs escape_data() with escape() by name and calls escape() once for every row, so a
 * new case needs only a new row.
 */
#include "text/escapequery.h"

#include <QTest>

class TestEscapeQuery : public QObject
{
    Q_OBJECT

private slots:
    void escape_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("space becomes plus") << "digital camera" << "digital+camera";
        QTest::newRow("plus escaped") << "a+b primer" << "a%2Bb+primer";
        QTest::newRow("percent kept") << "50% off" << "50%+off";
        QTest::newRow("ampersand, last word included") << "rock & roll" << "rock+%26+roll";
        QTest::newRow("near the end of a grown text") << "a&b c" << "a%26b+c";
        QTest::newRow("tab") << "\t" << "%09";
        // Text up to and including the first question mark stays as it is. After it the space
        // becomes a plus, and = and & become %3D and %26.
        QTest::newRow("only after the first question mark") << "find?q=red shoes&n=2" << "find?q%3Dred+shoes%26n%3D2";
        QTest::newRow("e acute is 233") << QString(QChar(0xE9)) << "%E9";
        QTest::newRow("euro sign has its single-byte code") << QString(QChar(0x20AC)) << "%80";
        QTest::newRow("no single-byte form") << QString(QChar(0x4E2D)) << "%3F";
        QTest::newRow("equals, semicolon, underscore, tilde") << "=;_~" << "%3D%3B%5F%7E";
        QTest::newRow("existing escape passes") << "a%2Fb" << "a%2Fb";
        QTest::newRow("ends in its question mark") << "http://x.example/?" << "http://x.example/?";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("whole link without question mark") << "http://a.b/c" << "http%3A%2F%2Fa%2Eb%2Fc";
    }

    void escape()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        // The argument is changed in place, so input holds the result from here on.
        EscapeQuery(input);
        QCOMPARE(input, expected);
    }
};

QTEST_GUILESS_MAIN(TestEscapeQuery)
#include "tst_escapequery.moc"
