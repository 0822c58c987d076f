// One copy per user: a later copy defers to a running one only when that copy is the same
// user's, listening in a folder no one else can touch. A socket planted by another user
// must not make Cartolan end silently.

#include "app/singleinstance.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace {

// A server standing for someone else's program on the socket path.
bool plantServer(QLocalServer &server, const QString &path)
{
    QLocalServer::removeServer(path);
    return server.listen(path);
}

// What a copy that crashed leaves behind: a socket file no one listens on.
bool leaveDeadSocket(const QString &path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return bound;
}

} // namespace

class TestSingleInstance : public QObject
{
    Q_OBJECT

private slots:
    void runningCopyIsActivated()
    {
        QTemporaryDir dir;
        SingleInstance first(dir.path(), ::getuid());
        QVERIFY(first.listen());
        QSignalSpy activated(&first, &SingleInstance::activationRequested);

        SingleInstance second(dir.path(), ::getuid());
        QCOMPARE(second.socketPath(), first.socketPath());
        QVERIFY(second.activateRunningCopy());
        QVERIFY(activated.wait(5000));
    }

    void noRunningCopy()
    {
        QTemporaryDir dir;
        SingleInstance instance(dir.path(), ::getuid());
        QVERIFY(!instance.activateRunningCopy());
        QVERIFY(instance.listen());
    }

    void staleSocketIsReplaced()
    {
        QTemporaryDir dir;
        const QString path = SingleInstance(dir.path(), ::getuid()).socketPath();
        QVERIFY(leaveDeadSocket(path));
        {
            SingleInstance first(dir.path(), ::getuid());
            QVERIFY(!first.activateRunningCopy());
            QVERIFY(first.listen());
            QSignalSpy activated(&first, &SingleInstance::activationRequested);
            QVERIFY(SingleInstance(dir.path(), ::getuid()).activateRunningCopy());
            QVERIFY(activated.wait(5000));
        }
        // Gone with the copy that listened: the next start does not find a dead socket.
        QVERIFY(!QFile::exists(path));
    }

    void listenerIsTheUsersAlone()
    {
        QTemporaryDir dir;
        SingleInstance instance(dir.path(), ::getuid());
        QVERIFY(instance.listen());
        struct stat st {};
        QCOMPARE(::lstat(QFile::encodeName(instance.socketPath()).constData(), &st), 0);
        QVERIFY(S_ISSOCK(st.st_mode));
        QCOMPARE(int(st.st_mode & 0077), 0);
    }

    void untrustedSocketIsNotDeferredTo_data()
    {
        QTest::addColumn<QString>("plant");
        QTest::newRow("socket of another user") << QStringLiteral("foreign user");
        QTest::newRow("socket in a folder others may write") << QStringLiteral("open folder");
        QTest::newRow("folder that is a symbolic link") << QStringLiteral("linked folder");
        QTest::newRow("regular file on the socket path") << QStringLiteral("regular file");
    }

