#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QStringList>
#include <QTimer>

// Tells when the watch database was written by anyone: a run from a terminal or the user's
// timer as well as the window's own. SQLite in WAL mode writes to the "-wal" file beside the
// database and touches the database itself only at a checkpoint, so both are watched; the
// folder is watched too, for a "-wal" that appears later and for a file replaced by a rename.
// A burst of writes gives one signal, after a short
// quiet spell.
class DatabaseWatcher : public QObject
{
    Q_OBJECT

public:
    DatabaseWatcher(const QString &databasePath, QObject *parent);

    void setQuietSpell(int ms);
    QStringList watchedFiles() const;

signals:
    void changed();

private:
    // Watches the files that exist and are not watched yet.
    void watchFiles();

    QFileSystemWatcher m_watcher;
    QStringList m_files;
    QTimer m_quiet;
};
