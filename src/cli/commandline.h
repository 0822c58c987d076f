#pragma once

#include "search/searchrun.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class QCommandLineOption;
class QCommandLineParser;
class QTextStream;

// What cartolan-search, cartolan-watch and cartolan-source share on the command line, so that both read
// their options and write their output alike.
namespace CommandLine {

// Standard error, for messages and reports.
QTextStream &err();

// Standard output may be a full disk or a closed pipe: the write is flushed and checked, and
// false (errno set) makes the run fail instead of ending as if the output had been delivered.
bool writeStandardOutput(const QByteArray &bytes);

// How the programs end: 0 done, 1 failed (the output or the work), 2 a usage error.
enum ExitCode { Success = 0, Failed = 1, UsageError = 2 };

// Writes a program's output through writeStandardOutput; Failed, with the reason on standard
// error, when it could not be delivered.
int output(const QString &program, const QByteArray &bytes);
// A usage error: the text, then the hint to the program's --help; UsageError.
int usageError(const QString &program, const QString &text);

// A command of a program whose first word names one, and the options it takes.
struct Command
{
    QString name;
    QList<const QCommandLineOption *> options;
};
// "add, list or remove": the commands' names as usage texts list them.
QString commandNames(const QList<Command> &commands);
// Parses the program's arguments into the command and the words after it. --help and
// --version are answered, and a parse error, a missing or unknown command, or an option of
// checked set for a command that does not take it is a usage error; in each of these cases
// *ended holds the exit code and the command is empty.
QString takeCommand(QCommandLineParser &parser, const QString &program, const QList<Command> &commands,
                    const QList<const QCommandLineOption *> &checked, QStringList *words, std::optional<int> *ended);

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
