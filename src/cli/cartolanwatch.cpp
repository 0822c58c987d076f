// cartolan-watch: keeps an eye on searches. It stores watched searches, runs them with the
// window's engine (asking the services at the same time) and keeps every price found in the
// watch database, which the window's watch list reads.

#include "cartolan_config.h"
#include "cli/clisources.h"
#include "cli/commandline.h"
#include "search/dispatch.h"
#include "search/searchengine.h"
#include "watch/alertaddress.h"
#include "watch/alertnotices.h"
#include "watch/alertpost.h"
#include "watch/pricetext.h"
#include "watch/watchformat.h"
#include "watch/watchnotifier.h"
#include "watch/watchrun.h"
#include "watch/watchstore.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>
#include <QStandardPaths>
#include <QTextStream>
#include <QTimer>

#include <unistd.h>


namespace {

using CommandLine::Failed;
using CommandLine::Success;
using CommandLine::UsageError;

const QString kProgram = QStringLiteral("cartolan-watch");

using CommandLine::err;

// A full disk or a closed pipe fails the command rather than passing for delivered output.
int outputBytes(const QByteArray &bytes)
{
    return CommandLine::output(kProgram, bytes);
}

// The result is an exit status, not a count of bytes: most commands return it straight from main,
// and the run loop compares it with Success to decide whether to go on.
int output(const QString &text)
{
    return outputBytes(text.toUtf8());
}

int usageError(const QString &text)
{
    return CommandLine::usageError(kProgram, text);
}

// Tells the error on the error stream and turns its code into the exit status. NotFound counts as
// a usage error (2), because the number came from the command line; other codes give 1.
// notifyCommand wraps its file errors in a StoreError with code Failed, so that they are reported
// in the same form.
int storeError(const StoreError &error)
{
    err() << kProgram << ": " << error.text << Qt::endl;
    return error.code == StoreError::Code::NotFound ? UsageError : Failed;
}

// The text ends in "Categories: " because main appends the list from Dispatch::categories() to it,
// so nothing may follow that heading here. It is read with fromLatin1, so characters outside
// Latin-1 would come out garbled.
const char kDescription[] =
    "Keeps an eye on searches: stores watched searches, runs them as Cartolan's window searches (asking the "
    "services at the same time) and keeps every price found, so that the window's watch list can show how "
    "prices move.\n\n"
    "Commands:\n"
    "  add --category NAME [--every 1h|6h|1d|1w] [--below PRICE] [--drop N] [--restock]\n"
    "      [--lowest-in DAYS] [--only ID[,ID...]] KEYWORDS...\n"
    "                     watch a search (every day unless told), asking every service and source\n"
    "                     of the category, or only those named\n"
    "  list [--format json]\n"
    "                     the watches, their last run and next run\n"
    "  edit ID [--category NAME] [--every ...] [--below PRICE|none] [--drop N|none]\n"
    "      [--restock | --no-restock] [--lowest-in DAYS|none] [KEYWORDS...]\n"
    "                     change a watch\n"
    "  remove ID          forget a watch and its history\n"
    "  run [--due | ID...]\n"
    "                     run the watches that are due, or the ones named\n"
    "  history ID [--format json|csv]\n"
    "                     every run of a watch and every price it found\n"
    "  notify [--url URL | --off]\n"
    "                     where alerts are posted besides the desktop: an ntfy topic or a webhook\n"
    "                     address (POST of the alert text), or none (the default)\n\n"
    "A run that finds something to tell shows it as a desktop notification when the session bus is "
    "there, and waits up to 10 minutes for a click on one, which opens Cartolan's watch list on that "
    "watch; without a bus the alerts wait for Cartolan's window.\n\n"
    "Exit status: 0 on success, 1 when the watch database, the alert address's file or the output cannot be "
    "used, 2 for usage errors.\n\nCategories: ";

// One object per option, shared by the parser, the command table and the isSet and value calls in
// main. The command table keeps pointers to these members, so the Options object has to stay alive
// while the table is in use. A new option has to be registered with the parser and entered both
// for its command and in the list handed to takeCommand. --database is registered with the parser
// only and stands in neither of the other two.
struct Options
{
    QCommandLineOption category{QStringLiteral("category"), QStringLiteral("The category to search."),
                                QStringLiteral("NAME")};
    QCommandLineOption every{QStringLiteral("every"), QStringLiteral("How often to run: 1h, 6h, 1d or 1w."),
                             QStringLiteral("INTERVAL")};
    QCommandLineOption below{QStringLiteral("below"),
                             QStringLiteral("Tell when an offer costs PRICE or less: an amount in the watch's currency "
                                            "(the one of its first offers) or with a currency code, such as \"20 GBP\" "
                                            "(\"none\" clears it)."),
                             QStringLiteral("PRICE")};
    QCommandLineOption drop{QStringLiteral("drop"),
                            QStringLiteral("Tell when the lowest price falls by N % or more since the last run with a "
                                           "price in that currency (\"none\" clears it)."),
                            QStringLiteral("N")};
    QCommandLineOption restock{QStringLiteral("restock"),
                               QStringLiteral("Tell when an offer that was out of stock or sold out is in stock or on "
                                              "pre-order again.")};
    QCommandLineOption noRestock{QStringLiteral("no-restock"), QStringLiteral("Stop telling when an offer is back in stock.")};
    QCommandLineOption lowestIn{QStringLiteral("lowest-in"),
                                QStringLiteral("Tell when a price is the lowest of the last DAYS days (\"none\" clears "
                                               "it)."),
                                QStringLiteral("DAYS")};
    // The default "text" is what value() returns when the option is not given, so main's check of
    // the format passes for commands that have no --format at all.
    QCommandLineOption format{QStringLiteral("format"), QStringLiteral("Output format: text, json or csv."),
                              QStringLiteral("FORMAT"), QStringLiteral("text")};
    QCommandLineOption due{QStringLiteral("due"), QStringLiteral("Run every watch that is due.")};
    QCommandLineOption at{QStringLiteral("at"),
                          QStringLiteral("Record the runs as made at this date (YYYY-MM-DD) or time (ISO 8601), "
                                         "for demonstrations."),
                          QStringLiteral("TIME")};
    QCommandLineOption database{QStringLiteral("database"),
                                QStringLiteral("The watch database (default $XDG_DATA_HOME/Cartolan/watches.sqlite, "
                                               "that is ~/.local/share/Cartolan/watches.sqlite unless set)."),
                                QStringLiteral("FILE")};
    QCommandLineOption only{QStringLiteral("only"),
                            QStringLiteral("Ask only these services (by their names in the report) and sources "
                                           "(by id or name), ignoring case."),
                            QStringLiteral("ID[,ID...]")};
    QCommandLineOption url{QStringLiteral("url"),
                           QStringLiteral("notify: post every run's alerts to this address (https://ntfy.sh/TOPIC "
                                          "or a webhook)."),
                           QStringLiteral("URL")};
    QCommandLineOption off{QStringLiteral("off"), QStringLiteral("notify: post alerts nowhere.")};
    // The window's runs: it shows their alerts itself, since a click reaches only the sender.
    QCommandLineOption fromWindow{QStringLiteral("from-window"),
                                  QStringLiteral("run: leave the desktop notifications to Cartolan's window, which "
                                                 "started the run.")};
    // How long a run that notified waits for a click; for tests.
    QCommandLineOption clickWait = [] {
        // setFlags is a call on a finished option, which a plain member initialiser has no room
        // for. The lambda builds the option, hides it from the help and returns it, and it runs
        // once for each Options object.
        QCommandLineOption o(QStringLiteral("click-wait"), QStringLiteral("run: wait this long for a click."),
                             QStringLiteral("MS"));
        o.setFlags(QCommandLineOption::HiddenFromHelp);
        return o;
    }();
    QCommandLineOption watchdog{QStringLiteral("watchdog"),
                                QStringLiteral("Allowance for a service's first item, for every next one and for "
                                               "the whole of its search, in milliseconds (default "
                                               "20000,10000,120000; TOTAL_MS may be left out)."),
                                QStringLiteral("FIRST_MS,NEXT_MS[,TOTAL_MS]")};
};

// Accepts whole numbers from 1 up: "12" gives 12, while "0", "12a" and a number too large for 64
// bits are refused. The target is written even on failure, so callers may use it only after a true
// result. Refusing 0 matters elsewhere too, since notifyDesktop uses 0 for "nothing clicked".
bool parseId(const QString &text, qint64 *id)
{
    bool ok = false;
    *id = text.toLongLong(&ok);
    return ok && *id > 0;
}

// Spaces around the word and its case do not matter, so " None " clears a rule just as "none"
// does.
bool isNone(const QString &value)
{
    return value.trimmed().compare(QLatin1String("none"), Qt::CaseInsensitive) == 0;
}

// A rule's whole number within its bounds, or "none" to clear it.
bool readRuleNumber(const QString &text, int lowest, int highest, std::optional<int> *value)
{
    // Clearing is a success with an empty value, which differs from a refusal: that returns false
    // and leaves the value as it was.
    if (isNone(text)) {
        value->reset();
        return true;
    }
    bool ok = false;
    const int number = text.trimmed().toInt(&ok);
    // Both bounds are allowed. With 1 and 99, as for --drop, "1" and "99" pass, while "0", "100"
    // and "5%" are refused; toInt takes no trailing sign and also fails on a number that overflows
    // an int.
    if (!ok || number < lowest || number > highest)
        return false;
    *value = number;
    return true;
}

// Reads the watch options given into watch; an empty text when they are sound.
QString applyWatchOptions(const QCommandLineParser &parser, const Options &o, Watch *watch)
{
    // Only options that were given change the watch. That lets add start from a default Watch and
    // edit from the stored one with the same code. The first problem ends the reading and may
    // leave the watch half changed, so a caller must drop it when a text comes back; both callers
    // return before they store anything.
    if (parser.isSet(o.category)) {
        watch->category = CommandLine::categoryNamed(parser.value(o.category));
        if (watch->category.isEmpty())
            return CommandLine::unknownCategoryText(parser.value(o.category));
    }
    if (parser.isSet(o.every)) {
        // An interval of 0 is the mark for a text that was not recognised. It is already in the
        // watch by then, which is harmless only because the caller gives the watch up.
        watch->everySeconds = intervalFromOption(parser.value(o.every));
        if (watch->everySeconds == 0)
            return QStringLiteral("--every takes 1h, 6h, 1d or 1w");
    }
    if (parser.isSet(o.below)) {
        const QString value = parser.value(o.below).trimmed();
        if (isNone(value)) {
            // Amount and currency are one rule and are cleared together; a currency left behind
            // would belong to no target.
            watch->belowCents.reset();
            watch->belowCurrency.clear();
        } else {
            // named tells whether the text itself carried a currency code. "20 GBP" stores the
            // amount with GBP, while a bare "19.99" is read with the watch's currency as a hint
            // and stored with an empty currency.
            bool named = false;
            const std::optional<PriceAmount> amount = readTargetPrice(value, &named, watch->currency);
            if (!amount)
                return QStringLiteral("--below takes a price such as 19.99 or \"20 GBP\"");
            watch->belowCents = amount->cents;
            // A bare amount is in the watch's currency, whichever its first offers show.
            watch->belowCurrency = named ? amount->currency : QString();
        }
    }
    // The text is read only when the option was given, since the && stops at isSet. Without that,
    // an edit that does not mention --drop would try to read an empty text and fail.
    if (parser.isSet(o.drop) && !readRuleNumber(parser.value(o.drop), 1, 99, &watch->dropPercent))
        return QStringLiteral("--drop takes a percentage from 1 to 99");
    if (parser.isSet(o.lowestIn) && !readRuleNumber(parser.value(o.lowestIn), 1, 3650, &watch->lowestInDays))
        return QStringLiteral("--lowest-in takes a number of days from 1 to 3650");
    // Two separate tests rather than one assignment, so that an edit naming neither option keeps
    // the stored setting. Main has already refused the two together, so their order here decides
    // nothing.
    if (parser.isSet(o.restock))
        watch->restock = true;
    if (parser.isSet(o.noRestock))
        watch->restock = false;
    return QString();
}

QString checkKeywords(const QString &keywords)
{
    // Follows the convention of applyWatchOptions: an empty text means the keywords are
    // acceptable, anything else is the message to show. Keywords of nothing but spaces count as
    // none.
    if (keywords.trimmed().isEmpty())
        return QStringLiteral("You must enter search keywords");
    if (!SearchEngine::keywordsAcceptable(keywords))
        return QStringLiteral("Do not include the search keywords AND, OR, and double quotes");
    return QString();
}

QString localTime(const QDateTime &time)
{
    // An invalid time becomes "-" so that its column is still filled. Valid times are shown in the
    // user's own zone, to the minute.
    return time.isValid() ? time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")) : QStringLiteral("-");
}

// A watch's texts in one line of the list: a line break or a tab in them would break the
// line or its columns, so they are shown as \n, \r and \t (and a backslash as \\).
QString listField(QString text)
{
    // The backslash has to come first. A real line break becomes \n; if backslashes were doubled
    // afterwards, that would turn into \\n, which is how a typed backslash followed by an n is
    // shown, and the two could no longer be told apart.
    text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    text.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    text.replace(QLatin1Char('\r'), QStringLiteral("\\r"));
    text.replace(QLatin1Char('\t'), QStringLiteral("\\t"));
    return text;
}

QString listText(const QList<WatchStatus> &statuses)
{
    // Taken once for the whole list, so that the note on runs dated in the future is judged
    // against the same moment in every line.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QString text;
    for (const WatchStatus &s : statuses) {
        const Watch &w = s.watch;
        // The number is filled in first and the three texts in a single arg call. That call
        // replaces its markers in one pass, so keywords holding something like "%4" stay as typed
        // instead of swallowing the interval.
        text += QStringLiteral("%1\t%2\t%3\t%4")
                    .arg(w.id)
                    .arg(listField(w.category), listField(w.keywords), intervalCaption(w.everySeconds));
        // This column is written with or without a target, whereas the alerts and "only" columns
        // after it appear just when they have content. Later columns can therefore shift from line
        // to line and are recognised by their leading words, not by their position.
        text += w.belowCents ? QStringLiteral("\ttarget %1").arg(moneyText(*w.belowCents, w.targetCurrency()))
                             : QStringLiteral("\tno target");
        const QString rules = watchRulesText(w);
        if (!rules.isEmpty())
            text += QStringLiteral("\talerts: ") + rules;
        if (!w.only.isEmpty())
            text += QStringLiteral("\tonly %1").arg(w.only.join(QLatin1Char(',')));
        if (s.last)
            text += QStringLiteral("\tlast run %1%2: %3\tlowest %4")
                        .arg(localTime(s.last->ranAt), futureNote(s.last->ranAt, now), s.last->summary,
                             lowestWithChange(s));
        else
            text += QStringLiteral("\tnot run yet");
        text += QStringLiteral("\tnext run %1\n").arg(localTime(s.nextRun));
    }
    return text;
}

// A run's lowest price in each currency it found ("$7.59, 11.05 GBP"); "-" when none, and
// "no answer" for a run that reached no service or source.
QString runLowestText(const Watch &watch, const WatchHistory &history, const RunSummary &run)
{
    // Keeps a run in which nobody answered apart from one that was answered but found no price,
    // which gives "-". Without this test both would look the same in the history.
    if (!run.reached)
        return QStringLiteral("no answer");
    QStringList texts;
    for (const PriceAmount &lowest : runLowest(history, run.id, watch.currency))
        texts.append(moneyText(lowest.cents, lowest.currency));
    return texts.isEmpty() ? QStringLiteral("-") : texts.join(QStringLiteral(", "));
}

QString historyText(const Watch &watch, const WatchHistory &history)
{
    QString text;
    for (const RunSummary &r : history.runs)
        text += QStringLiteral("%1\t%2\tlowest %3\t%4\n")
                    .arg(r.id)
                    .arg(localTime(r.ranAt), runLowestText(watch, history, r), r.summary);
    return text;
}

// A click may come long after the notification went up; the run does not wait for ever.
constexpr int kClickWaitMs = 10 * 60 * 1000;

// The user's address, when one is set and readable; an unreadable file is told, not fatal.
std::unique_ptr<AlertPoster> alertPoster(QUrl *address)
{
    // An empty address can mean that none is set or that the file could not be read. Only the
    // second fills in the error text, so the user is told of that case and the run goes on without
    // a poster in both.
    QString error;
    *address = AlertAddress::read(&error);
    if (!error.isEmpty())
        err() << kProgram << ": " << error << Qt::endl;
    // A null poster is a normal result, which postAlerts takes as nothing to do. The address is
    // handed out separately because postAlerts needs it again to name the destination in its
    // message.
    return address->isEmpty() ? nullptr : std::make_unique<AlertPoster>(*address);
}

// A run's alerts in one POST to the user's address; what went wrong, for the run's line.
QString postAlerts(AlertPoster *poster, const QUrl &address, const Watch &watch, const QList<WatchAlert> &alerts)
{
    // An empty result stands for success as well as for nothing to post, so the caller can append
    // it to the run's line without a test.
    if (!poster || alerts.isEmpty())
        return QString();
    // The body is one heading line made from the watch's title, then one line per alert: three
    // alerts give four lines.
    QString text = noticeSummary(watch.title());
    for (const WatchAlert &alert : alerts)
        text += QLatin1Char('\n') + alert.text;
    const QString failure = poster->post(text);
    if (failure.isEmpty())
        return QString();
    // Starts with a semicolon because it continues the run's summary on the same line. The address
    // is shown in its masked form, as notifyCommand shows it. A failed post is told here only and
    // leaves the exit status unchanged.
    return QStringLiteral("; the alerts were not posted to %1: %2").arg(AlertAddress::masked(address), failure);
}

// What Cartolan's window needs of the run's environment when the user manager starts it.
const char *const kSessionVariables[] = {"DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "XDG_RUNTIME_DIR",
                                         "DBUS_SESSION_BUS_ADDRESS", "XDG_CONFIG_HOME", "XDG_DATA_HOME"};
// The longest wait, ten seconds, for systemd-run to hand the start over. After that openWatchList
// gives up on it and starts Cartolan directly.
constexpr int kSystemdRunMs = 10000;

// Cartolan's watch list on the watch: a running copy is handed it, or Cartolan starts with it.
// Under the user's timer this run is a service whose processes systemd ends with it, so
// Cartolan is started as a unit of its own there; and it never writes into this run's
// output, which may be gone before it is done.
void openWatchList(qint64 watchId)
{
    // Cartolan is taken from the directory of this program, not from the PATH, so the copy that
    // opens is the one installed beside it.
    const QStringList arguments{QCoreApplication::applicationDirPath() + QStringLiteral("/cartolan"),
                                QStringLiteral("--show-watch"), QString::number(watchId)};
    const QString systemdRun = QStandardPaths::findExecutable(QStringLiteral("systemd-run"));
    // systemd sets INVOCATION_ID for the processes of its units, so its presence marks a run under
    // the timer. In a plain terminal it is normally unset and Cartolan is started directly below.
    if (qEnvironmentVariableIsSet("INVOCATION_ID") && !systemdRun.isEmpty()) {
        // --user asks the user's own manager rather than the system's, and --collect has the unit
        // unloaded once it ends even if it failed, so failed starts do not pile up.
        QStringList options{QStringLiteral("--user"), QStringLiteral("--collect"), QStringLiteral("--quiet")};
        for (const char *name : kSessionVariables) {
            // A unit gets the manager's environment, not this process's, so the variables are
            // passed on by name. Those not set here are left out, because passing them empty could
            // hide a value the manager has itself.
            if (qEnvironmentVariableIsSet(name))
                options << QStringLiteral("--setenv=%1=%2").arg(QLatin1String(name), qEnvironmentVariable(name));
        }
        QProcess unit;
        unit.setStandardOutputFile(QProcess::nullDevice());
        unit.setStandardErrorFile(QProcess::nullDevice());
        // The "--" ends systemd-run's own options; what follows is the command to start, so
        // --show-watch reaches Cartolan.
        unit.start(systemdRun, options + QStringList{QStringLiteral("--")} + arguments);
        // All three conditions have to hold: ended in time, ended normally, exit code 0. If
        // systemd-run cannot start, crashes, is refused or takes too long, the code falls through
        // to the direct start below.
        if (unit.waitForFinished(kSystemdRunMs) && unit.exitStatus() == QProcess::NormalExit && unit.exitCode() == 0)
            return;
    }
    // startDetached lets Cartolan outlive this process, and the member form is used because it
    // honours the redirections set on the object. The first argument is the program, the rest are
    // its own arguments.
    QProcess cartolan;
    cartolan.setProgram(arguments.first());
    cartolan.setArguments(arguments.mid(1));
    cartolan.setStandardInputFile(QProcess::nullDevice());
    cartolan.setStandardOutputFile(QProcess::nullDevice());
    cartolan.setStandardErrorFile(QProcess::nullDevice());
    cartolan.startDetached();
}

// The unshown alerts of these watches as desktop notifications, when there is a session bus
// (the user manager of a graphical session has its address). Those the notification
// service takes are marked shown, so that the window does not tell them again; the others
// wait for the window. A click reaches only this process, so it waits a while for one.
void notifyDesktop(WatchStore &store, const QSet<qint64> &watches, int clickWaitMs)
{
    // An address that is set but empty counts as no bus. Returning here marks nothing as shown, so
    // the alerts stay waiting in the database.
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") || watches.isEmpty())
        return;
    QList<WatchAlert> waiting;
    // The choice is by watch, not by run: an alert left unshown by an earlier run of the same
    // watch is told now as well, while those of watches that did not run this time are left alone.
    for (const WatchAlert &alert : store.unshownAlerts()) {
        if (watches.contains(alert.watchId))
            waiting.append(alert);
    }
    if (waiting.isEmpty())
        return;
    // Answers are counted against the notices built here, not against the alerts, as the two
    // numbers can differ.
    const QList<AlertNotice> notices = alertNotices(waiting, watchTitles(&store));
    WatchNotifier notifier(QDBusConnection::sessionBus());
    QEventLoop loop;
    qsizetype answers = 0;
    // 0 stands for no click, which works because watch numbers start at 1.
    qint64 clicked = 0;
    bool allClosed = false;
    // The service's answers come first; a click or a close may come in the same read as the
    // last answer, so each is noted from the start and ends the wait once all have answered.
    const auto endWhenAnswered = [&] {
        // Serves both waits. During the first, a click is only noted until the last answer is in:
        // with three notices and a click after two answers, the loop ends at the third. During the
        // second, all answers are already counted, so the first click or the closing of all
        // notices ends it at once.
        if (answers == notices.size())
            loop.quit();
    };
    // The loop is the context object of all these connections. It is declared after the notifier
    // and so destroyed before it, which cuts the connections before the notifier goes and keeps
    // the lambdas from touching locals that no longer exist.
    QObject::connect(&notifier, &WatchNotifier::sent, &loop, [&store](const QList<qint64> &ids) {
        store.markAlertsShown(ids);
    });
    QObject::connect(&notifier, &WatchNotifier::answered, &loop, [&] {
        ++answers;
        endWhenAnswered();
    });
    QObject::connect(&notifier, &WatchNotifier::activated, &loop, [&](qint64 watchId) {
        // A later click replaces an earlier one, so of several clicks during the first wait the
        // last decides which watch is opened.
        clicked = watchId;
        endWhenAnswered();
    });
    QObject::connect(&notifier, &WatchNotifier::allClosed, &loop, [&] {
        allClosed = true;
        endWhenAnswered();
    });
    // Sent only after the connections are made, since an answer may arrive while notify is still
    // running and would otherwise go uncounted.
    for (const AlertNotice &notice : notices)
        notifier.notify(notice);
    // Skipped when all answers came during the sending. A quit before exec has no effect, so
    // entering the loop then would wait for an answer that had already been counted.
    if (answers < notices.size())
        loop.exec();

    // The second wait makes sense only while a click can still come: none has been noted, at least
    // one notification was delivered and they have not all been closed.
    if (!clicked && !allClosed && notifier.delivered() > 0) {
        QTimer allowance;
        allowance.setSingleShot(true);
        QObject::connect(&allowance, &QTimer::timeout, &loop, &QEventLoop::quit);
        // The hint is for a person at a terminal; a run started by a timer keeps its log free of
        // it. The division gives whole minutes: 600000 ms becomes 10.
        if (::isatty(STDERR_FILENO))
            err() << kProgram << ": waiting up to " << clickWaitMs / 60000
                  << " minutes for a click on a notification (Ctrl+C ends the wait)" << Qt::endl;
        // Bounds the wait. When the time runs out the loop quits with clicked still 0, and nothing
        // is opened.
        allowance.start(clickWaitMs);
        loop.exec();
    }
    // Later clicks reach nobody: the notifications stay for reading.
    if (clicked)
        openWatchList(clicked);
}

// notify: shows, sets or clears the user's address.
int notifyCommand(const QCommandLineParser &parser, const Options &o)
{
    QString error;
    // Main has already refused --off together with --url, so the order of these branches hides no
    // choice of the user's.
    if (parser.isSet(o.off)) {
        if (!AlertAddress::clear(&error))
            return storeError({StoreError::Code::Failed, error});
        return output(QStringLiteral("Alerts are posted nowhere now.\n"));
    }
    if (parser.isSet(o.url)) {
        // Strict mode turns a malformed address into an invalid one instead of repairing it, as
        // Qt's default mode would. The check comes before the write, so a refused address leaves
        // the stored one as it was.
        const QUrl url(parser.value(o.url).trimmed(), QUrl::StrictMode);
        const QString problem = AlertAddress::problem(url);
        if (!problem.isEmpty())
            return usageError(QStringLiteral("--url: %1").arg(problem));
        if (!AlertAddress::write(url, &error))
            return storeError({StoreError::Code::Failed, error});
        return output(QStringLiteral("Alerts are posted to %1 from now on.\n").arg(AlertAddress::masked(url)));
    }
    // With neither option the command only reports, and the error is tested first, because an
    // unreadable file would otherwise be told as "posted nowhere".
    const QUrl url = AlertAddress::read(&error);
    if (!error.isEmpty())
        return storeError({StoreError::Code::Failed, error});
    if (url.isEmpty())
        return output(QStringLiteral("Alerts are posted nowhere; cartolan-watch notify --url URL sets an address.\n"));
    return output(QStringLiteral("Alerts are posted to %1\n").arg(AlertAddress::masked(url)));
}

bool parseRunTime(const QString &text, QDateTime *at)
{
    // QDate's ISO reading also takes "2026-03-01T18:30:00Z" and drops the time: only a text
    // of a date's length is a date.
    const QDate date = text.size() == 10 ? QDate::fromString(text, Qt::ISODate) : QDate();
    // "2026-03-01" becomes 12:00 UTC on that day. A text of ten characters that is no date falls
    // through to the reading as a time below.
    if (date.isValid()) {
        // Noon, so that the date stays the same in every time zone the list is read in.
        *at = QDateTime(date, QTime(12, 0), Qt::UTC);
        return true;
    }
    *at = QDateTime::fromString(text, Qt::ISODate);
    // A time without a zone or offset is read as local time. On failure the target is left
    // invalid, which main would take for "now", so the caller has to heed the result.
    return at->isValid();
}

} // namespace

