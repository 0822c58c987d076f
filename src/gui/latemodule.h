#pragma once

#include <QString>

// Parts of the program that opening the window does not need - the help viewer, with Qt Help
// and Qt Sql behind it, and printing, with Qt Print Support - are shared modules in the
// program folder's "modules", loaded when first used. A start then maps none of their
// libraries. Each module has one entry point, an extern "C" function whose type its
// interface header names.
//
// Returns the module's entry point, or null with *error saying why (a missing or damaged
// module). A module stays loaded once it is.
template<typename Entry>
Entry lateModuleEntry(const QString &module, const char *entry, QString *error);

// The same, untyped.
void *lateModuleSymbol(const QString &module, const char *entry, QString *error);

// Looks for the modules in another folder; an empty path restores the program's own. For
// tests.
void setLateModuleFolderForTesting(const QString &folder);

template<typename Entry>
Entry lateModuleEntry(const QString &module, const char *entry, QString *error)
{
    return reinterpret_cast<Entry>(lateModuleSymbol(module, entry, error));
}
