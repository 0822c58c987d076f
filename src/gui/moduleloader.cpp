#include "gui/moduleloader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QPluginLoader>

namespace {

QString &folderOverride()
{
    static QString folder;
    return folder;
}

} // namespace

QObject *loadModuleInstance(const QString &module, QString *error)
{
    const QString folder = folderOverride().isEmpty() ? QCoreApplication::applicationDirPath() + QStringLiteral("/modules")
                                                      : folderOverride();
    // The full file name, so that nothing but the program folder's own module is taken.
    const QString path = folder + QStringLiteral("/lib") + module + QStringLiteral(".so");
    static QHash<QString, QObject *> loaded;
    if (QObject *instance = loaded.value(path))
        return instance;
    if (!QFileInfo::exists(path)) {
        // QPluginLoader names no file when there is none to name.
        if (error)
            *error = QStringLiteral("%1 was not found").arg(QDir::toNativeSeparators(path));
        return nullptr;
    }
    // QPluginLoader's destructor leaves the module loaded, and its instance with it.
    QPluginLoader loader(path);
    QObject *instance = loader.instance();
    if (!instance) {
        if (error)
            *error = loader.errorString();
        return nullptr;
    }
    loaded.insert(path, instance);
    return instance;
}

void setModuleFolderForTesting(const QString &folder)
{
    folderOverride() = folder;
}
