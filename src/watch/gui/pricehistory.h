#pragma once

#include "watch/chart/pricechart.h"
#include "watch/watchstore.h"

// What the price history chart draws, from a watch's record: every run with its lowest price
// and who asked it, and one line per offer the user can choose. The chooser names an offer by
// its item, vendor and last price; offers that read the same there (one item a shop lists
// under two links) are one entry, whose line is the lower of their prices in each run.
PriceChartData priceChartData(const Watch &watch, const WatchHistory &history);
