// The price history chart on its own (offscreen): the tooltip of the run nearest the cursor
// from anywhere over the plot, the price axis on round steps with room for the first and last
// markers, the runs' own dates or (on a short history) times under their markers, and no
// trace of an offer's line once another is chosen.

#include "watch/chart/pricechartplugin.h"
#include "watch/chart/pricescale.h"

#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QScreen>
#include <QTest>
#include <QToolTip>
#include <QValueAxis>

#include <memory>

namespace {

// Fixed in UTC, so the runs' milliseconds are the same on every machine; the expected texts
// convert to local time, as the chart's do.
const QDateTime kDay1(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);

// A week of runs: the lowest prices wander, the third run found no price at all.
PriceChartData weekOfRuns()
{
    PriceChartData data;
    data.title = QStringLiteral("Toys: red truck");
    // Prices are whole cents (799 reads as $7.99), and nullopt stands for a run without a price.
    const QList<std::optional<qint64>> lowest = {799, 541, std::nullopt, 263, 519};
    for (int i = 0; i < lowest.size(); ++i)
        data.runs.append({kDay1.addDays(i), lowest.at(i), QStringLiteral("Truck %1 at Toy Caboose").arg(i), 2,
                          QStringLiteral("run %1").arg(i)});
    PriceChartData::OfferLine pickup{QStringLiteral("Red Pickup Truck (Toy Caboose) $9.99"), {}};
    PriceChartData::OfferLine dump{QStringLiteral("Dump Truck (Toy Caboose) $2.63"), {}};
    for (int i = 0; i < lowest.size(); ++i) {
        // The pickup has a price in every run, even the third, where the lowest price is missing:
        // 999, 1099, 1199, 1299, 1399.
        pickup.points.append({kDay1.addDays(i), 999 + 100 * i});
        // The dump truck has no point for the third run, so it has four points for five runs and a
        // point's index is not a run's index after the gap.
        if (lowest.at(i))
            dump.points.append({kDay1.addDays(i), *lowest.at(i)});
    }
    // The order matters: showOffer takes an index into this list, 0 for the pickup and 1 for the
    // dump truck.
    data.offers = {pickup, dump};
    return data;
}

// Works only while the widget the plugin returns is itself the QChartView, not a container around
// one; otherwise the cast gives null.
QChartView *chartView(QWidget *w)
{
    return qobject_cast<QChartView *>(w);
}

} // namespace

class TestPriceChart : public QObject
{
    Q_OBJECT

    PriceChartPlugin m_plugin;

    // Gives the caller sole ownership, as the chart has no parent. The fixed size makes pictures
    // of two charts comparable, and the wait for exposure lets the layout settle before positions
    // are asked for. QVERIFY cannot be used in a function that returns a value, so a failure comes
    // back as null for the caller to check.
    std::unique_ptr<QWidget> shownChart(const PriceChartData &data)
    {
        std::unique_ptr<QWidget> chart(m_plugin.createChart(data, nullptr));
        chart->resize(720, 400);
        chart->show();
        if (!QTest::qWaitForWindowExposed(chart.get()))
            return nullptr;
        return chart;
    }

