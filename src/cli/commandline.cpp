/*
 * Reads option values and writes output for the command-line programs. Failures come back as
 * return values, and the caller chooses the message and exit status. The error stream is the only
 * state kept between calls.
 */
#include "cli/commandline.h"

#include "search/dispatch.h"

#include <QStringList>
#include <QTextStream>

#include <cstdio>

namespace CommandLine {

QTextStream &err()
{
    static QTextStream stream(stderr);
    return stream;
}

bool writeStandardOutput(const QByteArray &bytes)
{
    // An empty array skips the write but is still flushed, since buffered bytes may fail only
    // then.
    if (!bytes.isEmpty() && std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout) != size_t(bytes.size()))
        return false;
    return std::fflush(stdout) == 0 && !std::ferror(stdout);
}

QString categoryNamed(const QString &wanted)
{
    for (const QString &category : Dispatch::categories()) {
        if (category.compare(wanted.trimmed(), Qt::CaseInsensitive) == 0)
            return category;
    }
    return QString();
}

QString unknownCategoryText(const QString &wanted)
{
    return QStringLiteral("unknown category \"%1\"; the categories are: %2")
        .arg(wanted.trimmed(), Dispatch::categories().join(QStringLiteral(", ")));
}

bool readWatchdog(const QString &text, SearchRun::Timings *timings)
{
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 2 && parts.size() != 3)
        return false;
    // Parts are read into a copy: "500,200" replaces the first two allowances and keeps totalMs,
    // while "500,0" fails at its second part and leaves the caller's timings unchanged.
    SearchRun::Timings read = *timings;
    int *const allowances[] = {&read.firstItemMs, &read.nextItemMs, &read.totalMs};
    for (qsizetype i = 0; i < parts.size(); ++i) {
        bool ok = false;
        *allowances[i] = parts.at(i).trimmed().toInt(&ok);
        if (!ok || *allowances[i] <= 0)
            return false;
    }
    *timings = read;
    return true;
}

QString watchdogUsageText()
{
    return QStringLiteral("--watchdog takes two or three positive numbers of milliseconds, e.g. 20000,10000,120000");
}

} // namespace CommandLine
