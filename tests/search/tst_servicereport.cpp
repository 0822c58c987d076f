// The report's one line per service, as the window and cartolan-search show it.

#include "search/servicereport.h"

#include <QTest>

Q_DECLARE_METATYPE(ServiceOutcome::Result)

class TestServiceReport : public QObject
{
    Q_OBJECT

private slots:
    void line_data()
    {
        QTest::addColumn<QString>("service");
        QTest::addColumn<ServiceOutcome::Result>("result");
        QTest::addColumn<int>("reported");
        QTest::addColumn<int>("placed");
        QTest::addColumn<int>("elapsedMs");
        QTest::addColumn<int>("allowanceMs");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("line");
        using R = ServiceOutcome::Result;
        QTest::newRow("offers, some duplicates")
            << "ShopFind" << R::Offers << 12 << 10 << 812 << 0 << QString()
            << "ShopFind: 12 offers (10 new) in 0.8 s";
        QTest::newRow("one offer, whole seconds")
            << "iMall" << R::Offers << 1 << 1 << 3000 << 0 << QString() << "iMall: 1 offer (1 new) in 3 s";
        QTest::newRow("offers with an error on the way stay offers")
            << "iMall" << R::Offers << 2 << 0 << 1250 << 0 << "Unable to connect to internet server"
            << "iMall: 2 offers (0 new) in 1.3 s";
        QTest::newRow("answered with none")
            << "BottomDollar" << R::NoOffers << 0 << 0 << 40 << 0 << QString() << "BottomDollar: no offers in 0.0 s";
        QTest::newRow("could not connect")
            << "iMall" << R::NoConnection << 0 << 0 << 3 << 0 << "Unable to connect to internet server"
            << "iMall: could not connect (Unable to connect to internet server)";
        QTest::newRow("watchdog, nothing came")
            << "VirtualOutlet" << R::MovedOn << 0 << 0 << 20004 << 20000 << QString()
            << "VirtualOutlet: no answer within 20 s";
        QTest::newRow("watchdog after some offers")
            << "ShopFind" << R::MovedOn << 3 << 3 << 4000 << 10000 << QString()
            << "ShopFind: 3 offers (3 new), then no answer within 10 s";
        QTest::newRow("watchdog, short allowance")
            << "ShopFind" << R::MovedOn << 0 << 0 << 700 << 700 << QString() << "ShopFind: no answer within 0.7 s";
        QTest::newRow("stopped") << "BottomDollar" << R::Stopped << 0 << 0 << 100 << 0 << QString()
                                 << "BottomDollar: stopped by the user";
        QTest::newRow("stopped after some offers")
            << "BottomDollar" << R::Stopped << 2 << 1 << 100 << 0 << QString()
            << "BottomDollar: 2 offers (1 new), then stopped by the user";
        QTest::newRow("not asked") << "iMall" << R::NotAsked << 0 << 0 << 0 << 0 << QString()
                                   << "iMall: not asked for this category";
    }

    void line()
    {
        QFETCH(QString, service);
        QFETCH(ServiceOutcome::Result, result);
        QFETCH(int, reported);
        QFETCH(int, placed);
        QFETCH(int, elapsedMs);
        QFETCH(int, allowanceMs);
        QFETCH(QString, error);
        QFETCH(QString, line);

        ServiceOutcome outcome;
        outcome.service = service;
        outcome.result = result;
        outcome.offersReported = reported;
        outcome.offersPlaced = placed;
        outcome.elapsedMs = elapsedMs;
        outcome.allowanceMs = allowanceMs;
        outcome.error = error;
        QCOMPARE(outcome.line(), line);
        QCOMPARE(reportLines({outcome, outcome}), QStringList({line, line}));
    }
};

QTEST_GUILESS_MAIN(TestServiceReport)
#include "tst_servicereport.moc"
