/*
 * Hands the chart view to the plugin loader: createChart makes the widget, and showOffer later
 * takes that same widget back.
 */
#pragma once

#include "watch/chart/pricechart.h"

#include <QObject>

// The price history chart on Qt Charts.
class PriceChartPlugin : public QObject, public PriceChartModule
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID CartolanPriceChartModule_iid)
    Q_INTERFACES(PriceChartModule)

public:
    QWidget *createChart(const PriceChartData &data, QWidget *parent) override;
    void showOffer(QWidget *chart, int offerIndex) override;
};
