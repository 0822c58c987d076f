#pragma once

#include <QStandardPaths>
#include <QString>

// Where the watch database lives: $XDG_DATA_HOME/Cartolan/watches.sqlite. Header-only, so
// that the window can look for the file without linking Qt Sql.
inline QString watchDatabasePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/Cartolan/watches.sqlite");
}
