// cartolan-source: the sources a search asks beside the services, from the command line. It
// adds a shop by its address (finding out how to search it), tests a source with one search,
// lists the sources, switches them on and off and removes them.

#include "cartolan_config.h"
#include "cli/clisources.h"
#include "cli/commandline.h"
#include "results/resultlist.h"
#include "search/dialer.h"
#include "search/dispatch.h"
#include "search/searchengine.h"
#include "search/userprompts.h"
#include "sources/sourceadapter.h"
#include "sources/sourcecatalog.h"
#include "sources/sourcedetection.h"
#include "text/printabletext.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonDocument>
#include <QPointer>
#include <QRegularExpression>
#include <QTextStream>

namespace {

using CommandLine::Failed;
using CommandLine::Success;
using CommandLine::UsageError;

// One name for the messages, the command parsing and the application name, so that they cannot
// drift apart.
const QString kProgram = QStringLiteral("cartolan-source");

using CommandLine::err;

// Returns an exit code instead of a bool, so a command can end with the writing of its text:
// Success if it was written, another code if not.
int output(const QString &text)
{
    return CommandLine::output(kProgram, text.toUtf8());
}

int usageError(const QString &text)
{
    return CommandLine::usageError(kProgram, text);
}

// For a command that was understood but could not be carried out. A wrong command line goes to
// usageError instead, which keeps the two exit statuses described in the help text apart.
int failure(const QString &text)
{
    err() << kProgram << ": " << text << Qt::endl;
    return Failed;
}

// main turns this text into a QString with fromLatin1, so keep it to ASCII: a character stored as
// several UTF-8 bytes would come out as several wrong ones.
const char kDescription[] =
    "Manages Cartolan's sources: shops searched over HTTP(S) beside the services, each described by a JSON "
    "file.\n\n"
    "Commands:\n"
    "  add ADDRESS [--name NAME] [--currency CODE] [--keywords WORDS]\n"
    "                     find out from the shop's address how to search it (a Shopify shop, a\n"
    "                     WooCommerce shop, the search of its OpenSearch description or its\n"
    "                     schema.org SearchAction, or a search page with schema.org data), write\n"
    "                     the source and show what a test search finds\n"
    "  test NAME|FILE KEYWORDS...\n"
    "                     one search of that source alone: its offers, or what its rules matched\n"
    "  list               one line per source: id, name, format, search address, categories and\n"
    "                     whether it is enabled, disabled or refused (and why)\n"
    "  enable ID          ask the source in searches again\n"
    "  disable ID         leave the source out of searches\n"
    "  remove ID          delete the user's source file (a shipped source is disabled instead)\n\n"
    "Sources are read from $XDG_CONFIG_HOME/Cartolan/sources (the user's, where changes are written), then "
    "cartolan/sources under each of $XDG_DATA_DIRS; only from $CARTOLAN_SOURCES when that is set.\n\n"
    "Exit status: 0 on success, 1 when the command fails (add recognised no kind of shop or could not write "
    "the source; test found no offers; a source file cannot be written), 2 for usage errors (an unknown "
    "command, option or source).";

// The id of a source the catalog holds, or the usage error that it holds none.
bool knownId(const SourceCatalog &catalog, const QString &id, int *exitCode)
{
    // exitCode is written only when the id is missing, so the caller has to return it on false and
    // may ignore it on true. The message for the user is already printed by then.
    if (catalog.entry(id))
        return true;
    *exitCode = usageError(QStringLiteral("no source has the id \"%1\"").arg(Text::oneLine(id)));
    return false;
}

// Messages the engine would show in a box go to standard error.
class ConsolePrompts : public UserPrompts
{
public:
    void message(Icon, const QString &title, const QString &text) override
    {
        err() << title << ": " << text << Qt::endl;
    }
    // Questions are answered No without being shown, so a test search does not wait for input.
    Answer askYesNoCancel(const QString &, const QString &) override { return Answer::No; }
};

// A shop's texts with their control characters as spaces: a page cannot split the line or
// send the terminal its own escape sequences.
QString offerLine(const ResultRow &row)
{
    using Text::oneLine;
    // The four texts go into one arg() call, which fills all the places in a single pass. With
    // chained calls, a shop's item text containing "%3" would itself be taken for a place to fill.
    return QStringLiteral("%1\t%2\t%3\t%4\n").arg(oneLine(row.price), oneLine(row.text), oneLine(row.vendor),
                                                   oneLine(row.key));
}

// One search of the source alone, as a search asks it; its offers one line each
// (price<TAB>item<TAB>vendor<TAB>link), the report's line, and when nothing was found what the
// rules matched on the first page. Success when it found offers.
int testSearch(const SourceDefinition &definition, const QString &keywords)
{
    // Refused before an engine is made, so unacceptable keywords send no request.
    if (!SearchEngine::keywordsAcceptable(keywords))
        return usageError(QStringLiteral("Do not include the search keywords AND, OR, and double quotes"));
    // The engine holds pointers to these three, so they stand before it and outlive it.
    ResultList list;
    ConsolePrompts prompts;
    NullDialer dialer;
    SearchEngine engine(&list, &prompts, &dialer);
    // Asked alone whatever it says of itself: a disabled source can be tried before it is
    // switched on.
    SourceDefinition asked = definition;
    // The flag is set on a copy, so the catalog's entry and the user's file keep their own
    // setting.
    asked.enabled = true;
    engine.setSources({asked});
    // A QPointer turns null if the adapter is deleted, and it is null too when the engine never
    // asked for one. That is why it is tested before the reading below.
    QPointer<SourceAdapter> adapter;
    engine.setSourceAdapterMaker([&adapter](const SourceDefinition &d) {
        adapter = new SourceAdapter(d);
        return adapter.data();
    });
    // Limits the search to this one id, so the built-in services are not asked along with it.
    engine.setOnly({asked.id});
    // A search needs a category: the first one the source names, or the program's first when it
    // names none. The test for empty also matters because constFirst() must not be called on an
    // empty list.
    engine.setCategory(asked.categories.isEmpty() ? Dispatch::categories().constFirst() : asked.categories.constFirst());
    engine.setKeywordText(keywords);
    // Runs the search to its end before returning; the rows, the report lines and the adapter's
    // reading are looked at afterwards.
    engine.FindClicked();

    QString text;
    const QList<ResultRow> rows = list.isEffectivelyEmpty() ? QList<ResultRow>() : list.rows();
    for (const ResultRow &row : rows)
        text += offerLine(row);
    for (const QString &line : engine.reportLines())
        text += line + QLatin1Char('\n');
    // What the rules made of the page, when one was read.
    if (rows.isEmpty() && adapter && adapter->httpOutcome().reached) {
        // A reference into the adapter, so it is good only as long as the adapter lives.
        const SourceReaders::Reading &reading = adapter->firstReading();
        // With 1 match the text ends in "result node", with 0 or 3 in "result nodes". The count
        // tells rules that found nothing on the page from rules that found nodes but gave no
        // offer.
        text += QStringLiteral("The rules matched %1 result node%2")
                    .arg(reading.matched)
                    .arg(reading.matched == 1 ? QString() : QStringLiteral("s"));
        // Runs of white space are first reduced to single spaces, then the text is cut to 200
        // characters, so a large node still fits in one readable line.
        if (reading.matched > 0)
            text += QStringLiteral("; the first: \"%1\"").arg(Text::oneLine(reading.firstNodeText).simplified().left(200));
        if (!reading.error.isEmpty())
            text += QStringLiteral("; ") + reading.error;
        text += QLatin1Char('\n');
    }
    // A failed write outranks the outcome of the search: its code is returned even when offers
    // were found.
    const int written = output(text);
    if (written != Success)
        return written;
    return rows.isEmpty() ? Failed : Success;
}

// A source's file, read and checked, or a source of the catalog by id or name.
int testCommand(const SourceCatalog &catalog, const QString &wanted, const QString &keywords)
{
    SourceDefinition definition;
    // An existing file goes before the catalog: if the working directory holds a file named like a
    // source's id, the file is tested.
    if (QFileInfo(wanted).isFile()) {
        // The file passes through the catalog's rule checker first. A refused file ends here with
        // the reason, and no search is made.
        const SourceRefusal refusal = SourceFile::read(wanted, SourceCatalog::ruleChecker(), &definition);
        if (!refusal.isEmpty())
            return failure(refusal.text());
        return testSearch(definition, keywords);
    }
    // The first entry that fits wins, by id or by name, ignoring case. A refused entry is matched
    // by its id alone; the name in its definition is not compared.
    for (const SourceEntry &entry : catalog.entries()) {
        if (entry.id.compare(wanted, Qt::CaseInsensitive) != 0
            && (entry.isRefused() || entry.definition.name.compare(wanted, Qt::CaseInsensitive) != 0))
            continue;
        // The source exists but cannot be used, so this ends with the reason as a failure, not as
        // the usage error given for an unknown name.
        if (entry.isRefused())
            return failure(entry.refusal.text());
        return testSearch(entry.definition, keywords);
    }
    return usageError(QStringLiteral("no source or file is named \"%1\"").arg(Text::oneLine(wanted)));
}

// Finds out how the shop is searched, writes the source through the catalog and then shows a test
// search. Up to catalog.add nothing is written, so the failures before it leave the sources as
// they were.
int addCommand(SourceCatalog &catalog, const SourceDetection::Request &request)
{
    SourceDetection detection;
    detection.setPresets(catalog.presets());
    // Once standard output fails (a reader that went away), saying so for every try after
    // adds nothing.
    bool outputFailed = false;
    // Connected before start(), so that tries which end during that call are shown too. Each line
    // is written as its try ends, which lets the user follow a slow shop.
    QObject::connect(&detection, &SourceDetection::tryFinished, &detection,
                     [&outputFailed](const SourceDetection::Try &attempt) {
                         if (!outputFailed)
                             outputFailed = output(attempt.line() + QLatin1Char('\n')) != Success;
                     });
    QEventLoop loop;
    QObject::connect(&detection, &SourceDetection::finished, &loop, &QEventLoop::quit);
    detection.start(request);
    // The detection may be over by the time start() returns. Its finished signal would then have
    // called quit on a loop not yet running, and exec() would wait for a signal that does not come
    // again.
    if (detection.isRunning())
        loop.exec();

    const SourceDetection::Result &result = detection.result();
    // An error the detection names is shown as it is. Without one, the tries ran and none fitted,
    // and the message points to the lines printed above.
    if (!result.recognised()) {
        if (!result.error.isEmpty())
            return failure(QStringLiteral("%1; no source was written").arg(result.error));
        return failure(QStringLiteral("%1 is none of the kinds of shop tried above; no source was written")
                           .arg(Text::oneLine(request.address)));
    }
    // Has to be asked before add(), since after a successful add the id is in use in any case. It
    // also looks for the file itself, which can exist without an entry in the catalog. The answer
    // only adds the hint about --name to a fault.
    const bool idInUse = catalog.entry(result.id) || QFileInfo::exists(catalog.userFile(result.id));
    const QString fault = catalog.add(result.id, result.source);
    if (!fault.isEmpty())
        return failure(idInUse ? QStringLiteral("%1; --name gives the new one another name").arg(fault) : fault);
    QString text = QStringLiteral("Recognised: %1. Wrote the source %2 (%3)\n")
                       .arg(SourceDetection::kindName(result.kind), result.id, catalog.userFile(result.id));
    // A Shopify source written without a currency is read with the one in its definition, so the
    // user is told which that is.
    if (result.kind == SourceDetection::Kind::Shopify && !result.source.contains(QLatin1String("currency")))
        text += QStringLiteral("The shop's home page names no currency: its prices are read as %1 (--currency "
                               "sets another)\n")
                    .arg(result.definition.currency);
    // main refuses a --keywords value that is blank, so blank here means that the option was not
    // given.
    const QString keywords = request.keywords.trimmed().isEmpty() ? SourceDetection::kDefaultKeywords
                                                                  : request.keywords.trimmed();
    text += QStringLiteral("Test search for \"%1\":\n").arg(keywords);
    // The status is 1 here although the source has been written by now: the failure is that of the
    // output, and the test search is skipped.
    if (outputFailed || output(text) != Success)
        return Failed;
    // The source is written whatever the test search finds: it only shows what the source reads.
    const SourceEntry *added = catalog.entry(result.id);
    // Prefers the entry as the catalog now holds it and falls back on the detection's own
    // definition. The result of the search is dropped on purpose, so a shop with no offers for
    // these words still counts as added.
    testSearch(added ? added->definition : result.definition, keywords);
    return Success;
}

int list(const SourceCatalog &catalog)
{
    QString text;
    for (const QString &line : catalog.listLines())
        text += line + QLatin1Char('\n');
    return output(text);
}

// Serves both enable and disable. setEnabled answers with the text of what went wrong, empty on
// success, and "Enabled" or "Disabled" is printed only after that check.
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
    // Read before the removal, because afterwards the entry may be gone. knownId has just found
    // the id, so the pointer is not null here.
    const bool shipped = catalog.entry(id)->shipped;
    const QString fault = catalog.remove(id);
    if (!fault.isEmpty())
        return failure(fault);
    if (shipped)
        return output(QStringLiteral("Disabled %1: a shipped source is not deleted\n").arg(id));
    // The id is looked up again after the removal. An entry that is still there is a shipped
    // source with the same id as the user's file just deleted, and the message says that it is
    // disabled.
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
    const QCommandLineOption nameOption(QStringLiteral("name"),
                                        QStringLiteral("add: the source's name (default: what the shop's home page "
                                                       "calls it); its id is made of it."),
                                        QStringLiteral("NAME"));
    const QCommandLineOption currencyOption(QStringLiteral("currency"),
                                            QStringLiteral("add: the ISO 4217 code of the shop's prices where the "
                                                           "shop does not say (default USD)."),
                                            QStringLiteral("CODE"));
    const QCommandLineOption keywordsOption(QStringLiteral("keywords"),
                                            QStringLiteral("add: what the tries and the test search look for "
                                                           "(default \"gift\")."),
                                            QStringLiteral("WORDS"));
    parser.addOptions({nameOption, currencyOption, keywordsOption});
    // Pairs each command with its options; only add has any. The table holds pointers to the
    // options above, so those must live as long as it does. A new command needs a line here and a
    // branch below.
    const QList<CommandLine::Command> commands = {
        {QStringLiteral("add"), {&nameOption, &currencyOption, &keywordsOption}},
        {QStringLiteral("test"), {}},
        {QStringLiteral("list"), {}},
        {QStringLiteral("enable"), {}},
        {QStringLiteral("disable"), {}},
        {QStringLiteral("remove"), {}},
    };
    parser.addPositionalArgument(QStringLiteral("COMMAND"), CommandLine::commandNames(commands) + QLatin1Char('.'));
    QStringList args;
    std::optional<int> ended;
    const QString command = CommandLine::takeCommand(parser, kProgram, commands,
                                                     {&nameOption, &currencyOption, &keywordsOption}, &args, &ended);
    // Set when the command line has already settled the run; the value is then the exit status.
    if (ended)
        return *ended;