    // Where a run's time falls on the screen, at the height given as a share of the plot's
    // height from its top.
    static QPoint viewPoint(QChartView *view, const QDateTime &at, double fromTop)
    {
        QChart *chart = view->chart();
        const QRectF plot = chart->plotArea();
        // Only x is taken from this point, so its price of 0 is a filler. The chart's coordinates
        // are then used as the scene's, which holds with the chart item at the scene's origin.
        const QPointF onLine = chart->mapToPosition(QPointF(double(at.toMSecsSinceEpoch()), 0), chart->series().first());
        return view->mapFromScene(QPointF(onLine.x(), plot.top() + plot.height() * fromTop));
    }

private slots:
    void tooltipShowsTheNearestRunsOwnFigures_data()
    {
        QTest::addColumn<int>("run");
        QTest::addColumn<qint64>("offsetMinutes"); // from the run's time
        QTest::addColumn<double>("fromTop");
        QTest::addColumn<QString>("lowest");
        // Each cell must have its column's exact type, hence qint64(0) and not 0. On the 2 to 10
        // axis this run's $2.63 lies about 92% down the plot, yet a cursor 5% down must still find
        // it: height does not count.
        QTest::newRow("high above a cheap run") << 3 << qint64(0) << 0.05
                                                << QStringLiteral("Lowest price: $2.63, Truck 3 at Toy Caboose");
        QTest::newRow("near the bottom, just after a dear run") << 0 << qint64(2 * 60) << 0.95
                                                          << QStringLiteral("Lowest price: $7.99, Truck 0 at Toy Caboose");
        // Runs are 24 hours apart, so the halfway point is 12 hours away and 8 hours either side
        // still belongs to the same run.
        QTest::newRow("hours after a run") << 1 << qint64(8 * 60) << 0.5
                                           << QStringLiteral("Lowest price: $5.41, Truck 1 at Toy Caboose");
        QTest::newRow("hours before a run") << 4 << qint64(-8 * 60) << 0.3
                                            << QStringLiteral("Lowest price: $5.19, Truck 4 at Toy Caboose");
        // A run without a price must answer for itself and not give way to a neighbour that has
        // one.
        QTest::newRow("over a run that had no price") << 2 << qint64(0) << 0.5 << QStringLiteral("No price");
    }
    void tooltipShowsTheNearestRunsOwnFigures()
    {
        QFETCH(int, run);
        QFETCH(qint64, offsetMinutes);
        QFETCH(double, fromTop);
        QFETCH(QString, lowest);
        const PriceChartData data = weekOfRuns();
        std::unique_ptr<QWidget> chart = shownChart(data);
        QVERIFY(chart);
        QChartView *view = chartView(chart.get());
        const QDateTime at = data.runs.at(run).at;
        // Minutes become seconds for addSecs: -8 * 60 minutes is -28800 seconds, 16 hours after
        // the run before.
        QTest::mouseMove(view->viewport(), viewPoint(view, at.addSecs(offsetMinutes * 60), fromTop));
        QTRY_VERIFY(QToolTip::isVisible());
        const QStringList lines = QToolTip::text().split(QLatin1Char('\n'));
        // The first line is the run's own time, not the time under the cursor, so the offset must
        // not show in it.
        QCOMPARE(lines.value(0), QLocale().toString(at.toLocalTime(), QLocale::ShortFormat));
        QCOMPARE(lines.value(1), lowest);
        QCOMPARE(lines.last(), QStringLiteral("run %1").arg(run));
        // The tooltip belongs to the application and not to this chart, so it is dismissed before
        // the next row looks for its own.
        QToolTip::hideText();
    }

    void tooltipNamesTheChosenOffersPrice()
    {
        const PriceChartData data = weekOfRuns();
        std::unique_ptr<QWidget> chart = shownChart(data);
        QVERIFY(chart);
        m_plugin.showOffer(chart.get(), 0);
        QChartView *view = chartView(chart.get());
        QTest::mouseMove(view->viewport(), viewPoint(view, data.runs.at(2).at, 0.9));
        QTRY_VERIFY(QToolTip::isVisible());
        // The $9.99 is part of the offer's name; its price at the third run follows the colon: 999
        // + 2 * 100 cents is $11.99.
        QVERIFY2(QToolTip::text().contains(QStringLiteral("Red Pickup Truck (Toy Caboose) $9.99: $11.99")),
                 qPrintable(QToolTip::text()));
        QToolTip::hideText();
    }

    void noTooltipOutsideThePlot()
    {
        std::unique_ptr<QWidget> chart = shownChart(weekOfRuns());
        QVERIFY(chart);
        QChartView *view = chartView(chart.get());
        // This point is in the margin, above and to the left of the plot.
        QTest::mouseMove(view->viewport(), QPoint(2, 2));
        QVERIFY(!QToolTip::isVisible());
    }

