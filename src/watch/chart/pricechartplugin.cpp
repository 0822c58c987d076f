#include "watch/chart/pricechartplugin.h"

#include "watch/chart/pricescale.h"

#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QLocale>
#include <QMouseEvent>
#include <QToolTip>
#include <QValueAxis>

#include <algorithm>

namespace {

constexpr qint64 kHourMs = 3600 * 1000;
constexpr qint64 kDayMs = 24 * kHourMs;
// Below this span the runs are told apart by their times, not their dates.
constexpr qint64 kShortRangeMs = 2 * kDayMs;

// Prices as people read them: "$2.38", "11.05 GBP".
QString priceFormat(const PriceChartData &data, const QString &number)
{
    return data.currency == QLatin1String("USD") ? QLatin1Char('$') + number : number + QLatin1Char(' ') + data.currency;
}

double unitsPerMajor(const PriceChartData &data)
{
    double units = 1;
    for (int i = 0; i < data.decimals; ++i)
        units *= 10;
    return units;
}

// The chart view with the data it was made from, so that an offer's line can be added later.
class PriceChartView : public QChartView
{
public:
    PriceChartView(const PriceChartData &data, QWidget *parent)
        // Given its chart at once: a view made without one makes a chart of its own, which
        // setChart() would let go of without deleting.
        : QChartView(new QChart, parent)
        , m_data(data)
        , m_units(unitsPerMajor(data))
    {
        setObjectName(QStringLiteral("chtPriceHistory"));
        setRenderHint(QPainter::Antialiasing);
        // Switching offers removes one line and adds another: repainting the whole view, not
        // only what Qt Charts marks as changed, leaves nothing of the removed line behind.
        setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
        setMouseTracking(true);
        QChart *chart = this->chart();
        chart->setTitle(data.title);

        m_time = makeTimeAxis(chart);
        m_price = new QValueAxis(chart);
        m_price->setLabelFormat(priceFormat(data, QStringLiteral("%.%1f").arg(data.decimals)));
        m_price->setTitleText(QStringLiteral("Price"));
        chart->addAxis(m_time, Qt::AlignBottom);
        chart->addAxis(m_price, Qt::AlignLeft);

        // A run without a price (nothing found, or no offer read as a price) has no point
        // rather than a zero; one that reached nothing breaks the line: the part after it is
        // a line of its own, under the first one's name in the legend.
        QLineSeries *part = nullptr;
        for (const PriceChartData::Run &run : data.runs) {
            if (!run.reached) {
                part = nullptr;
                continue;
            }
            if (!run.lowestCents)
                continue;
            if (!part) {
                part = new QLineSeries(chart);
                part->setName(QStringLiteral("Lowest price"));
                part->setPointsVisible(true);
                if (m_lowest)
                    part->setColor(m_lowest->color());
                addSeries(part);
                if (m_lowest) {
                    for (QLegendMarker *marker : chart->legend()->markers(part))
                        marker->setVisible(false);
                } else {
                    m_lowest = part;
                }
            }
            part->append(double(run.at.toMSecsSinceEpoch()), *run.lowestCents / m_units);
        }
        if (!m_lowest) {
            m_lowest = new QLineSeries(chart);
            m_lowest->setName(QStringLiteral("Lowest price"));
            addSeries(m_lowest);
        }
        fitPrices();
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
                m_offer->append(double(point.first.toMSecsSinceEpoch()), point.second / m_units);
            addSeries(m_offer);
            m_offerIndex = index;
        }
        fitPrices();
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
        if (!run.reached)
            lines << QStringLiteral("No answer: the run reached no service or source");
        else if (!run.lowestCents)
            lines << QStringLiteral("No price");
        else if (run.lowestOffer.isEmpty())
            lines << QStringLiteral("Lowest price: %1").arg(priceText(*run.lowestCents));
        else
            lines << QStringLiteral("Lowest price: %1, %2").arg(priceText(*run.lowestCents), run.lowestOffer);
        if (m_offerIndex >= 0) {
            const PriceChartData::OfferLine &line = m_data.offers.at(m_offerIndex);
            for (const auto &point : line.points) {
                if (point.first == run.at)
                    lines << QStringLiteral("%1: %2").arg(line.name, priceText(point.second));
            }
        }
        if (!run.summary.isEmpty())
            lines << run.summary;
        return lines.join(QLatin1Char('\n'));
    }

    // The time axis names the runs themselves, so that a label stands under every marker (a
    // date axis puts its labels at even steps, and two runs on one day fall between two of
    // them); a short history names their times. The axis does not change with the offer
    // shown. Room either side keeps the first and last markers off the plot's edges.
    QAbstractAxis *makeTimeAxis(QChart *chart) const
    {
        QList<qint64> times;
        for (const PriceChartData::Run &run : m_data.runs)
            times.append(run.at.toMSecsSinceEpoch());
        std::sort(times.begin(), times.end());
        times.erase(std::unique(times.begin(), times.end()), times.end());
        if (times.isEmpty())
            times.append(QDateTime::currentMSecsSinceEpoch());
        const qint64 span = times.last() - times.first();
        const qint64 margin = span < kDayMs ? qMax(span / 10, kHourMs) : span / 20;
        const qint64 from = times.first() - margin;
        const qint64 to = times.last() + margin;
        const QString format = span < kShortRangeMs ? QStringLiteral("MM-dd HH:mm") : QStringLiteral("yyyy-MM-dd");

        auto *axis = new QCategoryAxis(chart);
        axis->setTitleText(QStringLiteral("Run"));
        axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
        axis->setRange(double(from), double(to));
        axis->setStartValue(double(from));
        // A label for every run, but never two on top of each other: a run too close to the
        // one labelled before it goes without.
        const qint64 closest = (to - from) / 8;
        qint64 labelled = 0;
        for (const qint64 t : std::as_const(times)) {
            const QString label = QLocale().toString(QDateTime::fromMSecsSinceEpoch(t).toLocalTime(), format);
            if ((labelled && t - labelled < closest) || axis->categoriesLabels().contains(label))
                continue;
            axis->append(label, double(t));
            labelled = t;
        }
        return axis;
    }

    void addSeries(QLineSeries *series)
    {
        chart()->addSeries(series);
        series->attachAxis(m_time);
        series->attachAxis(m_price);
    }

    void fitPrices()
    {
        double lowest = 0, highest = 0;
        bool any = false;
        for (QAbstractSeries *s : chart()->series()) {
            for (const QPointF &p : static_cast<QLineSeries *>(s)->points()) {
                lowest = any ? qMin(lowest, p.y()) : p.y();
                highest = any ? qMax(highest, p.y()) : p.y();
                any = true;
            }
        }
        const PriceScale scale = any ? priceScale(lowest, highest) : PriceScale();
        m_price->setRange(scale.low, scale.high);
        m_price->setTickCount(scale.tickCount());
    }

    QString priceText(qint64 units) const
    {
        return priceFormat(m_data, QString::number(units / m_units, 'f', m_data.decimals));
    }

    PriceChartData m_data;
    double m_units = 100; // of the smallest unit in one of the currency
    QAbstractAxis *m_time = nullptr;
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
