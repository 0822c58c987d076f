#pragma once

#include "search/searchrun.h"

#include <QByteArray>
#include <QString>

class QTextStream;

// What cartolan-search and cartolan-watch share on the command line, so that both read
// their options and write their output alike.
namespace CommandLine {

// Standard error, for messages and reports.
QTextStream &err();

// Standard output may be a full disk or a closed pipe: the write is flushed and checked, and
// false (errno set) makes the run fail instead of ending as if the output had been delivered.
bool writeStandardOutput(const QByteArray &bytes);

// The category named, in any letter case, as the engine spells it; empty when there is none.
QString categoryNamed(const QString &wanted);
// The usage error for a category that categoryNamed() did not find.
QString unknownCategoryText(const QString &wanted);

// "FIRST_MS,NEXT_MS[,TOTAL_MS]" into the allowances of timings, each a positive number of
// milliseconds; false, with timings untouched, otherwise.
bool readWatchdog(const QString &text, SearchRun::Timings *timings);
// The usage error for a --watchdog value that readWatchdog() refused.
QString watchdogUsageText();

} // namespace CommandLine
