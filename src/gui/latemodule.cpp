#include "gui/latemodule.h"

#include "gui/commandwindow.h"

#include <QLibrary>

namespace {

QString &folderOverride()
{
    static QString folder;
    return folder;
}

} // namespace

void *lateModuleSymbol(const QString &module, const char *entry, QString *error)
{
    const QString folder = folderOverride().isEmpty() ? CommandWindow::programFolder() + QStringLiteral("/modules")
                                                      : folderOverride();
    // The full file name, so that nothing but the program folder's own module is taken.
    QLibrary library(folder + QStringLiteral("/lib") + module + QStringLiteral(".so"));
    // QLibrary's destructor leaves the library loaded, as the module's windows need it.
    void *symbol = reinterpret_cast<void *>(library.resolve(entry));
    if (!symbol && error)
        *error = library.errorString();
    return symbol;
}

void setLateModuleFolderForTesting(const QString &folder)
{
    folderOverride() = folder;
}