    void untrustedSocketIsNotDeferredTo()
    {
        QFETCH(QString, plant);
        QTemporaryDir dir;
        QString folder = dir.path() + QStringLiteral("/run");
        QVERIFY(QDir().mkdir(folder));
        QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0700), 0);
        uid_t expected = ::getuid();

        QLocalServer planted;
        QSignalSpy reached(&planted, &QLocalServer::newConnection);
        const QString socketPath = SingleInstance(folder, expected).socketPath();
        if (plant == QLatin1String("regular file")) {
            QFile file(socketPath);
            QVERIFY(file.open(QIODevice::WriteOnly));
        } else {
            QVERIFY(plantServer(planted, socketPath));
        }
        if (plant == QLatin1String("foreign user"))
            expected = ::getuid() + 1;
        if (plant == QLatin1String("open folder"))
            QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
        if (plant == QLatin1String("linked folder")) {
            const QString link = dir.path() + QStringLiteral("/link");
            QVERIFY(QFile::link(folder, link));
            folder = link;
        }

        SingleInstance instance(folder, expected);
        QVERIFY(!instance.activateRunningCopy());
        QTest::qWait(50);
        QCOMPARE(reached.count(), 0);
    }

    void socketFileAndListenerMustBothBeTheUsers()
    {
        // Only root can give a file away. The socket file then belongs to another user while
        // the copy listening on it is root's: neither user may be deferred to.
        if (::geteuid() != 0)
            QSKIP("needs root to change a file's owner");
        constexpr uid_t kOther = 65534;
        QTemporaryDir dir;
        SingleInstance first(dir.path(), ::getuid());
        QVERIFY(first.listen());
        QCOMPARE(::lchown(QFile::encodeName(first.socketPath()).constData(), kOther, kOther), 0);
        QSignalSpy activated(&first, &SingleInstance::activationRequested);

        // Checked by the file's owner.
        QVERIFY(!SingleInstance(dir.path(), ::getuid()).activateRunningCopy());
        // The file looks right; the listener's credentials do not.
        QVERIFY(!SingleInstance(dir.path(), kOther).activateRunningCopy());
        QTest::qWait(50);
        QCOMPARE(activated.count(), 0);
    }

    void privateFolderIsCreatedSafely()
    {
        QTemporaryDir tmp;
        const QString folder = SingleInstance::privateFolderIn(tmp.path());
        QVERIFY(!folder.isEmpty());
        struct stat st {};
        QCOMPARE(::lstat(QFile::encodeName(folder).constData(), &st), 0);
        QVERIFY(S_ISDIR(st.st_mode));
        QCOMPARE(int(st.st_mode & 0777), 0700);
        QCOMPARE(st.st_uid, ::getuid());
        // Found again on the next start.
        QCOMPARE(SingleInstance::privateFolderIn(tmp.path()), folder);

        // Taken before us, it is not used.
        QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
        QCOMPARE(SingleInstance::privateFolderIn(tmp.path()), QString());
    }

    void plantedSocketsDoNotSilenceTheProgram()
    {
        // The program itself, with the shared temporary folder and the private folder's name
        // both taken by someone else's listening sockets: it must start and paint its window.
        const QString program = qEnvironmentVariable("CARTOLAN_BIN_DIR") + QStringLiteral("/cartolan");
        if (!QFile::exists(program))
            QSKIP("the cartolan program is not built");
        QTemporaryDir home;
        const QString tmp = home.path() + QStringLiteral("/tmp");
        QVERIFY(QDir().mkdir(tmp));
        QCOMPARE(::chmod(QFile::encodeName(tmp).constData(), 01777), 0);
        const QString uid = QString::number(::getuid());

        QLocalServer oldPlace;
        QVERIFY(plantServer(oldPlace, tmp + QStringLiteral("/cartolan-") + uid));
        const QString takenFolder = tmp + QStringLiteral("/cartolan-runtime-") + uid;
        QVERIFY(QDir().mkdir(takenFolder));
        QCOMPARE(::chmod(QFile::encodeName(takenFolder).constData(), 0777), 0);
        QLocalServer newPlace;
        QVERIFY(plantServer(newPlace, takenFolder + QStringLiteral("/cartolan")));

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TMPDIR"), tmp);
        env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        env.remove(QStringLiteral("USER"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/data"));
        env.insert(QStringLiteral("CARTOLAN_VIRTUALOUTLET_HOST"), QStringLiteral("127.0.0.1:1"));
        env.insert(QStringLiteral("CARTOLAN_REPORT_STARTUP"), QStringLiteral("1"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        QProcess cartolan;
        cartolan.setProcessEnvironment(env);
        QSignalSpy finished(&cartolan, &QProcess::finished);
        cartolan.start(program, {});
        // The planted servers live in this process: wait with the event loop running.
        if (!finished.wait(30000)) {
            cartolan.kill();
            cartolan.waitForFinished();
            QFAIL("cartolan did not end");
        }
        QCOMPARE(cartolan.exitCode(), 0);
        QVERIFY2(cartolan.readAllStandardError().contains("painted"), "cartolan deferred to a planted socket");
    }
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
