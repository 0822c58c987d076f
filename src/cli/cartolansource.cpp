// cartolan-source: the sources a search asks beside the services, from the command line. It
// lists them, switches them on and off and removes them, as the window's Sources window does.

#include "cartolan_config.h"
#include "cli/commandline.h"
#include "sources/sourcecatalog.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

#include <cerrno>
#include <cstring>

namespace {

enum ExitCode { Success = 0, Failed = 1, UsageError = 2 };

const QString kProgram = QStringLiteral("cartolan-source");

using CommandLine::err;

int output(const QString &text)
{
    if (CommandLine::writeStandardOutput(text.toUtf8()))
        return Success;
    err() << kProgram << ": cannot write the output: " << QString::fromLocal8Bit(std::strerror(errno)) << Qt::endl;
    return Failed;
}

int usageError(const QString &text)
{
    err() << kProgram << ": " << text << Qt::endl
          << "Try 'cartolan-source --help' for more information." << Qt::endl;
    return UsageError;
}

int failure(const QString &text)
{
    err() << kProgram << ": " << text << Qt::endl;
    return Failed;
}

const char kDescription[] =
    "Manages Cartolan's sources: shops searched over HTTP(S) beside the services, each described by a JSON "
    "file.\n\n"
    "Commands:\n"
    "  list               one line per source: id, name, format, search address, categories and\n"
    "                     whether it is enabled, disabled or refused (and why)\n"
    "  enable ID          ask the source in searches again\n"
    "  disable ID         leave the source out of searches\n"
    "  remove ID          delete the user's source file (a shipped source is disabled instead)\n\n"
    "Sources are read from $XDG_CONFIG_HOME/Cartolan/sources (the user's, where changes are written), then "
    "cartolan/sources under each of $XDG_DATA_DIRS; only from $CARTOLAN_SOURCES when that is set.\n\n"
    "Exit status: 0 on success, 1 when a source file cannot be written or the command fails, 2 for usage "
    "errors (an unknown command, option or source).";

// The id of a source the catalog holds, or the usage error that it holds none.
bool knownId(const SourceCatalog &catalog, const QString &id, int *exitCode)
{
    if (catalog.entry(id))
        return true;
    *exitCode = usageError(QStringLiteral("no source has the id \"%1\"").arg(SourceFile::oneLine(id)));
    return false;
}

int list(const SourceCatalog &catalog)
{
    QString text;
    for (const QString &line : catalog.listLines())
        text += line + QLatin1Char('\n');
    return output(text);
}

int switchSource(SourceCatalog &catalog, const QString &id, bool enabled)
{
    int exitCode = Success;
    if (!knownId(catalog, id, &exitCode))
        return exitCode;
    const QString fault = catalog.setEnabled(id, enabled);
    if (!fault.isEmpty())
        return failure(fault);
    return output(QStringLiteral("%1 %2\n").arg(enabled ? QStringLiteral("Enabled") : QStringLiteral("Disabled"), id));
}

int remove(SourceCatalog &catalog, const QString &id)
{
    int exitCode = Success;
    if (!knownId(catalog, id, &exitCode))
        return exitCode;
    const bool shipped = catalog.entry(id)->shipped;
    const QString fault = catalog.remove(id);
    if (!fault.isEmpty())
        return failure(fault);
    if (shipped)
        return output(QStringLiteral("Disabled %1: a shipped source is not deleted\n").arg(id));
    return output(catalog.entry(id) ? QStringLiteral("Removed %1; the shipped source of that id is disabled\n").arg(id)
                                    : QStringLiteral("Removed %1\n").arg(id));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(kProgram);
    QCoreApplication::setApplicationVersion(QStringLiteral(CARTOLAN_VERSION_STRING));

    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromLatin1(kDescription));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("COMMAND"), QStringLiteral("list, enable, disable or remove."));
    if (!parser.parse(QCoreApplication::arguments()))
        return usageError(parser.errorText());
    if (parser.isSet(QStringLiteral("help")))
        return output(parser.helpText());
    if (parser.isSet(QStringLiteral("version")))
        return output(QStringLiteral("cartolan-source " CARTOLAN_VERSION_STRING "\n"));

    QStringList args = parser.positionalArguments();
    if (args.isEmpty())
        return usageError(QStringLiteral("a command is needed: list, enable, disable or remove"));
    const QString command = args.takeFirst();

    SourceCatalog catalog;
    if (command == QLatin1String("list")) {
        if (!args.isEmpty())
            return usageError(QStringLiteral("list takes no arguments"));
        catalog.load();
        return list(catalog);
    }
    if (command == QLatin1String("enable") || command == QLatin1String("disable")
        || command == QLatin1String("remove")) {
        if (args.size() != 1)
            return usageError(QStringLiteral("%1 takes the id of one source").arg(command));
        catalog.load();
        if (command == QLatin1String("remove"))
            return remove(catalog, args.constFirst());
        return switchSource(catalog, args.constFirst(), command == QLatin1String("enable"));
    }
    return usageError(QStringLiteral("unknown command \"%1\"").arg(command));
}
