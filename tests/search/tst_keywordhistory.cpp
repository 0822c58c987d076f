/*
 * Checks both halves of the stored keyword history: parse() turns one string with a CR after each
 * entry into a list, and serialize() turns a list into such a string. The two are not mirror
 * images, since parse() keeps empty entries that serialize() drops.
 */
#include "search/keywordhistory.h"

#include <QTest>

class TestKeywordHistory : public QObject
{
    Q_OBJECT

private slots:
    void parse_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QStringList>("entries");
        QTest::newRow("nothing stored") << "" << QStringList();
        QTest::newRow("two entries") << "red truck\rdoll\r" << QStringList{QStringLiteral("red truck"), QStringLiteral("doll")};
        QTest::newRow("empty entries kept") << "a\r\rb\r" << QStringList{QStringLiteral("a"), QString(), QStringLiteral("b")};
        // A CR ends an entry, so the tail b is incomplete and is lost.
        QTest::newRow("text after the last CR ignored") << "a\rb" << QStringList{QStringLiteral("a")};
        QTest::newRow("no CR at all") << "lonely" << QStringList();
        // twelve gets k1 to k12 while nine stops at k9: parse() keeps the first nine, which are
        // the most recent.
        QStringList nine;
        QString twelve;
        for (int i = 1; i <= 12; ++i) {
            twelve += QStringLiteral("k%1\r").arg(i);
            if (i <= 9)
                nine.append(QStringLiteral("k%1").arg(i));
        }
        QTest::newRow("nine loaded of twelve") << twelve << nine;
    }

    void parse()
    {
        QFETCH(QString, stored);
        QFETCH(QStringList, entries);
        QCOMPARE(KeywordHistory::parse(stored), entries);
    }

    void serialize_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QString>("stored");
        QTest::newRow("empty list") << QStringList() << "";
        QTest::newRow("most recent first, CR after each") << QStringList{QStringLiteral("b"), QStringLiteral("a")} << "b\ra\r";
        // Blankness is judged without the spaces, but a kept entry is written with them.
        QTest::newRow("blank entries dropped, others unchanged")
            << QStringList{QStringLiteral(" x "), QStringLiteral("  "), QString(), QStringLiteral("y")} << " x \ry\r";
    }

    void serialize()
    {
        QFETCH(QStringList, entries);
        QFETCH(QString, stored);
        QCOMPARE(KeywordHistory::serialize(entries), stored);
    }
};

QTEST_GUILESS_MAIN(TestKeywordHistory)
#include "tst_keywordhistory.moc"
