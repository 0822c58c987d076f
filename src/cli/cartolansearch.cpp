// cartolan-search: the window's search without the window. It runs the same engine
// (dispatch, sources, watchdog, ranking, duplicate dropping, partner rewriting) and writes
// the final list in the results-file format.

#include "cartolan_config.h"
#include "cli/clisources.h"
#include "cli/commandline.h"
#include "files/resultsfile.h"
#include "net/terminationsignals.h"
#include "results/pricecurrency.h"
#include "results/resultlist.h"
#include "search/dialer.h"
#include "search/dispatch.h"
#include "search/searchengine.h"
#include "search/userprompts.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <unistd.h>

namespace {

// The numbers are the process's exit status, so a script depends on each value staying as it is. A
// run ended by a signal leaves with a status outside this list, worked out at the end of main.
enum ExitCode { Success = 0, OutputFailed = 1, UsageError = 2, NoServiceReached = 3 };

using CommandLine::err;
using CommandLine::writeStandardOutput;

// Messages the window would show in a box go to standard error.
class ConsolePrompts : public UserPrompts
{
public:
    int messages = 0;
    void message(Icon, const QString &title, const QString &text) override
    {
        ++messages;
        err() << title << ": " << text << Qt::endl;
    }
    // Nobody is there to answer, so the question is dropped unprinted and answered No at once. The
    // search cannot come to a halt waiting for input.
    Answer askYesNoCancel(const QString &, const QString &) override { return Answer::No; }
};

// Hands back the exit code with the message already printed, so a caller can return it or keep it
// in one step.
int outputError(const QString &text)
{
    err() << "cartolan-search: cannot write the results: " << text << Qt::endl;
    return OutputFailed;
}

// Takes its text from errno, so it has to be called straight after the failed write: another call
// in between could replace the value. strerror answers in the locale's encoding, hence
// fromLocal8Bit.
int standardOutputError()
{
    return outputError(QString::fromLocal8Bit(std::strerror(errno)));
}

// One object: the search, the offers in list order and what each service and source did.
QByteArray jsonResults(const QString &category, const QString &keywords, const QList<ResultRow> &rows,
                       const ResultList &list, const SearchReport &report)
{
    // The offers come from the rows passed in, which main leaves empty when the list counts as
    // empty. The list itself is asked just for the availability of each row.
    QJsonArray offers;
    for (const ResultRow &row : rows) {
        // The price stays the text of the row and the currency is worked out from that text here.
        // QJsonObject keeps its keys sorted, so the order of these lines does not decide the order
        // in the output.
        QJsonObject offer{{QStringLiteral("item"), row.text},
                          {QStringLiteral("price"), row.price},
                          {QStringLiteral("currency"), priceCurrency(row.price)},
                          {QStringLiteral("vendor"), row.vendor},
                          {QStringLiteral("link"), row.key},
                          {QStringLiteral("vendorLink"), row.tag}};
        // Looked up by the same key that is written as the link. An offer without a known
        // availability gets no such member, so a reader of the JSON has to test for its presence.
        const QString availability = list.availability(row.key);
        if (!availability.isEmpty())
            offer.insert(QStringLiteral("availability"), availability);
        offers.append(offer);
    }
    QJsonArray services;
    for (const ServiceOutcome &o : report) {
        QJsonObject entry{{QStringLiteral("service"), o.service},
                          {QStringLiteral("outcome"), ServiceOutcome::resultName(o.result)},
                          {QStringLiteral("error"), o.error},
                          {QStringLiteral("offersReported"), o.offersReported},
                          {QStringLiteral("offersPlaced"), o.offersPlaced},
                          {QStringLiteral("milliseconds"), o.elapsedMs},
                          {QStringLiteral("bytesReceived"), o.bytesReceived},
                          {QStringLiteral("line"), o.line()}};
        // A status of 0 means that there is none to tell, and the member is left out instead of
        // written as 0.
        if (o.http.httpStatus != 0)
            entry.insert(QStringLiteral("httpStatus"), o.http.httpStatus);
        // Written in UTC, so the text ends in Z and reads the same whatever time zone the machine
        // is set to.
        if (o.http.restingUntil.isValid())
            entry.insert(QStringLiteral("restingUntil"), o.http.restingUntil.toUTC().toString(Qt::ISODate));
        services.append(entry);
    }
    const QJsonObject root{{QStringLiteral("category"), category},
                           {QStringLiteral("keywords"), keywords},
                           {QStringLiteral("offers"), offers},
                           {QStringLiteral("report"), services}};
    // toJson gives UTF-8 bytes, which main writes as they are to the file or to standard output.
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

int usageError(const QString &text)
{
    return CommandLine::usageError(QStringLiteral("cartolan-search"), text);
}

} // namespace

// Checks the options first, then runs one search and writes its result. Apart from --only, which
// needs the loaded sources to be checked against, each option is refused before an engine exists,
// so a mistyped command line starts no search.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("cartolan-search"));
    QCoreApplication::setApplicationVersion(QStringLiteral(CARTOLAN_VERSION_STRING));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Searches the shopping services as Cartolan's window does and writes the offers found "
                       "in the results-file format (five lines per offer: item, item link, vendor link, "
                       "price, vendor).\n\nCategories: ")
        + Dispatch::categories().join(QStringLiteral(", ")));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption categoryOption(QStringLiteral("category"),
                                            QStringLiteral("The category to search (default Books)."),
                                            QStringLiteral("NAME"), QStringLiteral("Books"));
    const QCommandLineOption outputOption(QStringLiteral("output"),
                                          QStringLiteral("Write the results to FILE instead of standard output."),
                                          QStringLiteral("FILE"));
    const QCommandLineOption watchdogOption(QStringLiteral("watchdog"),
                                            QStringLiteral("Allowance for a service's first item, for every next "
                                                           "one and for the whole of its search, in milliseconds "
                                                           "(default 20000,10000,120000; TOTAL_MS may be left out)."),
                                            QStringLiteral("FIRST_MS,NEXT_MS[,TOTAL_MS]"));
    const QCommandLineOption verboseOption(
        QStringLiteral("verbose"),
        QStringLiteral("Show every status text, the services' error texts and the report on standard error."));
    const QCommandLineOption reportOption(
        QStringLiteral("report"),
        QStringLiteral("After the final status, write what each service did to standard error, one line each."));
    const QCommandLineOption formatOption(
        QStringLiteral("format"),
        QStringLiteral("The output format: cxr (the results-file format, the default) or json (one object with "
                       "the category, the keywords, the offers and the report)."),
        QStringLiteral("FORMAT"), QStringLiteral("cxr"));
    const QCommandLineOption concurrentOption(QStringLiteral("concurrent"),
                                              QStringLiteral("Ask the services at the same time instead of one "
                                                             "after another."));
    const QCommandLineOption onlyOption(
        QStringLiteral("only"),
        QStringLiteral("Ask only these services (by their names in the report) and sources (by id or name), "
                       "ignoring case."),
        QStringLiteral("ID[,ID...]"));
    const QCommandLineOption listSourcesOption(
        QStringLiteral("list-sources"),
        QStringLiteral("Write one line per source (id, name, format, search address, categories, and enabled, "
                       "disabled or refused with the reason), tab-separated, and search nothing."));
    parser.addOptions({categoryOption, outputOption, watchdogOption, verboseOption, reportOption, formatOption,
                       concurrentOption, onlyOption, listSourcesOption});
    parser.addPositionalArgument(QStringLiteral("KEYWORDS"), QStringLiteral("The keywords, as typed into the window."),
                                 QStringLiteral("KEYWORDS..."));
    // parse() is used instead of process(), which would print and exit by itself. This way errors,
    // help and version pass through the program's own writing, and a failed write of the help text
    // ends with status 1.
    if (!parser.parse(QCoreApplication::arguments()))
        return usageError(parser.errorText());
    if (parser.isSet(QStringLiteral("help")))
        return writeStandardOutput(parser.helpText().toLocal8Bit()) ? Success : standardOutputError();
    if (parser.isSet(QStringLiteral("version"))) {
        const QByteArray version = QByteArrayLiteral("cartolan-search " CARTOLAN_VERSION_STRING "\n");
        return writeStandardOutput(version) ? Success : standardOutputError();
    }

    // Answered before the category and keywords are looked at, so --list-sources works without any
    // keywords.
    if (parser.isSet(listSourcesOption)) {
        QString lines;
        for (const QString &line : CliSources::loadCatalog(false).listLines())
            lines += line + QLatin1Char('\n');
        return writeStandardOutput(lines.toUtf8()) ? Success : standardOutputError();
    }

    // From here on the name that categoryNamed returned is used, not the text typed. An empty
    // answer means that no category fits; the default Books takes the same path.
    const QString category = CommandLine::categoryNamed(parser.value(categoryOption));
    if (category.isEmpty())
        return usageError(CommandLine::unknownCategoryText(parser.value(categoryOption)));

    SearchEngine::Timings timings;
    // The value is read only when the option was given; otherwise timings keeps the defaults of
    // SearchEngine. A value that cannot be read ends the run as a usage error.
    if (parser.isSet(watchdogOption) && !CommandLine::readWatchdog(parser.value(watchdogOption), &timings))
        return usageError(CommandLine::watchdogUsageText());

    // Spaces around the value and its case do not matter: " JSON " becomes "json". An empty value
    // is neither of the two names and is refused.
    const QString format = parser.value(formatOption).trimmed().toLower();
    if (format != QLatin1String("cxr") && format != QLatin1String("json"))
        return usageError(QStringLiteral("--format takes cxr or json"));
    const bool json = format == QLatin1String("json");

    // The words are joined with single spaces, so red shoes as two arguments and "red shoes" as
    // one both search for the same text.
    const QString keywords = parser.positionalArguments().join(QLatin1Char(' '));
    if (keywords.trimmed().isEmpty())
        return usageError(QStringLiteral("You must enter search keywords"));
    if (!SearchEngine::keywordsAcceptable(keywords)) {
        err() << "Do not include the search keywords AND, OR, and double quotes" << Qt::endl;
        return UsageError;
    }

    // The engine is given pointers to these three objects. They are declared before it so that
    // they are destroyed after it; keep that order.
    ResultList list;
    ConsolePrompts prompts;
    NullDialer dialer;
    SearchEngine engine(&list, &prompts, &dialer);
    // Ctrl+C and SIGTERM (a service that keeps sending offers can keep a search going for
    // hours) end the search as Stop does: the offers found so far are written as usual.
    TerminationSignals termination({SIGINT, SIGTERM});
    // A second signal while the search is already stopping does nothing more, and neither does one
    // that arrives while no search is running.
    QObject::connect(&termination, &TerminationSignals::arrived, &engine, [&engine] {
        if (engine.isRunning() && !engine.isStopping())
            engine.Stop();
    });
    // The sources have to be in the engine before --only is read, because readOnly checks the
    // names against engine.sources(). A name it cannot place comes back as the text of the
    // problem.
    CliSources::setUp(engine, CliSources::loadCatalog(true));
    if (parser.isSet(onlyOption)) {
        QStringList only;
        const QString problem = CliSources::readOnly(parser.values(onlyOption), engine.sources(), &only);
        if (!problem.isEmpty())
            return usageError(problem);
        engine.setOnly(only);
    }
    engine.setTimings(timings);
    engine.setConcurrent(parser.isSet(concurrentOption));
    const bool verbose = parser.isSet(verboseOption);
    // Connected before the search starts, since the texts are sent while FindClicked is at work.
    if (verbose) {
        QObject::connect(&engine, &SearchEngine::statusChanged, &engine,
                         [](const QString &status) { err() << status << Qt::endl; });
        QObject::connect(&engine, &SearchEngine::serviceError, &engine,
                         [](const QString &service, const QString &description) {
                             err() << service << ": " << description << Qt::endl;
                         });
    }
    engine.createAdapters();
    engine.setCategory(category);
    engine.setKeywordText(keywords);
    // The whole search runs inside this call, which is why no app.exec() follows. All the code
    // below reads the finished list, status and report.
    engine.FindClicked();
    // 0 when no signal came. The value is taken once, here, so a signal that arrives while the
    // results are being written changes neither the message nor the exit status.
    const int stoppedBy = termination.received();
    // With --verbose the status texts were printed as they changed, so the last one is not
    // repeated.
    if (!verbose)
        err() << engine.status() << Qt::endl;
    if (stoppedBy != 0)
        err() << "cartolan-search: stopped by " << (stoppedBy == SIGINT ? "SIGINT" : "SIGTERM") << Qt::endl;
    if (verbose || parser.isSet(reportOption)) {
        for (const QString &line : engine.reportLines())
            err() << line << Qt::endl;
    }

    // Stays empty when the list counts as empty, so whatever rows it may hold in that state are
    // not written as offers.
    QList<ResultRow> rows;
    if (!list.isEffectivelyEmpty())
        rows = list.rows();
    int exitCode = Success;
    ResultsFileError error;
    // JSON is written even without offers, as it also carries the report. The results-file format
    // writes nothing to standard output when there are no offers.
    if (json) {
        const QByteArray text = jsonResults(category, keywords, rows, list, engine.report());
        if (parser.isSet(outputOption)) {
            const auto writeJson = [&text](QIODevice &device, ResultsFileError *e) {
                return writeBytes(device, text, e);
            };
            if (!writeFileAt(parser.value(outputOption), writeJson, &error))
                exitCode = outputError(error.text());
        } else if (!writeStandardOutput(text)) {
            exitCode = standardOutputError();
        }
    } else if (parser.isSet(outputOption)) {
        // Written even with no offers: an old file left in place would pass for this run's.
        if (!saveResults(rows, parser.value(outputOption), &error))
            exitCode = outputError(error.text());
    } else if (!rows.isEmpty()) {
        // Wraps the descriptor that is already open, so that saveResults can write to it as to any
        // device. DontCloseHandle keeps standard output open when this QFile goes out of scope.
        QFile out;
        if (!out.open(STDOUT_FILENO, QIODevice::WriteOnly, QFileDevice::DontCloseHandle))
            exitCode = outputError(out.errorString());
        else if (!saveResults(rows, out, &error))
            exitCode = outputError(error.text());
    }
    engine.releaseAdapters();
    // The shell's convention for a program ended by a signal, 128 + its number, though the
    // offers found were written: a script sees the run was cut short. With no service or
    // source reached the final status says so, and the run fails with its own status once the
    // (empty) output is written.
    if (exitCode == Success && stoppedBy != 0)
        exitCode = 128 + stoppedBy;
    else if (exitCode == Success && engine.noServiceReached())
        exitCode = NoServiceReached;
    // The first trouble in this order decides: a failed output gives 1, then a signal gives 130
    // for SIGINT (128 + 2) or 143 for SIGTERM (128 + 15), then no service reached gives 3.
    return exitCode;
}
