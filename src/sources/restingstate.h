#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

// Sources a shop asked to rest (HTTP 429 or 503): not asked again until the time it named.
// The rests outlive the program, in one small JSON file of source ids and UTC times under
// $XDG_STATE_HOME/Cartolan/, so that a run of cartolan-watch minutes later still honours
// them.
class RestingState
{
public:
    // Without Retry-After a shop rests this long; no shop rests longer than kMaxRestSecs.
    static constexpr qint64 kDefaultRestSecs = 5 * 60;
    static constexpr qint64 kMaxRestSecs = 24 * 60 * 60;

    explicit RestingState(const QString &file = defaultFile());

    // $XDG_STATE_HOME/Cartolan/resting.json ($HOME/.local/state when unset).
    static QString defaultFile();

    // Until when sourceId rests; invalid when it does not (any more).
    QDateTime restingUntil(const QString &sourceId, const QDateTime &now) const;
    // Keeps sourceId's rest; rests over by now are dropped from the file.
    void rest(const QString &sourceId, const QDateTime &until, const QDateTime &now);

    // The end of the rest a Retry-After value asks for (seconds or an HTTP date), bounded.
    static QDateTime restUntil(const QByteArray &retryAfter, const QDateTime &now);

private:
    QString m_file;
};
