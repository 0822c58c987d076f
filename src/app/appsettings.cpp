/*
 * Keeps text settings in one shared QSettings object, syncing before each read and after each
 * write.
 */
#include "app/appsettings.h"

#include <QSettings>

namespace {

QSettings &store()
{
    static QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Cartolan"),
                              QStringLiteral("Cartolan"));
    return settings;
}

QString qualified(const QString &key)
{
    return QStringLiteral("Program/") + key;
}

} // namespace

namespace AppSettings {

QString read(const QString &key, bool *ok)
{
    QSettings &s = store();
    s.sync();
    // A malformed file still passes as readable here, while write() fails on either error.
    if (ok)
        *ok = s.status() != QSettings::AccessError;
    return s.value(qualified(key)).toString();
}

bool write(const QString &key, const QString &value)
{
    QSettings &s = store();
    s.setValue(qualified(key), value);
    // setValue() only caches the change; without this flush the status would miss a failed write.
    s.sync();
    return s.status() == QSettings::NoError;
}

} // namespace AppSettings
