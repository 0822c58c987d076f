#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

// The first caption whose access key ("&x", ignoring case) an earlier caption has already;
// empty when each key is its own. Captions without a key are passed over.
inline QString repeatedAccessKey(const QStringList &captions)
{
    QSet<QChar> keys;
    for (const QString &caption : captions) {
        const qsizetype amp = caption.indexOf(QLatin1Char('&'));
        if (amp < 0 || amp + 1 >= caption.size())
            continue;
        const QChar key = caption.at(amp + 1).toLower();
        if (keys.contains(key))
            return caption;
        keys.insert(key);
    }
    return QString();
}