int main(int argc, char *argv[])
{
    // Has to exist before the event loops, timers and processes used further down, and before
    // applicationDirPath is asked for.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(kProgram);
    QCoreApplication::setApplicationVersion(QStringLiteral(CARTOLAN_VERSION_STRING));

    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromLatin1(kDescription)
                                     + Dispatch::categories().join(QStringLiteral(", ")));
    parser.addHelpOption();
    parser.addVersionOption();
    const Options o;
    parser.addOptions({o.category, o.every, o.below, o.drop, o.restock, o.noRestock, o.lowestIn, o.only, o.format,
                       o.due, o.at, o.database, o.watchdog, o.url, o.off, o.fromWindow, o.clickWait});
    // Each command's options; any other given is a mistake worth telling.
    const QList<CommandLine::Command> commands = {
        {QStringLiteral("add"), {&o.category, &o.every, &o.below, &o.drop, &o.restock, &o.lowestIn, &o.only}},
        {QStringLiteral("list"), {&o.format}},
        {QStringLiteral("edit"), {&o.category, &o.every, &o.below, &o.drop, &o.restock, &o.noRestock, &o.lowestIn}},
        {QStringLiteral("remove"), {}},
        {QStringLiteral("run"), {&o.due, &o.at, &o.watchdog, &o.fromWindow, &o.clickWait}},
        {QStringLiteral("history"), {&o.format}},
        {QStringLiteral("notify"), {&o.url, &o.off}},
    };
    parser.addPositionalArgument(QStringLiteral("COMMAND"), CommandLine::commandNames(commands) + QLatin1Char('.'));
    QStringList args;
    // Holds a value when takeCommand has already settled how the program ends; main then returns
    // that status and does not look at the command.
    std::optional<int> ended;
    const QString command = CommandLine::takeCommand(
        parser, kProgram, commands,
        {&o.category, &o.every, &o.below, &o.drop, &o.restock, &o.noRestock, &o.lowestIn, &o.only, &o.format, &o.due,
         &o.at, &o.watchdog, &o.url, &o.off, &o.fromWindow, &o.clickWait},
        &args, &ended);
    if (ended)
        return *ended;
    if (parser.isSet(o.restock) && parser.isSet(o.noRestock))
        return usageError(QStringLiteral("--restock and --no-restock cannot go together"));
    const QString format = parser.value(o.format).trimmed().toLower();
    // Only history can be written as CSV, so "list --format csv" is a usage error. The value was
    // trimmed and lowercased above, so "JSON" is accepted.
    const QStringList formats = command == QLatin1String("history")
        ? QStringList{QStringLiteral("text"), QStringLiteral("json"), QStringLiteral("csv")}
        : QStringList{QStringLiteral("text"), QStringLiteral("json")};
    if (!formats.contains(format))
        return usageError(QStringLiteral("--format takes %1").arg(formats.join(QStringLiteral(", "))));

    // Everything the command line can get wrong is checked before the database is opened.
    Watch edited;
    // The one watch that edit, remove or history is about. The run branch only borrows it while it
    // collects its numbers in ids.
    qint64 id = 0;
    QList<qint64> ids;
    if (command == QLatin1String("add")) {
        // Only add insists on a category, because a new watch has none to fall back on, while edit
        // keeps the stored one.
        if (!parser.isSet(o.category))
            return usageError(QStringLiteral("add needs --category"));
        const QString problem = applyWatchOptions(parser, o, &edited);
        if (!problem.isEmpty())
            return usageError(problem);
        // The remaining words are joined by single spaces, so desk lamp typed without quotes gives
        // the keywords "desk lamp".
        edited.keywords = args.join(QLatin1Char(' ')).trimmed();
        const QString keywordProblem = checkKeywords(edited.keywords);
        if (!keywordProblem.isEmpty())
            return usageError(keywordProblem);
        // values rather than value, so that every --only given counts and not just the last.
        if (parser.isSet(o.only)) {
            const QString onlyProblem = CliSources::readOnly(parser.values(o.only),
                                                             CliSources::loadCatalog(false).enabledDefinitions(),
                                                             &edited.only);
            if (!onlyProblem.isEmpty())
                return usageError(onlyProblem);
        }
    } else if (command == QLatin1String("edit") || command == QLatin1String("remove")
               || command == QLatin1String("history")) {
        // The emptiness test has to come first, since takeFirst may not be called on an empty
        // list. Taking the number out leaves only the new keywords in args for edit, and for the
        // other two commands nothing may remain.
        if (args.isEmpty() || !parseId(args.takeFirst(), &id))
            return usageError(QStringLiteral("%1 needs the number of a watch").arg(command));
        if (command != QLatin1String("edit") && !args.isEmpty())
            return usageError(QStringLiteral("%1 takes one watch").arg(command));
    } else if (command == QLatin1String("run")) {
        // Refuses when both sides are equal: --due together with numbers (true and true), or
        // neither of them (false and false). Exactly one of the two has to be given.
        if (parser.isSet(o.due) == !args.isEmpty())
            return usageError(QStringLiteral("run takes --due or the numbers of watches"));
        for (const QString &arg : std::as_const(args)) {
            // One bad number refuses the whole command before any watch runs. Repeats are kept, so
            // "run 3 3" runs watch 3 twice.
            if (!parseId(arg, &id))
                return usageError(QStringLiteral("\"%1\" is not the number of a watch").arg(arg));
            ids.append(id);
        }
    } else if (!args.isEmpty()) {
        return usageError(QStringLiteral("%1 takes no arguments").arg(command));
    }
    if (parser.isSet(o.url) && parser.isSet(o.off))
        return usageError(QStringLiteral("notify takes --url or --off"));
    int clickWaitMs = kClickWaitMs;
    if (parser.isSet(o.clickWait)) {
        bool ok = false;
        clickWaitMs = parser.value(o.clickWait).toInt(&ok);
        // Zero is allowed and ends the wait on the loop's first pass; only negative values and
        // texts that are no number are refused.
        if (!ok || clickWaitMs < 0)
            return usageError(QStringLiteral("--click-wait takes milliseconds"));
    }
    SearchEngine::Timings timings;
    if (parser.isSet(o.watchdog) && !CommandLine::readWatchdog(parser.value(o.watchdog), &timings))
        return usageError(CommandLine::watchdogUsageText());
    // Stays invalid without --at, and that is the sign for the present moment when the due watches
    // are chosen.
    QDateTime runTime;
    if (parser.isSet(o.at) && !parseRunTime(parser.value(o.at), &runTime))
        return usageError(QStringLiteral("--at takes a date (YYYY-MM-DD) or an ISO 8601 time"));

    // The address is the user's, not the database's.
    if (command == QLatin1String("notify"))
        return notifyCommand(parser, o);

    WatchStore store;
    const QString path = parser.isSet(o.database) ? parser.value(o.database) : WatchStore::defaultPath();
    if (!store.open(path))
        return storeError(store.error());

    if (command == QLatin1String("add")) {
        const qint64 newId = store.addWatch(edited);
        if (newId == 0)
            return storeError(store.error());
        return output(QStringLiteral("Added watch %1: %2 (%3)\n")
                          .arg(newId)
                          .arg(edited.title(), intervalCaption(edited.everySeconds)));
    }
    if (command == QLatin1String("list")) {
        const QList<WatchStatus> statuses = store.statuses();
        // An empty list is a sound answer for someone without watches, so failure is read from the
        // store's error and not from the list.
        if (store.error().isError())
            return storeError(store.error());
        return output(format == QLatin1String("json") ? QString::fromUtf8(watchListJson(statuses)) : listText(statuses));
    }
    if (command == QLatin1String("edit")) {
        // Edit works on a copy of the stored watch, and its options are read only now because a
        // bare --below needs the watch's currency. updateWatch comes last, so a usage error on the
        // way leaves the stored watch untouched.
        std::optional<Watch> watch = store.watch(id);
        if (!watch)
            return storeError(store.error());
        const QString problem = applyWatchOptions(parser, o, &*watch);
        if (!problem.isEmpty())
            return usageError(problem);
        // No words after the number means the keywords stay; there is no way to clear them, as a
        // watch has to have some.
        if (!args.isEmpty()) {
            watch->keywords = args.join(QLatin1Char(' ')).trimmed();
            const QString keywordProblem = checkKeywords(watch->keywords);
            if (!keywordProblem.isEmpty())
                return usageError(keywordProblem);
        }
        if (!store.updateWatch(*watch))
            return storeError(store.error());
        return output(QStringLiteral("Changed watch %1: %2 (%3)\n")
                          .arg(id)
                          .arg(watch->title(), intervalCaption(watch->everySeconds)));
    }
    if (command == QLatin1String("remove")) {
        if (!store.removeWatch(id))
            return storeError(store.error());
        return output(QStringLiteral("Removed watch %1\n").arg(id));
    }
    if (command == QLatin1String("history")) {
        // Fetched before the history so that an unknown number is told as such rather than shown
        // as a watch with no runs. The text and JSON forms need the watch too.
        const std::optional<Watch> watch = store.watch(id);
        if (!watch)
            return storeError(store.error());
        const WatchHistory history = store.history(id);
        if (store.error().isError())
            return storeError(store.error());
        if (format == QLatin1String("json"))
            return outputBytes(historyJson(*watch, history));
        if (format == QLatin1String("csv"))
            return outputBytes(historyCsv(history));
        return output(historyText(*watch, history));
    }

    // run
    QList<Watch> watches;
    if (parser.isSet(o.due)) {
        // With --at, "due" is judged at the given time and not at the present one, so a date in
        // the future also picks watches whose next run lies before it.
        watches = store.dueWatches(runTime.isValid() ? runTime : QDateTime::currentDateTimeUtc());
        if (store.error().isError())
            return storeError(store.error());
    } else {
        // All named watches are looked up before the first one runs, so a number that is not in
        // the database stops the command before any service is asked.
        for (qint64 wanted : std::as_const(ids)) {
            const std::optional<Watch> watch = store.watch(wanted);
            if (!watch)
                return storeError(store.error());
            watches.append(*watch);
        }
    }
    WatchRunner runner(&store);
    runner.setTimings(timings);
    const SourceCatalog catalog = CliSources::loadCatalog(true);
    runner.setSources(catalog.enabledDefinitions(), &CliSources::makeAdapter);
    runner.setRunTime(runTime);
    QUrl address;
    const std::unique_ptr<AlertPoster> poster = alertPoster(&address);
    // The watches whose runs came through to the store. Busy, dropped or unlockable ones never get
    // in, so notifyDesktop leaves their alerts alone.
    QSet<qint64> stored;
    int exitCode = Success;
    for (const Watch &watch : std::as_const(watches)) {
        const WatchRunResult result = runner.run(watch);
        // These outcomes leave the loop running. With --due, a busy watch keeps the exit status at
        // 0; with "run 3" the same outcome gives 1, as the run asked for did not happen here.
        if (result.outcome == WatchRunResult::Outcome::Busy || result.outcome == WatchRunResult::Outcome::CannotLock) {
            err() << kProgram << ": " << result.error << Qt::endl;
            // A due run that another program is making is not missed; a named one is, and so
            // is one whose lock cannot be made. The other watches may still run.
            if (!parser.isSet(o.due) || result.outcome == WatchRunResult::Outcome::CannotLock)
                exitCode = Failed;
            continue;
        }
        if (result.outcome == WatchRunResult::Outcome::Dropped) {
            // The user's own change, not a failure: the other watches still run.
            if (output(result.error + QLatin1Char('\n')) != Success)
                return Failed;
            continue;
        }
        // Unlike the outcomes above, this ends the whole command: the watches still to come are
        // not run and no desktop notification is sent for those already done.
        if (result.outcome == WatchRunResult::Outcome::StoreFailed) {
            err() << kProgram << ": " << result.error << Qt::endl;
            return Failed;
        }
        stored.insert(watch.id);
        // The alerts are posted while this line is being put together, before it is printed,
        // because a failed post is told at its end. The texts go in through one arg call, so a "%"
        // in a title is not taken for a marker.
        QString text = QStringLiteral("Watch %1 (%2): %3%4\n")
                           .arg(watch.id)
                           .arg(watch.title(), result.summary,
                                postAlerts(poster.get(), address, watch, result.alerts));
        for (const WatchAlert &alert : result.alerts)
            text += QStringLiteral("  alert: %1\n").arg(alert.text);
        if (output(text) != Success)
            return Failed;
    }
    // The alerts stay unshown in the database when the window started the run, which is how it
    // finds them and tells them itself.
    if (!parser.isSet(o.fromWindow))
        notifyDesktop(store, stored, clickWaitMs);
    // May be 1 although other watches ran well: a watch that was passed over sets it, and later
    // successes do not reset it.
    return exitCode;
}
