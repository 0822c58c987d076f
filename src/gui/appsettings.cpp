/*
 * Keeps settings in one per-user store, made on first use and shared by the functions below. Reads
 * sync first to pick up other processes' changes; writes sync afterwards, so their result covers
 * the file too.
 */
#include "gui/appsettings.h"

#include <QSettings>

namespace {

QSettings &store()
{
    // On Linux the native format is INI, kept in ~/.config/Cartolan/Cartolan.conf.
    static QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Cartolan"),
                              QStringLiteral("Cartolan"));
    return settings;
}

QString qualified(const QString &key)
{
    // Key "Size" becomes "Program/Size", the entry readValue("Program", "Size") also reaches.
    return QStringLiteral("Program/") + key;
}

} // namespace

namespace AppSettings {

QString read(const QString &key, bool *ok)
{
    QSettings &s = store();
    s.sync();
    // A missing key is no error: it gives an empty text with *ok true.
    if (ok)
        *ok = s.status() != QSettings::AccessError;
    return s.value(qualified(key)).toString();
}

bool write(const QString &key, const QString &value)
{
    QSettings &s = store();
    s.setValue(qualified(key), value);
    s.sync();
    return s.status() == QSettings::NoError;
}

QVariant readValue(const QString &section, const QString &key)
{
    QSettings &s = store();
    s.sync();
    // A missing entry gives an invalid QVariant.
    return s.value(section + QLatin1Char('/') + key);
}

bool writeValue(const QString &section, const QString &key, const QVariant &value)
{
    QSettings &s = store();
    s.setValue(section + QLatin1Char('/') + key, value);
    s.sync();
    return s.status() == QSettings::NoError;
}

} // namespace AppSettings
