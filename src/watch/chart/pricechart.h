#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QtPlugin>

#include <optional>

class QWidget;

// What the price history chart draws, in one currency: the lowest price of every run and,
// for an offer the user picks, that offer's price in every run that found it with a price.
// Prices are in the currency's smallest unit.
struct PriceChartData
{
    struct Run
    {
        QDateTime at;
        std::optional<qint64> lowestCents;
        QString lowestOffer; // "Red Truck at Toy Caboose": who asked the lowest price
        int offers = 0;
        QString summary;
        // False: the run reached no service or source, a gap in the line.
        bool reached = true;
    };
    struct OfferLine
    {
        QString name;
        QList<QPair<QDateTime, qint64>> points; // time, cents
    };
    QString title;
    QString currency = QStringLiteral("USD"); // ISO 4217
    int decimals = 2;                         // of the currency's smallest unit
    QList<Run> runs;
    QList<OfferLine> offers;
};

// The chart is a module of its own (modules/libcartolan-chart.so), loaded when Price History
// is first used, so that nothing else maps Qt Charts.
class PriceChartModule
{
public:
    virtual ~PriceChartModule() = default;
    // A chart of the lowest price per run; hovering anywhere over the plot shows the figures
    // of the nearest run.
    virtual QWidget *createChart(const PriceChartData &data, QWidget *parent) = 0;
    // Draws the offer's own line beside the lowest price (-1: none).
    virtual void showOffer(QWidget *chart, int offerIndex) = 0;
};

#define CartolanPriceChartModule_iid "com.brimvex.Cartolan.PriceChartModule/2"
Q_DECLARE_INTERFACE(PriceChartModule, CartolanPriceChartModule_iid)

inline const QString kPriceChartModule = QStringLiteral("cartolan-chart");