    SourceCatalog catalog = CliSources::loadCatalog(false);
    if (command == QLatin1String("add")) {
        if (args.size() != 1)
            return usageError(QStringLiteral("add takes the address of one shop"));
        // The currency is trimmed and put in capitals before it is checked, so " usd " passes as
        // "USD", while "US" and "US1" are refused below.
        const SourceDetection::Request request{args.constFirst(), parser.value(nameOption),
                                               parser.value(currencyOption).trimmed().toUpper(),
                                               parser.value(keywordsOption)};
        // The id is made from the name, so a name such as "!!!" that gives an empty id is refused
        // before the shop is contacted.
        if (!request.name.isEmpty() && SourceCatalog::idFor(request.name).isEmpty())
            return usageError(QStringLiteral("--name needs a letter or a digit"));
        if (parser.isSet(currencyOption) && !QRegularExpression(QStringLiteral("^[A-Z]{3}$")).match(request.currency).hasMatch())
            return usageError(QStringLiteral("--currency takes a three-letter code such as USD"));
        // The same rule that testSearch applies, checked early: otherwise the source would be
        // written first and the keywords refused only at the test search.
        if (parser.isSet(keywordsOption) && (request.keywords.trimmed().isEmpty()
                                             || !SearchEngine::keywordsAcceptable(request.keywords)))
            return usageError(QStringLiteral("--keywords takes words to search for, without AND, OR and double quotes"));
        return addCommand(catalog, request);
    }
    if (command == QLatin1String("test")) {
        // At least two arguments: the source and one keyword. takeFirst() then removes the source,
        // and what is left is joined into the keywords.
        if (args.size() < 2)
            return usageError(QStringLiteral("test takes a source's id, name or file, and keywords"));
        const QString wanted = args.takeFirst();
        return testCommand(catalog, wanted, args.join(QLatin1Char(' ')));
    }
    if (command == QLatin1String("list")) {
        if (!args.isEmpty())
            return usageError(QStringLiteral("list takes no arguments"));
        return list(catalog);
    }
    // Reached by enable, disable and remove, which all take exactly one id.
    if (args.size() != 1)
        return usageError(QStringLiteral("%1 takes the id of one source").arg(command));
    if (command == QLatin1String("remove"))
        return remove(catalog, args.constFirst());
    // Any command other than enable that gets this far is treated as disable, so a new command has
    // to be handled above this line.
    return switchSource(catalog, args.constFirst(), command == QLatin1String("enable"));
}
