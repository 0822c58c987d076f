#include "watch/gui/databasewatcher.h"

#include <QFileInfo>

namespace {

constexpr int kQuietSpellMs = 250;

} // namespace

DatabaseWatcher::DatabaseWatcher(const QString &databasePath, QObject *parent)
    : QObject(parent)
    , m_files{databasePath, databasePath + QStringLiteral("-wal")}
{
    m_quiet.setSingleShot(true);
    m_quiet.setInterval(kQuietSpellMs);
    connect(&m_quiet, &QTimer::timeout, this, &DatabaseWatcher::changed);
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, [this] {
        watchFiles();
        m_quiet.start();
    });
    // A file renamed over the database keeps the old one's watch while anyone (the window's
    // own connection) holds the old one open: a change of the folder watches the paths afresh.
    // The folder changes for run locks too; reading the list again then costs little.
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, [this] {
        const QStringList watched = m_watcher.files();
        if (!watched.isEmpty())
            m_watcher.removePaths(watched);
        watchFiles();
        m_quiet.start();
    });
    const QString folder = QFileInfo(databasePath).absolutePath();
    if (QFileInfo::exists(folder))
        m_watcher.addPath(folder);
    watchFiles();
}

void DatabaseWatcher::setQuietSpell(int ms)
{
    m_quiet.setInterval(ms);
}

QStringList DatabaseWatcher::watchedFiles() const
{
    return m_watcher.files();
}

void DatabaseWatcher::watchFiles()
{
    const QStringList watched = m_watcher.files();
    for (const QString &file : std::as_const(m_files)) {
        if (!watched.contains(file) && QFileInfo::exists(file))
            m_watcher.addPath(file);
    }
}
