#pragma once

#include "watch/chart/pricechart.h"
#include "watch/watchstore.h"

// What the price history chart draws in one currency, from a watch's record: every run with
// its lowest price in that currency and who asked it, and one line per offer priced in it
// that the user can choose. The chooser names an offer by its item, vendor and last price;
// offers that read the same there (one item a shop lists under two links) are one entry,
// whose line is the lower of their prices in each run. Without a currency: the history's
// most frequent one.
PriceChartData priceChartData(const Watch &watch, const WatchHistory &history, QString currency = QString());
