// The demo shops' prices by date: the same date always gives the same prices, each within
// 5 % of the catalogue's, and now and then an offer is missing; the web shops' stock by date:
// now and then an offer sold out, back the day after.

#include "catalogue.h"
#include "pricedays.h"

#include <QTest>

#include <cmath>

class TestPriceDays : public QObject
{
    Q_OBJECT

    QList<Offer> m_offers;

private slots:
    void initTestCase()
    {
        Catalogue catalogue(QStringLiteral("http://127.0.0.1:18082"));
        QString error;
        QVERIFY2(catalogue.load(QStringLiteral(TEST_DATA_DIR "/../../demo/catalogue.tsv"), &error), qPrintable(error));
        m_offers = catalogue.offers();
        QVERIFY(m_offers.size() > 100);
    }

    void sameDateSamePrices()
    {
        const QDate day(2026, 3, 1);
        const QList<Offer> a = offersOn(m_offers, day);
        const QList<Offer> b = offersOn(m_offers, day);
        QCOMPARE(a.size(), b.size());
        for (int i = 0; i < a.size(); ++i) {
            QCOMPARE(a.at(i).link, b.at(i).link);
            QCOMPARE(a.at(i).price, b.at(i).price);
        }
    }

    void pricesMoveAFewPercent()
    {
        QHash<QString, double> base;
        for (const Offer &o : std::as_const(m_offers))
            base.insert(o.link, o.price.toDouble());
        int moved = 0;
        int present = 0;
        const int days = 30;
        for (int d = 0; d < days; ++d) {
            const QList<Offer> dated = offersOn(m_offers, QDate(2026, 1, 1).addDays(d));
            present += int(dated.size());
            for (const Offer &o : dated) {
                const double was = base.value(o.link);
                const double now = o.price.toDouble();
                // Within 5 %, and half a cent of rounding.
                QVERIFY2(std::abs(now - was) <= was * 0.05 + 0.0051, qPrintable(o.link + QLatin1Char(' ') + o.price));
                QVERIFY2(o.price.contains(QLatin1Char('.')) && o.price.section(QLatin1Char('.'), 1).size() == 2,
                         qPrintable(o.price));
                if (now != was)
                    ++moved;
            }
        }
        // About one offer a day in twelve is off sale; most prices move.
        const double missing = 1.0 - double(present) / double(days * m_offers.size());
        QVERIFY2(missing > 0.03 && missing < 0.15, qPrintable(QString::number(missing)));
        QVERIFY(moved > present / 2);
    }

    // The README's walk-throughs run the demo on ports of the reader's choosing.
    void samePricesOnAnyPort()
    {
        Catalogue elsewhere(QStringLiteral("http://127.0.0.1:20102"));
        QString error;
        QVERIFY2(elsewhere.load(QStringLiteral(TEST_DATA_DIR "/../../demo/catalogue.tsv"), &error), qPrintable(error));
        const QDate day(2026, 3, 1);
        const QList<Offer> here = offersOn(m_offers, day);
        const QList<Offer> there = offersOn(elsewhere.offers(), day);
        QCOMPARE(there.size(), here.size());
        for (int i = 0; i < here.size(); ++i) {
            QCOMPARE(there.at(i).id, here.at(i).id);
            QCOMPARE(there.at(i).price, here.at(i).price);
            QCOMPARE(soldOutOn(there.at(i), day), soldOutOn(here.at(i), day));
        }
    }

    void soldOutNowAndThenBackTheDayAfter()
    {
        const QDate first(2026, 1, 1);
        const int days = 60;
        int soldOut = 0;
        for (const Offer &o : std::as_const(m_offers)) {
            for (int d = 0; d < days; ++d) {
                const QDate day = first.addDays(d);
                if (!soldOutOn(o, day))
                    continue;
                ++soldOut;
                QVERIFY2(!soldOutOn(o, day.addDays(1)), qPrintable(o.link + QLatin1Char(' ') + day.toString()));
                QCOMPARE(soldOutOn(o, day), true); // the same day always says the same
            }
        }
        // About one day in eleven: a one-in-ten draw, less the days after a sold-out one.
        const double share = double(soldOut) / double(days * m_offers.size());
        QVERIFY2(share > 0.05 && share < 0.13, qPrintable(QString::number(share)));
    }

    void withoutADateEverythingIsInStock()
    {
        for (const Offer &o : std::as_const(m_offers))
            QVERIFY2(!soldOutOn(o, QDate()), qPrintable(o.link));
    }
};

QTEST_GUILESS_MAIN(TestPriceDays)
#include "tst_pricedays.moc"
