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
    // The remembering search answers exactly like find() and findExact(), whatever the
    // pieces the page arrives in and whether the start position stays, moves on or goes back.
    void pageSearchMatchesFind_data()
    {
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<QByteArray>("marker");
        QTest::addColumn<bool>("exact");
        QTest::addColumn<int>("piece");

        const QByteArray items = QByteArray("<DT>one $1</DD><dt>two $2</DD>").repeated(6)
            + "<!--Search Item End--> nav_foot_front.gif";
        QTest::newRow("marker straddling the pieces' ends")
            << items << QByteArray("nav_foot_front.gif") << false << 5;
        QTest::newRow("marker found many times, any case") << items << QByteArray("<dt>") << false << 7;
        QTest::newRow("exact case only") << items << QByteArray("<DT>") << true << 3;
        QTest::newRow("one-character marker") << items << QByteArray("$") << false << 1;
        QTest::newRow("absent marker") << items << QByteArray("No Items Found.") << false << 11;
        QTest::newRow("whole page at once") << items << QByteArray("</dd>") << false << 1000;
    }

    void pageSearchMatchesFind()
    {
        QFETCH(QByteArray, page);
        QFETCH(QByteArray, marker);
        QFETCH(bool, exact);
        QFETCH(int, piece);

        PageText::PageSearch search;
        const auto both = [&](const QByteArray &text, int from) {
            const int expected = exact ? PageText::findExact(text, marker, from)
                                       : PageText::find(text, marker, from);
            const int actual = exact ? search.findExact(text, marker, from)
                                     : search.find(text, marker, from);
            QCOMPARE(actual, expected);
        };
        QByteArray text;
        int moving = 1;
        for (qsizetype at = 0; at < page.size(); at += piece) {
            text.append(page.mid(at, piece));
            for (int repeat = 0; repeat < 2; ++repeat) {
                both(text, 1);
                both(text, moving);
                both(text, moving + 3);
            }
            both(text, 0);
            both(text, int(text.size()) + 1);
            moving += 4;
        }
        for (int from = 1; from <= text.size() + 1; ++from)
            both(text, from);
        for (int from = int(text.size()) + 1; from >= 0; from -= 5)
            both(text, from);
    }

    void pageSearchTakesAShorterPageAsNew()
    {
        PageText::PageSearch search;
        QCOMPARE(search.find(QByteArray("xxxxxxxx MORE"), "more"), 10);
        QCOMPARE(search.find(QByteArray("xx MORE"), "more"), 4);
        QCOMPARE(search.find(QByteArray("xxxxxx"), "more"), 0);
        search.reset();
        QCOMPARE(search.find(QByteArray("more xxxxxx"), "more"), 1);
    }
};

QTEST_GUILESS_MAIN(TestPageText)
#include "tst_pagetext.moc"
