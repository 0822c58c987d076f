/*
 * Turns watches, their runs and their price histories into text for people, JSON and CSV. The
 * captions and rule texts are short phrases built from one watch or its last two runs. The history
 * functions work on observations, which point to their run and offer by id, so the exports join or
 * group them by those ids. Amounts stay in the currency's smallest unit in JSON and CSV, and a
 * missing value becomes null or an empty field.
 */
#include "watch/watchformat.h"

#include "watch/pricetext.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <algorithm>

const QList<WatchInterval> &watchIntervals()
{
    // The one table behind both lookups: a new interval added here gets its caption and its option
    // together. The captions and options are read as Latin-1.
    static const QList<WatchInterval> intervals = {
        {"1h", 3600, "every hour"},
        {"6h", 6 * 3600, "every 6 hours"},
        {"1d", 86400, "every day"},
        {"1w", 7 * 86400, "every week"},
    };
    return intervals;
}

QString intervalCaption(qint64 seconds)
{
    for (const WatchInterval &i : watchIntervals()) {
        if (i.seconds == seconds)
            return QString::fromLatin1(i.caption);
    }
    // A stored interval outside the table still gets a caption: 7200 gives "every 7200 s".
    return QStringLiteral("every %1 s").arg(seconds);
}

qint64 intervalFromOption(const QString &option)
{
    for (const WatchInterval &i : watchIntervals()) {
        if (option.compare(QLatin1String(i.option), Qt::CaseInsensitive) == 0)
            return i.seconds;
    }
    // Zero can stand for "not found" because no interval in the table lasts 0 seconds.
    return 0;
}

QString lowestWithChange(const WatchStatus &status)
{
    // Must come before the test for a missing price: a run that reached nothing may have no price
    // either, and would then show "-" as if it had been answered without one.
    if (status.last && !status.last->reached)
        return QStringLiteral("no answer");
    if (!status.last || !status.last->lowestCents)
        return QStringLiteral("-");
    const QString &currency = status.watch.currency;
    const qint64 now = *status.last->lowestCents;
    QString text = moneyText(now, currency);
    if (status.previous && status.previous->lowestCents) {
        // The sign picks the word and moneyText() gets the size alone: 1200 now after 1350 is
        // -150, told as "down $1.50" in dollars. Without an earlier price nothing is added, which
        // differs from "(no change)".
        const qint64 change = now - *status.previous->lowestCents;
        if (change > 0)
            text += QStringLiteral(" (up %1)").arg(moneyText(change, currency));
        else if (change < 0)
            text += QStringLiteral(" (down %1)").arg(moneyText(-change, currency));
        else
            text += QStringLiteral(" (no change)");
    }
    return text;
}

QString watchRulesText(const Watch &watch)
{
    QStringList rules;
    // Tests whether the rule is set, not its value, so a percentage of 0 would still be listed.
    if (watch.dropPercent)
        rules.append(QStringLiteral("drop %1%").arg(*watch.dropPercent));
    if (watch.restock)
        rules.append(QStringLiteral("back in stock"));
    if (watch.lowestInDays)
        rules.append(QStringLiteral("lowest of ") + lastDaysText(*watch.lowestInDays));
    return rules.join(QStringLiteral(", "));
}

QList<PriceAmount> runLowest(const WatchHistory &history, qint64 runId, const QString &watchCurrency)
{
    // One minimum per currency, as amounts in different currencies cannot be compared.
    // Observations without an amount are passed over, so a run with no readable price gives an
    // empty list.
    QHash<QString, qint64> lowest;
    for (const Observation &b : history.observations) {
        if (b.runId != runId || !b.cents)
            continue;
        const auto same = lowest.find(b.currency);
        if (same == lowest.end())
            lowest.insert(b.currency, *b.cents);
        else if (*b.cents < *same)
            *same = *b.cents;
    }
    // The hash returns its keys in no fixed order; sorting them keeps the result the same from one
    // call to the next.
    QStringList codes = lowest.keys();
    sortCurrencies(&codes, watchCurrency);
    QList<PriceAmount> list;
    for (const QString &code : std::as_const(codes))
        list.append({lowest.value(code), code});
    return list;
}

