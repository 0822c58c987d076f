#include "providers/pagetext.h"

#include <QTest>

class TestPageText : public QObject
{
    Q_OBJECT

private slots:
    void encodeQuery_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("space after ? becomes plus") << QByteArray("/s?q=red shoes") << QByteArray("/s?q=red+shoes");
        QTest::newRow("semicolon and underscore") << QByteArray("/a?index_name=prod;x=1") << QByteArray("/a?index%5Fname=prod%3Bx=1");
        QTest::newRow("+ & = % letters digits stay") << QByteArray("/p?a=1&b=c+d%2F") << QByteArray("/p?a=1&b=c+d%2F");
        QTest::newRow("no ? starts at the first character") << QByteArray("/cgi-bin/x y") << QByteArray("%2Fcgi%2Dbin%2Fx+y");
        QTest::newRow("tab, 233, tilde") << QByteArray("?\t\xE9~") << QByteArray("?%09%E9%7E");
        QTest::newRow("second ? is escaped") << QByteArray("/a?b?c") << QByteArray("/a?b%3Fc");
    }

    void encodeQuery()
    {
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, expected);
        PageText::EncodeQuery(path);
        QCOMPARE(path, expected);
    }

    void cleanText_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("link");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("tab, accent, line break") << QByteArray("\tCaf\xE9 Noir\r\n") << false << QByteArray("Caf  Noir");
        QTest::newRow("braces bar tilde become spaces") << QByteArray("a{b|c}d~e") << false << QByteArray("a b c d e");
        QTest::newRow("runs of spaces inside stay") << QByteArray("  a   b  ") << false << QByteArray("a   b");
        QTest::newRow("link keeps tilde and braces") << QByteArray(" http://x.example/~me/{a|b} ") << true
                                                      << QByteArray("http://x.example/~me/{a|b}");
        QTest::newRow("link still loses controls and 8-bit") << QByteArray("http://x\t\xE9y") << true << QByteArray("http://x  y");
        QTest::newRow("empty") << QByteArray() << false << QByteArray();
    }

    void cleanText()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, link);
        QFETCH(QByteArray, expected);
        PageText::CleanText(text, link);
        QCOMPARE(text, expected);
    }

    void properCase_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("words") << QByteArray("RED fire TRUCK") << QByteArray("Red Fire Truck");
        QTest::newRow("double space") << QByteArray("a  b") << QByteArray("A  B");
        QTest::newRow("digits first") << QByteArray("4WD jeep") << QByteArray("4wd Jeep");
    }

    void properCase()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, expected);
        QCOMPARE(PageText::properCase(text), expected);
    }

    void find_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("marker");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("expected");
        QTest::newRow("case ignored, 1-based") << QByteArray("abcMORE") << QByteArray("more") << 1 << 4;
        QTest::newRow("from includes its position") << QByteArray("xx<A") << QByteArray("<a") << 3 << 3;
        QTest::newRow("after the only match") << QByteArray("xx<A") << QByteArray("<a") << 4 << 0;
        QTest::newRow("absent") << QByteArray("abc") << QByteArray("d") << 1 << 0;
        QTest::newRow("from zero fails") << QByteArray("abc") << QByteArray("a") << 0 << 0;
        QTest::newRow("from past the end") << QByteArray("abc") << QByteArray("c") << 9 << 0;
    }

    void find()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, marker);
        QFETCH(int, from);
        QFETCH(int, expected);
        QCOMPARE(PageText::find(text, marker, from), expected);
    }
};

QTEST_GUILESS_MAIN(TestPageText)
#include "tst_pagetext.moc"
