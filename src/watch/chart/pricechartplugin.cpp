#include "watch/chart/pricechartplugin.h"

#include "watch/chart/pricescale.h"

#include <QChart>
#include <QChartView>
#include <QDateTimeAxis>
#include <QLineSeries>
#include <QLocale>
#include <QMouseEvent>
#include <QPointer>
#include <QScatterSeries>
#include <QSet>
#include <QToolTip>
#include <QValueAxis>

namespace {

QString priceText(double dollars)
{
    return QStringLiteral("$%1").arg(dollars, 0, 'f', 2);
}

// The chart view with the data it was made from, so that an offer's line can be added later.
class PriceChartView : public QChartView
{
public:
    PriceChartView(const PriceChartData &data, QWidget *parent)
        : QChartView(parent)
        , m_data(data)
    {
        setObjectName(QStringLiteral("chtPriceHistory"));
        setRenderHint(QPainter::Antialiasing);
        setMouseTracking(true);
        auto *chart = new QChart;
        chart->setTitle(data.title);
        setChart(chart);

        m_time = new QDateTimeAxis(chart);
        m_time->setFormat(QStringLiteral("yyyy-MM-dd"));
        m_time->setTitleText(QStringLiteral("Run"));
        m_price = new QValueAxis(chart);
        m_price->setLabelFormat(QStringLiteral("$%.2f"));
        m_price->setTitleText(QStringLiteral("Price"));
        chart->addAxis(m_time, Qt::AlignBottom);
        chart->addAxis(m_price, Qt::AlignLeft);

        m_lowest = new QLineSeries(chart);
        m_lowest->setName(QStringLiteral("Lowest price"));
        m_lowest->setPointsVisible(true);
        for (const PriceChartData::Run &run : data.runs) {
            // A run without a price (nothing found, or no offer read as a price) leaves a gap
            // in the line rather than dropping it to zero.
            if (run.lowestCents)
                m_lowest->append(double(run.at.toMSecsSinceEpoch()), *run.lowestCents / 100.0);
        }
        addSeries(m_lowest);
        fitAxes();
    }

    void showOffer(int index)
    {
        if (m_offer) {
            chart()->removeSeries(m_offer);
            delete m_offer;
            m_offer = nullptr;
            m_offerIndex = -1;
        }
        if (index >= 0 && index < m_data.offers.size()) {
            const PriceChartData::OfferLine &line = m_data.offers.at(index);
            m_offer = new QLineSeries(chart());
            m_offer->setName(line.name);
            m_offer->setPointsVisible(true);
            for (const auto &point : line.points)
                m_offer->append(double(point.first.toMSecsSinceEpoch()), point.second / 100.0);
            addSeries(m_offer);
            m_offerIndex = index;
        }
        fitAxes();
    }

protected:
    void mouseMoveEvent(QMouseEvent *event) override
    {
        QChartView::mouseMoveEvent(event);
        const QPointF scenePos = mapToScene(event->position().toPoint());
        const PriceChartData::Run *run = chart()->plotArea().contains(scenePos) ? nearestRun(scenePos.x()) : nullptr;
        if (run)
            QToolTip::showText(event->globalPosition().toPoint(), runText(*run), this);
        else
            QToolTip::hideText();
    }

    void leaveEvent(QEvent *event) override
    {
        QToolTip::hideText();
        QChartView::leaveEvent(event);
    }

private:
    // The run whose time lies nearest, on the screen, to the cursor's.
    const PriceChartData::Run *nearestRun(double sceneX) const
    {
        const PriceChartData::Run *nearest = nullptr;
        double nearestDistance = 0;
        for (const PriceChartData::Run &run : m_data.runs) {
            const QPointF at = chart()->mapToPosition(QPointF(double(run.at.toMSecsSinceEpoch()), m_price->min()), m_lowest);
            const double distance = qAbs(at.x() - sceneX);
            if (!nearest || distance < nearestDistance) {
                nearest = &run;
                nearestDistance = distance;
            }
        }
        return nearest;
    }

    // The run's own figures: when, its lowest price and who asked it, the chosen offer's
    // price in that run, and what the run did.
    QString runText(const PriceChartData::Run &run) const
    {
        QStringList lines{QLocale().toString(run.at.toLocalTime(), QLocale::ShortFormat)};
        if (!run.lowestCents)
            lines << QStringLiteral("No price");
        else if (run.lowestOffer.isEmpty())
            lines << QStringLiteral("Lowest price: %1").arg(priceText(*run.lowestCents / 100.0));
        else
            lines << QStringLiteral("Lowest price: %1, %2").arg(priceText(*run.lowestCents / 100.0), run.lowestOffer);
        if (m_offerIndex >= 0) {
            const PriceChartData::OfferLine &line = m_data.offers.at(m_offerIndex);
            for (const auto &point : line.points) {
                if (point.first == run.at)
                    lines << QStringLiteral("%1: %2").arg(line.name, priceText(point.second / 100.0));
            }
        }
        if (!run.summary.isEmpty())
            lines << run.summary;
        return lines.join(QLatin1Char('\n'));
    }

    void addSeries(QLineSeries *series)
    {
        chart()->addSeries(series);
        series->attachAxis(m_time);
        series->attachAxis(m_price);
    }

    void fitAxes()
    {
        double minX = 0, maxX = 0, minY = 0, maxY = 0;
        bool any = false;
        QSet<double> times;
        for (QAbstractSeries *s : chart()->series()) {
            for (const QPointF &p : static_cast<QLineSeries *>(s)->points()) {
                times.insert(p.x());
                if (!any) {
                    minX = maxX = p.x();
                    minY = maxY = p.y();
                    any = true;
                }
                minX = qMin(minX, p.x());
                maxX = qMax(maxX, p.x());
                minY = qMin(minY, p.y());
                maxY = qMax(maxY, p.y());
            }
        }
        if (!any) {
            const QDateTime now = QDateTime::currentDateTime();
            m_time->setRange(now.addDays(-1), now);
            m_price->setRange(0, 1);
            return;
        }
        // No more ticks than runs with a price, so that a short history does not repeat its
        // dates (a run that reached no service has no point).
        m_time->setTickCount(int(qBound(qsizetype(2), times.size(), qsizetype(6))));
        // A day either side keeps a single run's point off the chart's edges; a longer history
        // gets a twentieth of its span either side, so that its first and last markers are not cut.
        const qint64 margin = maxX - minX < 86400000.0 ? 43200000 : qint64(maxX - minX) / 20;
        m_time->setRange(QDateTime::fromMSecsSinceEpoch(qint64(minX) - margin),
                         QDateTime::fromMSecsSinceEpoch(qint64(maxX) + margin));
        const PriceScale scale = priceScale(minY, maxY);
        m_price->setRange(scale.low, scale.high);
        m_price->setTickCount(scale.tickCount());
    }

    PriceChartData m_data;
    QDateTimeAxis *m_time = nullptr;
    QValueAxis *m_price = nullptr;
    QLineSeries *m_lowest = nullptr;
    QLineSeries *m_offer = nullptr;
    int m_offerIndex = -1;
};

} // namespace

QWidget *PriceChartPlugin::createChart(const PriceChartData &data, QWidget *parent)
{
    return new PriceChartView(data, parent);
}

void PriceChartPlugin::showOffer(QWidget *chart, int offerIndex)
{
    if (auto *view = dynamic_cast<PriceChartView *>(chart))
        view->showOffer(offerIndex);
}