QStringList historyCurrencies(const WatchHistory &history)
{
    QHash<QString, int> counts;
    QStringList order;
    for (const Observation &b : history.observations) {
        if (!b.cents)
            continue;
        // The count is compared before it goes up, so a currency enters order once, at its first
        // price.
        if (counts[b.currency]++ == 0)
            order.append(b.currency);
    }
    // A stable sort keeps currencies with equal counts in the order they first appear: EUR, USD,
    // USD, GBP gives USD, EUR, GBP.
    std::stable_sort(order.begin(), order.end(),
                     [&](const QString &a, const QString &b) { return counts.value(a) > counts.value(b); });
    return order;
}

QString futureNote(const QDateTime &ranAt, const QDateTime &now)
{
    return ranAt > now ? QStringLiteral(" (in the future)") : QString();
}

QString isoTime(const QDateTime &time)
{
    return time.toUTC().toString(Qt::ISODate);
}

namespace {

// JSON numbers are doubles here, which hold whole numbers exactly up to 2^53. An unset value
// becomes null, so it cannot be mistaken for 0.
template <typename T>
QJsonValue numberValue(const std::optional<T> &number)
{
    return number ? QJsonValue(double(*number)) : QJsonValue(QJsonValue::Null);
}

// Empty means "not known" for the texts passed here, and null says so to a reader of the JSON.
QJsonValue textValue(const QString &text)
{
    return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}

QJsonObject watchObject(const Watch &w)
{
    return QJsonObject{{QStringLiteral("id"), double(w.id)},
                       {QStringLiteral("category"), w.category},
                       {QStringLiteral("keywords"), w.keywords},
                       {QStringLiteral("everySeconds"), double(w.everySeconds)},
                       {QStringLiteral("belowCents"), numberValue(w.belowCents)},
                       {QStringLiteral("only"), QJsonArray::fromStringList(w.only)},
                       {QStringLiteral("belowCurrency"), textValue(w.targetCurrency())},
                       {QStringLiteral("currency"), textValue(w.currency)},
                       {QStringLiteral("dropPercent"), numberValue(w.dropPercent)},
                       {QStringLiteral("restock"), w.restock},
                       {QStringLiteral("lowestInDays"), numberValue(w.lowestInDays)},
                       {QStringLiteral("created"), isoTime(w.created)}};
}

QJsonObject runObject(const RunSummary &r)
{
    return QJsonObject{{QStringLiteral("id"), double(r.id)},
                       {QStringLiteral("ranAt"), isoTime(r.ranAt)},
                       {QStringLiteral("summary"), r.summary},
                       {QStringLiteral("offerCount"), r.offerCount},
                       {QStringLiteral("lowestCents"), numberValue(r.lowestCents)},
                       {QStringLiteral("reached"), r.reached}};
}

// CSV fields are quoted when they hold a separator, a quote or a line break. The texts come
// from shop pages: one that a spreadsheet would run as a formula (=, +, -, @, or a tab or
// carriage return first) gets a leading ' as OWASP's advice on CSV injection has it.
QString csvField(const QString &text)
{
    static const QString formulaStarts = QStringLiteral("=+-@\t\r");
    // The empty test must come first, since front() may not be called on an empty string. The
    // apostrophe goes in before the quoting, so it ends up inside the quotes: =A1,B1 becomes
    // "'=A1,B1".
    const QString cell = !text.isEmpty() && formulaStarts.contains(text.front()) ? QLatin1Char('\'') + text : text;
    if (!cell.contains(QLatin1Char(',')) && !cell.contains(QLatin1Char('"')) && !cell.contains(QLatin1Char('\n'))
        && !cell.contains(QLatin1Char('\r')))
        return cell;
    QString quoted = cell;
    // Inner quotes are doubled before the outer pair is added; the other way round the outer pair
    // would be doubled too.
    quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

} // namespace

QByteArray watchListJson(const QList<WatchStatus> &statuses)
{
    QJsonArray list;
    for (const WatchStatus &s : statuses) {
        QJsonObject o = watchObject(s.watch);
        // Both run keys are present for every watch, null when there is no such run, so a reader
        // need not test for the key itself.
        o.insert(QStringLiteral("lastRun"), s.last ? QJsonValue(runObject(*s.last)) : QJsonValue(QJsonValue::Null));
        o.insert(QStringLiteral("previousRun"),
                 s.previous ? QJsonValue(runObject(*s.previous)) : QJsonValue(QJsonValue::Null));
        o.insert(QStringLiteral("nextRun"), isoTime(s.nextRun));
        list.append(o);
    }
    return QJsonDocument(list).toJson(QJsonDocument::Indented);
}

QByteArray historyJson(const Watch &watch, const WatchHistory &history)
{
    QJsonArray offers;
    for (const StoredOffer &o : history.offers) {
        offers.append(QJsonObject{{QStringLiteral("id"), double(o.id)},
                                  {QStringLiteral("item"), o.offer.item},
                                  {QStringLiteral("vendor"), o.offer.vendor},
                                  {QStringLiteral("link"), o.offer.link},
                                  {QStringLiteral("vendorLink"), o.offer.vendorLink},
                                  {QStringLiteral("firstRun"), double(o.firstRunId)}});
    }
    // Groups the prices by run in one pass, so that the loop over the runs below need not search
    // all observations each time. Each price names its offer by id, and the offer's texts are
    // written once in "offers".
    QHash<qint64, QJsonArray> pricesByRun;
    for (const Observation &b : history.observations) {
        pricesByRun[b.runId].append(QJsonObject{{QStringLiteral("offer"), double(b.offerId)},
                                                {QStringLiteral("price"), b.price},
                                                {QStringLiteral("cents"), numberValue(b.cents)},
                                                {QStringLiteral("currency"), textValue(b.currency)},
                                                {QStringLiteral("availability"), textValue(b.availability)}});
    }
    QJsonArray runs;
    for (const RunSummary &r : history.runs) {
        QJsonObject o = runObject(r);
        // value() gives an empty array for a run without observations, so "prices" is an array in
        // every run.
        o.insert(QStringLiteral("prices"), pricesByRun.value(r.id));
        runs.append(o);
    }
    const QJsonObject root{{QStringLiteral("watch"), watchObject(watch)},
                           {QStringLiteral("offers"), offers},
                           {QStringLiteral("runs"), runs}};
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

QByteArray historyCsv(const WatchHistory &history)
{
    // The two hashes hold pointers into history's own lists, which saves copying the rows. They
    // stay valid because history is const here and outlives them.
    QHash<qint64, const RunSummary *> runs;
    for (const RunSummary &r : history.runs)
        runs.insert(r.id, &r);
    QHash<qint64, const StoredOffer *> offers;
    for (const StoredOffer &o : history.offers)
        offers.insert(o.id, &o);
    QString text = QStringLiteral("run,ran_at,link,item,vendor,price,cents,currency,availability\r\n");
    for (const Observation &b : history.observations) {
        const RunSummary *run = runs.value(b.runId);
        const StoredOffer *offer = offers.value(b.offerId);
        // An observation whose run or offer is not in this history has no time or item to show, so
        // its row is left out.
        if (!run || !offer)
            continue;
        // The order must match the header line above, column for column. An observation without an
        // amount leaves cents empty but keeps the price text as it came.
        const QStringList fields = {QString::number(b.runId), isoTime(run->ranAt), csvField(offer->offer.link),
                                    csvField(offer->offer.item), csvField(offer->offer.vendor), csvField(b.price),
                                    b.cents ? QString::number(*b.cents) : QString(), b.currency,
                                    csvField(b.availability)};
        text += fields.join(QLatin1Char(',')) + QStringLiteral("\r\n");
    }
    return text.toUtf8();
}
