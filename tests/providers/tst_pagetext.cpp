/*
 * Checks the PageText helpers that escape a query, clean and recase page text, and look for
 * markers. The first tests compare against tables of byte strings; EncodeQuery() and CleanText()
 * change their argument in place, properCase() returns a new value. The search is then checked in
 * two steps: find() against a plain scan written here, and PageSearch, which remembers between
 * calls, against find() and findExact(). Positions count from 1 throughout and 0 means not found.
 */
#include "providers/pagetext.h"

#include <QTest>

#include <algorithm>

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
        // "%" has to stay as it is: a query that is already escaped would otherwise be escaped
        // twice, "%2F" becoming "%252F".
        QTest::newRow("+ & = % letters digits stay") << QByteArray("/p?a=1&b=c+d%2F") << QByteArray("/p?a=1&b=c+d%2F");
        QTest::newRow("no ? starts at the first character") << QByteArray("/cgi-bin/x y") << QByteArray("%2Fcgi%2Dbin%2Fx+y");
        // Each byte is escaped by itself as two capital hex digits: the single byte 233 gives
        // "%E9", with no conversion to UTF-8, which would make two escapes of it.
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
        // Each unwanted byte is replaced by one space, and only the ends are trimmed. The accent
        // and the space after it thus leave two spaces in "Caf  Noir", while the tab and the line
        // break disappear.
        QTest::newRow("tab, accent, line break") << QByteArray("\tCaf\xE9 Noir\r\n") << false << QByteArray("Caf  Noir");
        QTest::newRow("braces bar tilde become spaces") << QByteArray("a{b|c}d~e") << false << QByteArray("a b c d e");
        QTest::newRow("runs of spaces inside stay") << QByteArray("  a   b  ") << false << QByteArray("a   b");
        // Tilde and braces can be part of an address, so turning them into spaces would break the
        // link; the spaces around it still go.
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
        // The digit takes the first place in the word, so the letters after it count as later ones
        // and become small.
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
        // The start position itself is searched: a match at 3 is found from 3. To go past a match,
        // a caller has to start at least one further on, as the next row does.
        QTest::newRow("from includes its position") << QByteArray("xx<A") << QByteArray("<a") << 3 << 3;
        QTest::newRow("after the only match") << QByteArray("xx<A") << QByteArray("<a") << 4 << 0;
        QTest::newRow("absent") << QByteArray("abc") << QByteArray("d") << 1 << 0;
        // The text does begin with the marker, yet the answer is 0. A failed search's result
        // passed on as the next start fails again instead of starting over at the top of the page.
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
    // find() jumps from one possible first character to the next a block of the page at a
    // time; wherever the marker and its look-alikes fall against those blocks, it answers
    // as a plain scan of every position does.
    void findMatchesPlainScan_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("marker");

        // Overwrites bytes at offsets counted from 0, so a piece at 900 is answered as 901. Pieces
        // are as long as what they replace and keep the text at 1100 bytes; they go in one after
        // another, and a later one wins where two overlap.
        const auto at = [](QByteArray text, const QList<QPair<int, QByteArray>> &pieces) {
            for (const auto &piece : pieces)
                text.replace(piece.first, piece.second.size(), piece.second);
            return text;
        };
        const QByteArray filler(1100, '.');
        // The piece at 256 overwrites the end of the one at 254, leaving "Momore": a false start
        // just before the boundary and the first match at position 257. The matches at 511 and 767
        // each begin on the last byte before a multiple of 256.
        QTest::newRow("matches on both sides of block ends")
            << at(filler, {{254, "MoRe"}, {256, "more"}, {511, "MORE"}, {767, "mOrE"}}) << QByteArray("more");
        // From the start the answer is 101, though the marker's own spelling first comes at 151:
        // both cases of the first letter have to be looked for, and the nearer one wins.
        QTest::newRow("the other case first within a block")
            << at(filler, {{100, "MORE"}, {150, "more"}}) << QByteArray("more");
        QTest::newRow("only the other case, several blocks on")
            << at(filler, {{3, "m"}, {900, "MORE"}}) << QByteArray("more");
        QTest::newRow("only the marker's own case, several blocks on")
            << at(filler, {{3, "M"}, {900, "more"}}) << QByteArray("MORE");
        QTest::newRow("look-alikes of both cases before the match")
            << at(filler, {{10, "M"}, {11, "m"}, {255, "Mor"}, {600, "mORE"}}) << QByteArray("More");
        QTest::newRow("no letter case to the first character")
            << at(filler, {{255, "$"}, {256, "$3"}, {1096, "$4"}}) << QByteArray("$4");
        QTest::newRow("marker at the very end") << at(filler, {{1096, "dEtA"}}) << QByteArray("deta");
        // The last "MOR" runs up to the end of the page, so the comparison has to stop there and
        // not read a fourth byte beyond it.
        QTest::newRow("absent") << at(filler, {{300, "mor"}, {1097, "MOR"}}) << QByteArray("more");
        // Only A to Z are folded. In Latin-1 0xC9 and 0xE9 are the two cases of one letter, but
        // the piece at 100 must not match; the answer is 701.
        QTest::newRow("8-bit bytes keep their case")
            << at(filler, {{100, "\xC9t\xE9"}, {700, "\xE9t\xE9"}}) << QByteArray("\xE9T\xE9");
    }

    void findMatchesPlainScan()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, marker);
        const auto fold = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
        // The slow reference: it tries each position in turn and shares no code with find(). The
        // test of from inside the loop condition makes a start of 0 find nothing, as find() does,
        // and the length check keeps the inner loop within the text.
        const auto plainScan = [&](int from) {
            for (qsizetype i = std::max(0, from - 1); from >= 1 && i + marker.size() <= text.size(); ++i) {
                qsizetype j = 0;
                while (j < marker.size() && fold(text.at(i + j)) == fold(marker.at(j)))
                    ++j;
                if (j == marker.size())
                    return int(i + 1);
            }
            return 0;
        };
        // Covers each start from 0 to one past the end, so the search begins at each offset within
        // a block, including in the middle of a match.
        for (int from = 0; from <= text.size() + 1; ++from)
            QCOMPARE(PageText::find(text, marker, from), plainScan(from));
    }

    // The remembering search answers exactly like find() and findExact(), whatever the
    // pieces the page arrives in and whether the start position stays, moves on or goes back.
    void pageSearchMatchesFind_data()
    {
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<QByteArray>("marker");
        QTest::addColumn<bool>("exact");
        QTest::addColumn<int>("piece");

        // The page is 221 bytes long: six times 30 bytes of items, then the end markers. Both
        // spellings of the tag occur six times, which gives the exact search half the matches of
        // the other.
        const QByteArray items = QByteArray("<DT>one $1</DD><dt>two $2</DD>").repeated(6)
            + "<!--Search Item End--> nav_foot_front.gif";
        // The marker's 18 bytes are spread over the last five pieces. A search that remembers how
        // far it has looked must step back far enough to catch a marker whose beginning was there
        // before.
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
        // The expected value comes from the function without memory and is worked out anew each
        // time; search is the one object kept through the whole test, so an answer may depend
        // wrongly on any earlier question.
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
            // The second round asks the same on an unchanged page, so remembered answers are used,
            // and its first question goes back from moving + 3 to 1.
            for (int repeat = 0; repeat < 2; ++repeat) {
                both(text, 1);
                both(text, moving);
                both(text, moving + 3);
            }
            // Starts outside the page must give 0 and must not spoil what is remembered for the
            // rounds that follow.
            both(text, 0);
            both(text, int(text.size()) + 1);
            // The start moves by 4 whatever the piece size: with pieces of 1 or 3 bytes it runs
            // past the end of the page, with larger ones it falls behind.
            moving += 4;
        }
        for (int from = 1; from <= text.size() + 1; ++from)
            both(text, from);
        // Going backwards, from 222 down to 2, each start lies before the last one, so a match
        // remembered from further on may not hide a nearer one.
        for (int from = int(text.size()) + 1; from >= 0; from -= 5)
            both(text, from);
    }

    void pageSearchTakesAShorterPageAsNew()
    {
        PageText::PageSearch search;
        QCOMPARE(search.find(QByteArray("xxxxxxxx MORE"), "more"), 10);
        // The remembered match at 10 lies beyond this 7-byte page. A page shorter than the last
        // can't be the same one grown, so the search starts afresh.
        QCOMPARE(search.find(QByteArray("xx MORE"), "more"), 4);
        QCOMPARE(search.find(QByteArray("xxxxxx"), "more"), 0);
        // The next page is longer than the last and would look like the same one with more text,
        // its beginning already searched in vain. Only reset() makes the match at 1 certain to be
        // found.
        search.reset();
        QCOMPARE(search.find(QByteArray("more xxxxxx"), "more"), 1);
    }
};

QTEST_GUILESS_MAIN(TestPageText)
#include "tst_pagetext.moc"
