#pragma once

#include <QObject>
#include <QString>

// Parts of the program that opening the window does not need - the help viewer (Qt Help,
// Qt Sql), printing (Qt Print Support), the watch list (Qt Sql, Qt D-Bus) and its price chart
// (Qt Charts) - are Qt plugins in the program folder's "modules", loaded when first used. A
// start then maps none of their libraries. Each module implements one interface declared
// with Q_DECLARE_INTERFACE in the header its callers include.
//
// The module's instance of Interface, or null with *error saying why (a missing or damaged
// module, or one that is not the module asked for). A module is loaded once and stays
// loaded, as its windows need it; a failed load is tried again on the next call.
template<typename Interface>
Interface *loadModule(const QString &module, QString *error);

// The same, untyped: the module's plugin instance.
QObject *loadModuleInstance(const QString &module, QString *error);

// Looks for the modules in another folder; an empty path restores the program's own. For
// tests.
void setModuleFolderForTesting(const QString &folder);

template<typename Interface>
Interface *loadModule(const QString &module, QString *error)
{
    QObject *instance = loadModuleInstance(module, error);
    Interface *typed = qobject_cast<Interface *>(instance);
    if (instance && !typed && error)
        *error = QStringLiteral("%1 is not the module expected (%2)").arg(module, QLatin1String(qobject_interface_iid<Interface *>()));
    return typed;
}
