#pragma once

#include "catalogue.h"

#include <QDate>
#include <QList>

// The shops' prices on a given day, so that a watched search sees prices move on a fresh
// machine. Each offer's price goes up or down by up to 5 % from the catalogue's, and now
// and then (about one day in twelve) an offer is not on sale. The day and the offer's link
// (for the demo's own shops its path, whatever port they run on) decide it alone: the same
// date always gives the same prices, on every machine, run and port.
QList<Offer> offersOn(const QList<Offer> &offers, const QDate &date);

// Whether an offer is sold out on a day, for the shops that say what is in stock: now and
// then (about one day in ten) it is, and it is always back the day after, so that a watch
// sees it return. Decided by the day and the offer alone, as the prices are; an
// invalid date (no --date) sells everything.
bool soldOutOn(const Offer &offer, const QDate &date);
