/*
 * Keeps a map of source ids to end times in a JSON file and answers from it whether a source still
 * rests. restUntil() turns a Retry-After value into an end time, rest() stores it, and
 * restingUntil() reads it back. Nothing is cached: both file methods read the file afresh under
 * one mutex.
 */
#include "sources/restingstate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QMutex>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>

namespace {

// The sources of a search at once write from several threads.
QMutex &fileLock()
{
    // One mutex serves every instance, because rest() reads, changes and rewrites the whole file;
    // two interleaved calls would lose one rest.
    static QMutex lock;
    return lock;
}

// A missing, unreadable or malformed file counts as no rests.
QJsonObject readRests(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return QJsonObject();
    return QJsonDocument::fromJson(f.read(1024 * 1024)).object();
}

} // namespace

RestingState::RestingState(const QString &file)
    : m_file(file)
{
}

QString RestingState::defaultFile()
{
    // Qt 6.4's QStandardPaths has no state location; this is the XDG rule for it.
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QStandardPaths::writableLocation(QStandardPaths::HomeLocation)
            + QStringLiteral("/.local/state");
    return base + QStringLiteral("/Cartolan/resting.json");
}

QDateTime RestingState::restingUntil(const QString &sourceId, const QDateTime &now) const
{
    QMutexLocker locker(&fileLock());
    const QDateTime until = QDateTime::fromString(readRests(m_file).value(sourceId).toString(), Qt::ISODate);
    if (!until.isValid() || until <= now)
        return QDateTime();
    // A clock set back must not make a rest longer than any shop can ask.
    return std::min(until, now.addSecs(kMaxRestSecs));
}

void RestingState::rest(const QString &sourceId, const QDateTime &until, const QDateTime &now)
{
    QMutexLocker locker(&fileLock());
    QJsonObject rests = readRests(m_file);
    for (auto it = rests.begin(); it != rests.end();) {
        if (QDateTime::fromString(it.value().toString(), Qt::ISODate) <= now)
            it = rests.erase(it);
        else
            ++it;
    }
    // Stored as UTC with a "Z", so the time reads back the same after a change of time zone.
    rests.insert(sourceId, until.toUTC().toString(Qt::ISODate));
    QDir().mkpath(QFileInfo(m_file).absolutePath());
    // QSaveFile replaces the old file only on commit(), so a failed write leaves the earlier rests
    // in place.
    QSaveFile f(m_file);
    if (!f.open(QIODevice::WriteOnly))
        return;
    f.write(QJsonDocument(rests).toJson(QJsonDocument::Compact));
    f.commit();
}

// "120" gives now plus 120 seconds, "999999" is cut to 86400, and "-5" or unreadable text falls
// back to 300. A date already past gives now itself, which restingUntil() treats as no rest.
QDateTime RestingState::restUntil(const QByteArray &retryAfter, const QDateTime &now)
{
    const QByteArray value = retryAfter.trimmed();
    qint64 secs = kDefaultRestSecs;
    bool isNumber = false;
    const qint64 number = value.toLongLong(&isNumber);
    if (isNumber && number >= 0) {
        secs = number;
    } else if (!value.isEmpty()) {
        // An HTTP date: "Wed, 21 Oct 2015 07:28:00 GMT".
        QDateTime date = QLocale::c().toDateTime(QString::fromLatin1(value),
                                                 QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"));
        if (date.isValid()) {
            // The quoted 'GMT' is matched as plain text, so the parsed time counts as local; this
            // relabels the same clock reading as UTC without shifting it.
            date.setTimeSpec(Qt::UTC);
            secs = std::max<qint64>(0, now.secsTo(date));
        }
    }
    return now.addSecs(std::min(secs, kMaxRestSecs));
}
