// A watch's run lock: which locks are another run's and which a dead run left behind. The
// lock's age is the file's modification time, set by the test.

#include "common/filesizelimit.h"
#include "watch/watchrun.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>

// Sets up lock files in different states and checks what WatchLock::tryLock() answers: Locked,
// Busy or Failed. Each case works in a folder of its own under one temporary directory, so a lock
// left by one case cannot decide another. The states are made by hand, with a QLockFile held by
// this process, written contents and a changed modification time, before the WatchLock tries. The
// metatype declaration lets the Result values be columns of test data.
Q_DECLARE_METATYPE(WatchLock::Result)

namespace {

// The pid of a process that has ended.
qint64 deadPid()
{
    // The pid is read while the process runs, since processId() gives 0 once it has ended. Waiting
    // after the kill matters too: until the child is reaped its pid still exists and would look
    // alive.
    QProcess p;
    p.start(QStringLiteral("sleep"), {QStringLiteral("60")});
    p.waitForStarted();
    const qint64 pid = p.processId();
    p.kill();
    p.waitForFinished();
    return pid;
}

} // namespace

class TestWatchRun : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    int m_folders = 0;

private slots:
    void tellsAStaleLockFromALiveOne_data()
    {
        QTest::addColumn<QByteArray>("content"); // "held": a lock this process holds
        QTest::addColumn<int>("ageSeconds");     // -1: no lock file
        QTest::addColumn<WatchLock::Result>("result");
        QTest::newRow("no lock") << QByteArray() << -1 << WatchLock::Result::Locked;
        // An hour of age does not make a lock stale while its holder lives.
        QTest::newRow("held by a live run") << QByteArrayLiteral("held") << 3600 << WatchLock::Result::Busy;
        // An empty file names no owner, so its age decides: at 1 second a run may still be writing
        // it, at 10 seconds it is taken over.
        QTest::newRow("empty, just made by a run") << QByteArray() << 1 << WatchLock::Result::Busy;
        QTest::newRow("empty, left by a killed run") << QByteArray() << 10 << WatchLock::Result::Locked;
        QTest::newRow("unreadable, left long ago") << QByteArrayLiteral("\x01\x02") << 600 << WatchLock::Result::Locked;
        // With an age of 0 the dead pid alone must settle it, without any waiting.
        QTest::newRow("its owner is dead") << QByteArrayLiteral("dead") << 0 << WatchLock::Result::Locked;
    }
    void tellsAStaleLockFromALiveOne()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, ageSeconds);
        QFETCH(WatchLock::Result, result);
        const QString folder = m_dir.filePath(QString::number(++m_folders));
        QVERIFY(QDir().mkpath(folder));
        const QString store = folder + QStringLiteral("/watches.sqlite");
        const QString lockName = folder + QStringLiteral("/watch-1.lock");
        // Declared outside the branch so that a lock taken in the "held" row lasts until the test
        // function ends.
        QLockFile held(lockName);
        if (content == "held") {
            QVERIFY(held.tryLock(0));
        } else if (ageSeconds >= 0) {
            QFile f(lockName);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // These are the lines a QLockFile writes: pid, program name, host name. The host is
            // this machine's because a pid can be looked up only where it was given out.
            if (content == "dead")
                f.write(QByteArray::number(deadPid()) + "\ncartolan-watch\n" + QSysInfo::machineHostName().toUtf8()
                        + "\n");
            else
                f.write(content);
        }
        // The time is set last, as writing the contents would renew it. ReadWrite keeps those
        // contents, where WriteOnly alone would empty the file.
        if (ageSeconds >= 0) {
            QFile f(lockName);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-ageSeconds),
                                  QFileDevice::FileModificationTime));
        }
        WatchLock lock(store, 1);
        QCOMPARE(lock.tryLock(), result);
        if (result == WatchLock::Result::Locked) {
            // Now it is this run's: the next one is told so.
            WatchLock next(store, 1);
            QCOMPARE(next.tryLock(), WatchLock::Result::Busy);
        }
    }

    // Two paths to one database share its locks.
    void locksBesideTheResolvedFile()
    {
        const QString folder = m_dir.filePath(QStringLiteral("real"));
        QVERIFY(QDir().mkpath(folder));
        const QString store = folder + QStringLiteral("/watches.sqlite");
        // The database file has to exist for the link to resolve to it.
        QFile f(store);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        const QString other = m_dir.filePath(QStringLiteral("elsewhere.sqlite"));
        QVERIFY(QFile::link(store, other));
        WatchLock first(store, 1);
        QCOMPARE(first.tryLock(), WatchLock::Result::Locked);
        // The link lies in another folder than the file, so a lock placed beside the path as given
        // would be a second lock and this run would be let in.
        WatchLock second(other, 1);
        QCOMPARE(second.tryLock(), WatchLock::Result::Busy);
    }

    // A lock that cannot be made is an error with its reason, not another run.
    void aLockThatCannotBeMadeIsAnError()
    {
        const QString folder = m_dir.filePath(QStringLiteral("full"));
        QVERIFY(QDir().mkpath(folder));
        WatchLock lock(folder + QStringLiteral("/watches.sqlite"), 1);
        WatchLock::Result result;
        {
            // The limit is in force for tryLock() alone; the checks come after its scope has
            // ended.
            FileSizeLimit full(4);
            QVERIFY(full.isSet());
            result = lock.tryLock();
        }
        QCOMPARE(result, WatchLock::Result::Failed);
        // The reason shown is the system's own text for a file that grew too large.
        QVERIFY2(lock.errorText() == QString::fromLocal8Bit(std::strerror(EFBIG)), qPrintable(lock.errorText()));
        // A half-written lock left here would make the next run take this one for a run just
        // starting.
        QVERIFY(!QFile::exists(folder + QStringLiteral("/watch-1.lock")));
    }
};

QTEST_GUILESS_MAIN(TestWatchRun)
#include "tst_watchrun.moc"