    // Amounts here are in whole currency units, not the cents of PriceChartData. In every row low
    // and high are multiples of step.
    void priceTicksFallOnRoundSteps_data()
    {
        QTest::addColumn<double>("lowest");
        QTest::addColumn<double>("highest");
        QTest::addColumn<double>("step");
        QTest::addColumn<double>("low");
        QTest::addColumn<double>("high");
        QTest::newRow("dollars that wander") << 1.82 << 5.19 << 1.0 << 1.0 << 6.0;
        // The next multiple of 2 above 7.99 is 8, a cent away, which would leave the top marker no
        // room; the scale goes on to 10.
        QTest::newRow("a wide week") << 2.63 << 7.99 << 2.0 << 2.0 << 10.0;
        // Equal prices have no spread to derive a step from, yet the scale must still have a
        // height: two steps either side of 5.
        QTest::newRow("one price") << 5.0 << 5.0 << 0.5 << 4.0 << 6.0;
        // Three cents of spread must not be blown up to fill the chart, so the scale covers 0.8.
        QTest::newRow("cents apart") << 2.38 << 2.41 << 0.2 << 2.0 << 2.8;
        QTest::newRow("under a dollar") << 0.05 << 0.99 << 0.25 << 0.0 << 1.25;
        QTest::newRow("hundreds") << 899.0 << 1299.0 << 200.0 << 800.0 << 1400.0;
        QTest::newRow("a free offer: never below zero") << 0.0 << 3.0 << 1.0 << 0.0 << 4.0;
    }
    void priceTicksFallOnRoundSteps()
    {
        QFETCH(double, lowest);
        QFETCH(double, highest);
        QFETCH(double, step);
        QFETCH(double, low);
        QFETCH(double, high);
        const PriceScale scale = priceScale(lowest, highest);
        // QCOMPARE allows doubles a tiny relative error, which multiples of 0.2 may need. Against
        // an expected 0.0 that tolerance vanishes, so a low end of zero must be exact.
        QCOMPARE(scale.step, step);
        QCOMPARE(scale.low, low);
        QCOMPARE(scale.high, high);
        // Both ends count as ticks: 1 to 6 by 1 makes six, the most allowed.
        QVERIFY(scale.tickCount() <= 6);
        // Room for the markers: none sits on an edge, but for a price of nothing.
        QVERIFY(scale.low < lowest || lowest == 0);
        QVERIFY(scale.high > highest);
    }

    void axesLeaveRoomForTheFirstAndLastMarkers()
    {
        const PriceChartData data = weekOfRuns();
        std::unique_ptr<QWidget> chart = shownChart(data);
        QVERIFY(chart);
        QChartView *view = chartView(chart.get());
        // Both axis pointers are fetched once and the price axis is read again after showOffer, so
        // the plugin has to rescale this axis, not replace it.
        auto *price = qobject_cast<QValueAxis *>(view->chart()->axes(Qt::Vertical).first());
        QCOMPARE(price->min(), 2.0);
        QCOMPARE(price->max(), 10.0);
        // Ticks at 2, 4, 6, 8 and 10, from the lowest prices alone (2.63 to 7.99), as no offer is
        // chosen yet.
        QCOMPARE(price->tickCount(), 5);
        auto *time = qobject_cast<QCategoryAxis *>(view->chart()->axes(Qt::Horizontal).first());
        QVERIFY(time);
        QVERIFY(time->min() < double(data.runs.first().at.toMSecsSinceEpoch()));
        QVERIFY(time->max() > double(data.runs.last().at.toMSecsSinceEpoch()));
        // A week names its days, each under its run.
        QCOMPARE(time->count(), data.runs.size());
        // A QCategoryAxis needs unique labels, so the count above also shows that no two runs
        // share one. The third run is labelled although it has no price.
        const QString third = QLocale().toString(data.runs.at(2).at.toLocalTime(), QStringLiteral("yyyy-MM-dd"));
        QCOMPARE(time->categoriesLabels().at(2), third);
        QCOMPARE(time->endValue(third), double(data.runs.at(2).at.toMSecsSinceEpoch()));
        // Choosing an offer dearer than every lowest price widens the scale, on round steps.
        m_plugin.showOffer(chart.get(), 0);
        // With the pickup the prices run from 2.63 to 13.99, which takes a step of 5: ticks at 0,
        // 5, 10 and 15.
        QCOMPARE(price->min(), 0.0);
        QCOMPARE(price->max(), 15.0);
        QCOMPARE(price->tickCount(), 4);
    }

