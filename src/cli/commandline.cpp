/*
 * Turns arguments into a command, its words and checked values, and reports problems in one form.
 * In takeCommand(), help and version text go through output() and mistakes through usageError();
 * the code either returns is stored in *ended, which the caller looks at before using the command.
 */
#include "cli/commandline.h"

#include "cartolan_config.h"

#include "search/dispatch.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QStringList>
#include <QTextStream>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace CommandLine {

QTextStream &err()
{
    static QTextStream stream(stderr);
    return stream;
}

bool writeStandardOutput(const QByteArray &bytes)
{
    // A short count means that part of the bytes was not accepted.
    if (!bytes.isEmpty() && std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout) != size_t(bytes.size()))
        return false;
    // fwrite() may only have filled the stdio buffer, so a full disk can first show at the flush.
    return std::fflush(stdout) == 0 && !std::ferror(stdout);
}

int output(const QString &program, const QByteArray &bytes)
{
    if (writeStandardOutput(bytes))
        return Success;
    err() << program << ": cannot write the output: " << QString::fromLocal8Bit(std::strerror(errno)) << Qt::endl;
    return Failed;
}

int usageError(const QString &program, const QString &text)
{
    err() << program << ": " << text << Qt::endl
          << "Try '" << program << " --help' for more information." << Qt::endl;
    return UsageError;
}

QString commandNames(const QList<Command> &commands)
{
    QStringList names;
    for (const Command &command : commands)
        names.append(command.name);
    // The last name is taken off to follow "or": a lone name then leaves the list empty and is
    // returned as it is, and no names give an empty text.
    const QString last = names.isEmpty() ? QString() : names.takeLast();
    return names.isEmpty() ? last : names.join(QStringLiteral(", ")) + QStringLiteral(" or ") + last;
}

QString takeCommand(QCommandLineParser &parser, const QString &program, const QList<Command> &commands,
                    const QList<const QCommandLineOption *> &checked, QStringList *words, std::optional<int> *ended)
{
    const auto end = [ended](int code) {
        *ended = code;
        return QString();
    };
    // parse() only reports an error, where process() would print and exit by itself. It runs
    // before the help test, so an unknown option beside --help is still a usage error.
    if (!parser.parse(QCoreApplication::arguments()))
        return end(usageError(program, parser.errorText()));
    if (parser.isSet(QStringLiteral("help")))
        return end(output(program, parser.helpText().toUtf8()));
    if (parser.isSet(QStringLiteral("version")))
        return end(output(program, (program + QStringLiteral(" ") + QStringLiteral(CARTOLAN_VERSION_STRING "\n")).toUtf8()));

    *words = parser.positionalArguments();
    if (words->isEmpty())
        return end(usageError(program, QStringLiteral("a command is needed: ") + commandNames(commands)));
    const QString name = words->takeFirst();
    const auto command = std::find_if(commands.cbegin(), commands.cend(),
                                      [&name](const Command &c) { return c.name == name; });
    if (command == commands.cend())
        return end(usageError(program, QStringLiteral("unknown command \"%1\"").arg(name)));
    for (const QCommandLineOption *option : checked) {
        // Options are compared by address, so a command must list the same objects as checked. An
        // option missing from checked is not tested here.
        if (parser.isSet(*option) && !command->options.contains(option))
            return end(usageError(program, QStringLiteral("%1 does not take --%2").arg(name, option->names().constFirst())));
    }
    // Success leaves *ended as it was, so the caller must pass it in empty.
    return name;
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
    // Read into a copy, so a bad third number cannot leave the first two changed. With
    // "20000,10000" the total keeps the value it came with.
    SearchRun::Timings read = *timings;
    int *const allowances[] = {&read.firstItemMs, &read.nextItemMs, &read.totalMs};
    for (qsizetype i = 0; i < parts.size(); ++i) {
        bool ok = false;
        *allowances[i] = parts.at(i).trimmed().toInt(&ok);
        // toInt() also fails on an empty part or a number too large for int, so "20000,,5" is
        // refused like a zero.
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
