#pragma once

#include "watch/pricetext.h"
#include "watch/watchstore.h"

#include <QByteArray>
#include <QString>

// The texts cartolan-watch and the watch list share, so both say the same thing.

// "every day", "every 6 hours", ...; and the option's short form ("1d", "6h") both ways.
struct WatchInterval
{
    const char *option;
    qint64 seconds;
    const char *caption;
};
const QList<WatchInterval> &watchIntervals();
QString intervalCaption(qint64 seconds);
// 0 when the text is not one of the intervals.
qint64 intervalFromOption(const QString &option);

// "$12.00 (down $1.50)": the lowest price of the last run in the watch's currency and its
// change since the run before that reached something; "-" when the last run had no price
// in it, "no answer" when it reached no service or source.
QString lowestWithChange(const WatchStatus &status);

// The watch's further alert rules: "drop 10%, back in stock, lowest of the last 7 days"; empty when
// it has none.
QString watchRulesText(const Watch &watch);

// A run's lowest price in each currency it found, the watch's currency first.
QList<PriceAmount> runLowest(const WatchHistory &history, qint64 runId, const QString &watchCurrency);
// The currencies of a history's prices, the most frequent first.
QStringList historyCurrencies(const WatchHistory &history);

QByteArray watchListJson(const QList<WatchStatus> &statuses);
QByteArray historyJson(const Watch &watch, const WatchHistory &history);
QByteArray historyCsv(const WatchHistory &history);

// " (in the future)" after a run's time that lies after now (the clock was ahead when it
// ran), else nothing.
QString futureNote(const QDateTime &ranAt, const QDateTime &now);

// Times in machine-readable output: UTC, ISO 8601, to the second.
QString isoTime(const QDateTime &time);