    void shortHistoryNamesTheRunsOwnTimes()
    {
        PriceChartData data;
        const QDateTime morning(QDate(2026, 3, 1), QTime(9, 15), Qt::UTC);
        const QDateTime evening(QDate(2026, 3, 1), QTime(18, 40), Qt::UTC);
        // Both runs fall on one UTC day, 9 hours 25 minutes apart, so dates alone could not tell
        // them apart.
        data.runs = {{morning, 541, {}, 2, {}}, {evening, 263, {}, 2, {}}};
        std::unique_ptr<QWidget> chart = shownChart(data);
        QVERIFY(chart);
        auto *time = qobject_cast<QCategoryAxis *>(chartView(chart.get())->chart()->axes(Qt::Horizontal).first());
        QVERIFY(time);
        const QStringList expected = {QLocale().toString(morning.toLocalTime(), QStringLiteral("MM-dd HH:mm")),
                                      QLocale().toString(evening.toLocalTime(), QStringLiteral("MM-dd HH:mm"))};
        // Comparing the whole list also rules out extra labels between or around the two runs.
        QCOMPARE(time->categoriesLabels(), expected);
        QCOMPARE(time->endValue(expected.at(0)), double(morning.toMSecsSinceEpoch()));
        QVERIFY(time->min() < double(morning.toMSecsSinceEpoch()));
        QVERIFY(time->max() > double(evening.toMSecsSinceEpoch()));
    }

    // A run that reached nothing breaks the lowest price's line, with one entry in the legend
    // and its own words in the tooltip; a chart in pounds names them on its axis and tooltip.
    void gapsAndCurrencies()
    {
        PriceChartData data = weekOfRuns();
        data.currency = QStringLiteral("GBP");
        data.runs[2].reached = false;
        std::unique_ptr<QWidget> chart = shownChart(data);
        QVERIFY(chart);
        QChartView *view = chartView(chart.get());
        const QList<QAbstractSeries *> parts = view->chart()->series();
        // The third run splits five runs into two series, runs 0 and 1 and runs 3 and 4. No offer
        // is chosen, so the chart holds no other series.
        QCOMPARE(parts.size(), 2);
        QCOMPARE(static_cast<QLineSeries *>(parts.at(0))->count(), 2);
        QCOMPARE(static_cast<QLineSeries *>(parts.at(1))->count(), 2);
        // Each series brings its own legend marker, so the two parts make two, and one of them
        // must be hidden.
        int shownMarkers = 0;
        for (QLegendMarker *marker : view->chart()->legend()->markers())
            shownMarkers += marker->isVisible() ? 1 : 0;
        QCOMPARE(shownMarkers, 1);
        auto *price = qobject_cast<QValueAxis *>(view->chart()->axes(Qt::Vertical).first());
        QCOMPARE(price->labelFormat(), QStringLiteral("%.2f GBP"));
        QTest::mouseMove(view->viewport(), viewPoint(view, data.runs.at(2).at, 0.5));
        QTRY_VERIFY(QToolTip::isVisible());
        // This line takes the place of the lowest price, and its words differ from the "No price"
        // of a run that was reached.
        QCOMPARE(QToolTip::text().split(QLatin1Char('\n')).value(1),
                 QStringLiteral("No answer: the run reached no service or source"));
        QTest::mouseMove(view->viewport(), viewPoint(view, data.runs.at(3).at, 0.5));
        // The tooltip of the previous run may still be showing, so waiting for visibility could
        // pass at once on the old text; the wait is on the new text.
        QTRY_VERIFY(QToolTip::text().contains(QStringLiteral("Lowest price: 2.63 GBP")));
        QToolTip::hideText();
    }

    // What the screen shows after switching from one offer to another is what a chart that
    // showed the second from the start shows.
    void switchingOffersLeavesNoTraceOfTheLast()
    {
        const PriceChartData data = weekOfRuns();
        std::unique_ptr<QWidget> switched = shownChart(data);
        QVERIFY(switched);
        m_plugin.showOffer(switched.get(), 0);
        // Lets the first offer be painted before the switch; without the pause it might never
        // reach the screen and could leave no trace to find.
        QTest::qWait(50);
        m_plugin.showOffer(switched.get(), 1);
        QTest::qWait(50);
        std::unique_ptr<QWidget> fresh = shownChart(data);
        QVERIFY(fresh);
        m_plugin.showOffer(fresh.get(), 1);
        QTest::qWait(50);
        QScreen *screen = switched->screen();
        // Grabs what is on the screen instead of rendering the widget anew, since a fresh
        // rendering would paint over leftover pixels.
        const QImage a = screen->grabWindow(switched->winId()).toImage();
        const QImage b = screen->grabWindow(fresh->winId()).toImage();
        // Two null images compare equal, so a failed grab would otherwise pass the comparison.
        QVERIFY(!a.isNull());
        QCOMPARE(a, b);
    }
};

// Widgets need a QApplication, which the guiless main does not create.
QTEST_MAIN(TestPriceChart)
#include "tst_pricechart.moc"
